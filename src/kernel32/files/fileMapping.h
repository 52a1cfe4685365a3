// File mappings: kernel objects that name a host file (the game's file on
// disk, or a temporary file standing for the page file), and the views of
// them that the virtual-memory manager places.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

HANDLE WINAPI Qin_CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection, DWORD sizeHigh,
                                     DWORD sizeLow, LPCSTR name);
HANDLE WINAPI Qin_CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection, DWORD sizeHigh,
                                     DWORD sizeLow, LPCWSTR name);
LPVOID WINAPI Qin_MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T count);
LPVOID WINAPI Qin_MapViewOfFileEx(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T count,
                                  LPVOID base);
BOOL WINAPI Qin_UnmapViewOfFile(LPCVOID address);
BOOL WINAPI Qin_FlushViewOfFile(LPCVOID address, SIZE_T count);
