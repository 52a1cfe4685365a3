// Character stepping, classification and case conversion, and the OEM
// conversions. Narrow characters are bytes of the runtime's single code
// page; classification and case follow the C library's default tables, so
// only ASCII letters and digits count, apart from CharUpperBuffA's Latin
// letters.
#pragma once

#include "common/wintypes.h"

LPSTR WINAPI Qin_CharNextA(LPCSTR at);
LPWSTR WINAPI Qin_CharNextW(LPCWSTR at);
LPSTR WINAPI Qin_CharPrevA(LPCSTR start, LPCSTR at);
LPWSTR WINAPI Qin_CharPrevW(LPCWSTR start, LPCWSTR at);
// A value up to 0xFFFF is one character, converted and returned; anything
// else is a string converted in place.
LPSTR WINAPI Qin_CharUpperA(LPSTR text);
LPSTR WINAPI Qin_CharLowerA(LPSTR text);
LPWSTR WINAPI Qin_CharUpperW(LPWSTR text);
LPWSTR WINAPI Qin_CharLowerW(LPWSTR text);
DWORD WINAPI Qin_CharUpperBuffA(LPSTR text, DWORD length);
DWORD WINAPI Qin_CharLowerBuffA(LPSTR text, DWORD length);
DWORD WINAPI Qin_CharUpperBuffW(LPWSTR text, DWORD length);
DWORD WINAPI Qin_CharLowerBuffW(LPWSTR text, DWORD length);
BOOL WINAPI Qin_IsCharAlphaA(CHAR character);
BOOL WINAPI Qin_IsCharAlphaW(WCHAR character);
BOOL WINAPI Qin_IsCharAlphaNumericA(CHAR character);
BOOL WINAPI Qin_IsCharLowerA(CHAR character);
BOOL WINAPI Qin_IsCharLowerW(WCHAR character);

BOOL WINAPI Qin_OemToCharA(LPCSTR source, LPSTR destination);
BOOL WINAPI Qin_CharToOemBuffA(LPCSTR source, LPSTR destination, DWORD length);
BOOL WINAPI Qin_CharToOemBuffW(LPCWSTR source, LPSTR destination, DWORD length);
BOOL WINAPI Qin_CharToOemA(LPCSTR source, LPSTR destination);
BOOL WINAPI Qin_CharToOemW(LPCWSTR source, LPSTR destination);
BOOL WINAPI Qin_OemToCharBuffA(LPCSTR source, LPSTR destination, DWORD length);
BOOL WINAPI Qin_OemToCharBuffW(LPCSTR source, LPWSTR destination, DWORD length);
