// Time stamps for the benchmark and the statistics it reports.
#pragma once

#include <windows.h>
#include <algorithm>
#include <limits>
#include <vector>

// Milliseconds from an arbitrary origin, from the performance counter.
inline double NowMs()
{
    static const double msPerTick = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return 1000.0 / double(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return double(now.QuadPart) * msPerTick;
}

// What a statistic of no samples is (printed as "-"): memory figures can be
// negative, so no number can stand for it.
constexpr double NoSamples = std::numeric_limits<double>::quiet_NaN();

inline double Median(std::vector<double> samples)
{
    if (samples.empty())
        return NoSamples;
    std::sort(samples.begin(), samples.end());
    size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

inline double Largest(const std::vector<double>& samples)
{
    return samples.empty() ? NoSamples : *std::max_element(samples.begin(), samples.end());
}
