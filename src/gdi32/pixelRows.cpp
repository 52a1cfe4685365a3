#include "gdi32/pixelRows.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kLongestHeader = 124;

bool Indexed(unsigned depth)
{
    return depth == 1 || depth == 4 || depth == 8;
}

} // namespace

bool Dib_ReadFormat(const void* header, DibFormat* format)
{
    DWORD size;
    std::memcpy(&size, header, sizeof(size));
    if (size == sizeof(BITMAPCOREHEADER)) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, header, sizeof(core));
        *format = {size, core.bcWidth, core.bcHeight, core.bcPlanes, core.bcBitCount, BI_RGB, 0};
        return true;
    }
    if (size < sizeof(BITMAPINFOHEADER) || size > kLongestHeader)
        return false;
    BITMAPINFOHEADER info;
    std::memcpy(&info, header, sizeof(info));
    *format = {size, info.biWidth, info.biHeight, info.biPlanes, info.biBitCount, info.biCompression, info.biClrUsed};
    return true;
}

std::vector<RGBQUAD> Dib_ReadPalette(const BITMAPINFO* info, const DibFormat& format)
{
    std::vector<RGBQUAD> palette;
    if (!Indexed(format.depth))
        return palette;
    const BYTE* colours = reinterpret_cast<const BYTE*>(info) + format.headerSize;
    size_t count = size_t(1) << format.depth;
    if (format.Core()) {
        palette.resize(count);
        for (size_t i = 0; i < count; ++i)
            palette[i] = {colours[3 * i], colours[3 * i + 1], colours[3 * i + 2], 0};
        return palette;
    }
    if (format.coloursUsed)
        count = std::min<size_t>(format.coloursUsed, 256);
    palette.resize(count);
    std::memcpy(palette.data(), colours, count * sizeof(RGBQUAD));
    return palette;
}

bool Pixels_CanConvert(unsigned fromDepth, unsigned toDepth)
{
    if (fromDepth == toDepth)
        return fromDepth == 1 || fromDepth == 4 || fromDepth == 8 || fromDepth == 16 || fromDepth == 24 ||
               fromDepth == 32;
    if (toDepth != 24 && toDepth != 32)
        return false;
    return Indexed(fromDepth) || fromDepth == 24 || fromDepth == 32;
}

bool Pixels_ConvertRow(const BYTE* from, unsigned fromDepth, BYTE* to, unsigned toDepth, LONG width,
                       const std::vector<RGBQUAD>& palette)
{
    if (!Pixels_CanConvert(fromDepth, toDepth) || width <= 0)
        return false;
    if (fromDepth == toDepth) {
        std::memcpy(to, from, (size_t(width) * fromDepth + 7) / 8);
        return true;
    }
    unsigned step = toDepth / 8;
    if (Indexed(fromDepth)) {
        unsigned perByte = 8 / fromDepth;
        unsigned mask = (1u << fromDepth) - 1;
        for (LONG x = 0; x < width; ++x) {
            unsigned shift = 8 - fromDepth * (unsigned(x) % perByte + 1);
            unsigned index = from[unsigned(x) / perByte] >> shift & mask;
            RGBQUAD colour = index < palette.size() ? palette[index] : RGBQUAD{0, 0, 0, 0};
            BYTE* pixel = to + size_t(x) * step;
            pixel[0] = colour.rgbBlue;
            pixel[1] = colour.rgbGreen;
            pixel[2] = colour.rgbRed;
            if (step == 4)
                pixel[3] = colour.rgbReserved;
        }
        return true;
    }
    unsigned fromStep = fromDepth / 8;
    for (LONG x = 0; x < width; ++x) {
        const BYTE* source = from + size_t(x) * fromStep;
        BYTE* pixel = to + size_t(x) * step;
        pixel[0] = source[0];
        pixel[1] = source[1];
        pixel[2] = source[2];
        if (step == 4)
            pixel[3] = 0xFF;
    }
    return true;
}
