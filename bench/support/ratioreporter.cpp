/*
 * Forwards every run to the console reporter and remembers each usable one's adjusted real and CPU
 * times by name. printRatio reads those times, so it is only useful after RunSpecifiedBenchmarks.
 */
#include "ratioreporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // Runs that errored or did no iterations are skipped and leave no times.
        if (run.error_occurred || (run.run_type == Run::RT_Iteration && run.iterations == 0))
            continue;
        // Iteration runs and median aggregates are stored. A median's benchmark name carries the
        // "_median" suffix that timesOf looks up.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Iteration || median)
            m_times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    ConsoleReporter::ReportRuns(runs);
}

RatioReporter::Times RatioReporter::timesOf(const std::string &name) const
{
    const auto median = m_times.find(name + "_median");
    if (median != m_times.end())
        return median->second;
    const auto single = m_times.find(name);
    return single != m_times.end() ? single->second : Times{};
}

void RatioReporter::printRatio(const FloorRatio &ratio) const
{
    const Times measured = timesOf(ratio.measured);
    const Times floor = timesOf(ratio.floor);
    // Zero times mean a missing benchmark; skipping them also avoids dividing by zero.
    if (measured.real <= 0 || floor.real <= 0 || floor.cpu <= 0)
        return;
    std::printf("%-28s / %-28s = %5.2fx real, %5.2fx CPU (goal %.0fx)\n", ratio.measured,
                ratio.floor, measured.real / floor.real, measured.cpu / floor.cpu, ratio.goal);
}

int runBenchmarksWithRatios(int argc, char **argv, std::initializer_list<FloorRatio> ratios)
{
    benchmark::Initialize(&argc, argv);
    // Unknown arguments end the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const FloorRatio &ratio : ratios)
        reporter.printRatio(ratio);
    benchmark::Shutdown();
    return 0;
}
