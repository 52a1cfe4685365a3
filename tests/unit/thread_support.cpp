/*
 * Helpers that let unit tests run code on the runtime's emulated threads. StartEmulatedThread
 * gives a heap copy of a callable to the entry RunBody, JoinEmulatedThread waits and closes the
 * handle, and RunOnEmulatedThread combines the two.
 */
#include "thread_support.h"

#include "host/clock.h"
#include "host/thread.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Thread entry point. It takes ownership of the heap copy that StartEmulatedThread made, runs it,
// frees it and returns the result as the exit code.
DWORD WINAPI RunBody(LPVOID argument)
{
    auto* body = static_cast<std::function<DWORD()>*>(argument);
    DWORD result = (*body)();
    delete body;
    return result;
}

} // namespace

void EnsureThreadRuntime()
{
    static std::once_flag once;
    std::call_once(once, [] {
        VirtualMemoryManager_Initialize();
        Synchronisation_Initialize();
        InitKernel32();
    });
}

HANDLE StartEmulatedThread(std::function<DWORD()> body, DWORD flags, DWORD* threadId, SIZE_T stackSize)
{
    auto* copy = new std::function<DWORD()>(std::move(body));
    HANDLE thread = Qin_CreateThread(nullptr, stackSize, RunBody, copy, flags, threadId);
    // Creation failed, so RunBody will never run and free the copy.
    if (!thread)
        delete copy;
    return thread;
}

bool JoinEmulatedThread(HANDLE thread)
{
    bool ended = Qin_WaitForSingleObject(thread, 60000) == WAIT_OBJECT_0;
    Synchronisation_CloseHandle(thread);
    return ended;
}

void RunOnEmulatedThread(const std::function<void()>& body)
{
    // The body is captured by reference, which relies on the join below finishing before this
    // function returns.
    HANDLE thread = StartEmulatedThread([&body] {
        body();
        return DWORD{0};
    });
    ASSERT_NE(thread, nullptr);
    ASSERT_TRUE(JoinEmulatedThread(thread));
}

std::uint64_t NowMs()
{
    return host::Clock::MonotonicNanoseconds() / 1000000u;
}

bool WaitUntil(const std::function<bool()>& condition, unsigned ms)
{
    std::uint64_t end = NowMs() + ms;
    while (!condition()) {
        if (NowMs() > end)
            return false;
        host::Thread::Yield();
    }
    return true;
}

void CloseKernelHandle(HANDLE handle)
{
    Synchronisation_CloseHandle(handle);
}
