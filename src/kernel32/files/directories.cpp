// Paths, the current directory, folders and drive C:. A full path name is
// the object the archive layer opens for the name (simplified as the layer
// simplifies it); folders are made and removed through the layer; the one
// drive is the file system that holds the game data folder.
#include "kernel32/files/directories.h"

#include "common/commonWindowsFunctions.h"
#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/fileNames.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/loader/dll.h"
#include "kernel32/threads/threads.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// Clusters of 4096 bytes (8 sectors of 512), and no more of them than an
// old game's 32-bit product of clusters and cluster size can hold.
constexpr DWORD kSectorsPerCluster = 8;
constexpr DWORD kBytesPerSector = 512;
constexpr uint64_t kClusterSize = kSectorsPerCluster * kBytesPerSector;
// 0xFFFFF clusters of 4096 bytes make 4,294,963,200 bytes, which is just under 2^32, so the
// product stays within 32 bits.
constexpr uint64_t kMostClusters = 0xFFFFF;

// Every '/' in the layer's Windows view becomes '\', so each path handed back to the game uses
// backslashes only.
std::string WindowsView(const char* absolute)
{
    std::string view = ZAFS_Int_WindowsView(absolute);
    for (char& c : view)
        c = c == '/' ? '\\' : c;
    return view;
}

// The full path of a name: the layer's absolute path in its Windows view.
bool FullPath(const char* utf8, std::string* full)
{
    // The lock is held only while the name is resolved. The view is built after it is released.
    char absolute[kZafsPathSize];
    {
        Lock lock(ZAFSMutex);
        // A result of zero or less means the name makes no absolute path. Callers report that as
        // ERROR_FILENAME_EXCED_RANGE.
        if (ZAFS_GetAbsolutePath(utf8, absolute) <= 0)
            return false;
    }
    *full = WindowsView(absolute);
    return true;
}

// The offset of the last name in a full path, or -1 when it has none.
long FilePartOffset(const std::string& full)
{
    // Example: "C:\game\a.txt" has its last '\' at 7, so the offset is 8, pointing at "a.txt".
    // "C:\" gives -1 because nothing follows the slash. A slash at 0 or 1 also gives -1.
    size_t slash = full.find_last_of('\\');
    return slash != std::string::npos && slash >= 2 && slash + 1 < full.size() ? long(slash + 1) : -1;
}

std::string CurrentDirectory()
{
    // The buffer is twice the layer's path size. On failure the error is logged and an empty
    // string returned, which callers turn into ERROR_GEN_FAILURE.
    char current[2 * kZafsPathSize];
    Lock lock(ZAFSMutex);
    if (!ZAFS_GetCurrentDirectory(current, sizeof current)) {
        Qin_Log(QIN_LOG_ERROR, "    can't get current dir!!!");
        return std::string();
    }
    return current;
}

BOOL SetCurrentDirectoryUtf8(const char* utf8)
{
    // The layer is tried first. The lookup below only chooses the error code, so the lock is taken
    // after that first attempt.
    if (ZAFS_SetCurrentDirectory(utf8))
        return TRUE_;
    char absolute[kZafsPathSize];
    bool isFolder = false;
    Lock lock(ZAFSMutex);
    // An existing object that is not a folder gives ERROR_DIRECTORY. A missing or unresolvable
    // name gives the not-found code.
    if (ZAFS_GetAbsolutePath(utf8, absolute) > 0 && ZAFS_FileOrFolderExists(absolute, &isFolder) == 1 && !isFolder)
        return Qin_Fail(FALSE_, ERROR_DIRECTORY, QIN_LOG_DEBUG, "SetCurrentDirectory: '%s' is no folder", utf8);
    return Qin_Fail(FALSE_, ZAFS_NotFoundError(utf8), QIN_LOG_DEBUG, "SetCurrentDirectory: '%s' does not exist",
                    utf8);
}

BOOL CreateDirectoryUtf8(const char* utf8)
{
    // An invalid name fails here with ERROR_DIRECTORY, unlike the ERROR_INVALID_NAME the other
    // name checks use.
    if (FileNames_IsInvalid(utf8))
        return Qin_Fail(FALSE_, ERROR_DIRECTORY, QIN_LOG_WARNING,
                        "Qin_CreateDirectoryA returns ERROR_DIRECTORY for directory '%s'", utf8);
    // Any existing object, file or folder, counts as already there.
    if (HANDLE existing = ZAFS_Open(utf8, 0, FILE_GENERIC_READ)) {
        ZAFS_Close(existing);
        return Qin_Fail(FALSE_, ERROR_ALREADY_EXISTS, QIN_LOG_DEBUG, "CreateDirectory: '%s' exists already", utf8);
    }
    HANDLE folder = ZAFS_CreateFolder(utf8);
    // Every failure of ZAFS_CreateFolder, whatever its cause, is reported as ERROR_PATH_NOT_FOUND.
    if (!folder)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_DEBUG, "CreateDirectory: '%s' cannot be made", utf8);
    // Only the handle is closed; the new folder stays.
    ZAFS_Close(folder);
    return TRUE_;
}

// Follows DeleteUtf8's steps but demands a folder. Whether a folder that still holds objects can
// go is left to ZAFS_Delete.
BOOL RemoveDirectoryUtf8(const char* utf8)
{
    if (FileNames_IsInvalid(utf8))
        return Qin_Fail(FALSE_, ERROR_INVALID_NAME, QIN_LOG_WARNING, "RemoveDirectory: the name '%s' is invalid", utf8);
    HANDLE folder = ZAFS_Open(utf8, 0, FILE_GENERIC_READ);
    if (!folder)
        return Qin_Fail(FALSE_, ZAFS_NotFoundError(utf8), QIN_LOG_DEBUG, "RemoveDirectory: '%s' does not exist", utf8);
    if (!ZAFS_IsFolder(folder)) {
        ZAFS_Close(folder);
        return Qin_Fail(FALSE_, ERROR_DIRECTORY, QIN_LOG_DEBUG, "RemoveDirectory: '%s' is no folder", utf8);
    }
    // As in DeleteUtf8, the handle is closed only when the delete fails, and the error survives
    // the close.
    if (ZAFS_Delete(folder))
        return TRUE_;
    DWORD error = Qin_GetLastError();
    ZAFS_Close(folder);
    Qin_SetLastError(error);
    return FALSE_;
}

// The temporary folder, ending in '\'.
std::string TempPath()
{
    // An empty result becomes "\".
    std::string path = GetSystemTempFolder();
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

// A name that exists, as given: there are no short names.
bool ExistingName(const char* utf8)
{
    // Returns true without touching the last error. On a miss it sets the not-found code and
    // returns false.
    char absolute[kZafsPathSize];
    Lock lock(ZAFSMutex);
    if (ZAFS_GetAbsolutePath(utf8, absolute) > 0 && ZAFS_FileOrFolderExists(absolute, nullptr) == 1)
        return true;
    Qin_SetLastError(ZAFS_NotFoundError(utf8));
    return false;
}

// The first of the folders holding `fileName` (with `extension` when the
// name has none); the full path found, or false.
bool Search(const char* path, const char* fileName, const char* extension, std::string* found)
{
    // The extension is added only when the part after the last '\' or '/' has no '.'. For example,
    // "readme" with ".txt" becomes "readme.txt", and so does "dir.v2\readme", while "a.b" stays as
    // given.
    std::string name = fileName;
    const char* last = std::strrchr(fileName, '\\');
    const char* lastSlash = std::strrchr(fileName, '/');
    if (lastSlash && (!last || lastSlash > last))
        last = lastSlash;
    if (extension && *extension && !std::strchr(last ? last : fileName, '.'))
        name += extension;
    std::vector<std::string> folders;
    // A name starting with a separator or with a drive colon is tried once as it stands, through a
    // single empty folder entry.
    bool rooted = name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':');
    if (rooted) {
        folders.emplace_back();
    } else if (path) {
        // The path is split at ';' and empty pieces are dropped: "a;;b" gives the folders a and b.
        for (const char* p = path; *p;) {
            const char* end = std::strchr(p, ';');
            std::string folder = end ? std::string(p, end) : std::string(p);
            if (!folder.empty())
                folders.push_back(folder);
            p = end ? end + 1 : p + std::strlen(p);
        }
    } else {
        // Without a path, the current directory is searched first and then the executable's
        // folder.
        folders.push_back(".");
        char executable[kZafsPathSize];
        DWORD length = Qin_GetModuleFileNameA(nullptr, executable, sizeof executable);
        // A length that fills the buffer may be cut short, so the executable's folder is then left
        // out.
        if (length > 0 && length < sizeof executable) {
            std::string folder(executable, length);
            size_t slash = folder.find_last_of("\\/");
            if (slash != std::string::npos)
                folders.push_back(folder.substr(0, slash));
        }
    }
    // The first candidate that exists, file or folder, wins. The lock is taken anew for each
    // candidate.
    for (const std::string& folder : folders) {
        std::string candidate = folder.empty() ? name : folder + "\\" + name;
        char absolute[kZafsPathSize];
        Lock lock(ZAFSMutex);
        if (ZAFS_GetAbsolutePath(candidate.c_str(), absolute) > 0 &&
            ZAFS_FileOrFolderExists(absolute, nullptr) == 1) {
            *found = WindowsView(absolute);
            return true;
        }
    }
    return false;
}

UINT DriveType(const char* root)
{
    // A null, empty or bare-separator root means the current drive, reported as fixed.
    if (!root || !*root || std::strcmp(root, "\\") == 0 || std::strcmp(root, "/") == 0)
        return DRIVE_FIXED; // the current drive
    // Matches "X:", "X:\" and "X:/" only. Only C (either case) is a drive; any other letter has no
    // root.
    bool driveRoot = std::isalpha(static_cast<unsigned char>(root[0])) && root[1] == ':' &&
                     (root[2] == '\0' || ((root[2] == '\\' || root[2] == '/') && root[3] == '\0'));
    if (driveRoot)
        return (root[0] == 'C' || root[0] == 'c') ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
    // Any longer path, such as "C:\game\", is logged and treated as having no root.
    Qin_Log(QIN_LOG_DEBUG, "GetDriveTypeA( '%s' )", root);
    return DRIVE_NO_ROOT_DIR;
}

// Free and total bytes of the file system holding the game data folder,
// never more free than there is in all.
bool Space(host::SpaceFigures* figures)
{
    // The figures describe the file system holding ZAFS_Int_WriteRoot. A host error is mapped to
    // its Windows code.
    host::FileError error = host::QuerySpace(ZAFS_Int_WriteRoot(), figures);
    if (error != host::FileError::None)
        return Qin_Fail(false, FileObjects_WindowsError(error), QIN_LOG_ERROR,
                        "The free space of the game data folder cannot be read: %s", host::FileErrorName(error));
    // Clamped so that available never exceeds free and free never exceeds total, even when the
    // host reports otherwise.
    figures->freeBytes = std::min(figures->freeBytes, figures->totalBytes);
    figures->availableBytes = std::min(figures->availableBytes, figures->freeBytes);
    return true;
}

BOOL DiskFreeSpace(DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters, DWORD* totalClusters)
{
    host::SpaceFigures figures;
    if (!Space(&figures))
        return FALSE_;
    // Example: 2 TB total is capped at 0xFFFFF clusters. 10 GB available is 2,621,440 clusters,
    // which is then cut down to that total. Free clusters come from availableBytes, what the
    // caller may use.
    uint64_t total = std::min(figures.totalBytes / kClusterSize, kMostClusters);
    uint64_t free = std::min(figures.availableBytes / kClusterSize, total);
    // Each output pointer is optional, and a null one is skipped.
    if (sectorsPerCluster)
        *sectorsPerCluster = kSectorsPerCluster;
    if (bytesPerSector)
        *bytesPerSector = kBytesPerSector;
    if (freeClusters)
        *freeClusters = DWORD(free);
    if (totalClusters)
        *totalClusters = DWORD(total);
    return TRUE_;
}

BOOL DiskFreeSpaceEx(ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total, ULARGE_INTEGER* totalFree)
{
    host::SpaceFigures figures;
    if (!Space(&figures))
        return FALSE_;
    // The Ex form gives exact byte counts, with no cluster cap.
    if (freeToCaller)
        freeToCaller->QuadPart = figures.availableBytes;
    if (total)
        total->QuadPart = figures.totalBytes;
    if (totalFree)
        totalFree->QuadPart = figures.freeBytes;
    return TRUE_;
}

} // namespace

// --- Full path names ---------------------------------------------------------------

DWORD WINAPI Qin_GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart)
{
    // A null or empty name fails with ERROR_INVALID_NAME.
    if (!name || !*name)
        return Qin_Fail(DWORD(0), ERROR_INVALID_NAME, QIN_LOG_WARNING, "GetFullPathNameA without a name");
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(DWORD(0), error, QIN_LOG_WARNING, "GetFullPathNameA: the name is refused (%u)", error);
    std::string full;
    if (!FullPath(utf8, &full))
        return Qin_Fail(DWORD(0), ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                        "GetFullPathNameA: '%s' makes no path the layer can hold", utf8);
    // The path goes back to the game's ANSI form. filePart is written only when the returned count
    // equals the path's length; on any other result it is left as it was.
    std::string ansi = FileNames_AnsiOf(full.c_str());
    DWORD result = FileNames_CopyOut(ansi, buffer, size);
    if (filePart && result == ansi.size()) {
        long offset = FilePartOffset(ansi);
        *filePart = offset < 0 ? nullptr : buffer + offset;
    }
    return result;
}

DWORD WINAPI Qin_GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR buffer, LPWSTR* filePart)
{
    if (!name || !*name)
        return Qin_Fail(DWORD(0), ERROR_INVALID_NAME, QIN_LOG_WARNING, "GetFullPathNameW without a name");
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(DWORD(0), error, QIN_LOG_WARNING, "GetFullPathNameW: the name is refused (%u)", error);
    std::string full;
    if (!FullPath(utf8, &full))
        return Qin_Fail(DWORD(0), ERROR_FILENAME_EXCED_RANGE, QIN_LOG_WARNING,
                        "GetFullPathNameW: '%s' makes no path the layer can hold", utf8);
    std::u16string wide = FileNames_WideOf(full.c_str());
    DWORD result = FileNames_CopyOut(wide, buffer, size);
    if (filePart && result == wide.size()) {
        // The same rule as FilePartOffset, applied to the UTF-16 string.
        size_t slash = wide.find_last_of(u'\\');
        *filePart = slash != std::u16string::npos && slash >= 2 && slash + 1 < wide.size() ? buffer + slash + 1
                                                                                             : nullptr;
    }
    return result;
}

// --- The current directory ---------------------------------------------------------

DWORD WINAPI Qin_GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    // An empty string means the layer had no current directory.
    std::string current = CurrentDirectory();
    if (current.empty())
        return Qin_Fail(DWORD(0), ERROR_GEN_FAILURE, QIN_LOG_ERROR, "GetCurrentDirectoryA: no current directory");
    return FileNames_CopyOut(FileNames_AnsiOf(current.c_str()), buffer, size);
}

DWORD WINAPI Qin_GetCurrentDirectoryW(DWORD size, LPWSTR buffer)
{
    std::string current = CurrentDirectory();
    if (current.empty())
        return Qin_Fail(DWORD(0), ERROR_GEN_FAILURE, QIN_LOG_ERROR, "GetCurrentDirectoryW: no current directory");
    return FileNames_CopyOut(FileNames_WideOf(current.c_str()), buffer, size);
}

BOOL WINAPI Qin_SetCurrentDirectoryA(LPCSTR name)
{
    char utf8[kFileNameSize];
    // A null or empty name here gives ERROR_INVALID_PARAMETER.
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetCurrentDirectoryA without a name");
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "SetCurrentDirectoryA: the name is refused (%u)", error);
    return SetCurrentDirectoryUtf8(utf8);
}

BOOL WINAPI Qin_SetCurrentDirectoryW(LPCWSTR name)
{
    char utf8[kFileNameSize];
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SetCurrentDirectoryW without a name");
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "SetCurrentDirectoryW: the name is refused (%u)", error);
    return SetCurrentDirectoryUtf8(utf8);
}

// --- Folders -----------------------------------------------------------------------------

BOOL WINAPI Qin_CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES)
{
    // The security attributes are not read.
    char utf8[kFileNameSize];
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "CreateDirectoryA without a name");
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "CreateDirectoryA: the name is refused (%u)", error);
    return CreateDirectoryUtf8(utf8);
}

BOOL WINAPI Qin_CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES)
{
    char utf8[kFileNameSize];
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "CreateDirectoryW without a name");
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "CreateDirectoryW: the name is refused (%u)", error);
    return CreateDirectoryUtf8(utf8);
}

BOOL WINAPI Qin_RemoveDirectoryA(LPCSTR name)
{
    char utf8[kFileNameSize];
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "RemoveDirectoryA without a name");
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "RemoveDirectoryA: the name is refused (%u)", error);
    return RemoveDirectoryUtf8(utf8);
}

BOOL WINAPI Qin_RemoveDirectoryW(LPCWSTR name)
{
    char utf8[kFileNameSize];
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "RemoveDirectoryW without a name");
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "RemoveDirectoryW: the name is refused (%u)", error);
    return RemoveDirectoryUtf8(utf8);
}

// --- The temporary folder, short and long names ------------------------------------------

DWORD WINAPI Qin_GetTempPathA(DWORD size, LPSTR buffer)
{
    return FileNames_CopyOut(FileNames_AnsiOf(TempPath().c_str()), buffer, size);
}

DWORD WINAPI Qin_GetTempPathW(DWORD size, LPWSTR buffer)
{
    return FileNames_CopyOut(FileNames_WideOf(TempPath().c_str()), buffer, size);
}

DWORD WINAPI Qin_GetShortPathNameA(LPCSTR longName, LPSTR buffer, DWORD size)
{
    // There are no short names, so the given name comes back unchanged, unconverted and unchecked.
    // Only null is refused; an empty name is accepted.
    if (!longName)
        return Qin_Fail(DWORD(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetShortPathNameA without a name");
    return FileNames_CopyOut(std::string(longName), buffer, size);
}

DWORD WINAPI Qin_GetShortPathNameW(LPCWSTR longName, LPWSTR buffer, DWORD size)
{
    if (!longName)
        return Qin_Fail(DWORD(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetShortPathNameW without a name");
    return FileNames_CopyOut(std::u16string(longName), buffer, size);
}

DWORD WINAPI Qin_GetLongPathNameA(LPCSTR shortName, LPSTR buffer, DWORD size)
{
    char utf8[kFileNameSize];
    if (!shortName || !*shortName)
        return Qin_Fail(DWORD(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetLongPathNameA without a name");
    if (DWORD error = FileNames_FromAnsi(shortName, utf8))
        return Qin_Fail(DWORD(0), error, QIN_LOG_WARNING, "GetLongPathNameA: the name is refused (%u)", error);
    // Existence is checked on the converted name. The caller's own string is what gets copied out,
    // keeping its case and separators.
    if (!ExistingName(utf8))
        return 0;
    return FileNames_CopyOut(std::string(shortName), buffer, size);
}

DWORD WINAPI Qin_GetLongPathNameW(LPCWSTR shortName, LPWSTR buffer, DWORD size)
{
    char utf8[kFileNameSize];
    if (!shortName || !*shortName)
        return Qin_Fail(DWORD(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetLongPathNameW without a name");
    if (DWORD error = FileNames_FromWide(shortName, utf8))
        return Qin_Fail(DWORD(0), error, QIN_LOG_WARNING, "GetLongPathNameW: the name is refused (%u)", error);
    if (!ExistingName(utf8))
        return 0;
    return FileNames_CopyOut(std::u16string(shortName), buffer, size);
}

// --- SearchPath ----------------------------------------------------------------------------

DWORD WINAPI Qin_SearchPathA(LPCSTR path, LPCSTR fileName, LPCSTR extension, DWORD size, LPSTR buffer,
                             LPSTR* filePart)
{
    if (!fileName || !*fileName)
        return Qin_Fail(DWORD(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SearchPathA without a name");
    // The path and the extension are converted only when given. A null stays null so that Search
    // picks its default folders.
    char name[kFileNameSize], folders[kFileNameSize], suffix[kFileNameSize];
    DWORD error = FileNames_FromAnsi(fileName, name);
    if (!error && path)
        error = FileNames_FromAnsi(path, folders);
    if (!error && extension)
        error = FileNames_FromAnsi(extension, suffix);
    if (error)
        return Qin_Fail(DWORD(0), error, QIN_LOG_WARNING, "SearchPathA: a name is refused (%u)", error);
    std::string found;
    if (!Search(path ? folders : nullptr, name, extension ? suffix : nullptr, &found))
        return Qin_Fail(DWORD(0), ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG, "SearchPath %s %s %s: nothing found",
                        path ? path : "(null)", fileName, extension ? extension : "(null)");
    std::string ansi = FileNames_AnsiOf(found.c_str());
    DWORD result = FileNames_CopyOut(ansi, buffer, size);
    // filePart is written only when the returned count equals the found path's length.
    if (filePart && result == ansi.size()) {
        long offset = FilePartOffset(ansi);
        *filePart = offset < 0 ? nullptr : buffer + offset;
    }
    return result;
}

DWORD WINAPI Qin_SearchPathW(LPCWSTR path, LPCWSTR fileName, LPCWSTR extension, DWORD size, LPWSTR buffer,
                             LPWSTR* filePart)
{
    if (!fileName || !*fileName)
        return Qin_Fail(DWORD(0), ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "SearchPathW without a name");
    char name[kFileNameSize], folders[kFileNameSize], suffix[kFileNameSize];
    DWORD error = FileNames_FromWide(fileName, name);
    if (!error && path)
        error = FileNames_FromWide(path, folders);
    if (!error && extension)
        error = FileNames_FromWide(extension, suffix);
    if (error)
        return Qin_Fail(DWORD(0), error, QIN_LOG_WARNING, "SearchPathW: a name is refused (%u)", error);
    std::string found;
    if (!Search(path ? folders : nullptr, name, extension ? suffix : nullptr, &found))
        return Qin_Fail(DWORD(0), ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG, "SearchPathW %s: nothing found", name);
    std::u16string wide = FileNames_WideOf(found.c_str());
    DWORD result = FileNames_CopyOut(wide, buffer, size);
    if (filePart && result == wide.size()) {
        // Any backslash counts here, without the A form's rule that it sits at offset 2 or beyond.
        size_t slash = wide.find_last_of(u'\\');
        *filePart = slash != std::u16string::npos && slash + 1 < wide.size() ? buffer + slash + 1 : nullptr;
    }
    return result;
}

// --- Drive C: ------------------------------------------------------------------------------

UINT WINAPI Qin_GetDriveTypeA(LPCSTR root)
{
    return DriveType(root);
}

UINT WINAPI Qin_GetDriveTypeW(LPCWSTR root)
{
    // A null root means the current drive, as in DriveType. A root that cannot be converted has no
    // root directory.
    if (!root)
        return DRIVE_FIXED;
    char utf8[kFileNameSize];
    if (FileNames_FromWide(root, utf8) != ERROR_SUCCESS)
        return DRIVE_NO_ROOT_DIR;
    return DriveType(utf8);
}

BOOL WINAPI Qin_GetDiskFreeSpaceA(LPCSTR, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                                  DWORD* totalClusters)
{
    // The root argument is ignored; every drive name reports the one file system that holds the
    // game data folder.
    return DiskFreeSpace(sectorsPerCluster, bytesPerSector, freeClusters, totalClusters);
}

BOOL WINAPI Qin_GetDiskFreeSpaceW(LPCWSTR, DWORD* sectorsPerCluster, DWORD* bytesPerSector, DWORD* freeClusters,
                                  DWORD* totalClusters)
{
    return DiskFreeSpace(sectorsPerCluster, bytesPerSector, freeClusters, totalClusters);
}

BOOL WINAPI Qin_GetDiskFreeSpaceExA(LPCSTR, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                                    ULARGE_INTEGER* totalFree)
{
    return DiskFreeSpaceEx(freeToCaller, total, totalFree);
}

BOOL WINAPI Qin_GetDiskFreeSpaceExW(LPCWSTR, ULARGE_INTEGER* freeToCaller, ULARGE_INTEGER* total,
                                    ULARGE_INTEGER* totalFree)
{
    return DiskFreeSpaceEx(freeToCaller, total, totalFree);
}
