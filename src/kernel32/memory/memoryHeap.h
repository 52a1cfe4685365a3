// kernel32's heap, local and global memory functions, and the memory
// status queries.
#pragma once

#include "common/wintypes.h"
#include "kernel32/memory/winmemory.h"

HANDLE WINAPI Qin_HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
BOOL WINAPI Qin_HeapDestroy(HANDLE hHeap);
LPVOID WINAPI Qin_HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
LPVOID WINAPI Qin_HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
BOOL WINAPI Qin_HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
SIZE_T WINAPI Qin_HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
BOOL WINAPI Qin_HeapSetInformation(HANDLE hHeap, int HeapInformationClass, LPVOID HeapInformation,
                                   SIZE_T HeapInformationLength);
BOOL WINAPI Qin_HeapQueryInformation(HANDLE hHeap, int HeapInformationClass, LPVOID HeapInformation,
                                     SIZE_T HeapInformationLength, SIZE_T* ReturnLength);
BOOL WINAPI Qin_HeapValidate(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);
SIZE_T WINAPI Qin_HeapCompact(HANDLE hHeap, DWORD dwFlags);
BOOL WINAPI Qin_HeapWalk(HANDLE hHeap, LPVOID lpEntry);
HANDLE WINAPI Qin_GetProcessHeap();
DWORD WINAPI Qin_GetProcessHeaps(DWORD NumberOfHeaps, HANDLE* ProcessHeaps);
BOOL WINAPI Qin_Heap32First(LPVOID lphe, DWORD th32ProcessID, ULONG_PTR th32HeapID);
BOOL WINAPI Qin_Heap32Next(LPVOID lphe);
BOOL WINAPI Qin_Heap32ListFirst(HANDLE hSnapshot, LPVOID lphl);
BOOL WINAPI Qin_Heap32ListNext(HANDLE hSnapshot, LPVOID lphl);

// Local and global memory: fixed blocks are their own handles; movable
// blocks are named by small handle numbers, one table per family.
HLOCAL WINAPI Qin_LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL WINAPI Qin_LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
HLOCAL WINAPI Qin_LocalFree(HLOCAL hMem);
LPVOID WINAPI Qin_LocalLock(HLOCAL hMem);
BOOL WINAPI Qin_LocalUnlock(HLOCAL hMem);
SIZE_T WINAPI Qin_LocalSize(HLOCAL hMem);
HLOCAL WINAPI Qin_LocalHandle(LPCVOID pMem);
HLOCAL WINAPI Qin_LocalDiscard(HLOCAL hMem);

HGLOBAL WINAPI Qin_GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
HGLOBAL WINAPI Qin_GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
HGLOBAL WINAPI Qin_GlobalFree(HGLOBAL hMem);
LPVOID WINAPI Qin_GlobalLock(HGLOBAL hMem);
BOOL WINAPI Qin_GlobalUnlock(HGLOBAL hMem);
SIZE_T WINAPI Qin_GlobalSize(HGLOBAL hMem);
UINT WINAPI Qin_GlobalFlags(HGLOBAL hMem);
HGLOBAL WINAPI Qin_GlobalHandle(LPCVOID pMem);

void WINAPI Qin_GlobalMemoryStatus(MEMORYSTATUS* lpBuffer);
BOOL WINAPI Qin_GlobalMemoryStatusEx(MEMORYSTATUSEX* lpBuffer);

// The process's address-space size in bytes (0 when the host cannot
// tell), for the renderer's warning when it runs short.
DWORD Qin_UpdateAddressSpaceAvailable();

// Tests of what the runtime does when the game's memory runs out: while
// set, a block of the game's memory (Com_Allocate) that `refuses` answers
// true for is not given.
void Com_SetAllocationRefusalForTest(bool (*refuses)());
