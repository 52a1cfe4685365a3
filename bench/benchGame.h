// A benchmark's game, as an installed game is: a game data folder of its own
// under /tmp (XDG_DATA_HOME), the runtime's memory, threads and kernel32 set
// up, and an archive packed from the files the benchmark puts in Input()
// (every fourth block encrypted) in the application's bundle, mounted. Both
// folders go when it does.
#pragma once

#include "common/commonWindowsFunctions.h"
#include "kernel32/files/zafs.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class BenchGame {
public:
    // `name` names the folder under /tmp.
    explicit BenchGame(const char* name)
    {
        std::string pattern = std::string("/tmp/qin-") + name + "-bench-XXXXXX";
        mRoot = mkdtemp(pattern.data());
        setenv("XDG_DATA_HOME", mRoot.c_str(), 1);
        VirtualMemoryManager_Initialize();
        Synchronisation_Initialize();
        InitKernel32();
        std::string bundle = GetAppBundlePath();
        std::filesystem::create_directories(bundle);
        std::string gamePattern = bundle + "/qin-bench-game-XXXXXX";
        mFolder = mkdtemp(gamePattern.data());
        mInput = mRoot + "/input";
        std::filesystem::create_directories(mInput);
    }
    ~BenchGame()
    {
        ZAFS_Destroy();
        std::filesystem::remove_all(mRoot);
        std::filesystem::remove_all(mFolder);
    }
    BenchGame(const BenchGame&) = delete;
    BenchGame& operator=(const BenchGame&) = delete;

    // The game data folder's parent (XDG_DATA_HOME), the folder of what the
    // archive is packed from, and the game's folder (host paths).
    const std::string& Root() const { return mRoot; }
    const std::string& Input() const { return mInput; }
    const std::string& Folder() const { return mFolder; }

    // Packs Input() into the game's folder and mounts it.
    bool Mount() const
    {
        std::string command = std::string(QIN_ZAFS_PACK) + " --key-file " + QIN_ARCHIVE_KEY_FILE +
                              " --interval 4 -o " + mFolder + "/gryl.zafs " + mInput + " > /dev/null";
        return std::system(command.c_str()) == 0 && ZAFS_Setup((mFolder + "/gryl.zafs").c_str(), 0);
    }

private:
    std::string mRoot;
    std::string mFolder;
    std::string mInput;
};
