// The device cursor on an in-process device: a 32 x 32 image as the host
// cursor with its pixels and hot spot, the images refused with the cursor
// left as it was, the host cursor given up when another replaces it or the
// device resets, ShowCursor's answers, and a drawn cursor in the frames
// Present shows.
#include "d3d9_device_support.h"
#include "host/window.h"
#include "test_support.h"
#include "user32/cursors/cursor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using d3dtest::Windowed;
using d3dtest::WithDevice;

// Opaque left half with a gradient, a transparent quarter, a half-covering
// white quarter on the right.
DWORD CursorPixel(UINT x, UINT y, UINT width)
{
    // The left half is opaque with blue 0x40, red from x × 8 and green from y × 8. For example, x
    // = 3 and y = 2 give 0xFF181040.
    if (x < width / 2)
        return 0xFF000040 | (x * 8 & 0xFF) << 16 | (y * 8 & 0xFF) << 8;
    // For a 32-wide image, columns 16 to 23 have alpha 0, and columns 24 to 31 are white with
    // alpha 0x80.
    if (x < width * 3 / 4)
        return 0x00FFFFFF;
    return 0x80FFFFFF;
}

// The helper uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
// returning void. On failure it returns null, which its callers check. Rows advance by Pitch,
// since a row may be longer than width × 4 bytes.
IDirect3DSurface9* MakeImage(Direct3DDevice9Imp& device, UINT width, UINT height, D3DFORMAT format = D3DFMT_A8R8G8B8)
{
    IDirect3DSurface9* image = nullptr;
    EXPECT_EQ(device.CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, &image, nullptr), S_OK);
    if (!image)
        return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(image->LockRect(&locked, nullptr, 0), S_OK);
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch))[x] =
                CursorPixel(x, y, width);
    image->UnlockRect();
    return image;
}

// The host picture of an image: straight BGRA, a transparent pixel all zero.
std::vector<std::uint8_t> HostPicture(UINT width, UINT height)
{
    // Each DWORD is pushed low byte first, giving B, G, R, A. Pixels with zero alpha become all
    // zero, while the half-covered white keeps its colour unscaled.
    std::vector<std::uint8_t> bgra;
    for (UINT y = 0; y < height; ++y)
        for (UINT x = 0; x < width; ++x) {
            DWORD pixel = CursorPixel(x, y, width);
            if (!(pixel >> 24))
                pixel = 0;
            for (int byte = 0; byte < 4; ++byte)
                bgra.push_back(std::uint8_t(pixel >> (8 * byte)));
        }
    return bgra;
}

} // namespace

TEST(D3D9GL, AThirtyTwoPixelCursorBecomesTheHostCursor)
{
    WithDevice("CursorHost", [](Direct3DDevice9Imp& device, HWND window) {
        D3DCAPS9 caps;
        ASSERT_EQ(device.GetDeviceCaps(&caps), S_OK);
        EXPECT_EQ(caps.CursorCaps, 1u) << "D3DCURSORCAPS_COLOR";

        // Before any image the device shows no cursor.
        EXPECT_EQ(device.ShowCursor(TRUE_), FALSE_);
        EXPECT_EQ(Cursor_Current(), nullptr);
        EXPECT_TRUE(Cursor_IsDirectXDriven());

        IDirect3DSurface9* image = MakeImage(device, 32, 32);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(device.SetCursorProperties(5, 7, image), S_OK);
        Qin_Cursor* cursor = Cursor_Current();
        ASSERT_NE(cursor, nullptr);
        EXPECT_LT(reinterpret_cast<std::uintptr_t>(cursor), 0x80000000u);
        const CursorPicture& picture = cursor->Picture(0);
        EXPECT_EQ(picture.width, 32);
        EXPECT_EQ(picture.height, 32);
        EXPECT_EQ(picture.hotX, 5);
        EXPECT_EQ(picture.hotY, 7);
        EXPECT_EQ(picture.bgra, HostPicture(32, 32));

        // Hiding returns TRUE, the cursor having been shown, and takes the host cursor away.
        EXPECT_EQ(device.ShowCursor(FALSE_), TRUE_);
        EXPECT_EQ(Cursor_Current(), nullptr);
        // A new image of a hidden cursor stays hidden until ShowCursor.
        ASSERT_EQ(device.SetCursorProperties(0, 0, image), S_OK);
        EXPECT_EQ(Cursor_Current(), nullptr);
        // Setting a new image destroys the previous host cursor even while the cursor is hidden.
        EXPECT_FALSE(CursorRegistry_IsCursor(cursor)) << "the replaced host cursor was destroyed";
        EXPECT_EQ(device.ShowCursor(TRUE_), FALSE_);
        Qin_Cursor* second = Cursor_Current();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->Picture(0).hotX, 0);

        // A drawn cursor replaces the host one.
        IDirect3DSurface9* small = MakeImage(device, 16, 16);
        // The 16 × 16 image is drawn rather than made the host cursor, so no host cursor remains.
        ASSERT_EQ(device.SetCursorProperties(3, 2, small), S_OK);
        EXPECT_EQ(Cursor_Current(), nullptr);
        EXPECT_FALSE(CursorRegistry_IsCursor(second));

        // Reset gives the images up; whether the cursor shows stays.
        ASSERT_EQ(device.SetCursorProperties(0, 0, image), S_OK);
        Qin_Cursor* third = Cursor_Current();
        ASSERT_NE(third, nullptr);
        Com_Release(image);
        Com_Release(small);
        D3DPRESENT_PARAMETERS pp = Windowed(window, 64, 48);
        ASSERT_EQ(device.Reset(&pp), S_OK);
        EXPECT_FALSE(CursorRegistry_IsCursor(third));
        EXPECT_EQ(Cursor_Current(), nullptr);
        // The shown state survives Reset, so ShowCursor returns TRUE even though Reset gave up the
        // host cursor.
        EXPECT_EQ(device.ShowCursor(TRUE_), TRUE_);
    });
    // The device gone, the Windows show count governs the pointer again.
    EXPECT_FALSE(Cursor_IsDirectXDriven());
}

TEST(D3D9GL, RefusedCursorImagesLeaveTheCursorAsItWas)
{
    WithDevice("CursorRefused", [](Direct3DDevice9Imp& device, HWND) {
        IDirect3DSurface9* image = MakeImage(device, 32, 32);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(device.SetCursorProperties(1, 1, image), S_OK);
        device.ShowCursor(TRUE_);
        Qin_Cursor* cursor = Cursor_Current();
        ASSERT_NE(cursor, nullptr);

        // The render target and the texture level are made once. Each case gets them with an
        // AddRef, so the Com_Release in the loop balances it and the final releases below free
        // them.
        IDirect3DSurface9* target = nullptr;
        ASSERT_EQ(device.CreateRenderTarget(32, 32, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, FALSE_, &target, nullptr),
                  S_OK);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device.CreateTexture(32, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), S_OK);
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(texture->GetSurfaceLevel(0, &level), S_OK);
        struct Case {
            const char* name;
            std::function<IDirect3DSurface9*()> make;
            UINT hotX, hotY;
        };
        // A hot spot of 32 on a 32-wide image, or 16 on a 16-tall one, lies one past the last
        // pixel.
        const Case cases[] = {
            {"x8r8g8b8", [&] { return MakeImage(device, 32, 32, D3DFMT_X8R8G8B8); }, 0, 0},
            {"wider-than-the-back-buffer", [&] { return MakeImage(device, 65, 8); }, 0, 0},
            {"taller-than-the-back-buffer", [&] { return MakeImage(device, 8, 49); }, 0, 0},
            {"hot-spot-right-of-the-image", [&] { return MakeImage(device, 32, 32); }, 32, 0},
            {"hot-spot-below-the-image", [&] { return MakeImage(device, 16, 16); }, 0, 16},
            {"non-lockable-render-target", [&] { target->AddRef(); return target; }, 0, 0},
            {"default-pool-texture-level", [&] { level->AddRef(); return level; }, 0, 0},
        };
        for (const Case& refused : cases) {
            IDirect3DSurface9* bad = refused.make();
            ASSERT_NE(bad, nullptr) << refused.name;
            EXPECT_EQ(device.SetCursorProperties(refused.hotX, refused.hotY, bad), D3DERR_INVALIDCALL) << refused.name;
            EXPECT_EQ(Cursor_Current(), cursor) << refused.name;
            EXPECT_TRUE(CursorRegistry_IsCursor(cursor)) << refused.name;
            D3DLOCKED_RECT locked;
            // The render target and the default-pool level are not locked here, so the unlock
            // check is left to the images made in system memory.
            if (bad != target && bad != level) {
                // Nothing is left locked.
                EXPECT_EQ(bad->LockRect(&locked, nullptr, D3DLOCK_READONLY), S_OK) << refused.name;
                bad->UnlockRect();
            }
            Com_Release(bad);
        }
        // The visible host cursor is still the device's.
        EXPECT_EQ(device.ShowCursor(TRUE_), TRUE_);
        EXPECT_EQ(Cursor_Current(), cursor);
        Com_Release(level);
        Com_Release(texture);
        Com_Release(target);
        Com_Release(image);
    });
}

// The view's frames at the back buffer's size, so that one back-buffer pixel
// is one pixel of the frame.
TEST(D3D9GL, PresentDrawsATextureCursorOverTheFrame)
{
    WithDevice("CursorDrawn", [](Direct3DDevice9Imp& device, HWND window) {
        D3DPRESENT_PARAMETERS pp = Windowed(window, 160, 120);
        ASSERT_EQ(device.Reset(&pp), S_OK);
        host::View* view = device.Display_GetView();
        ASSERT_NE(view, nullptr);
        // Keeping presented frames lets LastPresentedFrame return what each Present showed.
        view->KeepPresentedFrames(true);
        const D3DCOLOR background = 0xFF0000FF;
        auto present = [&] {
            EXPECT_EQ(device.Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0), S_OK);
            EXPECT_EQ(device.Present(nullptr, nullptr, nullptr, nullptr), S_OK);
            return view->LastPresentedFrame();
        };
        // Where the cursor's top left lands; the frame elsewhere is the
        // background.
        auto check = [&](const host::PixelImage& frame, int left, int top, const char* step) {
            ASSERT_EQ(frame.width, 160) << step;
            ASSERT_EQ(frame.height, 120) << step;
            int wrong = 0;
            for (int y = 0; y < frame.height; ++y)
                for (int x = 0; x < frame.width; ++x) {
                    DWORD wanted = background;
                    int u = x - left, v = y - top;
                    if (left != INT32_MIN && u >= 0 && u < 16 && v >= 0 && v < 16) {
                        DWORD pixel = CursorPixel(UINT(u), UINT(v), 16);
                        unsigned alpha = pixel >> 24;
                        auto mix = [&](int shift) {
                            unsigned over = (pixel >> shift) & 0xFF, under = (background >> shift) & 0xFF;
                            // This blends with rounding. For example, the 0x80FFFFFF pixel over
                            // the blue background gives red (255 × 128 + 127) / 255 = 128 and blue
                            // (65025 + 127) / 255 = 255.
                            return (over * alpha + under * (255 - alpha) + 127) / 255;
                        };
                        wanted = mix(16) << 16 | mix(8) << 8 | mix(0);
                    }
                    // The frame stores red in the top byte, while wanted keeps the D3DCOLOR order
                    // with red at bit 16. Hence the shifts of 24 and 16 step down by 8 per
                    // channel.
                    std::uint32_t seen = frame.At(x, y); // 0xRRGGBBAA
                    for (int channel = 0; channel < 3; ++channel) {
                        int a = int((seen >> (24 - 8 * channel)) & 0xFF);
                        int b = int((wanted >> (16 - 8 * channel)) & 0xFF);
                        // A difference of one per channel is allowed. The break counts each bad
                        // pixel once, and only the first four are reported.
                        if (std::abs(a - b) > 1) {
                            if (++wrong <= 4)
                                ADD_FAILURE() << step << ": (" << x << ", " << y << ") is " << std::hex << seen
                                              << ", not " << wanted;
                            break;
                        }
                    }
                }
            EXPECT_EQ(wrong, 0) << step;
        };

        IDirect3DSurface9* image = MakeImage(device, 16, 16);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(device.SetCursorProperties(3, 2, image), S_OK);
        Com_Release(image);
        // Before ShowCursor the image is set but not drawn.
        check(present(), INT32_MIN, 0, "before-showcursor");
        EXPECT_EQ(device.ShowCursor(TRUE_), FALSE_);
        device.SetCursorPosition(50, 40, 0);
        // With the hot spot at 3,2, a position of 50,40 puts the top left at 47,38.
        check(present(), 47, 38, "at-50-40");
        device.SetCursorPosition(-10, -10, 0);
        // Here the top left is −13,−12, so only image columns 13 to 15 and rows 12 to 15 reach the
        // frame.
        check(present(), -13, -12, "clipped-at-the-top-left");
        device.SetCursorPosition(155, 115, 0);
        // Here the top left is 152,113, so frame columns 152 to 159 and rows 113 to 119 hold the
        // image's top-left 8 × 7 pixels.
        check(present(), 152, 113, "clipped-at-the-bottom-right");
        EXPECT_EQ(device.ShowCursor(FALSE_), TRUE_);
        // Hiding returns the cursor to none drawn, and the whole frame is the background.
        check(present(), INT32_MIN, 0, "hidden");
    });
}
