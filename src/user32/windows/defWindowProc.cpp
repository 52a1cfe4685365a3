// The default window procedures and the names of messages in log lines.
#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/geometry.h"
#include "user32/windows/window.h"
#include "user32/windows/windowClasses.h"
#include "user32/windows/windowMessaging.h"
#include "user32/windows/windowPositions.h"
#include "user32/windows/windowState.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Pairs a message number with its name for log lines.
struct MessageName {
    UINT message;
    const char* name;
};

// Searched linearly, and the first match wins. A message missing from this table falls back to the
// internal, "WM_USER+" or "unknown" names in Qin_Int_MessageToString.
constexpr MessageName kMessageNames[] = {
    {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"},
    {WM_SETREDRAW, "WM_SETREDRAW"}, {WM_SETTEXT, "WM_SETTEXT"}, {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"}, {WM_QUIT, "WM_QUIT"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"}, {WM_SETCURSOR, "WM_SETCURSOR"},
    {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_SETFONT, "WM_SETFONT"},
    {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
    {WM_STYLECHANGING, "WM_STYLECHANGING"}, {WM_STYLECHANGED, "WM_STYLECHANGED"}, {WM_SETICON, "WM_SETICON"},
    {WM_NCCREATE, "WM_NCCREATE"}, {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCHITTEST, "WM_NCHITTEST"},
    {WM_NCPAINT, "WM_NCPAINT"}, {WM_NCACTIVATE, "WM_NCACTIVATE"}, {WM_GETDLGCODE, "WM_GETDLGCODE"},
    {EM_SETSEL, "EM_SETSEL"}, {EM_SETMODIFY, "EM_SETMODIFY"}, {EM_GETLINECOUNT, "EM_GETLINECOUNT"},
    {EM_LINEINDEX, "EM_LINEINDEX"}, {EM_LINELENGTH, "EM_LINELENGTH"}, {EM_REPLACESEL, "EM_REPLACESEL"},
    {EM_LIMITTEXT, "EM_LIMITTEXT"}, {WM_INPUT_DEVICE_CHANGE, "WM_INPUT_DEVICE_CHANGE"}, {WM_INPUT, "WM_INPUT"},
    {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_TIMER, "WM_TIMER"}, {WM_CHANGEUISTATE, "WM_CHANGEUISTATE"},
    {WM_UPDATEUISTATE, "WM_UPDATEUISTATE"}, {CB_ADDSTRING, "CB_ADDSTRING"}, {CB_GETCURSEL, "CB_GETCURSEL"},
    {CB_RESETCONTENT, "CB_RESETCONTENT"}, {CB_SETCURSEL, "CB_SETCURSEL"}, {CB_SETITEMDATA, "CB_SETITEMDATA"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"},
    {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"}, {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"},
    {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"}, {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"}, {WM_XBUTTONDOWN, "WM_XBUTTONDOWN"},
    {WM_XBUTTONUP, "WM_XBUTTONUP"}, {WM_XBUTTONDBLCLK, "WM_XBUTTONDBLCLK"}, {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"},
    {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_DRAWCLIPBOARD, "WM_DRAWCLIPBOARD"},
    {WM_CHANGECBCHAIN, "WM_CHANGECBCHAIN"},
};

// Messages the narrow default procedure answers with 0 and nothing else.
bool AnswersZero(UINT message)
{
    // Qin_DefWindowProcA checks this before its switch, so none of these messages reaches a case
    // there. WM_PAINT, for example, returns 0 with no other work.
    switch (message) {
    case WM_DESTROY: case WM_MOVE: case WM_SIZE: case WM_ACTIVATE: case WM_SETFOCUS: case WM_KILLFOCUS:
    case WM_PAINT: case WM_QUIT: case WM_SHOWWINDOW: case WM_ACTIVATEAPP: case WM_GETMINMAXINFO:
    case WM_NCDESTROY: case WM_NCACTIVATE: case WM_GETDLGCODE: case WM_INPUT: case WM_KEYDOWN: case WM_KEYUP:
    case WM_CHAR: case WM_TIMER: case WM_PARENTNOTIFY: case WM_CAPTURECHANGED: case WM_DRAWCLIPBOARD:
        return true;
    default:
        // The range from WM_MOUSEMOVE to WM_MOUSEWHEEL also covers the button down, up and
        // double-click messages that lie between them.
        return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL;
    }
}

// Messages the wide default procedure leaves to the narrow one.
bool PassedToNarrow(UINT message)
{
    // WM_SETTEXT and WM_GETTEXT are absent because the wide procedure answers them itself and
    // converts the text. WM_GETTEXTLENGTH is forwarded, so it returns the size of the narrow
    // string that GetName gives.
    switch (message) {
    case WM_DESTROY: case WM_SIZE: case WM_ACTIVATE: case WM_SETFOCUS: case WM_KILLFOCUS: case WM_GETTEXTLENGTH:
    case WM_PAINT: case WM_CLOSE: case WM_QUIT: case WM_SHOWWINDOW: case WM_ACTIVATEAPP: case WM_SETCURSOR:
    case WM_GETMINMAXINFO: case WM_WINDOWPOSCHANGING: case WM_WINDOWPOSCHANGED: case WM_STYLECHANGING:
    case WM_STYLECHANGED: case WM_NCCREATE: case WM_NCDESTROY: case WM_NCHITTEST: case WM_NCACTIVATE:
    case WM_GETDLGCODE: case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_TIMER: case WM_CHANGEUISTATE:
    case WM_UPDATEUISTATE: case WM_PARENTNOTIFY: case WM_CAPTURECHANGED: case WM_DRAWCLIPBOARD:
        return true;
    default:
        return message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL;
    }
}

LPARAM PackWords(int low, int high)
{
    // Each value is cut to 16 bits, so PackWords(-5, 10) is 0x000AFFFB.
    return static_cast<LPARAM>((DWORD(WORD(high)) << 16) | WORD(low));
}

// WM_SIZE's type for the window's show state.
WPARAM SizeType(int showState)
{
    // The table is indexed by show states 0 to 9. For example, state 2 gives 1, and any state
    // outside the table, such as 11, gives 3.
    static constexpr WPARAM kTypes[] = {4, 3, 1, 2, 3, 3, 1, 1, 3, 0};
    return showState >= 0 && showState <= 9 ? kTypes[showState] : 3;
}

// A host move or resize: the token becomes WM_WINDOWPOSCHANGED.
LRESULT TakeWindowPosition(HWND hwnd, WPARAM wParam, LPARAM token, bool unicode)
{
    WINDOWPOS position;
    // A token that this window cannot take is logged and answered with 0. A delivered position
    // returns 1.
    if (!WindowPositions_Take(hwnd, token, &position)) {
        Qin_Log(QIN_LOG_DEBUG, "(qin internal message) to window %p with lParam 0x%x, which it was not given: ignored",
                static_cast<void*>(hwnd), unsigned(token));
        return 0;
    }
    // The record lives in this stack frame, so the pointer is valid only for the duration of the
    // send.
    LPARAM pointer = reinterpret_cast<LPARAM>(&position);
    if (unicode)
        Qin_SendMessageW(hwnd, WM_WINDOWPOSCHANGED, wParam, pointer);
    else
        Qin_SendMessageA(hwnd, WM_WINDOWPOSCHANGED, wParam, pointer);
    return 1;
}

// The host title follows the text of a top-level window that has a host
// window; one without (the host could not make it) keeps the text alone.
void SetHostTitle(Qin_Window* window, const std::string& utf8)
{
    if (window->IsChild())
        return;
    host::Window* host = window->HostWindow();
    if (!host)
        return;
    // The lambda captures the host pointer and a copy of utf8, so the title text outlives the
    // caller's string.
    Window_OnMainThread([host, utf8] { host->SetTitle(utf8.c_str()); });
}

LRESULT WindowPositionChanged(Qin_Window* window, LPARAM lParam)
{
    auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
    // The record must name this window. A null pointer or another window's record is logged and
    // ignored.
    if (!position || position->hwnd != window) {
        Qin_Log(QIN_LOG_WARNING, "WM_WINDOWPOSCHANGED for window %p carries %s: ignored", static_cast<void*>(window),
                position ? "another window's position" : "no position");
        return 0;
    }
    HWND hwnd = window;
    // WM_MOVE carries the position packed by PackWords, so coordinates outside 16 bits wrap.
    // WM_MOVE and WM_SIZE both go through the narrow send, whichever default procedure called
    // this.
    if (!(position->flags & SWP_NOMOVE))
        Qin_SendMessageA(hwnd, WM_MOVE, 0, PackWords(position->x, position->y));
    // WINDOWPOS carries the outer size; WM_SIZE the client area's, which a
    // game sizes its back buffer to.
    if (!(position->flags & SWP_NOSIZE)) {
        // Window_ClientSize takes the caption off the height. With a caption of 22, an outer size
        // of 640 by 502 sends WM_SIZE with 640 by 480.
        SIZE client = Window_ClientSize(window, position->cx, position->cy);
        Qin_SendMessageA(hwnd, WM_SIZE, SizeType(window->mShowState), PackWords(client.cx, client.cy));
    }
    return 1;
}

// The window takes the whole main screen, from its top left corner.
LRESULT Maximize(HWND hwnd)
{
    host::Rect screen = host::MainScreenFrame();
    // Only the size and place change, and the show state is left as it is. SetWindowPos sends the
    // changing and changed messages, so the game sees the new client size through WM_SIZE.
    Qin_SetWindowPos(hwnd, nullptr, 0, 0, int(screen.Width()), int(screen.Height()), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

} // namespace

const char* Qin_Int_MessageToString(UINT message)
{
    for (const MessageName& entry : kMessageNames)
        if (entry.message == message)
            return entry.name;
    // This is checked after the table, so a table entry with the same number would win.
    if (message == QIN_WM_INTERNAL)
        return "(qin internal message)";
    // Anything above 1023, which is every message from WM_USER (1024) up, is named only as a
    // range.
    if (message > 1023)
        return "WM_USER+";
    Qin_Log(QIN_LOG_WARNING,
            "Unknown message ( %u ). Please check what it is and add it to Qin_Int_MessageToString function.", message);
    // There is one buffer per thread. The returned text stays valid until the next unknown message
    // is named on the same thread.
    thread_local char numBuf[32];
    std::snprintf(numBuf, sizeof numBuf, "unknown (%u)", message);
    return numBuf;
}

LRESULT WINAPI Qin_DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // An unknown handle is answered with 0 and sets no error.
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return 0;
    if (AnswersZero(message))
        return 0;
    switch (message) {
    case QIN_WM_INTERNAL:
        return TakeWindowPosition(hwnd, wParam, lParam, false);
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        // SetName receives the pointer as given, null included, while the host title gets an empty
        // string for null. The message always returns 1.
        window->SetName(text);
        SetHostTitle(window.get(), text ? text : "");
        return 1;
    }
    case WM_GETTEXT: {
        std::string name;
        if (!window->GetName(&name) || wParam == 0 || !lParam)
            return 0;
        char* buffer = reinterpret_cast<char*>(lParam);
        // At most wParam - 1 bytes are copied, followed by a terminator. The name "Hello" with
        // wParam 4 gives "Hel" and returns 3; with wParam 6 it gives the whole name and returns 5.
        size_t length = name.size() >= wParam ? wParam - 1 : name.size();
        std::memcpy(buffer, name.data(), length);
        buffer[length] = '\0';
        return static_cast<LRESULT>(length);
    }
    case WM_GETTEXTLENGTH: {
        std::string name;
        // GetName's result is ignored, so a window without a name answers with the empty string's
        // size, 0.
        window->GetName(&name);
        return static_cast<LRESULT>(name.size());
    }
    case WM_CLOSE:
        // The window is destroyed at once, with no further question to the game.
        Qin_DestroyWindow(hwnd);
        return 0;
    case WM_SETCURSOR:
        // The message is forwarded to the parent, but the parent's answer is dropped and 1 is
        // always returned.
        if (HWND parent = Qin_GetParent(hwnd))
            Qin_SendMessageA(parent, WM_SETCURSOR, wParam, lParam);
        return 1;
    case WM_WINDOWPOSCHANGING:
        // This is where SetWindowPos's proposed size gets clamped to the window's track limits,
        // through SelfAdjustSize, before SetWindowPos reads the record back.
        if (auto* position = reinterpret_cast<WINDOWPOS*>(lParam))
            window->SelfAdjustSize(&position->cx, &position->cy);
        return 1;
    case WM_WINDOWPOSCHANGED:
        return WindowPositionChanged(window.get(), lParam);
    // These are accepted with 1, and nothing else is done.
    case WM_STYLECHANGING: case WM_STYLECHANGED: case WM_NCCREATE: case WM_NCHITTEST: case WM_UPDATEUISTATE:
        return 1;
    case WM_SYSCOMMAND:
        // The low four bits of a system command are masked off before the comparison, since
        // Windows uses them internally.
        if ((wParam & 0xFFF0) == SC_MAXIMIZE)
            return Maximize(hwnd);
        Qin_Log(QIN_LOG_WARNING, "WM_SYSCOMMAND reached DefWindowProcA, with wParam = 0x%x, lParam = 0x%x ! Handle it?",
                unsigned(wParam), unsigned(lParam));
        return 0;
    case WM_CHANGEUISTATE:
        // WM_CHANGEUISTATE is turned into WM_UPDATEUISTATE to the same window, which the case
        // above answers with 1.
        Qin_SendMessageA(hwnd, WM_UPDATEUISTATE, wParam, lParam);
        return 1;
    default:
        break;
    }
    // Application messages from WM_USER up get 0 without a log line. Lower messages that no case
    // handled are logged.
    if (message >= WM_USER)
        return 0;
    Qin_Log(QIN_LOG_DEBUG,
            "DefWindowProcA to window %p with message %s (wParam 0x%x, lParam 0x%x) - make sure it's correctly handled "
            "here!", static_cast<void*>(hwnd), Qin_Int_MessageToString(message), unsigned(wParam), unsigned(lParam));
    return 0;
}

LRESULT WINAPI Qin_DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowRef window = Window_Get(hwnd);
    if (!window)
        return 0;
    // Unlike the narrow procedure, there is no AnswersZero check here. Messages this switch does
    // not handle either go through PassedToNarrow or are logged.
    switch (message) {
    case QIN_WM_INTERNAL:
        return TakeWindowPosition(hwnd, wParam, lParam, true);
    case WM_SETTEXT: {
        auto* text = reinterpret_cast<const WCHAR*>(lParam);
        window->SetNameW(text);
        std::string utf8;
        if (text) {
            // Code page 65001 is UTF-8. The first call measures the text with its terminator, so
            // "Hi" gives 3, and the last resize drops the terminator again.
            int size = Qin_WideCharToMultiByte(65001, 0, text, -1, nullptr, 0, nullptr, nullptr);
            if (size > 0) {
                utf8.resize(size_t(size));
                Qin_WideCharToMultiByte(65001, 0, text, -1, utf8.data(), size, nullptr, nullptr);
                utf8.resize(size_t(size) - 1);
            }
        }
        SetHostTitle(window.get(), utf8);
        return 1;
    }
    case WM_GETTEXT: {
        // The wide text of the stored name, cut as the narrow form cuts.
        std::string name;
        if (!window->GetName(&name) || wParam == 0 || !lParam)
            return 0;
        auto* buffer = reinterpret_cast<WCHAR*>(lParam);
        // Code page 0 is the ANSI code page. Because the length is explicit, the count excludes a
        // terminator, and wParam is then compared in WCHARs.
        int converted = Qin_MultiByteToWideChar(0, 0, name.c_str(), int(name.size()), nullptr, 0);
        size_t length = size_t(converted) >= wParam ? wParam - 1 : size_t(converted);
        std::u16string wide(size_t(converted) + 1, u'\0');
        Qin_MultiByteToWideChar(0, 0, name.c_str(), int(name.size()), wide.data(), converted);
        std::memcpy(buffer, wide.data(), length * sizeof(WCHAR));
        buffer[length] = 0;
        return static_cast<LRESULT>(length);
    }
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MAXIMIZE)
            return Maximize(hwnd);
        Qin_Log(QIN_LOG_WARNING, "WM_SYSCOMMAND reached DefWindowProcW, with wParam = 0x%x, lParam = 0x%x ! Handle it?",
                unsigned(wParam), unsigned(lParam));
        return 0;
    default:
        break;
    }
    // Messages named in the list go to the narrow procedure, so WM_CLOSE, WM_WINDOWPOSCHANGING and
    // the rest behave the same under both default procedures.
    if (PassedToNarrow(message))
        return Qin_DefWindowProcA(hwnd, message, wParam, lParam);
    if (message >= WM_USER)
        return 0;
    Qin_Log(QIN_LOG_DEBUG,
            "DefWindowProcW to window %p with message %s (wParam 0x%x, lParam 0x%x) - make sure it's correctly handled "
            "here!", static_cast<void*>(hwnd), Qin_Int_MessageToString(message), unsigned(wParam), unsigned(lParam));
    return 0;
}
