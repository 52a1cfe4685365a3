// Clocks and the calendar: tick counts, the performance counter, file times,
// system and local times, MS-DOS dates and the time zone.
#pragma once

#include "common/wintime.h"
#include "common/wintypes.h"

DWORD WINAPI Qin_GetTickCount();
BOOL WINAPI Qin_QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI Qin_QueryPerformanceFrequency(LARGE_INTEGER* frequency);
void WINAPI Qin_GetSystemTimeAsFileTime(FILETIME* fileTime);
void WINAPI Qin_GetSystemTime(SYSTEMTIME* systemTime);
void WINAPI Qin_GetLocalTime(SYSTEMTIME* localTime);
BOOL WINAPI Qin_SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
BOOL WINAPI Qin_FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL WINAPI Qin_FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);
BOOL WINAPI Qin_LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
DWORD WINAPI Qin_GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone);
BOOL WINAPI Qin_SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* universal,
                                                SYSTEMTIME* local);
BOOL WINAPI Qin_SetLocalTime(const SYSTEMTIME* localTime);
BOOL WINAPI Qin_GetSystemTimeAdjustment(DWORD* adjustment, DWORD* increment, BOOL* disabled);
BOOL WINAPI Qin_DosDateTimeToFileTime(WORD fatDate, WORD fatTime, FILETIME* fileTime);
BOOL WINAPI Qin_FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime);

// Now as a FILETIME (thread creation and exit times).
void Qin_Int_GetCurrentTimeInFILETIME(FILETIME* fileTime);
// Milliseconds since host start-up.
ULONGLONG Qin_Int_GetCurrentTime();
// Host clock ticks (nanoseconds) to milliseconds.
ULONGLONG Qin_Internal_ConvertFromProcessorCyclesToMs(ULONGLONG ticks);

inline ULONGLONG Qin_Int_FileTimeValue(const FILETIME& fileTime)
{
    return (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime;
}
inline FILETIME Qin_Int_FileTimeFromValue(ULONGLONG value)
{
    return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
}
