// The kernel's /proc and /sys files as the monitors read them, through a fixture root: the input
// is cut into the files below, two samples of each counter file so the monitors compute rates.
#include "fuzzsupport.h"
#include "monitor/cpumonitor.h"
#include "monitor/diskmonitor.h"
#include "monitor/memorymonitor.h"
#include "monitor/networkmonitor.h"

#include <QHostAddress>

#include <iterator>

namespace {

// Files of the first sample; the second sample rewrites the counter files.
const char *const kFiles[] = {
    "proc/stat",
    "proc/meminfo",
    "proc/net/dev",
    "proc/net/route",
    "proc/diskstats",
    "proc/cpuinfo",
    "sys/class/hwmon/hwmon0/name",
    "sys/class/hwmon/hwmon0/temp1_label",
    "sys/class/hwmon/hwmon0/temp1_input",
    "sys/class/thermal/thermal_zone0/type",
    "sys/class/thermal/thermal_zone0/temp",
};
const char *const kSecondSample[] = {"proc/stat", "proc/net/dev", "proc/diskstats"};
constexpr int kFileCount = int(std::size(kFiles));
constexpr int kPartCount = kFileCount + int(std::size(kSecondSample));

QList<NetworkMonitor::Interface> oneInterface()
{
    return {
        {QStringLiteral("eth0"), true, true, false, {QHostAddress(QStringLiteral("10.0.0.2"))}}};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::initialise("fuzz_procfs");
    const QList<QByteArray> parts = fuzz::split(data, size, kPartCount);
    for (int index = 0; index < kFileCount; ++index)
        fuzz::writeFile(QString::fromLatin1(kFiles[index]), parts.at(index));
    const QString root = fuzz::path(QStringLiteral("."));

    qint64 now = 1'700'000'000'000;
    CpuMonitor cpu;
    cpu.setRootPrefix(root);
    MemoryMonitor memory;
    memory.setRootPrefix(root);
    DiskMonitor disk;
    disk.setRootPrefix(root);
    disk.setClock([&now] { return now; });
    disk.setVolumeQuery([] { return DiskMonitor::VolumeSpace{1 << 30, 1 << 29}; });
    NetworkMonitor network;
    network.setRootPrefix(root);
    network.setClock([&now] { return now; });
    network.setInterfaceList(oneInterface);

    const auto updateAll = [&] {
        cpu.update();
        memory.update();
        disk.update();
        network.update();
    };
    updateAll();
    for (int index = 0; index < int(std::size(kSecondSample)); ++index)
        fuzz::writeFile(QString::fromLatin1(kSecondSample[index]), parts.at(kFileCount + index));
    now += 1000;
    updateAll();
    cpu.usage();
    cpu.temperature();
    cpu.model();
    cpu.frequency();
    network.ipAddress();
    network.downloadSpeed();
    disk.readSpeed();
    return 0;
}
