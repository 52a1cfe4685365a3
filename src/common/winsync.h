// Windows constants and structures of threads, waits and synchronisation.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

// INFINITE and WAIT_FAILED share 0xFFFFFFFF, but one is a timeout argument and the other a result.
// A wait answers WAIT_OBJECT_0 + i for signalled handle i and WAIT_ABANDONED_0 + i for an
// abandoned one; handle 3 gives 3 or 0x83. The two ranges never meet because 0x80 exceeds the
// 64-handle limit.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_IO_COMPLETION = 0xC0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// A running thread reports 0x103 (259) as its exit code, so a thread that itself exits with 259
// looks as if it were still running.
constexpr DWORD STILL_ACTIVE = 0x103;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x10000;
constexpr DWORD MAXIMUM_SUSPEND_COUNT = 127;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
// 0x7FFFFFFF lies far outside the -15 to 15 range of real priorities, so it cannot be mistaken for
// one.
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// The reason codes passed to a DLL entry point.
constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

// Pseudo-handles: the calling thread and the current process.
inline HANDLE const kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(0xFFFFFFFEu);
inline HANDLE const kCurrentProcessPseudoHandle = reinterpret_cast<HANDLE>(0xFFFFFFFFu);
// It has the same bits as the current-process pseudo-handle, so the value alone cannot tell the
// two apart.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(0xFFFFFFFFu);

// nLength is set to the record's size, which is 12 bytes with 4-byte pointers.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID);
using PAPCFUNC = void(WINAPI*)(ULONG_PTR);
using PTIMERAPCROUTINE = void(WINAPI*)(LPVOID, DWORD, DWORD);

// Offset and OffsetHigh are the low and high halves of a 64-bit position: 0x100000010 is
// OffsetHigh 1 and Offset 0x10.
struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
static_assert(sizeof(OVERLAPPED) == 20);
using LPOVERLAPPED_COMPLETION_ROUTINE = void(WINAPI*)(DWORD, DWORD, OVERLAPPED*);

// Six 4-byte fields make 24 bytes, with the owner at 12 and the spin count at 20.
struct CRITICAL_SECTION {
    LPVOID DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
};
static_assert(sizeof(CRITICAL_SECTION) == 24);
static_assert(offsetof(CRITICAL_SECTION, LockCount) == 4);
static_assert(offsetof(CRITICAL_SECTION, OwningThread) == 12);
static_assert(offsetof(CRITICAL_SECTION, SpinCount) == 20);
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

struct SLIST_ENTRY {
    SLIST_ENTRY* Next;
};

// The header is 8 bytes and 8-aligned, the width of a single 64-bit compare-exchange. Next takes
// the low four bytes, Depth is at 4 and Sequence at 6.
union alignas(8) SLIST_HEADER {
    ULONGLONG Alignment;
    struct {
        SLIST_ENTRY Next;
        WORD Depth;
        WORD Sequence;
    } s;
};
static_assert(sizeof(SLIST_HEADER) == 8);
static_assert(offsetof(SLIST_HEADER, s.Depth) == 4);

// The x86 CONTEXT record.
constexpr DWORD CONTEXT_i386 = 0x00010000;
// Each group ORs the i386 bit with its own bit, so CONTEXT_CONTROL is 0x10001.
constexpr DWORD CONTEXT_CONTROL = CONTEXT_i386 | 0x1;
constexpr DWORD CONTEXT_INTEGER = CONTEXT_i386 | 0x2;
constexpr DWORD CONTEXT_SEGMENTS = CONTEXT_i386 | 0x4;

// Seven DWORDs (28 bytes), 80 bytes of registers and one DWORD make 112.
struct FLOATING_SAVE_AREA {
    DWORD ControlWord;
    DWORD StatusWord;
    DWORD TagWord;
    DWORD ErrorOffset;
    DWORD ErrorSelector;
    DWORD DataOffset;
    DWORD DataSelector;
    BYTE RegisterArea[80];
    DWORD Cr0NpxState;
};
static_assert(sizeof(FLOATING_SAVE_AREA) == 112);

// ContextFlags and six debug registers (28 bytes) plus the 112-byte FloatSave give SegGs at 0x8C.
// Four segment and five general registers bring Eax to 0xB0, then Ebp, Eip at 0xB8, SegCs, EFlags,
// Esp at 0xC4 and SegSs. ExtendedRegisters starts at 0xCC and its 0x200 bytes end the record at
// 0x2CC.
struct CONTEXT {
    DWORD ContextFlags;
    DWORD Dr0, Dr1, Dr2, Dr3, Dr6, Dr7;
    FLOATING_SAVE_AREA FloatSave;
    DWORD SegGs, SegFs, SegEs, SegDs;
    DWORD Edi, Esi, Ebx, Edx, Ecx, Eax;
    DWORD Ebp, Eip, SegCs, EFlags, Esp, SegSs;
    BYTE ExtendedRegisters[512];
};
static_assert(sizeof(CONTEXT) == 0x2CC);
static_assert(offsetof(CONTEXT, SegGs) == 0x8C);
static_assert(offsetof(CONTEXT, Eax) == 0xB0);
static_assert(offsetof(CONTEXT, Eip) == 0xB8);
static_assert(offsetof(CONTEXT, Esp) == 0xC4);
