/*
 * Gives psapi.dll's process-query calls fixed answers whatever process or module they name.
 * GetProcessMemoryInfo zeroes the caller's counters and succeeds. Every name lookup answers 0
 * characters, and every listing or working-set call answers FALSE without writing to its buffers.
 */
#include "psapi/psapi.h"

#include "common/winerror.h"
#include "kernel32/threads/threads.h"

#include <cstring>

BOOL WINAPI Qin_GetProcessMemoryInfo(HANDLE, LPVOID counters, DWORD size)
{
    // A null buffer with a nonzero size is refused; a null buffer with size 0 succeeds with
    // nothing written.
    if (!counters && size) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // Zeroes exactly `size` bytes, whatever structure the caller passes.
    if (size)
        std::memset(counters, 0, size);
    return TRUE_;
}

DWORD WINAPI Qin_GetModuleFileNameExA(HANDLE, HMODULE, LPSTR, DWORD)
{
    // Answers 0 characters and leaves `name` untouched; the name and driver lookups below do the
    // same.
    return 0;
}

DWORD WINAPI Qin_GetModuleFileNameExW(HANDLE, HMODULE, LPWSTR, DWORD)
{
    return 0;
}

BOOL WINAPI Qin_GetModuleInformation(HANDLE, HMODULE, LPVOID, DWORD)
{
    return FALSE_;
}

BOOL WINAPI Qin_EnumProcessModules(HANDLE, HMODULE*, DWORD, DWORD*)
{
    // Answers FALSE without writing `modules` or `needed`; the other listings below do the same.
    return FALSE_;
}

DWORD WINAPI Qin_GetModuleBaseNameA(HANDLE, HMODULE, LPSTR, DWORD)
{
    return 0;
}

DWORD WINAPI Qin_GetModuleBaseNameW(HANDLE, HMODULE, LPWSTR, DWORD)
{
    return 0;
}

BOOL WINAPI Qin_EnumProcesses(DWORD*, DWORD, DWORD*)
{
    return FALSE_;
}

BOOL WINAPI Qin_EmptyWorkingSet(HANDLE)
{
    return FALSE_;
}

BOOL WINAPI Qin_QueryWorkingSet(HANDLE, LPVOID, DWORD)
{
    return FALSE_;
}

BOOL WINAPI Qin_InitializeProcessForWsWatch(HANDLE)
{
    return FALSE_;
}

DWORD WINAPI Qin_GetMappedFileNameW(HANDLE, LPVOID, LPWSTR, DWORD)
{
    return 0;
}

DWORD WINAPI Qin_GetMappedFileNameA(HANDLE, LPVOID, LPSTR, DWORD)
{
    return 0;
}

DWORD WINAPI Qin_GetDeviceDriverBaseNameA(LPVOID, LPSTR, DWORD)
{
    return 0;
}

DWORD WINAPI Qin_GetDeviceDriverBaseNameW(LPVOID, LPWSTR, DWORD)
{
    return 0;
}

DWORD WINAPI Qin_GetDeviceDriverFileNameA(LPVOID, LPSTR, DWORD)
{
    return 0;
}

DWORD WINAPI Qin_GetDeviceDriverFileNameW(LPVOID, LPWSTR, DWORD)
{
    return 0;
}

BOOL WINAPI Qin_EnumDeviceDrivers(LPVOID*, DWORD, DWORD*)
{
    return FALSE_;
}
