// psapi.dll: empty memory counters; module, process and driver listings
// answer nothing.
#pragma once

#include "common/wintypes.h"

// `process` is ignored; `size` is the number of bytes of `counters` that are zeroed.
BOOL WINAPI Qin_GetProcessMemoryInfo(HANDLE process, LPVOID counters, DWORD size);
// These name lookups answer 0 characters for any process, module, address or image base, and write
// nothing into `name`.
DWORD WINAPI Qin_GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR name, DWORD size);
DWORD WINAPI Qin_GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR name, DWORD size);
BOOL WINAPI Qin_GetModuleInformation(HANDLE process, HMODULE module, LPVOID information, DWORD size);
// These listings answer FALSE and fill neither the array nor `needed`.
BOOL WINAPI Qin_EnumProcessModules(HANDLE process, HMODULE* modules, DWORD size, DWORD* needed);
DWORD WINAPI Qin_GetModuleBaseNameA(HANDLE process, HMODULE module, LPSTR name, DWORD size);
DWORD WINAPI Qin_GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR name, DWORD size);
BOOL WINAPI Qin_EnumProcesses(DWORD* processIds, DWORD size, DWORD* needed);
// These working-set calls answer FALSE for any process and change nothing.
BOOL WINAPI Qin_EmptyWorkingSet(HANDLE process);
BOOL WINAPI Qin_QueryWorkingSet(HANDLE process, LPVOID buffer, DWORD size);
BOOL WINAPI Qin_InitializeProcessForWsWatch(HANDLE process);
DWORD WINAPI Qin_GetMappedFileNameW(HANDLE process, LPVOID address, LPWSTR name, DWORD size);
DWORD WINAPI Qin_GetMappedFileNameA(HANDLE process, LPVOID address, LPSTR name, DWORD size);
DWORD WINAPI Qin_GetDeviceDriverBaseNameA(LPVOID imageBase, LPSTR name, DWORD size);
DWORD WINAPI Qin_GetDeviceDriverBaseNameW(LPVOID imageBase, LPWSTR name, DWORD size);
DWORD WINAPI Qin_GetDeviceDriverFileNameA(LPVOID imageBase, LPSTR name, DWORD size);
DWORD WINAPI Qin_GetDeviceDriverFileNameW(LPVOID imageBase, LPWSTR name, DWORD size);
BOOL WINAPI Qin_EnumDeviceDrivers(LPVOID* imageBases, DWORD size, DWORD* needed);
