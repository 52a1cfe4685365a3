// Folder listings and changes at the host level, where the game cannot
// reach: a folder removed between its open and its walk, names the host
// keeps apart by case alone, a name buffer one byte short, and moves and
// copies whose source or target misbehave. None may end the process.
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/files/findFile.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/threads.h"
#include "test_support.h"
#include "thread_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh data folder holding a packed archive mounted at game/gryl.zafs and an
// empty SavedGames folder beside the game data; the host-side tests below work in SavedGames.
class ListingTest : public ::testing::Test {
public:
    // The path and case caches are reset both here and in TearDown, so entries cached by an
    // earlier test cannot answer for this one.
    void SetUp() override
    {
        EnsureThreadRuntime();
        ZafsPaths_Reset();
        CaseCache_Reset();
        std::string input = data.Root() + "/input";
        game = data.Root() + "/game/Resources/Data";
        fs::create_directories(input + "/Data");
        fs::create_directories(game);
        std::ofstream(input + "/Data/archived.txt") << "archived";
        // The packer's output is thrown away; only its exit status counts, and a nonzero status
        // stops the test before ZAFS_Setup. The one input file Data/archived.txt is what the copy
        // test later opens as game + "/Data/archived.txt".
        std::string command = std::string(QIN_ZAFS_PACK) + " --key-file " + QIN_ARCHIVE_KEY_FILE + " -o " + game +
                              "/gryl.zafs " + input + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(ZAFS_Setup((game + "/gryl.zafs").c_str(), 0));
        saves = data.GameFolder() + "/SavedGames";
        fs::create_directories(saves);
    }
    void TearDown() override
    {
        ZAFS_Destroy();
        ZafsPaths_Reset();
        CaseCache_Reset();
    }

    // The "C:" prefix turns the host path into the Windows form ZAFS_Open takes. The reference is
    // taken before the handle is closed, and the tests go on using the folder through it. A failed
    // open gives a null handle, which is not closed, and the caller's ASSERT_TRUE catches the
    // empty reference.
    ObjectRef<ZafsFile> OpenFolder(const std::string& host)
    {
        HANDLE handle = ZAFS_Open(("C:" + host).c_str(), 0, FILE_GENERIC_READ);
        ObjectRef<ZafsFile> folder = Handle_Get<ZafsFile>(handle);
        if (handle)
            ZAFS_Close(handle);
        return folder;
    }

    std::string Log() const { return ReadFile(data.LogPath()); }

    ScopedDataFolder data;
    std::string game, saves;
};

// The folder is opened while it exists and removed before the first step of its walk, so the walk
// itself must notice the loss.
TEST_F(ListingTest, AFolderRemovedBetweenItsOpenAndItsWalkFailsTheWalk)
{
    fs::create_directories(saves + "/Gone");
    ObjectRef<ZafsFile> folder = OpenFolder(saves + "/Gone");
    ASSERT_TRUE(folder);
    fs::remove(saves + "/Gone");
    // The previous level is kept and put back after the walk, so raising it here does not change
    // logging for the rest of the test.
    int level = Qin_SetLogLevel(QIN_LOG_WARNING);
    ZafsEntry entry;
    char name[64];
    EXPECT_FALSE(ZAFS_Int_NextSubelement(*folder, true, &entry, name, sizeof name));
    EXPECT_EQ(Qin_GetLastError(), ERROR_PATH_NOT_FOUND);
    Qin_SetLogLevel(level);
    EXPECT_NE(Log().find("is gone from the disk"), std::string::npos) << Log();
    // And the process goes on: the layer still answers.
    EXPECT_TRUE(ZAFS_FolderExists(("C:" + saves).c_str()));
}

// The two files have different sizes (5 and 10 bytes). So matching the listed size with the size
// of a file opened in a third spelling shows that the listing and the lookup pick the same one of
// the pair.
TEST_F(ListingTest, NamesDifferingOnlyInCaseListOnceAsTheCaseCacheOpensThem)
{
    fs::create_directories(saves + "/Case");
    std::ofstream(saves + "/Case/Save1.dat") << "lower";
    std::ofstream(saves + "/Case/SAVE1.DAT") << "upper case";
    WIN32_FIND_DATAA found;
    HANDLE search = Qin_FindFirstFileA(("C:" + saves + "/Case/*.dat").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{found.cFileName};
    DWORD listedSize = found.nFileSizeLow;
    while (Qin_FindNextFileA(search, &found))
        names.push_back(found.cFileName);
    Qin_FindClose(search);
    ASSERT_EQ(names.size(), 1u);
    // Opened in a third case, the same file answers.
    HANDLE file = Qin_CreateFileA(("C:" + saves + "/Case/save1.Dat").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Qin_GetFileSize(file, nullptr), listedSize) << names[0];
    Qin_CloseHandle(file);
}

// The walk yields "." and ".." first, then the one file. "abcdef.txt" has 10 characters and needs
// 11 bytes with its terminator. A 10-byte buffer fails with ERROR_INSUFFICIENT_BUFFER without
// stepping past the entry, so the retry with 11 bytes returns that same entry.
TEST_F(ListingTest, ANameBufferOneByteShortStopsTheWalkWhereItIs)
{
    fs::create_directories(saves + "/Short");
    std::ofstream(saves + "/Short/abcdef.txt") << "x";
    ObjectRef<ZafsFile> folder = OpenFolder(saves + "/Short");
    ASSERT_TRUE(folder);
    ZafsEntry entry;
    char name[16];
    ASSERT_TRUE(ZAFS_Int_NextSubelement(*folder, true, &entry, name, sizeof name)); // "."
    ASSERT_TRUE(ZAFS_Int_NextSubelement(*folder, false, &entry, name, sizeof name)); // ".."
    EXPECT_FALSE(ZAFS_Int_NextSubelement(*folder, false, &entry, name, 10));
    EXPECT_EQ(Qin_GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(ZAFS_Int_NextSubelement(*folder, false, &entry, name, 11));
    EXPECT_STREQ(name, "abcdef.txt");
    EXPECT_EQ(entry.size, 1u);
    EXPECT_FALSE(ZAFS_Int_NextSubelement(*folder, false, &entry, name, sizeof name));
    EXPECT_EQ(Qin_GetLastError(), ERROR_NO_MORE_FILES);
}

// Neither call may move anything. The second asks to move Tree into its own subfolder, and the
// check on Inner shows the tree is still where it was.
TEST_F(ListingTest, MovesAndCopiesThatCannotHappenFailWithoutEndingTheProcess)
{
    std::string missing = "C:" + saves + "/missing.txt";
    EXPECT_FALSE(ZAFS_MoveFileOrFolder(missing.c_str(), ("C:" + saves + "/to.txt").c_str()));
    EXPECT_EQ(Qin_GetLastError(), ERROR_FILE_NOT_FOUND);
    fs::create_directories(saves + "/Tree/Inner");
    EXPECT_FALSE(ZAFS_MoveFileOrFolder(("C:" + saves + "/Tree").c_str(), ("C:" + saves + "/Tree/Inner/Tree").c_str()));
    EXPECT_TRUE(fs::exists(saves + "/Tree/Inner"));
}

// The reader is opened on the target while it still holds "old bytes" (9 bytes). After the copy,
// that same handle reads the 8 new bytes from offset 0. The check for target.txt.qin-new shows no
// file is left beside the target.
TEST_F(ListingTest, CopyingContentsReplacesTheTargetInOneStepAndItsHandlesReadTheNewBytes)
{
    std::ofstream(saves + "/target.txt") << "old bytes";
    std::string source = "C:" + game + "/Data/archived.txt";
    std::string target = "C:" + saves + "/target.txt";
    HANDLE from = ZAFS_Open(source.c_str(), 0, FILE_GENERIC_READ);
    HANDLE reader = ZAFS_Open(target.c_str(), 0, FILE_GENERIC_READ);
    HANDLE to = ZAFS_Open(target.c_str(), 0, FILE_GENERIC_READ_WRITE);
    ASSERT_TRUE(from && reader && to);
    ASSERT_TRUE(ZAFS_CopyFileContents(from, to));
    char bytes[32] = {};
    DWORD done = 0;
    EXPECT_TRUE(Qin_ReadFile(reader, bytes, sizeof bytes, &done, nullptr));
    EXPECT_EQ(std::string(bytes, done), "archived");
    EXPECT_EQ(ReadFile(saves + "/target.txt"), "archived");
    EXPECT_FALSE(fs::exists(saves + "/target.txt.qin-new"));
    ZAFS_Close(from);
    ZAFS_Close(reader);
    ZAFS_Close(to);
}

} // namespace
