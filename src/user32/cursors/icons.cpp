// user32's icons, cursors and images: LoadImage and the functions over it,
// icon records from resources, SetCursor and its companions. Resources
// and files are outside input: every header, table and row is read within
// the resource's size or the file's length.
#include "user32/cursors/icons.h"

#include "common/comobject.h"
#include "common/fail.h"
#include "common/logging.h"
#include "common/windisplay.h"
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/gdiObjects.h"
#include "kernel32/loader/resources.h"
#include "kernel32/strings/strings.h"
#include "user32/applicationServices.h"
#include "user32/cursors/cursorFiles.h"
#include "user32/cursors/iconRecord.h"
#include "user32/display/display.h"
#include "user32/input/cursorDisplay.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Resource type numbers passed to FindResource. Group entries point by id at RT_CURSOR or RT_ICON
// images.
constexpr WORD RT_CURSOR = 1;
constexpr WORD RT_BITMAP = 2;
constexpr WORD RT_ICON = 3;
constexpr WORD RT_GROUP_CURSOR = 12;
constexpr WORD RT_GROUP_ICON = 14;
// Stored in a record's hotspot fields for icons; IconRecord_Picture turns it into the image's
// centre.
constexpr std::int16_t kIconHotSpot = std::int16_t(0xBCBC);
// The only version that Qin_CreateIconFromResourceEx accepts, and both image loaders pass it.
constexpr DWORD kResourceVersion3 = 0x30000;

// Turns an integer id into a resource name pointer, as MAKEINTRESOURCE does.
LPCWSTR IntResource(WORD id)
{
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}

// Pointer values up to 0xFFFF are taken as ids, not strings.
bool IsIntResource(const void* name)
{
    return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF;
}

// A resource's bytes and size; freed with Release.
struct ResourceBytes {
    const BYTE* data = nullptr;
    DWORD size = 0;
    HGLOBAL loaded = nullptr;
    // Clears loaded, so a second call does nothing. data and size are left in place and must not
    // be read afterwards.
    void Release()
    {
        if (loaded)
            Qin_FreeResource(loaded);
        loaded = nullptr;
    }
};

// Returns true only when the locked pointer is non-null. size is the resource's own size, and
// later reads stay within it.
bool LoadResourceBytes(HINSTANCE instance, LPCWSTR name, WORD type, ResourceBytes* bytes)
{
    HRSRC resource = Qin_FindResourceW(instance, name, IntResource(type));
    if (!resource)
        return false;
    bytes->loaded = Qin_LoadResource(instance, resource);
    bytes->data = static_cast<const BYTE*>(Qin_LockResource(bytes->loaded));
    bytes->size = Qin_SizeofResource(instance, resource);
    return bytes->data != nullptr;
}

std::uint16_t Read16(const BYTE* at)
{
    return std::uint16_t(at[0] | at[1] << 8);
}
std::uint32_t Read32(const BYTE* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// A cursor or icon group: a 6-byte header and its count of 14-byte
// entries, all inside the resource. Answers the count; 0 (nothing kept)
// for a missing, empty or short group.
std::uint32_t LoadGroup(HINSTANCE instance, LPCWSTR name, WORD type, ResourceBytes* group)
{
    if (!LoadResourceBytes(instance, name, type, group))
        return 0;
    // The count is at offset 4. For example, three entries need at least 6 + 42 = 48 bytes.
    std::uint32_t count = group->size >= 6 ? Read16(group->data + 4) : 0;
    if (count == 0 || group->size < 6 + 14ull * count) {
        Qin_Log(QIN_LOG_WARNING, "LoadImage: a group of %u entries in %u bytes", count, group->size);
        group->Release();
        return 0;
    }
    return count;
}

// A DIB's header and colour table read within `size` bytes, turned into a
// BITMAPINFO of a 40-byte header (core headers converted) for SetDIBits.
struct DibView {
    LONG width = 0;
    LONG height = 0;
    WORD bits = 0;
    DWORD compression = BI_RGB;
    DWORD headerSize = 0;
    std::uint32_t consumed = 0; // header, masks and table in the source
    // A 40-byte header followed by the masks or the colour table, plus 4 spare bytes, in the form
    // SetDIBits takes.
    std::vector<BYTE> info;

    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(info.data()); }
    // Row bytes padded to 4: width 10 at 24 bits gives (240 + 31) / 32 * 4 = 32.
    std::uint64_t Stride() const { return std::uint64_t((std::int64_t(width) * bits + 31) / 32 * 4); }
    RGBQUAD* Colours() { return reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER)); }
};

// A 12-byte core header gives 16-bit width and height and 3-byte table entries. Longer headers
// have their first 40 bytes copied. Either way the result holds a 40-byte header with 4-byte table
// entries and biClrUsed set to the number of entries kept.
bool ReadDib(const BYTE* data, std::uint32_t size, DibView* view)
{
    if (size < 4)
        return false;
    std::uint32_t headerSize = Read32(data);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    std::uint32_t entries = 0, entryBytes = 4, masks = 0;
    if (headerSize == sizeof(BITMAPCOREHEADER) && size >= headerSize) {
        header.biWidth = Read16(data + 4);
        // Core sizes are read unsigned, so a core image is never top-down.
        header.biHeight = Read16(data + 6);
        header.biPlanes = Read16(data + 8);
        header.biBitCount = Read16(data + 10);
        entryBytes = 3;
    } else if (headerSize >= sizeof(BITMAPINFOHEADER) && headerSize <= size) {
        std::memcpy(&header, data, sizeof header);
        header.biSize = sizeof(BITMAPINFOHEADER);
        // A deeper image may carry a table too, which its pixels skip.
        entries = header.biClrUsed > 256 ? 256 : header.biClrUsed;
        // A 40-byte header keeps its three masks after it.
        if (header.biCompression == BI_BITFIELDS && headerSize == sizeof(BITMAPINFOHEADER))
            masks = 12;
    } else {
        return false;
    }
    // Refuses depths above 32, width 0 or below and height 0; a negative height, meaning top-down,
    // passes.
    if (header.biBitCount > 32 || header.biWidth <= 0 || header.biHeight == 0)
        return false;
    // An indexed image's table holds no more entries than its pixels can
    // name, whatever biClrUsed says.
    if (header.biBitCount <= 8)
        entries = Dib_PaletteEntries({headerSize, header.biWidth, header.biHeight, header.biPlanes,
                                      header.biBitCount, header.biCompression, header.biClrUsed});
    // For example, a 40-byte header at 8 bits with 256 entries consumes 40 + 1024 = 1064 bytes,
    // and a core header at 4 bits with 16 entries consumes 12 + 48 = 60.
    std::uint64_t consumed = std::uint64_t(headerSize) + masks + std::uint64_t(entries) * entryBytes;
    if (consumed > size)
        return false;
    header.biClrUsed = entries;
    view->width = header.biWidth;
    view->height = header.biHeight;
    view->bits = header.biBitCount;
    view->compression = header.biCompression;
    view->headerSize = headerSize;
    view->consumed = std::uint32_t(consumed);
    // Leaves room for the larger of masks and table, plus 4 bytes, so even an image with neither
    // has one zeroed entry.
    view->info.assign(sizeof(BITMAPINFOHEADER) + std::max<std::uint32_t>(masks, 4 * entries) + 4, 0);
    std::memcpy(view->info.data(), &header, sizeof header);
    BYTE* table = view->info.data() + sizeof(BITMAPINFOHEADER);
    const BYTE* source = data + headerSize;
    if (masks) {
        std::memcpy(table, source, masks);
    } else {
        // Only three bytes of each entry are copied, so the reserved byte stays zero for both 3-
        // and 4-byte sources.
        for (std::uint32_t i = 0; i < entries; ++i)
            std::memcpy(table + 4 * i, source + entryBytes * i, 3);
    }
    return true;
}

// A 1-bit image whose two colours are black, then white.
bool BlackThenWhite(DibView& view)
{
    // The table must hold at least two entries before they are compared.
    if (view.bits != 1 || view.info.size() < sizeof(BITMAPINFOHEADER) + 8)
        return false;
    const RGBQUAD* colours = view.Colours();
    return !colours[0].rgbRed && !colours[0].rgbGreen && !colours[0].rgbBlue && colours[1].rgbRed == 255 &&
           colours[1].rgbGreen == 255 && colours[1].rgbBlue == 255;
}

// Cursors and icons shared by every caller: DestroyCursor leaves them.
std::mutex sSharedLock;
// A resource cursor already built, keyed by instance, name or id, and requested size. Every
// matching request gets the same record.
struct CursorCacheEntry {
    std::u16string name; // empty: an integer identifier
    WORD id;
    HINSTANCE instance;
    int width;
    int height;
    HICON record;
};
// Only appended to in this file; nothing here removes an entry.
std::vector<CursorCacheEntry> gCursorCache;
// Indexed by the integer value of host::StandardCursor, each filled on its first request.
Qin_Cursor* sStandardCursors[6] = {};

// Standard cursors and cached records belong to every caller, so DestroyCursor must leave them
// alive.
bool IsShared(const void* handle)
{
    std::lock_guard<std::mutex> guard(sSharedLock);
    for (Qin_Cursor* standard : sStandardCursors)
        if (standard && standard == handle)
            return true;
    for (const CursorCacheEntry& entry : gCursorCache)
        if (entry.record == handle)
            return true;
    return false;
}

// Creates the cursor under sSharedLock, so two threads asking at once share a single object.
Qin_Cursor* StandardCursor(host::StandardCursor shape)
{
    std::lock_guard<std::mutex> guard(sSharedLock);
    Qin_Cursor*& cursor = sStandardCursors[int(shape)];
    if (!cursor)
        cursor = new Qin_Cursor(shape);
    return cursor;
}

struct StandardName {
    WORD id;
    const char* name;
    bool own;
    host::StandardCursor shape;
};
// Entries marked false have no host shape of their own and fall back to the arrow.
const StandardName kStandardCursors[] = {
    {32512, "IDC_ARROW", true, host::StandardCursor::Arrow},
    {32513, "IDC_IBEAM", true, host::StandardCursor::IBeam},
    {32514, "IDC_WAIT", false, host::StandardCursor::Arrow},
    {32515, "IDC_CROSS", true, host::StandardCursor::Crosshair},
    {32516, "IDC_UPARROW", false, host::StandardCursor::Arrow},
    {32640, "IDC_SIZE", false, host::StandardCursor::Arrow},
    {32641, "IDC_ICON", false, host::StandardCursor::Arrow},
    {32642, "IDC_SIZENWSE", false, host::StandardCursor::Arrow},
    {32643, "IDC_SIZENESW", false, host::StandardCursor::Arrow},
    {32644, "IDC_SIZEWE", true, host::StandardCursor::ResizeLeftRight},
    {32645, "IDC_SIZENS", true, host::StandardCursor::ResizeUpDown},
    {32646, "IDC_SIZEALL", false, host::StandardCursor::Arrow},
    {32648, "IDC_NO", false, host::StandardCursor::Arrow},
    {32649, "IDC_HAND", true, host::StandardCursor::PointingHand},
    {32650, "IDC_APPSTARTING", false, host::StandardCursor::Arrow},
    {32651, "IDC_HELP", false, host::StandardCursor::Arrow},
};

// String names and unknown ids also get the shared arrow. Only the log message differs between the
// two fallback cases.
HCURSOR LoadStandardCursor(LPCSTR name)
{
    const StandardName* found = nullptr;
    for (const StandardName& standard : kStandardCursors)
        if (IsIntResource(name) && standard.id == reinterpret_cast<std::uintptr_t>(name))
            found = &standard;
    const char* text = found ? found->name : "(unknown standard value)";
    Qin_Log(QIN_LOG_DEBUG, "Looking for standard cursor: %s", text);
    if (!found || !found->own)
        Qin_Log(QIN_LOG_DEBUG,
                "No Mac standard cursor for %s, loading arrow cursor instead, make custom cursor for this.", text);
    return StandardCursor(found ? found->shape : host::StandardCursor::Arrow);
}

// With LR_DEFAULTSIZE, zero sizes come from the system cursor metrics. A cursor loaded from a file
// is new and uncached each time. A resource cursor is looked up in the cache by instance, size,
// name and id before any resource is read.
HCURSOR LoadCursorImage(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags)
{
    if (flags & LR_DEFAULTSIZE) {
        if (!cx)
            cx = Qin_GetSystemMetrics(SM_CXCURSOR);
        if (!cy)
            cy = Qin_GetSystemMetrics(SM_CYCURSOR);
    }
    if (flags & LR_LOADFROMFILE) {
        std::string path = CodePage_WideToAnsi(name);
        auto* cursor = new Qin_Cursor;
        // operator new is noexcept and answers null when memory runs out.
        if (!cursor)
            return nullptr;
        if (cursor->LoadFromFile(path.c_str(), cx, cy) != 1) {
            delete cursor;
            return nullptr;
        }
        return cursor;
    }
    bool byId = IsIntResource(name);
    std::u16string text = byId ? std::u16string() : std::u16string(name);
    WORD id = byId ? WORD(reinterpret_cast<std::uintptr_t>(name)) : 0;
    {
        std::lock_guard<std::mutex> guard(sSharedLock);
        for (const CursorCacheEntry& entry : gCursorCache)
            if (entry.instance == instance && entry.width == cx && entry.height == cy && entry.name == text &&
                entry.id == id)
                return entry.record;
    }
    if (!instance)
        Qin_Log(QIN_LOG_DEBUG, "Loading cursors doesn't support loading default system icons yet");
    ResourceBytes group;
    std::uint32_t count = LoadGroup(instance, name, RT_GROUP_CURSOR, &group);
    if (!count)
        return nullptr;
    // Entries: width, height (both images), planes, bit count, bytes, id.
    int chosen = -1, bestWidth = 0, bestHeight = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const BYTE* entry = group.data + 6 + 14 * i;
        int width = Read16(entry), height = Read16(entry + 2), bits = Read16(entry + 6);
        // First pass: the largest 1-bit entry that fits within cx by 2 * cy, where the height
        // counts both images. A candidate must beat the best so far in both width and height. For
        // example, with cx = cy = 32 and 1-bit entries 16x32 and 32x64, the second wins.
        if (width <= cx && height <= 2 * cy && bits == 1 && width > bestWidth && height > bestHeight) {
            chosen = int(i);
            bestWidth = width;
            bestHeight = height;
        }
    }
    if (chosen < 0) {
        int limitWidth = 255, limitHeight = 255;
        for (std::uint32_t i = 0; i < count; ++i) {
            const BYTE* entry = group.data + 6 + 14 * i;
            int width = Read16(entry), height = Read16(entry + 2), bits = Read16(entry + 6);
            bool below = width < limitWidth && height < limitHeight;
            // Second pass, when nothing fits: the first entry is taken, then any later 1-bit entry
            // smaller in both sizes replaces it. For example, with 1-bit entries 64x128 and 48x96
            // and cx 32, the 48x96 entry is chosen.
            if ((below && (bits == 1 || chosen < 0)) || (!below && chosen < 0)) {
                chosen = int(i);
                limitWidth = width;
                limitHeight = height;
            }
        }
    }
    // The image id is at byte 12 of the chosen 14-byte entry.
    WORD imageId = chosen >= 0 ? Read16(group.data + 6 + 14 * chosen + 12) : 0;
    group.Release();
    if (chosen < 0)
        return nullptr;
    ResourceBytes image;
    if (!LoadResourceBytes(instance, IntResource(imageId), RT_CURSOR, &image))
        return nullptr;
    HICON record = Qin_CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size, FALSE_, kResourceVersion3,
                                                cx, cy, 0);
    image.Release();
    std::lock_guard<std::mutex> guard(sSharedLock);
    // Cached under the request's own key and sizes, so the next identical request returns this
    // record.
    gCursorCache.push_back({text, id, instance, cx, cy, record});
    return record;
}

// Not cached: every call creates a new record. Sizes of 0 in an entry mean 256.
HICON LoadIconImage(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags)
{
    if (flags & LR_DEFAULTSIZE) {
        if (!cx)
            cx = Qin_GetSystemMetrics(SM_CXICON);
        if (!cy)
            cy = Qin_GetSystemMetrics(SM_CYICON);
    }
    if (flags & LR_LOADFROMFILE)
        Qin_Log(QIN_LOG_DEBUG, "Loading icons doesn't support loading from file yet");
    if (!instance)
        Qin_Log(QIN_LOG_DEBUG, "Loading icons doesn't support loading default system icons yet");
    ResourceBytes group;
    std::uint32_t count = LoadGroup(instance, name, RT_GROUP_ICON, &group);
    if (!count)
        return nullptr;
    // The nearest size; then the colour depth nearest 256 colours.
    int chosen = 0;
    long bestDistance = 0, bestColours = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const BYTE* entry = group.data + 6 + 14 * i;
        long width = entry[0] ? entry[0] : 256, height = entry[1] ? entry[1] : 256;
        // % 32 keeps the shift within the width of long.
        unsigned bits = Read16(entry + 6) % 32;
        long distance = std::labs(cx - width) + std::labs(cy - height);
        long colours = std::labs(256 - (1L << bits));
        // Nearest size by |cx - width| + |cy - height|, with ties broken by the colour count
        // nearest 256. For example, with cx = cy = 32 and 32x32 entries at 4 and 8 bits, both
        // distances are 0 and the colour gaps are 240 and 0, so the 8-bit entry wins.
        if (i == 0 || distance < bestDistance || (distance == bestDistance && colours < bestColours)) {
            chosen = int(i);
            bestDistance = distance;
            bestColours = colours;
        }
    }
    WORD imageId = Read16(group.data + 6 + 14 * chosen + 12);
    group.Release();
    if (flags & LR_SHARED)
        Qin_Log(QIN_LOG_DEBUG, "Loading icons doesn't support shared icons yet. New icon will be created every time "
                               "it's needed.");
    ResourceBytes image;
    if (!LoadResourceBytes(instance, IntResource(imageId), RT_ICON, &image))
        return nullptr;
    HICON record =
        Qin_CreateIconFromResourceEx(const_cast<BYTE*>(image.data), image.size, TRUE_, kResourceVersion3, cx, cy, 0);
    image.Release();
    return record;
}

// A bitmap from a DIB (its header first) of `size` bytes; `pixelOffset`,
// when inside the bytes, is where the pixels start (a file's bfOffBits).
HBITMAP BitmapFromDib(const BYTE* data, std::uint32_t size, std::uint32_t pixelOffset, int cx, int cy)
{
    DibView view;
    if (!ReadDib(data, size, &view)) {
        Qin_Log(QIN_LOG_WARNING, "LoadImage: a bitmap whose header is damaged or cut short");
        return nullptr;
    }
    if ((cx && cx != view.width) || (cy && cy != std::abs(view.height))) {
        Qin_Log(QIN_LOG_DEBUG, "Resizing of bitmap resource during load not implemented yet. Add it if you need it.");
        return nullptr;
    }
    // The pixels follow the header's own size and its table.
    std::uint32_t at = pixelOffset >= view.consumed && pixelOffset < size ? pixelOffset : view.consumed;
    // For example, 10 wide and 20 high at 24 bits needs 32 * 20 = 640 bytes. For other
    // compressions no byte count is derived, so only the offset limit applies.
    std::uint64_t needed = view.Stride() * std::uint64_t(std::abs(view.height));
    if (view.compression != BI_RGB && view.compression != BI_BITFIELDS)
        needed = 0;
    // at never exceeds size: it is either an offset below size or consumed, which ReadDib kept
    // within size. So the subtraction cannot wrap.
    if (size - at < needed || (needed == 0 && view.compression == BI_RGB)) {
        Qin_Log(QIN_LOG_WARNING, "LoadImage: the bitmap's pixels are cut short");
        return nullptr;
    }
    // The device bitmap is always made with a positive height; the info header keeps the DIB's own
    // sign.
    LONG height = std::abs(view.height);
    HBITMAP bitmap = BlackThenWhite(view) ? Qin_CreateBitmap(view.width, height, 1, 1, nullptr)
                                          : Qin_CreateBitmap(view.width, height, 1, view.bits, nullptr);
    if (!bitmap)
        return nullptr;
    // Pixels are written through the screen DC. If the write fails, the new bitmap is deleted.
    if (!Qin_SetDIBits(HDC_GetScreenDC(), bitmap, 0, UINT(height), data + at, view.Info(), DIB_RGB_COLORS)) {
        Qin_DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

HBITMAP LoadBitmapImage(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags)
{
    // Flags that need colour conversion or a DIB section return null instead of loading.
    if (flags & (LR_MONOCHROME | LR_LOADTRANSPARENT | LR_LOADMAP3DCOLORS)) {
        Qin_Log(QIN_LOG_DEBUG,
                "Color conversion while loading bitmap resource not implemented yet. Add it if you need it.");
        return nullptr;
    }
    if (flags & LR_CREATEDIBSECTION) {
        Qin_Log(QIN_LOG_DEBUG,
                "Creating DIB section while loading bitmap resource not implemented yet. Add it if you need it.");
        return nullptr;
    }
    if (flags & LR_LOADFROMFILE) {
        std::string path = CodePage_WideToAnsi(name);
        std::vector<std::uint8_t> bytes;
        if (CursorFile_ReadWhole(path.c_str(), &bytes) != 1 || bytes.size() < 14 + 4 || bytes[0] != 'B' ||
            bytes[1] != 'M') {
            Qin_Log(QIN_LOG_WARNING, "Qin_Int_LoadBitmap() failed to load file:%s", path.c_str());
            return nullptr;
        }
        // For example, bfOffBits 54 becomes a pixel offset of 40, just after a 40-byte header with
        // no table. An offset outside the DIB falls back to the end of the header and table.
        std::uint32_t offBits = Read32(bytes.data() + 10);
        // bfOffBits counts from the file's start, the DIB from byte 14.
        std::uint32_t pixelOffset = offBits >= 14 ? offBits - 14 : 0;
        return BitmapFromDib(bytes.data() + 14, std::uint32_t(bytes.size() - 14), pixelOffset, cx, cy);
    }
    if (!instance) {
        Qin_Log(QIN_LOG_DEBUG,
                "Loading bitmap resource from NULL instance not implemented yet. Add it if you need it.");
        return nullptr;
    }
    ResourceBytes resource;
    if (!LoadResourceBytes(instance, name, RT_BITMAP, &resource))
        return nullptr;
    HBITMAP bitmap = BitmapFromDib(resource.data, resource.size, 0, cx, cy);
    resource.Release();
    return bitmap;
}

// The bits of a GDI bitmap into a block.
bool BitmapBits(HBITMAP bitmap, BITMAP* description, std::vector<BYTE>* bits)
{
    // GetObject must fill the whole BITMAP. The block is bmWidthBytes times bmHeight, and a short
    // copy fails.
    if (Qin_GetObjectA(bitmap, sizeof *description, description) != int(sizeof *description))
        return false;
    bits->resize(std::size_t(description->bmWidthBytes) * std::size_t(description->bmHeight));
    return Qin_GetBitmapBits(bitmap, LONG(bits->size()), bits->data()) == LONG(bits->size());
}

} // namespace

// Lays out the header, the mask bits and the colour bits in one Com_Allocate block and lists it in
// the registry. widthBytes and the depth come from the colour bitmap. The bitmaps stay with the
// caller, who deletes them. Differing sizes, a mask that is not 1-bit, or sizes above 16 bits
// return null.
HICON IconRecord_Create(std::int16_t hotX, std::int16_t hotY, HBITMAP colour, HBITMAP mask)
{
    BITMAP colourBitmap{}, maskBitmap{};
    std::vector<BYTE> colourBits, maskBits;
    if (!BitmapBits(colour, &colourBitmap, &colourBits) || !BitmapBits(mask, &maskBitmap, &maskBits))
        return nullptr;
    if (colourBitmap.bmWidth != maskBitmap.bmWidth || colourBitmap.bmHeight != maskBitmap.bmHeight ||
        maskBitmap.bmBitsPixel != 1 || colourBitmap.bmWidth > 0xFFFF || colourBitmap.bmHeight > 0xFFFF)
        return nullptr;
    std::size_t bytes = sizeof(IconRecordHeader) + maskBits.size() + colourBits.size();
    auto* record = static_cast<BYTE*>(Com_Allocate(SIZE_T(bytes), true));
    if (!record)
        return nullptr;
    IconRecordHeader header{hotX,
                            hotY,
                            WORD(colourBitmap.bmWidth),
                            WORD(colourBitmap.bmHeight),
                            WORD(colourBitmap.bmWidthBytes),
                            BYTE(colourBitmap.bmPlanes),
                            BYTE(colourBitmap.bmBitsPixel)};
    std::memcpy(record, &header, sizeof header);
    std::memcpy(record + sizeof header, maskBits.data(), maskBits.size());
    std::memcpy(record + sizeof header + maskBits.size(), colourBits.data(), colourBits.size());
    CursorRegistry_AddIconRecord(record);
    return record;
}

void IconRecord_Free(HICON icon)
{
    // Unlisting comes before freeing, so the registry never holds a freed block's address.
    CursorRegistry_RemoveIconRecord(icon);
    Com_Free(icon);
}

bool IconRecord_Picture(HICON icon, CursorPicture* picture)
{
    // Only listed records are read, so any other handle just returns false.
    if (!CursorRegistry_IsIconRecord(icon))
        return false;
    IconRecordHeader header;
    std::memcpy(&header, icon, sizeof header);
    const BYTE* mask = static_cast<const BYTE*>(icon) + sizeof header;
    // Mask rows are WORD-aligned: width 20 gives (20 + 15) / 16 * 2 = 4 bytes. Colour rows use the
    // header's widthBytes.
    std::size_t maskRow = (header.width + 15) / 16 * 2;
    const BYTE* colour = mask + maskRow * header.height;
    if (!header.width || !header.height || header.width > 256 || header.height > 256)
        return false;
    picture->width = header.width;
    picture->height = header.height;
    // An icon's marker hotspot becomes the centre, so a 32x32 icon gets 16,16.
    picture->hotX = header.hotX == kIconHotSpot ? header.width / 2 : header.hotX;
    picture->hotY = header.hotY == kIconHotSpot ? header.height / 2 : header.hotY;
    picture->bgra.assign(std::size_t(header.width) * header.height * 4, 0);
    bool alphaUsed = false;
    if (header.bitsPerPixel == 32)
        for (std::size_t row = 0; row < header.height && !alphaUsed; ++row)
            for (std::size_t x = 0; x < header.width && !alphaUsed; ++x)
                alphaUsed = colour[row * header.widthBytes + 4 * x + 3] != 0;
    // GDI's plain bitmaps keep their top row first, as the picture does.
    for (std::size_t y = 0; y < header.height; ++y) {
        const BYTE* colourRow = colour + y * header.widthBytes;
        for (std::size_t x = 0; x < header.width; ++x) {
            if ((mask[y * maskRow + x / 8] >> (7 - x % 8)) & 1)
                continue;
            BYTE* out = picture->bgra.data() + (y * header.width + x) * 4;
            switch (header.bitsPerPixel) {
            case 1: std::memset(out, (colourRow[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0, 3); break;
            case 32: std::memcpy(out, colourRow + 4 * x, 4); break;
            case 24: std::memcpy(out, colourRow + 3 * x, 3); break;
            // Depths other than 1, 24 and 32 show white wherever the mask lets them through.
            default: std::memset(out, 255, 3); break;
            }
            // Opaque unless the image is 32-bit and sets alpha somewhere.
            if (header.bitsPerPixel != 32 || !alphaUsed)
                out[3] = 255;
        }
    }
    return true;
}

// For a cursor, the first 4 bytes are the hotspot and the DIB follows; an icon gets kIconHotSpot.
// The DIB height covers both colour and mask, so a 32x32 image has height 64. A cx or cy of 0
// takes the image's own size, and any other value must match it exactly.
HICON WINAPI Qin_CreateIconFromResourceEx(BYTE* bits, DWORD size, BOOL isIcon, DWORD version, int cx, int cy,
                                          UINT)
{
    if (version != kResourceVersion3) {
        Qin_Log(QIN_LOG_ERROR, "Qin supports only 3.xx resources. Add it when you need it.");
        return nullptr;
    }
    if (!bits)
        return Qin_Fail<HICON>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateIconFromResourceEx: no bits");
    std::int16_t hotX = kIconHotSpot, hotY = kIconHotSpot;
    const BYTE* dib = bits;
    if (!isIcon) {
        if (size < 4)
            return nullptr;
        hotX = std::int16_t(Read16(bits));
        hotY = std::int16_t(Read16(bits + 2));
        dib += 4;
        size -= 4;
    }
    DibView view;
    if (!ReadDib(dib, size, &view) || (view.headerSize != 12 && view.headerSize != 40) ||
        view.compression != BI_RGB || view.height <= 0) {
        Qin_Log(QIN_LOG_WARNING, "CreateIconFromResourceEx: the image's header is damaged, cut short or compressed");
        return nullptr;
    }
    if (!cx)
        cx = view.width;
    if (!cy)
        cy = view.height / 2;
    if (cx != view.width || 2 * cy != view.height) {
        Qin_Log(QIN_LOG_DEBUG, "Qin doesn't support stretching of icons at the moment. Add it when you need it.");
        return nullptr;
    }
    std::uint64_t colourBytes = view.Stride() * std::uint64_t(cy);
    std::uint64_t maskStride = std::uint64_t((cx + 31) / 32 * 4);
    // For example, 32x32 at 4 bits has stride 16, colour 512 bytes, mask stride 4 and mask 128
    // bytes, so it needs consumed + 640 bytes.
    if (view.Stride() == 0 || std::uint64_t(size) - view.consumed < colourBytes + maskStride * std::uint64_t(cy)) {
        Qin_Log(QIN_LOG_WARNING, "CreateIconFromResourceEx: %u bytes are too few for a %d x %d image", size, cx, cy);
        return nullptr;
    }
    const BYTE* colourPixels = dib + view.consumed;
    const BYTE* maskPixels = colourPixels + colourBytes;
    // From here the header describes only the colour half, so cy rows are read.
    view.Info()->bmiHeader.biHeight = cy;
    HBITMAP colour;
    if (BlackThenWhite(view)) {
        colour = Qin_CreateBitmap(cx, cy, 1, 1, nullptr);
        if (colour)
            Qin_SetDIBits(HDC_GetScreenDC(), colour, 0, UINT(cy), colourPixels, view.Info(), DIB_RGB_COLORS);
    } else {
        colour = Qin_CreateDIBitmap(HDC_GetScreenDC(), &view.Info()->bmiHeader, CBM_INIT, colourPixels, view.Info(),
                                    DIB_RGB_COLORS);
    }
    if (!colour) {
        Qin_Log(QIN_LOG_DEBUG, "Failed to create XOR bitmap for icon");
        return nullptr;
    }
    std::vector<BYTE> maskInfo(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD), 0);
    // A 1-bit header with two entries: black, then white, whose three colour bytes are set just
    // below.
    BITMAPINFOHEADER maskHeader{sizeof(BITMAPINFOHEADER), cx, cy, 1, 1, BI_RGB, 0, 0, 0, 2, 2};
    std::memcpy(maskInfo.data(), &maskHeader, sizeof maskHeader);
    std::memset(maskInfo.data() + sizeof maskHeader + 4, 255, 3);
    HBITMAP mask = Qin_CreateBitmap(cx, cy, 1, 1, nullptr);
    if (!mask || !Qin_SetDIBits(HDC_GetScreenDC(), mask, 0, UINT(cy), maskPixels,
                                reinterpret_cast<BITMAPINFO*>(maskInfo.data()), DIB_RGB_COLORS)) {
        Qin_DeleteObject(colour);
        if (mask)
            Qin_DeleteObject(mask);
        Qin_Log(QIN_LOG_DEBUG, "Failed to create mask bitmap for icon");
        return nullptr;
    }
    // The record copies the bits, so both bitmaps are deleted whatever the result.
    HICON record = IconRecord_Create(hotX, hotY, colour, mask);
    Qin_DeleteObject(colour);
    Qin_DeleteObject(mask);
    return record;
}

// Any other type is logged and answered with null.
HANDLE WINAPI Qin_LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    switch (type) {
    case IMAGE_CURSOR: return LoadCursorImage(instance, name, cx, cy, flags);
    case IMAGE_ICON: return LoadIconImage(instance, name, cx, cy, flags);
    case IMAGE_BITMAP: return LoadBitmapImage(instance, name, cx, cy, flags);
    default: Qin_Log(QIN_LOG_DEBUG, "Unknown image type requested in LoadImageW!!"); return nullptr;
    }
}

// Ids pass through unchanged. A string is widened, and the wide copy lives until the call returns.
HANDLE WINAPI Qin_LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (IsIntResource(name))
        return Qin_LoadImageW(instance, reinterpret_cast<LPCWSTR>(name), type, cx, cy, flags);
    std::u16string wide = CodePage_AnsiToWide(name);
    return Qin_LoadImageW(instance, wide.c_str(), type, cx, cy, flags);
}

HICON WINAPI Qin_LoadIconA(HINSTANCE instance, LPCSTR name)
{
    return Qin_LoadImageA(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
}

HICON WINAPI Qin_LoadIconW(HINSTANCE instance, LPCWSTR name)
{
    return Qin_LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED);
}

HBITMAP WINAPI Qin_LoadBitmapA(HINSTANCE instance, LPCSTR name)
{
    return static_cast<HBITMAP>(Qin_LoadImageA(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

// A null instance selects a standard cursor. A failed resource load falls back to the shared arrow
// instead of null.
HCURSOR WINAPI Qin_LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (!instance)
        return LoadStandardCursor(name);
    HCURSOR cursor = Qin_LoadImageA(instance, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE);
    if (cursor)
        return cursor;
    if (IsIntResource(name))
        Qin_Log(QIN_LOG_DEBUG, "Could not load cursor: %p", static_cast<const void*>(name));
    else
        Qin_Log(QIN_LOG_DEBUG, "Could not load cursor: %s", name);
    return StandardCursor(host::StandardCursor::Arrow);
}

// A string name is narrowed for the ANSI path; ids pass unchanged.
HCURSOR WINAPI Qin_LoadCursorW(HINSTANCE instance, LPCWSTR name)
{
    if (IsIntResource(name))
        return Qin_LoadCursorA(instance, reinterpret_cast<LPCSTR>(name));
    return Qin_LoadCursorA(instance, CodePage_WideToAnsi(name).c_str());
}

HCURSOR WINAPI Qin_LoadCursorFromFileA(LPCSTR path)
{
    if (!path)
        return Qin_Fail<HCURSOR>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "LoadCursorFromFile: no path");
    // operator new answers null when memory runs out. A failed load deletes the cursor, which also
    // removes it from the registry.
    auto* cursor = new Qin_Cursor;
    if (!cursor)
        return nullptr;
    if (cursor->LoadFromFile(path, 0, 0) != 1) {
        delete cursor;
        return nullptr;
    }
    return cursor;
}

HCURSOR WINAPI Qin_SetCursor(HCURSOR handle)
{
    if (reinterpret_cast<std::uintptr_t>(handle) == 1) {
        Qin_Cursor* current = Cursor_Current();
        // A handle of 1 changes nothing and answers the current cursor. As everywhere here, a
        // cursor made from a record is reported by that record's handle.
        return current && current->SourceIcon() ? current->SourceIcon() : current;
    }
    Qin_Cursor* cursor = nullptr;
    if (CursorRegistry_IsCursor(handle)) {
        cursor = static_cast<Qin_Cursor*>(handle);
    } else if (CursorRegistry_IsIconRecord(handle)) {
        // A record maps to the cursor already built from it, or to a new one, so repeated
        // SetCursor calls reuse a single Qin_Cursor.
        cursor = GetQinCursorByWindowsCursor(handle);
        if (!cursor) {
            cursor = new Qin_Cursor;
            if (!cursor || !cursor->CreateFromHIcon(handle)) {
                delete cursor;
                Qin_Log(QIN_LOG_ERROR, "Couldn't create Qin_Cursor from HICON! It may crash now...");
                Qin_Cursor* current = Cursor_Current();
                return current && current->SourceIcon() ? current->SourceIcon() : current;
            }
        }
    } else if (handle) {
        return Qin_Fail<HCURSOR>(nullptr, ERROR_INVALID_CURSOR_HANDLE, QIN_LOG_WARNING,
                                 "SetCursor(%p): no such cursor", handle);
    }
    // Null is allowed and clears the current cursor.
    Qin_Cursor* previous = Cursor_ExchangeCurrent(cursor);
    // Tells the display side whether no cursor was asked for. The window layer is asked to apply
    // only a non-null cursor that differs from the previous one.
    Cursor_SetNoCursorAsked(cursor == nullptr);
    if (cursor && cursor != previous)
        WindowLayerApp().ApplyCurrentCursor();
    if (!previous)
        return nullptr;
    return previous->SourceIcon() ? previous->SourceIcon() : previous;
}

HCURSOR WINAPI Qin_GetCursor()
{
    Qin_Cursor* current = Cursor_Current();
    if (!current)
        return nullptr;
    return current->SourceIcon() ? current->SourceIcon() : current;
}

BOOL WINAPI Qin_DestroyCursor(HCURSOR handle)
{
    // 0 and 1 are refused.
    if (reinterpret_cast<std::uintptr_t>(handle) < 2)
        return FALSE_;
    // Standard and cached cursors belong to every caller.
    if (IsShared(handle))
        return TRUE_;
    if (CursorRegistry_IsCursor(handle)) {
        Cursor_Destroy(static_cast<Qin_Cursor*>(handle));
        return TRUE_;
    }
    if (CursorRegistry_IsIconRecord(handle)) {
        // The cursor built from the record is destroyed first, so no Qin_Cursor outlives its
        // record.
        if (Qin_Cursor* made = GetQinCursorByWindowsCursor(handle))
            Cursor_Destroy(made);
        IconRecord_Free(handle);
        return TRUE_;
    }
    return Qin_Fail(FALSE_, ERROR_INVALID_CURSOR_HANDLE, QIN_LOG_WARNING, "DestroyCursor(%p): no such cursor", handle);
}

BOOL WINAPI Qin_GetIconInfo(HICON icon, ICONINFO* info)
{
    if (!icon || !info)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetIconInfo(%p, %p)", icon,
                        static_cast<void*>(info));
    // Integer handles count only when they match a standard cursor id; those load the shared
    // standard cursor, for which FillInIconInfo then returns false.
    if (IsIntResource(icon)) {
        auto id = WORD(reinterpret_cast<std::uintptr_t>(icon));
        bool standardCursor = false;
        for (const StandardName& standard : kStandardCursors)
            standardCursor |= standard.id == id;
        if (!standardCursor)
            return FALSE_;
        icon = Qin_LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(icon));
    }
    if (CursorRegistry_IsCursor(icon))
        return static_cast<Qin_Cursor*>(icon)->FillInIconInfo(info) ? TRUE_ : FALSE_;
    // Icon records are recognised but never described.
    if (CursorRegistry_IsIconRecord(icon))
        return FALSE_;
    return Qin_Fail(FALSE_, ERROR_INVALID_CURSOR_HANDLE, QIN_LOG_WARNING, "GetIconInfo(%p): no such icon", icon);
}

HCURSOR WINAPI Qin_CreateCursor(HINSTANCE, int hotX, int hotY, int width, int height, const void* andPlane,
                                const void* xorPlane)
{
    // Both planes are read as 1-bit bitmaps of width by height, and the hotspot is truncated to 16
    // bits.
    if (width <= 0 || height <= 0 || width > 256 || height > 256 || !andPlane || !xorPlane)
        return Qin_Fail<HCURSOR>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "CreateCursor: a %d x %d cursor without usable planes", width, height);
    HBITMAP mask = Qin_CreateBitmap(width, height, 1, 1, andPlane);
    HBITMAP colour = Qin_CreateBitmap(width, height, 1, 1, xorPlane);
    HICON record = mask && colour ? IconRecord_Create(std::int16_t(hotX), std::int16_t(hotY), colour, mask) : nullptr;
    if (mask)
        Qin_DeleteObject(mask);
    if (colour)
        Qin_DeleteObject(colour);
    return record;
}

HICON WINAPI Qin_CreateIconIndirect(const ICONINFO* info)
{
    if (!info || !info->hbmMask)
        return Qin_Fail<HICON>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CreateIconIndirect without a mask");
    // For an icon, the hotspot fields are ignored and the marker is stored instead.
    std::int16_t hotX = info->fIcon ? kIconHotSpot : std::int16_t(info->xHotspot);
    std::int16_t hotY = info->fIcon ? kIconHotSpot : std::int16_t(info->yHotspot);
    HICON record = nullptr;
    if (info->hbmColor) {
        record = IconRecord_Create(hotX, hotY, info->hbmColor, info->hbmMask);
    } else {
        // A monochrome icon: the AND mask above the XOR image in one bitmap.
        BITMAP description{};
        std::vector<BYTE> bits;
        if (BitmapBits(info->hbmMask, &description, &bits) && description.bmBitsPixel == 1 &&
            description.bmHeight >= 2 && description.bmHeight % 2 == 0) {
            // For example, a 32-wide, 64-high mask with bmWidthBytes 4 splits at 4 * 32 = 128
            // bytes: the first 32 rows are the AND mask and the rest the XOR image.
            LONG half = description.bmHeight / 2;
            std::size_t halfBytes = std::size_t(description.bmWidthBytes) * std::size_t(half);
            HBITMAP mask = Qin_CreateBitmap(description.bmWidth, half, 1, 1, bits.data());
            HBITMAP colour = Qin_CreateBitmap(description.bmWidth, half, 1, 1, bits.data() + halfBytes);
            if (mask && colour)
                record = IconRecord_Create(hotX, hotY, colour, mask);
            if (mask)
                Qin_DeleteObject(mask);
            if (colour)
                Qin_DeleteObject(colour);
        }
    }
    if (!record)
        return Qin_Fail<HICON>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                               "CreateIconIndirect: the bitmaps are unusable");
    return record;
}
QIN_USER32_ICON_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
