/*
 * Manages the game's 32-bit address space as an address-sorted, doubly linked list of reserved
 * regions, each with one state byte per 4 KB page. VirtualAlloc, VirtualFree, VirtualProtect,
 * VirtualQuery, the view and image helpers and the accessibility probes are all built on that
 * list. Reservations are placed bottom-up or top-down in the low 2 GB, which start-up maps
 * inaccessible. Host address space above 2 GB is used only for a large-address-aware executable.
 * Commits and decommits reach the host one run of equal page states at a time, and the page
 * records, each region's CommittedPages and sCommittedBytes change together.
 * VirtualMemoryManager_Initialize lays out the start-up regions and moves the phase to 1, and
 * several entry points end the process when called before that.
 */
#include "kernel32/memory/memoryVirtual.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/memory.h"
#include "host/process.h"
#include "kernel32/memory/memoryInvariant.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

// MEMORY_INVARIANT evaluates the condition in every build, so host calls placed inside it, such as
// the releases below, always happen; a false result logs this file's tag and aborts.
#define VIRTUAL_INVARIANT(condition) MEMORY_INVARIANT("kernel32/memoryVirtual", condition)

// The whole low 2 GB is mapped inaccessible from start-up on, so reserving
// there is bookkeeping only; committing maps fresh pages over the
// reservation and decommitting maps inaccessible ones back, which discards
// the contents. The manager keeps every page's state itself: the host
// cannot report page protections reliably (not at all under user-mode
// emulation), and the region list is the one truth about the low 2 GB.
namespace {

// Page size and allocation granularity as GetSystemInfo reports them at the end of this file;
// every region size and page state here is in whole pages.
constexpr DWORD kPageSize = 0x1000;
constexpr DWORD kGranularity = 0x10000;
// Start-up takes over everything below kLowEnd, and no region may cross it (ValidateVirtualMemory
// checks this).
constexpr DWORD kLowEnd = 0x80000000;
// The last 128 KB below 2 GB are not the game's, as on Windows: every
// address handed out stays at or below the maximum application address
// that GetSystemInfo reports.
constexpr DWORD kUserEnd = 0x7FFE0000;
// ReserveRegion refuses any requested address at or above kHighEnd outright.
constexpr DWORD kHighEnd = 0xD0000000;
// RegionHolding searches from the front of the list below this address and from the back at or
// above it.
constexpr DWORD kSearchFromTheEnd = 0x40000000;
constexpr DWORD kMinimumApplicationAddress = 0x10000;
// GetSystemInfo reports this range. PagesAllow treats pages below the minimum as inaccessible, and
// VirtualQuery refuses addresses above the maximum that lie outside every game region.
constexpr DWORD kMaximumApplicationAddress = kUserEnd - 1;
// The executable's ELF headers live in the page at 0x10000; the runtime's
// reservation segment starts after it.
constexpr DWORD kElfHeaderPage = 0x10000;
// The start-up committed block spans 0x10000 to 0x110000, which is 256 pages, with the ELF header
// page first.
constexpr DWORD kCommittedSpecialStart = 0x10000;
constexpr DWORD kCommittedSpecialEnd = 0x110000;
// Bottom-up placement cannot land below this, because a start-up region fills the space from
// kCommittedSpecialEnd up to it.
constexpr DWORD kLowestPlacement = 0x400000;
// One past the last 32-bit address, kept 64-bit so end computations compare against it without
// wrapping.
constexpr std::uint64_t kAddressSpaceEnd = 0x100000000ull;

// Any bit from 0x800 upward makes a protection invalid. PAGE_GUARD, PAGE_NOCACHE and
// PAGE_WRITECOMBINE pass this check, but HostAccessOf only switches on the low byte, so they carry
// no access.
constexpr DWORD kInvalidProtectionBits = 0xFFFFF800;
constexpr DWORD kModifierBits = PAGE_GUARD | PAGE_NOCACHE | PAGE_WRITECOMBINE;

// A page's state: 0 when only reserved, else kCommitted with the host
// access of the page in the low bits.
constexpr BYTE kCommitted = 0x80;
// Masks the host access out of a page state, dropping kCommitted.
constexpr BYTE kAccessBits = 0x07;

// One reservation, [Address, Address + Size), with both values page multiples. The list holding
// regions is sorted by address and has no overlaps. PageStates has Size / kPageSize entries, and
// CommittedPages counts its non-zero ones. NewRegion allocates the record and its state array
// together, and FreeRecord frees them together.
struct ReservedRegion {
    ReservedRegion* Next;
    ReservedRegion* Prev;
    DWORD Address;
    DWORD Size;
    HANDLE MappingHandle;     // views only
    ULONGLONG MappingOffset;  // views: the file offset of Address
    DWORD Protection;         // as given at reservation (AllocationProtect)
    unsigned IsImage : 1;     // a PE image placed for the loader
    unsigned IsSpecial : 1;   // laid out at start-up, never the game's
    unsigned IsSharedView : 1;
    int HostFile;             // views: the file their pages map
    // Updated by CommitRegion and DecommitRegion alongside sCommittedBytes; ValidateVirtualMemory
    // recounts it from PageStates.
    DWORD CommittedPages;
    BYTE* PageStates;         // one per page
};

// Guards the list, every record in it and sCommittedBytes. The helpers in the region-list section
// assume the caller already holds it.
std::mutex sVirtualGuard;
// The two ends of the sorted list, both null when the list is empty. LinkAfter and Unlink retarget
// them whenever the first or last region changes.
ReservedRegion* FirstRegion = nullptr;
ReservedRegion* LastRegion = nullptr;
// 0 before start-up, 1 once the reservation is ours, 2 once the main
// executable's image is placed.
std::atomic<int> sMemoryInitializationPhase{0};
// Set through VirtualMemory_SetLargeAddressAware. While it is false, MayGoAbove2GB refuses every
// reservation above 2 GB.
std::atomic<bool> sLargeAddressAware{false};
// Describes the file mappings that views come from and counts their references. While it is null,
// every view request fails with ERROR_INVALID_HANDLE.
std::atomic<const FileMappingAccess*> sFileMappings{nullptr};
// Total bytes of committed pages across all regions, start-up block included;
// ValidateVirtualMemory recomputes it to cross-check.
std::uint64_t sCommittedBytes = 0;

DWORD AddressOf(LPCVOID pointer)
{
    // The game's memory lies in the 32-bit range, so only the pointer's low 32 bits are kept.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

LPVOID PointerTo(DWORD address)
{
    return reinterpret_cast<LPVOID>(static_cast<std::uintptr_t>(address));
}

std::uint64_t RoundUp(std::uint64_t value, DWORD step)
{
    // step must be a power of two. Working in 64 bits keeps rounding near 4 GB from wrapping:
    // RoundUp(0xFFFFF001, 0x1000) gives 0x100000000, which callers then compare against
    // kAddressSpaceEnd.
    return (value + step - 1) & ~static_cast<std::uint64_t>(step - 1);
}

DWORD RoundDown(DWORD value, DWORD step)
{
    return value & ~(step - 1);
}

std::uint64_t End(const ReservedRegion* region)
{
    // 64-bit, so a region ending exactly at 4 GB gives 0x100000000 rather than 0.
    return static_cast<std::uint64_t>(region->Address) + region->Size;
}

DWORD PageIndex(const ReservedRegion* region, DWORD address)
{
    // The address must lie inside the region; for example, 0x503000 in a region at 0x500000 is
    // page 3.
    return (address - region->Address) / kPageSize;
}

// The host access for a PAGE_* value, or -1 when the value names none.
int HostAccessOf(DWORD protection)
{
    if (protection & kInvalidProtectionBits)
        return -1;
    // Only the low byte selects the access, so modifier bits are ignored. A value with two base
    // bits set, such as PAGE_READONLY | PAGE_READWRITE, matches no case and gives -1.
    switch (protection & 0xFF) {
    case PAGE_NOACCESS: return host::Memory::None;
    case PAGE_READONLY: return host::Memory::Read;
    case PAGE_READWRITE: return host::Memory::Read | host::Memory::Write;
    case PAGE_WRITECOPY: return host::Memory::Write;
    case PAGE_EXECUTE: return host::Memory::Execute;
    case PAGE_EXECUTE_READ: return host::Memory::Read | host::Memory::Execute;
    case PAGE_EXECUTE_READWRITE: return host::Memory::Read | host::Memory::Write | host::Memory::Execute;
    case PAGE_EXECUTE_WRITECOPY: return host::Memory::Write | host::Memory::Execute;
    default: return -1;
    }
}

DWORD ProtectionOfHostAccess(int access)
{
    static const DWORD kProtections[8] = {
        PAGE_NOACCESS, PAGE_READONLY,     PAGE_WRITECOPY,         PAGE_READWRITE,
        PAGE_EXECUTE,  PAGE_EXECUTE_READ, PAGE_EXECUTE_WRITECOPY, PAGE_EXECUTE_READWRITE,
    };
    // kAccessBits masks off kCommitted, so a page state can be passed here as it is.
    return kProtections[access & kAccessBits];
}

bool IsCopyOnWrite(DWORD protection)
{
    // Modifier bits do not count; only the base protection decides.
    DWORD base = protection & 0xFF;
    return base == PAGE_WRITECOPY || base == PAGE_EXECUTE_WRITECOPY;
}

// VirtualAlloc and its kin before the main executable's image exists are
// a slip of the runtime's start-up order, not of the game: served all the
// same, and said once in the log.
void NoteCallBeforeImage(const char* function)
{
    int phase = sMemoryInitializationPhase.load();
    // Any call before VirtualMemoryManager_Initialize ends the process.
    VIRTUAL_INVARIANT(phase >= 1);
    static std::atomic<bool> sNoted{false};
    // The exchange lets only the first such call in the process log, whichever function makes it.
    if (phase == 1 && !sNoted.exchange(true))
        Qin_Log(QIN_LOG_WARNING, "%s called before the executable's image was placed", function);
}


// ---- the region list (callers hold sVirtualGuard) ----

ReservedRegion* NewRegion(DWORD address, DWORD size)
{
    // calloc leaves the links, mapping fields, flags, Protection and CommittedPages at zero, and
    // zeroed states mean every page starts out reserved only.
    auto* region = static_cast<ReservedRegion*>(std::calloc(1, sizeof(ReservedRegion)));
    BYTE* states = static_cast<BYTE*>(std::calloc(size / kPageSize, 1));
    if (!region || !states) {
        std::free(region);
        std::free(states);
        return nullptr;
    }
    region->Address = address;
    region->Size = size;
    region->PageStates = states;
    // -1 means no host file; MapFreshPages reads this field only when MappingHandle is set.
    region->HostFile = -1;
    return region;
}

// Links `region` right after `before` (at the front when null).
void LinkAfter(ReservedRegion* before, ReservedRegion* region)
{
    ReservedRegion* after = before ? before->Next : FirstRegion;
    // These checks keep the list sorted and free of overlaps: the new region must start at or
    // after before's end and end at or before the following region's start.
    VIRTUAL_INVARIANT(!before || End(before) <= region->Address);
    VIRTUAL_INVARIANT(!after || after->Address >= End(region));
    region->Prev = before;
    region->Next = after;
    (before ? before->Next : FirstRegion) = region;
    (after ? after->Prev : LastRegion) = region;
}

void LinkInOrder(ReservedRegion* region)
{
    // Walks back from the tail to the last region whose Address is not above the new one's, then
    // links after it.
    ReservedRegion* before = LastRegion;
    while (before && before->Address > region->Address)
        before = before->Prev;
    LinkAfter(before, region);
}

void Unlink(ReservedRegion* region)
{
    (region->Prev ? region->Prev->Next : FirstRegion) = region->Next;
    (region->Next ? region->Next->Prev : LastRegion) = region->Prev;
}

void FreeRecord(ReservedRegion* region)
{
    std::free(region->PageStates);
    std::free(region);
}

ReservedRegion* RegionHolding(DWORD address)
{
    // Game allocations cluster at the bottom, host memory at the end.
    if (address < kSearchFromTheEnd) {
        // Sorting lets the front search stop once regions start above the address. The unsigned
        // subtraction tests Address <= address < End in a single comparison.
        for (ReservedRegion* region = FirstRegion; region && region->Address <= address; region = region->Next)
            if (address - region->Address < region->Size)
                return region;
    } else {
        // The back search stops at the first region that ends at or below the address.
        for (ReservedRegion* region = LastRegion; region && End(region) > address; region = region->Prev)
            if (region->Address <= address)
                return region;
    }
    return nullptr;
}

// The region that holds [start, end) entirely.
ReservedRegion* RegionContaining(DWORD start, std::uint64_t end)
{
    ReservedRegion* region = RegionHolding(start);
    // Fails when the range runs past the end of the region that holds its start, even into an
    // adjacent region, so no operation ever spans two regions.
    return region && end <= End(region) ? region : nullptr;
}

DWORD CreateRegion(DWORD address, DWORD size, ReservedRegion* before, ReservedRegion** out)
{
    ReservedRegion* region = NewRegion(address, size);
    if (!region)
        return ERROR_NOT_ENOUGH_MEMORY;
    LinkAfter(before, region);
    *out = region;
    return ERROR_SUCCESS;
}

DWORD ReportCollision(DWORD address, DWORD size, const ReservedRegion* other)
{
    // A collision is logged as a warning and returned to the caller as ERROR_INVALID_ADDRESS.
    Qin_Log(QIN_LOG_WARNING,
            "Trying to reserve region at offset 0x%x, size 0x%x, colliding with region at address 0x%x, size 0x%x. "
            "Failed.",
            address, size, other->Address, other->Size);
    return ERROR_INVALID_ADDRESS;
}

bool PlaceBottomUp(DWORD size, bool alignTo64K, ReservedRegion** out)
{
    // First fit upward from 0: each region overlapping the candidate range pushes the candidate to
    // that region's end, rounded up to 64 KB when alignment is asked. After start-up, a
    // 0x20000-byte aligned request moves 0 to 0x10000, then 0x110000, then 0x400000, and stops
    // there if the next region starts at or above 0x420000. before ends as the region to link
    // after.
    std::uint64_t candidate = 0;
    ReservedRegion* before = nullptr;
    for (ReservedRegion* region = FirstRegion; region && region->Address < kLowEnd; region = region->Next) {
        if (candidate + size > kLowEnd)
            return false;
        if (region->Address >= candidate + size)
            break;
        candidate = std::max(candidate, alignTo64K ? RoundUp(End(region), kGranularity) : End(region));
        before = region;
    }
    // Also catches the case where every region below 2 GB was passed and the last gap is too
    // small.
    if (candidate + size > kLowEnd)
        return false;
    return CreateRegion(static_cast<DWORD>(candidate), size, before, out) == ERROR_SUCCESS;
}

bool PlaceTopDown(DWORD size, bool alignTo64K, ReservedRegion** out)
{
    DWORD step = alignTo64K ? kGranularity : kPageSize;
    // A size above 2 GB cannot fit, and this check also keeps kLowEnd - size from wrapping.
    if (size > kLowEnd)
        return false;
    // Highest fit: the candidate starts at the top and drops below each region that overlaps it.
    // With the start-up region at 0x7FFE0000, a 0x10000-byte aligned request moves from 0x7FFF0000
    // to 0x7FFD0000, and is placed there if the next lower region ends at or below 0x7FFD0000.
    DWORD candidate = RoundDown(kLowEnd - size, step);
    ReservedRegion* region = LastRegion;
    // Regions above 2 GB play no part in low placement.
    while (region && region->Address >= kLowEnd)
        region = region->Prev;
    for (; region; region = region->Prev) {
        if (End(region) <= candidate)
            break;
        // There is no room below this region, and subtracting size would wrap.
        if (region->Address < size)
            return false;
        candidate = RoundDown(region->Address - size, step);
    }
    // region is now the one ending at or below the candidate, or null at the bottom, and the new
    // region links after it.
    return CreateRegion(candidate, size, region, out) == ERROR_SUCCESS;
}

ReservedRegion* FirstOverlap(DWORD address, std::uint64_t end)
{
    // Only the first region that ends after address can overlap [address, end), because the list
    // is sorted; it overlaps when it starts before end.
    for (ReservedRegion* region = FirstRegion; region; region = region->Next)
        if (End(region) > address)
            return region->Address < end ? region : nullptr;
    return nullptr;
}

bool MayGoAbove2GB(bool mayGoHigh)
{
    return mayGoHigh && sLargeAddressAware.load();
}

DWORD HostFailure(host::Memory::Failure failure)
{
    // Any host failure other than running out of memory becomes a bad-parameter error.
    return failure == host::Memory::Failure::OutOfMemory ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER;
}

// Records host address space as a region; gives it back when the record
// cannot be made.
DWORD AdoptHostRange(DWORD address, DWORD size, ReservedRegion** out)
{
    ReservedRegion* region = NewRegion(address, size);
    if (!region) {
        host::Memory::Release(address, size);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // Host ranges can lie anywhere above 2 GB, so the region is linked by its address rather than
    // after a known neighbour.
    LinkInOrder(region);
    *out = region;
    return ERROR_SUCCESS;
}

// Address space above 2 GB at exactly `address`: asked of the host with a
// hint, since a fixed mapping there would replace the host's own.
DWORD ReserveAbove2GBAt(DWORD address, DWORD size, bool mayGoHigh, ReservedRegion** out)
{
    if (!MayGoAbove2GB(mayGoHigh))
        return ERROR_INVALID_PARAMETER;
    std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    if (end > kAddressSpaceEnd)
        return ERROR_INVALID_ADDRESS;
    if (ReservedRegion* other = FirstOverlap(address, end))
        return ReportCollision(address, size, other);
    host::Memory::Failure failure;
    DWORD base = host::Memory::ReserveAnywhere(address, size, &failure);
    if (!base)
        return HostFailure(failure);
    // A range the host placed anywhere else is given back, and the request fails with
    // ERROR_INVALID_ADDRESS.
    if (base != address) {
        host::Memory::Release(base, size);
        return ERROR_INVALID_ADDRESS;
    }
    return AdoptHostRange(address, size, out);
}

// Anywhere above 2 GB, once the low 2 GB have no room.
DWORD ReserveAbove2GB(DWORD size, bool alignTo64K, bool mayGoHigh, ReservedRegion** out)
{
    if (!MayGoAbove2GB(mayGoHigh))
        return ERROR_NOT_ENOUGH_MEMORY;
    // Over-reserves by 64 KB less a page so that a 64 KB-aligned start fits, then gives back the
    // slack at both ends. With size 0x3000 and a host base of 0x90001000, total is 0x12000, start
    // is 0x90010000 and end is 0x90013000. The head 0x90001000-0x90010000 is released, and no tail
    // remains because end equals base + total.
    std::uint64_t total = static_cast<std::uint64_t>(size) + (alignTo64K ? kGranularity - kPageSize : 0);
    if (total >= kAddressSpaceEnd)
        return ERROR_NOT_ENOUGH_MEMORY;
    host::Memory::Failure failure;
    DWORD base = host::Memory::ReserveAnywhere(0, static_cast<DWORD>(total), &failure);
    if (!base)
        return HostFailure(failure);
    DWORD start = alignTo64K ? static_cast<DWORD>(RoundUp(base, kGranularity)) : base;
    std::uint64_t end = static_cast<std::uint64_t>(start) + size;
    if (start > base)
        VIRTUAL_INVARIANT(host::Memory::Release(base, start - base));
    if (end < base + total)
        VIRTUAL_INVARIANT(host::Memory::Release(static_cast<DWORD>(end), static_cast<DWORD>(base + total - end)));
    return AdoptHostRange(start, size, out);
}

// A new region of `size` bytes (page-aligned): at `address`, or when that
// is 0 wherever it fits in the low 2 GB, above them only for a
// large-address-aware executable and when `mayGoHigh`. Returns the error.
DWORD ReserveRegion(DWORD address, DWORD size, bool topDown, bool alignTo64K, bool mayGoHigh,
                    ReservedRegion** out)
{
    // Explicit addresses from kHighEnd up are refused, and those from 2 GB up go to the host.
    // Below 2 GB they are checked against the list only, because that whole range is already
    // mapped.
    if (address >= kHighEnd)
        return ERROR_INVALID_PARAMETER;
    if (address >= kLowEnd)
        return ReserveAbove2GBAt(address, size, mayGoHigh, out);
    if (address != 0) {
        std::uint64_t end = static_cast<std::uint64_t>(address) + size;
        if (end > kLowEnd)
            return ERROR_INVALID_ADDRESS;
        ReservedRegion* before = nullptr;
        ReservedRegion* next = FirstRegion;
        // Stops at the first region ending after the address; the request collides with it when
        // that region starts before the request's end.
        while (next && End(next) <= address) {
            before = next;
            next = next->Next;
        }
        if (next && next->Address < end)
            return ReportCollision(address, size, next);
        return CreateRegion(address, size, before, out);
    }
    if (topDown ? PlaceTopDown(size, alignTo64K, out) : PlaceBottomUp(size, alignTo64K, out))
        return ERROR_SUCCESS;
    // When the low 2 GB have no room, host space above 2 GB is tried, and that fails with
    // ERROR_NOT_ENOUGH_MEMORY unless the caller and the executable both allow it.
    return ReserveAbove2GB(size, alignTo64K, mayGoHigh, out);
}

bool MapFreshPages(const ReservedRegion* region, DWORD address, DWORD size, int access)
{
    // Ordinary regions get anonymous pages. View pages come from the file at MappingOffset plus
    // their distance from the region's base, shared or private as the region records.
    if (!region->MappingHandle)
        return host::Memory::MapFixed(address, size, access);
    return host::Memory::MapFileFixed(address, size, access, region->HostFile,
                                      region->MappingOffset + (address - region->Address), region->IsSharedView);
}

// Calls `apply(first page, page count, state)` for each run of pages of
// equal state in [address, address + size).
template <typename Apply>
bool ForEachRun(ReservedRegion* region, DWORD address, DWORD size, Apply apply)
{
    // address and size must be page-aligned and inside the region. Runs are maximal: with pages
    // 0-2 committed read-write and pages 3-4 reserved, apply is called twice, with (0, 3, that
    // state) and (3, 2, 0). A false from apply stops the walk and leaves the runs already handled
    // as they are.
    DWORD page = PageIndex(region, address);
    DWORD end = page + size / kPageSize;
    while (page < end) {
        BYTE state = region->PageStates[page];
        DWORD run = page + 1;
        while (run < end && region->PageStates[run] == state)
            ++run;
        if (!apply(page, run - page, state))
            return false;
        page = run;
    }
    return true;
}

DWORD RunAddress(const ReservedRegion* region, DWORD page)
{
    return region->Address + page * kPageSize;
}

// Commits [address, address + size) with `access`: pages not yet committed
// are mapped fresh, committed ones keep their contents and take the new
// access. The host is called once per run of pages that changes.
bool CommitRegion(ReservedRegion* region, DWORD address, DWORD size, int access)
{
    // A committed page's state is kCommitted plus its access, so a run already in the wanted state
    // needs no host call. Reserved runs are mapped fresh and counted, and committed runs with
    // another access are only reprotected, which keeps their contents.
    BYTE wanted = static_cast<BYTE>(kCommitted | access);
    return ForEachRun(region, address, size, [&](DWORD page, DWORD count, BYTE state) {
        DWORD runAddress = RunAddress(region, page);
        if (state == 0) {
            if (!MapFreshPages(region, runAddress, count * kPageSize, access))
                return false;
            region->CommittedPages += count;
            sCommittedBytes += static_cast<std::uint64_t>(count) * kPageSize;
        } else if (state != wanted) {
            if (!host::Memory::Protect(runAddress, count * kPageSize, access))
                return false;
        }
        // Records a run only after the host accepted it, so a refused run keeps its old state
        // while runs handled before it keep their new one.
        std::memset(region->PageStates + page, wanted, count);
        return true;
    });
}

// Returns committed pages of the range to the inaccessible reservation,
// discarding their contents.
bool DecommitRegion(ReservedRegion* region, DWORD address, DWORD size)
{
    return ForEachRun(region, address, size, [&](DWORD page, DWORD count, BYTE state) {
        if (state == 0)
            return true;
        // Reserved runs need nothing. A committed run leaves the region's count and the total only
        // once the host has accepted the remap.
        if (!host::Memory::MapFixed(RunAddress(region, page), count * kPageSize, host::Memory::None))
            return false;
        region->CommittedPages -= count;
        sCommittedBytes -= static_cast<std::uint64_t>(count) * kPageSize;
        std::memset(region->PageStates + page, 0, count);
        return true;
    });
}

bool DeleteReservedRegion(ReservedRegion* region)
{
    // Above 2 GB the host range itself goes back, so its committed pages leave the total without a
    // remap. Below 2 GB the pages are decommitted and the space stays mapped inaccessible, as
    // start-up left it. A refused decommit keeps the region in the list.
    if (region->Address >= kLowEnd) {
        VIRTUAL_INVARIANT(host::Memory::Release(region->Address, region->Size));
        sCommittedBytes -= static_cast<std::uint64_t>(region->CommittedPages) * kPageSize;
    } else if (!DecommitRegion(region, region->Address, region->Size)) {
        return false;
    }
    Unlink(region);
    FreeRecord(region);
    return true;
}

// Reserves (and commits whole, with `access`) a region for the runtime's
// own purposes. Returns the error.
DWORD ReserveAndCommit(DWORD size, bool topDown, bool alignTo64K, bool mayGoHigh, DWORD protection, int access,
                       ReservedRegion** out)
{
    // The place is always chosen here (address 0). A refused commit removes the fresh region
    // again, so no half-built reservation remains.
    DWORD error = ReserveRegion(0, size, topDown, alignTo64K, mayGoHigh, out);
    if (error != ERROR_SUCCESS)
        return error;
    (*out)->Protection = protection;
    if (!CommitRegion(*out, (*out)->Address, size, access)) {
        DeleteReservedRegion(*out);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return ERROR_SUCCESS;
}

// Page-aligned size of a request, or 0 when it is 0 or its rounding
// leaves the address space.
DWORD PageAlignedSize(SIZE_T size)
{
    // For example, 1 gives 0x1000, while 0xFFFFF001 rounds to 0x100000000, which is out of range
    // and gives 0.
    std::uint64_t rounded = RoundUp(size, kPageSize);
    return rounded < kAddressSpaceEnd ? static_cast<DWORD>(rounded) : 0;
}

void AddSpecialRegion(DWORD address, DWORD size, DWORD protection)
{
    ReservedRegion* region = NewRegion(address, size);
    // Start-up cannot go on without these records, so a failed allocation ends the process.
    VIRTUAL_INVARIANT(region);
    region->IsSpecial = 1;
    region->Protection = protection;
    LinkInOrder(region);
}

// ---- diagnostics ----

std::string ProtectionNames(DWORD protection)
{
    // Bit n of the protection names kNames[n]: the eight base protections take bits 0-7, then
    // PAGE_GUARD, PAGE_NOCACHE and PAGE_WRITECOMBINE take bits 8-10. PAGE_READWRITE | PAGE_GUARD
    // prints "PAGE_READWRITE|PAGE_GUARD", and 0 prints "0".
    static const char* const kNames[] = {
        "PAGE_NOACCESS",          "PAGE_READONLY", "PAGE_READWRITE", "PAGE_WRITECOPY",    "PAGE_EXECUTE",
        "PAGE_EXECUTE_READ",      "PAGE_EXECUTE_READWRITE",          "PAGE_EXECUTE_WRITECOPY",
        "PAGE_GUARD",             "PAGE_NOCACHE",  "PAGE_WRITECOMBINE",
    };
    std::string names;
    for (unsigned bit = 0; bit < std::size(kNames); ++bit) {
        if (protection & (1u << bit)) {
            if (!names.empty())
                names += "|";
            names += kNames[bit];
        }
    }
    return names.empty() ? "0" : names;
}

void Console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Console(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts off any text longer than 511 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    host::Process::Console(text);
}

DWORD CommittedPrefix(const ReservedRegion* region)
{
    // Counts the committed pages from the region's base up to the first reserved page.
    DWORD pages = region->Size / kPageSize;
    DWORD prefix = 0;
    while (prefix < pages && region->PageStates[prefix] != 0)
        ++prefix;
    return prefix;
}

void LogRegion(const ReservedRegion* region)
{
    char kind[80];
    if (region->IsImage)
        std::snprintf(kind, sizeof kind, ",IMAGE");
    else if (region->IsSpecial)
        std::snprintf(kind, sizeof kind, ",SPECIAL");
    else if (region->MappingHandle)
        std::snprintf(kind, sizeof kind, ",MAPPED (handle %u, offset %u)", AddressOf(region->MappingHandle),
                      static_cast<unsigned>(region->MappingOffset));
    else
        std::snprintf(kind, sizeof kind, ",MEMORY");
    DWORD pages = region->Size / kPageSize;
    DWORD prefix = CommittedPrefix(region);
    // When every committed page lies in that leading block, including when there are none, one
    // summary line says it all and the per-range listing is skipped. For example, 10 pages with
    // pages 0-3 committed print "first 4 of 10", while pages 0-1 and 5 committed print "3 of 10"
    // followed by two ranges.
    bool isPrefix = prefix == region->CommittedPages;
    char commit[80];
    if (region->CommittedPages == 0)
        std::snprintf(commit, sizeof commit, ", only reserved");
    else if (region->CommittedPages == pages)
        std::snprintf(commit, sizeof commit, ", all committed");
    else if (isPrefix)
        std::snprintf(commit, sizeof commit, ", first %u of %u pgs cmted (%u bytes)", prefix, pages,
                      prefix * kPageSize);
    else
        std::snprintf(commit, sizeof commit, ", %u of %u pgs cmted", region->CommittedPages, pages);
    Console("(0x%08x-0x%08x)(%u bytes)%s, init prot: %s%s", region->Address, region->Address + region->Size - 1,
            region->Size, kind, ProtectionNames(region->Protection).c_str(), commit);
    if (isPrefix)
        return;
    // Runs are split only by committed versus reserved, so neighbouring pages with different
    // access share one line.
    for (DWORD page = 0; page < pages;) {
        DWORD run = page;
        while (run < pages && (region->PageStates[run] != 0) == (region->PageStates[page] != 0))
            ++run;
        if (region->PageStates[page] != 0)
            Console("\tcommitted page range: 0x%08x - 0x%08x (%u bytes)", RunAddress(region, page),
                    RunAddress(region, run) - 1, (run - page) * kPageSize);
        page = run;
    }
}

} // namespace

bool VirtualMemoryManager_Initialize()
{
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    // Once start-up has succeeded, a second call returns true without touching memory.
    if (sMemoryInitializationPhase.load() >= 1)
        return true;
    // The executable's reservation segment is writable zero-fill. The page
    // of ELF headers stays as the host loaded it; the rest of the special
    // committed block is mapped around it, and everything above becomes an
    // inaccessible reservation without backing store.
    constexpr DWORD kSegmentStart = kElfHeaderPage + kPageSize;
    // kSegmentStart skips the ELF header page at 0x10000. The first map covers 0x11000-0x110000
    // read-write-execute, and the second makes 0x110000 up to 2 GB inaccessible.
    if (!host::Memory::MapFixed(kSegmentStart, kCommittedSpecialEnd - kSegmentStart,
                                host::Memory::Read | host::Memory::Write | host::Memory::Execute) ||
        !host::Memory::MapFixed(kCommittedSpecialEnd, kLowEnd - kCommittedSpecialEnd, host::Memory::None)) {
        Qin_Log(QIN_LOG_ERROR, "Could not take over the low 2 GB reservation");
        return false;
    }
    // The first 64 KB are never mapped, so that null pointers fault.
    AddSpecialRegion(0, kCommittedSpecialStart, PAGE_NOACCESS);
    AddSpecialRegion(kCommittedSpecialStart, kCommittedSpecialEnd - kCommittedSpecialStart, PAGE_EXECUTE_READWRITE);
    // Keeps every placement off the addresses below the usual image base.
    AddSpecialRegion(kCommittedSpecialEnd, kLowestPlacement - kCommittedSpecialEnd, PAGE_NOACCESS);
    // Keeps every placement below kUserEnd, top-down placement included.
    AddSpecialRegion(kUserEnd, kLowEnd - kUserEnd, PAGE_NOACCESS);

    // Records the 256 pages of 0x10000-0x110000 as committed read-write-execute, except the header
    // page, which is recorded read-write. Their bytes start the committed total.
    ReservedRegion* committed = RegionHolding(kCommittedSpecialStart);
    DWORD pages = committed->Size / kPageSize;
    std::memset(committed->PageStates, kCommitted | host::Memory::Read | host::Memory::Write | host::Memory::Execute,
                pages);
    committed->PageStates[0] = kCommitted | host::Memory::Read | host::Memory::Write;
    committed->CommittedPages = pages;
    sCommittedBytes += committed->Size;
    // Phase 1 lets the allocation entry points run; placing an image at a given base moves it to
    // 2.
    sMemoryInitializationPhase = 1;
    return true;
}

void* VirtualMemory_AllocateInternal(SIZE_T size)
{
    VIRTUAL_INVARIANT(sMemoryInitializationPhase.load() >= 1);
    DWORD length = PageAlignedSize(size);
    if (length == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region;
    // Runtime memory is placed top-down, 64 KB aligned, never above 2 GB, and committed
    // read-write. Size 0 or a failed reservation returns null without setting a last error.
    if (ReserveAndCommit(length, true, true, false, PAGE_READWRITE, host::Memory::Read | host::Memory::Write,
                         &region) != ERROR_SUCCESS)
        return nullptr;
    return PointerTo(region->Address);
}

void VirtualMemory_FreeInternal(void* address)
{
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region = RegionHolding(AddressOf(address));
    // Only a region's base address frees it, and start-up and image regions are never freed; any
    // other address is ignored without notice.
    if (region && region->Address == AddressOf(address) && !region->IsSpecial && !region->IsImage)
        DeleteReservedRegion(region);
}

void VirtualMemory_SetLargeAddressAware(bool aware)
{
    // Read by each later placement; regions already placed stay where they are.
    sLargeAddressAware = aware;
}

DWORD PrepareImageRegion(DWORD address, DWORD size)
{
    VIRTUAL_INVARIANT(sMemoryInitializationPhase.load() >= 1);
    // The executable comes first, at its preferred base. A DLL placed
    // before it (a tool loading a module on its own) goes top-down, so the
    // usual executable bases stay free.
    bool beforeExecutable = sMemoryInitializationPhase.load() == 1;
    if (!address && beforeExecutable)
        Qin_Log(QIN_LOG_DEBUG, "Placing a DLL image before the executable's");
    // The base comes from the executable's headers: a bad one is refused,
    // and the loader reports the image as invalid.
    if (RoundDown(address, kGranularity) != address)
        return Qin_Fail(DWORD{0}, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR,
                        "Image base 0x%08x is not on a 64 KB boundary", address);
    DWORD length = PageAlignedSize(size);
    if (length == 0)
        return Qin_Fail(DWORD{0}, ERROR_INVALID_PARAMETER, QIN_LOG_ERROR, "An image of %u bytes has no pages", size);
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region;
    // An image with no base is placed top-down before the executable is placed and bottom-up after
    // it. Images are 64 KB aligned and may go above 2 GB when the executable is
    // large-address-aware.
    DWORD error = ReserveRegion(address, length, !address && beforeExecutable, true, true, &region);
    if (error != ERROR_SUCCESS)
        return Qin_Fail(DWORD{0}, error, QIN_LOG_ERROR, "No room for an image of %u bytes at 0x%08x", length, address);
    region->IsImage = 1;
    region->Protection = PAGE_EXECUTE_READWRITE;
    VIRTUAL_INVARIANT(region->Address == RoundDown(region->Address, kGranularity));
    if (!CommitRegion(region, region->Address, length,
                      host::Memory::Read | host::Memory::Write | host::Memory::Execute)) {
        DeleteReservedRegion(region);
        return Qin_Fail(DWORD{0}, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                        "The host refused the memory of an image of %u bytes", length);
    }
    // Only an image placed at a given base ends phase 1; one placed anywhere leaves the phase as
    // it was. 0 cannot be a placement, because the null-pointer region holds address 0, so 0
    // signals failure.
    if (address)
        sMemoryInitializationPhase = 2;
    return region->Address;
}

void VirtualMemory_SetFileMappingAccess(const FileMappingAccess* access)
{
    sFileMappings = access;
}

DWORD ReserveRegionForViewOfFile(LPVOID address, SIZE_T size, DWORD desiredAccess, HANDLE mapping, DWORD offsetLow,
                                 DWORD offsetHigh)
{
    // The value returned on every failure; an address with all bits set cannot start a
    // page-aligned view.
    constexpr DWORD kFailed = 0xFFFFFFFF;
    NoteCallBeforeImage("MapViewOfFile");
    DWORD start = AddressOf(address);
    // A view must start on a 64 KB boundary, and 0 asks for any place.
    if (RoundDown(start, kGranularity) != start) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    const FileMappingAccess* mappings = sFileMappings.load();
    FileMappingDescription description;
    if (!mapping || !mappings || !mappings->Describe(mapping, &description)) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return kFailed;
    }
    // The view's pages take the mapping's protection, not desiredAccess.
    DWORD protection = description.PageProtection & 0xFFF;
    int access = HostAccessOf(protection);
    DWORD length = PageAlignedSize(size);
    ULONGLONG offset = (static_cast<ULONGLONG>(offsetHigh) << 32) | offsetLow;
    // The file offset must be page-aligned, because each page is mapped at MappingOffset plus its
    // distance from the base.
    if (access < 0 || length == 0 || offset % kPageSize != 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return kFailed;
    }
    {
        std::lock_guard<std::mutex> guard(sVirtualGuard);
        ReservedRegion* region;
        // Views are 64 KB aligned, placed bottom-up when start is 0, and may go above 2 GB.
        DWORD error = ReserveRegion(start, length, false, true, true, &region);
        if (error != ERROR_SUCCESS) {
            Qin_SetLastError(error);
            return kFailed;
        }
        region->MappingHandle = mapping;
        region->MappingOffset = offset;
        region->HostFile = description.HostFile;
        region->Protection = protection;
        // Writes through a view reach the file unless the view or its
        // mapping asked for private copies.
        region->IsSharedView = desiredAccess != FILE_MAP_COPY && !IsCopyOnWrite(protection);
        // A SEC_COMMIT mapping has the whole view committed at once. Any other view stays reserved
        // until VirtualAlloc commits it, and a refused commit fails as ERROR_ACCESS_DENIED.
        if ((description.SectionFlags & SEC_COMMIT) && !CommitRegion(region, region->Address, length, access)) {
            DeleteReservedRegion(region);
            Qin_SetLastError(ERROR_ACCESS_DENIED);
            return kFailed;
        }
        start = region->Address;
    }
    // Each view holds one reference on its mapping, taken once the guard is released;
    // DeleteRegionWithViewOfFile drops it.
    mappings->AddReference(mapping);
    return start;
}

BOOL DeleteRegionWithViewOfFile(LPCVOID address)
{
    HANDLE mapping;
    {
        std::lock_guard<std::mutex> guard(sVirtualGuard);
        // Any address inside a view identifies it, not only the view's base.
        ReservedRegion* region = RegionHolding(RoundDown(AddressOf(address), kPageSize));
        if (!region || !region->MappingHandle || region->IsImage || region->IsSpecial)
            return 0;
        mapping = region->MappingHandle;
        if (!DeleteReservedRegion(region))
            return 0;
    }
    // Dropped outside the guard: the last reference closes the mapping.
    if (const FileMappingAccess* mappings = sFileMappings.load())
        mappings->DropReference(mapping);
    return 1;
}

ViewFlush VirtualMemory_FlushView(LPCVOID address, SIZE_T size)
{
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    DWORD start = RoundDown(AddressOf(address), kPageSize);
    ReservedRegion* region = RegionHolding(start);
    if (!region || !region->MappingHandle || region->IsImage || region->IsSpecial)
        return ViewFlush::ViewMissing;
    // Private copies never reach the file, so there is nothing to write.
    if (!region->IsSharedView)
        return ViewFlush::Private;
    std::uint64_t regionEnd = static_cast<std::uint64_t>(region->Address) + region->Size;
    // Size 0 flushes up to the view's end; otherwise the end is clipped to the view and rounded up
    // to a page. Flushing 0x10 bytes at 0x500FF8 of a view at 0x500000 syncs 0x500000-0x502000.
    std::uint64_t end = size ? std::min<std::uint64_t>(regionEnd, AddressOf(address) + std::uint64_t(size)) : regionEnd;
    end = (end + kPageSize - 1) / kPageSize * kPageSize;
    return host::Memory::SyncToFile(start, DWORD(end - start)) ? ViewFlush::Done : ViewFlush::Failed;
}

LPVOID Qin_Internal_VirtualReserveAndCommitUnprotectedAlignedToPage(SIZE_T size)
{
    NoteCallBeforeImage("Qin_Internal_VirtualReserveAndCommitUnprotectedAlignedToPage");
    DWORD length = PageAlignedSize(size);
    if (length == 0)
        return nullptr;
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region;
    // Placed bottom-up on page alignment rather than 64 KB, allowed above 2 GB, and committed
    // read-write-execute.
    if (ReserveAndCommit(length, false, false, true, PAGE_EXECUTE_READWRITE,
                         host::Memory::Read | host::Memory::Write | host::Memory::Execute,
                         &region) != ERROR_SUCCESS)
        return nullptr;
    return PointerTo(region->Address);
}

LPVOID VirtualMemory_ReserveLow(SIZE_T size, DWORD protection)
{
    NoteCallBeforeImage("VirtualAlloc");
    DWORD length = PageAlignedSize(size);
    if (length == 0) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region;
    // Reserves only: 64 KB aligned, bottom-up and never above 2 GB. The protection is kept as
    // AllocationProtect while every page stays uncommitted.
    DWORD error = ReserveRegion(0, length, false, true, false, &region);
    if (error != ERROR_SUCCESS) {
        Qin_SetLastError(error);
        return nullptr;
    }
    region->Protection = protection;
    return PointerTo(region->Address);
}

std::uint64_t VirtualMemory_CommittedBytes()
{
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    return sCommittedBytes;
}

DWORD VirtualMemory_FreeLowBytes()
{
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    std::uint64_t free = 0;
    std::uint64_t previousEnd = 0;
    // Sums every gap below 2 GB, however small, plus the gap up to 2 GB. After start-up, the
    // special regions keep the first 4 MB and the top 128 KB out of the sum.
    for (ReservedRegion* region = FirstRegion; region && region->Address < kLowEnd; region = region->Next) {
        free += region->Address - previousEnd;
        previousEnd = End(region);
    }
    if (previousEnd < kLowEnd)
        free += kLowEnd - previousEnd;
    return static_cast<DWORD>(free);
}

void LogAllRegions()
{
    std::uint64_t smallGaps = 0, smallBytes = 0, largeGaps = 0, largeBytes = 0;
    Console("==== REGION DUMP START ========");
    std::uint64_t previousEnd = 0;
    for (ReservedRegion* region = FirstRegion; region; region = region->Next) {
        // Each gap is printed before the region above it and tallied as small when it is under 64
        // KB.
        if (region->Address > previousEnd) {
            std::uint64_t gap = region->Address - previousEnd;
            Console("(0x%08lx-0x%08lx)(%lu bytes),FREE", static_cast<unsigned long>(previousEnd),
                    static_cast<unsigned long>(region->Address - 1), static_cast<unsigned long>(gap));
            (gap < kGranularity ? smallGaps : largeGaps) += 1;
            (gap < kGranularity ? smallBytes : largeBytes) += gap;
        }
        LogRegion(region);
        previousEnd = End(region);
    }
    if (smallGaps)
        Console("Free areas of less than allocation granularity size each: %lu (summary size: %lu bytes)",
                static_cast<unsigned long>(smallGaps), static_cast<unsigned long>(smallBytes));
    if (largeGaps)
        Console("Free areas of more than allocation granularity size each: %lu (summary size: %lu bytes)",
                static_cast<unsigned long>(largeGaps), static_cast<unsigned long>(largeBytes));
    Console("==== REGION DUMP END ========");
}

unsigned ValidateVirtualMemory()
{
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    // Returns how many breaches were found and prints each one; nothing is repaired.
    unsigned faults = 0;
    auto fault = [&](const char* text, DWORD address) {
        Console(text, address);
        ++faults;
    };
    std::uint64_t committed = 0;
    ReservedRegion* previous = nullptr;
    for (ReservedRegion* region = FirstRegion; region; previous = region, region = region->Next) {
        // Each region is checked for its back link, page alignment, order, not crossing 2 GB,
        // known page states and its committed count. After the loop, the list's tail and the
        // global total are checked.
        if (region->Prev != previous)
            fault("REGION 0x%08x HAS A WRONG LINK TO THE REGION BEFORE IT!", region->Address);
        if (region->Size == 0 || region->Size % kPageSize || region->Address % kPageSize)
            fault("REGION 0x%08x IS NOT A WHOLE NUMBER OF PAGES!", region->Address);
        if (previous && End(previous) > region->Address)
            fault("REGION 0x%08x OVERLAPS THE REGION BEFORE IT!", region->Address);
        // A region wholly below 2 GB passes both tests and one wholly above passes neither, so a
        // mismatch means the region spans 2 GB.
        if ((region->Address < kLowEnd) != (End(region) <= kLowEnd))
            fault("REGION 0x%08x CROSSES 2 GB!", region->Address);
        DWORD pages = 0;
        for (DWORD page = 0; page < region->Size / kPageSize; ++page) {
            BYTE state = region->PageStates[page];
            // A committed state may hold only kCommitted and the access bits.
            if (state != 0 && (state & ~(kCommitted | kAccessBits)))
                fault("REGION 0x%08x HAS A PAGE IN AN UNKNOWN STATE!", region->Address);
            pages += state != 0;
        }
        if (pages != region->CommittedPages)
            fault("REGION 0x%08x MISCOUNTS ITS COMMITTED PAGES!", region->Address);
        committed += static_cast<std::uint64_t>(pages) * kPageSize;
    }
    if (previous != LastRegion)
        fault("LAST REGION 0x%08x IS NOT THE END OF THE LIST!", LastRegion ? LastRegion->Address : 0);
    if (committed != sCommittedBytes)
        fault("COMMITTED TOTAL DIFFERS FROM THE REGIONS' PAGES (0x%08x)!", static_cast<DWORD>(committed));
    return faults;
}

LPVOID WINAPI Qin_VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect)
{
    NoteCallBeforeImage("VirtualAlloc");
    // Write watching is not tracked: the flag is only logged, and the allocation goes on as usual.
    if (flAllocationType & MEM_WRITE_WATCH)
        Qin_Log(QIN_LOG_WARNING, "VirtualAlloc with MEM_WRITE_WATCH!");
    DWORD address = AddressOf(lpAddress);
    if (dwSize == 0 || flProtect & kInvalidProtectionBits) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (flAllocationType & MEM_RESET) {
        // MEM_RESET must come alone and name whole pages inside one region that is not a start-up
        // region. The host may drop the contents, while the records keep the pages committed.
        if (flAllocationType != MEM_RESET) {
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        std::uint64_t end = static_cast<std::uint64_t>(address) + dwSize;
        std::lock_guard<std::mutex> guard(sVirtualGuard);
        ReservedRegion* region = RegionContaining(address, end);
        if (address % kPageSize || dwSize % kPageSize || !region || region->IsSpecial) {
            Qin_SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        host::Memory::Discard(address, dwSize);
        return lpAddress;
    }
    // Address 0 always means a new reservation, even when only MEM_COMMIT is given.
    bool reserve = (flAllocationType & MEM_RESERVE) || address == 0;
    bool commit = flAllocationType & MEM_COMMIT;
    int access = HostAccessOf(flProtect);
    if (!(flAllocationType & (MEM_RESERVE | MEM_COMMIT)) || access < 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The page-rounded end of the request, which must stay below 4 GB.
    std::uint64_t end = RoundUp(static_cast<std::uint64_t>(address) + dwSize, kPageSize);
    if (end >= kAddressSpaceEnd) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (commit && (flProtect & PAGE_GUARD))
        Qin_Log(QIN_LOG_WARNING, "Warning: VirtualAlloc() with PAGE_GUARD protection flag. Handle it.");

    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region = nullptr;
    DWORD start = RoundDown(address, kPageSize);
    if (reserve) {
        // A reservation starts on the 64 KB boundary at or below the address and runs to the
        // rounded end. For example, 0x500123 with size 0x2000 reserves 0x500000-0x503000 and
        // returns 0x500000.
        start = RoundDown(address, kGranularity);
        // An address in the first 64 KB is a place, not "anywhere": the
        // null-pointer block is there.
        if (address != 0 && start == 0) {
            Qin_SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        // MEM_TOP_DOWN matters only when the address is 0. The region is 64 KB aligned and may go
        // above 2 GB.
        DWORD error = ReserveRegion(start, static_cast<DWORD>(end - start), flAllocationType & MEM_TOP_DOWN, true,
                                    true, &region);
        if (error != ERROR_SUCCESS) {
            Qin_SetLastError(error);
            return nullptr;
        }
        region->Protection = flProtect;
        start = region->Address;
        end = End(region);
    }
    if (commit) {
        // A commit without a reservation needs the page range to lie inside one existing region,
        // and image and start-up regions cannot be committed here.
        if (!region)
            region = RegionContaining(start, end);
        if (!region || region->IsImage || region->IsSpecial) {
            Qin_SetLastError(ERROR_INVALID_ADDRESS);
            return nullptr;
        }
        if (!CommitRegion(region, start, static_cast<DWORD>(end - start), access)) {
            // A failed commit in a view reports ERROR_ACCESS_DENIED, and anywhere else
            // ERROR_NOT_ENOUGH_MEMORY. A region reserved by this same call is removed again, while
            // runs already committed in an existing region stay committed.
            Qin_SetLastError(region->MappingHandle ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
            if (reserve)
                DeleteReservedRegion(region);
            return nullptr;
        }
    }
    return PointerTo(start);
}

LPVOID WINAPI Qin_VirtualAllocEx(HANDLE, LPVOID, SIZE_T, DWORD, DWORD)
{
    return nullptr;
}

BOOL WINAPI Qin_VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType)
{
    DWORD address = AddressOf(lpAddress);
    DWORD start = RoundDown(address, kPageSize);
    std::uint64_t end = RoundUp(static_cast<std::uint64_t>(address) + dwSize, kPageSize);
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region = RegionContaining(start, end);
    // The page-rounded range must lie inside one region VirtualAlloc could have made; views are
    // released through DeleteRegionWithViewOfFile instead.
    if (!region || region->IsImage || region->IsSpecial || region->MappingHandle)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "VirtualFree(%p): no region of VirtualAlloc's there", lpAddress);
    if (dwFreeType == MEM_DECOMMIT) {
        // Size 0 at the region's base decommits all of it.
        if (dwSize == 0) {
            if (address != region->Address)
                return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "VirtualFree(%p, 0, MEM_DECOMMIT) away from the region's base", lpAddress);
            end = End(region);
        }
        // Pages already only reserved are skipped, so decommitting twice succeeds.
        if (!DecommitRegion(region, start, static_cast<DWORD>(end - start)))
            return Qin_Fail(FALSE_, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                            "VirtualFree(%p): the host refused the decommit", lpAddress);
        return TRUE_;
    }
    // start == end means size 0 at a page-aligned address, and with start at the region's base the
    // whole region is released. MEM_RELEASE with a size, or away from the base, fails below.
    if (dwFreeType == MEM_RELEASE && start == end && start == region->Address) {
        if (!DeleteReservedRegion(region))
            return Qin_Fail(FALSE_, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR,
                            "VirtualFree(%p): the host refused the release", lpAddress);
        return TRUE_;
    }
    return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                    "VirtualFree(%p, %u, 0x%x): a release takes the whole region and size 0", lpAddress,
                    unsigned(dwSize), dwFreeType);
}

BOOL WINAPI Qin_VirtualProtect(LPVOID lpAddress, SIZE_T dwSize, DWORD flNewProtect, DWORD* lpflOldProtect)
{
    // Only the base protection in the low byte decides the new access.
    int access = HostAccessOf(flNewProtect);
    if (!lpflOldProtect || access < 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "VirtualProtect(%p, 0x%x): no place for the old protection or an unknown one", lpAddress,
                        flNewProtect);
    if (flNewProtect & PAGE_GUARD)
        Qin_Log(QIN_LOG_WARNING, "Warning: VirtualProtect() with PAGE_GUARD protection flag. Handle it.");
    if (IsCopyOnWrite(flNewProtect & ~kModifierBits) && !(flNewProtect & ~kModifierBits & ~0xFF))
        Qin_Log(QIN_LOG_WARNING, "Warning: VirtualProtect() with unsupported protection flags. Handle it.");
    DWORD address = AddressOf(lpAddress);
    DWORD start = RoundDown(address, kPageSize);
    std::uint64_t end = RoundUp(static_cast<std::uint64_t>(address) + dwSize, kPageSize);
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    ReservedRegion* region = RegionContaining(start, end);
    if (!region || start == end || end >= kAddressSpaceEnd)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "VirtualProtect(%p, %u): not within one region", lpAddress, unsigned(dwSize));
    // The start-up regions hold the runtime's own ELF headers.
    if (region->IsSpecial)
        return Qin_Fail(FALSE_, ERROR_INVALID_ADDRESS, QIN_LOG_WARNING,
                        "VirtualProtect(%p): the runtime's start-up memory", lpAddress);
    DWORD first = PageIndex(region, start);
    DWORD count = static_cast<DWORD>(end - start) / kPageSize;
    // Every page in the range must be committed, so one reserved page fails the call with nothing
    // changed.
    if (std::find(region->PageStates + first, region->PageStates + first + count, 0) !=
        region->PageStates + first + count)
        return Qin_Fail(FALSE_, ERROR_INVALID_ADDRESS, QIN_LOG_WARNING,
                        "VirtualProtect(%p, %u): pages that are not committed", lpAddress, unsigned(dwSize));
    *lpflOldProtect = ProtectionOfHostAccess(region->PageStates[first]);
    // On committed pages CommitRegion only reprotects, calling the host once per run whose access
    // differs and keeping the contents.
    if (!CommitRegion(region, start, static_cast<DWORD>(end - start), access))
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_ERROR,
                        "VirtualProtect(%p): the host refused the protection", lpAddress);
    return TRUE_;
}

SIZE_T WINAPI Qin_VirtualQuery(LPCVOID lpAddress, MEMORY_BASIC_INFORMATION* lpBuffer, SIZE_T dwLength)
{
    // A null or too-small buffer returns 0 without setting an error.
    if (!lpBuffer || dwLength < sizeof(MEMORY_BASIC_INFORMATION))
        return 0;
    DWORD page = RoundDown(AddressOf(lpAddress), kPageSize);
    MEMORY_BASIC_INFORMATION info{};
    info.BaseAddress = PointerTo(page);
    bool outsideTheGame = false;
    {
        std::lock_guard<std::mutex> guard(sVirtualGuard);
        ReservedRegion* region = RegionHolding(page);
        // Above the game's range lies the runtime's own memory, which is
        // not the game's to see: Windows refuses such an address.
        if (page > kMaximumApplicationAddress && (!region || region->IsSpecial)) {
            outsideTheGame = true;
        } else if (region) {
            info.AllocationBase = PointerTo(region->Address);
            info.AllocationProtect = region->Protection;
            // Start-up regions report MEM_IMAGE, as images do.
            info.Type = region->IsImage || region->IsSpecial ? MEM_IMAGE
                        : region->MappingHandle             ? MEM_MAPPED
                                                            : MEM_PRIVATE;
            // RegionSize runs from the queried page to the first page of a different state, within
            // this region only. For a region at 0x500000 with pages 0-1 reserved and 2-4
            // committed, querying 0x500800 gives base 0x500000, MEM_RESERVE and size 0x2000.
            DWORD first = PageIndex(region, page);
            DWORD pages = region->Size / kPageSize;
            BYTE state = region->PageStates[first];
            DWORD run = first + 1;
            while (run < pages && region->PageStates[run] == state)
                ++run;
            if (state == 0) {
                // Up to the next committed page, whatever its access.
                info.State = MEM_RESERVE;
                info.Protect = 0;
            } else {
                info.State = MEM_COMMIT;
                info.Protect = ProtectionOfHostAccess(state);
            }
            info.RegionSize = (run - first) * kPageSize;
        } else {
            // A free page reports the end of the region below it as AllocationBase and extends to
            // the next region or to 2 GB, whichever comes first.
            ReservedRegion* before = nullptr;
            ReservedRegion* next = FirstRegion;
            while (next && next->Address < page) {
                before = next;
                next = next->Next;
            }
            info.State = MEM_FREE;
            info.Protect = PAGE_NOACCESS;
            info.AllocationBase = PointerTo(before ? static_cast<DWORD>(End(before)) : 0);
            info.RegionSize = (next && next->Address < kLowEnd ? next->Address : kLowEnd) - page;
        }
    }
    if (outsideTheGame)
        return Qin_Fail(SIZE_T{0}, ERROR_INVALID_PARAMETER, QIN_LOG_DEBUG,
                        "VirtualQuery(%p): above the game's address range", lpAddress);
    *lpBuffer = info;
    return sizeof(MEMORY_BASIC_INFORMATION);
}

namespace {

// The lowest region that starts above `address`, or null.
ReservedRegion* RegionAfter(DWORD address)
{
    ReservedRegion* after = nullptr;
    // Walks down from the tail while regions start above the address; the last one visited is the
    // lowest.
    for (ReservedRegion* region = LastRegion; region && region->Address > address; region = region->Prev)
        after = region;
    return after;
}

// Whether every page of [page, end) allows one of `anyOf`, with the guard
// held. The game's memory answers from the page records; what lies above
// 2 GB outside every region is the runtime's own code and data (strings and
// functions it hands the game), which the host's mapping list describes.
bool PagesAllow(std::uint64_t page, std::uint64_t end, int anyOf)
{
    while (page < end) {
        // Pages below the minimum application address, which hold the null-pointer block, are
        // never accessible.
        ReservedRegion* region = page >= kMinimumApplicationAddress ? RegionHolding(static_cast<DWORD>(page)) : nullptr;
        if (!region) {
            // An unlisted page below 2 GB is free space that start-up mapped inaccessible.
            if (page < kLowEnd)
                return false;
            ReservedRegion* next = RegionAfter(static_cast<DWORD>(page));
            // The host checks the whole stretch up to the next region in a single call.
            std::uint64_t stop = std::min<std::uint64_t>(end, next ? next->Address : kAddressSpaceEnd);
            if (!host::IsAccessibleRange(static_cast<DWORD>(page), static_cast<DWORD>(stop - page), anyOf))
                return false;
            page = stop;
            continue;
        }
        std::uint64_t stop = std::min(end, End(region));
        for (; page < stop; page += kPageSize) {
            BYTE state = region->PageStates[PageIndex(region, static_cast<DWORD>(page))];
            // One of the anyOf bits is enough, so asking for Read | Write passes a read-only page.
            if (!(state & kCommitted) || !(state & anyOf))
                return false;
        }
    }
    return true;
}

} // namespace

bool VirtualMemory_IsAccessible(DWORD address, UINT_PTR size, int anyOf)
{
    // An empty range is accessible anywhere, even at null.
    if (size == 0)
        return true;
    std::uint64_t end = static_cast<std::uint64_t>(address) + size;
    // A range ending past 4 GB is refused before any lookup.
    if (end > kAddressSpaceEnd)
        return false;
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    // Whole pages are checked: 2 bytes at 0x500FFF cover 0x500000-0x502000.
    return PagesAllow(RoundDown(address, kPageSize), RoundUp(end, kPageSize), anyOf);
}

namespace {

class GameMemory final : public MemoryProbe {
public:
    bool Readable(const void* at, std::uint64_t size) const override
    {
        return Accessible(at, size, host::Memory::Read);
    }
    bool Writable(const void* at, std::uint64_t size) const override
    {
        return Accessible(at, size, host::Memory::Write);
    }

private:
    static bool Accessible(const void* at, std::uint64_t size, int access)
    {
        // A size above 4 GB cannot fit the 32-bit space and fails before the truncating casts.
        return size <= 0xFFFFFFFFu &&
               VirtualMemory_IsAccessible(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(at)),
                                          static_cast<UINT_PTR>(size), access);
    }
};

} // namespace

const MemoryProbe& VirtualMemory_GameMemory()
{
    static const GameMemory probe;
    return probe;
}

bool VirtualMemory_IsReadableString(DWORD address, DWORD unitSize, UINT_PTR maxUnits)
{
    std::lock_guard<std::mutex> guard(sVirtualGuard);
    std::uint64_t at = address;
    // checkedEnd marks the end of the pages known to be readable. It starts at the first unit's
    // page, so the first unit's check covers that page.
    std::uint64_t checkedEnd = RoundDown(address, kPageSize);
    for (UINT_PTR unit = 0; unit < maxUnits; ++unit, at += unitSize) {
        std::uint64_t unitEnd = at + unitSize;
        if (unitEnd > kAddressSpaceEnd)
            return false;
        // Page by page, as the walk reaches them: the string may end long
        // before an unreadable page.
        if (unitEnd > checkedEnd) {
            // With unitSize 2 at 0x500FFE, the first unit checks 0x500000-0x501000, and the
            // second, ending at 0x501002, checks the next page.
            std::uint64_t next = RoundUp(unitEnd, kPageSize);
            if (!PagesAllow(checkedEnd, next, host::Memory::Read))
                return false;
            checkedEnd = next;
        }
        const BYTE* bytes = static_cast<const BYTE*>(PointerTo(static_cast<DWORD>(at)));
        // A unit of all zero bytes ends the string. Reaching maxUnits without one also returns
        // true, so the caller's limit decides how far is read.
        if (std::all_of(bytes, bytes + unitSize, [](BYTE b) { return b == 0; }))
            return true;
    }
    return true;
}

namespace {

// mlock or munlock of the pages touched by [address, address + size).
BOOL ChangeResidency(LPVOID lpAddress, SIZE_T dwSize, bool (*change)(std::uint32_t, std::uint32_t))
{
    DWORD address = AddressOf(lpAddress);
    DWORD start = RoundDown(address, kPageSize);
    std::uint64_t end = RoundUp(static_cast<std::uint64_t>(address) + dwSize, kPageSize);
    // No region is consulted: the host decides, and its refusal or an end at or past 4 GB fails as
    // ERROR_ACCESS_DENIED.
    if (end >= kAddressSpaceEnd || !change(start, static_cast<DWORD>(end - start)))
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "Residency of %p, %u bytes: outside the game's memory or refused by the host", lpAddress,
                        unsigned(dwSize));
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_VirtualLock(LPVOID lpAddress, SIZE_T dwSize)
{
    // Residency changes reach the host only; the page records are left as they are.
    return ChangeResidency(lpAddress, dwSize, host::Memory::Lock);
}

BOOL WINAPI Qin_VirtualUnlock(LPVOID lpAddress, SIZE_T dwSize)
{
    return ChangeResidency(lpAddress, dwSize, host::Memory::Unlock);
}

void WINAPI Qin_GetSystemInfo(SYSTEM_INFO* lpSystemInfo)
{
    // A 32-bit process sees at most 32 processors in its mask.
    unsigned processors = std::min(host::Machine::ProcessorCount(), 32u);
    SYSTEM_INFO info{};
    info.u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
    info.dwPageSize = kPageSize;
    info.lpMinimumApplicationAddress = PointerTo(kMinimumApplicationAddress);
    info.lpMaximumApplicationAddress = PointerTo(kMaximumApplicationAddress);
    // Shifting 1u by 32 is undefined, so 32 processors take the full mask directly; 4 processors
    // give 0xF.
    info.dwActiveProcessorMask = processors == 32 ? 0xFFFFFFFFu : (1u << processors) - 1;
    info.dwNumberOfProcessors = processors;
    info.dwProcessorType = PROCESSOR_INTEL_PENTIUM;
    // Page size, granularity and the application range match what the manager enforces above.
    info.dwAllocationGranularity = kGranularity;
    info.wProcessorLevel = 6;
    info.wProcessorRevision = 0x170A;
    *lpSystemInfo = info;
}
