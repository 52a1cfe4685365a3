// Message, number, date, time and currency formatting, and the identity of
// the emulated locale.
#pragma once

#include "common/wintime.h"
#include "kernel32/strings/localeTypes.h"

#include <cstdarg>

// A Windows va_list is a pointer to the next 4-byte argument slot, as the
// i386 host's is.
static_assert(sizeof(va_list) == 4, "FormatMessage walks Windows argument lists as host ones");

// The low byte of the FormatMessage flags holds the maximum output line width.
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0xFF;
// The remaining flags are single bits above that byte, so they combine with a width.
constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;

// `arguments` points at the caller's va_list, or with
// FORMAT_MESSAGE_ARGUMENT_ARRAY is an array of 4-byte values.
DWORD WINAPI Qin_FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                                DWORD size, va_list* arguments);
// Takes `arguments` in the same way as the A form.
DWORD WINAPI Qin_FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                                DWORD size, va_list* arguments);

// The W formatters return the characters written including the terminator, or, with size 0, the
// size needed. A return of 0 means failure.
int WINAPI Qin_GetTimeFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCWSTR picture, LPWSTR buffer,
                              int size);
int WINAPI Qin_GetDateFormatW(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCWSTR picture, LPWSTR buffer,
                              int size);
int WINAPI Qin_GetNumberFormatW(LCID lcid, DWORD flags, LPCWSTR value, const NUMBERFMTW* format, LPWSTR buffer,
                                int size);
int WINAPI Qin_GetCurrencyFormatW(LCID lcid, DWORD flags, LPCWSTR value, const CURRENCYFMTW* format,
                                  LPWSTR buffer, int size);
// The A forms take and return ANSI code page text and count sizes in bytes.
int WINAPI Qin_GetTimeFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* time, LPCSTR picture, LPSTR buffer,
                              int size);
int WINAPI Qin_GetDateFormatA(LCID lcid, DWORD flags, const SYSTEMTIME* date, LPCSTR picture, LPSTR buffer,
                              int size);
// `format` is read as a NUMBERFMTA, or null for the locale's own format.
int WINAPI Qin_GetNumberFormatA(LCID lcid, DWORD flags, LPCSTR value, const void* format, LPSTR buffer, int size);
// `format` is read as a CURRENCYFMTA, or null for the locale's own format.
int WINAPI Qin_GetCurrencyFormatA(LCID lcid, DWORD flags, LPCSTR value, const void* format, LPSTR buffer,
                                  int size);

// Each default LCID and LANGID getter reports the emulated locale.
LCID WINAPI Qin_GetUserDefaultLCID();
LCID WINAPI Qin_GetSystemDefaultLCID();
LANGID WINAPI Qin_GetUserDefaultLangID();
LANGID WINAPI Qin_GetSystemDefaultLangID();
LANGID WINAPI Qin_GetSystemDefaultUILanguage();
LANGID WINAPI Qin_GetUserDefaultUILanguage();
// True only for one language and sublanguage pair, whatever the sort bits and flags.
BOOL WINAPI Qin_IsValidLocale(LCID lcid, DWORD flags);
// The enumeration and geographic calls return failure or 0 and never call back.
BOOL WINAPI Qin_EnumSystemLocalesA(void* callback, DWORD flags);
BOOL WINAPI Qin_EnumCalendarInfoA(void* callback, LCID lcid, DWORD calendar, DWORD calendarType);
BOOL WINAPI Qin_EnumCalendarInfoW(void* callback, LCID lcid, DWORD calendar, DWORD calendarType);
int WINAPI Qin_GetGeoInfoA(LONG location, DWORD geoType, LPSTR buffer, int size, LANGID language);
LONG WINAPI Qin_GetUserGeoID(DWORD geoClass);
