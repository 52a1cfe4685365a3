// The DC table, the internal HDC_ functions other layers use, memory DCs,
// SaveDC/RestoreDC and the DC attributes.
#include "gdi32/deviceContexts.h"

#include "common/fail.h"
#include "common/logging.h"
#include "gdi32/bitmaps.h"

#include <cstdint>

namespace {

// Indexed by slot, where slot = handle − kFirstDCHandle; a slot's `used` flag decides whether its
// handle is live.
Qin_DrawingContext gDrawingContexts[QIN_MAX_DC];
bool gDrawingContextsInitialized = false;

// The slot a value names (in use or not), or -1.
int SlotOf(const void* value)
{
    // Only the low 32 bits are compared. The subtraction wraps, so a value below the first handle
    // gives a huge offset and fails the range test. For example, 0x97979799 gives slot 2, and
    // 0x97979796 gives 0xFFFFFFFF and so -1.
    std::uint32_t offset = std::uint32_t(reinterpret_cast<std::uintptr_t>(value)) - kFirstDCHandle;
    return value && offset < std::uint32_t(QIN_MAX_DC) ? int(offset) : -1;
}

HDC HandleOf(int slot)
{
    // The inverse of SlotOf: slot 0 gives 0x97979797.
    return reinterpret_cast<HDC>(std::uintptr_t(kFirstDCHandle + std::uint32_t(slot)));
}

// A free slot, or -1 with the log line.
int TakeUnusedSlot()
{
    int slot = HDC_GetUnusedDC();
    if (slot < 0)
        Qin_Log(QIN_LOG_ERROR, "Can't assign unused DC! Maximum number of resources reached!");
    return slot;
}

} // namespace

bool HDC_IsDCValue(const void* value)
{
    return SlotOf(value) >= 0;
}

bool HDC_InUse(HDC hdc)
{
    // Takes the lock because DC_Get requires it; the answer may be stale once the lock is
    // released.
    GdiLock lock;
    return DC_Get(hdc) != nullptr;
}

Qin_DrawingContext* DC_Get(HDC hdc)
{
    int slot = SlotOf(hdc);
    // A slot not in use answers null, so a handle to a freed DC is refused even though SlotOf
    // accepts it.
    if (slot < 0 || !gDrawingContexts[slot].used)
        return nullptr;
    return &gDrawingContexts[slot];
}

HDC DC_Handle(const Qin_DrawingContext* dc)
{
    // Pointer difference gives the slot, so `dc` must point into gDrawingContexts.
    return HandleOf(int(dc - gDrawingContexts));
}

GdiBitmap* DC_Bitmap(Qin_DrawingContext* dc)
{
    GdiObject* bitmap = dc->state.bitmap;
    // What a DC holds stays alive while it does.
    return bitmap && bitmap->type == OBJ_BITMAP ? static_cast<GdiBitmap*>(bitmap) : nullptr;
}

// --- The table -------------------------------------------------------------------

void HDC_DCInitialize()
{
    GdiLock lock;
    // Only the first call resets the table; later calls leave every DC as it is.
    if (gDrawingContextsInitialized)
        return;
    gDrawingContextsInitialized = true;
    for (Qin_DrawingContext& dc : gDrawingContexts)
        dc = Qin_DrawingContext{};
    HDC_InitDC(0);
    // Slot 0 is the screen DC. Marking it permanent makes HDC_FreeDC refuse it and HDC_ForgetView
    // skip it.
    gDrawingContexts[0].refCount = 1;
    gDrawingContexts[0].permanent = 1;
}

void HDC_InitDC(int slot)
{
    GdiLock lock;
    Qin_DrawingContext& dc = gDrawingContexts[slot];
    // Overwrites the slot without dropping any holds it had, so callers pass a free slot or one
    // being set up for the first time.
    dc = Qin_DrawingContext{};
    dc.used = 1;
    Qin_DCState& state = dc.state;
    state.font = Gdi_StockObject(SYSTEM_FONT);
    state.pen = Gdi_StockObject(BLACK_PEN);
    state.brush = Gdi_StockObject(WHITE_BRUSH);
    state.palette = Gdi_StockObject(DEFAULT_PALETTE);
    // One hold on each stock object, matching the drops HDC_FreeDCState makes when the DC goes.
    Gdi_Hold(state.font);
    Gdi_Hold(state.pen);
    Gdi_Hold(state.brush);
    Gdi_Hold(state.palette);
}

int HDC_GetUnusedDC()
{
    GdiLock lock;
    // Returns the lowest free slot. After initialization slot 0 is in use, so it is never handed
    // out.
    for (int slot = 0; slot < QIN_MAX_DC; ++slot)
        if (!gDrawingContexts[slot].used)
            return slot;
    return -1;
}

HDC HDC_CreateHDC()
{
    // Holding the lock across the search and HDC_InitDC stops two threads from taking the same
    // slot. Both calls take the lock again inside this one, so GdiLock is taken recursively.
    GdiLock lock;
    int slot = TakeUnusedSlot();
    if (slot < 0)
        return nullptr;
    HDC_InitDC(slot);
    return HandleOf(slot);
}

HDC HDC_GetHDCFromNSView(host::View* view)
{
    GdiLock lock;
    // Each view keeps a single DC, and a repeat call returns that same handle.
    for (int slot = 0; slot < QIN_MAX_DC; ++slot)
        if (gDrawingContexts[slot].used && gDrawingContexts[slot].view == view)
            return HandleOf(slot);
    int slot = TakeUnusedSlot();
    if (slot < 0)
        return nullptr;
    HDC_InitDC(slot);
    gDrawingContexts[slot].view = view;
    return HandleOf(slot);
}

host::View* HDC_GetNSViewFromHDC(HDC hdc)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    return dc ? dc->view : nullptr;
}

void HDC_ForgetView(host::View* view)
{
    if (!view)
        return;
    GdiLock lock;
    // Every non-permanent DC bound to the view is freed. The screen DC keeps its view pointer.
    for (int slot = 0; slot < QIN_MAX_DC; ++slot)
        if (gDrawingContexts[slot].used && gDrawingContexts[slot].view == view && !gDrawingContexts[slot].permanent)
            HDC_FreeDC(HandleOf(slot));
}

void HDC_SetBitmap(HDC hdc, HBITMAP bitmap)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return;
    GdiObject* object = Gdi_Get<GdiBitmap>(bitmap);
    GdiObject* previous = dc->state.bitmap;
    // Selecting the bitmap already selected returns early, so no second hold is taken.
    if (object == previous)
        return;
    // Held like a selected bitmap, so that freeing the DC, SaveDC and
    // RestoreDC count it right.
    Gdi_Hold(object);
    dc->state.bitmap = object;
    // Dropped only after the new bitmap is stored, so the DC never points at an object whose hold
    // has gone.
    Gdi_DropHold(previous);
}

HBITMAP HDC_GetBitmap(HDC hdc)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    return dc && dc->state.bitmap ? dc->state.bitmap->Handle() : nullptr;
}

void HDC_AddRef(HDC hdc)
{
    GdiLock lock;
    if (Qin_DrawingContext* dc = DC_Get(hdc))
        ++dc->refCount;
}

LONG HDC_Release(HDC hdc)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return 0;
    // Returns the count before the decrement. A count already at 0 is logged and still
    // decremented, reaching -1. No count ever frees the DC; only HDC_FreeDC does.
    LONG before = dc->refCount;
    if (before == 0)
        Qin_Log(QIN_LOG_WARNING, "RefCount on a drawing context == 0 before Release !");
    --dc->refCount;
    return before;
}

BOOL HDC_FreeDC(HDC hdc)
{
    // The null and range checks run before the lock is taken, because they touch no table state.
    if (!hdc) {
        Qin_Log(QIN_LOG_WARNING, "HDC_FreeDC called with NULL hdc");
        return FALSE_;
    }
    int slot = SlotOf(hdc);
    if (slot < 0) {
        Qin_Log(QIN_LOG_WARNING, "HDC_FreeDC called with hdc:%p and number:%d > QIN_MAX_DC", hdc,
                int(reinterpret_cast<std::uintptr_t>(hdc) - kFirstDCHandle));
        return FALSE_;
    }
    GdiLock lock;
    Qin_DrawingContext& dc = gDrawingContexts[slot];
    if (!dc.used)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "HDC_FreeDC(%p): the DC is not in use", hdc);
    // The screen DC answers FALSE without setting an error.
    if (dc.permanent)
        return FALSE_;
    dc.used = 0;
    // Saved states are freed newest first, then the current state, each dropping the holds it
    // counted.
    while (!dc.saved.empty()) {
        HDC_FreeDCState(dc.saved.back().state);
        dc.saved.pop_back();
    }
    HDC_FreeDCState(dc.state);
    dc.view = nullptr;
    dc.refCount = 0;
    return TRUE_;
}

HDC HDC_GetScreenDC()
{
    return HandleOf(0);
}

HGDIOBJ HDC_DisposeOfGDIObject(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    GdiLock lock;
    GdiObject* object = Gdi_Find(handle);
    if (!object)
        return nullptr;
    // A selectCount already at 0 stays at 0 rather than wrapping.
    if (object->selectCount > 0)
        --object->selectCount;
    if (!object->stock && object->deletePending && object->selectCount == 0)
        return reinterpret_cast<HGDIOBJ>(std::uintptr_t(Qin_DeleteObject(handle)));
    return handle;
}

void HDC_FreeDCState(Qin_DCState& state)
{
    // Each field is cleared before its hold is dropped, so the state never points at a released
    // object.
    for (GdiObject** object : {&state.font, &state.bitmap, &state.pen, &state.brush, &state.palette}) {
        GdiObject* held = *object;
        *object = nullptr;
        Gdi_DropHold(held);
    }
}

void HDC_CopyStateFrom(Qin_DCState& destination, const Qin_DCState& source)
{
    // Holds first: an object in both must not go in between.
    for (GdiObject* object : {source.font, source.bitmap, source.pen, source.brush, source.palette})
        Gdi_Hold(object);
    HDC_FreeDCState(destination);
    // Copies attributes and pointers alike; the holds taken above now belong to the destination.
    destination = source;
}

// --- Memory DCs and saved states ------------------------------------------------------

HDC WINAPI Qin_CreateCompatibleDC(HDC hdc)
{
    GdiLock lock;
    // A null hdc is allowed and means the new DC is made from none.
    if (hdc && !DC_Get(hdc))
        return Qin_Fail<HDC>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "CreateCompatibleDC(%p): no such DC", hdc);
    int slot = TakeUnusedSlot();
    if (slot < 0)
        return Qin_Fail<HDC>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_DEBUG, "CreateCompatibleDC: every DC is in use");
    HDC_InitDC(slot);
    Qin_DrawingContext& dc = gDrawingContexts[slot];
    dc.type = OBJ_MEMDC;
    // A DC made from another starts without a bitmap; one made from none
    // gets the one-pixel monochrome bitmap.
    if (!hdc) {
        dc.state.bitmap = Gdi_StockObject(kStockBitmap);
        Gdi_Hold(dc.state.bitmap);
    }
    return HandleOf(slot);
}

BOOL WINAPI Qin_DeleteDC(HDC hdc)
{
    return HDC_FreeDC(hdc);
}

int WINAPI Qin_SaveDC(HDC hdc)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SaveDC(%p): no such DC", hdc);
    // Save numbers start at 1 and rise per DC, and are never reused even after RestoreDC pops
    // entries. The empty state means HDC_CopyStateFrom drops nothing from it.
    Qin_SavedDCState saved{dc->nextSaveNumber++, {}};
    HDC_CopyStateFrom(saved.state, dc->state);
    dc->saved.push_back(saved);
    return int(saved.number);
}

BOOL WINAPI Qin_RestoreDC(HDC hdc, int saved)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    // 0 names no saved state.
    if (!dc || saved == 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "RestoreDC(%p, %d): no such DC or state", hdc,
                        saved);
    // The target's place in the stack, counted from the oldest.
    std::int64_t target = -1;
    std::int64_t count = std::int64_t(dc->saved.size());
    // A negative value counts back from the newest entry. With 3 saved, -1 gives index 2, -3 gives
    // 0, and -4 fails.
    if (saved < 0) {
        if (-std::int64_t(saved) <= count)
            target = count + saved;
    } else {
        // A positive value matches a save number. Numbers only increase, so at most one entry
        // matches.
        for (std::int64_t i = 0; i < count; ++i)
            if (dc->saved[size_t(i)].number == DWORD(saved))
                target = i;
    }
    if (target < 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "RestoreDC(%p, %d): no such saved state", hdc,
                        saved);
    // Copies the target into the current state first, then pops the target and every newer entry.
    // With 3 saved and target 1, entries 2 and 1 go and one remains.
    HDC_CopyStateFrom(dc->state, dc->saved[size_t(target)].state);
    while (std::int64_t(dc->saved.size()) > target) {
        HDC_FreeDCState(dc->saved.back().state);
        dc->saved.pop_back();
    }
    return TRUE_;
}

// --- Attributes ----------------------------------------------------------------------------

namespace {

// Runs `work` on the DC in use behind `hdc`, under the GDI lock; a handle
// that names none fails with `failure`.
template <typename Result, typename Work>
Result OnDC(HDC hdc, Result failure, const char* function, Work work)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return Qin_Fail(failure, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "%s(%p): no such DC", function, hdc);
    // The work runs while the lock is still held, so the state cannot change under it.
    return work(dc->state);
}

// Stores a new value and answers the old one.
template <typename Field, typename Value>
Field Exchange(Field& field, Value value)
{
    Field previous = field;
    // Field(value) converts to the field's type, so SetTextAlign's UINT is cut to a WORD: 0x10018
    // is stored as 0x0018.
    field = Field(value);
    return previous;
}

} // namespace

COLORREF WINAPI Qin_SetBkColor(HDC hdc, COLORREF colour)
{
    return OnDC(hdc, CLR_INVALID, "SetBkColor",
                [&](Qin_DCState& state) { return Exchange(state.backgroundColour, colour); });
}

COLORREF WINAPI Qin_SetTextColor(HDC hdc, COLORREF colour)
{
    // Checked before the handle, so a bad colour on a bad handle fails with
    // ERROR_INVALID_PARAMETER.
    if (colour > 0xFFFFFF)
        return Qin_Fail(CLR_INVALID, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetTextColor(%p, 0x%x): no such colour",
                        hdc, colour);
    return OnDC(hdc, CLR_INVALID, "SetTextColor",
                [&](Qin_DCState& state) { return Exchange(state.textColour, colour); });
}

int WINAPI Qin_SetBkMode(HDC hdc, int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetBkMode(%p, %d): no such mode", hdc, mode);
    return OnDC(hdc, 0, "SetBkMode", [&](Qin_DCState& state) { return Exchange(state.backgroundMode, mode); });
}

int WINAPI Qin_SetROP2(HDC hdc, int mode)
{
    // Only the 16 binary raster operations R2_BLACK (1) to R2_WHITE (16) are accepted.
    if (mode < 1 || mode > 16)
        return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetROP2(%p, %d): no such mode", hdc, mode);
    return OnDC(hdc, 0, "SetROP2", [&](Qin_DCState& state) { return Exchange(state.rop2, mode); });
}

int WINAPI Qin_GetROP2(HDC hdc)
{
    return OnDC(hdc, 0, "GetROP2", [](Qin_DCState& state) { return state.rop2; });
}

int WINAPI Qin_SetMapMode(HDC hdc, int mode)
{
    // Any mode is stored unchecked.
    return OnDC(hdc, 0, "SetMapMode", [&](Qin_DCState& state) { return Exchange(state.mapMode, mode); });
}

int WINAPI Qin_GetMapMode(HDC hdc)
{
    return OnDC(hdc, 0, "GetMapMode", [](Qin_DCState& state) { return state.mapMode; });
}

UINT WINAPI Qin_SetTextAlign(HDC hdc, UINT align)
{
    return OnDC(hdc, UINT(GDI_ERROR), "SetTextAlign",
                [&](Qin_DCState& state) { return UINT(Exchange(state.textAlign, align)); });
}

UINT WINAPI Qin_GetTextAlign(HDC hdc)
{
    return OnDC(hdc, UINT(GDI_ERROR), "GetTextAlign", [](Qin_DCState& state) { return UINT(state.textAlign); });
}

BOOL WINAPI Qin_MoveToEx(HDC hdc, int x, int y, POINT* old)
{
    return OnDC(hdc, FALSE_, "MoveToEx", [&](Qin_DCState& state) {
        // The old position is written before the new one is stored.
        if (old)
            *old = {state.positionX, state.positionY};
        state.positionX = x;
        state.positionY = y;
        return TRUE_;
    });
}

BOOL WINAPI Qin_GetCurrentPositionEx(HDC hdc, POINT* position)
{
    if (!position)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetCurrentPositionEx(%p) without a POINT",
                        hdc);
    return OnDC(hdc, FALSE_, "GetCurrentPositionEx", [&](Qin_DCState& state) {
        *position = {state.positionX, state.positionY};
        return TRUE_;
    });
}

BOOL WINAPI Qin_SetBrushOrgEx(HDC hdc, int x, int y, POINT* old)
{
    return OnDC(hdc, FALSE_, "SetBrushOrgEx", [&](Qin_DCState& state) {
        if (old)
            *old = {state.brushOriginX, state.brushOriginY};
        // Cut to SHORT: 70000 is stored as 4464.
        state.brushOriginX = SHORT(x);
        state.brushOriginY = SHORT(y);
        return TRUE_;
    });
}

int WINAPI Qin_ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom)
{
    // Only logs the call; the DC's clipping is unchanged and 0 is returned.
    Qin_Log(QIN_LOG_DEBUG,
            "ExcludeClipRect( hdc = 0x%x, nLeftRect = %d, nTopRect = %d, nRightRect = %d, nBottomRect = %d )",
            unsigned(reinterpret_cast<std::uintptr_t>(hdc)), left, top, right, bottom);
    return 0;
}
