// The image decoder behind GDI+'s streams and D3DX's files: DDS, PNG,
// JPEG, TGA, BMP and TIFF bytes become a D3DXIMAGE_INFO and, when asked,
// decoded surfaces, top row first.
//
// Image files are outside input: every reader reads only what the source
// holds (sizes in 64 bits, at most kImageMaxSide pixels a side) and writes
// only the surfaces it made, which start zero-filled, so a short read never
// hands out stale memory. Surfaces live in the game's memory (below 2 GB):
// a game locks them.
#pragma once

#include "common/wind3dx.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::uint32_t kImageMaxSide = 32768;
// No surface is larger: the runtime shares a 32-bit address space.
constexpr std::uint64_t kImageMaxSurfaceBytes = 0x40000000;

// The bytes of a width x height picture of 32-bit pixels (GDI+'s copy of a
// decoded surface); false when it would be larger than any surface, as a
// surface of 1-byte pixels can give.
inline bool ImageBgraBytes(std::uint32_t width, std::uint32_t height, std::size_t* bytes)
{
    std::uint64_t wanted = std::uint64_t(width) * height * 4;
    if (wanted > kImageMaxSurfaceBytes)
        return false;
    *bytes = std::size_t(wanted);
    return true;
}

// An abstract byte source.
class Qin_ReadMethod {
public:
    virtual ~Qin_ReadMethod() = default;
    // Copies at most `count` bytes into buffer; answers the number copied.
    virtual std::uint32_t Read(char* buffer, std::uint32_t count) = 0;
    virtual std::uint32_t GetDataLength() = 0;
    virtual std::uint32_t GetPositionInData() = 0;
    virtual void SetPositionInData(std::uint32_t position) = 0;

    // A copy of the whole source in the log folder, for looking at a file a
    // game fed the decoder; only when QIN_IMAGE_DEBUG is set. The position
    // is kept.
    void DebugSaveFileToDisk(int index, const char* extension);

    // Reads exactly `count` bytes, or answers false.
    bool ReadAll(void* buffer, std::uint32_t count)
    {
        return Read(static_cast<char*>(buffer), count) == count;
    }
};

// A block of memory the caller keeps.
class Qin_ReadMethod_FromMemory final : public Qin_ReadMethod {
public:
    std::uint32_t Initialize(const void* data, std::uint32_t size)
    {
        mData = static_cast<const unsigned char*>(data);
        mSize = size;
        mPosition = 0;
        return size;
    }
    // Past the end the rest of the request is zero-filled.
    std::uint32_t Read(char* buffer, std::uint32_t count) override;
    std::uint32_t GetDataLength() override { return mSize; }
    std::uint32_t GetPositionInData() override { return mPosition; }
    void SetPositionInData(std::uint32_t position) override { mPosition = position < mSize ? position : mSize; }

    // What remains from the current position, without a copy (the readers
    // that can use it skip one).
    const unsigned char* Remaining(std::uint32_t* size) const
    {
        *size = mSize - mPosition;
        return mData + mPosition;
    }
    void Skip(std::uint32_t count) { mPosition += count < mSize - mPosition ? count : mSize - mPosition; }

private:
    const unsigned char* mData = nullptr;
    std::uint32_t mSize = 0;
    std::uint32_t mPosition = 0;
};

struct Qin_ImageSurface {
    std::uint32_t level;
    std::uint32_t face;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t pitch;
    unsigned char* data;
    std::uint32_t mDataSize;
};

class Qin_ImageDataStorage {
public:
    Qin_ImageDataStorage() = default;
    ~Qin_ImageDataStorage() { Clear(); }
    Qin_ImageDataStorage(const Qin_ImageDataStorage&) = delete;
    Qin_ImageDataStorage& operator=(const Qin_ImageDataStorage&) = delete;

    // Zero-filled pixel memory for a new surface; null (nothing added) for a
    // size of 0, one past kImageMaxSurfaceBytes or memory that ran out.
    unsigned char* CreateSurfaceFor(std::uint32_t level, std::uint32_t width, std::uint32_t height,
                                    std::uint32_t pitch, std::uint64_t dataSize, std::uint32_t face);
    Qin_ImageSurface* GetSurfaceFor(std::uint32_t level, std::uint32_t face) const;
    std::size_t SurfaceCount() const { return mSurfaces.size(); }
    Qin_ImageSurface* Surface(std::size_t index) const { return mSurfaces[index]; }
    void Clear();

private:
    std::vector<Qin_ImageSurface*> mSurfaces;
};

// Tries the readers in order (DDS, PNG, JPEG, TGA, BMP, TIFF). storage may
// be null: the image is then only described.
std::int32_t Qin_Int_LoadImage(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info);

// A D3DX filter value in words, for log lines; `text` takes 256 bytes.
void Qin_Int_GetD3DXFilterName(std::uint32_t filter, char* text);

// Debugging aid: the pixels as an uncompressed TGA in the log folder, only
// when QIN_IMAGE_DEBUG is set.
void saveBufferToTGA(const void* data, std::uint32_t size, std::uint32_t width, std::uint32_t height,
                     std::uint32_t bitsPerPixel);

// The memory of surfaces (the runtime: the game's heap; the build machine's
// tests: the C heap). Zero-filled; null when it ran out.
void* ImageMemory_Allocate(std::size_t bytes);
void ImageMemory_Free(void* block);
