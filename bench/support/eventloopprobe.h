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

// The longest and the 99th percentile lateness of all samples, as counters "max_ms" and
// "p99_ms", and with steadyFromMs set, of the samples from then on ("steady_max_ms",
// "steady_p99_ms"): start-up left out.
void reportLateness(benchmark::State &state, const std::vector<Lateness> &samples,
                    qint64 steadyFromMs = 0);

// The process's user and system CPU time so far.
double processCpuMs();

// The floor the stalls are read against: the probe on an event loop with nothing else on it,
// with its CPU share as "cpu_pct".
void measureIdleEventLoop(benchmark::State &state, int runMs, qint64 steadyFromMs);
