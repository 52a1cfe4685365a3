// Kernel objects: the process's handle table with its named objects, the
// wait engine, events, mutexes, semaphores and waitable timers, and the
// runtime's internal threads.
#pragma once

#include "common/handles.h"
#include "common/winsync.h"
#include "common/wintypes.h"

void Synchronisation_Initialize();
// The internal threads start on first need (once each): the timer thread
// with the first timer set, the file layer's overlapped-I/O thread with the
// first overlapped transfer.
void Synchronisation_StartTimerThread();
void Synchronisation_StartOverlappedIOThread();

// --- The handle table ---------------------------------------------------
// The table itself is common/handles.h; these are the core's uses of it.

// A new object that holds one data word and nothing else, of a type whose
// area keeps its state elsewhere.
HANDLE Synchronisation_CreateHandle(Qin_HandleType type, DWORD_PTR userData);
// What such an area does when the last reference of one of its objects
// goes. With afterUnlock the clean-up runs once the table is unlocked, so
// it may call back into the table.
using HandleCleanUp = void (*)(DWORD_PTR userData);
void Synchronisation_SetHandleTypeCleanUp(Qin_HandleType type, HandleCleanUp cleanUp, bool afterUnlock);
// Writes the object's data word (0 for objects with state of their own) and
// its type, each when the pointer is non-null; false for a value that is
// not a handle.
bool Synchronisation_GetUserDataFromHandle(HANDLE handle, DWORD_PTR* userData, Qin_HandleType* type);
// A new handle value for the same object, holding its own reference.
bool Synchronisation_DuplicateHandle(HANDLE handle, HANDLE* duplicate);
// Drops the value; the object's clean-up runs with its last reference.
bool Synchronisation_CloseHandle(HANDLE handle);

// Names (exact bytes). One object per name; the name goes with the object.
bool Synchronisation_SetNameForObject(const char* name, HANDLE handle);
// Whether the name is taken; for a file mapping *mapping (when non-null)
// receives a new handle value of it.
bool Synchronisation_ObjectExistsForName(const char* name, HANDLE* mapping);
// A new handle value of the named object of that type; 0 and
// ERROR_FILE_NOT_FOUND when the name is free, ERROR_INVALID_HANDLE when it
// belongs to another kind of object.
HANDLE Synchronisation_OpenEvent(const char* name);
HANDLE Synchronisation_OpenMutex(const char* name);
HANDLE Synchronisation_OpenSemaphore(const char* name);
HANDLE Synchronisation_OpenWaitableTimer(const char* name);
HANDLE Synchronisation_OpenFileMappingHandle(const char* name);

// --- The wait engine ----------------------------------------------------

// What a wait does beyond waiting for its objects.
struct WaitOptions {
    // TerminateThread ends a thread inside this wait. Only for the waits the
    // game calls itself: runtime code that waits while it holds state of
    // the thread's (a reply, a lock) leaves this false, and the thread then
    // ends once it is back in Windows code.
    bool terminable = false;
    // Signalled (set, or released once) in the same hold of the table lock
    // that begins the wait: SignalObjectAndWait.
    HANDLE signalFirst = nullptr;
};

// Waits for any or all of up to 64 objects, optionally also for an input
// message of the QS_* classes in wakeMask, optionally alertable. The
// current-process pseudo-handle is an object that stays unsignalled.
DWORD Synchronisation_WaitForMultipleObjects(DWORD count, const HANDLE* handles, DWORD milliseconds, BOOL waitAll,
                                             BOOL alertable, DWORD wakeMask, const WaitOptions& options = {});
// Wakes the waiters of a thread that has finished.
void Synchronisation_SignalThreadFinished(HANDLE threadHandle);
// The message queues report each posted (isSent false) or sent message.
void Synchronisation_AddedMessageToThread(DWORD threadId, UINT message, bool isSent);
// Ends the thread's alertable wait, if it is in one, to run its APCs.
void Synchronisation_SignalAPCOnThread(HANDLE threadHandle);
// A kernel file handle's own signalled state, for overlapped transfers.
void Synchronisation_SetFileUnsignaled(HANDLE file);
void Synchronisation_SignalFile(HANDLE file);

DWORD WINAPI Qin_WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WINAPI Qin_WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
DWORD WINAPI Qin_WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
DWORD WINAPI Qin_WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                          BOOL alertable);
DWORD WINAPI Qin_SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds, BOOL alertable);

// --- Events, mutexes, semaphores, waitable timers -----------------------

HANDLE Synchronisation_CreateEvent(bool manualReset, bool initialState, const char* name);
BOOL Synchronisation_SetEvent(HANDLE event);
BOOL Synchronisation_ResetEvent(HANDLE event);
BOOL Synchronisation_PulseEvent(HANDLE event);
HANDLE Synchronisation_CreateMutex(bool initialOwner, const char* name);
BOOL Synchronisation_ReleaseMutex(HANDLE mutex);
HANDLE Synchronisation_CreateSemaphore(LONG initialCount, LONG maximumCount, const char* name);
BOOL Synchronisation_ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
HANDLE Synchronisation_CreateWaitableTimer(bool manualReset, const char* name);
BOOL Synchronisation_SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period,
                                      PTIMERAPCROUTINE routine, LPVOID argument);
BOOL Synchronisation_CancelWaitableTimer(HANDLE timer);

HANDLE WINAPI Qin_CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
HANDLE WINAPI Qin_CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE WINAPI Qin_OpenEventA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE WINAPI Qin_OpenEventW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL WINAPI Qin_SetEvent(HANDLE event);
BOOL WINAPI Qin_ResetEvent(HANDLE event);
BOOL WINAPI Qin_PulseEvent(HANDLE event);
HANDLE WINAPI Qin_CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
HANDLE WINAPI Qin_CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
HANDLE WINAPI Qin_OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE WINAPI Qin_OpenMutexW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL WINAPI Qin_ReleaseMutex(HANDLE mutex);
HANDLE WINAPI Qin_CreateSemaphoreA(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                   LPCSTR name);
HANDLE WINAPI Qin_CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount,
                                   LPCWSTR name);
HANDLE WINAPI Qin_OpenSemaphoreA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE WINAPI Qin_OpenSemaphoreW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL WINAPI Qin_ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
HANDLE WINAPI Qin_CreateWaitableTimerA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCSTR name);
HANDLE WINAPI Qin_CreateWaitableTimerW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, LPCWSTR name);
HANDLE WINAPI Qin_OpenWaitableTimerA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE WINAPI Qin_OpenWaitableTimerW(DWORD access, BOOL inherit, LPCWSTR name);
BOOL WINAPI Qin_SetWaitableTimer(HANDLE timer, const LARGE_INTEGER* dueTime, LONG period, PTIMERAPCROUTINE routine,
                                 LPVOID argument, BOOL resume);
BOOL WINAPI Qin_CancelWaitableTimer(HANDLE timer);
HANDLE WINAPI Qin_OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
HANDLE WINAPI Qin_OpenFileMappingW(DWORD access, BOOL inherit, LPCWSTR name);

// The timer thread's routine; never returns.
DWORD WINAPI TimerThreadFunction(LPVOID);
