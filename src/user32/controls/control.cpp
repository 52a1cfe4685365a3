/*
 * Turns the built-in window classes into drawn controls and routes their traffic. A class name and
 * style choose a ControlKind, Qin_Control::Create builds the matching control, and each family's
 * window procedure reaches it through Control_Procedure. On the main thread, Changed coalesces
 * redraw requests into one posted Redraw, which draws into a fresh ControlCanvas and presents it.
 * Host events reach HandleEvent, which gives keys to the control first and passes the rest to the
 * containing window. Notifications go back to the parent window as sent messages.
 */
#include "user32/controls/control.h"

#include "common/logging.h"
#include "host/app.h"
#include "kernel32/strings/strings.h"
#include "user32/controls/controlKinds.h"
#include "user32/windows/window.h"
#include "user32/windows/windowMessaging.h"

#include <strings.h>

namespace {

// Compares without regard to case, so "BUTTON" and "button" both match "Button".
bool SameName(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

// Only the type bits of the style choose the kind; the default and non-default push buttons both
// become PushButton. Types with no control log a warning and give no kind.
std::optional<ControlKind> ButtonKind(DWORD style)
{
    switch (style & BS_TYPEMASK) {
    case BS_PUSHBUTTON:
    case BS_DEFPUSHBUTTON: return ControlKind::PushButton;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX: return ControlKind::CheckBox;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return ControlKind::RadioButton;
    case BS_GROUPBOX: return ControlKind::GroupBox;
    case BS_3STATE: Qin_Log(QIN_LOG_WARNING, "Unknown button type: BS_3STATE when creating dialog. Handle it."); break;
    case BS_AUTO3STATE:
        Qin_Log(QIN_LOG_WARNING, "Unknown button type: BS_AUTO3STATE when creating dialog. Handle it.");
        break;
    case BS_USERBUTTON:
        Qin_Log(QIN_LOG_WARNING, "Unknown button type: BS_USERBUTTON when creating dialog. Handle it.");
        break;
    case BS_OWNERDRAW:
        Qin_Log(QIN_LOG_WARNING, "Unknown button type: BS_OWNERDRAW when creating dialog. Handle it.");
        break;
    default: Qin_Log(QIN_LOG_WARNING, "Unknown button type when creating dialog (%d)", int(style & BS_TYPEMASK)); break;
    }
    return std::nullopt;
}

} // namespace

// A null name is no class; the list must name the same classes that Control_KindFor recognises.
bool Control_IsBuiltInClass(const char* className)
{
    if (!className)
        return false;
    for (const char* name : {"Button", "ComboBox", "msctls_trackbar32", "msctls_progress32", "Static", "Edit"})
        if (SameName(className, name))
            return true;
    return false;
}

// A null or unknown name gives no kind, and a "Button" whose type cannot be made also gives none.
std::optional<ControlKind> Control_KindFor(const char* className, DWORD style)
{
    if (!className)
        return std::nullopt;
    if (SameName(className, "Button"))
        return ButtonKind(style);
    if (SameName(className, "ComboBox"))
        return ControlKind::ComboBox;
    if (SameName(className, "msctls_trackbar32"))
        return ControlKind::Slider;
    if (SameName(className, "msctls_progress32"))
        return ControlKind::ProgressBar;
    if (SameName(className, "Static")) {
        // A style whose bits under 0xE are all clear, or whose low four bits equal SS_RIGHT, is
        // text; every other style makes a bitmap.
        bool text = (style & 0xE) == 0 || (style & 0xF) == SS_RIGHT;
        return text ? ControlKind::StaticText : ControlKind::StaticBitmap;
    }
    if (SameName(className, "Edit"))
        return ControlKind::EditField;
    return std::nullopt;
}

// A kind the switch does not name gives null, so callers must check the result.
std::unique_ptr<Qin_Control> Qin_Control::Create(ControlKind kind, Qin_Window* window)
{
    switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton: return Button_Create(kind, window);
    case ControlKind::GroupBox: return GroupBox_Create(window);
    case ControlKind::StaticText: return StaticText_Create(window);
    case ControlKind::StaticBitmap: return StaticBitmap_Create(window);
    case ControlKind::EditField: return EditField_Create(window);
    case ControlKind::ComboBox: return ComboBox_Create(window);
    case ControlKind::Slider: return Slider_Create(window);
    case ControlKind::ProgressBar: return ProgressBar_Create(window);
    }
    return nullptr;
}

Qin_Control::~Qin_Control() = default;

HWND Qin_Control::Handle() const
{
    return mWindow;
}

DWORD Qin_Control::Style() const
{
    return mWindow->mStyle;
}

DWORD Qin_Control::ExStyle() const
{
    return mWindow->mExStyle;
}

bool Qin_Control::Enabled() const
{
    return !(mWindow->mStyle & WS_DISABLED);
}

host::View* Qin_Control::View() const
{
    return mWindow->View();
}

// Null when the control has no view, or when its superview belongs to no window.
HWND Qin_Control::Parent() const
{
    host::View* view = View();
    WindowRef parent = view ? Window_FromView(view->Superview()) : WindowRef();
    return parent ? parent.get() : nullptr;
}

UINT_PTR Qin_Control::ControlId() const
{
    return mWindow->mControlID;
}

void Qin_Control::ViewSize(int* width, int* height) const
{
    // With no view the size is empty, so callers see zero and skip drawing.
    host::Size size = View() ? View()->GetSize() : host::Size{};
    *width = int(size.width);
    *height = int(size.height);
}

// Nothing is sent when the control sits in no window.
void Qin_Control::NotifyParent(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (HWND parent = Parent())
        Qin_SendMessageA(parent, message, wParam, lParam);
}

void Qin_Control::NotifyCommand(WORD code)
{
    // The control id is cut to its low 16 bits, and the notification code goes alongside it in
    // wParam.
    NotifyParent(WM_COMMAND, MakeWParam(WORD(ControlId()), code), reinterpret_cast<LPARAM>(Handle()));
}

void Qin_Control::NotifyParentWithBlock(UINT message, WPARAM wParam, const void* block, size_t size)
{
    if (HWND parent = Parent())
        Window_SendWithBlock(parent, message, wParam, block, size);
}

// Coalesces requests: exchange returns true when a redraw is already queued, so only the first of
// several calls posts one.
void Qin_Control::Changed()
{
    if (mRedrawPending.exchange(true))
        return;
    // The posted task keeps this reference so the window outlives it. If the window is already
    // gone, the flag is cleared so a later call can still post.
    WindowRef held = Window_Get(mWindow);
    if (!held) {
        mRedrawPending = false;
        return;
    }
    host::MainThread::Post([held] {
        if (Qin_Control* control = held->Control()) {
            // The flag is cleared before drawing, so a Changed that arrives during Redraw queues
            // another pass rather than being lost.
            control->mRedrawPending = false;
            control->Redraw();
        }
    });
}

void Qin_Control::Redraw()
{
    host::View* view = View();
    if (!view)
        return;
    int width, height;
    ViewSize(&width, &height);
    if (width <= 0 || height <= 0)
        return;
    ControlCanvas canvas(width, height, ControlColour::Face);
    // An empty canvas means the pixels could not be allocated, and nothing is presented.
    if (canvas.pixels.empty())
        return;
    Draw(canvas);
    Control_Present(view, canvas);
}

// A disabled control never takes the focus, and the kinds that only display something never take
// it either.
bool Qin_Control::AcceptsFirstResponder() const
{
    if (!Enabled())
        return false;
    switch (mKind) {
    case ControlKind::GroupBox:
    case ControlKind::StaticText:
    case ControlKind::StaticBitmap:
    case ControlKind::ProgressBar: return false;
    default: return true;
    }
}

void Qin_Control::HandleEvent(const host::Event& event)
{
    using host::EventType;
    // Holding the window keeps this control alive for the whole event.
    WindowRef window = Window_Get(mWindow);
    if (!window)
        return;
    if (event.type == EventType::KeyDown || event.type == EventType::KeyUp ||
        event.type == EventType::FlagsChanged) {
        // A key that is down reaches the control's own Key only while it is enabled. Key-ups and
        // modifier changes always go straight to the window.
        if (event.type == EventType::KeyDown && Enabled() && Key(event))
            return;
        // What the control leaves goes on to the window it sits in, as
        // keys that no view took do. A control that is a top-level window
        // (the "Static" main window some DirectDraw games make) sits in
        // none: it holds the focus itself, and the keys are its own.
        WindowRef parent = Window_Get(Parent());
        if (!parent)
            window->CustomView().HandleEvent(event);
        else if (parent->View() && parent->View()->Responder() == &parent->CustomView())
            parent->CustomView().HandleEvent(event);
        return;
    }
    if (!host::IsInputEvent(event.type) || !Enabled())
        return;
    int width, height;
    ViewSize(&width, &height);
    // The vertical coordinate is flipped: with a height of 20, an event at y 5 reaches Mouse as
    // row 15.
    Mouse(event, int(event.location.x), int(height - event.location.y));
}

// A null argument gives empty text. Wide text is read up to its terminating zero, and narrow text
// is converted through the code page.
std::u16string Control_TextArgument(LPARAM text, bool unicode)
{
    if (!text)
        return {};
    if (unicode)
        return std::u16string(reinterpret_cast<LPCWSTR>(text));
    return CodePage_AnsiToWide(reinterpret_cast<LPCSTR>(text));
}

void Control_StoreName(HWND hwnd, LPARAM text, bool unicode)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return;
    if (unicode)
        window->SetNameW(reinterpret_cast<LPCWSTR>(text));
    else
        window->SetName(reinterpret_cast<LPCSTR>(text));
}

// Families are compared by address, so each ControlFamily must exist as a single object that both
// the control and its procedures refer to.
Qin_Control* Control_ForProcedure(HWND hwnd, const ControlFamily& family)
{
    WindowRef window = Window_Get(hwnd);
    Qin_Control* control = window ? window->Control() : nullptr;
    if (!control || &control->Family() != &family) {
        Qin_Log(QIN_LOG_ERROR, "%s", family.wrongWindowLine);
        return nullptr;
    }
    return control;
}

LRESULT Control_Procedure(const ControlFamily& family, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                          bool unicode)
{
    // Held while the procedure runs: the control goes with its window.
    WindowRef window = Window_Get(hwnd);
    Qin_Control* control = Control_ForProcedure(hwnd, family);
    if (!control)
        return 0;
    // These notes are answered with 0 before the family's Message sees them.
    switch (message) {
    case WM_DESTROY:
    case WM_SHOWWINDOW:
    case WM_WINDOWPOSCHANGED:
    case WM_NCDESTROY: return 0;
    default: break;
    }
    LRESULT result = 0;
    if (control->Message(message, wParam, lParam, unicode, &result))
        return result;
    // Any message the family does not take is logged and answered with 0.
    if (family.logsUnicode)
        Qin_Log(QIN_LOG_ERROR, "Unhandled message given to %s: msg: %u, wParam: %u, lParam: %u, unicode: %s",
                family.name, message, unsigned(wParam), unsigned(lParam), unicode ? "true" : "false");
    else
        Qin_Log(QIN_LOG_ERROR, "Unhandled message given to %s: msg: %u, wParam: %u, lParam: %u", family.name, message,
                unsigned(wParam), unsigned(lParam));
    return 0;
}

namespace {

// Searches depth first. A hidden view is skipped together with all its subviews, and the search
// stops at the first responder that is a control and agrees to be pressed as the default.
bool PressDefaultIn(host::View* view)
{
    if (view->IsHidden())
        return false;
    // A responder that is not a control makes dynamic_cast give null, and the subviews are
    // searched instead.
    auto* control = dynamic_cast<Qin_Control*>(view->Responder());
    if (control && Button_PressAsDefault(control))
        return true;
    for (host::View* subview : view->Subviews())
        if (PressDefaultIn(subview))
            return true;
    return false;
}

} // namespace

bool Controls_PressDefaultButton(host::Window* window)
{
    return window && PressDefaultIn(&window->ContentView());
}
