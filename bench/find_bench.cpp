// Lists a 10,000-entry folder of the game data folder with FindFirstFile
// and FindNextFile ("*"), against opendir/readdir plus fstatat of each
// entry (the facts find data carries). Also lists, as a figure of its own,
// a 10,000-entry archived folder with 1,000 redirected copies and 500
// deleted names. Prints the throughputs and, last, the ratio of the plain
// folder's throughputs (ours / readdir).
#include "benchGame.h"
#include "benchTiming.h"
#include "kernel32/files/copyMoveDelete.h"
#include "kernel32/files/findFile.h"
#include "common/commonWindowsFunctions.h"
#include "kernel32/files/zafs.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr int kEntries = 10000;
constexpr int kRedirected = 1000;
constexpr int kDeleted = 500;
constexpr int kRuns = 3;

std::string Name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Entry_%05d.dat", i);
    return name;
}

long FindAll(const std::string& pattern)
{
    WIN32_FIND_DATAA data;
    HANDLE search = Qin_FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    long count = 1;
    while (Qin_FindNextFileA(search, &data))
        ++count;
    Qin_FindClose(search);
    return count;
}

long ReadAll(const std::string& folder)
{
    DIR* listing = opendir(folder.c_str());
    if (!listing)
        return 0;
    long count = 0;
    while (dirent* entry = readdir(listing)) {
        struct stat info;
        if (fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            ++count;
    }
    closedir(listing);
    return count;
}

} // namespace

int main()
{
    std::string root = BenchGame_DataFolder("find");
    if (root.empty())
        return 1;

    std::string input = root + "/input";
    fs::create_directories(input + "/Many");
    for (int i = 0; i < kEntries; ++i)
        std::ofstream(input + "/Many/" + Name(i)) << i;
    std::string game = BenchGame_Mount(input, "--interval 4");
    if (game.empty())
        return 1;
    // The plain folder: the same names in the game data folder.
    std::string plain = root + "/Grylhold/SavedGames/Many";
    fs::create_directories(root + "/Grylhold/SavedGames");
    fs::rename(input + "/Many", plain);
    // The archived folder's changes: redirected copies and deleted names.
    std::string redirected = root + "/Grylhold/DataChanges/Many";
    fs::create_directories(redirected);
    for (int i = 0; i < kRedirected; ++i)
        std::ofstream(redirected + "/" + Name(i * 7)) << "changed";
    for (int i = 0; i < kDeleted; ++i)
        Qin_DeleteFileA(("C:" + game + "/Many/" + Name(i * 7 + 3)).c_str());

    long found = 0, listed = 0, archived = 0;
    double ours = BestSeconds(kRuns, [&] { found = FindAll("C:" + plain + "/*"); });
    double readdir = BestSeconds(kRuns, [&] { listed = ReadAll(plain); });
    double merged = BestSeconds(kRuns, [&] { archived = FindAll("C:" + game + "/Many/*"); });
    ZAFS_Destroy();
    fs::remove_all(root);
    fs::remove_all(game);
    if (found != kEntries + 2 || listed != kEntries + 2 || archived != kEntries - kDeleted + 2) {
        std::printf("listed %ld, %ld and %ld entries\n", found, listed, archived);
        return 1;
    }
    double oursRate = found / ours, readdirRate = listed / readdir;
    std::printf("FindFirstFile/FindNextFile, game data folder: %.0f entries/s\n", oursRate);
    std::printf("opendir/readdir + fstatat: %.0f entries/s\n", readdirRate);
    std::printf("FindFirstFile/FindNextFile, archived folder with %d copies and %d deleted: %.0f entries/s\n",
                kRedirected, kDeleted, archived / merged);
    std::printf("find_vs_readdir=%.2f\n", oursRate / readdirRate);
    return 0;
}
