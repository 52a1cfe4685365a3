// The host's clocks and its idea of the local time zone.
#pragma once

#include <cstdint>
#include <string>

namespace host {

class Clock {
public:
    // Nanoseconds from an arbitrary start (host boot); never goes back.
    static std::uint64_t MonotonicNanoseconds();
    // Wall-clock time since 1970-01-01 00:00:00 UTC.
    static void Now(std::int64_t* seconds, std::int32_t* nanoseconds);

    struct Zone {
        int offsetSeconds = 0; // east of UTC
        bool daylight = false;
    };
    // The local zone's offset and daylight-saving state at an instant.
    // Follows changes of the TZ environment variable.
    static Zone LocalZoneAt(std::int64_t unixSeconds);
    // Short names of the local zone's standard and daylight time.
    static void ZoneNames(std::string* standard, std::string* daylight);
};

} // namespace host
