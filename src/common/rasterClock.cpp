#include "common/rasterClock.h"

#include "host/clock.h"

#include <chrono>
#include <thread>

RasterPosition RasterClock_Position(unsigned visibleLines)
{
    std::uint64_t visible = visibleLines > 0 ? visibleLines : 480;
    std::uint64_t lines = visible + visible / 20 + 1;
    std::uint64_t line =
        (host::Clock::MonotonicNanoseconds() % kRasterFrameNanoseconds) * lines / kRasterFrameNanoseconds;
    if (line >= visible)
        return {true, 0, static_cast<unsigned>(line), static_cast<unsigned>(lines)};
    return {false, static_cast<unsigned>(line), static_cast<unsigned>(line), static_cast<unsigned>(lines)};
}

std::uint64_t RasterClock_Refresh()
{
    return host::Clock::MonotonicNanoseconds() / kRasterFrameNanoseconds;
}

std::uint64_t RasterClock_WaitForNextRefresh()
{
    std::uint64_t next = RasterClock_Refresh() + 1;
    std::uint64_t target = next * kRasterFrameNanoseconds;
    // A sleep may end early on a signal or late on a busy machine; the
    // refresh number is what the caller relies on.
    for (std::uint64_t now = host::Clock::MonotonicNanoseconds(); now < target;
         now = host::Clock::MonotonicNanoseconds())
        std::this_thread::sleep_for(std::chrono::nanoseconds(target - now));
    return next;
}
