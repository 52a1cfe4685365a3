// Window longs, relations, focus, activation, capture, enabling,
// invalidation, text, properties, enumeration and search.
#include "user32/windows/windowState.h"

#include "common/fail.h"
#include "common/logging.h"
#include "host/app.h"
#include "kernel32/process/process.h"
#include "kernel32/strings/atom.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "user32/applicationServices.h"
#include "user32/controls/control.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowMessaging.h"

#include <cstring>
#include <string>

namespace {

// One capture window for the whole process, not one per thread. exchange gives each setter or
// releaser its own previous value.
std::atomic<HWND> gCurrentMouseCaptureWindow{nullptr};

DWORD CurrentThread()
{
    return Qin_Safe_GetCurrentThreadId();
}

// The game window a host view belongs to, as a handle; null for views of
// no listed window.
HWND WindowOfView(host::View* view)
{
    WindowRef window = Window_FromView(view);
    return window ? window.get() : nullptr;
}

// The game window shown by a host window.
HWND WindowOfHost(host::Window* host)
{
    return host ? WindowOfView(&host->ContentView()) : nullptr;
}

HWND KeyGameWindow()
{
    return WindowOfHost(host::App::KeyWindow());
}

// A name or an atom (0xFFFF and below) whose text names a property.
bool PropertyName(LPCSTR name, std::string* text)
{
    // Values above 0xFFFF are read as string pointers. Lower values are atoms whose name is looked
    // up; an unknown atom (length 0) makes the lookup fail.
    auto value = reinterpret_cast<std::uintptr_t>(name);
    if (value > 0xFFFF) {
        *text = name;
        return true;
    }
    char buffer[1024];
    UINT length = Qin_GlobalGetAtomNameA(static_cast<ATOM>(value), buffer, sizeof buffer);
    if (!length)
        return false;
    text->assign(buffer, length);
    return true;
}

// Sends WM_STYLECHANGING with the old and the requested value, and lets the procedure rewrite
// styleNew. It then applies its own rules, stores the result and reports it in WM_STYLECHANGED. It
// returns the old style. Both sends are synchronous and pass a pointer to this frame's
// STYLESTRUCT.
LONG StyleChange(HWND hwnd, Qin_Window* window, int index, LONG value)
{
    bool style = index == GWL_STYLE;
    STYLESTRUCT change{style ? window->mStyle : window->mExStyle, DWORD(value)};
    Qin_SendMessageW(hwnd, WM_STYLECHANGING, WPARAM(index), reinterpret_cast<LPARAM>(&change));
    DWORD updated = change.styleNew;
    if (style) {
        // Top-level windows always keep WS_CLIPSIBLINGS, whatever the game asked for.
        if (!Window_ParentGameWindow(window))
            updated |= WS_CLIPSIBLINGS;
        window->mStyle = updated;
    } else {
        // WS_EX_TOPMOST cannot be changed here: the old bit is always put back.
        updated = (updated & ~WS_EX_TOPMOST) | (change.styleOld & WS_EX_TOPMOST);
        if ((updated & WS_EX_DLGMODALFRAME) || (change.styleOld & 0x40000))
            updated |= WS_EX_WINDOWEDGE;
        else if (change.styleOld >= 0x40000000u)
            updated &= ~WS_EX_WINDOWEDGE;
        window->mExStyle = updated;
    }
    change.styleNew = updated;
    Qin_SendMessageW(hwnd, WM_STYLECHANGED, WPARAM(index), reinterpret_cast<LPARAM>(&change));
    // styleOld comes from the struct after WM_STYLECHANGING, so a procedure that rewrote it
    // changes the return value.
    return LONG(change.styleOld);
}

// The walk up of GetAncestor: the superview's window for a child, the host
// parent window's for a top-level window.
HWND Above(HWND hwnd)
{
    // An unknown handle ends every walk built on Above.
    WindowRef window = Window_Get(hwnd);
    return window ? Window_ParentGameWindow(window.get()) : nullptr;
}

// Takes a snapshot of top-level game windows first, front to back, then calls the procedure, so
// windows made or destroyed inside the callback do not disturb the walk. Windows that have a
// parent game window, including those in a host parent window, are left out. The walk stops with
// FALSE at the first FALSE from the procedure. An empty list also returns FALSE.
BOOL Enumerate(bool oneThread, DWORD threadId, WNDENUMPROC procedure, LPARAM lParam)
{
    std::vector<HWND> windows;
    for (host::Window* host : host::Window::FrontToBack()) {
        WindowRef window = Window_FromView(&host->ContentView());
        if (!window || Window_ParentGameWindow(window.get()))
            continue;
        if (oneThread && window->mThreadID != threadId)
            continue;
        windows.push_back(window.get());
    }
    // The null-procedure check comes after the snapshot, which is simply thrown away.
    if (!procedure)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "EnumWindows() without a procedure");
    for (HWND window : windows)
        if (!procedure(window, lParam))
            return FALSE_;
    return windows.empty() ? FALSE_ : TRUE_;
}

void MakeKeyAndFront(host::Window* host)
{
    // The host window change is queued for the main thread.
    Window_OnMainThread([host] { host->MakeKeyAndOrderFront(); });
}

} // namespace

HWND Window_ParentGameWindow(Qin_Window* window)
{
    // A window without a view has no parent, child or not.
    host::View* view = window->View();
    if (!view)
        return nullptr;
    // A child's parent is the window of its superview; a top-level window's is the window of its
    // host window's parent, if any.
    if (window->IsChild())
        return WindowOfView(view->Superview());
    host::Window* host = window->HostWindow();
    return host ? WindowOfHost(host->ParentWindow()) : nullptr;
}

// --- Window longs ----------------------------------------------------------------

LONG WINAPI Qin_GetWindowLongA(HWND hwnd, int index)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return 0;
    switch (index) {
    // Unknown handles return 0 without setting an error.
    case 0: return window->mWindowLong0;
    // mWindowProc is null for windows answered by their control's or the default procedure, so
    // this reads 0 for them.
    case GWL_WNDPROC: return LONG(reinterpret_cast<std::uintptr_t>(window->mWindowProc));
    case GWL_HINSTANCE: return LONG(reinterpret_cast<std::uintptr_t>(window->mInstance));
    case GWL_HWNDPARENT:
        // Top-level windows read 0 even when their host window has a parent.
        return window->IsChild() ? LONG(reinterpret_cast<std::uintptr_t>(Window_ParentGameWindow(window.get()))) : 0;
    case GWL_ID: return LONG(window->mControlID);
    case GWL_STYLE: return LONG(window->mStyle);
    case GWL_EXSTYLE: return LONG(window->mExStyle);
    case GWL_USERDATA: return window->mUserData;
    case DWL_DLGPROC:
        Qin_Log(QIN_LOG_WARNING, "GetWindowLong: DWL_DLGPROC requested, but not supported");
        return 0;
    case DWL_USER:
        Qin_Log(QIN_LOG_WARNING, "GetWindowLong: DWL_USER requested, but not supported");
        return 0;
    default:
        Qin_Log(QIN_LOG_WARNING, "GetWindowLong: unknown nIndex requested (%d)", index);
        return 0;
    }
}

LONG WINAPI Qin_GetWindowLongW(HWND window, int index)
{
    // No character-set difference: the same fields are read.
    return Qin_GetWindowLongA(window, index);
}

LONG WINAPI Qin_SetWindowLongA(HWND hwnd, int index, LONG value)
{
    // The null window fails with ERROR_ACCESS_DENIED before any lookup.
    if (!hwnd)
        return Qin_Fail(LONG(0), ERROR_ACCESS_DENIED, QIN_LOG_WARNING, "SetWindowLong(NULL, %d)", index);
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(LONG(0), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_WARNING, "SetWindowLong(%p, %d): no such window",
                        static_cast<void*>(hwnd), index);
    LONG previous;
    switch (index) {
    case 0:
        previous = window->mWindowLong0;
        window->mWindowLong0 = value;
        return previous;
    case GWL_WNDPROC:
        previous = LONG(reinterpret_cast<std::uintptr_t>(window->mWindowProc));
        if (!value)
            Qin_Log(QIN_LOG_WARNING, "Window proc set to 0 for window %p.", static_cast<void*>(hwnd));
        // The value is widened through DWORD. A stored 0 is kept, after which ProcedureOf answers
        // with the control's or the default procedure.
        window->mWindowProc = reinterpret_cast<WNDPROC>(static_cast<std::uintptr_t>(DWORD(value)));
        return previous;
    case GWL_ID:
        previous = LONG(window->mControlID);
        window->mControlID = UINT_PTR(value);
        return previous;
    case GWL_USERDATA:
        previous = window->mUserData;
        window->mUserData = value;
        return previous;
    case GWL_STYLE:
    case GWL_EXSTYLE:
        return StyleChange(hwnd, window.get(), index, value);
    // GWL_HINSTANCE, GWL_HWNDPARENT and the dialog indexes fall here: nothing is stored and 0 is
    // returned.
    default:
        Qin_Log(QIN_LOG_WARNING, "SetWindowLong: unhandled nIndex! (%d)", index);
        return 0;
    }
}

LONG WINAPI Qin_SetWindowLongW(HWND window, int index, LONG value)
{
    return Qin_SetWindowLongA(window, index, value);
}

// --- Relations -----------------------------------------------------------------------

HWND WINAPI Qin_SetParent(HWND hwnd, HWND newParent)
{
    // HWND_MESSAGE on either side is rejected before any lookup.
    if (hwnd == HWND_MESSAGE || newParent == HWND_MESSAGE)
        return Qin_Fail(HWND(nullptr), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetParent() to HWND_MESSAGE");
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(HWND(nullptr), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "SetParent(%p): no such window",
                        static_cast<void*>(hwnd));
    WindowRef parent;
    if (newParent) {
        parent = Window_Get(newParent);
        // A window cannot be made its own parent.
        if (!parent || parent.get() == window.get())
            return Qin_Fail(HWND(nullptr), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG,
                            "SetParent(%p, %p): no such parent", static_cast<void*>(hwnd),
                            static_cast<void*>(newParent));
    }
    // Top-level windows keep their place: only child windows move.
    if (!window->IsChild())
        return nullptr;
    // Only a child gets here. With a null newParent, its view is taken out of its superview and
    // put nowhere else.
    host::View* view = window->View();
    HWND previous = WindowOfView(view->Superview());
    view->RemoveFromSuperview();
    if (parent && parent->View()) {
        host::View* parentView = parent->View();
        RECT rect = window->Rect();
        // mChangingFrame is true only across the add and the frame change.
        window->mChangingFrame = true;
        parentView->AddSubview(view);
        // Flips y into the parent's upward frame. Example: parent height 480 and rect top 10,
        // bottom 110 give origin y 370, height 100.
        view->SetFrame({{double(rect.left), parentView->GetSize().height - rect.bottom},
                        {double(rect.right - rect.left), double(rect.bottom - rect.top)}});
        window->mChangingFrame = false;
    }
    // A control shows in its new window.
    if (Qin_Control* control = window->Control())
        control->Changed();
    // The window of the old superview, or null if the old superview was no game window.
    return previous;
}

HWND WINAPI Qin_GetParent(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    return window ? Window_ParentGameWindow(window.get()) : nullptr;
}

HWND WINAPI Qin_GetAncestor(HWND hwnd, UINT flags)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return nullptr;
    switch (flags) {
    case GA_PARENT:
        // GA_PARENT only answers for children; top-level windows get null even when their host
        // window has a parent.
        return window->IsChild() ? Window_ParentGameWindow(window.get()) : nullptr;
    case GA_ROOT:
        // The first window on the way up that has a host window.
        for (HWND current = hwnd; current; current = Above(current)) {
            WindowRef step = Window_Get(current);
            if (step && step->HostWindow())
                return current;
        }
        return nullptr;
    case GA_ROOTOWNER: {
        // Walks through host parent windows too; a window with nothing above returns itself.
        HWND last = hwnd;
        for (HWND current = Above(hwnd); current; current = Above(current))
            last = current;
        return last;
    }
    default:
        return nullptr;
    }
}

BOOL WINAPI Qin_IsChild(HWND parent, HWND hwnd)
{
    if (!hwnd)
        return FALSE_;
    // The walk starts at hwnd itself, so IsChild(w, w) is TRUE; it also crosses host parent
    // windows.
    for (HWND current = hwnd; current; current = Above(current))
        if (current == parent)
            return TRUE_;
    return FALSE_;
}

HWND WINAPI Qin_GetTopWindow(HWND hwnd)
{
    if (!hwnd) {
        // With no window given: the frontmost host window that shows a game window.
        for (host::Window* host : host::Window::FrontToBack())
            if (HWND window = WindowOfHost(host))
                return window;
        return nullptr;
    }
    WindowRef window = Window_Get(hwnd);
    if (!window || !window->View())
        return nullptr;
    std::vector<host::View*> subviews = window->View()->Subviews();
    // Scans from the end of the subview list and takes the first subview that is a game window.
    for (auto subview = subviews.rbegin(); subview != subviews.rend(); ++subview)
        if (HWND child = WindowOfView(*subview))
            return child;
    return nullptr;
}

HWND WINAPI Qin_GetWindow(HWND hwnd, UINT command)
{
    // Only GW_CHILD and GW_HWNDNEXT on top-level windows are answered; every other case, including
    // GW_HWNDNEXT on a child, reaches the log below.
    if (command == GW_CHILD)
        return Qin_GetTopWindow(hwnd);
    if (command == GW_HWNDNEXT) {
        WindowRef window = Window_Get(hwnd);
        if (!window)
            return nullptr;
        if (!window->IsChild()) {
            std::vector<host::Window*> windows = host::Window::FrontToBack();
            for (size_t i = 0; i < windows.size(); ++i)
                if (windows[i] == window->HostWindow())
                    return i + 1 < windows.size() ? WindowOfHost(windows[i + 1]) : nullptr;
            return nullptr;
        }
    }
    Qin_Log(QIN_LOG_ERROR, "Qin_GetWindow() doesn't handle this call configuration. Handle it!");
    return nullptr;
}

BOOL WINAPI Qin_IsWindow(HWND window)
{
    // The desktop is NULL here, and games ask about it.
    if (!window)
        return TRUE_;
    return Qin_Window::HWNDIsValid(window) ? TRUE_ : FALSE_;
}

DWORD WINAPI Qin_GetWindowThreadProcessId(HWND hwnd, DWORD* processId)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(DWORD(0xFFFFFFFF), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG,
                        "GetWindowThreadProcessId(%p): no such window", static_cast<void*>(hwnd));
    // Every window belongs to the current process.
    if (processId)
        *processId = Qin_GetCurrentProcessId();
    return window->mThreadID;
}

// --- Focus, activation, capture --------------------------------------------------------

HWND WINAPI Qin_GetFocus()
{
    host::Window* key = host::App::KeyWindow();
    // Works on any thread: the key window's first responder, mapped to its game window.
    return key ? WindowOfView(key->FirstResponder()) : nullptr;
}

HWND WINAPI Qin_SetFocus(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(HWND(nullptr), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "SetFocus(%p): no such window",
                        static_cast<void*>(hwnd));
    // Focus can only be set on windows of the calling thread; others return null without an error
    // code.
    if (window->mThreadID != CurrentThread()) {
        Qin_Log(QIN_LOG_DEBUG, "SetFocus(%p): the window belongs to thread 0x%x", static_cast<void*>(hwnd),
                window->mThreadID);
        return nullptr;
    }
    host::View* view = window->View();
    host::Window* host = view ? view->HostWindow() : nullptr;
    if (!host) {
        Qin_Log(QIN_LOG_WARNING, "SetFocus(%p): the window is in no host window", static_cast<void*>(hwnd));
        return nullptr;
    }
    HWND previous = Qin_GetFocus();
    // The views send WM_KILLFOCUS and WM_SETFOCUS, here on this thread,
    // when the keyboard moves.
    host->MakeFirstResponder(view);
    // Making the host window key is queued for the main thread; the first responder is set at
    // once.
    if (!host->IsKey())
        Window_OnMainThread([host] { host->MakeKey(); });
    return previous;
}

HWND WINAPI Qin_GetActiveWindow()
{
    WindowRef window = Window_Get(KeyGameWindow());
    // The key window counts as active only for the thread that owns it.
    return window && window->mThreadID == CurrentThread() ? window.get() : nullptr;
}

HWND WINAPI Qin_GetForegroundWindow()
{
    // No thread filter, unlike GetActiveWindow.
    return KeyGameWindow();
}

HWND WINAPI Qin_SetActiveWindow(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    if (!window || window->mThreadID != CurrentThread())
        return Qin_Fail(HWND(nullptr), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG,
                        "SetActiveWindow(%p): no window of this thread", static_cast<void*>(hwnd));
    // The returned value is what Qin_GetFocus reported before the change.
    HWND previous = Qin_GetFocus();
    host::Window* host = window->View() ? window->View()->HostWindow() : nullptr;
    if (!host)
        return nullptr;
    MakeKeyAndFront(host);
    return previous;
}

BOOL WINAPI Qin_SetForegroundWindow(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    host::Window* host = window && window->View() ? window->View()->HostWindow() : nullptr;
    if (!host)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG,
                        "SetForegroundWindow(%p): no window in a host window", static_cast<void*>(hwnd));
    MakeKeyAndFront(host);
    return TRUE_;
}

void Qin_Int_MakeTopWindowKey()
{
    // Only the frontmost host window that shows a game window is considered; the function returns
    // after it, even if that window has no host window of its own.
    for (host::Window* host : host::Window::FrontToBack()) {
        WindowRef window = Window_FromView(&host->ContentView());
        if (!window)
            continue;
        if (host::Window* own = window->HostWindow())
            Window_OnMainThread([own] { own->MakeKey(); });
        else
            Qin_Log(QIN_LOG_WARNING, "Qin_Int_MakeTopWindowKey() can't make top window key window!");
        return;
    }
    Qin_Log(QIN_LOG_WARNING, "Qin_Int_MakeTopWindowKey() can't find top window!");
}

HWND WINAPI Qin_SetCapture(HWND window)
{
    if (window && !Qin_Window::HWNDIsValid(window))
        return Qin_Fail(HWND(nullptr), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "SetCapture(%p): no such window",
                        static_cast<void*>(window));
    // Passing null releases the capture, as ReleaseCapture does.
    HWND previous = gCurrentMouseCaptureWindow.exchange(window);
    // WM_CAPTURECHANGED goes to the old window only when the capture really moves, with the new
    // window in lParam; it is a synchronous send.
    if (previous != window && previous)
        Qin_SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

HWND WINAPI Qin_GetCapture()
{
    // A capture window destroyed meanwhile no longer captures.
    HWND window = gCurrentMouseCaptureWindow.load();
    return Qin_Window::HWNDIsValid(window) ? window : nullptr;
}

BOOL WINAPI Qin_ReleaseCapture()
{
    // Always TRUE. The message goes out only if there was a capture, with lParam 0.
    if (HWND previous = gCurrentMouseCaptureWindow.exchange(nullptr))
        Qin_SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE_;
}

BOOL WINAPI Qin_EnableWindow(HWND hwnd, BOOL enable)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "EnableWindow(%p): no such window",
                        static_cast<void*>(hwnd));
    // Returns TRUE whether or not the window was enabled before.
    if (enable) {
        window->mStyle &= ~WS_DISABLED;
        return TRUE_;
    }
    window->mStyle |= WS_DISABLED;
    // A disabled window gives up the keyboard.
    host::View* view = window->View();
    host::Window* host = view ? view->HostWindow() : nullptr;
    // The keyboard is taken away only when this view is both the host's first responder and the
    // focus game window.
    if (host && host->FirstResponder() == view && Qin_GetFocus() == hwnd)
        host->MakeFirstResponder(nullptr);
    return TRUE_;
}

BOOL WINAPI Qin_IsWindowEnabled(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    return window && !(window->mStyle & WS_DISABLED) ? TRUE_ : FALSE_;
}

// --- Text -------------------------------------------------------------------------------------

BOOL WINAPI Qin_SetWindowTextA(HWND window, LPCSTR text)
{
    if (!Qin_Window::HWNDIsValid(window))
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "SetWindowTextA(%p): no such window",
                        static_cast<void*>(window));
    // Success is a positive WM_SETTEXT answer; the procedure decides what is stored.
    return Qin_SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) > 0 ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_SetWindowTextW(HWND window, LPCWSTR text)
{
    if (!Qin_Window::HWNDIsValid(window))
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "SetWindowTextW(%p): no such window",
                        static_cast<void*>(window));
    return Qin_SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) > 0 ? TRUE_ : FALSE_;
}

// The text GetWindowText reads: windows without a caption (controls and
// captionless windows) read as empty.
static bool CaptionText(HWND hwnd, std::string* text)
{
    WindowRef window = Window_Get(hwnd);
    // Either bit is enough. A window with neither reads as empty even if it has a name.
    if (!window || !(window->mStyle & (WS_BORDER | WS_DLGFRAME)))
        return false;
    window->GetName(text);
    return true;
}

int WINAPI Qin_GetWindowTextA(HWND hwnd, LPSTR buffer, int size)
{
    std::string text;
    if (!buffer || size <= 0 || !CaptionText(hwnd, &text))
        return 0;
    // Truncates to size minus one. Example: "Hello" with size 4 copies "Hel", writes the
    // terminator and returns 3.
    size_t length = text.size() < size_t(size) ? text.size() : size_t(size) - 1;
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return int(length);
}

int WINAPI Qin_GetWindowTextW(HWND hwnd, LPWSTR buffer, int size)
{
    std::string text;
    // An empty caption returns 0 without writing the buffer, unlike the ANSI form.
    if (!buffer || size <= 0 || !CaptionText(hwnd, &text) || text.empty())
        return 0;
    // Truncation happens in bytes, before conversion.
    if (text.size() >= size_t(size))
        text.resize(size_t(size) - 1);
    // The length passed includes the terminator, so `wide` counts it. Example: "Hel" gives 4, and
    // 3 is returned.
    int wide = Qin_MultiByteToWideChar(0, 0, text.c_str(), int(text.size()) + 1, nullptr, 0);
    if (wide <= 0 || wide > size)
        return 0;
    Qin_MultiByteToWideChar(0, 0, text.c_str(), int(text.size()) + 1, buffer, size);
    return wide - 1;
}

// --- Properties ------------------------------------------------------------------------------

BOOL WINAPI Qin_SetPropA(HWND hwnd, LPCSTR name, HANDLE value)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "SetPropA(%p): no such window",
                        static_cast<void*>(hwnd));
    std::string text;
    // A null name or an atom with no name fails with ERROR_INVALID_PARAMETER.
    if (!name || !PropertyName(name, &text))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetPropA(%p): no property name",
                        static_cast<void*>(hwnd));
    // Only the low 32 bits of the handle are stored.
    window->SetProperty(text, DWORD(reinterpret_cast<std::uintptr_t>(value)));
    return TRUE_;
}

HANDLE WINAPI Qin_GetPropA(HWND hwnd, LPCSTR name)
{
    WindowRef window = Window_Get(hwnd);
    std::string text;
    // Unknown windows and names return null without an error code.
    if (!window || !name || !PropertyName(name, &text))
        return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(window->GetProperty(text)));
}

HANDLE WINAPI Qin_RemovePropA(HWND hwnd, LPCSTR name)
{
    WindowRef window = Window_Get(hwnd);
    std::string text;
    if (!window || !name || !PropertyName(name, &text))
        return nullptr;
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(window->RemoveProperty(text)));
}

// --- Enumeration and search ------------------------------------------------------------------

BOOL WINAPI Qin_EnumWindows(WNDENUMPROC procedure, LPARAM lParam)
{
    return Enumerate(false, 0, procedure, lParam);
}

BOOL WINAPI Qin_EnumThreadWindows(DWORD threadId, WNDENUMPROC procedure, LPARAM lParam)
{
    return Enumerate(true, threadId, procedure, lParam);
}

HWND WINAPI Qin_FindWindowA(LPCSTR className, LPCSTR windowName)
{
    // Atom class names are printed as "(atom)", since they are no string pointer; the search
    // itself always returns null.
    bool atom = reinterpret_cast<std::uintptr_t>(className) <= 0xFFFF;
    Qin_Log(QIN_LOG_DEBUG, "Looking for window class '%s', window name '%s'", atom ? "(atom)" : className,
            windowName ? windowName : "(null)");
    return nullptr;
}

HWND WINAPI Qin_FindWindowExA(HWND, HWND, LPCSTR className, LPCSTR windowName)
{
    bool atom = reinterpret_cast<std::uintptr_t>(className) <= 0xFFFF;
    Qin_Log(QIN_LOG_DEBUG, "Looking for %s %s", atom ? "(atom)" : className, windowName ? windowName : "(null)");
    return nullptr;
}

HWND WINAPI Qin_ChildWindowFromPointEx(HWND hwnd, POINT point, UINT flags)
{
    WindowRef parent = Window_Get(hwnd);
    if (!parent || !parent->View())
        return Qin_Fail(HWND(nullptr), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG,
                        "ChildWindowFromPointEx(%p): no such window", static_cast<void*>(hwnd));
    // Of the flags, only CWP_SKIPDISABLED filters children below; CWP_SKIPTRANSPARENT is only
    // logged.
    if (flags & CWP_SKIPTRANSPARENT)
        Qin_Log(QIN_LOG_WARNING, "ChildWindowFromPointEx() won't skip transparent child windows. Make sure it works ok "
                                 "for you.");
    host::View* view = parent->View();
    host::Size size = view->GetSize();
    // Points outside the client area give null, and points inside with no child under them give
    // hwnd itself.
    if (point.x < 0 || point.y < 0 || point.x >= size.width || point.y >= size.height)
        return nullptr;
    // The point is in client coordinates (y down); frames grow upwards.
    host::Point inView{double(point.x), size.height - point.y - 1};
    // Subviews are tested in list order, and the first one hit that is a game window wins.
    for (host::View* subview : view->Subviews()) {
        host::Rect frame = subview->Frame();
        if (inView.x < frame.Left() || inView.x >= frame.Left() + frame.Width() || inView.y < frame.Bottom() ||
            inView.y >= frame.Bottom() + frame.Height())
            continue;
        WindowRef child = Window_FromView(subview);
        if (!child)
            continue;
        if ((flags & CWP_SKIPDISABLED) && (child->mStyle & WS_DISABLED))
            continue;
        return child.get();
    }
    return hwnd;
}

HWND WINAPI Qin_ChildWindowFromPoint(HWND parent, POINT point)
{
    return Qin_ChildWindowFromPointEx(parent, point, 0);
}

HWND WINAPI Qin_WindowFromPoint(POINT point)
{
    HWND result = nullptr;
    for (host::Window* host : host::Window::FrontToBack()) {
        if (!host->IsVisible())
            continue;
        WindowRef window = Window_FromView(&host->ContentView());
        RECT rect;
        if (!window || !Window_ScreenRect(window.get(), &rect))
            continue;
        if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom)
            continue;
        // Down through the children under the point, in client coordinates.
        HWND found = window.get();
        // Converts the screen point into each window's client coordinates and goes down one child
        // at a time. It stops when ChildWindowFromPointEx returns null or the same window.
        for (;;) {
            WindowRef current = Window_Get(found);
            POINT client = point;
            if (!current || !Window_ScreenToClient(current.get(), &client))
                break;
            HWND deeper = Qin_ChildWindowFromPointEx(found, client, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
            if (!deeper || deeper == found)
                break;
            found = deeper;
        }
        result = found;
    }
    return result;
}

QIN_USER32_WINDOW_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
