// Timing shared by the benchmark programs: the best of a few runs, so that
// one run disturbed by the machine does not count.
#pragma once

#include <chrono>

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
