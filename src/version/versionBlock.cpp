#include "version/versionInternal.h"

#include <cstring>

namespace {

constexpr DWORD kNodeHeaderSize = 6;

DWORD AlignUp4(DWORD value)
{
    return (value + 3) & ~3u;
}

WORD ReadWord(const BYTE* at)
{
    WORD value;
    std::memcpy(&value, at, 2);
    return value;
}

WCHAR LowerAscii(WCHAR unit)
{
    return unit >= 'A' && unit <= 'Z' ? static_cast<WCHAR>(unit - 'A' + 'a') : unit;
}

// The node at `offset`, which must lie (header, key and value) within
// `limit`, the end of its parent. False for a damaged node.
bool ReadNode(const BYTE* block, DWORD offset, DWORD limit, VersionNode* node, std::u16string_view* key)
{
    if (offset > limit || limit - offset < kNodeHeaderSize)
        return false;
    node->offset = offset;
    node->length = ReadWord(block + offset);
    node->valueLength = ReadWord(block + offset + 2);
    node->type = ReadWord(block + offset + 4);
    if (node->length < kNodeHeaderSize || node->length > limit - offset)
        return false;
    DWORD end = offset + node->length;
    DWORD keyStart = offset + kNodeHeaderSize;
    DWORD keyEnd = keyStart;
    while (keyEnd + 2 <= end && ReadWord(block + keyEnd) != 0)
        keyEnd += 2;
    if (keyEnd + 2 > end)
        return false;
    *key = std::u16string_view(reinterpret_cast<const WCHAR*>(block + keyStart), (keyEnd - keyStart) / 2);
    node->valueOffset = AlignUp4(keyEnd + 2);
    node->valueBytes = node->type == 1 ? 2u * node->valueLength : node->valueLength;
    if (node->valueBytes != 0 && (node->valueOffset > end || node->valueBytes > end - node->valueOffset))
        return false;
    return true;
}

bool SameKey(std::u16string_view key, std::u16string_view wanted)
{
    if (key.size() != wanted.size())
        return false;
    for (size_t i = 0; i < key.size(); ++i) {
        WCHAR unit;
        std::memcpy(&unit, key.data() + i, 2);
        if (LowerAscii(unit) != LowerAscii(wanted[i]))
            return false;
    }
    return true;
}

// The child of `parent` whose key is `wanted`.
VersionLookup FindChild(const BYTE* block, const VersionNode& parent, std::u16string_view wanted, VersionNode* child)
{
    DWORD end = parent.offset + parent.length;
    DWORD next = AlignUp4(parent.valueOffset + parent.valueBytes);
    // What is left after the last child is padding, too short for a node.
    while (next < end && end - next >= kNodeHeaderSize) {
        std::u16string_view key;
        if (!ReadNode(block, next, end, child, &key))
            return VersionLookup::Damaged;
        if (SameKey(key, wanted))
            return VersionLookup::Found;
        next = AlignUp4(next + child->length);
    }
    return VersionLookup::NotFound;
}

} // namespace

VersionLookup VersionBlock_Find(const BYTE* block, std::u16string_view path, VersionNode* found)
{
    // The root's length is the block's: nothing past it is read.
    WORD blockLength = ReadWord(block);
    std::u16string_view key;
    VersionNode node;
    if (!ReadNode(block, 0, blockLength, &node, &key))
        return VersionLookup::Damaged;
    size_t position = 0;
    while (position < path.size()) {
        size_t separator = path.find(u'\\', position);
        if (separator == std::u16string_view::npos)
            separator = path.size();
        std::u16string_view component = path.substr(position, separator - position);
        position = separator + 1;
        if (component.empty())
            continue;
        VersionNode child;
        VersionLookup result = FindChild(block, node, component, &child);
        if (result != VersionLookup::Found)
            return result;
        node = child;
    }
    *found = node;
    return VersionLookup::Found;
}
