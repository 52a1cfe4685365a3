// The game the file benchmarks read from: a game data folder of the
// benchmark's own, and a folder of the application's bundle, as an
// installed game's, holding the archive packed from a folder of the
// benchmark's, mounted.
#pragma once

#include "common/commonWindowsFunctions.h"
#include "kernel32/files/zafs.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// The folder /tmp/qin-NAME-bench-XXXXXX as the game data folder's parent
// (XDG_DATA_HOME), with the runtime's memory, threads and kernel32 set up;
// empty (with a message) when the low memory could not be prepared.
inline std::string BenchGame_DataFolder(const char* name)
{
    std::string pattern = std::string("/tmp/qin-") + name + "-bench-XXXXXX";
    std::string root = mkdtemp(pattern.data());
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    if (!VirtualMemoryManager_Initialize()) {
        std::printf("the low memory could not be prepared\n");
        return std::string();
    }
    Synchronisation_Initialize();
    InitKernel32();
    return root;
}

// The game folder; empty (with a message) when the archive could not be
// made or mounted. `packOptions` go to zafs-pack as they are.
inline std::string BenchGame_Mount(const std::string& input, const char* packOptions)
{
    std::string bundle = GetAppBundlePath();
    std::filesystem::create_directories(bundle);
    std::string gamePattern = bundle + "/qin-bench-game-XXXXXX";
    std::string game = mkdtemp(gamePattern.data());
    std::string command = std::string(QIN_ZAFS_PACK) + " --key-file " + QIN_ARCHIVE_KEY_FILE + " " + packOptions +
                          " -o " + game + "/gryl.zafs " + input + " > /dev/null";
    if (std::system(command.c_str()) != 0 || !ZAFS_Setup((game + "/gryl.zafs").c_str(), 0)) {
        std::printf("the archive could not be made or mounted\n");
        return std::string();
    }
    return game;
}
