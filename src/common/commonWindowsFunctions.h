// The game's drive C: is the host file system written the Windows way.
// This is where host and Windows paths meet, where the game data folder and
// its subfolders live, and where host times become FILETIMEs.
#pragma once

#include "common/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {
class View;
}

constexpr size_t kQinMaxPath = 1024;

// Host path to Windows path: "/a/b" gives "C:\a\b"; a relative or already
// Windows path only has its slashes turned. Returns the length, 0 for a
// null input (nothing written), -1 when the result does not fit `size`.
int MacToWinPath(const char* mac, char* win, size_t size = kQinMaxPath);

// Windows path to host path. Drive C: (or a leading separator) is the host
// root; ".." never climbs above it; other drives are not present (-1).
// Returns the length, 0 for a null input (nothing written), -1 on failure
// (with an empty result when there is room for one).
int WinToMacPath(const char* win, char* mac, size_t size = kQinMaxPath);

// The game data folder, as a Windows path, and its fixed subfolders. Each
// is created on first use.
void PrepareGameDataFolder();
const char* GetSystemFolderForAllWrites();
const char* GetSystemFolderForDataChanges();
const char* GetSystemFolderForGameDocuments();
const char* GetSystemFolderForApplicationData();
const char* GetSystemFolderForLocalApplicationData();
const char* GetSystemFolderForCommonApplicationData();
const char* GetSystemFolderForSavedGames();
const char* GetSystemFolderForScreenshots();
const char* GetSystemFolderForLogs();
const char* GetSystemFolderForPrecompiledShaders();
const char* GetSystemFolderForSystem32Files();
// The user's profile folder (USERPROFILE, GetUserProfileDirectory).
const char* GetSystemFolderForUserProfile();
// Emptied on its first use in each run.
const char* GetSystemTempFolder();

const char* GetZafsRegistryPath();
// A new text, owned by the caller (delete[]).
char* GetPrecompiledShaderFilePath(bool thirtyTwo);
// Host path of the registry store.
std::string GetQinWindowsRegistryPath();

const char* GetAppBundlePath();
// Host path of the game data folder.
const char* GetAppDocumentsPath();
unsigned GetGameVersion(char* buffer, unsigned size);

// Host instants since 1970-01-01 00:00:00 UTC, to and from FILETIMEs.
struct HostTimespec {
    int64_t seconds;
    long nanoseconds;
};
struct HostTimeval {
    int64_t seconds;
    long microseconds;
};
void Qin_timespecToFiletime(const HostTimespec* time, FILETIME* filetime);
void Qin_filetimeToTimeval(const FILETIME* filetime, HostTimeval* time);

// Logs each function name the first time it is reported.
void CountFunctionAsCalled(const char* name);

// Debugging dump of bytes as C source text at a host path.
bool ConvertBufferToCSourceCode(const unsigned char* data, unsigned length, const char* path);

// The game window behind a host view, or null for a view the window layer
// does not own.
HWND GetHWNDFromNSView(host::View* view);

// Forgets every cached folder, so a test can point the data folder elsewhere.
void HostFolders_Reset();
