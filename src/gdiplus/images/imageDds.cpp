// DDS: a DDSURFACEDESC2 after "DDS ", then every face's mip chain.
#include "common/logging.h"
#include "gdiplus/images/imageReaders.h"

namespace {

// The DDSURFACEDESC2 is 124 bytes. The field offsets used below are within it, counted after the
// four-byte magic.
constexpr std::uint32_t kHeaderSize = 124;
constexpr std::uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr std::uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr std::uint32_t DDPF_FOURCC = 0x4;
constexpr std::uint32_t DDPF_RGB = 0x40;
constexpr std::uint32_t DDSCAPS2_CUBEMAP = 0x200;
// These are the six face bits from 0x400 to 0x8000; a cube map must carry every one of them.
constexpr std::uint32_t kAllCubeFaces = 0xFC00;

struct Layout {
    std::uint32_t blockBytes = 0; // DXT: bytes per 4x4 block
    std::uint32_t pixelBytes = 0; // uncompressed
};

// Pitch and size of one level; 64 bits, as the sides come from the file.
void LevelBytes(const Layout& layout, std::uint32_t width, std::uint32_t height, std::uint64_t* pitch,
                std::uint64_t* size)
{
    // Block formats round each side up to whole 4x4 blocks. A 10x6 DXT1 level has pitch 8*3=24 and
    // size 24*2=48 bytes. The products are taken in 64 bits.
    if (layout.blockBytes) {
        *pitch = std::uint64_t(layout.blockBytes) * ((width + 3) / 4);
        *size = *pitch * ((height + 3) / 4);
    } else {
        *pitch = std::uint64_t(layout.pixelBytes) * width;
        *size = *pitch * height;
    }
}

// This counts the levels down to a 1-pixel longest side. 256x64 gives 256, 128, ..., 1, which is
// nine levels; 0x0 gives 1.
std::uint32_t ChainLength(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t levels = 1;
    for (std::uint32_t side = width > height ? width : height; side > 1; side /= 2)
        ++levels;
    return levels;
}

} // namespace

std::int32_t ImageReader_DDS(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info)
{
    unsigned char magic[4];
    unsigned char header[kHeaderSize];
    // A missing magic or a short header answers D3DXERR_INVALIDDATA, so Qin_Int_LoadImage goes on
    // to the next reader.
    if (!source->ReadAll(magic, 4) || std::memcmp(magic, "DDS ", 4) != 0 || !source->ReadAll(header, kHeaderSize))
        return D3DXERR_INVALIDDATA;
    std::uint32_t flags = ImageField32(header + 4);
    std::uint32_t height = ImageField32(header + 8);
    std::uint32_t width = ImageField32(header + 12);
    std::uint32_t depth = ImageField32(header + 20);
    std::uint32_t mipCount = ImageField32(header + 24);
    std::uint32_t formatFlags = ImageField32(header + 76);
    std::uint32_t fourCC = ImageField32(header + 80);
    std::uint32_t bitCount = ImageField32(header + 84);
    std::uint32_t caps2 = ImageField32(header + 108);

    // kImageInvalidCall stops the reader chain. An oversized DDS is therefore refused outright
    // rather than offered to the other readers.
    if (!ImageSidesAllowed(width, height)) {
        Qin_Log(QIN_LOG_WARNING, "DDS of %u x %u pixels refused", width, height);
        return kImageInvalidCall;
    }
    bool cube = (caps2 & DDSCAPS2_CUBEMAP) != 0;
    if (cube && (caps2 & kAllCubeFaces) != kAllCubeFaces) {
        Qin_Log(QIN_LOG_WARNING, "Not all cube map faces defined in DDS! Game will probably crash.");
        return kImageInvalidCall;
    }

    Layout layout;
    std::uint32_t format;
    // A FourCC format uses the code itself as the format value, so only the three DXT codes listed
    // here get through.
    if (formatFlags & DDPF_FOURCC) {
        switch (fourCC) {
        case kImageFormatDXT1: layout.blockBytes = 8; break;
        case kImageFormatDXT3:
        case kImageFormatDXT5: layout.blockBytes = 16; break;
        default:
            Qin_Log(QIN_LOG_WARNING, "DDS with the unknown FourCC 0x%08x refused", fourCC);
            return kImageInvalidCall;
        }
        format = fourCC;
    } else if (formatFlags == DDPF_RGB && (bitCount == 24 || bitCount == 32)) {
        format = bitCount == 24 ? kImageFormatR8G8B8 : kImageFormatX8R8G8B8;
        layout.pixelBytes = bitCount / 8;
    } else if (formatFlags == (DDPF_RGB | DDPF_ALPHAPIXELS) && bitCount == 32) {
        format = kImageFormatA8R8G8B8;
        layout.pixelBytes = 4;
    } else {
        Qin_Log(QIN_LOG_WARNING, "DDS pixel format (flags 0x%x, %u bits) not supported", formatFlags, bitCount);
        return kImageInvalidCall;
    }

    // The mip count is used only when its flag is set and it is nonzero, and it is then capped at
    // the full chain. A 16x16 file claiming 10 levels keeps 5.
    std::uint32_t levels = (flags & DDSD_MIPMAPCOUNT) && mipCount ? mipCount : 1;
    std::uint32_t longest = ChainLength(width, height);
    if (levels > longest)
        levels = longest;
    info->Width = width;
    info->Height = height;
    // A depth of 0 is reported as 1.
    info->Depth = depth ? depth : 1;
    info->MipLevels = levels;
    info->Format = format;
    info->ResourceType = kImageResourceTexture;
    info->ImageFileFormat = D3DXIFF_DDS;
    if (!storage)
        return kImageOk;
    // Volume textures are still described but never decoded. This check comes after the early
    // return, so a description-only call succeeds.
    if (info->Depth != 1) {
        Qin_Log(QIN_LOG_WARNING, "DDS volume textures (depth %u) are not read", info->Depth);
        return kImageInvalidCall;
    }

    std::uint32_t faces = cube ? 6 : 1;
    // Everything after the header is face data. Each level's size is checked against what remains
    // before its surface is made, so a short file fails instead of leaving a surface half read.
    std::uint64_t remaining = source->GetDataLength() - source->GetPositionInData();
    for (std::uint32_t face = 0; face < faces; ++face) {
        // Faces are stored one after another, each with its whole chain, so the sides restart at
        // full size for every face.
        std::uint32_t w = width, h = height;
        for (std::uint32_t level = 0; level < levels; ++level) {
            std::uint64_t pitch, size;
            LevelBytes(layout, w, h, &pitch, &size);
            if (size > remaining) {
                Qin_Log(QIN_LOG_WARNING, "DDS cut short: face %u level %u needs %llu bytes, %llu remain", face, level,
                        static_cast<unsigned long long>(size), static_cast<unsigned long long>(remaining));
                return kImageInvalidCall;
            }
            // CreateSurfaceFor refuses sizes above kImageMaxSurfaceBytes. A surface that comes
            // back therefore has a size, and a pitch no larger, that fit the 32-bit casts.
            unsigned char* pixels = storage->CreateSurfaceFor(level, w, h, std::uint32_t(pitch), size, face);
            if (!pixels || !source->ReadAll(pixels, std::uint32_t(size)))
                return kImageInvalidCall;
            remaining -= size;
            // Direct3D's chain: each level half the one before, rounded
            // down, never below 1 (the files are written so).
            w = w > 1 ? w / 2 : 1;
            h = h > 1 ? h / 2 : 1;
        }
    }
    return kImageOk;
}
