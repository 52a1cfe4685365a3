// Code pages and string conversion.
#pragma once

#include "common/wintypes.h"

// Code page 65001 is UTF-8; every other code page is taken as ASCII.
int WINAPI Qin_MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength,
                                   LPWSTR target, int targetLength);
int WINAPI Qin_WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength,
                                   LPSTR target, int targetLength, LPCSTR defaultChar, BOOL* usedDefault);
