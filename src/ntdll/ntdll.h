// The ntdll functions games call directly.
#pragma once

#include "common/winerror.h"
#include "common/wintypes.h"

// Thread and process information classes answered.
constexpr ULONG ThreadBasicInformation = 0;
// Also 0: information classes are numbered separately for each query function, so the same value
// names a different structure in the thread query and in the process query.
constexpr ULONG ProcessBasicInformation = 0;

// Laid out as the 32-bit guest reads it: addresses are held as DWORD, so the size does not follow
// the host's pointer width.
struct THREAD_BASIC_INFORMATION {
    NTSTATUS ExitStatus;
    DWORD TebBaseAddress;
    DWORD UniqueProcess;
    DWORD UniqueThread;
    DWORD_PTR AffinityMask;
    LONG Priority;
    LONG BasePriority;
};
// There are seven fields of four bytes each, so this holds only while DWORD_PTR is four bytes
// wide.
static_assert(sizeof(THREAD_BASIC_INFORMATION) == 28);

struct PROCESS_BASIC_INFORMATION {
    NTSTATUS ExitStatus;
    DWORD PebBaseAddress;
    DWORD_PTR AffinityMask;
    LONG BasePriority;
    DWORD_PTR UniqueProcessId;
    DWORD_PTR InheritedFromUniqueProcessId;
};
// There are six four-byte fields; the two DWORD_PTR identifiers are what push the size to 24.
static_assert(sizeof(PROCESS_BASIC_INFORMATION) == 24);

NTSTATUS WINAPI Qin_NtQueryInformationThread(HANDLE thread, ULONG informationClass, LPVOID information,
                                             ULONG length, ULONG* returnLength);
NTSTATUS WINAPI Qin_NtQueryInformationProcess(HANDLE process, ULONG informationClass, LPVOID information,
                                              ULONG length, ULONG* returnLength);
NTSTATUS WINAPI Qin_NtQuerySystemInformation(ULONG informationClass, LPVOID information, ULONG length,
                                             ULONG* returnLength);
void WINAPI Qin_RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build);
WORD WINAPI Qin_RtlCaptureStackBackTrace(ULONG framesToSkip, ULONG framesToCapture, LPVOID* backTrace,
                                         ULONG* backTraceHash);
