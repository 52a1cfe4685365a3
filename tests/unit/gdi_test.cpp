// GDI inside the runtime: the window bitmaps of views and the presenter
// that shows them, what the registry of objects keeps apart, and pixel
// formats on the host.
#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "gdi32/drawing.h"
#include "gdi32/gdiObjects.h"
#include "gdi32/pixelFormats.h"
#include "gdi32/windowSurfaces.h"
#include "host/window.h"
#include "host_test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Starts the thread runtime and the DC tables once per suite, and after each test it installs no
// presenter so that the next test starts without one.
class Gdi : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureThreadRuntime();
        HDC_DCInitialize();
    }
    void TearDown() override { WindowSurfaces_Install(nullptr); }
};

// The pixel words of a window's bitmap, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
    // Indexes row by row from the top, computing in size_t so the product of row and width is not
    // done in int.
    DWORD At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// Copies the view's bitmap through WindowSurface_Show's callback row by row, stepping by rowBytes
// rather than by width, and returns what Show returned.
bool Read(host::View* view, Picture* picture)
{
    return WindowSurface_Show(view, [&](const void* bits, int width, int height, int rowBytes) {
        picture->width = width;
        picture->height = height;
        picture->pixels.clear();
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(bits) + y * rowBytes);
            picture->pixels.insert(picture->pixels.end(), row, row + width);
        }
    });
}

// Records which views changed, and reads the bitmap back from another
// thread while it is told, as a presenter on the main thread would.
class ReadingPresenter : public WindowSurfacePresenter {
public:
    void BitmapChanged(host::View* view) override
    {
        // Joining inside the notification makes the drawing call wait for the reader, so any lock
        // the reader needs must already be free when BitmapChanged is called.
        std::thread reader([&] { read = Read(view, &picture); });
        reader.join();
        changed.push_back(view);
    }
    std::vector<host::View*> changed;
    bool read = false;
    Picture picture;
};

HBRUSH Brush(COLORREF colour)
{
    return Qin_CreateSolidBrush(colour);
}

TEST_F(Gdi, AWindowBitmapIsHandedOverTopRowFirstAndOnlyWindowDrawingIsPresented)
{
    // A 4 by 3 view whose window DC draws into the bitmap that the surface keeps for that view.
    auto view = host::View::Create({{0, 0}, {4, 3}});
    ReadingPresenter presenter;
    WindowSurfaces_Install(&presenter);
    HDC window = HDC_GetHDCFromNSView(view.get());
    HDC_SetBitmap(window, WindowSurface_Bitmap(view.get()));

    RECT top{0, 0, 4, 1};
    // As a COLORREF, 0x0000FF is red, with red in the low byte.
    HBRUSH red = Brush(0x0000FF);
    ASSERT_EQ(Qin_FillRect(window, &top, red), 1);
    // The presenter reads under its own lock, on another thread: drawing
    // must not hold the GDI lock while it tells.
    ASSERT_TRUE(presenter.read);
    ASSERT_EQ(presenter.picture.width, 4);
    ASSERT_EQ(presenter.picture.height, 3);
    EXPECT_EQ(presenter.picture.At(0, 0), 0x00FF0000u) << "the top row, red in blue-green-red order";
    EXPECT_EQ(presenter.picture.At(3, 2), 0u) << "untouched pixels are black";

    HDC memory = Qin_CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    // A 2 by 2, 32-bit section filled red and blitted to (2,1), so it covers the window's
    // bottom-right corner up to (3,2).
    BITMAPINFO info{{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0}, {}};
    HBITMAP section = Qin_CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    Qin_SelectObject(memory, section);
    RECT all{0, 0, 2, 2};
    Qin_FillRect(memory, &all, red);
    // The only notification so far came from the window fill.
    EXPECT_EQ(presenter.changed.size(), 1u) << "memory DCs are nobody's to show";
    ASSERT_EQ(Qin_BitBlt(window, 2, 1, 2, 2, memory, 0, 0, SRCCOPY), 1);
    ASSERT_EQ(presenter.changed.size(), 2u);
    EXPECT_EQ(presenter.picture.At(3, 2), 0x00FF0000u);

    Qin_DeleteDC(memory);
    Qin_DeleteObject(section);
    Qin_DeleteObject(red);
    WindowSurface_Forget(view.get());
}

TEST_F(Gdi, AGrownViewGetsABitmapOfItsSizeKeepingWhatWasDrawn)
{
    auto view = host::View::Create({{0, 0}, {3, 2}});
    // The surface hands out one bitmap per view until the view's frame grows.
    HBITMAP first = WindowSurface_Bitmap(view.get());
    HDC window = HDC_GetHDCFromNSView(view.get());
    HDC_SetBitmap(window, first);
    RECT corner{2, 1, 3, 2};
    HBRUSH green = Brush(0x00FF00);
    Qin_FillRect(window, &corner, green);

    // Growing to 5 by 4 makes a new bitmap, so the window DC has to be given it again with
    // HDC_SetBitmap.
    view->SetFrame({{0, 0}, {5, 4}});
    HBITMAP grown = WindowSurface_Bitmap(view.get());
    ASSERT_NE(grown, first);
    HDC_SetBitmap(window, grown);
    BITMAP description;
    ASSERT_EQ(Qin_GetObjectA(grown, sizeof description, &description), int(sizeof description));
    EXPECT_EQ(description.bmWidth, 5);
    EXPECT_EQ(description.bmHeight, 4);
    Picture picture;
    ASSERT_TRUE(Read(view.get(), &picture));
    EXPECT_EQ(picture.At(2, 1), 0x0000FF00u) << "the overlap is kept";
    EXPECT_EQ(picture.At(4, 3), 0u) << "the new part starts black";
    RECT far{4, 3, 5, 4};
    Qin_FillRect(window, &far, green);
    ASSERT_TRUE(Read(view.get(), &picture));
    EXPECT_EQ(picture.At(4, 3), 0x0000FF00u) << "drawing reaches the new part";
    // Once the DC selects the grown bitmap nothing holds the first one any more, so GetObject on
    // it returns 0.
    EXPECT_EQ(Qin_GetObjectA(first, sizeof description, &description), 0) << "the old bitmap went once let go";

    // Shrinking keeps the larger bitmap.
    view->SetFrame({{0, 0}, {2, 2}});
    EXPECT_EQ(WindowSurface_Bitmap(view.get()), grown);
    WindowSurface_Forget(view.get());
    Qin_DeleteObject(green);
}

TEST_F(Gdi, AViewThatGoesFreesItsDCAndItsBitmapOnceTheGameLetsGoToo)
{
    auto view = host::View::Create({{0, 0}, {8, 8}});
    HDC window = HDC_GetHDCFromNSView(view.get());
    HDC_SetBitmap(window, WindowSurface_Bitmap(view.get()));
    // The bitmap found through the DC is the surface's own, which is what the game would find.
    HBITMAP bitmap = static_cast<HBITMAP>(Qin_GetCurrentObject(window, OBJ_BITMAP));
    ASSERT_NE(bitmap, nullptr);
    // The game deletes what it found: the view still needs it.
    EXPECT_EQ(Qin_DeleteObject(bitmap), FALSE_);
    HDC memory = Qin_CreateCompatibleDC(nullptr);
    Qin_SelectObject(memory, bitmap);
    // Forgetting the view releases its DC at once, but the bitmap lives on while the memory DC
    // selects it. Deleting that DC frees it, after which GetObject returns 0.
    WindowSurface_Forget(view.get());
    EXPECT_FALSE(HDC_InUse(window));
    BITMAP description;
    EXPECT_EQ(Qin_GetObjectA(bitmap, sizeof description, &description), int(sizeof description))
        << "still selected into the game's DC";
    Qin_DeleteDC(memory);
    EXPECT_EQ(Qin_GetObjectA(bitmap, sizeof description, &description), 0);
}

TEST_F(Gdi, ARectangleRegionHoldsItsRectangleOnlyWhenItHasAnArea)
{
    struct Case {
        RECT rect;
        size_t rectangles;
    } cases[] = {{{10, 10, 5, 20}, 0}, {{10, 10, 10, 20}, 0}, {{0, 0, 3, 4}, 1}};
    for (const Case& c : cases) {
        HRGN handle = Qin_CreateRectRgn(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        // Gdi_Get reads the registry's object under GdiLock, which stays held until the end of
        // each iteration.
        GdiLock lock;
        GdiRegion* region = Gdi_Get<GdiRegion>(handle);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->rects.size(), c.rectangles);
        Qin_DeleteObject(handle);
    }
}

TEST_F(Gdi, HandlesOfFreedObjectsNameNothingEvenWhenTheirMemoryIsReused)
{
    std::vector<HGDIOBJ> freed;
    for (int i = 0; i < 50; ++i) {
        // Fifty brushes are made and deleted, then fifty more are made so that they can reuse the
        // freed memory. Each old handle must still be refused and must not pass as a DC.
        HGDIOBJ brush = Qin_CreateSolidBrush(COLORREF(i));
        freed.push_back(brush);
        Qin_DeleteObject(brush);
    }
    std::vector<HGDIOBJ> live;
    for (int i = 0; i < 50; ++i)
        live.push_back(Qin_CreateSolidBrush(0x123456));
    for (HGDIOBJ handle : freed) {
        EXPECT_EQ(Qin_DeleteObject(handle), FALSE_);
        EXPECT_FALSE(HDC_IsDCValue(handle));
    }
    for (HGDIOBJ handle : live)
        EXPECT_EQ(Qin_DeleteObject(handle), TRUE_) << "no live brush was deleted through a freed handle";
}

// Adds a HostAppFixture member for the tests that set pixel formats on the host.
class GdiOnHost : public Gdi {
protected:
    HostAppFixture app;
};

TEST_F(GdiOnHost, SetPixelFormatKeepsTheFormatTheDescriptorAsksFor)
{
    struct Case {
        DWORD flags;
        BYTE depth;
        int expectedDepth;
        bool doubleBuffer;
    } cases[] = {
        {PFD_DOUBLEBUFFER | PFD_SUPPORT_OPENGL, 24, 24, true},
        {PFD_SUPPORT_OPENGL, 15, 16, false},
        {PFD_DOUBLEBUFFER | PFD_DOUBLEBUFFER_DONTCARE | PFD_DEPTH_DONTCARE, 24, -1, false},
    };
    for (const Case& c : cases) {
        PIXELFORMATDESCRIPTOR descriptor{};
        descriptor.nSize = sizeof descriptor;
        descriptor.dwFlags = c.flags;
        // Colour and stencil bits are the same in every case, and only the flags and depth vary.
        descriptor.cColorBits = 24;
        descriptor.cDepthBits = c.depth;
        descriptor.cStencilBits = 8;
        // Each case sets format 1 on the screen DC and reads back what was kept. A depth of 15 is
        // kept as 16, DEPTH_DONTCARE gives -1, and DOUBLEBUFFER_DONTCARE leaves double buffering
        // off even with DOUBLEBUFFER set.
        ASSERT_EQ(Qin_SetPixelFormat(HDC_GetScreenDC(), 1, &descriptor), TRUE_);
        WindowPixelFormat kept;
        ASSERT_TRUE(PixelFormats_Current(&kept));
        EXPECT_EQ(kept.depthBits, c.expectedDepth);
        EXPECT_EQ(kept.doubleBuffer, c.doubleBuffer);
        EXPECT_EQ(kept.colourBits, 24);
        EXPECT_EQ(kept.stencilBits, 8);
    }
}

} // namespace
