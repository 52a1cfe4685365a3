// Archive-layer files: opening a path where it lives (redirected copy,
// disk, archive), reading with deciphering, position and queries.
#include "kernel32/files/zafs.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/overlappedIO.h"
#include "kernel32/files/zafsdb.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

unsigned OpenFlagsFor(DWORD access, DWORD disposition)
{
    // Any access without the write-data bit opens the host object for reading only.
    unsigned flags = (access & kFileWriteDataAccess) ? host::kOpenWrite : host::kOpenRead;
    switch (disposition) {
    // OPEN_EXISTING and unknown dispositions add nothing.
    case CREATE_NEW: flags |= host::kOpenCreate | host::kOpenExclusive | host::kOpenTruncate; break;
    case CREATE_ALWAYS: flags |= host::kOpenCreate | host::kOpenTruncate; break;
    case OPEN_ALWAYS: flags |= host::kOpenCreate; break;
    case TRUNCATE_EXISTING: flags |= host::kOpenTruncate; break;
    default: break;
    }
    // Truncation needs the bytes open for writing, whatever the mask says.
    if (flags & host::kOpenTruncate)
        flags |= host::kOpenWrite;
    return flags;
}

void LogStatError(host::FileError error, const char* what, const char* path)
{
    // Only logs; the caller sets the last error.
    switch (error) {
    case host::FileError::LinkInTheWay: Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - loop in %s: %s", what, path); break;
    case host::FileError::NameTooLong:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - %s too long: %s", what, path);
        break;
    case host::FileError::Io:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - io error accessing %s: %s", what, path);
        break;
    case host::FileError::AccessDenied:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - access to part of %s denied: %s", what, path);
        break;
    default:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - unhandled error in stat(): %s for %s: %s",
                host::FileErrorName(error), what, path);
        break;
    }
}

// What a checked host path holds, opened for an access in one walk: a file
// (left open in *file), a folder, nothing, something else, or a failure.
enum class HostObject { File, Folder, Missing, Other, Failed };

// The stat's result decides the kind, except when the listing's known type makes the open or the
// stat unnecessary.
HostObject OpenHostObjectFor(const ZafsHostPath& path, DWORD access, host::File* file, host::FileError* error,
                             host::ObjectType knownType = host::ObjectType::Missing)
{
    // What the layer's listings know needs no asking: a folder is not
    // opened, a file not looked at again.
    if (knownType == host::ObjectType::Folder)
        return HostObject::Folder;
    *file = ZAFS_Int_OpenHostObject(path, OpenFlagsFor(access, OPEN_EXISTING) | host::kOpenNonBlocking, error);
    if (!file->IsOpen()) {
        switch (*error) {
        case host::FileError::NotFound:
        // A component that is a file, not a folder, means nothing is at the path, just as a
        // missing name does.
        case host::FileError::NotAFolder: return HostObject::Missing;
        case host::FileError::IsAFolder: return HostObject::Folder;
        case host::FileError::LinkInTheWay: return HostObject::Other;
        default: return HostObject::Failed;
        }
    }
    // A type the listing already knows as a file skips the stat.
    if (knownType == host::ObjectType::File)
        return HostObject::File;
    host::ObjectStatus status;
    *error = file->Stat(&status);
    if (*error != host::FileError::None)
        return HostObject::Failed;
    if (status.type == host::ObjectType::File)
        return HostObject::File;
    // Closed so that *file stays open only when the result is File.
    file->Close();
    return status.type == host::ObjectType::Folder ? HostObject::Folder : HostObject::Other;
}

// A disk object found at a checked path: a folder or file, nothing there
// (or something that is neither), or a failure.
enum class DiskResult { Opened, Missing, Failed };

DiskResult OpenOnDisk(ZafsHostPath& hostPath, const char* absolute, bool overlapped, DWORD access, bool redirectedCopy,
                      bool redirected, HANDLE* result, bool* isFolder)
{
    host::ObjectType knownType;
    // A path whose case cannot be matched on the host counts as missing, and the caller tries the
    // next place.
    if (!hostPath.CorrectCase(&knownType))
        return DiskResult::Missing;
    // A file of the archive's folder whose copy does not exist yet is read
    // in place; the first write makes the copy.
    bool readOnly = !redirectedCopy && redirected;
    host::File opened;
    host::FileError error = host::FileError::None;
    // A read-only object is opened with read access only, whatever the game asked for.
    HostObject found = OpenHostObjectFor(hostPath, readOnly ? FILE_GENERIC_READ : access, &opened, &error, knownType);
    const char* what = redirectedCopy ? "redirected path" : "path";
    switch (found) {
    case HostObject::Missing: return DiskResult::Missing;
    case HostObject::Other:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - element at %s is neither a file nor a folder: %s", what,
                hostPath.Text());
        return DiskResult::Failed;
    case HostObject::Failed:
        if (error == host::FileError::AccessDenied)
            Qin_Log(QIN_LOG_ERROR, "ZAFS_OpenFileOnDisk() error - can't open disk file: %s", hostPath.Text());
        else
            LogStatError(error, what, hostPath.Text());
        return DiskResult::Failed;
    case HostObject::Folder: {
        ZafsFile* folder = ZAFS_Int_NewFile("ZAFS_Open() error - too many open handles!");
        if (!folder)
            return DiskResult::Failed;
        // The overlapped wish is only warned about; a folder keeps no host file to transfer with.
        if (overlapped)
            Qin_Log(QIN_LOG_WARNING, "ZAFS_Open() warning - trying to open disk folder with asynchronous access!");
        folder->path = absolute;
        folder->access = access;
        folder->status = redirectedCopy ? ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR : ZAFS_STATUS_HANDLE_DISK_FOLDER;
        *result = Handle_Create(folder);
        *isFolder = true;
        return DiskResult::Opened;
    }
    case HostObject::File: break;
    }
    ZafsFile* file = ZAFS_Int_NewFile("ZAFS_Open() error - too many open handles!");
    if (!file)
        return DiskResult::Failed;
    file->path = absolute;
    file->position = 0;
    file->access = access;
    file->overlapped = overlapped;
    // A file outside a redirection also gets the redirected status; only a read-in-place file of
    // the archive's folder gets the plain disk status.
    file->SetDisk(std::make_shared<const host::File>(std::move(opened)),
                  readOnly ? ZAFS_STATUS_HANDLE_DISK_FILE : ZAFS_STATUS_HANDLE_DISK_FILE_REDIR);
    *result = Handle_Create(file);
    return DiskResult::Opened;
}

// The path inside the archive in stored case: the path as typed, which the
// directory matched without regard to case, with each name as stored.
std::string StoredPath(const char* typed, uint32_t offset)
{
    // For example, a typed "/Data/MAPS/x.BIN" whose chain stores "x.bin", "maps" and "data"
    // becomes "Data/MAPS/x.bin", then "Data/maps/x.bin", then "data/maps/x.bin". Each name must
    // match a tail preceded by '/'; a leading slash is stripped and not put back.
    while (*typed == '/')
        ++typed;
    std::string path(typed);
    size_t end = path.size();
    for (uint32_t at = offset; at != 0;) {
        zafs::Element element = ZAFS_Int_Element(at);
        size_t n = std::strlen(element.name);
        // Any mismatch, such as a doubled slash or a name left over when the chain ends, falls
        // back to the path built from the directory alone.
        if (n > end || strncasecmp(path.c_str() + end - n, element.name, n) != 0 ||
            (end > n && path[end - n - 1] != '/'))
            return ZAFS_Int_ElementPath(offset);
        std::memcpy(&path[end - n], element.name, n);
        end = end > n ? end - n - 1 : 0;
        at = element.parent;
    }
    // A nonzero end means typed names remain above the chain's top, so the typed path is not used.
    return end == 0 ? path : ZAFS_Int_ElementPath(offset);
}

HANDLE OpenArchiveElement(const char* pathInArchive, bool overlapped, DWORD access, bool* isFolder)
{
    int64_t found = ZAFS_FindInVirtualFilesystem(pathInArchive);
    if (found < 0)
        return nullptr;
    zafs::Element element = ZAFS_Int_Element(uint32_t(found));
    *isFolder = element.type == zafs::kFolder;
    const char* full = "ZAFS_OpenFileFromArchive() error - too many open handles!";
    if (element.type == zafs::kFolder) {
        if (overlapped)
            Qin_Log(QIN_LOG_WARNING, "ZAFS_Open() warning - trying to open archive folder with asynchronous access!");
        full = "ZAFS_OpenFolderFromArchive() error - too many open handles!";
    } else if (overlapped) {
        full = "ZAFS_OpenFileFromArchiveOverlapped() error - too many open handles!";
    }
    ZafsFile* file = ZAFS_Int_NewFile(full);
    if (!file)
        return nullptr;
    // Folders are never asynchronous, and an overlapped file gets its own status that routes reads
    // through the queue.
    file->status = element.type == zafs::kFolder ? ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER
                   : overlapped                  ? ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC
                                                 : ZAFS_STATUS_HANDLE_ARCHIVE_FILE;
    file->overlapped = overlapped && element.type != zafs::kFolder;
    // Offset 0 is the archive's root and gets "/". Every other element gets its typed path with
    // each name in stored case.
    file->path = found == 0 ? std::string("/") : StoredPath(pathInArchive, uint32_t(found));
    file->element = uint32_t(found);
    file->access = access;
    return Handle_Create(file);
}

void FinishSynchronousOverlapped(OVERLAPPED* overlapped, DWORD status, DWORD bytes)
{
    if (!overlapped)
        return;
    // Fills the results for a read that finished before returning, and signals the caller's event
    // if it gave one.
    overlapped->InternalHigh = bytes;
    overlapped->Internal = status;
    if (overlapped->hEvent)
        Synchronisation_SetEvent(overlapped->hEvent);
}

// A synchronous read of an archived file; the pack is read without the lock.
BOOL ReadArchivedFile(ZafsFile& file, Lock& lock, DWORD count, void* buffer, OVERLAPPED* overlapped,
                      DWORD* bytesRead)
{
    zafs::Element element = ZAFS_Int_Element(file.element);
    // The start comes from the OVERLAPPED when one is given, otherwise from the handle's position.
    uint64_t start = overlapped ? OverlappedPosition(overlapped) : file.position;
    // A start at or past the end is a successful read of 0 bytes.
    if (start >= element.size) {
        FinishSynchronousOverlapped(overlapped, ERROR_SUCCESS, 0);
        return TRUE_;
    }
    // For example, a size of 100, a start of 90 and a count of 50 give 10 bytes wanted.
    uint64_t wanted = std::min<uint64_t>(count, element.size - start);
    // The lock is released during the pack read; the element was copied out beforehand, so nothing
    // guarded is touched until it is taken again.
    lock.unlock();
    uint64_t got = 0;
    bool whole = ZAFS_Int_ReadArchived(element, start, buffer, wanted, &got);
    lock.lock();
    // Also when the file moved onto a copy meanwhile: it read these bytes.
    file.position = start + got;
    if (bytesRead)
        *bytesRead = DWORD(got);
    if (!whole) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Read() error - %llu of %llu bytes of '%s' could be read from the pack",
                static_cast<unsigned long long>(got), static_cast<unsigned long long>(wanted), file.path.c_str());
        FinishSynchronousOverlapped(overlapped, ERROR_READ_FAULT, DWORD(got));
        Qin_SetLastError(ERROR_READ_FAULT);
        return FALSE_;
    }
    FinishSynchronousOverlapped(overlapped, ERROR_SUCCESS, DWORD(got));
    return TRUE_;
}

// An overlapped read of an archived file, with or without a routine.
BOOL QueueArchivedRead(ZafsFile& file, Lock& lock, DWORD count, void* buffer, OVERLAPPED* overlapped,
                       DWORD* bytesRead, LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    if (!overlapped) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    zafs::Element element = ZAFS_Int_Element(file.element);
    uint64_t start = OverlappedPosition(overlapped);
    // Any start at or past the end wants 0 bytes.
    uint64_t wanted = start >= element.size ? 0 : std::min<uint64_t>(count, element.size - start);
    lock.unlock();
    if (wanted == 0) {
        // The lock is already released here, so the end-of-file completion is posted without
        // holding it.
        FileObjects_FinishOverlappedAtOnce(file, overlapped, ERROR_HANDLE_EOF);
        if (routine) {
            // No completion routine will come: say so now.
            Qin_SetLastError(ERROR_HANDLE_EOF);
            return FALSE_;
        }
        return TRUE_;
    }
    // The transfer records a read, its buffer, the clipped count and the start.
    OverlappedTransfer transfer{false, buffer, DWORD(wanted), start};
    return FileObjects_QueueOverlapped(file, transfer, overlapped, bytesRead, routine);
}

// A synchronous read of a disk file, the caller holding the position
// guard: where the OVERLAPPED says (the position moves there first), or
// from the position.
BOOL ReadOnDisk(ZafsFile& file, const host::File& disk, void* buffer, DWORD count, DWORD* bytesRead,
                OVERLAPPED* request)
{
    if (request)
        file.position = OverlappedPosition(request);
    host::FileError error;
    // Read at the handle's own position, which the host file does not track.
    long n = disk.ReadAt(buffer, count, file.position, &error);
    if (n < 0) {
        Qin_Log(QIN_LOG_WARNING, "ReadFile: unhandled error %s", host::FileErrorName(error));
        Qin_SetLastError(FileObjects_WindowsError(error));
        return FALSE_;
    }
    file.position += uint64_t(n);
    // The position moves on only by what was actually read.
    return FileObjects_FinishedNow(DWORD(n), bytesRead, request);
}

// A disk file's transfer on the overlapped-I/O thread.
DWORD TransferOnDisk(const host::File& hostFile, const OverlappedTransfer& transfer, DWORD* status)
{
    host::FileError error;
    // Runs without the layer's lock; the host file is read or written at the transfer's own
    // position.
    long n = transfer.isWrite ? hostFile.WriteAt(transfer.buffer, transfer.count, transfer.position, &error)
                              : hostFile.ReadAt(transfer.buffer, transfer.count, transfer.position, &error);
    if (n < 0) {
        Qin_Log(QIN_LOG_ERROR,
                transfer.isWrite ? "Error in overlapped pwrite()! ( %s )" : "Error in overlapped pread()! ( %s )",
                host::FileErrorName(error));
        *status = ERROR_INVALID_PARAMETER;
        return 0;
    }
    *status = n == 0 ? ERROR_HANDLE_EOF : ERROR_SUCCESS;
    return DWORD(n);
}

} // namespace

host::File Qin_Int_OpenHostFile(const ZafsHostPath& path, DWORD access, DWORD disposition, DWORD flags)
{
    // The check relies on the creation dispositions forming one contiguous range, from CREATE_NEW
    // to TRUNCATE_EXISTING.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        Qin_Log(QIN_LOG_WARNING, "    Warning: unknown dwCreationDisposition flag: %u", disposition);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return host::File();
    }
    host::ObjectStatus status;
    host::FileError statError = ZAFS_Int_StatHostObject(path, &status);
    bool exists = statError == host::FileError::None;
    // Only a missing object lets the open go on; any other stat failure becomes the last error.
    if (!exists && statError != host::FileError::NotFound) {
        Qin_SetLastError(FileObjects_WindowsError(statError));
        return host::File();
    }
    if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
        Qin_Log(QIN_LOG_DEBUG, "Failed to open object '%s' with OPEN_EXISTING. Object doesn't exist.", path.Text());
        Qin_SetLastError(ERROR_FILE_NOT_FOUND);
        return host::File();
    }
    unsigned openFlags = OpenFlagsFor(access, disposition);
    if (exists && status.type == host::ObjectType::Folder) {
        // A folder opens only with backup semantics, without CREATE_NEW and without write access.
        // The last error follows the disposition: exists for CREATE_NEW, not found for
        // OPEN_EXISTING, access denied otherwise.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_NEW || (openFlags & host::kOpenWrite)) {
            Qin_Log(QIN_LOG_DEBUG,
                    "Failed to open object '%s'. Object is a folder and FILE_FLAG_BACKUP_SEMANTICS isn't present.",
                    path.Text());
            Qin_SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS
                             : disposition == OPEN_EXISTING ? ERROR_FILE_NOT_FOUND
                                                            : ERROR_ACCESS_DENIED);
            return host::File();
        }
        // A folder is opened with the folder flag alone, with no read or create flags.
        openFlags = host::kOpenFolder;
    }
    host::FileError error;
    host::File file = ZAFS_Int_OpenHostObject(path, openFlags, &error);
    if (!file.IsOpen()) {
        Qin_Log(QIN_LOG_DEBUG, "Host open of '%s' failed: %s", path.Text(), host::FileErrorName(error));
        // A name that the stat found but the open did not gets path-not-found rather than
        // file-not-found.
        Qin_SetLastError(error == host::FileError::NotFound && exists ? ERROR_PATH_NOT_FOUND
                                                                      : FileObjects_WindowsError(error));
    }
    return file;
}

bool ZAFS_OpenFileOnDisk(const ZafsHostPath& path, ZafsFile& file, uint32_t status, const char* addressedPath)
{
    host::File opened;
    host::FileError error = host::FileError::None;
    // The open uses the file's existing access mask, and anything but a file is refused.
    if (OpenHostObjectFor(path, file.access, &opened, &error) != HostObject::File) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_OpenFileOnDisk() error - can't open disk file: %s (%s)", path.Text(),
                host::FileErrorName(error));
        // A folder or other object found without an error gives access denied.
        Qin_SetLastError(error == host::FileError::None ? ERROR_ACCESS_DENIED : FileObjects_WindowsError(error));
        return false;
    }
    // On success the file takes the addressed path and the new host file; on failure it keeps its
    // old ones.
    file.path = addressedPath;
    file.SetDisk(std::make_shared<const host::File>(std::move(opened)), status);
    return true;
}

// The places are tried in order: the redirected copy, then the deletion mark, then the read path
// on disk, then the archive. A place that is Missing passes on to the next; a failure ends the
// search with a null handle.
HANDLE ZAFS_Int_Open(const char* path, int overlapped, DWORD access, bool* isFolder)
{
    *isFolder = false;
    if (!path || !*path)
        return nullptr;
    Lock lock(ZAFSMutex);
    if (!gZafs.mounted)
        return nullptr;
    char absolute[kZafsPathSize];
    if (ZAFS_GetAbsolutePath(path, absolute) <= 0) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - couldn't get absolute path for path: %s", path);
        return nullptr;
    }
    // Executables are only ever read from the archive.
    bool executable = ZAFS_IsExecutablePath(path);
    bool redirected = false;
    HANDLE result = nullptr;
    if (!executable) {
        ZafsHostPath copy;
        if (ZAFS_Int_RedirectedPath(absolute, &copy)) {
            redirected = true;
            DiskResult found = OpenOnDisk(copy, absolute, overlapped, access, true, true, &result, isFolder);
            if (found != DiskResult::Missing)
                return result;
        }
    }
    char inArchive[kZafsPathSize];
    bool insideArchive = ZAFS_PathToPathInArchive(absolute, inArchive) > 0;
    // The mark is checked only after the redirected copy, so a copy that exists still opens, while
    // a loose file or archive element under the mark does not.
    if (insideArchive && ZAFSDB_ObjectIsDeleted(inArchive))
        return nullptr;
    if (!executable) {
        ZafsHostPath disk;
        if (ZAFS_Int_ReadPath(absolute, &disk)) {
            // The earlier redirected flag is passed on, so a file of the archive's folder that has
            // a redirection place but no copy yet opens read-only.
            DiskResult found = OpenOnDisk(disk, absolute, overlapped, access, false, redirected, &result, isFolder);
            if (found != DiskResult::Missing)
                return result;
        }
    }
    return insideArchive ? OpenArchiveElement(inArchive, overlapped, access, isFolder) : nullptr;
}

HANDLE ZAFS_Open(const char* path, int overlapped, DWORD access)
{
    bool isFolder = false;
    return ZAFS_Int_Open(path, overlapped, access, &isFolder);
}

HANDLE ZAFS_OpenNullDevice(DWORD access, DWORD flags)
{
    host::FileError error;
    host::File device = host::File::OpenNullDevice((access & kFileWriteDataAccess) != 0, &error);
    if (!device.IsOpen()) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return nullptr;
    }
    ZafsFile* file = ZAFS_Int_NewFile("ZAFS_Open() error - too many open handles!");
    if (!file)
        return nullptr;
    Lock lock(ZAFSMutex);
    file->access = access;
    file->overlapped = (flags & FILE_FLAG_OVERLAPPED) != 0;
    file->nullDevice = true;
    // The null device gets the redirected disk status, so reads and seeks go to the host device.
    // The nullDevice flag keeps it out of deletes, moves and reopening onto copies.
    file->SetDisk(std::make_shared<const host::File>(std::move(device)), ZAFS_STATUS_HANDLE_DISK_FILE_REDIR);
    return Handle_Create(file);
}

BOOL ZAFS_Close(HANDLE handle)
{
    // A null handle counts as closed; a handle that is not a file object fails.
    if (!handle)
        return TRUE_;
    if (!ZAFS_Int_LookUp(handle, "ZAFS_Close"))
        return FALSE_;
    return Handle_Close(handle) ? TRUE_ : FALSE_;
}

BOOL ZAFS_IsFolder(HANDLE handle)
{
    // The lock guards the status while it is read; an unknown handle gives FALSE.
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_IsFolder");
    Lock lock(ZAFSMutex);
    return file && file->IsFolder();
}

BOOL ZAFS_IsFile(HANDLE handle)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_IsFile");
    Lock lock(ZAFSMutex);
    return file && (file->IsArchivedFile() || file->IsDiskFile());
}

BOOL ZAFS_IsArchivedFileEl(HANDLE handle)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_IsArchivedFile");
    Lock lock(ZAFSMutex);
    return file && file->IsArchivedFile();
}

BOOL ZAFS_Read(HANDLE handle, DWORD count, void* buffer, OVERLAPPED* overlapped, DWORD* bytesRead)
{
    // Cleared first, so a failed lookup still reports 0 bytes read.
    if (bytesRead)
        *bytesRead = 0;
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_Read");
    return file ? file->Read(buffer, count, bytesRead, overlapped) : FALSE_;
}

ULONGLONG ZAFS_GetSize(HANDLE handle)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_GetSize");
    uint64_t size = 0;
    // A failure also gives 0, which cannot be told apart from an empty file.
    return file && file->Size(&size) ? size : 0;
}

// --- Reading and the position ----------------------------------------------------

BOOL ZafsFile::Read(void* buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* request)
{
    if (bytesRead)
        *bytesRead = 0;
    // The position guard is held for the whole read, so reads and seeks on one handle do not
    // interleave.
    std::lock_guard<host::LightMutex> positioned(positionGuard);
    // A synchronous read of a disk file needs nothing the layer's lock
    // guards.
    const host::File* onDisk = DiskToRead();
    // The fast path needs a disk file, no overlapped flag, a nonzero count and read access.
    // Everything else takes the layer's lock.
    if (onDisk && !overlapped && count != 0 && (access & kFileReadDataAccess))
        return ReadOnDisk(*this, *onDisk, buffer, count, bytesRead, request);
    Lock lock(ZAFSMutex);
    if (!(access & kFileReadDataAccess)) {
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    // A zero count succeeds once access is confirmed, without touching the file.
    if (count == 0)
        return TRUE_;
    switch (status) {
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE: return ReadArchivedFile(*this, lock, count, buffer, request, bytesRead);
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC:
        return QueueArchivedRead(*this, lock, count, buffer, request, bytesRead, nullptr);
    case ZAFS_STATUS_HANDLE_DISK_FILE:
    case ZAFS_STATUS_HANDLE_DISK_FILE_REDIR: break;
    default: Qin_SetLastError(ERROR_INVALID_FUNCTION); return FALSE_;
    }
    // The host file pointer is taken under the lock and used after it is released.
    const host::File* disk = hostFile.get();
    lock.unlock();
    if (overlapped) {
        if (!request) {
            Qin_Log(QIN_LOG_ERROR, "Trying to read from Overlapped file without supplying structure!! Docs say "
                                   "function may return wrong results.");
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE_;
        }
        // An overlapped disk read is queued at the OVERLAPPED's offset; the handle's position is
        // not moved.
        OverlappedTransfer transfer{false, buffer, count, OverlappedPosition(request)};
        return FileObjects_QueueOverlapped(*this, transfer, request, bytesRead, nullptr);
    }
    return ReadOnDisk(*this, *disk, buffer, count, bytesRead, request);
}

BOOL ZafsFile::ReadEx(void* buffer, DWORD count, OVERLAPPED* request, LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    Lock lock(ZAFSMutex);
    if (!(access & kFileReadDataAccess)) {
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    bool diskFile = IsDiskFile();
    // ReadFileEx needs the OVERLAPPED, the routine, and either an asynchronous archive file or an
    // overlapped disk file.
    if (!request || !routine || (status != ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC && !(diskFile && overlapped))) {
        if (diskFile)
            Qin_Log(QIN_LOG_WARNING, "%s needs an OVERLAPPED record, a routine and an overlapped file", "ReadFileEx");
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    if (count == 0)
        return TRUE_;
    if (status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC)
        return QueueArchivedRead(*this, lock, count, buffer, request, nullptr, routine);
    lock.unlock();
    OverlappedTransfer transfer{false, buffer, count, OverlappedPosition(request)};
    return FileObjects_QueueOverlapped(*this, transfer, request, nullptr, routine);
}

DWORD ZafsFile::Transfer(const OverlappedTransfer& transfer, DWORD* result)
{
    // Called on the I/O thread for each queued transfer; the lock is held only to pick the source.
    Lock lock(ZAFSMutex);
    if (IsDiskFile()) {
        const host::File* disk = hostFile.get();
        lock.unlock();
        return TransferOnDisk(*disk, transfer, result);
    }
    // Only an asynchronous archive file can be transferred from the archive, and only for reading.
    if (status != ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC || transfer.isWrite) {
        *result = ERROR_INVALID_HANDLE;
        return 0;
    }
    // Deciphered here, on the I/O thread, so that no completion ever hands
    // the game cipher text.
    zafs::Element archived = ZAFS_Int_Element(element);
    lock.unlock();
    uint64_t got = 0;
    bool whole = ZAFS_Int_ReadArchived(archived, transfer.position, transfer.buffer, transfer.count, &got);
    *result = !whole ? ERROR_READ_FAULT : got == 0 ? ERROR_HANDLE_EOF : ERROR_SUCCESS;
    return DWORD(got);
}

BOOL ZafsFile::CancelIo()
{
    Lock lock(ZAFSMutex);
    // Only asynchronous archive files and overlapped disk files can have queued transfers to
    // cancel.
    bool queued = status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC || (IsDiskFile() && overlapped);
    if (!queued && !IsArchivedFile() && !IsDiskFile()) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    lock.unlock();
    // Cancels the transfers of the calling thread only; other files simply succeed.
    if (queued)
        Synchronisation_CancelOverlappedIO(*this, Qin_Int_GetCurrentThreadHandle());
    return TRUE_;
}

bool ZafsFile::Seek(int64_t distance, DWORD method, uint64_t* newPosition)
{
    std::lock_guard<host::LightMutex> positioned(positionGuard);
    // A disk file's position is its own: only a move from the end asks the
    // host, as the file's size may change behind the handle.
    const host::File* disk = DiskToRead();
    int64_t end = 0;
    if (!disk) {
        Lock lock(ZAFSMutex);
        if (IsArchivedFile()) {
            end = int64_t(ZAFS_Int_Element(element).size);
        } else if (!IsDiskFile()) {
            Qin_SetLastError(ERROR_INVALID_FUNCTION);
            return false;
        } else {
            disk = hostFile.get();
        }
    }
    // Only a move from the end asks the host for the size.
    if (disk && method == FILE_END) {
        host::ObjectStatus now;
        if (host::FileError error = disk->Stat(&now); error != host::FileError::None)
            return Qin_Fail(false, FileObjects_WindowsError(error), QIN_LOG_ERROR,
                            "Error %s in SetFilePointer: the file's size is unknown", host::FileErrorName(error));
        end = int64_t(now.size);
    }
    // Any method other than FILE_CURRENT or FILE_END counts from the start.
    int64_t base = method == FILE_CURRENT ? int64_t(position) : method == FILE_END ? end : 0;
    // For example, a base near INT64_MAX with a positive distance would overflow, so the move is
    // refused before adding.
    if (distance > 0 && base > INT64_MAX - distance)
        return Qin_Fail(false, FileObjects_WindowsError(host::FileError::TooLarge), QIN_LOG_WARNING,
                        "SetFilePointer: a move beyond the largest position");
    int64_t target = base + distance;
    // For example, FILE_END on a 100-byte file with a distance of -150 gives -50, which is refused
    // and leaves the position unchanged.
    if (target < 0)
        return Qin_Fail(false, ERROR_NEGATIVE_SEEK, QIN_LOG_DEBUG, "SetFilePointer: a move before the start");
    position = uint64_t(target);
    *newPosition = position;
    CurrentThread_SetLastError(ERROR_SUCCESS);
    return true;
}

bool ZafsFile::Size(uint64_t* size)
{
    // An archived file's size comes from the directory entry; a disk file's size comes from a
    // fresh stat.
    const host::File* disk = DiskToRead();
    if (!disk) {
        Lock lock(ZAFSMutex);
        if (IsArchivedFile()) {
            *size = ZAFS_Int_Element(element).size;
            Qin_SetLastError(ERROR_SUCCESS);
            return true;
        }
        if (!IsDiskFile()) {
            Qin_SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        disk = hostFile.get();
    }
    host::ObjectStatus hostStatus;
    // Any stat failure is reported as an invalid handle.
    if (disk->Stat(&hostStatus) != host::FileError::None) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *size = hostStatus.size;
    CurrentThread_SetLastError(ERROR_SUCCESS);
    return true;
}
