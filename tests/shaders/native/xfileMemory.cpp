// The .x reader's member memory on the build machine: each block in pages
// of its own below 2 GB (the member bytes hold 32-bit addresses of their
// strings, as in the runtime), ending right at a no-access page, so that a
// read past a block's end stops the test where it happens.
#include "d3dxof/xfileMemory.h"

#include <map>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Mapping {
    void* base;
    std::size_t length;
};

std::mutex sLock;
std::map<void*, Mapping> sBlocks;

} // namespace

void XFileTest_Prepare()
{
}

void* XFileMemory_Allocate(std::size_t bytes)
{
    if (bytes == 0 || bytes >= 0x80000000u)
        return nullptr;
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    std::size_t dataPages = (bytes + page - 1) / page;
    std::size_t length = (dataPages + 1) * page;
    void* base = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    if (mprotect(base, dataPages * page, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, length);
        return nullptr;
    }
    void* block = static_cast<char*>(base) + dataPages * page - bytes;
    std::lock_guard<std::mutex> guard(sLock);
    sBlocks[block] = Mapping{base, length};
    return block;
}

void XFileMemory_Free(void* block)
{
    if (!block)
        return;
    std::lock_guard<std::mutex> guard(sLock);
    auto found = sBlocks.find(block);
    if (found == sBlocks.end())
        return;
    munmap(found->second.base, found->second.length);
    sBlocks.erase(found);
}
