// The gdi32 functions that draw, clip, transform, print or keep metafiles
// and palettes beyond what the runtime backs: each answers a fixed value,
// writes nothing, logs nothing and sets no last error, so that a game
// importing them loads and sees the answers Windows gives when such a call
// does nothing. X(name, result, argument count).
#pragma once

#include "common/wintypes.h"

// Each entry becomes one Qin_ function returning DWORD, so a result of 1, 0 or 0xFFFFFFFF reaches
// the caller as those 32 bits, and 0xFFFFFFFF reads as -1 through an int-returning signature. The
// argument count matters more than the result: WINAPI makes the callee pop count times four bytes,
// so MaskBlt with 12 removes 48 bytes, and a count that differs from what the game pushes leaves
// the game's stack unbalanced after the call. Names must match the Qin_ exports the import table
// uses, and each name appears once, or the two expansions define or declare it twice.
#define QIN_GDI32_WITHOUT_EFFECT(X)                                                                           \
    X(GetCharABCWidthsA, 1, 4) X(GetCharWidthI, 1, 5) X(RemoveFontMemResourceEx, 1, 1)                       \
    X(RemoveFontResourceExA, 1, 3) X(GetBkColor, 0xFFFFFFFF, 1) X(GetTextColor, 0xFFFFFFFF, 1)               \
    X(GetNearestColor, 0xFFFFFFFF, 2) X(GetNearestPaletteIndex, 0xFFFFFFFF, 2)                               \
    X(GetGlyphOutlineA, 0xFFFFFFFF, 7) X(SetMapperFlags, 0xFFFFFFFF, 2) X(GetClipRgn, 0xFFFFFFFF, 2)         \
    X(GetEnhMetaFileDescriptionA, 0xFFFFFFFF, 3) X(GetEnhMetaFileDescriptionW, 0xFFFFFFFF, 3)                \
    X(GetEnhMetaFilePaletteEntries, 0xFFFFFFFF, 3) X(SetAbortProc, 0xFFFFFFFF, 2) X(AbortDoc, 0xFFFFFFFF, 1) \
    X(SetTextCharacterExtra, 0x80000000, 2)                                                                 \
    X(Arc, 0, 9) X(ArcTo, 0, 9) X(CloseEnhMetaFile, 0, 1) X(CloseMetaFile, 0, 1) X(CombineRgn, 0, 4)         \
    X(CopyEnhMetaFileA, 0, 2) X(CopyEnhMetaFileW, 0, 2) X(CopyMetaFileA, 0, 2) X(CopyMetaFileW, 0, 2)        \
    X(CreateDCA, 0, 4) X(CreateDCW, 0, 4) X(CreateDIBPatternBrushPt, 0, 2) X(CreateEllipticRgn, 0, 4)        \
    X(CreateEnhMetaFileA, 0, 4) X(CreateEnhMetaFileW, 0, 4) X(CreateHalftonePalette, 0, 1)                   \
    X(CreateHatchBrush, 0, 2) X(CreateICA, 0, 4) X(CreateICW, 0, 4) X(CreateMetaFileA, 0, 1)                 \
    X(CreateMetaFileW, 0, 1) X(CreatePatternBrush, 0, 1) X(CreatePolygonRgn, 0, 3)                           \
    X(CreateRectRgnIndirect, 0, 1) X(CreateRoundRectRgn, 0, 6) X(DPtoLP, 0, 3) X(DeleteEnhMetaFile, 0, 1)    \
    X(DeleteMetaFile, 0, 1) X(Ellipse, 0, 5) X(EndDoc, 0, 1) X(EndPage, 0, 1) X(EnumMetaFile, 0, 4)          \
    X(Escape, 0, 5) X(ExtCreatePen, 0, 5) X(ExtCreateRegion, 0, 3) X(ExtFloodFill, 0, 5)                     \
    X(ExtSelectClipRgn, 0, 3) X(FillRgn, 0, 3) X(FrameRgn, 0, 5) X(GetBkMode, 0, 1) X(GetBoundsRect, 0, 3)   \
    X(GetBrushOrgEx, 0, 2) X(GetCharWidth32A, 0, 4) X(GetCharWidthA, 0, 4) X(GetCharWidthW, 0, 4)            \
    X(GetCharacterPlacementA, 0, 6) X(GetCharacterPlacementW, 0, 6) X(GetClipBox, 0, 2)                      \
    X(GetDCOrgEx, 0, 2) X(GetEnhMetaFileBits, 0, 3) X(GetEnhMetaFileHeader, 0, 3)                            \
    X(GetFontUnicodeRanges, 0, 2) X(GetGlyphIndicesA, 0, 5) X(GetKerningPairsA, 0, 3)                        \
    X(GetMetaFileBitsEx, 0, 3) X(GetObjectType, 0, 1) X(GetOutlineTextMetricsA, 0, 3)                        \
    X(GetOutlineTextMetricsW, 0, 3) X(GetPaletteEntries, 0, 4) X(GetPolyFillMode, 0, 1)                      \
    X(GetRegionData, 0, 3) X(GetRgnBox, 0, 2) X(GetStretchBltMode, 0, 1) X(GetSystemPaletteEntries, 0, 4)    \
    X(GetSystemPaletteUse, 0, 1) X(GetViewportExtEx, 0, 2) X(GetViewportOrgEx, 0, 2)                         \
    X(GetWinMetaFileBits, 0, 5) X(GetWindowExtEx, 0, 2) X(GetWindowOrgEx, 0, 2) X(IntersectClipRect, 0, 5)  \
    X(LPtoDP, 0, 3) X(LineTo, 0, 3) X(MaskBlt, 0, 12) X(ModifyWorldTransform, 0, 3) X(OffsetClipRgn, 0, 3)  \
    X(OffsetRgn, 0, 3) X(OffsetViewportOrgEx, 0, 4) X(OffsetWindowOrgEx, 0, 4) X(PatBlt, 0, 6) X(Pie, 0, 9) \
    X(PlayEnhMetaFile, 0, 3) X(PlayMetaFile, 0, 2) X(PlayMetaFileRecord, 0, 4) X(PlgBlt, 0, 10)              \
    X(PolyBezierTo, 0, 3) X(PolyDraw, 0, 4) X(Polygon, 0, 3) X(Polyline, 0, 3) X(PolylineTo, 0, 3)           \
    X(PtInRegion, 0, 3) X(PtVisible, 0, 3) X(RealizePalette, 0, 1) X(RectInRegion, 0, 2)                     \
    X(RectVisible, 0, 2) X(Rectangle, 0, 5) X(RemoveFontResourceA, 0, 1) X(RemoveFontResourceExW, 0, 3)      \
    X(RemoveFontResourceW, 0, 1) X(RoundRect, 0, 7) X(ScaleViewportExtEx, 0, 6) X(ScaleWindowExtEx, 0, 6)   \
    X(SelectClipPath, 0, 2) X(SelectClipRgn, 0, 2) X(SelectPalette, 0, 3) X(SetArcDirection, 0, 2)          \
    X(SetColorAdjustment, 0, 2) X(SetDIBColorTable, 0, 4) X(SetDIBitsToDevice, 0, 12)                        \
    X(SetEnhMetaFileBits, 0, 2) X(SetGraphicsMode, 0, 2) X(SetMetaFileBitsEx, 0, 2)                          \
    X(SetPaletteEntries, 0, 4) X(SetPixelV, 0, 4) X(SetPolyFillMode, 0, 2) X(SetRectRgn, 0, 5)               \
    X(SetStretchBltMode, 0, 2) X(SetSystemPaletteUse, 0, 2) X(SetTextJustification, 0, 3)                    \
    X(SetViewportExtEx, 0, 4) X(SetViewportOrgEx, 0, 4) X(SetWinMetaFileBits, 0, 4)                          \
    X(SetWindowExtEx, 0, 4) X(SetWindowOrgEx, 0, 4) X(SetWorldTransform, 0, 2) X(StartDocA, 0, 2)            \
    X(StartDocW, 0, 2) X(StartPage, 0, 1) X(StretchBlt, 0, 11) X(TextOutA, 0, 5) X(TextOutW, 0, 5)

// Each argument is one 32-bit stack slot, which the callee removes.
#define QIN_GDI32_ARGUMENTS_1 DWORD
// The number after the underscore is the count an entry gives. Only the counts that appear in the
// list exist here; an entry with 8 arguments would paste to QIN_GDI32_ARGUMENTS_8, which is not
// defined, and fail to compile until a macro for it is added. Handles, pointers, colours and
// coordinates all arrive as plain DWORDs and are never read, so their real types don't matter.
#define QIN_GDI32_ARGUMENTS_2 DWORD, DWORD
#define QIN_GDI32_ARGUMENTS_3 DWORD, DWORD, DWORD
#define QIN_GDI32_ARGUMENTS_4 DWORD, DWORD, DWORD, DWORD
#define QIN_GDI32_ARGUMENTS_5 DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_GDI32_ARGUMENTS_6 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_GDI32_ARGUMENTS_7 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
// There is no 8 here because no entry in the list takes eight arguments.
#define QIN_GDI32_ARGUMENTS_9 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_GDI32_ARGUMENTS_10 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_GDI32_ARGUMENTS_11 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
// Twelve slots, for MaskBlt and SetDIBitsToDevice, the widest entries; they pop 48 bytes.
#define QIN_GDI32_ARGUMENTS_12 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD

// Declares each function so that other files can see the Qin_ names, with the same argument macro
// the definition in withoutEffect.cpp uses. The two expansions stay in step because both read the
// same list.
#define QIN_GDI32_DECLARE_WITHOUT_EFFECT(name, result, arguments) \
    DWORD WINAPI Qin_##name(QIN_GDI32_ARGUMENTS_##arguments);
// Both macros are undefined right after use, so the next expansion of the list can reuse the X
// parameter with another macro.
QIN_GDI32_WITHOUT_EFFECT(QIN_GDI32_DECLARE_WITHOUT_EFFECT)
#undef QIN_GDI32_DECLARE_WITHOUT_EFFECT
