/*
 * Checks the date, time, number and currency formatters and the locale identity queries against
 * fixed tables of inputs and expected text for the emulated locale 0x0809. Date and time rows run
 * under a fixture that replaces TZ for the duration of each test and restores it afterwards, so
 * any conversion away from the given day shows up as a wrong weekday or date. Small helpers build
 * SYSTEMTIME values, call the wide formatters into a 64-unit buffer and turn the returned count
 * into a string without its terminator. Refusal tests wrap each call so the last error is cleared
 * first and read back straight after.
 */
#include "common/winerror.h"
#include "kernel32/strings/formatting.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Ten hours west of UTC: a date formatter that converted through UTC or the
// host's local time would land on another day.
class WestOfUtc : public ::testing::Test {
protected:
    // Records whether TZ was set, and its value, before overwriting it, so TearDown can tell an
    // unset variable from an empty one; tzset makes the C library re-read TZ now instead of
    // keeping the zone it had already loaded.
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        mHadTz = tz != nullptr;
        if (tz)
            mTz = tz;
        setenv("TZ", "QQQ10", 1);
        tzset();
    }
    // Puts back the saved TZ, or removes it if it was unset before the test, then calls tzset
    // again so later tests in the same process see the host zone.
    void TearDown() override
    {
        if (mHadTz)
            setenv("TZ", mTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // True when TZ existed at SetUp; mTz holds its text only in that case.
    bool mHadTz = false;
    std::string mTz;
};

// All other fields, milliseconds included, are value-initialised to zero; hour, minute and second
// default to midnight, which the weekday rows rely on.
SYSTEMTIME Date(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0)
{
    SYSTEMTIME time{};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    time.wDayOfWeek = 6; // wrong on purpose: the formatter works it out
    return time;
}

// Formats with locale 0x0809 into 64 units; the formatter returns the units written including the
// terminator, so result - 1 drops it, and a zero return becomes marker text so a failure shows in
// the comparison instead of an empty or stale buffer.
std::u16string TimeText(const SYSTEMTIME& time, const char16_t* picture, DWORD flags = 0)
{
    WCHAR buffer[64];
    const int result = Qin_GetTimeFormatW(0x0809, flags, &time, picture, buffer, 64);
    return result ? std::u16string(buffer, result - 1) : u"<failed>";
}

// Same as TimeText for dates; a null picture makes the formatter pick the locale's short, long or
// year-month picture from the flags.
std::u16string DateText(const SYSTEMTIME& date, const char16_t* picture, DWORD flags = 0)
{
    WCHAR buffer[64];
    const int result = Qin_GetDateFormatW(0x0809, flags, &date, picture, buffer, 64);
    return result ? std::u16string(buffer, result - 1) : u"<failed>";
}

// One formatting case: input time, picture (null for the locale default), flags, and the expected
// text without terminator.
struct PictureRow {
    SYSTEMTIME when;
    const char16_t* picture;
    DWORD flags;
    const char16_t* expected;
};

TEST_F(WestOfUtc, TimePictures)
{
    // TIME_NOSECONDS drops the seconds with their separator, and TIME_NOMINUTESORSECONDS also
    // drops the literals after the hour, so "H 'h' m 'min' s" leaves only "7". Lower-case h is the
    // 12-hour clock, where hours 0 and 12 both show as 12. One t gives a one-letter marker. Quoted
    // text is copied and '' yields a quote. HHH and mmmm still give two digits.
    // TIME_FORCE24HOURFORMAT changes hh to 00 but keeps the marker.
    const PictureRow rows[] = {
        {Date(2009, 3, 7, 14, 5, 9), nullptr, 0, u"14:05:09"},
        {Date(2009, 3, 7, 14, 5, 9), u"HH:mm:ss", TIME_NOSECONDS, u"14:05"},
        {Date(2009, 3, 7, 14, 5, 9), u"HH:mm:ss", TIME_NOMINUTESORSECONDS, u"14"},
        {Date(2009, 3, 7, 0, 30), u"h:mm tt", 0, u"12:30 AM"},
        {Date(2009, 3, 7, 12, 0), u"h:mm tt", 0, u"12:00 PM"},
        {Date(2009, 3, 7, 23, 59), u"hh:mm t", 0, u"11:59 P"},
        {Date(2009, 3, 7, 0, 30), u"h:mm tt", TIME_NOTIMEMARKER, u"12:30"},
        {Date(2009, 3, 7, 0, 30), u"hh:mm tt", TIME_FORCE24HOURFORMAT, u"00:30 AM"},
        {Date(2009, 3, 7, 7, 3, 2), u"H'h'mm 'o''clock' s", 0, u"7h03 o'clock 2"},
        {Date(2009, 3, 7, 7, 3, 2), u"H 'h' m 'min' s", TIME_NOMINUTESORSECONDS, u"7"},
        {Date(2009, 3, 7, 7, 3, 2), u"HHH:mmmm", 0, u"07:03"},
    };
    for (const PictureRow& row : rows) {
        // The expected text, converted to UTF-8, labels a failure so the failing row can be found.
        SCOPED_TRACE(CodePage_WideToUtf8(row.expected));
        EXPECT_EQ(TimeText(row.when, row.picture, row.flags), row.expected);
    }
}

TEST_F(WestOfUtc, DatePicturesComputeTheWeekdayAndKeepTheDate)
{
    // Every Date() row claims weekday 6, so correct names such as Sunday 1 March or Monday 3
    // January 2000 prove the weekday is computed from year, month and day. The default pictures
    // are dd/MM/yyyy, "dd MMMM yyyy" and "MMMM yyyy". A single y is the year in the century
    // without padding (2005 gives 5), yy and yyy give 05, and four or more give 2005. gg prints
    // the era AD, while a lone g is copied as text.
    const PictureRow rows[] = {
        {Date(2009, 3, 7), nullptr, DATE_LONGDATE, u"07 March 2009"},
        {Date(2009, 3, 7), nullptr, 0, u"07/03/2009"},
        {Date(2009, 3, 7), nullptr, DATE_YEARMONTH, u"March 2009"},
        {Date(2009, 3, 7), u"ddd d MMM yy", 0, u"Sat 7 Mar 09"},
        // Weekday names across month and year ends, at midnight.
        {Date(2009, 2, 28), u"dddd d MMMM", 0, u"Saturday 28 February"},
        {Date(2009, 3, 1), u"dddd d MMMM", 0, u"Sunday 1 March"},
        {Date(2008, 12, 31), u"dddd", 0, u"Wednesday"},
        {Date(2009, 1, 1), u"dddd", 0, u"Thursday"},
        {Date(2008, 2, 29), u"ddd", 0, u"Fri"},
        {Date(2000, 1, 3), u"dddd", 0, u"Monday"},
        // Years.
        {Date(2005, 6, 1), u"y|yy|yyy|yyyy|yyyyy", 0, u"5|05|05|2005|2005"},
        {Date(1601, 1, 1), u"yyyy dddd", 0, u"1601 Monday"},
        {Date(2009, 3, 7), u"gg g 'dd''s' M/MM", 0, u"AD g dd's 3/03"},
    };
    for (const PictureRow& row : rows) {
        SCOPED_TRACE(CodePage_WideToUtf8(row.expected));
        EXPECT_EQ(DateText(row.when, row.picture, row.flags), row.expected);
    }
}

// With a null date the formatter uses the current day; the expectation comes from localtime_r
// under the fixture's zone, so a formatter working in UTC would show the next day during the ten
// hours of each UTC day when the local date is still the day before.
TEST_F(WestOfUtc, NoDateMeansTodayInLocalTime)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WCHAR buffer[32];
    // Locale 0 is accepted here alongside 0x0809.
    ASSERT_GT(Qin_GetDateFormatW(0, 0, nullptr, u"yyyy-MM-dd", buffer, 32), 0);
    char expected[32];
    std::strftime(expected, sizeof(expected), "%Y-%m-%d", &local);
    EXPECT_EQ(CodePage_WideToUtf8(buffer), expected);
}

// The result and last error of one call.
template <typename Call>
std::pair<int, DWORD> Outcome(Call call)
{
    // Clearing first stops a code left by an earlier call from satisfying the expected error.
    Qin_SetLastError(0);
    const int result = call();
    return {result, Qin_GetLastError()};
}

// Each call runs as the table is built, in order, and its result and error are kept; every case
// must return 0 with the listed code. Impossible calendar dates and years before 1601 are
// parameter errors, while conflicting flags, or a DATE_ kind given together with a picture, are
// flag errors.
TEST(DateTimeFormat, RefusedDatesTimesAndFlags)
{
    WCHAR buffer[32];
    const SYSTEMTIME valid = Date(2009, 3, 7, 1, 2, 3);
    auto date = [&](SYSTEMTIME when, DWORD flags = 0, const char16_t* picture = nullptr) {
        return Outcome([&] { return Qin_GetDateFormatW(0, flags, &when, picture, buffer, 32); });
    };
    // By default out is null while the size stays 32, which is the "a size without a buffer" case;
    // a locale other than 0x0809 is a parameter error.
    auto time = [&](SYSTEMTIME when, LCID lcid = 0, WCHAR* out = nullptr) {
        return Outcome([&] { return Qin_GetTimeFormatW(lcid, 0, &when, nullptr, out, 32); });
    };
    const std::tuple<const char*, std::pair<int, DWORD>, DWORD> cases[] = {
        {"30 February", date(Date(2009, 2, 30)), ERROR_INVALID_PARAMETER},
        {"29 February of a common year", date(Date(2009, 2, 29)), ERROR_INVALID_PARAMETER},
        {"month 13", date(Date(2009, 13, 1)), ERROR_INVALID_PARAMETER},
        {"before 1601", date(Date(1600, 12, 31)), ERROR_INVALID_PARAMETER},
        {"two kinds of date", date(valid, DATE_SHORTDATE | DATE_LONGDATE), ERROR_INVALID_FLAGS},
        {"a kind and a picture", date(valid, DATE_LONGDATE, u"d"), ERROR_INVALID_FLAGS},
        {"both reading orders", date(valid, DATE_LTRREADING | DATE_RTLREADING), ERROR_INVALID_FLAGS},
        {"hour 24", time(Date(2009, 3, 7, 24), 0, buffer), ERROR_INVALID_PARAMETER},
        {"another locale", time(valid, 0x0407, buffer), ERROR_INVALID_PARAMETER},
        {"a size without a buffer", time(valid), ERROR_INVALID_PARAMETER},
    };
    for (const auto& [what, outcome, error] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(outcome.first, 0);
        EXPECT_EQ(outcome.second, error);
    }
}

TEST(DateTimeFormat, SizeQueriesAndShortBuffers)
{
    const SYSTEMTIME date = Date(2009, 3, 7, 14, 5, 9);
    EXPECT_EQ(Qin_GetDateFormatW(0, 0, &date, u"dddd d MMMM", nullptr, 0), 17); // "Saturday 7 March" and the terminator
    // 14:05 with "h:mm tt" is "2:05 PM", seven units plus the terminator.
    EXPECT_EQ(Qin_GetTimeFormatW(0, 0, &date, u"h:mm tt", nullptr, 0), 8);
    // Six units hold five characters and a terminator: the call fails with
    // ERROR_INSUFFICIENT_BUFFER yet leaves the truncated, terminated prefix behind.
    WCHAR buffer[6];
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GetDateFormatW(0, 0, &date, u"dddd d MMMM", buffer, 6), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer), u"Satur");
}

// --- numbers and currency ------------------------------------------------------------

NUMBERFMTW NumberFormat(UINT digits, UINT grouping, UINT negativeOrder = 1, UINT leadingZero = 1)
{
    // Field order is that of NUMBERFMTW: digits, leading zero, grouping, decimal "." and thousands
    // "," separators, negative order. Grouping 3 makes groups of three, 32 makes three and then
    // twos, and 0 turns grouping off.
    return {digits, leadingZero, grouping, const_cast<LPWSTR>(u"."), const_cast<LPWSTR>(u","), negativeOrder};
}

std::u16string NumberText(const char16_t* value, const NUMBERFMTW* format)
{
    WCHAR buffer[64];
    // With a null format the locale's own number settings apply.
    const int result = Qin_GetNumberFormatW(0x0809, 0, value, format, buffer, 64);
    return result ? std::u16string(buffer, result - 1) : u"<failed>";
}

TEST(NumberFormat, Rows)
{
    struct Row {
        const char16_t* value;
        NUMBERFMTW format;
        const char16_t* expected;
    };
    // Rounding is half-up on the first dropped digit, so 999.995 to two places carries into a new
    // group as 1,000.00. Leading zeros of the input go, fractions are padded to the digit count,
    // and with leading zero 0 a value below one starts at the point. Negative orders 0 to 4 give
    // (5), -5, - 5, 5- and 5 -.
    const Row rows[] = {
        {u"1234567.891", NumberFormat(2, 3), u"1,234,567.89"},
        {u"0.999", NumberFormat(2, 3), u"1.00"},
        {u"999.995", NumberFormat(2, 3), u"1,000.00"},
        {u".5", NumberFormat(0, 3), u"1"},
        {u"0.45", NumberFormat(0, 3), u"0"}, // rounds by the first dropped digit only
        {u"1.45", NumberFormat(1, 3), u"1.5"},
        {u".4", NumberFormat(0, 3), u"0"},
        {u".4", NumberFormat(1, 3, 1, 0), u".4"},
        {u".4", NumberFormat(1, 3, 1, 1), u"0.4"},
        {u"007", NumberFormat(0, 3), u"7"},
        {u"12", NumberFormat(3, 3), u"12.000"},
        {u"123456789", NumberFormat(0, 32), u"12,34,56,789"},
        {u"123456789", NumberFormat(0, 0), u"123456789"},
        {u"123456789", NumberFormat(0, 4), u"1,2345,6789"},
        {u"-5", NumberFormat(0, 3, 0), u"(5)"},
        {u"-5", NumberFormat(0, 3, 1), u"-5"},
        {u"-5", NumberFormat(0, 3, 2), u"- 5"},
        {u"-5", NumberFormat(0, 3, 3), u"5-"},
        {u"-5", NumberFormat(0, 3, 4), u"5 -"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(CodePage_WideToUtf8(row.value));
        EXPECT_EQ(NumberText(row.value, &row.format), row.expected);
    }
}

TEST(NumberFormat, LocaleDefaultsWithoutAFormat)
{
    // The locale supplies two decimals, groups of three and a leading minus: -1234.5 becomes
    // -1,234.50.
    EXPECT_EQ(NumberText(u"-1234.5", nullptr), u"-1,234.50");
}

TEST(NumberFormat, RefusedRequests)
{
    // Flags are refused together with a format; the value may only be an optional leading minus,
    // digits and at most one point, with at least one digit; a null separator, a negative order
    // above 4 or a negative size is refused too.
    const NUMBERFMTW format = NumberFormat(2, 3);
    NUMBERFMTW noSeparator = format;
    noSeparator.lpThousandSep = nullptr;
    NUMBERFMTW badOrder = format;
    badOrder.NegativeOrder = 5;
    WCHAR buffer[16];
    auto call = [&](DWORD flags, const char16_t* value, const NUMBERFMTW* f, WCHAR* out, int size) {
        return Outcome([&] { return Qin_GetNumberFormatW(0x0809, flags, value, f, out, size); });
    };
    const std::tuple<const char*, std::pair<int, DWORD>, DWORD> cases[] = {
        {"flags with a format", call(LOCALE_NOUSEROVERRIDE, u"1", &format, buffer, 16), ERROR_INVALID_FLAGS},
        {"null value", call(0, nullptr, &format, buffer, 16), ERROR_INVALID_PARAMETER},
        {"two points", call(0, u"1.2.3", &format, buffer, 16), ERROR_INVALID_PARAMETER},
        {"a late minus", call(0, u"1-2", &format, buffer, 16), ERROR_INVALID_PARAMETER},
        {"no digit", call(0, u"-.", &format, buffer, 16), ERROR_INVALID_PARAMETER},
        {"a letter", call(0, u"12a", &format, buffer, 16), ERROR_INVALID_PARAMETER},
        {"no separator", call(0, u"1", &noSeparator, buffer, 16), ERROR_INVALID_PARAMETER},
        {"negative order 5", call(0, u"1", &badOrder, buffer, 16), ERROR_INVALID_PARAMETER},
        {"negative size", call(0, u"1", &format, buffer, -1), ERROR_INVALID_PARAMETER},
        {"short buffer", call(0, u"1234567", &format, buffer, 5), ERROR_INSUFFICIENT_BUFFER},
    };
    for (const auto& [what, outcome, error] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(outcome.first, 0);
        EXPECT_EQ(outcome.second, error);
    }
    // The last case, five units for "1,234,567.00", leaves its first four units and a terminator.
    EXPECT_EQ(std::u16string(buffer), u"1,23"); // what fits, terminated
    // A size query counts "1,234,567.00", 12 units, plus the terminator.
    EXPECT_EQ(Qin_GetNumberFormatW(0, 0, u"1234567", &format, nullptr, 0), 13);
}

TEST(CurrencyFormat, EveryOrder)
{
    // Expected negative text for orders 0 to 15 with symbol $ and one decimal; positive orders
    // only go up to 3, so the loop reuses them through order % 4.
    const char16_t* negative[16] = {u"($1.1)", u"-$1.1", u"$-1.1", u"$1.1-", u"(1.1$)", u"-1.1$", u"1.1-$", u"1.1$-",
                                    u"-1.1 $", u"-$ 1.1", u"1.1 $-", u"$ 1.1-", u"$ -1.1", u"1.1- $", u"($ 1.1)",
                                    u"(1.1 $)"};
    const char16_t* positive[4] = {u"$1.1", u"1.1$", u"$ 1.1", u"1.1 $"};
    for (UINT order = 0; order < 16; ++order) {
        SCOPED_TRACE(order);
        // Fields follow CURRENCYFMTW: one digit, leading zero, grouping 3, ".", ",", negative
        // order, positive order, symbol.
        const CURRENCYFMTW format = {1, 1, 3, const_cast<LPWSTR>(u"."), const_cast<LPWSTR>(u","), order, order % 4,
                                     const_cast<LPWSTR>(u"$")};
        WCHAR buffer[32];
        ASSERT_GT(Qin_GetCurrencyFormatW(0, 0, u"-1.1", &format, buffer, 32), 0);
        EXPECT_EQ(std::u16string(buffer), negative[order]);
        ASSERT_GT(Qin_GetCurrencyFormatW(0, 0, u"1.1", &format, buffer, 32), 0);
        EXPECT_EQ(std::u16string(buffer), positive[order % 4]);
    }
}

TEST(CurrencyFormat, PoundsGroupingAndDefaults)
{
    // Zero decimals, negative order 8 (minus, number, space, symbol) and the pound sign as symbol.
    const CURRENCYFMTW pounds = {0, 1, 3, const_cast<LPWSTR>(u"."), const_cast<LPWSTR>(u","), 8, 0,
                                 const_cast<LPWSTR>(u"\u00A3")};
    WCHAR buffer[32];
    ASSERT_GT(Qin_GetCurrencyFormatW(0, 0, u"-5", &pounds, buffer, 32), 0);
    EXPECT_EQ(std::u16string(buffer), u"-5 \u00A3");
    CURRENCYFMTW indian = pounds;
    indian.Grouping = 32;
    ASSERT_GT(Qin_GetCurrencyFormatW(0, 0, u"1234567", &indian, buffer, 32), 0);
    EXPECT_EQ(std::u16string(buffer), u"\u00A312,34,567");
    // With a null format locale 0x0809 supplies the pound, two decimals and the minus ahead of the
    // symbol; -1234.567 rounds to 1,234.57.
    ASSERT_GT(Qin_GetCurrencyFormatW(0x0809, 0, u"-1234.567", nullptr, buffer, 32), 0);
    EXPECT_EQ(std::u16string(buffer), u"-\u00A31,234.57");

    // Negative orders end at 15, and a null symbol is refused as well.
    CURRENCYFMTW bad = pounds;
    bad.NegativeOrder = 16;
    Qin_SetLastError(0);
    EXPECT_EQ(Qin_GetCurrencyFormatW(0, 0, u"1", &bad, buffer, 32), 0);
    EXPECT_EQ(Qin_GetLastError(), ERROR_INVALID_PARAMETER);
    bad = pounds;
    bad.lpCurrencySymbol = nullptr;
    EXPECT_EQ(Qin_GetCurrencyFormatW(0, 0, u"1", &bad, buffer, 32), 0);
}

TEST(LocaleIdentity, OneLocaleEverywhere)
{
    // Every default locale and language query gives 0x0809; IsValidLocale also accepts it with 1
    // in the sort bits but refuses other languages.
    EXPECT_EQ(Qin_GetUserDefaultLCID(), 0x0809u);
    EXPECT_EQ(Qin_GetSystemDefaultLCID(), 0x0809u);
    EXPECT_EQ(Qin_GetUserDefaultLangID(), 0x0809);
    EXPECT_EQ(Qin_GetUserDefaultUILanguage(), 0x0809);
    EXPECT_TRUE(Qin_IsValidLocale(0x0809, 0));
    EXPECT_TRUE(Qin_IsValidLocale(0x00010809, 0));
    EXPECT_FALSE(Qin_IsValidLocale(0x0409, 0));
    EXPECT_FALSE(Qin_IsValidLocale(0x0407, 0));
}

} // namespace
