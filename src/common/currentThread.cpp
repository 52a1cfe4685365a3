/*
 * The last error is kept in the environment block when the thread has one, otherwise in a
 * host-only thread-local slot.
 */
#include "common/currentThread.h"

constinit thread_local Qin_TEB* tCurrentTeb = nullptr;

namespace {

thread_local DWORD tHostLastError = 0;

} // namespace

void CurrentThread_SetTeb(Qin_TEB* teb)
{
    tCurrentTeb = teb;
}

DWORD CurrentThread_LastError()
{
    Qin_TEB* teb = tCurrentTeb;
    return teb ? teb->LastErrorValue : tHostLastError;
}

void CurrentThread_SetHostLastError(DWORD error)
{
    tHostLastError = error;
}
