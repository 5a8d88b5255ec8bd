#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

// The extremes of the repetitions, as statistics beside the median.
inline double Min(const std::vector<double>& i_values)
{
    return *std::min_element(i_values.begin(), i_values.end());
}

inline double Max(const std::vector<double>& i_values)
{
    return *std::max_element(i_values.begin(), i_values.end());
}

// One manually timed run per repetition, reported as its min, median and
// max (with the mean and spread that come by default).
inline benchmark::internal::Benchmark* RepeatedRuns(benchmark::internal::Benchmark* ip_benchmark, int i_repetitions)
{
    return ip_benchmark->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(i_repetitions)
        ->ComputeStatistics("min", Min)
        ->ComputeStatistics("max", Max)
        ->DisplayAggregatesOnly(true);
}

} // namespace bench
