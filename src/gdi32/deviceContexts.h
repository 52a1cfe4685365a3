// The table of device contexts behind every HDC: 128 slots, HDC =
// 0x97979797 + slot, slot 0 the permanent screen DC. A DC holds its
// selected objects and attributes, a stack of saved states, and, for the
// DC of a window, the host view it draws for. A handle that names no slot
// in use is refused by every function.
#pragma once

#include "common/wingdi.h"
#include "gdi32/gdiObjects.h"

#include <vector>

namespace host {
class View;
}

constexpr int QIN_MAX_DC = 128;
constexpr DWORD kFirstDCHandle = 0x97979797;

// What SaveDC copies and RestoreDC puts back. Every object here counts one
// hold on it.
struct Qin_DCState {
    GdiObject* font = nullptr;
    GdiObject* bitmap = nullptr;
    GdiObject* pen = nullptr;
    GdiObject* brush = nullptr;
    GdiObject* palette = nullptr;
    int mapMode = MM_TEXT;
    int backgroundMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    COLORREF backgroundColour = 0xFFFFFF;
    COLORREF textColour = 0;
    WORD textAlign = 0;
    LONG positionX = 0;
    LONG positionY = 0;
    SHORT brushOriginX = 0;
    SHORT brushOriginY = 0;
};

struct Qin_SavedDCState {
    DWORD number;
    Qin_DCState state;
};

struct Qin_DrawingContext {
    BYTE type = OBJ_DC;
    LONG refCount = 0;
    DWORD used = 0;
    DWORD nextSaveNumber = 1;
    DWORD permanent = 0;
    host::View* view = nullptr;
    Qin_DCState state;
    // Oldest first.
    std::vector<Qin_SavedDCState> saved;
};

// Whether a value lies in the range of DC handles (in use or not).
bool HDC_IsDCValue(const void* value);

// Whether a handle names a DC in use.
bool HDC_InUse(HDC hdc);
// The DC in use behind a handle, or null. The GDI lock must be held.
Qin_DrawingContext* DC_Get(HDC hdc);
HDC DC_Handle(const Qin_DrawingContext* dc);
// The bitmap selected into a DC, when it is a live bitmap.
struct GdiBitmap;
GdiBitmap* DC_Bitmap(Qin_DrawingContext* dc);

void HDC_DCInitialize();
void HDC_InitDC(int slot);
int HDC_GetUnusedDC();
HDC HDC_CreateHDC();
// The DC bound to a view: the one already bound, else a new one.
HDC HDC_GetHDCFromNSView(host::View* view);
host::View* HDC_GetNSViewFromHDC(HDC hdc);
// Frees the DC bound to a view that is going away.
void HDC_ForgetView(host::View* view);
// Selects a bitmap without touching any hold (the owner of the bitmap
// keeps it alive).
void HDC_SetBitmap(HDC hdc, HBITMAP bitmap);
HBITMAP HDC_GetBitmap(HDC hdc);
void HDC_AddRef(HDC hdc);
// The count before the release.
LONG HDC_Release(HDC hdc);
BOOL HDC_FreeDC(HDC hdc);
HDC HDC_GetScreenDC();
// Drops one hold on an object; deletes it when it was marked for deletion
// and that was its last hold. Returns the handle, or DeleteObject's result.
HGDIOBJ HDC_DisposeOfGDIObject(HGDIOBJ object);
void HDC_FreeDCState(Qin_DCState& state);
void HDC_CopyStateFrom(Qin_DCState& destination, const Qin_DCState& source);

HDC WINAPI Qin_CreateCompatibleDC(HDC hdc);
BOOL WINAPI Qin_DeleteDC(HDC hdc);
int WINAPI Qin_SaveDC(HDC hdc);
BOOL WINAPI Qin_RestoreDC(HDC hdc, int saved);
COLORREF WINAPI Qin_SetBkColor(HDC hdc, COLORREF colour);
COLORREF WINAPI Qin_SetTextColor(HDC hdc, COLORREF colour);
int WINAPI Qin_SetBkMode(HDC hdc, int mode);
int WINAPI Qin_SetROP2(HDC hdc, int mode);
int WINAPI Qin_GetROP2(HDC hdc);
int WINAPI Qin_SetMapMode(HDC hdc, int mode);
int WINAPI Qin_GetMapMode(HDC hdc);
UINT WINAPI Qin_SetTextAlign(HDC hdc, UINT align);
UINT WINAPI Qin_GetTextAlign(HDC hdc);
BOOL WINAPI Qin_MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL WINAPI Qin_GetCurrentPositionEx(HDC hdc, POINT* position);
BOOL WINAPI Qin_SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
int WINAPI Qin_ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
