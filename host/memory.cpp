#include "host/memory.h"

#include <sys/mman.h>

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

} // namespace

bool Memory::MapFixed(std::uint32_t address, std::uint32_t size, int access)
{
    int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
    if (access == None)
        flags |= MAP_NORESERVE;
    void* wanted = reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
    return mmap(wanted, size, HostProtection(access), flags, -1, 0) == wanted;
}

bool Memory::Protect(std::uint32_t address, std::uint32_t size, int access)
{
    return mprotect(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), size, HostProtection(access)) == 0;
}

} // namespace host
