/*
 * Tests that the Windows-style folder accessors resolve to subfolders of a scoped game data
 * folder, create them with mode 0755 on first use, and return the same cached pointer afterwards.
 * Every test first builds a ScopedDataFolder. HostOf turns each returned Windows path into a host
 * path so it can be compared. The home test calls HostFolders_Reset after changing HOME so that
 * the documents path is worked out again. The temporary-folder tests plant files and directory
 * links that point outside, then check that only the folder's own contents are removed.
 */
#include "common/commonWindowsFunctions.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string HostOf(const char* windowsPath)
{
    char host[kQinMaxPath];
    EXPECT_GT(WinToMacPath(windowsPath, host), 0) << windowsPath;
    return host;
}

TEST(GameDataFolder, SubfoldersAreCreatedOnFirstUseWithUserPermissions)
{
    ScopedDataFolder data;
    struct {
        const char* (*accessor)();
        const char* name;
    } subfolders[] = {
        {GetSystemFolderForDataChanges, "DataChanges"},
        {GetSystemFolderForGameDocuments, "GameDocuments"},
        {GetSystemFolderForApplicationData, "ApplicationData"},
        {GetSystemFolderForLocalApplicationData, "LocalApplicationData"},
        {GetSystemFolderForCommonApplicationData, "CommonApplicationData"},
        {GetSystemFolderForSavedGames, "SavedGames"},
        {GetSystemFolderForScreenshots, "Screenshots"},
        {GetSystemFolderForLogs, "Logs"},
        {GetSystemFolderForPrecompiledShaders, "PrecompiledShaders"},
        {GetSystemFolderForSystem32Files, "System32"},
    };
    for (const auto& s : subfolders) {
        std::string expected = data.GameFolder() + "/" + s.name;
        const char* win = s.accessor();
        // Every accessor hands back a Windows path on drive C.
        EXPECT_EQ(win[0], 'C');
        EXPECT_EQ(HostOf(win), expected);
        struct stat info;
        ASSERT_EQ(stat(expected.c_str(), &info), 0) << expected;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Masking with 0777 drops the file-type bits and keeps only the permission bits, which
        // must be owner read/write/search and read/search for everyone else.
        EXPECT_EQ(info.st_mode & 0777, 0755u) << expected;
        // This compares pointers, so a second call must return the very same buffer, not just an
        // equal string.
        EXPECT_EQ(s.accessor(), win) << "cached for the run";
    }
    EXPECT_EQ(HostOf(GetZafsRegistryPath()), data.GameFolder() + "/ZAFS_registry.zafsdb");
    EXPECT_EQ(GetQinWindowsRegistryPath(), data.GameFolder() + "/com.tarnwell.QinRegistry.plist");
    char* shaders = GetPrecompiledShaderFilePath(true);
    EXPECT_EQ(HostOf(shaders), data.GameFolder() + "/QinprecompiledShaders32.dat");
    // The caller owns the returned array and must free it with delete[].
    delete[] shaders;
}

TEST(GameDataFolder, DefaultsToLocalShareInHome)
{
    ScopedDataFolder data;
    std::string home = data.Root() + "/home";
    fs::create_directories(home);
    const char* savedHome = std::getenv("HOME");
    // An empty string stands in when HOME was unset, so there is always something to restore at
    // the end.
    std::string restoreHome = savedHome ? savedHome : "";
    // With XDG_DATA_HOME gone, the default under HOME/.local/share is the only candidate.
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", home.c_str(), 1);
    HostFolders_Reset();
    EXPECT_EQ(std::string(GetAppDocumentsPath()), home + "/.local/share/Grylhold");
    EXPECT_TRUE(fs::is_directory(home + "/.local/share/Grylhold"));
    setenv("HOME", restoreHome.c_str(), 1);
}

TEST(TemporaryFolder, IsEmptiedOncePerRunWithoutFollowingLinks)
{
    ScopedDataFolder data;
    std::string temp = data.GameFolder() + "/TemporaryFiles";
    std::string outside = data.Root() + "/outside";
    fs::create_directories(temp + "/sub/deeper");
    fs::create_directories(outside);
    WriteFile(temp + "/leftover.tmp", "x");
    WriteFile(temp + "/sub/deeper/f", "x");
    WriteFile(outside + "/precious", "keep me");
    // One link sits at the top level and one is nested, so emptying must remove the links
    // themselves at any depth rather than descend into outside.
    fs::create_directory_symlink(outside, temp + "/link-to-outside");
    fs::create_directory_symlink(outside, temp + "/sub/link-to-outside");

    const char* first = GetSystemTempFolder();
    EXPECT_EQ(HostOf(first), temp);
    EXPECT_TRUE(fs::is_directory(temp));
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_EQ(ReadFile(outside + "/precious"), "keep me");

    // A file written after the first call must survive the second call.
    WriteFile(temp + "/made-this-run", "x");
    EXPECT_EQ(GetSystemTempFolder(), first);
    EXPECT_TRUE(FileExists(temp + "/made-this-run")) << "emptied only on first use";
}

TEST(TemporaryFolder, ALinkInItsPlaceIsReplacedNotFollowed)
{
    ScopedDataFolder data;
    std::string outside = data.Root() + "/outside";
    fs::create_directories(outside);
    fs::create_directories(data.GameFolder());
    WriteFile(outside + "/precious", "keep me");
    // Here TemporaryFiles is itself a link to outside, so it must be replaced by a real directory
    // while outside keeps its contents.
    fs::create_directory_symlink(outside, data.GameFolder() + "/TemporaryFiles");

    GetSystemTempFolder();
    EXPECT_FALSE(fs::is_symlink(data.GameFolder() + "/TemporaryFiles"));
    EXPECT_TRUE(fs::is_directory(data.GameFolder() + "/TemporaryFiles"));
    EXPECT_EQ(ReadFile(outside + "/precious"), "keep me");
}

} // namespace
