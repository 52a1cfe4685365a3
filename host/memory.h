// Host virtual memory for the low 2 GB the runtime manages for Windows code,
// and the machine facts the memory functions report.
#pragma once

#include <cstdint>

namespace host {

class Memory {
public:
    enum Access { None = 0, Read = 1, Write = 2, Execute = 4 };
    enum class Failure { None, OutOfMemory, Refused };

    // Maps fresh zeroed pages at exactly [address, address + size), replacing
    // whatever the range held. No-access pages reserve no backing store.
    // Only for ranges the runtime owns.
    static bool MapFixed(std::uint32_t address, std::uint32_t size, int access);
    // Maps `size` bytes of an open file from `offset` at exactly `address`,
    // replacing what the range held. Shared: writes reach the file;
    // otherwise they stay private to the process.
    static bool MapFileFixed(std::uint32_t address, std::uint32_t size, int access, int file, std::uint64_t offset,
                             bool shared);
    static bool Protect(std::uint32_t address, std::uint32_t size, int access);
    // Writes the changed pages of a shared file mapping to the file and
    // waits until they are there.
    static bool SyncToFile(std::uint32_t address, std::uint32_t size);

    // New no-access address space outside the ranges the runtime owns: at
    // `hint` when that is free (the result is then `hint`), else wherever
    // the host chooses. 0 when the host refuses; `failure` says why.
    static std::uint32_t ReserveAnywhere(std::uint32_t hint, std::uint32_t size, Failure* failure);
    static bool Release(std::uint32_t address, std::uint32_t size);

    // The pages' contents are no longer needed; they read back as zero or
    // as their old contents.
    static void Discard(std::uint32_t address, std::uint32_t size);
    // Keeps the pages resident. False when the host refuses.
    static bool Lock(std::uint32_t address, std::uint32_t size);
    static bool Unlock(std::uint32_t address, std::uint32_t size);

    static std::uint32_t PageSize() { return 4096; }

    // Tunes the runtime's own allocator for a game's frames; called once,
    // first thing in the process.
    static void PrepareRuntimeHeap();
};

class Machine {
public:
    static unsigned ProcessorCount();
    // Bytes of physical memory, and of it what is free for programs; 0 when
    // the host cannot tell.
    static std::uint64_t PhysicalMemory();
    static std::uint64_t AvailableMemory();
    // The process's whole address-space size in bytes; 0 when unknown.
    static std::uint64_t ProcessVirtualSize();
    // How far a 32-bit process can map: 4 GB under a 64-bit kernel or the
    // emulator, 3 GB under a 32-bit kernel. Measured once.
    static std::uint64_t AddressSpaceLimit();
    // Bytes of that space the process has mapped or reserved; 0 when the
    // host cannot tell.
    static std::uint64_t AddressSpaceInUse();
};

} // namespace host
