// Damaged and hostile .x sources fed to the reader from memory, and
// everything it accepts walked: every prefix of each corpus file, every
// binary count set to values around and far beyond what the file holds,
// huge words and numbers, deep nesting, templates that refer to
// themselves, and seeded byte mutations of the corpus. Each must load or
// be refused without a crash, within its bounds and with memory in
// proportion to the source. Built here and on the build machine under
// AddressSanitizer and UBSan, which watch every read of the reader's copy
// of the source and of the member bytes it makes.
#include "common/logging.h"
#include "xfile_test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

const char* const kCorpusForms[] = {"_txt32.x", "_txt64.x", "_bin32.x", "_bin64.x"};
constexpr int kModels = 6;

class XFileHostile : public ::testing::Test {
protected:
    void SetUp() override
    {
        XFileTest_Prepare();
        // Every refusal logs; the lines say nothing these tests check.
        gCurrentLogLevel = QIN_LOG_INFO;
    }

    // Loads the source with the standard templates registered and walks
    // what was accepted; false when the walk found member bytes out of
    // proportion to the source.
    static bool LoadAndWalk(const std::vector<char>& source) { return LoadAndWalk(source.data(), source.size()); }
    static bool LoadAndWalk(const char* source, std::size_t size)
    {
        // Each source starts from a registry as the standard templates
        // leave it, copied: parsing them again for each of a model's ten
        // thousand prefixes cost more than many a prefix.
        static const XFileTemplateRegistry standard = [] {
            XFileTemplateRegistry registry;
            XFileTest_RegisterStandardTemplates(registry);
            return registry;
        }();
        XFileTemplateRegistry registry(standard);
        XFileDocument document;
        XFileTest_Load(source, size, registry, document);
        return XFileTest_TouchAll(document, size) != std::size_t(-1);
    }
};

class XFileHostileCorpus : public XFileHostile, public ::testing::WithParamInterface<int> {};

TEST_P(XFileHostileCorpus, EveryPrefixLoadsOrIsRefused)
{
    for (const char* form : kCorpusForms) {
        std::vector<char> whole = XFileTest_CorpusFile("model" + std::to_string(GetParam()) + form);
        ASSERT_FALSE(whole.empty());
        // The reader makes its own copy of each prefix, its end right
        // before a NUL and then the sanitizer's red zone.
        for (std::size_t length = 0; length < whole.size(); ++length)
            ASSERT_TRUE(LoadAndWalk(whole.data(), length)) << form << " cut at " << length;
    }
}

TEST_P(XFileHostileCorpus, EveryBinaryCountAroundAndBeyondTheSource)
{
    for (const char* form : {"_bin32.x", "_bin64.x"}) {
        std::vector<char> whole = XFileTest_CorpusFile("model" + std::to_string(GetParam()) + form);
        std::vector<std::size_t> offsets = XFileTest_CountOffsets(whole);
        ASSERT_GT(offsets.size(), 10u);
        for (std::size_t offset : offsets) {
            std::uint32_t remaining = std::uint32_t(whole.size() - offset - 4);
            for (std::uint32_t count : {0u, 1u, remaining + 1, 0x3FFFFFFFu, 0x40000001u, 0xFFFFFFFFu}) {
                std::vector<char> changed = whole;
                std::memcpy(changed.data() + offset, &count, 4);
                ASSERT_TRUE(LoadAndWalk(changed)) << form << " count at " << offset << " set to " << count;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Models, XFileHostileCorpus, ::testing::Range(0, kModels));

TEST_F(XFileHostile, HugeWordsNumbersAndNesting)
{
    const std::string megabyte(1 << 20, '9');
    const std::string name(1 << 20, 'N');
    const std::string sources[] = {
        // A name and numbers of a megabyte, where names and values go.
        "Frame " + name + " { }",
        name + " { }",
        "Mesh { " + megabyte + "; }",
        "Mesh { 3; " + megabyte + ".5; 1; 2;; }",
        "template T { <11111111-0000-0000-0000-000000000000> array DWORD a[" + megabyte + "]; }",
        "Header { 1; 2; " + megabyte + "; }",
        // A hundred thousand braces and objects.
        std::string(100000, '{'),
        [] {
            std::string nested;
            for (int i = 0; i < 100000; ++i)
                nested += "Frame F" + std::to_string(i) + " { ";
            return nested;
        }(),
        // Templates of themselves, alone and in a pair, and arrays sized
        // far beyond the file.
        "template S { <11111111-0000-0000-0000-000000000001> S s; } S { 1; }",
        "template P { <11111111-0000-0000-0000-000000000002> Q q; } "
        "template Q { <11111111-0000-0000-0000-000000000003> P p; } P { 1; } Q { }",
        "template A { <11111111-0000-0000-0000-000000000004> DWORD n; array Vector v[n]; } A { 4294967295; 1; 2; 3;; }",
        "template E { <11111111-0000-0000-0000-000000000005> } "
        "template A { <11111111-0000-0000-0000-000000000006> DWORD n; array E e[n][n]; } A { 4294967295; }",
        "template A { <11111111-0000-0000-0000-000000000007> DWORD n; array STRING s[n]; } A { 4294967295; \"x\"; }",
        // GUIDs cut short.
        "Frame F { <3D82AB46-62DA-11CF",
        "template T { <3D82AB46-62DA-11CF-AB39-0020AF71E43",
        "Frame F { { <3D82AB46-62DA",
    };
    for (const std::string& body : sources) {
        for (const char* floatSize : {"0032", "0064"})
            EXPECT_TRUE(LoadAndWalk(XFileTest_Text(body, floatSize))) << body.substr(0, 80);
    }
}

TEST_F(XFileHostile, BinaryHostilesOfTheirOwn)
{
    const XFileGuid id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    std::vector<std::vector<char>> sources;
    {
        XFileBinary self;
        self.Token(TOKEN_TEMPLATE).Name("S").Token(TOKEN_OBRACE).Guid(id).Name("S").Name("s").Token(TOKEN_SEMICOLON);
        self.Token(TOKEN_CBRACE).Name("S").Token(TOKEN_OBRACE).Integer(1).Token(TOKEN_CBRACE);
        sources.push_back(self.Bytes());
    }
    {
        XFileBinary sized;
        sized.Token(TOKEN_TEMPLATE).Name("A").Token(TOKEN_OBRACE).Guid(id).Token(TOKEN_DWORD).Name("n");
        sized.Token(TOKEN_SEMICOLON).Token(TOKEN_ARRAY).Token(TOKEN_DWORD).Name("a").Token(TOKEN_OBRACKET);
        sized.Name("n").Token(TOKEN_CBRACKET).Token(TOKEN_SEMICOLON).Token(TOKEN_CBRACE);
        sized.Name("A").Token(TOKEN_OBRACE).Integers({0xFFFFFFFF, 1, 2}).Token(TOKEN_CBRACE);
        sources.push_back(sized.Bytes());
    }
    {
        XFileBinary deep;
        for (int i = 0; i < 100000; ++i)
            deep.Name("Frame").Token(TOKEN_OBRACE);
        sources.push_back(deep.Bytes());
    }
    {
        XFileBinary guid;
        guid.Name("Frame").Token(TOKEN_OBRACE).Token(TOKEN_GUID).U32(1);
        sources.push_back(guid.Bytes());
    }
    for (const std::vector<char>& source : sources)
        EXPECT_TRUE(LoadAndWalk(source));
}

// Seeded mutations of the corpus: bit flips, bytes overwritten, cuts,
// runs of bytes inserted, dropped or copied from another file. Ten shards
// of ten thousand.
class XFileMutations : public XFileHostile, public ::testing::WithParamInterface<int> {};

std::vector<char> Mutate(std::mt19937& random, std::vector<char> bytes, const std::vector<char>& donor)
{
    int rounds = 1 + int(random() % 4);
    for (int round = 0; round < rounds && !bytes.empty(); ++round) {
        std::size_t at = 16 + random() % (bytes.size() > 16 ? bytes.size() - 16 : 1);
        at = std::min(at, bytes.size() - 1);
        switch (random() % 6) {
        case 0:
            bytes[at] = char(bytes[at] ^ (1 << (random() % 8)));
            break;
        case 1:
            bytes[at] = char(random());
            break;
        case 2:
            bytes.resize(at + random() % (bytes.size() - at));
            break;
        case 3: {
            std::size_t length = 1 + random() % 16;
            for (std::size_t i = 0; i < length; ++i)
                bytes.insert(bytes.begin() + std::ptrdiff_t(at), char(random()));
            break;
        }
        case 4: {
            std::size_t length = std::min<std::size_t>(1 + random() % 64, bytes.size() - at);
            bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + length));
            break;
        }
        default: {
            std::size_t from = random() % donor.size();
            std::size_t length = std::min<std::size_t>(1 + random() % 64, donor.size() - from);
            bytes.insert(bytes.begin() + std::ptrdiff_t(at), donor.begin() + std::ptrdiff_t(from),
                         donor.begin() + std::ptrdiff_t(from + length));
            break;
        }
        }
    }
    return bytes;
}

TEST_P(XFileMutations, MutatedCorpusLoadsOrIsRefused)
{
    std::vector<std::vector<char>> corpus;
    for (int model = 0; model < kModels; ++model)
        for (const char* form : kCorpusForms)
            corpus.push_back(XFileTest_CorpusFile("model" + std::to_string(model) + form));
    std::mt19937 random(0x5eed0000u + unsigned(GetParam()));
    constexpr int kPerShard = 10000;
    for (int i = 0; i < kPerShard; ++i) {
        const std::vector<char>& base = corpus[random() % corpus.size()];
        const std::vector<char>& donor = corpus[random() % corpus.size()];
        std::vector<char> mutated = Mutate(random, base, donor);
        ASSERT_TRUE(LoadAndWalk(mutated)) << "shard " << GetParam() << " input " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, XFileMutations, ::testing::Range(0, 10));

} // namespace
