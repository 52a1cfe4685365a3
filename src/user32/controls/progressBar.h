// The progress bar's window procedures; comctl32 registers its class with
// the narrow one.
#pragma once

#include "common/winuser.h"

LRESULT WINAPI Qin_ProgressBar_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_ProgressBar_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
