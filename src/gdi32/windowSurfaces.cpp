#include "gdi32/windowSurfaces.h"

#include "gdi32/bitmaps.h"
#include "gdi32/deviceContexts.h"
#include "host/window.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <unordered_map>

namespace {

WindowSurfacePresenter sNeutralPresenter;
std::atomic<WindowSurfacePresenter*> sPresenter{&sNeutralPresenter};

// Each view's bitmap, with one hold on it, so that a game deleting the
// handle it found with GetCurrentObject only marks it. Under the GDI lock.
std::unordered_map<host::View*, GdiBitmap*>& Surfaces()
{
    static std::unordered_map<host::View*, GdiBitmap*> surfaces;
    return surfaces;
}

// The view lets go of its bitmap; the bitmap goes with its last hold.
void LetGo(GdiBitmap* bitmap)
{
    bitmap->deletePending = 1;
    Gdi_DropHold(bitmap);
}

GdiBitmap* MakeBitmap(LONG width, LONG height)
{
    GdiBitmap* bitmap = Gdi_Get<GdiBitmap>(Qin_CreateBitmap(width, height, 1, 32, nullptr));
    PixelSurface pixels;
    if (bitmap && !Bitmap_Surface(bitmap, &pixels)) {
        Qin_DeleteObject(bitmap->Handle());
        return nullptr;
    }
    return bitmap;
}

} // namespace

void WindowSurfaces_Install(WindowSurfacePresenter* presenter)
{
    sPresenter = presenter ? presenter : &sNeutralPresenter;
}

HBITMAP WindowSurface_Bitmap(host::View* view)
{
    if (!view)
        return nullptr;
    host::Size size = view->GetSize();
    LONG width = std::max<LONG>(1, LONG(size.width));
    LONG height = std::max<LONG>(1, LONG(size.height));
    GdiLock lock;
    auto found = Surfaces().find(view);
    GdiBitmap* old = found != Surfaces().end() ? found->second : nullptr;
    if (old && old->bitmap.bmWidth >= width && old->bitmap.bmHeight >= height)
        return old->Handle();
    GdiBitmap* bitmap = MakeBitmap(width, height);
    if (!bitmap)
        return old ? old->Handle() : nullptr;
    if (old) {
        // The view grew: what was drawn stays where it was.
        PixelSurface from, to;
        Bitmap_Surface(old, &from);
        Bitmap_Surface(bitmap, &to);
        LONG rows = std::min(from.height, to.height);
        size_t bytes = size_t(std::min(from.width, to.width)) * 4;
        for (LONG y = 0; y < rows; ++y)
            std::memcpy(to.Row(y), from.Row(y), bytes);
        LetGo(old);
    }
    Gdi_Hold(bitmap);
    Surfaces()[view] = bitmap;
    return bitmap->Handle();
}

void WindowSurface_Forget(host::View* view)
{
    if (!view)
        return;
    GdiLock lock;
    HDC_ForgetView(view);
    auto found = Surfaces().find(view);
    if (found == Surfaces().end())
        return;
    GdiBitmap* bitmap = found->second;
    Surfaces().erase(found);
    LetGo(bitmap);
}

void WindowSurface_Changed(host::View* view)
{
    if (view)
        sPresenter.load()->BitmapChanged(view);
}

bool WindowSurface_Show(host::View* view, const WindowSurfaceShow& show)
{
    GdiLock lock;
    auto found = Surfaces().find(view);
    if (found == Surfaces().end())
        return false;
    PixelSurface pixels;
    if (!Bitmap_Surface(found->second, &pixels))
        return false;
    // Window bitmaps keep their rows top-down.
    show(pixels.bits, pixels.width, pixels.height, pixels.stride);
    return true;
}
