/*
 * Runs overlapped file transfers on one internal thread that is fed by a singly linked FIFO of
 * tasks. Synchronisation_SetupOverlappedIOTask takes a handle reference on the file, fills a task
 * (reused from the free list when one is there), appends it under sOverlappedIODataGuard and wakes
 * the thread. The thread pops the head, runs the transfer without the guard, then completes and
 * recycles the task under it. Synchronisation_CancelOverlappedIO aborts only tasks still in the
 * queue, so a transfer already taken by the thread always runs to completion.
 */
#include "kernel32/files/overlappedIO.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "host/files.h"
#include "kernel32/files/fileObject.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// One transfer; next links it either into the pending queue or into the free list, and tasks are
// never deleted, only reused.
struct IOTask {
    ObjectRef<FileObject> file;
    // The requesting thread's handle: the target of the completion routine's APC and the filter
    // used when cancelling by thread.
    HANDLE thread = nullptr;
    OverlappedTransfer transfer;
    LPOVERLAPPED_COMPLETION_ROUTINE routine = nullptr;
    OVERLAPPED* overlapped = nullptr;
    IOTask* next = nullptr;
};

// Before the handle table's lock: completions signal while holding it.
// File references a task held are dropped only once it is released, as
// the last one may close a file whose clean-up takes the archive's lock.
std::mutex& sOverlappedIODataGuard = *new std::mutex;
// Heap-allocated like the guard and never deleted, so neither is destroyed during static
// destruction while the thread may still wait on them.
std::condition_variable& sOverlappedIOThreadCondition = *new std::condition_variable;
// Head and tail of the pending queue; both are null together when it is empty.
IOTask* sIOTaskQueue = nullptr;
IOTask* sIOTaskQueueTail = nullptr;
IOTask* sIOTaskQueueForReuse = nullptr;

// Takes the task's file reference, to be dropped after the guard.
ObjectRef<FileObject> Recycle(IOTask* task)
{
    // Moving out leaves task->file empty, so a task on the free list holds no file.
    ObjectRef<FileObject> file = std::move(task->file);
    task->next = sIOTaskQueueForReuse;
    sIOTaskQueueForReuse = task;
    return file;
}

// Writes the final status, then signals exactly one of: the completion
// routine's thread, the event, or the file itself.
void Complete(const IOTask& task, DWORD status, DWORD bytes)
{
    // The status is stored before any signal, so a waiter woken by the signal reads the final
    // values.
    task.overlapped->InternalHigh = bytes;
    task.overlapped->Internal = status;
    if (task.routine) {
        // The APC is queued first and the thread signalled after, so an alertable wait wakes with
        // the routine ready to run.
        QueueFileIOAPC(task.routine, task.thread, task.overlapped);
        Synchronisation_SignalAPCOnThread(task.thread);
    } else if (task.overlapped->hEvent) {
        Synchronisation_SetEvent(task.overlapped->hEvent);
    } else {
        // task.file is still set here because every caller completes before it recycles.
        FileObjects_SetSignalled(*task.file, true);
    }
}

} // namespace

void Synchronisation_SetupOverlappedIOTask(FileObject& file, const OverlappedTransfer& transfer,
                                           OVERLAPPED* overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    Synchronisation_StartOverlappedIOThread();
    ObjectRef<FileObject> held;
    {
        // The reference is added under the handle table lock; Adopt wraps it without adding
        // another, so the task holds exactly one.
        HandleTableLock lock;
        Handle_AddReference(lock, &file);
        held = ObjectRef<FileObject>::Adopt(&file);
    }
    std::lock_guard<std::mutex> guard(sOverlappedIODataGuard);
    IOTask* task = sIOTaskQueueForReuse;
    if (task)
        sIOTaskQueueForReuse = task->next;
    else
        task = new IOTask;
    task->file = std::move(held);
    task->thread = Qin_Int_GetCurrentThreadHandle();
    task->transfer = transfer;
    task->routine = routine;
    task->overlapped = overlapped;
    task->next = nullptr;
    // Appending at the tail keeps the transfers in the order they were queued.
    if (sIOTaskQueueTail)
        sIOTaskQueueTail->next = task;
    else
        sIOTaskQueue = task;
    sIOTaskQueueTail = task;
    sOverlappedIOThreadCondition.notify_one();
}

void Synchronisation_CancelOverlappedIO(const FileObject& file, HANDLE thread)
{
    // Declared before the guard, so its references drop only after the guard unlocks.
    std::vector<ObjectRef<FileObject>> released;
    std::lock_guard<std::mutex> guard(sOverlappedIODataGuard);
    IOTask* previous = nullptr;
    for (IOTask* task = sIOTaskQueue; task;) {
        IOTask* next = task->next;
        // A null thread matches the tasks of every thread.
        if (task->file.get() == &file && (!thread || task->thread == thread)) {
            Complete(*task, ERROR_OPERATION_ABORTED, 0);
            if (previous)
                previous->next = next;
            else
                sIOTaskQueue = next;
            // When the removed task was last, the tail moves back to previous, which is null once
            // the queue is empty.
            if (sIOTaskQueueTail == task)
                sIOTaskQueueTail = previous;
            released.push_back(Recycle(task));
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
            // The predicate covers spurious wake-ups: the thread only leaves with a task at the
            // head.
            sOverlappedIOThreadCondition.wait(guard, [] { return sIOTaskQueue != nullptr; });
            task = sIOTaskQueue;
            sIOTaskQueue = task->next;
            if (!sIOTaskQueue)
                sIOTaskQueueTail = nullptr;
        }
        DWORD status = ERROR_SUCCESS;
        // Runs without the guard, so queuing and cancelling never wait for a transfer; the task is
        // already out of the queue, so cancel cannot reach it.
        DWORD bytes = task->file->Transfer(task->transfer, &status);
        // Declared before the guard, so the file reference drops after it unlocks at the end of
        // each pass.
        ObjectRef<FileObject> released;
        std::lock_guard<std::mutex> guard(sOverlappedIODataGuard);
        Complete(*task, status, bytes);
        released = Recycle(task);
    }
}

void Synchronisation_StartOverlappedIOThread()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Failure is only logged; call_once still counts the call as done and does not try again.
        if (!Threads_CreateInternal(OverlappedIOThreadFunction, nullptr, kInternalThreadStack))
            Qin_Log(QIN_LOG_ERROR, "The overlapped-I/O thread could not be started");
    });
}
