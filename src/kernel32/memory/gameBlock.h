// Memory the game reads or writes through pointers the runtime hands it
// (buffers, records, strings): a block of the process heap, inside the low
// 2 GB. The runtime's own heap lies above 2 GB, and games treat pointers
// as signed numbers or keep flags in their top bit.
#pragma once

#include "kernel32/memory/memoryHeap.h"

#include <cstddef>
#include <utility>

class GameBlock {
public:
    GameBlock() = default;
    GameBlock(const GameBlock&) = delete;
    GameBlock& operator=(const GameBlock&) = delete;
    GameBlock(GameBlock&& other) noexcept
        : mData(std::exchange(other.mData, nullptr)), mSize(std::exchange(other.mSize, 0))
    {
    }
    GameBlock& operator=(GameBlock&& other) noexcept
    {
        if (this != &other) {
            Release();
            mData = std::exchange(other.mData, nullptr);
            mSize = std::exchange(other.mSize, 0);
        }
        return *this;
    }
    ~GameBlock() { Release(); }

    // Replaces the block with `bytes` zeroed bytes (at least one, so that
    // even an empty block has an address). False, holding nothing, when
    // the heap has no room.
    bool Allocate(std::size_t bytes)
    {
        Release();
        mData = static_cast<BYTE*>(Qin_HeapAlloc(Qin_GetProcessHeap(), HEAP_ZERO_MEMORY, bytes ? bytes : 1));
        mSize = mData ? bytes : 0;
        return mData != nullptr;
    }

    BYTE* data() const { return mData; }
    std::size_t size() const { return mSize; }

private:
    void Release()
    {
        if (mData)
            Qin_HeapFree(Qin_GetProcessHeap(), 0, mData);
        mData = nullptr;
        mSize = 0;
    }

    BYTE* mData = nullptr;
    std::size_t mSize = 0;
};
