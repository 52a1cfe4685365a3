// Time, date, number and currency pictures of the emulated locale, and the
// locale's identity.
#include "kernel32/strings/formatting.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"

#include <cstring>
#include <string>

namespace {

// --- shared pieces -------------------------------------------------------------

std::u16string LocaleText(LCTYPE type)
{
    // A type the locale lacks yields an empty text, so a formatter that uses it prints nothing for
    // that piece.
    const WCHAR* text = Locale_GetText(type);
    return text ? text : u"";
}

UINT LocaleNumber(LCTYPE type)
{
    UINT value = 0;
    // Reads only the leading decimal digits. "3;0" gives 3, and a missing or non-numeric text
    // gives 0.
    for (const WCHAR* p = Locale_GetText(type); p && *p >= u'0' && *p <= u'9'; ++p)
        value = value * 10 + (*p - u'0');
    return value;
}

// A value printed with at least `digits` digits, leading zeros first.
std::u16string ZeroPadded(unsigned value, int digits)
{
    std::u16string text;
    // A do-while, so a value of 0 still yields "0". Digits are built from the lowest up.
    do {
        text.insert(text.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    // Padding only lengthens. 7 with 2 digits gives "07", but 2024 with 2 digits stays "2024".
    if (static_cast<int>(text.size()) < digits)
        text.insert(0, digits - text.size(), u'0');
    return text;
}

// The formatters' answer: the text and its terminator when `size` holds
// them, the size needed for a size of 0, else as much as fits, terminated,
// and ERROR_INSUFFICIENT_BUFFER.
int WriteResult(const std::u16string& text, LPWSTR buffer, int size)
{
    // Counts the terminator, so "12:05" needs 6.
    const int needed = static_cast<int>(text.size()) + 1;
    if (size == 0)
        return needed;
    // With size 4 the buffer gets "12:" and a terminator, yet the call returns 0. Callers must not
    // treat the partial text as success.
    if (size < needed) {
        std::memcpy(buffer, text.data(), (size - 1) * sizeof(WCHAR));
        buffer[size - 1] = 0;
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), needed * sizeof(WCHAR));
    return needed;
}

bool CheckBuffer(LPWSTR buffer, int size)
{
    // A size of 0 with a null buffer is the way to ask for the needed size. A negative size, or a
    // positive one with no buffer, is rejected.
    if (size < 0 || (size > 0 && !buffer)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

bool CheckLocale(LCID lcid, const char* function)
{
    // Only the LCIDs Locale_IsServed accepts are formatted. Any other is logged by name and
    // refused with ERROR_INVALID_PARAMETER.
    if (Locale_IsServed(lcid))
        return true;
    Qin_Log(QIN_LOG_DEBUG, "%s() asking for %s, failing.", function, Qin_Int_GetLCIDString(lcid).c_str());
    Qin_SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

// The length of the run of `picture[i]` from i.
size_t RunLength(const WCHAR* picture, size_t i)
{
    size_t n = 1;
    // Stops at the first character that differs. Callers start on a non-terminator, so the
    // terminator always differs and the scan never runs past the text. "HH:mm" from 0 gives 2.
    while (picture[i + n] == picture[i])
        ++n;
    return n;
}

// Copies quoted text from the quote at picture[i]; two quotes inside give
// one. Returns the index after the closing quote (or the picture's end).
size_t ReadQuoted(const WCHAR* picture, size_t i, std::u16string* out)
{
    // Starts one past the opening quote. A null `out` only skips the quoted text, which the time
    // formatter uses while suppressing.
    for (++i; picture[i]; ++i) {
        if (picture[i] == u'\'') {
            // A lone quote closes the text. A doubled one is emitted once and stepped over, so
            // "'o''clock'" yields o'clock.
            if (picture[i + 1] != u'\'')
                return i + 1;
            ++i;
        }
        if (out)
            out->push_back(picture[i]);
    }
    // An unclosed quote runs to the terminator, and that index is returned so the caller's loop
    // ends.
    return i;
}

SYSTEMTIME CurrentLocalTime()
{
    SYSTEMTIME time{};
    Qin_GetLocalTime(&time);
    return time;
}

// --- calendar -------------------------------------------------------------------

bool IsLeapYear(unsigned year)
{
    // 1900 is not a leap year, being divisible by 100 but not 400. 2000 is, being divisible by
    // 400.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned DaysInMonth(unsigned year, unsigned month)
{
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, as kDays is indexed by month - 1. GetDateFormatW checks that
    // range before calling.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 for Sunday, on the proleptic Gregorian calendar.
unsigned DayOfWeek(unsigned year, unsigned month, unsigned day)
{
    // Days since 1 March of year 0, which was a Wednesday.
    const unsigned y = month <= 2 ? year - 1 : year;
    // Counting months from March puts February last, so its varying length only ever ends a year.
    // March maps to 0, January to 10 and February to 11, with January and February counted in the
    // previous year.
    const unsigned m = month <= 2 ? month + 9 : month - 3;
    // (153 * m + 2) / 5 is the number of days from 1 March to the start of month m, e.g. 306 for m
    // = 10 (January).
    const unsigned long days = 365ul * y + y / 4 - y / 100 + y / 400 + (153 * m + 2) / 5 + day - 1;
    // Adding 3 makes Sunday 0. For 1 January 2000: y = 1999, m = 10, days = 730425, and (730425 +
    // 3) % 7 = 6, a Saturday.
    return static_cast<unsigned>((days + 3) % 7);
}

// Years a FILETIME can hold.
constexpr unsigned kFirstYear = 1601;
// GetDateFormatW rejects years outside kFirstYear to kLastYear with ERROR_INVALID_PARAMETER.
constexpr unsigned kLastYear = 30827;

// --- numbers -----------------------------------------------------------------------

struct NumberShape {
    // Decimals shown. The number is rounded or zero-filled to exactly this many.
    UINT digits;
    // Nonzero shows 0 before the decimal separator when the integer part is empty.
    UINT leadingZero;
    // Group sizes as NUMBERFMT gives them: 0 means no grouping, 3 means threes, and 32 means a
    // three and then twos.
    UINT grouping;
    // Placed between integer and fraction, and only when digits is nonzero.
    std::u16string decimal;
    // Inserted between digit groups.
    std::u16string thousand;
};

// A number text: digits with at most one decimal point, an optional minus
// sign first, at least one digit.
bool ParseNumber(const WCHAR* value, bool& negative, std::u16string& integer, std::u16string& fraction)
{
    // A minus is recognised only as the first character; a minus anywhere else fails the parse.
    // Leading zeros are kept here and stripped by FormatMagnitude.
    negative = *value == u'-';
    bool point = false;
    bool anyDigit = false;
    for (const WCHAR* p = value + (negative ? 1 : 0); *p; ++p) {
        // Only the first point is accepted. A second one falls to the failing branch, so "1.2.3"
        // is refused.
        if (*p == u'.' && !point) {
            point = true;
        } else if (*p >= u'0' && *p <= u'9') {
            (point ? fraction : integer).push_back(*p);
            anyDigit = true;
        } else {
            return false;
        }
    }
    // Refuses "", "-" and ".", which hold no digit. ".5" is accepted with an empty integer part.
    return anyDigit;
}

// Adds one to a run of decimal digits; true when it carries out of them.
bool Increment(std::u16string& digits)
{
    // Walks from the last digit. "199" becomes "200" and returns false; "99" becomes "00" and
    // returns true. An empty run has nowhere to put the one, so it reports a carry at once.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != u'9') {
            ++digits[i];
            return false;
        }
        digits[i] = u'0';
    }
    return true;
}

// Locale grouping text ("3;0", "3;2;0") as a NUMBERFMT Grouping (3, 32).
UINT GroupingFromLocale(LCTYPE type)
{
    // Only the digits 1 to 9 are collected, so the 0 repeat mark adds nothing: "3;0" gives 3 and
    // "3;2;0" gives 32.
    std::u16string text = LocaleText(type);
    UINT grouping = 0;
    for (WCHAR c : text)
        if (c >= u'1' && c <= u'9')
            grouping = grouping * 10 + (c - u'0');
    // A text of "3" alone ends without ";0" and becomes 30.
    if (text.size() < 2 || text.substr(text.size() - 2) != u";0")
        grouping *= 10; // without the repeat mark the last group does not repeat
    return grouping;
}

std::u16string GroupDigits(const std::u16string& integer, const NumberShape& shape)
{
    // Grouping 32 is a first group of three, then groups of two.
    const size_t first = shape.grouping == 32 ? 3 : shape.grouping;
    // Any value other than 32 is used as the single size of every group.
    const size_t then = shape.grouping == 32 ? 2 : shape.grouping;
    if (first == 0)
        return integer;
    std::u16string grouped;
    size_t inGroup = 0, groupSize = first;
    // Digits are taken from the right, so groups count from the decimal point. "1234567" with
    // grouping 3 and "," gives "1,234,567". With grouping 32, "12345678" gives "1,23,45,678".
    for (size_t i = integer.size(); i-- > 0;) {
        // The separator goes in only before a further digit, so a full leftmost group gets none.
        if (inGroup == groupSize) {
            grouped.insert(0, shape.thousand);
            inGroup = 0;
            groupSize = then;
        }
        grouped.insert(grouped.begin(), integer[i]);
        ++inGroup;
    }
    return grouped;
}

// The unsigned number: rounded half up to `digits` decimals, grouped.
std::u16string FormatMagnitude(std::u16string integer, std::u16string fraction, const NumberShape& shape)
{
    // Strips leading zeros, all of them when the part holds only zeros, so "007" becomes "7" and
    // "000" becomes empty.
    integer.erase(0, integer.find_first_not_of(u'0') == std::u16string::npos ? integer.size()
                                                                              : integer.find_first_not_of(u'0'));
    if (fraction.size() > shape.digits) {
        // Only the first dropped digit decides, rounding half up. "995" at 2 decimals rounds up;
        // "994" does not.
        const bool roundUp = fraction[shape.digits] >= u'5';
        fraction.resize(shape.digits);
        // The carry runs through the fraction into the integer and can add a digit. 9.999 at 2
        // decimals gives fraction "00" and integer "10", so "10.00". ".5" at 0 decimals carries
        // out of the empty fraction and the empty integer, giving "1".
        if (roundUp && Increment(fraction) && Increment(integer))
            integer.insert(integer.begin(), u'1');
    }
    // Zero-fills short fractions, so 1.5 at 2 decimals shows "1.50".
    fraction.resize(shape.digits, u'0');
    // An integer part of nothing shows as 0 when asked, and whenever the
    // number would otherwise show nothing at all.
    if (integer.empty() && (shape.leadingZero || shape.digits == 0))
        integer = u"0";
    std::u16string text = GroupDigits(integer, shape);
    // With no decimals, neither separator nor fraction is shown.
    if (shape.digits > 0)
        text += shape.decimal + fraction;
    return text;
}

// Checks shared by GetNumberFormatW and GetCurrencyFormatW.
bool CheckNumberRequest(LCID lcid, DWORD flags, LPCWSTR value, bool hasFormat, LPWSTR buffer, int size,
                        const char* function)
{
    // With an explicit format the flags must be 0. Without one, only LOCALE_NOUSEROVERRIDE may be
    // set.
    if (hasFormat ? flags != 0 : (flags & ~LOCALE_NOUSEROVERRIDE) != 0) {
        Qin_SetLastError(ERROR_INVALID_FLAGS);
        return false;
    }
    // Checked after the flags but before the buffer and locale.
    if (!value) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return CheckBuffer(buffer, size) && CheckLocale(lcid, function);
}

// Layout flags of a currency amount, by NegativeOrder and PositiveOrder.
constexpr BYTE kSymbolBefore = 0x01, kSymbolAfter = 0x02, kSymbolSpace = 0x04, kSignBefore = 0x08,
               kSignAfter = 0x10, kSignOutside = 0x20, kParentheses = 0x40;
// Indexed by NegativeOrder, 0 to 15, which GetCurrencyFormatW checks first. Each entry is a
// combination of the flags above.
constexpr BYTE NegativeOrderFormatSpecifics[16] = {0x41, 0x29, 0x09, 0x11, 0x42, 0x0A, 0x32, 0x12,
                                                   0x0E, 0x2D, 0x16, 0x15, 0x0D, 0x36, 0x45, 0x46};
// Indexed by PositiveOrder, 0 to 3, which is checked the same way.
constexpr BYTE PositiveOrderFormatSpecifics[4] = {0x01, 0x02, 0x05, 0x06};

} // namespace

// --- time -------------------------------------------------------------------------

int WINAPI Qin_GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                              int size)
{
    // The buffer and locale are checked before the time fields, so a bad buffer is reported ahead
    // of a bad time.
    if (!CheckBuffer(buffer, size) || !CheckLocale(lcid, "GetTimeFormatW"))
        return 0;
    // A null time means the current local time.
    SYSTEMTIME when = time ? *time : CurrentLocalTime();
    // Only the time fields are checked; the date fields are never read.
    if (when.wHour > 23 || when.wMinute > 59 || when.wSecond > 59 || when.wMilliseconds > 999) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Declared before the loop and kept alive through it, because `picture` may point into it.
    const std::u16string defaultPicture = LocaleText(LOCALE_STIMEFORMAT);
    if (!picture)
        picture = defaultPicture.c_str();
    // Read once for the whole picture; every t run uses them.
    const std::u16string am = LocaleText(LOCALE_S1159), pm = LocaleText(LOCALE_S2359);

    std::u16string out;
    size_t lastElementEnd = 0;
    bool suppressing = false; // after a suppressed element, until the next one written
    // Literal characters and quoted text are copied as they are. Runs of H, h, m, s and t are
    // elements.
    for (size_t i = 0; picture[i];) {
        const WCHAR c = picture[i];
        if (c == u'\'') {
            i = ReadQuoted(picture, i, suppressing ? nullptr : &out);
            continue;
        }
        if (c != u'H' && c != u'h' && c != u'm' && c != u's' && c != u't') {
            // While suppressing, separators after a dropped element are dropped too, but spaces
            // stay so a following marker stays apart. "hh:mm:ss tt" with TIME_NOSECONDS at
            // 14:05:09 gives "02:05 PM".
            if (!suppressing || c == u' ')
                out.push_back(c);
            ++i;
            continue;
        }
        const size_t run = RunLength(picture, i);
        i += run;
        // One letter prints the bare number; two or more pad to two digits. At 9:00, h gives "9"
        // and hh gives "09".
        const int digits = run >= 2 ? 2 : 1;
        // TIME_NOMINUTESORSECONDS removes seconds as well as minutes.
        const bool suppressed = (c == u'm' && (flags & TIME_NOMINUTESORSECONDS)) ||
                                (c == u's' && (flags & (TIME_NOMINUTESORSECONDS | TIME_NOSECONDS))) ||
                                (c == u't' && (flags & TIME_NOTIMEMARKER));
        if (suppressed) {
            // Also cuts the separators written since the previous element. "HH:mm:ss" with
            // TIME_NOSECONDS at 14:05:09 drops the ":" along with the seconds, giving "14:05".
            out.resize(lastElementEnd);
            suppressing = true;
            continue;
        }
        switch (c) {
        case u'H':
            out += ZeroPadded(when.wHour, digits);
            break;
        case u'h': {
            // Maps 0 to 12, 12 to 12 and 13 to 1.
            const unsigned hour12 = when.wHour == 0 ? 12 : (when.wHour - 1) % 12 + 1;
            // TIME_FORCE24HOURFORMAT makes h print the 24-hour value.
            out += ZeroPadded((flags & TIME_FORCE24HOURFORMAT) ? when.wHour : hour12, digits);
            break;
        }
        case u'm':
            out += ZeroPadded(when.wMinute, digits);
            break;
        case u's':
            out += ZeroPadded(when.wSecond, digits);
            break;
        default: {
            // Hours 0 to 11 take the AM text and 12 to 23 the PM text. A single t prints only the
            // first character, so "P" at 14:00.
            const std::u16string& marker = when.wHour < 12 ? am : pm;
            out += run == 1 ? marker.substr(0, 1) : marker;
            break;
        }
        }
        // Marks where the last element ended, the point a later suppressed element cuts back to.
        lastElementEnd = out.size();
        suppressing = false;
    }
    return WriteResult(out, buffer, size);
}

// --- date -------------------------------------------------------------------------

int WINAPI Qin_GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer,
                              int size)
{
    // Only the buffer is checked first. Flag errors are reported before the locale is checked.
    if (!CheckBuffer(buffer, size))
        return 0;
    // The two reading orders exclude each other.
    if ((flags & DATE_LTRREADING) && (flags & DATE_RTLREADING)) {
        Qin_SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (flags & DATE_RTLREADING)
        return 0;
    const DWORD kinds = flags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
    // kinds & (kinds - 1) is nonzero when more than one kind is set, e.g. DATE_SHORTDATE with
    // DATE_LONGDATE. Any kind also conflicts with an explicit picture.
    if ((kinds & (kinds - 1)) != 0 || (kinds && picture)) {
        Qin_SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!CheckLocale(lcid, "GetDateFormatW"))
        return 0;
    const SYSTEMTIME when = date ? *date : CurrentLocalTime();
    // The month is checked before DaysInMonth indexes its table with it. 29 February 1900 fails
    // because 1900 is not a leap year; 29 February 2000 passes.
    if (when.wMonth < 1 || when.wMonth > 12 || when.wYear < kFirstYear || when.wYear > kLastYear ||
        when.wDay < 1 || when.wDay > DaysInMonth(when.wYear, when.wMonth)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The day of the week comes from the date itself, never from the caller.
    const unsigned weekday = DayOfWeek(when.wYear, when.wMonth, when.wDay);
    // With no kind set, the short date picture is used.
    const std::u16string defaultPicture = LocaleText(kinds == DATE_LONGDATE    ? LOCALE_SLONGDATE
                                                     : kinds == DATE_YEARMONTH ? LOCALE_SYEARMONTH
                                                                               : LOCALE_SSHORTDATE);
    if (!picture)
        picture = defaultPicture.c_str();

    std::u16string out;
    for (size_t i = 0; picture[i];) {
        const WCHAR c = picture[i];
        if (c == u'\'') {
            // Quoted text is always copied here, since dates have no suppression.
            i = ReadQuoted(picture, i, &out);
            continue;
        }
        if (c != u'd' && c != u'M' && c != u'y' && c != u'g') {
            out.push_back(c);
            ++i;
            continue;
        }
        const size_t run = RunLength(picture, i);
        i += run;
        switch (c) {
        case u'd':
            // d and dd print the day number, ddd the abbreviated name, and four or more the full
            // name. The locale's day names start at Monday, so (weekday + 6) % 7 turns Sunday's 0
            // into 6 and Monday's 1 into 0.
            if (run <= 2)
                out += ZeroPadded(when.wDay, static_cast<int>(run));
            else
                out += LocaleText((run == 3 ? LOCALE_SABBREVDAYNAME1 : LOCALE_SDAYNAME1) + (weekday + 6) % 7);
            break;
        case u'M':
            // M and MM print the month number. MMM and longer print the names, indexed from
            // January at wMonth - 1.
            if (run <= 2)
                out += ZeroPadded(when.wMonth, static_cast<int>(run));
            else
                out += LocaleText((run == 3 ? LOCALE_SABBREVMONTHNAME1 : LOCALE_SMONTHNAME1) + when.wMonth - 1);
            break;
        case u'y':
            // Four or more y print the year padded to four digits. y prints the last two digits
            // unpadded, and yy or yyy pad them: 2009 gives "9" for y and "09" for yy.
            if (run >= 4)
                out += ZeroPadded(when.wYear, 4);
            else
                out += ZeroPadded(when.wYear % 100, run == 1 ? 1 : 2);
            break;
        default:
            // Only gg prints an era text; any other run of g prints a single g.
            out += run == 2 ? u"AD" : u"g";
            break;
        }
    }
    return WriteResult(out, buffer, size);
}

// --- numbers and currency --------------------------------------------------------

int WINAPI Qin_GetNumberFormatW(LCID lcid, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR buffer,
                                int size)
{
    if (!CheckNumberRequest(lcid, flags, value, format != nullptr, buffer, size, "GetNumberFormatW"))
        return 0;
    const std::u16string decimal = LocaleText(LOCALE_SDECIMAL), thousand = LocaleText(LOCALE_STHOUSAND);
    // Holds pointers into decimal and thousand, which are declared first so they outlive it.
    const NUMBERFMTW localeFormat = {LocaleNumber(LOCALE_IDIGITS), LocaleNumber(LOCALE_ILZERO),
                                     GroupingFromLocale(LOCALE_SGROUPING),
                                     const_cast<LPWSTR>(decimal.c_str()), const_cast<LPWSTR>(thousand.c_str()),
                                     LocaleNumber(LOCALE_INEGNUMBER)};
    // A caller's format replaces every locale value except the negative sign, which always comes
    // from the locale.
    if (!format)
        format = &localeFormat;
    bool negative;
    std::u16string integer, fraction;
    // NegativeOrder accepts only 0 to 4.
    if (!format->lpDecimalSep || !format->lpThousandSep || format->NegativeOrder > 4 ||
        !ParseNumber(value, negative, integer, fraction)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::u16string sign = LocaleText(LOCALE_SNEGATIVESIGN);
    std::u16string text = FormatMagnitude(integer, fraction,
                                          NumberShape{format->NumDigits, format->LeadingZero, format->Grouping,
                                                      format->lpDecimalSep, format->lpThousandSep});
    // For "-1234.5" with the locale's own format, this gives "-1,234.50".
    if (negative) {
        switch (format->NegativeOrder) {
        case 0: text = u"(" + text + u")"; break;
        case 1: text = sign + text; break;
        case 2: text = sign + u" " + text; break;
        case 3: text = text + sign; break;
        default: text = text + u" " + sign; break;
        }
    }
    return WriteResult(text, buffer, size);
}

int WINAPI Qin_GetCurrencyFormatW(LCID lcid, DWORD flags, LPCWSTR value, const CURRENCYFMTW* format,
                                  LPWSTR buffer, int size)
{
    if (!CheckNumberRequest(lcid, flags, value, format != nullptr, buffer, size, "GetCurrencyFormatW"))
        return 0;
    const std::u16string decimal = LocaleText(LOCALE_SMONDECIMALSEP), thousand = LocaleText(LOCALE_SMONTHOUSANDSEP),
                         symbol = LocaleText(LOCALE_SCURRENCY);
    // Built like the number form's default, but from the currency entries, with the symbol and
    // both orders added.
    const CURRENCYFMTW localeFormat = {LocaleNumber(LOCALE_ICURRDIGITS), LocaleNumber(LOCALE_ILZERO),
                                       GroupingFromLocale(LOCALE_SMONGROUPING),
                                       const_cast<LPWSTR>(decimal.c_str()), const_cast<LPWSTR>(thousand.c_str()),
                                       LocaleNumber(LOCALE_INEGCURR), LocaleNumber(LOCALE_ICURRENCY),
                                       const_cast<LPWSTR>(symbol.c_str())};
    if (!format)
        format = &localeFormat;
    bool negative;
    std::u16string integer, fraction;
    // Every pointer the layout uses must be present. NegativeOrder must be 0 to 15 and
    // PositiveOrder 0 to 3, the sizes of the two tables.
    if (!format->lpDecimalSep || !format->lpThousandSep || !format->lpCurrencySymbol || format->NegativeOrder > 15 ||
        format->PositiveOrder > 3 || !ParseNumber(value, negative, integer, fraction)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A value with a leading minus takes its layout from NegativeOrder; any other value takes it
    // from PositiveOrder.
    const BYTE layout = negative ? NegativeOrderFormatSpecifics[format->NegativeOrder]
                                 : PositiveOrderFormatSpecifics[format->PositiveOrder];
    // The amount is unsigned here. Sign, symbol and parentheses are placed around it below.
    const std::u16string number = FormatMagnitude(
        integer, fraction,
        NumberShape{format->NumDigits, format->LeadingZero, format->Grouping, format->lpDecimalSep,
                    format->lpThousandSep});
    const std::u16string sign = LocaleText(LOCALE_SNEGATIVESIGN);
    const std::u16string currency = format->lpCurrencySymbol;
    // The space flag puts one space between the symbol and the number, on whichever side the
    // symbol sits.
    const bool spaced = layout & kSymbolSpace;

    // Reading outwards from the number, the sign sits inside the symbol
    // before it and outside the symbol after it, unless swapped.
    std::u16string before, after;
    const bool swapped = layout & kSignOutside;
    // With symbol "$", symbol-before and sign-before give "$-1.00". Adding kSignOutside gives
    // "-$1.00".
    if (layout & kSymbolBefore)
        before = currency + (spaced ? u" " : u"");
    if (layout & kSignBefore)
        before = swapped ? sign + before : before + sign;
    if (layout & kSymbolAfter)
        after = (spaced ? u" " : u"") + currency;
    // With a spaced symbol after, the unswapped sign ends the text, "1.00 $-". Swapped, it gives
    // "1.00- $".
    if (layout & kSignAfter)
        after = swapped ? sign + after : after + sign;
    std::u16string text = before + number + after;
    // The parentheses wrap everything, the symbol included.
    if (layout & kParentheses)
        text = u"(" + text + u")";
    return WriteResult(text, buffer, size);
}

// --- the ANSI forms: texts through the ANSI code page, sizes in bytes -----------

namespace {

// The wide form's answer as ANSI bytes, stored and sized as the wide form
// does: `callWide(buffer, size)` runs the wide form.
template <typename CallWide>
int AnsiAnswer(CallWide callWide, LPSTR buffer, int size)
{
    // The buffer is checked here in bytes, since the wide form only ever sees the wide buffer this
    // function passes it.
    if (size < 0 || (size > 0 && !buffer)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The first call only sizes the wide text, terminator included. On failure, the last error is
    // whatever the wide form left.
    const int needed = callWide(nullptr, 0);
    if (needed <= 0)
        return 0;
    std::u16string wide(size_t(needed), u'\0');
    // The second call fills the wide text. If the wide form refuses on this pass, 0 is returned as
    // well.
    if (callWide(wide.data(), needed) <= 0)
        return 0;
    // Drops the terminator so the conversion sees only the text.
    wide.resize(size_t(needed) - 1);
    // The size is counted in bytes of the ANSI code page, which can differ from the UTF-16 length.
    const std::string bytes = CodePage_ToBytes(CodePage_Ansi(), wide);
    const int length = static_cast<int>(bytes.size()) + 1;
    if (size == 0)
        return length;
    // Unlike the wide forms, nothing at all is written to a short buffer.
    if (size < length) {
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, bytes.c_str(), size_t(length));
    return length;
}

// An optional ANSI text as UTF-16; null stays null.
struct WideArgument {
    // `present` records a null argument, so get() can hand on null instead of an empty text.
    explicit WideArgument(LPCSTR text) : present(text != nullptr), wide(CodePage_AnsiToWide(text)) {}
    // The pointer points into `wide` and is valid only while this object lives.
    LPWSTR get() { return present ? wide.data() : nullptr; }
    bool present;
    std::u16string wide;
};

} // namespace

int WINAPI Qin_GetTimeFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer, int size)
{
    // Declared outside the lambda, which captures it by reference, so both wide calls see the same
    // converted picture.
    WideArgument widePicture(picture);
    return AnsiAnswer(
        [&](LPWSTR out, int outSize) {
            return Qin_GetTimeFormatW(lcid, flags, time, widePicture.get(), out, outSize);
        },
        buffer, size);
}

int WINAPI Qin_GetDateFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCSTR picture, LPSTR buffer, int size)
{
    WideArgument widePicture(picture);
    return AnsiAnswer(
        [&](LPWSTR out, int outSize) {
            return Qin_GetDateFormatW(lcid, flags, date, widePicture.get(), out, outSize);
        },
        buffer, size);
}

int WINAPI Qin_GetNumberFormatA(LCID lcid, DWORD flags, LPCSTR value, const void* format, LPSTR buffer, int size)
{
    WideArgument wideValue(value);
    const NUMBERFMTA* given = static_cast<const NUMBERFMTA*>(format);
    // The separators are converted only when a format is given. Otherwise they stay null and the
    // wide form uses the locale's own.
    WideArgument decimal(given ? given->lpDecimalSep : nullptr), thousand(given ? given->lpThousandSep : nullptr);
    // Left zeroed and unused when no format is given, since null is passed in that case.
    NUMBERFMTW wideFormat{};
    if (given)
        wideFormat = NUMBERFMTW{given->NumDigits,  given->LeadingZero, given->Grouping,
                                decimal.get(),     thousand.get(),     given->NegativeOrder};
    return AnsiAnswer(
        [&](LPWSTR out, int outSize) {
            return Qin_GetNumberFormatW(lcid, flags, wideValue.get(), given ? &wideFormat : nullptr, out, outSize);
        },
        buffer, size);
}

int WINAPI Qin_GetCurrencyFormatA(LCID lcid, DWORD flags, LPCSTR value, const void* format, LPSTR buffer, int size)
{
    WideArgument wideValue(value);
    // The same conversion as the number form, with the currency symbol added.
    const CURRENCYFMTA* given = static_cast<const CURRENCYFMTA*>(format);
    WideArgument decimal(given ? given->lpDecimalSep : nullptr), thousand(given ? given->lpThousandSep : nullptr),
        symbol(given ? given->lpCurrencySymbol : nullptr);
    CURRENCYFMTW wideFormat{};
    if (given)
        wideFormat = CURRENCYFMTW{given->NumDigits,     given->LeadingZero, given->Grouping,
                                  decimal.get(),        thousand.get(),     given->NegativeOrder,
                                  given->PositiveOrder, symbol.get()};
    return AnsiAnswer(
        [&](LPWSTR out, int outSize) {
            return Qin_GetCurrencyFormatW(lcid, flags, wideValue.get(), given ? &wideFormat : nullptr, out,
                                          outSize);
        },
        buffer, size);
}

// --- the locale's identity ---------------------------------------------------------

LCID WINAPI Qin_GetUserDefaultLCID()
{
    // Every default getter reports the one emulated locale.
    return kEmulatedLCID;
}

LCID WINAPI Qin_GetSystemDefaultLCID()
{
    return kEmulatedLCID;
}

LANGID WINAPI Qin_GetUserDefaultLangID()
{
    // The LANGID is the LCID's low 16 bits.
    return static_cast<LANGID>(kEmulatedLCID);
}

LANGID WINAPI Qin_GetSystemDefaultLangID()
{
    return static_cast<LANGID>(kEmulatedLCID);
}

LANGID WINAPI Qin_GetSystemDefaultUILanguage()
{
    return static_cast<LANGID>(kEmulatedLCID);
}

LANGID WINAPI Qin_GetUserDefaultUILanguage()
{
    return static_cast<LANGID>(kEmulatedLCID);
}

BOOL WINAPI Qin_IsValidLocale(LCID lcid, DWORD flags)
{
    // The language is the low 10 bits, the sublanguage the next 6, and the sort bits 16 to 19.
    const unsigned language = lcid & 0x3FF, sublanguage = (lcid >> 10) & 0x3F, sort = (lcid >> 16) & 0xF;
    // Only this language and sublanguage pair is valid, whatever the sort and flags. Any other
    // pair is logged.
    if (language == 9 && sublanguage == 2)
        return TRUE_;
    Qin_Log(QIN_LOG_DEBUG, "IsValidLocale( ( lang = %u, sublang = %u, sort = %u ), dwFlags = 0x%x )", language,
            sublanguage, sort, flags);
    return FALSE_;
}

// Reports failure without calling the callback.
BOOL WINAPI Qin_EnumSystemLocalesA(void*, DWORD)
{
    return FALSE_;
}

BOOL WINAPI Qin_EnumCalendarInfoA(void*, LCID, DWORD, DWORD)
{
    return FALSE_;
}

BOOL WINAPI Qin_EnumCalendarInfoW(void*, LCID, DWORD, DWORD)
{
    return FALSE_;
}

// Writes nothing and returns 0.
int WINAPI Qin_GetGeoInfoA(LONG, DWORD, LPSTR, int, LANGID)
{
    return 0;
}

LONG WINAPI Qin_GetUserGeoID(DWORD)
{
    return 0;
}
