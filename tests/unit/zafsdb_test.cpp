/*
 * Tests the overlay database that keeps attributes, times and deletions for paths, stored as a
 * header with the game version followed by one record per tree node in pre-order. The helpers
 * build the expected bytes, little-endian, so a test can compare the written file byte for byte.
 * In the tests, each change reaches the file at once, and Init reloads it. Init also handles a
 * damaged file by restoring a backup or starting empty, and a file from another game version by
 * starting empty.
 */
#include "common/commonWindowsFunctions.h"
#include "kernel32/files/zafsdb.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

// Low byte first: 0x21 becomes the bytes 21 00 00 00.
std::string Le32(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += char(v >> (8 * i));
    return s;
}

// The low 32 bits come before the high ones, so FILETIME{1, 2} read as a 64-bit value is
// 0x0000000200000001.
std::string Le64(uint64_t v)
{
    return Le32(uint32_t(v)) + Le32(uint32_t(v >> 32));
}

std::string CurrentVersion()
{
    char version[64];
    unsigned length = GetGameVersion(version, sizeof version);
    return std::string(version, length);
}

// The magic text, the 32-bit length of the version text, then the text without a terminator.
std::string FileHeader(const std::string& version)
{
    return std::string("ZAFSDB") + Le32(uint32_t(version.size())) + version;
}

// Each record takes 29 bytes plus its name. The structure byte, as the expected bytes show, has 1
// set when a first child follows and 2 set when a next sibling follows the record's subtree; 0
// ends a chain.
std::string Record(uint8_t structure, const std::string& name, uint32_t flags, uint32_t attributes = 0,
                   uint64_t modification = 0, uint64_t creation = 0)
{
    return std::string(1, char(structure)) + Le32(uint32_t(name.size())) + name + Le32(flags) + Le32(attributes) +
           Le64(modification) + Le64(creation);
}

class OverlayDatabase : public ::testing::Test {
protected:
    void TearDown() override { ZAFSDB_Destroy(); }

    std::string Path() const { return data.Root() + "/ZAFS_registry.zafsdb"; }
    std::string Backup() const { return Path() + ".backup"; }

    // Passing 1 to ZAFSDB_GetObject makes the record and its parents when missing. Every record
    // taken is released again.
    void SetAttributes(const char* path, DWORD attributes)
    {
        ZAFSDB_Record* r = ZAFSDB_GetObject(path, 1);
        ZAFSDB_AddAttributes(r, attributes);
        ZAFSDB_ReleaseObject(r);
    }
    void Delete(const char* path)
    {
        ZAFSDB_Record* r = ZAFSDB_GetObject(path, 1);
        ZAFSDB_AddDeleted(r);
        ZAFSDB_ReleaseObject(r);
    }
    // Looks up without creating; false when there is no record or the record has no attributes.
    bool Attributes(const char* path, DWORD* attributes)
    {
        ZAFSDB_Record* r = ZAFSDB_GetObject(path, 0);
        if (!r)
            return false;
        bool found = ZAFSDB_GetAttributes(r, attributes);
        ZAFSDB_ReleaseObject(r);
        return found;
    }

    ScopedDataFolder data;
};

// An empty database is the header alone. In the expected records, names are lower-cased and
// children keep the order they were added in: saves, then intro.bik below data, with readme.txt as
// data's sibling. FILETIME{0x11223344, 0x55667788} is stored as 0x5566778811223344.
TEST_F(OverlayDatabase, WritesAKnownTreeAsGoldenBytesReadableOnlyByTheUser)
{
    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    EXPECT_EQ(ReadFile(Path()), FileHeader(CurrentVersion())) << "an empty database is written at once";

    SetAttributes("Data/Saves/Slot1.sav", 0x21);
    Delete("Data/Intro.BIK");
    ZAFSDB_Record* readme = ZAFSDB_GetObject("ReadMe.txt", 1);
    ZAFSDB_AddModificationTime(readme, FILETIME{0x11223344, 0x55667788});
    ZAFSDB_AddCreationTime(readme, FILETIME{1, 2});
    ZAFSDB_ReleaseObject(readme);

    std::string expected = FileHeader(CurrentVersion()) +
                           Record(3, "data", 0) +       // first child and a next sibling
                           Record(3, "saves", 0) +      //
                           Record(0, "slot1.sav", ZAFSDB_FLAG_ATTRIBUTES, 0x21) +
                           Record(0, "intro.bik", ZAFSDB_FLAG_DELETED) +
                           Record(0, "readme.txt", ZAFSDB_FLAG_MODIFICATION_TIME | ZAFSDB_FLAG_CREATION_TIME, 0,
                                  0x5566778811223344ull, 0x0000000200000001ull);
    EXPECT_EQ(ReadFile(Path()), expected);
    EXPECT_FALSE(FileExists(Backup())) << "the backup is renamed over the database";

    struct stat info;
    ASSERT_EQ(stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The second Init reads back what the first wrote. Lookups ignore case, and a deleted folder makes
// everything below it deleted, while a record without the deleted flag (Data/Saves) or no record
// at all (Elsewhere) is not.
TEST_F(OverlayDatabase, AFreshLoadFindsEveryRecordInAnyCase)
{
    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    SetAttributes("Data/Saves/Slot1.sav", 0x21);
    Delete("Movies");
    ZAFSDB_Destroy();

    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    DWORD attributes = 0;
    EXPECT_TRUE(Attributes("DATA/saves/SLOT1.SAV", &attributes));
    EXPECT_EQ(attributes, 0x21u);
    EXPECT_TRUE(ZAFSDB_ObjectIsDeleted("movies/Intro/a.bik"));
    EXPECT_FALSE(ZAFSDB_ObjectIsDeleted("Data/Saves"));
    EXPECT_FALSE(ZAFSDB_ObjectIsDeleted("Elsewhere"));
}

// The Sub record stays, marked deleted, but its child x.txt is freed and its attributes are gone.
// The folder's deleted-name list holds lower-cased names, each ending in a zero byte, in the order
// deleted, with one more zero at the end. Only whole names match, in any case.
TEST_F(OverlayDatabase, DeletingAFolderFreesItsRecordsAndListsDeletedNames)
{
    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    SetAttributes("Data/Sub/x.txt", 1);
    Delete("Data/Sub");
    EXPECT_TRUE(ZAFSDB_ObjectIsDeleted("Data/Sub/x.txt"));
    ZAFSDB_Record* sub = ZAFSDB_GetObject("Data/Sub", 0);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->FirstChild, nullptr);
    DWORD attributes;
    EXPECT_FALSE(ZAFSDB_GetAttributes(sub, &attributes));
    ZAFSDB_ReleaseObject(sub);

    Delete("Data/ab");
    Delete("Data/c");
    ZAFSDB_Record* folder = ZAFSDB_GetObject("Data", 0);
    char* list = ZAFSDB_GetListOfDeletedElementsInFolder(folder);
    EXPECT_EQ(std::string(list, 10), std::string("sub\0ab\0c\0\0", 10));
    EXPECT_TRUE(ZAFSDB_IsNameOnNameList(list, "AB"));
    EXPECT_FALSE(ZAFSDB_IsNameOnNameList(list, "a"));
    std::free(list);
    ZAFSDB_ReleaseObject(folder);
}

// Invalidating the only record below Data also drops the folders left empty by it, and the file is
// rewritten with only keep.txt.
TEST_F(OverlayDatabase, InvalidatedRecordsDisappearWithTheirEmptyFolders)
{
    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    SetAttributes("Keep.txt", 1);
    SetAttributes("Data/Sub/x.txt", 1);
    ZAFSDB_InvalidateDataAndReleaseObject(ZAFSDB_GetObject("Data/Sub/x.txt", 0));
    EXPECT_EQ(ZAFSDB_GetObject("Data", 0), nullptr);
    EXPECT_EQ(ReadFile(Path()), FileHeader(CurrentVersion()) + Record(0, "keep.txt", ZAFSDB_FLAG_ATTRIBUTES, 1));
}

// A single byte after the last record makes the file unreadable. Init renames it to ".damaged",
// restores the good backup in place of the database, and reads the record back.
TEST_F(OverlayDatabase, DamagedDatabaseIsKeptAsideAndTheWholeBackupRestored)
{
    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    SetAttributes("Data/a.txt", 7);
    ZAFSDB_Destroy();
    std::string good = ReadFile(Path());
    WriteFile(Backup(), good);
    WriteFile(Path(), good + "x"); // one byte after the last record

    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    DWORD attributes = 0;
    EXPECT_TRUE(Attributes("data/A.TXT", &attributes));
    EXPECT_EQ(attributes, 7u);
    EXPECT_EQ(ReadFile(Path()), good);
    EXPECT_FALSE(FileExists(Backup()));
    EXPECT_EQ(ReadFile(Path() + ".damaged"), good + "x") << "the unreadable file is never deleted";
    std::string log = ReadFile(data.LogPath());
    EXPECT_NE(log.find("Successfully restored ZAFS database from backup"), std::string::npos) << log;
}

// With no backup, an existing ".damaged" file is not overwritten; the new one gets ".2" added. The
// database starts as the header alone.
TEST_F(OverlayDatabase, UnreadableDatabaseWithoutBackupStartsEmptyAndStaysOnDisk)
{
    WriteFile(Path(), "ZAFSDB garbage");
    WriteFile(Path() + ".damaged", "an older damaged file");
    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1);
    EXPECT_EQ(ReadFile(Path()), FileHeader(CurrentVersion()));
    EXPECT_EQ(ReadFile(Path() + ".damaged"), "an older damaged file");
    EXPECT_EQ(ReadFile(Path() + ".damaged.2"), "ZAFSDB garbage");
    std::string log = ReadFile(data.LogPath());
    EXPECT_NE(log.find("Found no valid ZAFS database; created empty one."), std::string::npos) << log;
}

// A return of 2 marks another game version. The old records are dropped, the old version text can
// be read afterwards, and the file is rewritten empty for the current version.
TEST_F(OverlayDatabase, AnotherGameVersionStartsEmptyAndNamesTheOldVersion)
{
    WriteFile(Path(), FileHeader("0.9-beta") + Record(0, "a.txt", ZAFSDB_FLAG_DELETED));
    ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 2);
    EXPECT_EQ(ZAFSDB_PreviousGameVersion(), "0.9-beta");
    EXPECT_FALSE(ZAFSDB_ObjectIsDeleted("a.txt"));
    EXPECT_EQ(ReadFile(Path()), FileHeader(CurrentVersion()));
    std::string log = ReadFile(data.LogPath());
    EXPECT_NE(log.find("Found database from different game version; deleted, created empty one."), std::string::npos);
}

// Long chains are read, written and freed without recursion.
TEST_F(OverlayDatabase, HundredThousandSiblingsAndNestedRecordsLoad)
{
    // Siblings chain n0 to n99999 with structure 2; the nested shape is 100000 records named "n",
    // each the only child of the one before. Only the last record of each carries the attributes
    // flag, so lastPath names the one record whose attributes are found.
    constexpr int kCount = 100000;
    struct Shape {
        const char* what;
        uint8_t structure; // of every record but the last
        std::string lastPath;
    } shapes[] = {
        {"siblings", 2, "n99999"},
        {"nested", 1, ""},
    };
    for (int i = 0; i < kCount - 1; ++i)
        shapes[1].lastPath += "n/";
    shapes[1].lastPath += "n";
    for (Shape& shape : shapes) {
        std::string file = FileHeader(CurrentVersion());
        file.reserve(file.size() + kCount * 40);
        for (int i = 0; i < kCount; ++i) {
            std::string name = shape.structure == 2 ? "n" + std::to_string(i) : "n";
            file += Record(i + 1 < kCount ? shape.structure : 0, name, i + 1 < kCount ? 0 : ZAFSDB_FLAG_ATTRIBUTES, 5);
        }
        WriteFile(Path(), file);
        ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1) << shape.what;
        DWORD attributes = 0;
        EXPECT_TRUE(Attributes(shape.lastPath.c_str(), &attributes)) << shape.what;
        // Setting 6 on the last record rewrites the whole file. Destroy and a fresh Init then show
        // the long chain survives a write and a read.
        SetAttributes(shape.lastPath.c_str(), 6); // writes all records back
        ZAFSDB_Destroy();
        ASSERT_EQ(ZAFSDB_Init(Path().c_str()), 1) << shape.what;
        EXPECT_TRUE(Attributes(shape.lastPath.c_str(), &attributes)) << shape.what;
        EXPECT_EQ(attributes, 6u) << shape.what;
        ZAFSDB_Destroy();
    }
}

} // namespace
