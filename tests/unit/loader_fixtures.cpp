/*
 * Puts the loader back into its start-up state and loads PE fixtures from the build's fixture
 * folder. ResetLoaderState runs before each load: it clears the module registry and
 * static-initialisation state and points the executable path and current directory at the game
 * folder. MakeProcessHeap supplies the process heap a test loading only DLLs would otherwise lack.
 */
#include "loader_fixtures.h"

#include "kernel32/threads/threads.h"

#include "kernel32/files/zafsPaths.h"
#include "kernel32/loader/dll.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "main/startup.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

std::vector<BYTE> ReadFixture(const char* name)
{
    std::string bytes = ReadFile(std::string(QIN_WIN32_FIXTURES) + "/loader/" + name);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

void ResetLoaderState()
{
    // Function-local statics run these set-ups once per process, however many tests call this.
    static bool managed = VirtualMemoryManager_Initialize();
    // The loading thread is thread 1, with its environment block, as at start-up.
    static bool mainThread = Threads_InitializeMainThread();
    (void)managed;
    (void)mainThread;
    {
        // The module map is cleared under its own mutex.
        std::lock_guard<std::mutex> lock(gDLLsMutex);
        gDLLModules.clear();
    }
    gStaticModulesInitializationOrder.clear();
    gStaticModulesLoadedAndInitialized = false;
    std::snprintf(gWin32ExePath, sizeof gWin32ExePath, "%s\\loaderexe.exe", kGameFolder);
    // Start-up makes the executable's folder the current directory.
    char folder[kZafsPathSize];
    ZAFS_GetAbsolutePath(kGameFolder, folder);
    ZAFS_Int_SetCurrentDirectoryPath(folder);
}

void MakeProcessHeap()
{
    // Creates the process heap only when none exists yet.
    if (!Heap_GetProcessHeap()) {
        ASSERT_NE(Heap_Create(HEAP_GROWABLE, 0, 0), nullptr);
    }
}

HMODULE LoadFixtureDll(const std::vector<BYTE>& bytes)
{
    return LoadWindowsPEFileFromMemory(kGameFolder, "loaderdll.dll", bytes.data(), bytes.size(), false);
}

HMODULE LoadFixtureDll()
{
    return LoadFixtureDll(ReadFixture("loaderdll.dll"));
}
