/*
 * Implements CreateFile and the handle-level file functions on top of the file layer. CreateFileA
 * and CreateFileW convert the name to UTF-8 and meet in CreateFileUtf8. It sends device names to
 * OpenDevice; otherwise it opens any existing entry first and then decides, by creation
 * disposition, whether to keep, truncate, reopen or create. ReadFile, WriteFile and the seek,
 * size, end and flush functions find the handle's FileObject and call its virtual methods, failing
 * when the handle is not one. OpenFile and the _l functions answer with fixed failures.
 */
#include "kernel32/files/filesystem.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/files.h"
#include "kernel32/files/fileNames.h"
#include "kernel32/files/fileObject.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// A handle CreateFile opened; `error` says whether something was there.
HANDLE Opened(HANDLE handle, DWORD error, DWORD flags = 0)
{
    // Only callers that pass their flags can mark a handle; OpenDevice and the kept folder handle
    // pass none.
    if (flags & FILE_FLAG_DELETE_ON_CLOSE)
        ZAFS_SetDeleteOnClose(handle);
    // Set even on success, because CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS for
    // an entry that was there.
    Qin_SetLastError(error);
    return handle;
}

// A new file; its attributes from the creation flags.
HANDLE CreateNew(const char* name, int overlapped, DWORD access, DWORD flags)
{
    HANDLE handle = ZAFS_CreateFile(name, overlapped, access);
    if (!handle) {
        // A layer failure that left the last error at zero still fails, as ERROR_ACCESS_DENIED.
        DWORD error = Qin_GetLastError() ? Qin_GetLastError() : ERROR_ACCESS_DENIED;
        return Qin_Fail(INVALID_HANDLE_VALUE, error, QIN_LOG_DEBUG, "CreateFile: '%s' cannot be created (%u)", name,
                        error);
    }
    // The whole flags-and-attributes word goes to the layer, which decides which bits it keeps.
    ZAFS_SetFileAttributes(handle, flags);
    return Opened(handle, ERROR_SUCCESS, flags);
}

// A game's ANSI name as the layer's UTF-8, with the leading separator of
// "\\name" dropped as CreateFile does; false (last error set) when it
// cannot be converted or names a device.
bool LayerName(LPCSTR name, char* utf8)
{
    // Each refusal becomes ERROR_INVALID_NAME, whatever FileNames_FromAnsi returned.
    if (!name || !*name || FileNames_FromAnsi(name, utf8) != ERROR_SUCCESS || FileNames_IsInvalid(utf8) ||
        ZAFS_DeviceName(utf8) != ZafsDevice::None) {
        Qin_SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    // "\\data" becomes "data", but "\\\\host" stays as it is; moving strlen bytes from one place
    // on carries the terminator.
    if ((utf8[0] == '/' || utf8[0] == '\\') && std::isalnum(static_cast<unsigned char>(utf8[1])))
        std::memmove(utf8, utf8 + 1, std::strlen(utf8));
    return true;
}

// The devices of Windows' names: the null device (in an existing folder),
// the console's output (the game's standard output), and the rest, which
// this system has not.
HANDLE OpenDevice(const char* name, ZafsDevice device, DWORD access, DWORD flags)
{
    if (device == ZafsDevice::ConsoleOutput) {
        // A new console stream on each open, with FILE_TYPE_CHAR as its type.
        HANDLE console = Handle_Create(new StandardStream(1, true));
        return Opened(console, ERROR_SUCCESS);
    }
    if (device != ZafsDevice::Null)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG,
                        "CreateFile: the device '%s' does not exist here", name);
    std::string folder(name);
    size_t separator = folder.find_last_of("\\/");
    // "C:\dir\NUL" gives "C:\dir", "NUL" gives ".", and "\NUL" gives "\" because a separator at
    // index 0 keeps one character.
    folder = separator == std::string::npos ? std::string(".") : folder.substr(0, separator ? separator : 1);
    // "C:\NUL" leaves "C:", made "C:\" so the drive's root is checked rather than a drive-relative
    // folder.
    if (folder.size() == 2 && folder[1] == ':')
        folder += '\\';
    if (!ZAFS_FolderExists(folder.c_str()))
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND, QIN_LOG_DEBUG,
                        "CreateFile: the folder of the null device '%s' does not exist", name);
    HANDLE null = ZAFS_OpenNullDevice(access, flags);
    // A failed open reports whatever last error the layer set.
    return null ? Opened(null, ERROR_SUCCESS) : INVALID_HANDLE_VALUE;
}

// The file interface proper, on a name already in UTF-8.
HANDLE CreateFileUtf8(const char* name, DWORD access, DWORD disposition, DWORD flags)
{
    if (FileNames_IsInvalid(name))
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_INVALID_NAME, QIN_LOG_WARNING,
                        "CreateFileA returns ERROR_INVALID_NAME for file '%s'", name);
    // Devices are matched before the leading separator is dropped, on the name as given.
    if (ZafsDevice device = ZAFS_DeviceName(name); device != ZafsDevice::None)
        return OpenDevice(name, device, access, flags);
    if ((name[0] == '/' || name[0] == '\\') && std::isalnum(static_cast<unsigned char>(name[1])))
        ++name;
    if (flags & (FILE_FLAG_POSIX_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT))
        Qin_Log(QIN_LOG_WARNING, "    Warning: unsupported attribute in dwFlagsAndAttributes: 0x%x", flags);
    // Depends on the five Windows dispositions being consecutive, CREATE_NEW (1) to
    // TRUNCATE_EXISTING (5).
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "    Warning: unknown dwCreationDisposition flag: %u", disposition);
    int overlapped = (flags & FILE_FLAG_OVERLAPPED) ? 1 : 0;
    bool wantsWrite = (access & kFileWriteAccess) != 0;

    if (disposition == CREATE_NEW)
        return CreateNew(name, overlapped, access, flags);
    bool folder = false;
    // Only CREATE_ALWAYS opens with the caller's access here, since that handle may be emptied and
    // returned; the others only read.
    HANDLE probe = ZAFS_Int_Open(name, overlapped, disposition == CREATE_ALWAYS ? access : FILE_GENERIC_READ, &folder);
    if (!probe) {
        if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)
            return CreateNew(name, overlapped, access, flags);
        // Which not-found error applies, file or path, is the layer's choice for this name.
        return Qin_Fail(INVALID_HANDLE_VALUE, ZAFS_NotFoundError(name), QIN_LOG_DEBUG,
                        "CreateFile: '%s' does not exist", name);
    }
    // A file opened only to read needs no attribute check, so the read-only first open is the
    // answer.
    if (!folder && disposition == OPEN_EXISTING && !wantsWrite)
        return Opened(probe, ERROR_SUCCESS, flags); // what games do most: nothing more to ask
    bool readOnly = !folder && (ZAFS_GetFileAttributes(probe) & FILE_ATTRIBUTE_READONLY);
    // A folder handle survives only for OPEN_EXISTING with FILE_FLAG_BACKUP_SEMANTICS and no
    // write-data access.
    if (folder) {
        // A folder handle may change the folder's attributes and times,
        // never its contents.
        if (disposition == OPEN_EXISTING && (flags & FILE_FLAG_BACKUP_SEMANTICS) &&
            !(access & kFileWriteDataAccess))
            return Opened(probe, ERROR_SUCCESS);
        ZAFS_Close(probe);
        // Opening a folder reports ERROR_FILE_NOT_FOUND; creating over one reports
        // ERROR_ACCESS_DENIED.
        bool opening = disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING;
        return Qin_Fail(INVALID_HANDLE_VALUE, opening ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED, QIN_LOG_DEBUG,
                        "CreateFile: '%s' is a folder", name);
    }
    // Read-only refuses writing and emptying alike, including CREATE_ALWAYS on a handle already
    // opened with write access.
    if (readOnly && (wantsWrite || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
        ZAFS_Close(probe);
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "CreateFile: '%s' is read-only and cannot be opened for writing", name);
    }
    if (disposition == CREATE_ALWAYS) {
        if (!ZAFS_SetSize(probe, 0, 0)) {
            ZAFS_Close(probe);
            return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                            "CreateFile: '%s' cannot be emptied for CREATE_ALWAYS", name);
        }
        // An existing file recreated reports ERROR_ALREADY_EXISTS with a valid handle.
        return Opened(probe, ERROR_ALREADY_EXISTS, flags);
    }
    if (disposition == OPEN_EXISTING && !wantsWrite)
        return Opened(probe, ERROR_SUCCESS, flags);
    // The first open had only read access, so OPEN_ALWAYS, TRUNCATE_EXISTING and any open for
    // writing reopen with the caller's access.
    ZAFS_Close(probe);
    HANDLE handle = ZAFS_Open(name, overlapped, access);
    if (!handle)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "CreateFile: '%s' cannot be opened with access 0x%x", name, access);
    // Emptied only after the reopen, when the handle has the caller's access.
    if (disposition == TRUNCATE_EXISTING && !ZAFS_SetSize(handle, 0, 0)) {
        ZAFS_Close(handle);
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "CreateFile: '%s' cannot be emptied for TRUNCATE_EXISTING", name);
    }
    return Opened(handle, disposition == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS, flags);
}

// The file object of a handle; ERROR_INVALID_HANDLE otherwise.
ObjectRef<FileObject> FileOf(HANDLE handle)
{
    return Handle_Get<FileObject>(handle);
}

// The 64-bit position of a handle after a seek, split as the Windows
// functions return it; false (last error set) when the seek fails.
bool Seek(HANDLE file, LONG low, LONG high, DWORD method, uint64_t* position)
{
    ObjectRef<FileObject> object = FileOf(file);
    if (!object)
        return false;
    // High and low form one signed distance: high -1 and low -16 give -16.
    int64_t distance = int64_t((uint64_t(uint32_t(high)) << 32) | uint32_t(low));
    return object->Seek(distance, method, position);
}

} // namespace

// Share mode, security attributes and template are accepted and ignored.
HANDLE WINAPI Qin_CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                              HANDLE)
{
    if (!name || !*name)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "CreateFileA without a name");
    // A probe some installers make: answered as Windows answers it, with
    // the last error untouched.
    if (std::strcmp(name, "\\\\?\\hi\x01") == 0)
        return INVALID_HANDLE_VALUE;
    char utf8[kFileNameSize];
    // Any nonzero error from the conversion refuses the name with that error.
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(INVALID_HANDLE_VALUE, error, QIN_LOG_WARNING, "CreateFileA: the name '%.300s' is refused (%u)",
                        name, error);
    return CreateFileUtf8(utf8, access, disposition, flags);
}

HANDLE WINAPI Qin_CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD flags,
                              HANDLE)
{
    if (!name || !*name)
        return Qin_Fail(INVALID_HANDLE_VALUE, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "CreateFileW without a name");
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(INVALID_HANDLE_VALUE, error, QIN_LOG_WARNING,
                        "CreateFileW returns INVALID_HANDLE_VALUE for a name that cannot be used (%u)", error);
    return CreateFileUtf8(utf8, access, disposition, flags);
}

// An unknown handle or a non-file object reads as FILE_TYPE_DISK, with no error set.
DWORD WINAPI Qin_GetFileType(HANDLE handle)
{
    HandleTableLock lock;
    KernelObject* object = Handle_Find(lock, handle);
    if (!object || !Handle_IsA<FileObject>(*object))
        return FILE_TYPE_DISK;
    return static_cast<FileObject*>(object)->FileType();
}

// Each stream gets one handle, made on first request under the mutex so that racing threads share
// it; it is kept for the process.
HANDLE WINAPI Qin_GetStdHandle(DWORD which)
{
    static std::mutex guard;
    static HANDLE streams[3];
    int stream = which == STD_INPUT_HANDLE ? 0 : which == STD_OUTPUT_HANDLE ? 1 : which == STD_ERROR_HANDLE ? 2 : -1;
    if (stream < 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(guard);
    if (!streams[stream])
        streams[stream] = Handle_Create(new StandardStream(stream));
    return streams[stream];
}

BOOL WINAPI Qin_SetStdHandle(DWORD, HANDLE)
{
    // Fails without setting a last error.
    return FALSE_;
}

UINT WINAPI Qin_SetHandleCount(UINT)
{
    // Ignores the requested count and reports the host's descriptor table size less one.
    return UINT(host::DescriptorTableSize() - 1);
}

HFILE WINAPI Qin_OpenFile(LPCSTR name, OFSTRUCT* reopen, UINT style)
{
    Qin_Log(QIN_LOG_DEBUG, "OpenFile( lpFileName = '%s', lpReOpenBuff = 0x%x, uStyle = %u )", name ? name : "(null)",
            unsigned(uintptr_t(reopen)), style);
    Qin_SetLastError(ERROR_NOT_SUPPORTED);
    return HFILE_ERROR;
}

// These _l functions fail, or for _lclose succeed, without touching the last error.
HFILE WINAPI Qin__lopen(LPCSTR, int)
{
    return HFILE_ERROR;
}

HFILE WINAPI Qin__lclose(HFILE)
{
    return 0;
}

UINT WINAPI Qin__lread(HFILE, LPVOID, UINT)
{
    return UINT(HFILE_ERROR);
}

UINT WINAPI Qin__lwrite(HFILE, LPCSTR, UINT)
{
    return UINT(HFILE_ERROR);
}

LONG WINAPI Qin__llseek(HFILE, LONG, int)
{
    return HFILE_ERROR;
}

BOOL WINAPI Qin_ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped)
{
    // The count is zeroed before any check, and a zero-byte read succeeds before the handle is
    // even looked up.
    if (bytesRead)
        *bytesRead = 0;
    if (count == 0)
        return TRUE_;
    ObjectRef<FileObject> object = FileOf(file);
    return object ? object->Read(buffer, count, bytesRead, overlapped) : FALSE_;
}

BOOL WINAPI Qin_ReadFileEx(HANDLE file, LPVOID buffer, DWORD count, OVERLAPPED* overlapped,
                           LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    // A zero-byte ReadFileEx succeeds without queuing anything, so its routine is never called.
    if (count == 0)
        return TRUE_;
    ObjectRef<FileObject> object = FileOf(file);
    return object ? object->ReadEx(buffer, count, overlapped, routine) : FALSE_;
}

BOOL WINAPI Qin_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    // Unlike ReadFile, a zero-byte write still reaches the object.
    ObjectRef<FileObject> object = FileOf(file);
    return object ? object->Write(buffer, count, bytesWritten, overlapped) : FALSE_;
}

BOOL WINAPI Qin_WriteFileEx(HANDLE file, LPCVOID buffer, DWORD count, OVERLAPPED* overlapped,
                            LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    ObjectRef<FileObject> object = FileOf(file);
    return object ? object->WriteEx(buffer, count, overlapped, routine) : FALSE_;
}

BOOL WINAPI Qin_GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait)
{
    if (!overlapped) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    // A pending request with no wait reports ERROR_IO_INCOMPLETE and leaves the outputs alone.
    if (overlapped->Internal == STATUS_PENDING) {
        if (!wait) {
            Qin_SetLastError(ERROR_IO_INCOMPLETE);
            return FALSE_;
        }
        // The request ends by signalling its event, or else the file.
        if (overlapped->hEvent) {
            // A finished request signals its event if it has one, else the file, so both are
            // waited on; an abandoned event counts only if the request has ended.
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
    // Internal holds the final status and InternalHigh the bytes; the last error is the status, so
    // success leaves ERROR_SUCCESS.
    if (bytes)
        *bytes = static_cast<DWORD>(overlapped->InternalHigh);
    DWORD status = static_cast<DWORD>(overlapped->Internal);
    Qin_SetLastError(status);
    return status == 0 ? TRUE_ : FALSE_;
}

BOOL WINAPI Qin_CancelIo(HANDLE file)
{
    ObjectRef<FileObject> object = FileOf(file);
    return object ? object->CancelIo() : FALSE_;
}

DWORD WINAPI Qin_SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method)
{
    // Without a high half, the low one is sign-extended: -5 gives high -1 and a distance of -5.
    LONG high = distanceHigh ? *distanceHigh : (distanceLow < 0 ? -1 : 0);
    uint64_t position = 0;
    if (!Seek(file, distanceLow, high, method, &position))
        return INVALID_SET_FILE_POINTER;
    // Position 0x100000010 writes 1 to the high half and returns 0x10.
    if (distanceHigh)
        *distanceHigh = LONG(position >> 32);
    return DWORD(position);
}

BOOL WINAPI Qin_SetFilePointerEx(HANDLE file, DWORD distanceLow, LONG distanceHigh, LARGE_INTEGER* newPosition,
                                 DWORD method)
{
    uint64_t position = 0;
    if (!Seek(file, LONG(distanceLow), distanceHigh, method, &position))
        return FALSE_;
    if (newPosition)
        newPosition->QuadPart = LONGLONG(position);
    return TRUE_;
}

BOOL WINAPI Qin_SetEndOfFile(HANDLE file)
{
    ObjectRef<FileObject> object = FileOf(file);
    return object ? object->SetEnd() : FALSE_;
}

DWORD WINAPI Qin_GetFileSize(HANDLE file, DWORD* sizeHigh)
{
    ObjectRef<FileObject> object = FileOf(file);
    uint64_t size = 0;
    // A size found has set the last error to ERROR_SUCCESS.
    if (!object || !object->Size(&size))
        return INVALID_FILE_SIZE;
    // Without sizeHigh, the high 32 bits of a large size are dropped.
    if (sizeHigh)
        *sizeHigh = DWORD(size >> 32);
    return DWORD(size);
}

BOOL WINAPI Qin_GetFileSizeEx(HANDLE file, LARGE_INTEGER* size)
{
    if (!size) {
        Qin_SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE_;
    }
    DWORD high = 0;
    DWORD low = Qin_GetFileSize(file, &high);
    // A size whose low half equals INVALID_FILE_SIZE is told apart from a failure by the last
    // error, which Size leaves at ERROR_SUCCESS.
    if (low == INVALID_FILE_SIZE && Qin_GetLastError() != ERROR_SUCCESS)
        return FALSE_;
    size->QuadPart = LONGLONG((uint64_t(high) << 32) | low);
    return TRUE_;
}

BOOL WINAPI Qin_FlushFileBuffers(HANDLE file)
{
    ObjectRef<FileObject> object = FileOf(file);
    return object ? object->Flush() : FALSE_;
}

BOOL Qin_Int_ReplaceFileA(LPCSTR from, LPCSTR to)
{
    char source[kFileNameSize];
    char target[kFileNameSize];
    // The source is checked first; a refused source leaves the target unconverted, and either
    // refusal sets ERROR_INVALID_NAME.
    if (!LayerName(from, source) || !LayerName(to, target))
        return FALSE_;
    return ZAFS_ReplaceFile(source, target);
}

BOOL Qin_Int_DiscardFileA(LPCSTR name)
{
    char utf8[kFileNameSize];
    // Device names and names with a stray ':' fail with ERROR_INVALID_NAME before the layer is
    // asked.
    return LayerName(name, utf8) ? ZAFS_DiscardWrittenFile(utf8) : FALSE_;
}
