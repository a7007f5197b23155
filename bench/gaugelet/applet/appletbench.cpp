// The monitor applet's two timer slots: one process check over a /proc of 2 000 processes that
// holds no system monitor, against reading the same cmdline files with plain POSIX calls; and
// one metrics tick on this machine's own /proc and /sys, against reading the files it reads.
#include "gaugeletapplet.h"
#include "ratioreporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

using ds::dock::GaugeletApplet;

namespace {

constexpr int kProcessCount = 2000;

// A /proc of kProcessCount numbered directories with a cmdline and a comm each, none of them
// the configured system monitor; built once for the whole program.
class ProcessTree
{
public:
    ProcessTree()
    {
        for (int i = 0; i < kProcessCount; ++i) {
            const QString pid = QString::number(1000 + i * 7);
            const QString directory = m_dir.path() + QStringLiteral("/proc/") + pid;
            QDir().mkpath(directory);
            const QByteArray program = "/usr/lib/example/worker-" + QByteArray::number(i);
            write(directory + QStringLiteral("/cmdline"),
                  program + QByteArray("\0--type=renderer\0--lang=en-GB\0", 30));
            write(directory + QStringLiteral("/comm"), "worker-" + QByteArray::number(i) + '\n');
            m_cmdlines.push_back(
                QFile::encodeName(directory + QStringLiteral("/cmdline")).toStdString());
        }
    }

    QString root() const { return m_dir.path(); }
    const std::vector<std::string> &cmdlines() const { return m_cmdlines; }

private:
    static void write(const QString &path, const QByteArray &content)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    }

    QTemporaryDir m_dir;
    std::vector<std::string> m_cmdlines;
};

ProcessTree &processTree()
{
    static ProcessTree tree;
    return tree;
}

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

void BM_ProcessCheck(benchmark::State &state)
{
    GaugeletApplet applet;
    SystemAccess access;
    access.root = processTree().root();
    applet.setSystemAccess(access);
    applet.setSystemMonitorCommand(QStringLiteral("/usr/bin/gnome-system-monitor --show"));
    applet.exit();
    for (auto _ : state)
        QMetaObject::invokeMethod(&applet, "checkSystemMonitorProcess");
    if (!applet.dismissed())
        state.SkipWithError("the fixture matched the system monitor");
}
BENCHMARK(BM_ProcessCheck)->Unit(benchmark::kMillisecond);

void BM_ProcessCheckFloor(benchmark::State &state)
{
    const std::vector<std::string> &cmdlines = processTree().cmdlines();
    for (auto _ : state) {
        for (const std::string &path : cmdlines)
            readWhole(path.c_str());
    }
}
BENCHMARK(BM_ProcessCheckFloor)->Unit(benchmark::kMillisecond);

// Every file a tick opens on a machine without a GPU or processor sensors, in its order.
constexpr std::array<const char *, 10> kTickFiles = {
    "/proc/stat",
    "/proc/cpuinfo",
    "/proc/meminfo",
    "/proc/net/dev",
    "/proc/net/route",
    "/proc/diskstats",
    "/proc/self/mountinfo",
    "/proc/uptime",
    "/sys/class/thermal/thermal_zone0/temp",
    "/sys/class/hwmon/hwmon0/temp1_input",
};

void BM_MetricsTick(benchmark::State &state)
{
    GaugeletApplet applet;
    // Each tick a second later, so that every call does the work.
    qint64 now = 1'700'000'000'000;
    SystemAccess access;
    access.clock = [&now] {
        return now;
    };
    applet.setSystemAccess(access);
    for (auto _ : state) {
        now += 1000;
        QMetaObject::invokeMethod(&applet, "updateMetrics");
    }
}
BENCHMARK(BM_MetricsTick)->Unit(benchmark::kMicrosecond);

void BM_MetricsTickFloor(benchmark::State &state)
{
    for (auto _ : state) {
        for (const char *path : kTickFiles)
            readWhole(path);
    }
}
BENCHMARK(BM_MetricsTickFloor)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The applet's settings and traffic file go to a home of their own, never the user's.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qunsetenv("GAUGELET_ROOT_PREFIX");
    // The settings store has no descriptor here and says so; the tick's debug lines would
    // drown the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));
    QCoreApplication application(argc, argv);
    // The tick has no goal; its floor only shows what reading the kernel's files costs alone.
    return runBenchmarksWithRatios(argc, argv, {{"BM_ProcessCheck", "BM_ProcessCheckFloor", 3}});
}
