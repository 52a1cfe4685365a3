// The view of every game window: host input, window notes and drawing
// passes reach the window here, on the main thread.
#include "common/logging.h"
#include "host/keyboard.h"
#include "user32/applicationServices.h"
#include "user32/controls/control.h"
#include "user32/windows/paint.h"
#include "user32/windows/window.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowState.h"

#include <algorithm>

using host::EventType;

namespace {

// FlagsChanged counts as a key event, so modifier-only changes take the key path in HandleEvent
// and reach the receiver's FlagsChanged.
bool IsKeyEvent(EventType type)
{
    return type == EventType::KeyDown || type == EventType::KeyUp || type == EventType::FlagsChanged;
}

// Keys for a window that takes none (a disabled control) go to the
// nearest enabled window above it.
WindowRef KeyReceiver(Qin_Window* window)
{
    // Starts at the window itself and climbs through GA_PARENT; if no window up to the top is
    // enabled, the empty reference makes HandleEvent drop the key.
    for (HWND current = window; current; current = Qin_GetAncestor(current, GA_PARENT))
        if (Qin_IsWindowEnabled(current))
            return Window_Get(current);
    return {};
}

// Whether the window is a dialog or sits in one.
bool InDialog(Qin_Window* window)
{
    // Checks the window itself and then each ancestor; handles with no listed window are passed
    // over and the climb goes on.
    for (HWND current = window; current; current = Qin_GetAncestor(current, GA_PARENT)) {
        WindowRef held = Window_Get(current);
        if (held && held->mClassAtom == kDialogClassAtom)
            return true;
    }
    return false;
}

} // namespace

// A disabled window refuses focus from the host, so the host never sends it the focus notes below.
bool Qin_CustomWindow::AcceptsFirstResponder() const
{
    return !(mWindowObject->mStyle & WS_DISABLED);
}

// True only for the main Direct3D view while the application is really fullscreen; every other
// view keeps normal hit testing.
bool Qin_CustomWindow::TakesAllHits() const
{
    WindowLayerApplication& app = WindowLayerApp();
    return app.ViewIsMainD3DWindowView(mWindowObject->View()) && app.ReallyIsFullscreen();
}

namespace {

HWND WindowOfView(host::View* view)
{
    // A null view, or a view with no listed window, gives nullptr, which the focus note carries as
    // a wParam of 0.
    WindowRef window = view ? Window_FromView(view) : WindowRef();
    return window ? window.get() : nullptr;
}

// The main Direct3D window keeps its focus notes to itself while the
// display code changes its frame.
bool FocusNotesBlocked(Qin_Window* window)
{
    // Both conditions are needed: the flag alone does not block notes on any other window.
    return window->mNotificationsBlocked && WindowLayerApp().ViewIsMainD3DWindowView(window->View());
}

} // namespace

// No reference to the window is held while its procedure runs: it may
// destroy the window.
void Qin_CustomWindow::SendFocusNote(UINT message, host::View* other)
{
    {
        WindowRef window = Window_Get(mWindowObject);
        if (!window || FocusNotesBlocked(window.get()))
            return;
    }
    // wParam holds the handle of the window on the other side of the focus change (0 when there is
    // none), and lParam is 0.
    Qin_SendMessageA(mWindowObject, message, reinterpret_cast<WPARAM>(WindowOfView(other)), 0);
}

void Qin_CustomWindow::ResignFirstResponder(host::View* next)
{
    // The window losing focus gets WM_KILLFOCUS naming the view that gains it.
    SendFocusNote(WM_KILLFOCUS, next);
}

void Qin_CustomWindow::BecomeFirstResponder(host::View* previous)
{
    // The window gaining focus gets WM_SETFOCUS naming the view that lost it.
    SendFocusNote(WM_SETFOCUS, previous);
}

host::Point Qin_CustomWindow::MousePosition(Qin_Window* window, const host::Event& event) const
{
    host::View* view = window->View();
    host::Size size = view->GetSize();
    // Host y grows upward, so it is turned over. For example, in a view 600 high, host y 100
    // becomes 500.
    host::Point point{event.location.x, size.height - event.location.y};
    if (window->mIsDirectDrawWindow) {
        int width = 0, height = 0;
        WindowLayerApp().DirectDrawDisplaySize(&width, &height);
        if (size.width > 0 && size.height > 0 && width > 0 && height > 0) {
            // Scales view points to the DirectDraw display and clamps them to its last pixel. For
            // example, a 640-wide display in a 1280-wide view maps x 640 to 641/1280*640 = 320.5,
            // which the LONG cast in MouseEvent truncates to 320. The size check before this
            // avoids dividing by zero.
            point.x = std::clamp((width + 1) / size.width * point.x, 0.0, double(width - 1));
            point.y = std::clamp((height + 1) / size.height * point.y, 0.0, double(height - 1));
        }
    } else {
        WindowLayerApp().AdjustReportedMousePosition(&point, view);
    }
    return point;
}

void Qin_CustomWindow::MouseEvent(Qin_Window* window, const host::Event& event)
{
    host::Point position = MousePosition(window, event);
    // The LONG casts drop fractions, so positions truncate toward zero.
    POINT point{LONG(position.x), LONG(position.y)};
    switch (event.type) {
    case EventType::MouseEntered:
    case EventType::MouseExited:
    case EventType::MouseMoved:
    case EventType::LeftMouseDragged:
    case EventType::RightMouseDragged:
    case EventType::OtherMouseDragged:
        // Entering, leaving and dragging only update the position; no button message is produced.
        window->MouseMoved(point);
        return;
    case EventType::ScrollWheel:
        // Only vertical wheel motion is used; an event with only horizontal scroll is dropped.
        if (event.deltaY == 0)
            return;
        window->MouseMoved(point);
        window->MouseScrollWheel(point, event.deltaY);
        return;
    default:
        break;
    }
    // Button events first move the cursor to the click point, so the button handler sees the
    // position where the click happened.
    window->MouseMoved(point);
    switch (event.type) {
    case EventType::LeftMouseDown:
        window->MouseLeftButtonDown(point, (event.modifierFlags & host::ModifierFlag::Command) != 0, event.clickCount);
        break;
    case EventType::LeftMouseUp: window->MouseLeftButtonUp(point); break;
    case EventType::RightMouseDown: window->MouseRightButtonDown(point, event.clickCount); break;
    case EventType::RightMouseUp: window->MouseRightButtonUp(point); break;
    case EventType::OtherMouseDown:
        // Host button 3 maps to X1 and button 4 to X2; every other button number maps to the
        // middle button.
        if (event.buttonNumber == 3)
            window->MouseX1ButtonDown(point, event.clickCount);
        else if (event.buttonNumber == 4)
            window->MouseX2ButtonDown(point, event.clickCount);
        else
            window->MouseMiddleButtonDown(point, event.clickCount);
        break;
    case EventType::OtherMouseUp:
        if (event.buttonNumber == 3)
            window->MouseX1ButtonUp(point);
        else if (event.buttonNumber == 4)
            window->MouseX2ButtonUp(point);
        else
            window->MouseMiddleButtonUp(point);
        break;
    default:
        break;
    }
}

void Qin_CustomWindow::HandleEvent(const host::Event& event)
{
    WindowRef window = Window_Get(mWindowObject);
    if (!window)
        return;
    if (IsKeyEvent(event.type)) {
        // Key events go to the enabled receiver found by KeyReceiver, which is not always this
        // window.
        WindowRef receiver = KeyReceiver(window.get());
        if (!receiver)
            return;
        // Return in a dialog presses its default push button.
        if (event.type == EventType::KeyDown && event.keyCode == host::KeyCode::Return && !event.isRepeat &&
            InDialog(receiver.get()) && Controls_PressDefaultButton(receiver->View()->HostWindow()))
            return;
        if (event.type == EventType::KeyDown)
            receiver->KeyDown(event.keyCode, event.characterCount > 0, event.characters[0]);
        else if (event.type == EventType::KeyUp)
            receiver->KeyUp(event.keyCode);
        else
            receiver->FlagsChanged(event.keyCode, event.modifierFlags);
        return;
    }
    // The key events were already handled above, so this branch gets the other input events. A
    // window without a view gets no mouse input.
    if (host::IsInputEvent(event.type) || event.type == EventType::MouseEntered ||
        event.type == EventType::MouseExited) {
        if (window->View())
            MouseEvent(window.get(), event);
        return;
    }
    // The host window may be null. In that case the miniaturized argument below is false.
    host::Window* host = window->HostWindow();
    switch (event.type) {
    case EventType::WindowMoved: window->WindowMovedNotification(); break;
    case EventType::WindowResized: window->WindowResizedNotification(); break;
    case EventType::WindowBecameKey: window->WindowBecameKey(host && host->IsMiniaturized()); break;
    case EventType::WindowResignedKey: window->WindowResignedKey(host && host->IsMiniaturized()); break;
    // WS_MINIMIZE follows the host's miniaturized state.
    case EventType::WindowMiniaturized: window->mStyle |= WS_MINIMIZE; break;
    case EventType::WindowDeminiaturized: window->mStyle &= ~WS_MINIMIZE; break;
    // A null rect invalidates the whole client area.
    case EventType::WindowExposed: Window_Invalidate(window.get(), nullptr); break;
    default: break;
    }
}

void Qin_CustomWindow::DrawRect(const host::Rect& dirty)
{
    WindowRef window = Window_Get(mWindowObject);
    if (!window || !window->View())
        return;
    // The pass's rectangle in client coordinates (y down).
    host::Size size = window->View()->GetSize();
    // Turns the host rectangle over. For example, in a view 400 high, a dirty rectangle with
    // bottom 50 and height 100 becomes top 250 and bottom 350.
    RECT rect{LONG(dirty.Left()), LONG(size.height - dirty.Bottom() - dirty.Height()),
              LONG(dirty.Left() + dirty.Width()), LONG(size.height - dirty.Bottom())};
    Window_Invalidate(window.get(), &rect);
}
