#pragma once

#include <benchmark/benchmark.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// A measured benchmark compared with its floor: the same work with nothing of ours in it.
struct FloorRatio
{
    const char *measured;
    const char *floor;
    double goal;
};

// Console output as usual, then each measured cost divided by its floor (the median of repeated
// runs when there are repetitions, else the single run).
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override;
    void printRatio(const FloorRatio &ratio) const;

private:
    struct Times
    {
        double real = 0;
        double cpu = 0;
    };

    Times timesOf(const std::string &name) const;

    std::map<std::string, Times> m_times;
};

// The whole main() of a benchmark program that reports ratios against floors.
int runBenchmarksWithRatios(int argc, char **argv, std::initializer_list<FloorRatio> ratios);
