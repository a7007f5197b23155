#include "eventloopprobe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <string>

namespace {

constexpr int kProbeIntervalMs = 5;

} // namespace

std::vector<Lateness> probeEventLoop(int runMs)
{
    std::vector<Lateness> samples;
    QElapsedTimer clock;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeIntervalMs);
    qint64 lastNs = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        samples.push_back({now / 1000000, double(now - lastNs) / 1e6 - kProbeIntervalMs});
        lastNs = now;
    });
    QEventLoop loop;
    QTimer::singleShot(runMs, &loop, &QEventLoop::quit);
    clock.start();
    probe.start();
    loop.exec();
    return samples;
}

void reportLateness(benchmark::State &state, const std::vector<Lateness> &samples, qint64 fromMs,
                    const char *prefix)
{
    std::vector<double> late;
    for (const Lateness &sample : samples) {
        if (sample.atMs >= fromMs)
            late.push_back(std::max(sample.lateMs, 0.0));
    }
    if (late.empty())
        return;
    std::sort(late.begin(), late.end());
    const std::string name(prefix);
    state.counters[name + "max_ms"] = late.back();
    state.counters[name + "p99_ms"] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
}
