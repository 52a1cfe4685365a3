// Memory the game reads or writes through pointers the runtime hands it
// (buffers, records, strings): blocks of the process heap inside the low
// 2 GB, the same blocks COM objects are made of (common/comobject.h). The
// runtime's own heap lies above 2 GB, and games treat pointers as signed
// numbers or keep flags in their top bit.
#pragma once

#include "common/comobject.h"

#include <cstddef>
#include <utility>

// A zeroed array of `count` elements of `size` bytes the game may read, or
// null (also when the total does not fit). Freed with GameMemory_Free,
// which takes null as nothing.
inline void* GameMemory_Allocate(std::size_t count, std::size_t size)
{
    if (size && count > SIZE_T(-1) / size)
        return nullptr;
    std::size_t bytes = count * size;
    return Com_Allocate(bytes ? bytes : 1, true);
}

inline void GameMemory_Free(void* block)
{
    Com_Free(block);
}

// One of the runtime's constant texts (or a library's) as the game reads
// it: a copy below 2 GB, made once for the process's life; a text already
// there comes back as it is, and so does the original when there is no
// room for a copy.
const char* GameMemory_ConstantText(const char* text);
const WCHAR* GameMemory_ConstantText(const WCHAR* text);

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
        mData = static_cast<BYTE*>(GameMemory_Allocate(1, bytes));
        mSize = mData ? bytes : 0;
        return mData != nullptr;
    }

    BYTE* data() const { return mData; }
    std::size_t size() const { return mSize; }

private:
    void Release()
    {
        GameMemory_Free(mData);
        mData = nullptr;
        mSize = 0;
    }

    BYTE* mData = nullptr;
    std::size_t mSize = 0;
};
