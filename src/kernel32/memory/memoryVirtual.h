// The low 2 GB of the address space, managed for Windows code: one
// address-ordered list of reserved regions, and the VirtualAlloc family
// over it.
#pragma once

#include "common/memoryProbe.h"
#include "common/wintypes.h"
#include "kernel32/memory/winmemory.h"

#include <cstdint>

// Takes over the executable's reservation of the low 2 GB; before any other
// memory operation. Later calls do nothing.
bool VirtualMemoryManager_Initialize();

// Committed read-write memory in the low 2 GB for the runtime's own use
// where Windows code looks (thread stacks, thread environment blocks),
// 64 KB-aligned and placed from the top down, so that it stays clear of
// the executable's preferred base. Usable from start-up on; null when the
// low 2 GB is full.
void* VirtualMemory_AllocateInternal(SIZE_T size);
void VirtualMemory_FreeInternal(void* address);

// Whether the main executable handles addresses above 2 GB (its
// large-address-aware mark); the loader says so before placing it. Until
// then nothing is placed above 2 GB: when the low 2 GB are full, requests
// fail with ERROR_NOT_ENOUGH_MEMORY.
void VirtualMemory_SetLargeAddressAware(bool aware);

// Reserves and commits a PE image's region, read-write-execute and zeroed.
// A nonzero address is the main executable's preferred base (64 KB
// aligned, before any other image); 0 places a DLL anywhere. Returns the
// region's start, or 0.
DWORD PrepareImageRegion(DWORD address, DWORD size);

// What the file-mapping layer tells the manager about its mapping handles.
struct FileMappingDescription {
    int HostFile;         // the open file that views map
    DWORD PageProtection; // PAGE_* given when the mapping was created
    DWORD SectionFlags;   // SEC_* given when the mapping was created
};
struct FileMappingAccess {
    // False when the handle is not a file mapping.
    bool (*Describe)(HANDLE mapping, FileMappingDescription* description);
    // Each view keeps its mapping alive while it exists.
    void (*AddReference)(HANDLE mapping);
    void (*DropReference)(HANDLE mapping);
};
// Set by the file-mapping layer before any view is placed.
void VirtualMemory_SetFileMappingAccess(const FileMappingAccess* access);

// Places a view of a file mapping (address 0: anywhere, else 64 KB
// aligned). Writable views of a writable mapping write through to the file;
// copy-on-write mappings and FILE_MAP_COPY views stay private. Returns the
// view's start, or 0xFFFFFFFF.
DWORD ReserveRegionForViewOfFile(LPVOID address, SIZE_T size, DWORD desiredAccess, HANDLE mapping, DWORD offsetLow,
                                 DWORD offsetHigh);
// Removes the view holding `address` and drops its reference on the
// mapping; 0 when no view holds it.
BOOL DeleteRegionWithViewOfFile(LPCVOID address);
// Writes the pages of the view holding `address` from there on (`size`
// bytes, 0: to the view's end) to its file. ViewMissing when no view holds
// the address, Private for a view whose writes never reach the file.
enum class ViewFlush { Done, ViewMissing, Private, Failed };
ViewFlush VirtualMemory_FlushView(LPCVOID address, SIZE_T size);

// Page-aligned, committed, read-write-execute memory for internal buffers;
// released with Qin_VirtualFree(address, 0, MEM_RELEASE). Null for size 0
// or when nothing fits.
LPVOID Qin_Internal_VirtualReserveAndCommitUnprotectedAlignedToPage(SIZE_T size);

// Address space that is never above 2 GB, whatever the executable's mark:
// for the objects whose addresses Windows code keeps as handles. 64 KB
// aligned, reserved only; null with the last error set when nothing fits.
LPVOID VirtualMemory_ReserveLow(SIZE_T size, DWORD protection);

// Bytes committed in every region, and bytes of the low 2 GB that no
// region holds.
std::uint64_t VirtualMemory_CommittedBytes();
DWORD VirtualMemory_FreeLowBytes();

// The pointer probes (IsBad*Ptr): whether every byte of the range allows at
// least one of the host::Memory access bits in `anyOf`, and whether a string
// of `unitSize`-byte units is readable up to its terminator or `maxUnits`
// units. From the manager's page records, never by touching the memory.
bool VirtualMemory_IsAccessible(DWORD address, UINT_PTR size, int anyOf);
bool VirtualMemory_IsReadableString(DWORD address, DWORD unitSize, UINT_PTR maxUnits);
// The same probes for the parsers of what games hand in.
const MemoryProbe& VirtualMemory_GameMemory();

// Diagnostics on the host console: every region, and the list's own
// consistency (the number of faults found).
void LogAllRegions();
unsigned ValidateVirtualMemory();

LPVOID WINAPI Qin_VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect);
LPVOID WINAPI Qin_VirtualAllocEx(HANDLE hProcess, LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType,
                                 DWORD flProtect);
BOOL WINAPI Qin_VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
BOOL WINAPI Qin_VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, DWORD* lpflOldProtect);
SIZE_T WINAPI Qin_VirtualQuery(LPCVOID lpAddress, MEMORY_BASIC_INFORMATION* lpBuffer, SIZE_T dwLength);
BOOL WINAPI Qin_VirtualLock(LPVOID lpAddress, SIZE_T dwSize);
BOOL WINAPI Qin_VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize);
void WINAPI Qin_GetSystemInfo(SYSTEM_INFO* lpSystemInfo);
