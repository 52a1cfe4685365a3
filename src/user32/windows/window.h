// The object behind every window handle: an HWND is the address of a
// Qin_Window. It joins the Windows side of a window (procedure, styles,
// rectangle, ids, text, properties, owner thread) to its host view and,
// for a top-level window, the host window holding that view.
//
// Handles are checked before every use: Window_Get answers a held
// reference for a listed window and nothing for any other value. A
// destroyed window leaves the list at once; its memory goes only when the
// last reference is dropped, and then on the host main thread, so that no
// host event on its way to the window's view can meet a freed object.
#pragma once

#include "common/winuser.h"
#include "host/window.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct Qin_Window;
class Qin_Control;

// The view behind a game window: it hands the host's input, drawing
// passes and window notes to its window on the main thread.
class Qin_CustomWindow final : public host::ViewResponder {
public:
    explicit Qin_CustomWindow(Qin_Window* window) : mWindowObject(window) {}
    void HandleEvent(const host::Event& event) override;
    // Off while someone else draws into the view (a movie): the view
    // neither asks for painting nor shows the window's bitmap.
    void EnableOurDrawRect(bool enable) override { mEnableOurDrawRect = enable; }
    bool IsOurDrawRectEnabled() const { return mEnableOurDrawRect; }
    void DrawRect(const host::Rect& dirty) override;

    Qin_Window* qinWindowData() const { return mWindowObject; }
    // A disabled window takes neither the keyboard nor the pointer.
    bool AcceptsFirstResponder() const override;
    // The main Direct3D window in full screen takes every click.
    bool TakesAllHits() const override;
    // WM_KILLFOCUS and WM_SETFOCUS, each with the other window. Sent on
    // the thread that moved the keyboard; from the main thread without
    // waiting for the window's thread.
    void ResignFirstResponder(host::View* next) override;
    void BecomeFirstResponder(host::View* previous) override;

private:
    void SendFocusNote(UINT message, host::View* other);
    void MouseEvent(Qin_Window* window, const host::Event& event);
    host::Point MousePosition(Qin_Window* window, const host::Event& event) const;

    Qin_Window* mWindowObject;
    std::atomic<bool> mEnableOurDrawRect{true};
};

struct Qin_Window {
    Qin_Window(const RECT& rect, HINSTANCE instance);
    virtual ~Qin_Window();
    Qin_Window(const Qin_Window&) = delete;
    Qin_Window& operator=(const Qin_Window&) = delete;

    // Whether a handle names a listed window.
    static bool HWNDIsValid(HWND window);
    // Every listed window, in no particular order.
    static std::vector<HWND> ListedWindows();

    HWND Handle() { return this; }
    void SetName(const char* name);
    void SetNameW(const WCHAR* name);
    // The text and whether there is one.
    bool GetName(std::string* name) const;
    void SetProperty(const std::string& name, DWORD value);
    DWORD GetProperty(const std::string& name) const;
    // The value, which is removed; 0 when absent.
    DWORD RemoveProperty(const std::string& name);

    static unsigned CocoaWindowStyle(DWORD style);
    // The host content rectangle of the window rectangle under a host style
    // mask.
    host::Rect CalculateViewSize(unsigned mask) const;

    // Main thread only: make and close the host window.
    void CreateNSWindow();
    void DeleteNSWindow();
    bool IsVisible() const;
    bool IsChild() const { return (mStyle & WS_CHILD) != 0; }
    // WS_BORDER or WS_DLGFRAME: the rectangle counts a title bar.
    // A title bar needs both halves of WS_CAPTION, as the host window's
    // style (CocoaWindowStyle) and AdjustWindowRect count it.
    bool HasCaption() const { return (mStyle & WS_CAPTION) == WS_CAPTION; }

    // The view every window has: made with the window, freed with it.
    void InitializeAsCustomView();
    // A built-in control's window: the control is its view's responder
    // and answers its messages.
    void InitializeAsControl(std::unique_ptr<Qin_Control> control);
    Qin_Control* Control() const { return mControl.get(); }
    host::View* View() const { return mCocoaView.get(); }
    Qin_CustomWindow& CustomView() { return mViewResponder; }
    host::Window* HostWindow() const { return mCocoaWindow.load(); }

    // Shows or hides with a show command; the previous visibility.
    BOOL Show(int command);
    // The WM_GETMINMAXINFO exchange: clamps a size to the window's limits.
    void SelfAdjustSize(LONG* width, LONG* height);

    // The host moved or resized the window (main thread): the window
    // learns it through a posted QIN_WM_INTERNAL.
    void WindowMovedNotification();
    void WindowResizedNotification();
    void WindowMoved(int x, int y);
    void WindowResized(int width, int height);

    // Host input, main thread: each posts the Windows messages it means
    // to the owner thread's queue. Points are client coordinates (y down).
    void KeyDown(unsigned long code, bool hasCharacter, WCHAR character);
    void KeyUp(unsigned long code);
    void FlagsChanged(unsigned long code, unsigned long modifierFlags);
    void MouseMoved(POINT point);
    void MouseLeftButtonDown(POINT point, bool command, int clickCount);
    void MouseLeftButtonUp(POINT point);
    void MouseRightButtonDown(POINT point, int clickCount);
    void MouseRightButtonUp(POINT point);
    void MouseMiddleButtonDown(POINT point, int clickCount);
    void MouseMiddleButtonUp(POINT point);
    void MouseX1ButtonDown(POINT point, int clickCount);
    void MouseX1ButtonUp(POINT point);
    void MouseX2ButtonDown(POINT point, int clickCount);
    void MouseX2ButtonUp(POINT point);
    void MouseScrollWheel(POINT point, float deltaY);
    void WindowBecameKey(bool miniaturized);
    void WindowResignedKey(bool miniaturized);

    // The destroying steps that need the window listed (parent notice,
    // detaching, closing the host window), then unlisting it.
    void Retire();

    // References held by callers between lookup and use.
    void AddReference();
    void Release();

    // The rectangle: screen coordinates for a top-level window, the
    // parent's for a child, the caption counted in a captioned window.
    // The host moves and sizes windows on the main thread while game
    // threads read and place them: a read is a consistent copy, and a
    // change is made whole.
    RECT Rect() const;
    void SetRect(const RECT& rect);
    // Moves and sizes as the placement's SWP_NOMOVE and SWP_NOSIZE allow,
    // in one step; the rectangle after it.
    RECT Place(const WINDOWPOS& pos);

    WNDPROC mWindowProc = nullptr;
    // Bits change from the main thread (minimised) and from game threads
    // (visible, disabled) alike: each change is one atomic step.
    std::atomic<DWORD> mStyle{0};
    std::atomic<DWORD> mExStyle{0};
    LONG mUserData = 0;
    LONG mWindowLong0 = 0;
    DWORD mThreadID = 0;
    ATOM mClassAtom = 0;
    UINT_PTR mControlID = 0;
    int mDialogItemIndex = 0;
    int mShowState = 0;
    int mIsDirectDrawWindow = 0;
    int mKeptAfterDestroy = 0;
    HINSTANCE mInstance = nullptr;
    std::atomic<bool> mChangingFrame{false};
    std::atomic<bool> mNotificationsBlocked{false};
    bool mNoTitleBar = false;
    std::atomic<bool> mClosing{false};
    // Set once DestroyWindow has begun: a second call does nothing.
    std::atomic<bool> mDestroying{false};

    // What needs painting (client coordinates) and whether a WM_PAINT for
    // it waits in the queue.
    std::mutex mPaintLock;
    RECT mUpdateRect{};
    bool mPaintWaiting = false;

private:
    mutable std::mutex mRectLock;
    RECT mRect;
    mutable std::mutex mLock;
    bool mHasName = false;
    std::string mName;
    std::map<std::string, DWORD> mProperties;

    Qin_CustomWindow mViewResponder;
    std::unique_ptr<Qin_Control> mControl;
    std::unique_ptr<host::View> mCocoaView;
    // Made and closed on the main thread; read from any.
    std::atomic<host::Window*> mCocoaWindow{nullptr};
    std::atomic<int> mReferences{1};
    bool mRetired = false;
};

// A held window: the object stays while the reference lives, even when the
// window is destroyed meanwhile.
class WindowRef {
public:
    WindowRef() = default;
    explicit WindowRef(Qin_Window* window) : mWindow(window) {}
    WindowRef(const WindowRef& other) : mWindow(other.mWindow)
    {
        if (mWindow)
            mWindow->AddReference();
    }
    WindowRef(WindowRef&& other) noexcept : mWindow(other.mWindow) { other.mWindow = nullptr; }
    WindowRef& operator=(WindowRef other) noexcept
    {
        std::swap(mWindow, other.mWindow);
        return *this;
    }
    ~WindowRef()
    {
        if (mWindow)
            mWindow->Release();
    }
    Qin_Window* get() const { return mWindow; }
    Qin_Window* operator->() const { return mWindow; }
    explicit operator bool() const { return mWindow != nullptr; }

private:
    Qin_Window* mWindow = nullptr;
};

// The listed window behind a handle, held; empty for NULL, a destroyed
// window or any other value.
WindowRef Window_Get(HWND window);
// The host view of a listed window, else null.
host::View* GetNSViewFromHWND(HWND window);
// The game window a host view belongs to, when it is listed.
WindowRef Window_FromView(host::View* view);

// The caption height counted in the rectangle of captioned windows.
LONG Window_CaptionHeight();

// Runs on the main thread and waits (making a window key, which the
// caller reads back at once).
void Window_OnMainThread(const std::function<void()>& work);
