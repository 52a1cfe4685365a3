/*
 * Maps the game's Windows-style paths onto host paths and decides which host tree each path lies
 * in: the write root, the archive folder or a redirection target. One global PathState holds the
 * current directory, both tree roots, the redirection table and the static-folder hints.
 * Redirections are registered with ZAFS_Config_RedirectPath, then ZAFS_Config_Prepare resolves,
 * sorts and strips them and freezes the table; GetRedirectionPath works only after that.
 * ZafsPathChecks builds every ZafsHostPath, keeping a pointer to its root string in this state, so
 * those strings must outlive the paths made from them. The file also converts UTF-16 and ANSI
 * names to UTF-8 and recognizes Windows device names.
 */
#include "kernel32/files/zafsPaths.h"

#include "kernel32/strings/strings.h"

#include "archive/format.h"
#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/zafsAssert.h"
#include "kernel32/strings/strings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

struct Redirection {
    std::string SourcePath; // lower case; without the leading substring once prepared
    std::string TargetPath; // case kept
    // Stored as 0 or 1; a nonzero value makes ZAFS_Config_HandleGameVersionChange move the target
    // aside and create it anew.
    uint32_t deleteOnVersionChange = 0;
};

// The `prepared` flag freezes the redirection table: later ZAFS_Config_RedirectPath calls return
// at once. The write root stays empty until WriteRoot first computes it.
struct PathState {
    std::string currentDirectory = "/";
    std::string archiveFolder;
    std::string readWriteRootFolder;
    std::vector<Redirection> redirections;
    std::string leadingSubstring;
    bool prepared = false;
    std::vector<std::string> staticFolders;
};

// ZafsPaths_Reset assigns a fresh PathState into this same object rather than replacing the
// pointer.
PathState* gPaths = new PathState;

std::string Lower(std::string text)
{
    // Folds case byte by byte through std::tolower, so only single-byte letters are affected.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Simplified(std::string path)
{
    // Caps the copy at four path sizes. Simplification only shortens text in place, and the result
    // is read back up to its first NUL.
    path.resize(std::min(path.size(), kZafsPathSize * 4));
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    ZAFS_SimplifyPath(buffer.data());
    return buffer.data();
}

std::string WithoutDrive(const char* path)
{
    // Any character followed by a colon counts as a drive here, so "C:/Game" becomes "/Game". An
    // empty path stops at the first test.
    return path[0] && path[1] == ':' ? path + 2 : path;
}

// `path` is the folder `root` or lies below it, without regard to case: the
// prefix must end at a separator or at the end of the path.
bool InTree(const char* path, size_t pathLength, const std::string& root)
{
    if (root.empty() || pathLength < root.size() || strncasecmp(path, root.c_str(), root.size()) != 0)
        return false;
    // Example with root "/game": "/Game/save" and "/GAME" match, but "/gamesave" does not, because
    // its byte after the root is 's'. A root that ends in '/' matches any path that begins with
    // it.
    return pathLength == root.size() || path[root.size()] == '/' || root.back() == '/';
}

bool InTree(const std::string& path, const std::string& root)
{
    return InTree(path.c_str(), path.size(), root);
}

const std::string& WriteRoot()
{
    // Computed once from the system write folder, converted to host form and simplified. Both
    // steps are asserted to succeed. Later calls return this same cached string, which host paths
    // keep as their root.
    if (gPaths->readWriteRootFolder.empty()) {
        const char* folder = GetSystemFolderForAllWrites();
        ZAFS_ASSERT(folder && folder[0]);
        char host[kZafsPathSize];
        ZAFS_ASSERT(WinToMacPath(folder, host, sizeof host) > 0);
        gPaths->readWriteRootFolder = Simplified(host);
    }
    return gPaths->readWriteRootFolder;
}

bool IsDeviceLastName(const char* path)
{
    // ZAFS_DeviceName looks only at the last name, so "saves/nul.txt" is refused as well.
    return ZAFS_DeviceName(path) != ZafsDevice::None;
}

} // namespace

// The only maker of checked host paths. `root` is one of the trees'
// folders, kept for the run.
struct ZafsPathChecks {
    static bool Make(const std::string& root, const char* below, ZafsHostPath* out)
    {
        size_t belowLength = std::strlen(below);
        // With root "/w" and below "a/b", the length is 2 + 1 + 3 = 6 and the text is "/w/a/b". It
        // must stay under kZafsPathSize so the terminator fits.
        size_t length = root.size() + (belowLength ? 1 + belowLength : 0);
        if (length >= kZafsPathSize || IsDeviceLastName(below))
            return false;
        std::memcpy(out->mText, root.c_str(), root.size());
        out->mRoot = &root;
        if (belowLength) {
            out->mText[root.size()] = '/';
            std::memcpy(out->mText + root.size() + 1, below, belowLength + 1);
        } else {
            out->mText[root.size()] = '\0';
        }
        return true;
    }

    // The part of `absolutePath` below `root`, when it lies in that tree.
    static bool Below(const char* absolutePath, const std::string& root, const char** below)
    {
        if (!InTree(absolutePath, std::strlen(absolutePath), root))
            return false;
        // Separators after the root are skipped, so `below` never starts with '/': for root "/w",
        // "/w//x" gives "x" and "/w" gives "".
        const char* rest = absolutePath + root.size();
        while (*rest == '/')
            ++rest;
        *below = rest;
        return true;
    }
};

void ZAFS_SimplifyPath(char* path)
{
    size_t length = std::strlen(path);
    for (size_t i = 0; i < length; ++i)
        if (path[i] == '\\')
            path[i] = '/';
    // Drops a trailing "/." and then one trailing '/', but only when at least four bytes remain.
    // "/." and "a/" are left for the loop below.
    if (length >= 3 && path[length - 2] == '/' && path[length - 1] == '.')
        length -= 2;
    if (length >= 4 && path[length - 1] == '/')
        --length;
    while (length > 0 && std::isspace(static_cast<unsigned char>(path[length - 1])))
        --length;

    // Name by name, in place (what is written never passes what is read):
    // "." and empty names go, ".." takes the name before it away and never
    // climbs above the start, wherever it stands.
    bool absolute = path[0] == '/';
    // Only a trailing slash that survived the trims above, as in "a/", is put back at the end.
    bool trailingSlash = length > 1 && path[length - 1] == '/';
    size_t base = absolute ? 1 : 0;
    size_t out = base;
    for (size_t i = 0; i < length;) {
        while (i < length && path[i] == '/')
            ++i;
        size_t start = i;
        while (i < length && path[i] != '/')
            ++i;
        size_t n = i - start;
        if (n == 0 || (n == 1 && path[start] == '.'))
            continue;
        // Trace of "/a/./b/../c": "a" is written, "." is skipped, "b" becomes "/a/b", ".." steps
        // back to the slash and then before it, and "c" gives "/a/c". In "../x" the ".." finds
        // nothing to remove and the result is "x".
        if (n == 2 && path[start] == '.' && path[start + 1] == '.') {
            while (out > base && path[out - 1] != '/')
                --out;
            if (out > base)
                --out;
            continue;
        }
        if (out > base)
            path[out++] = '/';
        std::memmove(path + out, path + start, n);
        out += n;
    }
    if (trailingSlash && out > base)
        path[out++] = '/';
    path[out] = '\0';
}

// The result is the absolute host path and its length, or 0 for empty, overlong or unusable input.
// Only a drive letter followed by a separator counts as rooted: "\\x" and "x" are both joined to
// the current directory. With current directory "/g", "x.txt" gives "/g/x.txt".
int ZAFS_GetAbsolutePath(const char* path, char* out)
{
    if (!path || !path[0])
        return 0;
    const char* rest = path;
    bool drive = false;
    if (std::isalpha(static_cast<unsigned char>(rest[0])) && rest[1] == ':') {
        rest += 2;
        drive = true;
    }
    char buffer[4 * kZafsPathSize];
    size_t length = 0;
    if (!((rest[0] == '\\' || rest[0] == '/') && drive)) {
        // A rooted path without a drive lies below the current directory,
        // as does a relative one.
        while (*rest == '\\' || *rest == '/')
            ++rest;
        // A leading "." name is skipped, so ".\\a" and "." resolve below the current directory
        // without an extra name.
        if (rest[0] == '.' && (rest[1] == '\0' || rest[1] == '/' || rest[1] == '\\'))
            rest += rest[1] ? 2 : 1;
        const std::string& current = gPaths->currentDirectory;
        if (current.size() + 1 >= sizeof buffer)
            return 0;
        std::memcpy(buffer, current.c_str(), current.size());
        length = current.size();
        buffer[length++] = '/';
    }
    size_t restLength = std::strlen(rest);
    if (length + restLength >= sizeof buffer)
        return 0;
    std::memcpy(buffer + length, rest, restLength + 1);
    ZAFS_SimplifyPath(buffer);
    length = std::strlen(buffer);
    // Windows drops the trailing dots and blanks of the last name: "a.sav."
    // names a.sav, "dir\\..." the folder dir.
    size_t nameStart = 0;
    for (size_t i = 0; i < length; ++i)
        if (buffer[i] == '/')
            nameStart = i + 1;
    if (nameStart < length) {
        size_t end = length;
        while (end > nameStart && (buffer[end - 1] == '.' || buffer[end - 1] == ' '))
            --end;
        // For "/dir/...", the last name is only dots, so it goes together with its slash and
        // leaves "/dir". For "/..." the result is "/".
        length = end > nameStart ? end : (nameStart > 1 ? nameStart - 1 : 1);
        buffer[length] = '\0';
    }
    if (length == 0 || length >= kZafsPathSize)
        return 0;
    std::memcpy(out, buffer, length + 1);
    return static_cast<int>(length);
}

BOOL ZAFS_GetCurrentDirectory(char* buffer, int size)
{
    char windows[kZafsPathSize + 2];
    int length = MacToWinPath(gPaths->currentDirectory.c_str(), windows, sizeof windows);
    // Fails when the converted path plus its terminator does not fit `size`; nothing is written in
    // that case.
    if (length < 0 || size < 0 || length + 1 > size)
        return FALSE_;
    std::memcpy(buffer, windows, size_t(length) + 1);
    return TRUE_;
}

void ZAFS_Int_SetCurrentDirectoryPath(const char* absolutePath)
{
    gPaths->currentDirectory = absolutePath;
}

const char* ZAFS_Int_CurrentDirectory()
{
    return gPaths->currentDirectory.c_str();
}

void ZAFS_Int_SetArchiveFolder(const char* hostFolder)
{
    // Stored without drive and simplified. A null argument clears it, after which read checks fail
    // and ZAFS_PathToPathInArchive returns 0.
    gPaths->archiveFolder = hostFolder ? Simplified(WithoutDrive(hostFolder)) : std::string();
}

const char* ZAFS_Int_ArchiveFolder()
{
    return gPaths->archiveFolder.c_str();
}

const char* ZAFS_Int_WriteRoot()
{
    return WriteRoot().c_str();
}

void ZAFS_Config_RedirectPath(const char* sourcePath, const char* targetPath, int deleteOnVersionChange)
{
    // Registrations after Prepare are ignored. Sources are lower-cased; targets keep their case
    // and are asserted to lie in the write tree.
    if (gPaths->prepared)
        return;
    Redirection r;
    r.SourcePath = Simplified(Lower(WithoutDrive(sourcePath)));
    r.TargetPath = Simplified(WithoutDrive(targetPath));
    ZAFS_ASSERT(CheckWritePathAllowed(r.TargetPath.c_str()));
    r.deleteOnVersionChange = deleteOnVersionChange ? 1 : 0;
    gPaths->redirections.push_back(r);
}

void ZAFS_Config_Prepare()
{
    auto& table = gPaths->redirections;
    if (gPaths->prepared || table.empty())
        return;
    std::string archive = Lower(gPaths->archiveFolder);
    for (Redirection& r : table)
        if (r.SourcePath.empty() || r.SourcePath[0] != '/')
            r.SourcePath = Simplified(archive + "/" + r.SourcePath);
    // The most specific source first: one that extends another sorts before it.
    std::sort(table.begin(), table.end(),
              [](const Redirection& a, const Redirection& b) { return a.SourcePath > b.SourcePath; });
    // The longest prefix shared by all sources: "/g/save" and "/g/sets" give "/g/s". It is
    // stripped below, leaving "ave" and "ets", so each lookup first compares it only once.
    std::string common = table[0].SourcePath;
    for (const Redirection& r : table) {
        size_t n = 0;
        while (n < common.size() && n < r.SourcePath.size() && common[n] == r.SourcePath[n])
            ++n;
        common.resize(n);
    }
    if (common.empty()) {
        Qin_Log(QIN_LOG_ERROR, "Critical error: leading ZAFS substring length is 0!");
        for (size_t i = 0; i < table.size(); ++i)
            Qin_Log(QIN_LOG_ERROR, "Source path %zu = '%s'", i, table[i].SourcePath.c_str());
        ZAFS_ASSERT(!common.empty());
    }
    Qin_Log(QIN_LOG_DEBUG, "Leading substring: '%s'", common.c_str());
    gPaths->leadingSubstring = common;
    for (size_t i = 0; i < table.size(); ++i) {
        Redirection& r = table[i];
        r.SourcePath.erase(0, common.size());
        Qin_Log(QIN_LOG_DEBUG, "Source path %zu: '%s'", i, r.SourcePath.c_str());
        // After stripping, neither a source nor a target may end in '/'. A source equal to the
        // whole shared prefix becomes empty.
        ZAFS_ASSERT(r.SourcePath.empty() || r.SourcePath.back() != '/');
        Qin_Log(QIN_LOG_DEBUG, "Target path %zu: '%s'", i, r.TargetPath.c_str());
        ZAFS_ASSERT(r.TargetPath.empty() || r.TargetPath.back() != '/');
    }
    gPaths->prepared = true;
}

void ZAFS_Config_HandleGameVersionChange(const char* oldVersion)
{
    // The version text comes from a file on disk: only plain characters
    // reach the folder name.
    std::string suffix;
    // Bytes other than letters, digits, '.', '-' and '_' become '_'. A suffix made only of dots,
    // or an empty one, becomes "previous".
    for (const char* p = oldVersion ? oldVersion : ""; *p; ++p)
        suffix += std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' || *p == '-' || *p == '_' ? *p : '_';
    if (suffix.empty() || suffix.find_first_not_of('.') == std::string::npos)
        suffix = "previous";
    for (const Redirection& r : gPaths->redirections) {
        if (!r.deleteOnVersionChange)
            continue;
        std::string aside = r.TargetPath + "." + suffix;
        // For target "/w/save" and version "1.2", "/w/save.1.2" is tried first, then
        // "/w/save.1.2.2", up to ".999".
        for (int n = 2; host::ObjectExists(aside.c_str()) && n < 1000; ++n)
            aside = r.TargetPath + "." + suffix + "." + std::to_string(n);
        if (host::ObjectExists(r.TargetPath.c_str())) {
            if (host::RenameObject(r.TargetPath.c_str(), aside.c_str()))
                Qin_Log(QIN_LOG_INFO, "Changes made under the previous game version are kept in '%s'.",
                        aside.c_str());
            else
                Qin_Log(QIN_LOG_ERROR, "Could not move '%s' aside; it stays as it is.", r.TargetPath.c_str());
        }
        // The target is created afresh and both paths are reported as changed, whether or not the
        // rename succeeded.
        host::CreateFolder(r.TargetPath.c_str());
        ZAFS_MadeChangesAtPath(r.TargetPath.c_str());
        ZAFS_MadeChangesAtPath(aside.c_str());
    }
}

// The leading substring must match first, ignoring case. Each stripped source is then tried in
// table order, and a match must end at '/' or at the end of the path. Example: leading "/g/s",
// source "ave", target "/w/save" and path "/G/Save/a.sav" give "/w/save/a.sav", with `rest`
// pointing at "a.sav". `rest` is null when the path is the source folder itself.
BOOL GetRedirectionPath(const char* absolutePath, char* out, char** rest)
{
    if (gPaths->redirections.empty() || !gPaths->prepared)
        return FALSE_;
    // The sources are lower case; the path is compared without regard to it.
    const std::string& leading = gPaths->leadingSubstring;
    size_t length = std::strlen(absolutePath);
    if (length < leading.size() || strncasecmp(absolutePath, leading.c_str(), leading.size()) != 0)
        return FALSE_;
    const char* afterLeading = absolutePath + leading.size();
    size_t remaining = length - leading.size();
    for (const Redirection& r : gPaths->redirections) {
        size_t n = r.SourcePath.size();
        if (remaining < n || strncasecmp(afterLeading, r.SourcePath.c_str(), n) != 0)
            continue;
        char next = afterLeading[n];
        if (next != '/' && next != '\0')
            continue;
        size_t tail = remaining - n;
        // An overlong result fails the whole lookup at once; less specific sources are not tried.
        if (r.TargetPath.size() + tail >= kZafsPathSize)
            return FALSE_;
        std::memcpy(out, r.TargetPath.c_str(), r.TargetPath.size());
        std::memcpy(out + r.TargetPath.size(), afterLeading + n, tail + 1);
        if (rest)
            *rest = tail > 0 ? out + r.TargetPath.size() + 1 : nullptr;
        return TRUE_;
    }
    return FALSE_;
}

BOOL CheckReadPathAllowed(const char* absolutePath)
{
    // Without a mounted archive folder, every read is refused and logged.
    if (gPaths->archiveFolder.empty()) {
        Qin_Log(QIN_LOG_ERROR, "Read access rules asked before the archive is mounted: %s", absolutePath);
        return FALSE_;
    }
    size_t length = std::strlen(absolutePath);
    return InTree(absolutePath, length, WriteRoot()) || InTree(absolutePath, length, gPaths->archiveFolder);
}

BOOL CheckWritePathAllowed(const char* absolutePath)
{
    return InTree(absolutePath, std::strlen(absolutePath), WriteRoot());
}

// Returns the path inside the archive without a leading '/': archive "/a" and path "/A/data/x"
// give "data/x" and 6. The archive folder itself gives "/" and 1, and paths outside it give 0.
// `out` needs kZafsPathSize bytes.
int ZAFS_PathToPathInArchive(const char* absolutePath, char* out)
{
    const char* below;
    if (gPaths->archiveFolder.empty() || !ZafsPathChecks::Below(absolutePath, gPaths->archiveFolder, &below))
        return 0;
    if (!*below) {
        std::strcpy(out, "/");
        return 1;
    }
    size_t length = std::strlen(below);
    if (length >= kZafsPathSize) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_PathToPathInArchive() error - provided outPath too short");
        return 0;
    }
    std::memcpy(out, below, length + 1);
    return static_cast<int>(length);
}

void ZAFS_Hint_ContentsOfFolderWillNotChange(const char* path)
{
    std::string folder = WithoutDrive(path);
    // A hint without a leading separator is taken below the archive folder. Hints are stored
    // lower-cased and simplified, without trailing slashes.
    if (folder.empty() || (folder[0] != '/' && folder[0] != '\\'))
        folder = gPaths->archiveFolder + "/" + folder;
    folder = Simplified(Lower(folder));
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    gPaths->staticFolders.push_back(folder);
}

// Returns 1 when the path is a hinted folder or lies inside one; this returns at once. Returns 2
// when some hint is a direct child of the path, and 0 otherwise. With the hint "/a/data/maps",
// "/a/data" gives 2 and "/a/data/maps/x" gives 1.
int ZAFS_GivenFolderIsStatic(const char* path, int endsWithSlash)
{
    std::string lower = Lower(path);
    if (endsWithSlash && lower.size() > 1 && lower.back() == '/')
        lower.pop_back();
    int result = 0;
    for (const std::string& entry : gPaths->staticFolders) {
        if (InTree(lower, entry))
            return 1;
        // The entry is one name below the path.
        if (InTree(entry, lower) && entry.size() > lower.size()) {
            // Skips the separator after the path, unless the path already ends in '/' (as the root
            // "/" does).
            size_t nameStart = lower.size() + (lower.back() == '/' ? 0 : 1);
            if (entry.find('/', nameStart) == std::string::npos)
                result = 2;
        }
    }
    return result;
}

ZafsDevice ZAFS_DeviceName(const char* name)
{
    const char* last = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\')
            last = p + 1;
    // Only the last name counts, up to its first '.' and without trailing blanks, so "COM1 .log"
    // and "nul.txt" name devices. Bases of 3 to 7 bytes are checked, which fit `upper`.
    size_t length = std::strcspn(last, ".");
    while (length > 0 && last[length - 1] == ' ')
        --length;
    if (length < 3 || length > 7)
        return ZafsDevice::None;
    char upper[8];
    for (size_t i = 0; i < length; ++i)
        upper[i] = last[i] >= 'a' && last[i] <= 'z' ? char(last[i] - 'a' + 'A') : last[i];
    std::string_view base(upper, length);
    if (base == "NUL")
        return ZafsDevice::Null;
    if (base == "CON" || base == "CONOUT$")
        return ZafsDevice::ConsoleOutput;
    if (base == "PRN" || base == "AUX" || base == "CONIN$")
        return ZafsDevice::Other;
    if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
        base[3] <= '9')
        return ZafsDevice::Other;
    return ZafsDevice::None;
}

std::string ZAFS_HostPathOfName(const WCHAR* name)
{
    char utf8[kZafsPathSize];
    char hostPath[kZafsPathSize];
    // Returns an empty string when conversion or resolution fails.
    if (!name || ZAFS_NameFromWide(name, utf8, sizeof utf8) <= 0 || ZAFS_GetAbsolutePath(utf8, hostPath) <= 0)
        return {};
    return hostPath;
}

// Converts UTF-16 to UTF-8 and returns the byte length, or -1 for an unpaired surrogate or a
// buffer too small for the text and its terminator.
int ZAFS_NameFromWide(const WCHAR* name, char* out, size_t size)
{
    std::string utf8;
    for (const WCHAR* p = name; *p; ++p) {
        uint32_t c = *p;
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate just before the terminator meets 0 here and is rejected without
            // reading past the end.
            if (p[1] < 0xDC00 || p[1] > 0xDFFF)
                return -1;
            // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four
            // bytes.
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return -1;
        }
        if (c < 0x80) {
            utf8 += char(c);
        } else if (c < 0x800) {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        } else {
            utf8 += char(0xF0 | (c >> 18));
            utf8 += char(0x80 | ((c >> 12) & 0x3F));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    if (utf8.size() + 1 > size)
        return -1;
    std::memcpy(out, utf8.c_str(), utf8.size() + 1);
    return static_cast<int>(utf8.size());
}

int ZAFS_NameFromAnsi(const char* name, char* out, size_t size)
{
    return Qin_Int_AnsiToUtf8(name, out, size);
}

// A names are in the ANSI code page; the host's names are UTF-8.
int Qin_Int_AnsiToUtf8(const char* text, char* out, size_t size)
{
    std::u16string wide = CodePage_AnsiToWide(text);
    return ZAFS_NameFromWide(wide.c_str(), out, size);
}

const char* ZafsHostPath::Rest() const
{
    // The part after the root and one separator; empty for the root itself.
    const char* rest = mText + mRoot->size();
    return *rest == '/' ? rest + 1 : rest;
}

bool ZafsHostPath::CorrectCase(host::ObjectType* knownType)
{
    if (knownType)
        *knownType = host::ObjectType::Missing;
    // Only the part below the root is rewritten in place to the case found on the host; the root
    // is kept as stored. The root alone succeeds without any lookup, and `knownType` then stays
    // Missing.
    char* rest = const_cast<char*>(Rest());
    if (!*rest)
        return true;
    return ZAFS_MakePathCaseSensitive(mText, rest, mText, knownType) != 0;
}

bool ZAFS_IsExecutablePath(const char* path)
{
    // ".exe", ".dll" (names of at least 4 characters) and ".ax", compared
    // without regard to ASCII case.
    size_t n = std::strlen(path);
    auto endsWith = [&](const char* suffix, size_t k) {
        if (n < k)
            return false;
        for (size_t i = 0; i < k; ++i) {
            char c = path[n - k + i];
            // Only the path's bytes are folded to lower case, so every suffix literal must be
            // lower case.
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != suffix[i])
                return false;
        }
        return true;
    };
    return (n >= 4 && (endsWith(".exe", 4) || endsWith(".dll", 4))) || endsWith(".ax", 3);
}

bool ZAFS_Int_ReadPath(const char* absolutePath, ZafsHostPath* out)
{
    if (!CheckReadPathAllowed(absolutePath))
        return false;
    const char* below;
    // The write tree is tried first, so a path that lies in both trees is rooted at the write
    // root.
    if (ZafsPathChecks::Below(absolutePath, WriteRoot(), &below))
        return ZafsPathChecks::Make(WriteRoot(), below, out);
    return ZafsPathChecks::Below(absolutePath, gPaths->archiveFolder, &below) &&
           ZafsPathChecks::Make(gPaths->archiveFolder, below, out);
}

bool ZAFS_Int_RedirectedPath(const char* absolutePath, ZafsHostPath* out)
{
    char redirected[kZafsPathSize];
    char* rest = nullptr;
    if (!GetRedirectionPath(absolutePath, redirected, &rest))
        return false;
    // Targets lie in the write tree by construction (checked when each
    // redirection is registered).
    size_t targetLength = rest ? size_t(rest - 1 - redirected) : std::strlen(redirected);
    // The matching table entry supplies the root string itself, so the host path keeps pointing
    // into the table. That table is frozen once prepared.
    for (const Redirection& r : gPaths->redirections)
        if (r.TargetPath.size() == targetLength && r.TargetPath.compare(0, targetLength, redirected, targetLength) == 0)
            return ZafsPathChecks::Make(r.TargetPath, rest ? rest : "", out);
    return false;
}

bool ZAFS_Int_WritePath(const char* absolutePath, ZafsHostPath* out)
{
    const char* below;
    // Unlike ZAFS_Int_ReadPath, this checks only the write tree.
    return ZafsPathChecks::Below(absolutePath, WriteRoot(), &below) && ZafsPathChecks::Make(WriteRoot(), below, out);
}

bool ZAFS_Int_WithSuffix(const ZafsHostPath& path, const char* suffix, ZafsHostPath* out)
{
    constexpr size_t kLongestHostName = 255;
    std::string rest = path.Rest();
    if (rest.empty())
        return false;
    size_t nameStart = rest.find_last_of('/');
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t suffixLength = std::strlen(suffix);
    size_t nameLength = rest.size() - nameStart;
    // The last name is shortened so that name plus suffix fits 255 bytes: a 250-byte name with a
    // 10-byte suffix is cut to 245 bytes. A root path fails.
    if (nameLength + suffixLength > kLongestHostName)
        rest.resize(nameStart + kLongestHostName - suffixLength);
    return ZafsPathChecks::Make(*path.mRoot, (rest + suffix).c_str(), out);
}

bool ZAFS_Int_Parent(const ZafsHostPath& path, ZafsHostPath* out)
{
    std::string rest = path.Rest();
    if (rest.empty())
        return false;
    size_t slash = rest.find_last_of('/');
    // A name directly under the root gives the root itself; the root gives false.
    rest.resize(slash == std::string::npos ? 0 : slash);
    return ZafsPathChecks::Make(*path.mRoot, rest.c_str(), out);
}

bool ZAFS_Int_Child(const ZafsHostPath& folder, const char* name, ZafsHostPath* out)
{
    // Refuses empty names, names containing '/', "." and "..", so the child is always exactly one
    // level below the folder.
    if (!*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    std::string rest = folder.Rest();
    return ZafsPathChecks::Make(*folder.mRoot, (rest.empty() ? std::string(name) : rest + "/" + name).c_str(), out);
}

host::FileError ZAFS_Int_StatHostObject(const ZafsHostPath& path, host::ObjectStatus* status)
{
    // Root and rest are passed separately, so the host lookup resolves the rest beneath the root.
    return host::StatBeneath(path.Root().c_str(), path.Rest(), status);
}

host::File ZAFS_Int_OpenHostObject(const ZafsHostPath& path, unsigned openFlags, host::FileError* error)
{
    return host::File::OpenBeneath(path.Root().c_str(), path.Rest(), openFlags, error);
}

// Clears everything, including the `prepared` flag and the cached write root. Redirections can
// then be registered again, and the write root is computed again on its next use.
void ZafsPaths_Reset()
{
    *gPaths = PathState();
}
