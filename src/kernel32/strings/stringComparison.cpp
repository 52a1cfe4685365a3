// String comparison, case mapping, character types and the lstr functions.
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/strings.h"
#include "kernel32/strings/unicodeTables.h"
#include "kernel32/threads/threads.h"

#include <atomic>
#include <cstring>

namespace {

// A flag bit outside this mask makes Qin_CompareStringW fail with ERROR_INVALID_FLAGS before it
// compares anything.
constexpr DWORD kCompareFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_STRINGSORT |
                                NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | NORM_LINGUISTIC_CASING |
                                LOCALE_USE_CP_ACP;

// Comparison runs one pass per level in this order. A later level runs only while the earlier ones
// found the strings equal.
enum class CompareLevel { Primary, Diacritic, Case };

// Spaces count as symbols here, so NORM_IGNORESYMBOLS drops spaces as well as punctuation.
bool IsSymbol(WCHAR unit)
{
    return (UnicodeTables_CharType(unit) & (C1_PUNCT | C1_SPACE)) != 0;
}

bool IsHyphenOrApostrophe(WCHAR unit)
{
    return unit == u'-' || unit == u'\'';
}

// A collation weight packs the primary weight in bits 16-31, the diacritic weight in bits 8-15 and
// the case weight in bits 4-7. For example, 0x00412310 gives primary 0x41, diacritic 0x23 and case
// 1.
int WeightAt(DWORD weight, CompareLevel level)
{
    switch (level) {
    case CompareLevel::Primary: return static_cast<int>(weight >> 16);
    case CompareLevel::Diacritic: return static_cast<int>((weight >> 8) & 0xFF);
    case CompareLevel::Case: return static_cast<int>((weight >> 4) & 0xF);
    }
    return 0;
}

// This counts the units from `from` to the end that survive the symbol filter. It decides the
// comparison once one string runs out.
int CountKept(const WCHAR* text, int from, int length, DWORD flags)
{
    int kept = 0;
    for (int i = from; i < length; ++i)
        if (!((flags & NORM_IGNORESYMBOLS) && IsSymbol(text[i])))
            ++kept;
    return kept;
}

// One pass over both strings at one weight level: negative, 0 or positive.
int ComparePass(const WCHAR* a, int aLength, const WCHAR* b, int bLength, DWORD flags, CompareLevel level)
{
    int i = 0, j = 0;
    while (i < aLength && j < bLength) {
        const WCHAR x = a[i], y = b[j];
        // Only the side that holds a symbol moves forward. Comparing "a.b" with "ab", the dot is
        // skipped and 'b' then meets 'b'.
        if (flags & NORM_IGNORESYMBOLS) {
            const bool skipX = IsSymbol(x), skipY = IsSymbol(y);
            if (skipX || skipY) {
                i += skipX;
                j += skipY;
                continue;
            }
        }
        // Word sort: "co-op" sorts with "coop".
        if (!(flags & SORT_STRINGSORT)) {
            // Hyphens and apostrophes are skipped only when one side has one and the other does
            // not. When both sides hold a mark at the same place, the two marks are compared like
            // any other units.
            const bool markX = IsHyphenOrApostrophe(x), markY = IsHyphenOrApostrophe(y);
            if (markX != markY) {
                i += markX;
                j += markY;
                continue;
            }
        }
        int difference;
        const DWORD weightX = UnicodeTables_CollationWeight(x), weightY = UnicodeTables_CollationWeight(y);
        // An underscore and a comma are always compared by code unit. '_' (0x5F) minus ',' (0x2C)
        // is positive, so the comma sorts first at every level.
        if ((x == u'_' && y == u',') || (x == u',' && y == u'_'))
            difference = x - y;
        else if (weightX != kNoCollationWeight && weightY != kNoCollationWeight)
            difference = WeightAt(weightX, level) - WeightAt(weightY, level);
        else
            difference = x - y;
        if (difference != 0)
            return difference;
        ++i;
        ++j;
    }
    // The leftovers decide the result. "ab" against "ab." with NORM_IGNORESYMBOLS leaves 0 kept
    // units on each side, so they are equal; without the flag the result is 0 - 1, and the shorter
    // string sorts first.
    return CountKept(a, i, aLength, flags) - CountKept(b, j, bLength, flags);
}

// -1 means up to the terminator; a given count ends at an earlier zero.
int MeasuredLength(const WCHAR* text, int count)
{
    if (count == -1)
        return static_cast<int>(Qin_wcslen(text));
    int length = 0;
    while (length < count && text[length] != 0)
        ++length;
    return length;
}

// lstrcmp's walk: the difference of the first mapped units that differ. A
// null string sorts before every other.
template <typename Char, typename Map>
int CompareUnits(const Char* first, const Char* second, Map map)
{
    // A null first string against a non-null second returns -1. Two nulls return 0.
    if (!first || !second)
        return first ? 1 : second ? -1 : 0;
    for (;; ++first, ++second) {
        const int x = map(*first), y = map(*second);
        // When the units differ, their difference is returned. When they are equal and zero, both
        // strings ended together and the result is 0.
        if (x != y || x == 0)
            return x - y;
    }
}

// Only 'a' to 'z' are folded, so lstrcmpi compares every other unit, accented letters included,
// exactly.
int AsciiUpper(int unit)
{
    return unit >= 'a' && unit <= 'z' ? unit - 'a' + 'A' : unit;
}

template <typename Char>
size_t UnitLength(const Char* text)
{
    size_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

} // namespace

// This counts the units before the first zero unit, and text must not be null.
size_t Qin_wcslen(const WCHAR* text)
{
    return UnitLength(text);
}

int WINAPI Qin_CompareStringW(LCID, DWORD flags, LPCWSTR first, int firstCount, LPCWSTR second, int secondCount)
{
    // exchange(false) lets only the first call that sees those flags log, even with several
    // threads racing.
    static std::atomic<bool> warnAboutUnsupportedFlags{true};
    if (!first || !second || firstCount < -1 || secondCount < -1) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~kCompareFlags) {
        Qin_SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if ((flags & (NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH)) && warnAboutUnsupportedFlags.exchange(false))
        Qin_Log(QIN_LOG_WARNING,
                "CompareStringW() called with unhandled flags. This might not make any difference, as those "
                "flags only really matter when compared strings are true Unicode, and not ASCII subset of it. "
                "This warning is given once per run.");
    const int firstLength = MeasuredLength(first, firstCount);
    const int secondLength = MeasuredLength(second, secondCount);
    // Strings that tie on primary weights go on to the diacritic pass unless NORM_IGNORENONSPACE
    // is set, and then to the case pass unless NORM_IGNORECASE is set.
    int result = ComparePass(first, firstLength, second, secondLength, flags, CompareLevel::Primary);
    if (result == 0 && !(flags & NORM_IGNORENONSPACE))
        result = ComparePass(first, firstLength, second, secondLength, flags, CompareLevel::Diacritic);
    if (result == 0 && !(flags & NORM_IGNORECASE))
        result = ComparePass(first, firstLength, second, secondLength, flags, CompareLevel::Case);
    return result < 0 ? CSTR_LESS_THAN : result > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

int WINAPI Qin_CompareStringA(LCID lcid, DWORD flags, LPCSTR first, int firstCount, LPCSTR second, int secondCount)
{
    if (!first || !second || firstCount < -1 || secondCount < -1) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The locale's code page is the ANSI code page, so LOCALE_USE_CP_ACP
    // changes nothing.
    const std::u16string firstWide = CodePage_ToWide(
        CP_ACP, std::string_view(first, firstCount == -1 ? std::strlen(first) : static_cast<size_t>(firstCount)));
    const std::u16string secondWide = CodePage_ToWide(
        CP_ACP, std::string_view(second, secondCount == -1 ? std::strlen(second) : static_cast<size_t>(secondCount)));
    // The converted sizes are passed as explicit counts. MeasuredLength still stops at any zero
    // byte that was inside the given count.
    return Qin_CompareStringW(lcid, flags, firstWide.c_str(), static_cast<int>(firstWide.size()), secondWide.c_str(),
                              static_cast<int>(secondWide.size()));
}

int WINAPI Qin_LCMapStringW(LCID, DWORD flags, LPCWSTR source, int sourceCount, LPWSTR destination,
                            int destinationSize)
{
    // A sourceCount of 0 is invalid. A destinationSize of 0 is a size query, and only then may
    // destination be null.
    if (!source || sourceCount == 0 || sourceCount < -1 || destinationSize < 0 ||
        (destinationSize > 0 && !destination)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & LCMAP_SORTKEY) || !(flags & (LCMAP_UPPERCASE | LCMAP_LOWERCASE))) {
        Qin_Log(QIN_LOG_WARNING, "LCMapStringW() called with unhandled flags 0x%x", flags);
        Qin_SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // With -1 the terminator is mapped and counted with the text.
    const int count = sourceCount == -1 ? static_cast<int>(Qin_wcslen(source)) + 1 : sourceCount;
    // The size query returns the count without touching destination.
    if (destinationSize == 0)
        return count;
    if (destinationSize < count) {
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const bool upper = flags & LCMAP_UPPERCASE;
    // The mapping is one unit to one unit, so the output length always equals the input length.
    for (int i = 0; i < count; ++i)
        destination[i] = upper ? UnicodeTables_ToUpper(source[i]) : UnicodeTables_ToLower(source[i]);
    return count;
}

// Through the wide form: the bytes are the ANSI code page's, one byte per
// character, so sizes carry over unchanged.
int WINAPI Qin_LCMapStringA(LCID lcid, DWORD flags, LPCSTR source, int sourceCount, LPSTR destination,
                            int destinationSize)
{
    if (!source || sourceCount == 0 || sourceCount < -1 || destinationSize < 0 ||
        (destinationSize > 0 && !destination)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The count includes the terminator for -1, so the wide and mapped strings carry it too.
    const size_t count = sourceCount == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceCount);
    const std::u16string wide = CodePage_ToWide(CP_ACP, std::string_view(source, count));
    // The mapped buffer has exactly the wide size, which is what LCMapStringW needs to avoid
    // ERROR_INSUFFICIENT_BUFFER.
    std::u16string mapped(wide.size(), u'\0');
    const int done = Qin_LCMapStringW(lcid, flags, wide.data(), static_cast<int>(wide.size()), mapped.data(),
                                      static_cast<int>(mapped.size()));
    // On failure the last error is the one LCMapStringW set.
    if (done <= 0)
        return 0;
    const std::string bytes = CodePage_ToBytes(CP_ACP, std::u16string_view(mapped.data(), size_t(done)));
    const int length = static_cast<int>(bytes.size());
    // Like the wide form, a size of 0 returns the byte count and writes nothing.
    if (destinationSize == 0)
        return length;
    if (destinationSize < length) {
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, bytes.data(), bytes.size());
    return length;
}

int WINAPI Qin_FoldStringA(DWORD, LPCSTR, int, LPSTR, int)
{
    return 0;
}

int WINAPI Qin_FoldStringW(DWORD, LPCWSTR, int, LPWSTR, int)
{
    return 0;
}

namespace {

// The bits come from the C1 space and alpha bits plus every range that holds the unit, and
// overlapping ranges OR together. U+FF01 falls in 0xFF00-0xFF60 and 0xFF00-0xFF20, giving
// C3_FULLWIDTH | C3_SYMBOL = 0x88.
WORD CharType3(WCHAR unit, WORD type)
{
    struct Range {
        WCHAR first, last;
        WORD bits;
    };
    static constexpr Range kRanges[] = {
        {0x30A0, 0x30FF, C3_KATAKANA},
        {0x3040, 0x309F, C3_HIRAGANA},
        {0x4E00, 0x9FAF, C3_IDEOGRAPH},
        {0x0600, 0x06FF, C3_KASHIDA},
        {0x3000, 0x303F, C3_SYMBOL},
        {0xFF00, 0xFF60, C3_FULLWIDTH},
        {0xFF00, 0xFF20, C3_SYMBOL},
        {0xFF3B, 0xFF40, C3_SYMBOL},
        {0xFF5B, 0xFF60, C3_SYMBOL},
        {0xFF21, 0xFF3A, C3_ALPHA},
        {0xFF41, 0xFF5A, C3_ALPHA},
        {0xFFE0, 0xFFE6, C3_FULLWIDTH | C3_SYMBOL},
        {0xFF61, 0xFFDC, C3_HALFWIDTH},
        {0xFF61, 0xFF64, C3_SYMBOL},
        {0xFF65, 0xFF9F, C3_KATAKANA | C3_ALPHA},
        {0xFFE8, 0xFFEE, C3_HALFWIDTH | C3_SYMBOL},
    };
    WORD bits = 0;
    if (type & C1_SPACE)
        bits |= C3_SYMBOL;
    if (type & C1_ALPHA)
        bits |= C3_ALPHA;
    for (const Range& range : kRanges)
        if (unit >= range.first && unit <= range.last)
            bits |= range.bits;
    return bits;
}

} // namespace

BOOL WINAPI Qin_GetStringTypeW(DWORD infoType, LPCWSTR text, int count, WORD* types)
{
    if (!text || !types || count == 0 || count < -1 ||
        (infoType != CT_CTYPE1 && infoType != CT_CTYPE2 && infoType != CT_CTYPE3)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // With -1 the terminator gets a type entry too, so `types` must hold the length plus one
    // entries.
    const int units = count == -1 ? static_cast<int>(Qin_wcslen(text)) + 1 : count;
    for (int i = 0; i < units; ++i) {
        const WORD type = UnicodeTables_CharType(text[i]);
        // CT_CTYPE1 keeps the low 12 bits. CT_CTYPE2 shifts down the top 4.
        if (infoType == CT_CTYPE1)
            types[i] = type & 0x0FFF;
        else if (infoType == CT_CTYPE2)
            types[i] = type >> 12;
        else
            types[i] = CharType3(text[i], type);
    }
    return TRUE_;
}

BOOL WINAPI Qin_GetStringTypeA(LCID, DWORD, LPCSTR, int, WORD*)
{
    return FALSE_;
}

BOOL WINAPI Qin_GetStringTypeExA(LCID, DWORD, LPCSTR, int, WORD*)
{
    return FALSE_;
}

BOOL WINAPI Qin_GetStringTypeExW(LCID, DWORD, LPCWSTR, int, WORD*)
{
    return FALSE_;
}

namespace {

template <typename Char>
int LengthOf(const Char* text)
{
    // A null string yields 0 and sets ERROR_INVALID_PARAMETER, so callers cannot tell it from ""
    // by the result alone.
    if (!text) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(UnitLength(text));
}

template <typename Char>
Char* CopyWithTerminator(Char* destination, const Char* source)
{
    if (!destination || !source) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The copy includes the terminator. memmove tolerates a source and destination that overlap.
    std::memmove(destination, source, (UnitLength(source) + 1) * sizeof(Char));
    return destination;
}

template <typename Char>
Char* CopyAtMost(Char* destination, const Char* source, int count)
{
    if (!destination || (!source && count > 0)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A count of 0 or less leaves destination untouched, and in that case source may be null.
    if (count <= 0)
        return destination;
    int i = 0;
    // At most count - 1 units are copied before the terminator. For count 3 and "abcd" the result
    // is "ab".
    for (; i < count - 1 && source[i] != 0; ++i)
        destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

template <typename Char>
Char* Append(Char* destination, const Char* source)
{
    if (!destination || !source) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The copy starts at destination's terminator, so source overwrites it and brings its own.
    CopyWithTerminator(destination + UnitLength(destination), source);
    return destination;
}

// Byte strings compare as signed characters, UTF-16 as unsigned units.
int SignedByte(char unit)
{
    return static_cast<signed char>(unit);
}

int Unit(WCHAR unit)
{
    return unit;
}

} // namespace

int WINAPI Qin_lstrlenA(LPCSTR text)
{
    return LengthOf(text);
}

int WINAPI Qin_lstrlenW(LPCWSTR text)
{
    return LengthOf(text);
}

LPSTR WINAPI Qin_lstrcpyA(LPSTR destination, LPCSTR source)
{
    return CopyWithTerminator(destination, source);
}

LPWSTR WINAPI Qin_lstrcpyW(LPWSTR destination, LPCWSTR source)
{
    return CopyWithTerminator(destination, source);
}

LPSTR WINAPI Qin_lstrcpynA(LPSTR destination, LPCSTR source, int count)
{
    return CopyAtMost(destination, source, count);
}

LPWSTR WINAPI Qin_lstrcpynW(LPWSTR destination, LPCWSTR source, int count)
{
    return CopyAtMost(destination, source, count);
}

LPSTR WINAPI Qin_lstrcatA(LPSTR destination, LPCSTR source)
{
    return Append(destination, source);
}

LPWSTR WINAPI Qin_lstrcatW(LPWSTR destination, LPCWSTR source)
{
    return Append(destination, source);
}

int WINAPI Qin_lstrcmpA(LPCSTR first, LPCSTR second)
{
    return CompareUnits(first, second, SignedByte);
}

int WINAPI Qin_lstrcmpW(LPCWSTR first, LPCWSTR second)
{
    return CompareUnits(first, second, Unit);
}

int WINAPI Qin_lstrcmpiA(LPCSTR first, LPCSTR second)
{
    // The sign conversion comes first, so bytes of 0x80 and above stay negative and are never
    // folded.
    return CompareUnits(first, second, [](char unit) { return AsciiUpper(SignedByte(unit)); });
}

int WINAPI Qin_lstrcmpiW(LPCWSTR first, LPCWSTR second)
{
    return CompareUnits(first, second, [](WCHAR unit) { return AsciiUpper(unit); });
}
