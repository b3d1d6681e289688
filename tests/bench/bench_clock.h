// Time stamps for the benchmark and the statistics it reports.
#pragma once

#include <windows.h>
#include <algorithm>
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

// The median of the samples; -1 when there are none (printed as "-").
inline double Median(std::vector<double> samples)
{
    if (samples.empty())
        return -1;
    std::sort(samples.begin(), samples.end());
    size_t middle = samples.size() / 2;
    return samples.size() % 2 ? samples[middle] : (samples[middle - 1] + samples[middle]) / 2;
}

inline double Largest(const std::vector<double>& samples)
{
    return samples.empty() ? -1 : *std::max_element(samples.begin(), samples.end());
}
