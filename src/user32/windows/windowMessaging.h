// Sending and dispatching messages to window procedures: a message sent to
// a window of the calling thread runs its procedure at once; one sent to a
// window of another thread waits in that thread's queue.
#pragma once

#include "common/winuser.h"

#include <cstddef>

// Sends with lParam pointing at a copy of `block` in low memory, which the
// message owns: it lives until the procedure answered, also when the
// sender does not wait for that (the host main thread).
LRESULT Window_SendWithBlock(HWND window, UINT message, WPARAM wParam, const void* block, size_t size);

LRESULT WINAPI Qin_SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_DispatchMessageA(const MSG* msg);
LRESULT WINAPI Qin_DispatchMessageW(const MSG* msg);
LRESULT WINAPI Qin_CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
