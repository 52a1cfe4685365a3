/*
 * Tests for the ZAFS archive format. A fixed sample tree is built with DirectoryBuilder and
 * encoded, then checked by the directory validator, read back element by element, damaged byte by
 * byte, encrypted with AES-CBC and decoded, and fuzzed. Small byte helpers patch fields at element
 * offsets so that each damage case starts from a fresh valid sample. Separate tests cover the
 * 32-byte pack headers, the pack and executable naming rules, and which 16-byte blocks of a file
 * pass through the cipher.
 */
#include "archive/aes.h"
#include "archive/format.h"
#include "build_config.h"
#include "kernel32/files/zafs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes v in host byte order at byte `at`; the caller must keep at+4 within the vector, which the
// fuzz test checks before calling.
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put64(Bytes& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }
// Where an element's type-specific fields start.
size_t TailOf(const Bytes& b, uint32_t offset)
{
    // The element's 16-bit name length sits two bytes in, after the type byte and one more byte;
    // it counts the terminator, so the root's empty name takes one byte.
    uint16_t nameLength;
    std::memcpy(&nameLength, b.data() + offset + 2, 2);
    return offset + zafs::kElementFixedSize + nameLength;
}

// root/{Data/{a.txt, Sub/{b.bin}}, Game.exe}, two packs.
struct Sample {
    Bytes directory;
    uint32_t data, a, sub, b, game;
    // Each pack is a 32-byte header plus its data: pack 0 holds a.txt at 32..72 and Game.exe at
    // 72..132, and pack 1 holds b.bin at 32..82, so both packs are filled exactly.
    std::vector<uint64_t> packEnds{32 + 100, 32 + 50};
};

Sample MakeSample()
{
    // The builder's own times go to the root; the test below expects the root's creation time to
    // be 1, while every other element gets t.
    zafs::DirectoryBuilder builder({1, 2, 3});
    zafs::Times t{10, 20, 30};
    size_t data = builder.AddFolder(zafs::DirectoryBuilder::kRoot, "Data", t, 0x10);
    size_t a = builder.AddFile(data, "a.txt", t, 0x80, 40);
    size_t sub = builder.AddFolder(data, "Sub", t, 0x10);
    size_t b = builder.AddFile(sub, "b.bin", t, 0x80, 50);
    // The extra argument gives Game.exe the executable type instead of the plain file type.
    size_t game = builder.AddFile(zafs::DirectoryBuilder::kRoot, "Game.exe", t, 0x80, 60, zafs::kExecutable);
    builder.PlaceData(a, 0, 32);
    builder.PlaceData(b, 1, 32);
    builder.PlaceData(game, 0, 72);
    Sample s;
    s.directory = builder.Encode();
    s.data = builder.OffsetOf(data);
    s.a = builder.OffsetOf(a);
    s.sub = builder.OffsetOf(sub);
    s.b = builder.OffsetOf(b);
    s.game = builder.OffsetOf(game);
    return s;
}

TEST(ZafsDirectory, EncodedTreeValidatesAndReadsBack)
{
    Sample s = MakeSample();
    // The size must be a whole number of 16-byte AES blocks, since Encrypted encrypts only size/16
    // blocks.
    ASSERT_EQ(s.directory.size() % 16, 0u);
    std::string error;
    ASSERT_TRUE(zafs::ValidateDirectory(s.directory.data(), uint32_t(s.directory.size()), s.game, s.packEnds, &error))
        << error;
    // 49 = the root's 36 fixed bytes + a 1-byte empty name + a 4-byte child count + two 4-byte
    // child offsets.
    EXPECT_EQ(s.data, 0u + 36 + 1 + 4 + 8) << "the root comes first, then its first child";

    zafs::Element root = zafs::ReadElement(s.directory.data(), 0);
    EXPECT_EQ(root.type, zafs::kFolder);
    EXPECT_EQ(root.childCount, 2u);
    EXPECT_EQ(root.creationTime, 1u);
    EXPECT_EQ(zafs::ChildOffset(s.directory.data(), root, 0), s.data);
    EXPECT_EQ(zafs::ChildOffset(s.directory.data(), root, 1), s.game);

    zafs::Element b = zafs::ReadElement(s.directory.data(), s.b);
    EXPECT_STREQ(b.name, "b.bin");
    EXPECT_EQ(b.parent, s.sub);
    EXPECT_EQ(b.size, 50u);
    EXPECT_EQ(b.pack, 1u);
    EXPECT_EQ(b.dataOffset, 32u);
    EXPECT_EQ(b.lastWriteTime, 20u);
    EXPECT_EQ(b.lastAccessTime, 30u);
    EXPECT_EQ(b.attributes, 0x80u);
    EXPECT_EQ(zafs::ReadElement(s.directory.data(), s.game).type, zafs::kExecutable);
}

struct Breakage {
    const char* what;
    std::function<void(Sample&)> damage;
    const char* message;
};

TEST(ZafsDirectory, RefusesDamagedDirectories)
{
    // A folder's tail is a 32-bit child count followed by 32-bit child offsets, so tail+4 is its
    // first child. A file's tail holds a 64-bit size at +0, a 32-bit pack at +8 and a 64-bit data
    // offset at +16.
    const Breakage cases[] = {
        {"child beyond the end", [](Sample& s) { Put32(s.directory, TailOf(s.directory, 0) + 4, 100000); },
         "outside the directory"},
        {"folder listing the root", [](Sample& s) { Put32(s.directory, TailOf(s.directory, s.sub) + 4, 0); },
         "listed twice"},
        {"folder listing its own parent", [](Sample& s) { Put32(s.directory, TailOf(s.directory, s.sub) + 4, s.data); },
         "listed twice"},
        {"element listed by a folder it does not name",
         [](Sample& s) { Put32(s.directory, TailOf(s.directory, s.sub) + 4, s.game); }, "parent"},
        {"unknown type", [](Sample& s) { s.directory[s.a] = 7; }, "unknown type 7"},
        {"root that is a file", [](Sample& s) { s.directory[0] = zafs::kFile; }, "root is not a folder"},
        {"name without terminator", [](Sample& s) { s.directory[s.a + 36 + 5] = 'x'; }, "NUL-terminated"},
        {"name with a separator", [](Sample& s) { s.directory[s.a + 36 + 1] = '/'; }, "invalid name"},
        {"name with a backslash", [](Sample& s) { s.directory[s.a + 36 + 1] = '\\'; }, "invalid name"},
        {"empty name", [](Sample& s) { s.directory[s.b + 2] = 1; s.directory[s.b + 36] = 0; }, ""},
        {"name running past the end", [](Sample& s) { s.directory[s.game + 2] = 0xFF; s.directory[s.game + 3] = 0xFF; },
         "outside the directory"},
        {"child count past the end", [](Sample& s) { Put32(s.directory, TailOf(s.directory, s.data), 0x40000000); },
         "do not fit"},
        {"pack index not below the pack count", [](Sample& s) { Put32(s.directory, TailOf(s.directory, s.b) + 8, 2); },
         "lies in pack 2"},
        {"data past the pack's data", [](Sample& s) { Put64(s.directory, TailOf(s.directory, s.b), 51); },
         "outside pack 1"},
        {"data range wrapping around 64 bits",
         [](Sample& s) {
             // A size of 64 at offset 2^64-9 wraps the end to 55, which is below pack 1's end of
             // 82; the range must still be refused.
             Put64(s.directory, TailOf(s.directory, s.b), 64);
             Put64(s.directory, TailOf(s.directory, s.b) + 16, ~uint64_t(0) - 8);
         },
         "outside pack 1"},
        {"data inside the header", [](Sample& s) { Put64(s.directory, TailOf(s.directory, s.a) + 16, 0); },
         "outside pack 0"},
    };
    // Each case damages a fresh sample so that the damages never add up; an empty expected message
    // matches any error, so only the refusal is checked.
    for (const Breakage& c : cases) {
        Sample s = MakeSample();
        c.damage(s);
        std::string error;
        EXPECT_FALSE(zafs::ValidateDirectory(s.directory.data(), uint32_t(s.directory.size()), s.game, s.packEnds, &error))
            << c.what;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(ZafsDirectory, DefaultExecutableMustBeAFileOfTheTree)
{
    Sample s = MakeSample();
    std::string error;
    // Sub is a folder, and s.game+1 points inside an element rather than at its start; both must
    // be refused with their own message.
    EXPECT_FALSE(zafs::ValidateDirectory(s.directory.data(), uint32_t(s.directory.size()), s.sub, s.packEnds, &error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
    EXPECT_FALSE(zafs::ValidateDirectory(s.directory.data(), uint32_t(s.directory.size()), s.game + 1, s.packEnds, &error));
    EXPECT_NE(error.find("not an element"), std::string::npos) << error;
    // Any file is accepted as the default executable even when it lacks the executable type, and
    // offset 0 passes even though the root is a folder.
    EXPECT_TRUE(zafs::ValidateDirectory(s.directory.data(), uint32_t(s.directory.size()), s.a, s.packEnds, &error));
    EXPECT_TRUE(zafs::ValidateDirectory(s.directory.data(), uint32_t(s.directory.size()), 0, s.packEnds, &error));
}

TEST(ZafsDirectory, DeepTreeValidatesWithoutExhaustingTheStack)
{
    zafs::DirectoryBuilder builder;
    size_t folder = zafs::DirectoryBuilder::kRoot;
    // Builds a chain of 100000 nested folders, each named "d"; with no file data, the single pack
    // holds only its 32-byte header.
    for (int depth = 0; depth < 100000; ++depth)
        folder = builder.AddFolder(folder, "d", {}, 0x10);
    Bytes directory = builder.Encode();
    std::string error;
    EXPECT_TRUE(zafs::ValidateDirectory(directory.data(), uint32_t(directory.size()), 0, {32}, &error)) << error;
}

Bytes Encrypted(const Bytes& plain, const uint8_t* key)
{
    AES aes;
    // The cipher uses a 128-bit key and 128-bit blocks in CBC mode; any bytes past the last whole
    // block would stay zero in out.
    aes.SetParameters(128, 128);
    aes.StartEncryption(key);
    Bytes out(plain.size());
    aes.Encrypt(plain.data(), out.data(), plain.size() / 16, AES::CBC);
    return out;
}

TEST(ZafsDirectory, DecodesUnderItsKeyAndRefusesAnother)
{
    Sample s = MakeSample();
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint8_t otherKey[16];
    std::memcpy(otherKey, key, 16);
    // Flipping one bit of the last key byte is enough to turn the decrypted directory into bytes
    // that fail validation.
    otherKey[15] ^= 1;
    Bytes encrypted = Encrypted(s.directory, key);
    zafs::PackHeader header;
    header.packCount = 2;
    header.execOffset = s.game;
    for (const uint8_t* tried : {key, static_cast<const uint8_t*>(otherKey)}) {
        AES aes;
        aes.SetParameters(128, 128);
        aes.StartDecryption(tried);
        // Adapts the AES object to the decoder's callback, which gives a block count rather than a
        // byte count.
        auto decrypt = [&](const uint8_t* in, uint8_t* out, unsigned long blocks) { aes.Decrypt(in, out, blocks, AES::CBC); };
        Bytes plain;
        std::string error;
        bool decoded = zafs::DecodeDirectory(encrypted.data(), uint32_t(encrypted.size()), header, s.packEnds, decrypt,
                                             &plain, &error);
        if (tried == key) {
            EXPECT_TRUE(decoded) << error;
            EXPECT_EQ(plain, s.directory);
        } else {
            EXPECT_FALSE(decoded);
            // On failure the decoder must leave the output empty instead of handing back the
            // wrongly decrypted bytes.
            EXPECT_TRUE(plain.empty());
        }
    }
}

TEST(ZafsDirectory, MountDecodesUnderTheBuildKey)
{
    Sample s = MakeSample();
    Bytes encrypted = Encrypted(s.directory, kQinArchiveKey);
    zafs::PackHeader header;
    header.packCount = 2;
    header.directorySize = uint32_t(encrypted.size());
    header.execOffset = s.game;
    Bytes plain;
    std::string error;
    // The size is not passed separately here; it comes from header.directorySize.
    ASSERT_TRUE(ZAFS_Int_DecodeDirectory(encrypted.data(), header, s.packEnds, &plain, &error)) << error;
    EXPECT_EQ(plain, s.directory);
    // With only one pack, b.bin, which lives in pack 1, refers to a pack that no longer exists.
    header.packCount = 1;
    EXPECT_FALSE(ZAFS_Int_DecodeDirectory(encrypted.data(), header, {s.packEnds[0]}, &plain, &error));
    EXPECT_NE(error.find("lies in pack 1"), std::string::npos) << error;
}

// Encodes a 32-byte header with the given counts; any fields not set keep whatever the PackHeader
// type gives them by default.
Bytes Header(uint32_t packs, uint32_t data, uint32_t directory, uint32_t user = 0)
{
    zafs::PackHeader h;
    h.packCount = packs;
    h.dataLength = data;
    h.directorySize = directory;
    h.userDataSize = user;
    Bytes bytes(32);
    zafs::EncodeHeader(h, bytes.data());
    return bytes;
}

TEST(ZafsHeader, ChecksMagicCountsAndLengths)
{
    struct Case {
        Bytes bytes;
        uint64_t packSize;
        const char* message; // empty: accepted
    } cases[] = {
        {Header(1, 100, 64, 8), 32 + 100 + 8 + 64, ""},
        {Header(128, 0, 48), 32 + 48, ""},
        {Header(1, 100, 64, 8), 32 + 100 + 8 + 63, "truncated"},
        {Header(0, 0, 48), 80, "0 packs"},
        {Header(129, 0, 48), 80, "129 packs"},
        {Header(1, 0, 40), 80, "whole number"},
        {Header(1, 0, 0), 80, "whole number"},
        {Header(1, 0xFFFFFFFF, 0xFFFFFFF0, 0xFFFFFFFF), 0xFFFFFFFFull, "truncated"},
        {Bytes(32, 'Z'), 80, "no ZAFS header"},
        {Header(1, 0, 48), 20, "no ZAFS header"},
    };
    for (const Case& c : cases) {
        zafs::PackHeader h;
        std::string error;
        bool ok = zafs::DecodeMainHeader(c.bytes.data(), c.packSize, &h, &error);
        // A case with an empty message must be accepted, and since find("") is 0 the next check
        // always holds for it.
        EXPECT_EQ(ok, c.message[0] == '\0') << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }

    zafs::PackHeader main;
    main.packCount = 3;
    std::string error;
    EXPECT_TRUE(zafs::CheckNumberedHeader(Header(3, 500, 0).data(), main, 1, &error));
    EXPECT_FALSE(zafs::CheckNumberedHeader(Header(2, 500, 0).data(), main, 1, &error));
    // This header differs from the accepted one by its 16-byte directory size, and the error must
    // name the pack it came from.
    EXPECT_FALSE(zafs::CheckNumberedHeader(Header(3, 500, 16).data(), main, 2, &error));
    EXPECT_NE(error.find("pack 2"), std::string::npos) << error;
}

TEST(ZafsNames, PackNamesExtensionsAndExecutables)
{
    // Pack 0 keeps the base path; pack n gets ".n" before the extension, which comes out
    // lowercase. A dot in a folder name is not taken as the extension.
    EXPECT_EQ(zafs::PackPath("/a/base.zafs", 0), "/a/base.zafs");
    EXPECT_EQ(zafs::PackPath("/a/base.zafs", 2), "/a/base.2.zafs");
    EXPECT_EQ(zafs::PackPath("/a.b/base.ZAFS", 1), "/a.b/base.1.zafs");
    EXPECT_TRUE(zafs::HasPackExtension("base.ZAFS"));
    EXPECT_FALSE(zafs::HasPackExtension("base.zip"));
    EXPECT_FALSE(zafs::HasPackExtension("zafs"));
    // Matching is case-insensitive and needs the dot, so ".exe" passes while a bare "exe" or
    // "a.axe" does not.
    for (const char* name : {"game.exe", "X.DLL", "f.ax", "a.Ax", ".exe"})
        EXPECT_TRUE(zafs::IsExecutableName(name)) << name;
    for (const char* name : {"exe", "game.exe.txt", "dll", "a.axe", ""})
        EXPECT_FALSE(zafs::IsExecutableName(name)) << name;
}

// Which block positions a buffer of file bytes passes to the cipher.
std::vector<uint64_t> BlocksTransformed(uint64_t position, uint64_t length, uint32_t interval, uint64_t fileSize)
{
    // Turns each block pointer into an absolute file position by adding its distance from the
    // buffer start to `position`.
    Bytes buffer(length);
    std::vector<uint64_t> blocks;
    zafs::TransformEncryptedBlocks(buffer.data(), position, length, interval, fileSize,
                                   [&](uint8_t* block) { blocks.push_back(position + (block - buffer.data())); });
    return blocks;
}

TEST(ZafsBlocks, OnlyEveryNthWholeBlockIsEncrypted)
{
    using V = std::vector<uint64_t>;
    // Blocks are 16 bytes and numbered from the start of the file. Only whole blocks whose index
    // is a multiple of the interval are passed; an interval of 0 passes none.
    EXPECT_EQ(BlocksTransformed(0, 40, 4, 40), V({0})) << "block 2 is partial";
    EXPECT_EQ(BlocksTransformed(8, 16, 4, 40), V()) << "block 0 is cut by the start: the caller's";
    EXPECT_EQ(BlocksTransformed(0, 32, 2, 32), V({0}));
    EXPECT_EQ(BlocksTransformed(0, 32, 1, 32), V({0, 16}));
    EXPECT_EQ(BlocksTransformed(16, 16, 1, 32), V({16})) << "the last block ends at the end of the file";
    EXPECT_EQ(BlocksTransformed(0, 1 << 12, 0, 1 << 12), V());
    // The buffer spans 48..248; whole blocks 3 to 14 lie inside it (block 15 runs to 256), and
    // those with index 3, 6, 9 and 12 give 48, 96, 144 and 192.
    EXPECT_EQ(BlocksTransformed(48, 200, 3, 1000), V({48, 96, 144, 192}));
    // The same block counts only while the file holds it whole: a file size of 64 yes, 63 no.
    EXPECT_TRUE(zafs::IsBlockEncrypted(3, 3, 64));
    EXPECT_FALSE(zafs::IsBlockEncrypted(3, 3, 63));
}

// Random damage to a valid directory must never crash the decoder, and
// whatever it accepts must be safe to walk.
TEST(ZafsDirectory, SeededFuzzNeverCrashesTheValidator)
{
    Sample s = MakeSample();
    // A fixed seed makes every round repeat exactly, so a failure can be reproduced.
    std::mt19937 random(20260101);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes d = s.directory;
        int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            size_t at = random() % d.size();
            switch (random() % 4) {
            case 0: d[at] ^= uint8_t(1u << (random() % 8)); break;
            case 1: d[at] = uint8_t(random()); break;
            case 2:
                if (at + 4 <= d.size())
                    Put32(d, at, uint32_t(random() % (d.size() + 8)));
                break;
            // Truncation keeps the size a multiple of 16 and empties the buffer when `at` is under
            // 16, which ends the edits.
            case 3: d.resize(at / 16 * 16); break;
            }
            if (d.empty())
                break;
        }
        // Half the rounds keep the real executable; the others try a small offset that usually
        // falls inside or between elements.
        uint32_t exec = random() % 2 ? s.game : uint32_t(random() % 300);
        std::string error;
        if (!zafs::ValidateDirectory(d.data(), uint32_t(d.size()), exec, s.packEnds, &error))
            continue;
        ++accepted;
        // Walks the accepted tree with an explicit stack from the root; a folder listed twice
        // would be pushed again, so the walk ends only if validation refused such trees.
        std::vector<uint32_t> stack{0};
        while (!stack.empty()) {
            zafs::Element e = zafs::ReadElement(d.data(), stack.back());
            stack.pop_back();
            ASSERT_LT(e.name + std::strlen(e.name), reinterpret_cast<const char*>(d.data() + d.size()));
            if (e.type == zafs::kFolder)
                for (uint32_t i = 0; i < e.childCount; ++i)
                    stack.push_back(zafs::ChildOffset(d.data(), e, i));
            else
                ASSERT_LE(e.dataOffset + e.size, s.packEnds.at(e.pack));
        }
    }
    EXPECT_GT(accepted, 0) << "some harmless edits (times, attributes) must pass";
}

} // namespace
