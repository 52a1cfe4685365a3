// PNG through libpng 1.6: every colour type becomes 8-bit blue, green, red,
// alpha (an opaque filler where the file has no alpha).
#include "common/logging.h"
#include "gdiplus/images/imageReaders.h"

#include <csetjmp>
#include <png.h>

namespace {

void ReadFromSource(png_structp png, png_bytep buffer, png_size_t length)
{
    auto* source = static_cast<Qin_ReadMethod*>(png_get_io_ptr(png));
    // libpng asks for what the chunk lengths say; a source that ends
    // first is a damaged file, not zeros to decode.
    if (length > 0xFFFFFFFFu || !source->ReadAll(buffer, std::uint32_t(length)))
        png_error(png, "the data ends early");
}

// libpng's error handler must not return: it leaves for the decode's
// jump point (the default one would write to standard error first).
[[noreturn]] void LogError(png_structp png, png_const_charp message)
{
    Qin_Log(QIN_LOG_DEBUG, "libpng: %s", message);
    png_longjmp(png, 1);
}

void LogWarning(png_structp, png_const_charp message)
{
    Qin_Log(QIN_LOG_DEBUG, "libpng warning: %s", message);
}

// Owns libpng's structures for one decode.
struct PngRead {
    png_structp png = nullptr;
    png_infop pngInfo = nullptr;
    ~PngRead() { png_destroy_read_struct(&png, pngInfo ? &pngInfo : nullptr, nullptr); }
};

} // namespace

std::int32_t ImageReader_PNG(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info)
{
    unsigned char signature[4];
    if (!source->ReadAll(signature, 4) || png_sig_cmp(signature, 0, 4) != 0)
        return D3DXERR_INVALIDDATA;
    PngRead read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, LogError, LogWarning);
    if (!read.png) {
        Qin_Log(QIN_LOG_DEBUG, "Qin_Int_GetImageInfo: PNG lib internal error 1");
        return D3DXERR_INVALIDDATA;
    }
    read.pngInfo = png_create_info_struct(read.png);
    if (!read.pngInfo) {
        Qin_Log(QIN_LOG_DEBUG, "Qin_Int_GetImageInfo: PNG lib internal error 2");
        return D3DXERR_INVALIDDATA;
    }
    // Rows are filled in place below: every object that needs a destructor
    // is made before the jump point.
    std::uint32_t width = 0, height = 0;
    if (setjmp(png_jmpbuf(read.png))) {
        Qin_Log(QIN_LOG_DEBUG, "Qin_Int_GetImageInfo: PNG lib internal error 4");
        return D3DXERR_INVALIDDATA;
    }
    png_set_user_limits(read.png, kImageMaxSide, kImageMaxSide);
    png_set_read_fn(read.png, source, ReadFromSource);
    png_set_sig_bytes(read.png, 4);
    png_read_info(read.png, read.pngInfo);

    width = png_get_image_width(read.png, read.pngInfo);
    height = png_get_image_height(read.png, read.pngInfo);
    int bitDepth = png_get_bit_depth(read.png, read.pngInfo);
    int colourType = png_get_color_type(read.png, read.pngInfo);
    if (bitDepth != 8 || colourType != PNG_COLOR_TYPE_RGB_ALPHA)
        Qin_Log(QIN_LOG_WARNING,
                "Qin_Int_GetImageInfo: atypical bitdepth or colortype. Check with PC what to return in this case.");
    ImageDescribe(info, width, height, kImageFormatA8R8G8B8, D3DXIFF_PNG);
    if (png_get_interlace_type(read.png, read.pngInfo) != PNG_INTERLACE_NONE) {
        Qin_Log(QIN_LOG_ERROR, "Qin_Int_LoadImage: loading of interlaced PNG images not supported. Add it.");
        return D3DXERR_INVALIDDATA;
    }
    if (!storage)
        return kImageOk;

    // Every colour type ends as 8-bit BGRA: palettes, low gray depths and
    // tRNS expand, 16-bit samples keep their high byte, gray becomes RGB,
    // and an opaque filler follows pixels without alpha.
    png_set_swap(read.png);
    png_set_strip_16(read.png);
    png_set_expand(read.png);
    png_set_packing(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_filler(read.png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(read.png);
    png_read_update_info(read.png, read.pngInfo);
    std::uint64_t pitch = std::uint64_t(width) * 4;
    if (png_get_rowbytes(read.png, read.pngInfo) != pitch) {
        Qin_Log(QIN_LOG_WARNING, "PNG rows of %lu bytes where %llu were expected",
                static_cast<unsigned long>(png_get_rowbytes(read.png, read.pngInfo)),
                static_cast<unsigned long long>(pitch));
        return kImageInvalidCall;
    }
    unsigned char* pixels = storage->CreateSurfaceFor(0, width, height, std::uint32_t(pitch), pitch * height, 0);
    if (!pixels)
        return kImageInvalidCall;
    for (std::uint32_t y = 0; y < height; ++y)
        png_read_row(read.png, pixels + pitch * y, nullptr);
    return kImageOk;
}
