/*
 * Tests for resolving and checking paths: plain simplification of slashes, "." and "..", and
 * turning Windows paths into host paths against a current directory. They also cover the read and
 * redirection rules that keep each path inside the archive folder or the game data folder,
 * refusing symbolic links and device names. Further tests check archive-relative names,
 * static-folder hints, renaming of old change folders on a game version change, and conversion of
 * names to UTF-8. The ZafsTrees fixture sets the archive folder, redirects it to the data-changes
 * folder, prepares the configuration and sets "/game" as the current directory; the caches are
 * reset on both sides of every test.
 */
#include "common/commonWindowsFunctions.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/zafsPaths.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The input is copied into a kZafsPathSize buffer, so snprintf cuts a longer path, and then
// simplified in place.
std::string Simplify(const char* path)
{
    char buffer[kZafsPathSize];
    std::snprintf(buffer, sizeof buffer, "%s", path);
    ZAFS_SimplifyPath(buffer);
    return buffer;
}

// Traced: "/a//b/./c/../d/" drops the doubled slash and ".", lets ".." remove "c", and drops the
// trailing slash, giving "/a/b/d". A ".." above the root stops there: "/a/../../../etc" gives
// "/etc". "..." is an ordinary name, trailing blanks and tabs are cut, and a relative path stays
// relative ("a/../../b" gives "b").
TEST(ZafsPaths, SimplificationCollapsesEveryDotDotAndStopsAtTheRoot)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a//b/./c/../d/", "/a/b/d"},
        {"\\a\\b\\", "/a/b"},
        {"/a/", "/a/"}, // three characters keep their slash
        {"/ab/", "/ab"},
        {"/a/b/.", "/a/b"},
        {"/a/b \t", "/a/b"},
        {"/a/b/..", "/a"}, // a trailing ".." collapses too
        {"/a/b/../..", "/"},
        {"/..", "/"},
        {"/../x", "/x"},
        {"/a/../../../etc", "/etc"},
        {"/a/.../b", "/a/.../b"},
        {"a/../../b", "b"},
        {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Simplify(c.in), c.out) << c.in;
}

class ZafsTrees : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZafsPaths_Reset();
        CaseCache_Reset();
        app = data.Root() + "/app";
        archive = app + "/Data";
        changes = data.GameFolder() + "/DataChanges";
        fs::create_directories(archive);
        ZAFS_Int_SetArchiveFolder(archive.c_str());
        // Writes to the archive folder go below GetSystemFolderForDataChanges(), which the tests
        // expect to be the DataChanges folder in the game folder. Prepare comes after the archive
        // folder and redirection are set.
        ZAFS_Config_RedirectPath(archive.c_str(), GetSystemFolderForDataChanges(), 1);
        ZAFS_Config_Prepare();
        ZAFS_Int_SetCurrentDirectoryPath("/game");
    }
    void TearDown() override
    {
        ZafsPaths_Reset();
        CaseCache_Reset();
    }

    std::string Absolute(const std::string& path)
    {
        char out[kZafsPathSize];
        int length = ZAFS_GetAbsolutePath(path.c_str(), out);
        return length > 0 ? std::string(out, size_t(length)) : std::string("<none>");
    }

    ScopedDataFolder data;
    std::string app, archive, changes;
};

// "C:" maps to the host root, while relative paths go below "/game". Too many ".." stop at the
// root: "..\..\..\etc\passwd" from "/game" gives "/etc/passwd". An empty path fails, and so does
// one longer than kZafsPathSize.
TEST_F(ZafsTrees, AbsolutePathsResolveAgainstTheCurrentDirectory)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"\\data\\x.txt", "/game/data/x.txt"}, // rooted without a drive: below the current directory
        {"C:\\data\\x.txt", "/data/x.txt"},
        {"C:/a//b/./c/../d/", "/a/b/d"},
        {"x.txt", "/game/x.txt"},
        {".\\x", "/game/x"},
        {".", "/game"},
        {"..\\..\\..\\etc\\passwd", "/etc/passwd"},
        {"C:\\..\\..", "/"},
        {"", "<none>"},
        {"C:\\" + std::string(kZafsPathSize, 'a'), "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Absolute(c.in), c.out) << c.in;

    // "C:\game" is 7 characters, so a buffer size that leaves no byte for the terminator is
    // refused.
    char buffer[8];
    ZAFS_Int_SetCurrentDirectoryPath("/game");
    EXPECT_FALSE(ZAFS_GetCurrentDirectory(buffer, 7)) << "C:\\game needs 8 bytes";
    EXPECT_TRUE(ZAFS_GetCurrentDirectory(buffer, 8));
    EXPECT_STREQ(buffer, "C:\\game");
}

// Every Windows path is either refused or lands inside the archive folder
// or the game data folder.
TEST_F(ZafsTrees, RedirectionAndReadRulesKeepPathsInsideTheirTrees)
{
    // The upper-case copy of the archive path shows that matching the archive folder ignores case
    // while the read path keeps the folder's real case. Traced: archive ends in "/Data", so
    // "archive\..\Data\x" lands back inside it. Plain "archive\.." lands in app and is refused,
    // and "archiveEvil" shares only a prefix, so it matches neither tree.
    std::string upperArchive = archive;
    for (char& c : upperArchive)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        std::string windows;
        std::string readPath;   // empty: refused
        std::string redirected; // empty: not redirected
        std::string rest;       // below the redirection target
    } cases[] = {
        {"C:" + archive + "\\Saves\\A.sav", archive + "/Saves/A.sav", changes + "/Saves/A.sav", "Saves/A.sav"},
        {"C:" + upperArchive + "\\Saves\\A.sav", archive + "/Saves/A.sav", changes + "/Saves/A.sav", "Saves/A.sav"},
        {"C:" + archive, archive, changes, ""},
        {"C:" + archive + "\\..\\Data\\x", archive + "/x", changes + "/x", "x"},
        {"C:" + archive + "\\..", "", "", ""},
        {"C:" + archive + "Evil\\x", "", "", ""},
        {"C:" + app + "\\DataOld\\x", "", "", ""},
        {"C:" + data.GameFolder() + "\\SavedGames\\s1", data.GameFolder() + "/SavedGames/s1", "", ""},
        {"C:" + data.GameFolder() + "Evil\\x", "", "", ""},
        {"C:" + archive + "\\..\\..\\..\\..\\..\\etc\\passwd", "", "", ""},
        {"C:\\..\\x", "", "", ""},
    };
    // Each Windows path is checked four ways: the read path, CheckReadPathAllowed,
    // GetRedirectionPath with the rest below the target, and, when redirected, a redirected path
    // whose root is the changes folder.
    for (const auto& c : cases) {
        std::string absolute = Absolute(c.windows);
        ZafsHostPath checked;
        bool readable = ZAFS_Int_ReadPath(absolute.c_str(), &checked);
        EXPECT_EQ(readable ? std::string(checked.Text()) : std::string(), c.readPath) << c.windows;
        EXPECT_EQ(bool(CheckReadPathAllowed(absolute.c_str())), !c.readPath.empty()) << c.windows;

        char out[kZafsPathSize];
        char* rest = nullptr;
        bool redirected = GetRedirectionPath(absolute.c_str(), out, &rest);
        EXPECT_EQ(redirected ? std::string(out) : std::string(), c.redirected) << c.windows;
        EXPECT_EQ(rest ? std::string(rest) : std::string(), c.rest) << c.windows;
        if (redirected) {
            ASSERT_TRUE(ZAFS_Int_RedirectedPath(absolute.c_str(), &checked)) << c.windows;
            EXPECT_EQ(checked.Root(), changes);
            EXPECT_STREQ(checked.Rest(), c.rest.c_str());
        }
    }
}

// Three links point out of the trees: folder links in both changes and archive, and a file link in
// changes. A path that passes through a folder link, in either case and in both the redirected and
// the read form, cannot be case-corrected, stat'ed or opened.
TEST_F(ZafsTrees, SymbolicLinksNeverLeadOutOfTheTrees)
{
    std::string home = data.Root() + "/home";
    fs::create_directories(home);
    WriteFile(home + "/secret.txt", "secret");
    fs::create_directories(changes);
    fs::create_directory_symlink(home, changes + "/link");
    fs::create_symlink(home + "/secret.txt", changes + "/evil.txt");
    fs::create_directory_symlink(home, archive + "/link");

    for (std::string windows : {"C:" + archive + "\\link\\secret.txt", "C:" + archive + "\\LINK\\secret.txt"}) {
        std::string absolute = Absolute(windows);
        for (bool redirectedCopy : {true, false}) {
            ZafsHostPath path;
            ASSERT_TRUE(redirectedCopy ? ZAFS_Int_RedirectedPath(absolute.c_str(), &path)
                                       : ZAFS_Int_ReadPath(absolute.c_str(), &path));
            EXPECT_FALSE(path.CorrectCase()) << path.Text();
            host::ObjectStatus status;
            EXPECT_NE(ZAFS_Int_StatHostObject(path, &status), host::FileError::None) << path.Text();
            host::FileError error;
            EXPECT_FALSE(ZAFS_Int_OpenHostObject(path, host::kOpenRead, &error).IsOpen()) << path.Text();
            EXPECT_NE(error, host::FileError::None);
        }
    }

    // A link as the last name is seen as a link and never opened.
    ZafsHostPath evil;
    // evil.txt exists only in changes, so only the redirected form reaches the link. Stat reports
    // it as a link, and every open fails with LinkInTheWay. The unchanged secret shows the
    // truncating open did not reach through.
    ASSERT_TRUE(ZAFS_Int_RedirectedPath(Absolute("C:" + archive + "\\evil.txt").c_str(), &evil));
    host::ObjectStatus status;
    ASSERT_EQ(ZAFS_Int_StatHostObject(evil, &status), host::FileError::None);
    EXPECT_EQ(status.type, host::ObjectType::Link);
    for (unsigned flags : {unsigned(host::kOpenRead), unsigned(host::kOpenWrite | host::kOpenTruncate)}) {
        host::FileError error;
        EXPECT_FALSE(ZAFS_Int_OpenHostObject(evil, flags, &error).IsOpen());
        EXPECT_EQ(error, host::FileError::LinkInTheWay);
    }
    EXPECT_EQ(ReadFile(home + "/secret.txt"), "secret");
}

// Traced from the cases: only the last name counts ("nul\file" is no device). The part before the
// first dot is matched in any case, with trailing blanks cut ("con .txt"). COM and LPT count only
// with a single digit 1 to 9, and "NULL" or "xNUL" are plain names.
TEST_F(ZafsTrees, DeviceNamesNeverBecomeHostFiles)
{
    const struct {
        const char* name;
        ZafsDevice device;
    } cases[] = {
        {"NUL", ZafsDevice::Null},
        {"C:\\Temp\\nul", ZafsDevice::Null},
        {"saves/Nul.txt", ZafsDevice::Null},
        {"CON", ZafsDevice::ConsoleOutput},
        {"dir\\conout$.log", ZafsDevice::ConsoleOutput},
        {"con .txt", ZafsDevice::ConsoleOutput},
        {"PRN", ZafsDevice::Other},
        {"aux.dat", ZafsDevice::Other},
        {"CONIN$", ZafsDevice::Other},
        {"com1", ZafsDevice::Other},
        {"LPT9.txt", ZafsDevice::Other},
        {"NULL", ZafsDevice::None},
        {"xNUL", ZafsDevice::None},
        {"COM0", ZafsDevice::None},
        {"COM10", ZafsDevice::None},
        {"console.txt", ZafsDevice::None},
        {"nul\\file", ZafsDevice::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(int(ZAFS_DeviceName(c.name)), int(c.device)) << c.name;
    // Device names are refused for write paths in the game folder and for redirected paths, while
    // "NULL" is an ordinary writable name.
    ZafsHostPath path;
    EXPECT_FALSE(ZAFS_Int_WritePath(Absolute("C:" + data.GameFolder() + "\\NUL").c_str(), &path));
    EXPECT_FALSE(ZAFS_Int_WritePath(Absolute("C:" + data.GameFolder() + "\\con.txt").c_str(), &path));
    EXPECT_FALSE(ZAFS_Int_RedirectedPath(Absolute("C:" + archive + "\\Saves\\nul").c_str(), &path));
    EXPECT_TRUE(ZAFS_Int_WritePath(Absolute("C:" + data.GameFolder() + "\\NULL").c_str(), &path));
}

// The result is the length of the name below the archive folder. The folder itself gives "/" and
// 1, and "Bin/Game.exe" gives 12. A sibling sharing the prefix ("archivebase") and the parent app
// give 0.
TEST_F(ZafsTrees, PathsInsideTheArchiveFolder)
{
    char out[kZafsPathSize];
    EXPECT_EQ(ZAFS_PathToPathInArchive(archive.c_str(), out), 1);
    EXPECT_STREQ(out, "/");
    EXPECT_EQ(ZAFS_PathToPathInArchive((archive + "/Bin/Game.exe").c_str(), out), 12);
    EXPECT_STREQ(out, "Bin/Game.exe");
    EXPECT_EQ(ZAFS_PathToPathInArchive((archive + "base/x").c_str(), out), 0);
    EXPECT_EQ(ZAFS_PathToPathInArchive(app.c_str(), out), 0);
    EXPECT_TRUE(ZAFS_IsExecutablePath("/a/GAME.EXE"));
    EXPECT_FALSE(ZAFS_IsExecutablePath("/a/readme.txt"));
}

// Every path at or below a folder marked as unchanging gives 1. The data root and the sibling
// "archiveOld" give 0.
TEST_F(ZafsTrees, StaticFolderHints)
{
    ZAFS_Hint_ContentsOfFolderWillNotChange(archive.c_str());
    EXPECT_EQ(ZAFS_GivenFolderIsStatic(archive.c_str(), 0), 1);
    EXPECT_EQ(ZAFS_GivenFolderIsStatic((archive + "/Sub/x").c_str(), 0), 1);
    EXPECT_EQ(ZAFS_GivenFolderIsStatic((app + "/").c_str(), 1), 2);
    EXPECT_EQ(ZAFS_GivenFolderIsStatic(data.Root().c_str(), 0), 0);
    EXPECT_EQ(ZAFS_GivenFolderIsStatic((archive + "Old").c_str(), 0), 0);
}

// The old changes move to a sibling named with "." and the version text, and an empty changes
// folder is made. Slashes in the text become "_": "../../x" gives changes + "..._.._x", a folder
// beside changes. A name already taken gets ".2" added, as with the second "0.9".
TEST_F(ZafsTrees, AnotherGameVersionKeepsTheOldChangesAside)
{
    fs::create_directories(changes + "/Saves");
    WriteFile(changes + "/Saves/a.sav", "old save");
    ZAFS_Config_HandleGameVersionChange("0.9");
    EXPECT_TRUE(fs::is_directory(changes));
    EXPECT_TRUE(fs::is_empty(changes));
    EXPECT_EQ(ReadFile(changes + ".0.9/Saves/a.sav"), "old save");

    // A version text from disk never names a folder outside the data folder.
    WriteFile(changes + "/b.sav", "second");
    ZAFS_Config_HandleGameVersionChange("../../x");
    EXPECT_EQ(ReadFile(changes + "..._.._x/b.sav"), "second");
    WriteFile(changes + "/c.sav", "third");
    ZAFS_Config_HandleGameVersionChange("0.9");
    EXPECT_EQ(ReadFile(changes + ".0.9.2/c.sav"), "third");
}

// Traced: 'D' is 1 byte, U+00E9 is 2, '/' is 1, U+20AC is 3, and the surrogate pair is 4, so the
// result is 11 bytes without the terminator. A high surrogate with no low one fails with -1, and
// so does a buffer of exactly 11 bytes.
TEST(ZafsNames, OneConversionToUtf8)
{
    char out[64];
    const WCHAR wide[] = {u'D', 0x00E9, u'/', 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(ZAFS_NameFromWide(wide, out, sizeof out), 11);
    EXPECT_STREQ(out, "D\xc3\xa9/\xe2\x82\xac\xf0\x9f\x98\x80");
    const WCHAR unpaired[] = {u'a', 0xD83D, u'b', 0};
    EXPECT_EQ(ZAFS_NameFromWide(unpaired, out, sizeof out), -1);
    EXPECT_EQ(ZAFS_NameFromWide(wide, out, 11), -1) << "no room for the terminator";

    // The ANSI bytes 0xE9 and 0x80 come out as the two- and three-byte UTF-8 sequences shown; the
    // count is only checked to be positive.
    EXPECT_GT(ZAFS_NameFromAnsi("caf\xe9 \x80", out, sizeof out), 0);
    EXPECT_STREQ(out, "caf\xc3\xa9 \xe2\x82\xac");
}

} // namespace
