/*
 * Windows file handles on top of host descriptors. An open checks the path with the host, maps
 * disposition and access to host open flags, and registers a KernelFileObject in the shared handle
 * table. That object holds a magic value, the descriptor, the overlapped flag and the path. Every
 * other call finds the object by handle, checks both the handle type and the magic, and then acts
 * on its descriptor. Synchronous reads and writes go straight to the descriptor, seeking first to
 * the OVERLAPPED offset if a record is given. Overlapped files instead mark the record pending,
 * unsignal its event or the file, and queue a task; GetOverlappedResult waits on either one and
 * reads the result from the record.
 */
#include "kernel32/fileObjects.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/overlappedIO.h"
#include "kernel32/synchronisationPrimitives.h"
#include "kernel32/threads.h"
#include "kernel32/zafs_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

void DeleteFileHandle(DWORD_PTR userData)
{
    auto* object = reinterpret_cast<KernelFileObject*>(userData);
    // The handle table calls this when a file handle goes away. A null object or a wrong magic is
    // ignored, and the magic is cleared before the object is freed.
    if (!object || object->Magic != kKernelFileMagic)
        return;
    host::CloseDescriptor(object->Descriptor);
    object->Magic = 0;
    delete object;
}

HANDLE RegisterFileObject(int descriptor, DWORD flags, const char* path)
{
    static std::once_flag cleanUpRegistered;
    // The clean-up for file handles is registered once, when the first file object is made, before
    // any file handle exists.
    std::call_once(cleanUpRegistered, [] { Synchronisation_SetHandleTypeCleanUp(HandleFile, DeleteFileHandle, false); });
    // Only the FILE_FLAG_OVERLAPPED bit of the flags is kept; the path is cut to the size of the
    // Path array.
    auto* object = new KernelFileObject{kKernelFileMagic, descriptor, flags & FILE_FLAG_OVERLAPPED, {}};
    std::snprintf(object->Path, sizeof object->Path, "%s", path);
    return Synchronisation_CreateHandle(HandleFile, reinterpret_cast<DWORD_PTR>(object));
}

unsigned OpenFlagsFor(DWORD access, DWORD disposition)
{
    // Access that includes write-data opens for writing, otherwise for reading. Example:
    // CREATE_ALWAYS with read access gives create and truncate, and then write through the rule
    // below. OPEN_EXISTING adds no flags.
    unsigned flags = (access & kFileWriteDataAccess) ? host::kOpenWrite : host::kOpenRead;
    switch (disposition) {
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

// The object behind a type-1 handle; ERROR_INVALID_HANDLE otherwise.
KernelFileObject* LookUpFile(HANDLE file)
{
    DWORD_PTR userData = 0;
    Qin_HandleType type;
    // A handle of another type and a handle missing from the table both give ERROR_INVALID_HANDLE.
    if (!Synchronisation_GetUserDataFromHandle(file, &userData, &type) || type != HandleFile) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    auto* object = reinterpret_cast<KernelFileObject*>(userData);
    if (!object || object->Magic != kKernelFileMagic) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return object;
}

uint64_t OverlappedPosition(const OVERLAPPED* overlapped)
{
    // Example: OffsetHigh 1 and Offset 0x10 give position 0x100000010.
    return (uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset;
}

// Marks an overlapped request pending and clears what signals its end.
void StartOverlapped(HANDLE file, OVERLAPPED* overlapped)
{
    overlapped->Internal = STATUS_PENDING;
    overlapped->InternalHigh = 0;
    // When the record has no event, the file handle itself is what waiters wait on.
    if (overlapped->hEvent)
        Synchronisation_ResetEvent(overlapped->hEvent);
    else
        Synchronisation_SetFileUnsignaled(file);
}

// The answer of ReadFile or WriteFile once the request is queued.
BOOL PendingAnswer(const OVERLAPPED* overlapped, DWORD* bytes)
{
    DWORD status = static_cast<DWORD>(overlapped->Internal);
    // The queued task may already have finished by the time this runs. In that case the result is
    // its real status and byte count, and the call returns TRUE only for status 0. Otherwise it
    // returns FALSE with ERROR_IO_PENDING and a count of 0.
    if (status != STATUS_PENDING) {
        if (bytes)
            *bytes = static_cast<DWORD>(overlapped->InternalHigh);
        Qin_SetLastError(status);
        return status == 0 ? TRUE_ : FALSE_;
    }
    if (bytes)
        *bytes = 0;
    Qin_SetLastError(ERROR_IO_PENDING);
    return FALSE_;
}

// A synchronous transfer of `n` bytes that has finished.
BOOL FinishedNow(long n, DWORD* bytes, OVERLAPPED* overlapped)
{
    if (bytes)
        *bytes = DWORD(n);
    // Filling the record too lets a later GetOverlappedResult on it report the same count.
    if (overlapped) {
        overlapped->Internal = 0;
        overlapped->InternalHigh = ULONG_PTR(n);
    }
    return TRUE_;
}

// The object of a ReadFileEx or WriteFileEx call, which needs a record, a
// routine and a file opened for overlapped access.
KernelFileObject* LookUpForEx(HANDLE file, const OVERLAPPED* overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine,
                              const char* function)
{
    KernelFileObject* object = LookUpFile(file);
    // A bad handle also returns null, with the error that LookUpFile set.
    if (object && (!overlapped || !routine || !object->Overlapped)) {
        Qin_Log(QIN_LOG_WARNING, "%s needs an OVERLAPPED record, a routine and an overlapped file", function);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return object;
}

// Where an overlapped write goes: Offset and OffsetHigh both 0xFFFFFFFF
// stand for the end of the file.
uint64_t WritePosition(const KernelFileObject* object, const OVERLAPPED* overlapped)
{
    host::ObjectStatus status;
    // If the file cannot be stat'ed, an end-of-file write goes to position 0.
    if (overlapped->Offset == 0xFFFFFFFF && overlapped->OffsetHigh == 0xFFFFFFFF)
        return host::StatDescriptor(object->Descriptor, &status) == 0 ? status.size : 0;
    return OverlappedPosition(overlapped);
}

} // namespace

DWORD FileObjects_WindowsError(int hostError)
{
    // Maps host errno values to Windows errors; any value not listed, such as EIO, becomes
    // ERROR_GEN_FAILURE.
    switch (hostError) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
    }
}

HANDLE Qin_Int_CreateHostFile(const ZafsHostPath& path, DWORD access, DWORD disposition, DWORD flags)
{
    // A disposition outside CREATE_NEW..TRUNCATE_EXISTING fails before the host is touched.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
        Qin_Log(QIN_LOG_ERROR, "    Warning: unknown dwCreationDisposition flag: %u", disposition);
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    host::ObjectStatus status;
    // The existence check comes first. ENOENT means the object is absent and the call goes on; any
    // other stat error ends the call, with ENOTDIR reported as ERROR_PATH_NOT_FOUND.
    int statError = ZAFS_Int_StatHostObject(path, &status);
    bool exists = statError == 0;
    if (!exists && statError != ENOENT) {
        Qin_SetLastError(statError == ENOTDIR ? ERROR_PATH_NOT_FOUND : FileObjects_WindowsError(statError));
        return nullptr;
    }
    if (!exists && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
        Qin_Log(QIN_LOG_DEBUG, "Failed to open object '%s' with OPEN_EXISTING. Object doesn't exist.", path.Text());
        Qin_SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    unsigned openFlags = OpenFlagsFor(access, disposition);
    if (exists && status.type == host::ObjectType::Folder) {
        // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS, never for CREATE_NEW and never for
        // writing, which includes every truncating disposition. The error then depends on the
        // disposition: CREATE_NEW gives ERROR_FILE_EXISTS, OPEN_EXISTING gives
        // ERROR_FILE_NOT_FOUND, and the others give ERROR_ACCESS_DENIED.
        if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_NEW || (openFlags & host::kOpenWrite)) {
            Qin_Log(QIN_LOG_DEBUG,
                    "Failed to open object '%s'. Object is a folder and FILE_FLAG_BACKUP_SEMANTICS isn't present.",
                    path.Text());
            Qin_SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS
                             : disposition == OPEN_EXISTING ? ERROR_FILE_NOT_FOUND
                                                            : ERROR_ACCESS_DENIED);
            return nullptr;
        }
        // The folder flag replaces the read and write flags entirely.
        openFlags = host::kOpenFolder;
    }
    int descriptor = -1;
    if (int error = ZAFS_Int_OpenHostObject(path, openFlags, &descriptor)) {
        Qin_Log(QIN_LOG_DEBUG, "Host open of '%s' failed with errno %d", path.Text(), error);
        // An ENOENT on an object the stat just found is reported as ERROR_PATH_NOT_FOUND.
        Qin_SetLastError(error == ENOENT && exists ? ERROR_PATH_NOT_FOUND : FileObjects_WindowsError(error));
        return nullptr;
    }
    return RegisterFileObject(descriptor, flags, path.Text());
}

HANDLE Qin_Int_OpenNullDevice(DWORD access, DWORD flags)
{
    const char* device = host::kNullDevicePath;
    // The host's null-device path is split at its last slash into folder and name, and the name is
    // opened beneath that folder.
    const char* name = std::strrchr(device, '/');
    std::string folder(device, size_t(name - device));
    int descriptor = -1;
    unsigned openFlags = (access & kFileWriteDataAccess) ? host::kOpenWrite : host::kOpenRead;
    if (int error = host::OpenBeneath(folder.c_str(), name + 1, openFlags, &descriptor)) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return nullptr;
    }
    return RegisterFileObject(descriptor, flags, device);
}

int HandleToFileDesc(HANDLE file)
{
    DWORD_PTR userData = 0;
    Qin_HandleType type;
    // Returns -1 for anything that is not a live file object; no error code is set.
    if (!Synchronisation_GetUserDataFromHandle(file, &userData, &type) || type != HandleFile)
        return -1;
    auto* object = reinterpret_cast<KernelFileObject*>(userData);
    return object && object->Magic == kKernelFileMagic ? object->Descriptor : -1;
}

bool Qin_Int_IsOverlappedFile(HANDLE file)
{
    DWORD_PTR userData = 0;
    Qin_HandleType type;
    if (!Synchronisation_GetUserDataFromHandle(file, &userData, &type) || type != HandleFile)
        return false;
    auto* object = reinterpret_cast<KernelFileObject*>(userData);
    return object && object->Magic == kKernelFileMagic && object->Overlapped;
}

BOOL Qin_Int_CloseHandle(HANDLE handle)
{
    // The current-thread pseudo handle is not in the table, so closing it succeeds without a
    // lookup.
    if (handle == kCurrentThreadPseudoHandle)
        return TRUE_;
    if (!Synchronisation_CloseHandle(handle)) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    return TRUE_;
}

DWORD Qin_Int_GetFileType(HANDLE handle)
{
    Qin_HandleType type;
    // Standard-stream handles count as pipes; everything else, including an unknown handle, counts
    // as a disk file.
    if (Synchronisation_GetUserDataFromHandle(handle, nullptr, &type) && type == HandleStdStream)
        return FILE_TYPE_PIPE;
    return FILE_TYPE_DISK;
}

void LogStdOutput(int level, const void* bytes, DWORD count)
{
    char small[256];
    std::string large;
    char* text = small;
    // Counts under 256 fit the stack buffer along with their terminator. Larger counts use a heap
    // string of count + 1 bytes, so 300 bytes need 301.
    if (count >= sizeof small) {
        large.resize(size_t(count) + 1);
        text = large.data();
    }
    std::memcpy(text, bytes, count);
    text[count] = '\0';
    Qin_Log(level, "Game stdout/err: %s", text);
}

BOOL Qin_Int_ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped)
{
    // The count is zeroed first so that every failure below reports 0 bytes.
    if (bytesRead)
        *bytesRead = 0;
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return FALSE_;
    // A zero-byte read succeeds without touching the descriptor or the record.
    if (count == 0)
        return TRUE_;
    if (object->Overlapped) {
        if (!overlapped) {
            Qin_Log(QIN_LOG_ERROR, "Trying to read from Overlapped file without supplying structure!! Docs say "
                                   "function may return wrong results.");
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE_;
        }
        // Overlapped files always go through the queue, starting at the record's offset.
        return Qin_Int_QueueOverlappedRead(file, buffer, count, bytesRead, overlapped, OverlappedPosition(overlapped),
                                           nullptr, nullptr);
    }
    int error = 0;
    // A synchronous file given a record is first seeked to the record's offset, which moves the
    // descriptor's position for later calls too.
    if (overlapped && host::SeekDescriptor(object->Descriptor, int64_t(OverlappedPosition(overlapped)),
                                           host::kSeekBegin, &error) < 0) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return FALSE_;
    }
    long n = host::ReadDescriptor(object->Descriptor, buffer, count, &error);
    if (n < 0) {
        Qin_Log(QIN_LOG_WARNING, "ReadFile: unhandled errno %d", error);
        Qin_SetLastError(error == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : FileObjects_WindowsError(error));
        return FALSE_;
    }
    return FinishedNow(n, bytesRead, overlapped);
}

BOOL Qin_Int_ReadFileEx(HANDLE file, LPVOID buffer, DWORD count, OVERLAPPED* overlapped,
                        LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    if (!LookUpForEx(file, overlapped, routine, "ReadFileEx"))
        return FALSE_;
    // A zero count succeeds with nothing queued, so the routine is never called.
    if (count == 0)
        return TRUE_;
    return Qin_Int_QueueOverlappedRead(file, buffer, count, nullptr, overlapped, OverlappedPosition(overlapped),
                                       routine, nullptr);
}

BOOL Qin_Int_QueueOverlappedRead(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped,
                                 uint64_t position, LPOVERLAPPED_COMPLETION_ROUTINE routine,
                                 const OverlappedReadFixup* fixup)
{
    // With a completion routine, the result arrives only through the routine. The record is marked
    // pending, its event is left alone, and the call reports success at once.
    if (routine) {
        overlapped->Internal = STATUS_PENDING;
        overlapped->InternalHigh = 0;
        Synchronisation_SetFileUnsignaled(file);
        Qin_SetLastError(ERROR_SUCCESS);
        Synchronisation_SetupOverlappedIOTask(file, count, overlapped, buffer, false, routine, position, fixup);
        return TRUE_;
    }
    // Without a routine, the record's event or the file is unsignaled before the task is queued,
    // so a wait cannot see a leftover signal.
    StartOverlapped(file, overlapped);
    Synchronisation_SetupOverlappedIOTask(file, count, overlapped, buffer, false, nullptr, position, fixup);
    return PendingAnswer(overlapped, bytesRead);
}

void Qin_Int_FinishOverlappedAtOnce(HANDLE file, OVERLAPPED* overlapped, DWORD status)
{
    // Byte count and status are stored before the signal, so a waiter woken by it reads the final
    // values.
    overlapped->InternalHigh = 0;
    overlapped->Internal = status;
    if (overlapped->hEvent)
        Synchronisation_SetEvent(overlapped->hEvent);
    else
        Synchronisation_SignalFile(file);
}

BOOL Qin_Int_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    DWORD_PTR userData = 0;
    Qin_HandleType type;
    // Standard-stream handles go to the log and report every byte as written. They are checked
    // before the file lookup, which would reject them.
    if (Synchronisation_GetUserDataFromHandle(file, &userData, &type) && type == HandleStdStream) {
        if (count)
            LogStdOutput(QIN_LOG_INFO, buffer, count);
        if (bytesWritten)
            *bytesWritten = count;
        return TRUE_;
    }
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return FALSE_;
    if (count == 0)
        return TRUE_;
    // Both offsets set to 0xFFFFFFFF mean writing at the end, for queued and synchronous writes
    // alike.
    bool toEnd = overlapped && overlapped->Offset == 0xFFFFFFFF && overlapped->OffsetHigh == 0xFFFFFFFF;
    if (object->Overlapped) {
        if (!overlapped) {
            Qin_Log(QIN_LOG_ERROR, "Trying to write to Overlapped file without supplying structure!! Docs say "
                                   "function may return wrong results.");
            Qin_SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE_;
        }
        StartOverlapped(file, overlapped);
        // The end-of-file position is taken when the write is queued, not when it runs.
        uint64_t position = WritePosition(object, overlapped);
        Synchronisation_SetupOverlappedIOTask(file, count, overlapped, const_cast<void*>(buffer), true, nullptr,
                                              position);
        return PendingAnswer(overlapped, bytesWritten);
    }
    int error = 0;
    if (overlapped) {
        int64_t position = toEnd ? 0 : int64_t(OverlappedPosition(overlapped));
        if (host::SeekDescriptor(object->Descriptor, position, toEnd ? host::kSeekEnd : host::kSeekBegin, &error) < 0) {
            Qin_SetLastError(FileObjects_WindowsError(error));
            return FALSE_;
        }
    }
    long n = host::WriteDescriptor(object->Descriptor, buffer, count, &error);
    // A short write with no errno counts as success with the shorter count. With an errno it
    // fails, still reporting the bytes that did go out.
    if (n < 0 || (n < long(count) && error)) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        if (bytesWritten)
            *bytesWritten = n < 0 ? 0 : DWORD(n);
        return FALSE_;
    }
    return FinishedNow(n, bytesWritten, overlapped);
}

BOOL Qin_Int_WriteFileEx(HANDLE file, LPCVOID buffer, DWORD count, OVERLAPPED* overlapped,
                         LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    KernelFileObject* object = LookUpForEx(file, overlapped, routine, "WriteFileEx");
    if (!object)
        return FALSE_;
    if (count == 0)
        return TRUE_;
    // Starts the same way as a routine-based read: pending status, file unsignaled, success at
    // once. The result comes later through the routine.
    uint64_t position = WritePosition(object, overlapped);
    overlapped->Internal = STATUS_PENDING;
    overlapped->InternalHigh = 0;
    Synchronisation_SetFileUnsignaled(file);
    Qin_SetLastError(ERROR_SUCCESS);
    Synchronisation_SetupOverlappedIOTask(file, count, overlapped, const_cast<void*>(buffer), true, routine,
                                          position);
    return TRUE_;
}

BOOL Qin_Int_GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait)
{
    if (!overlapped) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    if (overlapped->Internal == STATUS_PENDING) {
        // A request that has not finished, with no wait asked for, gives ERROR_IO_INCOMPLETE.
        if (!wait) {
            Qin_SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE_;
        }
        if (overlapped->hEvent) {
            // Waits on the event and the file together, since completion may signal either one. An
            // abandoned wait is accepted only if the record is no longer pending.
            HANDLE pair[2] = {overlapped->hEvent, file};
            DWORD result = Qin_WaitForMultipleObjects(2, pair, FALSE_, INFINITE);
            bool goOn = result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1 ||
                        (result == WAIT_ABANDONED_0 && overlapped->Internal != STATUS_PENDING);
            if (!goOn)
                return FALSE_;
        } else if (Qin_WaitForSingleObject(file, INFINITE) == WAIT_FAILED) {
            return FALSE_;
        }
    }
    // The count and status come from the record; the status becomes the last error, and TRUE means
    // status 0.
    if (bytes)
        *bytes = static_cast<DWORD>(overlapped->InternalHigh);
    DWORD status = static_cast<DWORD>(overlapped->Internal);
    Qin_SetLastError(status);
    return status == 0 ? TRUE_ : FALSE_;
}

BOOL Qin_Int_CancelIo(HANDLE file)
{
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return FALSE_;
    // Only overlapped files have queued requests; for any other file the call succeeds and does
    // nothing. The calling thread's handle is passed along.
    if (object->Overlapped)
        Synchronisation_CancelOverlappedIO(file, Qin_Int_GetCurrentThreadHandle());
    return TRUE_;
}

DWORD Qin_Int_SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method)
{
    // FILE_CURRENT and FILE_END map to their host origins; any other method value seeks from the
    // beginning.
    host::SeekOrigin origin = method == FILE_CURRENT ? host::kSeekCurrent
                              : method == FILE_END   ? host::kSeekEnd
                                                     : host::kSeekBegin;
    DWORD_PTR userData = 0;
    Qin_HandleType type;
    if (!Synchronisation_GetUserDataFromHandle(file, &userData, &type)) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    if (type == HandleStdStream) {
        Qin_Log(QIN_LOG_WARNING, "WARNING! SetFilePointer called with handle type %u", unsigned(type));
        // Standard streams seek through the host, with the handle's data used as an int, and the
        // result is returned as is.
        return DWORD(host::SeekStandardStream(int(userData), distanceLow, origin));
    }
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return INVALID_SET_FILE_POINTER;
    // With a high word, the two halves form one 64-bit distance: high 0xFFFFFFFF and low
    // 0xFFFFFFFE give -2. Without it, the low value alone is sign-extended.
    int64_t distance = distanceHigh ? int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distanceLow))
                                    : int64_t(distanceLow);
    int error = 0;
    int64_t position = host::SeekDescriptor(object->Descriptor, distance, origin, &error);
    if (position < 0) {
        const char* name = error == EINVAL ? "EINVAL" : error == EBADF ? "EBADF" : error == ESPIPE ? "ESPIPE"
                                                    : error == EOVERFLOW ? "EOVERFLOW" : nullptr;
        if (name)
            Qin_Log(QIN_LOG_ERROR, "Error %s in lseek in SetFilePointer!", name);
        else
            Qin_Log(QIN_LOG_ERROR, "Unknown error in lseek in SetFilePointer!");
        // EINVAL becomes ERROR_NEGATIVE_SEEK; every other errno goes through the common mapping.
        Qin_SetLastError(error == EINVAL ? ERROR_NEGATIVE_SEEK : FileObjects_WindowsError(error));
        return INVALID_SET_FILE_POINTER;
    }
    Qin_SetLastError(ERROR_SUCCESS);
    // The high half of the new position goes back through distanceHigh and the low half is
    // returned. A low half of 0xFFFFFFFF looks like INVALID_SET_FILE_POINTER, so the cleared last
    // error is what marks success.
    if (distanceHigh)
        *distanceHigh = LONG(uint64_t(position) >> 32);
    return DWORD(uint64_t(position));
}

BOOL Qin_Int_SetEndOfFile(HANDLE file)
{
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return FALSE_;
    int error = 0;
    // The current position comes from a seek of 0 from the current point, and the file's length is
    // then set to that position.
    int64_t position = host::SeekDescriptor(object->Descriptor, 0, host::kSeekCurrent, &error);
    if (position < 0 || (error = host::TruncateDescriptor(object->Descriptor, uint64_t(position))) != 0) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return FALSE_;
    }
    return TRUE_;
}

DWORD Qin_Int_GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    host::ObjectStatus status;
    // Any failure, including a failed stat on a valid handle, is reported as ERROR_INVALID_HANDLE.
    // Example: 5 GiB is 0x140000000, which gives high 1 and low 0x40000000.
    if (!Qin_Int_GetFileStatus(file, &status)) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (sizeHigh)
        *sizeHigh = DWORD(status.size >> 32);
    return DWORD(status.size);
}

BOOL Qin_Int_FlushFileBuffers(HANDLE file)
{
    DWORD_PTR userData = 0;
    Qin_HandleType type;
    if (!Synchronisation_GetUserDataFromHandle(file, &userData, &type)) {
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return FALSE_;
    }
    // Handles of other types have nothing to flush, so they succeed.
    if (type != HandleFile)
        return TRUE_;
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return FALSE_;
    if (int error = host::SyncDescriptor(object->Descriptor)) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return FALSE_;
    }
    return TRUE_;
}

long Qin_Int_ReadFileAt(HANDLE file, void* buffer, DWORD count, uint64_t position)
{
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return -1;
    int error = 0;
    // Reads at the given position and returns the byte count, or -1 with the last error set.
    long n = host::ReadDescriptorAt(object->Descriptor, buffer, count, position, &error);
    if (n < 0)
        Qin_SetLastError(FileObjects_WindowsError(error));
    return n;
}

bool Qin_Int_SetFileSize(HANDLE file, uint64_t size)
{
    KernelFileObject* object = LookUpFile(file);
    if (!object)
        return false;
    // Sets the file's length directly, regardless of the current position.
    if (int error = host::TruncateDescriptor(object->Descriptor, size)) {
        Qin_SetLastError(FileObjects_WindowsError(error));
        return false;
    }
    return true;
}

bool Qin_Int_GetFileStatus(HANDLE file, host::ObjectStatus* status)
{
    KernelFileObject* object = LookUpFile(file);
    // Fails if either the lookup or the host call fails; only a failed lookup sets an error code.
    return object && host::StatDescriptor(object->Descriptor, status) == 0;
}

bool Qin_Int_SetFileReadOnly(HANDLE file, bool readOnly)
{
    KernelFileObject* object = LookUpFile(file);
    return object && host::SetDescriptorReadOnly(object->Descriptor, readOnly) == 0;
}
