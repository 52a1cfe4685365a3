// user32.dll's exports.
#include "gdi32/drawing.h"
#include "gdi32/systemColours.h"
#include "kernel32/loader/libtable.h"
#include "user32/clipboard.h"
#include "user32/constantAnswers.h"
#include "user32/cursors/icons.h"
#include "user32/dialogs/dialogs.h"
#include "user32/display/display.h"
#include "user32/input/accelerators.h"
#include "user32/input/cursorDisplay.h"
#include "user32/input/keyboard.h"
#include "user32/input/pointer.h"
#include "user32/input/rawInput.h"
#include "user32/messages/messageQueue.h"
#include "user32/messages/timers.h"
#include "user32/messageBoxes.h"
#include "user32/resources.h"
#include "user32/text/characters.h"
#include "user32/text/drawText.h"
#include "user32/text/formats.h"
#include "user32/windows/geometry.h"
#include "user32/windows/paint.h"
#include "user32/windows/rectangles.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowPainting.h"
#include "user32/windows/windowState.h"

// Entries are grouped by area and each `QIN_USER32_*_FIXED_RESULTS` list is handed
// `QIN_USER32_EXPORT_FIXED_RESULT` to add its own entries in that group's place. `QIN_EXPORT_AS`
// binds the export named TranslateAccelerator to `Qin_TranslateAcceleratorW`, the same handler as
// the W form. `QIN_END_OF_EXPORTS` is the last entry and closes the table.
const Qin_ExportedSyms user32_syms[] = {
    // Window classes and windows
    QIN_EXPORT(RegisterClassA),
    QIN_EXPORT(RegisterClassW),
    QIN_EXPORT(RegisterClassExA),
    QIN_EXPORT(RegisterClassExW),
    QIN_EXPORT(UnregisterClassA),
    QIN_EXPORT(UnregisterClassW),
    QIN_EXPORT(GetClassLongA),
    QIN_EXPORT(GetClassLongW),
    QIN_EXPORT(SetClassLongA),
    QIN_EXPORT(SetClassLongW),
    QIN_EXPORT(GetClassNameA),
    QIN_EXPORT(GetClassNameW),
    QIN_EXPORT(GetClassInfoA),
    QIN_EXPORT(GetClassInfoW),
    QIN_EXPORT(GetClassInfoExA),
    QIN_EXPORT(GetClassInfoExW),
    QIN_EXPORT(CreateWindowExA),
    QIN_EXPORT(CreateWindowExW),
    QIN_EXPORT(DestroyWindow),

    // Message queues
    QIN_EXPORT(PostMessageA),
    QIN_EXPORT(PostMessageW),
    QIN_EXPORT(PostThreadMessageA),
    QIN_EXPORT(PostThreadMessageW),
    QIN_EXPORT(PostQuitMessage),
    QIN_EXPORT(PeekMessageA),
    QIN_EXPORT(PeekMessageW),
    QIN_EXPORT(GetMessageA),
    QIN_EXPORT(GetMessageW),
    QIN_EXPORT(TranslateMessage),
    QIN_EXPORT(GetMessagePos),
    QIN_EXPORT(GetMessageTime),
    QIN_EXPORT(DefWindowProcA),
    QIN_EXPORT(DefWindowProcW),
    QIN_EXPORT(MsgWaitForMultipleObjects),
    QIN_EXPORT(MsgWaitForMultipleObjectsEx),
    QIN_EXPORT(WaitMessage),
    QIN_EXPORT(SetWindowsHookExA),
    QIN_EXPORT(SetWindowsHookExW),
    QIN_EXPORT(CallNextHookEx),
    QIN_EXPORT(UnhookWindowsHookEx),
    QIN_USER32_QUEUE_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)

    // Timers
    QIN_EXPORT(SetTimer),
    QIN_EXPORT(KillTimer),

    // Sending and dispatching
    QIN_EXPORT(SendMessageA),
    QIN_EXPORT(SendMessageW),
    QIN_EXPORT(DispatchMessageA),
    QIN_EXPORT(DispatchMessageW),
    QIN_EXPORT(CallWindowProcA),
    QIN_EXPORT(CallWindowProcW),

    // Window state and queries
    QIN_EXPORT(GetWindowLongA),
    QIN_EXPORT(GetWindowLongW),
    QIN_EXPORT(SetWindowLongA),
    QIN_EXPORT(SetWindowLongW),
    QIN_EXPORT(SetParent),
    QIN_EXPORT(GetParent),
    QIN_EXPORT(GetAncestor),
    QIN_EXPORT(IsChild),
    QIN_EXPORT(GetWindow),
    QIN_EXPORT(GetTopWindow),
    QIN_EXPORT(IsWindow),
    QIN_EXPORT(GetWindowThreadProcessId),
    QIN_EXPORT(GetFocus),
    QIN_EXPORT(SetFocus),
    QIN_EXPORT(GetActiveWindow),
    QIN_EXPORT(GetForegroundWindow),
    QIN_EXPORT(SetActiveWindow),
    QIN_EXPORT(SetForegroundWindow),
    QIN_EXPORT(SetCapture),
    QIN_EXPORT(GetCapture),
    QIN_EXPORT(ReleaseCapture),
    QIN_EXPORT(EnableWindow),
    QIN_EXPORT(IsWindowEnabled),
    QIN_EXPORT(InvalidateRect),
    QIN_EXPORT(ValidateRect),
    QIN_EXPORT(RedrawWindow),
    QIN_EXPORT(UpdateWindow),
    QIN_EXPORT(GetUpdateRect),
    QIN_EXPORT(BeginPaint),
    QIN_EXPORT(EndPaint),

    // Device contexts of windows, and GDI's drawing entries that user32 offers
    QIN_EXPORT(GetDC),
    QIN_EXPORT(GetWindowDC),
    QIN_EXPORT(WindowFromDC),
    QIN_EXPORT(ReleaseDC),
    QIN_EXPORT(FillRect),
    QIN_EXPORT(GetSysColorBrush),

    // Text laid out in a rectangle
    QIN_EXPORT(DrawTextA),
    QIN_EXPORT(DrawTextW),
    QIN_EXPORT(DrawTextExA),
    QIN_EXPORT(DrawTextExW),

    QIN_EXPORT(SetWindowTextA),
    QIN_EXPORT(SetWindowTextW),
    QIN_EXPORT(GetWindowTextA),
    QIN_EXPORT(GetWindowTextW),
    QIN_EXPORT(SetPropA),
    QIN_EXPORT(GetPropA),
    QIN_EXPORT(RemovePropA),
    QIN_EXPORT(EnumWindows),
    QIN_EXPORT(EnumThreadWindows),
    QIN_EXPORT(FindWindowA),
    QIN_EXPORT(FindWindowExA),
    QIN_EXPORT(ChildWindowFromPointEx),
    QIN_EXPORT(ChildWindowFromPoint),
    QIN_EXPORT(WindowFromPoint),
    QIN_USER32_WINDOW_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)

    // Geometry and visibility
    QIN_EXPORT(ShowWindow),
    QIN_EXPORT(IsWindowVisible),
    QIN_EXPORT(SetWindowPos),
    QIN_EXPORT(MoveWindow),
    QIN_EXPORT(BringWindowToTop),
    QIN_EXPORT(GetWindowRect),
    QIN_EXPORT(GetClientRect),
    QIN_EXPORT(AdjustWindowRectEx),
    QIN_EXPORT(AdjustWindowRect),
    QIN_EXPORT(ClientToScreen),
    QIN_EXPORT(ScreenToClient),
    QIN_EXPORT(MapWindowPoints),
    QIN_EXPORT(GetWindowPlacement),
    QIN_EXPORT(GetWindowInfo),
    QIN_EXPORT(IsIconic),

    // Display settings, monitors and system metrics
    QIN_EXPORT(GetSystemMetrics),
    QIN_EXPORT(SystemParametersInfoA),
    QIN_EXPORT(SystemParametersInfoW),
    QIN_EXPORT(GetSysColor),
    QIN_EXPORT(GetDoubleClickTime),
    QIN_EXPORT(GetUserObjectInformationA),
    QIN_EXPORT(GetUserObjectInformationW),
    QIN_EXPORT(GetProcessWindowStation),
    QIN_EXPORT(EnumDisplaySettingsA),
    QIN_EXPORT(EnumDisplaySettingsW),
    QIN_EXPORT(EnumDisplaySettingsExA),
    QIN_EXPORT(EnumDisplaySettingsExW),
    QIN_EXPORT(ChangeDisplaySettingsA),
    QIN_EXPORT(ChangeDisplaySettingsExA),
    QIN_EXPORT(EnumDisplayDevicesA),
    QIN_EXPORT(EnumDisplayDevicesW),
    QIN_EXPORT(MonitorFromPoint),
    QIN_EXPORT(MonitorFromWindow),
    QIN_EXPORT(MonitorFromRect),
    QIN_EXPORT(GetMonitorInfoA),
    QIN_EXPORT(GetMonitorInfoW),
    QIN_EXPORT(EnumDisplayMonitors),

    // Keyboard services
    QIN_EXPORT(GetAsyncKeyState),
    QIN_EXPORT(GetKeyState),
    QIN_EXPORT(GetKeyboardState),
    QIN_EXPORT(MapVirtualKeyA),
    QIN_EXPORT(MapVirtualKeyW),
    QIN_EXPORT(MapVirtualKeyExA),
    QIN_EXPORT(MapVirtualKeyExW),
    QIN_EXPORT(GetKeyNameTextW),
    QIN_EXPORT(GetKeyNameTextA),
    QIN_EXPORT(ToUnicodeEx),
    QIN_EXPORT(ToUnicode),
    QIN_EXPORT(ToAsciiEx),
    QIN_EXPORT(ToAscii),
    QIN_EXPORT(GetKeyboardLayout),
    QIN_EXPORT(GetKeyboardLayoutList),
    QIN_EXPORT(GetKeyboardLayoutNameA),
    QIN_EXPORT(GetKeyboardLayoutNameW),
    QIN_EXPORT(LoadKeyboardLayoutA),
    QIN_EXPORT(LoadKeyboardLayoutW),
    QIN_EXPORT(ActivateKeyboardLayout),
    QIN_EXPORT(VkKeyScanA),
    QIN_EXPORT(VkKeyScanW),
    QIN_EXPORT(GetKeyboardType),
    QIN_EXPORT(keybd_event),
    QIN_EXPORT(mouse_event),

    // Pointer position
    QIN_EXPORT(GetCursorPos),
    QIN_EXPORT(SetCursorPos),
    QIN_EXPORT(ClipCursor),
    QIN_EXPORT(ShowCursor),

    // Raw input
    QIN_EXPORT(RegisterRawInputDevices),
    QIN_EXPORT(GetRawInputData),

    // Formatted text
    QIN_EXPORT(wsprintfA),
    QIN_EXPORT(wsprintfW),
    QIN_EXPORT(wvsprintfA),
    QIN_EXPORT(wvsprintfW),

    // Strings, message boxes and registered messages
    QIN_EXPORT(LoadStringA),
    QIN_EXPORT(LoadStringW),
    QIN_EXPORT(MessageBoxA),
    QIN_EXPORT(MessageBoxW),
    QIN_EXPORT(MessageBoxExA),
    QIN_EXPORT(MessageBoxExW),
    QIN_EXPORT(MessageBoxIndirectA),
    QIN_EXPORT(MessageBoxIndirectW),
    QIN_EXPORT(MessageBeep),
    QIN_EXPORT(RegisterWindowMessageA),
    QIN_EXPORT(RegisterWindowMessageW),

    // Accelerators
    QIN_EXPORT(LoadAcceleratorsA),
    QIN_EXPORT(LoadAcceleratorsW),
    QIN_EXPORT(TranslateAcceleratorA),
    QIN_EXPORT(TranslateAcceleratorW),
    QIN_EXPORT_AS("TranslateAccelerator", Qin_TranslateAcceleratorW),
    QIN_EXPORT(CreateAcceleratorTableA),
    QIN_EXPORT(CreateAcceleratorTableW),
    QIN_EXPORT(CopyAcceleratorTableA),
    QIN_EXPORT(CopyAcceleratorTableW),
    QIN_EXPORT(DestroyAcceleratorTable),

    // Icons, cursors and images
    QIN_EXPORT(LoadImageA),
    QIN_EXPORT(LoadImageW),
    QIN_EXPORT(LoadIconA),
    QIN_EXPORT(LoadIconW),
    QIN_EXPORT(LoadBitmapA),
    QIN_EXPORT(LoadCursorA),
    QIN_EXPORT(LoadCursorW),
    QIN_EXPORT(LoadCursorFromFileA),
    QIN_EXPORT(CreateIconFromResourceEx),
    QIN_EXPORT(SetCursor),
    QIN_EXPORT(GetCursor),
    QIN_EXPORT(DestroyCursor),
    QIN_EXPORT(GetIconInfo),
    QIN_EXPORT(CreateCursor),
    QIN_EXPORT(CreateIconIndirect),
    QIN_USER32_ICON_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)

    // Clipboard
    QIN_EXPORT(OpenClipboard),
    QIN_EXPORT(CloseClipboard),
    QIN_EXPORT(EmptyClipboard),
    QIN_EXPORT(SetClipboardData),
    QIN_EXPORT(GetClipboardData),
    QIN_EXPORT(IsClipboardFormatAvailable),
    QIN_EXPORT(GetOpenClipboardWindow),
    QIN_EXPORT(SetClipboardViewer),
    QIN_EXPORT(ChangeClipboardChain),
    QIN_EXPORT(RegisterClipboardFormatA),
    QIN_EXPORT(RegisterClipboardFormatW),
    QIN_USER32_CLIPBOARD_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)

    // Rectangles
    QIN_EXPORT(SetRect),
    QIN_EXPORT(SetRectEmpty),
    QIN_EXPORT(CopyRect),
    QIN_EXPORT(OffsetRect),
    QIN_EXPORT(InflateRect),
    QIN_EXPORT(IntersectRect),
    QIN_EXPORT(UnionRect),
    QIN_EXPORT(EqualRect),
    QIN_EXPORT(SubtractRect),
    QIN_EXPORT(PtInRect),
    QIN_EXPORT(IsRectEmpty),
    QIN_EXPORT(InvertRect),
    QIN_USER32_DRAWING_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)

    // Characters
    QIN_EXPORT(CharNextA),
    QIN_EXPORT(CharNextW),
    QIN_EXPORT(CharPrevA),
    QIN_EXPORT(CharPrevW),
    QIN_EXPORT(CharUpperA),
    QIN_EXPORT(CharLowerA),
    QIN_EXPORT(CharUpperW),
    QIN_EXPORT(CharLowerW),
    QIN_EXPORT(CharUpperBuffA),
    QIN_EXPORT(CharLowerBuffA),
    QIN_EXPORT(CharUpperBuffW),
    QIN_EXPORT(CharLowerBuffW),
    QIN_EXPORT(IsCharAlphaA),
    QIN_EXPORT(IsCharAlphaW),
    QIN_EXPORT(IsCharAlphaNumericA),
    QIN_EXPORT(IsCharLowerA),
    QIN_EXPORT(IsCharLowerW),
    QIN_EXPORT(OemToCharA),
    QIN_EXPORT(CharToOemBuffA),
    QIN_EXPORT(CharToOemBuffW),
    QIN_EXPORT(CharToOemA),
    QIN_EXPORT(CharToOemW),
    QIN_EXPORT(OemToCharBuffA),
    QIN_EXPORT(OemToCharBuffW),

    // Dialogs
    QIN_EXPORT(DialogBoxParamA),
    QIN_EXPORT(EndDialog),
    QIN_EXPORT(GetDlgItem),
    QIN_EXPORT(SendDlgItemMessageA),
    QIN_EXPORT(SendDlgItemMessageW),
    QIN_EXPORT(SetDlgItemTextA),
    QIN_EXPORT(GetDlgItemTextA),
    QIN_EXPORT(GetDlgItemTextW),
    QIN_EXPORT(GetDlgItemInt),
    QIN_EXPORT(GetDlgCtrlID),
    QIN_EXPORT(IsDlgButtonChecked),
    QIN_EXPORT(CheckDlgButton),
    QIN_EXPORT(GetNextDlgGroupItem),
    QIN_EXPORT(GetDialogBaseUnits),
    QIN_EXPORT(CreateDialogParamA),
    QIN_USER32_DIALOG_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)

    // Menus, DDE, help and the system: answers without effect
    QIN_USER32_MENU_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)
    QIN_USER32_DDE_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)
    QIN_USER32_SYSTEM_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)
    QIN_EXPORT(SetLastErrorEx),
    QIN_END_OF_EXPORTS,
};
