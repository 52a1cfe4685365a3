/*
 * The decoder's shared pieces live here: the in-memory byte source, the surface store that readers
 * fill, the dispatcher that hands a source to each format reader in turn, and a filter-name
 * formatter for logs. Each reader gets the source rewound to 0, a zeroed info and an empty store.
 * It reads the headers, fills info and, when given a store, asks CreateSurfaceFor for zero-filled
 * memory that it then writes. Only D3DXERR_INVALIDDATA means "not this format"; any other result
 * ends the search. Surfaces stay owned by the store until Clear or its destructor frees both the
 * pixel memory and the record.
 */
#include "gdiplus/images/imageDecoder.h"

#include "common/logging.h"
#include "gdiplus/images/imageReaders.h"

#include <cstdio>
#include <cstring>
#include <new>

std::uint32_t Qin_ReadMethod_FromMemory::Read(char* buffer, std::uint32_t count)
{
    // mPosition never passes mSize, because SetPositionInData and Skip clamp it and Read adds at
    // most what is left, so left cannot wrap.
    std::uint32_t left = mSize - mPosition;
    std::uint32_t copied = count < left ? count : left;
    if (copied)
        std::memcpy(buffer, mData + mPosition, copied);
    // The unread tail is zeroed, so a caller that ignores the count never sees stale buffer bytes.
    // The count returned is still only what was copied, so ReadAll fails.
    if (copied < count)
        std::memset(buffer + copied, 0, count - copied);
    mPosition += copied;
    return copied;
}

unsigned char* Qin_ImageDataStorage::CreateSurfaceFor(std::uint32_t level, std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t pitch, std::uint64_t dataSize, std::uint32_t face)
{
    // A size of 0 or one above the limit is refused before anything is allocated.
    if (dataSize == 0 || dataSize > kImageMaxSurfaceBytes)
        return nullptr;
    auto* surface = new (std::nothrow) Qin_ImageSurface{level, face, width, height, pitch, nullptr,
                                                        std::uint32_t(dataSize)};
    if (!surface)
        return nullptr;
    // There are two allocations: the record with new and the pixels through ImageMemory_Allocate.
    // Every failure path frees what was already made, so a null return adds nothing to the store.
    surface->data = static_cast<unsigned char*>(ImageMemory_Allocate(std::size_t(dataSize)));
    if (!surface->data) {
        Qin_Log(QIN_LOG_ERROR, "Image decoder: no memory for a surface of %llu bytes",
                static_cast<unsigned long long>(dataSize));
        delete surface;
        return nullptr;
    }
    // push_back can throw when the vector grows. It is caught so that the record and its pixels
    // are freed rather than lost.
    try {
        mSurfaces.push_back(surface);
    } catch (const std::bad_alloc&) {
        ImageMemory_Free(surface->data);
        delete surface;
        return nullptr;
    }
    return surface->data;
}

Qin_ImageSurface* Qin_ImageDataStorage::GetSurfaceFor(std::uint32_t level, std::uint32_t face) const
{
    // The search is linear and the first match wins, so a later surface with the same level and
    // face is never found here.
    for (Qin_ImageSurface* surface : mSurfaces)
        if (surface->level == level && surface->face == face)
            return surface;
    return nullptr;
}

void Qin_ImageDataStorage::Clear()
{
    for (Qin_ImageSurface* surface : mSurfaces) {
        ImageMemory_Free(surface->data);
        delete surface;
    }
    mSurfaces.clear();
}

std::int32_t Qin_Int_LoadImage(Qin_ReadMethod* source, Qin_ImageDataStorage* storage, D3DXIMAGE_INFO* info)
{
    using Reader = std::int32_t (*)(Qin_ReadMethod*, Qin_ImageDataStorage*, D3DXIMAGE_INFO*);
    static constexpr Reader kReaders[] = {ImageReader_DDS, ImageReader_PNG, ImageReader_JPEG,
                                          ImageReader_TGA, ImageReader_BMP, ImageReader_TIFF};
    // Readers always write to info, so a null info is replaced by a local one.
    D3DXIMAGE_INFO scratch;
    if (!info)
        info = &scratch;
    std::int32_t result = D3DXERR_INVALIDDATA;
    for (Reader reader : kReaders) {
        // Each reader starts at byte 0 with a zeroed info and an empty store. A reader that gave
        // up part way therefore leaves nothing behind for the next one.
        source->SetPositionInData(0);
        if (storage)
            storage->Clear();
        std::memset(info, 0, sizeof *info);
        result = reader(source, storage, info);
        if (result != D3DXERR_INVALIDDATA)
            break;
    }
    // A refused image leaves nothing behind for the caller to use.
    if (result != kImageOk && storage)
        storage->Clear();
    return result;
}

void Qin_Int_GetD3DXFilterName(std::uint32_t filter, char* text)
{
    constexpr std::size_t kSize = 256;
    if (filter == 0xFFFFFFFF) {
        std::snprintf(text, kSize, "D3DX_DEFAULT");
        return;
    }
    static const char* const kBase[] = {"D3DX_FILTER_NONE", "D3DX_FILTER_POINT", "D3DX_FILTER_LINEAR",
                                        "D3DX_FILTER_TRIANGLE", "D3DX_FILTER_BOX"};
    // The low three bits pick the base filter, 1 to 5. For example, 0x80002 gives
    // D3DX_FILTER_POINT|D3DX_FILTER_DITHER.
    std::uint32_t base = filter & 7;
    int used = base >= 1 && base <= 5 ? std::snprintf(text, kSize, "%s", kBase[base - 1])
                                      : std::snprintf(text, kSize, "(incorrect base filter:%u)", base);
    static const struct {
        std::uint32_t bit;
        const char* name;
    } kFlags[] = {{0x10000, "D3DX_FILTER_MIRROR_U"}, {0x20000, "D3DX_FILTER_MIRROR_V"},
                  {0x40000, "D3DX_FILTER_MIRROR_W"}, {0x80000, "D3DX_FILTER_DITHER"},
                  {0x100000, "D3DX_FILTER_DITHER_DIFFUSION"}, {0x200000, "D3DX_FILTER_SRGB_IN"},
                  {0x400000, "D3DX_FILTER_SRGB_OUT"}};
    // used is checked before each append because snprintf answers the length it wanted, which can
    // exceed what fit. Once used reaches kSize, nothing more is written.
    for (const auto& flag : kFlags)
        if ((filter & flag.bit) && std::size_t(used) < kSize)
            used += std::snprintf(text + used, kSize - used, "|%s", flag.name);
    // Bits 26 to 30 carry the count of skipped mip levels.
    std::uint32_t skipped = (filter >> 26) & 31;
    if (skipped && std::size_t(used) < kSize)
        std::snprintf(text + used, kSize - used, "|(%u mipmaps skipped)", skipped);
}
