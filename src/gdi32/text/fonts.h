// GDI fonts: CreateFont* over the font cache, the fonts the game adds,
// font enumeration from the built-in families, and the character-set
// queries.
#pragma once

#include "common/wingdi.h"
#include "common/wintext.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/text/fontFace.h"

#include <memory>

// A font CreateFont made: what the game asked for, and the FreeType face
// at that size. Deleting the font releases the face and what it cached.
struct TrueTypeFont final : GdiFont {
    std::unique_ptr<FontFace> face;
};

// The face of the font selected into a DC; null for a DC that names no
// slot in use, or whose font is a stock font. The GDI lock must be held.
FontFace* TextFont_Face(HDC hdc);

struct ENUMLOGFONTEXW {
    LOGFONTW elfLogFont;
    WCHAR elfFullName[64];
    WCHAR elfStyle[LF_FACESIZE];
    WCHAR elfScript[LF_FACESIZE];
};
static_assert(sizeof(ENUMLOGFONTEXW) == 348 && offsetof(ENUMLOGFONTEXW, elfFullName) == 92 &&
              offsetof(ENUMLOGFONTEXW, elfScript) == 284);

using FONTENUMPROCW = int(WINAPI*)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);
using FONTENUMPROCA = int(WINAPI*)(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM);

// The built-in families' entries, in order, for the enumeration.
int FontEnumeration_Family(const WCHAR* face, FONTENUMPROCW callback, LPARAM lParam, bool* known);

HFONT WINAPI Qin_CreateFontIndirectW(const LOGFONTW* logFont);
HFONT WINAPI Qin_CreateFontIndirectA(const LOGFONTA* logFont);
HFONT WINAPI Qin_CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
HFONT WINAPI Qin_CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                             DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                             DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCSTR face);
int WINAPI Qin_AddFontResourceExA(LPCSTR name, DWORD flags, void* reserved);
int WINAPI Qin_AddFontResourceExW(LPCWSTR name, DWORD flags, void* reserved);
int WINAPI Qin_AddFontResourceA(LPCSTR name);
int WINAPI Qin_AddFontResourceW(LPCWSTR name);
HANDLE WINAPI Qin_AddFontMemResourceEx(void* data, DWORD size, void* reserved, DWORD* count);
int WINAPI Qin_EnumFontFamiliesExW(HDC hdc, const LOGFONTW* logFont, FONTENUMPROCW callback, LPARAM lParam,
                                   DWORD flags);
int WINAPI Qin_EnumFontFamiliesW(HDC hdc, LPCWSTR face, FONTENUMPROCW callback, LPARAM lParam);
int WINAPI Qin_EnumFontFamiliesExA(HDC hdc, const LOGFONTA* logFont, FONTENUMPROCA callback, LPARAM lParam,
                                   DWORD flags);
int WINAPI Qin_EnumFontFamiliesA(HDC hdc, LPCSTR face, FONTENUMPROCA callback, LPARAM lParam);
int WINAPI Qin_EnumFontsA(HDC hdc, LPCSTR face, FONTENUMPROCA callback, LPARAM lParam);
BOOL WINAPI Qin_TranslateCharsetInfo(DWORD* source, CHARSETINFO* info, DWORD flags);
int WINAPI Qin_GetTextCharsetInfo(HDC hdc, FONTSIGNATURE* signature, DWORD flags);
int WINAPI Qin_GetTextFaceA(HDC hdc, int count, LPSTR name);
int WINAPI Qin_GetTextFaceW(HDC hdc, int count, LPWSTR name);
DWORD WINAPI Qin_GetFontLanguageInfo(HDC hdc);
