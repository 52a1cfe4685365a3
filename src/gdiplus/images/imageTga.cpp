// TGA: true-colour, gray and colour-mapped images, raw or run-length
// encoded, in the file's byte order (blue, green, red, alpha).
#include "common/logging.h"
#include "gdiplus/images/imageReaders.h"

#include <vector>

namespace {

// Size of the fixed header that every TGA read starts with; the image ID, the colour map and the
// pixel data follow it in that order.
constexpr std::uint32_t kHeaderSize = 18;

// Types 1 and 9 hold colour-map indices, raw and run-length. Their pixels are looked up in the
// map, so the map's entry size, not the index size, sets the surface format.
bool IsColourMapped(unsigned type)
{
    return type == 1 || type == 9;
}
// Types 3 and 11 are gray, raw and run-length; the header checks below let only 8-bit gray
// through.
bool IsGray(unsigned type)
{
    return type == 3 || type == 11;
}
// Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so the type alone decides whether
// UnpackRuns is needed.
bool IsRunLength(unsigned type)
{
    return type >= 9 && type <= 11;
}

// Unpacks run-length packets into exactly `count` elements of `bytes`
// each; false when a packet runs past the image or the data ends.
bool UnpackRuns(const unsigned char* data, std::size_t size, std::uint32_t bytes, std::uint64_t count,
                unsigned char* out)
{
    // `at` indexes the packed input and `done` counts elements written. The loop stops at exactly
    // `count` elements, so bytes after the last needed packet are ignored.
    std::size_t at = 0;
    std::uint64_t done = 0;
    while (done < count) {
        if (at >= size)
            return false;
        // The high bit marks a repeated run and the low seven bits give the length minus one: 0x83
        // repeats one element 4 times, and 0x02 copies 3 literal elements.
        unsigned packet = data[at++];
        std::uint64_t run = (packet & 0x7F) + 1;
        // A run that would overshoot the image fails here rather than writing past `out`.
        if (run > count - done)
            return false;
        if (packet & 0x80) {
            // `at` never exceeds `size` inside the loop, so this subtraction cannot wrap.
            if (size - at < bytes)
                return false;
            for (std::uint64_t i = 0; i < run; ++i)
                std::memcpy(out + (done + i) * bytes, data + at, bytes);
            at += bytes;
        } else {
            // Dividing the bytes left, instead of multiplying `run` by `bytes`, keeps the check
            // free of overflow.
            if ((size - at) / bytes < run)
                return false;
            std::memcpy(out + done * bytes, data + at, std::size_t(run * bytes));
            at += std::size_t(run * bytes);
        }
        done += run;
    }
    return true;
}

} // namespace

// Until the header is accepted, failures answer D3DXERR_INVALIDDATA so that the next reader can
// try. After that they answer kImageInvalidCall. With a null storage only `info` is filled.
std::int32_t ImageReader_TGA(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info)
{
    unsigned char header[kHeaderSize];
    if (!source->ReadAll(header, kHeaderSize))
        return D3DXERR_INVALIDDATA;
    unsigned idLength = header[0];
    unsigned mapType = header[1];
    unsigned type = header[2];
    std::uint32_t mapFirst = ImageField16(header + 3);
    std::uint32_t mapLength = ImageField16(header + 5);
    unsigned mapEntryBits = header[7];
    std::uint32_t width = ImageField16(header + 12);
    std::uint32_t height = ImageField16(header + 14);
    unsigned pixelBits = header[16];
    unsigned descriptor = header[17];
    // Types 0 to 3, 9 to 11, 32 and 33 are recognised, but 0, 32 and 33 are then refused with a
    // log.
    bool knownType = type <= 3 || (type >= 9 && type <= 11) || type == 32 || type == 33;
    if (mapType > 1 || !knownType)
        return D3DXERR_INVALIDDATA;
    if (type == 0 || type == 32 || type == 33) {
        Qin_Log(QIN_LOG_ERROR,
                "Unhandled TGA format (unrecognized image type - %d) in Qin_Int_LoadImage. Please add code to handle it.",
                type);
        return D3DXERR_INVALIDDATA;
    }
    // A colour-mapped type needs map type 1, and every other type needs map type 0.
    if (IsColourMapped(type) && mapType != 1) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled TGA format (unhandled colormap type) in Qin_Int_LoadImage. Please add code "
                               "to handle it.");
        return D3DXERR_INVALIDDATA;
    }
    if (!IsColourMapped(type) && mapType != 0) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled TGA format (image type says no colormap, yet colormap present) in "
                               "Qin_Int_LoadImage. Please add code to handle it.");
        return D3DXERR_INVALIDDATA;
    }
    // Example: 8-bit indices into a 24-bit map give R8G8B8, because the surface receives map
    // entries, not indices.
    unsigned formatBits = IsColourMapped(type) ? mapEntryBits : pixelBits;
    std::uint32_t format = 0;
    // 8 bits means L8 only for the gray types. Any other size, such as 15 or 16 bits, leaves
    // `format` at 0, and the image is refused below.
    if (formatBits == 8 && IsGray(type))
        format = kImageFormatL8;
    else if (formatBits == 32)
        format = kImageFormatA8R8G8B8;
    else if (formatBits == 24)
        format = kImageFormatR8G8B8;
    // Colour-map indices are 8 or 16 bits wide.
    bool indicesKnown = !IsColourMapped(type) || pixelBits == 8 || pixelBits == 16;
    if (!format || !indicesKnown || (IsGray(type) && pixelBits != 8) || width == 0 || height == 0) {
        Qin_Log(QIN_LOG_ERROR, "Unhandled TGA header values in Qin_Int_LoadImage - can't determined correct format. "
                               "Please add code to handle it.");
        return D3DXERR_INVALIDDATA;
    }
    if (!ImageSidesAllowed(width, height)) {
        Qin_Log(QIN_LOG_WARNING, "TGA of %u x %u pixels refused", width, height);
        return kImageInvalidCall;
    }
    ImageDescribe(info, width, height, format, D3DXIFF_TGA);
    if (!storage)
        return kImageOk;

    // `outBytes` is the bytes per surface pixel and `elementBytes` the bytes per stored element.
    // They differ only for colour-mapped images: 8-bit indices into a 24-bit map give 3 and 1.
    std::uint32_t outBytes = formatBits / 8;
    std::uint32_t elementBytes = pixelBits / 8;
    std::uint64_t mapBytes = IsColourMapped(type) ? std::uint64_t(mapLength) * outBytes : 0;
    std::uint64_t pixelCount = std::uint64_t(width) * height;
    std::uint64_t pitch = std::uint64_t(width) * outBytes;
    std::uint32_t size = source->GetDataLength();
    // Example: no image ID and a 256-entry 24-bit map give 18 + 0 + 768 = 786.
    std::uint64_t dataStart = kHeaderSize + idLength + mapBytes;
    if (dataStart > size) {
        Qin_Log(QIN_LOG_WARNING, "TGA cut short in its colour map");
        return kImageInvalidCall;
    }
    // Everything after the map counts as pixel data, including any trailing bytes that the image
    // does not use.
    std::uint64_t dataSize = size - dataStart;
    std::uint64_t elements = pixelCount * elementBytes;
    // Both the unpacked elements and the surface are held in memory whole;
    // past the largest surface their sizes would not fit a size_t here.
    if (elements > kImageMaxSurfaceBytes || pitch * height > kImageMaxSurfaceBytes) {
        Qin_Log(QIN_LOG_WARNING, "TGA of %u x %u pixels is larger than any surface", width, height);
        return kImageInvalidCall;
    }
    // A run-length packet gives at most 128 elements.
    std::uint64_t least = IsRunLength(type) ? (pixelCount + 127) / 128 * (1 + elementBytes) : elements;
    // Example: a 100 x 100 run-length image of 3-byte pixels needs at least (10000 + 127) / 128 =
    // 79 packets of 1 + 3 bytes, which is 316 bytes. The raw form needs all 30000 bytes.
    if (dataSize < least) {
        Qin_Log(QIN_LOG_WARNING, "TGA data of %llu bytes is shorter than its %u x %u image",
                static_cast<unsigned long long>(dataSize), width, height);
        return kImageInvalidCall;
    }

    std::vector<unsigned char> map(static_cast<std::size_t>(mapBytes));
    std::vector<unsigned char> data(static_cast<std::size_t>(dataSize));
    // Reading the header left the source at byte 18; this also skips the image ID.
    source->SetPositionInData(std::uint32_t(kHeaderSize + idLength));
    if ((mapBytes && !source->ReadAll(map.data(), std::uint32_t(mapBytes))) ||
        !source->ReadAll(data.data(), std::uint32_t(dataSize)))
        return kImageInvalidCall;
    std::vector<unsigned char> unpacked;
    const unsigned char* elementsAt = data.data();
    // Raw data is used where it was read; only run-length data is expanded into a buffer of
    // `elements` bytes.
    if (IsRunLength(type)) {
        unpacked.resize(std::size_t(elements));
        if (!UnpackRuns(data.data(), data.size(), elementBytes, pixelCount, unpacked.data())) {
            Qin_Log(QIN_LOG_WARNING, "TGA run-length packets run past the image or its data");
            return kImageInvalidCall;
        }
        elementsAt = unpacked.data();
    }

    unsigned char* pixels = storage->CreateSurfaceFor(0, width, height, std::uint32_t(pitch), pitch * height, 0);
    if (!pixels)
        return kImageInvalidCall;
    // Bit 5 of the descriptor marks the top row first. Without it the file's first row is the
    // bottom one: with a height of 4, file row 0 lands in surface row 3.
    bool topDown = (descriptor & 0x20) != 0;
    for (std::uint32_t row = 0; row < height; ++row) {
        unsigned char* out = pixels + pitch * (topDown ? row : height - 1 - row);
        const unsigned char* in = elementsAt + std::uint64_t(row) * width * elementBytes;
        if (!IsColourMapped(type)) {
            // True-colour and gray rows are copied byte for byte, since the surface keeps the
            // file's byte order.
            std::memcpy(out, in, std::size_t(pitch));
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) {
            // 16-bit indices are little-endian, like the header fields.
            std::uint32_t index = elementBytes == 2 ? ImageField16(in + 2 * x) : in[x];
            // Indices are offset by the map's first entry: with `mapFirst` 16 and `mapLength` 240,
            // indices 16 to 255 are accepted. The first test keeps the subtraction from wrapping.
            if (index < mapFirst || index - mapFirst >= mapLength) {
                Qin_Log(QIN_LOG_WARNING, "TGA colour-map index %u outside the map [%u, %u)", index, mapFirst,
                        mapFirst + mapLength);
                return kImageInvalidCall;
            }
            std::memcpy(out + x * outBytes, map.data() + (index - mapFirst) * outBytes, outBytes);
        }
    }
    return kImageOk;
}
