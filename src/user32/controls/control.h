// The built-in controls ("Button", "Static", "Edit", "ComboBox",
// "msctls_trackbar32", "msctls_progress32"): SDL has no widgets, so each is
// a view of the runtime's own that draws itself and answers the host's
// pointer and keys. Such a window has no procedure of its own: its
// control's procedure answers the few messages games send these controls.
//
// Threads: the procedures run on the game thread that sends or dispatches
// the message and change the control's state under its lock; the main
// thread draws the control and handles the host's events for it, and
// tells the parent window what the person did with sends that never wait
// for the game thread.
#pragma once

#include "common/wincontrols.h"
#include "host/window.h"
#include "user32/controls/controlCanvas.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct Qin_Window;

enum class ControlKind {
    PushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    StaticText,
    StaticBitmap,
    EditField,
    ComboBox,
    Slider,
    ProgressBar,
};

// Whether a class name is one of the built-in controls' (without regard
// to case).
bool Control_IsBuiltInClass(const char* className);
// The control a built-in class name and style make; none for a name that
// is no built-in class and for a button type that cannot be made (logged).
std::optional<ControlKind> Control_KindFor(const char* className, DWORD style);

// One family of controls sharing a window procedure and its log lines.
struct ControlFamily {
    // "Button window proc called not with button hwnd!!" and its kin.
    const char* wrongWindowLine;
    // "button control", "box control" ...: the unhandled-message line.
    const char* name;
    // Whether the unhandled-message line names the character set.
    bool logsUnicode;
};

class Qin_Control : public host::ViewResponder {
public:
    static std::unique_ptr<Qin_Control> Create(ControlKind kind, Qin_Window* window);
    virtual ~Qin_Control();
    Qin_Control(const Qin_Control&) = delete;
    Qin_Control& operator=(const Qin_Control&) = delete;

    ControlKind Kind() const { return mKind; }
    virtual const ControlFamily& Family() const = 0;
    // The window procedures of this control's family.
    virtual WNDPROC Procedure(bool unicode) const = 0;

    // The family's own messages, on the calling thread; false when the
    // message is none of them.
    virtual bool Message(UINT message, WPARAM wParam, LPARAM lParam, bool unicode, LRESULT* result) = 0;

    // Draws again soon, on the main thread. Any thread; never with the
    // control's lock held.
    void Changed();

    // Main thread: host events and the keyboard.
    void HandleEvent(const host::Event& event) override;
    bool AcceptsFirstResponder() const override;
    bool TracksMouse() const override { return true; }
    void DrawRect(const host::Rect&) override { Changed(); }

protected:
    Qin_Control(ControlKind kind, Qin_Window* window) : mKind(kind), mWindow(window) {}

    // Main thread: the picture of the control's current state.
    virtual void Draw(ControlCanvas& canvas) = 0;
    // Main thread: pointer and key events; a key the control does not
    // take goes on to the window it sits in, or to its own window when it
    // is a top-level window.
    virtual void Mouse(const host::Event& event, int x, int y) { (void)event, (void)x, (void)y; }
    virtual bool Key(const host::Event& event) { (void)event; return false; }

    HWND Handle() const;
    DWORD Style() const;
    DWORD ExStyle() const;
    bool Enabled() const;
    // The window the control sits in, or null.
    HWND Parent() const;
    UINT_PTR ControlId() const;
    // Main thread: sends a notification to the parent (WM_COMMAND with
    // the control's id and `code`, lParam the control's window).
    void NotifyCommand(WORD code);
    void NotifyParent(UINT message, WPARAM wParam, LPARAM lParam);
    // The parent gets `message` with lParam pointing at a copy of `block`
    // in low memory, which lives until the parent answered.
    void NotifyParentWithBlock(UINT message, WPARAM wParam, const void* block, size_t size);

    // The size of the control's view in pixels.
    void ViewSize(int* width, int* height) const;
    host::View* View() const;

    mutable std::mutex mLock;

private:
    void Redraw();

    ControlKind mKind;
    Qin_Window* mWindow;
    std::atomic<bool> mRedrawPending{false};
};

// Text a message argument carries: narrow text is the game's code page.
std::u16string Control_TextArgument(LPARAM text, bool unicode);
// A WM_SETTEXT's text becomes the window's name.
void Control_StoreName(HWND hwnd, LPARAM text, bool unicode);

// The control behind a window handed to one of `family`'s procedures,
// with the log line for any other window; null then.
Qin_Control* Control_ForProcedure(HWND hwnd, const ControlFamily& family);
// The procedure body every family shares: the family's messages, the
// notes every window gets, and a log line for the rest.
LRESULT Control_Procedure(const ControlFamily& family, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                          bool unicode);

// Defines a family's narrow and wide procedures, Qin_<Name>_WindowProcA
// and Qin_<Name>_WindowProcW.
#define QIN_CONTROL_WINDOW_PROCEDURES(Name, family)                                                      \
    LRESULT WINAPI Qin_##Name##_WindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)        \
    {                                                                                                     \
        return Control_Procedure(family, hwnd, message, wParam, lParam, false);                           \
    }                                                                                                     \
    LRESULT WINAPI Qin_##Name##_WindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)        \
    {                                                                                                     \
        return Control_Procedure(family, hwnd, message, wParam, lParam, true);                            \
    }

// The default push button of a dialog's host window is pressed (Return).
// False when the window has none that can be pressed.
bool Controls_PressDefaultButton(host::Window* window);
