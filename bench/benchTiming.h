// Timing shared by the benchmark programs: the best of a few runs, so that
// one run disturbed by the machine does not count.
#pragma once

#include <algorithm>
#include <chrono>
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
