// The .x reader's member memory on the build machine: each block in pages
// of its own below 2 GB (the member bytes hold 32-bit addresses of their
// strings, as in the runtime), ending right at a no-access page, so that a
// read past a block's end stops the test where it happens.
//
// The hostile runs make and free millions of blocks: a freed mapping is
// kept for the next block of as many pages instead of going back to the
// system (two system calls and a fresh zeroed page for each block took a
// third of their time). While it waits it is poisoned for
// AddressSanitizer, and so is what lies in front of the block it holds
// next (to the sanitizer's 8 bytes), so that a read of a freed block or
// before a block is reported as well.
#include "d3dxof/xfileMemory.h"

#include <cstring>
#include <map>
#include <mutex>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

struct Mapping {
    void* base;
    std::size_t length;
};

// What freed mappings may hold in all, kept by their number of pages.
constexpr std::size_t kMostKeptBytes = std::size_t(64) << 20;

std::mutex sLock;
std::map<void*, Mapping> sBlocks;
std::map<std::size_t, std::vector<void*>> sKept;
std::size_t sKeptBytes = 0;

std::size_t PageSize()
{
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    return page;
}

// A mapping of `length` bytes whose last page allows no access, poisoned
// before that page; null when there is none.
void* TakeMapping(std::size_t length)
{
    {
        std::lock_guard<std::mutex> guard(sLock);
        auto kept = sKept.find(length);
        if (kept != sKept.end() && !kept->second.empty()) {
            void* base = kept->second.back();
            kept->second.pop_back();
            sKeptBytes -= length;
            return base;
        }
    }
    void* base = mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    std::size_t data = length - PageSize();
    if (mprotect(base, data, PROT_READ | PROT_WRITE) != 0) {
        munmap(base, length);
        return nullptr;
    }
    ASAN_POISON_MEMORY_REGION(base, data);
    return base;
}

} // namespace

void XFileTest_Prepare()
{
}

void* XFileMemory_Allocate(std::size_t bytes)
{
    if (bytes == 0 || bytes >= 0x80000000u)
        return nullptr;
    const std::size_t page = PageSize();
    std::size_t dataPages = (bytes + page - 1) / page;
    std::size_t length = (dataPages + 1) * page;
    void* base = TakeMapping(length);
    if (!base)
        return nullptr;
    void* block = static_cast<char*>(base) + dataPages * page - bytes;
    ASAN_UNPOISON_MEMORY_REGION(block, bytes);
    std::memset(block, 0, bytes);
    std::lock_guard<std::mutex> guard(sLock);
    sBlocks[block] = Mapping{base, length};
    return block;
}

void XFileMemory_Free(void* block)
{
    if (!block)
        return;
    Mapping mapping;
    {
        std::lock_guard<std::mutex> guard(sLock);
        auto found = sBlocks.find(block);
        if (found == sBlocks.end())
            return;
        mapping = found->second;
        sBlocks.erase(found);
        std::size_t data = mapping.length - PageSize();
        if (sKeptBytes + mapping.length <= kMostKeptBytes) {
            ASAN_POISON_MEMORY_REGION(mapping.base, data);
            sKept[mapping.length].push_back(mapping.base);
            sKeptBytes += mapping.length;
            return;
        }
        // Unpoisoned, as the system may hand these pages to anyone next.
        ASAN_UNPOISON_MEMORY_REGION(mapping.base, data);
    }
    munmap(mapping.base, mapping.length);
}
