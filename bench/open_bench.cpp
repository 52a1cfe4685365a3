// Opens and closes files the way a game loads its assets: CreateFileA
// (OPEN_EXISTING) and CloseHandle, 10,000 times each, of a file in the
// redirection folder and of an archived file, over folders of 1,000 names
// in mixed case, against open and close of the same host file. Prints the
// times per open and close and, last, the ratio of ours to the plain one,
// the worse of the two cases.
#include "benchGame.h"
#include "benchTiming.h"
#include "kernel32/files/filesystem.h"
#include "common/commonWindowsFunctions.h"
#include "kernel32/files/zafs.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kNames = 1000;
constexpr int kOpens = 10000;
constexpr int kRuns = 3;

std::string Name(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "Texture_%04d_Hi.Dds", i);
    return name;
}

// Microseconds per open and close of names[i % names.size()].
double OursPerOpen(const std::vector<std::string>& names, bool* ok)
{
    double seconds = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kOpens; ++i) {
            HANDLE file = Qin_CreateFileA(names[size_t(i) % names.size()].c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            *ok = *ok && file != INVALID_HANDLE_VALUE;
            Qin_CloseHandle(file);
        }
    });
    return seconds * 1e6 / kOpens;
}

double PlainPerOpen(const std::vector<std::string>& names, bool* ok)
{
    double seconds = BestSeconds(kRuns, [&] {
        for (int i = 0; i < kOpens; ++i) {
            int file = open(names[size_t(i) % names.size()].c_str(), O_RDONLY | O_CLOEXEC);
            *ok = *ok && file >= 0;
            close(file);
        }
    });
    return seconds * 1e6 / kOpens;
}

} // namespace

int main()
{
    std::string root = BenchGame_DataFolder("open");
    if (root.empty())
        return 1;

    std::string input = root + "/input";
    fs::create_directories(input + "/Assets");
    fs::create_directories(input + "/Changed");
    for (int i = 0; i < kNames; ++i) {
        std::ofstream(input + "/Assets/" + Name(i)) << "texture " << i;
        std::ofstream(input + "/Changed/" + Name(i)) << "texture " << i;
    }
    std::string game = BenchGame_Mount(input, "--interval 4");
    if (game.empty())
        return 1;
    // The redirected copies of one folder, as the game's writes leave them.
    std::string redirected = root + "/Grylhold/DataChanges/Changed";
    fs::create_directories(root + "/Grylhold/DataChanges");
    fs::rename(input + "/Changed", redirected);

    std::vector<std::string> archivedNames, redirectedNames, hostNames;
    for (int i = 0; i < kNames; ++i) {
        archivedNames.push_back("C:" + game + "/Assets/" + Name(i));
        redirectedNames.push_back("C:" + game + "/Changed/" + Name(i));
        hostNames.push_back(redirected + "/" + Name(i));
    }
    bool ok = true;
    double archived = OursPerOpen(archivedNames, &ok);
    double copies = OursPerOpen(redirectedNames, &ok);
    double plain = PlainPerOpen(hostNames, &ok);
    ZAFS_Destroy();
    fs::remove_all(root);
    fs::remove_all(game);
    if (!ok) {
        std::printf("an open failed\n");
        return 1;
    }
    std::printf("CreateFileA + CloseHandle, archived file: %.1f us\n", archived);
    std::printf("CreateFileA + CloseHandle, redirected file: %.1f us\n", copies);
    std::printf("open + close of the host file: %.1f us\n", plain);
    std::printf("open_close_vs_posix=%.2f\n", std::max(archived, copies) / plain);
    return 0;
}
