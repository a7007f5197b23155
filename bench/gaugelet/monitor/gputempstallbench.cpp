// How late a 5 ms timer fires on the GUI thread of a process that runs the monitor applet on an
// NVIDIA machine whose nvidia-smi takes 600 ms per one-shot query (and streams its loop lines),
// while QML-like code reads gpuTemp ten times a second; 20 s each. The floor is the same probe
// on an event loop with nothing else on it.
#include "benchfixture.h"
#include "eventloopprobe.h"
#include "gaugeletapplet.h"
#include "ratioreporter.h"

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
// Start-up (the applet's first refresh) is left out of the steady-state figures.
constexpr qint64 kSteadyFromMs = 2500;
constexpr int kReadIntervalMs = 100;

const QByteArray kStandIn =
    "#!/bin/sh\n"
    "case \" $* \" in *\" -lms \"*)\n"
    "  while :; do echo '0, 00000000:01:00.0, 37, 12, 2048, 8192, 64'; sleep 1; done;;\n"
    "esac\n"
    "sleep 0.6\n"
    "case \"$1\" in\n"
    "  --query-gpu=temperature.gpu) echo 64;;\n"
    "  *) echo '37, 12, 2048, 8192';;\n"
    "esac\n";

// A /sys with one NVIDIA card and a stand-in nvidia-smi first on PATH.
class NvidiaMachine
{
public:
    NvidiaMachine()
    {
        const QString root = m_dir.path();
        const QString device = root + QStringLiteral("/sys/devices/pci0000:00/0000:01:00.0");
        benchfixture::writeFile(device + QStringLiteral("/vendor"), "0x10de\n");
        benchfixture::writeFile(device + QStringLiteral("/power/runtime_status"), "active\n");
        QDir().mkpath(device + QStringLiteral("/drm/card0"));
        QFile::link(QStringLiteral("../../../0000:01:00.0"),
                    device + QStringLiteral("/drm/card0/device"));
        QDir().mkpath(root + QStringLiteral("/sys/class/drm"));
        QFile::link(QStringLiteral("../../devices/pci0000:00/0000:01:00.0/drm/card0"),
                    root + QStringLiteral("/sys/class/drm/card0"));
        const QString program = root + QStringLiteral("/bin/nvidia-smi");
        benchfixture::writeFile(program, kStandIn);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(root + QStringLiteral("/bin:")) + qgetenv("PATH"));
        qputenv("GAUGELET_ROOT_PREFIX", QFile::encodeName(root));
    }

private:
    QTemporaryDir m_dir;
};

void BM_GpuTempReadsOnSlowNvidiaSmi(benchmark::State &state)
{
    const NvidiaMachine machine;
    for (auto _ : state) {
        auto applet = std::make_unique<ds::dock::GaugeletApplet>();
        applet->load();
        applet->init();
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, [&applet] {
            benchmark::DoNotOptimize(applet->property("gpuTemp").toDouble());
        });
        reader.start(kReadIntervalMs);
        const std::vector<Lateness> samples = probeEventLoop(kRunMs);
        reportLateness(state, samples, kSteadyFromMs);
    }
}
BENCHMARK(BM_GpuTempReadsOnSlowNvidiaSmi)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_IdleEventLoopFloor(benchmark::State &state)
{
    measureIdleEventLoop(state, kRunMs, kSteadyFromMs);
}
BENCHMARK(BM_IdleEventLoopFloor)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return runBenchmarksWithRatios(argc, argv, {});
}
