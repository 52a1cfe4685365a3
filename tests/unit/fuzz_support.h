// What the fuzz runs over game input share: the seed and case a run is in,
// said when a case fails (by a check, or at the end of the sanitizers'
// report when the build has them), and game memory as blocks of exactly
// their size. Under AddressSanitizer a block stays poisoned until the code
// under test has asked the MemoryProbe for the range it touches, so a read
// or write it did not ask for is reported even inside the block.
#pragma once

#include "common/memoryProbe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#define QIN_FUZZ_POISONS 1
#endif

namespace fuzz {

struct Position {
    const char* run = nullptr;
    std::uint32_t seed = 0;
    int index = -1;
};
inline Position gPosition;

inline void ReportPosition()
{
    if (gPosition.run)
        std::fprintf(stderr,
                     "fuzz fault in %s: seed %u, case %d (replay it alone with QIN_FUZZ_SEED=%u QIN_FUZZ_CASE=%d)\n",
                     gPosition.run, gPosition.seed, gPosition.index, gPosition.seed, gPosition.index);
}

// `count` cases from `seed`; QIN_FUZZ_SEED and QIN_FUZZ_CASE in the
// environment replay one. Each case draws from a source of its own, so a
// case is the same whichever ran before it.
class Run {
public:
    Run(const char* name, std::uint32_t seed, int count) : mName(name), mSeed(seed), mEnd(count)
    {
        if (const char* value = std::getenv("QIN_FUZZ_SEED"))
            mSeed = std::uint32_t(std::strtoul(value, nullptr, 0));
        if (const char* value = std::getenv("QIN_FUZZ_CASE")) {
            mFirst = std::atoi(value);
            mEnd = mFirst + 1;
        }
#if defined(QIN_FUZZ_POISONS)
        __sanitizer_set_death_callback(ReportPosition);
#endif
    }
    ~Run() { gPosition = {}; }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    int First() const { return mFirst; }
    int End() const { return mEnd; }
    std::mt19937 Case(int index)
    {
        gPosition = {mName, mSeed, index};
        std::seed_seq seeds{mSeed, std::uint32_t(index)};
        return std::mt19937(seeds);
    }
    std::string Where() const
    {
        return std::string(mName) + ": seed " + std::to_string(gPosition.seed) + ", case " +
               std::to_string(gPosition.index);
    }

private:
    const char* mName;
    std::uint32_t mSeed;
    int mFirst = 0;
    int mEnd;
};

// The game's memory of one case: blocks of exactly their size, and the
// probe that answers for them (a range inside one block; writable only in
// blocks made writable). Everything else is not the game's.
class Memory final : public MemoryProbe {
public:
    Memory() = default;
    Memory(const Memory&) = delete;
    Memory& operator=(const Memory&) = delete;
    ~Memory()
    {
        for (Block& block : mBlocks)
            Unpoison(block.bytes.get(), block.size);
    }

    std::uint8_t* Add(const std::vector<std::uint8_t>& content, bool writable = true)
    {
        Block block{std::make_unique<std::uint8_t[]>(content.empty() ? 1 : content.size()), content.size(), writable};
        if (!content.empty())
            std::memcpy(block.bytes.get(), content.data(), content.size());
        Poison(block.bytes.get(), block.size);
        mBlocks.push_back(std::move(block));
        return mBlocks.back().bytes.get();
    }
    // The bytes of the block at `start` as they are now; the block stays
    // untouchable until the probe is asked again.
    std::vector<std::uint8_t> Contents(const std::uint8_t* start) const
    {
        for (const Block& block : mBlocks)
            if (block.bytes.get() == start) {
                Unpoison(block.bytes.get(), block.size);
                std::vector<std::uint8_t> bytes(start, start + block.size);
                Poison(block.bytes.get(), block.size);
                return bytes;
            }
        return {};
    }

    bool Readable(const void* at, std::uint64_t size) const override { return Allow(at, size, false); }
    bool Writable(const void* at, std::uint64_t size) const override { return Allow(at, size, true); }

private:
    struct Block {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t size;
        bool writable;
    };

    static void Poison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t size)
    {
#if defined(QIN_FUZZ_POISONS)
        ASAN_POISON_MEMORY_REGION(at, size);
#endif
    }
    static void Unpoison([[maybe_unused]] const void* at, [[maybe_unused]] std::size_t size)
    {
#if defined(QIN_FUZZ_POISONS)
        ASAN_UNPOISON_MEMORY_REGION(at, size);
#endif
    }

    bool Allow(const void* at, std::uint64_t size, bool write) const
    {
        // As the runtime's probes: nothing to touch is always allowed.
        if (size == 0)
            return true;
        auto address = reinterpret_cast<std::uintptr_t>(at);
        for (const Block& block : mBlocks) {
            auto start = reinterpret_cast<std::uintptr_t>(block.bytes.get());
            if (address >= start && address - start <= block.size && size <= block.size - (address - start)) {
                if (write && !block.writable)
                    return false;
                Unpoison(at, std::size_t(size));
                return true;
            }
        }
        return false;
    }

    std::vector<Block> mBlocks;
};

// A value the game might pass where a size or count goes: usually near
// `typical`, sometimes an edge of its type.
inline std::int64_t HostileNumber(std::mt19937& random, std::int64_t typical)
{
    static const std::int64_t kEdges[] = {0, 1, -1, 2, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF,
                                          -0x7FFFFFFF - 1, 0x40000000, 0x40000001, 0xFFFFFFFF, 0x80000000};
    switch (random() % 8) {
    case 0: return kEdges[random() % std::size(kEdges)];
    case 1: return std::int32_t(random());
    default: return typical + std::int64_t(random() % 5) - 2;
    }
}

} // namespace fuzz
