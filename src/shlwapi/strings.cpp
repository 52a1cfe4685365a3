// shlwapi's string, URL and interlocked helpers. Comparisons go
// through the emulated locale's, as lstrcmp does.
#include "shlwapi/shlwapi.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/localeTypes.h"
#include "kernel32/strings/strings.h"

#include <string>

namespace {

// This flag makes UrlUnescape write its result back over url, leaving out and size alone.
constexpr DWORD URL_UNESCAPE_INPLACE = 0x00100000;

template <typename C>
int Length(const C* text)
{
    int n = 0;
    while (text[n])
        ++n;
    return n;
}

// CompareString's answer (1, 2, 3) as a C comparison's sign.
int Sign(int compared)
{
    // A failed CompareString returns 0, which passes here as equal.
    return compared ? compared - CSTR_EQUAL : 0;
}

// The length of text, capped at count, so text need not end within count units: "abcdef" with 3
// gives 3, and "ab" with 3 gives 2.
template <typename C>
int Bounded(const C* text, int count)
{
    int n = 0;
    while (n < count && text[n])
        ++n;
    return n;
}

// A count of 0 or less compares nothing and reports equal.
int CompareN(const char* a, const char* b, int count, DWORD flags)
{
    if (count <= 0)
        return 0;
    return Sign(Qin_CompareStringA(LOCALE_USER_DEFAULT, flags, a, Bounded(a, count), b, Bounded(b, count)));
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Tries each start position of text in turn and matches search unit by unit through `same`, so the
// work grows with both lengths. It returns a non-const pointer because the exported functions
// return one.
template <typename C, typename Same>
C* Find(const C* text, const C* search, Same same)
{
    if (!text || !search)
        return nullptr;
    for (const C* start = text; *start; ++start) {
        int i = 0;
        while (search[i] && start[i] && same(start[i], search[i]))
            ++i;
        if (!search[i])
            return const_cast<C*>(start);
    }
    return nullptr;
}

template <typename C>
C* CatBuff(C* destination, const C* source, int size)
{
    if (!destination || !source || size <= 0)
        return destination;
    // When destination has no terminator within size, n is size and nothing is written at all.
    int n = Bounded(destination, size);
    // The test n + 1 < size keeps the last unit free for the terminator.
    while (n + 1 < size && *source)
        destination[n++] = *source++;
    if (n < size)
        destination[n] = 0;
    return destination;
}

// The terminator is not a hex digit, so a '%' at the end of the string stops before p[2] is read.
int HexValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Hands a result to the caller's buffer of *size characters: E_POINTER
// and the size needed (terminator included) when it does not fit.
template <typename C>
HRESULT Deliver(const std::basic_string<C>& text, C* out, DWORD* size)
{
    if (!size)
        return E_INVALIDARG;
    // The terminator needs room too. A 5-unit result fits a size of 6, while a size of 5 gets
    // E_POINTER with *size set to 6. A null out only asks for the size.
    if (!out || text.size() + 1 > *size) {
        *size = DWORD(text.size() + 1);
        return E_POINTER;
    }
    // On success *size becomes the length without the terminator, one less than the E_POINTER
    // answer.
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    *size = DWORD(text.size());
    return S_OK;
}

template <typename C>
HRESULT Unescape(C* url, C* out, DWORD* size, DWORD flags)
{
    if (!url)
        return E_INVALIDARG;
    std::basic_string<C> text;
    for (const C* p = url; *p; ++p) {
        int high, low;
        // A '%' followed by two hex digits becomes one unit, so "%41" gives 'A'. Otherwise the '%'
        // is kept and the next units are read as usual, so "%4G" stays as it is.
        if (*p == '%' && (high = HexValue(p[1])) >= 0 && (low = HexValue(p[2])) >= 0) {
            text += C(high * 16 + low);
            p += 2;
        } else {
            text += *p;
        }
    }
    // Each escape turns three units into one, so the result never outgrows url.
    if (flags & URL_UNESCAPE_INPLACE) {
        std::copy(text.begin(), text.end(), url);
        url[text.size()] = 0;
        return S_OK;
    }
    return Deliver(text, out, size);
}

bool NeedsEscape(WCHAR c)
{
    // Units up to the space, and 0x7F, are escaped, along with the listed ASCII marks. All other
    // units, non-ASCII ones included, pass through.
    if (c <= 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '"': case '<': case '>': case '%': case '{': case '}': case '|': case '\\': case '^': case '[': case ']':
    case '`':
        return true;
    default: return false;
    }
}

// An empty string goes into any buffer of at least one unit, so out never holds old text after the
// call.
template <typename C>
HRESULT NotImplemented(C* out, DWORD* size, const char* function)
{
    if (out && size && *size)
        *out = 0;
    Qin_Log(QIN_LOG_WARNING, "%s is not implemented", function);
    return E_NOTIMPL;
}

} // namespace

LPSTR WINAPI Qin_StrCatBuffA(LPSTR destination, LPCSTR source, int size) { return CatBuff(destination, source, size); }
LPWSTR WINAPI Qin_StrCatBuffW(LPWSTR destination, LPCWSTR source, int size)
{
    return CatBuff(destination, source, size);
}

LPWSTR WINAPI Qin_StrStrW(LPCWSTR text, LPCWSTR search)
{
    return Find(text, search, [](WCHAR a, WCHAR b) { return a == b; });
}

LPSTR WINAPI Qin_StrStrA(LPCSTR text, LPCSTR search)
{
    return Find(text, search, [](char a, char b) { return a == b; });
}

LPSTR WINAPI Qin_StrStrIA(LPCSTR text, LPCSTR search)
{
    return Find(text, search, [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

LPSTR WINAPI Qin_StrChrA(LPCSTR text, WORD character)
{
    // Bytes are compared as unsigned, so characters 0x80 to 0xFF can match. A character above
    // 0xFF, or the terminator, never does.
    for (const char* p = text; p && *p; ++p)
        if (static_cast<unsigned char>(*p) == character)
            return const_cast<LPSTR>(p);
    return nullptr;
}

LPSTR WINAPI Qin_StrRChrA(LPCSTR text, LPCSTR end, WORD character)
{
    if (!text)
        return nullptr;
    // A null end means the whole string. The last match found before end or the terminator wins.
    if (!end)
        end = text + Length(text);
    const char* found = nullptr;
    for (const char* p = text; p < end && *p; ++p)
        if (static_cast<unsigned char>(*p) == character)
            found = p;
    return const_cast<LPSTR>(found);
}

int WINAPI Qin_StrCmpW(LPCWSTR first, LPCWSTR second) { return Qin_lstrcmpW(first, second); }
int WINAPI Qin_StrCmpIW(LPCWSTR first, LPCWSTR second) { return Qin_lstrcmpiW(first, second); }

int WINAPI Qin_StrCmpNIW(LPCWSTR first, LPCWSTR second, int count)
{
    if (count <= 0)
        return 0;
    return Sign(Qin_CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, first, Bounded(first, count), second,
                                   Bounded(second, count)));
}

int WINAPI Qin_StrCmpNIA(LPCSTR first, LPCSTR second, int count)
{
    return CompareN(first, second, count, NORM_IGNORECASE);
}

// The C forms compare code units, not by the locale.
int WINAPI Qin_StrCmpNC(LPCSTR first, LPCSTR second, int count)
{
    // Stops at the first difference or at a shared terminator: "abc" and "abd" give 0 with count 2
    // and -1 with count 3.
    for (int i = 0; i < count; ++i) {
        unsigned char a = first[i], b = second[i];
        if (a != b || !a)
            return a < b ? -1 : a > b ? 1 : 0;
    }
    return 0;
}

int WINAPI Qin_StrCmpNIC(LPCSTR first, LPCSTR second, int count)
{
    for (int i = 0; i < count; ++i) {
        // Both sides are folded first, so '_' (0x5F) sorts before 'A' as well as before 'a'.
        unsigned char a = AsciiLower(first[i]), b = AsciiLower(second[i]);
        if (a != b || !a)
            return a < b ? -1 : a > b ? 1 : 0;
    }
    return 0;
}

LPWSTR WINAPI Qin_StrCpyNW(LPWSTR destination, LPCWSTR source, int count)
{
    if (!destination || count <= 0)
        return destination;
    int i = 0;
    for (; source && i + 1 < count && source[i]; ++i)
        destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

LPSTR WINAPI Qin_StrNCatA(LPSTR front, LPCSTR back, int count)
{
    if (!front || !back)
        return front;
    // front needs room for up to count more units after its text, plus the terminator.
    int n = Length(front);
    for (int i = 0; i < count && back[i]; ++i)
        front[n++] = back[i];
    front[n] = 0;
    return front;
}

int WINAPI Qin_StrToIntA(LPCSTR text)
{
    if (!text)
        return 0;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    unsigned value = 0;
    // Parsing stops at the first non-digit, and no leading spaces are skipped: "12ab" gives 12,
    // "-7" gives -7, and " 5" gives 0.
    while (*text >= '0' && *text <= '9')
        value = value * 10 + unsigned(*text++ - '0');
    return negative ? -int(value) : int(value);
}

HRESULT WINAPI Qin_UrlCombineA(LPCSTR, LPCSTR, LPSTR out, DWORD* size, DWORD)
{
    return NotImplemented(out, size, "UrlCombineA");
}

HRESULT WINAPI Qin_UrlCanonicalizeA(LPCSTR, LPSTR out, DWORD* size, DWORD)
{
    return NotImplemented(out, size, "UrlCanonicalizeA");
}

HRESULT WINAPI Qin_UrlUnescapeA(LPSTR url, LPSTR out, DWORD* size, DWORD flags)
{
    return Unescape(url, out, size, flags);
}

HRESULT WINAPI Qin_UrlUnescapeW(LPWSTR url, LPWSTR out, DWORD* size, DWORD flags)
{
    return Unescape(url, out, size, flags);
}

// Escapes up to the query or fragment, as Windows does by default.
HRESULT WINAPI Qin_UrlEscapeW(LPCWSTR url, LPWSTR out, DWORD* size, DWORD)
{
    if (!url)
        return E_INVALIDARG;
    std::u16string text;
    bool escaping = true;
    for (const WCHAR* p = url; *p; ++p) {
        // From the first '?' or '#' on, nothing is escaped, that character included.
        if (*p == '?' || *p == '#')
            escaping = false;
        if (escaping && NeedsEscape(*p)) {
            text += u'%';
            // Every unit that needs escaping is at most 0x7F, so two upper-case hex digits hold
            // it: a space gives "%20".
            text += u"0123456789ABCDEF"[(*p >> 4) & 0xF];
            text += u"0123456789ABCDEF"[*p & 0xF];
        } else {
            text += *p;
        }
    }
    return Deliver(text, out, size);
}

LPVOID WINAPI Qin_SHInterlockedCompareExchange(LPVOID* destination, LPVOID exchange, LPVOID comparand)
{
    // The builtin takes the expected value before the new one, the reverse of this function's
    // parameters. It returns the old value whether or not it swapped.
    return __sync_val_compare_and_swap(destination, comparand, exchange);
}
