// Changes under a read-only archive: writes and new objects go to the
// redirected place (or the game data folder), and an archived file or a
// loose file of the archive's folder is copied there on its first change.
// A copy is written under a temporary name, flushed and then renamed, so a
// copy cut short never takes the file's name; its attributes and times
// come along.
#include "kernel32/files/zafs.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/zafsdb.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/threads.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// Decides where changes under the archive land and makes an object writable there before any
// change is made. ZAFS_Int_WritablePlace picks the redirected place and falls back to the write
// path. ZAFS_FileOrFolderExists looks in a fixed order: the redirected copy, then deletion marks,
// then the read path, then the archive index. Before a write or a resize, MakeWritable copies an
// archived or loose file out through ZAFS_ConvertToDiskFile or
// ZAFS_ConvertDiskFileToWriteableLocation; each makes the parent folders first, streams the bytes
// through ZAFS_Int_WriteCopy, then moves matching open handles onto the copy and carries
// attributes and times over. The public change calls take ZAFSMutex, a recursive mutex, so the
// helpers they call can lock it again; writes release it before the host I/O.
constexpr size_t kCopyBufferSize = 0x100000;
// CarryOverToCopy keeps only these bits in the overlay record; READONLY becomes the copy's mode
// and DIRECTORY follows from the object's type.
constexpr DWORD kOverlayOnlyAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Examples: "/a/b" gives "/a", "/a" gives "/" (the slash is at 0), and a path with no slash gives
// "/".
std::string ParentOf(const std::string& absolute)
{
    size_t slash = absolute.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : absolute.substr(0, slash);
}

// Any stat failure, I/O errors included, counts as absent here; HostObjectAt tells those apart.
// isFolder is written only when the stat succeeds.
bool HostObjectExists(const ZafsHostPath& path, bool* isFolder)
{
    host::ObjectStatus status;
    if (ZAFS_Int_StatHostObject(path, &status) != host::FileError::None)
        return false;
    if (isFolder)
        *isFolder = status.type == host::ObjectType::Folder;
    return true;
}

// Logs only; the caller chooses what to return.
void LogExistsError(host::FileError error, const char* what, const char* path)
{
    switch (error) {
    case host::FileError::Io: Qin_Log(QIN_LOG_ERROR, "ZAFS_FileOrFolderExists() error - io error accessing %s: %s", what, path); break;
    case host::FileError::LinkInTheWay:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_FileOrFolderExists() error - loop in %s: %s", what, path);
        break;
    case host::FileError::NameTooLong:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_FileOrFolderExists() error - %s too long: %s", what, path);
        break;
    case host::FileError::AccessDenied:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_FileOrFolderExists() error - access to part of %s denied: %s", what, path);
        break;
    default:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_FileOrFolderExists() error - unhandled error in stat(): %s for %s: %s",
                host::FileErrorName(error), what, path);
        break;
    }
}

// 1 found, 0 missing, 2 the host could not tell.
int HostObjectAt(ZafsHostPath& path, const char* what, bool* isFolder)
{
    // When the case of the path cannot be matched, the object counts as missing and no stat is
    // made.
    if (!path.CorrectCase())
        return 0;
    host::ObjectStatus status;
    host::FileError error = ZAFS_Int_StatHostObject(path, &status);
    // NotAFolder means a component of the path is a file, so nothing can stand beneath it:
    // reported as missing rather than as an error.
    if (error == host::FileError::NotFound || error == host::FileError::NotAFolder)
        return 0;
    if (error != host::FileError::None) {
        LogExistsError(error, what, path.Text());
        return 2;
    }
    if (isFolder)
        *isFolder = status.type == host::ObjectType::Folder;
    return 1;
}

// A new object where a deleted one was: the deletion mark goes.
bool ForgetDeletion(const char* absolute)
{
    char inArchive[kZafsPathSize];
    // Paths outside the archive's folder and paths with no deletion mark return false at once.
    if (ZAFS_PathToPathInArchive(absolute, inArchive) <= 0 || !ZAFSDB_ObjectIsDeleted(inArchive))
        return false;
    ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 0);
    if (!record || !ZAFSDB_IsDeleted(record)) {
        // A folder above it is the deleted one: nothing can be made here.
        if (record)
            ZAFSDB_ReleaseObject(record);
        return false;
    }
    // This call drops the record's data and releases the record, so no separate release follows.
    // The true result tells ZAFS_CreateFolder that a deleted object stood here.
    ZAFSDB_InvalidateDataAndReleaseObject(record);
    return true;
}

// What a copy of an object keeps of it: READONLY as the copy's mode, the
// last-write and last-access times on the copy, and in the overlay what a
// Linux file cannot hold (HIDDEN, SYSTEM, ARCHIVE, the creation time). The
// overlay's last-write time has moved onto the copy.
void CarryOverToCopy(const char* inArchive, const ZafsHostPath& copy, bool isFolder, DWORD attributes,
                     const ZafsTimes& times)
{
    // Times go onto the host copy whether or not an overlay record can be fetched below.
    Qin_Int_SetFileTime(copy, &times.lastAccess, &times.lastWrite);
    // FILE_ATTRIBUTE_NORMAL means no other bit is set. Folders never get a read-only mode.
    if (!isFolder && attributes != FILE_ATTRIBUTE_NORMAL && (attributes & FILE_ATTRIBUTE_READONLY))
        host::SetReadOnlyBeneath(copy.Root().c_str(), copy.Rest(), true);
    if (!inArchive)
        return;
    ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 1);
    if (!record)
        return;
    FILETIME kept;
    // A creation time already in the overlay is kept; the source's creation time is stored only
    // when none is recorded.
    if (!ZAFSDB_GetCreationTime(record, &kept))
        ZAFSDB_AddCreationTime(record, ZAFS_Int_Filetime(times.creation));
    // Example: HIDDEN|READONLY leaves HIDDEN for the overlay, since READONLY went onto the mode.
    // NORMAL or READONLY alone leaves 0, which clears the overlay attributes.
    DWORD overlayOnly = attributes == FILE_ATTRIBUTE_NORMAL ? 0 : attributes & kOverlayOnlyAttributes;
    if (overlayOnly)
        ZAFSDB_AddAttributes(record, overlayOnly);
    else
        ZAFSDB_RemoveAttributes(record);
    ZAFSDB_RemoveModificationTime(record);
    ZAFSDB_ReleaseObject(record);
}

// Moves the open files `matches` picks onto the copy at `target`; each
// keeps its position. A file that cannot be moved stays on what it was on.
template <typename Matches>
void MoveOpenFilesToCopy(Matches matches, const ZafsHostPath& target, const char* absolute, const char* operation)
{
    // Walks every open file; only the predicate decides which ones move.
    ZAFS_Int_ForEachOpenFile([&](ZafsFile& file) {
        if (!matches(file))
            return;
        // MakeWritable later reads file.status to learn whether its own handle was moved here.
        if (!ZAFS_OpenFileOnDisk(target, file, ZAFS_STATUS_HANDLE_DISK_FILE_REDIR, absolute))
            Qin_Log(QIN_LOG_ERROR, "%s - internal logic error! Failed to convert handle %s", operation,
                    file.path.c_str());
    });
}

// Case-insensitive, so "/Data/A.txt" matches "/data/a.TXT".
bool SameAbsolutePath(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

// --- Existence and writable places ------------------------------------------------

bool ZAFS_Int_WritablePlace(const char* absolute, ZafsHostPath* out, bool* redirected)
{
    *redirected = ZAFS_Int_RedirectedPath(absolute, out);
    // A redirected place wins; the write path is used only when there is none, and false means the
    // path has neither.
    if (!*redirected && !ZAFS_Int_WritePath(absolute, out))
        return false;
    // The result is ignored because the place may not exist yet, for instance for an object about
    // to be created.
    out->CorrectCase();
    return true;
}

// Returns 1, 0 or 2 with the same meanings as HostObjectAt. A lookup that finds nothing falls
// through to the next one.
int ZAFS_FileOrFolderExists(const char* absolute, bool* isFolder)
{
    ZafsHostPath path;
    if (ZAFS_Int_RedirectedPath(absolute, &path)) {
        // A redirected object, or an answer of 2 there, is returned even when a deletion mark
        // exists for the path.
        int found = HostObjectAt(path, "redirected path", isFolder);
        if (found)
            return found;
    }
    char inArchive[kZafsPathSize];
    bool insideArchive = ZAFS_PathToPathInArchive(absolute, inArchive) > 0;
    // A deletion mark hides both the loose file on the read path and the archived entry.
    if (insideArchive && ZAFSDB_ObjectIsDeleted(inArchive))
        return 0;
    if (ZAFS_Int_ReadPath(absolute, &path)) {
        int found = HostObjectAt(path, "path", isFolder);
        if (found)
            return found;
    }
    if (!insideArchive)
        return 0;
    // The archive index is checked last, and only for paths inside the archive's folder.
    int64_t element = ZAFS_FindInVirtualFilesystem(inArchive);
    if (element < 0)
        return 0;
    if (isFolder)
        *isFolder = ZAFS_Int_Element(uint32_t(element)).type == zafs::kFolder;
    return 1;
}

// True only when a folder stands at the writable place when it returns. Missing folders are made
// at a redirected place alone, and only when the game already sees a folder at that path.
bool ZAFS_MakeSureFolderExistsOnDisk(const std::string& absolute)
{
    ZafsHostPath target;
    bool redirected = false;
    if (!ZAFS_Int_WritablePlace(absolute.c_str(), &target, &redirected))
        return false;
    bool isFolder = false;
    // Something already at the place settles it: a file there gives false.
    if (HostObjectExists(target, &isFolder))
        return isFolder;
    // A place that is not redirected is never created here, and neither is a path the game does
    // not see as a folder.
    if (!redirected || ZAFS_FileOrFolderExists(absolute.c_str(), &isFolder) != 1 || !isFolder)
        return false;
    // Parents are made first. Example: for "/g/a/b" the recursion reaches "/g" and "/", then
    // creates the folders down the chain. It stops at "/".
    if (absolute != "/" && !ZAFS_MakeSureFolderExistsOnDisk(ParentOf(absolute)))
        return false;
    // Worked out again now that the parents exist, so the case correction inside
    // ZAFS_Int_WritablePlace can match the folders just made.
    ZAFS_Int_WritablePlace(absolute.c_str(), &target, &redirected);
    host::FileError error = host::CreateFolderBeneath(target.Root().c_str(), target.Rest());
    // An object that appeared in the meantime counts as success.
    if (error != host::FileError::None && error != host::FileError::Exists) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_MakeSureFolderExistsOnDisk() error - mkdir() failed with %s. Path: %s",
                host::FileErrorName(error), target.Text());
        return false;
    }
    ZAFS_MadeChangesAtPath(target.Text());

    // The new folder keeps what the game saw of the one it stands for.
    char inArchive[kZafsPathSize];
    // A folder outside the archive's folder has no element or overlay to carry over.
    if (ZAFS_PathToPathInArchive(absolute.c_str(), inArchive) <= 0)
        return true;
    DWORD attributes = FILE_ATTRIBUTE_DIRECTORY;
    ZafsTimes times;
    ZafsHostPath disk;
    host::ObjectStatus status;
    int64_t element = ZAFS_FindInVirtualFilesystem(inArchive);
    // A loose folder's stat gives the times, and its attributes stay DIRECTORY alone. Without a
    // loose folder, the archive element gives both. With neither, nothing is carried over.
    if (ZAFS_Int_ReadPath(absolute.c_str(), &disk) && disk.CorrectCase() &&
        ZAFS_Int_StatHostObject(disk, &status) == host::FileError::None) {
        times = Qin_Int_TimesOfStatus(status);
    } else if (element >= 0) {
        zafs::Element folder = ZAFS_Int_Element(uint32_t(element));
        attributes = folder.attributes | FILE_ATTRIBUTE_DIRECTORY;
        times = {folder.creationTime, folder.lastAccessTime, folder.lastWriteTime};
    } else {
        return true;
    }
    // The overlay is applied last, so changes the game made earlier override the source's values.
    ZAFS_Int_ApplyOverlay(ZAFS_Int_ReadOverlay(inArchive), false, &attributes, &times);
    CarryOverToCopy(inArchive, target, true, attributes, times);
    return true;
}

// Marks every child name from both the archive folder and the loose folder as deleted. Children
// already at the redirected place are not listed.
void ZAFS_SetAllFolderContentsAsDeleted(const char* absolute, const char* inArchive)
{
    // Example: the root "/" gives children named "name", while "data" gives "data/name".
    std::string prefix = std::strcmp(inArchive, "/") == 0 ? std::string() : std::string(inArchive) + "/";
    std::vector<std::string> names;
    int64_t found = ZAFS_FindInVirtualFilesystem(inArchive);
    if (found >= 0) {
        zafs::Element folder = ZAFS_Int_Element(uint32_t(found));
        // An element that is not a folder adds no names.
        for (uint32_t i = 0; folder.type == zafs::kFolder && i < folder.childCount; ++i)
            names.push_back(ZAFS_Int_Element(gZafs.reader.ChildAt(folder, i)).name);
    }
    ZafsHostPath disk;
    std::vector<host::FolderEntryStatus> entries;
    if (ZAFS_Int_ReadPath(absolute, &disk) && disk.CorrectCase() && ZAFS_Int_ListHostFolder(disk, &entries))
        for (const host::FolderEntryStatus& entry : entries)
            names.push_back(entry.name);
    for (const std::string& name : names) {
        // A name present in both the archive and the loose folder is marked once for each list.
        if (ZAFSDB_Record* record = ZAFSDB_GetObject((prefix + name).c_str(), 1)) {
            ZAFSDB_AddDeleted(record);
            ZAFSDB_ReleaseObject(record);
        }
    }
}

// --- Copies ------------------------------------------------------------------------------

bool ZAFS_Int_WriteCopy(const ZafsHostPath& target, uint64_t size,
                        const std::function<bool(void* buffer, uint64_t position, size_t count)>& fill,
                        const char* operation)
{
    // The copy is first written beside the target under kZafsNewFileSuffix and takes the target's
    // name only once it is complete.
    ZafsHostPath temporary;
    if (!ZAFS_Int_WithSuffix(target, kZafsNewFileSuffix, &temporary))
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "%s error - no place for a copy of '%s'",
                        operation, target.Text());
    host::FileError error = host::FileError::None;
    host::File copy = ZAFS_Int_OpenHostObject(temporary, host::kOpenWrite | host::kOpenCreate | host::kOpenTruncate,
                                              &error);
    if (!copy.IsOpen())
        return Qin_Fail(false, FileObjects_WindowsError(error), QIN_LOG_ERROR,
                        "%s error - file could not be opened for writing: %s (%s)", operation, temporary.Text(),
                        host::FileErrorName(error));
    ZAFS_MadeChangesAtPath(temporary.Text());
    // Example: a 3 MiB file gets a 1 MiB buffer and three chunks. A 0-byte file gets a 1-byte
    // buffer, the loop never runs, and the empty copy is still synced and renamed.
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(std::max<uint64_t>(size, 1), kCopyBufferSize)));
    bool copied = true;
    DWORD failure = ERROR_SUCCESS;
    for (uint64_t position = 0; copied && position < size;) {
        // The last chunk is the remainder: 2.5 MiB is written as 1, 1 and 0.5 MiB.
        size_t chunk = size_t(std::min<uint64_t>(kCopyBufferSize, size - position));
        if (!fill(buffer.data(), position, chunk)) {
            failure = ERROR_READ_FAULT;
            copied = false;
        } else if (copy.WriteAt(buffer.data(), chunk, position, &error) != long(chunk)) {
            Qin_Log(QIN_LOG_ERROR, "%s error - failed to write to disk file %s: %s", operation, temporary.Text(),
                    host::FileErrorName(error));
            // A short write that reports no error is treated as a full disk.
            failure = FileObjects_WindowsError(error == host::FileError::None ? host::FileError::DiskFull : error);
            copied = false;
        }
        // The position moves on even after a failure, but copied is false, so the loop ends here.
        position += chunk;
    }
    // The sync comes before the rename, so the target name never points at data that has not been
    // flushed.
    if (copied && (error = copy.Sync()) != host::FileError::None) {
        Qin_Log(QIN_LOG_ERROR, "%s error - the copy could not be flushed: %s", operation, host::FileErrorName(error));
        failure = FileObjects_WindowsError(error);
        copied = false;
    }
    copy.Close();
    if (copied) {
        error = host::RenameBeneath(temporary.Root().c_str(), temporary.Rest(), target.Root().c_str(), target.Rest(),
                                    true);
        if (error != host::FileError::None) {
            Qin_Log(QIN_LOG_ERROR, "%s error - the copy could not take its name %s: %s", operation, target.Text(),
                    host::FileErrorName(error));
            failure = FileObjects_WindowsError(error);
            copied = false;
        }
    }
    // The temporary file is removed after any failure, a failed rename included.
    if (!copied)
        host::RemoveBeneath(temporary.Root().c_str(), temporary.Rest(), false);
    // Both names are reported as changed whatever the outcome, since either may have been created
    // or removed.
    ZAFS_MadeChangesAtPath(temporary.Text());
    ZAFS_MadeChangesAtPath(target.Text());
    // Set after the cleanup, so the error recorded is the first failure.
    if (!copied)
        Qin_SetLastError(failure);
    return copied;
}

// Copies the archived file at elementOffset out to its writable place, or reuses a copy already
// there. Then it moves every handle open on that element onto the copy.
bool ZAFS_ConvertToDiskFile(uint32_t elementOffset)
{
    const char* operation = "ZAFS_ConvertToDiskFile()";
    zafs::Element element = ZAFS_Int_Element(elementOffset);
    // Folders and executable names are both refused with ERROR_ACCESS_DENIED.
    if (element.type != zafs::kFile || zafs::IsExecutableName(element.name))
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR,
                        "ZAFS_ConvertToDiskFile() error - the file is executable");
    std::string inArchive = ZAFS_Int_ElementPath(elementOffset);
    // Example: folder "/game" and archive path "data/a.bin" give "/game/data/a.bin".
    std::string absolute = gZafs.folder + "/" + inArchive;
    if (ZAFSDB_ObjectIsDeleted(inArchive.c_str()))
        return Qin_Fail(false, ERROR_FILE_NOT_FOUND, QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - file is deleted");
    if (!ZAFS_MakeSureFolderExistsOnDisk(ParentOf(absolute)))
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_ERROR,
                        "ZAFS_ConvertToDiskFile() error - parent folder could not be created on disk");
    ZafsHostPath target;
    bool redirected = false;
    if (!ZAFS_Int_WritablePlace(absolute.c_str(), &target, &redirected))
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "%s error - '%s' has no writable place", operation,
                        absolute.c_str());
    // A copy made already (for a file that could not move onto it then) is
    // where the bytes are now.
    bool isFolder = false;
    if (!HostObjectExists(target, &isFolder)) {
        auto fill = [&](void* buffer, uint64_t position, size_t count) {
            uint64_t got = 0;
            // A short read counts as a failure, so a partial copy never takes the file's name.
            if (ZAFS_Int_ReadArchived(element, position, buffer, count, &got) && got == count)
                return true;
            Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - failed to read from archive");
            return false;
        };
        if (!ZAFS_Int_WriteCopy(target, element.size, fill, operation))
            return false;
        // Only attributes in kSettableFileAttributes pass from the archive element; the overlay
        // may then change them.
        DWORD attributes = element.attributes & kSettableFileAttributes;
        ZafsTimes times{element.creationTime, element.lastAccessTime, element.lastWriteTime};
        ZAFS_Int_ApplyOverlay(ZAFS_Int_ReadOverlay(inArchive.c_str()), false, &attributes, &times);
        // Handles are matched by element offset and moved only after the copy has its name.
        MoveOpenFilesToCopy([&](const ZafsFile& file) { return file.IsArchivedFile() && file.element == elementOffset; },
                            target, absolute.c_str(), operation);
        CarryOverToCopy(inArchive.c_str(), target, false, attributes, times);
        return true;
    }
    if (isFolder)
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "%s error - a folder stands at %s", operation,
                        target.Text());
    // When a copy was already there, only the handles are moved; attributes and times are not
    // carried over again.
    MoveOpenFilesToCopy([&](const ZafsFile& file) { return file.IsArchivedFile() && file.element == elementOffset; },
                        target, absolute.c_str(), operation);
    return true;
}

// Copies a loose file of the archive's folder to target, or reuses what is there. Handles opened
// on the loose file by its absolute path then move onto the copy.
bool ZAFS_ConvertDiskFileToWriteableLocation(const char* absolute, const ZafsHostPath& target)
{
    const char* operation = "ZAFS_ConvertDiskFileToWriteableLocation()";
    if (!CheckReadPathAllowed(absolute))
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR,
                        "ZAFS_ConvertDiskFileToWriteableLocation() error - file '%s' could not be opened for reading "
                        "(disallowed location)",
                        absolute);
    char inArchive[kZafsPathSize];
    // The path inside the archive is needed for the deletion check and for the overlay record of
    // the copy.
    if (ZAFS_PathToPathInArchive(absolute, inArchive) <= 0)
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "%s error - '%s' is outside the archive's folder",
                        operation, absolute);
    if (ZAFSDB_ObjectIsDeleted(inArchive))
        return Qin_Fail(false, ERROR_FILE_NOT_FOUND, QIN_LOG_ERROR,
                        "ZAFS_ConvertDiskFileToWriteableLocation() error - file is deleted");
    if (!ZAFS_MakeSureFolderExistsOnDisk(ParentOf(absolute)))
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_ERROR,
                        "ZAFS_ConvertDiskFileToWriteableLocation() error - parent folder could not be created on "
                        "disk");
    ZafsHostPath placed = target;
    placed.CorrectCase();
    bool isFolder = false;
    // Matches only handles still on the loose file, comparing paths case-insensitively.
    auto matches = [&](const ZafsFile& file) {
        return file.status == ZAFS_STATUS_HANDLE_DISK_FILE && SameAbsolutePath(file.path, absolute);
    };
    if (HostObjectExists(placed, &isFolder)) {
        if (isFolder)
            return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "%s error - a folder stands at %s", operation,
                            placed.Text());
        MoveOpenFilesToCopy(matches, placed, absolute, operation);
        return true;
    }
    ZafsHostPath sourcePath;
    // Starts as NotFound, so a path with no read place reports ERROR_FILE_NOT_FOUND.
    host::FileError error = host::FileError::NotFound;
    host::File source;
    if (ZAFS_Int_ReadPath(absolute, &sourcePath) && sourcePath.CorrectCase())
        source = ZAFS_Int_OpenHostObject(sourcePath, host::kOpenRead, &error);
    host::ObjectStatus status;
    // The source's stat gives both the size to copy and the times to carry over.
    if (!source.IsOpen() || source.Stat(&status) != host::FileError::None)
        return Qin_Fail(false, FileObjects_WindowsError(error), QIN_LOG_ERROR,
                        "ZAFS_ConvertDiskFileToWriteableLocation() error - file could not be opened for reading");
    auto fill = [&](void* buffer, uint64_t position, size_t count) {
        host::FileError readError;
        // A short read fails the copy, and ZAFS_Int_WriteCopy then removes its temporary file.
        if (source.ReadAt(buffer, count, position, &readError) == long(count))
            return true;
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertDiskFileToWriteableLocation() error - couldn't read bytes from source file");
        return false;
    };
    if (!ZAFS_Int_WriteCopy(placed, status.size, fill, operation))
        return false;
    // A loose file of the installed game is as writable as an archived one:
    // the read-only mode of the install is no attribute of the file.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    ZafsTimes times = Qin_Int_TimesOfStatus(status);
    ZAFS_Int_ApplyOverlay(ZAFS_Int_ReadOverlay(inArchive), false, &attributes, &times);
    MoveOpenFilesToCopy(matches, placed, absolute, "ZAFS_ConvertAllFileHandlesToDiskType()");
    CarryOverToCopy(inArchive, placed, false, attributes, times);
    return true;
}

namespace {

// Where a write to the file goes, made writable: an archived or loose file
// is copied out first. False (last error set) for folders, files opened
// without write access (unless `whateverAccess`), and a file that could not
// move onto its copy (it stays valid on what it was on).
bool MakeWritable(ZafsFile& file, const char* operation, bool whateverAccess = false)
{
    // Only archived and loose disk files pass. Unless whateverAccess is set, the handle must also
    // have write-data access.
    if ((!file.IsArchivedFile() && !file.IsDiskFile()) || (!whateverAccess && !(file.access & kFileWriteDataAccess)))
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "%s() - '%s' is not open for writing", operation,
                        file.path.c_str());
    if (file.IsArchivedFile()) {
        if (!ZAFS_ConvertToDiskFile(file.element))
            return false;
    } else if (file.status == ZAFS_STATUS_HANDLE_DISK_FILE) {
        ZafsHostPath target;
        if (!ZAFS_Int_RedirectedPath(file.path.c_str(), &target))
            return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "%s() error - '%s' has no redirected place",
                            operation, file.path.c_str());
        if (!ZAFS_ConvertDiskFileToWriteableLocation(file.path.c_str(), target)) {
            Qin_Log(QIN_LOG_ERROR, "%s() error - conversion to disk file failed for file '%s'", operation,
                    file.path.c_str());
            return false;
        }
    }
    // A handle already on its copy passes straight through. After a conversion, this check tells
    // whether this very handle moved.
    if (file.status != ZAFS_STATUS_HANDLE_DISK_FILE_REDIR)
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR,
                        "%s() error - '%s' could not move onto its copy and stays as it was", operation,
                        file.path.c_str());
    return true;
}

// Where an overlapped write goes: Offset and OffsetHigh both 0xFFFFFFFF
// stand for the end of the file.
uint64_t WritePosition(const host::File& disk, const OVERLAPPED* overlapped)
{
    host::ObjectStatus status;
    // The end is the current size at the moment of the call; a failed stat gives position 0.
    if (overlapped->Offset == 0xFFFFFFFF && overlapped->OffsetHigh == 0xFFFFFFFF)
        return disk.Stat(&status) == host::FileError::None ? status.size : 0;
    return OverlappedPosition(overlapped);
}

// A synchronous write to a disk file, the caller holding the position
// guard: where the OVERLAPPED says (the position moves there first; both
// offsets 0xFFFFFFFF stand for the end), or at the position.
BOOL WriteOnDisk(ZafsFile& file, const host::File& disk, const void* buffer, DWORD count, DWORD* bytesWritten,
                 OVERLAPPED* request)
{
    host::FileError error;
    if (request) {
        host::ObjectStatus now;
        // Both offsets at 0xFFFFFFFF mean "write at the end"; the size is read right before the
        // write.
        bool toEnd = request->Offset == 0xFFFFFFFF && request->OffsetHigh == 0xFFFFFFFF;
        if (toEnd && (error = disk.Stat(&now)) != host::FileError::None) {
            Qin_SetLastError(FileObjects_WindowsError(error));
            return FALSE_;
        }
        // With an OVERLAPPED record, the handle's position moves to the requested offset before
        // writing, and the write then advances it.
        file.position = toEnd ? now.size : OverlappedPosition(request);
    }
    long n = disk.WriteAt(buffer, count, file.position, &error);
    // The position advances by what was written, even when the write was short.
    if (n > 0)
        file.position += uint64_t(n);
    // A short write that carries no error is reported as success with the shorter count.
    if (n < 0 || (n < long(count) && error != host::FileError::None)) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        if (bytesWritten)
            *bytesWritten = n < 0 ? 0 : DWORD(n);
        return FALSE_;
    }
    return FileObjects_FinishedNow(DWORD(n), bytesWritten, request);
}

} // namespace

BOOL ZafsFile::Write(const void* buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* request)
{
    // Zeroed first, so every early return reports no bytes written.
    if (bytesWritten)
        *bytesWritten = 0;
    // Held for the whole call, so writes through this handle never interleave their position
    // updates.
    std::lock_guard<host::LightMutex> positioned(positionGuard);
    // A synchronous write to a file already on its copy needs nothing the
    // layer's lock guards.
    const host::File* disk = DiskToWrite();
    // A zero count takes the locked path, so even a zero-byte write copies an archived or loose
    // file out before returning TRUE.
    if (disk && !overlapped && count != 0)
        return WriteOnDisk(*this, *disk, buffer, count, bytesWritten, request);
    Lock lock(ZAFSMutex);
    if (!MakeWritable(*this, "ZAFS_Write"))
        return FALSE_;
    if (count == 0)
        return TRUE_;
    // Read under the lock and after MakeWritable, which may have reopened the handle on its copy.
    disk = hostFile.get();
    // Released before the I/O; positionGuard still covers the position.
    lock.unlock();
    if (overlapped) {
        if (!request) {
            Qin_Log(QIN_LOG_ERROR, "Trying to write to Overlapped file without supplying structure!! Docs say "
                                   "function may return wrong results.");
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE_;
        }
        // The position, the end included, is fixed when the transfer is queued, not when it runs.
        OverlappedTransfer transfer{true, const_cast<void*>(buffer), count, WritePosition(*disk, request)};
        return FileObjects_QueueOverlapped(*this, transfer, request, bytesWritten, nullptr);
    }
    return WriteOnDisk(*this, *disk, buffer, count, bytesWritten, request);
}

BOOL ZafsFile::WriteEx(const void* buffer, DWORD count, OVERLAPPED* request, LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    // MakeWritable runs before the argument checks, so the copy is made even when the call then
    // fails with ERROR_INVALID_PARAMETER.
    Lock lock(ZAFSMutex);
    if (!MakeWritable(*this, "ZAFS_Write"))
        return FALSE_;
    if (!request || !routine || !overlapped) {
        Qin_Log(QIN_LOG_WARNING, "%s needs an OVERLAPPED record, a routine and an overlapped file", "WriteFileEx");
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // A zero count returns TRUE without queuing anything, so the routine is not called.
    if (count == 0)
        return TRUE_;
    const host::File* disk = hostFile.get();
    lock.unlock();
    OverlappedTransfer transfer{true, const_cast<void*>(buffer), count, WritePosition(*disk, request)};
    return FileObjects_QueueOverlapped(*this, transfer, request, nullptr, routine);
}

BOOL ZafsFile::SetEnd()
{
    uint64_t end = 0;
    // Seeking 0 from FILE_CURRENT only reads the current position, which becomes the new end.
    if (!Seek(0, FILE_CURRENT, &end))
        return FALSE_;
    return ZAFS_SetSize(*this, end);
}

BOOL ZafsFile::Flush()
{
    Lock lock(ZAFSMutex);
    // Only a handle on its copy and opened with write-data access has anything to flush; every
    // other handle reports success.
    if (status != ZAFS_STATUS_HANDLE_DISK_FILE_REDIR || !(access & kFileWriteDataAccess))
        return TRUE_;
    const host::File* disk = hostFile.get();
    lock.unlock();
    if (host::FileError error = disk->Sync(); error != host::FileError::None) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return FALSE_;
    }
    return TRUE_;
}

BOOL ZAFS_SetSize(ZafsFile& file, uint64_t size)
{
    Lock lock(ZAFSMutex);
    // Archived and loose files are copied out first.
    if (file.IsArchivedFile() || file.status == ZAFS_STATUS_HANDLE_DISK_FILE) {
        // The copy is made whatever the handle's access: CREATE_ALWAYS and
        // TRUNCATE_EXISTING empty a file through a handle they opened.
        if (!MakeWritable(file, "ZAFS_SetSize", true)) {
            Qin_Log(QIN_LOG_ERROR, "ZAFS_SetSize() error - conversion to disk file failed for file '%s'",
                    file.path.c_str());
            return FALSE_;
        }
    } else if (file.status != ZAFS_STATUS_HANDLE_DISK_FILE_REDIR || file.nullDevice) {
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "ZAFS_SetSize() - '%s' has no size to set",
                        file.path.c_str());
    }
    // The handle's own descriptor is tried first.
    host::FileError error = file.hostFile->Truncate(size);
    if (error == host::FileError::None)
        return TRUE_;
    // A file opened for reading may still be truncated by its opener
    // (CREATE_ALWAYS): through a writable descriptor of the same file.
    ZafsHostPath place;
    bool redirected = false;
    // The fallback needs the writable place, which is where the copy made above lives.
    if (!ZAFS_Int_WritablePlace(file.path.c_str(), &place, &redirected))
        return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR,
                        "ZAFS_SetSize() error - file '%s' could not be truncated (disallowed location)",
                        file.path.c_str());
    host::File writable = Qin_Int_OpenHostFile(place, FILE_GENERIC_WRITE, OPEN_EXISTING, 0);
    if (!writable.IsOpen())
        return FALSE_;
    error = writable.Truncate(size);
    if (error != host::FileError::None)
        return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR, "ZAFS_SetSize() - truncating '%s': %s",
                        file.path.c_str(), host::FileErrorName(error));
    return TRUE_;
}

BOOL ZAFS_SetSize(HANDLE handle, DWORD sizeLow, DWORD sizeHigh)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_SetSize");
    // Example: sizeHigh 1 and sizeLow 0x10 give 0x100000010.
    return file ? ZAFS_SetSize(*file, (uint64_t(sizeHigh) << 32) | sizeLow) : FALSE_;
}

// --- New files and folders -----------------------------------------------------------

namespace {

// Steps shared by file and folder creation: the absolute path, nothing
// there yet, the parent's writable place, and the new object's place.
bool PrepareCreation(const char* path, const char* operation, char* absolute, ZafsHostPath* target)
{
    // Executable paths are refused before anything else is resolved.
    if (ZAFS_IsExecutablePath(path))
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR,
                        "ZAFS_CreateFile() error - creation of executables is not permitted: %s", path);
    if (ZAFS_GetAbsolutePath(path, absolute) <= 0)
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_ERROR,
                        "%s() error - couldn't get absolute path for path: %s", operation, path);
    // Any answer but 0, including 2 (the host could not tell), refuses the creation with
    // ERROR_FILE_EXISTS.
    if (ZAFS_FileOrFolderExists(absolute, nullptr) != 0) {
        Qin_SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    bool redirected = false;
    // The parent folder must exist on disk first; either failure reports ERROR_PATH_NOT_FOUND.
    if (!ZAFS_MakeSureFolderExistsOnDisk(ParentOf(absolute)) ||
        !ZAFS_Int_WritablePlace(absolute, target, &redirected)) {
        Qin_SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

} // namespace

HANDLE ZAFS_CreateFile(const char* path, int overlapped, DWORD access)
{
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    ZafsHostPath target;
    if (!gZafs.mounted || !PrepareCreation(path, "ZAFS_CreateFile", absolute, &target))
        return nullptr;
    // CREATE_NEW fails if something appeared at the place after the existence check.
    host::File created = Qin_Int_OpenHostFile(target, FILE_GENERIC_WRITE, CREATE_NEW, 0);
    if (!created.IsOpen())
        return nullptr;
    // The file is closed and opened again through ZAFS_Open, which gives the handle the requested
    // access and overlapped mode.
    created.Close();
    ZAFS_MadeChangesAtPath(target.Text());
    ForgetDeletion(absolute);
    HANDLE opened = ZAFS_Open(ZAFS_Int_WindowsView(absolute).c_str(), overlapped, access);
    // When the reopen fails, the empty file stays on disk and the error is ERROR_ACCESS_DENIED.
    if (!opened)
        Qin_SetLastError(ERROR_ACCESS_DENIED);
    return opened;
}

HANDLE ZAFS_CreateFolder(const char* path)
{
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    ZafsHostPath target;
    if (!gZafs.mounted || !PrepareCreation(path, "ZAFS_CreateFolder", absolute, &target))
        return nullptr;
    if (host::FileError error = host::CreateFolderBeneath(target.Root().c_str(), target.Rest());
        error != host::FileError::None)
        return Qin_Fail(HANDLE(nullptr), FileObjects_WindowsError(error), QIN_LOG_ERROR,
                        "ZAFS_CreateFolder() error - mkdir() failed with %s. Path: %s", host::FileErrorName(error),
                        path);
    ZAFS_MadeChangesAtPath(target.Text());
    if (ForgetDeletion(absolute)) {
        // A folder made where a deleted one was starts empty.
        char inArchive[kZafsPathSize];
        // The result needs no check: ForgetDeletion returned true only for a path inside the
        // archive.
        ZAFS_PathToPathInArchive(absolute, inArchive);
        ZAFS_SetAllFolderContentsAsDeleted(absolute, inArchive);
    }
    // The returned handle is a read-only, non-overlapped handle on the new folder.
    return ZAFS_Open(ZAFS_Int_WindowsView(absolute).c_str(), 0, FILE_GENERIC_READ);
}

bool ZAFS_FolderExists(const char* path)
{
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    bool isFolder = false;
    if (!gZafs.mounted || ZAFS_GetAbsolutePath(path, absolute) <= 0)
        return false;
    // The root of drive C: is there, though nothing in it but the game's
    // folders is.
    return std::strcmp(absolute, "/") == 0 || (ZAFS_FileOrFolderExists(absolute, &isFolder) == 1 && isFolder);
}

// Examples: "C:\x\y.txt" checks "C:\x"; "C:\y.txt" becomes "C:" and then "C:\"; "/y" checks "/". A
// name with no separator gives ERROR_FILE_NOT_FOUND.
DWORD ZAFS_NotFoundError(const char* path)
{
    std::string folder(path);
    size_t separator = folder.find_last_of("\\/");
    if (separator == std::string::npos)
        return ERROR_FILE_NOT_FOUND;
    folder.resize(separator ? separator : 1);
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    return ZAFS_FolderExists(folder.c_str()) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

namespace {

// The writable place of a path holding a file now; false (last error set)
// otherwise.
bool WrittenFile(const char* path, char* absolute, ZafsHostPath* place)
{
    // Only a file at the writable place counts; a loose or archived version at the same path does
    // not.
    bool redirected = false;
    bool isFolder = false;
    if (ZAFS_GetAbsolutePath(path, absolute) <= 0 || !ZAFS_Int_WritablePlace(absolute, place, &redirected) ||
        !HostObjectExists(*place, &isFolder) || isFolder) {
        Qin_SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

} // namespace

// Moves the written file at from onto to, replacing what the game saw there.
BOOL ZAFS_ReplaceFile(const char* from, const char* to)
{
    Lock lock(ZAFSMutex);
    char source[kZafsPathSize];
    char absolute[kZafsPathSize];
    ZafsHostPath written;
    if (!gZafs.mounted || !WrittenFile(from, source, &written))
        return FALSE_;
    if (ZAFS_IsExecutablePath(to) || ZAFS_GetAbsolutePath(to, absolute) <= 0) {
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    // An existing target that is read-only or a folder refuses the replacement; a missing target
    // is fine.
    if (HANDLE old = ZAFS_Open(to, 0, FILE_GENERIC_READ)) {
        DWORD attributes = ZAFS_GetFileAttributes(old);
        ZAFS_Close(old);
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) {
            Qin_SetLastError(ERROR_ACCESS_DENIED);
            return FALSE_;
        }
    }
    ZafsHostPath target;
    bool redirected = false;
    if (!ZAFS_MakeSureFolderExistsOnDisk(ParentOf(absolute)) ||
        !ZAFS_Int_WritablePlace(absolute, &target, &redirected)) {
        Qin_SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE_;
    }
    host::FileError error =
        host::RenameBeneath(written.Root().c_str(), written.Rest(), target.Root().c_str(), target.Rest(), true);
    if (error != host::FileError::None)
        return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR,
                        "ZAFS_ReplaceFile() error - rename failed (%s). Path: %s", host::FileErrorName(error),
                        target.Text());
    ZAFS_MadeChangesAtPath(written.Text());
    ZAFS_MadeChangesAtPath(target.Text());
    // A deletion mark at the target is cleared, so the moved file shows.
    ForgetDeletion(absolute);
    return TRUE_;
}

// Removes only the written copy. Afterwards the path shows whatever the read path or the archive
// holds, unless a deletion mark hides it.
BOOL ZAFS_DiscardWrittenFile(const char* path)
{
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    ZafsHostPath written;
    if (!gZafs.mounted || !WrittenFile(path, absolute, &written))
        return FALSE_;
    host::FileError error = host::RemoveBeneath(written.Root().c_str(), written.Rest(), false);
    ZAFS_MadeChangesAtPath(written.Text());
    // A file already gone counts as discarded.
    return error == host::FileError::None || error == host::FileError::NotFound ? TRUE_ : FALSE_;
}
