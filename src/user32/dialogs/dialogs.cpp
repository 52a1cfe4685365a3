/*
 * Runs modal dialogs. DialogBoxParamA finds and parses the RT_DIALOG resource and makes a hidden
 * window of the template's class, whose procedure it replaces with the dialog procedure. It then
 * makes the items, sends WM_INITDIALOG, paints the background and shows the window. Finally it
 * spins RunDialogLoop until EndDialog marks the dialog ended or the window is gone. Each running
 * dialog is a RunningDialog in sDialogs, guarded by sDialogsLock, which is how EndDialog, from any
 * thread, finds it and sets its result. Group navigation and radio unchecking order the items by
 * mDialogItemIndex, which FillDialogWithControls assigns.
 */
#include "user32/dialogs/dialogs.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/wincontrols.h"
#include "gdi32/drawing.h"
#include "gdi32/systemColours.h"
#include "gdi32/windowSurfaces.h"
#include "kernel32/loader/resources.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"
#include "user32/applicationServices.h"
#include "user32/controls/control.h"
#include "user32/dialogs/dialogTemplates.h"
#include "user32/messages/messageQueue.h"
#include "user32/resources.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowPainting.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The resource type, passed to FindResourceA as an integer cast to a name pointer.
constexpr WORD RT_DIALOG = 5;
constexpr int COLOR_BTNFACE = 15;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;
// GetDialogBaseUnits packs 8 in the low word (horizontal) and 16 in the high word (vertical), the
// same figures that DialogTemplate_ToPixelsX and DialogTemplate_ToPixelsY use.
constexpr LONG kDialogBaseUnits = 0x00100008;

// A dialog whose loop runs: its own end flag and result, so that each
// nested dialog ends exactly when EndDialog names it.
struct RunningDialog {
    HWND window;
    // The thread that runs the loop; EndDialog posts its wake-up message there.
    DWORD thread;
    // Set under sDialogsLock by EndDialog, after `result`, and tested by the loop before each
    // message.
    std::atomic<bool> ended{false};
    std::atomic<INT_PTR> result{0};
    // How deep the dialog's loop is in dispatching a message: EndDialog
    // from inside needs no wake-up.
    std::atomic<int> dispatching{0};
};

std::mutex sDialogsLock;
// Every dialog whose loop is running, in start order. The shared_ptr lets EndDialog keep its entry
// alive after releasing the lock, even while DialogBoxParamA erases it.
std::vector<std::shared_ptr<RunningDialog>> sDialogs;

DWORD CurrentThread()
{
    return Qin_Safe_GetCurrentThreadId();
}

// Passes a number where a class-name pointer is expected, in the MAKEINTATOM manner.
LPCWSTR IntegerName(WORD value)
{
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(value));
}

// The items of a dialog in their template order (the views' order for
// controls not made from a template).
std::vector<WindowRef> ItemsOf(HWND dialog)
{
    std::vector<WindowRef> items;
    WindowRef window = Window_Get(dialog);
    host::View* view = window ? window->View() : nullptr;
    if (!view)
        return items;
    for (host::View* subview : view->Subviews())
        if (WindowRef item = Window_FromView(subview))
            items.push_back(std::move(item));
    // The stable sort keeps subview order among items with equal indices.
    std::stable_sort(items.begin(), items.end(), [](const WindowRef& a, const WindowRef& b) {
        return a->mDialogItemIndex < b->mDialogItemIndex;
    });
    return items;
}

bool IsGroupStart(const WindowRef& item)
{
    return (item->mStyle & WS_GROUP) != 0;
}

bool VisibleAndEnabled(const WindowRef& item)
{
    // True only when WS_VISIBLE is set and WS_DISABLED is clear.
    return (item->mStyle & (WS_VISIBLE | WS_DISABLED)) == WS_VISIBLE;
}

// The position of `control` among the items; -1 when it is none of them.
int PositionOf(const std::vector<WindowRef>& items, HWND control)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == control)
            return int(i);
    return -1;
}

// Looks only at the dialog's direct children, in subview order, and returns the first whose
// mControlID matches. A missing dialog or ID sets the last error and returns an empty reference.
WindowRef FindItem(HWND dialog, int id, const char* function)
{
    WindowRef window = Window_Get(dialog);
    if (!window || !window->View())
        return Qin_Fail(WindowRef(), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "%s(%p): no such dialog", function,
                        static_cast<void*>(dialog));
    for (host::View* subview : window->View()->Subviews()) {
        WindowRef item = Window_FromView(subview);
        if (item && item->mControlID == UINT_PTR(id))
            return item;
    }
    Qin_Log(QIN_LOG_DEBUG, "Qin_GetDlgItem() didn't find control with id: %d in dialog: %p!", id,
            static_cast<void*>(dialog));
    Qin_SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return {};
}

// The dialog's background, as the dialog manager erases it.
void PaintBackground(HWND dialog)
{
    RECT client{};
    if (!Qin_GetClientRect(dialog, &client))
        return;
    HDC dc = Qin_GetDC(dialog);
    if (!dc)
        return;
    // Fills the whole client area with the button-face colour and then marks the window surface
    // changed so that the host shows the new pixels.
    Qin_FillRect(dc, &client, Qin_GetSysColorBrush(COLOR_BTNFACE));
    if (WindowRef window = Window_Get(dialog))
        WindowSurface_Changed(window->View());
    Qin_ReleaseDC(dialog, dc);
}

// Makes the template's items; an item whose class cannot be made is left
// out. Group boxes go behind every other control, so that what they frame
// stays clickable.
void FillDialogWithControls(HWND dialog, const DialogTemplate& parsed, HINSTANCE instance)
{
    std::vector<HWND> groupBoxes;
    // Counts only the controls actually made, so mDialogItemIndex has no gaps: with template items
    // 0, 1 and 2, where item 1 fails, the made items get indices 0 and 1.
    int made = 0;
    for (size_t i = 0; i < parsed.items.size(); ++i) {
        const DialogItemTemplate& item = parsed.items[i];
        std::u16string className;
        LPCWSTR classArgument;
        if (item.className.isOrdinal) {
            const char* builtIn = DialogTemplate_BuiltInClassName(item.className.ordinal);
            if (!builtIn) {
                Qin_Log(QIN_LOG_DEBUG, "Unknown built-in class id: %u", unsigned(item.className.ordinal));
                Qin_Log(QIN_LOG_WARNING, "Dialog item %u has no class: it is left out", unsigned(i));
                continue;
            }
            // The built-in name is widened so that both branches give a wide class name.
            // `className` must outlive the CreateWindowExW call because `classArgument` points
            // into it.
            className = CodePage_AnsiToWide(builtIn);
            classArgument = className.c_str();
        } else {
            className = item.className.text;
            classArgument = className.c_str();
        }
        // Positions and sizes go from dialog units to pixels, so x 10 becomes 20 pixels and cy 12
        // becomes 24. The item id travels as the HMENU argument.
        HWND control = Qin_CreateWindowExW(item.exStyle, classArgument, item.title.c_str(), item.style,
                                           DialogTemplate_ToPixelsX(item.x), DialogTemplate_ToPixelsY(item.y),
                                           DialogTemplate_ToPixelsX(item.cx), DialogTemplate_ToPixelsY(item.cy),
                                           dialog, reinterpret_cast<HMENU>(std::uintptr_t(item.id)), instance,
                                           nullptr);
        WindowRef window = Window_Get(control);
        if (!window) {
            Qin_Log(QIN_LOG_WARNING, "Dialog item %u (class '%s') cannot be made: it is left out", unsigned(i),
                    CodePage_WideToUtf8(className).c_str());
            continue;
        }
        window->mDialogItemIndex = made++;
        // A control counts as a group box only when the template style says so and the made
        // control really is a group box.
        if ((item.style & BS_TYPEMASK) == BS_GROUPBOX && window->Control() &&
            window->Control()->Kind() == ControlKind::GroupBox)
            groupBoxes.push_back(control);
    }
    WindowRef window = Window_Get(dialog);
    host::View* view = window ? window->View() : nullptr;
    // The walk runs from the last box to the first, each sent behind all others, so the boxes keep
    // their template order among themselves with the first one rearmost.
    for (auto box = groupBoxes.rbegin(); view && box != groupBoxes.rend(); ++box) {
        WindowRef boxWindow = Window_Get(*box);
        if (!boxWindow || !boxWindow->View())
            continue;
        host::View* boxView = boxWindow->View();
        host::Rect frame = boxView->Frame();
        view->AddSubviewBehindOthers(boxView);
        // The frame is read before the move and set again after it, so the box stays where the
        // template placed it.
        boxView->SetFrame(frame);
    }
}

// The dialog's own loop: it ends when the dialog is ended, whatever other
// messages (WM_NULL among them) the thread receives meanwhile.
INT_PTR RunDialogLoop(RunningDialog& dialog)
{
    MSG msg;
    // A procedure that destroys its own dialog ends it too.
    while (!dialog.ended && Qin_Window::HWNDIsValid(dialog.window)) {
        // Fetches messages for every window of the thread, so the parent and other windows keep
        // working while the dialog runs.
        BOOL got = Qin_GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The thread is asked to quit: the dialog ends, the request
            // stays for the loop outside it.
            Qin_PostQuitMessage(int(msg.wParam));
            return 0;
        }
        // A negative result from GetMessage is an error; the dialog answers 0 without being marked
        // ended.
        if (got < 0)
            return 0;
        Qin_TranslateMessage(&msg);
        // This is a depth count, not a flag: a procedure that opens another dialog while handling
        // a message keeps it above zero.
        ++dialog.dispatching;
        Qin_DispatchMessageA(&msg);
        --dialog.dispatching;
    }
    return dialog.result;
}

} // namespace

INT_PTR WINAPI Qin_DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM initParam)
{
    Qin_Log(QIN_LOG_DEBUG, "DialogBoxParamA( hInstance = %p, lpTemplateName = '%s', hWndParent = %p, lpDialogFunc = %p )",
            instance, ResourceName_ForLog(templateName).c_str(), static_cast<void*>(parent),
            reinterpret_cast<void*>(procedure));
    auto module = static_cast<HMODULE>(instance);
    HRSRC resource = Qin_FindResourceA(module, templateName, reinterpret_cast<LPCSTR>(std::uintptr_t(RT_DIALOG)));
    HGLOBAL loaded = resource ? Qin_LoadResource(module, resource) : nullptr;
    const void* data = loaded ? Qin_LockResource(loaded) : nullptr;
    if (!data) {
        Qin_Log(QIN_LOG_WARNING, "DialogBoxParamA: no dialog resource '%s'", ResourceName_ForLog(templateName).c_str());
        return -1;
    }
    DialogTemplate parsed;
    std::string why;
    // The resource's own size bounds every read the parser makes.
    if (!DialogTemplate_Parse(data, Qin_SizeofResource(module, resource), &parsed, &why)) {
        Qin_Log(QIN_LOG_WARNING, "DialogBoxParamA: the dialog '%s' is damaged: %s", ResourceName_ForLog(templateName).c_str(),
                why.c_str());
        return -1;
    }
    // A template that names a menu makes no dialog and answers 0, the same as a dialog whose
    // window cannot be made.
    if (!parsed.menu.Empty()) {
        Qin_Log(QIN_LOG_DEBUG, "Menu creation not supported in CreateDialogFromTemplate. Add it when you need it.");
        return 0;
    }

    DWORD style = parsed.style;
    // A child dialog loses its caption and system menu.
    if (style & WS_CHILD)
        style &= ~(WS_CAPTION | WS_SYSMENU);
    DWORD exStyle = parsed.exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL)
        exStyle |= WS_EX_CONTROLPARENT;
    // The client size goes from dialog units to pixels and is then grown by the frame: cx 100 and
    // cy 50 give a client area of 200 by 100 before AdjustWindowRectEx adds the borders.
    RECT rect{0, 0, DialogTemplate_ToPixelsX(parsed.cx), DialogTemplate_ToPixelsY(parsed.cy)};
    Qin_AdjustWindowRectEx(&rect, style, FALSE_, 0);
    // A dialog of its own is centred on the screen; one inside its parent
    // sits at the parent's top left.
    bool topLevel = !(style & WS_CHILD);
    int x = topLevel ? CW_USEDEFAULT : rect.left;
    int y = topLevel ? CW_USEDEFAULT : rect.top;
    LPCWSTR className = parsed.className.isOrdinal  ? IntegerName(parsed.className.ordinal)
                        : parsed.className.Empty() ? IntegerName(kDialogClassAtom)
                                                   : parsed.className.text.c_str();
    // The window is made hidden and shown only after WM_INITDIALOG and the background paint, and
    // only if the procedure has not already ended the dialog.
    HWND dialog = Qin_CreateWindowExW(exStyle, className, parsed.title.c_str(), style & ~WS_VISIBLE, x, y,
                                      rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, instance, nullptr);
    WindowRef window = Window_Get(dialog);
    if (!window) {
        Qin_Log(QIN_LOG_WARNING, "DialogBoxParamA: the dialog window '%s' cannot be made",
                ResourceName_ForLog(templateName).c_str());
        return 0;
    }
    // The dialog procedure replaces the class's window procedure, so every message to the dialog
    // goes to it directly and its INT_PTR answer stands as the LRESULT.
    window->mWindowProc = reinterpret_cast<WNDPROC>(procedure);
    FillDialogWithControls(dialog, parsed, instance);

    // Registered before WM_INITDIALOG, so that EndDialog called from inside WM_INITDIALOG finds
    // the dialog.
    auto running = std::make_shared<RunningDialog>();
    running->window = dialog;
    running->thread = CurrentThread();
    {
        std::lock_guard<std::mutex> guard(sDialogsLock);
        sDialogs.push_back(running);
    }
    if (procedure)
        Qin_SendMessageW(dialog, WM_INITDIALOG, 0, initParam);
    PaintBackground(dialog);
    // A modal dialog shows, whether or not its template says it is visible:
    // nobody could answer it otherwise.
    if (!running->ended)
        window->Show(SW_SHOWNORMAL);

    host::Window* hostWindow = window->HostWindow();
    // The host's modal session is opened and closed only when the dialog has a host window.
    if (hostWindow)
        WindowLayerApp().BeginModalSession(dialog, hostWindow);
    INT_PTR result = RunDialogLoop(*running);
    if (hostWindow)
        WindowLayerApp().EndModalSession(dialog);
    {
        std::lock_guard<std::mutex> guard(sDialogsLock);
        // The entry is removed before the window is destroyed, so a later EndDialog on this handle
        // fails.
        std::erase(sDialogs, running);
    }
    // Drops this function's reference before destroying the window.
    window = WindowRef();
    Qin_DestroyWindow(dialog);
    return result;
}

BOOL WINAPI Qin_EndDialog(HWND dialog, INT_PTR result)
{
    std::shared_ptr<RunningDialog> running;
    {
        std::lock_guard<std::mutex> guard(sDialogsLock);
        // Ended entries are skipped, so a second EndDialog on the same dialog fails; if several
        // unended entries share the window, the last one wins.
        for (const std::shared_ptr<RunningDialog>& candidate : sDialogs)
            if (candidate->window == dialog && !candidate->ended)
                running = candidate;
        if (!running)
            return Qin_Fail(FALSE_, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_WARNING,
                            "EndDialog(%p, %d): no dialog of that window is running", static_cast<void*>(dialog),
                            int(result));
        // The result is stored before `ended`, so a loop that sees `ended` also finds the result.
        running->result = result;
        running->ended = true;
    }
    Qin_Log(QIN_LOG_DEBUG, "EndDialog(%p, %d)", static_cast<void*>(dialog), int(result));
    // A loop waiting for a message is woken; from inside its own dispatch
    // it sees the end as soon as the procedure returns.
    if (running->thread != CurrentThread() || running->dispatching == 0)
        Qin_Internal_PostMessageToThread(running->thread, dialog, WM_NULL, 0, 0);
    return TRUE_;
}

HWND WINAPI Qin_GetDlgItem(HWND dialog, int id)
{
    WindowRef item = FindItem(dialog, id, "GetDlgItem");
    return item ? item.get() : nullptr;
}

namespace {

// Sends to the dialog's item `id`, no reference held while its procedure
// runs; `missing` when there is no such item.
template <typename Result>
Result SendToItem(HWND dialog, int id, const char* function, Result missing, bool unicode, UINT message,
                  WPARAM wParam, LPARAM lParam)
{
    WindowRef item = FindItem(dialog, id, function);
    if (!item)
        return missing;
    HWND hwnd = item.get();
    item = WindowRef();
    // The reply is converted to Result. For WM_GETTEXT that is the reply count; for WM_SETTEXT it
    // is the reply taken as a BOOL.
    return Result(unicode ? Qin_SendMessageW(hwnd, message, wParam, lParam)
                          : Qin_SendMessageA(hwnd, message, wParam, lParam));
}

} // namespace

LRESULT WINAPI Qin_SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    // -1 marks a missing item. IsDlgButtonChecked and CheckDlgButton below rely on it being
    // negative.
    return SendToItem<LRESULT>(dialog, id, "SendDlgItemMessageA", -1, false, message, wParam, lParam);
}

LRESULT WINAPI Qin_SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendToItem<LRESULT>(dialog, id, "SendDlgItemMessageW", -1, true, message, wParam, lParam);
}

BOOL WINAPI Qin_SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    return SendToItem<BOOL>(dialog, id, "SetDlgItemTextA", FALSE_, false, WM_SETTEXT, 0,
                            reinterpret_cast<LPARAM>(text));
}

UINT WINAPI Qin_GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size)
{
    return SendToItem<UINT>(dialog, id, "GetDlgItemTextA", 0, false, WM_GETTEXT, WPARAM(size),
                            reinterpret_cast<LPARAM>(buffer));
}

UINT WINAPI Qin_GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int size)
{
    return SendToItem<UINT>(dialog, id, "GetDlgItemTextW", 0, true, WM_GETTEXT, WPARAM(size),
                            reinterpret_cast<LPARAM>(buffer));
}

// Reads nothing: every call answers 0 with `*translated` set to FALSE.
UINT WINAPI Qin_GetDlgItemInt(HWND, int, BOOL* translated, BOOL)
{
    if (translated)
        *translated = FALSE_;
    return 0;
}

int WINAPI Qin_GetDlgCtrlID(HWND hwnd)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return Qin_Fail(0, ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "GetDlgCtrlID(%p): no such window",
                        static_cast<void*>(hwnd));
    // The control ID stored with the window, truncated to int.
    return int(window->mControlID);
}

UINT WINAPI Qin_IsDlgButtonChecked(HWND dialog, int id)
{
    LRESULT state = Qin_SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0);
    // A missing item's -1 becomes 0, which means unchecked.
    return state < 0 ? 0 : UINT(state);
}

BOOL WINAPI Qin_CheckDlgButton(HWND dialog, int id, UINT check)
{
    // FALSE only for a missing item; any reply from the button, 0 included, counts as success.
    return Qin_SendDlgItemMessageA(dialog, id, BM_SETCHECK, check, 0) < 0 ? FALSE_ : TRUE_;
}

// An example with items A (WS_GROUP), B, C and D (WS_GROUP), and B as the control. If C is visible
// and enabled, the answer is C. If C is disabled, the scan stops at D, walks back to A and answers
// A if A is visible and enabled; otherwise it answers B itself.
HWND WINAPI Qin_GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    if (!Qin_Window::HWNDIsValid(dialog))
        return nullptr;
    // Naming the dialog itself is treated as naming no control, which starts from the first item.
    if (control == dialog)
        control = nullptr;
    if (!control && previous)
        return nullptr;
    std::vector<WindowRef> items = ItemsOf(dialog);
    if (items.empty())
        return nullptr;
    int start = control ? PositionOf(items, control) : 0;
    // A control outside the dialog, and every request for the previous item, answer NULL.
    if (start < 0 || previous)
        return nullptr;
    for (size_t i = size_t(start) + 1; i < items.size(); ++i) {
        if (IsGroupStart(items[i]))
            break;
        if (VisibleAndEnabled(items[i]))
            return items[i].get();
    }
    HWND self = items[size_t(start)].get();
    // A control that starts its own group has nothing before it to wrap to, so it answers itself.
    if (IsGroupStart(items[size_t(start)]))
        return self;
    int first = start;
    // The walk stops at item 0 even without WS_GROUP, so the first item always starts a group.
    while (first > 0 && !IsGroupStart(items[size_t(first)]))
        --first;
    for (int i = first; i < start; ++i)
        if (VisibleAndEnabled(items[size_t(i)]))
            return items[size_t(i)].get();
    return self;
}

void Qin_Int_UncheckOtherRadioButtonsInGroup(HWND radioButton)
{
    WindowRef button = Window_Get(radioButton);
    host::View* view = button ? button->View() : nullptr;
    WindowRef parent = view ? Window_FromView(view->Superview()) : WindowRef();
    if (!parent)
        return;
    std::vector<WindowRef> items = ItemsOf(parent.get());
    int at = PositionOf(items, radioButton);
    if (at < 0)
        return;
    int first = at;
    while (first > 0 && !IsGroupStart(items[size_t(first)]))
        --first;
    std::vector<HWND> others;
    for (size_t i = size_t(first); i < items.size(); ++i) {
        // Items from the group's start up to the button are all in its group; after the button,
        // the next WS_GROUP item ends it.
        if (i > size_t(at) && IsGroupStart(items[i]))
            break;
        Qin_Control* control = items[i]->Control();
        bool autoRadio = control && control->Kind() == ControlKind::RadioButton &&
                         (items[i]->mStyle & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
        if (autoRadio && items[i].get() != radioButton)
            others.push_back(items[i].get());
    }
    // The references are released, and only handles kept, before sending, so no reference is held
    // while the buttons' procedures run.
    items.clear();
    for (HWND other : others)
        Qin_SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
}

LONG WINAPI Qin_GetDialogBaseUnits()
{
    return kDialogBaseUnits;
}

HWND WINAPI Qin_CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM initParam)
{
    Qin_Log(QIN_LOG_DEBUG,
            "CreateDialogParamA( hInstance = 0x%x, lpTemplateName = '%s', hWndParent = 0x%x, lpDialogFunc = 0x%x, "
            "dwInitParam = 0x%x )",
            unsigned(reinterpret_cast<std::uintptr_t>(instance)), ResourceName_ForLog(templateName).c_str(),
            unsigned(reinterpret_cast<std::uintptr_t>(parent)), unsigned(reinterpret_cast<std::uintptr_t>(procedure)),
            unsigned(initParam));
    // Logs the request and makes no dialog; every call answers NULL.
    return nullptr;
}

// Defines every function in the constant-answer list with its listed result.
QIN_USER32_DIALOG_FIXED_RESULTS(QIN_USER32_DEFINE_FIXED_RESULT)
