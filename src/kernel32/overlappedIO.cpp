/*
 * Runs overlapped file transfers on a single runtime thread. Synchronisation_SetupOverlappedIOTask
 * appends an IOTask to a FIFO under sOverlappedIODataGuard and wakes the thread. The thread pops
 * the head, performs the positioned read or write without the lock, then takes the lock again to
 * complete the task and recycle it. Finished tasks go onto a free list instead of being deleted;
 * the queue and the free list share the one mutex. Cancellation reaches only tasks still in the
 * queue, so a task the thread has already popped completes normally.
 */
#include "kernel32/overlappedIO.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "host/files.h"
#include "kernel32/fileObjects.h"
#include "kernel32/synchronisationPrimitives.h"
#include "kernel32/threads.h"

#include <condition_variable>
#include <mutex>

namespace {

struct IOTask {
    bool isWrite = false;
    HANDLE file = nullptr;
    HANDLE thread = nullptr;
    void* buffer = nullptr;
    DWORD byteCount = 0;
    LPOVERLAPPED_COMPLETION_ROUTINE routine = nullptr;
    OVERLAPPED* overlapped = nullptr;
    uint64_t position = 0;
    bool hasFixup = false;
    OverlappedReadFixup fixup{};
    IOTask* next = nullptr;
};

// Before the handle table's lock: completions signal while holding it.
std::mutex& sOverlappedIODataGuard = *new std::mutex;
// Allocated and never freed, like the mutex above, so neither is destroyed at exit while the I/O
// thread may still wait on it.
std::condition_variable& sOverlappedIOThreadCondition = *new std::condition_variable;
// Head and tail of the FIFO of pending tasks; the tail is null exactly when the head is.
IOTask* sIOTaskQueue = nullptr;
IOTask* sIOTaskQueueTail = nullptr;
// Spent tasks, linked through next, which Setup reuses before allocating a new one.
IOTask* sIOTaskQueueForReuse = nullptr;

// Caller holds sOverlappedIODataGuard, because the free list is shared with Setup.
void Recycle(IOTask* task)
{
    task->next = sIOTaskQueueForReuse;
    sIOTaskQueueForReuse = task;
}

// Writes the final status, then signals exactly one of: the completion
// routine's thread, the event, or the file handle itself.
void Complete(const IOTask& task, DWORD status, DWORD bytes)
{
    // The byte count goes in before the status, which replaces the STATUS_PENDING the caller set.
    task.overlapped->InternalHigh = bytes;
    task.overlapped->Internal = status;
    if (task.routine) {
        // The routine is queued as an APC for the thread that issued the request, and that thread
        // is then woken so an alertable wait there can run it.
        QueueFileIOAPC(task.routine, task.thread, task.overlapped);
        Synchronisation_SignalAPCOnThread(task.thread);
    } else if (task.overlapped->hEvent) {
        Synchronisation_SetEvent(task.overlapped->hEvent);
    } else {
        Synchronisation_SignalFile(task.file);
    }
}

// Always sets both outputs: bytes stay 0 unless the whole transfer, including any fixup, succeeds.
void Perform(const IOTask& task, DWORD* status, DWORD* bytes)
{
    *status = ERROR_SUCCESS;
    *bytes = 0;
    int descriptor = HandleToFileDesc(task.file);
    // A negative descriptor means the handle has no file behind it, so the task fails without any
    // I/O.
    if (descriptor < 0) {
        *status = ERROR_INVALID_HANDLE;
        return;
    }
    int error = 0;
    // The transfer is positioned at task.position, as the pread()/pwrite() log text shows, so no
    // shared file offset is moved.
    long n = task.isWrite ? host::WriteDescriptorAt(descriptor, task.buffer, task.byteCount, task.position, &error)
                          : host::ReadDescriptorAt(descriptor, task.buffer, task.byteCount, task.position, &error);
    if (n < 0) {
        Qin_Log(QIN_LOG_ERROR, task.isWrite ? "Error in overlapped pwrite()! ( %d )" : "Error in overlapped pread()! ( %d )",
                error);
        *status = ERROR_INVALID_PARAMETER;
        return;
    }
    // Any zero-byte result, including one for a byteCount of 0, reports ERROR_HANDLE_EOF.
    if (n == 0) {
        *status = ERROR_HANDLE_EOF;
        return;
    }
    // The fixup runs on the n bytes actually transferred; if it returns false, the task fails with
    // 0 bytes.
    if (task.hasFixup && !task.fixup.Run(task.fixup, task.buffer, DWORD(n))) {
        *status = ERROR_READ_FAULT;
        return;
    }
    *bytes = DWORD(n);
}

} // namespace

// Starts the thread on first use, then records the calling thread's handle so that a completion
// routine is queued back to it. The fixup is copied into the task, so the caller's structure need
// not outlive the call.
void Synchronisation_SetupOverlappedIOTask(HANDLE file, DWORD byteCount, OVERLAPPED* overlapped, void* buffer,
                                           bool isWrite, LPOVERLAPPED_COMPLETION_ROUTINE routine, uint64_t position,
                                           const OverlappedReadFixup* fixup)
{
    Synchronisation_StartOverlappedIOThread();
    std::lock_guard<std::mutex> guard(sOverlappedIODataGuard);
    IOTask* task = sIOTaskQueueForReuse;
    if (task)
        sIOTaskQueueForReuse = task->next;
    else
        task = new IOTask;
    *task = IOTask{isWrite, file, Qin_Int_GetCurrentThreadHandle(), buffer, byteCount, routine, overlapped, position,
                   fixup != nullptr, fixup ? *fixup : OverlappedReadFixup{}, nullptr};
    if (sIOTaskQueueTail)
        sIOTaskQueueTail->next = task;
    else
        sIOTaskQueue = task;
    sIOTaskQueueTail = task;
    // There is a single consumer thread, so waking one waiter is enough.
    sOverlappedIOThreadCondition.notify_one();
}

void Synchronisation_CancelOverlappedIO(HANDLE file, HANDLE thread)
{
    std::lock_guard<std::mutex> guard(sOverlappedIODataGuard);
    IOTask* previous = nullptr;
    for (IOTask* task = sIOTaskQueue; task;) {
        IOTask* next = task->next;
        // A null thread matches every thread's tasks on this file.
        if (task->file == file && (!thread || task->thread == thread)) {
            Complete(*task, ERROR_OPERATION_ABORTED, 0);
            if (previous)
                previous->next = next;
            else
                sIOTaskQueue = next;
            // When the removed task was the tail, the previous task becomes the tail; if the queue
            // has emptied, previous is null.
            if (sIOTaskQueueTail == task)
                sIOTaskQueueTail = previous;
            Recycle(task);
        } else {
            previous = task;
        }
        task = next;
    }
}

DWORD WINAPI OverlappedIOThreadFunction(LPVOID)
{
    for (;;) {
        IOTask* task;
        {
            std::unique_lock<std::mutex> guard(sOverlappedIODataGuard);
            // The predicate covers both spurious wake-ups and tasks queued before the thread began
            // waiting.
            sOverlappedIOThreadCondition.wait(guard, [] { return sIOTaskQueue != nullptr; });
            task = sIOTaskQueue;
            sIOTaskQueue = task->next;
            if (!sIOTaskQueue)
                sIOTaskQueueTail = nullptr;
        }
        DWORD status, bytes;
        // The I/O runs unlocked, so Setup and Cancel are not held up by a slow transfer.
        Perform(*task, &status, &bytes);
        // Completion and recycling happen under the same lock that Cancel holds while it completes
        // tasks, and Recycle touches the shared free list.
        std::lock_guard<std::mutex> guard(sOverlappedIODataGuard);
        Complete(*task, status, bytes);
        Recycle(task);
    }
}

void Synchronisation_StartOverlappedIOThread()
{
    static std::once_flag once;
    // A failed start is only logged, and call_once does not run the lambda again.
    std::call_once(once, [] {
        if (!Threads_CreateInternal(OverlappedIOThreadFunction, nullptr, kInternalThreadStack))
            Qin_Log(QIN_LOG_ERROR, "The overlapped-I/O thread could not be started");
    });
}
