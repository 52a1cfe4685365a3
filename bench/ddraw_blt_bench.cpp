// DirectDraw's keyed blit, the loop a sprite game spends its frames in:
// 10,000 BltFast calls of a 64 × 64 sprite with a source colour key into a
// 640 × 480 surface, at 16 and at 32 bits, through the real surface
// objects; against a plain loop doing the same keyed copy on the same
// memory. Times are the thread's own processor time, and the two sides
// take turns round by round at both depths, so that a busy spell of a
// shared machine falls on both alike; each depth's ratio is the median of
// its rounds' ratios. Prints each depth's rounds and times, then the
// Direct3D 8 cost of a draw (d3d8DrawCost.h) and, last,
// ddraw_keyed_blt_vs_plain (ours / plain, the worse of the two depths).
#include "benchTiming.h"
#include "d3d8DrawCost.h"

#include "common/guids.h"
#include "ddraw/directDraw.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kCalls = 10000;
constexpr int kSprite = 64;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kRounds = 7;

IDirectDrawSurface7QIN* MakeSurface(IDirectDraw7QIN* dd, int width, int height, int bpp)
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = DWORD(width);
    desc.dwHeight = DWORD(height);
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.ddpfPixelFormat = DirectDraw_PixelFormatFromBpp(bpp);
    IDirectDrawSurface7QIN* surface = nullptr;
    if (dd->CreateSurface(&desc, &surface, nullptr) != DD_OK)
        return nullptr;
    return surface;
}

// Where call i puts the sprite: across the surface, some of it clipped.
void Place(int i, int* x, int* y)
{
    *x = (i * 37) % (kWidth - kSprite);
    *y = (i * 53) % (kHeight - kSprite);
}

template <class Pixel>
void PlainKeyedCopy(std::uint8_t* target, std::int32_t targetPitch, const std::uint8_t* sprite,
                    std::int32_t spritePitch, std::uint32_t key)
{
    for (int i = 0; i < kCalls; ++i) {
        int x, y;
        Place(i, &x, &y);
        for (int row = 0; row < kSprite; ++row) {
            Pixel* out = reinterpret_cast<Pixel*>(target + std::int64_t(y + row) * targetPitch) + x;
            const Pixel* in = reinterpret_cast<const Pixel*>(sprite + std::int64_t(row) * spritePitch);
            for (int column = 0; column < kSprite; ++column)
                if ((in[column] & (sizeof(Pixel) == 4 ? 0xFFFFFFu : 0xFFFFu)) != key)
                    out[column] = in[column];
        }
    }
}

// One depth's surfaces: the sprite with its key set, the target, and both
// locked for the plain loop.
struct Depth {
    int bpp = 0;
    IDirectDrawSurface7QIN* target = nullptr;
    IDirectDrawSurface7QIN* sprite = nullptr;
    std::uint8_t* targetPixels = nullptr;
    std::uint8_t* spritePixels = nullptr;
    std::int32_t targetPitch = 0;
    std::int32_t spritePitch = 0;
    std::uint32_t key = 0;
    std::vector<double> ours, plain, ratios;
};

bool Prepare(IDirectDraw7QIN* dd, Depth& depth)
{
    depth.target = MakeSurface(dd, kWidth, kHeight, depth.bpp);
    depth.sprite = MakeSurface(dd, kSprite, kSprite, depth.bpp);
    if (!depth.target || !depth.sprite) {
        std::printf("could not make the %d-bit surfaces\n", depth.bpp);
        return false;
    }
    DDSURFACEDESC2 spriteDesc{}, targetDesc{};
    spriteDesc.dwSize = targetDesc.dwSize = sizeof spriteDesc;
    depth.sprite->Lock(nullptr, &spriteDesc, 0, nullptr);
    depth.target->Lock(nullptr, &targetDesc, 0, nullptr);
    depth.spritePixels = reinterpret_cast<std::uint8_t*>(std::uintptr_t(spriteDesc.lpSurface));
    depth.targetPixels = reinterpret_cast<std::uint8_t*>(std::uintptr_t(targetDesc.lpSurface));
    depth.spritePitch = spriteDesc.lPitch;
    depth.targetPitch = targetDesc.lPitch;
    // A round sprite on a key-coloured square: about a fifth transparent.
    depth.key = depth.bpp == 16 ? 0xF81F : 0xFF00FF;
    for (int row = 0; row < kSprite; ++row) {
        for (int column = 0; column < kSprite; ++column) {
            int dx = column - kSprite / 2, dy = row - kSprite / 2;
            std::uint32_t value =
                dx * dx + dy * dy < (kSprite / 2) * (kSprite / 2) ? std::uint32_t(row * 97 + column) : depth.key;
            std::uint8_t* line = depth.spritePixels + row * depth.spritePitch;
            if (depth.bpp == 16)
                reinterpret_cast<std::uint16_t*>(line)[column] = std::uint16_t(value);
            else
                reinterpret_cast<std::uint32_t*>(line)[column] = value;
        }
    }
    DDCOLORKEY colourKey = {depth.key, depth.key};
    depth.sprite->SetColorKey(DDCKEY_SRCBLT, &colourKey);
    return true;
}

double OursOnce(Depth& depth)
{
    RECT whole = {0, 0, kSprite, kSprite};
    return ThreadSeconds([&] {
        for (int i = 0; i < kCalls; ++i) {
            int x, y;
            Place(i, &x, &y);
            depth.target->BltFast(DWORD(x), DWORD(y), depth.sprite, &whole, DDBLTFAST_SRCCOLORKEY);
        }
    });
}

double PlainOnce(Depth& depth)
{
    return ThreadSeconds([&] {
        if (depth.bpp == 16)
            PlainKeyedCopy<std::uint16_t>(depth.targetPixels, depth.targetPitch, depth.spritePixels, depth.spritePitch,
                                          depth.key);
        else
            PlainKeyedCopy<std::uint32_t>(depth.targetPixels, depth.targetPitch, depth.spritePixels, depth.spritePitch,
                                          depth.key);
    });
}

// Rounds in which each depth's blits and its plain loop take turns; one
// untimed pass of each first.
void Measure(std::vector<Depth>& depths)
{
    for (Depth& depth : depths) {
        OursOnce(depth);
        PlainOnce(depth);
    }
    for (int round = 0; round < kRounds; ++round)
        for (Depth& depth : depths) {
            double ours = OursOnce(depth);
            double plain = PlainOnce(depth);
            depth.ours.push_back(ours);
            depth.plain.push_back(plain);
            depth.ratios.push_back(ours / plain);
        }
}

} // namespace

int main()
{
    // The process heap, where the surfaces' pixels live.
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::printf("the memory managers did not start\n");
        return 1;
    }
    Synchronisation_Initialize();
    InitKernel32();
    void* made = nullptr;
    HRESULT created = Qin_DirectDrawCreateEx(nullptr, &made, &IID_IDirectDraw7, nullptr);
    if (created != DD_OK) {
        std::printf("no DirectDraw object (0x%x)\n", unsigned(created));
        return 1;
    }
    auto* dd = static_cast<IDirectDraw7QIN*>(made);
    std::vector<Depth> depths(2);
    depths[0].bpp = 16;
    depths[1].bpp = 32;
    for (Depth& depth : depths)
        if (!Prepare(dd, depth))
            return 1;
    Measure(depths);
    double worst = 0;
    for (Depth& depth : depths) {
        std::printf("%d-bit: %d keyed BltFast of %dx%d: %.3f ms; plain loop: %.3f ms (medians of %d rounds)\n",
                    depth.bpp, kCalls, kSprite, kSprite, Median(depth.ours) * 1e3, Median(depth.plain) * 1e3,
                    kRounds);
        char name[32];
        std::snprintf(name, sizeof name, "%d-bit keyed_blt_vs_plain", depth.bpp);
        worst = std::max(worst, PrintRounds(name, depth.ratios));
        depth.target->Release();
        depth.sprite->Release();
    }
    dd->Release();
    double d3d8Us = 0, d3d9Us = 0;
    if (D3D8DrawCost(&d3d8Us, &d3d9Us))
        std::printf("Direct3D 8: %d DrawIndexedPrimitive with state changes: %.0f us; Direct3D 9: %.0f us; "
                    "d3d8_vs_d3d9 per draw %.3f\n",
                    kCalls, d3d8Us, d3d9Us, d3d8Us / d3d9Us);
    else
        std::printf("Direct3D 8: the draw program did not report\n");
    std::printf("ddraw_keyed_blt_vs_plain=%.3f\n", worst);
    return 0;
}
