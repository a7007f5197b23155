// One Intel load reading from the DRM clients' accounting over a fixture /proc of 500 processes
// with 20 DRM clients: with every process's descriptors listed, and with only the processes
// remembered from the last listing. Each against its floor: the same directories listed, links
// read and fdinfo files read with plain POSIX calls, nothing parsed.
#include "monitor/drmclientusage.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

// kProcesses / kClients is 25, so every 25th process (pids 1000, 1025, …, 1475) becomes a client:
// 20 in all.
constexpr int kProcesses = 500;
constexpr int kClients = 20;
// Descriptors 0 to 11 of each process are non-DRM, so the render node takes number 12 and never
// clashes with them.
constexpr int kOtherDescriptors = 12;
const QByteArray kAdapter = "0000:00:02.0";

// The five engines all report the same busyNs, and the video engine a capacity of 2. The files are
// written once, so these counters stay fixed across every sample. The caller passes pid * 1000:
// pid 1025 reports 1 025 000 ns on each engine.
QByteArray fdinfoText(int clientId, qint64 busyNs)
{
    QByteArray text = "pos:\t0\nflags:\t02100002\nmnt_id:\t26\nino:\t1053\n"
                      "drm-driver:\ti915\ndrm-client-id:\t" +
                      QByteArray::number(clientId) + "\ndrm-pdev:\t" + kAdapter +
                      "\ndrm-total-system0:\t120 MiB\ndrm-shared-system0:\t8 MiB\n";
    for (const char *engine : {"render", "copy", "video", "video-enhance", "compute"})
        text += "drm-engine-" + QByteArray(engine) + ":\t" + QByteArray::number(busyNs) + " ns\n";
    text += "drm-engine-capacity-video:\t2\n";
    return text;
}

// Every process has pipes, sockets and files open; every 25th one also a DRM render node.
class FixtureProc
{
public:
    FixtureProc()
    {
        // Makes pids 1000 to 1499, each with an fd and an fdinfo directory.
        for (int pid = 1000; pid < 1000 + kProcesses; ++pid) {
            const QString process = m_dir.path() + QStringLiteral("/proc/%1").arg(pid);
            QDir().mkpath(process + QStringLiteral("/fd"));
            QDir().mkpath(process + QStringLiteral("/fdinfo"));
            for (int fd = 0; fd < kOtherDescriptors; ++fd) {
                // 0 to 2 point at a terminal and the rest at pipes. symlink does not check the
                // target, so none of the targets needs to exist.
                const QByteArray target = fd < 3
                                              ? QByteArray("/dev/pts/0")
                                              : QByteArray("pipe:[" + QByteArray::number(fd) + ']');
                ::symlink(
                    target.constData(),
                    QFile::encodeName(process + QStringLiteral("/fd/%1").arg(fd)).constData());
            }
            // Worked case: pid 1050 gives 50 % 25 == 0 and gets a render node; pid 1051 gives 1
            // and stops here.
            if ((pid - 1000) % (kProcesses / kClients) != 0)
                continue;
            const int fd = kOtherDescriptors;
            ::symlink("/dev/dri/renderD128",
                      QFile::encodeName(process + QStringLiteral("/fd/%1").arg(fd)).constData());
            QFile info(process + QStringLiteral("/fdinfo/%1").arg(fd));
            // If the open fails, the client keeps its link but has no fdinfo file.
            if (info.open(QIODevice::WriteOnly))
                info.write(fdinfoText(pid, qint64(pid) * 1000));
            // This is the list the known-processes floor walks, so that floor reads only these 20
            // directories.
            m_clientProcesses.push_back(QFile::encodeName(process));
        }
    }

    QString root() const { return m_dir.path(); }
    QByteArray procPath() const
    {
        return QFile::encodeName(m_dir.path() + QStringLiteral("/proc"));
    }
    const std::vector<QByteArray> &clientProcesses() const { return m_clientProcesses; }

private:
    QTemporaryDir m_dir;
    std::vector<QByteArray> m_clientProcesses;
};

// The function-local static builds the tree once, on first use, and every benchmark shares it. Its
// QTemporaryDir removes the tree at exit.
const FixtureProc &fixture()
{
    static const FixtureProc proc;
    return proc;
}

// Reads to end of file in 4 KiB chunks. A file that cannot be opened is skipped silently.
void readWhole(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0)
        benchmark::DoNotOptimize(buffer);
    ::close(fd);
}

// Lists a process's descriptors, reads each link and the fdinfo of the DRM ones.
void readProcessPlainly(const QByteArray &process)
{
    const QByteArray descriptorsPath = process + "/fd";
    DIR *descriptors = ::opendir(descriptorsPath.constData());
    if (!descriptors)
        return;
    char target[256];
    while (const dirent *entry = ::readdir(descriptors)) {
        // Skips "." and "..".
        if (entry->d_name[0] == '.')
            continue;
        // readlinkat resolves the name relative to the open directory and writes no terminating
        // NUL. So only the first 9 bytes, "/dev/dri/", are compared, and only when the target is
        // longer than that.
        const ssize_t length =
            ::readlinkat(::dirfd(descriptors), entry->d_name, target, sizeof target);
        if (length > 9 && std::equal(target, target + 9, "/dev/dri/"))
            readWhole(QByteArray(process + "/fdinfo/" + entry->d_name).constData());
    }
    ::closedir(descriptors);
}

// Two full samples one second apart (nanoseconds 0 and 1 000 000 000) before timing starts, so
// every timed sample follows earlier ones.
DrmClientUsage sampledTwice()
{
    DrmClientUsage usage;
    usage.setRootPrefix(RootPrefix(fixture().root()));
    usage.sampleAllProcesses(0);
    usage.sampleAllProcesses(1000000000);
    return usage;
}

void BM_IntelLoadAllProcesses(benchmark::State &state)
{
    DrmClientUsage usage = sampledTwice();
    // The first timed sample falls at 3 s and each later one a second after the last, keeping the
    // interval the same in every iteration.
    qint64 now = 2000000000;
    for (auto _ : state) {
        usage.sampleAllProcesses(now += 1000000000);
        benchmark::DoNotOptimize(usage.busiestEngineLoad(kAdapter));
    }
    // Checked after the loop, so that a wrong count marks the result as an error instead of
    // reporting it.
    if (usage.knownProcessCount() != kClients)
        state.SkipWithError("the fixture's clients were not all found");
}
BENCHMARK(BM_IntelLoadAllProcesses);

void BM_IntelLoadKnownProcesses(benchmark::State &state)
{
    DrmClientUsage usage = sampledTwice();
    qint64 now = 2000000000;
    for (auto _ : state) {
        usage.sampleKnownProcesses(now += 1000000000);
        benchmark::DoNotOptimize(usage.busiestEngineLoad(kAdapter));
    }
}
BENCHMARK(BM_IntelLoadKnownProcesses);

void BM_PosixFloorAllProcesses(benchmark::State &state)
{
    const QByteArray proc = fixture().procPath();
    for (auto _ : state) {
        DIR *processes = ::opendir(proc.constData());
        while (const dirent *entry = ::readdir(processes)) {
            // Only entries whose name starts with a digit are read, which matches the numbered
            // process directories.
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9')
                readProcessPlainly(proc + '/' + entry->d_name);
        }
        ::closedir(processes);
    }
}
BENCHMARK(BM_PosixFloorAllProcesses);

void BM_PosixFloorKnownProcesses(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QByteArray &process : fixture().clientProcesses())
            readProcessPlainly(process);
    }
}
BENCHMARK(BM_PosixFloorKnownProcesses);

} // namespace

int main(int argc, char **argv)
{
    // Both pairs have a goal of 2: each measured reading against the floor of the same scope.
    return runBenchmarksWithRatios(
        argc, argv,
        {{"BM_IntelLoadAllProcesses", "BM_PosixFloorAllProcesses", 2},
         {"BM_IntelLoadKnownProcesses", "BM_PosixFloorKnownProcesses", 2}});
}
