// The bitmaps of window views. A window's DC draws into a 32-bit top-down
// bitmap of the view's size, made on the first GetDC and kept with the
// view; what the game draws there reaches the screen through the window
// layer, which installs a presenter at start-up. Until it does, drawing
// into a window DC only changes the bitmap.
#pragma once

#include "common/wingdi.h"

#include <functional>

namespace host {
class View;
}

class WindowSurfacePresenter {
public:
    virtual ~WindowSurfacePresenter() = default;
    // The game drew into the view's bitmap (any thread): show it soon.
    virtual void BitmapChanged(host::View* view) { (void)view; }
};

// Null restores the neutral presenter.
void WindowSurfaces_Install(WindowSurfacePresenter* presenter);

// The view's bitmap, made on first use at the view's size and remade at
// that size, the overlap kept, once the view has outgrown it; null when
// there is no memory for it. The view keeps it until WindowSurface_Forget.
HBITMAP WindowSurface_Bitmap(host::View* view);
// The view is going: its DC is freed and its bitmap goes once no DC holds
// it any more.
void WindowSurface_Forget(host::View* view);
// Tells the presenter that the view's bitmap changed.
void WindowSurface_Changed(host::View* view);
// Hands the view's bitmap to `show` under the GDI lock, so that nothing
// draws into it meanwhile: 32-bit pixels (bytes blue, green, red, unused),
// rows `rowBytes` apart from the top one down. False when the view has no
// bitmap.
using WindowSurfaceShow = std::function<void(const void* pixels, int width, int height, int rowBytes)>;
bool WindowSurface_Show(host::View* view, const WindowSurfaceShow& show);
