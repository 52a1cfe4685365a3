// Windows memory constants and the structures the memory functions fill.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

// Allocation types and states.
constexpr DWORD MEM_COMMIT = 0x1000;
// Allocation types are single bits and combine with |; for example, MEM_COMMIT | MEM_RESERVE is
// 0x3000.
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_DECOMMIT = 0x4000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD MEM_FREE = 0x10000;
constexpr DWORD MEM_PRIVATE = 0x20000;
constexpr DWORD MEM_MAPPED = 0x40000;
constexpr DWORD MEM_RESET = 0x80000;
constexpr DWORD MEM_TOP_DOWN = 0x100000;
constexpr DWORD MEM_WRITE_WATCH = 0x200000;
constexpr DWORD MEM_IMAGE = 0x1000000;

// Page protections.
constexpr DWORD PAGE_NOACCESS = 0x01;
// Values from 0x01 to 0x80 are the base access rights; PAGE_GUARD, PAGE_NOCACHE and
// PAGE_WRITECOMBINE are modifier bits combined with one of them.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD PAGE_WRITECOPY = 0x08;
constexpr DWORD PAGE_EXECUTE = 0x10;
constexpr DWORD PAGE_EXECUTE_READ = 0x20;
constexpr DWORD PAGE_EXECUTE_READWRITE = 0x40;
constexpr DWORD PAGE_EXECUTE_WRITECOPY = 0x80;
constexpr DWORD PAGE_GUARD = 0x100;
constexpr DWORD PAGE_NOCACHE = 0x200;
constexpr DWORD PAGE_WRITECOMBINE = 0x400;

// Section attributes and view access of file mappings.
constexpr DWORD SEC_COMMIT = 0x8000000;
constexpr DWORD FILE_MAP_COPY = 0x1;
constexpr DWORD FILE_MAP_WRITE = 0x2;
constexpr DWORD FILE_MAP_READ = 0x4;

// Heap options and call flags.
constexpr DWORD HEAP_NO_SERIALIZE = 0x1;
constexpr DWORD HEAP_GROWABLE = 0x2;
constexpr DWORD HEAP_GENERATE_EXCEPTIONS = 0x4;
constexpr DWORD HEAP_ZERO_MEMORY = 0x8;
constexpr DWORD HEAP_REALLOC_IN_PLACE_ONLY = 0x10;

// Local and global memory flags (the two families share their values).
constexpr UINT LMEM_FIXED = 0x0;
constexpr UINT LMEM_MOVEABLE = 0x2;
constexpr UINT LMEM_ZEROINIT = 0x40;
constexpr UINT LMEM_MODIFY = 0x80;
constexpr UINT GMEM_FIXED = LMEM_FIXED;
constexpr UINT GMEM_MOVEABLE = LMEM_MOVEABLE;
constexpr UINT GMEM_ZEROINIT = LMEM_ZEROINIT;
constexpr UINT GMEM_MODIFY = LMEM_MODIFY;
// Status bits of a flags result that sit above the lock count; GMEM_LOCKCOUNT masks that count out
// of the low byte.
constexpr UINT GMEM_DISCARDED = 0x4000;
constexpr UINT GMEM_INVALID_HANDLE = 0x8000;
constexpr UINT GMEM_LOCKCOUNT = 0xFF;

// The values SYSTEM_INFO reports in its architecture word and in dwProcessorType.
constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
constexpr DWORD PROCESSOR_INTEL_PENTIUM = 586;

using HLOCAL = HANDLE;
using HGLOBAL = HANDLE;

// Each field is 4 bytes on the 32-bit target, giving the 28-byte size checked below.
struct MEMORY_BASIC_INFORMATION {
    LPVOID BaseAddress;
    LPVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
};
static_assert(sizeof(MEMORY_BASIC_INFORMATION) == 28);
// RegionSize follows two pointers and one DWORD: 4 + 4 + 4 = 12.
static_assert(offsetof(MEMORY_BASIC_INFORMATION, RegionSize) == 12);
static_assert(offsetof(MEMORY_BASIC_INFORMATION, Type) == 24);

// dwOemId and the architecture/reserved word pair share the first 4 bytes.
struct SYSTEM_INFO {
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        } s;
    } u;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};
// The size is 36 = 4 (union) + 4 (page size) + 8 (two pointers) + 4 (mask) + 12 (three DWORDs) + 4
// (two WORDs).
static_assert(sizeof(SYSTEM_INFO) == 36);
static_assert(offsetof(SYSTEM_INFO, dwAllocationGranularity) == 28);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
// Two DWORDs plus six 4-byte SIZE_T fields: 8 + 24 = 32.
static_assert(sizeof(MEMORYSTATUS) == 32);

// alignas(8) starts each instance on an 8-byte boundary whatever alignment the target gives
// ULONGLONG; the 64-bit fields begin at offset 8, so the size is 8 + 7 × 8 = 64.
struct alignas(8) MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    ULONGLONG ullTotalPhys;
    ULONGLONG ullAvailPhys;
    ULONGLONG ullTotalPageFile;
    ULONGLONG ullAvailPageFile;
    ULONGLONG ullTotalVirtual;
    ULONGLONG ullAvailVirtual;
    ULONGLONG ullAvailExtendedVirtual;
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);
static_assert(offsetof(MEMORYSTATUSEX, ullTotalPhys) == 8);
static_assert(offsetof(MEMORYSTATUSEX, ullAvailExtendedVirtual) == 56);
