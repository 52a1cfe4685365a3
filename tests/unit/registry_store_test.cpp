// The registry store's format (names and data through a write and a read,
// malformed records dropped one by one), the Base64 codec under it, the
// atomic writer it goes through (several processes at once), and the
// documents folder the defaults name.
#include "advapi32/registry.h"
#include "advapi32/registryStore.h"
#include "common/base64.h"
#include "common/commonWindowsFunctions.h"
#include "host/files.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Copies each char of the text into one byte, so decoded output can be compared with an expected
// plain text as byte vectors; an empty text gives an empty vector.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The seven texts cover each remainder of length modulo 3: "f" (one byte left over) gets two pad
// characters, "fo" gets one and "foo" none, and the longer texts repeat the same pattern after a
// whole group.
TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        std::string encoded;
        // strlen stops at the first NUL, so the plain texts must hold none; the empty case passes
        // a length of zero.
        Base64_Encode(reinterpret_cast<const uint8_t*>(c.plain), std::strlen(c.plain), &encoded);
        EXPECT_EQ(encoded, c.encoded);
        std::vector<uint8_t> decoded;
        // ASSERT rather than EXPECT, so the first failed decode ends the whole test before a stale
        // vector is compared.
        ASSERT_TRUE(Base64_Decode(c.encoded, &decoded)) << c.encoded;
        EXPECT_EQ(decoded, Bytes(c.plain));
    }
}

TEST(Base64, ReadsDataWrappedOverIndentedLinesAndRefusesWhatIsNoBase64)
{
    std::vector<uint8_t> decoded;
    // Newlines, tabs and a CR before, between and after the groups are skipped: the pieces "Zm9v"
    // and "YmFy" together decode to "foobar".
    ASSERT_TRUE(Base64_Decode("\n\tZm9v\n\tYmFy\r\n\t", &decoded));
    EXPECT_EQ(decoded, Bytes("foobar"));
    // Three characters with no '=' are read as if the padding were there, which gives two bytes.
    ASSERT_TRUE(Base64_Decode("Zm8", &decoded)) << "unpadded last group";
    EXPECT_EQ(decoded, Bytes("fo"));
    // Each refused input has a different shape: a character outside the alphabet, a lone
    // character, a lone trailing character after a whole group, too little or too much padding, a
    // group after the padding, padding first, and padding inside a group. Only the return value is
    // checked, not what the vector holds afterwards.
    for (const char* bad : {"Zm9v!", "Z", "Zm9vY", "Zg=", "Zg===", "Zg==Zg==", "=Zg=", "Zm=v"})
        EXPECT_FALSE(Base64_Decode(bad, &decoded)) << bad;
}

// A node holding one subkey and one value per name.
std::shared_ptr<RegistryNode> TreeWithNames(const std::vector<std::u16string>& names)
{
    auto root = std::make_shared<RegistryNode>();
    auto user = std::make_shared<RegistryNode>();
    user->name = u"HKEY_CURRENT_USER";
    user->depth = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        RegistryValue value;
        // Value i gets type i + 1, so every type differs from the others and none is zero, and
        // gets i bytes of 0xF0 + i. For example the third name (i = 2) has type 3 and data {0xF2,
        // 0xF2}, and the first name has empty data.
        value.type = static_cast<DWORD>(i + 1);
        value.name = names[i];
        value.data.assign(i, static_cast<uint8_t>(0xF0 + i));
        // The map key is the lowered name, while the value keeps the name exactly as written; the
        // test reads that name back.
        user->SetValue(Registry_Lowered(names[i]), value);
        // A name holding a backslash gets a value but no subkey, so the test checks subkeys only
        // for the other names.
        if (names[i].find(u'\\') != std::u16string::npos)
            continue;
        auto child = std::make_shared<RegistryNode>();
        child->name = names[i];
        child->depth = 1;
        user->subkeys.emplace(Registry_Lowered(names[i]), child);
    }
    root->subkeys.emplace(u"hkey_current_user", user);
    return root;
}

TEST(RegistryStore, EveryStorableNameAndItsDataComeBackAsWritten)
{
    // White space the parser would condense or drop, text that looks like
    // markup or a character reference, letters beyond ASCII and a pair.
    const std::vector<std::u16string> names = {
        u"", u" ", u"   ", u"\t", u"  edge  ", u"a  b", u"tab\tin", u"line\nbreak", u"cr\rin", u"&#x41;",
        u"<tag>&amp;", u"]]>", u"\u00dcn\u00efc\u00f6d\u00e9", u"\U0001F600 face", u"back\\slash",
    };
    // Each name appears twice, as a value name and (with no backslash) as a key name, so both
    // places in the format are tested.
    auto written = TreeWithNames(names);
    std::string document = RegistryStore_Write(*written);
    // `rfind(prefix, 0) == 0` is a prefix test: the document must begin with the XML declaration
    // and a plist DOCTYPE.
    EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC", 0), 0u);

    RegistryNode read;
    std::vector<std::string> problems;
    ASSERT_TRUE(RegistryStore_Read(document, &read, &problems));
    EXPECT_TRUE(problems.empty()) << problems.front();
    RegistryNode* user = read.FindSubkey(u"hkey_current_user");
    ASSERT_NE(user, nullptr);
    // The count matches only when every name comes back as a separate value, including the empty
    // name and the names that differ only in white space.
    ASSERT_EQ(user->ValueCount(), names.size());
    // Comparing ValueAt(i) with names[i] means the read tree must keep the values in the order
    // they were set.
    for (size_t i = 0; i < names.size(); ++i) {
        const RegistryValue& value = user->ValueAt(i);
        EXPECT_EQ(value.name, names[i]) << "value " << i;
        EXPECT_EQ(value.type, i + 1);
        EXPECT_EQ(value.data, std::vector<uint8_t>(i, static_cast<uint8_t>(0xF0 + i)));
        if (names[i].find(u'\\') == std::u16string::npos) {
            RegistryNode* key = user->FindSubkey(Registry_Lowered(names[i]));
            ASSERT_NE(key, nullptr) << "key " << i;
            EXPECT_EQ(key->name, names[i]);
        }
    }
    // Writing the read tree must give the same bytes again, so writing is deterministic and a
    // round trip through reading loses nothing.
    EXPECT_EQ(RegistryStore_Write(read), document) << "a second write changes nothing";
}

TEST(RegistryStore, NamesTheXmlCannotCarryAreRefused)
{
    const struct {
        std::u16string name;
        bool storable;
    } cases[] = {
        {u"plain", true},          {u"tab\tlf\ncr\r", true},   {std::u16string(u"a\u0001b"), false},
        {u"\u001F", false},        {u"\uFFFE", false},         {u"\uFFFF", false},
        {u"\U0001F600", true},     {std::u16string(1, 0xD800), false},
        {std::u16string(1, 0xDC00), false}, {std::u16string{0xDC00, 0xD800}, false},
    };
    // The message prints the first code unit as a number; every case has at least one unit.
    for (const auto& c : cases)
        EXPECT_EQ(Registry_IsStorableName(c.name), c.storable) << static_cast<int>(c.name[0]);
}

// A store around one key holding a good value and `record` as "Bad".
std::string StoreWithRecord(const std::string& record)
{
    // A hand-built store: the key appears as "Qin_KEY_" plus its lowered name, with its display
    // name under Qin_Name. Each value is a dict under "Qin_VALUE_" plus its lowered name, holding
    // Qin_Type, Qin_Name and Base64 Qin_Data. The good value is type 4, and the test expects its
    // data to read as bytes 1, 0, 0, 0.
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
           "<key>Qin_KEY_hkey_current_user</key><dict><key>Qin_Name</key><string>HKEY_CURRENT_USER</string>"
           "<key>Qin_VALUE_good</key><dict><key>Qin_Type</key><integer>4</integer><key>Qin_Name</key>"
           "<string>Good</string><key>Qin_Data</key><data>AQAAAA==</data></dict>"
           "<key>Qin_VALUE_bad</key>" +
           record + "</dict></dict></plist>";
}

TEST(RegistryStore, MalformedRecordsAreDroppedAndTheRestKept)
{
    // One fault per record: not a dict, Qin_Data missing, a type given as a string, a type of 2^32
    // (one past the 32-bit range), data that is not Base64, an unknown extra key, and a name that
    // holds a control character through a character reference.
    const char* const records[] = {
        "<string>not a record</string>",
        "<dict><key>Qin_Type</key><integer>4</integer><key>Qin_Name</key><string>Bad</string></dict>",
        "<dict><key>Qin_Type</key><string>4</string><key>Qin_Name</key><string>Bad</string>"
        "<key>Qin_Data</key><data></data></dict>",
        "<dict><key>Qin_Type</key><integer>4294967296</integer><key>Qin_Name</key><string>Bad</string>"
        "<key>Qin_Data</key><data></data></dict>",
        "<dict><key>Qin_Type</key><integer>4</integer><key>Qin_Name</key><string>Bad</string>"
        "<key>Qin_Data</key><data>not*base64</data></dict>",
        "<dict><key>Qin_Type</key><integer>4</integer><key>Qin_Name</key><string>Bad</string>"
        "<key>Qin_Data</key><data></data><key>Extra</key><string>x</string></dict>",
        "<dict><key>Qin_Type</key><integer>4</integer><key>Qin_Name</key><string>B&#1;d</string>"
        "<key>Qin_Data</key><data></data></dict>",
    };
    for (const char* record : records) {
        RegistryNode root;
        std::vector<std::string> problems;
        // A bad value does not fail the read: the read reports exactly one problem and drops only
        // that value, so "good" stays the key's only value.
        ASSERT_TRUE(RegistryStore_Read(StoreWithRecord(record), &root, &problems)) << record;
        EXPECT_EQ(problems.size(), 1u) << record;
        RegistryNode* user = root.FindSubkey(u"hkey_current_user");
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->ValueCount(), 1u) << record;
        ASSERT_NE(user->FindValue(u"good"), nullptr);
        EXPECT_EQ(user->FindValue(u"good")->data, std::vector<uint8_t>({1, 0, 0, 0}));
    }
    // The extremes of a 32-bit type are kept.
    for (const char* type : {"-2147483648", "4294967295"}) {
        std::string record = std::string("<dict><key>Qin_Type</key><integer>") + type +
                             "</integer><key>Qin_Name</key><string>Bad</string><key>Qin_Data</key><data/></dict>";
        RegistryNode root;
        std::vector<std::string> problems;
        ASSERT_TRUE(RegistryStore_Read(StoreWithRecord(record), &root, &problems));
        EXPECT_TRUE(problems.empty()) << type;
    }
}

TEST(RegistryStore, DocumentsThatAreNoRegistryKeepNothing)
{
    std::string deep;
    for (int i = 0; i < 3000; ++i)
        deep += "<dict>";
    // Each document is refused whole: empty, not XML, a plist whose root is not a dict, a root
    // dict with no plist, a document cut off inside a key, bytes after an embedded NUL, and 3000
    // nested dicts.
    const std::string documents[] = {
        "",
        "plain text",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>",
        "<?xml version=\"1.0\"?><dict></dict>",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Qin_KEY_a</key><dict>",
        std::string("<plist><dict></dict></plist>\0junk", 34),
        "<plist>" + deep,
    };
    for (const std::string& document : documents) {
        RegistryNode root;
        std::vector<std::string> problems;
        EXPECT_FALSE(RegistryStore_Read(document, &root, &problems)) << document.substr(0, 60);
        EXPECT_FALSE(problems.empty());
        // A refused document leaves the tree empty, with no partly read keys.
        EXPECT_TRUE(root.subkeys.empty());
    }
}

// --- The atomic writer -----------------------------------------------------------

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the X's of the array itself and returns that array, so the result is
        // copied into mFolder before the array goes out of scope.
        char pattern[] = "/tmp/qin-atomic-XXXXXX";
        mFolder = mkdtemp(pattern);
        mPath = mFolder + "/store.plist";
    }
    void TearDown() override
    {
        // The error_code overload does not throw, so a teardown that fails to remove the folder
        // cannot turn into an exception.
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(mFolder))
            names.push_back(entry.path().filename());
        // directory_iterator gives no set order, so the names are sorted before any comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string mFolder;
    std::string mPath;
};

TEST_F(AtomicWrite, ReplacesTheFileWithTheModeAskedAndLeavesNoTemporary)
{
    // The first pass asks for a file private to the user (0600), and the second replaces it with a
    // longer text at 0644. The new text must come back whole, and the folder must hold only the
    // store afterwards, with no temporary file left.
    for (bool privateToUser : {true, false}) {
        std::string text = privateToUser ? "first" : "second, longer";
        ASSERT_EQ(host::WriteFileAtomically(mPath.c_str(), text.data(), text.size(), privateToUser),
                  host::FileError::None);
        EXPECT_EQ(ReadFile(mPath), text);
        struct stat info;
        ASSERT_EQ(stat(mPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, privateToUser ? 0600u : 0644u);
        EXPECT_EQ(Names(), std::vector<std::string>{"store.plist"});
    }
    // The three-argument call uses the default for the last parameter; a missing parent folder
    // gives NotFound.
    EXPECT_EQ(host::WriteFileAtomically((mFolder + "/missing/store").c_str(), "x", 1), host::FileError::NotFound);
}

TEST_F(AtomicWrite, LeftoversOfKilledWritersAreRemovedAndNothingElse)
{
    for (const char* name : {"store.plist.tmp-a1B2c3", "store.plist.tmp-zzzzzz", "store.plist.tmp-long123",
                             "store.plist.tmp-", "other.plist.tmp-a1B2c3", "store.plist"})
        WriteFile(mFolder + "/" + name, "x");
    std::filesystem::create_directory(mFolder + "/store.plist.tmp-folder");
    std::filesystem::create_symlink("store.plist", mFolder + "/store.plist.tmp-link00");
    // Only regular files named "store.plist.tmp-" plus exactly six characters are removed:
    // "a1B2c3" and "zzzzzz", so the count is 2. A seven-character suffix, an empty suffix, another
    // file's leftover, the store itself, and a folder or a symlink with a six-character suffix are
    // all kept.
    EXPECT_EQ(host::RemoveAtomicWriteLeftovers(mPath.c_str()), 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"other.plist.tmp-a1B2c3", "store.plist", "store.plist.tmp-",
                                                 "store.plist.tmp-folder", "store.plist.tmp-link00",
                                                 "store.plist.tmp-long123"}));
}

TEST_F(AtomicWrite, MovingAsideNeverReplacesAFileThere)
{
    WriteFile(mPath, "damaged");
    WriteFile(mPath + ".corrupt", "earlier");
    // The target already exists, so the call answers Exists and leaves both files as they were; a
    // free name then takes the move, and the source is gone.
    EXPECT_EQ(host::RenameWithoutReplacing(mPath.c_str(), (mPath + ".corrupt").c_str()), host::FileError::Exists);
    EXPECT_EQ(ReadFile(mPath + ".corrupt"), "earlier");
    EXPECT_EQ(host::RenameWithoutReplacing(mPath.c_str(), (mPath + ".corrupt.2").c_str()), host::FileError::None);
    EXPECT_EQ(ReadFile(mPath + ".corrupt.2"), "damaged");
    EXPECT_FALSE(FileExists(mPath));
}

// Two processes replace the store 500 times each while this one reads it:
// every read is one whole document of one writer.
TEST_F(AtomicWrite, ConcurrentWritersNeverShowAReaderPartOfAFile)
{
    // The documents differ in their writer letter and their size, so any read text matches at most
    // one of them exactly.
    auto document = [](char writer, int size) {
        std::string text = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n";
        text += "<key>writer</key><string>" + std::string(1, writer) + "</string>\n<key>fill</key><data>";
        text += std::string(size, writer == 'a' ? 'A' : 'B');
        return text + "</data>\n</dict>\n</plist>\n";
    };
    // Each writer has two sizes and alternates between them, so two writes in a row from one
    // writer also differ; a truncated or mixed read cannot match any entry.
    const std::string documents[] = {document('a', 30000), document('a', 50000), document('b', 40000),
                                     document('b', 70000)};
    // The store exists before the children start, so even the first read finds a whole file.
    ASSERT_EQ(host::WriteFileAtomically(mPath.c_str(), documents[0].data(), documents[0].size()),
              host::FileError::None);
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0) {
            int failures = 0;
            for (int i = 0; i < 500; ++i) {
                // 2 * w + i % 2 sends writer 0 through documents 0 and 1, and writer 1 through
                // documents 2 and 3.
                const std::string& text = documents[2 * w + i % 2];
                failures += host::WriteFileAtomically(mPath.c_str(), text.data(), text.size()) != host::FileError::None;
            }
            // _exit skips gtest's teardown and static destructors in the child, and the exit
            // status tells the parent whether any write failed.
            _exit(failures ? 1 : 0);
        }
    }
    int reads = 0, torn = 0, running = 2;
    int statuses[2] = {};
    bool ended[2] = {};
    // One read per pass until both children are reaped. A read that fails, or that matches none of
    // the four documents, counts as torn.
    while (running) {
        std::vector<uint8_t> content;
        ++reads;
        bool whole = false;
        if (host::ReadWholeFile(mPath.c_str(), &content) == host::FileRead::Done) {
            std::string text(content.begin(), content.end());
            for (const std::string& d : documents)
                whole = whole || text == d;
        }
        torn += !whole;
        for (int w = 0; w < 2; ++w) {
            // WNOHANG keeps the polling from blocking the reads, and `ended` makes sure each child
            // is reaped only once.
            if (!ended[w] && waitpid(writers[w], &statuses[w], WNOHANG) == writers[w]) {
                ended[w] = true;
                --running;
            }
        }
    }
    for (int status : statuses)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // Even with two writers at once, no temporary file is left behind.
    EXPECT_EQ(Names(), std::vector<std::string>{"store.plist"});
}

// --- The defaults -----------------------------------------------------------------

// A home folder with letters beyond ASCII: the documents folder the
// registry names is that folder, not its bytes widened one by one.
TEST(RegistryDefaults, DocumentsFolderIsReadAsUtf8)
{
    ScopedDataFolder data;
    // The folder name holds two letters beyond ASCII, each two bytes in UTF-8.
    std::string home = data.Root() + "/J\u00fcrgen \u00c5se";
    ASSERT_TRUE(std::filesystem::create_directory(home));
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // Both resets come after setenv, so the defaults built next read the new XDG_DATA_HOME.
    HostFolders_Reset();
    Registry_ResetForTest();

    HKEY folders = nullptr;
    ASSERT_EQ(Qin_RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                                0, 0, &folders),
              0);
    WCHAR path[512];
    // The size is in bytes: 512 WCHARs are 1024 bytes.
    DWORD size = sizeof path;
    ASSERT_EQ(Qin_RegQueryValueExW(folders, u"Personal", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), 0);
    Qin_RegCloseKey(folders);
    std::string hostPath = home + "/Grylhold/GameDocuments";
    std::u16string wide;
    // Builds the expected wide path by decoding UTF-8 by hand, handling only one- and two-byte
    // sequences, which is enough here. For example ü (C3 BC) gives (0x03 << 6) | 0x3C = 0xFC. Each
    // slash becomes a backslash.
    for (size_t i = 0; i < hostPath.size();) {
        unsigned char c = hostPath[i];
        char32_t point = c < 0x80 ? c : c < 0xE0 ? (c & 0x1F) << 6 | (hostPath[i + 1] & 0x3F) : 0;
        i += c < 0x80 ? 1 : 2;
        wide += point == u'/' ? u'\\' : static_cast<char16_t>(point);
    }
    EXPECT_EQ(std::u16string(path), u"C:" + wide);
    // The returned size counts "C:", the path and the terminating NUL, two bytes each.
    EXPECT_EQ(size, (2 + wide.size() + 1) * sizeof(WCHAR));
    // Resets the registry again, so no later test sees the defaults built from this folder.
    Registry_ResetForTest();
}

} // namespace
