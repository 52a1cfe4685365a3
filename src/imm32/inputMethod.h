// The input-method functions: there is no input method here, so a
// window's input context is one constant that is never open and never
// composes anything.
#pragma once

#include "common/wintypes.h"
#include "user32/fixedResults.h"

using HIMC = DWORD;

// The input context every window is given.
constexpr HIMC kInputContext = 0xDEADBABE;

HIMC WINAPI Qin_ImmGetContext(HWND window);
BOOL WINAPI Qin_ImmReleaseContext(HWND window, HIMC context);
BOOL WINAPI Qin_ImmSetOpenStatus(HIMC context, BOOL open);
BOOL WINAPI Qin_ImmSetConversionStatus(HIMC context, DWORD conversion, DWORD sentence);
BOOL WINAPI Qin_ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);
BOOL WINAPI Qin_ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
BOOL WINAPI Qin_ImmAssociateContextEx(HWND window, HIMC context, DWORD flags);

// Queries with nothing to report: X(name, result, argument count).
#define QIN_IMM32_FIXED_RESULTS(X)                                                                       \
    X(ImmGetCompositionStringA, 0, 4) X(ImmGetCompositionStringW, 0, 4) X(ImmIsUIMessageA, 0, 4)          \
    X(ImmIsUIMessageW, 0, 4) X(ImmGetDefaultIMEWnd, 0, 1) X(ImmAssociateContext, 0, 2) X(ImmIsIME, 0, 1)  \
    X(ImmGetOpenStatus, 0, 1) X(ImmSetCompositionStringA, 0, 6) X(ImmSetCompositionStringW, 0, 6)         \
    X(ImmSetCandidateWindow, 0, 2) X(ImmSetCompositionWindow, 0, 2) X(ImmGetProperty, 0, 2)               \
    X(ImmGetCandidateListA, 0, 4) X(ImmGetCandidateListW, 0, 4) X(ImmGetVirtualKey, 0, 1)                 \
    X(ImmGetIMEFileNameA, 0, 3) X(ImmGetIMEFileNameW, 0, 3)

QIN_IMM32_FIXED_RESULTS(QIN_USER32_DECLARE_FIXED_RESULT)

// The name of an ImmNotifyIME action for log lines.
const char* InputMethod_ActionName(DWORD action);
