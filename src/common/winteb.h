// The thread and process environment blocks as 32-bit Windows code reads
// them through FS. Only the fields the runtime fills are named; the rest is
// padding at the Windows offsets.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

struct Qin_CLIENT_ID {
    DWORD UniqueProcess;
    DWORD UniqueThread;
};
static_assert(sizeof(Qin_CLIENT_ID) == 8);

constexpr int kTebTlsSlots = 64;
constexpr int kTebTlsExpansionSlots = 1024;
constexpr DWORD kExceptionChainEnd = 0xFFFFFFFF;

struct Qin_TEB {
    // NT_TIB
    DWORD ExceptionList;
    DWORD StackBase;
    DWORD StackLimit;
    DWORD SubSystemTib;
    DWORD FiberData;
    DWORD ArbitraryUserPointer;
    DWORD Self;
    // TEB proper
    DWORD EnvironmentPointer;
    Qin_CLIENT_ID ClientId;
    DWORD ActiveRpcHandle;
    DWORD ThreadLocalStoragePointer;
    DWORD ProcessEnvironmentBlock;
    DWORD LastErrorValue;
    DWORD CountOfOwnedCriticalSections;
    BYTE reserved1[0xC4 - 0x3C];
    DWORD CurrentLocale;
    BYTE reserved2[0x130 - 0xC8];
    // The runtime's slot: the thread's record.
    DWORD RuntimeThreadInfo;
    BYTE reserved3[0xE0C - 0x134];
    DWORD DeallocationStack;
    DWORD TlsSlots[kTebTlsSlots];
    BYTE reserved4[0xF94 - 0xF10];
    DWORD TlsExpansionSlots;
    BYTE reserved5[0x1000 - 0xF98];
};
static_assert(sizeof(Qin_TEB) == 0x1000);
static_assert(offsetof(Qin_TEB, Self) == 0x18);
static_assert(offsetof(Qin_TEB, ClientId) == 0x20);
static_assert(offsetof(Qin_TEB, ThreadLocalStoragePointer) == 0x2C);
static_assert(offsetof(Qin_TEB, ProcessEnvironmentBlock) == 0x30);
static_assert(offsetof(Qin_TEB, LastErrorValue) == 0x34);
static_assert(offsetof(Qin_TEB, CountOfOwnedCriticalSections) == 0x38);
static_assert(offsetof(Qin_TEB, CurrentLocale) == 0xC4);
static_assert(offsetof(Qin_TEB, RuntimeThreadInfo) == 0x130);
static_assert(offsetof(Qin_TEB, DeallocationStack) == 0xE0C);
static_assert(offsetof(Qin_TEB, TlsSlots) == 0xE10);
static_assert(offsetof(Qin_TEB, TlsExpansionSlots) == 0xF94);

// Each thread's block: the TEB, then the thread's alternate signal stack.
constexpr DWORD kTebBlockSize = 0x9000;
constexpr DWORD kSignalStackOffset = 0x1000;
constexpr DWORD kSignalStackSize = 0x8000;

struct Qin_PEB {
    BYTE InheritedAddressSpace;
    BYTE ReadImageFileExecOptions;
    BYTE BeingDebugged;
    BYTE SpareBool;
    DWORD Mutant;
    DWORD ImageBaseAddress;
    DWORD Ldr;
    DWORD ProcessParameters;
    DWORD SubSystemData;
    DWORD ProcessHeap;
    BYTE reserved1[0x64 - 0x1C];
    DWORD NumberOfProcessors;
    BYTE reserved2[0x210 - 0x68];
};
static_assert(sizeof(Qin_PEB) == 0x210);
static_assert(offsetof(Qin_PEB, ImageBaseAddress) == 0x08);
static_assert(offsetof(Qin_PEB, ProcessHeap) == 0x18);
static_assert(offsetof(Qin_PEB, NumberOfProcessors) == 0x64);
