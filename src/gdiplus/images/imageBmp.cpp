// BMP: 24- and 32-bit uncompressed images (32-bit ones also with the
// standard BI_BITFIELDS masks of V4 and V5 headers), bottom-up or top-down.
#include "common/logging.h"
#include "gdiplus/images/imageReaders.h"

namespace {

// The file header is 14 bytes and the info header at least 40, so the reader always reads 54 bytes
// before it looks at any field.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_BITFIELDS = 3;

// BI_BITFIELDS is read only when its masks say what BI_RGB says.
// The masks follow a 40-byte header and open V4 and V5 headers alike.
bool StandardMasks(Qin_ReadMethod* source)
{
    // The three masks are read as 32-bit fields in red, green, blue order. A file too short to
    // hold them answers false, so the image is refused rather than read with guessed masks.
    unsigned char masks[12];
    // This moves the source away from where the caller left it. That is harmless only because the
    // pixel loop later seeks to pixelOffset itself.
    source->SetPositionInData(kFileHeaderSize + kInfoHeaderSize);
    if (!source->ReadAll(masks, sizeof masks))
        return false;
    return ImageField32(masks) == 0xFF0000 && ImageField32(masks + 4) == 0xFF00 && ImageField32(masks + 8) == 0xFF;
}

} // namespace

std::int32_t ImageReader_BMP(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info)
{
    unsigned char header[kFileHeaderSize + kInfoHeaderSize];
    if (!source->ReadAll(header, sizeof header) || header[0] != 'B' || header[1] != 'M')
        return D3DXERR_INVALIDDATA;
    const unsigned char* infoHeader = header + kFileHeaderSize;
    // Offset 10 of the file header is where the pixels start. The info header opens with its own
    // size, so a V4 or V5 header simply reports a larger headerSize.
    std::uint32_t pixelOffset = ImageField32(header + 10);
    std::uint32_t headerSize = ImageField32(infoHeader);
    std::int32_t width = std::int32_t(ImageField32(infoHeader + 4));
    std::int32_t height = std::int32_t(ImageField32(infoHeader + 8));
    std::uint32_t planes = ImageField16(infoHeader + 12);
    std::uint32_t bitCount = ImageField16(infoHeader + 14);
    std::uint32_t compression = ImageField32(infoHeader + 16);
    if (headerSize < kInfoHeaderSize)
        return D3DXERR_INVALIDDATA;
    if (bitCount != 24 && bitCount != 32) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled BMP bpp value (%d) in Qin_Int_LoadImage_BMP. Please add code to handle it.",
                int(bitCount));
        return D3DXERR_INVALIDDATA;
    }
    // The short-circuit order matters: StandardMasks, and the seek inside it, runs only when the
    // header really says BI_BITFIELDS at 32 bits.
    bool masksStandard = compression == BI_BITFIELDS && bitCount == 32 && StandardMasks(source);
    if (planes != 1 || (compression != BI_RGB && !masksStandard)) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled BMP (planes %u, compression %u) in Qin_Int_LoadImage_BMP", planes,
                compression);
        return D3DXERR_INVALIDDATA;
    }
    // A negative height is a top-down image.
    bool topDown = height < 0;
    // The height is widened to 64 bits before it is negated, so a height of INT32_MIN still gives
    // a positive row count of 2^31.
    std::int64_t rows = topDown ? -std::int64_t(height) : height;
    if (!ImageSidesAllowed(width, rows)) {
        Qin_Log(QIN_LOG_WARNING, "BMP of %d x %d pixels refused", int(width), int(height));
        return kImageInvalidCall;
    }
    ImageDescribe(info, std::uint32_t(width), std::uint32_t(rows),
                  bitCount == 24 ? kImageFormatR8G8B8 : kImageFormatX8R8G8B8, D3DXIFF_BMP);
    // Without storage the call only describes the image, and the file-size checks below are
    // skipped.
    if (!storage)
        return kImageOk;

    // Each file row is padded to a multiple of 4 bytes. A 24-bit image 5 pixels wide has pitch 15,
    // fileRow 16 and padding 1; 32-bit rows never pad.
    std::uint32_t bytes = bitCount / 8;
    std::uint64_t pitch = std::uint64_t(width) * bytes;
    std::uint64_t fileRow = (pitch + 3) / 4 * 4;
    std::uint64_t size = source->GetDataLength();
    // The pixels must start after both headers and fit in the file. The subtraction is reached
    // only once pixelOffset <= size, so it cannot wrap.
    if (pixelOffset < kFileHeaderSize + headerSize || pixelOffset > size || size - pixelOffset < fileRow * rows) {
        Qin_Log(QIN_LOG_WARNING, "BMP pixels at %u (%llu bytes) outside its %llu bytes", pixelOffset,
                static_cast<unsigned long long>(fileRow * rows), static_cast<unsigned long long>(size));
        return kImageInvalidCall;
    }
    unsigned char* pixels = storage->CreateSurfaceFor(0, std::uint32_t(width), std::uint32_t(rows),
                                                      std::uint32_t(pitch), pitch * rows, 0);
    if (!pixels)
        return kImageInvalidCall;
    source->SetPositionInData(pixelOffset);
    std::uint32_t padding = std::uint32_t(fileRow - pitch);
    for (std::int64_t row = 0; row < rows; ++row) {
        // A bottom-up file stores the last row first, so file row 0 goes to output row rows-1.
        // Top-down rows go straight through, so the surface is top row first either way.
        unsigned char* out = pixels + pitch * std::uint64_t(topDown ? row : rows - 1 - row);
        unsigned char skip[4];
        // The padding is at most 3 bytes, so skip[4] always holds it.
        if (!source->ReadAll(out, std::uint32_t(pitch)) || (padding && !source->ReadAll(skip, padding)))
            return kImageInvalidCall;
        // The fourth byte of every 32-bit pixel is set to 0xFF, whatever the file held there.
        if (bytes == 4)
            for (std::uint64_t at = 3; at < pitch; at += 4)
                out[at] = 0xFF;
    }
    return kImageOk;
}
