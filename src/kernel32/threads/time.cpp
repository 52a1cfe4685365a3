// Clocks and the calendar. FILETIME and SYSTEMTIME are UTC unless a
// function says local; calendar arithmetic is proleptic Gregorian, so every
// valid date converts both ways exactly.
#include "kernel32/threads/time.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/clock.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Days from 1601-01-01 to 1970-01-01; it equals -DaysFromCivil(1601, 1, 1), which gives era 4,
// dayOfEra 306 and 584388 + 306 - 719468 = -134774.
constexpr LONGLONG kDaysFrom1601To1970 = 134774;
constexpr ULONGLONG kUnitsPerMillisecond = 10000;
constexpr ULONGLONG kUnitsPerMinute = 60 * kFiletimeUnitsPerSecond;
constexpr ULONGLONG kUnitsPerDay = 86400 * kFiletimeUnitsPerSecond;
// The largest value that still fits a signed 64-bit integer; SystemTimeFromValue and Shift treat
// anything above it as out of range.
constexpr ULONGLONG kLargestFileTime = 0x7FFFFFFFFFFFFFFFULL;
constexpr WORD kFirstYear = 1601;
// The last year IsValidSystemTime accepts; the first is 1601, day 0 of FILETIME.
constexpr WORD kLastYear = 30827;
constexpr int kDosFirstYear = 1980;
// The 7-bit DOS year field holds offsets 0 to 127 from 1980, so 1980 + 127 = 2107.
constexpr int kDosLastYear = 2107;

bool IsLeapYear(LONGLONG year)
{
    // Every fourth year is a leap year except centuries, unless divisible by 400: 1900 is not,
    // 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(LONGLONG year, unsigned month)
{
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must already be 1 to 12, since it indexes kDays directly.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a civil date, and back (the era-based method:
// 400-year cycles of 146,097 days, years starting in March).
LONGLONG DaysFromCivil(LONGLONG year, unsigned month, unsigned day)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at the end of a counted year.
    year -= month <= 2;
    // Floor division, so negative years land in the era below instead of rounding toward zero.
    const LONGLONG era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Maps March to 0 and February to 11; for January, (153 * 10 + 2) / 5 = 306, the days of March
    // to December.
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For year 1970, month 1, day 1: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and
    // 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<LONGLONG>(dayOfEra) - 719468;
}

void CivilFromDays(LONGLONG days, LONGLONG* year, unsigned* month, unsigned* day)
{
    // The inverse of DaysFromCivil: the same offset moves day 0 back to the start of the
    // March-based era.
    days += 719468;
    const LONGLONG era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Removes the leap days counted so far in the era before dividing by 365, so the last day of
    // each 4-, 100- and 400-year cycle stays in its year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // A March-based month index, 0 to 11; the next lines turn it back into a day, a month 1 to 12
    // and a calendar year.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    *year = static_cast<LONGLONG>(yearOfEra) + era * 400 + (*month <= 2);
}

bool IsValidSystemTime(const SYSTEMTIME& time)
{
    // Checks each field against its range and the day against the month's length; wDayOfWeek is
    // not checked, and callers may leave it 0.
    return time.wYear >= kFirstYear && time.wYear <= kLastYear && time.wMonth >= 1 && time.wMonth <= 12 &&
           time.wDay >= 1 && time.wDay <= DaysInMonth(time.wYear, time.wMonth) && time.wHour < 24 &&
           time.wMinute < 60 && time.wSecond < 60 && time.wMilliseconds < 1000;
}

ULONGLONG ValueOfSystemTime(const SYSTEMTIME& time)
{
    // Years from 1601 on give a day count that is zero or more, so the cast to unsigned does not
    // wrap.
    ULONGLONG days = static_cast<ULONGLONG>(DaysFromCivil(time.wYear, time.wMonth, time.wDay) + kDaysFrom1601To1970);
    ULONGLONG seconds = ((days * 24 + time.wHour) * 60 + time.wMinute) * 60 + time.wSecond;
    return seconds * kFiletimeUnitsPerSecond + time.wMilliseconds * kUnitsPerMillisecond;
}

bool SystemTimeFromValue(ULONGLONG value, SYSTEMTIME* time)
{
    // Refuses values beyond the signed range; every other value converts.
    if (value > kLargestFileTime)
        return false;
    ULONGLONG days = value / kUnitsPerDay;
    // The time of day, in 100-ns units, from which hours, minutes, seconds and milliseconds are
    // split.
    ULONGLONG rest = value % kUnitsPerDay;
    LONGLONG year;
    unsigned month, day;
    // CivilFromDays counts from 1970, so the count from 1601 is moved by kDaysFrom1601To1970.
    CivilFromDays(static_cast<LONGLONG>(days) - kDaysFrom1601To1970, &year, &month, &day);
    time->wYear = static_cast<WORD>(year);
    time->wMonth = static_cast<WORD>(month);
    // 1601-01-01 was a Monday.
    time->wDayOfWeek = static_cast<WORD>((days + 1) % 7);
    time->wDay = static_cast<WORD>(day);
    ULONGLONG seconds = rest / kFiletimeUnitsPerSecond;
    time->wHour = static_cast<WORD>(seconds / 3600);
    time->wMinute = static_cast<WORD>(seconds / 60 % 60);
    time->wSecond = static_cast<WORD>(seconds % 60);
    // Sub-millisecond units are dropped, not rounded.
    time->wMilliseconds = static_cast<WORD>(rest % kFiletimeUnitsPerSecond / kUnitsPerMillisecond);
    return true;
}

ULONGLONG NowValue()
{
    std::int64_t seconds;
    std::int32_t nanoseconds;
    // The host clock splits wall time into Unix seconds and nanoseconds; the nanoseconds are cut
    // to 100-ns units below.
    host::Clock::Now(&seconds, &nanoseconds);
    return static_cast<ULONGLONG>(seconds) * kFiletimeUnitsPerSecond + static_cast<ULONGLONG>(nanoseconds) / 100 +
           kFiletimeOfUnixEpoch;
}

std::int64_t UnixSecondsOf(ULONGLONG value)
{
    // Whole seconds only; values before 1970 give negative Unix seconds.
    return static_cast<std::int64_t>(value / kFiletimeUnitsPerSecond) -
           static_cast<std::int64_t>(kFiletimeOfUnixEpoch / kFiletimeUnitsPerSecond);
}

// The host zone's offset now, in FILETIME units east of UTC.
LONGLONG CurrentLocalOffset()
{
    // The offset is the one in force at the current instant, so a conversion of a time in the
    // other season still uses today's offset.
    return static_cast<LONGLONG>(host::Clock::LocalZoneAt(UnixSecondsOf(NowValue())).offsetSeconds) *
           static_cast<LONGLONG>(kFiletimeUnitsPerSecond);
}

// value + offset, when the result is still a FILETIME.
bool Shift(ULONGLONG value, LONGLONG offset, ULONGLONG* shifted)
{
    // Checks are done before the addition so unsigned arithmetic never wraps: a negative offset
    // larger than value, or a positive one past kLargestFileTime, is refused.
    if (value > kLargestFileTime || (offset < 0 && value < static_cast<ULONGLONG>(-offset)) ||
        (offset > 0 && kLargestFileTime - value < static_cast<ULONGLONG>(offset)))
        return false;
    *shifted = value + static_cast<ULONGLONG>(offset);
    return true;
}


// --- Time-zone rules ---------------------------------------------------------

// The instant a rule names in a year, in the rule's own local time: an
// absolute date when wYear is set, else "the wDay-th (5: last) wDayOfWeek
// of wMonth".
bool RuleValue(const SYSTEMTIME& rule, LONGLONG year, ULONGLONG* value)
{
    // A rule with a year is a single fixed instant, used as given whatever year is asked for.
    if (rule.wYear) {
        if (!IsValidSystemTime(rule))
            return false;
        *value = ValueOfSystemTime(rule);
        return true;
    }
    // A recurring rule needs a weekday 0 to 6 and an occurrence 1 to 5 within a real month.
    if (rule.wMonth < 1 || rule.wMonth > 12 || rule.wDay < 1 || rule.wDay > 5 || rule.wDayOfWeek > 6 ||
        rule.wHour > 23 || rule.wMinute > 59 || rule.wSecond > 59)
        return false;
    LONGLONG first = DaysFromCivil(year, rule.wMonth, 1);
    // first % 7 may be negative for days before 1970, so 7 is added before the Thursday offset;
    // day 0 gives 4.
    unsigned firstDayOfWeek = static_cast<unsigned>(((first % 7) + 7 + 4) % 7); // 1970-01-01 was a Thursday
    // When the month's first day is a Friday (5) and the rule asks for the second Sunday (0), day
    // = 1 + (0 + 7 - 5) % 7 + 7 = 10.
    unsigned day = 1 + (rule.wDayOfWeek + 7 - firstDayOfWeek) % 7 + 7 * (rule.wDay - 1u);
    // For occurrence 5 ("last"), steps back a week when the fifth such weekday does not exist in
    // this month.
    while (day > DaysInMonth(year, rule.wMonth))
        day -= 7;
    // Fields in SYSTEMTIME order; wDayOfWeek stays 0, which IsValidSystemTime ignores.
    SYSTEMTIME date{static_cast<WORD>(year), rule.wMonth, 0, static_cast<WORD>(day), rule.wHour, rule.wMinute,
                    rule.wSecond, 0};
    if (!IsValidSystemTime(date))
        return false;
    *value = ValueOfSystemTime(date);
    return true;
}

// The zone's bias (minutes, UTC = local + bias) at a UTC instant.
LONG BiasAt(const TIME_ZONE_INFORMATION& zone, ULONGLONG universal)
{
    LONG standard = zone.Bias + zone.StandardBias;
    LONG daylight = zone.Bias + zone.DaylightBias;
    // A zone needs both dates to have daylight time; otherwise the standard bias holds all year.
    if (zone.DaylightDate.wMonth == 0 || zone.StandardDate.wMonth == 0)
        return standard;
    ULONGLONG localStandard;
    SYSTEMTIME local;
    // Local standard time picks the year whose rules apply; values that cannot shift or convert
    // fall back to standard.
    if (!Shift(universal, -static_cast<LONGLONG>(standard) * static_cast<LONGLONG>(kUnitsPerMinute), &localStandard) ||
        !SystemTimeFromValue(localStandard, &local))
        return standard;
    ULONGLONG start, end;
    if (!RuleValue(zone.DaylightDate, local.wYear, &start) || !RuleValue(zone.StandardDate, local.wYear, &end))
        return standard;
    // Daylight time starts at a local standard time and ends at a local
    // daylight time.
    start += static_cast<ULONGLONG>(static_cast<LONGLONG>(standard) * static_cast<LONGLONG>(kUnitsPerMinute));
    end += static_cast<ULONGLONG>(static_cast<LONGLONG>(daylight) * static_cast<LONGLONG>(kUnitsPerMinute));
    // When start is after end the daylight period spans the turn of the year, so the instant is in
    // daylight unless it lies between end and start.
    bool inDaylight = start < end ? universal >= start && universal < end : !(universal >= end && universal < start);
    return inDaylight ? daylight : standard;
}

// The first second in (low, high] whose daylight flag differs from low's.
std::int64_t FindZoneChange(std::int64_t low, std::int64_t high)
{
    // Expects the flag at high to differ from low's; otherwise the search only narrows to high and
    // returns it.
    bool lowDaylight = host::Clock::LocalZoneAt(low).daylight;
    while (high - low > 1) {
        std::int64_t middle = low + (high - low) / 2;
        // Keeps low on low's side of the change and high on the other, halving the span until they
        // are one second apart.
        if (host::Clock::LocalZoneAt(middle).daylight == lowDaylight)
            low = middle;
        else
            high = middle;
    }
    return high;
}

// A change instant as a rule of this system: the n-th (or last) weekday of
// the month at the local time just before the change.
SYSTEMTIME RuleOf(std::int64_t unixSeconds, int offsetBeforeSeconds)
{
    SYSTEMTIME local{};
    // The change instant plus the offset in force before it gives the local wall time that RuleOf
    // stores.
    SystemTimeFromValue(static_cast<ULONGLONG>(unixSeconds + offsetBeforeSeconds) * kFiletimeUnitsPerSecond +
                            kFiletimeOfUnixEpoch,
                        &local);
    SYSTEMTIME rule{};
    rule.wMonth = local.wMonth;
    rule.wDayOfWeek = local.wDayOfWeek;
    // A day within the month's last seven days becomes 5 ("last"); otherwise day 10 gives (10 - 1)
    // / 7 + 1 = 2, the second such weekday.
    rule.wDay = local.wDay + 7u > DaysInMonth(local.wYear, local.wMonth) ? 5 : static_cast<WORD>((local.wDay - 1) / 7 + 1);
    rule.wHour = local.wHour;
    rule.wMinute = local.wMinute;
    rule.wSecond = local.wSecond;
    return rule;
}

void CopyName(const std::string& name, WCHAR (&out)[32])
{
    // Keeps at most 31 bytes so the terminator fits; each byte becomes one WCHAR of the same
    // value.
    size_t length = std::min<size_t>(name.size(), 31);
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(name[i]);
    out[length] = 0;
}

} // namespace

// --- Clocks ----------------------------------------------------------------------------

DWORD WINAPI Qin_GetTickCount()
{
    // Milliseconds cut to 32 bits, so the count wraps to 0 every 2^32 ms.
    return static_cast<DWORD>(host::Clock::MonotonicNanoseconds() / 1000000u);
}

BOOL WINAPI Qin_QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "QueryPerformanceCounter without a place for the answer");
    // Microseconds, matching the frequency of 1,000,000 given below.
    count->QuadPart = static_cast<LONGLONG>(host::Clock::MonotonicNanoseconds() / 1000u);
    return TRUE_;
}

BOOL WINAPI Qin_QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "QueryPerformanceFrequency without a place for the answer");
    frequency->QuadPart = 1000000;
    return TRUE_;
}

ULONGLONG Qin_Int_GetCurrentTime()
{
    return host::Clock::MonotonicNanoseconds() / 1000000u;
}

// Divides by 1,000,000, the same step that turns host::Clock::MonotonicNanoseconds into
// Qin_Int_GetCurrentTime's milliseconds.
ULONGLONG Qin_Internal_ConvertFromProcessorCyclesToMs(ULONGLONG ticks)
{
    return ticks / 1000000u;
}

void Qin_Int_GetCurrentTimeInFILETIME(FILETIME* fileTime)
{
    *fileTime = Qin_Int_FileTimeFromValue(NowValue());
}

void WINAPI Qin_GetSystemTimeAsFileTime(FILETIME* fileTime)
{
    if (fileTime)
        Qin_Int_GetCurrentTimeInFILETIME(fileTime);
}

void WINAPI Qin_GetSystemTime(SYSTEMTIME* systemTime)
{
    if (systemTime)
        SystemTimeFromValue(NowValue(), systemTime);
}

void WINAPI Qin_GetLocalTime(SYSTEMTIME* localTime)
{
    if (!localTime)
        return;
    ULONGLONG now = NowValue();
    ULONGLONG local = now;
    // If the shifted value would leave the FILETIME range, local keeps the UTC value.
    Shift(now, static_cast<LONGLONG>(host::Clock::LocalZoneAt(UnixSecondsOf(now)).offsetSeconds) *
                   static_cast<LONGLONG>(kFiletimeUnitsPerSecond),
          &local);
    SystemTimeFromValue(local, localTime);
}

// --- Conversions ---------------------------------------------------------------------

BOOL WINAPI Qin_SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    if (!systemTime || !fileTime || !IsValidSystemTime(*systemTime))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SystemTimeToFileTime: a time out of range or a missing argument");
    *fileTime = Qin_Int_FileTimeFromValue(ValueOfSystemTime(*systemTime));
    return TRUE_;
}

BOOL WINAPI Qin_FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    if (!fileTime || !systemTime || !SystemTimeFromValue(Qin_Int_FileTimeValue(*fileTime), systemTime))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "FileTimeToSystemTime: a time out of range or a missing argument");
    return TRUE_;
}

BOOL WINAPI Qin_FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime)
{
    ULONGLONG local;
    // Uses the offset in force now, not the one at fileTime.
    if (!fileTime || !localFileTime || !Shift(Qin_Int_FileTimeValue(*fileTime), CurrentLocalOffset(), &local))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "FileTimeToLocalFileTime: a time out of range or a missing argument");
    *localFileTime = Qin_Int_FileTimeFromValue(local);
    return TRUE_;
}

BOOL WINAPI Qin_LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime)
{
    ULONGLONG universal;
    // The same buffer for input and output is refused with ERROR_INVALID_PARAMETER.
    if (!localFileTime || !fileTime || localFileTime == fileTime ||
        !Shift(Qin_Int_FileTimeValue(*localFileTime), -CurrentLocalOffset(), &universal))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "LocalFileTimeToFileTime: a time out of range or a missing argument");
    *fileTime = Qin_Int_FileTimeFromValue(universal);
    return TRUE_;
}

DWORD WINAPI Qin_GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone)
{
    if (!zone) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    // Zeroing first leaves both rule months 0 when the zone has no daylight time, which BiasAt
    // reads as standard time all year.
    std::memset(zone, 0, sizeof *zone);
    std::int64_t now = UnixSecondsOf(NowValue());
    SYSTEMTIME today{};
    SystemTimeFromValue(NowValue(), &today);
    // Midnight UTC of January 1 in Unix seconds; July 1 and the next January 1 follow the same
    // way.
    std::int64_t january = (DaysFromCivil(today.wYear, 1, 1)) * 86400;
    std::int64_t july = (DaysFromCivil(today.wYear, 7, 1)) * 86400;
    std::int64_t nextJanuary = (DaysFromCivil(today.wYear + 1, 1, 1)) * 86400;
    host::Clock::Zone winter = host::Clock::LocalZoneAt(january);
    host::Clock::Zone summer = host::Clock::LocalZoneAt(july);
    host::Clock::Zone current = host::Clock::LocalZoneAt(now);

    std::string standardName, daylightName;
    host::Clock::ZoneNames(&standardName, &daylightName);
    CopyName(standardName, zone->StandardName);
    CopyName(daylightName, zone->DaylightName);
    // January and July with the same daylight flag mean the year has no daylight switch; only the
    // current offset is reported.
    if (winter.daylight == summer.daylight) {
        // offsetSeconds runs east of UTC, Bias in minutes west: an offset of 3600 gives a Bias of
        // -60.
        zone->Bias = -current.offsetSeconds / 60;
        return TIME_ZONE_ID_UNKNOWN;
    }
    // A zone whose January is in daylight time is on the southern side, so its standard offset is
    // July's.
    const host::Clock::Zone& standard = winter.daylight ? summer : winter;
    const host::Clock::Zone& daylight = winter.daylight ? winter : summer;
    zone->Bias = -standard.offsetSeconds / 60;
    // With standard 3600 and daylight 7200 seconds, DaylightBias = -(7200 - 3600) / 60 = -60.
    zone->DaylightBias = -(daylight.offsetSeconds - standard.offsetSeconds) / 60;
    // Assumes one switch in each half-year; the first half searches January to July, the second
    // July to next January.
    std::int64_t firstChange = FindZoneChange(january, july);
    std::int64_t secondChange = FindZoneChange(july, nextJanuary);
    std::int64_t daylightStarts = winter.daylight ? secondChange : firstChange;
    std::int64_t daylightEnds = winter.daylight ? firstChange : secondChange;
    // Daylight starts at a local standard time and ends at a local daylight time, the form BiasAt
    // expects when it adds each bias back.
    zone->DaylightDate = RuleOf(daylightStarts, standard.offsetSeconds);
    zone->StandardDate = RuleOf(daylightEnds, daylight.offsetSeconds);
    // The returned id follows the flag at the current instant, not the January or July samples.
    return current.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL WINAPI Qin_SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                                SYSTEMTIME* local)
{
    if (!universal || !local || !IsValidSystemTime(*universal))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SystemTimeToTzSpecificLocalTime: a time out of range or a missing argument");
    ULONGLONG value = ValueOfSystemTime(*universal);
    // Without a zone the host zone's offset at that instant is used; with one, local = UTC - bias.
    LONGLONG offset = zone ? -static_cast<LONGLONG>(BiasAt(*zone, value)) * static_cast<LONGLONG>(kUnitsPerMinute)
                           : static_cast<LONGLONG>(host::Clock::LocalZoneAt(UnixSecondsOf(value)).offsetSeconds) *
                                 static_cast<LONGLONG>(kFiletimeUnitsPerSecond);
    ULONGLONG shifted;
    if (!Shift(value, offset, &shifted) || !SystemTimeFromValue(shifted, local))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SystemTimeToTzSpecificLocalTime: a time out of range or a missing argument");
    return TRUE_;
}

// Refuses without setting a last error.
BOOL WINAPI Qin_SetLocalTime(const SYSTEMTIME*)
{
    return FALSE_;
}

BOOL WINAPI Qin_GetSystemTimeAdjustment(DWORD*, DWORD*, BOOL*)
{
    return FALSE_;
}

// --- MS-DOS dates -------------------------------------------------------------------------

BOOL WINAPI Qin_DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* fileTime)
{
    SYSTEMTIME time{};
    // Bits 9 to 15 hold the year from 1980, bits 5 to 8 the month and bits 0 to 4 the day.
    time.wYear = static_cast<WORD>((fatDate >> 9) + kDosFirstYear);
    time.wMonth = (fatDate >> 5) & 0xF;
    time.wDay = fatDate & 0x1F;
    time.wHour = fatTime >> 11;
    time.wMinute = (fatTime >> 5) & 0x3F;
    // Seconds are stored halved in 5 bits, so 0x1F gives 62, which IsValidSystemTime rejects along
    // with month 0, day 0 or hour 24 and above.
    time.wSecond = static_cast<WORD>((fatTime & 0x1F) * 2);
    if (!fileTime || !IsValidSystemTime(time))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "DosDateTimeToFileTime: a time out of range or a missing argument");
    *fileTime = Qin_Int_FileTimeFromValue(ValueOfSystemTime(time));
    return TRUE_;
}

BOOL WINAPI Qin_FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime)
{
    SYSTEMTIME time;
    if (!fileTime || !fatDate || !fatTime || !SystemTimeFromValue(Qin_Int_FileTimeValue(*fileTime), &time))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "FileTimeToDosDateTime: a time out of range or a missing argument");
    // Out-of-range years get ERROR_INVALID_TIME rather than ERROR_INVALID_PARAMETER.
    if (time.wYear < kDosFirstYear || time.wYear > kDosLastYear)
        return Qin_Fail(FALSE_, ERROR_INVALID_TIME, QIN_LOG_WARNING,
                        "FileTimeToDosDateTime: the time lies outside what DOS dates hold");
    *fatDate = static_cast<WORD>(time.wDay | time.wMonth << 5 | (time.wYear - kDosFirstYear) << 9);
    *fatTime = static_cast<WORD>(time.wSecond / 2 | time.wMinute << 5 | time.wHour << 11);
    return TRUE_;
}
