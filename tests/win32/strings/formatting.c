/* FormatMessage inserts, date and time pictures, numbers and currency
   under the English (United Kingdom) locale. Run with TZ five hours west
   of UTC without summer time, so local time is UTC - 5. */
#include "qintest.h"

/* Language identifier of English (United Kingdom), passed to every date, time, number and currency
   call below. */
#define UK 0x0809

/* One FormatMessageA case: a format string and the text it must produce once the inserts are put
   in. */
struct Message {
    const char *name;
    const char *format;
    const char *expected;
};

static void Messages(void)
{
    /* With FORMAT_MESSAGE_ARGUMENT_ARRAY each insert %n reads slot n-1 of this array. String
       inserts read their slot as a pointer, while %3!d!, %4!c! and %5!X! read theirs as numbers,
       so %5!X! turns 0xBEEF into "BEEF". */
    static const DWORD_PTR inserts[] = {(DWORD_PTR)"one", (DWORD_PTR)"two", 42, (DWORD_PTR)'z', 0xBEEF};
    static const struct Message rows[] = {
        {"insert-in-order", "%1 and %2", "one and two"},
        {"insert-out-of-order", "%2, %1, %2", "two, one, two"},
        {"insert-mixed-formats", "%3!d! %1!s! %4!c! %5!X!", "42 one z BEEF"},
        {"insert-width", "[%3!5d!][%1!-5s!]", "[   42][one  ]"},
        {"insert-escapes", "100%% %1%.", "100% one."},
        {"insert-stop", "one%0two", "one"},
        {"insert-line-break", "a%nb", "a\r\nb"},
    };
    char out[64];
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const struct Message *r = &rows[i];
        DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, r->format, 0, 0,
                                      out, sizeof out, (va_list *)inserts);
        /* FormatMessage returns the length without the terminator, unlike the date, time and
           number calls further down, which count it. */
        qintest_check(length == (DWORD)lstrlenA(r->expected) && qintest_same(out, r->expected), r->name, out, length);
    }
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS, "keep %1 here", 0,
                                  0, out, sizeof out, NULL);
    CHECK(length == 12 && qintest_same(out, "keep %1 here"), "ignore-inserts");
    SetLastError(0);
    /* "one two" needs 7 characters and a terminator, so a 4-character buffer must fail with
       ERROR_INSUFFICIENT_BUFFER. */
    length = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, "%1 %2", 0, 0, out, 4,
                            (va_list *)inserts);
    CHECK(length == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER, "short-buffer");
    char *allocated = NULL;
    /* With FORMAT_MESSAGE_ALLOCATE_BUFFER the output argument is the address of a pointer that
       receives a buffer from the system, so the size argument can be 0; the buffer is released
       with LocalFree after the check. */
    length = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                FORMAT_MESSAGE_ALLOCATE_BUFFER,
                            "%2%1", 0, 0, (LPSTR)&allocated, 0, (va_list *)inserts);
    CHECK(length == 6 && allocated && qintest_same(allocated, "twoone"), "allocated-buffer");
    LocalFree(allocated);

    static const DWORD_PTR wideInserts[] = {(DWORD_PTR)L"\u00E9t\u00E9", 7};
    WCHAR wide[32];
    length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, L"%2!u! %1", 0, 0, wide,
                            32, (va_list *)wideInserts);
    CHECK(length == 5 && qintest_same_wide(wide, L"7 \u00E9t\u00E9"), "wide-inserts");
}

/* Builds a SYSTEMTIME in field order year, month, day of week, day, hour, minute, second and
   millisecond. Every time therefore carries 5 seconds, which the "ss" picture shows as "05". */
static SYSTEMTIME Day(WORD year, WORD month, WORD day, WORD hour, WORD minute)
{
    /* A wrong day of the week: the formatters work it out themselves. */
    SYSTEMTIME time = {year, month, 6, day, hour, minute, 5, 0};
    return time;
}

struct Picture {
    const char *name;
    WORD year, month, day, hour, minute;
    const char *picture;
    const char *expected;
};

static void DatesAndTimes(void)
{
    static const struct Picture dates[] = {
        {"weekday-month-end", 2024, 1, 31, 0, 0, "dddd d MMMM", "Wednesday 31 January"},
        {"weekday-next-month", 2024, 2, 1, 0, 0, "ddd dd MMM", "Thu 01 Feb"},
        {"weekday-leap-day", 2024, 2, 29, 0, 0, "dddd", "Thursday"},
        {"weekday-year-end", 1999, 12, 31, 0, 0, "dddd d/M/yy", "Friday 31/12/99"},
        {"years", 2005, 3, 7, 0, 0, "y|yy|yyyy", "5|05|2005"},
        {"quoted-text", 2010, 6, 15, 0, 0, "d 'of' MMMM", "15 of June"},
    };
    char out[64];
    for (unsigned i = 0; i < sizeof dates / sizeof dates[0]; ++i) {
        const struct Picture *r = &dates[i];
        SYSTEMTIME time = Day(r->year, r->month, r->day, 0, 0);
        int length = GetDateFormatA(UK, 0, &time, r->picture, out, sizeof out);
        /* Date and time formatters count the terminator, hence the + 1: "Thu 01 Feb" is 10
           characters and a return of 11. */
        qintest_check(length == lstrlenA(r->expected) + 1 && qintest_same(out, r->expected), r->name, out, length);
    }
    static const struct Picture times[] = {
        {"twelve-hour-after-midnight", 2024, 1, 1, 0, 30, "h:mm tt", "12:30 AM"},
        {"twelve-hour-padded", 2024, 1, 1, 0, 30, "hh:mm t", "12:30 A"},
        {"twenty-four-hour-midnight", 2024, 1, 1, 0, 30, "H:mm|HH:mm", "0:30|00:30"},
        {"twelve-hour-noon", 2024, 1, 1, 12, 5, "h:mm tt", "12:05 PM"},
        {"twelve-hour-evening", 2024, 1, 1, 23, 59, "hh:mm:ss tt", "11:59:05 PM"},
    };
    for (unsigned i = 0; i < sizeof times / sizeof times[0]; ++i) {
        const struct Picture *r = &times[i];
        SYSTEMTIME time = Day(r->year, r->month, r->day, r->hour, r->minute);
        int length = GetTimeFormatA(UK, 0, &time, r->picture, out, sizeof out);
        qintest_check(length == lstrlenA(r->expected) + 1 && qintest_same(out, r->expected), r->name, out, length);
    }
    SYSTEMTIME leap = Day(2024, 2, 29, 0, 0);
    WCHAR wide[32];
    int length = GetDateFormatW(UK, DATE_LONGDATE, &leap, NULL, wide, 32);
    /* No picture is passed, so the long and short forms come from the locale; "29 February 2024"
       is 16 characters, 17 with the terminator. */
    CHECK(length == 17 && qintest_same_wide(wide, L"29 February 2024"), "long-date-wide");
    length = GetDateFormatA(UK, DATE_SHORTDATE, &leap, NULL, out, sizeof out);
    CHECK(length == 11 && qintest_same(out, "29/02/2024"), "short-date");
    /* 2023 is not a leap year, so 29 February does not exist and the call must fail. */
    SYSTEMTIME bad = Day(2023, 2, 29, 0, 0);
    SetLastError(0);
    CHECK(GetDateFormatA(UK, 0, &bad, "d", out, sizeof out) == 0 && GetLastError() == ERROR_INVALID_PARAMETER,
          "no-such-day");
    /* A null buffer with size 0 asks only for the size: "Thursday" is 8 characters, 9 with the
       terminator. */
    CHECK_EQ(GetDateFormatA(UK, 0, &leap, "dddd", NULL, 0), 9, "date-size-query");

    /* No time given: the local time, five hours behind UTC here. */
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    /* Adding 24 before subtracting keeps the difference from going below zero across midnight: UTC
       hour 3 and local hour 22 give (3 + 24 - 22) % 24 = 5. */
    CHECK_EQ((utc.wHour + 24 - local.wHour) % 24, 5, "local-time-west-of-utc");
    char now[8], expected[8];
    /* A null time makes the formatter use the local time, so its hour must match the one read from
       GetLocalTime. */
    GetTimeFormatA(UK, 0, NULL, "HH", now, sizeof now);
    GetTimeFormatA(UK, 0, &local, "HH", expected, sizeof expected);
    CHECK(qintest_same(now, expected), "no-time-is-local");
}

struct Number {
    const char *name;
    const char *value;
    const char *expected;
};

static void Numbers(void)
{
    /* Numbers get the locale's two decimals after rounding: "2.675" becomes "2.68", and "999.999"
       carries all the way to "1,000.00". */
    static const struct Number numbers[] = {
        {"number-grouped", "1234567.891", "1,234,567.89"},
        {"number-negative", "-1234.5", "-1,234.50"},
        {"number-small", ".5", "0.50"},
        {"number-rounds-up", "2.675", "2.68"},
        {"number-rounds-carry", "999.999", "1,000.00"},
        {"number-integer", "42", "42.00"},
    };
    static const struct Number currencies[] = {
        {"currency-grouped", "1234.5", "\xA3" "1,234.50"},
        {"currency-negative", "-1234.5", "-\xA3" "1,234.50"},
        {"currency-zero", "0", "\xA3" "0.00"},
    };
    char out[32];
    for (unsigned i = 0; i < sizeof numbers / sizeof numbers[0]; ++i) {
        const struct Number *r = &numbers[i];
        int length = GetNumberFormatA(UK, 0, r->value, NULL, out, sizeof out);
        qintest_check(length == lstrlenA(r->expected) + 1 && qintest_same(out, r->expected), r->name, out, length);
    }
    for (unsigned i = 0; i < sizeof currencies / sizeof currencies[0]; ++i) {
        const struct Number *r = &currencies[i];
        int length = GetCurrencyFormatA(UK, 0, r->value, NULL, out, sizeof out);
        qintest_check(length == lstrlenA(r->expected) + 1 && qintest_same(out, r->expected), r->name, out, length);
    }
    /* Fields in order: one decimal, no leading zero, groups of three, "," as the decimal
       separator, "." as the thousand separator, and negative order 0, which wraps negatives in
       parentheses. Traced: -1234.56 rounds to 1234.6, is grouped as 1.234,6 and becomes
       "(1.234,6)", 9 characters or 10 with the terminator. */
    NUMBERFMTA european = {1, 0, 3, ",", ".", 0};
    int length = GetNumberFormatA(UK, 0, "-1234.56", &european, out, sizeof out);
    CHECK(length == 10 && qintest_same(out, "(1.234,6)"), "number-own-format");
    /* Order 1 puts a plain minus in front instead: -0.25 rounds to 0.3, loses its leading zero as
       ",3" and becomes "-,3". */
    european.NegativeOrder = 1;
    length = GetNumberFormatA(UK, 0, "-0.25", &european, out, sizeof out);
    CHECK(length == 4 && qintest_same(out, "-,3"), "number-no-leading-zero");
    SetLastError(0);
    CHECK(GetNumberFormatA(UK, 0, "12a", NULL, out, sizeof out) == 0 && GetLastError() == ERROR_INVALID_PARAMETER,
          "number-invalid");
    SetLastError(0);
    /* "1,234,567.00" needs 13 characters with the terminator, far more than the 5 given. */
    CHECK(GetNumberFormatA(UK, 0, "1234567", NULL, out, 5) == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER,
          "number-short-buffer");
    CHECK_EQ(GetNumberFormatA(UK, 0, "1234567", NULL, NULL, 0), 13, "number-size-query");
    WCHAR wide[16];
    length = GetCurrencyFormatW(UK, 0, L"-7.5", NULL, wide, 16);
    CHECK(length == 7 && qintest_same_wide(wide, L"-\u00A37.50"), "currency-wide");
}

void entry(void)
{
    Messages();
    DatesAndTimes();
    Numbers();
    qintest_finish();
}
