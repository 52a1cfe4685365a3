// Changes under a read-only archive: writes and new objects go to the
// redirected place (or the game data folder), an archived file is copied
// there on its first change, and attributes of archived objects live in
// the overlay database.
#include "kernel32/files/zafs.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/caseInsensitivePath.h"
#include "kernel32/files/zafsdb.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/threads.h"

#include <cstring>
#include <vector>

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

constexpr size_t kCopyBufferSize = 0x100000;

std::string ParentOf(const std::string& absolute)
{
    size_t slash = absolute.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : absolute.substr(0, slash);
}

// Where a path's bytes go when written: its redirected place, or the path
// itself in the game data folder; false for every other place.
bool WritablePlace(const char* absolute, ZafsHostPath* out, bool* redirected)
{
    *redirected = ZAFS_Int_RedirectedPath(absolute, out);
    if (!*redirected && !ZAFS_Int_WritePath(absolute, out))
        return false;
    out->CorrectCase();
    return true;
}

bool HostObjectExists(const ZafsHostPath& path, bool* isFolder)
{
    host::ObjectStatus status;
    if (ZAFS_Int_StatHostObject(path, &status) != host::FileError::None)
        return false;
    if (isFolder)
        *isFolder = status.type == host::ObjectType::Folder;
    return true;
}

// Whether anything is at the path: its redirected copy, the disk or the
// archive (unless marked deleted).
bool ObjectExists(const char* absolute, bool* isFolder)
{
    ZafsHostPath path;
    if (ZAFS_Int_RedirectedPath(absolute, &path) && path.CorrectCase() && HostObjectExists(path, isFolder))
        return true;
    char inArchive[kZafsPathSize];
    bool insideArchive = ZAFS_PathToPathInArchive(absolute, inArchive) > 0;
    if (insideArchive && ZAFSDB_ObjectIsDeleted(inArchive))
        return false;
    if (ZAFS_Int_ReadPath(absolute, &path) && path.CorrectCase() && HostObjectExists(path, isFolder))
        return true;
    if (!insideArchive)
        return false;
    int64_t element = ZAFS_FindInVirtualFilesystem(inArchive);
    if (element >= 0 && isFolder)
        *isFolder = ZAFS_Int_Element(uint32_t(element)).type == zafs::kFolder;
    return element >= 0;
}

// Makes the writable place of a folder that exists (in the archive, on
// disk or there already) exist, with its parents.
bool MakeSureFolderExistsOnDisk(const std::string& absolute)
{
    ZafsHostPath target;
    bool redirected = false;
    if (!WritablePlace(absolute.c_str(), &target, &redirected))
        return false;
    bool isFolder = false;
    if (HostObjectExists(target, &isFolder))
        return isFolder;
    if (!redirected || !ObjectExists(absolute.c_str(), &isFolder) || !isFolder)
        return false;
    if (absolute != "/" && !MakeSureFolderExistsOnDisk(ParentOf(absolute)))
        return false;
    WritablePlace(absolute.c_str(), &target, &redirected);
    host::FileError error = host::CreateFolderBeneath(target.Root().c_str(), target.Rest());
    if (error != host::FileError::None && error != host::FileError::Exists) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_MakeSureFolderExistsOnDisk() error - mkdir() failed with %s. Path: %s",
                host::FileErrorName(error), target.Text());
        return false;
    }
    ZAFS_MadeChangesAtPath(target.Text());
    return true;
}

// Steps shared by file and folder creation: the absolute path, nothing
// there yet, the parent's writable place, and the new object's place.
bool PrepareCreation(const char* path, const char* operation, char* absolute, ZafsHostPath* target)
{
    if (ZAFS_IsExecutablePath(path)) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_CreateFile() error - creation of executables is not permitted: %s", path);
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (ZAFS_GetAbsolutePath(path, absolute) <= 0) {
        Qin_Log(QIN_LOG_ERROR, "%s() error - couldn't get absolute path for path: %s", operation, path);
        Qin_SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (ObjectExists(absolute, nullptr)) {
        Qin_SetLastError(ERROR_FILE_EXISTS);
        return false;
    }
    bool redirected = false;
    if (!MakeSureFolderExistsOnDisk(ParentOf(absolute)) || !WritablePlace(absolute, target, &redirected)) {
        Qin_SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    return true;
}

// A new object where a deleted one was: the deletion mark goes.
void ForgetDeletion(const char* absolute)
{
    char inArchive[kZafsPathSize];
    if (ZAFS_PathToPathInArchive(absolute, inArchive) <= 0 || !ZAFSDB_ObjectIsDeleted(inArchive))
        return;
    if (ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 0))
        ZAFSDB_InvalidateDataAndReleaseObject(record);
}

DWORD AttributesOfStatus(const host::ObjectStatus& status)
{
    DWORD readOnly = status.ownerCanWrite ? 0 : FILE_ATTRIBUTE_READONLY;
    if (status.type == host::ObjectType::Folder)
        return FILE_ATTRIBUTE_DIRECTORY | readOnly;
    return readOnly ? readOnly : FILE_ATTRIBUTE_NORMAL;
}

// Copies an archived file's deciphered bytes into a new host file.
bool CopyArchivedFile(const zafs::Element& element, const host::File& target, const char* targetPath)
{
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(element.size, kCopyBufferSize)));
    for (uint64_t position = 0; position < element.size;) {
        size_t chunk = size_t(std::min<uint64_t>(kCopyBufferSize, element.size - position));
        uint64_t got = 0;
        if (!ZAFS_Int_ReadArchived(element, position, buffer.data(), chunk, &got) || got != chunk) {
            Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - failed to read from archive");
            return false;
        }
        host::FileError error;
        if (target.WriteAt(buffer.data(), chunk, position, &error) != long(chunk)) {
            Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - failed to write to disk file %s", targetPath);
            return false;
        }
        position += chunk;
    }
    return true;
}

} // namespace

bool ZAFS_ConvertToDiskFile(uint32_t elementOffset)
{
    zafs::Element element = ZAFS_Int_Element(elementOffset);
    if (element.type != zafs::kFile || zafs::IsExecutableName(element.name)) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - the file is executable");
        return false;
    }
    std::string inArchive = ZAFS_Int_ElementPath(elementOffset);
    std::string absolute = gZafs.folder + "/" + inArchive;
    if (ZAFSDB_ObjectIsDeleted(inArchive.c_str())) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - file is deleted");
        return false;
    }
    if (!MakeSureFolderExistsOnDisk(ParentOf(absolute))) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - parent folder could not be created on disk");
        return false;
    }
    ZafsHostPath target;
    bool redirected = false;
    if (!WritablePlace(absolute.c_str(), &target, &redirected))
        return false;
    host::File copy = Qin_Int_OpenHostFile(target, FILE_GENERIC_WRITE, CREATE_NEW, 0);
    if (!copy.IsOpen()) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() error - file could not be opened for writing");
        return false;
    }
    ZAFS_MadeChangesAtPath(target.Text());
    bool copied = CopyArchivedFile(element, copy, target.Text());
    copy.Close();
    if (!copied) {
        // A partial copy would be found first by every later open.
        host::RemoveFile(target.Text());
        ZAFS_MadeChangesAtPath(target.Text());
        return false;
    }
    // Every open file on the element moves to the copy, keeping its position.
    ZAFS_Int_ForEachOpenFile([&](ZafsFile& file) {
        if (!file.IsArchivedFile() || file.element != elementOffset)
            return;
        uint64_t position = file.position;
        if (!ZAFS_OpenFileOnDisk(target, file, file.status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC, file.access,
                                 ZAFS_STATUS_HANDLE_DISK_FILE_REDIR, absolute.c_str())) {
            Qin_Log(QIN_LOG_ERROR, "ZAFS_ConvertToDiskFile() - internal logic error! Failed to convert handle %s",
                    file.path.c_str());
            file.status = ZAFS_STATUS_FREE;
            return;
        }
        host::FileError error;
        file.hostFile->Seek(int64_t(position), host::kSeekBegin, &error);
        file.position = position;
    });
    return true;
}

namespace {

// Where a write to the file goes, made writable: an archived file becomes
// its redirected copy first. False (last error set) for folders, files
// opened without write access and read-only files of the archive's folder.
bool MakeWritable(ZafsFile& file, const char* operation)
{
    if ((!file.IsArchivedFile() && !file.IsDiskFile()) || !(file.access & kFileWriteDataAccess)) {
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (file.IsArchivedFile()) {
        if (!ZAFS_ConvertToDiskFile(file.element) || file.status != ZAFS_STATUS_HANDLE_DISK_FILE_REDIR) {
            Qin_SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    } else if (file.status == ZAFS_STATUS_HANDLE_DISK_FILE) {
        Qin_Log(QIN_LOG_ERROR, "%s() error - '%s' is a read-only file of the archive's folder", operation,
                file.path.c_str());
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// Where an overlapped write goes: Offset and OffsetHigh both 0xFFFFFFFF
// stand for the end of the file.
uint64_t WritePosition(const host::File& disk, const OVERLAPPED* overlapped)
{
    host::ObjectStatus status;
    if (overlapped->Offset == 0xFFFFFFFF && overlapped->OffsetHigh == 0xFFFFFFFF)
        return disk.Stat(&status) == host::FileError::None ? status.size : 0;
    return OverlappedPosition(overlapped);
}

} // namespace

BOOL ZafsFile::Write(const void* buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* request)
{
    if (bytesWritten)
        *bytesWritten = 0;
    Lock lock(ZAFSMutex);
    if (!MakeWritable(*this, "ZAFS_Write"))
        return FALSE_;
    if (count == 0)
        return TRUE_;
    std::shared_ptr<const host::File> disk = hostFile;
    lock.unlock();
    if (overlapped) {
        if (!request) {
            Qin_Log(QIN_LOG_ERROR, "Trying to write to Overlapped file without supplying structure!! Docs say "
                                   "function may return wrong results.");
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE_;
        }
        OverlappedTransfer transfer{true, const_cast<void*>(buffer), count, WritePosition(*disk, request)};
        return FileObjects_QueueOverlapped(*this, transfer, request, bytesWritten, nullptr);
    }
    host::FileError error;
    if (request) {
        bool toEnd = request->Offset == 0xFFFFFFFF && request->OffsetHigh == 0xFFFFFFFF;
        int64_t target = toEnd ? 0 : int64_t(OverlappedPosition(request));
        if (disk->Seek(target, toEnd ? host::kSeekEnd : host::kSeekBegin, &error) < 0) {
            Qin_SetLastError(FileObjects_WindowsError(error));
            return FALSE_;
        }
    }
    long n = disk->Write(buffer, count, &error);
    if (n < 0 || (n < long(count) && error != host::FileError::None)) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        if (bytesWritten)
            *bytesWritten = n < 0 ? 0 : DWORD(n);
        return FALSE_;
    }
    return FileObjects_FinishedNow(DWORD(n), bytesWritten, request);
}

BOOL ZafsFile::WriteEx(const void* buffer, DWORD count, OVERLAPPED* request, LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    Lock lock(ZAFSMutex);
    if (!MakeWritable(*this, "ZAFS_Write"))
        return FALSE_;
    if (!request || !routine || !overlapped) {
        Qin_Log(QIN_LOG_WARNING, "%s needs an OVERLAPPED record, a routine and an overlapped file", "WriteFileEx");
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    if (count == 0)
        return TRUE_;
    std::shared_ptr<const host::File> disk = hostFile;
    lock.unlock();
    OverlappedTransfer transfer{true, const_cast<void*>(buffer), count, WritePosition(*disk, request)};
    return FileObjects_QueueOverlapped(*this, transfer, request, nullptr, routine);
}

BOOL ZafsFile::SetEnd()
{
    uint64_t end = 0;
    if (!Seek(0, FILE_CURRENT, &end))
        return FALSE_;
    return ZAFS_SetSize(*this, end);
}

BOOL ZafsFile::Flush()
{
    Lock lock(ZAFSMutex);
    if (status != ZAFS_STATUS_HANDLE_DISK_FILE_REDIR || !(access & kFileWriteDataAccess))
        return TRUE_;
    std::shared_ptr<const host::File> disk = hostFile;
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
    if (file.IsArchivedFile()) {
        if (!ZAFS_ConvertToDiskFile(file.element) || file.status != ZAFS_STATUS_HANDLE_DISK_FILE_REDIR) {
            Qin_Log(QIN_LOG_ERROR, "ZAFS_SetSize() error - conversion to disk file failed for file '%s'",
                    file.path.c_str());
            Qin_SetLastError(ERROR_ACCESS_DENIED);
            return FALSE_;
        }
    } else if (file.status != ZAFS_STATUS_HANDLE_DISK_FILE_REDIR) {
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    host::FileError error = file.hostFile->Truncate(size);
    if (error == host::FileError::None)
        return TRUE_;
    // A file opened for reading may still be truncated by its opener
    // (CREATE_ALWAYS): through a writable descriptor of the same file.
    ZafsHostPath place;
    bool redirected = false;
    if (!WritablePlace(file.path.c_str(), &place, &redirected)) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return FALSE_;
    }
    host::File writable = Qin_Int_OpenHostFile(place, FILE_GENERIC_WRITE, OPEN_EXISTING, 0);
    if (!writable.IsOpen())
        return FALSE_;
    error = writable.Truncate(size);
    if (error != host::FileError::None) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return FALSE_;
    }
    return TRUE_;
}

BOOL ZAFS_SetSize(HANDLE handle, DWORD sizeLow, DWORD sizeHigh)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_SetSize");
    return file ? ZAFS_SetSize(*file, (uint64_t(sizeHigh) << 32) | sizeLow) : FALSE_;
}

HANDLE ZAFS_CreateFile(const char* path, int overlapped, DWORD access)
{
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    ZafsHostPath target;
    if (!gZafs.mounted || !PrepareCreation(path, "ZAFS_CreateFile", absolute, &target))
        return nullptr;
    host::File created = Qin_Int_OpenHostFile(target, FILE_GENERIC_WRITE, CREATE_NEW, 0);
    if (!created.IsOpen())
        return nullptr;
    created.Close();
    ZAFS_MadeChangesAtPath(target.Text());
    ForgetDeletion(absolute);
    HANDLE opened = ZAFS_Open(ZAFS_Int_WindowsView(absolute).c_str(), overlapped, access);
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
        error != host::FileError::None) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_CreateFolder() error - mkdir() failed with %s. Path: %s",
                host::FileErrorName(error), path);
        Qin_SetLastError(FileObjects_WindowsError(error));
        return nullptr;
    }
    ZAFS_MadeChangesAtPath(target.Text());
    ForgetDeletion(absolute);
    return ZAFS_Open(ZAFS_Int_WindowsView(absolute).c_str(), 0, FILE_GENERIC_READ);
}

bool ZAFS_FolderExists(const char* path)
{
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    bool isFolder = false;
    return gZafs.mounted && ZAFS_GetAbsolutePath(path, absolute) > 0 && ObjectExists(absolute, &isFolder) && isFolder;
}

DWORD ZAFS_GetFileAttributes(HANDLE handle)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_GetFileAttributes");
    if (!file)
        return 0;
    Lock lock(ZAFSMutex);
    ZafsFile* record = file.get();
    uint32_t status = record->status;
    if (status >= ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER && status <= ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC) {
        DWORD attributes = ZAFS_Int_Element(record->element).attributes;
        if (ZAFSDB_Record* overlay = ZAFSDB_GetObject(record->path.c_str(), 0)) {
            ZAFSDB_GetAttributes(overlay, &attributes);
            ZAFSDB_ReleaseObject(overlay);
        }
        return attributes;
    }
    host::ObjectStatus hostStatus;
    if (record->IsDiskFile() && record->hostFile->Stat(&hostStatus) == host::FileError::None)
        return AttributesOfStatus(hostStatus);
    ZafsHostPath path;
    bool found = status == ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR ? ZAFS_Int_RedirectedPath(record->path.c_str(), &path)
                                                                : ZAFS_Int_ReadPath(record->path.c_str(), &path);
    if (found && path.CorrectCase() && ZAFS_Int_StatHostObject(path, &hostStatus) == host::FileError::None)
        return AttributesOfStatus(hostStatus);
    return 0;
}

BOOL ZAFS_SetFileAttributes(HANDLE handle, DWORD attributes)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_SetFileAttributes");
    if (!file)
        return FALSE_;
    Lock lock(ZAFSMutex);
    ZafsFile* record = file.get();
    DWORD current = ZAFS_GetFileAttributes(handle);
    DWORD kept = current == FILE_ATTRIBUTE_NORMAL ? 0 : current;
    DWORD wanted = (attributes & kSettableFileAttributes) | (kept & ~kSettableFileAttributes);
    if (wanted == kept)
        return TRUE_;
    uint32_t status = record->status;
    if (status >= ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER && status <= ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC) {
        if (ZAFSDB_ObjectIsDeleted(record->path.c_str()))
            return FALSE_;
        ZAFSDB_Record* overlay = ZAFSDB_GetObject(record->path.c_str(), 1);
        if (!overlay)
            return FALSE_;
        ZAFSDB_AddAttributes(overlay, wanted);
        ZAFSDB_ReleaseObject(overlay);
        return TRUE_;
    }
    // The host keeps only the read-only bit of a file.
    if (status == ZAFS_STATUS_HANDLE_DISK_FILE_REDIR)
        return record->hostFile->SetReadOnly((wanted & FILE_ATTRIBUTE_READONLY) != 0) == host::FileError::None
                   ? TRUE_
                   : FALSE_;
    return TRUE_;
}

namespace {

// The writable place of a path holding a file now; false (last error set)
// otherwise.
bool WrittenFile(const char* path, char* absolute, ZafsHostPath* place)
{
    bool redirected = false;
    bool isFolder = false;
    if (ZAFS_GetAbsolutePath(path, absolute) <= 0 || !WritablePlace(absolute, place, &redirected) ||
        !HostObjectExists(*place, &isFolder) || isFolder) {
        Qin_SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

} // namespace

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
    if (!MakeSureFolderExistsOnDisk(ParentOf(absolute)) || !WritablePlace(absolute, &target, &redirected)) {
        Qin_SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE_;
    }
    if (!host::RenameObject(written.Text(), target.Text())) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ReplaceFile() error - rename failed. Path: %s", target.Text());
        Qin_SetLastError(ERROR_ACCESS_DENIED);
        return FALSE_;
    }
    ZAFS_MadeChangesAtPath(written.Text());
    ZAFS_MadeChangesAtPath(target.Text());
    ForgetDeletion(absolute);
    return TRUE_;
}

BOOL ZAFS_DiscardWrittenFile(const char* path)
{
    Lock lock(ZAFSMutex);
    char absolute[kZafsPathSize];
    ZafsHostPath written;
    if (!gZafs.mounted || !WrittenFile(path, absolute, &written))
        return FALSE_;
    bool removed = host::RemoveFile(written.Text());
    ZAFS_MadeChangesAtPath(written.Text());
    return removed ? TRUE_ : FALSE_;
}
