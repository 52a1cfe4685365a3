// Timing shared by the benchmark programs: the best of a few runs, so that
// one run disturbed by the machine does not count.
#pragma once

#include <chrono>
#include <time.h>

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
