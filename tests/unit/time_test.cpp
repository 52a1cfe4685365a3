// Clocks, calendar conversions, MS-DOS dates and the time zone.
#include "common/winerror.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Brings up the thread runtime before the suite's first test; EnsureThreadRuntime runs only once,
// so this costs nothing if another suite already did it.
class Time : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureThreadRuntime(); }
};

// Sets TZ for one test and puts back what was there.
class ScopedZone {
public:
    // Saves TZ only when it is set, so the destructor can tell an unset variable from a set one
    // and restore exactly that state.
    explicit ScopedZone(const char* zone)
    {
        if (const char* previous = std::getenv("TZ"))
            mPrevious = previous;
        setenv("TZ", zone, 1);
    }
    ~ScopedZone()
    {
        if (mPrevious)
            setenv("TZ", mPrevious->c_str(), 1);
        else
            unsetenv("TZ");
    }

private:
    std::optional<std::string> mPrevious;
};

SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0, WORD ms = 0)
{
    // The SYSTEMTIME fields in order are year, month, day of week, day, hour, minute, second and
    // milliseconds; the day of week is left 0.
    return SYSTEMTIME{year, month, 0, day, hour, minute, second, ms};
}

// On a failed conversion the test is marked failed but keeps going, and the value comes from the
// zeroed FILETIME.
ULONGLONG ToValue(const SYSTEMTIME& time)
{
    FILETIME fileTime{};
    EXPECT_TRUE(Qin_SystemTimeToFileTime(&time, &fileTime));
    return Qin_Int_FileTimeValue(fileTime);
}

SYSTEMTIME FromValue(ULONGLONG value)
{
    FILETIME fileTime = Qin_Int_FileTimeFromValue(value);
    SYSTEMTIME time{};
    EXPECT_TRUE(Qin_FileTimeToSystemTime(&fileTime, &time));
    return time;
}

// All eight fields, day of week included, go into the text, so comparing two strings compares
// whole SYSTEMTIMEs and a mismatch prints a readable date.
std::string Text(const SYSTEMTIME& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
    return text;
}

// fileTime counts 100-nanosecond units since 1601-01-01 UTC, and dayOfWeek uses 0 for Sunday. For
// example, 1970-01-01 is 11644473600 s after that start, giving 116444736000000000, and the row
// one millisecond earlier is 10000 units less.
struct DateCase {
    SYSTEMTIME date;
    ULONGLONG fileTime;
    WORD dayOfWeek;
};

// Values computed independently of the runtime (Python's datetime, and its
// 400-year cycle for the last row).
const DateCase kDates[] = {
    {Date(1601, 1, 1), 0, 1},
    {Date(1969, 12, 31, 23, 59, 59, 999), 116444735999990000ULL, 3},
    {Date(1970, 1, 1), 116444736000000000ULL, 4},
    {Date(1900, 2, 28, 23, 59, 59), 94405823990000000ULL, 3},
    {Date(1900, 3, 1), 94405824000000000ULL, 4},
    {Date(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ULL, 2},
    {Date(2024, 2, 29), 133536384000000000ULL, 4},
    {Date(2038, 1, 19, 3, 14, 8), 137919572480000000ULL, 2},
    {Date(2100, 2, 28, 1, 2, 3, 4), 157519333230040000ULL, 0},
    {Date(9999, 12, 31, 23, 59, 59, 999), 2650467743999990000ULL, 5},
    {Date(30827, 12, 31, 23, 59, 59, 999), 9223149887999990000ULL, 5},
};

// Each row is checked both ways: the date gives its exact FILETIME, and the FILETIME gives back
// the date with the listed day of week.
TEST_F(Time, DatesConvertBothWaysExactlyWithTheirDayOfWeek)
{
    for (const DateCase& c : kDates) {
        SCOPED_TRACE(Text(c.date));
        SYSTEMTIME withWrongDay = c.date;
        withWrongDay.wDayOfWeek = 6; // ignored on the way in
        EXPECT_EQ(ToValue(withWrongDay), c.fileTime);
        SYSTEMTIME back = FromValue(c.fileTime);
        SYSTEMTIME expected = c.date;
        expected.wDayOfWeek = c.dayOfWeek;
        EXPECT_EQ(Text(back), Text(expected));
    }
}

// 1900 and 2023 are not leap years, and the time fields sit one past their top value. 1600 and
// 30828 fall just outside the span that kDates bounds with 1601 and 30827.
TEST_F(Time, ImpossibleDatesFailWithInvalidParameter)
{
    const SYSTEMTIME impossible[] = {
        Date(1900, 2, 29),      Date(2023, 2, 29),     Date(2024, 2, 30),      Date(2024, 4, 31),
        Date(2024, 13, 1),      Date(2024, 0, 1),      Date(2024, 1, 0),       Date(2024, 1, 1, 24),
        Date(2024, 1, 1, 0, 60), Date(2024, 1, 1, 0, 0, 60), Date(2024, 1, 1, 0, 0, 0, 1000), Date(1600, 12, 31),
        Date(30828, 1, 1),
    };
    for (const SYSTEMTIME& date : impossible) {
        SCOPED_TRACE(Text(date));
        FILETIME fileTime{0x1234, 0x5678};
        Qin_SetLastError(0);
        EXPECT_FALSE(Qin_SystemTimeToFileTime(&date, &fileTime));
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(fileTime.dwLowDateTime, 0x1234u) << "nothing written";
    }
    // 2^63 lies just above the 30827 row, the largest value kDates converts back, and is rejected.
    FILETIME tooLarge = Qin_Int_FileTimeFromValue(0x8000000000000000ULL);
    SYSTEMTIME time;
    Qin_SetLastError(0);
    EXPECT_FALSE(Qin_FileTimeToSystemTime(&tooLarge, &time));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(Time, SystemTimeIsUtcAndLocalTimeFollowsTheZone)
{
    // JST-9 is nine hours ahead of UTC with no daylight rule, so the offset is the same on every
    // date.
    ScopedZone zone("JST-9");
    FILETIME now;
    Qin_GetSystemTimeAsFileTime(&now);
    SYSTEMTIME system, local;
    Qin_GetSystemTime(&system);
    Qin_GetLocalTime(&local);
    ULONGLONG systemValue = ToValue(system), localValue = ToValue(local);
    ULONGLONG ninthHour = 9ULL * 3600 * kFiletimeUnitsPerSecond;
    // The unsigned sum holds only if the difference falls in [-1 s, +1 s). A reading 0.3 s behind
    // gives -0.3 + 1 = 0.7 s, which is under 2 s, while one 1.5 s behind wraps to a huge value and
    // fails.
    EXPECT_LT(systemValue - Qin_Int_FileTimeValue(now) + kFiletimeUnitsPerSecond, 2 * kFiletimeUnitsPerSecond)
        << "GetSystemTime is UTC";
    EXPECT_LT(localValue - systemValue - ninthHour + kFiletimeUnitsPerSecond, 2 * kFiletimeUnitsPerSecond);

    FILETIME localFileTime, back;
    ASSERT_TRUE(Qin_FileTimeToLocalFileTime(&now, &localFileTime));
    // With a fixed offset, the shift is exactly nine hours and the round trip must return the
    // original value.
    EXPECT_EQ(Qin_Int_FileTimeValue(localFileTime) - Qin_Int_FileTimeValue(now), ninthHour);
    ASSERT_TRUE(Qin_LocalFileTimeToFileTime(&localFileTime, &back));
    EXPECT_EQ(Qin_Int_FileTimeValue(back), Qin_Int_FileTimeValue(now));
}

// Bias is in minutes with UTC = local + bias, so CET-1 gives -60. Each rule has year 0, the month,
// weekday 0 (Sunday), the week in the day field and the hour. M10.5.0/3 therefore becomes month
// 10, week 5 at 03:00, and a rule with no /time starts at 02:00.
TEST_F(Time, ZoneInformationReportsTheHostZoneWithItsRules)
{
    struct ZoneCase {
        const char* tz;
        LONG bias, daylightBias;
        SYSTEMTIME daylightDate, standardDate; // rules: month, weekday, week (5 = last), hour
        const char* standardName;
    };
    const ZoneCase cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {0, 3, 0, 5, 2, 0, 0, 0}, {0, 10, 0, 5, 3, 0, 0, 0}, "CET"},
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, -60, {0, 10, 0, 1, 2, 0, 0, 0}, {0, 4, 0, 1, 3, 0, 0, 0}, "AEST"},
        {"EST5EDT,M3.2.0,M11.1.0", 300, -60, {0, 3, 0, 2, 2, 0, 0, 0}, {0, 11, 0, 1, 2, 0, 0, 0}, "EST"},
        {"JST-9", -540, 0, {}, {}, "JST"},
        {"UTC0", 0, 0, {}, {}, "UTC"},
    };
    for (const ZoneCase& c : cases) {
        SCOPED_TRACE(c.tz);
        ScopedZone zone(c.tz);
        TIME_ZONE_INFORMATION info;
        DWORD id = Qin_GetTimeZoneInformation(&info);
        EXPECT_EQ(info.Bias, c.bias);
        EXPECT_EQ(info.StandardBias, 0);
        EXPECT_EQ(info.DaylightBias, c.daylightBias);
        EXPECT_EQ(Text(info.DaylightDate), Text(c.daylightDate));
        EXPECT_EQ(Text(info.StandardDate), Text(c.standardDate));
        EXPECT_EQ(std::u16string(info.StandardName), std::u16string(c.standardName, c.standardName + std::strlen(c.standardName)));
        // Zones without a daylight rule report TIME_ZONE_ID_UNKNOWN, while zones with one report
        // which half of the year now falls in.
        if (c.daylightBias == 0) {
            EXPECT_EQ(id, TIME_ZONE_ID_UNKNOWN);
        } else {
            EXPECT_TRUE(id == TIME_ZONE_ID_STANDARD || id == TIME_ZONE_ID_DAYLIGHT);
        }
    }
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GetTimeZoneInformation(nullptr), TIME_ZONE_ID_INVALID);
}

// In 2024 CET changes on 31 March and 27 October, both at 01:00 UTC, and the rows pin each side of
// each change. For example, 00:59:59 UTC on 31 March is 01:59:59 at +1, while 01:00 UTC is already
// 03:00 at +2. The last row crosses into the next year.
TEST_F(Time, UtcToLocalAppliesStandardOrDaylightBiasAtTheChanges)
{
    struct Conversion {
        SYSTEMTIME universal, local;
    };
    const Conversion conversions[] = {
        {Date(2024, 1, 15, 12), Date(2024, 1, 15, 13)},
        {Date(2024, 7, 1, 12), Date(2024, 7, 1, 14)},
        {Date(2024, 3, 31, 0, 59, 59), Date(2024, 3, 31, 1, 59, 59)},
        {Date(2024, 3, 31, 1), Date(2024, 3, 31, 3)},
        {Date(2024, 10, 27, 0, 59, 59), Date(2024, 10, 27, 2, 59, 59)},
        {Date(2024, 10, 27, 1), Date(2024, 10, 27, 2)},
        {Date(2024, 12, 31, 23, 30), Date(2025, 1, 1, 0, 30)},
    };
    ScopedZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    TIME_ZONE_INFORMATION info;
    Qin_GetTimeZoneInformation(&info);
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(Text(c.universal));
        SYSTEMTIME withRules{}, withHostZone{};
        ASSERT_TRUE(Qin_SystemTimeToTzSpecificLocalTime(&info, &c.universal, &withRules));
        // A null zone must follow the host zone set through TZ and agree with the rules read back
        // from it.
        ASSERT_TRUE(Qin_SystemTimeToTzSpecificLocalTime(nullptr, &c.universal, &withHostZone));
        EXPECT_EQ(ToValue(withRules), ToValue(c.local));
        EXPECT_EQ(ToValue(withHostZone), ToValue(c.local));
    }
    SYSTEMTIME bad = Date(2024, 2, 30), out;
    EXPECT_FALSE(Qin_SystemTimeToTzSpecificLocalTime(&info, &bad, &out));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
}

// The MS-DOS date packs the day in bits 0-4, the month in bits 5-8 and years since 1980 in bits
// 9-15. The time packs seconds/2, minutes and hours at bits 0, 5 and 11. So 1980-01-01 is 1 | 1 <<
// 5 = 0x0021, 23:59:58 stores 29, and 2107 is 1980 + 127, the seven-bit maximum.
TEST_F(Time, DosDatesRoundTripWithinTheirRange)
{
    struct DosCase {
        SYSTEMTIME date;
        WORD fatDate, fatTime;
    };
    const DosCase cases[] = {
        {Date(1980, 1, 1), 0x0021, 0x0000},
        {Date(2024, 2, 29, 23, 59, 58), static_cast<WORD>(29 | 2 << 5 | 44 << 9), static_cast<WORD>(29 | 59 << 5 | 23 << 11)},
        {Date(2107, 12, 31, 12, 30, 10), static_cast<WORD>(31 | 12 << 5 | 127 << 9), static_cast<WORD>(5 | 30 << 5 | 12 << 11)},
    };
    for (const DosCase& c : cases) {
        SCOPED_TRACE(Text(c.date));
        FILETIME fileTime;
        ASSERT_TRUE(Qin_DosDateTimeToFileTime(c.fatDate, c.fatTime, &fileTime));
        EXPECT_EQ(Qin_Int_FileTimeValue(fileTime), ToValue(c.date));
        WORD fatDate = 0, fatTime = 0;
        ASSERT_TRUE(Qin_FileTimeToDosDateTime(&fileTime, &fatDate, &fatTime));
        EXPECT_EQ(fatDate, c.fatDate);
        EXPECT_EQ(fatTime, c.fatTime);
    }
    FILETIME fileTime;
    // The rejected pairs, in order, are month 13, month 0, day 0, 30 February 1980, hour 24
    // (0xC000 >> 11), seconds field 30 (60 s) and minute 60.
    const std::pair<WORD, WORD> rejected[] = {
        {static_cast<WORD>(1 | 13 << 5), 0}, {static_cast<WORD>(1 | 0 << 5), 0}, {static_cast<WORD>(0 | 1 << 5), 0},
        {static_cast<WORD>(30 | 2 << 5), 0}, {0x0021, 0xC000},                    {0x0021, 30},
        {0x0021, 60 << 5},
    };
    for (auto [fatDate, fatTime] : rejected) {
        SCOPED_TRACE(testing::Message() << std::hex << fatDate << " " << fatTime);
        EXPECT_FALSE(Qin_DosDateTimeToFileTime(fatDate, fatTime, &fileTime));
    }
    // Times before 1980 or after 2107 can't be packed.
    for (const SYSTEMTIME& outside : {Date(1979, 12, 31, 23, 59, 59), Date(2108, 1, 1)}) {
        FILETIME value = Qin_Int_FileTimeFromValue(ToValue(outside));
        WORD fatDate, fatTime;
        Qin_SetLastError(0);
        EXPECT_FALSE(Qin_FileTimeToDosDateTime(&value, &fatDate, &fatTime));
        EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_TIME);
    }
}

// A frequency of 1000000 makes the counter count microseconds, so a 20 ms sleep must add at least
// 20000. The upper bound converts the host's elapsed milliseconds the same way.
TEST_F(Time, TickCountAndPerformanceCounterAdvanceWithRealTime)
{
    LARGE_INTEGER frequency, before, after;
    ASSERT_TRUE(Qin_QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 1000000);
    // The host clock brackets both: each inner span lies within its span,
    // however long the thread is held up between the readings.
    std::uint64_t start = NowMs();
    DWORD ticksBefore = Qin_GetTickCount();
    Qin_QueryPerformanceCounter(&before);
    Qin_Sleep(20);
    Qin_QueryPerformanceCounter(&after);
    DWORD ticks = Qin_GetTickCount() - ticksBefore;
    std::uint64_t elapsedMs = NowMs() - start;
    EXPECT_GE(after.QuadPart - before.QuadPart, 20000);
    EXPECT_LE(after.QuadPart - before.QuadPart, static_cast<LONGLONG>(elapsedMs + 1) * 1000);
    // Readings are cut to whole milliseconds, so the tick difference may show 19 and the host span
    // may fall short by one; this slack allows for both.
    EXPECT_GE(ticks, 19u);
    EXPECT_LE(ticks, elapsedMs + 1);
}

} // namespace
