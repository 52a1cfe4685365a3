// The split-file hooks, inert: no slot is ever in use.
#include "kernel32/files/fileSplitHandler.h"

#include "common/logging.h"

#include <cstring>

extern "C" {

int SplitFile_Is(const char*) { return 0; }
int SplitFile_IsHandleToSplitFile(HANDLE) { return 0; }
HANDLE SplitFile_Open(const char*) { return nullptr; }
int SplitFile_AddSplitFile(const char*) { return 0; }
int SplitFile_Read(HANDLE, void*, DWORD, DWORD*) { return 0; }
// Reports success for any handle, unlike the other hooks, which answer 0 or null.
int SplitFile_SetPointer(HANDLE, int64_t) { return 1; }
int64_t SplitFile_GetPointer(HANDLE) { return 0; }
int SplitFile_SplitFilesInFolder(const char*) { return 0; }
void SplitFile_GetFileInFolder(const char*, int, char*, size_t) {}

// Zeroes kSplitStatSize bytes, so the caller's record needs at least that room.
void SplitFile_GetStat(const char*, void* stat)
{
    if (stat)
        std::memset(stat, 0, kSplitStatSize);
}

void SplitFile_GetStatFromHandle(HANDLE, void* stat)
{
    if (stat)
        std::memset(stat, 0, kSplitStatSize);
}

// Only logs, because no split handle ever exists to close.
void SplitFile_Close(HANDLE handle)
{
    Qin_Log(QIN_LOG_WARNING, "Trying to close already unused split file handle! ( 0x%x )",
            static_cast<unsigned>(reinterpret_cast<uintptr_t>(handle)));
}
}
