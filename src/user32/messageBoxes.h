// Message boxes shown as the runtime's own panels, the message beep, and
// registered window message numbers.
#pragma once

#include "common/winuser.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_YESNOCANCEL = 0x3;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_RETRYCANCEL = 0x5;
constexpr UINT MB_CANCELTRYCONTINUE = 0x6;
constexpr UINT MB_TYPEMASK = 0xF;
constexpr UINT MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The buttons of a box type in the order shown, the default first, with
// the answer each gives.
struct MessageBoxButtons {
    const char* labels[3];
    int answers[3];
    int count;
};
MessageBoxButtons MessageBox_ButtonsFor(UINT type);

int WINAPI Qin_MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type);
int WINAPI Qin_MessageBoxW(HWND window, LPCWSTR text, LPCWSTR caption, UINT type);
int WINAPI Qin_MessageBoxExA(HWND window, LPCSTR text, LPCSTR caption, UINT type, WORD language);
int WINAPI Qin_MessageBoxExW(HWND window, LPCWSTR text, LPCWSTR caption, UINT type, WORD language);
int WINAPI Qin_MessageBoxIndirectA(const void* parameters);
int WINAPI Qin_MessageBoxIndirectW(const void* parameters);
BOOL WINAPI Qin_MessageBeep(UINT type);

// Names compare with case; numbers run from 0xC000 to 0xFFFF, after which
// a new name answers 0.
UINT WINAPI Qin_RegisterWindowMessageA(LPCSTR name);
UINT WINAPI Qin_RegisterWindowMessageW(LPCWSTR name);
