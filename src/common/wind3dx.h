// The image description of D3DX and its result codes, as the image decoder
// gives them. Only fixed-width integers: the decoder is also built for the
// build machine (its fuzz run), where Windows' base types do not apply.
#pragma once

#include <cstdint>

// HRESULTs of the decoder: S_OK, not this format (the next reader tries),
// and recognised but not decodable (the search ends).
constexpr std::int32_t kImageOk = 0;
constexpr std::int32_t D3DXERR_INVALIDDATA = static_cast<std::int32_t>(0x88760B59);
constexpr std::int32_t kImageInvalidCall = static_cast<std::int32_t>(0x8876086C);

// D3DXIMAGE_FILEFORMAT
enum : std::uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

// The D3DFORMAT values the decoder gives (the same numbers as wind3d9.h's).
enum : std::uint32_t {
    kImageFormatR8G8B8 = 20,
    kImageFormatA8R8G8B8 = 21,
    kImageFormatX8R8G8B8 = 22,
    kImageFormatL8 = 50,
    kImageFormatDXT1 = 0x31545844,
    kImageFormatDXT3 = 0x33545844,
    kImageFormatDXT5 = 0x35545844,
};

constexpr std::uint32_t kImageResourceTexture = 3; // D3DRTYPE_TEXTURE

struct D3DXIMAGE_INFO {
    std::uint32_t Width;
    std::uint32_t Height;
    std::uint32_t Depth;
    std::uint32_t MipLevels;
    std::uint32_t Format;
    std::uint32_t ResourceType;
    std::uint32_t ImageFileFormat;
};
static_assert(sizeof(D3DXIMAGE_INFO) == 28);
