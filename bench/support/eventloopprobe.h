#pragma once

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <vector>

// How late a 5 ms timer fires on the calling thread's event loop: the stalls other work causes.
struct Lateness
{
    qint64 atMs;
    double lateMs;
};

// Runs the event loop for runMs, recording how late each 5 ms timeout fires.
std::vector<Lateness> probeEventLoop(int runMs);

// The longest and the 99th percentile lateness of the samples from fromMs on, as counters
// "<prefix>max_ms" and "<prefix>p99_ms".
void reportLateness(benchmark::State &state, const std::vector<Lateness> &samples, qint64 fromMs,
                    const char *prefix);
