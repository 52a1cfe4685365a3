// The game's clipboard, for Unicode text (CF_UNICODETEXT), mirrored with
// the host's: text the game sets goes to the host at once, and text copied
// on the host comes in on an idle turn of the main loop once it has
// changed. One clipboard for the process, under one lock that is never
// held while the host, a window procedure or another thread is waited for.
#pragma once

#include "common/winuser.h"
#include "user32/fixedResults.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT WM_DESTROYCLIPBOARD = 0x0307;

// Prepares the clipboard; once, when the executable is loaded. The host's
// text comes in on the first idle turn once the process heap exists.
void InitializeClipboard();
// Main thread, every idle turn: brings a changed host text in, unless the
// game holds the clipboard open (then a later turn does). With `force`
// the host's text is taken whether or not it changed.
void CheckForNewClipboardText(int force);
// Forgets the whole state, so that a test starts from a closed, empty
// clipboard.
void Clipboard_Reset();

BOOL WINAPI Qin_OpenClipboard(HWND window);
BOOL WINAPI Qin_CloseClipboard();
BOOL WINAPI Qin_EmptyClipboard();
HANDLE WINAPI Qin_SetClipboardData(UINT format, HANDLE data);
HANDLE WINAPI Qin_GetClipboardData(UINT format);
BOOL WINAPI Qin_IsClipboardFormatAvailable(UINT format);
HWND WINAPI Qin_GetOpenClipboardWindow();
HWND WINAPI Qin_SetClipboardViewer(HWND window);
BOOL WINAPI Qin_ChangeClipboardChain(HWND remove, HWND next);
UINT WINAPI Qin_RegisterClipboardFormatA(LPCSTR name);
UINT WINAPI Qin_RegisterClipboardFormatW(LPCWSTR name);

// Format names and lists the clipboard does not keep:
// X(name, result, argument count).
#define QIN_USER32_CLIPBOARD_FIXED_RESULTS(X)                                                            \
    X(GetClipboardFormatNameA, 0, 3) X(GetClipboardFormatNameW, 0, 3) X(EnumClipboardFormats, 0, 1)      \
    X(CountClipboardFormats, 0, 0)

QIN_USER32_CLIPBOARD_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)
