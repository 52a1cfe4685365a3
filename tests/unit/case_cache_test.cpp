/*
 * Tests that game paths typed in any letter case are corrected to the exact spelling found on a
 * case-sensitive host, through ZAFS_Int_ReadPath and ZafsHostPath::CorrectCase. The fixture clears
 * the path and case caches before and after each test, builds a writable saves tree and an archive
 * folder hinted as never changing, and reports writes made "as the layer" through
 * ZAFS_MadeChangesAtPath. The tests then check which host changes the cache sees: names reported
 * by the layer are found under any case, names written behind its back only as typed, and misses
 * in the static folder stay misses even after a reported change.
 */
#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/zafsPaths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A case-sensitive temporary tree in the game data folder (written to by
// the layer) and an archive folder declared static.
class CaseCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both resets come first so that folder listings and the archive setting left by an
        // earlier test cannot decide this test's lookups.
        ZafsPaths_Reset();
        CaseCache_Reset();
        saves = data.GameFolder() + "/SavedGames";
        archive = data.Root() + "/app/Data";
        fs::create_directories(saves + "/Slot/Deep");
        fs::create_directories(archive + "/Maps");
        WriteFile(saves + "/Save1.dat", "1");
        WriteFile(saves + "/Slot/Deep/state.TXT", "s");
        WriteFile(archive + "/Maps/Level1.map", "m");
        // The archive files are written before the folder is declared static, since later writes
        // there are not expected to become visible, as the last part of
        // WritableFoldersAreReadAgainAfterTheLayerChangedThem checks.
        ZAFS_Int_SetArchiveFolder(archive.c_str());
        ZAFS_Hint_ContentsOfFolderWillNotChange(archive.c_str());
    }
    void TearDown() override
    {
        // Resetting again on teardown keeps cached listings of this temporary tree from reaching
        // the next test.
        ZafsPaths_Reset();
        CaseCache_Reset();
    }

    // The host path a game path corrects to, or "" when a name is missing.
    std::string Corrected(const std::string& absolute)
    {
        ZafsHostPath path;
        // A path the layer cannot read is recorded as a failure naming that path; an empty result
        // otherwise means CorrectCase found no host entry for some component.
        EXPECT_TRUE(ZAFS_Int_ReadPath(absolute.c_str(), &path)) << absolute;
        return path.CorrectCase() ? path.Text() : std::string();
    }

    // Creates a host file as the layer does, and tells the cache.
    void Create(const std::string& path)
    {
        WriteFile(path, "new");
        // The report is what lets the cache learn the new name; WriteFile alone is not seen, as
        // ChangesByOthersAreFoundOnlyAsTyped shows.
        ZAFS_MadeChangesAtPath(path.c_str());
    }

    ScopedDataFolder data;
    std::string saves, archive;
};

TEST_F(CaseCache, NamesTakeTheHostsCase)
{
    const struct {
        std::string typed;
        std::string host; // empty: not found
    } cases[] = {
        {saves + "/save1.DAT", saves + "/Save1.dat"},
        {saves + "/Save1.dat", saves + "/Save1.dat"},
        {saves + "/SLOT/deep/STATE.txt", saves + "/Slot/Deep/state.TXT"},
        {saves + "/slot/DEEP", saves + "/Slot/Deep"},
        {saves + "/missing.txt", ""},
        {saves + "/save1.dat/inside", ""}, // a file used as a folder
        {archive + "/maps/LEVEL1.MAP", archive + "/Maps/Level1.map"},
    };
    // Each typed path must give the exact host spelling: an already exact path comes back
    // unchanged, while a missing leaf and a file used as a folder both give the empty string.
    for (const auto& c : cases)
        EXPECT_EQ(Corrected(c.typed), c.host) << c.typed;
}

TEST_F(CaseCache, CreatedFileIsFoundUnderAnyCaseInTheSameRun)
{
    // The first lookup fills the cache for saves, so Save2 below must be found through its change
    // report rather than through a first listing of the folder.
    EXPECT_EQ(Corrected(saves + "/SAVE1.DAT"), saves + "/Save1.dat"); // the folder is now listed
    Create(saves + "/Save2.dat");
    EXPECT_EQ(Corrected(saves + "/SAVE2.DAT"), saves + "/Save2.dat");
    EXPECT_EQ(Corrected(saves + "/save2.dat"), saves + "/Save2.dat") << "creating it again finds the first";

    // The new folder is reported before its file, in the order the layer would write them, and
    // both components must then match in a different case.
    fs::create_directory(saves + "/NewFolder");
    ZAFS_MadeChangesAtPath((saves + "/NewFolder").c_str());
    Create(saves + "/NewFolder/Inner.txt");
    EXPECT_EQ(Corrected(saves + "/newfolder/INNER.TXT"), saves + "/NewFolder/Inner.txt");

    // A removal is reported the same way, after which the corrected name must no longer be found.
    fs::remove(saves + "/Save2.dat");
    ZAFS_MadeChangesAtPath((saves + "/Save2.dat").c_str());
    EXPECT_EQ(Corrected(saves + "/SAVE2.DAT"), "");
}

TEST_F(CaseCache, ChangesByOthersAreFoundOnlyAsTyped)
{
    EXPECT_EQ(Corrected(saves + "/SAVE1.DAT"), saves + "/Save1.dat");
    // No change is reported, so the listing filled by the SAVE1 lookup stands and the upper-case
    // lookup misses.
    WriteFile(saves + "/Other.dat", "o"); // not through the layer
    EXPECT_EQ(Corrected(saves + "/OTHER.DAT"), "");
    // The exact spelling still resolves on the host, yet the next check shows this does not add
    // Other.dat to what case correction can find.
    EXPECT_EQ(Corrected(saves + "/Other.dat"), saves + "/Other.dat");
    EXPECT_EQ(Corrected(saves + "/OTHER.DAT"), "") << "a miss in a folder the layer did not change is believed";
}

TEST_F(CaseCache, WritableFoldersAreReadAgainAfterTheLayerChangedThem)
{
    EXPECT_EQ(Corrected(saves + "/SAVE1.DAT"), saves + "/Save1.dat");
    WriteFile(saves + "/Late.dat", "l");
    // Reporting any path inside saves, even one never created, is enough for the folder to be read
    // again so that Late.dat is found in another case.
    ZAFS_MadeChangesAtPath((saves + "/Unrelated.dat").c_str()); // marks the folder changed
    EXPECT_EQ(Corrected(saves + "/LATE.DAT"), saves + "/Late.dat");

    // The archive folder is static: a miss there is believed.
    EXPECT_EQ(Corrected(archive + "/MAPS/level1.map"), archive + "/Maps/Level1.map");
    // The same sequence in the static archive folder: the report inside Maps does not bring
    // Level2.map into view.
    WriteFile(archive + "/Maps/Level2.map", "m");
    ZAFS_MadeChangesAtPath((archive + "/Maps/Other.map").c_str());
    EXPECT_EQ(Corrected(archive + "/MAPS/LEVEL2.MAP"), "");
}

TEST_F(CaseCache, SymbolicLinkOnTheWayEndsTheWalk)
{
    // The log level is set so the message checked below gets written; the previous level is
    // restored before the log is read.
    int level = Qin_SetLogLevel(QIN_LOG_WARNING);
    fs::create_directory_symlink(saves + "/Slot", saves + "/Linked");
    // Both a case-changed and an exact path through the link give the empty string: the walk stops
    // at the link instead of following it to Slot/Deep.
    EXPECT_EQ(Corrected(saves + "/linked/deep"), "");
    EXPECT_EQ(Corrected(saves + "/Linked/Deep"), "");
    Qin_SetLogLevel(level);
    std::string log = ReadFile(data.LogPath());
    EXPECT_NE(log.find("Trying to access something that's not a regular file or folder"), std::string::npos) << log;
}

} // namespace
