// Window classes and the making and destroying of windows.
#pragma once

#include "common/winuser.h"

// The integer class of dialogs.
constexpr ATOM kDialogClassAtom = 32770;

ATOM WINAPI Qin_RegisterClassA(const WNDCLASSA* wc);
ATOM WINAPI Qin_RegisterClassW(const WNDCLASSW* wc);
ATOM WINAPI Qin_RegisterClassExA(const WNDCLASSEXA* wc);
ATOM WINAPI Qin_RegisterClassExW(const WNDCLASSEXW* wc);
BOOL WINAPI Qin_UnregisterClassA(LPCSTR name, HINSTANCE instance);
BOOL WINAPI Qin_UnregisterClassW(LPCWSTR name, HINSTANCE instance);
DWORD WINAPI Qin_GetClassLongA(HWND window, int index);
DWORD WINAPI Qin_GetClassLongW(HWND window, int index);
DWORD WINAPI Qin_SetClassLongA(HWND window, int index, LONG value);
DWORD WINAPI Qin_SetClassLongW(HWND window, int index, LONG value);
BOOL WINAPI Qin_GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* wndclass);
BOOL WINAPI Qin_GetClassInfoW(HINSTANCE instance, LPCWSTR name, WNDCLASSW* wndclass);
BOOL WINAPI Qin_GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* wndclass);
BOOL WINAPI Qin_GetClassInfoExW(HINSTANCE instance, LPCWSTR name, WNDCLASSEXW* wndclass);
int WINAPI Qin_GetClassNameA(HWND window, LPSTR buffer, int size);
int WINAPI Qin_GetClassNameW(HWND window, LPWSTR buffer, int size);

HWND WINAPI Qin_CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND WINAPI Qin_CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL WINAPI Qin_DestroyWindow(HWND window);

// A copy of the registered class of a string atom; false for any other
// atom. The copy's names point into the table, valid while the class is.
bool Qin_Int_GetValueForAtom(ATOM atom, WNDCLASSEXA* copy);
// The class style of a registered atom, else 0.
UINT GetWindowClassStyle(ATOM atom);
// Forgets every class, so that a test starts again from an empty table.
void WindowClasses_Reset();
