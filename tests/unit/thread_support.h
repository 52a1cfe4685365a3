// Shared fixtures of the thread, wait and synchronisation tests.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

#include <cstdint>
#include <functional>

// Brings the runtime's thread layer up once per test process: the low
// 2 GB, the handle table, the main thread's record (the test's own thread
// becomes thread 1) and the timer thread.
void EnsureThreadRuntime();

// An emulated thread running `body`, whose result is its exit code. The
// caller owns the returned handle.
HANDLE StartEmulatedThread(std::function<DWORD()> body, DWORD flags = 0, DWORD* threadId = nullptr,
                           SIZE_T stackSize = 0);
// Waits for the thread to end and closes its handle; false when it did not
// end within a minute. The bound only guards against a hang: a thread that
// makes a Direct3D device takes well over ten seconds on a loaded machine
// under the emulator.
bool JoinEmulatedThread(HANDLE thread);
// Runs `body` on a new emulated thread and waits for it.
void RunOnEmulatedThread(const std::function<void()>& body);

// A 32-bit word at fs:[offset] of the calling thread.
inline DWORD ReadFs(DWORD offset)
{
    DWORD value;
    asm volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset));
    return value;
}

// Milliseconds from an arbitrary start.
std::uint64_t NowMs();
// Polls `condition` for up to `ms`; true once it holds. The default only
// guards against a hang: an emulated thread on a loaded machine can take
// seconds to get going, and a tighter bound made tests fail there.
bool WaitUntil(const std::function<bool()>& condition, unsigned ms = 60000);
// Closes a kernel handle; test-side shorthand.
void CloseKernelHandle(HANDLE handle);
