/*
 * Measures two per-frame costs of VisualizerEngine against a 60 fps budget. One is decoding a
 * frame of 128 little-endian 16-bit bar values; the other is one run of its simulated-tick slot
 * for styles 1 and 2. A BudgetShare made just before each timed loop writes the "budget_ppm"
 * counter when it is destroyed.
 */
#include "visualizer/visualizerengine.h"

#include <QMetaMethod>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kBars = 128;
// One frame at 60 frames per second is 16.7 ms. The counter "budget_ppm" is the wall time of one
// operation in millionths of that budget (under 1000 ppm is under 0.1%).
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

// Its destructor runs at the end of the benchmark function, after the loop, so the measured span
// covers the whole loop.
class BudgetShare
{
public:
    explicit BudgetShare(benchmark::State &state)
        : m_state(state)
        , m_start(std::chrono::steady_clock::now())
    {}
    ~BudgetShare()
    {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - m_start;
        // The max with 1 avoids dividing by zero when no iteration ran. For example, 16.7 µs per
        // operation gives 16.7e-6 × 60 × 1e6 ≈ 1000 ppm.
        const double perOperation =
            elapsed.count() / double(std::max<int64_t>(1, m_state.iterations()));
        m_state.counters["budget_ppm"] = perOperation / kFrameBudgetSeconds * 1e6;
    }

private:
    benchmark::State &m_state;
    std::chrono::steady_clock::time_point m_start;
};

QByteArray cavaFrame(int bars)
{
    // Two bytes per bar. Every byte is written below, so it is fine to leave the buffer
    // uninitialized.
    QByteArray frame(bars * 2, Qt::Uninitialized);
    for (int i = 0; i < bars; ++i)
        qToLittleEndian(quint16((i * 2731 + 1200) % 60000), frame.data() + 2 * i);
    return frame;
}

void cavaFrameOf128Bars(benchmark::State &state)
{
    VisualizerEngine engine;
    engine.setBarCount(kBars);
    const QByteArray frame = cavaFrame(kBars);
    BudgetShare share(state);
    for (auto _ : state) {
        engine.processCavaOutput(frame);
        benchmark::DoNotOptimize(engine.currentData().constData());
    }
}

void simulatedTickOf128Bars(benchmark::State &state)
{
    VisualizerEngine engine;
    engine.setBarCount(kBars);
    // Takes the style from Arg(1) or Arg(2) in the registration below.
    engine.setSimulatedStyle(int(state.range(0)));
    engine.setPlaying(true);
    const QMetaObject *meta = engine.metaObject();
    // The slot is invoked by name through the meta-object; DirectConnection runs it synchronously
    // inside the timed loop.
    const QMetaMethod tick = meta->method(meta->indexOfSlot("onSimulatedTick()"));
    BudgetShare share(state);
    for (auto _ : state) {
        tick.invoke(&engine, Qt::DirectConnection);
        benchmark::DoNotOptimize(engine.currentData().constData());
    }
}

} // namespace

BENCHMARK(cavaFrameOf128Bars);
BENCHMARK(simulatedTickOf128Bars)->ArgName("style")->Arg(1)->Arg(2);

BENCHMARK_MAIN();
