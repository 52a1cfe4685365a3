// Code pages, the emulated locale's information, string comparison, case
// mapping, character types and the lstr functions.
#pragma once

#include "kernel32/strings/localeTypes.h"

#include <string>
#include <string_view>

// --- Conversions other areas share ------------------------------------------
// The ANSI code page is 1252 (the emulated locale's), the OEM code page 850.
// CP_ACP, CP_OEMCP and CP_THREAD_ACP are accepted wherever a code page is.

UINT CodePage_Ansi();
UINT CodePage_Oem();

// Bytes of a code page as UTF-16. What cannot be read becomes '?'; `invalid`
// (when given) tells whether that happened.
std::u16string CodePage_ToWide(UINT codePage, std::string_view bytes, bool* invalid = nullptr);
// UTF-16 as bytes of a code page. What the code page cannot hold becomes
// `defaultChar` ('?' for UTF-8 whatever is given); `usedDefault` (when given)
// tells whether that happened.
std::string CodePage_ToBytes(UINT codePage, std::u16string_view text, char defaultChar = '?',
                             bool* usedDefault = nullptr);

// A game's byte string in the ANSI code page, and back; null gives "".
std::u16string CodePage_AnsiToWide(const char* text);
std::string CodePage_WideToAnsi(const WCHAR* text);
// UTF-16 for log lines, which are UTF-8.
std::string CodePage_WideToUtf8(std::u16string_view text);

// --- The emulated locale -------------------------------------------------
// True for the LCIDs answered as English (United Kingdom): 0, the user and
// system defaults, and 0x0809 itself.
bool Locale_IsServed(LCID lcid);
// The locale's text of an information type (flags taken out); null when
// the locale has none.
const WCHAR* Locale_GetText(LCTYPE type);
// "LOCALE_USER_DEFAULT", "LCID[Language = LANG_GERMAN, sublanguage = 1, sort = 0]"...
std::string Qin_Int_GetLCIDString(LCID lcid);

// --- kernel32 functions ------------------------------------------------------
int WINAPI Qin_MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR bytes, int byteCount,
                                   LPWSTR wide, int wideSize);
int WINAPI Qin_WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR bytes,
                                   int byteSize, LPCSTR defaultChar, BOOL* usedDefaultChar);
UINT WINAPI Qin_GetACP();
UINT WINAPI Qin_GetOEMCP();
UINT WINAPI Qin_GetConsoleCP();
BOOL WINAPI Qin_GetCPInfo(UINT codePage, CPINFO* info);
BOOL WINAPI Qin_GetCPInfoExA(UINT codePage, DWORD flags, CPINFOEXA* info);
BOOL WINAPI Qin_IsValidCodePage(UINT codePage);

int WINAPI Qin_GetLocaleInfoA(LCID lcid, LCTYPE type, LPSTR buffer, int size);
int WINAPI Qin_GetLocaleInfoW(LCID lcid, LCTYPE type, LPWSTR buffer, int size);
BOOL WINAPI Qin_SetThreadLocale(LCID lcid);
LCID WINAPI Qin_ConvertDefaultLocale(LCID lcid);

int WINAPI Qin_CompareStringA(LCID lcid, DWORD flags, LPCSTR first, int firstCount, LPCSTR second,
                              int secondCount);
int WINAPI Qin_CompareStringW(LCID lcid, DWORD flags, LPCWSTR first, int firstCount, LPCWSTR second,
                              int secondCount);
int WINAPI Qin_LCMapStringW(LCID lcid, DWORD flags, LPCWSTR source, int sourceCount, LPWSTR destination,
                            int destinationSize);
int WINAPI Qin_LCMapStringA(LCID lcid, DWORD flags, LPCSTR source, int sourceCount, LPSTR destination,
                            int destinationSize);
int WINAPI Qin_FoldStringA(DWORD flags, LPCSTR source, int sourceCount, LPSTR destination, int destinationSize);
int WINAPI Qin_FoldStringW(DWORD flags, LPCWSTR source, int sourceCount, LPWSTR destination,
                           int destinationSize);
BOOL WINAPI Qin_GetStringTypeW(DWORD infoType, LPCWSTR text, int count, WORD* types);
BOOL WINAPI Qin_GetStringTypeA(LCID lcid, DWORD infoType, LPCSTR text, int count, WORD* types);
BOOL WINAPI Qin_GetStringTypeExA(LCID lcid, DWORD infoType, LPCSTR text, int count, WORD* types);
BOOL WINAPI Qin_GetStringTypeExW(LCID lcid, DWORD infoType, LPCWSTR text, int count, WORD* types);

int WINAPI Qin_lstrlenA(LPCSTR text);
int WINAPI Qin_lstrlenW(LPCWSTR text);
LPSTR WINAPI Qin_lstrcpyA(LPSTR destination, LPCSTR source);
LPWSTR WINAPI Qin_lstrcpyW(LPWSTR destination, LPCWSTR source);
LPSTR WINAPI Qin_lstrcpynA(LPSTR destination, LPCSTR source, int count);
LPWSTR WINAPI Qin_lstrcpynW(LPWSTR destination, LPCWSTR source, int count);
LPSTR WINAPI Qin_lstrcatA(LPSTR destination, LPCSTR source);
LPWSTR WINAPI Qin_lstrcatW(LPWSTR destination, LPCWSTR source);
int WINAPI Qin_lstrcmpA(LPCSTR first, LPCSTR second);
int WINAPI Qin_lstrcmpW(LPCWSTR first, LPCWSTR second);
int WINAPI Qin_lstrcmpiA(LPCSTR first, LPCSTR second);
int WINAPI Qin_lstrcmpiW(LPCWSTR first, LPCWSTR second);
size_t Qin_wcslen(const WCHAR* text);
