/*
 * Implements user32's character stepping, case conversion, classification and OEM conversion.
 * CharUpper/CharLower go through `ConvertCharacterOrString`, which treats a pointer value up to
 * 0xFFFF as one character packed into the pointer and anything else as a NUL-terminated string
 * changed in place. The Buff forms go through `ConvertBuffer` with an explicit length.
 * Upper-casing narrow text also lowers bytes 0xE0 and above by 0x20, while classification accepts
 * only ASCII. `CharToOemBuffA`/`W` produce wide text and narrow it with `Qin_WideCharToMultiByte`
 * to `kOemCodePage`, and `OemToCharA` copies the text unchanged.
 */
#include "user32/text/characters.h"

#include "common/fail.h"
#include "kernel32/strings/strings.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Code page passed to every OEM-side narrowing in this file.
constexpr UINT kOemCodePage = 1;

// The same 0xFFFF boundary as `ResourceName_IsInteger`: (LPSTR)0x61 is the character 'a', not an
// address.
bool IsSingleCharacter(const void* text)
{
    return reinterpret_cast<std::uintptr_t>(text) <= 0xFFFF;
}

// 0xE9 becomes 0xC9 and 0xFF becomes 0xDF. Lower bytes go to `std::toupper`, which in the "C"
// locale changes only a to z.
unsigned char UpperByte(unsigned char byte)
{
    // The Latin small letters of the runtime's code page sit 0x20 above
    // their capitals.
    if (byte >= 0xE0)
        return static_cast<unsigned char>(byte - 0x20);
    return static_cast<unsigned char>(std::toupper(byte));
}

// Unlike `UpperByte`, no byte range is handled outside `std::tolower`.
unsigned char LowerByte(unsigned char byte)
{
    return static_cast<unsigned char>(std::tolower(byte));
}

// Only the ASCII range changes; every other UTF-16 unit, such as u'é', passes through unchanged.
WCHAR UpperUnit(WCHAR unit)
{
    return unit >= u'a' && unit <= u'z' ? WCHAR(unit - 0x20) : unit;
}

WCHAR LowerUnit(WCHAR unit)
{
    return unit >= u'A' && unit <= u'Z' ? WCHAR(unit + 0x20) : unit;
}

// Returns either the converted character packed into a pointer, or `text` itself after converting
// the string in place.
template <typename Unit, typename Convert>
Unit* ConvertCharacterOrString(Unit* text, Convert convert)
{
    if (IsSingleCharacter(text)) {
        // Truncates to the unit type, so for char a pointer value of 0x1E1 gives the byte 0xE1.
        auto character = static_cast<Unit>(reinterpret_cast<std::uintptr_t>(text));
        // Goes through the unsigned type so a char such as 0xE1 (negative as a signed char)
        // returns as 0xE1, not a sign-extended huge value. `'a'` (0x61) comes back as the pointer
        // value 0x41.
        return reinterpret_cast<Unit*>(std::uintptr_t(static_cast<std::make_unsigned_t<Unit>>(convert(character))));
    }
    // The text must be writable and NUL-terminated; the terminator itself is not converted.
    for (Unit* at = text; *at; ++at)
        *at = convert(*at);
    return text;
}

// Converts exactly `length` units, embedded zeros included. A null buffer returns 0 whatever the
// length; otherwise `length` is returned.
template <typename Unit, typename Convert>
DWORD ConvertBuffer(Unit* text, DWORD length, Convert convert)
{
    if (!text)
        return 0;
    for (DWORD i = 0; i < length; ++i)
        text[i] = convert(text[i]);
    return length;
}

// Going through unsigned char keeps negative chars away from `<cctype>`, whose functions are
// undefined for them.
char UpperChar(char c)
{
    return static_cast<char>(UpperByte(static_cast<unsigned char>(c)));
}

char LowerChar(char c)
{
    return static_cast<char>(LowerByte(static_cast<unsigned char>(c)));
}

// The 0x80 check comes first, so `isalpha` never sees a WCHAR outside unsigned char's range and
// high bytes are rejected under any locale.
bool IsAsciiAlpha(unsigned character)
{
    return character < 0x80 && std::isalpha(static_cast<int>(character));
}

} // namespace

// Moves one byte; at the terminator it stays put, so "ab" stepped from 'b' reaches the terminator
// and stays there. Null gives null.
LPSTR WINAPI Qin_CharNextA(LPCSTR at)
{
    if (!at)
        return nullptr;
    return const_cast<LPSTR>(*at ? at + 1 : at);
}

LPWSTR WINAPI Qin_CharNextW(LPCWSTR at)
{
    if (!at)
        return nullptr;
    return const_cast<LPWSTR>(*at ? at + 1 : at);
}

// Steps back only when `at` lies past `start`; at `start`, or with either pointer null, `at` comes
// back unchanged.
LPSTR WINAPI Qin_CharPrevA(LPCSTR start, LPCSTR at)
{
    return const_cast<LPSTR>(start && at && at > start ? at - 1 : at);
}

LPWSTR WINAPI Qin_CharPrevW(LPCWSTR start, LPCWSTR at)
{
    return const_cast<LPWSTR>(start && at && at > start ? at - 1 : at);
}

LPSTR WINAPI Qin_CharUpperA(LPSTR text)
{
    return ConvertCharacterOrString(text, UpperChar);
}

LPSTR WINAPI Qin_CharLowerA(LPSTR text)
{
    return ConvertCharacterOrString(text, LowerChar);
}

LPWSTR WINAPI Qin_CharUpperW(LPWSTR text)
{
    return ConvertCharacterOrString(text, UpperUnit);
}

LPWSTR WINAPI Qin_CharLowerW(LPWSTR text)
{
    return ConvertCharacterOrString(text, LowerUnit);
}

DWORD WINAPI Qin_CharUpperBuffA(LPSTR text, DWORD length)
{
    return ConvertBuffer(text, length, UpperChar);
}

DWORD WINAPI Qin_CharLowerBuffA(LPSTR text, DWORD length)
{
    return ConvertBuffer(text, length, LowerChar);
}

DWORD WINAPI Qin_CharUpperBuffW(LPWSTR text, DWORD length)
{
    return ConvertBuffer(text, length, UpperUnit);
}

DWORD WINAPI Qin_CharLowerBuffW(LPWSTR text, DWORD length)
{
    return ConvertBuffer(text, length, LowerUnit);
}

BOOL WINAPI Qin_IsCharAlphaA(CHAR character)
{
    // 0xE9 becomes 233 and is rejected as non-ASCII.
    return IsAsciiAlpha(static_cast<unsigned char>(character)) ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_IsCharAlphaW(WCHAR character)
{
    return IsAsciiAlpha(character) ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_IsCharAlphaNumericA(CHAR character)
{
    auto byte = static_cast<unsigned char>(character);
    return IsAsciiAlpha(byte) || (byte >= '0' && byte <= '9') ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_IsCharLowerA(CHAR character)
{
    auto byte = static_cast<unsigned char>(character);
    // A plain range check, with no locale or code-page tables.
    return byte >= 'a' && byte <= 'z' ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_IsCharLowerW(WCHAR character)
{
    return character >= u'a' && character <= u'z' ? TRUE_ : FALSE_;
}

// Fails through `Qin_Fail` with ERROR_INVALID_PARAMETER on a null pointer.
BOOL WINAPI Qin_OemToCharA(LPCSTR source, LPSTR destination)
{
    if (!source || !destination)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "OemToCharA without a string");
    // `memmove` tolerates overlapping buffers and copies the terminator too; identical pointers
    // need no copy.
    if (source != destination)
        std::memmove(destination, source, std::strlen(source) + 1);
    return TRUE_;
}

BOOL WINAPI Qin_CharToOemBuffA(LPCSTR source, LPSTR destination, DWORD length)
{
    // Null pointers, a zero length or one above 0x7FFFFFFF return TRUE without writing. The upper
    // bound keeps `int(length)` from turning negative.
    if (!source || !destination || length == 0 || length > 0x7FFFFFFF)
        return TRUE_;
    // Sized to `length` units, the capacity the widening call is told.
    std::vector<WCHAR> wide(length);
    // Code page 0 is CP_ACP in the Windows API. Only a positive result is narrowed; the
    // narrowing's own result is ignored and TRUE is returned either way.
    int widened = Qin_MultiByteToWideChar(0, 0, source, int(length), wide.data(), int(length));
    if (widened > 0)
        Qin_WideCharToMultiByte(kOemCodePage, 0, wide.data(), widened, destination, int(length), nullptr, nullptr);
    return TRUE_;
}

BOOL WINAPI Qin_CharToOemBuffW(LPCWSTR source, LPSTR destination, DWORD length)
{
    if (!source || !destination)
        return TRUE_;
    // Checked before the length, so a zero-length call whose source and destination are the same
    // address still fails with ERROR_INVALID_ADDRESS.
    if (static_cast<const void*>(source) == static_cast<const void*>(destination))
        return Qin_Fail(FALSE_, ERROR_INVALID_ADDRESS, QIN_LOG_DEBUG, "CharToOemBuffW into its own source");
    if (length == 0 || length > 0x7FFFFFFF)
        return TRUE_;
    // Converts `length` UTF-16 units into at most `length` bytes.
    Qin_WideCharToMultiByte(kOemCodePage, 0, source, int(length), destination, int(length), nullptr, nullptr);
    return TRUE_;
}

BOOL WINAPI Qin_CharToOemA(LPCSTR, LPSTR)
{
    return FALSE_;
}

BOOL WINAPI Qin_CharToOemW(LPCWSTR, LPSTR)
{
    return FALSE_;
}

BOOL WINAPI Qin_OemToCharBuffA(LPCSTR, LPSTR, DWORD)
{
    return FALSE_;
}

BOOL WINAPI Qin_OemToCharBuffW(LPCSTR, LPWSTR, DWORD)
{
    return FALSE_;
}
