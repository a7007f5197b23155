// One refresh of the CPU, memory, network and disk monitors, as the applet runs it every
// second, against the floor: the same files opened and read with plain POSIX calls, no parsing.
#include "monitor/cpumonitor.h"
#include "monitor/diskmonitor.h"
#include "monitor/memorymonitor.h"
#include "monitor/networkmonitor.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <string>

namespace {

// Every file a refresh opens on a machine without processor sensors, in the order it does.
constexpr std::array<const char *, 9> kRefreshFiles = {
    "/proc/stat",
    "/sys/class/thermal/thermal_zone0/temp",
    "/sys/class/hwmon/hwmon0/temp1_input",
    "/proc/cpuinfo",
    "/proc/meminfo",
    "/proc/net/dev",
    "/proc/net/route",
    "/proc/diskstats",
    "/proc/self/mountinfo",
};

// The directories the processor sensor search lists.
constexpr std::array<const char *, 2> kSensorDirectories = {
    "/sys/class/hwmon",
    "/sys/class/thermal",
};

void readWhole(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[16384];
    while (::read(fd, buffer, sizeof buffer) > 0)
        benchmark::DoNotOptimize(buffer);
    ::close(fd);
}

void listDirectory(const char *path)
{
    DIR *directory = ::opendir(path);
    if (!directory)
        return;
    while (const dirent *entry = ::readdir(directory))
        benchmark::DoNotOptimize(entry);
    ::closedir(directory);
}

void BM_MonitorRefresh(benchmark::State &state)
{
    CpuMonitor cpu;
    MemoryMonitor memory;
    NetworkMonitor network;
    DiskMonitor disk;
    for (auto _ : state) {
        cpu.update();
        memory.update();
        network.update();
        disk.update();
    }
}
BENCHMARK(BM_MonitorRefresh);

void BM_PosixFloor(benchmark::State &state)
{
    for (auto _ : state) {
        for (const char *path : kRefreshFiles)
            readWhole(path);
    }
}
BENCHMARK(BM_PosixFloor);

// The floor plus what the refresh asks of the kernel besides files: the sensor directories,
// the root file system's size and the interface list.
void BM_PosixFloorWithQueries(benchmark::State &state)
{
    for (auto _ : state) {
        for (const char *path : kRefreshFiles)
            readWhole(path);
        for (const char *path : kSensorDirectories)
            listDirectory(path);
        struct statvfs volume;
        benchmark::DoNotOptimize(::statvfs("/", &volume));
        ifaddrs *interfaces = nullptr;
        if (::getifaddrs(&interfaces) == 0)
            ::freeifaddrs(interfaces);
    }
}
BENCHMARK(BM_PosixFloorWithQueries);

} // namespace

int main(int argc, char **argv)
{
    return runBenchmarksWithRatios(argc, argv,
                                   {{"BM_MonitorRefresh", "BM_PosixFloor", 3},
                                    {"BM_MonitorRefresh", "BM_PosixFloorWithQueries", 3}});
}
