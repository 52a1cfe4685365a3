// The memory data objects hand to the game: their member bytes and the
// copies of the strings those bytes point to, in one block each. The game
// holds these addresses as 32-bit values and may treat them as signed, so
// the runtime serves them from its emulated heap below 2 GB.
#pragma once

#include <cstddef>
#include <cstdint>

// Zeroed; null when the memory is not there.
void* XFileMemory_Allocate(std::size_t bytes);
// Null is freed as nothing.
void XFileMemory_Free(void* block);

// The address the game sees for a byte of such a block.
inline std::uint32_t XFileMemory_Address(const void* byte)
{
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(byte));
}
