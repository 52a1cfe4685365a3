/*
 * Sends, dispatches and calls window procedures. Each entry looks up the window and takes its
 * procedure through ProcedureOf. For sends it also reads the owning thread id, inside an inner
 * scope, so the WindowRef is released before any procedure runs. A send to a window of the calling
 * thread calls the procedure directly; otherwise it goes through the message queue to the owner's
 * thread. Dispatch always runs the procedure on the calling thread. Window_SendWithBlock copies
 * the caller's block into memory from Com_Allocate, and that copy goes with the message.
 */
#include "user32/windows/windowMessaging.h"

#include "common/comobject.h"
#include "common/fail.h"
#include "common/logging.h"
#include "kernel32/threads/threads.h"
#include "user32/controls/control.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/window.h"

#include <cstring>

namespace {

// The procedure that answers a window's messages: its own, else its
// control's, else the default one. No reference is kept while it runs: a
// procedure may destroy its window, or leave by an exception handler of
// the game's.
WNDPROC ProcedureOf(Qin_Window* window, bool unicode)
{
    // A procedure set through SetWindowLong wins; a null mWindowProc falls through to the control,
    // then to the default.
    if (window->mWindowProc)
        return window->mWindowProc;
    if (Qin_Control* control = window->Control())
        return control->Procedure(unicode);
    return unicode ? Qin_DefWindowProcW : Qin_DefWindowProcA;
}

// Shared body of both SendMessage forms; `function` only names the caller in log lines.
LRESULT Send(const char* function, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool unicode)
{
    // Broadcast and desktop targets are logged and answered with 0; no procedure runs.
    if (hwnd == HWND_BROADCAST) {
        Qin_Log(QIN_LOG_ERROR, "HWND_BROADCAST not supported in %s(). Add it.", function);
        return 0;
    }
    if (!hwnd) {
        Qin_Log(QIN_LOG_ERROR, "Desktop HWND supplied in %s()!", function);
        return 0;
    }
    WNDPROC procedure;
    DWORD owner;
    {
        WindowRef window = Window_Get(hwnd);
        if (!window)
            return Qin_Fail(LRESULT(0), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "%s(%p, %s) to no window",
                            function, static_cast<void*>(hwnd), Qin_Int_MessageToString(message));
        procedure = ProcedureOf(window.get(), unicode);
        owner = window->mThreadID;
    }
    // Same thread: the procedure runs nested in this call, as a direct send would.
    if (owner == Qin_Safe_GetCurrentThreadId())
        return procedure(hwnd, message, wParam, lParam);
    // Another thread's window: the message is handed to that thread's queue together with the
    // procedure's character set.
    return MessageQueue_SendToThread(owner, hwnd, message, wParam, lParam, unicode);
}

// Unlike Send, there is no thread check: the procedure runs on the caller's thread whichever
// thread owns the window.
LRESULT Dispatch(const char* function, const MSG* msg, bool unicode)
{
    if (!msg)
        return Qin_Fail(LRESULT(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s() without a message", function);
    // A message without a window is only logged, returning 0; it is never routed anywhere.
    if (!msg->hwnd) {
        Qin_Log(QIN_LOG_WARNING,
                "%s( lpMsg->hwnd = %p, lpMsg->message = %s, lpMsg->wParam = %u, lpMsg->lParam = %u ) to desktop "
                "window! Ignoring.",
                function, static_cast<void*>(msg->hwnd), Qin_Int_MessageToString(msg->message), unsigned(msg->wParam),
                unsigned(msg->lParam));
        return 0;
    }
    WNDPROC procedure;
    {
        WindowRef window = Window_Get(msg->hwnd);
        if (!window)
            return Qin_Fail(LRESULT(0), ERROR_INVALID_WINDOW_HANDLE, QIN_LOG_DEBUG, "%s() of %s to no window %p",
                            function, Qin_Int_MessageToString(msg->message), static_cast<void*>(msg->hwnd));
        procedure = ProcedureOf(window.get(), unicode);
    }
    return procedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

} // namespace

LRESULT Window_SendWithBlock(HWND hwnd, UINT message, WPARAM wParam, const void* block, size_t size)
{
    // The copy is made before the window is looked up. On allocation failure the call returns 0
    // with ERROR_NOT_ENOUGH_MEMORY.
    void* copy = Com_Allocate(size, false);
    if (!copy)
        return Qin_Fail(LRESULT(0), ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "No memory for the %s sent to %p",
                        Qin_Int_MessageToString(message), static_cast<void*>(hwnd));
    std::memcpy(copy, block, size);
    WNDPROC procedure;
    DWORD owner;
    {
        WindowRef window = Window_Get(hwnd);
        // The message never left, so the copy is still this function's to free.
        if (!window) {
            Com_Free(copy);
            return 0;
        }
        // Always the ANSI procedure; there is no wide form of this send.
        procedure = ProcedureOf(window.get(), false);
        owner = window->mThreadID;
    }
    if (owner != Qin_Safe_GetCurrentThreadId())
        return MessageQueue_SendToThreadWithBlock(owner, hwnd, message, wParam, copy, false);
    // Same thread: the procedure sees the copy through lParam, and the copy is freed only after
    // the procedure returns.
    LRESULT result = procedure(hwnd, message, wParam, reinterpret_cast<LPARAM>(copy));
    Com_Free(copy);
    return result;
}

LRESULT WINAPI Qin_SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Send("SendMessageA", window, message, wParam, lParam, false);
}

LRESULT WINAPI Qin_SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Send("SendMessageW", window, message, wParam, lParam, true);
}

LRESULT WINAPI Qin_DispatchMessageA(const MSG* msg)
{
    return Dispatch("Qin_DispatchMessageA", msg, false);
}

LRESULT WINAPI Qin_DispatchMessageW(const MSG* msg)
{
    return Dispatch("Qin_DispatchMessageW", msg, true);
}

LRESULT WINAPI Qin_CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null procedure falls back to the ANSI default procedure instead of failing; the W form
    // below does the same with the wide default.
    return procedure ? procedure(window, message, wParam, lParam) : Qin_DefWindowProcA(window, message, wParam, lParam);
}

LRESULT WINAPI Qin_CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return procedure ? procedure(window, message, wParam, lParam) : Qin_DefWindowProcW(window, message, wParam, lParam);
}
