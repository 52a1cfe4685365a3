/*
 * Win32 font entry points over the font cache and FontFace. Every creation form, narrow or wide,
 * indirect or from arguments, becomes a LOGFONTW for Qin_CreateFontIndirectW. That function finds
 * the cached resource, opens a FontFace at the LOGFONT's height and charset, and wraps it in a
 * TrueTypeFont handle. TextFont_Face later hands that face to text code for a DC's selected font.
 * Font files and memory go to the cache, family enumeration goes to the fixed table of
 * FontEnumeration_Family, and the face name and charset queries answer from fixed data.
 */
#include "gdi32/text/fonts.h"

#include "common/fail.h"
#include "common/logging.h"
#include "gdi32/text/fontCache.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// AddFontResourceEx's flags: every font here is the process's own.
constexpr DWORD FR_PRIVATE = 0x10;
// FR_NOT_ENUM is accepted alongside FR_PRIVATE, and neither changes what AddFontResourceExA does.
constexpr DWORD FR_NOT_ENUM = 0x20;

struct CharsetRow {
    UINT charSet;
    UINT codePage;
    DWORD signature;
};

// Each row pairs a charset with a code page and one code-page signature bit. TranslateCharsetInfo
// answers from the first row with the asked charset.
constexpr CharsetRow kCharsetTranslation[] = {
    {0, 1252, 0x1},        {238, 1250, 0x2},     {204, 1251, 0x4},       {161, 1253, 0x8},
    {162, 1254, 0x10},     {177, 1255, 0x20},    {178, 1256, 0x40},      {186, 1257, 0x80},
    {222, 874, 0x10000},   {128, 932, 0x20000},  {134, 936, 0x40000},    {129, 949, 0x80000},
    {136, 950, 0x100000},  {130, 1361, 0x200000}, {1, 0, 0x1},           {2, 42, 0x80000000},
};

// Code-page bits which, when set in a face's OS/2 range, make GetFontLanguageInfo report GCP_DBCS.
constexpr DWORD kDoubleByteCodePages = 0x003F0000;
const char16_t kTextFace[] = u"Arial";
// Must equal the length of kTextFace, since both GetTextFace forms copy and count by it.
constexpr int kTextFaceLength = 5;

// The LOGFONT face name in the ANSI code page.
std::string FaceName(const LOGFONTW& logFont)
{
    std::size_t length = 0;
    // The face array need not be terminated, so at most LF_FACESIZE units are read.
    while (length < LF_FACESIZE && logFont.lfFaceName[length])
        ++length;
    return CodePage_ToBytes(CodePage_Ansi(), std::u16string_view(logFont.lfFaceName, length));
}

void CopyFace(WCHAR* to, std::u16string_view face)
{
    // Names longer than LF_FACESIZE - 1 units are cut so the terminator fits: a 40-unit name keeps
    // 31.
    std::size_t length = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
    std::copy_n(face.data(), length, to);
    to[length] = 0;
}

LOGFONTW Widened(const LOGFONTA& narrow)
{
    LOGFONTW wide{};
    // The fields before the face name are laid out alike in both LOGFONT forms and are copied as
    // bytes; only the name is converted.
    std::memcpy(&wide, &narrow, offsetof(LOGFONTA, lfFaceName));
    std::size_t length = 0;
    while (length < LF_FACESIZE && narrow.lfFaceName[length])
        ++length;
    CopyFace(wide.lfFaceName, CodePage_ToWide(CodePage_Ansi(), std::string_view(narrow.lfFaceName, length)));
    return wide;
}

LOGFONTW FromArguments(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                       DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                       DWORD quality, DWORD pitchAndFamily)
{
    // Each DWORD flag is narrowed to a BYTE, so only its low byte counts: italic 0x100 reads as 0.
    LOGFONTW font{};
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = BYTE(italic);
    font.lfUnderline = BYTE(underline);
    font.lfStrikeOut = BYTE(strikeOut);
    font.lfCharSet = BYTE(charSet);
    font.lfOutPrecision = BYTE(outPrecision);
    font.lfClipPrecision = BYTE(clipPrecision);
    font.lfQuality = BYTE(quality);
    font.lfPitchAndFamily = BYTE(pitchAndFamily);
    return font;
}

} // namespace

FontFace* TextFont_Face(HDC hdc)
{
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc || !dc->state.font)
        return nullptr;
    // A DC whose selected font is not a TrueTypeFont has no face.
    auto* font = dynamic_cast<TrueTypeFont*>(dc->state.font);
    return font ? font->face.get() : nullptr;
}

HFONT WINAPI Qin_CreateFontIndirectW(const LOGFONTW* logFont)
{
    if (!logFont)
        return Qin_Fail<HFONT>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateFontIndirectW without a LOGFONT");
    std::string face = FaceName(*logFont);
    // Any non-zero lfItalic asks for italic, and the weight goes to the cache as given.
    auto resource = FontCache::Instance().GetFontInMemory(face, logFont->lfItalic != 0, logFont->lfWeight);
    if (!resource)
        return nullptr;
    // The LOGFONT height picks the size, and its charset becomes the face's reported tmCharSet.
    std::unique_ptr<FontFace> opened = FontFace::Open(std::move(resource), logFont->lfHeight, logFont->lfCharSet);
    if (!opened)
        return nullptr;
    TrueTypeFont* font = Gdi_New<TrueTypeFont>();
    if (!font)
        return Qin_Fail<HFONT>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreateFontIndirectW: out of memory");
    // The LOGFONT is kept as the caller asked, not as resolved.
    font->logFont = *logFont;
    font->face = std::move(opened);
    Qin_Log(QIN_LOG_DEBUG, "CreateFontIndirectW('%s', height %d, weight %d) = %p", face.c_str(), logFont->lfHeight,
            logFont->lfWeight, font->Handle());
    return font->Handle();
}

HFONT WINAPI Qin_CreateFontIndirectA(const LOGFONTA* logFont)
{
    if (!logFont)
        return Qin_Fail<HFONT>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateFontIndirectA without a LOGFONT");
    LOGFONTW wide = Widened(*logFont);
    return Qin_CreateFontIndirectW(&wide);
}

HFONT WINAPI Qin_CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face)
{
    LOGFONTW font = FromArguments(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                                  charSet, outPrecision, clipPrecision, quality, pitchAndFamily);
    // A null face name leaves lfFaceName empty.
    if (face)
        CopyFace(font.lfFaceName, std::u16string_view(face, Qin_wcslen(face)));
    return Qin_CreateFontIndirectW(&font);
}

HFONT WINAPI Qin_CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face)
{
    std::u16string wide = CodePage_AnsiToWide(face);
    return Qin_CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                           outPrecision, clipPrecision, quality, pitchAndFamily, face ? wide.c_str() : nullptr);
}

int WINAPI Qin_AddFontResourceExA(LPCSTR name, DWORD flags, void*)
{
    if (!name)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "AddFontResourceExA without a file name");
    // Flags other than those two are refused.
    if (flags & ~(FR_PRIVATE | FR_NOT_ENUM))
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "AddFontResourceExA('%s'): flags 0x%x", name,
                        flags);
    std::vector<BYTE> bytes;
    if (!FontCache_ReadFile(name, &bytes))
        return 0;
    // A file that reads but is empty, or holds nothing the cache accepts, answers 0 with a
    // warning.
    if (bytes.empty() || !FontCache_AddFontResource(bytes.data(), bytes.size())) {
        Qin_Log(QIN_LOG_WARNING, "AddFontResourceExA('%s'): the file holds no usable font", name);
        return 0;
    }
    return 1;
}

int WINAPI Qin_AddFontResourceExW(LPCWSTR name, DWORD flags, void* reserved)
{
    if (!name)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "AddFontResourceExW without a file name");
    std::string narrow = CodePage_WideToAnsi(name);
    return Qin_AddFontResourceExA(narrow.c_str(), flags, reserved);
}

int WINAPI Qin_AddFontResourceA(LPCSTR name)
{
    return Qin_AddFontResourceExA(name, 0, nullptr);
}

int WINAPI Qin_AddFontResourceW(LPCWSTR name)
{
    return Qin_AddFontResourceExW(name, 0, nullptr);
}

HANDLE WINAPI Qin_AddFontMemResourceEx(void* data, DWORD size, void* reserved, DWORD* count)
{
    if (!count || reserved || !data || size == 0)
        return Qin_Fail<HANDLE>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "AddFontMemResourceEx(%p, %u bytes) refused", data, size);
    // The cache's number becomes the handle, so a failed add returns null and leaves *count unset.
    DWORD number = FontCache_AddFontResource(data, size);
    if (number)
        *count = 1;
    return reinterpret_cast<HANDLE>(std::uintptr_t(number));
}

int WINAPI Qin_EnumFontFamiliesExW(HDC, const LOGFONTW* logFont, FONTENUMPROCW callback, LPARAM lParam, DWORD)
{
    // Only DEFAULT_CHARSET queries are served. Anything else, or a missing LOGFONT or callback,
    // returns 0 with no callback made.
    if (!logFont || !callback || logFont->lfCharSet != DEFAULT_CHARSET) {
        Qin_Log(QIN_LOG_DEBUG, "EnumFontFamiliesExW: only DEFAULT_CHARSET queries are enumerated");
        return 0;
    }
    bool known = false;
    int result = FontEnumeration_Family(logFont->lfFaceName, callback, lParam, &known);
    if (!known) {
        std::string face = FaceName(*logFont);
        // These two unknown faces answer 1 without any callback; every other unknown face answers
        // 0.
        if (face == "ZurichCondBold" || face == "ZurichCond")
            return 1;
        Qin_Log(QIN_LOG_ERROR,
                "Unhandled font '%s' (pitchAndFamily = %u) in Qin_Int_EnumerateFontFamilies(). Add data.",
                face.c_str(), logFont->lfPitchAndFamily);
        return 0;
    }
    return result;
}

int WINAPI Qin_EnumFontFamiliesW(HDC hdc, LPCWSTR face, FONTENUMPROCW callback, LPARAM lParam)
{
    if (!face)
        return 0;
    LOGFONTW query{};
    // Asking for DEFAULT_CHARSET enumerates every charset of the face.
    query.lfCharSet = DEFAULT_CHARSET;
    CopyFace(query.lfFaceName, std::u16string_view(face, Qin_wcslen(face)));
    return Qin_EnumFontFamiliesExW(hdc, &query, callback, lParam, 0);
}

int WINAPI Qin_EnumFontFamiliesExA(HDC, const LOGFONTA*, FONTENUMPROCA, LPARAM, DWORD)
{
    Qin_Log(QIN_LOG_DEBUG, "EnumFontFamiliesExA enumerates nothing");
    return 0;
}

int WINAPI Qin_EnumFontFamiliesA(HDC, LPCSTR, FONTENUMPROCA, LPARAM)
{
    Qin_Log(QIN_LOG_DEBUG, "EnumFontFamiliesA enumerates nothing");
    return 0;
}

int WINAPI Qin_EnumFontsA(HDC, LPCSTR, FONTENUMPROCA, LPARAM)
{
    Qin_Log(QIN_LOG_DEBUG, "EnumFontsA enumerates nothing");
    return 0;
}

BOOL WINAPI Qin_TranslateCharsetInfo(DWORD* source, CHARSETINFO* info, DWORD flags)
{
    if (flags != TCI_SRCCHARSET || !info)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "TranslateCharsetInfo: flags %u not served",
                        flags);
    // With TCI_SRCCHARSET, the charset arrives as the pointer's value, not through it.
    UINT charSet = UINT(reinterpret_cast<std::uintptr_t>(source));
    // DEFAULT_CHARSET answers FALSE without a lookup.
    if (charSet == DEFAULT_CHARSET)
        return FALSE_;
    for (const CharsetRow& row : kCharsetTranslation)
        if (row.charSet == charSet) {
            *info = CHARSETINFO{row.charSet, row.codePage, {{0, 0, 0, 0}, {row.signature, 0}}};
            return TRUE_;
        }
    return FALSE_;
}

int WINAPI Qin_GetTextCharsetInfo(HDC, FONTSIGNATURE* signature, DWORD)
{
    // Every signature bit is claimed and DEFAULT_CHARSET is returned, whatever the DC.
    if (signature)
        *signature = FONTSIGNATURE{{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}};
    return DEFAULT_CHARSET;
}

// Every DC's face is named "Arial". The answer counts the terminator; a
// short buffer gets as much as fits, terminated.
int WINAPI Qin_GetTextFaceA(HDC, int count, LPSTR name)
{
    // A null buffer asks for the size: 5 characters plus the terminator, 6.
    if (!name)
        return kTextFaceLength + 1;
    if (count <= 0)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetTextFaceA with a buffer of %d", count);
    // A count of 3 copies "Ar" and returns 3; a count of 10 copies all five characters and returns
    // 6.
    int copied = std::min(count - 1, kTextFaceLength);
    for (int i = 0; i < copied; ++i)
        name[i] = char(kTextFace[i]);
    name[copied] = 0;
    return copied + 1;
}

int WINAPI Qin_GetTextFaceW(HDC, int count, LPWSTR name)
{
    if (!name)
        return kTextFaceLength + 1;
    if (count <= 0)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetTextFaceW with a buffer of %d", count);
    int copied = std::min(count - 1, kTextFaceLength);
    std::copy_n(kTextFace, copied, name);
    name[copied] = 0;
    return copied + 1;
}

DWORD WINAPI Qin_GetFontLanguageInfo(HDC hdc)
{
    GdiLock lock;
    FontFace* face = TextFont_Face(hdc);
    // A DC without a TrueType font answers GCP_ERROR.
    if (!face)
        return GCP_ERROR;
    // Double-byte code pages among the face's bits give GCP_DBCS, and kerning reported by FreeType
    // gives GCP_USEKERNING. A face with neither answers 0.
    return ((face->CodePageBits() & kDoubleByteCodePages) ? GCP_DBCS : 0) |
           (face->HasKerning() ? GCP_USEKERNING : 0);
}
