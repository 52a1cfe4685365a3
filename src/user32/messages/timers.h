// Window timers: SetTimer and KillTimer. A timer belongs to the queue of
// the thread that owns its window (the calling thread for a NULL window);
// there is no host timer. That thread's PeekMessage and GetMessage produce
// WM_TIMER, or call the TIMERPROC, once the timer is due, and its message
// waits sleep at most until the next due time.
#pragma once

#include "common/wininput.h"
#include "common/winuser.h"

struct Qin_Window;

// A destroyed window's timers go with it (KillTimer of them still answers
// TRUE).
void Timers_ForgetWindow(Qin_Window* window);
// Milliseconds until the thread's next timer is due: 0 when one is due,
// INFINITE without timers.
DWORD Timers_MillisecondsToNextDue(DWORD threadId);
// Takes the thread's first due timer that passes the filter (window, or
// any for NULL; message range as PeekMessage's), the longest overdue
// first, and starts its next interval when `remove`. A timer with a
// TIMERPROC is called here (only when `remove`) and the answer is false:
// one timer per call, so posted messages get their turn between slow
// callbacks. A timer that posts fills *msg with its WM_TIMER. False when
// none is due.
bool Timers_Take(DWORD threadId, HWND filter, UINT first, UINT last, bool remove, MSG* msg);

UINT_PTR WINAPI Qin_SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
BOOL WINAPI Qin_KillTimer(HWND window, UINT_PTR id);
