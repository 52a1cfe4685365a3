#include "kernel32/memory/heapImplementation.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/process.h"
#include "kernel32/memory/memoryInvariant.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/memory/winmemory.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>

#define HEAP_INVARIANT(condition) MEMORY_INVARIANT("kernel32/heapImplementation", condition)
// The short steps every allocation and free goes through are compiled
// into their callers. A call and its return cost little on a processor,
// but under an emulator each return is a lookup of where to go next, and
// an allocation made of a dozen small calls spends more time in those
// lookups than in its own work.
#define HEAP_HOT [[gnu::always_inline]] inline

namespace {

constexpr DWORD kHeapMagic = 0x59372851;
constexpr DWORD kGranularity = 0x10000;
constexpr DWORD kPageSize = 0x1000;
constexpr DWORD kMinimumReservation = 0x110000;
constexpr DWORD kLargeBlockThreshold = 0x7F000;
// No block can be larger than the address space the runtime hands out;
// refusing such requests up front also keeps every size computation below
// from wrapping.
constexpr SIZE_T kLargestRequest = 0x7FFF0000;
constexpr DWORD kGrowthDoublingLimit = 0x7FFFFFF;
constexpr DWORD kSmallestRetriedGrowth = 0x400002;
// The header, the area and the free-area links of what follows it.
constexpr DWORD kSubheapMargin = 40;
constexpr DWORD kCommitMargin = 16;

constexpr BYTE kStateFreeBit = 0x01;
constexpr BYTE kStatePreviousFreeBit = 0x02;
constexpr BYTE kFreeState = 0xFD;
constexpr BYTE kUsedState = 0xFC;
constexpr BYTE kUsedMarker1 = 0xE5;
constexpr BYTE kUsedMarker2 = 0x00;
constexpr BYTE kFreeMarker1 = 0x78;
constexpr BYTE kFreeMarker2 = 0xE5;
constexpr BYTE kFreeUnusedBytes = 0x77;
constexpr DWORD kSmallestArea = 24;
// How many areas of its own bucket a request looks at before it takes
// one from a bucket of larger areas.
constexpr int kOwnBucketLooks = 4;

// Free areas are sorted by size into buckets: steps of 16 bytes up to
// 256, then eight buckets to each doubling of the size, up to 2 GB. A
// game keeps many free holes between a few KB and 64 KB; were they all in
// one bucket, a small request would split the first big hole it met where
// a smaller one would have done, and the heap would grow around the
// pieces. Sizes within a bucket differ by at most an eighth, so any area
// of the next non-empty bucket is nearly the best fit. A free area of
// size S sits in the bucket counting the thresholds that are at most
// S - 16.
constexpr int kBuckets = 16 + 8 * 23;

constexpr DWORD BucketThreshold(int bucket)
{
    if (bucket < 16)
        return 16 * (bucket + 1);
    int octave = (bucket - 16) / 8;
    return (256u << octave) + (static_cast<DWORD>((bucket - 16) % 8 + 1) << (5 + octave));
}

struct Qin_Heap;

// The heap's lock. Nearly every heap call finds it free and holds it for
// a few hundred instructions: taking it is one atomic exchange and letting
// go one plain store, both inline. A host mutex costs two calls into the
// C library (under an emulator they cost more than the allocation itself)
// and a second atomic instruction, which waits for every store of the
// allocation to reach the cache. A thread that finds the lock taken spins
// a little, then sleeps until a thread letting go wakes it. Letting go
// looks for sleepers without waiting for its own store to be seen, so a
// thread that begins to sleep in that very instant can be missed: sleeps
// last a millisecond at most. Not recursive.
class HeapMutex {
public:
    void lock()
    {
        if (mTaken.exchange(true, std::memory_order_acquire))
            LockSlowly();
    }
    void unlock()
    {
        mTaken.store(false, std::memory_order_release);
        if (mSleepers.load(std::memory_order_relaxed) != 0)
            WakeSleeper();
    }

private:
    static constexpr int kSpins = 100;

    void LockSlowly()
    {
        for (int spin = 0; spin < kSpins; ++spin) {
            __builtin_ia32_pause();
            if (!mTaken.load(std::memory_order_relaxed) && !mTaken.exchange(true, std::memory_order_acquire))
                return;
        }
        std::unique_lock<std::mutex> guard(mSleep);
        ++mSleepers;
        while (mTaken.exchange(true, std::memory_order_acquire))
            mWakeUp.wait_for(guard, std::chrono::milliseconds(1));
        --mSleepers;
    }
    void WakeSleeper()
    {
        std::lock_guard<std::mutex> guard(mSleep);
        mWakeUp.notify_one();
    }

    std::atomic<bool> mTaken{false};
    std::atomic<int> mSleepers{0};
    std::mutex mSleep;
    std::condition_variable mWakeUp;
};

struct AreaData_Allocated {
    DWORD Size;        // whole area, header included
    BYTE State;        // bit 0: free; bit 1: the area before is free
    BYTE Marker1;
    BYTE Marker2;
    BYTE UnusedBytes;  // used: area size minus the bytes asked for
};
static_assert(sizeof(AreaData_Allocated) == 8);

struct AreaData_Free {
    AreaData_Allocated Header;
    AreaData_Free* PreviousFree;
    AreaData_Free* NextFree;
};
static_assert(sizeof(AreaData_Free) == 16);

struct Qin_Subheap {
    Qin_Subheap* Next;
    Qin_Subheap* Previous;
    DWORD ReservedSize;
    DWORD MinimumCommit;
    DWORD CommittedSize;
    Qin_Heap* Heap;
};
static_assert(sizeof(Qin_Subheap) == 24);

struct LargeBlock {
    DWORD RegionSize;
    DWORD StoredSize;
    LargeBlock* Next;
    LargeBlock* Previous;
};
static_assert(sizeof(LargeBlock) == 16);

// The heap object lives right after the header of the heap's first
// subheap, so a heap handle is a low address Windows code can keep. The
// free list runs through one sentinel per bucket and ends in one more, so
// that an area can join the tail of any bucket without a walk.
struct Qin_Heap {
    DWORD Flags;
    DWORD GrowthSize;
    Qin_Subheap* Subheaps;
    LargeBlock* LargeBlocks;
    AreaData_Free FreeLists[kBuckets + 1];
    // One bit per bucket that holds an area: the search finds the next
    // bucket worth looking at without walking past empty sentinels.
    DWORD NonEmptyBuckets[(kBuckets + 31) / 32];
    HeapMutex Mutex;
    DWORD Magic;
};

constexpr DWORD kHeapObjectSpace = (sizeof(Qin_Subheap) + sizeof(Qin_Heap) + 7) & ~7u;
constexpr DWORD kHeapObjectOffset = sizeof(Qin_Subheap);

std::mutex sHeapsGuard;
std::vector<Qin_Heap*> sHeaps;
Qin_Heap* sProcessHeap = nullptr;

HEAP_HOT BYTE* Bytes(const void* pointer)
{
    return static_cast<BYTE*>(const_cast<void*>(pointer));
}

HEAP_HOT DWORD AddressOf(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

HEAP_HOT DWORD RoundUp(DWORD value, DWORD step)
{
    return (value + step - 1) & ~(step - 1);
}

// The rounded size of a request: a multiple of 8, at least 16.
HEAP_HOT DWORD BlockSize(SIZE_T bytes)
{
    return bytes < 16 ? 16 : RoundUp(bytes, 8);
}

// The bucket by arithmetic: the thresholds step by 16 up to 256, then
// double their step in each octave.
constexpr int BucketOf(DWORD areaSize)
{
    DWORD s = areaSize - 16;
    if (s < 256)
        return static_cast<int>(s >> 4);
    int octave = 23 - __builtin_clz(s); // 0 for 256..511, 22 for 1 GB..2 GB
    int bucket = 16 + 8 * octave + static_cast<int>((s - (256u << octave)) >> (5 + octave));
    return bucket < kBuckets ? bucket : kBuckets - 1;
}

constexpr bool BucketsMatchThresholds()
{
    if (BucketThreshold(kBuckets - 1) != 0x80000000u)
        return false;
    for (int bucket = 0; bucket < kBuckets - 1; ++bucket) {
        DWORD threshold = BucketThreshold(bucket);
        if (BucketOf(threshold + 16) != bucket + 1 || BucketOf(threshold + 8) != bucket)
            return false;
    }
    return BucketOf(kSmallestArea) == 0 && BucketOf(0xFFFFFFF8) == kBuckets - 1;
}
static_assert(BucketsMatchThresholds());

HEAP_HOT AreaData_Free* FreeAreaAt(BYTE* address)
{
    return reinterpret_cast<AreaData_Free*>(address);
}

HEAP_HOT AreaData_Allocated* AreaAt(BYTE* address)
{
    return reinterpret_cast<AreaData_Allocated*>(address);
}

HEAP_HOT BYTE* SubheapEnd(const Qin_Subheap* subheap)
{
    return Bytes(subheap) + subheap->ReservedSize;
}

HEAP_HOT bool HoldsHeapObject(const Qin_Subheap* subheap)
{
    return Bytes(subheap->Heap) == Bytes(subheap) + kHeapObjectOffset;
}

HEAP_HOT BYTE* FirstArea(const Qin_Subheap* subheap)
{
    return Bytes(subheap) + (HoldsHeapObject(subheap) ? kHeapObjectSpace : sizeof(Qin_Subheap));
}

// The last word of a free area that another area follows holds the free
// area's address, so that the follower finds it when it is freed. The
// word is reached from the follower's address as a number: it lies
// outside whatever object the follower's pointer came from.
HEAP_HOT DWORD& BoundaryTagBefore(const void* following)
{
    return *reinterpret_cast<DWORD*>(static_cast<std::uintptr_t>(AddressOf(following) - sizeof(DWORD)));
}

HEAP_HOT void UnlinkFree(Qin_Heap* heap, AreaData_Free* area)
{
    AreaData_Free* previous = area->PreviousFree;
    AreaData_Free* next = area->NextFree;
    previous->NextFree = next;
    next->PreviousFree = previous;
    // Between two sentinels: the bucket is empty now.
    if (previous->Header.Size == 0 && next->Header.Size == 0) {
        int bucket = static_cast<int>(previous - heap->FreeLists);
        heap->NonEmptyBuckets[bucket / 32] &= ~(1u << (bucket % 32));
    }
}

bool IsBucketMarked(const Qin_Heap* heap, int bucket)
{
    return heap->NonEmptyBuckets[bucket / 32] & (1u << (bucket % 32));
}

// The first non-empty bucket from `bucket` on, or kBuckets.
HEAP_HOT int NextNonEmptyBucket(const Qin_Heap* heap, int bucket)
{
    int word = bucket / 32;
    DWORD bits = heap->NonEmptyBuckets[word] & (~0u << (bucket % 32));
    while (!bits) {
        if (++word == static_cast<int>(std::size(heap->NonEmptyBuckets)))
            return kBuckets;
        bits = heap->NonEmptyBuckets[word];
    }
    return word * 32 + __builtin_ctz(bits);
}

HEAP_HOT void LinkFreeAfter(AreaData_Free* position, AreaData_Free* area)
{
    area->PreviousFree = position;
    area->NextFree = position->NextFree;
    position->NextFree->PreviousFree = area;
    position->NextFree = area;
}

HEAP_HOT void LinkFreeBefore(AreaData_Free* position, AreaData_Free* area)
{
    LinkFreeAfter(position->PreviousFree, area);
}

HEAP_HOT void WriteFreeHeader(AreaData_Allocated* header, DWORD size)
{
    header->Size = size;
    header->State = kFreeState;
    header->Marker1 = kFreeMarker1;
    header->Marker2 = kFreeMarker2;
    header->UnusedBytes = kFreeUnusedBytes;
}

// Writes the free header and links the area into its bucket: at the head
// (most recently freed first), or at the tail when it reaches into the
// subheap's uncommitted end, so that committed memory is used first.
HEAP_HOT void LinkFreeArea(Qin_Heap* heap, AreaData_Free* free, DWORD size, bool followed)
{
    WriteFreeHeader(&free->Header, size);
    int bucket = BucketOf(size);
    heap->NonEmptyBuckets[bucket / 32] |= 1u << (bucket % 32);
    if (followed)
        LinkFreeAfter(&heap->FreeLists[bucket], free);
    else
        LinkFreeBefore(&heap->FreeLists[bucket + 1], free);
}

HEAP_HOT Qin_Heap* ValidHeap(HANDLE handle)
{
    // A heap object sits at a fixed offset in a 64 KB-aligned subheap;
    // anything else is not a heap and is not read.
    DWORD address = AddressOf(handle);
    if (address < kGranularity || (address & (kGranularity - 1)) != kHeapObjectOffset)
        return nullptr;
    auto* heap = static_cast<Qin_Heap*>(handle);
    return heap->Magic == kHeapMagic ? heap : nullptr;
}

class HeapGuard {
public:
    HeapGuard(Qin_Heap* heap, DWORD flags) : mHeap(flags & HEAP_NO_SERIALIZE ? nullptr : heap)
    {
        if (mHeap)
            mHeap->Mutex.lock();
    }
    ~HeapGuard()
    {
        if (mHeap)
            mHeap->Mutex.unlock();
    }
    HeapGuard(const HeapGuard&) = delete;
    HeapGuard& operator=(const HeapGuard&) = delete;

private:
    Qin_Heap* mHeap;
};

// Later subheaps are the larger ones: the search runs from the newest.
HEAP_HOT Qin_Subheap* SubheapHolding(Qin_Heap* heap, const void* address)
{
    Qin_Subheap* subheap = heap->Subheaps;
    do {
        subheap = subheap->Previous;
        if (AddressOf(address) - AddressOf(subheap) < subheap->ReservedSize)
            return subheap;
    } while (subheap != heap->Subheaps);
    return nullptr;
}

// The used area whose data starts at `block`, or null when the block is
// not one of the subheap's live blocks. The header is read only where it
// is committed.
HEAP_HOT AreaData_Allocated* UsedAreaOf(const Qin_Subheap* subheap, const void* block)
{
    BYTE* area = Bytes(block) - sizeof(AreaData_Allocated);
    if (area < FirstArea(subheap) || area + sizeof(AreaData_Allocated) > Bytes(subheap) + subheap->CommittedSize ||
        AddressOf(area) % 8)
        return nullptr;
    AreaData_Allocated* header = AreaAt(area);
    bool valid = header->Marker1 == kUsedMarker1 && header->Marker2 == kUsedMarker2 &&
                 !(header->State & kStateFreeBit) && header->State >= kUsedState && header->Size >= kSmallestArea &&
                 header->Size % 8 == 0 && header->Size <= static_cast<DWORD>(SubheapEnd(subheap) - area);
    return valid ? header : nullptr;
}

// ---- subheaps and areas ----

// Makes [area, area + size) a free area, absorbing a free area that
// follows.
HEAP_HOT void Subheap_SetupMemoryAsFreeArea(Qin_Subheap* subheap, BYTE* area, DWORD size)
{
    Qin_Heap* heap = subheap->Heap;
    BYTE* end = SubheapEnd(subheap);
    if (area + size < end) {
        AreaData_Free* following = FreeAreaAt(area + size);
        if (following->Header.State & kStateFreeBit) {
            UnlinkFree(heap, following);
            size += following->Header.Size;
        }
    }
    if (area + size < end) {
        AreaAt(area + size)->State |= 0xFE;
        BoundaryTagBefore(area + size) = AddressOf(area);
    }
    LinkFreeArea(heap, FreeAreaAt(area), size, area + size < end);
}

// Splits the tail beyond `areaSize` off a free area that is being taken.
// What follows the area is used, or the subheap's end: the tail needs no
// merging, and the follower already knows its predecessor is free.
HEAP_HOT void SplitFreeTail(Qin_Subheap* subheap, BYTE* area, DWORD size, DWORD areaSize)
{
    BYTE* tail = area + areaSize;
    bool followed = area + size < SubheapEnd(subheap);
    if (followed)
        BoundaryTagBefore(area + size) = AddressOf(tail);
    LinkFreeArea(subheap->Heap, FreeAreaAt(tail), size - areaSize, followed);
}

bool CommitUpTo(Qin_Subheap* subheap, DWORD target)
{
    if (!Qin_VirtualAlloc(Bytes(subheap) + subheap->CommittedSize, target - subheap->CommittedSize, MEM_COMMIT,
                          PAGE_EXECUTE_READWRITE))
        return false;
    subheap->CommittedSize = target;
    return true;
}

// Commits the subheap up to what an area of `areaSize` bytes at `area`
// needs, with the links of an area that may follow it.
HEAP_HOT bool CommitFor(Qin_Subheap* subheap, BYTE* area, DWORD areaSize)
{
    DWORD target = std::min(RoundUp(static_cast<DWORD>(area - Bytes(subheap)) + areaSize + kCommitMargin, kGranularity),
                            subheap->ReservedSize);
    return subheap->CommittedSize >= target || CommitUpTo(subheap, target);
}

// Heap memory, blocks and heap objects alike, stays below 2 GB whatever
// the executable's mark: the first `commit` bytes of a new reservation.
BYTE* ReserveAndCommitLow(DWORD reservation, DWORD commit)
{
    BYTE* base = Bytes(VirtualMemory_ReserveLow(reservation, PAGE_EXECUTE_READWRITE));
    if (!base) {
        Qin_Log(QIN_LOG_ERROR, "Couldn't reserve %u bytes of memory for heap!", reservation);
        return nullptr;
    }
    if (Qin_VirtualAlloc(base, commit, MEM_COMMIT, PAGE_EXECUTE_READWRITE) != base) {
        Qin_Log(QIN_LOG_ERROR, "Couldn't commit %u bytes of memory for heap!", commit);
        Qin_VirtualFree(base, 0, MEM_RELEASE);
        return nullptr;
    }
    return base;
}

Qin_Subheap* Subheap_Create(Qin_Heap* heap, DWORD flags, DWORD commitSize, DWORD reservationSize)
{
    DWORD commit = commitSize == 0 ? kGranularity : RoundUp(commitSize, kGranularity);
    DWORD reservation = std::max(RoundUp(reservationSize, kGranularity), commit);
    BYTE* base = ReserveAndCommitLow(reservation, commit);
    if (!base)
        return nullptr;
    auto* subheap = reinterpret_cast<Qin_Subheap*>(base);
    subheap->ReservedSize = reservation;
    subheap->CommittedSize = commit;
    if (heap) {
        subheap->MinimumCommit = kGranularity;
        subheap->Next = heap->Subheaps;
        subheap->Previous = heap->Subheaps->Previous;
        subheap->Previous->Next = subheap;
        heap->Subheaps->Previous = subheap;
    } else {
        subheap->MinimumCommit = commit;
        subheap->Next = subheap->Previous = subheap;
        heap = new (base + kHeapObjectOffset) Qin_Heap;
        heap->Flags = flags;
        heap->GrowthSize = std::max(reservationSize, kMinimumReservation);
        heap->Subheaps = subheap;
        heap->LargeBlocks = nullptr;
        std::fill(std::begin(heap->NonEmptyBuckets), std::end(heap->NonEmptyBuckets), 0);
        for (int bucket = 0; bucket <= kBuckets; ++bucket) {
            AreaData_Free& sentinel = heap->FreeLists[bucket];
            WriteFreeHeader(&sentinel.Header, 0);
            sentinel.PreviousFree = bucket > 0 ? &heap->FreeLists[bucket - 1] : nullptr;
            sentinel.NextFree = bucket < kBuckets ? &heap->FreeLists[bucket + 1] : nullptr;
        }
        heap->Magic = kHeapMagic;
    }
    subheap->Heap = heap;
    BYTE* first = FirstArea(subheap);
    Subheap_SetupMemoryAsFreeArea(subheap, first, static_cast<DWORD>(SubheapEnd(subheap) - first));
    return subheap;
}

void ReleaseSubheap(Qin_Subheap* subheap)
{
    Qin_VirtualFree(subheap, 0, MEM_RELEASE);
}

// Adds a subheap that holds an area of `areaSize` bytes, halving the
// reservation while the address space refuses it; returns that area.
AreaData_Free* GrowHeap(Qin_Heap* heap, DWORD areaSize, Qin_Subheap** out)
{
    if (!(heap->Flags & HEAP_GROWABLE)) {
        Qin_Log(QIN_LOG_ERROR, "Not enough space in non-growable heap!");
        return nullptr;
    }
    DWORD needed = areaSize + kSubheapMargin;
    DWORD reservation = std::max(heap->GrowthSize, needed);
    for (;;) {
        if (Qin_Subheap* subheap = Subheap_Create(heap, heap->Flags, needed, reservation)) {
            if (heap->GrowthSize <= kGrowthDoublingLimit)
                heap->GrowthSize *= 2;
            *out = subheap;
            return FreeAreaAt(FirstArea(subheap));
        }
        DWORD before = heap->GrowthSize;
        heap->GrowthSize /= 2;
        if (heap->GrowthSize < needed || before < kSmallestRetriedGrowth)
            return nullptr;
        reservation = std::max(heap->GrowthSize, needed);
    }
}

// The first of at most `looks` areas of a bucket that holds `areaSize`
// bytes, or null.
HEAP_HOT AreaData_Free* FirstFitInBucket(Qin_Heap* heap, int bucket, DWORD areaSize, int looks)
{
    AreaData_Free* end = &heap->FreeLists[bucket + 1];
    for (AreaData_Free* area = heap->FreeLists[bucket].NextFree; area != end && looks > 0;
         area = area->NextFree, --looks) {
        if (area->Header.Size >= areaSize)
            return area;
    }
    return nullptr;
}

// A free area of at least `areaSize` bytes, committed as far as it will
// be used; the heap grows by a subheap when nothing fits.
HEAP_HOT AreaData_Free* Heap_GetFreeSubheapArea(Qin_Heap* heap, DWORD areaSize, Qin_Subheap** out)
{
    // Nearly a best fit, in a bounded number of steps: a first fit among
    // the first few areas of the request's own bucket, where smaller
    // areas may sit, else the most recently freed area of the next bucket
    // that holds any, all of whose areas fit. Looking further into the
    // own bucket would read one cold area after another for little gain,
    // except when there is no larger area at all.
    int bucket = BucketOf(areaSize);
    AreaData_Free* found = FirstFitInBucket(heap, bucket, areaSize, kOwnBucketLooks);
    if (!found) {
        int next = NextNonEmptyBucket(heap, bucket + 1);
        found = next < kBuckets ? heap->FreeLists[next].NextFree
                                : FirstFitInBucket(heap, bucket, areaSize, std::numeric_limits<int>::max());
    }
    if (!found)
        return GrowHeap(heap, areaSize, out);
    Qin_Subheap* subheap = SubheapHolding(heap, found);
    HEAP_INVARIANT(subheap);
    if (!CommitFor(subheap, Bytes(found), areaSize))
        return nullptr;
    *out = subheap;
    return found;
}

// Makes the (unlinked) free area a used one of `areaSize` bytes, giving a
// tail that can hold an area of its own back to the free list.
HEAP_HOT void TakeArea(Qin_Subheap* subheap, AreaData_Free* free, DWORD areaSize)
{
    AreaData_Allocated* area = &free->Header;
    area->State = kUsedState | (area->State & kStatePreviousFreeBit);
    area->Marker1 = kUsedMarker1;
    area->Marker2 = kUsedMarker2;
    if (area->Size >= areaSize + kSmallestArea) {
        SplitFreeTail(subheap, Bytes(area), area->Size, areaSize);
        area->Size = areaSize;
    } else if (Bytes(area) + area->Size < SubheapEnd(subheap)) {
        AreaAt(Bytes(area) + area->Size)->State &= ~kStatePreviousFreeBit;
    }
}

// A free area has come to reach the subheap's end: an added subheap
// that is all free goes back to the system; otherwise the pages beyond
// one spare 64 KB above the last used area are decommitted.
void TrimSubheap(Qin_Subheap* subheap, AreaData_Free* free)
{
    Qin_Heap* heap = subheap->Heap;
    BYTE* area = Bytes(free);
    if (area == FirstArea(subheap) && subheap != heap->Subheaps) {
        UnlinkFree(heap, free);
        subheap->Previous->Next = subheap->Next;
        subheap->Next->Previous = subheap->Previous;
        ReleaseSubheap(subheap);
        return;
    }
    DWORD floor = std::max(subheap->MinimumCommit,
                           RoundUp(static_cast<DWORD>(area - Bytes(subheap)) + kCommitMargin, kGranularity) +
                               kGranularity);
    if (subheap->CommittedSize > floor &&
        Qin_VirtualFree(Bytes(subheap) + floor, subheap->CommittedSize - floor, MEM_DECOMMIT))
        subheap->CommittedSize = floor;
}

HEAP_HOT void Subheap_FreeArea(Qin_Subheap* subheap, AreaData_Allocated* used)
{
    BYTE* area = Bytes(used);
    DWORD size = used->Size;
    if (used->State & kStatePreviousFreeBit) {
        BYTE* previous = reinterpret_cast<BYTE*>(static_cast<std::uintptr_t>(BoundaryTagBefore(area)));
        UnlinkFree(subheap->Heap, FreeAreaAt(previous));
        size += AreaAt(previous)->Size;
        area = previous;
    }
    Subheap_SetupMemoryAsFreeArea(subheap, area, size);
    AreaData_Free* free = FreeAreaAt(area);
    if (area + free->Header.Size == SubheapEnd(subheap))
        TrimSubheap(subheap, free);
}

// ---- large blocks ----

void* NewLargeBlock(Qin_Heap* heap, DWORD blockSize)
{
    DWORD regionSize = RoundUp(blockSize + sizeof(LargeBlock), kPageSize);
    auto* block = reinterpret_cast<LargeBlock*>(ReserveAndCommitLow(regionSize, regionSize));
    if (!block) {
        Qin_Log(QIN_LOG_ERROR, "Couldn't allocate large block of %u bytes", regionSize);
        return nullptr;
    }
    block->RegionSize = regionSize;
    block->StoredSize = blockSize;
    if (LargeBlock* head = heap->LargeBlocks) {
        block->Previous = head;
        block->Next = head->Next;
        head->Next->Previous = block;
        head->Next = block;
    } else {
        block->Next = block->Previous = block;
        heap->LargeBlocks = block;
    }
    return block + 1;
}

LargeBlock* LargeBlockOf(Qin_Heap* heap, const void* data)
{
    LargeBlock* head = heap->LargeBlocks;
    if (!head)
        return nullptr;
    LargeBlock* block = head;
    do {
        if (block + 1 == data)
            return block;
        block = block->Next;
    } while (block != head);
    return nullptr;
}

void DeleteLargeBlock(Qin_Heap* heap, LargeBlock* block)
{
    if (block->Next == block) {
        heap->LargeBlocks = nullptr;
    } else {
        if (heap->LargeBlocks == block)
            heap->LargeBlocks = block->Previous;
        block->Previous->Next = block->Next;
        block->Next->Previous = block->Previous;
    }
    Qin_VirtualFree(block, 0, MEM_RELEASE);
}

bool IsLargeRequest(const Qin_Heap* heap, DWORD blockSize)
{
    return blockSize + 16 >= kLargeBlockThreshold && (heap->Flags & HEAP_GROWABLE);
}

// Grows a used area in place over the free area after it.
bool GrowInPlace(Qin_Subheap* subheap, AreaData_Allocated* area, DWORD areaSize)
{
    BYTE* next = Bytes(area) + area->Size;
    if (next >= SubheapEnd(subheap))
        return false;
    AreaData_Free* following = FreeAreaAt(next);
    if (!(following->Header.State & kStateFreeBit) || area->Size + following->Header.Size < areaSize)
        return false;
    if (!CommitFor(subheap, Bytes(area), areaSize))
        return false;
    UnlinkFree(subheap->Heap, following);
    area->Size += following->Header.Size;
    if (area->Size >= areaSize + kSmallestArea) {
        SplitFreeTail(subheap, Bytes(area), area->Size, areaSize);
        area->Size = areaSize;
    } else if (Bytes(area) + area->Size < SubheapEnd(subheap)) {
        AreaAt(Bytes(area) + area->Size)->State &= ~kStatePreviousFreeBit;
    }
    return true;
}

void ShrinkInPlace(Qin_Subheap* subheap, AreaData_Allocated* area, DWORD areaSize)
{
    if (area->Size >= areaSize + kSmallestArea) {
        Subheap_SetupMemoryAsFreeArea(subheap, Bytes(area) + areaSize, area->Size - areaSize);
        area->Size = areaSize;
    }
}


// A new large block holding the first `bytes` of `data`; null, with the
// error set, when the caller forbids moving or no region is left.
void* MoveToNewLargeBlock(Qin_Heap* heap, DWORD flags, const void* data, DWORD bytes, DWORD blockSize)
{
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY)
        return Qin_Fail<void*>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_DEBUG,
                               "HeapReAlloc: %u bytes do not fit in place", bytes);
    void* moved = NewLargeBlock(heap, blockSize);
    if (!moved)
        return Qin_Fail<void*>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_WARNING,
                               "HeapReAlloc: no room for a block of %u bytes", blockSize);
    std::memcpy(moved, data, bytes);
    return moved;
}

void* ReallocateLarge(Qin_Heap* heap, DWORD flags, LargeBlock* block, SIZE_T bytes)
{
    DWORD blockSize = BlockSize(bytes);
    DWORD stored = block->StoredSize;
    if (blockSize <= stored) {
        // What lies past the bytes kept is zero, as in a new large block: a
        // later growth that asks for zeroes starts from the stored size.
        std::memset(Bytes(block + 1) + bytes, 0, stored - bytes);
        block->StoredSize = blockSize;
        return block + 1;
    }
    if (blockSize + sizeof(LargeBlock) <= block->RegionSize) {
        if (flags & HEAP_ZERO_MEMORY)
            std::memset(Bytes(block + 1) + stored, 0, blockSize - stored);
        block->StoredSize = blockSize;
        return block + 1;
    }
    void* moved = MoveToNewLargeBlock(heap, flags, block + 1, stored, blockSize);
    if (moved)
        DeleteLargeBlock(heap, block);
    return moved;
}

void* ReallocateInSubheap(Qin_Heap* heap, DWORD flags, Qin_Subheap* subheap, AreaData_Allocated* area,
                          SIZE_T bytes)
{
    DWORD blockSize = BlockSize(bytes);
    DWORD areaSize = blockSize + sizeof(AreaData_Allocated);
    DWORD oldBytes = area->Size - area->UnusedBytes;
    if (blockSize <= area->Size - sizeof(AreaData_Allocated)) {
        ShrinkInPlace(subheap, area, areaSize);
    } else if (IsLargeRequest(heap, blockSize)) {
        void* large = MoveToNewLargeBlock(heap, flags, area + 1, oldBytes, blockSize);
        if (large)
            Subheap_FreeArea(subheap, area);
        return large;
    } else if (!GrowInPlace(subheap, area, areaSize)) {
        if (flags & HEAP_REALLOC_IN_PLACE_ONLY)
            return Qin_Fail<void*>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_DEBUG,
                                   "HeapReAlloc: %u bytes do not fit in place", areaSize);
        Qin_Subheap* target;
        AreaData_Free* free = Heap_GetFreeSubheapArea(heap, areaSize, &target);
        if (!free)
            return Qin_Fail<void*>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_WARNING,
                                   "HeapReAlloc: no room for %u bytes", areaSize);
        UnlinkFree(heap, free);
        TakeArea(target, free, areaSize);
        std::memcpy(&free->Header + 1, area + 1, oldBytes);
        Subheap_FreeArea(subheap, area);
        area = &free->Header;
    }
    area->Marker1 = kUsedMarker1;
    area->Marker2 = kUsedMarker2;
    area->UnusedBytes = static_cast<BYTE>(area->Size - bytes);
    if ((flags & HEAP_ZERO_MEMORY) && bytes > oldBytes)
        std::memset(Bytes(area + 1) + oldBytes, 0, bytes - oldBytes);
    return area + 1;
}

// ---- validation ----

class HeapReport {
public:
    explicit HeapReport(bool quiet) : mQuiet(quiet) {}

    void Info(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (mQuiet)
            return;
        va_list args;
        va_start(args, format);
        Add(false, format, args);
        va_end(args);
    }
    void Problem(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        Add(true, format, args);
        va_end(args);
    }

    std::vector<std::string> Lines;
    std::vector<std::string> Problems;

private:
    void Add(bool problem, const char* format, va_list args)
    {
        char text[256];
        std::vsnprintf(text, sizeof text, format, args);
        Lines.push_back(text);
        if (problem)
            Problems.push_back(text);
    }

    bool mQuiet;
};

bool IsValidHeader(const AreaData_Allocated* area)
{
    if (area->State <= 0xFB || area->Size % 4)
        return false;
    if (area->State & kStateFreeBit)
        return area->Marker1 == kFreeMarker1 && area->Marker2 == kFreeMarker2;
    return area->Marker1 == kUsedMarker1 && area->Marker2 == kUsedMarker2;
}

// Walks a subheap's areas; returns the number of free ones.
unsigned ValidateSubheapAreas(Qin_Heap* heap, Qin_Subheap* subheap, HeapReport& report)
{
    unsigned freeAreas = 0;
    BYTE* end = SubheapEnd(subheap);
    BYTE* committedEnd = Bytes(subheap) + subheap->CommittedSize;
    const AreaData_Allocated* previous = nullptr;
    for (BYTE* address = FirstArea(subheap); address < end;) {
        const AreaData_Allocated* area = AreaAt(address);
        DWORD a = AddressOf(area);
        if (address + sizeof(AreaData_Free) > committedEnd) {
            report.Problem("AREA 0x%x LIES BEYOND THE COMMITTED PART OF ITS SUBHEAP!", a);
            break;
        }
        bool isFree = area->State & kStateFreeBit;
        if (area->State & kStatePreviousFreeBit) {
            if (!previous)
                report.Problem("AREA 0x%x SAYS PREVIOUS AREA IS FREE, BUT THERE'S NO PREVIOUS AREA!", a);
            else if (!(previous->State & kStateFreeBit))
                report.Problem("AREA 0x%x SAYS PREVIOUS AREA IS FREE, BUT IT'S USED!", a);
            else if (BoundaryTagBefore(area) != AddressOf(previous))
                report.Problem("AREA 0x%x SAYS PREVIOUS AREA IS FREE, BUT POINTER TO IT AT ITS END IS WRONG!", a);
        } else if (previous && (previous->State & kStateFreeBit)) {
            report.Problem("AREA 0x%x SAYS PREVIOUS AREA IS NOT FREE, BUT IT IS!", a);
        }
        if (isFree && previous && (previous->State & kStateFreeBit))
            report.Problem("AREA 0x%x IS FREE AND SO IS THE AREA BEFORE IT!", a);
        if (a % 8)
            report.Problem("AREA 0x%x IS NOT PROPERLY ALIGNED!", a);
        if (!IsValidHeader(area)) {
            report.Problem(isFree ? "FREE AREA HEADER IS INVALID FOR AREA 0x%x!" : "USED AREA HEADER IS INVALID FOR AREA 0x%x!",
                           a);
            break;
        }
        // A request of 0 bytes uses none of its area: only more than all is wrong.
        if (!isFree && area->UnusedBytes > area->Size)
            report.Problem("USED AREA 0x%x HAS LESS THAN ZERO USED BYTES ( UnusedBytes = %u, total area size = %lu, "
                           "size of area struct = %lu )!",
                           a, area->UnusedBytes, static_cast<unsigned long>(area->Size),
                           static_cast<unsigned long>(sizeof(AreaData_Allocated)));
        if (area->Size < kSmallestArea || area->Size > static_cast<DWORD>(end - address)) {
            report.Problem("AREA 0x%x GOES BEYOND SUBHEAP 0x%x!", a, AddressOf(subheap));
            break;
        }
        if (!isFree && address + area->Size > committedEnd)
            report.Problem("AREA 0x%x LIES BEYOND THE COMMITTED PART OF ITS SUBHEAP!", a);
        freeAreas += isFree;
        previous = area;
        address += area->Size;
    }
    if (subheap->Heap != heap)
        report.Problem("SUBHEAP DOESN'T POINT BACK TO HEAP!");
    return freeAreas;
}

void ValidateSubheap(Qin_Subheap* subheap, HeapReport& report)
{
    DWORD s = AddressOf(subheap);
    if (s % kGranularity)
        report.Problem("SUBHEAP 0x%x NOT ALLOCATED ON MULTIPLE OF WINDOWS ALLOCATION GRANULARITY!", s);
    report.Info("subheap 0x%x ( total size 0x%lx, commit size minimal 0x%lx, current 0x%x )", s,
                static_cast<unsigned long>(subheap->ReservedSize), static_cast<unsigned long>(subheap->MinimumCommit),
                subheap->CommittedSize);
    if (subheap->ReservedSize % kGranularity)
        report.Problem("SUBHEAP SIZE NOT MULTIPLE OF WINDOWS ALLOCATION GRANULARITY!");
    if (subheap->MinimumCommit % kGranularity)
        report.Problem("SUBHEAP MINIMAL COMMIT SIZE NOT MULTIPLE OF WINDOWS ALLOCATION GRANULARITY!");
    if (subheap->CommittedSize % kGranularity)
        report.Problem("SUBHEAP CURRENT COMMIT SIZE NOT MULTIPLE OF WINDOWS ALLOCATION GRANULARITY!");
    if (subheap->CommittedSize < subheap->MinimumCommit)
        report.Problem("SUBHEAP CURRENT COMMIT SIZE LESS THAN MINIMAL COMMIT SIZE!");
    if (subheap->CommittedSize > subheap->ReservedSize)
        report.Problem("SUBHEAP CURRENT COMMIT SIZE MORE THAN TOTAL SIZE!");
}

// Whether a free-list element can be read: one of the sentinels, or an
// area in the committed part of one of the heap's subheaps.
bool IsReadableListElement(Qin_Heap* heap, const AreaData_Free* area)
{
    if (area >= heap->FreeLists && area <= &heap->FreeLists[kBuckets])
        return true;
    Qin_Subheap* subheap = SubheapHolding(heap, area);
    return subheap && AddressOf(area) % 8 == 0 && Bytes(area) >= FirstArea(subheap) &&
           Bytes(area) + sizeof(AreaData_Free) <= Bytes(subheap) + subheap->CommittedSize;
}

void ValidateFreeList(Qin_Heap* heap, unsigned freeAreas, HeapReport& report)
{
    const AreaData_Free* first = &heap->FreeLists[0];
    if (first->PreviousFree)
        report.Problem("FREE AREAS LIST HEADER HAS PREVIOUS ELEMENT!");
    // Sentinels included; a corrupt list is followed no further than it
    // could possibly reach, and never outside the heap.
    unsigned expected = freeAreas + kBuckets + 1;
    unsigned forward = 0;
    int bucket = -1;
    bool bucketHoldsAreas = false;
    const AreaData_Free* last = nullptr;
    for (const AreaData_Free* area = first; area && forward <= expected; area = area->NextFree) {
        if (!IsReadableListElement(heap, area)) {
            report.Problem("FREE AREAS LIST POINTS OUTSIDE THE HEAP AT 0x%x!", AddressOf(area));
            return;
        }
        ++forward;
        last = area;
        if (area->Header.Size == 0) {
            // A search trusts the marks: it must neither miss a bucket's
            // areas nor take a sentinel for one.
            if (bucket >= 0 && bucket < kBuckets && bucketHoldsAreas != IsBucketMarked(heap, bucket))
                report.Problem(bucketHoldsAreas ? "BUCKET %d HOLDS FREE AREAS BUT IS MARKED EMPTY!"
                                                : "BUCKET %d IS MARKED AS HOLDING FREE AREAS BUT IS EMPTY!",
                               bucket);
            ++bucket;
            bucketHoldsAreas = false;
        } else if (bucket < 0 || bucket >= kBuckets || BucketOf(area->Header.Size) != bucket) {
            report.Problem("FREE AREA 0x%x IS IN THE WRONG BUCKET!", AddressOf(area));
        } else {
            bucketHoldsAreas = true;
        }
    }
    if (forward != expected)
        report.Problem("NOT ALL FREE AREAS ARE IN THE LIST!");
    unsigned backward = 0;
    for (const AreaData_Free* area = last; area && backward <= expected; area = area->PreviousFree) {
        if (!IsReadableListElement(heap, area)) {
            report.Problem("FREE AREAS LIST POINTS OUTSIDE THE HEAP AT 0x%x!", AddressOf(area));
            return;
        }
        ++backward;
    }
    if (backward != forward)
        report.Problem("CORRUPTION IN FREE AREAS LIST PREV POINTERS!");
}

void ValidateHeap(Qin_Heap* heap, HeapReport& report)
{
    DWORD h = AddressOf(heap);
    report.Info("heap 0x%x", h);
    report.Info("heap flags: 0x%lx", static_cast<unsigned long>(heap->Flags));
    report.Info("size to grow by: 0x%lx (%lu bytes)", static_cast<unsigned long>(heap->GrowthSize),
                static_cast<unsigned long>(heap->GrowthSize));
    if (LargeBlock* head = heap->LargeBlocks) {
        LargeBlock* block = head;
        do {
            DWORD b = AddressOf(block);
            report.Info("large area 0x%x ( total size 0x%x, bytes used 0x%x)", b, block->RegionSize,
                        block->StoredSize);
            if (b % kGranularity)
                report.Problem("LARGE AREA NOT ALLOCATED ON MULTIPLE OF WINDOWS ALLOCATION GRANULARITY!");
            if (block->RegionSize % kPageSize)
                report.Problem("LARGE AREA SIZE NOT MULTIPLE OF PAGE SIZE!");
            if (block->RegionSize < block->StoredSize + sizeof(LargeBlock))
                report.Problem("LARGE AREA INTERNAL DATA INCONSISTENCY!");
            if (block->StoredSize < 16)
                report.Problem("LARGE AREA USER DATA SIZE TOO SMALL!");
            block = block->Next;
        } while (block != head);
    } else {
        report.Info("no large areas in heap.");
    }
    unsigned freeAreas = 0;
    if (Qin_Subheap* subheap = heap->Subheaps) {
        do {
            ValidateSubheap(subheap, report);
            freeAreas += ValidateSubheapAreas(heap, subheap, report);
            subheap = subheap->Next;
        } while (subheap != heap->Subheaps);
    } else {
        report.Info("no subheaps in heap.");
    }
    ValidateFreeList(heap, freeAreas, report);
}

void ValidateLocked(Qin_Heap* heap, HeapReport& report)
{
    if (heap->Magic != kHeapMagic) {
        report.Problem("Magic value of heap 0x%x invalid! Ignoring heap.", AddressOf(heap));
        return;
    }
    std::lock_guard<HeapMutex> guard(heap->Mutex);
    ValidateHeap(heap, report);
}

} // namespace

HANDLE Heap_Create(DWORD flags, SIZE_T initialSize, SIZE_T maximumSize)
{
    if (initialSize > kLargestRequest || maximumSize > kLargestRequest) {
        Qin_SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    DWORD reservation = maximumSize;
    if (maximumSize == 0) {
        flags |= HEAP_GROWABLE;
        reservation = kMinimumReservation;
    }
    Qin_Subheap* subheap = Subheap_Create(nullptr, flags, initialSize, reservation);
    if (!subheap)
        return nullptr;
    Qin_Heap* heap = subheap->Heap;
    std::lock_guard<std::mutex> guard(sHeapsGuard);
    if (!sProcessHeap)
        sProcessHeap = heap;
    sHeaps.push_back(heap);
    return heap;
}

BOOL Heap_Destroy(HANDLE handle)
{
    Qin_Heap* heap = ValidHeap(handle);
    if (!heap)
        return FALSE_;
    {
        std::lock_guard<std::mutex> guard(sHeapsGuard);
        if (heap == sProcessHeap)
            return FALSE_;
        auto entry = std::find(sHeaps.begin(), sHeaps.end(), heap);
        if (entry != sHeaps.end()) {
            *entry = sHeaps.back();
            sHeaps.pop_back();
        }
    }
    while (heap->LargeBlocks)
        DeleteLargeBlock(heap, heap->LargeBlocks);
    Qin_Subheap* first = heap->Subheaps;
    for (Qin_Subheap* subheap = first->Next; subheap != first;) {
        Qin_Subheap* next = subheap->Next;
        ReleaseSubheap(subheap);
        subheap = next;
    }
    // The heap object lives in its first subheap: released last.
    heap->Magic = 0;
    heap->~Qin_Heap();
    ReleaseSubheap(first);
    return TRUE_;
}

HANDLE Heap_GetProcessHeap()
{
    std::lock_guard<std::mutex> guard(sHeapsGuard);
    return sProcessHeap;
}

LPVOID Heap_Allocate(HANDLE handle, DWORD flags, SIZE_T bytes)
{
    Qin_Heap* heap = ValidHeap(handle);
    if (!heap)
        return nullptr;
    if (bytes > kLargestRequest)
        return Qin_Fail<void*>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_WARNING,
                               "A heap block of %lu bytes is more than a heap hands out", static_cast<unsigned long>(bytes));
    flags = (flags & (HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS | HEAP_ZERO_MEMORY)) | heap->Flags;
    DWORD blockSize = BlockSize(bytes);
    HeapGuard guard(heap, flags);
    if (IsLargeRequest(heap, blockSize)) {
        // Large blocks come zeroed from the virtual memory manager.
        if (void* block = NewLargeBlock(heap, blockSize))
            return block;
    }
    DWORD areaSize = blockSize + sizeof(AreaData_Allocated);
    Qin_Subheap* subheap;
    AreaData_Free* free = Heap_GetFreeSubheapArea(heap, areaSize, &subheap);
    if (!free)
        return nullptr;
    UnlinkFree(heap, free);
    TakeArea(subheap, free, areaSize);
    AreaData_Allocated* area = &free->Header;
    area->UnusedBytes = static_cast<BYTE>(area->Size - bytes);
    if (flags & HEAP_ZERO_MEMORY)
        std::memset(area + 1, 0, bytes);
    return area + 1;
}

LPVOID Heap_Reallocate(HANDLE handle, DWORD flags, LPVOID block, SIZE_T bytes)
{
    if (!block)
        return nullptr;
    Qin_Heap* heap = ValidHeap(handle);
    if (!heap)
        return Qin_Fail<void*>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "HeapReAlloc on %p, which is no heap",
                               handle);
    if (bytes > kLargestRequest)
        return Qin_Fail<void*>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_WARNING,
                               "A heap block of %lu bytes is more than a heap hands out", static_cast<unsigned long>(bytes));
    flags = (flags & (HEAP_NO_SERIALIZE | HEAP_GENERATE_EXCEPTIONS | HEAP_ZERO_MEMORY | HEAP_REALLOC_IN_PLACE_ONLY)) |
            heap->Flags;
    HeapGuard guard(heap, flags);
    if (Qin_Subheap* subheap = SubheapHolding(heap, Bytes(block) - sizeof(AreaData_Allocated))) {
        AreaData_Allocated* area = UsedAreaOf(subheap, block);
        if (!area)
            return Qin_Fail<void*>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                   "HeapReAlloc of %p, which is no block of the heap", block);
        return ReallocateInSubheap(heap, flags, subheap, area, bytes);
    }
    if (LargeBlock* large = LargeBlockOf(heap, block))
        return ReallocateLarge(heap, flags, large, bytes);
    return Qin_Fail<void*>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                           "HeapReAlloc of %p, which is no block of the heap", block);
}

BOOL Heap_Free(HANDLE handle, DWORD flags, LPVOID block)
{
    if (!block)
        return TRUE_;
    Qin_Heap* heap = ValidHeap(handle);
    if (!heap) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    HeapGuard guard(heap, flags);
    if (Qin_Subheap* subheap = SubheapHolding(heap, Bytes(block) - sizeof(AreaData_Allocated))) {
        if (AreaData_Allocated* area = UsedAreaOf(subheap, block)) {
            Subheap_FreeArea(subheap, area);
            return TRUE_;
        }
    } else if (LargeBlock* large = LargeBlockOf(heap, block)) {
        DeleteLargeBlock(heap, large);
        return TRUE_;
    }
    Qin_SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE_;
}

SIZE_T Heap_GetSize(HANDLE handle, DWORD flags, LPCVOID block)
{
    constexpr SIZE_T kFailed = 0xFFFFFFFF;
    Qin_Heap* heap = ValidHeap(handle);
    if (!heap) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return kFailed;
    }
    HeapGuard guard(heap, flags);
    if (block) {
        if (Qin_Subheap* subheap = SubheapHolding(heap, Bytes(block) - sizeof(AreaData_Allocated))) {
            if (AreaData_Allocated* area = UsedAreaOf(subheap, block))
                return area->Size - area->UnusedBytes;
        } else if (LargeBlock* large = LargeBlockOf(heap, block)) {
            return large->StoredSize;
        }
    }
    Qin_SetLastError(ERROR_INVALID_PARAMETER);
    return kFailed;
}

SIZE_T Heap_Compact(HANDLE, DWORD)
{
    return 0;
}

BOOL Heap_Walk(HANDLE, void*)
{
    return FALSE_;
}

BOOL Heap_Validate(HANDLE, DWORD, LPCVOID)
{
    return TRUE_;
}

BOOL Heap_SetInformation(HANDLE, int, void*, SIZE_T)
{
    return FALSE_;
}

BOOL Heap_QueryInformation(HANDLE, int informationClass, void* buffer, SIZE_T length, SIZE_T* returnedLength)
{
    // Class 0 asks which front end the heap uses: the standard one.
    if (informationClass != 0) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    if (returnedLength)
        *returnedLength = sizeof(DWORD);
    if (length < sizeof(DWORD) || !buffer) {
        Qin_SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE_;
    }
    *static_cast<DWORD*>(buffer) = 0;
    return TRUE_;
}

DWORD Heap_GetProcessHeaps(DWORD count, HANDLE* heaps)
{
    std::lock_guard<std::mutex> guard(sHeapsGuard);
    DWORD number = static_cast<DWORD>(sHeaps.size());
    if (number <= count && heaps)
        std::copy(sHeaps.begin(), sHeaps.end(), heaps);
    return number;
}

BOOL Heap_Lock(HANDLE handle)
{
    Qin_Heap* heap = ValidHeap(handle);
    if (heap)
        heap->Mutex.lock();
    return heap ? TRUE_ : FALSE_;
}

BOOL Heap_Unlock(HANDLE handle)
{
    Qin_Heap* heap = ValidHeap(handle);
    if (heap)
        heap->Mutex.unlock();
    return heap ? TRUE_ : FALSE_;
}

unsigned ValidateAllHeaps()
{
    HeapReport report(false);
    report.Info("Heaps validation start");
    {
        std::lock_guard<std::mutex> guard(sHeapsGuard);
        for (Qin_Heap* heap : sHeaps)
            ValidateLocked(heap, report);
    }
    report.Info("Heaps validation end");
    for (const std::string& line : report.Lines)
        host::Process::Console(line.c_str());
    return static_cast<unsigned>(report.Problems.size());
}

std::vector<std::string> Heap_FindInconsistencies(HANDLE handle)
{
    HeapReport report(true);
    ValidateLocked(static_cast<Qin_Heap*>(handle), report);
    return report.Problems;
}
