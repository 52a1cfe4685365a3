// The record of an emulated thread, shared by the thread, wait and object
// code of kernel32. Other areas use the functions of threads.h.
#pragma once

#include "common/winsync.h"
#include "common/winteb.h"
#include "common/wintypes.h"
#include "host/signals.h"
#include "host/thread.h"
#include "kernel32/threads/threads.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

class MutexObject;
class ThreadObject;
struct ThreadWaitInfo;

// One queued asynchronous procedure call.
struct ApcItem {
    enum Kind : DWORD { Timer = 0, User = 1, FileIO = 2 };
    Kind kind;
    DWORD_PTR argument;
    void* routine;
    DWORD word1;
    DWORD word2;
    ApcItem* next;
};

enum ThreadSuspendState : int { SuspendNone = 0, SuspendRequested = 1, SuspendParked = 2 };

struct Qin_ThreadInfo {
    LPTHREAD_START_ROUTINE StartRoutine = nullptr;
    LPVOID Parameter = nullptr;
    DWORD ThreadId = 0;
    // The id Windows code on the thread reads (GetCurrentThreadId, the
    // environment block) when it is not ThreadId: a service thread that
    // presents a fixed id. Ownership and lookups keep the unique ThreadId.
    DWORD VisibleId = 0;
    bool CreatedSuspended = false;
    // The host's main thread and the runtime's service threads are not the
    // game's to terminate.
    bool RuntimeService = false;
    // The thread's own handle, which it holds until it exits.
    HANDLE ThreadHandle = nullptr;
    HANDLE ThreadEvent = nullptr;
    host::Thread::Ref HostThread;
    int HostThreadId = 0; // 0 until the thread runs
    Qin_TEB* Teb = nullptr;

    // Suspension: the thread stays parked while the count is above 0.
    std::atomic<std::int32_t> SuspendCount{0};
    std::atomic<int> SuspendState{SuspendNone};
    // Set while the thread sleeps in the wait engine: a suspension then
    // takes effect when the wait ends.
    std::atomic<bool> InWait{false};
    // The registers the suspension signal stopped it at, while parked there.
    std::atomic<bool> HasParkedRegisters{false};
    host::RegisterSnapshot ParkedRegisters{};

    // TerminateThread's request and the code it gave; set with the table
    // lock held. The thread ends at its next safe point: in Windows code,
    // or in a wait the game itself called.
    std::atomic<bool> TerminateRequested{false};
    DWORD TerminateExitCode = 0;

    std::atomic<bool> ThreadFinished{false};
    DWORD ExitCode = STILL_ACTIVE;
    FILETIME CreationTime{};
    FILETIME ExitTime{};
    FILETIME UserTime{};
    FILETIME KernelTime{};
    int Priority = THREAD_PRIORITY_NORMAL;
    // Niceness applied for Priority, so that a host change is noticed.
    int AppliedNice = 0;
    bool PriorityPending = false;

    ApcItem* ApcHead = nullptr;
    ApcItem* ApcTail = nullptr;
    void* MessageQueue = nullptr;

    // The block holding the stack, TEB and signal stack (created threads),
    // or the TEB block alone (the main thread).
    void* MemoryBlock = nullptr;
    int LdtSlot = -1;
    void** StaticTlsArray = nullptr;

    // Guarded by the handle table's lock.
    ThreadObject* Object = nullptr; // lives as long as the record
    ThreadWaitInfo* ActiveWait = nullptr;
    DWORD ArrivedInputBits = 0;
    std::vector<MutexObject*> OwnedMutexes;
};

// Guards gThreadData and every record field another thread may touch.
// Taken after the handle table's lock, never before it.
extern std::recursive_mutex gThreadCreationGuard;

// The calling thread's record; null on host threads that are not emulated.
inline Qin_ThreadInfo* Threads_CurrentRecord()
{
    return tCurrentThread.record;
}
// The record of a thread id, or null. Takes gThreadCreationGuard.
Qin_ThreadInfo* Threads_FindRecord(DWORD threadId);
// Enters a new record in the map of thread ids.
void Threads_RegisterRecord(Qin_ThreadInfo* record);
// Clean-up of a thread object's last reference: the record goes.
void Qin_Int_EraseThreadInfo(Qin_ThreadInfo* record);
// Whether APCs wait in the record's queue. Takes gThreadCreationGuard.
bool Threads_HasQueuedAPCs(Qin_ThreadInfo* record);
// Appends an APC to a record's queue. Takes gThreadCreationGuard.
void Threads_QueueAPC(Qin_ThreadInfo* record, const ApcItem& item);

// Fills the calling thread's environment block, gives it an FS segment and
// its alternate signal stack, and makes the record the thread's own.
bool PrepareThreadEnvironmentBlock(Qin_ThreadInfo* record, Qin_TEB* teb, std::uintptr_t stackLow,
                                   std::size_t stackSize);
// The calling thread stops being an emulated thread: what runs after this
// on it (its exit) sees no record or environment block.
void Threads_DetachCurrent();
// Static TLS blocks of a record's thread, and their release at its exit.
bool Threads_BuildStaticTls(Qin_ThreadInfo* record);
void Threads_ReleaseThreadStorage(Qin_ThreadInfo* record);
void Threads_InstallSuspendHandler();
