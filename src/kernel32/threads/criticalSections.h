// Critical sections on the game's own CRITICAL_SECTION memory, the
// Interlocked functions, interlocked singly linked lists and the timer-queue
// functions (answered without effect).
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

// Leaves the section free with its own wait object; a null pointer is only logged.
void WINAPI Qin_InitializeCriticalSection(CRITICAL_SECTION* section);
// Always returns TRUE; the spin count is kept only with two or more processors, and without its
// top bit.
BOOL WINAPI Qin_InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
// Returns the previous spin count, or 0 for null.
DWORD WINAPI Qin_SetCriticalSectionSpinCount(CRITICAL_SECTION* section, DWORD spinCount);
// A second delete does nothing; threads blocked in Enter return without the section.
void WINAPI Qin_DeleteCriticalSection(CRITICAL_SECTION* section);
void WINAPI Qin_EnterCriticalSection(CRITICAL_SECTION* section);
BOOL WINAPI Qin_TryEnterCriticalSection(CRITICAL_SECTION* section);
void WINAPI Qin_LeaveCriticalSection(CRITICAL_SECTION* section);

// Returns the value found before the call, whether or not it was replaced.
LONG WINAPI Qin_InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand);
LONG WINAPI Qin_InterlockedExchange(LONG volatile* destination, LONG value);
LONG WINAPI Qin_InterlockedExchangeAdd(LONG volatile* destination, LONG value);
LONG WINAPI Qin_InterlockedIncrement(LONG volatile* destination);
LONG WINAPI Qin_InterlockedDecrement(LONG volatile* destination);

void WINAPI Qin_InitializeSListHead(SLIST_HEADER* head);
WORD WINAPI Qin_QueryDepthSList(SLIST_HEADER* head);
// Returns the previous first entry.
SLIST_ENTRY* WINAPI Qin_InterlockedPushEntrySList(SLIST_HEADER* head, SLIST_ENTRY* entry);
SLIST_ENTRY* WINAPI Qin_InterlockedPopEntrySList(SLIST_HEADER* head);
// Returns the whole detached chain, or null when the list is empty.
SLIST_ENTRY* WINAPI Qin_InterlockedFlushSList(SLIST_HEADER* head);

// Returns null after a warning.
HANDLE WINAPI Qin_CreateTimerQueue();
BOOL WINAPI Qin_CreateTimerQueueTimer(HANDLE* timer, HANDLE queue, LPVOID callback, LPVOID parameter, DWORD dueTime,
                                      DWORD period, ULONG flags);
BOOL WINAPI Qin_DeleteTimerQueueTimer(HANDLE queue, HANDLE timer, HANDLE completionEvent);
