/*
 * Keeps each host thread's thread id and last-error value in thread-local storage. Start-up gives
 * the main thread id 1, and thread creation returns null after calling Qin_Int_NotAvailableYet.
 */
#include "kernel32/threads.h"

#include "common/pending.h"

std::atomic<int> gMainGameThreadExited{0};

namespace {
thread_local DWORD tCurrentThreadId = 0xFFFFFFFFu;
thread_local DWORD tLastError = 0;
}

DWORD WINAPI Qin_GetLastError()
{
    return tLastError;
}

void WINAPI Qin_SetLastError(DWORD error)
{
    tLastError = error;
}

DWORD Qin_Safe_GetCurrentThreadId()
{
    return tCurrentThreadId;
}

bool Threads_InitializeMainThread()
{
    tCurrentThreadId = 1;
    return true;
}

HANDLE WINAPI Qin_CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, DWORD*)
{
    Qin_Int_NotAvailableYet("emulated threads");
    return nullptr;
}
