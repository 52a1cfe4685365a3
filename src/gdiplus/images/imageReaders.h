// The six readers of the image decoder, tried in this order by
// Qin_Int_LoadImage. Each reads from the start of the source and answers
// kImageOk, D3DXERR_INVALIDDATA (not its format) or kImageInvalidCall
// (its format, but not decodable).
#pragma once

#include "gdiplus/images/imageDecoder.h"

#include <cstdint>
#include <cstring>

std::int32_t ImageReader_DDS(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info);
std::int32_t ImageReader_PNG(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info);
std::int32_t ImageReader_JPEG(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info);
std::int32_t ImageReader_TGA(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info);
std::int32_t ImageReader_BMP(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info);
std::int32_t ImageReader_TIFF(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info);

// Little-endian fields of a header in memory.
inline std::uint16_t ImageField16(const unsigned char* at)
{
    return std::uint16_t(at[0] | at[1] << 8);
}
inline std::uint32_t ImageField32(const unsigned char* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// Width and height both from 1 to kImageMaxSide.
inline bool ImageSidesAllowed(std::int64_t width, std::int64_t height)
{
    return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide;
}

// One description of a single-surface image.
inline void ImageDescribe(D3DXIMAGE_INFO* info, std::uint32_t width, std::uint32_t height, std::uint32_t format,
                          std::uint32_t fileFormat)
{
    info->Width = width;
    info->Height = height;
    info->Depth = 1;
    info->MipLevels = 1;
    info->Format = format;
    info->ResourceType = kImageResourceTexture;
    info->ImageFileFormat = fileFormat;
}
