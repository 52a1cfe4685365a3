// Windows calendar and time-zone structures.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
// Eight two-byte members with no padding: wDay sits at 3 × 2 = 6 and wMilliseconds, the last, at 7
// × 2 = 14.
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(offsetof(SYSTEMTIME, wDay) == 6);
static_assert(offsetof(SYSTEMTIME, wMilliseconds) == 14);

struct TIME_ZONE_INFORMATION {
    LONG Bias; // minutes, UTC = local + Bias
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};
// 172 = 4 + 64 + 16 + 4 + 64 + 16 + 4; each name holds 32 UTF-16 units of 2 bytes, so StandardDate
// lands at 4 + 64 = 0x44.
static_assert(sizeof(TIME_ZONE_INFORMATION) == 172);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardDate) == 0x44);
static_assert(offsetof(TIME_ZONE_INFORMATION, StandardBias) == 0x54);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightName) == 0x58);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightDate) == 0x98);
static_assert(offsetof(TIME_ZONE_INFORMATION, DaylightBias) == 0xA8);

constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0;
constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
// Read as a signed 32-bit value this is -1.
constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr ULONGLONG kFiletimeOfUnixEpoch = 116444736000000000ULL;
// One second is 10,000,000 units of 100 ns.
constexpr ULONGLONG kFiletimeUnitsPerSecond = 10000000ULL;
