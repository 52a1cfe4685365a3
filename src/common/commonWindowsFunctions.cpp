/*
 * Converts between host paths and the Windows paths the game sees, with drive C: standing for the
 * host root, and hands out the game data folder and its subfolders as cached Windows paths. Each
 * folder getter takes gFoldersLock, fills the shared Folders record on first need through
 * PrepareLocked, and returns a pointer into that record, which holds until HostFolders_Reset
 * replaces it. The remaining functions turn host times into FILETIMEs and back, log the first
 * report of each function name, and dump bytes as C source text.
 */
#include "common/commonWindowsFunctions.h"

#include "common/logging.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/window.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <deque>
#include <vector>

namespace {

constexpr const char* kGameTitle = "Grylhold";
// The FILETIME count, in 100-nanosecond ticks, at which Unix time 0 falls.
constexpr LONGLONG kUnixEpochAsFiletime = 116444736000000000LL;

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Writes all or nothing: text plus its terminator must fit in size, so "C:\a" needs 5 bytes. On
// failure an empty string is written when at least one byte exists, and a caller never sees a cut
// path.
bool CopyOut(const std::string& text, char* out, size_t size)
{
    if (text.size() + 1 > size) {
        if (size > 0)
            out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

// The Windows shell drops one trailing dot or blank of a name; ".." and
// names ending in ".." keep theirs.
void TrimTrailingDotOrBlank(std::string& path)
{
    size_t n = path.size();
    // Works on the whole path, so only its last name can lose a character; one-character paths
    // stay as they are.
    if (n < 2 || path[n - 2] == '.')
        return;
    // "/save." becomes "/save" and "/a " becomes "/a", but "a " keeps its blank because a blank is
    // dropped only from three or more characters.
    if (path[n - 1] == '.' || (n >= 3 && path[n - 1] == ' '))
        path.pop_back();
}

// Every member stays empty until first asked for. An empty gameDataWin means the data folder is
// not prepared yet.
struct Folders {
    std::string gameDataWin;   // "C:\...\Grylhold"
    std::string gameDataHost;  // "/.../Grylhold"
    std::string bundle;
    std::string zafsRegistry;
    std::string registryStore;
    std::string temp;
    // One cached result per subfolder name; the texts live for the run.
    std::deque<std::pair<const char*, std::string>> subfolders;
};

// Never deleted, so no destructor runs for it at exit.
Folders* gFolders = new Folders;
std::recursive_mutex gFoldersLock;

// The caller must hold gFoldersLock. When the Windows form does not fit, gameDataWin stays empty
// and the next call repeats the whole preparation, creating the host folder again.
void PrepareLocked()
{
    if (!gFolders->gameDataWin.empty())
        return;
    std::string host = host::Paths::UserDataFolder() + "/" + kGameTitle;
    host::CreateFolders(host.c_str());
    char win[kQinMaxPath];
    if (MacToWinPath(host.c_str(), win) < 0) {
        Qin_Log(QIN_LOG_ERROR, "The game data folder path is too long: %s", host.c_str());
        win[0] = '\0';
    }
    gFolders->gameDataHost = host;
    gFolders->gameDataWin = win;
}

// Entries are matched by the pointer, not the text. Each getter passes its own literal, so its
// repeat calls find the cached entry.
const char* Subfolder(const char* name)
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    for (auto& [known, path] : gFolders->subfolders)
        if (known == name)
            return path.c_str();
    PrepareLocked();
    std::string win = gFolders->gameDataWin + name;
    char host[kQinMaxPath];
    if (WinToMacPath(win.c_str(), host) > 0)
        host::CreateFolder(host);
    // A deque keeps earlier entries in place as new ones are appended, so strings already returned
    // do not move. The entry is cached even when the host folder could not be created.
    gFolders->subfolders.emplace_back(name, win);
    return gFolders->subfolders.back().second.c_str();
}

} // namespace

int MacToWinPath(const char* mac, char* win, size_t size)
{
    if (!mac)
        return 0;
    // Only a leading '/' gains the drive: "/a" gives "C:\a", length 4, while "C:/x" only becomes
    // "C:\x".
    std::string result = mac[0] == '/' ? std::string("C:") + mac : std::string(mac);
    for (char& c : result)
        if (c == '/')
            c = '\\';
    return CopyOut(result, win, size) ? static_cast<int>(result.size()) : -1;
}

int WinToMacPath(const char* win, char* mac, size_t size)
{
    if (!win)
        return 0;
    const char* rest = win;
    // "\\?\" only asks Windows to skip its own length limits.
    if (std::strncmp(rest, "\\\\?\\", 4) == 0)
        rest += 4;
    bool absolute = false;
    // A second character ':' marks a drive. "D:\x" fails with an empty result.
    if (rest[0] && rest[1] == ':') {
        if (rest[0] != 'C' && rest[0] != 'c') {
            CopyOut("", mac, size);
            return -1;
        }
        rest += 2;
    }
    // "C:foo", with no separator after the drive, stays relative.
    if (IsSeparator(rest[0]))
        absolute = true;

    // A relative path may climb above its start (the current folder); an
    // absolute one stops at the root.
    std::vector<std::string> parts;
    size_t leadingUps = 0;
    // Runs of either separator split the path; empty and "." names are skipped.
    for (const char* p = rest; *p;) {
        while (IsSeparator(*p))
            ++p;
        const char* start = p;
        while (*p && !IsSeparator(*p))
            ++p;
        std::string part(start, p);
        if (part.empty() || part == ".")
            continue;
        // A ".." removes the last real name. In a relative path a surplus ".." is kept in front,
        // counted by leadingUps; in an absolute path it is dropped. "..\a\..\..\b" gives
        // "../../b", and "C:\..\x" gives "/x".
        if (part != "..")
            parts.push_back(std::move(part));
        else if (parts.size() > leadingUps)
            parts.pop_back();
        else if (!absolute)
            parts.insert(parts.begin() + leadingUps++, "..");
    }

    // "C:\" alone gives "/", and an empty relative path gives "".
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += '/';
        result += parts[i];
    }
    TrimTrailingDotOrBlank(result);
    if (!CopyOut(result, mac, size))
        return -1;
    return static_cast<int>(result.size());
}

void PrepareGameDataFolder()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    PrepareLocked();
}

const char* GetSystemFolderForAllWrites()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    PrepareLocked();
    return gFolders->gameDataWin.c_str();
}

const char* GetSystemFolderForDataChanges() { return Subfolder("\\DataChanges"); }
const char* GetSystemFolderForGameDocuments() { return Subfolder("\\GameDocuments"); }
const char* GetSystemFolderForApplicationData() { return Subfolder("\\ApplicationData"); }
const char* GetSystemFolderForLocalApplicationData() { return Subfolder("\\LocalApplicationData"); }
const char* GetSystemFolderForCommonApplicationData() { return Subfolder("\\CommonApplicationData"); }
const char* GetSystemFolderForSavedGames() { return Subfolder("\\SavedGames"); }
const char* GetSystemFolderForScreenshots() { return Subfolder("\\Screenshots"); }
const char* GetSystemFolderForLogs() { return Subfolder("\\Logs"); }
const char* GetSystemFolderForPrecompiledShaders() { return Subfolder("\\PrecompiledShaders"); }
const char* GetSystemFolderForSystem32Files() { return Subfolder("\\System32"); }
const char* GetSystemFolderForUserProfile() { return Subfolder("\\UserProfile"); }

// temp is set before the folder is emptied, so the emptying happens only on the first call of a
// run, or the first after HostFolders_Reset. A failure is only logged and the path is still
// returned.
const char* GetSystemTempFolder()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    if (gFolders->temp.empty()) {
        PrepareLocked();
        gFolders->temp = gFolders->gameDataWin + "\\TemporaryFiles";
        // Built from our own folder, never from game input, and emptied
        // without following links: nothing outside the data folder goes.
        std::string host = gFolders->gameDataHost + "/TemporaryFiles";
        if (!host::ResetFolder(host.c_str()))
            Qin_Log(QIN_LOG_WARNING, "Could not empty the temporary folder %s", host.c_str());
    }
    return gFolders->temp.c_str();
}

const char* GetZafsRegistryPath()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    if (gFolders->zafsRegistry.empty()) {
        PrepareLocked();
        gFolders->zafsRegistry = gFolders->gameDataWin + "\\ZAFS_registry.zafsdb";
    }
    return gFolders->zafsRegistry.c_str();
}

// GetSystemFolderForAllWrites takes the lock itself, so this function needs none of its own.
char* GetPrecompiledShaderFilePath(bool thirtyTwo)
{
    std::string path = std::string(GetSystemFolderForAllWrites()) +
                       (thirtyTwo ? "\\QinprecompiledShaders32.dat" : "\\QinprecompiledShaders.dat");
    char* result = new char[path.size() + 1];
    std::memcpy(result, path.c_str(), path.size() + 1);
    return result;
}

// Returned by value, so the caller's copy outlives any later HostFolders_Reset.
std::string GetQinWindowsRegistryPath()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    if (gFolders->registryStore.empty()) {
        PrepareLocked();
        gFolders->registryStore = gFolders->gameDataHost + "/com.tarnwell.QinRegistry.plist";
    }
    return gFolders->registryStore;
}

const char* GetAppBundlePath()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    // The bundle path does not depend on the data folder, so PrepareLocked is not called.
    if (gFolders->bundle.empty())
        gFolders->bundle = host::Paths::ResourcesFolder();
    return gFolders->bundle.c_str();
}

const char* GetAppDocumentsPath()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    PrepareLocked();
    return gFolders->gameDataHost.c_str();
}

// Returns 0 with no buffer or no version, the size needed including the terminator when the buffer
// is too small (nothing written), and the length without the terminator on success. With "1.2",
// size 3 gives 4 and size 4 copies it and gives 3.
unsigned GetGameVersion(char* buffer, unsigned size)
{
    const char* version = host::Paths::BundleVersion();
    if (!buffer || !version || !version[0])
        return 0;
    unsigned length = static_cast<unsigned>(std::strlen(version));
    if (size < length + 1)
        return length + 1;
    std::memcpy(buffer, version, length + 1);
    return length;
}

void Qin_timespecToFiletime(const HostTimespec* time, FILETIME* filetime)
{
    // With seconds 1 and nanoseconds 500 the value is 10,000,000 + 5 ticks past
    // kUnixEpochAsFiletime, then split into its low and high 32 bits.
    LONGLONG value = static_cast<LONGLONG>(time->seconds) * 10000000LL + time->nanoseconds / 100 + kUnixEpochAsFiletime;
    filetime->dwLowDateTime = static_cast<DWORD>(value);
    filetime->dwHighDateTime = static_cast<DWORD>(static_cast<ULONGLONG>(value) >> 32);
}

void Qin_filetimeToTimeval(const FILETIME* filetime, HostTimeval* time)
{
    LONGLONG t = static_cast<LONGLONG>((static_cast<ULONGLONG>(filetime->dwHighDateTime) << 32) |
                                       filetime->dwLowDateTime) - kUnixEpochAsFiletime;
    // Division truncates toward zero, so an instant before Unix time 0 gives non-positive parts: t
    // = -15 ticks gives 0 seconds and -1 microseconds.
    LONGLONG seconds = t / 10000000LL;
    time->seconds = seconds;
    time->microseconds = static_cast<long>((t - seconds * 10000000LL) / 10);
}

// Logging happens outside the lock. The count is the number of distinct names so far, so the first
// name logs 1; a repeated name returns silently.
void CountFunctionAsCalled(const char* name)
{
    static std::mutex lock;
    static std::set<std::string> called;
    unsigned count;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!called.insert(name).second)
            return;
        count = static_cast<unsigned>(called.size());
    }
    Qin_Log(QIN_LOG_INFO, "Function used %5u : %s", count, name);
}

bool ConvertBufferToCSourceCode(const unsigned char* data, unsigned length, const char* path)
{
    std::string text;
    text.reserve(static_cast<size_t>(length) * 6);
    char piece[8];
    // Each byte takes " 0xNN" plus a comma except after the last, six characters, as reserved. A
    // newline follows every 20th byte, after its comma. {1, 2, 255} gives " 0x01, 0x02, 0xff".
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(piece, sizeof piece, " 0x%02x", data[i]);
        text += piece;
        if (i + 1 < length)
            text += ',';
        if (i % 20 == 19)
            text += '\n';
    }
    return host::WriteFileAtomically(path, text.data(), text.size()) == host::FileError::None;
}

// Replacing the record frees every cached string, so text pointers returned before the reset must
// not be used afterwards.
void HostFolders_Reset()
{
    std::lock_guard<std::recursive_mutex> guard(gFoldersLock);
    *gFolders = Folders();
}

HWND GetHWNDFromNSView(host::View* view)
{
    // A view's OwnerData is taken as the window handle; a null view gives null.
    return view ? static_cast<HWND>(view->OwnerData()) : nullptr;
}
