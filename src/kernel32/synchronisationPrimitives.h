// Kernel objects: the process's handle table with its named objects, the
// wait engine, events, mutexes, semaphores and waitable timers, and the
// runtime's internal threads.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

enum Qin_HandleType : DWORD {
    HandleFile = 1,
    HandleThread = 2,
    HandleStdStream = 3,
    HandleMutex = 4,
    HandleEvent = 5,
    HandleFileMapping = 6,
    HandleFindFile = 7,
    HandleSemaphore = 8,
    HandleWaitableTimer = 9,
};
constexpr DWORD kHandleTypeCount = 10;

struct _Qin_Handle;

void Synchronisation_Initialize();
// The internal threads start on first need (once each): the timer thread
// with the first timer set, the file layer's overlapped-I/O thread with the
// first overlapped transfer.
void Synchronisation_StartTimerThread();
void Synchronisation_StartOverlappedIOThread();

// --- The handle table ---------------------------------------------------
// Handle values count up from 2 and are never reused. Every value holds one
// reference to its object; the object goes with its last reference.

// A new object of a type without state of its own (files, standard
// streams, mappings, folder searches) whose first data word is userData.
HANDLE Synchronisation_CreateHandle(Qin_HandleType type, DWORD_PTR userData);
// Writes the first data word and the type (each when non-null); false for
// a value that is not a handle.
bool Synchronisation_GetUserDataFromHandle(HANDLE handle, DWORD_PTR* userData, Qin_HandleType* type);
// A new handle value for the same object, holding its own reference.
bool Synchronisation_DuplicateHandle(HANDLE handle, HANDLE* duplicate);
// Drops the value; the object's clean-up runs with its last reference.
bool Synchronisation_CloseHandle(HANDLE handle);

// What an area does when the last reference of one of its objects goes.
// With afterUnlock the clean-up runs once the table is unlocked, so it may
// call back into the table.
using HandleCleanUp = void (*)(DWORD_PTR userData);
void Synchronisation_SetHandleTypeCleanUp(Qin_HandleType type, HandleCleanUp cleanUp, bool afterUnlock);

// Names (exact bytes). One object per name; the name goes with the object.
bool Synchronisation_SetNameForObject(const char* name, HANDLE handle);
// Whether the name is taken; for a file mapping *mapping (when non-null)
// receives a new handle value of it.
bool Synchronisation_ObjectExistsForName(const char* name, HANDLE* mapping);
// A new handle value of the named object of that type; 0 and
// ERROR_FILE_NOT_FOUND when there is none.
HANDLE Synchronisation_OpenEvent(const char* name);
HANDLE Synchronisation_OpenMutex(const char* name);
HANDLE Synchronisation_OpenSemaphore(const char* name);
HANDLE Synchronisation_OpenWaitableTimer(const char* name);
HANDLE Synchronisation_OpenFileMappingHandle(const char* name);

// --- The wait engine ----------------------------------------------------

// Waits for any or all of up to 64 objects, optionally also for an input
// message of the QS_* classes in wakeMask, optionally alertable.
DWORD Synchronisation_WaitForMultipleObjects(DWORD count, const HANDLE* handles, DWORD milliseconds, BOOL waitAll,
                                             BOOL alertable, DWORD wakeMask);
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
