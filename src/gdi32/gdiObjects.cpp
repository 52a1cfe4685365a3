// Pens, brushes, palettes, regions and the stock objects; the registry of
// live objects; SelectObject, DeleteObject and GetObject.
#include "gdi32/gdiObjects.h"

#include "common/fail.h"
#include "common/logging.h"
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <unordered_map>

namespace {

// The mutex is recursive because locked callers re-enter it. Gdi_StockObject reaches Gdi_Register
// through Gdi_New, and SelectObject reaches Qin_DeleteObject through Gdi_DropHold, each taking
// GdiLock again.
std::recursive_mutex& TheLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Maps handle values to their objects by raw pointer. An object is freed only in Gdi_Destroy,
// which erases its entry first.
std::unordered_map<std::uintptr_t, GdiObject*>& Registry()
{
    static std::unordered_map<std::uintptr_t, GdiObject*> registry;
    return registry;
}

// Handles count up in steps of 4 from here, below the DC handles
// (0x97979797 on); after the last one below them they start over, skipping
// those still in use.
constexpr std::uintptr_t kFirstObjectHandle = 0x00A00004;
// Both bounds differ by a multiple of 4, so this value is itself handed out before the count
// wraps.
constexpr std::uintptr_t kLastObjectHandle = 0x97000000;
// The next candidate value, read and advanced only inside Gdi_Register under the lock.
std::uintptr_t sNextHandle = kFirstObjectHandle;

// One slot per GetStockObject index, 0 to 19.
constexpr int kStockObjectCount = 20;
GdiObject* sStockObjects[kStockObjectCount];
// Set before any object is made, so a stock object that failed is not retried on later calls.
bool sStockObjectsInitialized = false;

// The first twenty colours of the system palette.
constexpr PALETTEENTRY kDefaultPalette[20] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
    {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
};

// What GetObject tells of every stock font.
LOGFONTW StockLogFont()
{
    // In a LOGFONT a negative height asks for character height rather than cell height, and weight
    // 400 is normal weight.
    LOGFONTW font{};
    font.lfHeight = -11;
    font.lfWeight = 400;
    font.lfCharSet = 238;
    const char* face = "Arial";
    // The face is widened one character at a time; the zeroed rest of lfFaceName terminates it.
    for (int i = 0; face[i]; ++i)
        font.lfFaceName[i] = WCHAR(face[i]);
    return font;
}

GdiObject* MakeStockObject(int index)
{
    // Every index without a case falls to default and gets a font: 10 to 14, 16 and 17.
    switch (index) {
    case WHITE_BRUSH: return Gdi_New<GdiBrush>(BS_SOLID, 0xFFFFFF, 0);
    case LTGRAY_BRUSH: return Gdi_New<GdiBrush>(BS_SOLID, 0xC0C0C0, 0);
    case GRAY_BRUSH: return Gdi_New<GdiBrush>(BS_SOLID, 0x808080, 0);
    case DKGRAY_BRUSH: return Gdi_New<GdiBrush>(BS_SOLID, 0x404040, 0);
    case BLACK_BRUSH: return Gdi_New<GdiBrush>(BS_SOLID, 0, 0);
    case NULL_BRUSH: return Gdi_New<GdiBrush>(BS_NULL, 0, 0);
    // Pen arguments are style, width, then colour; the stock pens have width 0.
    case WHITE_PEN: return Gdi_New<GdiPen>(PS_SOLID, 0, 0xFFFFFF);
    case BLACK_PEN: return Gdi_New<GdiPen>(PS_SOLID, 0, 0);
    case NULL_PEN: return Gdi_New<GdiPen>(PS_NULL, 0, 0);
    case kStockBitmap: {
        BITMAP single{0, 1, 1, 0, 1, 1, nullptr};
        // The bitmap is made through the public creation call and then looked up, so it is
        // registered like any other bitmap. It is 1x1 with one plane and one bit per pixel. A null
        // handle from a failed creation gives null here.
        return Gdi_Find(Qin_CreateBitmapIndirect(&single));
    }
    case DEFAULT_PALETTE: {
        GdiPalette* palette = Gdi_New<GdiPalette>();
        if (palette) {
            palette->version = 0x0300;
            palette->entries.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
        }
        return palette;
    }
    // These start as white and black, respectively.
    case DC_BRUSH: return Gdi_New<GdiBrush>(BS_SOLID, 0xFFFFFF, 0);
    case DC_PEN: return Gdi_New<GdiPen>(PS_SOLID, 0, 0);
    default: {
        GdiFont* font = Gdi_New<GdiFont>();
        if (font)
            font->logFont = StockLogFont();
        return font;
    }
    }
}

void MakeStockObjects()
{
    // Runs only under the lock that Gdi_StockObject takes.
    if (sStockObjectsInitialized)
        return;
    sStockObjectsInitialized = true;
    for (int index = 0; index < kStockObjectCount; ++index) {
        GdiObject* object = MakeStockObject(index);
        if (!object) {
            Qin_Log(QIN_LOG_ERROR, "Stock object %d could not be made", index);
            continue;
        }
        // The stock flag makes DeleteObject refuse the object and keeps Gdi_DropHold from deleting
        // it. The number stores index + 1, so 0 means not stock.
        object->stock = 1;
        object->stockObjectNum = BYTE(index + 1);
        sStockObjects[index] = object;
    }
}

// The DC state slot that holds objects of a kind; null for other kinds.
GdiObject** SlotFor(Qin_DCState& state, BYTE kind)
{
    // Regions and every other kind get null, so they cannot be selected or queried as current.
    switch (kind) {
    case OBJ_PEN: return &state.pen;
    case OBJ_BRUSH: return &state.brush;
    case OBJ_PAL: return &state.palette;
    case OBJ_FONT: return &state.font;
    case OBJ_BITMAP: return &state.bitmap;
    default: return nullptr;
    }
}

// GetObject's copy: the record's first bytes, as many as the buffer takes.
int CopyOut(const void* record, int recordSize, int size, LPVOID buffer)
{
    // A null buffer asks only for the size. Otherwise the copy is the smaller of the two sizes:
    // size 8 of a 16-byte record copies and returns 8, and size 0 or less returns 0.
    if (!buffer)
        return recordSize;
    int count = std::min(size, recordSize);
    if (count <= 0)
        return 0;
    std::memcpy(buffer, record, size_t(count));
    return count;
}

// GetObject of everything but fonts, for both character sets: bitmaps,
// pens, brushes and palettes describe themselves as Windows does.
int GetObjectCommon(GdiObject* object, int size, LPVOID buffer, const char* function)
{
    switch (object->type) {
    case OBJ_BITMAP: {
        auto* bitmap = static_cast<GdiBitmap*>(object);
        // A null buffer gets the size of a BITMAP, even for a DIB section.
        if (!buffer)
            return sizeof(BITMAP);
        if (size < int(sizeof(BITMAP)))
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "%s: %d bytes hold no BITMAP", function, size);
        // A DIB section fills a buffer large enough for a DIBSECTION; a smaller one gets only its
        // dsBm part.
        if (bitmap->dib) {
            if (size >= int(sizeof(DIBSECTION))) {
                std::memcpy(buffer, bitmap->dib.get(), sizeof(DIBSECTION));
                return sizeof(DIBSECTION);
            }
            std::memcpy(buffer, &bitmap->dib->dsBm, sizeof(BITMAP));
            return sizeof(BITMAP);
        }
        // A plain bitmap reports bmBits as null, as Windows does for device-dependent bitmaps.
        BITMAP plain = bitmap->bitmap;
        plain.bmBits = nullptr;
        std::memcpy(buffer, &plain, sizeof(BITMAP));
        return sizeof(BITMAP);
    }
    case OBJ_PEN: {
        auto* pen = static_cast<GdiPen*>(object);
        // LOGPEN holds the width in the x of a POINT, with y left at 0.
        LOGPEN record{pen->style, {pen->width, 0}, pen->colour};
        // A buffer that is too small fails instead of getting a partial copy, so CopyOut here
        // copies either the whole record or nothing.
        if (buffer && size < int(sizeof(record)))
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "%s: %d bytes hold no LOGPEN", function, size);
        return CopyOut(&record, sizeof(record), size, buffer);
    }
    case OBJ_BRUSH: {
        auto* brush = static_cast<GdiBrush*>(object);
        LOGBRUSH record{brush->style, brush->colour, brush->hatch};
        if (buffer && size < int(sizeof(record)))
            return Qin_Fail(0, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG, "%s: %d bytes hold no LOGBRUSH", function,
                            size);
        return CopyOut(&record, sizeof(record), size, buffer);
    }
    case OBJ_PAL: {
        // A palette describes itself as its entry count alone; for example, DEFAULT_PALETTE gives
        // 20.
        WORD count = WORD(static_cast<GdiPalette*>(object)->entries.size());
        return CopyOut(&count, sizeof(count), size, buffer);
    }
    default:
        Qin_Log(QIN_LOG_DEBUG, "%s not written for this GDI object type! Add it.", function);
        return 0;
    }
}

} // namespace

// The lock is taken for the scope of the object, and copying is deleted so it cannot be released
// twice.
GdiLock::GdiLock()
{
    TheLock().lock();
}

GdiLock::~GdiLock()
{
    TheLock().unlock();
}

GdiObject* Gdi_Find(HGDIOBJ handle)
{
    // Only existence is checked here; Gdi_Get also checks the kind.
    if (!handle)
        return nullptr;
    auto found = Registry().find(reinterpret_cast<std::uintptr_t>(handle));
    return found != Registry().end() ? found->second : nullptr;
}

bool Gdi_Register(GdiObject* object)
{
    // The lock is taken here too, so Gdi_New works whether or not its caller holds it.
    GdiLock lock;
    auto& registry = Registry();
    // A full registry is refused first, so the search loop below always finds a free value.
    constexpr std::size_t kHandleCount = (kLastObjectHandle - kFirstObjectHandle) / 4;
    if (registry.size() >= kHandleCount)
        return false;
    // Values still held by live objects are skipped after the count wraps. For example, if
    // 0x00A00004 is live, the next value given is 0x00A00008.
    while (registry.count(sNextHandle))
        sNextHandle = sNextHandle + 4 > kLastObjectHandle ? kFirstObjectHandle : sNextHandle + 4;
    std::uintptr_t value = sNextHandle;
    // The counter moves past the value just given, so a freed value is not given again until the
    // range wraps.
    sNextHandle = sNextHandle + 4 > kLastObjectHandle ? kFirstObjectHandle : sNextHandle + 4;
    if (!registry.emplace(value, object).second)
        return false;
    // The handle is kept on the object, so Handle() and Gdi_Destroy use the same value.
    object->handle = reinterpret_cast<HGDIOBJ>(value);
    return true;
}

void Gdi_Destroy(GdiObject* object)
{
    // The entry goes before the memory, so the freed pointer is never found again.
    Registry().erase(reinterpret_cast<std::uintptr_t>(object->Handle()));
    delete object;
}

void Gdi_Hold(GdiObject* object)
{
    if (object)
        ++object->selectCount;
}

void Gdi_DropHold(GdiObject* object)
{
    if (!object)
        return;
    // The count never goes below zero, even when holds are dropped more often than taken.
    if (object->selectCount > 0)
        --object->selectCount;
    // Qin_DeleteObject takes the recursive lock again, finds the count at zero and destroys the
    // object.
    if (!object->stock && object->deletePending && object->selectCount == 0)
        Qin_DeleteObject(object->Handle());
}

GdiObject* Gdi_StockObject(int index)
{
    // The range is checked before locking, so -1 or 20 returns null without making the stock
    // objects.
    if (index < 0 || index >= kStockObjectCount)
        return nullptr;
    GdiLock lock;
    MakeStockObjects();
    return sStockObjects[index];
}

// --- Creation ------------------------------------------------------------------

HGDIOBJ WINAPI Qin_GetStockObject(int index)
{
    GdiObject* object = Gdi_StockObject(index);
    if (!object)
        return Qin_Fail<HGDIOBJ>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "GetStockObject(%d): no such stock object", index);
    return object->Handle();
}

HPEN WINAPI Qin_CreatePen(int style, int width, COLORREF colour)
{
    // Style and width are stored as given, with no check.
    GdiPen* pen = Gdi_New<GdiPen>(UINT(style), LONG(width), colour);
    if (!pen)
        return Qin_Fail<HPEN>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreatePen: out of memory");
    return pen->Handle();
}

HPEN WINAPI Qin_CreatePenIndirect(const LOGPEN* pen)
{
    if (!pen)
        return Qin_Fail<HPEN>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreatePenIndirect without a LOGPEN");
    // Only lopnWidth.x is used; the y field is ignored.
    return Qin_CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH WINAPI Qin_CreateSolidBrush(COLORREF colour)
{
    GdiBrush* brush = Gdi_New<GdiBrush>(BS_SOLID, colour, 0);
    if (!brush)
        return Qin_Fail<HBRUSH>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreateSolidBrush: out of memory");
    return brush->Handle();
}

HBRUSH WINAPI Qin_CreateBrushIndirect(const LOGBRUSH* description)
{
    if (!description)
        return Qin_Fail<HBRUSH>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "CreateBrushIndirect without a LOGBRUSH");
    GdiBrush* brush = Gdi_New<GdiBrush>(description->lbStyle, description->lbColor, description->lbHatch);
    if (!brush)
        return Qin_Fail<HBRUSH>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreateBrushIndirect: out of memory");
    return brush->Handle();
}

HPALETTE WINAPI Qin_CreatePalette(const LOGPALETTE* description)
{
    if (!description)
        return Qin_Fail<HPALETTE>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                  "CreatePalette without a LOGPALETTE");
    GdiPalette* palette = Gdi_New<GdiPalette>();
    if (!palette)
        return Qin_Fail<HPALETTE>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreatePalette: out of memory");
    palette->version = description->palVersion;
    // palNumEntries entries are copied from the trailing array; 0 gives an empty palette.
    palette->entries.assign(description->palPalEntry, description->palPalEntry + description->palNumEntries);
    return palette->Handle();
}

HRGN WINAPI Qin_CreateRectRgn(int left, int top, int right, int bottom)
{
    GdiRegion* region = Gdi_New<GdiRegion>();
    if (!region)
        return Qin_Fail<HRGN>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CreateRectRgn: out of memory");
    // An empty or inverted rectangle gives an empty region; for example, (10, 10, 10, 20) adds no
    // rectangle.
    if (right > left && bottom > top)
        region->rects.push_back({left, top, right, bottom});
    return region->Handle();
}

// --- Selection and deletion --------------------------------------------------------

HGDIOBJ WINAPI Qin_SelectObject(HDC hdc, HGDIOBJ handle)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return Qin_Fail<HGDIOBJ>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "SelectObject(%p, %p): no such DC",
                                 hdc, handle);
    GdiObject* object = Gdi_Find(handle);
    if (!object)
        return Qin_Fail<HGDIOBJ>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                                 "SelectObject(%p, %p): no such object", hdc, handle);
    // Regions have no slot and answer HGDI_ERROR.
    if (object->type == OBJ_REGION)
        return HGDI_ERROR;
    GdiObject** slot = SlotFor(dc->state, object->type);
    // Other kinds without a slot return null and set no error.
    if (!slot)
        return nullptr;
    GdiObject* previous = *slot;
    // Reselecting the object already in the slot changes no hold counts. The new object is held
    // before the previous one is dropped.
    if (previous != object) {
        Gdi_Hold(object);
        *slot = object;
        // The previous object may go now: its handle is still the answer.
        Gdi_DropHold(previous);
    }
    // UnrealizeObject's reset applies to the next selection only, even when the brush is already
    // selected; the flag is then cleared.
    if (object->type == OBJ_BRUSH) {
        auto* brush = static_cast<GdiBrush*>(object);
        if (brush->originReset) {
            dc->state.brushOriginX = 0;
            dc->state.brushOriginY = 0;
            brush->originReset = false;
        }
    }
    return previous ? previous->Handle() : nullptr;
}

HGDIOBJ WINAPI Qin_GetCurrentObject(HDC hdc, UINT kind)
{
    GdiLock lock;
    Qin_DrawingContext* dc = DC_Get(hdc);
    if (!dc)
        return Qin_Fail<HGDIOBJ>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "GetCurrentObject(%p): no such DC",
                                 hdc);
    // Values above a byte are refused because SlotFor takes a BYTE; 0x101 would otherwise be read
    // as 1.
    if (kind > 0xFF)
        return nullptr;
    GdiObject** slot = SlotFor(dc->state, BYTE(kind));
    return slot && *slot ? (*slot)->Handle() : nullptr;
}

BOOL WINAPI Qin_DeleteObject(HGDIOBJ handle)
{
    if (!handle) {
        Qin_Log(QIN_LOG_WARNING, "Qin_DeleteObject called for hGDIObj equal NULL. Make sure that object was properly "
                                 "initialized.");
        return FALSE_;
    }
    // DC handles share DeleteObject and go to HDC_FreeDC before the GDI lock is taken here.
    if (HDC_IsDCValue(handle))
        return HDC_FreeDC(static_cast<HDC>(handle));
    GdiLock lock;
    GdiObject* object = Gdi_Find(handle);
    if (!object)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "DeleteObject(%p): no such object", handle);
    // Stock objects stay and answer FALSE.
    if (object->stock)
        return FALSE_;
    // Example: a pen selected into two DCs has count 2. DeleteObject only marks it, and it is
    // destroyed once both DCs have selected other pens.
    if (object->selectCount != 0) {
        object->deletePending = 1;
        return FALSE_;
    }
    Gdi_Destroy(object);
    return TRUE_;
}

BOOL WINAPI Qin_UnrealizeObject(HGDIOBJ handle)
{
    GdiLock lock;
    GdiObject* object = Gdi_Find(handle);
    if (!object)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "UnrealizeObject(%p): no such object", handle);
    if (object->type == OBJ_BRUSH) {
        // The next SelectObject of this brush resets the DC's brush origin.
        static_cast<GdiBrush*>(object)->originReset = true;
        return TRUE_;
    }
    // Palettes answer TRUE with nothing to do.
    if (object->type == OBJ_PAL)
        return TRUE_;
    Qin_Log(QIN_LOG_WARNING, "UnrealizeObject not written for this GDI object type! Handle it.");
    return FALSE_;
}

// --- Descriptions --------------------------------------------------------------------

namespace {

// GetObjectA and GetObjectW differ in how a font describes itself.
using FontDescription = int (*)(const LOGFONTW& font, int size, LPVOID buffer);

int GetObjectOf(HGDIOBJ handle, int size, LPVOID buffer, const char* function, FontDescription describeFont)
{
    // A null handle returns 0 without going through Qin_Fail, and before the lock is taken.
    if (!handle) {
        Qin_Log(QIN_LOG_WARNING, "Asked for NULL HGDIOBJ properties. Returning 0, but it's not ok.");
        return 0;
    }
    GdiLock lock;
    GdiObject* object = Gdi_Find(handle);
    if (!object)
        return Qin_Fail(0, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "%s(%p): no such object", function, handle);
    // Fonts go to the describer for the caller's character set; every other kind is handled the
    // same way for both.
    if (object->type == OBJ_FONT)
        return describeFont(static_cast<GdiFont*>(object)->logFont, size, buffer);
    return GetObjectCommon(object, size, buffer, function);
}

int NarrowFont(const LOGFONTW& wide, int size, LPVOID buffer)
{
    LOGFONTA narrow{};
    // LOGFONTA and LOGFONTW lay out every field before lfFaceName alike, so those bytes are copied
    // as they are. Code page 0 is the ANSI code page.
    std::memcpy(&narrow, &wide, offsetof(LOGFONTW, lfFaceName));
    Qin_WideCharToMultiByte(0, 0, wide.lfFaceName, LF_FACESIZE, narrow.lfFaceName, LF_FACESIZE, nullptr, nullptr);
    // The name is terminated even when the wide name fills all LF_FACESIZE characters.
    narrow.lfFaceName[LF_FACESIZE - 1] = '\0';
    return CopyOut(&narrow, sizeof(narrow), size, buffer);
}

int WideFont(const LOGFONTW& font, int size, LPVOID buffer)
{
    // The wide description is copied unchanged.
    return CopyOut(&font, sizeof(font), size, buffer);
}

} // namespace

int WINAPI Qin_GetObjectA(HGDIOBJ handle, int size, LPVOID buffer)
{
    // GetObjectA and GetObjectW differ only in the font describer passed here.
    return GetObjectOf(handle, size, buffer, "GetObjectA", NarrowFont);
}

int WINAPI Qin_GetObjectW(HGDIOBJ handle, int size, LPVOID buffer)
{
    return GetObjectOf(handle, size, buffer, "GetObjectW", WideFont);
}
