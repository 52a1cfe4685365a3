/*
 * Reads the monotonic and wall clocks with clock_gettime and asks the C library about the local
 * zone. Each zone call runs tzset and the reads after it under one mutex, so a change of TZ is
 * picked up on every call.
 */
#include "host/clock.h"

#include <ctime>
#include <mutex>

namespace host {
namespace {

// tzset and tzname are process-wide.
std::mutex gZoneGuard;

} // namespace

std::uint64_t Clock::MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

void Clock::Now(std::int64_t* seconds, std::int32_t* nanoseconds)
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    *seconds = now.tv_sec;
    *nanoseconds = static_cast<std::int32_t>(now.tv_nsec);
}

Clock::Zone Clock::LocalZoneAt(std::int64_t unixSeconds)
{
    Zone zone;
    time_t instant = static_cast<time_t>(unixSeconds);
    // A time that does not fit time_t gives the default zone: offset zero, no daylight saving.
    if (static_cast<std::int64_t>(instant) != unixSeconds)
        return zone;
    std::lock_guard<std::mutex> guard(gZoneGuard);
    tzset();
    tm local;
    if (!localtime_r(&instant, &local))
        return zone;
    zone.offsetSeconds = static_cast<int>(local.tm_gmtoff);
    zone.daylight = local.tm_isdst > 0;
    return zone;
}

void Clock::ZoneNames(std::string* standard, std::string* daylight)
{
    std::lock_guard<std::mutex> guard(gZoneGuard);
    tzset();
    *standard = tzname[0] ? tzname[0] : "";
    *daylight = tzname[1] ? tzname[1] : "";
}

} // namespace host
