/*
 * Answers a few NT query calls, for the calling thread and the current process alone. Each
 * answered class builds its record and hands it to Answer, which checks the caller's buffer before
 * writing and reports the size written. Other classes and handles are refused, most with a warning
 * logged. The version numbers are fixed, and stack capture gives no frames.
 */
#include "ntdll/ntdll.h"

#include "common/logging.h"
#include "common/winsync.h"
#include "host/process.h"
#include "kernel32/threads/threads.h"

namespace {

constexpr LONG kNormalBasePriority = 8;

DWORD Address(const void* pointer)
{
    // Keeps only the pointer's low 32 bits.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

// Writes an answered class's record when the caller's buffer holds it.
template <typename Record>
NTSTATUS Answer(const Record& record, LPVOID information, ULONG length, ULONG* returnLength)
{
    // A short or null buffer is left untouched, and returnLength is not written.
    if (length < sizeof(Record) || !information)
        return STATUS_INFO_LENGTH_MISMATCH;
    *static_cast<Record*>(information) = record;
    if (returnLength)
        *returnLength = sizeof(Record);
    return STATUS_SUCCESS;
}

} // namespace

NTSTATUS WINAPI Qin_NtQueryInformationThread(HANDLE thread, ULONG informationClass, LPVOID information,
                                             ULONG length, ULONG* returnLength)
{
    if (informationClass != ThreadBasicInformation) {
        Qin_Log(QIN_LOG_WARNING, "NtQueryInformationThread() class %u is not answered", informationClass);
        return STATUS_INVALID_INFO_CLASS;
    }
    // Size is checked before the handle, so a short buffer gets STATUS_INFO_LENGTH_MISMATCH even
    // for another thread's handle.
    if (length < sizeof(THREAD_BASIC_INFORMATION))
        return STATUS_INFO_LENGTH_MISMATCH;
    Qin_TEB* teb = Threads_CurrentTeb();
    // A thread with no TEB is refused like another thread's handle.
    if (thread != kCurrentThreadPseudoHandle || !teb) {
        Qin_Log(QIN_LOG_WARNING, "NtQueryInformationThread() answers only for the calling thread, not %p", thread);
        return STATUS_INVALID_HANDLE;
    }
    // Exit status STILL_ACTIVE, the TEB's address, its client ids and the processor mask; both
    // priority fields are 0.
    return Answer(THREAD_BASIC_INFORMATION{static_cast<NTSTATUS>(STILL_ACTIVE), Address(teb),
                                           teb->ClientId.UniqueProcess, teb->ClientId.UniqueThread,
                                           Threads_ProcessorMask(), 0, 0},
                  information, length, returnLength);
}

NTSTATUS WINAPI Qin_NtQueryInformationProcess(HANDLE process, ULONG informationClass, LPVOID information,
                                              ULONG length, ULONG* returnLength)
{
    if (informationClass != ProcessBasicInformation) {
        Qin_Log(QIN_LOG_WARNING, "NtQueryInformationProcess() class %u is not answered", informationClass);
        return STATUS_INVALID_INFO_CLASS;
    }
    // Unlike the thread query, this refusal is not logged.
    if (process != kCurrentProcessPseudoHandle)
        return STATUS_INVALID_HANDLE;
    return Answer(PROCESS_BASIC_INFORMATION{static_cast<NTSTATUS>(STILL_ACTIVE), Address(Threads_GetPEB()),
                                            Threads_ProcessorMask(), kNormalBasePriority,
                                            static_cast<DWORD_PTR>(host::Process::Id()),
                                            static_cast<DWORD_PTR>(host::Process::ParentId())},
                  information, length, returnLength);
}

NTSTATUS WINAPI Qin_NtQuerySystemInformation(ULONG informationClass, LPVOID, ULONG, ULONG*)
{
    Qin_Log(QIN_LOG_WARNING, "NtQuerySystemInformation() class %u is not answered", informationClass);
    return STATUS_INVALID_INFO_CLASS;
}

// Always 5, 1 and 2600; any null pointer is skipped.
void WINAPI Qin_RtlGetNtVersionNumbers(DWORD* major, DWORD* minor, DWORD* build)
{
    if (major)
        *major = 5;
    if (minor)
        *minor = 1;
    if (build)
        *build = 2600;
}

WORD WINAPI Qin_RtlCaptureStackBackTrace(ULONG, ULONG, LPVOID*, ULONG*)
{
    // No frames are captured, and the output arguments are left untouched.
    return 0;
}
