// Version blocks as games meet them, damaged in their lengths and bytes and
// cut short, through the code GetFileVersionInfo and VerQueryValue run (the
// copy into the game's buffer, the node walk, the place of a narrow text):
// a seeded run of a few thousand cases. The game's buffers are blocks of
// exactly their size that may be touched only where the probe was asked;
// on the build machine's sanitizer build any other access ends the run,
// naming its seed and case.
#include "fuzz_support.h"
#include "version/versionBlock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kCases = 4000;

struct Node {
    std::u16string key;
    std::uint16_t type; // 1 text
    std::vector<std::uint8_t> value;
    std::uint16_t valueLength;
    std::vector<Node> children;
};

void Pad4(std::vector<std::uint8_t>& bytes)
{
    while (bytes.size() % 4)
        bytes.push_back(0);
}

// Lays a node out as resource compilers do; `starts` receives where each
// node begins, the root first.
void Serialise(const Node& node, std::vector<std::uint8_t>& bytes, std::vector<std::size_t>& starts)
{
    std::size_t start = bytes.size();
    starts.push_back(start);
    bytes.resize(start + 6);
    for (char16_t unit : node.key) {
        bytes.push_back(std::uint8_t(unit));
        bytes.push_back(std::uint8_t(unit >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    Pad4(bytes);
    bytes.insert(bytes.end(), node.value.begin(), node.value.end());
    for (const Node& child : node.children) {
        Pad4(bytes);
        Serialise(child, bytes, starts);
    }
    auto length = std::uint16_t(bytes.size() - start);
    std::memcpy(&bytes[start], &length, 2);
    std::memcpy(&bytes[start + 2], &node.valueLength, 2);
    std::memcpy(&bytes[start + 4], &node.type, 2);
}

const char16_t* const kKeys[] = {u"CompanyName", u"FileVersion", u"ProductName", u"LegalCopyright", u"Comments",
                                 u"FileDescription"};

Node Text(std::u16string key, std::u16string text)
{
    Node node{std::move(key), 1, {}, std::uint16_t(text.size() + 1), {}};
    for (char16_t unit : text) {
        node.value.push_back(std::uint8_t(unit));
        node.value.push_back(std::uint8_t(unit >> 8));
    }
    node.value.push_back(0);
    node.value.push_back(0);
    return node;
}

// A sound block: the fixed record, a string table of a few texts, the
// translation.
std::vector<std::uint8_t> RandomBlock(std::mt19937& random, std::vector<std::size_t>& starts)
{
    Node table{u"040904B0", 1, {}, 0, {}};
    int texts = 1 + int(random() % 6);
    for (int i = 0; i < texts; ++i) {
        std::u16string text(random() % 40, u'a');
        for (char16_t& unit : text)
            unit = char16_t(u' ' + random() % 90);
        table.children.push_back(Text(kKeys[random() % std::size(kKeys)], text));
    }
    Node strings{u"StringFileInfo", 1, {}, 0, {table}};
    Node translation{u"Translation", 0, {0x09, 0x04, 0xB0, 0x04}, 4, {}};
    Node variables{u"VarFileInfo", 1, {}, 0, {translation}};
    Node root{u"VS_VERSION_INFO", 0, std::vector<std::uint8_t>(52), 52, {strings, variables}};
    for (std::uint8_t& byte : root.value)
        byte = std::uint8_t(random());
    std::vector<std::uint8_t> bytes;
    Serialise(root, bytes, starts);
    return bytes;
}

void Damage(std::mt19937& random, std::vector<std::uint8_t>& block, const std::vector<std::size_t>& starts)
{
    int rounds = int(random() % 4);
    for (int round = 0; round < rounds && !block.empty(); ++round) {
        std::size_t node = starts[random() % starts.size()];
        switch (random() % 5) {
        case 0: { // a node's length, or its value's
            std::size_t at = node + (random() % 2) * 2;
            std::uint16_t old;
            std::memcpy(&old, &block[at], 2);
            auto value = std::uint16_t(fuzz::HostileNumber(random, old));
            if (random() % 3 == 0)
                value = std::uint16_t(old + 0x3000);
            std::memcpy(&block[at], &value, 2);
            break;
        }
        case 1: // a byte anywhere
            block[random() % block.size()] ^= std::uint8_t(1u << (random() % 8));
            break;
        case 2: // cut short
            block.resize(random() % (block.size() + 1));
            break;
        case 3: { // the root one byte long, its first child 12 KB longer
            std::uint16_t one = 1;
            std::memcpy(&block[0], &one, 2);
            if (starts.size() > 1 && starts[1] + 1 < block.size())
                block[starts[1] + 1] = std::uint8_t(block[starts[1] + 1] + 0x30);
            break;
        }
        default: // a node's type
            block[node + 4] = std::uint8_t(random() % 3);
            break;
        }
    }
}

std::u16string RandomPath(std::mt19937& random)
{
    static const char16_t* const kPaths[] = {
        u"\\", u"", u"\\VarFileInfo\\Translation", u"\\StringFileInfo\\040904B0\\CompanyName",
        u"\\\\stringfileinfo\\\\040904b0\\\\FILEVERSION\\\\", u"\\StringFileInfo\\040904B0\\Comments",
        u"\\StringFileInfo\\040904B0", u"\\StringFileInfo\\040904B0\\CompanyName\\Deeper", u"\\Nothing",
        u"\\StringFileInfo\\040904B0\\ProductName", u"\\VarFileInfo"};
    std::u16string path = kPaths[random() % std::size(kPaths)];
    if (random() % 10 == 0)
        for (int i = 0; i < 50; ++i)
            path += u"\\StringFileInfo";
    return path;
}

// A walk of `block` (in a buffer of `size` bytes) for a few paths: what it
// answers lies inside the block's root and the buffer, and a text's narrow
// place inside the buffer.
void QueryWithin(const fuzz::Memory& memory, std::uint8_t* block, std::size_t size, std::mt19937& random,
                 int* found)
{
    for (int i = 0; i < 4; ++i) {
        VersionNode node;
        if (VersionBlock_Find(block, memory, RandomPath(random), &node) != VersionLookup::Found)
            continue;
        ++*found;
        std::uint16_t root;
        std::memcpy(&root, block, 2);
        EXPECT_LE(std::size_t(node.valueOffset) + node.valueBytes, root);
        EXPECT_LE(std::size_t(root), size);
        // The game reads the value it was pointed at.
        std::vector<std::uint8_t> value(node.valueBytes);
        if (node.valueBytes)
            std::memcpy(value.data(), block + node.valueOffset, node.valueBytes);
        if (node.type != 1 || node.valueLength == 0)
            continue;
        std::uint8_t* room = VersionBlock_NarrowRoom(block, node, memory);
        if (!room)
            continue;
        EXPECT_GE(room, block);
        EXPECT_LE(std::size_t(room - block) + node.valueLength, size);
        // The narrow text goes there, at most as many bytes as units.
        std::memset(room, 'n', node.valueLength);
    }
}

TEST(VersionBlockFuzz, DamagedAndCutBlocksAreWalkedWithinTheGamesBuffer)
{
    fuzz::Run run("VersionBlockFuzz", 20261215, kCases);
    int copies = 0, signed_ = 0, found = 0;
    for (int index = run.First(); index < run.End(); ++index) {
        std::mt19937 random = run.Case(index);
        SCOPED_TRACE(run.Where());
        fuzz::Memory memory;
        std::vector<std::size_t> starts;
        std::vector<std::uint8_t> resource = RandomBlock(random, starts);
        Damage(random, resource, starts);
        auto size = std::uint32_t(resource.size());

        // GetFileVersionInfo's copy into a buffer of any length; the
        // length the game says may be more than it has.
        static const std::int64_t kLengths[] = {0, 1, 2, 5, 6, 7, 8};
        std::int64_t length;
        switch (random() % 5) {
        case 0: length = kLengths[random() % std::size(kLengths)]; break;
        case 1: length = random() % (size + 1); break;
        case 2: length = size; break;
        default: length = 2 * std::int64_t(size) + 4 - random() % 2; break;
        }
        std::size_t allocated = std::size_t(length);
        if (random() % 8 == 0)
            allocated -= std::min<std::size_t>(allocated, 1 + random() % 8);
        std::vector<std::uint8_t> before(allocated, 0xA5);
        std::uint8_t* data = memory.Add(before, random() % 10 != 0);
        if (VersionBlock_Copy(resource.data(), size, data, std::uint32_t(length), memory)) {
            ++copies;
            std::vector<std::uint8_t> after = memory.Contents(data);
            std::uint32_t copied = std::min<std::uint32_t>(std::uint32_t(length), size);
            if (copied >= 2) {
                std::uint16_t root;
                std::memcpy(&root, after.data(), 2);
                EXPECT_LE(root, copied);
                signed_ += root + 4u <= after.size() && std::memcmp(after.data() + root, "FE2X", 4) == 0;
            }
            QueryWithin(memory, data, allocated, random, &found);
        } else {
            EXPECT_EQ(memory.Contents(data), before);
        }

        // VerQueryValue of a block the game holds whole, damaged as it is.
        std::uint8_t* own = memory.Add(resource, random() % 2 != 0);
        QueryWithin(memory, own, resource.size(), random, &found);
    }
    if (run.End() - run.First() == kCases) {
        EXPECT_GT(copies, kCases / 2);
        EXPECT_GT(signed_, kCases / 20);
        EXPECT_GT(found, kCases / 4);
    }
    std::printf("%d copies (%d with room for narrow texts), %d values found\n", copies, signed_, found);
}

} // namespace
