#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// The frame budget at the stage's 51 frames per second.
inline constexpr double kFrameMs = 1000.0 / 51;

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median of the measured times, in milliseconds and as a share of one frame.
inline void reportMedian(benchmark::State& state, const std::vector<double>& ms) {
    const double m = median(ms);
    state.counters["median_ms"] = m;
    state.counters["share_of_frame"] = m / kFrameMs;
}
