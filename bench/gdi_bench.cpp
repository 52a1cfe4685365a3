// A game's back buffer blitted every frame: BitBlt of a 640x480 32-bit DIB
// section into a 640x480 32-bit bitmap between memory DCs, against memcpy
// of the same 1,228,800 bytes. Also, as figures, a 24- to 32-bit BitBlt and
// a FillRect of the whole bitmap against a plain fill of its words.
#include "benchTiming.h"
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/drawing.h"
#include "gdi32/gdiObjects.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 4;
constexpr int kFrames = 200;
constexpr int kRuns = 5;

// Describes a kWidth x kHeight DIB section of the given bit depth, with a positive height and
// uncompressed pixels. Its pixel pointer comes back through bits, as Qin_CreateDIBSection sets it.
HBITMAP Section(int depth, void** bits)
{
    BITMAPINFO info{{sizeof(BITMAPINFOHEADER), kWidth, kHeight, 1, WORD(depth), BI_RGB, 0, 0, 0, 0, 0}, {}};
    return Qin_CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

// Makes a memory DC and selects the bitmap into it. The object selected before is not kept.
HDC Holding(HBITMAP bitmap)
{
    HDC dc = Qin_CreateCompatibleDC(nullptr);
    Qin_SelectObject(dc, bitmap);
    return dc;
}

} // namespace

int main()
{
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();
    HDC_DCInitialize();

    void* backBits = nullptr;
    void* narrowBits = nullptr;
    HDC back = Holding(Section(32, &backBits));
    HDC narrow = Holding(Section(24, &narrowBits));
    // The destination is compatible with the screen DC, so its pixel format follows the screen's,
    // not either section's.
    HDC front = Holding(Qin_CreateCompatibleBitmap(HDC_GetScreenDC(), kWidth, kHeight));
    // Only the sections' pixel pointers are checked. The memset below needs the 32-bit one to hold
    // kBytes.
    if (!backBits || !narrowBits) {
        std::fprintf(stderr, "the sections could not be made\n");
        return 1;
    }
    // The source section and the memcpy source hold the same 0x5A bytes, so both sides move
    // identical data.
    std::memset(backBits, 0x5A, kBytes);
    std::vector<unsigned char> from(kBytes, 0x5A), to(kBytes);

    double blit = 1e30, copy = 1e30;
    // Each run times one BitBlt pass and then one memcpy pass and keeps the lowest of each. A slow
    // spell of the machine therefore tends to fall on both sides.
    for (int run = 0; run < kRuns; ++run) {
        blit = std::min(blit, BestSeconds(1, [&] {
                            for (int frame = 0; frame < kFrames; ++frame)
                                Qin_BitBlt(front, 0, 0, kWidth, kHeight, back, 0, 0, SRCCOPY);
                        }));
        copy = std::min(copy, BestSeconds(1, [&] {
                            for (int frame = 0; frame < kFrames; ++frame) {
                                std::memcpy(to.data(), from.data(), kBytes);
                                // The empty asm with a memory clobber makes the compiler treat the
                                // destination as read. Without it, copies whose result is never
                                // used could be removed.
                                asm volatile("" : : "r"(to.data()) : "memory");
                            }
                        }));
    }
    double widen = BestSeconds(kRuns, [&] {
        for (int frame = 0; frame < kFrames; ++frame)
            Qin_BitBlt(front, 0, 0, kWidth, kHeight, narrow, 0, 0, SRCCOPY);
    });
    // A COLORREF holds red in its low byte (0x336699 is red 0x99, green 0x66, blue 0x33), while a
    // 32-bit DIB word holds blue there. That is why the plain fill below writes 0x00996633.
    HBRUSH brush = Qin_CreateSolidBrush(0x336699);
    RECT all{0, 0, kWidth, kHeight};
    double fill = BestSeconds(kRuns, [&] {
        for (int frame = 0; frame < kFrames; ++frame)
            Qin_FillRect(front, &all, brush);
    });
    auto* words = reinterpret_cast<DWORD*>(to.data());
    double plainFill = BestSeconds(kRuns, [&] {
        for (int frame = 0; frame < kFrames; ++frame) {
            std::fill(words, words + size_t(kWidth) * kHeight, 0x00996633u);
            asm volatile("" : : "r"(words) : "memory");
        }
    });

    // Turns a total over kFrames frames into microseconds per frame: 0.1 s over 200 frames gives
    // 500 us.
    auto perFrame = [](double seconds) { return seconds * 1e6 / kFrames; };
    std::printf("BitBlt 32 to 32 bits: %.1f us per frame\n", perFrame(blit));
    std::printf("memcpy of %zu bytes: %.1f us per frame\n", kBytes, perFrame(copy));
    std::printf("BitBlt 24 to 32 bits: %.1f us per frame (%.2f x memcpy)\n", perFrame(widen), widen / copy);
    std::printf("FillRect of the whole bitmap: %.1f us per frame\n", perFrame(fill));
    std::printf("std::fill of its words: %.1f us per frame (fillrect_vs_fill=%.2f)\n", perFrame(plainFill),
                fill / plainFill);
    // A value above 1 means BitBlt took longer than memcpy for the same 1,228,800 bytes.
    std::printf("bitblt_vs_memcpy=%.2f\n", blit / copy);
    return 0;
}
