// TIFF through libtiff's client procedures and its RGBA reader (which
// premultiplies unassociated alpha), delivered blue, green, red, alpha.
#include "common/logging.h"
#include "gdiplus/images/imageReaders.h"
#include "host/library.h"

#include <cstdarg>
#include <cstdio>
#include <tiffio.h>
#include <utility>

namespace {

// libtiff and the codec libraries behind it are loaded by the first TIFF,
// not at start-up.
#define QIN_TIFF_FUNCTIONS(F)    \
    F(TIFFClientOpen)            \
    F(TIFFClose)                 \
    F(TIFFGetField)              \
    F(TIFFReadRGBAImageOriented) \
    F(TIFFSetErrorHandler)       \
    F(TIFFSetWarningHandler)

// One pointer for each libtiff function the reader calls, filled from the loaded library. The
// X-macro keeps this declaration and the loading list in step.
struct TiffLibrary {
#define QIN_DECLARE_TIFF(name) decltype(&::name) name = nullptr;
    QIN_TIFF_FUNCTIONS(QIN_DECLARE_TIFF)
#undef QIN_DECLARE_TIFF
};

// Declared ahead because Tiff() installs it as libtiff's error and warning handler.
void LogTiffMessage(const char* module, const char* format, va_list args);

// Loaded once, its messages sent to the log; null without libtiff.
const TiffLibrary* Tiff()
{
    // The lambda runs once, on the first call. Its result, null included, is kept for every later
    // call, so a missing library is reported once and not retried.
    static const TiffLibrary* const sLoaded = []() -> const TiffLibrary* {
        static TiffLibrary table;
        void* library = host::OpenLibrary(QIN_SONAME_TIFF);
        bool complete = true;
// The resolve is evaluated before `&& complete`, so every function is still looked up after one
// has failed.
#define QIN_LOAD_TIFF(name) complete = host::ResolveFunction(library, #name, table.name) && complete;
        QIN_TIFF_FUNCTIONS(QIN_LOAD_TIFF)
#undef QIN_LOAD_TIFF
        if (!complete) {
            Qin_Log(QIN_LOG_ERROR, "TIFF images cannot be read: %s is missing or incomplete", QIN_SONAME_TIFF);
            return nullptr;
        }
        // The handlers are global to libtiff and are set before any file is opened.
        table.TIFFSetErrorHandler(LogTiffMessage);
        table.TIFFSetWarningHandler(LogTiffMessage);
        return &table;
    }();
    return sLoaded;
}

tsize_t ReadProc(thandle_t handle, tdata_t buffer, tsize_t size)
{
    Qin_Log(QIN_LOG_DEBUG, "Qin_Int_TiffReadImageProc fd:%p buffer:%p size:%u", handle, buffer, unsigned(size));
    // A negative size answers -1, libtiff's sign of a read error.
    if (size < 0)
        return -1;
    auto* source = static_cast<Qin_ReadMethod*>(handle);
    // Sizes above 32 bits are clamped. The count that Read returns is passed on as it is, and it
    // may be short at the end of the data.
    std::uint32_t wanted = std::uint64_t(size) > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(size);
    return tsize_t(source->Read(static_cast<char*>(buffer), wanted));
}

// The source is opened for reading only, so a write reports nothing written.
tsize_t WriteProc(thandle_t, tdata_t, tsize_t)
{
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int origin)
{
    Qin_Log(QIN_LOG_DEBUG, "Qin_Int_TiffSeekImageProc fd:%p off:%llu origin:%d", handle,
            static_cast<unsigned long long>(offset), origin);
    auto* source = static_cast<Qin_ReadMethod*>(handle);
    // Offsets arrive unsigned, so a negative one wraps and the sum still comes out right modulo
    // 2^64: SEEK_END with -8 on a 1000-byte source gives 992.
    std::uint64_t base = origin == SEEK_CUR ? source->GetPositionInData()
                         : origin == SEEK_END ? source->GetDataLength()
                                              : 0;
    std::uint64_t target = base + offset;
    // Seeking to exactly the end is allowed. Seeking past it answers -1 and leaves the position
    // unchanged.
    if (target > source->GetDataLength())
        return toff_t(-1);
    source->SetPositionInData(std::uint32_t(target));
    return target;
}

// The source belongs to the caller, so closing the TIFF leaves it as it is.
int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return static_cast<Qin_ReadMethod*>(handle)->GetDataLength();
}

// Mapping is refused, and the open mode asks for none either.
int MapProc(thandle_t, tdata_t*, toff_t*)
{
    return 0;
}

void UnmapProc(thandle_t, tdata_t, toff_t) {}

// libtiff's messages go to the log, not to standard error.
void LogTiffMessage(const char* module, const char* format, va_list args)
{
    // Longer messages are cut at 511 characters, and a null module prints as empty.
    char message[512];
    std::vsnprintf(message, sizeof message, format, args);
    Qin_Log(QIN_LOG_DEBUG, "libtiff %s: %s", module ? module : "", message);
}

// Closes the TIFF on every return after a successful open, including the error returns.
struct OpenTiff {
    const TiffLibrary& library;
    TIFF* tiff;
    ~OpenTiff()
    {
        if (tiff)
            library.TIFFClose(tiff);
    }
};

} // namespace

std::int32_t ImageReader_TIFF(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info)
{
    // Only a TIFF's byte-order mark and version reach libtiff.
    unsigned char mark[4];
    // Accepts "II" or "MM" followed by version 42 or 43 in that byte order. Anything else goes to
    // the next reader with D3DXERR_INVALIDDATA, before libtiff is loaded.
    if (!source->ReadAll(mark, 4) ||
        !((mark[0] == 'I' && mark[1] == 'I' && (mark[2] == 42 || mark[2] == 43) && mark[3] == 0) ||
          (mark[0] == 'M' && mark[1] == 'M' && mark[2] == 0 && (mark[3] == 42 || mark[3] == 43))))
        return D3DXERR_INVALIDDATA;
    // libtiff reads the header itself, so the source goes back to its start.
    source->SetPositionInData(0);
    const TiffLibrary* library = Tiff();
    // The file is a TIFF but cannot be decoded, hence kImageInvalidCall and not
    // D3DXERR_INVALIDDATA.
    if (!library)
        return kImageInvalidCall;
    // "m": no memory mapping of the source.
    OpenTiff tiff{*library, library->TIFFClientOpen("none", "rm", source, ReadProc, WriteProc, SeekProc, CloseProc,
                                                    SizeProc, MapProc, UnmapProc)};
    if (!tiff.tiff)
        return D3DXERR_INVALIDDATA;
    std::uint32_t width = 0, height = 0, depth = 1;
    // A missing tag leaves 0, which ImageSidesAllowed refuses; depth is only logged.
    library->TIFFGetField(tiff.tiff, TIFFTAG_IMAGEWIDTH, &width);
    library->TIFFGetField(tiff.tiff, TIFFTAG_IMAGELENGTH, &height);
    library->TIFFGetField(tiff.tiff, TIFFTAG_IMAGEDEPTH, &depth);
    if (!ImageSidesAllowed(width, height)) {
        Qin_Log(QIN_LOG_WARNING, "TIFF of %u x %u pixels refused", width, height);
        return kImageInvalidCall;
    }
    // The file format field is left 0 for TIFF.
    ImageDescribe(info, width, height, kImageFormatA8R8G8B8, 0);
    if (!storage)
        return kImageOk;
    std::uint64_t pitch = std::uint64_t(width) * 4;
    unsigned char* pixels = storage->CreateSurfaceFor(0, width, height, std::uint32_t(pitch), pitch * height, 0);
    if (!pixels)
        return kImageInvalidCall;
    Qin_Log(QIN_LOG_DEBUG, "Qin_Int_LoadImage_TIFF pitch:%d dataBuffer:%p width:%d height:%d depth:%d", int(pitch),
            static_cast<void*>(pixels), int(width), int(height), int(depth));
    // Top row first straight away; red, green, blue, alpha in memory.
    if (!library->TIFFReadRGBAImageOriented(tiff.tiff, width, height, reinterpret_cast<std::uint32_t*>(pixels),
                                   ORIENTATION_TOPLEFT, 0)) {
        Qin_Log(QIN_LOG_ERROR, "Qin_Int_LoadImage_TIFF failed to load image");
        return kImageInvalidCall;
    }
    // Each pixel arrives as red, green, blue, alpha. Swapping bytes 0 and 2 gives blue, green,
    // red, alpha: 10 20 30 FF becomes 30 20 10 FF.
    for (std::uint64_t at = 0; at < pitch * height; at += 4)
        std::swap(pixels[at], pixels[at + 2]);
    Qin_Log(QIN_LOG_DEBUG, "Qin_Int_LoadImage_TIFF loaded image succeeded");
    return kImageOk;
}
