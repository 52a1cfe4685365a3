#include "host/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace host {
namespace {

int HostProtection(int access)
{
    int protection = PROT_NONE;
    if (access & Memory::Read)
        protection |= PROT_READ;
    if (access & Memory::Write)
        protection |= PROT_WRITE;
    if (access & Memory::Execute)
        protection |= PROT_EXEC;
    return protection;
}

void* Pointer(std::uint32_t address)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

std::uint32_t Address(void* pointer)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

} // namespace

bool Memory::MapFixed(std::uint32_t address, std::uint32_t size, int access)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
    if (access == None)
        flags |= MAP_NORESERVE;
    return mmap(Pointer(address), size, HostProtection(access), flags, -1, 0) == Pointer(address);
}

bool Memory::MapFileFixed(std::uint32_t address, std::uint32_t size, int access, int file, std::uint64_t offset,
                          bool shared)
{
    int flags = (shared ? MAP_SHARED : MAP_PRIVATE) | MAP_FIXED;
    return mmap(Pointer(address), size, HostProtection(access), flags, file, static_cast<off_t>(offset)) ==
           Pointer(address);
}

bool Memory::SyncToFile(std::uint32_t address, std::uint32_t size)
{
    return msync(Pointer(address), size, MS_SYNC) == 0;
}

bool Memory::Protect(std::uint32_t address, std::uint32_t size, int access)
{
    return mprotect(Pointer(address), size, HostProtection(access)) == 0;
}

std::uint32_t Memory::ReserveAnywhere(std::uint32_t hint, std::uint32_t size, Failure* failure)
{
    // Never MAP_FIXED: outside the ranges the runtime owns it would replace
    // the host's own mappings without a word.
    void* result = mmap(Pointer(hint), size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (result == MAP_FAILED) {
        *failure = errno == ENOMEM ? Failure::OutOfMemory : Failure::Refused;
        return 0;
    }
    *failure = Failure::None;
    return Address(result);
}

bool Memory::Release(std::uint32_t address, std::uint32_t size)
{
    return munmap(Pointer(address), size) == 0;
}

void Memory::Discard(std::uint32_t address, std::uint32_t size)
{
    madvise(Pointer(address), size, MADV_DONTNEED);
}

void Memory::PrepareRuntimeHeap()
{
    // A frame's draws allocate and free megabytes on the game thread, in
    // the GL driver as much as in the runtime. By default the allocator
    // hands freed memory at the top of a heap back at once and maps it
    // afresh for the next frame, and the page faults of that came to a
    // third of a draw call's cost; it keeps up to 16 MB now.
    mallopt(M_TOP_PAD, 16 << 20);
}

bool Memory::Lock(std::uint32_t address, std::uint32_t size)
{
    return mlock(Pointer(address), size) == 0;
}

bool Memory::Unlock(std::uint32_t address, std::uint32_t size)
{
    return munlock(Pointer(address), size) == 0;
}

unsigned Machine::ProcessorCount()
{
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

std::uint64_t Machine::PhysicalMemory()
{
    long pages = sysconf(_SC_PHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

std::uint64_t Machine::AvailableMemory()
{
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size) : 0;
}

std::uint64_t Machine::ProcessVirtualSize()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long pages = 0;
    int read = std::fscanf(statm, "%llu", &pages);
    std::fclose(statm);
    long size = sysconf(_SC_PAGESIZE);
    return read == 1 && size > 0 ? pages * static_cast<std::uint64_t>(size) : 0;
}

std::uint64_t Machine::AddressSpaceLimit()
{
    // A 32-bit kernel keeps the top gigabyte for itself: a page asked for
    // there lands lower.
    static const std::uint64_t limit = [] {
        const std::uintptr_t probe = 0xF0000000u;
        void* page = mmap(reinterpret_cast<void*>(probe), 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            return std::uint64_t(3) << 30;
        bool high = reinterpret_cast<std::uintptr_t>(page) >= 0xC0000000u;
        munmap(page, 4096);
        return high ? std::uint64_t(4) << 30 : std::uint64_t(3) << 30;
    }();
    return limit;
}

// The mappings the kernel (or the emulator, for the emulated process)
// lists: the emulator's own memory is not the game's address space.
std::uint64_t Machine::AddressSpaceInUse()
{
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return 0;
    std::uint64_t used = 0;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0;
        unsigned long long end = 0;
        if (std::sscanf(line, "%llx-%llx", &start, &end) == 2 && end > start)
            used += end - start;
        // Lines longer than the buffer continue on the next read.
        while (!std::strchr(line, '\n') && std::fgets(line, sizeof line, maps)) {
        }
    }
    std::fclose(maps);
    return used;
}

} // namespace host
