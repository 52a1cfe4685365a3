// The low 2 GB of the address space, managed for Windows code.
#pragma once

#include "common/wintypes.h"

// Takes over the executable's reservation of the low 2 GB; before any other
// memory operation.
bool VirtualMemoryManager_Initialize();

// Committed read-write memory in the low 2 GB for the runtime's own use
// where Windows code looks (thread stacks, thread environment blocks),
// 64 KB-aligned and placed from the top down, so that it stays clear of
// the executable's preferred base. Usable from start-up on; null when the
// low 2 GB is full.
void* VirtualMemory_AllocateInternal(SIZE_T size);
void VirtualMemory_FreeInternal(void* address);

// Reserves and commits a PE image's region, readable, writable and
// executable and zero-filled, rounded up to whole pages: at exactly
// `address` for the executable (its preferred base, 64 KB-aligned), anywhere
// for a DLL (`address` 0). Returns the region's start, or 0.
DWORD PrepareImageRegion(DWORD address, SIZE_T size);

constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr DWORD PAGE_EXECUTE_WRITECOPY = 0x80;

BOOL WINAPI Qin_VirtualProtect(LPVOID address, SIZE_T size, DWORD protection, DWORD* oldProtection);
