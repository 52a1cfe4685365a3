/*
 * Reads and writes the archive's on-disk bytes, all little-endian: the 32-byte pack header, pack
 * file names, directory elements, and the checks a deciphered directory must pass before
 * ReadElement or ChildOffset may read it. DecodeDirectory runs the caller's CBC decipher and then
 * ValidateDirectory, and only a directory that passes reaches the caller. TransformEncryptedBlocks
 * finds a file buffer's stored-encrypted blocks. DirectoryBuilder collects a tree of nodes by
 * index, and Encode lays it out in the form ValidateDirectory accepts.
 */
#include "archive/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace zafs {
namespace {

// Bytes shifted by 16 or more are widened to uint32_t first, since a byte promoted to int and
// shifted by 24 could exceed int's range.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
uint64_t Get64(const uint8_t* p) { return Get32(p) | (uint64_t(Get32(p + 4)) << 32); }

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t bytes[4];
    Put32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}
void Put64(std::vector<uint8_t>& out, uint64_t v)
{
    Put32(out, uint32_t(v));
    Put32(out, uint32_t(v >> 32));
}

// Returns false on every path so callers can write `return Fail(...)`. With a null error the
// message is dropped, and text longer than 511 characters is cut off.
bool Fail(std::string* error, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fail(std::string* error, const char* format, ...)
{
    if (error) {
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        *error = text;
    }
    return false;
}

// Offsets of the variable part of an element.
uint32_t NameLength(const uint8_t* element) { return Get16(element + 2); }

} // namespace

// Magic at 0, then six 32-bit fields at 4 through 24 in PackHeader's order, and a zero word at 28.
void EncodeHeader(const PackHeader& h, uint8_t out[kHeaderSize])
{
    std::memcpy(out, kMagic, 4);
    Put32(out + 4, h.packCount);
    Put32(out + 8, h.dataLength);
    Put32(out + 12, h.directorySize);
    Put32(out + 16, h.execOffset);
    Put32(out + 20, h.userDataSize);
    Put32(out + 24, h.interval);
    Put32(out + 28, 0);
}

// The end of the directory is summed in 64 bits, so large fields cannot wrap. With data length
// 1000, user data 16 and directory 64, it is 32 + 1000 + 16 + 64 = 1112, and a smaller pack fails
// as truncated. `out` is written only on success.
bool DecodeMainHeader(const uint8_t bytes[kHeaderSize], uint64_t packSize, PackHeader* out, std::string* error)
{
    if (packSize < kHeaderSize || std::memcmp(bytes, kMagic, 4) != 0)
        return Fail(error, "not a packed archive (no ZAFS header)");
    PackHeader h;
    h.packCount = Get32(bytes + 4);
    h.dataLength = Get32(bytes + 8);
    h.directorySize = Get32(bytes + 12);
    h.execOffset = Get32(bytes + 16);
    h.userDataSize = Get32(bytes + 20);
    h.interval = Get32(bytes + 24);
    if (h.packCount == 0 || h.packCount > kMaxPacks)
        return Fail(error, "the header announces %u packs (1 to %u allowed)", h.packCount, kMaxPacks);
    if (h.directorySize == 0 || h.directorySize % kBlockSize != 0)
        return Fail(error, "the directory size %u is not a whole number of 16-byte blocks", h.directorySize);
    uint64_t end = DirectoryPosition(h) + h.directorySize;
    if (end > packSize)
        return Fail(error, "the pack is truncated: its header needs %llu bytes, the file has %llu",
                    static_cast<unsigned long long>(end), static_cast<unsigned long long>(packSize));
    *out = h;
    return true;
}

// Only the magic, the pack count and a zero directory size are compared; the numbered pack's other
// fields are not read.
bool CheckNumberedHeader(const uint8_t bytes[kHeaderSize], const PackHeader& main, uint32_t index,
                         std::string* error)
{
    if (std::memcmp(bytes, kMagic, 4) != 0)
        return Fail(error, "pack %u is not a packed archive (no ZAFS header)", index);
    if (Get32(bytes + 4) != main.packCount || Get32(bytes + 12) != 0)
        return Fail(error, "pack %u does not belong to this archive (its header differs from the main pack's)", index);
    return true;
}

// The main pack's last extension is replaced, or appended to when the last path component has
// none. "v1.0/base" and 3 give "v1.0/base.3.zafs", because the dot lies before the slash.
std::string PackPath(const std::string& mainPackPath, uint32_t index)
{
    if (index == 0)
        return mainPackPath;
    size_t dot = mainPackPath.find_last_of('.');
    size_t slash = mainPackPath.find_last_of('/');
    std::string stem = (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                           ? mainPackPath + "."
                           : mainPackPath.substr(0, dot + 1);
    return stem + std::to_string(index) + ".zafs";
}

bool HasPackExtension(const std::string& path)
{
    size_t dot = path.find_last_of('.');
    return dot != std::string::npos && strcasecmp(path.c_str() + dot + 1, "zafs") == 0;
}

bool IsExecutableName(const char* name)
{
    size_t n = std::strlen(name);
    auto endsWith = [&](const char* suffix) {
        size_t k = std::strlen(suffix);
        return n >= k && strcasecmp(name + n - k, suffix) == 0;
    };
    return (n >= 4 && (endsWith(".exe") || endsWith(".dll"))) || endsWith(".ax");
}

// No bounds are checked here. Fixed part: the type at 0, the name length (NUL included) at 2, the
// parent offset at 4, three times at 8 and attributes at 32. Then comes the name, then either a
// folder's child count or a file's size, pack, four skipped bytes and data offset. `name` points
// into the directory, which must outlive the Element.
Element ReadElement(const uint8_t* directory, uint32_t offset)
{
    const uint8_t* p = directory + offset;
    Element e;
    e.offset = offset;
    e.type = p[0];
    e.parent = Get32(p + 4);
    e.creationTime = Get64(p + 8);
    e.lastWriteTime = Get64(p + 16);
    e.lastAccessTime = Get64(p + 24);
    e.attributes = Get32(p + 32);
    e.name = reinterpret_cast<const char*>(p + kElementFixedSize);
    const uint8_t* tail = p + kElementFixedSize + NameLength(p);
    if (e.type == kFolder) {
        e.childCount = Get32(tail);
    } else {
        e.size = Get64(tail);
        e.pack = Get32(tail + 8);
        e.dataOffset = Get64(tail + 16);
    }
    return e;
}

// Skips the fixed part, the name and the 4-byte count to reach the offset table; `index` must be
// below childCount.
uint32_t ChildOffset(const uint8_t* directory, const Element& folder, uint32_t index)
{
    const uint8_t* children = directory + folder.offset + kElementFixedSize + NameLength(directory + folder.offset) + 4;
    return Get32(children + 4 * size_t(index));
}

// Each element's fixed part, name and tail are bounds-checked against `size` before they are read.
// The walk reaches only elements listed from the root, and it stops at the first failure.
bool ValidateDirectory(const uint8_t* directory, uint32_t size, uint32_t execOffset,
                       const std::vector<uint64_t>& packDataEnds, std::string* error)
{
    // One bit per byte offset: an element reached a second time means a
    // cycle or an element shared by two folders.
    std::vector<uint8_t> reached((size_t(size) + 7) / 8);
    auto markReached = [&](uint32_t offset) {
        uint8_t bit = uint8_t(1u << (offset % 8));
        bool before = reached[offset / 8] & bit;
        reached[offset / 8] |= bit;
        return !before;
    };
    // Depth-first with our own stack: a deep tree cannot exhaust the
    // thread's stack. Each entry is an element and the folder listing it.
    struct Pending {
        uint32_t offset;
        uint32_t listedBy;
    };
    std::vector<Pending> pending{{0, 0}};
    while (!pending.empty()) {
        Pending item = pending.back();
        pending.pop_back();
        uint32_t o = item.offset;
        // Offset 0 can only be the root: anything listing it again fails
        // the reached test below.
        bool isRoot = o == 0;
        if (uint64_t(o) + kElementFixedSize > size)
            return Fail(error, "directory element at offset %u lies outside the directory (%u bytes)", o, size);
        if (!markReached(o))
            return Fail(error, "directory element at offset %u is listed twice (a cycle or a shared element)", o);
        const uint8_t* p = directory + o;
        uint8_t type = p[0];
        if (type > kExecutable)
            return Fail(error, "directory element at offset %u has unknown type %u", o, type);
        if (isRoot && type != kFolder)
            return Fail(error, "the directory's root is not a folder (wrong key or damaged archive)");
        // The parent field must equal the offset of the folder that listed the element; for the
        // root, both are 0.
        if (Get32(p + 4) != item.listedBy)
            return Fail(error, "directory element at offset %u names folder %u as its parent, but folder %u lists it",
                        o, Get32(p + 4), item.listedBy);
        uint32_t nameLength = NameLength(p);
        uint64_t tail = uint64_t(o) + kElementFixedSize + nameLength;
        // The stored length counts the NUL, so the name "a" has length 2, and a length of 0 cannot
        // hold even the terminator.
        if (nameLength == 0 || tail > size)
            return Fail(error, "directory element at offset %u: name length %u runs outside the directory", o, nameLength);
        const char* name = reinterpret_cast<const char*>(p + kElementFixedSize);
        // The last byte must be the only NUL, so the strcmp and strpbrk calls below stop inside
        // the name.
        if (name[nameLength - 1] != '\0' || std::memchr(name, '\0', nameLength - 1))
            return Fail(error, "directory element at offset %u: name is not a single NUL-terminated text", o);
        if (!isRoot) {
            if (nameLength < 2 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
                std::strpbrk(name, "/\\"))
                return Fail(error, "directory element at offset %u has an invalid name", o);
        }
        if (type == kFolder) {
            if (tail + 4 > size)
                return Fail(error, "folder at offset %u: child count lies outside the directory", o);
            uint32_t count = Get32(directory + tail);
            // The count is widened to 64 bits, because 4 * count near 2^32 would wrap in 32 bits.
            if (tail + 4 + 4 * uint64_t(count) > size)
                return Fail(error, "folder at offset %u: %u children do not fit in the directory", o, count);
            const uint8_t* children = directory + tail + 4;
            // Children are pushed last-first so they are popped in listing order.
            for (uint32_t i = count; i-- > 0;)
                pending.push_back({Get32(children + 4 * size_t(i)), o});
            continue;
        }
        if (tail + 24 > size)
            return Fail(error, "file at offset %u: its size and place lie outside the directory", o);
        uint64_t fileSize = Get64(directory + tail);
        uint32_t pack = Get32(directory + tail + 8);
        uint64_t dataOffset = Get64(directory + tail + 16);
        if (pack >= packDataEnds.size())
            return Fail(error, "file '%s' (offset %u) lies in pack %u, but the archive has %zu packs", name, o, pack,
                        packDataEnds.size());
        uint64_t end = packDataEnds[pack];
        // The size is compared with the room left, end - dataOffset, instead of being added to the
        // offset, so a huge size cannot wrap. With end 1000 and offset 900, sizes up to 100 pass.
        if (dataOffset < kHeaderSize || dataOffset > end || fileSize > end - dataOffset)
            return Fail(error, "file '%s' (offset %u): its %llu bytes at %llu lie outside pack %u's data", name, o,
                        static_cast<unsigned long long>(fileSize), static_cast<unsigned long long>(dataOffset), pack);
    }
    // The offset must be the start of an element the walk reached, so an offset into the middle of
    // an element fails.
    if (execOffset != 0) {
        if (execOffset >= size || !(reached[execOffset / 8] & (1u << (execOffset % 8))))
            return Fail(error, "the default executable (offset %u) is not an element of the directory", execOffset);
        if (directory[execOffset] == kFolder)
            return Fail(error, "the default executable (offset %u) is a folder", execOffset);
    }
    return true;
}

// `plain` is replaced only after validation, so on failure the caller's vector is unchanged.
bool DecodeDirectory(const uint8_t* encrypted, uint32_t size, const PackHeader& header,
                     const std::vector<uint64_t>& packDataEnds, const CbcDecrypt& decryptCbc,
                     std::vector<uint8_t>* plain, std::string* error)
{
    if (size % kBlockSize != 0)
        return Fail(error, "the directory size %u is not a whole number of 16-byte blocks", size);
    std::vector<uint8_t> result(size);
    decryptCbc(encrypted, result.data(), size / kBlockSize);
    if (!ValidateDirectory(result.data(), size, header.execOffset, packDataEnds, error))
        return false;
    *plain = std::move(result);
    return true;
}

// `position` is the file offset of buffer[0]. `first` rounds up and `end` rounds down, so only
// blocks wholly inside the buffer are taken, starting at the first multiple of interval. With
// position 20, length 100 and interval 4, first is 2, end is 7 and b is 4. Block 4 (file bytes 64
// to 79) sits at buffer + 44, and the loop stops at 8.
void TransformEncryptedBlocks(uint8_t* buffer, uint64_t position, uint64_t length, uint32_t interval,
                              uint64_t fileSize, const std::function<void(uint8_t* block)>& transform)
{
    if (interval == 0 || length == 0)
        return;
    uint64_t first = (position + kBlockSize - 1) / kBlockSize;
    uint64_t end = (position + length) / kBlockSize;
    uint64_t b = (first + interval - 1) / interval * interval;
    for (; b < end; b += interval)
        if (IsBlockEncrypted(b, interval, fileSize))
            transform(buffer + (b * kBlockSize - position));
}

DirectoryBuilder::DirectoryBuilder(const Times& rootTimes, uint32_t rootAttributes)
{
    Node root;
    root.type = kFolder;
    root.times = rootTimes;
    root.attributes = rootAttributes;
    mNodes.push_back(root);
}

// Parent and child are linked by index, not by reference, because push_back can move mNodes.
// Children keep the order in which they were added, which becomes their listing order.
size_t DirectoryBuilder::AddNode(size_t parent, ElementType type, const std::string& name, const Times& times,
                                 uint32_t attributes, uint64_t size)
{
    Node node;
    node.type = type;
    node.name = name;
    node.times = times;
    node.attributes = attributes;
    node.size = size;
    node.parent = parent;
    mNodes.push_back(node);
    mNodes[parent].children.push_back(mNodes.size() - 1);
    return mNodes.size() - 1;
}

size_t DirectoryBuilder::AddFolder(size_t parent, const std::string& name, const Times& times, uint32_t attributes)
{
    return AddNode(parent, kFolder, name, times, attributes, 0);
}

size_t DirectoryBuilder::AddFile(size_t parent, const std::string& name, const Times& times, uint32_t attributes,
                                 uint64_t size, ElementType type)
{
    return AddNode(parent, type, name, times, attributes, size);
}

// A file never placed keeps data offset 0, which ValidateDirectory rejects because data must start
// past the header.
void DirectoryBuilder::PlaceData(size_t file, uint32_t pack, uint64_t dataOffset)
{
    mNodes[file].pack = pack;
    mNodes[file].dataOffset = dataOffset;
}

std::vector<uint8_t> DirectoryBuilder::Encode()
{
    // Offsets first, in the order the elements are written: each folder,
    // then its children's subtrees in listing order.
    std::vector<size_t> order;
    // Pre-order: children are pushed last-first so they come out in listing order. Every offset
    // must be known before any byte is written, because folders list their children's offsets and
    // each element stores its parent's offset.
    std::vector<size_t> stack{kRoot};
    uint32_t next = 0;
    while (!stack.empty()) {
        size_t n = stack.back();
        stack.pop_back();
        Node& node = mNodes[n];
        node.offset = next;
        order.push_back(n);
        // For example, a root with an empty name and one file "a" takes 36 + 1 + 4 + 4 = 45 bytes.
        // The file at offset 45 takes 36 + 2 + 24 = 62 bytes, giving 107 in all.
        next += kElementFixedSize + uint32_t(node.name.size()) + 1 +
                (node.type == kFolder ? 4 + 4 * uint32_t(node.children.size()) : 24);
        for (size_t i = node.children.size(); i-- > 0;)
            stack.push_back(node.children[i]);
    }
    std::vector<uint8_t> out;
    out.reserve(next + kBlockSize);
    for (size_t n : order) {
        const Node& node = mNodes[n];
        out.push_back(node.type);
        out.push_back(0);
        Put16(out, uint16_t(node.name.size() + 1));
        Put32(out, n == kRoot ? 0 : mNodes[node.parent].offset);
        Put64(out, node.times.creation);
        Put64(out, node.times.lastWrite);
        Put64(out, node.times.lastAccess);
        Put32(out, node.attributes);
        out.insert(out.end(), node.name.begin(), node.name.end());
        out.push_back(0);
        if (node.type == kFolder) {
            Put32(out, uint32_t(node.children.size()));
            for (size_t child : node.children)
                Put32(out, mNodes[child].offset);
        } else {
            Put64(out, node.size);
            Put32(out, node.pack);
            Put32(out, 0);
            Put64(out, node.dataOffset);
        }
    }
    // CBC works on whole blocks, so 107 bytes become 112.
    out.resize((out.size() + kBlockSize - 1) / kBlockSize * kBlockSize, 0);
    return out;
}

} // namespace zafs
