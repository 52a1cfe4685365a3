/*
 * Loads images from game streams and serves their sizes and pixels; every other GDI+ call answers
 * a fixed value. Each loaded image is a GdipImage record in game memory, registered in sImages,
 * whose value holds the converted copy of an open 24-bit lock. LoadImageFromStream reads the
 * stream through IStream's Stat and Read slots, decodes it, converts it to BGRA and registers the
 * record. Width, height and lock calls check registration first, and Dispose unregisters and
 * frees. One placeholder pointer stands for every bitmap made from Scan0 and is answered without a
 * record; the other creation calls hand back fixed placeholders through Answer.
 */
#include "gdiplus/gdiplus.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "gdi32/deviceContexts.h"
#include "gdiplus/images/imageDecoder.h"
#include "ole32/taskMemory.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// A stream larger than this is no image a game loads.
constexpr ULONGLONG kMaxStreamBytes = 256ull * 1024 * 1024;
// Slot indices in the IStream vtable that Com_Method reads: Read is the first method after the
// three IUnknown ones, and Stat is the thirteenth slot.
constexpr int kIStreamRead = 3;
constexpr int kIStreamStat = 12;

// The 32-bit layout of STATSTG. Because cbSize is aligned to 8, four bytes of padding follow type.
// The six DWORDs hold the three FILETIMEs. The static_assert pins 72 bytes and cbSize at offset 8,
// so that Stat writes into exactly this struct.
struct STATSTG {
    WCHAR* pwcsName;
    DWORD type;
    alignas(8) ULONGLONG cbSize;
    DWORD times[6];
    DWORD grfMode;
    DWORD grfLocksSupported;
    GUID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};
static_assert(sizeof(STATSTG) == 72 && offsetof(STATSTG, cbSize) == 8);

using StreamStat = HRESULT(WINAPI*)(void* stream, STATSTG* stat, DWORD flags);
using StreamRead = HRESULT(WINAPI*)(void* stream, void* buffer, ULONG count, ULONG* read);

// Images handed out, and the converted copies of their open locks.
std::mutex sImagesLock;
// The keys are the GdipImage records handed to the game. The value is null while no 24-bit lock is
// open; otherwise it is the copy that lock handed out.
std::map<const void*, BYTE*> sImages;

// Null is never registered, so null and any pointer that isn't a live record answer false. Callers
// then return InvalidParameter.
bool IsImage(const void* image)
{
    std::lock_guard<std::mutex> guard(sImagesLock);
    return image && sImages.count(image);
}

// The decoded first surface as 32-bit BGRA in the game's memory; null, with
// a log line, when there is no room for it.
BYTE* ToBgra(const D3DXIMAGE_INFO& info, const Qin_ImageSurface& surface)
{
    std::size_t bytes = 0;
    // When the byte count doesn't fit, nothing is allocated and the caller reports OutOfMemory.
    if (!ImageBgraBytes(surface.width, surface.height, &bytes)) {
        Qin_Log(QIN_LOG_WARNING, "GdipLoadImageFromStream: %u x %u pixels are more than an image holds",
                unsigned(surface.width), unsigned(surface.height));
        return nullptr;
    }
    // Output rows are packed at width * 4 bytes, whatever the decoder's pitch is.
    auto* pixels = static_cast<BYTE*>(Com_Allocate(SIZE_T(bytes), false));
    if (!pixels)
        return nullptr;
    // Example: for a 5-pixel-wide R8G8B8 surface with a pitch of 16, row 1 is read from byte 16
    // and written from byte 20.
    for (std::uint32_t y = 0; y < surface.height; ++y) {
        const BYTE* in = surface.data + std::size_t(y) * surface.pitch;
        BYTE* out = pixels + std::size_t(y) * surface.width * 4;
        for (std::uint32_t x = 0; x < surface.width; ++x, out += 4) {
            // The format is chosen per pixel. Three-byte pixels keep their byte order and get an
            // opaque fourth byte. L8 repeats its one byte three times. Every other format is taken
            // as four bytes per pixel and copied as is.
            switch (info.Format) {
            case kImageFormatR8G8B8:
                std::memcpy(out, in + 3 * x, 3);
                out[3] = 255;
                break;
            case kImageFormatL8:
                out[0] = out[1] = out[2] = in[x];
                out[3] = 255;
                break;
            default: std::memcpy(out, in + 4 * x, 4); break;
            }
        }
    }
    return pixels;
}

// Logs the reason and passes the status through, so that each refusal leaves one warning line.
GpStatus Refuse(GpStatus status, const char* why)
{
    Qin_Log(QIN_LOG_WARNING, "GdipLoadImageFromStream: %s", why);
    return status;
}

// A null out-pointer answers InvalidParameter and nothing is written; otherwise it writes the
// value and answers Ok.
template <typename T>
GpStatus Answer(T* out, T value)
{
    if (!out)
        return InvalidParameter;
    *out = value;
    return Ok;
}

// Widens a fixed number into a pointer value. These values are only compared or handed back here,
// never dereferenced.
void* Placeholder(DWORD value)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

} // namespace

GpStatus WINAPI Qin_GdipLoadImageFromStream(void* stream, GdipImage** image)
{
    // *image is cleared before the other checks, so every later failure leaves the game holding
    // null.
    if (!image)
        return Refuse(InvalidParameter, "no place for the image");
    *image = nullptr;
    if (!stream)
        return Refuse(InvalidParameter, "no stream");
    STATSTG stat{};
    // With flags 0, Stat also returns the element name in task memory. The name is freed at once,
    // whether Stat succeeded or not, because only cbSize is used.
    HRESULT result = Com_Method<StreamStat>(stream, kIStreamStat)(stream, &stat, 0);
    if (stat.pwcsName)
        Qin_CoTaskMemFree(stat.pwcsName);
    if (result < 0) {
        Qin_Log(QIN_LOG_DEBUG, "Stat didn't succeeded returns: filesize:%d", int(result));
        return Refuse(InvalidParameter, "the stream's Stat failed");
    }
    // An empty stream is refused before anything is allocated.
    if (stat.cbSize == 0)
        return Refuse(UnknownImageFormat, "the stream is empty");
    // The cap also keeps the ULONG cast below exact.
    if (stat.cbSize > kMaxStreamBytes)
        return Refuse(OutOfMemory, "the stream is larger than any image");
    // The game's Read writes into it: game memory, below 2 GB.
    ULONG size = ULONG(stat.cbSize);
    ComBuffer<BYTE> bytes(static_cast<BYTE*>(Com_Allocate(size, false)));
    if (!bytes)
        return Refuse(OutOfMemory, "no memory for the stream's bytes");
    ULONG delivered = 0;
    // Only what Read delivers is decoded, whatever Stat said.
    while (delivered < size) {
        ULONG read = 0;
        result = Com_Method<StreamRead>(stream, kIStreamRead)(stream, bytes.get() + delivered, size - delivered,
                                                              &read);
        if (result < 0 || read == 0 || read > size - delivered)
            break;
        delivered += read;
    }
    if (delivered == 0)
        return Refuse(UnknownImageFormat, "the stream gave no bytes");

    Qin_ReadMethod_FromMemory source;
    // The decoder sees only the delivered bytes, not the size Stat reported.
    source.Initialize(bytes.get(), delivered);
    Qin_ImageDataStorage storage;
    D3DXIMAGE_INFO info{};
    std::int32_t decoded = Qin_Int_LoadImage(&source, &storage, &info);
    // A negative decoder result is logged as its unsigned bit pattern.
    if (decoded < 0) {
        Qin_Log(QIN_LOG_WARNING, "Qin_Int_LoadImage() failed( %u )", unsigned(decoded));
        return UnknownImageFormat;
    }
    Qin_ImageSurface* surface = storage.GetSurfaceFor(0, 0);
    // DDS data are textures, not pictures GDI+ opens.
    if (info.ImageFileFormat == D3DXIFF_DDS || !surface)
        return Refuse(UnknownImageFormat, "a DDS texture is no GDI+ image");
    // The storage is local and goes at return, so the pixels are converted now. The record is
    // allocated zeroed. Both blocks are freed when either one is missing.
    BYTE* pixels = ToBgra(info, *surface);
    auto* record = static_cast<GdipImage*>(Com_Allocate(sizeof(GdipImage), true));
    if (!pixels || !record) {
        Com_Free(pixels);
        Com_Free(record);
        return Refuse(OutOfMemory, "no memory for the image");
    }
    *record = {surface->width, surface->height, pixels};
    {
        std::lock_guard<std::mutex> guard(sImagesLock);
        // The record is registered with no open lock.
        sImages[record] = nullptr;
    }
    *image = record;
    return Ok;
}

// Frees any copy left by a lock that was never unlocked. The record's pixels and the record are
// freed after the map lock is released.
GpStatus WINAPI Qin_GdipDisposeImage(void* image)
{
    GdipImage* record = static_cast<GdipImage*>(image);
    {
        std::lock_guard<std::mutex> guard(sImagesLock);
        auto found = sImages.find(image);
        if (found == sImages.end()) {
            Qin_Log(QIN_LOG_WARNING, "GdipDisposeImage(%p): no such image", image);
            return InvalidParameter;
        }
        Com_Free(found->second);
        sImages.erase(found);
    }
    Com_Free(record->pixels);
    Com_Free(record);
    return Ok;
}

GpStatus WINAPI Qin_GdipGetImageWidth(void* image, UINT* width)
{
    Qin_Log(QIN_LOG_DEBUG, "image:%p", image);
    // The Scan0 placeholder has no record; it answers 100 for both width and height.
    if (image == Placeholder(kGdipPlaceholderBitmap))
        return Answer<UINT>(width, 100);
    if (!IsImage(image))
        return InvalidParameter;
    return Answer(width, static_cast<GdipImage*>(image)->width);
}

GpStatus WINAPI Qin_GdipGetImageHeight(void* image, UINT* height)
{
    Qin_Log(QIN_LOG_DEBUG, "image:%p", image);
    if (image == Placeholder(kGdipPlaceholderBitmap))
        return Answer<UINT>(height, 100);
    if (!IsImage(image))
        return InvalidParameter;
    return Answer(height, static_cast<GdipImage*>(image)->height);
}

GpStatus WINAPI Qin_GdipBitmapLockBits(void* bitmap, const GpRect* rect, UINT, PixelFormat format,
                                       BitmapData* data)
{
    // Checked before anything else, so a null data answers InvalidParameter even for the
    // placeholder.
    if (!data)
        return InvalidParameter;
    // Only the placeholder's unlock frees a block: nothing else gets one.
    if (bitmap == Placeholder(kGdipPlaceholderBitmap)) {
        // A zeroed 128-byte block, described as 32 rows of 4 bytes, which is 32 x 32 one-bit
        // pixels. Unlock frees it through data->Scan0.
        void* block = Com_Allocate(128, true);
        if (!block)
            return OutOfMemory;
        *data = {32, 32, 4, PixelFormat1bppIndexed, block, 0};
        return Ok;
    }
    if (!IsImage(bitmap)) {
        Qin_Log(QIN_LOG_WARNING, "GdipBitmapLockBits(%p): no such bitmap", bitmap);
        return InvalidParameter;
    }
    auto* image = static_cast<GdipImage*>(bitmap);
    // A null rect locks the whole image.
    GpRect area = rect ? *rect : GpRect{0, 0, INT(image->width), INT(image->height)};
    // The sums are taken in 64 bits, so X = 2147483600 with Width 100 is rejected instead of
    // wrapping around to pass the check.
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
        std::int64_t(area.X) + area.Width > image->width || std::int64_t(area.Y) + area.Height > image->height)
        return InvalidParameter;
    // Example: width 10 and area at (2, 3) gives an offset of (3 * 10 + 2) * 4 = 128 bytes.
    BYTE* origin = image->pixels + (std::size_t(area.Y) * image->width + std::size_t(area.X)) * 4;
    // Any format other than 24-bit gets a pointer straight into the image's pixels, with a whole
    // image row as stride and the format reported as 32-bit ARGB. No copy is made, so there is
    // nothing to free at unlock.
    if (format != PixelFormat24bppRGB) {
        *data = {UINT(area.Width), UINT(area.Height), INT(image->width * 4), PixelFormat32bppARGB, origin, 0};
        return Ok;
    }
    // 24 bits: a converted copy, rows DWORD-aligned, freed at unlock.
    INT stride = (area.Width * 3 + 3) / 4 * 4;
    auto* copy = static_cast<BYTE*>(Com_Allocate(SIZE_T(stride) * SIZE_T(area.Height), true));
    if (!copy)
        return OutOfMemory;
    // Keeps the first three bytes of each four-byte pixel and drops the fourth. The image's pixels
    // are only read.
    for (INT y = 0; y < area.Height; ++y)
        for (INT x = 0; x < area.Width; ++x)
            std::memcpy(copy + y * stride + 3 * x, origin + (std::size_t(y) * image->width + x) * 4, 3);
    {
        std::lock_guard<std::mutex> guard(sImagesLock);
        // A second 24-bit lock before an unlock frees the first copy and keeps the new one.
        Com_Free(sImages[image]);
        sImages[image] = copy;
    }
    *data = {UINT(area.Width), UINT(area.Height), stride, PixelFormat24bppRGB, copy, 0};
    return Ok;
}

GpStatus WINAPI Qin_GdipBitmapUnlockBits(void* bitmap, BitmapData* data)
{
    // The placeholder's unlock frees the block its lock made, through Scan0. A null data frees
    // nothing.
    if (bitmap == Placeholder(kGdipPlaceholderBitmap)) {
        if (data)
            Com_Free(data->Scan0);
        return Ok;
    }
    // The copy is freed and the entry cleared, so Dispose or a later lock won't free it again. The
    // record stays registered.
    std::lock_guard<std::mutex> guard(sImagesLock);
    auto found = sImages.find(bitmap);
    if (found == sImages.end())
        return InvalidParameter;
    Com_Free(found->second);
    found->second = nullptr;
    return Ok;
}

void* WINAPI Qin_GdipAlloc(SIZE_T size)
{
    // A request for zero bytes asks for 1, so that a block is still handed out.
    return Com_Allocate(size ? size : 1, false);
}

void WINAPI Qin_GdipFree(void* block)
{
    Com_Free(block);
}

GpStatus WINAPI Qin_GdipGetDC(void*, void** hdc)
{
    // Any graphics argument gets the screen DC.
    return Answer<void*>(hdc, HDC_GetScreenDC());
}

// 12 bytes: Flags, Count and one entry slot, which are never filled.
GpStatus WINAPI Qin_GdipGetImagePaletteSize(void*, INT* size)
{
    // A 32-bit image has no palette: an empty ColorPalette.
    return Answer<INT>(size, INT(sizeof(ColorPalette)));
}

GpStatus WINAPI Qin_GdipGetImagePalette(void*, ColorPalette* palette, INT size)
{
    // Only Flags and Count, the first 8 bytes, need room; no entry is written.
    if (!palette || size < INT(offsetof(ColorPalette, Entries)))
        return InvalidParameter;
    palette->Flags = 0;
    palette->Count = 0;
    return Ok;
}

// The token and output are never written, and Shutdown ignores the token.
GpStatus WINAPI Qin_GdiplusStartup(ULONG_PTR*, const void*, void*)
{
    return Ok;
}

void WINAPI Qin_GdiplusShutdown(ULONG_PTR) {}

// Fixed answers, whatever the image, placeholders included.
GpStatus WINAPI Qin_GdipGetImageType(void*, INT* type)
{
    return Answer<INT>(type, 1);
}

GpStatus WINAPI Qin_GdipGetImagePixelFormat(void*, PixelFormat* format)
{
    return Answer(format, PixelFormat32bppARGB);
}

GpStatus WINAPI Qin_GdipImageGetFrameDimensionsCount(void*, UINT* count)
{
    return Answer<UINT>(count, 2);
}

GpStatus WINAPI Qin_GdipGetDpiX(void*, float* dpi)
{
    return Answer(dpi, 72.0f);
}

GpStatus WINAPI Qin_GdipGetDpiY(void*, float* dpi)
{
    return Answer(dpi, 72.0f);
}

GpStatus WINAPI Qin_GdipGetFontHeightGivenDPI(void*, float, float* height)
{
    return Answer(height, 12.0f);
}

// Language and buffer length are ignored, so the caller needs room for two WCHARs.
GpStatus WINAPI Qin_GdipGetFamilyNameW(void*, WCHAR* name, WORD)
{
    if (!name)
        return InvalidParameter;
    // The name "a".
    name[0] = u'a';
    name[1] = 0;
    return Ok;
}

GpStatus WINAPI Qin_GdipGetStringFormatFlags(void*, INT* flags)
{
    return Answer<INT>(flags, 0);
}

GpStatus WINAPI Qin_GdipCreateFont(void*, float, INT, INT, void** font)
{
    // Each call returns the same value. The matching delete functions do nothing, so nothing is
    // held.
    return Answer(font, Placeholder(0xDEAD0001));
}

GpStatus WINAPI Qin_GdipCreateFontFamilyFromNameW(const WCHAR*, void*, void** family)
{
    return Answer(family, Placeholder(0xDEADFFFF));
}

GpStatus WINAPI Qin_GdipGetGenericFontFamilySansSerif(void** family)
{
    return Answer(family, Placeholder(0xDEAD0002));
}

GpStatus WINAPI Qin_GdipGetGenericFontFamilySerif(void** family)
{
    return Answer(family, Placeholder(0xDEAD0003));
}

GpStatus WINAPI Qin_GdipGetGenericFontFamilyMonospace(void** family)
{
    return Answer(family, Placeholder(0xDEAD0004));
}

GpStatus WINAPI Qin_GdipCreateStringFormat(INT, WORD, void** format)
{
    return Answer(format, Placeholder(0xDEAD0004));
}

GpStatus WINAPI Qin_GdipCreateFromHWND(void*, void** graphics)
{
    return Answer(graphics, Placeholder(0xDEAD0005));
}

// Every Scan0 bitmap becomes the one placeholder, which the width, height and lock functions
// recognise.
GpStatus WINAPI Qin_GdipCreateBitmapFromScan0(INT, INT, INT, PixelFormat, BYTE*, void** bitmap)
{
    return Answer(bitmap, Placeholder(kGdipPlaceholderBitmap));
}

GpStatus WINAPI Qin_GdipGetImageGraphicsContext(void*, void** graphics)
{
    return Answer(graphics, Placeholder(0xDEAD0007));
}

GpStatus WINAPI Qin_GdipCreateFromHDC(void*, void** graphics)
{
    return Answer(graphics, Placeholder(0xDEAD0009));
}

GpStatus WINAPI Qin_GdipCreateHBITMAPFromBitmap(void*, void** hbitmap, DWORD)
{
    return Answer(hbitmap, Placeholder(0xDEAD000A));
}

// Each do-nothing entry becomes a WINAPI function of DWORD arguments returning Ok.
#define QIN_GDIPLUS_DEFINE_DO_NOTHING(name, arguments) \
    GpStatus WINAPI Qin_##name(QIN_GDIPLUS_ARGUMENTS_##arguments) { return Ok; }
QIN_GDIPLUS_DO_NOTHING(QIN_GDIPLUS_DEFINE_DO_NOTHING)
