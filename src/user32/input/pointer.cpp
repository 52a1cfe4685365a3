// GetCursorPos, SetCursorPos and ClipCursor between the host pointer and
// the coordinates the game expects.
#include "user32/input/pointer.h"

#include "common/fail.h"
#include "common/logging.h"
#include "host/app.h"
#include "host/thread.h"
#include "host/window.h"
#include "user32/applicationServices.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowState.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace {

// The last position GetCursorPos reported: the answer while no window has
// the keyboard. One word, so that it is read and written whole.
std::atomic<std::uint64_t> sLastReportedMousePos{0};

// Upper bound on the yields SetCursorPos spends waiting for its warp to show up in GetCursorPos.
constexpr int kSetCursorSettleRounds = 10;

// x sits in the low 32 bits and y in the high, each stored unsigned, so negatives survive: x = -5
// is kept as 0xFFFFFFFB and read back as -5. Before any report the answer is (0, 0).
POINT LastReported()
{
    std::uint64_t packed = sLastReportedMousePos.load(std::memory_order_relaxed);
    return {LONG(std::uint32_t(packed)), LONG(std::uint32_t(packed >> 32))};
}

void Report(POINT point)
{
    sLastReportedMousePos.store(std::uint64_t(std::uint32_t(point.x)) | std::uint64_t(std::uint32_t(point.y)) << 32,
                                std::memory_order_relaxed);
}

// A negative bound, such as width - 1 for a width of 0, is raised to 0 so that std::clamp never
// gets a low above its high.
double Clamp(double value, double high)
{
    return std::clamp(value, 0.0, std::max(0.0, high));
}

// The window with the keyboard, its content view and the game window
// that view shows (empty for other views).
struct KeyView {
    host::Window* window = nullptr;
    host::View* view = nullptr;
    WindowRef game;
};

KeyView CurrentKeyView()
{
    KeyView key;
    key.window = host::App::KeyWindow();
    if (key.window) {
        key.view = &key.window->ContentView();
        key.game = Window_FromView(key.view);
    }
    return key;
}

// Host y counts up from the bottom, so it is flipped against the screen height: y 100 on a
// 900-high screen gives 800.
POINT GlobalPosition(host::Window* window)
{
    host::Point pointer = host::GlobalPointerLocation();
    host::Rect screen = window ? window->ScreenFrame() : host::MainScreenFrame();
    return {LONG(pointer.x), LONG(screen.Height() - pointer.y)};
}

// The pointer in a full-screen presenter's pixel grid, or false when the
// ordinary screen position applies.
bool PresenterPosition(const KeyView& key, POINT* point)
{
    WindowLayerApplication& app = WindowLayerApp();
    host::Point p = key.window->PointerLocation();
    host::Rect frame = key.view->Frame();
    if (frame.Width() <= 0 || frame.Height() <= 0)
        return false;
    double inX = p.x - frame.Left();
    // inY is flipped so that it counts down from the top of the view.
    double inY = frame.Height() - (p.y - frame.Bottom());
    // With an 800-wide frame and a 640-wide display, inX 400 gives 400 * 641 / 800 = 320.5, which
    // becomes 320 and is clamped to 639 at most.
    if (key.game->mIsDirectDrawWindow) {
        int width = 0, height = 0;
        app.DirectDrawDisplaySize(&width, &height);
        *point = {LONG(Clamp(inX * (width + 1) / frame.Width(), width - 1)),
                  LONG(Clamp(inY * (height + 1) / frame.Height(), height - 1))};
        return true;
    }
    if (!app.ViewIsMainD3DWindowView(key.view))
        return false;
    int backWidth = 0, backHeight = 0;
    app.MainBackbufferDimensions(&backWidth, &backHeight);
    bool gameFullscreen = app.GameThinksIsFullscreen();
    bool reallyFullscreen = app.ReallyIsFullscreen();
    // When only the game thinks it is full screen, view points are taken as pixels unscaled. When
    // the host really is full screen, a 2048-wide frame over a 1024-wide buffer halves x.
    if (gameFullscreen) {
        double x = inX, y = inY;
        if (reallyFullscreen) {
            x = x * backWidth / frame.Width();
            y = y * backHeight / frame.Height();
        }
        *point = {LONG(Clamp(x, backWidth - 1)), LONG(Clamp(y, backHeight - 1))};
        return true;
    }
    // Neither kind of full screen applies, so the caller falls back to the global screen position.
    if (!reallyFullscreen)
        return false;
    // Windowed as the game sees it, full screen on the host: the back
    // buffer's pixel, placed where the game put its window.
    RECT rect = key.game->Rect();
    LONG caption = key.game->HasCaption() ? Window_CaptionHeight() : 0;
    *point = {LONG(Clamp(backWidth * inX / frame.Width(), backWidth - 1)) + rect.left,
              LONG(Clamp(backHeight * inY / frame.Height(), backHeight - 1)) + rect.top + caption};
    return true;
}

// Where (x, y) of the game lies in the key view (y up).
host::Point ContentTarget(const KeyView& key, int x, int y)
{
    WindowLayerApplication& app = WindowLayerApp();
    host::Rect frame = key.view->Frame();
    if (key.game && key.game->mIsDirectDrawWindow) {
        int width = 0, height = 0;
        app.DirectDrawDisplaySize(&width, &height);
        return {Clamp(double(x) * frame.Width() / (width + 1), frame.Width() - 1),
                frame.Height() - Clamp(double(y) * frame.Height() / (height + 1), frame.Height() - 1)};
    }
    bool presenter = key.game && app.ViewIsMainD3DWindowView(key.view);
    if (presenter && (app.GameThinksIsFullscreen() || app.ReallyIsFullscreen())) {
        // The game thinks it is windowed, so its coordinates are first made relative to its
        // window, below the caption.
        if (!app.GameThinksIsFullscreen()) {
            RECT rect = key.game->Rect();
            x -= rect.left;
            y -= rect.top + (key.game->HasCaption() ? Window_CaptionHeight() : 0);
        }
        if (app.ReallyIsFullscreen()) {
            int backWidth = 0, backHeight = 0;
            app.MainBackbufferDimensions(&backWidth, &backHeight);
            if (backWidth > 0 && backHeight > 0)
                return {Clamp(double(x) * frame.Width() / backWidth, frame.Width() - 1),
                        frame.Height() - Clamp(double(y) * frame.Height() / backHeight, frame.Height() - 1)};
        }
        // Back buffer sizes that are not positive leave the coordinates unscaled and only flip y.
        return {double(x), frame.Height() - y};
    }
    // Screen coordinates: into the window's content.
    host::Rect content = key.window->ContentFrame();
    double screenHeight = key.window->ScreenFrame().Height();
    return {x - content.Left(), (screenHeight - y) - content.Bottom()};
}

} // namespace

// Every position computed here is stored, so a later call made while no window has the keyboard
// repeats it.
BOOL WINAPI Qin_GetCursorPos(POINT* point)
{
    if (!point)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetCursorPos(NULL)");
    KeyView key = CurrentKeyView();
    if (!key.window) {
        *point = LastReported();
        return TRUE_;
    }
    if (!key.game || !PresenterPosition(key, point))
        *point = GlobalPosition(key.window);
    Report(*point);
    return TRUE_;
}

// Returns TRUE on every path, including when no window has the keyboard and nothing moves.
BOOL WINAPI Qin_SetCursorPos(int x, int y)
{
    KeyView key = CurrentKeyView();
    if (!key.window)
        return TRUE_;
    host::Point target = ContentTarget(key, x, y);
    POINT before;
    Qin_GetCursorPos(&before);
    // before is in the game's coordinates, as x and y are, so a move to where the pointer already
    // is does nothing.
    if (before.x == x && before.y == y)
        return TRUE_;
    host::Window* window = key.window;
    Window_OnMainThread([window, target] { window->WarpPointer(target); });

    // The window with the focus learns of the move as of any other.
    if (WindowRef focus = Window_Get(Qin_GetFocus())) {
        POINT client{x, y};
        if (Window_ScreenToClient(focus.get(), &client)) {
            // pack keeps the low 16 bits of each value, so x = -3 goes out as 0xFFFD. The hit test
            // gets screen coordinates, while the move gets client coordinates raised to at least
            // 0.
            auto pack = [](LONG low, LONG high) { return LPARAM(DWORD(WORD(high)) << 16 | WORD(low)); };
            Qin_Internal_PostMessageToWindow(focus.get(), WM_NCHITTEST, 0, pack(x, y));
            Qin_Internal_PostMessageToWindow(focus.get(), WM_MOUSEMOVE, 0,
                                             pack(std::max<LONG>(client.x, 0), std::max<LONG>(client.y, 0)));
        }
    }
    // Stops at the first reading that differs from the position before the warp, or after ten
    // yields if none does.
    for (int round = 0; round < kSetCursorSettleRounds; ++round) {
        host::Thread::Yield();
        POINT now;
        Qin_GetCursorPos(&now);
        if (now.x != before.x || now.y != before.y)
            break;
    }
    return TRUE_;
}

BOOL WINAPI Qin_ClipCursor(const RECT* rect)
{
    // A null rectangle succeeds; any real rectangle is logged and refused, and the pointer stays
    // free.
    if (!rect)
        return TRUE_;
    Qin_Log(QIN_LOG_WARNING,
            "ClipCursor() - application is trying to restrict cursor to ( left = %d, top = %d, right = %d, bottom = "
            "%d )",
            int(rect->left), int(rect->top), int(rect->right), int(rect->bottom));
    return FALSE_;
}
