/*
 * Measures event-loop stalls. probeEventLoop runs a nested loop with a precise 5 ms timer and
 * records how far each timeout overshoots. reportLateness turns those samples into max and p99
 * counters, and measureIdleEventLoop adds the CPU share to give the idle floor.
 */
#include "eventloopprobe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <string>
#include <sys/resource.h>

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
        // Lateness is the gap minus 5 ms: a gap of 7.3 ms records 2.3. The first gap is measured
        // from clock start, because lastNs begins at 0.
        samples.push_back({now / 1000000, double(now - lastNs) / 1e6 - kProbeIntervalMs});
        lastNs = now;
    });
    QEventLoop loop;
    // The quit timer is armed before the loop starts, so exec() returns after runMs.
    QTimer::singleShot(runMs, &loop, &QEventLoop::quit);
    clock.start();
    probe.start();
    loop.exec();
    return samples;
}

namespace {

void reportLatenessFrom(benchmark::State &state, const std::vector<Lateness> &samples,
                        qint64 fromMs, const char *prefix)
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
    // Index min(n−1, n·99/100): 400 samples give index 396; under 100 samples the p99 equals the
    // max.
    state.counters[name + "p99_ms"] = late[std::min(late.size() - 1, late.size() * 99 / 100)];
}

} // namespace

void reportLateness(benchmark::State &state, const std::vector<Lateness> &samples,
                    qint64 steadyFromMs)
{
    reportLatenessFrom(state, samples, 0, "");
    if (steadyFromMs > 0)
        reportLatenessFrom(state, samples, steadyFromMs, "steady_");
}

double processCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

void measureIdleEventLoop(benchmark::State &state, int runMs, qint64 steadyFromMs)
{
    for (auto _ : state) {
        const double cpuBefore = processCpuMs();
        const std::vector<Lateness> samples = probeEventLoop(runMs);
        // Worked case: 200 ms of CPU over a 20 000 ms run gives 1 %.
        state.counters["cpu_pct"] = 100.0 * (processCpuMs() - cpuBefore) / runMs;
        reportLateness(state, samples, steadyFromMs);
    }
}
