// GDI objects: pens, brushes, palettes, regions, fonts and bitmaps behind
// the handles the game holds, the twenty stock objects, and selection and
// deletion.
//
// A handle is a number the registry of live objects gives out once and
// never again, outside the range of DC handles; no handle is used before
// the registry has it under the expected kind. A freed, foreign or made-up
// value therefore finds nothing, even after a new object took the freed
// one's memory, and the function answers its failure value. Every GDI
// function runs under the one GDI lock (GdiLock), which guards the
// registry, the DC table and the objects.
//
// An object held by a DC (selected, or kept in a saved DC state) counts
// one hold per holder. DeleteObject of a held object only marks it; the
// last hold dropped then deletes it.
#pragma once

#include "common/wingdi.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

class GdiLock {
public:
    GdiLock();
    ~GdiLock();
    GdiLock(const GdiLock&) = delete;
    GdiLock& operator=(const GdiLock&) = delete;
};

struct GdiObject {
    explicit GdiObject(BYTE kind) : type(kind) {}
    virtual ~GdiObject() = default;
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;

    HGDIOBJ Handle() const { return handle; }

    BYTE type;                // OBJ_*
    BYTE stock = 0;           // never deleted
    BYTE deletePending = 0;   // DeleteObject came while the object was held
    BYTE stockObjectNum = 0;  // stock index + 1 for the twenty stock objects
    LONG selectCount = 0;     // holds by DCs and saved DC states
    HGDIOBJ handle = nullptr; // given by the registry
};

struct GdiPen final : GdiObject {
    static constexpr BYTE kType = OBJ_PEN;
    GdiPen(UINT s, LONG w, COLORREF c) : GdiObject(kType), style(s), width(w), colour(c) {}
    UINT style;
    LONG width;
    COLORREF colour;
};

struct GdiBrush final : GdiObject {
    static constexpr BYTE kType = OBJ_BRUSH;
    GdiBrush(UINT s, COLORREF c, ULONG_PTR h) : GdiObject(kType), style(s), colour(c), hatch(h) {}
    UINT style;
    COLORREF colour;
    ULONG_PTR hatch;
    // Set by UnrealizeObject: the next SelectObject resets the brush origin.
    bool originReset = false;
};

struct GdiPalette final : GdiObject {
    static constexpr BYTE kType = OBJ_PAL;
    GdiPalette() : GdiObject(kType) {}
    WORD version = 0;
    std::vector<PALETTEENTRY> entries;
};

struct GdiRegion final : GdiObject {
    static constexpr BYTE kType = OBJ_REGION;
    GdiRegion() : GdiObject(kType) {}
    std::vector<RECT> rects;
};

// A font: what the game asked for. The stock fonts carry no face, and the
// text functions treat them as no font at all.
struct GdiFont : GdiObject {
    static constexpr BYTE kType = OBJ_FONT;
    GdiFont() : GdiObject(kType) {}
    LOGFONTW logFont{};
};

// The live object behind a handle, of any kind; null for anything else.
// The GDI lock must be held.
GdiObject* Gdi_Find(HGDIOBJ handle);

template <typename T>
T* Gdi_Get(HGDIOBJ handle)
{
    GdiObject* object = Gdi_Find(handle);
    return object && object->type == T::kType ? static_cast<T*>(object) : nullptr;
}

// Lists a new object as live under a handle of its own; false when the
// registry cannot grow.
bool Gdi_Register(GdiObject* object);

// A new live object, or null when memory ran out.
template <typename T, typename... Arguments>
T* Gdi_New(Arguments&&... arguments)
{
    T* object = new (std::nothrow) T(std::forward<Arguments>(arguments)...);
    if (object && !Gdi_Register(object)) {
        delete object;
        return nullptr;
    }
    return object;
}

// Unlists and frees an object (DeleteObject's last step).
void Gdi_Destroy(GdiObject* object);

// One more hold on an object (null: nothing).
void Gdi_Hold(GdiObject* object);
// Drops one hold; a non-stock object marked for deletion goes with its
// last hold.
void Gdi_DropHold(GdiObject* object);

// The stock 1x1 monochrome bitmap, which has no Windows name.
constexpr int kStockBitmap = 9;

// The stock object of an index 0..19, made with the others on first use.
GdiObject* Gdi_StockObject(int index);

// Windows stores a COLORREF (0x00BBGGRR) in a pixel as blue, green, red:
// the 32-bit word 0x00RRGGBB. And back.
inline DWORD Gdi_PixelFromColour(COLORREF colour)
{
    return (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}
inline COLORREF Gdi_ColourFromPixel(DWORD pixel)
{
    return (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF);
}

HGDIOBJ WINAPI Qin_GetStockObject(int index);
HPEN WINAPI Qin_CreatePen(int style, int width, COLORREF colour);
HPEN WINAPI Qin_CreatePenIndirect(const LOGPEN* pen);
HBRUSH WINAPI Qin_CreateSolidBrush(COLORREF colour);
HBRUSH WINAPI Qin_CreateBrushIndirect(const LOGBRUSH* brush);
HPALETTE WINAPI Qin_CreatePalette(const LOGPALETTE* palette);
HRGN WINAPI Qin_CreateRectRgn(int left, int top, int right, int bottom);
HGDIOBJ WINAPI Qin_SelectObject(HDC hdc, HGDIOBJ object);
HGDIOBJ WINAPI Qin_GetCurrentObject(HDC hdc, UINT kind);
BOOL WINAPI Qin_DeleteObject(HGDIOBJ object);
BOOL WINAPI Qin_UnrealizeObject(HGDIOBJ object);
int WINAPI Qin_GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
int WINAPI Qin_GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
