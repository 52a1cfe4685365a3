/*
 * Puts the Win32 heap, local and global memory, memory status and COM block entry points on top of
 * the heap implementation, with every block coming from a heap it manages. The Heap functions pass
 * straight through, adding only log lines when an allocation fails. Local and global memory each
 * get their own MemoryHandleManager, which returns fixed blocks as their own handles and gives
 * movable blocks a numbered slot that points at a process-heap block and counts locks. The memory
 * status calls derive their figures from host measurements, and the extended call rebuilds them at
 * most once per clock second under a shared mutex.
 */
#include "kernel32/memory/memoryHeap.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/clock.h"
#include "host/memory.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

// What a heap reports as the size of a pointer that is no block of it.
constexpr SIZE_T kNoSize = 0xFFFFFFFF;

// Logged when an allocation that may move fails, both here and in the handle managers; in-place
// reallocation failures stay silent.
constexpr const char* kAllocFailed = "HeapAlloc() returns NULL to game. It's run out of memory, and will soon crash!";
constexpr const char* kReallocFailed =
    "HeapRealloc() returns NULL to game. It's run out of memory, and will soon crash!";

// Truncates a handle to 32 bits, which loses nothing because all heap memory lies below 2 GB.
DWORD Value(HANDLE handle)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(handle));
}

HANDLE HandleOfValue(DWORD value)
{
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

// Movable memory: handle numbers 1 to 0xFFFE name slots that point at
// blocks of the process heap; any value from 0x10000 on is a fixed block,
// its own handle (heap blocks never lie below 0x10000).
class MemoryHandleManager {
public:
    HANDLE Alloc(UINT flags, SIZE_T bytes);
    HANDLE ReAlloc(HANDLE handle, SIZE_T bytes, UINT flags);
    HANDLE Free(HANDLE handle);
    LPVOID Lock(HANDLE handle);
    BOOL Unlock(HANDLE handle);
    SIZE_T Size(HANDLE handle);
    UINT Flags(HANDLE handle);
    HANDLE HandleOf(LPCVOID pointer);

private:
    // One entry of the movable handle table; handle n names mBuffer[n - 1].
    struct Slot {
        void* Block; // null when discarded
        BYTE LockCount;
        BYTE Flags;
        BYTE Unused[2];
    };
    // The table grows by slot count times sizeof(Slot), so its byte size follows this size.
    static_assert(sizeof(Slot) == 8);
    static constexpr BYTE kUsed = 0x01;
    static constexpr DWORD kFirstFixed = 0x10000;
    // Slot numbers run from 1 to 0xFFFE, which keeps every movable handle below kFirstFixed.
    static constexpr WORD kMaximumSlots = 0xFFFE;
    static constexpr WORD kSlotsPerGrowth = 16;

    static bool IsFixed(HANDLE handle) { return Value(handle) >= kFirstFixed; }
    // Called with mMutex held: the slot a handle names when it is in use.
    Slot* UsedSlot(HANDLE handle);
    Slot* GetFreeSlot();
    // Example: the slot at index 0 gives handle 1, and index 15 gives handle 16.
    HANDLE HandleOfSlot(const Slot* slot) const { return HandleOfValue(static_cast<DWORD>(slot - mBuffer) + 1); }
    void ReleaseSlot(Slot* slot);

    // Grown with Heap_Reallocate on the process heap, so the process heap must exist before the
    // first movable allocation.
    Slot* mBuffer = nullptr;
    WORD mBufferSize = 0;
    // No slot below this one is free.
    WORD mFirstMaybeFree = 0;
    // Recursive, so a call that already holds it can lock it again on the same thread.
    std::recursive_mutex mMutex;
};

// Both tables live as long as the process: game threads may still use them
// while it exits.
MemoryHandleManager& LocalAllocs = *new MemoryHandleManager;
MemoryHandleManager& GlobalAllocs = *new MemoryHandleManager;

MemoryHandleManager::Slot* MemoryHandleManager::UsedSlot(HANDLE handle)
{
    DWORD value = Value(handle);
    // Zero and anything past the table are no slot. Fixed values are sorted out by the callers
    // before they get here.
    if (value == 0 || value > mBufferSize)
        return nullptr;
    Slot* slot = &mBuffer[value - 1];
    return slot->Flags & kUsed ? slot : nullptr;
}

MemoryHandleManager::Slot* MemoryHandleManager::GetFreeSlot()
{
    WORD index = mFirstMaybeFree;
    // Scans from the hint, so slots below mFirstMaybeFree are never looked at.
    while (index < mBufferSize && (mBuffer[index].Flags & kUsed))
        ++index;
    if (index == mBufferSize) {
        if (mBufferSize >= kMaximumSlots)
            return nullptr;
        // Example: an empty table grows to 16 slots of 128 bytes. At 0xFFF0 slots the sum 0x10000
        // is capped to 0xFFFE, and from then on no new slot can be made.
        WORD grown = static_cast<WORD>(std::min<DWORD>(mBufferSize + kSlotsPerGrowth, kMaximumSlots));
        HANDLE heap = Heap_GetProcessHeap();
        // HEAP_ZERO_MEMORY zeroes the added slots, so they start with their kUsed bit clear and
        // count as free.
        void* buffer = mBuffer ? Heap_Reallocate(heap, HEAP_ZERO_MEMORY, mBuffer, grown * sizeof(Slot))
                               : Heap_Allocate(heap, HEAP_ZERO_MEMORY, grown * sizeof(Slot));
        if (!buffer)
            return nullptr;
        mBuffer = static_cast<Slot*>(buffer);
        mBufferSize = grown;
    }
    // Moves the hint past the slot just taken; ReleaseSlot lowers it again when an earlier slot
    // comes free.
    mFirstMaybeFree = index + 1;
    Slot* slot = &mBuffer[index];
    slot->Block = nullptr;
    slot->LockCount = 0;
    slot->Flags = kUsed;
    return slot;
}

void MemoryHandleManager::ReleaseSlot(Slot* slot)
{
    slot->Flags &= ~kUsed;
    // The hint only ever drops here, which keeps "no free slot below it" true.
    mFirstMaybeFree = std::min(mFirstMaybeFree, static_cast<WORD>(slot - mBuffer));
}

HANDLE MemoryHandleManager::Alloc(UINT flags, SIZE_T bytes)
{
    HANDLE heap = Heap_GetProcessHeap();
    // Only LMEM_ZEROINIT is carried over to the heap; the other flags decide between a fixed block
    // and a slot.
    void* block = Heap_Allocate(heap, flags & LMEM_ZEROINIT ? HEAP_ZERO_MEMORY : 0, bytes);
    if (!block) {
        Qin_Log(QIN_LOG_ERROR, "%s", kAllocFailed);
        return nullptr;
    }
    // A fixed allocation returns the block itself, which the class rule puts at or above
    // kFirstFixed.
    if (!(flags & LMEM_MOVEABLE))
        return block;
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    Slot* slot = GetFreeSlot();
    if (!slot) {
        // The block was taken before the slot, so it is given back when no slot can be had.
        Heap_Free(heap, 0, block);
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    slot->Block = block;
    return HandleOfSlot(slot);
}

HANDLE MemoryHandleManager::ReAlloc(HANDLE handle, SIZE_T bytes, UINT flags)
{
    HANDLE heap = Heap_GetProcessHeap();
    DWORD zero = flags & LMEM_ZEROINIT ? HEAP_ZERO_MEMORY : 0;
    // A null handle fails with ERROR_NOT_ENOUGH_MEMORY, and nothing is allocated.
    if (!handle) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (IsFixed(handle)) {
        if (flags & LMEM_MODIFY) {
            // LMEM_MODIFY without LMEM_MOVEABLE leaves a fixed block as it is and ignores the
            // size.
            if (!(flags & LMEM_MOVEABLE))
                return handle;
            std::lock_guard<std::recursive_mutex> guard(mMutex);
            Slot* slot = GetFreeSlot();
            if (!slot) {
                Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return nullptr;
            }
            // Turns a fixed block into a movable one: the block stays where it is, and the caller
            // gets a new slot handle for it.
            slot->Block = handle;
            return HandleOfSlot(slot);
        }
        // A fixed block may move only when the caller says it may.
        DWORD inPlace = flags & LMEM_MOVEABLE ? 0 : HEAP_REALLOC_IN_PLACE_ONLY;
        return Heap_Reallocate(heap, zero | inPlace, handle, bytes);
    }
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    Slot* slot = UsedSlot(handle);
    if (!slot) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // LMEM_MODIFY changes only the kind of memory. LMEM_MOVEABLE keeps the slot, and otherwise the
    // slot is released and its block comes back as a fixed handle, which is null if the block was
    // discarded.
    if (flags & LMEM_MODIFY) {
        if (flags & LMEM_MOVEABLE)
            return handle;
        void* block = slot->Block;
        ReleaseSlot(slot);
        return block;
    }
    if (bytes != 0) {
        // A discarded block gets a new block of the requested size, and the handle stays the same.
        if (!slot->Block) {
            void* block = Heap_Allocate(heap, zero, bytes);
            if (!block) {
                Qin_Log(QIN_LOG_ERROR, "%s", kAllocFailed);
                return nullptr;
            }
            slot->Block = block;
            return handle;
        }
        // A locked block's address is in the caller's hands: it may not move.
        DWORD inPlace = slot->LockCount ? HEAP_REALLOC_IN_PLACE_ONLY : 0;
        void* block = Heap_Reallocate(heap, zero | inPlace, slot->Block, bytes);
        if (!block) {
            // A locked block that cannot grow in place is an expected result, so only a failed
            // move is logged.
            if (!inPlace)
                Qin_Log(QIN_LOG_ERROR, "%s", kReallocFailed);
            return nullptr;
        }
        slot->Block = block;
        return handle;
    }
    // Zero bytes discards the block and keeps the handle.
    if (slot->LockCount)
        return nullptr;
    if (slot->Block) {
        // When the heap refuses the free, the slot keeps its block and the call returns null.
        if (!Heap_Free(heap, 0, slot->Block))
            return nullptr;
        slot->Block = nullptr;
    }
    return handle;
}

HANDLE MemoryHandleManager::Free(HANDLE handle)
{
    if (!handle)
        return nullptr;
    HANDLE heap = Heap_GetProcessHeap();
    if (IsFixed(handle))
        return Heap_Free(heap, 0, handle) ? nullptr : handle;
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    Slot* slot = UsedSlot(handle);
    if (!slot) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    // The slot stays in use if its block cannot be freed, so the handle remains valid for a retry.
    if (slot->Block && !Heap_Free(heap, 0, slot->Block))
        return handle;
    ReleaseSlot(slot);
    return nullptr;
}

LPVOID MemoryHandleManager::Lock(HANDLE handle)
{
    // A fixed block is already an address and has no lock count.
    if (IsFixed(handle))
        return handle;
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    Slot* slot = UsedSlot(handle);
    if (!slot) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (!slot->Block) {
        Qin_SetLastError(ERROR_DISCARDED);
        return nullptr;
    }
    // The count stops at its limit, as on Windows; the block stays locked.
    if (slot->LockCount < GMEM_LOCKCOUNT)
        ++slot->LockCount;
    return slot->Block;
}

BOOL MemoryHandleManager::Unlock(HANDLE handle)
{
    // Null and fixed handles have no count to change and report TRUE.
    if (!handle || IsFixed(handle))
        return TRUE_;
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    Slot* slot = UsedSlot(handle);
    if (!slot) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return TRUE_;
    }
    if (slot->LockCount == 0) {
        Qin_SetLastError(ERROR_NOT_LOCKED);
        return FALSE_;
    }
    --slot->LockCount;
    // TRUE means the block is still locked, here with one lock or more remaining.
    if (slot->LockCount > 0)
        return TRUE_;
    // FALSE with no error is how the caller learns the last lock went.
    Qin_SetLastError(ERROR_SUCCESS);
    return FALSE_;
}

SIZE_T MemoryHandleManager::Size(HANDLE handle)
{
    HANDLE heap = Heap_GetProcessHeap();
    void* block = handle;
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    // A fixed handle is asked about directly. A movable one goes through its slot, and a discarded
    // slot reports 0 without an error.
    if (!IsFixed(handle)) {
        Slot* slot = UsedSlot(handle);
        if (!slot) {
            Qin_SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        block = slot->Block;
        if (!block)
            return 0;
    }
    // A pointer that is no block has no size: 0, as for any bad handle.
    SIZE_T size = Heap_GetSize(heap, 0, block);
    return size == kNoSize ? 0 : size;
}

UINT MemoryHandleManager::Flags(HANDLE handle)
{
    if (IsFixed(handle))
        return 0;
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    Slot* slot = UsedSlot(handle);
    if (!slot) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return GMEM_INVALID_HANDLE;
    }
    // The low bits carry the lock count and GMEM_DISCARDED marks a discarded block; a fixed handle
    // reports 0.
    return slot->LockCount | (slot->Block ? 0 : GMEM_DISCARDED);
}

HANDLE MemoryHandleManager::HandleOf(LPCVOID pointer)
{
    std::lock_guard<std::recursive_mutex> guard(mMutex);
    // Linear scan over the whole table that returns the first in-use slot pointing at this block.
    for (WORD index = 0; index < mBufferSize; ++index)
        if ((mBuffer[index].Flags & kUsed) && mBuffer[index].Block == pointer)
            return HandleOfSlot(&mBuffer[index]);
    // A fixed block is its own handle.
    HANDLE fixed = const_cast<void*>(pointer);
    // A fixed value counts only if the process heap recognises it as a block.
    if (IsFixed(fixed) && Heap_GetSize(Heap_GetProcessHeap(), 0, pointer) != kNoSize)
        return fixed;
    Qin_SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// One status per second at most, shared by all threads.
std::mutex sStatusGuard;
// Starts at -1, so the first call after start always measures.
std::int64_t lastTime = -1;
MEMORYSTATUSEX lastStatus;

// Upper bound for both reported virtual totals in the extended status.
constexpr DWORD kTotalVirtual = 0x7FFDFFFF - 0x10000;
constexpr DWORD kLargestStatusValue = 0x7FFFFFFF;

} // namespace

HANDLE WINAPI Qin_HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize)
{
    return Heap_Create(flOptions, dwInitialSize, dwMaximumSize);
}

BOOL WINAPI Qin_HeapDestroy(HANDLE hHeap)
{
    return Heap_Destroy(hHeap);
}

LPVOID WINAPI Qin_HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    // The flag is passed on to Heap_Allocate with the rest, and this wrapper only warns about it.
    if (dwFlags & HEAP_GENERATE_EXCEPTIONS)
        Qin_Log(QIN_LOG_WARNING, "HeapAlloc called with unsupported HEAP_GENERATE_EXCEPTIONS flag");
    LPVOID block = Heap_Allocate(hHeap, dwFlags, dwBytes);
    if (!block)
        Qin_Log(QIN_LOG_ERROR, "%s", kAllocFailed);
    return block;
}

LPVOID WINAPI Qin_HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    if (dwFlags & HEAP_GENERATE_EXCEPTIONS)
        Qin_Log(QIN_LOG_WARNING, "HeapReAlloc called with unsupported HEAP_GENERATE_EXCEPTIONS flag");
    LPVOID block = Heap_Reallocate(hHeap, dwFlags, lpMem, dwBytes);
    // With HEAP_REALLOC_IN_PLACE_ONLY, null just means the block could not grow where it is, so no
    // log is written.
    if (!block && !(dwFlags & HEAP_REALLOC_IN_PLACE_ONLY))
        Qin_Log(QIN_LOG_ERROR, "%s", kReallocFailed);
    return block;
}

BOOL WINAPI Qin_HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem)
{
    return Heap_Free(hHeap, dwFlags, lpMem);
}

SIZE_T WINAPI Qin_HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem)
{
    return Heap_GetSize(hHeap, dwFlags, lpMem);
}

BOOL WINAPI Qin_HeapSetInformation(HANDLE hHeap, int HeapInformationClass, LPVOID HeapInformation,
                                   SIZE_T HeapInformationLength)
{
    return Heap_SetInformation(hHeap, HeapInformationClass, HeapInformation, HeapInformationLength);
}

BOOL WINAPI Qin_HeapQueryInformation(HANDLE hHeap, int HeapInformationClass, LPVOID HeapInformation,
                                     SIZE_T HeapInformationLength, SIZE_T* ReturnLength)
{
    return Heap_QueryInformation(hHeap, HeapInformationClass, HeapInformation, HeapInformationLength, ReturnLength);
}

BOOL WINAPI Qin_HeapValidate(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem)
{
    return Heap_Validate(hHeap, dwFlags, lpMem);
}

SIZE_T WINAPI Qin_HeapCompact(HANDLE hHeap, DWORD dwFlags)
{
    return Heap_Compact(hHeap, dwFlags);
}

BOOL WINAPI Qin_HeapWalk(HANDLE hHeap, LPVOID lpEntry)
{
    return Heap_Walk(hHeap, lpEntry);
}

HANDLE WINAPI Qin_GetProcessHeap()
{
    return Heap_GetProcessHeap();
}

DWORD WINAPI Qin_GetProcessHeaps(DWORD NumberOfHeaps, HANDLE* ProcessHeaps)
{
    return Heap_GetProcessHeaps(NumberOfHeaps, ProcessHeaps);
}

// The toolhelp heap walkers find nothing.
BOOL WINAPI Qin_Heap32First(LPVOID, DWORD, ULONG_PTR)
{
    Qin_SetLastError(ERROR_NO_MORE_FILES);
    return FALSE_;
}

BOOL WINAPI Qin_Heap32Next(LPVOID)
{
    Qin_SetLastError(ERROR_NO_MORE_FILES);
    return FALSE_;
}

BOOL WINAPI Qin_Heap32ListFirst(HANDLE, LPVOID)
{
    Qin_SetLastError(ERROR_NO_MORE_FILES);
    return FALSE_;
}

BOOL WINAPI Qin_Heap32ListNext(HANDLE, LPVOID)
{
    Qin_SetLastError(ERROR_NO_MORE_FILES);
    return FALSE_;
}

HLOCAL WINAPI Qin_LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    return LocalAllocs.Alloc(uFlags, uBytes);
}

HLOCAL WINAPI Qin_LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags)
{
    return LocalAllocs.ReAlloc(hMem, uBytes, uFlags);
}

HLOCAL WINAPI Qin_LocalFree(HLOCAL hMem)
{
    return LocalAllocs.Free(hMem);
}

LPVOID WINAPI Qin_LocalLock(HLOCAL hMem)
{
    return LocalAllocs.Lock(hMem);
}

BOOL WINAPI Qin_LocalUnlock(HLOCAL hMem)
{
    return LocalAllocs.Unlock(hMem);
}

SIZE_T WINAPI Qin_LocalSize(HLOCAL hMem)
{
    return LocalAllocs.Size(hMem);
}

HLOCAL WINAPI Qin_LocalHandle(LPCVOID pMem)
{
    return LocalAllocs.HandleOf(pMem);
}

HLOCAL WINAPI Qin_LocalDiscard(HLOCAL hMem)
{
    // Discarding is a reallocation to zero bytes. A locked or unknown handle gives null, and a
    // movable handle comes back unchanged with its block freed.
    return LocalAllocs.ReAlloc(hMem, 0, LMEM_MOVEABLE);
}

HGLOBAL WINAPI Qin_GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    return GlobalAllocs.Alloc(uFlags, dwBytes);
}

HGLOBAL WINAPI Qin_GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags)
{
    return GlobalAllocs.ReAlloc(hMem, dwBytes, uFlags);
}

HGLOBAL WINAPI Qin_GlobalFree(HGLOBAL hMem)
{
    return GlobalAllocs.Free(hMem);
}

LPVOID WINAPI Qin_GlobalLock(HGLOBAL hMem)
{
    return GlobalAllocs.Lock(hMem);
}

BOOL WINAPI Qin_GlobalUnlock(HGLOBAL hMem)
{
    return GlobalAllocs.Unlock(hMem);
}

SIZE_T WINAPI Qin_GlobalSize(HGLOBAL hMem)
{
    return GlobalAllocs.Size(hMem);
}

UINT WINAPI Qin_GlobalFlags(HGLOBAL hMem)
{
    return GlobalAllocs.Flags(hMem);
}

HGLOBAL WINAPI Qin_GlobalHandle(LPCVOID pMem)
{
    return GlobalAllocs.HandleOf(pMem);
}

void WINAPI Qin_GlobalMemoryStatus(MEMORYSTATUS* lpBuffer)
{
    // Old games keep these values in signed 32-bit integers.
    std::uint64_t physical = host::Machine::PhysicalMemory();
    // A fixed fallback used when the host reports no figure, so the fields are never zero.
    if (physical == 0)
        physical = 0x20000000;
    // Example: a host with 16 GiB is reported as 0x7FFFFFFF in each physical and page file field.
    SIZE_T reported = static_cast<SIZE_T>(std::min<std::uint64_t>(physical, kLargestStatusValue));
    lpBuffer->dwLength = sizeof(MEMORYSTATUS);
    lpBuffer->dwMemoryLoad = 0;
    lpBuffer->dwTotalPhys = reported;
    lpBuffer->dwAvailPhys = reported;
    lpBuffer->dwTotalPageFile = reported;
    lpBuffer->dwAvailPageFile = 0;
    lpBuffer->dwTotalVirtual = 0x7FFEFFFF;
    lpBuffer->dwAvailVirtual = 0x7FFEFFFF;
}

BOOL WINAPI Qin_GlobalMemoryStatusEx(MEMORYSTATUSEX* lpBuffer)
{
    // Callers must set dwLength first; any other length is rejected before the mutex is taken.
    if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    std::lock_guard<std::mutex> guard(sStatusGuard);
    std::int64_t now = 0;
    std::int32_t nanoseconds = 0;
    host::Clock::Now(&now, &nanoseconds);
    // Calls within the same clock second share lastStatus and do not measure again.
    if (now != lastTime) {
        lastTime = now;
        std::uint64_t total = host::Machine::PhysicalMemory();
        if (total == 0)
            total = 0x1000000;
        std::uint64_t available = host::Machine::AvailableMemory();
        // An unknown or out-of-range free figure counts as all free, so total - available cannot
        // go below zero.
        if (available == 0 || available > total)
            available = total;
        MEMORYSTATUSEX status{};
        status.dwLength = sizeof(MEMORYSTATUSEX);
        // Example: 8 GiB total with 2 GiB free gives 6442450944 / 85899345 = 75.
        status.dwMemoryLoad = static_cast<DWORD>((total - available) / (total / 100));
        status.ullTotalPhys = total;
        status.ullAvailPhys = available;
        // The page file figures are derived only from physical memory: the total is physical plus
        // free, and the free part is twice the free physical memory.
        status.ullTotalPageFile = total + available;
        status.ullAvailPageFile = 2 * available;
        status.ullTotalVirtual = kTotalVirtual;
        // Free low address space from the virtual memory manager, capped to the reported total.
        status.ullAvailVirtual = std::min<DWORD>(VirtualMemory_FreeLowBytes(), kTotalVirtual);
        status.ullAvailExtendedVirtual = 0;
        lastStatus = status;
    }
    *lpBuffer = lastStatus;
    return TRUE_;
}

DWORD Qin_UpdateAddressSpaceAvailable()
{
    // Clamped to 32 bits. A result of 0 means the host could not measure, and it is logged but
    // still returned.
    std::uint64_t size = host::Machine::ProcessVirtualSize();
    if (size == 0)
        Qin_Log(QIN_LOG_ERROR, "Can't measure amount of memory taken - memory management may be impaired!");
    return static_cast<DWORD>(std::min<std::uint64_t>(size, 0xFFFFFFFF));
}

// --- The COM base's blocks ------------------------------------------------------
// COM objects, BSTRs and safe arrays are handed to the game, so they come
// from the process heap, inside the low 2 GB (common/comobject.h).

namespace {

// When set and it answers true, Com_Allocate fails without touching the heap.
std::atomic<bool (*)()> sComAllocationRefusal{nullptr};

} // namespace

void Com_SetAllocationRefusalForTest(bool (*refuses)())
{
    // The release store pairs with the acquire load in Com_Allocate, so a thread that sees the new
    // function also sees what was written before it was set.
    sComAllocationRefusal.store(refuses, std::memory_order_release);
}

void* Com_Allocate(SIZE_T bytes, bool zeroed)
{
    bool (*refuses)() = sComAllocationRefusal.load(std::memory_order_acquire);
    if (refuses && refuses())
        return nullptr;
    // Goes through the logging wrapper, so a failed COM allocation is logged like any game
    // allocation.
    return Qin_HeapAlloc(Qin_GetProcessHeap(), zeroed ? HEAP_ZERO_MEMORY : 0, bytes);
}

void* Com_Reallocate(void* block, SIZE_T bytes, bool zeroGrowth)
{
    return Qin_HeapReAlloc(Qin_GetProcessHeap(), zeroGrowth ? HEAP_ZERO_MEMORY : 0, block, bytes);
}

void Com_Free(void* block)
{
    // Null is skipped here rather than handed to the heap.
    if (block)
        Qin_HeapFree(Qin_GetProcessHeap(), 0, block);
}

SIZE_T Com_BlockSize(const void* block)
{
    // Returns 0xFFFFFFFF for a pointer that is no block of the process heap, as Heap_GetSize does.
    return Qin_HeapSize(Qin_GetProcessHeap(), 0, block);
}
