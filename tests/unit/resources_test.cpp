/*
 * Tests the loader's resource lookup against a fixture DLL: finding data by integer id or by a
 * name in any case, reading it in place in the image, logging lookups that miss, refusing handles
 * from outside the image and modules that are emulated, listing names, string tables, and a
 * directory whose entry counts run past its bytes. Each test resets the loader and loads the
 * fixture again, so no handle is shared between tests. The data folder from `ScopedDataFolder`
 * holds the log that the logging tests read back.
 */
#include "common/logging.h"
#include "kernel32/loader/dll.h"
#include "kernel32/loader/resources.h"
#include "loader_fixtures.h"
#include "test_support.h"
#include "user32/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

LPCSTR Id(WORD id)
{
    // Puts the integer id into a pointer-typed argument, as Win32's MAKEINTRESOURCE does, so the
    // lookup can tell it apart from a name.
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}

// The type number Win32 uses for RT_RCDATA.
constexpr WORD kRcData = 10;

class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetLoaderState();
        mDll = LoadFixtureDll();
        ASSERT_NE(mDll, nullptr);
    }
    std::string Text(HRSRC resource)
    {
        // Reads the resource as a C string, which works only if its bytes end in a NUL: "seventh"
        // is 7 chars, and its size is 8.
        return static_cast<const char*>(Qin_LockResource(Qin_LoadResource(mDll, resource)));
    }
    ScopedDataFolder mData;
    HMODULE mDll = nullptr;
};

TEST_F(Resources, FoundByIdAndByNameWhateverItsCase)
{
    HRSRC seventh = Qin_FindResourceA(mDll, Id(7), Id(kRcData));
    ASSERT_NE(seventh, nullptr);
    EXPECT_EQ(Text(seventh), "seventh");
    EXPECT_EQ(Qin_SizeofResource(mDll, seventh), 8u);
    void* data = Qin_LoadResource(mDll, seventh);
    EXPECT_GT(data, static_cast<void*>(mDll)) << "resources are read in place in the image";

    HRSRC named = Qin_FindResourceA(mDll, "MyData", Id(kRcData));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(Text(named), "named resource");
    // Names are matched without regard to case, through both the A and the W entry points: every
    // spelling returns the same handle.
    EXPECT_EQ(Qin_FindResourceA(mDll, "MYDATA", Id(kRcData)), named);
    EXPECT_EQ(Qin_FindResourceW(mDll, u"mydata", reinterpret_cast<LPCWSTR>(kRcData)), named);
    // The first language answers, whatever language is asked for.
    EXPECT_EQ(Qin_FindResourceExA(mDll, Id(kRcData), Id(7), 0x0407), seventh);
}

TEST_F(Resources, MissingOnesAreNullAndOnlyIntegerTypesAreLogged)
{
    int previousLevel = Qin_SetLogLevel(QIN_LOG_WARNING);
    EXPECT_EQ(Qin_FindResourceA(mDll, Id(2), Id(kRcData)), nullptr);
    EXPECT_EQ(Qin_FindResourceA(mDll, Id(1), "NOTYPE"), nullptr);
    std::string log = ReadFile(mData.LogPath());
    EXPECT_EQ(log.find("Directory"), std::string::npos) << log;
    EXPECT_EQ(Qin_FindResourceA(mDll, Id(1), Id(99)), nullptr);
    log = ReadFile(mData.LogPath());
    // Only a missing integer type is logged, and its id is printed in hex: 99 becomes "63".
    EXPECT_NE(log.find("Directory 63 not found"), std::string::npos) << log;
    // Restores the level this test changed, so later tests log as before.
    Qin_SetLogLevel(previousLevel);
}

TEST_F(Resources, HandlesOutsideTheImageAreRefused)
{
    // A stack buffer is not a resource entry in the image, so LoadResource answers null and
    // SizeofResource 0; handle 5 is no module at all.
    char notAnEntry[16] = {};
    EXPECT_EQ(Qin_LoadResource(mDll, notAnEntry), nullptr);
    EXPECT_EQ(Qin_SizeofResource(mDll, notAnEntry), 0u);
    EXPECT_EQ(Qin_SizeofResource(reinterpret_cast<HMODULE>(5), notAnEntry), 0u);
    EXPECT_EQ(Qin_LoadResource(mDll, nullptr), nullptr);
    EXPECT_FALSE(Qin_FreeResource(Qin_LoadResource(mDll, Qin_FindResourceA(mDll, Id(1), Id(kRcData)))));
}

TEST_F(Resources, EmulatedDllsHaveNone)
{
    HMODULE user32 = Qin_LoadLibraryA("user32");
    // "user32" resolves to an emulated module, so lookups answer null and leave the logged message
    // the test searches for.
    EXPECT_EQ(Qin_FindResourceA(user32, Id(1), Id(kRcData)), nullptr);
    EXPECT_EQ(Qin_LoadResource(user32, reinterpret_cast<HRSRC>(0x1000)), nullptr);
    EXPECT_NE(ReadFile(mData.LogPath()).find("trying to get resources from a DYLIB module!"), std::string::npos);
}

struct Enumerated {
    std::vector<std::string> names;
    // The number of names after which CollectName answers FALSE; 100 lets the enumeration run to
    // its end.
    size_t stopAfter = 100;
};

BOOL WINAPI CollectName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param)
{
    auto* seen = reinterpret_cast<Enumerated*>(param);
    seen->names.push_back(name);
    // Answers TRUE while fewer than stopAfter names are collected, so with stopAfter 1 the first
    // call already stops the enumeration.
    return seen->names.size() < seen->stopAfter;
}

BOOL WINAPI CollectWideName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
    auto* seen = reinterpret_cast<Enumerated*>(param);
    std::u16string wide(name);
    // Narrows each UTF-16 unit to a char, which is correct for the fixture's ASCII names.
    seen->names.emplace_back(wide.begin(), wide.end());
    return TRUE_;
}

TEST_F(Resources, EnumerationGivesNamesThenIdsInDirectoryOrder)
{
    Enumerated seen;
    EXPECT_TRUE(Qin_EnumResourceNamesA(mDll, Id(kRcData), CollectName, reinterpret_cast<LONG_PTR>(&seen)));
    // Named entries come before integer ids, names come back in upper case, and ids are written as
    // "#n".
    EXPECT_EQ(seen.names, (std::vector<std::string>{"MYDATA", "#1", "#7"}));

    Enumerated wide;
    EXPECT_TRUE(Qin_EnumResourceNamesW(mDll, reinterpret_cast<LPCWSTR>(kRcData), CollectWideName,
                                       reinterpret_cast<LONG_PTR>(&wide)));
    EXPECT_EQ(wide.names, seen.names);

    Enumerated first;
    first.stopAfter = 1;
    EXPECT_TRUE(Qin_EnumResourceNamesA(mDll, Id(kRcData), CollectName, reinterpret_cast<LONG_PTR>(&first)));
    // The enumeration still answers TRUE when a callback stops it early.
    EXPECT_EQ(first.names.size(), 1u) << "a callback answering 0 stops the enumeration";

    // A missing integer type, a type name that is not present, and a language enumeration with a
    // null callback all answer FALSE.
    EXPECT_FALSE(Qin_EnumResourceNamesA(mDll, Id(99), CollectName, 0));
    EXPECT_FALSE(Qin_EnumResourceNamesA(mDll, "TEXT", CollectName, 0));
    EXPECT_FALSE(Qin_EnumResourceLanguagesA(mDll, Id(kRcData), Id(1), nullptr, 0));
}

TEST_F(Resources, StringTables)
{
    WCHAR wide[8];
    // A buffer of 3 WCHARs holds 2 characters and the NUL, so "Play" is cut to "Pl" and the call
    // answers 2.
    EXPECT_EQ(Qin_LoadStringW(mDll, 3, wide, 3), 2);
    EXPECT_EQ(std::u16string(wide), u"Pl");
    const WCHAR* inPlace = nullptr;
    // A length of 0 makes the call store a pointer to the text inside the image and answer its
    // full length. That text has no NUL, so it is read with an explicit length.
    EXPECT_EQ(Qin_LoadStringW(mDll, 3, reinterpret_cast<LPWSTR>(&inPlace), 0), 4);
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(std::u16string(inPlace, 4), u"Play");

    char text[16] = "unchanged";
    EXPECT_EQ(Qin_LoadStringA(mDll, 17, text, sizeof text), 9);
    EXPECT_STREQ(text, "Seventeen");
    // An empty slot and a missing block both answer 0; the empty slot also writes an empty string.
    EXPECT_EQ(Qin_LoadStringA(mDll, 2, text, sizeof text), 0) << "an empty slot";
    EXPECT_STREQ(text, "");
    EXPECT_EQ(Qin_LoadStringA(mDll, 40, text, sizeof text), 0) << "a missing block";
}

// A directory whose counts promise more entries than its bytes hold.
TEST(ResourceDirectory, CountsPastItsBytesFindNothing)
{
    // 24 bytes hold the 16-byte directory header and a single 8-byte entry, far fewer entries than
    // the count bytes claim.
    BYTE directory[24] = {};
    directory[14] = 0xFF; // 255 ID entries
    directory[15] = 0xFF;
    ResourceDirectoryView view{directory, sizeof directory};
    // Set to true first, so the test sees the lookup clear it.
    bool typeFound = true;
    EXPECT_EQ(Resource_FindDataEntry(view, ResourceKey{nullptr, 10}, ResourceKey{nullptr, 1}, &typeFound), nullptr);
    EXPECT_FALSE(typeFound);
    EXPECT_FALSE(Resource_ForEachName(view, 10, [](const ResourceName&) { return true; }));
}

} // namespace
