// Deleting, moving and copying under a read-only archive. Archived objects
// and loose files of the archive's folder are never removed: the overlay
// database marks them deleted. Host objects of the writable trees are
// removed and moved on the host; a copy is written under a temporary name
// and renamed into place, and a moved source goes last, so an interruption
// never leaves half a file under a name the game looks for.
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

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// Counts a status as archived when it falls between the archive folder status and the asynchronous
// archive file status. The check therefore takes those statuses as one unbroken range, so a status
// numbered inside that range would count as an archive object too.
bool IsArchiveObject(const ZafsFile& file)
{
    return file.status >= ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER && file.status <= ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC;
}

std::string ParentOf(const std::string& absolute)
{
    // Examples: "/data/maps" gives "/data"; "/data" has its slash at 0 and gives "/"; a name with
    // no slash at all also gives "/".
    size_t slash = absolute.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : absolute.substr(0, slash);
}

// Whether the archive or the loose files hold an object at the path (the
// overlay aside): what a removed copy would uncover.
bool SomethingBelow(const char* absolute, const char* inArchive)
{
    // An element in the archive's directory counts at once; otherwise only a loose file or folder
    // of the archive's own folder counts, found with its case corrected and confirmed by a stat,
    // so objects in the writable trees never count as being below.
    if (ZAFS_FindInVirtualFilesystem(inArchive) >= 0)
        return true;
    ZafsHostPath disk;
    host::ObjectStatus status;
    return ZAFS_Int_ReadPath(absolute, &disk) && disk.Root() == ZAFS_Int_ArchiveFolder() && disk.CorrectCase() &&
           ZAFS_Int_StatHostObject(disk, &status) == host::FileError::None;
}

// After the object at a path is gone from its writable place: hidden when
// something below would show through (unless `uncover`), its overlay
// values dropped when not.
void MarkGone(const char* absolute, bool uncover = false)
{
    char inArchive[kZafsPathSize];
    // A path outside the archive has no overlay record, so there is nothing to hide or drop.
    if (ZAFS_PathToPathInArchive(absolute, inArchive) <= 0)
        return;
    // The deletion mark needs a record, so this lookup passes 1. The drop below passes 0 and does
    // nothing when no record exists.
    if (!uncover && SomethingBelow(absolute, inArchive)) {
        if (ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 1)) {
            ZAFSDB_AddDeleted(record);
            ZAFSDB_ReleaseObject(record);
        }
    } else if (ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 0)) {
        // Drops the values and releases the record in one call, so this branch releases it exactly
        // once.
        ZAFSDB_InvalidateDataAndReleaseObject(record);
    }
}

// A new object where a deleted one was: the mark goes; a folder starts
// without what the archive and the loose files hold below it.
void ForgetDeletion(const char* absolute, bool isFolder)
{
    char inArchive[kZafsPathSize];
    if (ZAFS_PathToPathInArchive(absolute, inArchive) <= 0)
        return;
    // Only a record that already exists can carry a deletion mark; with none, there is nothing to
    // forget.
    ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 0);
    if (!record)
        return;
    bool wasDeleted = ZAFSDB_IsDeleted(record);
    // The record is released exactly once on either branch, because the invalidating call also
    // releases it.
    if (wasDeleted)
        ZAFSDB_InvalidateDataAndReleaseObject(record);
    else
        ZAFSDB_ReleaseObject(record);
    // Done after the mark is dropped: a folder made over a deleted one would otherwise show the
    // archive's and the loose files' children again, so they are marked deleted below it.
    if (wasDeleted && isFolder)
        ZAFS_SetAllFolderContentsAsDeleted(absolute, inArchive);
}

// The host object of a disk object in a writable tree.
bool WritableHostPlace(const ZafsFile& file, ZafsHostPath* place)
{
    bool redirected = false;
    // The redirection flag is not used; the place only counts when the stat below finds an object
    // actually there.
    if (!ZAFS_Int_WritablePlace(file.path.c_str(), place, &redirected))
        return false;
    host::ObjectStatus status;
    return ZAFS_Int_StatHostObject(*place, &status) == host::FileError::None;
}

size_t CountEntries(ZafsFile& folder)
{
    size_t count = 0;
    ZafsEntry entry;
    char name[1024];
    // Walks the folder's listing from its first entry. "." and ".." are not counted, so an empty
    // folder gives 0.
    for (bool first = true; ZAFS_Int_NextSubelement(folder, first, &entry, name, sizeof name); first = false)
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            ++count;
    return count;
}

// Copies a file's bytes to the writable place of `targetAbsolute`,
// replacing what is there in one step; the open files on the target move
// onto the new bytes.
bool CopyInto(ZafsFile& source, const char* targetAbsolute, const char* operation)
{
    // Only archived files and disk files have bytes to copy; a folder or any other object is
    // refused with access denied.
    if (!source.IsArchivedFile() && !source.IsDiskFile())
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_WARNING, "%s - '%s' is no file to copy", operation,
                        source.path.c_str());
    uint64_t size = 0;
    // The size comes from the archive's directory entry for an archived file, and from a stat of
    // the open host file otherwise.
    if (source.IsArchivedFile()) {
        size = ZAFS_Int_Element(source.element).size;
    } else {
        host::ObjectStatus status;
        if (!source.hostFile || source.hostFile->Stat(&status) != host::FileError::None)
            return Qin_Fail(false, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING, "%s - '%s' cannot be read", operation,
                            source.path.c_str());
        size = status.size;
    }
    ZafsHostPath target;
    bool redirected = false;
    // The parent folder is made on disk before the writable place is worked out, so a copy into a
    // folder that exists only in the archive still has somewhere to land.
    if (!ZAFS_MakeSureFolderExistsOnDisk(ParentOf(targetAbsolute)) ||
        !ZAFS_Int_WritablePlace(targetAbsolute, &target, &redirected))
        return Qin_Fail(false, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "%s - '%s' has no writable place", operation,
                        targetAbsolute);
    // Exactly one source is used: the shared host file when there is one, else the archive
    // element. The element is left empty for disk files.
    zafs::Element element = source.IsArchivedFile() ? ZAFS_Int_Element(source.element) : zafs::Element();
    std::shared_ptr<const host::File> disk = source.hostFile;
    // A read counts only when it returns the whole count asked for; a short read logs and returns
    // false to the caller.
    auto fill = [&](void* buffer, uint64_t position, size_t count) {
        uint64_t got = 0;
        host::FileError error;
        bool whole = disk ? disk->ReadAt(buffer, count, position, &error) == long(count)
                          : ZAFS_Int_ReadArchived(element, position, buffer, count, &got) && got == count;
        if (!whole)
            Qin_Log(QIN_LOG_ERROR, "%s error - failed to read '%s'", operation, source.path.c_str());
        return whole;
    };
    if (!ZAFS_Int_WriteCopy(target, size, fill, operation))
        return false;
    // The target now exists in a writable tree, so any deletion mark on its path goes, but only
    // after the write succeeded.
    ForgetDeletion(targetAbsolute, false);
    // Files open on the target read the new bytes.
    ZAFS_Int_ForEachOpenFile([&](ZafsFile& file) {
        // Skipped are non-files, the null device and files whose path differs, compared without
        // regard to case.
        if ((!file.IsArchivedFile() && !file.IsDiskFile()) || file.nullDevice ||
            strcasecmp(ZAFS_Int_AbsolutePathOf(file).c_str(), targetAbsolute) != 0)
            return;
        // Each matching open file is reopened onto the new host file with the redirected disk
        // status. A failure to reopen is logged by that call and not reported here.
        ZAFS_OpenFileOnDisk(target, file, ZAFS_STATUS_HANDLE_DISK_FILE_REDIR, targetAbsolute);
    });
    return true;
}

// A source whose whole self is one host object of the writable trees can
// be moved by renaming it.
bool MovesByRename(const ZafsFile& source, const char* absolute)
{
    // The null device is never renamed; a move of it takes the copying path.
    if (source.nullDevice)
        return false;
    char inArchive[kZafsPathSize];
    bool insideArchive = ZAFS_PathToPathInArchive(absolute, inArchive) > 0;
    switch (source.status) {
    // A redirected disk file is a single host object, so it can always be renamed.
    case ZAFS_STATUS_HANDLE_DISK_FILE_REDIR: return true;
    // A plain disk folder inside the archive's path may have archive or loose content merged under
    // it, so it is renamed only outside the archive.
    case ZAFS_STATUS_HANDLE_DISK_FOLDER: return !insideArchive;
    case ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR: {
        // The archive and the loose files would stay behind, and so would
        // the overlay's values of the children.
        if (!insideArchive)
            return true;
        if (SomethingBelow(absolute, inArchive))
            return false;
        ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 0);
        // Only the record's first child is checked: any child the overlay holds under the folder
        // blocks the rename.
        bool children = record && record->FirstChild;
        if (record)
            ZAFSDB_ReleaseObject(record);
        return !children;
    }
    // Archive objects and read-only disk files have no host object of their own to rename.
    default: return false;
    }
}

// What a moved object keeps: its attributes and its creation and
// last-write times.
void CarryOver(const char* targetAbsolute, const ZafsDescription& description)
{
    // The target is reopened by its Windows view only to reach its file object. The object is then
    // used through the reference taken before the handle was closed.
    HANDLE moved = ZAFS_Open(ZAFS_Int_WindowsView(targetAbsolute).c_str(), 0, FILE_GENERIC_READ_WRITE);
    ObjectRef<ZafsFile> target = Handle_Get<ZafsFile>(moved);
    if (moved)
        Handle_Close(moved);
    if (!target)
        return;
    ZAFS_SetFileAttributes(*target, description.attributes);
    // The last-access time is passed as null, so only the creation and last-write times are
    // restored.
    ZAFS_SetDateTime(*target, &description.times.creation, &description.times.lastWrite, nullptr);
}

// Declared ahead because a folder's contents are moved by calling Move again for each child.
BOOL Move(const char* sourceAbsolute, const char* targetAbsolute);

BOOL MoveFolderContents(ZafsFile& source, const char* sourceAbsolute, const char* targetAbsolute)
{
    // The target folder is made first. A failure partway leaves the children already moved at the
    // target, and the source folder itself is removed later by the caller.
    HANDLE made = ZAFS_CreateFolder(ZAFS_Int_WindowsView(targetAbsolute).c_str());
    if (!made)
        return FALSE_;
    Handle_Close(made);
    ZafsEntry entry;
    char name[1024];
    for (bool first = true; ZAFS_Int_NextSubelement(source, first, &entry, name, sizeof name); first = false) {
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Child paths are joined with '/'. For example, "/a" and "x" give "/a/x".
        std::string from = std::string(sourceAbsolute) + "/" + name;
        std::string to = std::string(targetAbsolute) + "/" + name;
        if (!Move(from.c_str(), to.c_str()))
            return FALSE_;
    }
    return TRUE_;
}

BOOL Move(const char* sourceAbsolute, const char* targetAbsolute)
{
    const char* operation = "ZAFS_MoveFileOrFolder()";
    // The source is opened only to reach its object, and the handle is closed at once. The
    // reference keeps the object in use.
    HANDLE opened = ZAFS_Open(ZAFS_Int_WindowsView(sourceAbsolute).c_str(), 0, FILE_GENERIC_READ);
    ObjectRef<ZafsFile> source = Handle_Get<ZafsFile>(opened);
    if (opened)
        Handle_Close(opened);
    if (!source)
        return Qin_Fail(FALSE_, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING, "%s - the source '%s' cannot be opened",
                        operation, sourceAbsolute);
    // A rename that only changes case would find the source itself as the target, so the existence
    // check is skipped for it.
    bool sameName = strcasecmp(sourceAbsolute, targetAbsolute) == 0;
    if (!sameName && ZAFS_FileOrFolderExists(targetAbsolute, nullptr) != 0)
        return Qin_Fail(FALSE_, ERROR_ALREADY_EXISTS, QIN_LOG_DEBUG, "%s - '%s' exists already", operation,
                        targetAbsolute);
    // Executable names are refused as targets, just as creating them is refused.
    if (zafs::IsExecutableName(targetAbsolute))
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "ZAFS_CreateFile() error - creation of executables is not permitted: %s", targetAbsolute);
    ZafsDescription description;
    // The attributes and times are read before anything moves, so CarryOver can put them on the
    // target afterwards.
    if (!ZAFS_Int_Describe(*source, &description))
        return FALSE_;
    bool isFolder = source->IsFolder();

    ZafsHostPath from, to;
    bool redirected = false;
    // Each condition runs only if the ones before it held, so the parent folder is made on disk
    // only when a rename is possible.
    if (MovesByRename(*source, sourceAbsolute) && WritableHostPlace(*source, &from) &&
        ZAFS_MakeSureFolderExistsOnDisk(ParentOf(targetAbsolute)) &&
        ZAFS_Int_WritablePlace(targetAbsolute, &to, &redirected)) {
        host::FileError error = host::RenameBeneath(from.Root().c_str(), from.Rest(), to.Root().c_str(), to.Rest(),
                                                    sameName);
        if (error == host::FileError::None) {
            // Both the old and the new host paths are reported as changed.
            ZAFS_MadeChangesAtPath(from.Text());
            ZAFS_MadeChangesAtPath(to.Text());
            // A rename that only changes case leaves the overlay and the attributes as they were.
            if (!sameName) {
                ForgetDeletion(targetAbsolute, isFolder);
                // The target's mark is dropped first, then the source path is hidden, so an
                // archive or loose original under the source does not reappear.
                MarkGone(sourceAbsolute);
                CarryOver(targetAbsolute, description);
            }
            return TRUE_;
        }
        // Another file system, or a refusal: the copy below says why.
        Qin_Log(QIN_LOG_DEBUG, "%s - renaming '%s' failed (%s); copying", operation, from.Text(),
                host::FileErrorName(error));
    }
    if (sameName)
        return TRUE_; // an archived object's name keeps its stored case
    // A folder is moved child by child through recursion; a file's bytes are copied.
    if (isFolder) {
        if (!MoveFolderContents(*source, sourceAbsolute, targetAbsolute))
            return FALSE_;
    } else if (!CopyInto(*source, targetAbsolute, operation)) {
        return FALSE_;
    }
    CarryOver(targetAbsolute, description);
    // The source goes last: until then both names hold the whole file.
    if (!ZAFS_Delete(*source)) {
        // The error is taken before the written target is discarded, because discarding may
        // overwrite the last error.
        DWORD error = Qin_GetLastError();
        // Only a file's copy is discarded, so the file stays whole under its old name. A folder's
        // moved children stay where they are.
        if (!isFolder)
            ZAFS_DiscardWrittenFile(ZAFS_Int_WindowsView(targetAbsolute).c_str());
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "%s - the source '%s' could not be removed", operation,
                        sourceAbsolute);
    }
    return TRUE_;
}

// Deletes as ZAFS_Delete; with `uncover`, a removed copy lets the original
// below it show through again instead of hiding it, and an original of the
// archive's folder stays.
BOOL DeleteObject(ZafsFile& file, bool uncover);

} // namespace

// Deletes with uncover off, so an object that has something below it is hidden rather than
// uncovered.
BOOL ZAFS_Delete(ZafsFile& file)
{
    return DeleteObject(file, false);
}

void ZAFS_DeleteClosedFile(ZafsFile& file)
{
    Lock lock(ZAFSMutex);
    // Freed objects, the null device and folders are left alone when their handle closes.
    if (file.status == ZAFS_STATUS_FREE || file.nullDevice || file.IsFolder())
        return;
    if (IsArchiveObject(file)) {
        Qin_Log(QIN_LOG_DEBUG, "'%s', opened to be deleted on close, is an original of the archive and stays",
                file.path.c_str());
        return;
    }
    // Deletes with uncover on, so a removed copy lets its original show through again.
    if (DeleteObject(file, true))
        Qin_Log(QIN_LOG_DEBUG, "'%s' is deleted: its last handle opened to be deleted on close has closed",
                file.path.c_str());
}

namespace {

BOOL DeleteObject(ZafsFile& file, bool uncover)
{
    Lock lock(ZAFSMutex);
    // A freed object has either been deleted already or belongs to an archive that is no longer
    // mounted.
    if (file.status == ZAFS_STATUS_FREE)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "The file's archive is no longer mounted");
    if (file.nullDevice)
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING, "The null device cannot be deleted");
    std::string absolute = ZAFS_Int_AbsolutePathOf(file);
    if (IsArchiveObject(file)) {
        bool shared = false;
        // Any other open handle on the same archive element blocks the deletion.
        ZAFS_Int_ForEachOpenFile([&](const ZafsFile& other) {
            shared = shared || (&other != &file && IsArchiveObject(other) && other.element == file.element);
        });
        if (shared)
            return Qin_Fail(FALSE_, ERROR_SHARING_VIOLATION, QIN_LOG_ERROR,
                            "ZAFS_Delete() error - open handles to element which is being deleted! This "
                            "functionality probably needs to be added, to delete it on last handle close.");
        zafs::Element element = ZAFS_Int_Element(file.element);
        // Executables of the archive are never marked deleted.
        if (element.type == zafs::kExecutable)
            return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                            "ZAFS_Delete() - the executable '%s' stays", file.path.c_str());
        if (ZAFSDB_ObjectIsDeleted(file.path.c_str()))
            return Qin_Fail(FALSE_, ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG, "ZAFS_Delete() - '%s' is deleted already",
                            file.path.c_str());
        // A folder counts as not empty if any child shows in its listing, including loose or
        // redirected children.
        if (element.type == zafs::kFolder && CountEntries(file) > 0)
            return Qin_Fail(FALSE_, ERROR_DIR_NOT_EMPTY, QIN_LOG_WARNING,
                            "ZAFS_Delete() warning - failed to delete folder, not empty");
        ZAFSDB_Record* record = ZAFSDB_GetObject(file.path.c_str(), 1);
        if (!record)
            return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "ZAFS_Delete() - no overlay record for '%s'",
                            file.path.c_str());
        ZAFSDB_AddDeleted(record);
        ZAFSDB_ReleaseObject(record);
        // The object is detached and freed, so any later call on it stops at the freed-status
        // check above.
        file.SetDisk(nullptr, ZAFS_STATUS_FREE);
        return TRUE_;
    }

    bool isFolder = file.IsFolder();
    if (isFolder) {
        // Counted afresh: what the game listed earlier may have changed.
        file.listing.reset();
        if (CountEntries(file) > 0)
            return Qin_Fail(FALSE_, ERROR_DIR_NOT_EMPTY, QIN_LOG_WARNING,
                            "ZAFS_Delete() warning - failed to delete folder, not empty");
    }
    ZafsHostPath place;
    // The redirected place is tried first, then the write place. A path with neither lies outside
    // the game data folder.
    bool redirected = ZAFS_Int_RedirectedPath(absolute.c_str(), &place);
    if (!redirected && !ZAFS_Int_WritePath(absolute.c_str(), &place))
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "ZAFS_Delete() error - '%s' lies outside the game data folder and stays", absolute.c_str());
    // The case is matched to what is on the host before removal; the result is not checked, and a
    // removal that finds nothing fails below.
    place.CorrectCase();
    // Read-only objects (statuses 4 and 5) have nothing in the redirection
    // to remove: the overlay hides them.
    bool readOnlyObject = redirected && (file.status == ZAFS_STATUS_HANDLE_DISK_FOLDER ||
                                         file.status == ZAFS_STATUS_HANDLE_DISK_FILE);
    // A delete-on-close of such an original reports FALSE and changes nothing, neither on disk nor
    // in the overlay.
    if (readOnlyObject && uncover) {
        Qin_Log(QIN_LOG_DEBUG, "'%s', opened to be deleted on close, is an original of the game's folder and stays",
                absolute.c_str());
        return FALSE_;
    }
    if (!readOnlyObject) {
        // The removal reports a folder that is not empty on its own, since a child may have
        // appeared since the count above.
        host::FileError error = host::RemoveBeneath(place.Root().c_str(), place.Rest(), isFolder);
        if (error == host::FileError::NotEmpty)
            return Qin_Fail(FALSE_, ERROR_DIR_NOT_EMPTY, QIN_LOG_WARNING,
                            "ZAFS_Delete() warning - failed to delete folder, not empty");
        if (error != host::FileError::None)
            return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR,
                            "ZAFS_Delete() error - failed to delete file: %s (%s)", place.Text(),
                            host::FileErrorName(error));
        ZAFS_MadeChangesAtPath(place.Text());
    }
    // The overlay is updated after the host removal has succeeded, or even without one for
    // read-only objects.
    MarkGone(absolute.c_str(), uncover);
    file.SetDisk(nullptr, ZAFS_STATUS_FREE);
    file.listing.reset();
    return TRUE_;
}

} // namespace

BOOL ZAFS_Delete(HANDLE handle)
{
    // The handle is closed only when the deletion succeeded; on failure it stays open.
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_Delete");
    if (!file || !ZAFS_Delete(*file))
        return FALSE_;
    Handle_Close(handle);
    return TRUE_;
}

BOOL ZAFS_MoveFileOrFolder(const char* source, const char* target)
{
    Lock lock(ZAFSMutex);
    char from[kZafsPathSize], to[kZafsPathSize];
    // Both paths are resolved under the layer's lock, and nothing moves while no archive is
    // mounted.
    if (!gZafs.mounted || ZAFS_GetAbsolutePath(source, from) <= 0 || ZAFS_GetAbsolutePath(target, to) <= 0)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING,
                        "ZAFS_MoveFileOrFolder() - '%s' or '%s' has no path", source, target);
    // For example, "/a" to "/a/b" is refused, while "/a" to "/ab" passes because the character
    // after the prefix is 'b'. A target equal to the source ends with '\0' there, passes this
    // check and becomes a rename that only changes case.
    if (strncasecmp(to, from, std::strlen(from)) == 0 && to[std::strlen(from)] == '/')
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "ZAFS_MoveFileOrFolder() - '%s' cannot move into itself", from);
    return Move(from, to);
}

BOOL ZAFS_CopyFileContents(HANDLE sourceHandle, HANDLE targetHandle)
{
    ObjectRef<ZafsFile> source = ZAFS_Int_LookUp(sourceHandle, "ZAFS_CopyFileContents");
    ObjectRef<ZafsFile> target = ZAFS_Int_LookUp(targetHandle, "ZAFS_CopyFileContents");
    if (!source || !target)
        return FALSE_;
    Lock lock(ZAFSMutex);
    // Only a file can receive the bytes; the copy then goes to the target's own path.
    if (!target->IsArchivedFile() && !target->IsDiskFile())
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING, "ZAFS_CopyFileContents() - the target is no file");
    std::string targetAbsolute = ZAFS_Int_AbsolutePathOf(*target);
    // CopyInto moves every open file on that path onto the new bytes, including the target handle,
    // before the attributes are set.
    if (!CopyInto(*source, targetAbsolute.c_str(), "ZAFS_CopyFileContents()"))
        return FALSE_;
    return ZAFS_SetFileAttributes(*target, ZAFS_GetFileAttributes(*source));
}

BOOL ZAFS_CopyFileToPath(HANDLE sourceHandle, const char* target)
{
    ObjectRef<ZafsFile> source = ZAFS_Int_LookUp(sourceHandle, "ZAFS_CopyFileToPath");
    if (!source)
        return FALSE_;
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    if (!gZafs.mounted || ZAFS_GetAbsolutePath(target, absolute) <= 0)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "ZAFS_CopyFileToPath() - '%s' has no path",
                        target);
    // The copy goes to the writable place of the resolved path. The target is then reopened only
    // to give it the source's attributes.
    if (!CopyInto(*source, absolute, "ZAFS_CopyFileToPath()"))
        return FALSE_;
    HANDLE copy = ZAFS_Open(ZAFS_Int_WindowsView(absolute).c_str(), 0, FILE_GENERIC_READ_WRITE);
    ObjectRef<ZafsFile> written = Handle_Get<ZafsFile>(copy);
    if (copy)
        Handle_Close(copy);
    // A copy that cannot be reopened returns FALSE even though its bytes were written.
    return written ? ZAFS_SetFileAttributes(*written, ZAFS_GetFileAttributes(*source)) : FALSE_;
}

bool ZAFS_IsSameObject(HANDLE a, HANDLE b)
{
    ObjectRef<ZafsFile> first = ZAFS_Int_LookUp(a, "ZAFS_IsSameObject");
    ObjectRef<ZafsFile> second = ZAFS_Int_LookUp(b, "ZAFS_IsSameObject");
    if (!first || !second)
        return false;
    Lock lock(ZAFSMutex);
    // Two handles count as the same object when their absolute paths match without regard to case,
    // whatever lies behind them.
    return strcasecmp(ZAFS_Int_AbsolutePathOf(*first).c_str(), ZAFS_Int_AbsolutePathOf(*second).c_str()) == 0;
}
