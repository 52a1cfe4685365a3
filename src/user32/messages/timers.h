// Window timers: SetTimer and KillTimer. A timer belongs to the queue of
// the thread that set it; there is no host timer. The thread's PeekMessage,
// GetMessage and message waits produce WM_TIMER (or call the TIMERPROC)
// when one is due, and a message wait sleeps at most until the next one.
#pragma once

#include "common/winuser.h"

struct Qin_Window;

// A destroyed window's timers go with it (KillTimer of them still answers
// TRUE).
void Timers_ForgetWindow(Qin_Window* window);
