// Shared fixtures of the memory tests: the managers as the loader leaves
// them, and a way to see whether an access faults.
#pragma once

#include "common/winerror.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/threads/threads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// The reservation taken over, the executable's image placed at its usual
// base and the process heap made, once per process.
inline void PrepareMemoryManagers()
{
    static const bool prepared = [] {
        EXPECT_TRUE(VirtualMemoryManager_Initialize());
        EXPECT_EQ(PrepareImageRegion(0x400000, 0x12345), 0x400000u);
        EXPECT_NE(Heap_Create(HEAP_GROWABLE, 0, 0), nullptr);
        return true;
    }();
    (void)prepared;
}

inline std::uintptr_t Address(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

inline void* Pointer(std::uintptr_t address)
{
    return reinterpret_cast<void*>(address);
}

// Runs `access` in a child process; true when the host stopped it with a
// segmentation fault (what becomes an access violation for Windows code).
inline bool Faults(const std::function<void()>& access)
{
    pid_t child = fork();
    if (child == 0) {
        access();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
}

struct QueryResult {
    DWORD state, protect, allocationProtect, type;
    std::uintptr_t allocationBase;
    SIZE_T regionSize;
};

inline QueryResult Query(std::uintptr_t address)
{
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(Qin_VirtualQuery(Pointer(address), &info, sizeof info), sizeof info);
    EXPECT_EQ(Address(info.BaseAddress), address & ~std::uintptr_t{0xFFF});
    return {info.State, info.Protect, info.AllocationProtect, info.Type, Address(info.AllocationBase),
            info.RegionSize};
}
