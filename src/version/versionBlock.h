// Version blocks (the VS_VERSIONINFO layout) in the game's memory: the copy
// GetFileVersionInfo makes of a resource, and the walks VerQueryValue makes
// of whatever block the game hands back. Every node read lies within the
// root's length, and the root's length within memory the game can read,
// whatever the lengths inside say. Plain C++ without the Windows headers,
// so that the build machine's sanitizer tests run this very code.
#pragma once

#include "common/memoryProbe.h"

#include <cstdint>
#include <string_view>

// One node of a version block, as offsets from the block's start.
struct VersionNode {
    std::uint32_t offset;
    std::uint16_t length;
    std::uint16_t valueLength;
    std::uint16_t type; // 1 text, 0 binary
    std::uint32_t valueOffset;
    std::uint32_t valueBytes;
};

enum class VersionLookup { Found, NotFound, Damaged };

// Copies as much of the `size`-byte resource as the game's `length`-byte
// buffer holds. A copy shorter than the block gets a root length of what
// was copied, so that no walk of it goes past. When the buffer has room for
// the narrow copies of the texts as well (twice the block and four bytes),
// "FE2X" behind the block says so. False, writing nothing, when the buffer
// is not writable.
bool VersionBlock_Copy(const std::uint8_t* resource, std::uint32_t size, void* data, std::uint32_t length,
                       const MemoryProbe& memory);

// Follows the backslash-separated path (empty components skipped, keys
// compared without regard to ASCII case) from the block's root. Damaged:
// a node that does not lie inside its parent, or a block not in readable
// memory as far as its root's length says.
VersionLookup VersionBlock_Find(const void* block, const MemoryProbe& memory, std::u16string_view path,
                                VersionNode* found);

// Where the narrow form of a text node's value goes: the same place,
// halved, in the buffer's second half behind the signature. Null when the
// block carries no signature or that place is not writable.
std::uint8_t* VersionBlock_NarrowRoom(void* block, const VersionNode& node, const MemoryProbe& memory);
