// Times one mixed workload of small and medium heap allocations,
// reallocations and frees on a Windows heap and on the host's malloc,
// and compares their peak mapped memory.
//
// The workload, a million operations shaped like a game's: half of the
// allocations are temporaries (strings, messages, scratch buffers) freed
// within 256 operations; the rest fill 12,000 long-lived slots picked at
// random, which are freed, or reallocated as containers are: mostly grown
// by a quarter to double, now and then halved. Sizes run from 8 bytes to
// 64 KiB, mostly small. The same sequence runs on both allocators, in
// turns round by round (the first alternating), so that a busy spell of a
// shared machine falls on both alike; the speed ratio is the median of the
// rounds' ratios, printed with its spread.
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/memory/memoryVirtual.h"

#include "benchTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kOperations = 1000000;
constexpr std::uint32_t kLongLivedSlots = 12000;
constexpr std::uint32_t kSlots = kLongLivedSlots + 4096;
constexpr int kLongestTemporaryLife = 256;
constexpr int kRounds = 7;

enum class Kind : std::uint8_t { Allocate, Reallocate, Free };

struct Operation {
    std::uint32_t slot;
    std::uint32_t size;
    Kind kind;
};

std::uint32_t DrawSize(std::mt19937& random)
{
    // 60% up to 64 bytes, 25% up to 512, 10% up to 4 KiB, 5% up to 64 KiB;
    // log-uniform inside each band.
    static const std::pair<double, double> kBands[] = {{8, 64}, {64, 512}, {512, 4096}, {4096, 65536}};
    std::discrete_distribution<int> band({60, 25, 10, 5});
    const auto& [low, high] = kBands[band(random)];
    std::uniform_real_distribution<double> exponent(std::log2(low), std::log2(high));
    return static_cast<std::uint32_t>(std::exp2(exponent(random)));
}

struct Workload {
    std::vector<Operation> operations;
    std::uint32_t peakLiveBlocks = 0;
    std::uint64_t peakLiveBytes = 0;
};

Workload MakeWorkload()
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::uint32_t> longLivedSlot(0, kLongLivedSlots - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<int> lifetime(1, kLongestTemporaryLife);
    std::uniform_real_distribution<double> growth(1.25, 2.0);
    Workload workload;
    workload.operations.reserve(kOperations);
    std::vector<std::uint32_t> sizes(kSlots, 0);
    std::uint32_t liveBlocks = 0;
    std::uint64_t liveBytes = 0;
    auto emit = [&](std::uint32_t slot, std::uint32_t size, Kind kind) {
        workload.operations.push_back({slot, size, kind});
        liveBlocks += kind == Kind::Allocate ? 1 : 0;
        liveBlocks -= kind == Kind::Free ? 1 : 0;
        liveBytes += size;
        liveBytes -= sizes[slot];
        sizes[slot] = size;
        workload.peakLiveBlocks = std::max(workload.peakLiveBlocks, liveBlocks);
        workload.peakLiveBytes = std::max(workload.peakLiveBytes, liveBytes);
    };
    // Temporaries take the slots after the long-lived ones in turn; each
    // is freed at the operation its lifetime ends.
    std::multimap<int, std::uint32_t> dueFrees;
    std::uint32_t nextTemporary = kLongLivedSlots;
    while (static_cast<int>(workload.operations.size()) < kOperations) {
        int now = static_cast<int>(workload.operations.size());
        if (!dueFrees.empty() && dueFrees.begin()->first <= now) {
            emit(dueFrees.begin()->second, 0, Kind::Free);
            dueFrees.erase(dueFrees.begin());
            continue;
        }
        int draw = percent(random);
        if (draw < 50) {
            std::uint32_t s = nextTemporary;
            nextTemporary = nextTemporary + 1 < kSlots ? nextTemporary + 1 : kLongLivedSlots;
            if (sizes[s] != 0)
                continue;
            emit(s, DrawSize(random), Kind::Allocate);
            dueFrees.emplace(now + lifetime(random), s);
            continue;
        }
        std::uint32_t s = longLivedSlot(random);
        if (sizes[s] == 0) {
            emit(s, DrawSize(random), Kind::Allocate);
        } else if (draw < 70) {
            double factor = percent(random) < 80 ? growth(random) : 0.5;
            emit(s, std::clamp<std::uint32_t>(static_cast<std::uint32_t>(sizes[s] * factor), 8, 65536),
                 Kind::Reallocate);
        } else {
            emit(s, 0, Kind::Free);
        }
    }
    return workload;
}

// The blocks are written as a program would: first and last byte.
void Touch(void* block, std::uint32_t size)
{
    auto* bytes = static_cast<unsigned char*>(block);
    bytes[0] = 1;
    bytes[size - 1] = 2;
}

struct HostMalloc {
    void* Allocate(std::uint32_t size) { return std::malloc(size); }
    void* Reallocate(void* block, std::uint32_t size) { return std::realloc(block, size); }
    void Free(void* block) { std::free(block); }
    // The main arena grows by moving the break; blocks up to 64 KiB never
    // get mappings of their own.
    std::uint64_t Mapped() const { return static_cast<std::uint64_t>(static_cast<char*>(sbrk(0)) - mStart); }
    char* mStart = static_cast<char*>(sbrk(0));
};

struct WindowsHeap {
    void* Allocate(std::uint32_t size) { return Qin_HeapAlloc(mHeap, 0, size); }
    void* Reallocate(void* block, std::uint32_t size) { return Qin_HeapReAlloc(mHeap, 0, block, size); }
    void Free(void* block) { Qin_HeapFree(mHeap, 0, block); }
    std::uint64_t Mapped() const { return VirtualMemory_CommittedBytes() - mStart; }
    HANDLE mHeap = Qin_GetProcessHeap();
    std::uint64_t mStart = VirtualMemory_CommittedBytes();
};

// Runs the workload; with `peak`, samples the mapped memory after every
// operation. The time is the thread's own processor time (page faults
// included), so that the machine's other work counts against neither side.
template <typename Allocator>
double Run(Allocator& allocator, const std::vector<Operation>& operations, std::uint64_t* peak)
{
    std::vector<void*> blocks(kSlots, nullptr);
    return ThreadSeconds([&] {
        for (const Operation& operation : operations) {
            void*& block = blocks[operation.slot];
            switch (operation.kind) {
            case Kind::Allocate:
                block = allocator.Allocate(operation.size);
                Touch(block, operation.size);
                break;
            case Kind::Reallocate:
                block = allocator.Reallocate(block, operation.size);
                Touch(block, operation.size);
                break;
            case Kind::Free:
                allocator.Free(block);
                block = nullptr;
                break;
            }
            if (peak)
                *peak = std::max(*peak, allocator.Mapped());
        }
        for (void* block : blocks)
            if (block)
                allocator.Free(block);
    });
}

} // namespace

int main()
{
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::fprintf(stderr, "heap_bench: the memory managers did not start\n");
        return 1;
    }
    Workload workload = MakeWorkload();
    const std::vector<Operation>& operations = workload.operations;

    HostMalloc host;
    WindowsHeap heap;
    std::uint64_t hostPeak = 0, heapPeak = 0;
    Run(host, operations, &hostPeak);
    Run(heap, operations, &heapPeak);
    std::vector<double> hostTimes, heapTimes, ratios;
    for (int round = 0; round < kRounds; ++round) {
        double hostTime, heapTime;
        if (round % 2 == 0) {
            hostTime = Run(host, operations, nullptr);
            heapTime = Run(heap, operations, nullptr);
        } else {
            heapTime = Run(heap, operations, nullptr);
            hostTime = Run(host, operations, nullptr);
        }
        hostTimes.push_back(hostTime);
        heapTimes.push_back(heapTime);
        ratios.push_back(hostTime / heapTime);
    }
    std::printf("operations=%d peak_live_blocks=%u peak_live=%.1f MiB (times: medians of %d rounds)\n", kOperations,
                workload.peakLiveBlocks, workload.peakLiveBytes / 1048576.0, kRounds);
    std::printf("heap_time=%.3f s malloc_time=%.3f s\n", Median(heapTimes), Median(hostTimes));
    std::printf("heap_peak_mapped=%.1f MiB malloc_peak_mapped=%.1f MiB heap_vs_malloc_memory=%.2f\n",
                heapPeak / 1048576.0, hostPeak / 1048576.0, static_cast<double>(heapPeak) / hostPeak);
    double speed = PrintRounds("heap_vs_malloc_speed", ratios);
    std::printf("heap_vs_malloc_speed=%.2f\n", speed);
    return 0;
}
