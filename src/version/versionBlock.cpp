#include "version/versionBlock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kNodeHeaderSize = 6;

// "FE2X" after a block tells that the buffer behind it has room for the
// narrow copies of its texts.
constexpr std::uint8_t kNarrowRoomSignature[4] = {'F', 'E', '2', 'X'};

std::uint32_t AlignUp4(std::uint32_t value)
{
    return (value + 3) & ~3u;
}

std::uint16_t ReadWord(const std::uint8_t* at)
{
    std::uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

char16_t LowerAscii(char16_t unit)
{
    return unit >= 'A' && unit <= 'Z' ? static_cast<char16_t>(unit - 'A' + 'a') : unit;
}

// The node at `offset`, which must lie (header, key and value) within
// `limit`, the end of its parent. False for a damaged node. The key is
// left where it lies, possibly unaligned.
bool ReadNode(const std::uint8_t* block, std::uint32_t offset, std::uint32_t limit, VersionNode* node,
              const std::uint8_t** key, std::uint32_t* keyUnits)
{
    if (offset > limit || limit - offset < kNodeHeaderSize)
        return false;
    node->offset = offset;
    node->length = ReadWord(block + offset);
    node->valueLength = ReadWord(block + offset + 2);
    node->type = ReadWord(block + offset + 4);
    if (node->length < kNodeHeaderSize || node->length > limit - offset)
        return false;
    std::uint32_t end = offset + node->length;
    std::uint32_t keyStart = offset + kNodeHeaderSize;
    std::uint32_t keyEnd = keyStart;
    while (keyEnd + 2 <= end && ReadWord(block + keyEnd) != 0)
        keyEnd += 2;
    if (keyEnd + 2 > end)
        return false;
    *key = block + keyStart;
    *keyUnits = (keyEnd - keyStart) / 2;
    node->valueOffset = AlignUp4(keyEnd + 2);
    node->valueBytes = node->type == 1 ? 2u * node->valueLength : node->valueLength;
    if (node->valueBytes != 0 && (node->valueOffset > end || node->valueBytes > end - node->valueOffset))
        return false;
    return true;
}

bool SameKey(const std::uint8_t* key, std::uint32_t units, std::u16string_view wanted)
{
    if (units != wanted.size())
        return false;
    for (std::uint32_t i = 0; i < units; ++i)
        if (LowerAscii(ReadWord(key + 2 * i)) != LowerAscii(wanted[i]))
            return false;
    return true;
}

// The child of `parent` whose key is `wanted`.
VersionLookup FindChild(const std::uint8_t* block, const VersionNode& parent, std::u16string_view wanted,
                        VersionNode* child)
{
    std::uint32_t end = parent.offset + parent.length;
    std::uint32_t next = AlignUp4(parent.valueOffset + parent.valueBytes);
    // What is left after the last child is padding, too short for a node.
    while (next < end && end - next >= kNodeHeaderSize) {
        const std::uint8_t* key;
        std::uint32_t units;
        if (!ReadNode(block, next, end, child, &key, &units))
            return VersionLookup::Damaged;
        if (SameKey(key, units, wanted))
            return VersionLookup::Found;
        next = AlignUp4(next + child->length);
    }
    return VersionLookup::NotFound;
}

} // namespace

bool VersionBlock_Copy(const std::uint8_t* resource, std::uint32_t size, void* data, std::uint32_t length,
                       const MemoryProbe& memory)
{
    std::uint32_t copied = std::min(length, size);
    if (!memory.Writable(data, copied))
        return false;
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::memcpy(bytes, resource, copied);
    if (copied < 2)
        return true;
    std::uint16_t root = ReadWord(bytes);
    if (root > copied) {
        root = static_cast<std::uint16_t>(copied);
        std::memcpy(bytes, &root, 2);
    }
    // The signature goes behind the root, never over the root's length:
    // a root shorter than a node header is damaged and gets none.
    if (root >= kNodeHeaderSize && length >= 2u * root + 4 && memory.Writable(bytes + root, 4))
        std::memcpy(bytes + root, kNarrowRoomSignature, 4);
    return true;
}

VersionLookup VersionBlock_Find(const void* block, const MemoryProbe& memory, std::u16string_view path,
                                VersionNode* found)
{
    if (!memory.Readable(block, 2))
        return VersionLookup::Damaged;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    // The root's length is the block's: nothing past it is read.
    std::uint16_t blockLength = ReadWord(bytes);
    if (!memory.Readable(block, blockLength))
        return VersionLookup::Damaged;
    const std::uint8_t* key;
    std::uint32_t units;
    VersionNode node;
    if (!ReadNode(bytes, 0, blockLength, &node, &key, &units))
        return VersionLookup::Damaged;
    std::size_t position = 0;
    while (position < path.size()) {
        std::size_t separator = path.find(u'\\', position);
        if (separator == std::u16string_view::npos)
            separator = path.size();
        std::u16string_view component = path.substr(position, separator - position);
        position = separator + 1;
        if (component.empty())
            continue;
        VersionNode child;
        VersionLookup result = FindChild(bytes, node, component, &child);
        if (result != VersionLookup::Found)
            return result;
        node = child;
    }
    *found = node;
    return VersionLookup::Found;
}

std::uint8_t* VersionBlock_NarrowRoom(void* block, const VersionNode& node, const MemoryProbe& memory)
{
    auto* bytes = static_cast<std::uint8_t*>(block);
    if (!memory.Readable(bytes, 2))
        return nullptr;
    std::uint16_t blockLength = ReadWord(bytes);
    std::uint8_t* signature = bytes + blockLength;
    if (!memory.Readable(signature, 4) || std::memcmp(signature, kNarrowRoomSignature, 4) != 0)
        return nullptr;
    // A text at offset o of the block goes to o / 2 behind the signature:
    // the second half holds every text of the first, halved.
    std::uint8_t* room = signature + 4 + node.valueOffset / 2;
    if (!memory.Writable(room, node.valueLength))
        return nullptr;
    return room;
}
