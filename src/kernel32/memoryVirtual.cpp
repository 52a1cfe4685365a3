#include "kernel32/memoryVirtual.h"

#include "common/logging.h"
#include "host/memory.h"

#include <map>
#include <mutex>

// A first, minimal manager: start-up takes the reservation over, and the
// runtime's internal blocks come from the top of the low 2 GB. The Windows
// VirtualAlloc family builds on the same region list.
namespace {

constexpr std::uint32_t kFirstUsable = 0x00400000;
constexpr std::uint32_t kLowLimit = 0x7FFF0000;
constexpr std::uint32_t kGranularity = 0x10000;
constexpr std::uint32_t kReserveStart = 0x00011000; // the ELF headers keep 0x10000

std::mutex sVirtualGuard;
std::map<std::uint32_t, std::uint32_t> sRegions; // address -> size

std::uint32_t RoundUp(std::uint32_t value, std::uint32_t step)
{
    return (value + step - 1) & ~(step - 1);
}

} // namespace

bool VirtualMemoryManager_Initialize()
{
    // The executable's reservation is writable zero-fill; make it no-access
    // and without backing store. The first 64 KB are never ours to map.
    if (!host::Memory::MapFixed(kReserveStart, 0x80000000u - kReserveStart, host::Memory::None)) {
        Qin_Log(QIN_LOG_ERROR, "Could not take over the low 2 GB reservation");
        return false;
    }
    return true;
}

void* VirtualMemory_AllocateInternal(SIZE_T size)
{
    if (size == 0 || size > kLowLimit - kFirstUsable)
        return nullptr;
    std::uint32_t length = RoundUp(size, kGranularity);
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    std::uint32_t candidate = kLowLimit - length;
    for (auto region = sRegions.rbegin(); region != sRegions.rend(); ++region) {
        if (region->first + region->second <= candidate)
            break;
        if (region->first < kFirstUsable + length)
            return nullptr;
        candidate = region->first - length;
    }
    if (candidate < kFirstUsable)
        return nullptr;
    if (!host::Memory::MapFixed(candidate, length, host::Memory::Read | host::Memory::Write))
        return nullptr;
    sRegions[candidate] = length;
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(candidate));
}

void VirtualMemory_FreeInternal(void* address)
{
    std::uint32_t base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    auto region = sRegions.find(base);
    if (region == sRegions.end())
        return;
    host::Memory::MapFixed(region->first, region->second, host::Memory::None);
    sRegions.erase(region);
}
