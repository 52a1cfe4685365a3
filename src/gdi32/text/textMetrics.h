// Measuring with the font selected into a DC: text metrics, extents, ABC
// and advance widths, glyph indices, glyph outlines and kerning pairs.
// A DC whose font is a stock font (or no font) has no usable font: these
// functions then answer their failure value.
#pragma once

#include "common/wintext.h"

BOOL WINAPI Qin_GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics);
BOOL WINAPI Qin_GetTextMetricsA(HDC hdc, TEXTMETRICA* metrics);
BOOL WINAPI Qin_GetTextExtentExPointI(HDC hdc, const WORD* glyphs, int count, int maxExtent, int* fit, int* dx,
                                      SIZE* size);
BOOL WINAPI Qin_GetTextExtentExPointW(HDC hdc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx,
                                      SIZE* size);
BOOL WINAPI Qin_GetTextExtentExPointA(HDC hdc, LPCSTR text, int count, int maxExtent, int* fit, int* dx,
                                      SIZE* size);
BOOL WINAPI Qin_GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size);
BOOL WINAPI Qin_GetTextExtentPointW(HDC hdc, LPCWSTR text, int count, SIZE* size);
BOOL WINAPI Qin_GetTextExtentPoint32A(HDC hdc, LPCSTR text, int count, SIZE* size);
BOOL WINAPI Qin_GetTextExtentPointA(HDC hdc, LPCSTR text, int count, SIZE* size);
BOOL WINAPI Qin_GetTextExtentPointI(HDC hdc, const WORD* glyphs, int count, SIZE* size);
BOOL WINAPI Qin_GetCharABCWidthsW(HDC hdc, UINT first, UINT last, ABC* widths);
BOOL WINAPI Qin_GetCharABCWidthsI(HDC hdc, UINT firstGlyph, UINT count, const WORD* glyphs, ABC* widths);
BOOL WINAPI Qin_GetCharWidth32W(HDC hdc, UINT first, UINT last, int* widths);
DWORD WINAPI Qin_GetGlyphIndicesW(HDC hdc, LPCWSTR text, int count, WORD* indices, DWORD flags);
DWORD WINAPI Qin_GetGlyphOutlineW(HDC hdc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                                  void* buffer, const MAT2* matrix);
DWORD WINAPI Qin_GetKerningPairsW(HDC hdc, DWORD count, KERNINGPAIR* pairs);
