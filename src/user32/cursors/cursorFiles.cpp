// Cursor files: a .cur image group, or an animated .ani RIFF file whose
// frames are image groups. Every field is read inside the file (or the
// frame's chunk); a short, damaged or inconsistent file fails the load.
#include "common/logging.h"
#include "common/winfile.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/threads/handles.h"
#include "user32/cursors/cursor.h"
#include "user32/cursors/cursorFiles.h"

#include <algorithm>
#include <cstring>

namespace {

// Each image must begin with a header of exactly this size; ReadImage refuses any other.
constexpr std::uint32_t kImageHeaderSize = 40;
// Entries follow the 6-byte group header. The hotspot is at bytes 4 and 6 and the image's file
// offset at byte 12.
constexpr std::uint32_t kGroupEntrySize = 16;
// Larger cursor files are not cursors.
constexpr std::uint32_t kMaxCursorFile = 16 * 1024 * 1024;

// Little-endian reads that do not depend on the host's byte order or alignment.
std::uint16_t Read16(const std::uint8_t* at)
{
    return std::uint16_t(at[0] | at[1] << 8);
}
std::uint32_t Read32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

struct Bytes {
    const std::uint8_t* data;
    std::uint32_t size;
    // Tests at + count <= size without overflow: the subtraction runs only once at <= size is
    // known, and the 64-bit arguments keep offsets taken from the file from wrapping.
    bool Has(std::uint64_t at, std::uint64_t count) const { return at <= size && count <= size - at; }
};

// One image of a group, checked: a 40-byte header, its palette, colour
// and mask rows all inside the bytes.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bits = 0;
    const std::uint8_t* palette = nullptr;
    const std::uint8_t* colour = nullptr;
    const std::uint8_t* mask = nullptr;
    std::uint32_t colourRow = 0;
    std::uint32_t maskRow = 0;
};

// Accepts only a single plane, a known depth and an even height that covers both the colour and
// the mask rows; the fields at 16, 24 and 28 must be zero. Rows are padded to 4 bytes: a 32-wide
// image at 32 bits has colourRow 128 and maskRow 4, and a 24-wide one at 1 bit has colourRow 4.
// The image fields are written before the final size check, so they are only meaningful when the
// call returns true.
bool ReadImage(const Bytes& bytes, std::uint64_t at, Image* image)
{
    if (!bytes.Has(at, kImageHeaderSize))
        return false;
    const std::uint8_t* header = bytes.data + at;
    std::int32_t width = std::int32_t(Read32(header + 4));
    std::int32_t doubled = std::int32_t(Read32(header + 8));
    std::uint32_t planes = Read16(header + 12);
    std::uint32_t bits = Read16(header + 14);
    bool bitsKnown = bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 24 || bits == 32;
    if (Read32(header) != kImageHeaderSize || width <= 0 || width > 256 || doubled <= 0 || doubled % 2 ||
        doubled / 2 > 256 || planes != 1 || !bitsKnown || Read32(header + 16) != 0 || Read32(header + 24) != 0 ||
        Read32(header + 28) != 0)
        return false;
    image->width = width;
    image->height = doubled / 2;
    image->bits = bits;
    image->colourRow = 4 * ((bits * std::uint32_t(width) + 31) / 32);
    image->maskRow = 4 * ((std::uint32_t(width) + 31) / 32);
    std::uint64_t next = at + kImageHeaderSize;
    // Indexed depths carry 4 << bits palette bytes: 8 for 1 bit, 1024 for 8 bits.
    std::uint64_t paletteBytes = bits <= 8 ? 4ull << bits : 0;
    std::uint64_t colourBytes = std::uint64_t(image->colourRow) * image->height;
    std::uint64_t maskBytes = std::uint64_t(image->maskRow) * image->height;
    if (!bytes.Has(next, paletteBytes + colourBytes + maskBytes))
        return false;
    image->palette = bytes.data + next;
    image->colour = image->palette + paletteBytes;
    image->mask = image->colour + colourBytes;
    return true;
}

// Bit 7 of each mask byte is the leftmost pixel, and a set bit hides the pixel.
bool MaskBit(const Image& image, std::uint32_t row, std::uint32_t x)
{
    return (image.mask[std::size_t(row) * image.maskRow + x / 8] >> (7 - x % 8)) & 1;
}

// The BGRA of pixel x of a stored (bottom-up) row, before the mask.
void SourcePixel(const Image& image, std::uint32_t row, std::uint32_t x, std::uint8_t* out)
{
    const std::uint8_t* colour = image.colour + std::size_t(row) * image.colourRow;
    std::uint32_t index = 0;
    switch (image.bits) {
    case 32: std::memcpy(out, colour + 4 * x, 4); return;
    case 24:
        std::memcpy(out, colour + 3 * x, 3);
        out[3] = 255;
        return;
    case 8: index = colour[x]; break;
    default: {
        std::uint32_t bit = x * image.bits;
        // Sub-byte pixels are packed from the high bits. At 4 bits, x = 3 starts at bit 12, so it
        // reads byte 1 with a shift of 8 - 4 - 4 = 0, the low nibble.
        index = (colour[bit / 8] >> (8 - image.bits - bit % 8)) & ((1u << image.bits) - 1);
        break;
    }
    }
    // Palette entries are 4 bytes with blue first. Only three are copied, and the pixel is opaque
    // until the mask is applied.
    std::memcpy(out, image.palette + 4 * index, 3);
    out[3] = 255;
}

// The picture of an image, reduced by whole factors when a 32-bit image is
// asked at a size it divides (the requested width a multiple of 8);
// otherwise at its own size.
CursorPicture Convert(const Image& image, int hotX, int hotY, int wantWidth, int wantHeight)
{
    std::uint32_t width = std::uint32_t(image.width), height = std::uint32_t(image.height);
    std::uint32_t fx = 1, fy = 1;
    std::uint32_t askW = wantWidth > 0 ? std::uint32_t(wantWidth) : width;
    std::uint32_t askH = wantHeight > 0 ? std::uint32_t(wantHeight) : height;
    // A 64x64 32-bit image asked at 32x32 gets factors 2 and 2: it keeps every second pixel of
    // every second row and halves the hotspot. Asked at 48x48 it stays 64x64, because 64 is not a
    // multiple of 48. askW and askH are never 0, so the modulo is defined.
    if (image.bits == 32 && (askW != width || askH != height) && askW <= width && askH <= height &&
        width % askW == 0 && height % askH == 0 && askW % 8 == 0) {
        fx = width / askW;
        fy = height / askH;
    }
    CursorPicture picture;
    picture.width = int(width / fx);
    picture.height = int(height / fy);
    picture.hotX = hotX / int(fx);
    picture.hotY = hotY / int(fy);
    picture.bgra.assign(std::size_t(picture.width) * picture.height * 4, 0);
    // A 32-bit image without any alpha is an old-style one: its mask alone
    // says what shows.
    bool alphaUsed = false;
    if (image.bits == 32)
        for (std::uint32_t row = 0; row < height && !alphaUsed; ++row)
            for (std::uint32_t x = 0; x < width && !alphaUsed; ++x)
                alphaUsed = image.colour[std::size_t(row) * image.colourRow + 4 * x + 3] != 0;
    for (int y = 0; y < picture.height; ++y) {
        // Stored rows run bottom-up. With fy 2 and height 64, y = 0 reads stored row 63 and y = 1
        // reads row 61.
        std::uint32_t row = height - 1 - std::uint32_t(y) * fy;
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t sx = std::uint32_t(x) * fx;
            std::uint8_t pixel[4];
            SourcePixel(image, row, sx, pixel);
            if (image.bits == 32 && !alphaUsed)
                pixel[3] = 255;
            // Masked pixels and pixels with zero alpha stay all zero, which is what FillInIconInfo
            // and CreateFromARGBData treat as transparent.
            if (MaskBit(image, row, sx) || pixel[3] == 0)
                continue;
            std::memcpy(picture.bgra.data() + (std::size_t(y) * picture.width + x) * 4, pixel, 4);
        }
    }
    return picture;
}

} // namespace

// Requires reserved 0, type 2 and 1 to 256 entries, all inside the bytes. Every entry's image is
// read and checked against its directory size, but only the first becomes the picture, with its
// hotspot read as signed 16-bit values.
bool CursorFile_ReadGroup(const std::uint8_t* data, std::uint32_t size, int wantWidth, int wantHeight,
                          CursorPicture* picture)
{
    Bytes bytes{data, size};
    if (!bytes.Has(0, 6) || Read16(data) != 0 || Read16(data + 2) != 2)
        return false;
    std::uint32_t count = Read16(data + 4);
    if (count < 1 || count > 256 || !bytes.Has(6, std::uint64_t(count) * kGroupEntrySize))
        return false;
    Image first;
    int hotX = 0, hotY = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = data + 6 + kGroupEntrySize * i;
        Image image;
        if (!ReadImage(bytes, Read32(entry + 12), &image))
            return false;
        // 0 stands for 256; the header must agree, or the rows would not be
        // where the directory says.
        int entryWidth = entry[0] ? entry[0] : 256;
        int entryHeight = entry[1] ? entry[1] : 256;
        if (entryWidth != image.width || entryHeight != image.height)
            return false;
        if (i == 0) {
            first = image;
            hotX = std::int16_t(Read16(entry + 4));
            hotY = std::int16_t(Read16(entry + 6));
        }
    }
    *picture = Convert(first, hotX, hotY, wantWidth, wantHeight);
    return true;
}

// Walks the top-level chunks after the 12-byte RIFF ACON header. It keeps the last anih of at
// least 36 bytes and the last seq, rate and LIST fram chunks, and skips all others. A chunk that
// runs past the file fails the load; fewer than 8 remaining bytes ends the walk quietly.
bool CursorFile_ReadAnimation(const std::uint8_t* data, std::uint32_t size, int wantWidth, int wantHeight,
                              CursorAnimation* animation)
{
    Bytes bytes{data, size};
    if (!bytes.Has(0, 12) || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "ACON", 4) != 0)
        return false;
    const std::uint8_t* header = nullptr;
    const std::uint8_t* seq = nullptr;
    const std::uint8_t* rate = nullptr;
    std::uint32_t seqSize = 0, rateSize = 0;
    std::uint64_t framesAt = 0, framesEnd = 0;
    // Chunks are padded to even sizes, as RIFF has them.
    for (std::uint64_t at = 12; bytes.Has(at, 8);) {
        const std::uint8_t* chunk = data + at;
        std::uint32_t chunkSize = Read32(chunk + 4);
        std::uint64_t body = at + 8;
        if (!bytes.Has(body, chunkSize))
            return false;
        if (!std::memcmp(chunk, "anih", 4) && chunkSize >= 36) {
            header = data + body;
        } else if (!std::memcmp(chunk, "seq ", 4)) {
            seq = data + body;
            seqSize = chunkSize;
        } else if (!std::memcmp(chunk, "rate", 4)) {
            rate = data + body;
            rateSize = chunkSize;
        } else if (!std::memcmp(chunk, "LIST", 4) && chunkSize >= 4 && !std::memcmp(data + body, "fram", 4)) {
            framesAt = body + 4;
            framesEnd = body + chunkSize;
        }
        at = body + chunkSize + (chunkSize & 1);
    }
    // Needs an anih, a frame list, and bit 0 set in the flags at offset 32 of anih.
    if (!header || !framesAt || !(Read32(header + 32) & 1))
        return false;
    // Frame and step counts are at offsets 4 and 8 of anih, and the default per-step rate is at
    // 28.
    std::uint32_t frameCount = Read32(header + 4);
    std::uint32_t stepCount = Read32(header + 8);
    animation->displayRate = Read32(header + 28);
    animation->frames.clear();
    // Reads up to frameCount chunks inside the LIST, each an icon chunk that fits. Any bad chunk
    // fails the whole load. Fewer chunks than the header claims is accepted as long as at least
    // one was read.
    for (std::uint64_t at = framesAt; animation->frames.size() < frameCount && at + 8 <= framesEnd;) {
        const std::uint8_t* chunk = data + at;
        std::uint32_t chunkSize = Read32(chunk + 4);
        if (std::memcmp(chunk, "icon", 4) != 0 || chunkSize > framesEnd - at - 8)
            return false;
        CursorPicture picture;
        if (!CursorFile_ReadGroup(chunk + 8, chunkSize, wantWidth, wantHeight, &picture))
            return false;
        animation->frames.push_back(std::move(picture));
        at += 8 + chunkSize + (chunkSize & 1);
    }
    if (animation->frames.empty())
        return false;
    std::uint32_t frames = std::uint32_t(animation->frames.size());
    // The counts are capped by what their chunks hold.
    if (seq)
        stepCount = std::min(stepCount, seqSize / 4);
    else if (stepCount == 0 || stepCount > frames)
        stepCount = frames;
    // For example, if the header says 10 steps, seq holds 24 bytes (6 entries) and rate holds 16
    // bytes (4 entries), the step count becomes 6 and then 4. Without seq, a count of 0 or one
    // above the frames read becomes the frame count.
    if (rate)
        stepCount = std::min(stepCount, rateSize / 4);
    animation->sequence.clear();
    animation->rates.clear();
    // Every sequence entry must name a frame that was read, since Tick indexes mFrames with it.
    for (std::uint32_t step = 0; seq && step < stepCount; ++step) {
        std::uint32_t index = Read32(seq + 4 * step);
        if (index >= frames)
            return false;
        animation->sequence.push_back(std::int32_t(index));
    }
    std::uint64_t jiffies = 0;
    for (std::uint32_t step = 0; rate && step < stepCount; ++step) {
        animation->rates.push_back(Read32(rate + 4 * step));
        jiffies += animation->rates.back();
    }
    if (!rate)
        jiffies = std::uint64_t(stepCount) * animation->displayRate;
    animation->steps = stepCount;
    // Length in milliseconds is jiffies * 50 / 3, so 60 jiffies give 1000 ms. Anything beyond 32
    // bits is capped.
    std::uint64_t length = jiffies * 50 / 3;
    animation->length = length > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(length);
    return true;
}

// Data starting with RIFF is parsed as an animation and RIFX is refused. Anything else is parsed
// as a .cur group and wrapped as one frame with one step and length 0.
bool CursorFile_Read(const std::uint8_t* data, std::uint32_t size, int wantWidth, int wantHeight,
                     CursorAnimation* animation)
{
    if (size >= 4 && !std::memcmp(data, "RIFX", 4)) {
        Qin_Log(QIN_LOG_ERROR, "Loading of RIFX cursors not implemented. Add it.");
        return false;
    }
    if (size >= 4 && !std::memcmp(data, "RIFF", 4))
        return CursorFile_ReadAnimation(data, size, wantWidth, wantHeight, animation);
    CursorPicture picture;
    if (!CursorFile_ReadGroup(data, size, wantWidth, wantHeight, &picture))
        return false;
    *animation = CursorAnimation();
    animation->frames.push_back(std::move(picture));
    animation->steps = 1;
    return true;
}

// Answers 2 only when the file cannot be opened. A size with a high word, a size above
// kMaxCursorFile or a short read answers 0. An empty file answers 1 with no bytes, leaving the
// parser to reject it. The handle is closed on every path after a successful open.
int CursorFile_ReadWhole(const char* path, std::vector<std::uint8_t>* bytes)
{
    HANDLE file = Qin_CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // -1 is INVALID_HANDLE_VALUE.
    if (file == reinterpret_cast<HANDLE>(-1))
        return 2;
    DWORD high = 0;
    DWORD size = Qin_GetFileSize(file, &high);
    bool ok = high == 0 && size <= kMaxCursorFile;
    if (ok) {
        bytes->resize(size);
        DWORD read = 0;
        ok = size == 0 || (Qin_ReadFile(file, bytes->data(), size, &read, nullptr) && read == size);
    }
    Qin_CloseHandle(file);
    return ok ? 1 : 0;
}
