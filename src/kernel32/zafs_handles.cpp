// Archive-layer handles: opening a path where it lives (redirected copy,
// disk, archive), reading with deciphering, position and queries.
#include "kernel32/zafs.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/AES_link.h"
#include "kernel32/fileObjects.h"
#include "kernel32/overlappedIO.h"
#include "kernel32/synchronisationPrimitives.h"
#include "kernel32/threads.h"
#include "kernel32/zafs_internal.h"
#include "kernel32/zafs_paths.h"
#include "kernel32/zafsdb.h"

#include <cerrno>
#include <cstring>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// The inverse of ZAFS_Int_Slot: slot n becomes handle n + kZafsHandleBase.
HANDLE HandleOfSlot(int slot)
{
    return reinterpret_cast<HANDLE>(uintptr_t(uint32_t(slot) + kZafsHandleBase));
}

// A handle that was opened with the right to read.
ZafsHandleRecord* LookUpReadable(HANDLE handle, const char* operation)
{
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, operation);
    // Any other lookup failure has already set ERROR_INVALID_HANDLE; this adds the access-right
    // check on top.
    if (record && !(record->access & kFileReadDataAccess)) {
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return record;
}

bool IsArchivedFile(uint32_t status)
{
    return status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE || status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC;
}

bool IsDiskFile(uint32_t status)
{
    return status == ZAFS_STATUS_HANDLE_DISK_FILE || status == ZAFS_STATUS_HANDLE_DISK_FILE_REDIR;
}

uint64_t OverlappedPosition(const OVERLAPPED* overlapped)
{
    // The 64-bit file position the caller put in the OVERLAPPED, high half first.
    return (uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset;
}

void LogStatError(int error, const char* what, const char* path)
{
    switch (error) {
    case ELOOP: Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - loop in %s: %s", what, path); break;
    case ENAMETOOLONG: Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - %s too long: %s", what, path); break;
    case EIO: Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - io error accessing %s: %s", what, path); break;
    case EACCES: Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - access to part of %s denied: %s", what, path); break;
    default:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - unhandled error in stat(): %d for %s: %s", error, what, path);
        break;
    }
}

// A disk object found at a checked path: a folder or file record, 0 when
// there is nothing (or the path names something else).
enum class DiskResult { Opened, Missing, Failed };

// Missing lets ZAFS_Open go on to the next place the path may live. Failed stops the search, and
// ZAFS_Open then returns the still-null result. A failed case correction counts as a missing
// object.
DiskResult OpenOnDisk(ZafsHostPath& hostPath, const char* absolute, bool overlapped, DWORD access, bool redirectedCopy,
                      bool redirected, HANDLE* result)
{
    host::ObjectStatus status;
    int error = hostPath.CorrectCase() ? ZAFS_Int_StatHostObject(hostPath, &status) : ENOENT;
    if (error == ENOENT || error == ENOTDIR)
        return DiskResult::Missing;
    const char* what = redirectedCopy ? "redirected path" : "path";
    if (error) {
        LogStatError(error, what, hostPath.Text());
        return DiskResult::Failed;
    }
    // A folder record holds no host handle, only its path and status.
    if (status.type == host::ObjectType::Folder) {
        int slot = ZAFS_Int_TakeSlot("ZAFS_Open() error - too many open handles!");
        if (slot < 0)
            return DiskResult::Failed;
        if (overlapped)
            Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() warning - trying to open disk folder with asynchronous access!");
        ZafsHandleRecord& record = ZAFSOpenHandles[slot];
        record.path = absolute;
        record.access = access;
        record.status = redirectedCopy ? ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR : ZAFS_STATUS_HANDLE_DISK_FOLDER;
        *result = HandleOfSlot(slot);
        return DiskResult::Opened;
    }
    if (status.type != host::ObjectType::File) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() error - element at %s is neither a file nor a folder: %s", what,
                hostPath.Text());
        return DiskResult::Failed;
    }
    int slot = ZAFS_Int_TakeSlot("ZAFS_Open() error - too many open handles!");
    if (slot < 0)
        return DiskResult::Failed;
    // A file of the archive's folder whose copy does not exist yet is read
    // in place; the first write makes the copy.
    bool readOnly = !redirectedCopy && redirected;
    if (!ZAFS_OpenFileOnDisk(hostPath, uint32_t(slot), overlapped, readOnly ? FILE_GENERIC_READ : access,
                             readOnly ? ZAFS_STATUS_HANDLE_DISK_FILE : ZAFS_STATUS_HANDLE_DISK_FILE_REDIR, absolute))
        return DiskResult::Failed;
    // The record keeps the requested access even when the host file itself was opened read-only.
    ZAFSOpenHandles[slot].access = access;
    *result = HandleOfSlot(slot);
    return DiskResult::Opened;
}

HANDLE OpenArchiveElement(const char* pathInArchive, bool overlapped, DWORD access)
{
    // Paths the index does not hold yield null here, as in any other failure.
    int64_t found = ZAFS_FindInVirtualFilesystem(pathInArchive);
    if (found < 0)
        return nullptr;
    zafs::Element element = ZAFS_Int_Element(uint32_t(found));
    const char* full = "ZAFS_OpenFileFromArchive() error - too many open handles!";
    if (element.type == zafs::kFolder) {
        if (overlapped)
            Qin_Log(QIN_LOG_ERROR, "ZAFS_Open() warning - trying to open archive folder with asynchronous access!");
        full = "ZAFS_OpenFolderFromArchive() error - too many open handles!";
    } else if (overlapped) {
        full = "ZAFS_OpenFileFromArchiveOverlapped() error - too many open handles!";
    }
    // The log text names the kind of open that ran out of slots.
    int slot = ZAFS_Int_TakeSlot(full);
    if (slot < 0)
        return nullptr;
    ZafsHandleRecord& record = ZAFSOpenHandles[slot];
    uint32_t status = element.type == zafs::kFolder ? ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER
                      : overlapped                  ? ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC
                                                    : ZAFS_STATUS_HANDLE_ARCHIVE_FILE;
    if (status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC) {
        // Its own pack handle, so that CancelIo and waits concern it alone.
        std::string pack = zafs::PackPath(gZafs.folder + "/" + gZafs.fileName, element.pack);
        ZafsHostPath packPath;
        HANDLE async = ZAFS_Int_ReadPath(pack.c_str(), &packPath)
                           ? Qin_Int_CreateHostFile(packPath, FILE_GENERIC_READ, OPEN_EXISTING,
                                                    FILE_FLAG_OVERLAPPED | FILE_FLAG_RANDOM_ACCESS)
                           : nullptr;
        // The slot was never claimed, because its status is still free, so returning here leaks
        // nothing.
        if (!async) {
            Qin_Log(QIN_LOG_ERROR, "ZAFS_OpenFileFromArchiveOverlapped() error - can't open archive file: %s",
                    pack.c_str());
            return nullptr;
        }
        record.asyncPack = async;
    }
    record.path = ZAFS_Int_ElementPath(uint32_t(found));
    record.element = uint32_t(found);
    record.position = 0;
    record.access = access;
    record.status = status;
    return HandleOfSlot(slot);
}

// Runs on a completed overlapped read. Only size and dataOffset are filled in, which are the only
// element fields ZAFS_ArchiveReadDecrypt uses.
bool DecryptFixup(const OverlappedReadFixup& fixup, void* buffer, DWORD bytes)
{
    zafs::Element file;
    file.size = fixup.FileSize;
    file.dataOffset = fixup.DataOffset;
    return ZAFS_ArchiveReadDecrypt(fixup.Descriptor, file, fixup.Interval, fixup.Start, static_cast<uint8_t*>(buffer),
                                   bytes);
}

void FinishSynchronousOverlapped(OVERLAPPED* overlapped, DWORD status, DWORD bytes)
{
    if (!overlapped)
        return;
    // Fills the OVERLAPPED as Windows does for a finished request, with Internal holding the
    // status and InternalHigh the byte count. It then signals the event so that waiters wake.
    overlapped->InternalHigh = bytes;
    overlapped->Internal = status;
    if (overlapped->hEvent)
        Synchronisation_SetEvent(overlapped->hEvent);
}

// A synchronous read of an archived file; runs without the lock.
BOOL ReadArchivedFile(ZafsHandleRecord& record, Lock& lock, DWORD count, void* buffer, OVERLAPPED* overlapped,
                      DWORD* bytesRead)
{
    zafs::Element element = ZAFS_Int_Element(record.element);
    uint64_t start = overlapped ? OverlappedPosition(overlapped) : record.position;
    // A read at or past the end succeeds with 0 bytes, like a Windows read at end of file.
    if (start >= element.size) {
        FinishSynchronousOverlapped(overlapped, ERROR_SUCCESS, 0);
        return TRUE_;
    }
    uint64_t wanted = std::min<uint64_t>(count, element.size - start);
    // Everything the read needs is copied before unlocking, because another thread may close or
    // reuse the record while the pack is being read.
    int descriptor = gZafs.packDescriptors[element.pack];
    uint32_t interval = gZafs.header.interval;
    uint32_t elementOffset = record.element;
    lock.unlock();
    int error = 0;
    long got = host::ReadDescriptorAt(descriptor, buffer, size_t(wanted), element.dataOffset + start, &error);
    bool complete = got == long(wanted);
    if (got < 0)
        got = 0;
    // Only the bytes that arrived are deciphered and reported.
    bool deciphered = ZAFS_ArchiveReadDecrypt(descriptor, element, interval, start, static_cast<uint8_t*>(buffer),
                                              uint64_t(got));
    lock.lock();
    // The position advances only if the slot still holds a synchronous archive file of the same
    // element; a record closed in the meantime is left alone. An OVERLAPPED read also moves the
    // position.
    if (record.status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE && record.element == elementOffset)
        record.position = start + uint64_t(got);
    if (bytesRead)
        *bytesRead = DWORD(got);
    if (!complete || !deciphered) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_Read() error - %ld of %llu bytes of '%s' could be read from the pack (errno %d)",
                got, static_cast<unsigned long long>(wanted), record.path.c_str(), error);
        FinishSynchronousOverlapped(overlapped, ERROR_READ_FAULT, DWORD(got));
        Qin_SetLastError(ERROR_READ_FAULT);
        return FALSE_;
    }
    FinishSynchronousOverlapped(overlapped, ERROR_SUCCESS, DWORD(got));
    return TRUE_;
}

// An overlapped read of an archived file, with or without a routine.
BOOL QueueArchivedRead(ZafsHandleRecord& record, DWORD count, void* buffer, OVERLAPPED* overlapped,
                       DWORD* bytesRead, LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    if (!overlapped) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    zafs::Element element = ZAFS_Int_Element(record.element);
    uint64_t start = OverlappedPosition(overlapped);
    // The length is clipped to the file's size; a start at or past the end gives 0.
    uint64_t wanted = start >= element.size ? 0 : std::min<uint64_t>(count, element.size - start);
    if (wanted == 0) {
        // Completes the OVERLAPPED at once with ERROR_HANDLE_EOF instead of queuing an empty read.
        Qin_Int_FinishOverlappedAtOnce(record.asyncPack, overlapped, ERROR_HANDLE_EOF);
        if (routine) {
            // No completion routine will come: say so now.
            Qin_SetLastError(ERROR_HANDLE_EOF);
            return FALSE_;
        }
        return TRUE_;
    }
    // Carries what DecryptFixup needs to decipher the bytes once the queued read completes: the
    // private pack descriptor, the file's data offset and size, the interval and the start
    // position.
    OverlappedReadFixup fixup{DecryptFixup, HandleToFileDesc(record.asyncPack), element.dataOffset, element.size,
                              gZafs.header.interval, start};
    return Qin_Int_QueueOverlappedRead(record.asyncPack, buffer, DWORD(wanted), bytesRead, overlapped,
                                       element.dataOffset + start, routine, &fixup);
}

} // namespace

bool ZAFS_OpenFileOnDisk(const ZafsHostPath& path, uint32_t slot, bool overlapped, DWORD access, uint32_t status,
                         const char* addressedPath)
{
    // Random-access is always requested; overlapped is added for asynchronous opens.
    DWORD flags = overlapped ? (FILE_FLAG_OVERLAPPED | FILE_FLAG_RANDOM_ACCESS) : FILE_FLAG_RANDOM_ACCESS;
    HANDLE file = Qin_Int_CreateHostFile(path, access, OPEN_EXISTING, flags);
    if (!file) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_OpenFileOnDisk() error - can't open disk file: %s", path.Text());
        return false;
    }
    ZafsHandleRecord& record = ZAFSOpenHandles[slot];
    record.file = file;
    record.path = addressedPath;
    record.position = 0;
    record.access = access;
    record.status = status;
    return true;
}

HANDLE ZAFS_Open(const char* path, int overlapped, DWORD access)
{
    if (!path || !*path)
        return nullptr;
    // Held for the whole open, across the slot search and the record setup, so the slot found
    // stays free until claimed.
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
        // A redirected copy is looked for first, and it is found even when the database marks the
        // archive object as deleted.
        if (ZAFS_Int_RedirectedPath(absolute, &copy)) {
            redirected = true;
            DiskResult found = OpenOnDisk(copy, absolute, overlapped, access, true, true, &result);
            if (found != DiskResult::Missing)
                return result;
        }
    }
    char inArchive[kZafsPathSize];
    bool insideArchive = ZAFS_PathToPathInArchive(absolute, inArchive) > 0;
    // A deleted object hides both the file at its real disk path and the archived one.
    if (insideArchive && ZAFSDB_ObjectIsDeleted(inArchive))
        return nullptr;
    if (!executable) {
        ZafsHostPath disk;
        if (ZAFS_Int_ReadPath(absolute, &disk)) {
            // `redirected` tells OpenOnDisk that a copy location exists but holds nothing yet,
            // which makes the file read-only here.
            DiskResult found = OpenOnDisk(disk, absolute, overlapped, access, false, redirected, &result);
            if (found != DiskResult::Missing)
                return result;
        }
    }
    return insideArchive ? OpenArchiveElement(inArchive, overlapped, access) : nullptr;
}

BOOL ZAFS_Close(HANDLE handle)
{
    // Closing a null handle is a successful no-op, which callers such as ZAFS_SetCurrentDirectory
    // rely on after a failed open.
    if (!handle)
        return TRUE_;
    Lock lock(ZAFSMutex);
    int slot = ZAFS_Int_Slot(handle);
    if (slot < 0 || ZAFSOpenHandles[slot].status == ZAFS_STATUS_FREE) {
        Qin_Log(QIN_LOG_ERROR, "Invalid handle given to ZAFS_Close()!!");
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    // FALSE only when the slot was in an unknown state; it is freed either way.
    return ZAFS_ReleaseHandle(uint32_t(slot)) ? TRUE_ : FALSE_;
}

bool ZAFS_IsUsedZAFSHandle(HANDLE value)
{
    // Reads the table without the lock; a slot in range whose status is not free counts as in use.
    int slot = ZAFS_Int_Slot(value);
    return slot >= 0 && ZAFSOpenHandles[slot].status != ZAFS_STATUS_FREE;
}

BOOL ZAFS_IsFolder(HANDLE handle)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_IsFolder");
    uint32_t status = record ? uint32_t(record->status) : 0;
    return status == ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER || status == ZAFS_STATUS_HANDLE_DISK_FOLDER ||
           status == ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR;
}

BOOL ZAFS_IsFile(HANDLE handle)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_IsFile");
    return record && (IsArchivedFile(record->status) || IsDiskFile(record->status));
}

BOOL ZAFS_IsArchivedFileEl(HANDLE handle)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_IsArchivedFile");
    return record && IsArchivedFile(record->status);
}

BOOL ZAFS_Read(HANDLE handle, DWORD count, void* buffer, OVERLAPPED* overlapped, DWORD* bytesRead)
{
    // Zeroed first, so every failure path reports 0 bytes.
    if (bytesRead)
        *bytesRead = 0;
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = LookUpReadable(handle, "ZAFS_Read");
    if (!record)
        return FALSE_;
    switch (record->status) {
    // ReadArchivedFile unlocks while the pack is read; `lock` is passed so it can relock
    // afterwards.
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE: return ReadArchivedFile(*record, lock, count, buffer, overlapped, bytesRead);
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC:
        return QueueArchivedRead(*record, count, buffer, overlapped, bytesRead, nullptr);
    case ZAFS_STATUS_HANDLE_DISK_FILE:
    case ZAFS_STATUS_HANDLE_DISK_FILE_REDIR: {
        HANDLE file = record->file;
        // Disk reads go straight to the host file without the lock, so a slow read blocks no other
        // handle.
        lock.unlock();
        return Qin_Int_ReadFile(file, buffer, count, bytesRead, overlapped);
    }
    default: Qin_SetLastError(ERROR_INVALID_FUNCTION); return FALSE_;
    }
}

BOOL ZAFS_ReadEx(HANDLE handle, DWORD count, void* buffer, OVERLAPPED* overlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = LookUpReadable(handle, "ZAFS_ReadEx");
    if (!record)
        return FALSE_;
    switch (record->status) {
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC:
        // A completion routine is required here; a synchronous archive file has no ReadEx path and
        // falls to the default case.
        if (!routine) {
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE_;
        }
        return QueueArchivedRead(*record, count, buffer, overlapped, nullptr, routine);
    case ZAFS_STATUS_HANDLE_DISK_FILE:
    case ZAFS_STATUS_HANDLE_DISK_FILE_REDIR: return Qin_Int_ReadFileEx(record->file, buffer, count, overlapped, routine);
    default: Qin_SetLastError(ERROR_INVALID_PARAMETER); return FALSE_;
    }
}

BOOL ZAFS_GetOverlappedResult(HANDLE handle, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_FixOverlappedResult");
    if (!record)
        return FALSE_;
    HANDLE file;
    switch (record->status) {
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC: file = record->asyncPack; break;
    case ZAFS_STATUS_HANDLE_DISK_FILE:
    case ZAFS_STATUS_HANDLE_DISK_FILE_REDIR: file = record->file; break;
    // A synchronous read has finished its OVERLAPPED already.
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE: file = nullptr; break;
    default:
        Qin_Log(QIN_LOG_ERROR, "GetOverlappedResult() called on something unexpected!!!");
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    // Never wait holding the layer's lock.
    lock.unlock();
    return Qin_Int_GetOverlappedResult(file, overlapped, bytes, wait);
}

BOOL ZAFS_CancelIo(HANDLE handle)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_CancelIo");
    if (!record)
        return FALSE_;
    switch (record->status) {
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC: return Qin_Int_CancelIo(record->asyncPack);
    case ZAFS_STATUS_HANDLE_DISK_FILE:
    case ZAFS_STATUS_HANDLE_DISK_FILE_REDIR: return Qin_Int_CancelIo(record->file);
    // A synchronous archive read has nothing pending, so cancelling succeeds without doing
    // anything.
    case ZAFS_STATUS_HANDLE_ARCHIVE_FILE: return TRUE_;
    default: Qin_SetLastError(ERROR_INVALID_HANDLE); return FALSE_;
    }
}

int ZAFS_Seek(HANDLE handle, LONG distanceLow, LONG distanceHigh, DWORD method)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_Seek");
    if (!record)
        return -1;
    uint32_t status = record->status;
    if (IsDiskFile(status)) {
        LONG high = distanceHigh;
        DWORD low = Qin_Int_SetFilePointer(record->file, distanceLow, &high, method);
        // A low word equal to INVALID_SET_FILE_POINTER can be a valid position, so the last error
        // decides whether it failed.
        if (low == INVALID_SET_FILE_POINTER && Qin_GetLastError() != ERROR_SUCCESS) {
            Qin_Log(QIN_LOG_ERROR, "ZAFS_Seek() - SetFilePointer failed on handle %d", ZAFS_Int_Slot(handle));
            return -1;
        }
        // The recorded position follows the host file's new position.
        record->position = (uint64_t(uint32_t(high)) << 32) | low;
        return 0;
    }
    if (!IsArchivedFile(status)) {
        Qin_SetLastError(ERROR_INVALID_FUNCTION);
        return -1;
    }
    // Both halves form one signed 64-bit distance: high 0xFFFFFFFF with low 0xFFFFFFF6 gives -10,
    // so FILE_END on a 100-byte file lands at 90.
    int64_t distance = int64_t((uint64_t(uint32_t(distanceHigh)) << 32) | uint32_t(distanceLow));
    // Any method other than FILE_CURRENT or FILE_END is measured from 0, like FILE_BEGIN.
    int64_t base = method == FILE_CURRENT ? int64_t(record->position)
                   : method == FILE_END   ? int64_t(ZAFS_Int_Element(record->element).size)
                                          : 0;
    int64_t target = base + distance;
    if (target < 0) {
        Qin_SetLastError(ERROR_NEGATIVE_SEEK);
        return -1;
    }
    // A target past the end is allowed; reads there return 0 bytes. The function returns 0 on
    // success, not the new position.
    record->position = uint64_t(target);
    return 0;
}

int64_t ZAFS_Tell(HANDLE handle)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_Tell");
    if (!record)
        return -1;
    // A synchronous disk file's position moves with its reads, so it is asked of the host
    // descriptor. Overlapped disk files and archived files report the recorded position.
    if (IsDiskFile(record->status) && !Qin_Int_IsOverlappedFile(record->file)) {
        int error = 0;
        return host::SeekDescriptor(HandleToFileDesc(record->file), 0, host::kSeekCurrent, &error);
    }
    // Folders have no position and give -1.
    return IsArchivedFile(record->status) || IsDiskFile(record->status) ? int64_t(record->position) : -1;
}

ULONGLONG ZAFS_GetSize(HANDLE handle)
{
    Lock lock(ZAFSMutex);
    ZafsHandleRecord* record = ZAFS_Int_LookUp(handle, "ZAFS_GetSize");
    if (!record)
        return 0;
    // Folders and failed lookups report size 0, the same as an empty file.
    if (IsArchivedFile(record->status))
        return ZAFS_Int_Element(record->element).size;
    host::ObjectStatus status;
    if (IsDiskFile(record->status) && Qin_Int_GetFileStatus(record->file, &status))
        return status.size;
    return 0;
}
