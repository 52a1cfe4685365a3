// Timing shared by the benchmark programs: the best of a few runs, the
// calling thread's own time, and the median and spread of rounds in which
// the two sides of a comparison take turns.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <time.h>
#include <vector>

template <typename Work>
double BestSeconds(int runs, Work work)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() < best)
            best = elapsed.count();
    }
    return best;
}

// The calling thread's own processor time for `work`, so that the
// machine's other work does not count against it.
template <typename Work>
double ThreadSeconds(Work work)
{
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
}

// The middle value (the upper of the two middle ones for an even count);
// 0 for none.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Prints each round's ratio and their spread on one line, "<name> by
// round: a b c (median m, min x, max y)", so a reader sees how far a busy
// machine moved them; returns the median, the figure a benchmark reports.
inline double PrintRounds(const char* name, const std::vector<double>& ratios)
{
    std::printf("%s by round:", name);
    for (double ratio : ratios)
        std::printf(" %.3f", ratio);
    double median = Median(ratios);
    if (!ratios.empty())
        std::printf(" (median %.3f, min %.3f, max %.3f)", median, *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
    std::printf("\n");
    return median;
}
