// The calling thread as every layer sees it: its environment block, which
// holds the per-thread state Windows code and the DLLs share, the last
// error first of all. The thread layer (kernel32) installs the block as a
// thread gets it and takes it away as the thread leaves; host threads
// (audio, OpenGL drivers) have none and keep their last error in a slot of
// their own. Never read through FS, which such threads may carry from
// another thread.
#pragma once

#include "common/winteb.h"

extern constinit thread_local Qin_TEB* tCurrentTeb;

// Null on host threads and before the thread layer gave the thread a block.
inline Qin_TEB* CurrentThread_Teb()
{
    return tCurrentTeb;
}
void CurrentThread_SetTeb(Qin_TEB* teb);

// The calling thread's Windows last-error value (GetLastError and
// SetLastError answer with these).
DWORD CurrentThread_LastError();
// Inline: file transfers and seeks set it on every call.
void CurrentThread_SetHostLastError(DWORD error);
inline void CurrentThread_SetLastError(DWORD error)
{
    if (Qin_TEB* teb = tCurrentTeb)
        teb->LastErrorValue = error;
    else
        CurrentThread_SetHostLastError(error);
}
