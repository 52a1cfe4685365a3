// The window procedures of the built-in controls, narrow and wide; one
// per family. comctl32 registers the progress bar's class with its narrow
// one.
#pragma once

#include "common/winuser.h"

// Each pair is narrow (A) then wide (W). A control's Procedure(unicode) returns the W one for true
// and the A one for false.
LRESULT WINAPI Qin_Button_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_Button_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The Box pair, named as it stands.
LRESULT WINAPI Qin_Box_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_Box_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_Static_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_Static_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The static picture control has its own pair, separate from static text.
LRESULT WINAPI Qin_StaticBitmap_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_StaticBitmap_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The edit field hands these out from Procedure().
LRESULT WINAPI Qin_EditBox_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_EditBox_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_ComboBox_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_ComboBox_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_Slider_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_Slider_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same two procedures that progressBar.h declares; comctl32 registers the progress bar class
// with the narrow one.
LRESULT WINAPI Qin_ProgressBar_WindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT WINAPI Qin_ProgressBar_WindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
