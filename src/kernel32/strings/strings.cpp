// Code pages and the conversions between them and UTF-16.
#include "kernel32/strings/strings.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/strings/unicodeTables.h"
#include "kernel32/threads/threads.h"

#include <array>
#include <cstring>
#include <memory>

namespace {

// These fixed code pages are what GetACP, GetOEMCP and GetConsoleCP report, and what the CP_ACP
// and CP_OEMCP aliases resolve to.
constexpr UINT kAnsiCodePage = 1252;
constexpr UINT kOemCodePage = 850;
constexpr UINT kAsciiCodePage = 20127;
// This stands in for each byte sequence that cannot be decoded and, in the UTF-8 direction, for
// each lone surrogate.
constexpr WCHAR kReplacement = u'?';

// CP_ACP and CP_THREAD_ACP become 1252, and CP_OEMCP becomes 850. Every other value, CP_MACCP
// included, is returned unchanged.
UINT ResolveCodePage(UINT codePage)
{
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return kAnsiCodePage;
    case CP_OEMCP:
        return kOemCodePage;
    default:
        return codePage;
    }
}

// A code page is supported when it is UTF-8, US-ASCII, or any code page for which
// UnicodeTables_SingleByteUpperHalf returns a table.
bool IsSupportedCodePage(UINT resolved)
{
    return resolved == CP_UTF8 || resolved == kAsciiCodePage || UnicodeTables_SingleByteUpperHalf(resolved);
}

// UTF-16 to a single-byte code page: one byte per unit, 0 where the code page
// has no byte (only U+0000 itself maps to byte 0). Built once per code page.
class SingleByteEncoder {
public:
    // The 65536-entry table starts as all 0 (no byte), gets identity entries for ASCII, and then
    // gets the upper half. When two bytes decode to the same unit, the later write wins, so the
    // higher byte is the one encoded.
    explicit SingleByteEncoder(const WCHAR* upperHalf)
    {
        mBytes.fill(0);
        for (unsigned byte = 1; byte < 0x80; ++byte)
            mBytes[byte] = static_cast<unsigned char>(byte);
        for (unsigned i = 0; i < 0x80; ++i)
            mBytes[upperHalf[i]] = static_cast<unsigned char>(0x80 + i);
    }
    // False when the code page has no byte for the unit.
    bool Encode(WCHAR unit, unsigned char& byte) const
    {
        byte = mBytes[unit];
        // A byte of 0 means no mapping, except for U+0000, which really encodes as byte 0.
        return byte != 0 || unit == 0;
    }

private:
    std::array<unsigned char, 0x10000> mBytes;
};

// Each code page gets one function-local static table, built on first use. C++ guarantees that
// this initialisation happens once, even across threads.
template <UINT codePage>
const SingleByteEncoder* Encoder()
{
    static const SingleByteEncoder encoder(UnicodeTables_SingleByteUpperHalf(codePage));
    return &encoder;
}

// Only these four code pages get an encoder. For any other resolved code page, CodePage_ToBytes
// passes only ASCII units, even when decoding uses a table.
const SingleByteEncoder* EncoderFor(UINT resolved)
{
    switch (resolved) {
    case 1252: return Encoder<1252>();
    case 1250: return Encoder<1250>();
    case 437: return Encoder<437>();
    case 850: return Encoder<850>();
    default: return nullptr;
    }
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// One UTF-8 sequence at `p` (of `left` bytes): its code point and length, or
// false with the length of the ill-formed part to replace.
bool DecodeUtf8(const unsigned char* p, size_t left, char32_t& codePoint, size_t& length)
{
    // On every failure length is at least 1, so the caller always moves forward.
    const unsigned char lead = p[0];
    length = 1;
    if (lead < 0x80) {
        codePoint = lead;
        return true;
    }
    size_t needed;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        // Lead bytes 0x80-0xC1 and 0xF5-0xFF start no sequence. The lone byte gets one
        // replacement.
        return false;
    }
    for (size_t i = 1; i < needed; ++i) {
        // length counts the lead plus the bytes accepted so far. For E2 82 41, the 0x41 fails,
        // length is 2, one '?' covers E2 82, and 'A' is decoded next.
        if (i >= left)
            return false;
        const unsigned char byte = p[i];
        if (i == 1 ? (byte < low || byte > high) : !IsContinuation(byte))
            return false;
        codePoint = (codePoint << 6) | (byte & 0x3F);
        length = i + 1;
    }
    return true;
}

void AppendCodePoint(std::u16string& out, char32_t codePoint)
{
    // Code points above the BMP become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, which
    // gives D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
    if (codePoint < 0x10000) {
        out.push_back(static_cast<WCHAR>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<WCHAR>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<WCHAR>(0xDC00 + (codePoint & 0x3FF)));
    }
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    // The byte count follows the range of the code point. U+00E9 gives 0xC0 | 3 = C3 and 0x80 |
    // 0x29 = A9.
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

bool IsHighSurrogate(WCHAR unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(WCHAR unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code pages the runtime cannot convert are read and written as ASCII.
// The symbol and UTF-7 code pages are worth an error line of their own:
// their texts rarely survive that.
UINT ConvertibleCodePage(UINT codePage, const char* function, const char* complaint)
{
    const UINT resolved = ResolveCodePage(codePage);
    if (IsSupportedCodePage(resolved))
        return resolved;
    if (codePage == CP_SYMBOL || codePage == CP_UTF7)
        Qin_Log(QIN_LOG_ERROR, complaint, static_cast<int>(codePage));
    else
        Qin_Log(QIN_LOG_WARNING, "%s: code page %u is not supported, converting as ASCII", function, codePage);
    return kAsciiCodePage;
}

// The conversions' answer: the size needed for a size of 0; else the
// converted units when they fit, or as many as fit and
// ERROR_INSUFFICIENT_BUFFER.
template <typename Char>
int HandOut(const std::basic_string<Char>& converted, Char* out, int size)
{
    // With a size of 0, out is not touched and may be null.
    const int needed = static_cast<int>(converted.size());
    if (size == 0)
        return needed;
    if (!out) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A short buffer still receives its first `size` units, but the result is 0.
    if (size < needed) {
        std::memcpy(out, converted.data(), size * sizeof(Char));
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, converted.data(), needed * sizeof(Char));
    return needed;
}

} // namespace

UINT CodePage_Ansi()
{
    return kAnsiCodePage;
}

UINT CodePage_Oem()
{
    return kOemCodePage;
}

std::u16string CodePage_ToWide(UINT codePage, std::string_view bytes, bool* invalid)
{
    const UINT resolved = ResolveCodePage(codePage);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t count = bytes.size();
    std::u16string out;
    // Each unit comes from at least one byte, so the byte count bounds the output.
    out.reserve(count);
    bool replaced = false;
    if (resolved == CP_UTF8) {
        for (size_t i = 0; i < count;) {
            char32_t codePoint;
            size_t length;
            if (DecodeUtf8(p + i, count - i, codePoint, length)) {
                AppendCodePoint(out, codePoint);
            } else {
                out.push_back(kReplacement);
                replaced = true;
            }
            i += length;
        }
    } else if (const WCHAR* upperHalf = UnicodeTables_SingleByteUpperHalf(resolved)) {
        // The table path never replaces anything, so *invalid stays false.
        for (size_t i = 0; i < count; ++i)
            out.push_back(p[i] < 0x80 ? p[i] : upperHalf[p[i] - 0x80]);
    } else {
        // US-ASCII and any other code page without a table take this path. Each byte of 0x80 or
        // above becomes '?'.
        for (size_t i = 0; i < count; ++i) {
            if (p[i] < 0x80) {
                out.push_back(p[i]);
            } else {
                out.push_back(kReplacement);
                replaced = true;
            }
        }
    }
    if (invalid)
        *invalid = replaced;
    return out;
}

std::string CodePage_ToBytes(UINT codePage, std::u16string_view text, char defaultChar, bool* usedDefault)
{
    const UINT resolved = ResolveCodePage(codePage);
    std::string out;
    out.reserve(text.size());
    bool used = false;
    if (resolved == CP_UTF8) {
        for (size_t i = 0; i < text.size(); ++i) {
            const WCHAR unit = text[i];
            // A high surrogate followed by a low one is joined into one code point. D83D DE00
            // becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
                AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
                ++i;
            } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
                out.push_back('?');
                used = true;
            } else {
                AppendUtf8(out, unit);
            }
        }
    } else {
        const SingleByteEncoder* encoder = EncoderFor(resolved);
        for (WCHAR unit : text) {
            unsigned char byte = 0;
            // Without an encoder, only units below 0x80 count as mapped, and each passes through
            // as its own byte.
            const bool mapped = encoder ? encoder->Encode(unit, byte) : unit < 0x80;
            if (mapped) {
                out.push_back(static_cast<char>(encoder ? byte : unit));
            } else {
                out.push_back(defaultChar);
                used = true;
            }
        }
    }
    if (usedDefault)
        *usedDefault = used;
    return out;
}

std::u16string CodePage_AnsiToWide(const char* text)
{
    // A null pointer gives an empty string instead of being measured.
    return text ? CodePage_ToWide(CP_ACP, text) : std::u16string();
}

std::string CodePage_WideToAnsi(const WCHAR* text)
{
    return text ? CodePage_ToBytes(CP_ACP, text) : std::string();
}

std::string CodePage_WideToUtf8(std::u16string_view text)
{
    return CodePage_ToBytes(CP_UTF8, text);
}

int WINAPI Qin_MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount, LPWSTR wide,
                                   int wideSize)
{
    // Input and output must not share a buffer, and a byteCount of 0 is invalid.
    if (!bytes || static_cast<const void*>(bytes) == static_cast<const void*>(wide) || byteCount == 0 ||
        byteCount < -1 || wideSize < 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT resolved = ConvertibleCodePage(
        codePage, "MultiByteToWideChar",
        "MultiByteToWideChar called with code page not ascii (%d)!!! The function can't handle this");
    // With -1 the terminator is converted, and counted, with the text.
    const size_t count = byteCount == -1 ? std::strlen(bytes) + 1 : static_cast<size_t>(byteCount);
    bool invalid = false;
    const std::u16string units = CodePage_ToWide(resolved, std::string_view(bytes, count), &invalid);
    // Without MB_ERR_INVALID_CHARS, the bad bytes stay in the output as '?'.
    if (invalid && (flags & MB_ERR_INVALID_CHARS)) {
        Qin_SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return HandOut(units, wide, wideSize);
}

int WINAPI Qin_WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR bytes,
                                   int byteSize, LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    if (!wide || static_cast<const void*>(bytes) == static_cast<const void*>(wide) || wideCount == 0 ||
        wideCount < -1 || byteSize < 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const UINT resolved = ConvertibleCodePage(
        codePage, "WideCharToMultiByte",
        "WideCharToMultiByte called with unhandled code page!!! The function can't handle this");
    const size_t count = wideCount == -1 ? Qin_wcslen(wide) + 1 : static_cast<size_t>(wideCount);
    bool used = false;
    const std::string converted = CodePage_ToBytes(resolved, std::u16string_view(wide, count),
                                                   defaultChar ? *defaultChar : '?', &used);
    // WC_ERR_INVALID_CHARS is honoured only for UTF-8, where `used` means a lone surrogate was
    // found.
    if (used && resolved == CP_UTF8 && (flags & WC_ERR_INVALID_CHARS)) {
        Qin_SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // This is written before the buffer check, so it is set even when the result is 0 for a short
    // buffer.
    if (usedDefaultChar)
        *usedDefaultChar = used ? TRUE_ : FALSE_;
    return HandOut(converted, bytes, byteSize);
}

UINT WINAPI Qin_GetACP()
{
    return kAnsiCodePage;
}

UINT WINAPI Qin_GetOEMCP()
{
    return kOemCodePage;
}

UINT WINAPI Qin_GetConsoleCP()
{
    return kOemCodePage;
}

namespace {

struct CodePageDescription {
    UINT codePage;
    UINT maxCharSize;
    const char* name;
};

// US-ASCII and the single-byte code pages use one byte per character, and UTF-8 uses up to 4.
constexpr CodePageDescription kCodePages[] = {
    {437, 1, "437   (OEM - United States)"},
    {850, 1, "850   (OEM - Multilingual Latin I)"},
    {1250, 1, "1250  (ANSI - Central Europe)"},
    {1252, 1, "1252  (ANSI - Latin I)"},
    {kAsciiCodePage, 1, "20127 (US-ASCII)"},
    {CP_UTF8, 4, "65001 (UTF-8)"},
};

const CodePageDescription* DescribeCodePage(UINT codePage)
{
    // Aliases are resolved first, so CP_ACP is described as 1252.
    const UINT resolved = ResolveCodePage(codePage);
    for (const CodePageDescription& description : kCodePages)
        if (description.codePage == resolved)
            return &description;
    return nullptr;
}

} // namespace

BOOL WINAPI Qin_GetCPInfo(UINT codePage, CPINFO* info)
{
    if (!info) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    const CodePageDescription* description = DescribeCodePage(codePage);
    if (!description) {
        Qin_Log(QIN_LOG_WARNING, "WARNING! Unhandled CodePage %d", static_cast<int>(codePage));
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // The zeroed LeadByte array reports no lead-byte ranges, and the default character is '?'
    // followed by 0.
    std::memset(info, 0, sizeof(*info));
    info->MaxCharSize = description->maxCharSize;
    info->DefaultChar[0] = '?';
    return TRUE_;
}

BOOL WINAPI Qin_GetCPInfoExA(UINT codePage, DWORD, CPINFOEXA* info)
{
    CPINFO basic;
    if (!info) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    if (!Qin_GetCPInfo(codePage, &basic))
        return FALSE_;
    std::memset(info, 0, sizeof(*info));
    // The 18 bytes of CPINFO fields line up with the start of CPINFOEXA.
    std::memcpy(info, &basic, offsetof(CPINFOEXA, UnicodeDefaultChar));
    const CodePageDescription* description = DescribeCodePage(codePage);
    info->UnicodeDefaultChar = u'?';
    // description is not null here because Qin_GetCPInfo found it. The resolved number is
    // reported, so CP_ACP gives 1252.
    info->CodePage = description->codePage;
    // Copying at most MAX_PATH - 1 bytes into the zeroed array keeps the last byte as a
    // terminator.
    std::strncpy(info->CodePageName, description->name, MAX_PATH - 1);
    return TRUE_;
}

BOOL WINAPI Qin_IsValidCodePage(UINT codePage)
{
    // The aliases (CP_ACP...) name no code page of their own.
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_MACCP || codePage == CP_THREAD_ACP)
        return FALSE_;
    // Only code pages that the conversions really handle are valid, so 65000 (UTF-7) is rejected.
    return IsSupportedCodePage(codePage) ? TRUE_ : FALSE_;
}
