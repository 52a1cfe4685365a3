/* Message logs of the window programs: each message a window procedure
   sees becomes a line "MSG <window tag> <name> <wParam> <lParam>" on
   standard output, where a host check compares them with a golden file.
   Pointer arguments are written as what they point at, windows by tag,
   points (moves, sizes, mouse messages) as x,y. */
#ifndef MSGLOG_H
#define MSGLOG_H

#include "qintest.h"

/* Pairs a window handle with the short tag written in its log lines. */
typedef struct {
    HWND hwnd;
    const char *tag;
} TaggedWindow;

/* At most 32 windows get tags; any window after that is logged as "?". */
static TaggedWindow msglog_windows[32];
static int msglog_count;
/* The tag a window gets when its first message arrives before
   CreateWindowEx has returned its handle. */
static const char *msglog_creating;

/* Returns "null" for no window, then a known tag, and otherwise registers the handle under
   msglog_creating. While msglog_creating is set, any unknown handle gets that tag, so it should be
   set only around a single CreateWindowEx call. */
static const char *msglog_tag(HWND hwnd)
{
    if (!hwnd)
        return "null";
    for (int i = 0; i < msglog_count; ++i)
        if (msglog_windows[i].hwnd == hwnd)
            return msglog_windows[i].tag;
    if (msglog_creating && msglog_count < 32) {
        msglog_windows[msglog_count].hwnd = hwnd;
        msglog_windows[msglog_count].tag = msglog_creating;
        ++msglog_count;
        return msglog_creating;
    }
    return "?";
}

/* Names for the messages the logs show. Any other message is written as WM_USER+n or in hex by
   msglog_write_name. */
static const struct {
    UINT message;
    const char *name;
} msglog_names[] = {
    {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"}, {WM_SIZE, "WM_SIZE"},
    {WM_SETFOCUS, "WM_SETFOCUS"}, {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_SETTEXT, "WM_SETTEXT"},
    {WM_GETTEXT, "WM_GETTEXT"}, {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"}, {WM_QUIT, "WM_QUIT"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_SETCURSOR, "WM_SETCURSOR"}, {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"},
    {WM_WINDOWPOSCHANGING, "WM_WINDOWPOSCHANGING"}, {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
    {WM_STYLECHANGING, "WM_STYLECHANGING"}, {WM_STYLECHANGED, "WM_STYLECHANGED"}, {WM_NCCREATE, "WM_NCCREATE"},
    {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_PARENTNOTIFY, "WM_PARENTNOTIFY"}, {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
    {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_ACTIVATEAPP, "WM_ACTIVATEAPP"}, {WM_NCACTIVATE, "WM_NCACTIVATE"},
    {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"}, {WM_SYSKEYUP, "WM_SYSKEYUP"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"}, {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"}, {WM_RBUTTONUP, "WM_RBUTTONUP"}, {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
    {WM_MBUTTONDOWN, "WM_MBUTTONDOWN"}, {WM_MBUTTONUP, "WM_MBUTTONUP"}, {WM_MBUTTONDBLCLK, "WM_MBUTTONDBLCLK"},
    {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"}, {WM_XBUTTONDOWN, "WM_XBUTTONDOWN"}, {WM_XBUTTONUP, "WM_XBUTTONUP"},
    {WM_XBUTTONDBLCLK, "WM_XBUTTONDBLCLK"}, {0x80000000, "QIN_WM_INTERNAL"},
};

static void msglog_write_name(UINT message)
{
    for (unsigned i = 0; i < sizeof msglog_names / sizeof msglog_names[0]; ++i)
        if (msglog_names[i].message == message) {
            qintest_write(msglog_names[i].name);
            return;
        }
    /* Messages from WM_USER up to below 0x80000000 are written as an offset, so 0x0405 becomes
       WM_USER+5. */
    if (message >= WM_USER && message < 0x80000000) {
        qintest_write("WM_USER+");
        qintest_write_int((LONG)(message - WM_USER));
        return;
    }
    qintest_write_hex(message);
}

static void msglog_write_position(const WINDOWPOS *pos)
{
    qintest_write("pos(");
    qintest_write(msglog_tag(pos->hwnd));
    /* Reads x, y, cx and cy as four ints in a row starting at x, which follows the field order of
       WINDOWPOS. */
    for (int i = 0; i < 4; ++i) {
        qintest_write(",");
        qintest_write_int((&pos->x)[i]);
    }
    qintest_write(",");
    qintest_write_hex(pos->flags);
    qintest_write(")");
}

static void msglog_message(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    qintest_write("MSG ");
    qintest_write(msglog_tag(hwnd));
    qintest_write(" ");
    msglog_write_name(message);
    qintest_write(" ");
    /* For WM_PARENTNOTIFY the low word of wParam is the child's event message, so it is written by
       name, and lParam by window tag. */
    if (message == WM_PARENTNOTIFY)
        msglog_write_name(LOWORD(wParam));
    else
        qintest_write_hex(wParam);
    qintest_write(" ");
    switch (message) {
    case WM_PARENTNOTIFY:
        qintest_write(msglog_tag((HWND)lParam));
        break;
    case WM_WINDOWPOSCHANGED:
    case WM_WINDOWPOSCHANGING:
        /* A null WINDOWPOS is written as "null" and is never read. */
        if (lParam)
            msglog_write_position((const WINDOWPOS *)lParam);
        else
            qintest_write("null");
        break;
    case WM_NCCREATE:
    case WM_CREATE: {
        /* The creation record is read as the narrow form for both creation messages, and its
           parent is logged by tag. */
        const CREATESTRUCTA *create = (const CREATESTRUCTA *)lParam;
        qintest_write("create(");
        qintest_write_int(create->x);
        qintest_write(",");
        qintest_write_int(create->y);
        qintest_write(",");
        qintest_write_int(create->cx);
        qintest_write(",");
        qintest_write_int(create->cy);
        qintest_write(",parent ");
        qintest_write(msglog_tag(create->hwndParent));
        qintest_write(")");
        break;
    }
    case WM_GETMINMAXINFO:
        /* Only the word is written; the minimum and maximum sizes are not logged. */
        qintest_write("minmax");
        break;
    case WM_MOVE:
    case WM_SIZE:
    case WM_NCHITTEST:
    case WM_MOUSEWHEEL:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
        /* Both halves are cast to short, so a point above or left of the window prints as -5
           rather than 65531. */
        qintest_write_int((short)LOWORD(lParam));
        qintest_write(",");
        qintest_write_int((short)HIWORD(lParam));
        break;
    default:
        qintest_write_hex((DWORD)lParam);
        break;
    }
    qintest_write("\n");
}

#endif
