// Automation strings. Every BSTR of the runtime is made and freed here: the
// block is {32-bit byte length, UTF-16 text, 16-bit zero}, zero-filled, in
// low memory, and the BSTR is the address of the text.
#pragma once

#include "common/comtypes.h"

constexpr UINT kLongestBstr = 0x7FFFFFFB; // code units

BSTR WINAPI Qin_SysAllocString(LPCOLESTR text);
BSTR WINAPI Qin_SysAllocStringLen(LPCOLESTR text, UINT length);
BSTR WINAPI Qin_SysAllocStringByteLen(LPCSTR bytes, UINT length);
INT WINAPI Qin_SysReAllocStringLen(BSTR* bstr, LPCOLESTR text, UINT length);
void WINAPI Qin_SysFreeString(BSTR bstr);
UINT WINAPI Qin_SysStringLen(BSTR bstr);
UINT WINAPI Qin_SysStringByteLen(BSTR bstr);

// A BSTR of `length` 8-bit characters of the ANSI code page (the runtime's
// own objects return their text this way); null when out of memory.
BSTR AllocBSTRFromChar(const char* text, UINT length);
