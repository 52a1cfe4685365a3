// wsprintf: Windows' own small conversion language (characters, strings,
// decimal and hexadecimal integers; no floating point, no '*' widths, no
// 64-bit sizes), written by one narrow and one wide engine into at most
// 1024 characters, terminator included, whatever the caller's buffer.
#pragma once

#include "common/wintypes.h"

// The engines: characters written, -1 when the output was cut at the
// limit. `arguments` are the consecutive 32-bit argument slots.
int Formats_FormatA(char* output, const char* format, const DWORD* arguments);
int Formats_FormatW(WCHAR* output, const WCHAR* format, const DWORD* arguments);

int WINAPIV Qin_wsprintfA(LPSTR buffer, LPCSTR format, ...);
int WINAPIV Qin_wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
int WINAPI Qin_wvsprintfA(LPSTR buffer, LPCSTR format, const DWORD* arguments);
int WINAPI Qin_wvsprintfW(LPWSTR buffer, LPCWSTR format, const DWORD* arguments);
