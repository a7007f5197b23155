// How late a 5 ms timer fires on the GUI thread of a process that runs both applets as the dock
// host loads them (their plugins through the applet loader), each with healthy peers: a playing
// MPRIS player on a bus of our own, and a machine with one NVIDIA adapter whose nvidia-smi
// answers at once, beside this machine's own /proc and sensors. QML-like code reads what the
// pills show ten times a second; 20 s. The floor is the same probe on an idle event loop.
#include "benchfixture.h"
#include "eventloopprobe.h"
#include "playerprocess.h"
#include "ratioreporter.h"

#include <appletloader.h>
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>

#include <memory>
#include <vector>

namespace {

constexpr int kRunMs = 20000;
// Start-up (discovery, the first refreshes) is left out of the steady-state figures.
constexpr qint64 kSteadyFromMs = 2500;
constexpr int kReadIntervalMs = 100;

const QByteArray kPromptNvidiaSmi =
    "#!/bin/sh\n"
    "case \" $* \" in *\" -lms \"*)\n"
    "  while :; do echo '0, 00000000:01:00.0, 37, 12, 2048, 8192, 64'; sleep 1; done;;\n"
    "esac\n"
    "case \"$1\" in\n"
    "  --query-gpu=temperature.gpu) echo 64;;\n"
    "  *) echo '37, 12, 2048, 8192';;\n"
    "esac\n";

// The machine's own /proc and sensors, one NVIDIA adapter in /sys, its nvidia-smi first on
// PATH, and a fresh HOME for both applets' settings and stores.
class HealthyMachine
{
public:
    HealthyMachine()
    {
        const QString root = m_dir.filePath(QStringLiteral("root"));
        QDir().mkpath(root + QStringLiteral("/sys/class"));
        QFile::link(QStringLiteral("/proc"), root + QStringLiteral("/proc"));
        for (const char *sensors : {"hwmon", "thermal"})
            QFile::link(QStringLiteral("/sys/class/") + QLatin1String(sensors),
                        root + QStringLiteral("/sys/class/") + QLatin1String(sensors));
        const QString device = root + QStringLiteral("/sys/devices/pci0000:00/0000:01:00.0");
        benchfixture::writeFile(device + QStringLiteral("/vendor"), "0x10de\n");
        benchfixture::writeFile(device + QStringLiteral("/power/runtime_status"), "active\n");
        QDir().mkpath(root + QStringLiteral("/sys/class/drm/card0"));
        QFile::link(device, root + QStringLiteral("/sys/class/drm/card0/device"));

        const QString program = m_dir.filePath(QStringLiteral("bin/nvidia-smi"));
        benchfixture::writeFile(program, kPromptNvidiaSmi);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH",
                QFile::encodeName(m_dir.filePath(QStringLiteral("bin:"))) + qgetenv("PATH"));
        qputenv("GAUGELET_ROOT_PREFIX", QFile::encodeName(root));

        const QString home = m_dir.filePath(QStringLiteral("home"));
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    }

private:
    QTemporaryDir m_dir;
};

// What the two pills read on every repaint.
const char *const kMediaReads[] = {"position", "title", "playbackStatus", "dominantColor"};
const char *const kMonitorReads[] = {"cpuUsage", "memUsage",    "gpuUsage",
                                     "gpuTemp",  "networkDown", "currentAnimationFrame"};

template <typename Names>
void readAll(QObject *applet, const Names &names)
{
    for (const char *name : names)
        benchmark::DoNotOptimize(applet->property(name));
}

void BM_BothAppletsWithHealthyPeers(benchmark::State &state)
{
    const HealthyMachine machine;
    for (auto _ : state) {
        PlayerProcess player(QStringLiteral("healthy"), {QStringLiteral("--status=Playing")});
        if (!player.start())
            return state.SkipWithError("no player");
        QObject host;
        AppletLoader loader;
        QObject *media = loader.load(QStringLiteral("org.deepin.ds.dock.tunebead"), &host);
        QObject *monitor = loader.load(QStringLiteral("org.deepin.ds.dock.gaugelet"), &host);
        if (!media || !monitor)
            return state.SkipWithError(qPrintable(loader.errorString()));
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&] {
            readAll(media, kMediaReads);
            readAll(monitor, kMonitorReads);
        });
        reader.start(kReadIntervalMs);
        const std::vector<Lateness> samples = probeEventLoop(kRunMs);
        if (!media->property("hasActivePlayer").toBool())
            return state.SkipWithError("the media applet did not follow the player");
        reportLateness(state, samples, kSteadyFromMs);
    }
}
BENCHMARK(BM_BothAppletsWithHealthyPeers)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleEventLoopFloor(benchmark::State &state)
{
    measureIdleEventLoop(state, kRunMs, kSteadyFromMs);
}
BENCHMARK(BM_IdleEventLoopFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("DSG_DATA_DIRS", DOCK_DSG_STAGING_DIR);
    qputenv("DDE_SHELL_PLUGIN_PATH", DOCK_PLUGIN_STAGING_DIR);
    qputenv("DDE_SHELL_PACKAGE_PATH", DOCK_PACKAGE_STAGING_DIR);
    QCoreApplication application(argc, argv);
    QProcess daemon;
    if (!benchfixture::startPrivateBus(daemon)) {
        qCritical("could not start a private dbus-daemon");
        return 1;
    }
    return runBenchmarksWithRatios(argc, argv, {});
}
