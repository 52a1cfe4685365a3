// Deleting and moving files by name, through the archive layer: an
// archived file is marked deleted, never touched; a move renames host
// objects of the writable trees and copies everything else.
#include "kernel32/files/copyMoveDelete.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/fileNames.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"

namespace {

BOOL DeleteUtf8(const char* name)
{
    if (FileNames_IsInvalid(name))
        return Qin_Fail(FALSE_, ERROR_INVALID_NAME, QIN_LOG_WARNING, "DeleteFile: the name '%s' is invalid", name);
    HANDLE file = ZAFS_Open(name, 0, FILE_GENERIC_READ);
    if (!file) {
        // A name outside the game's trees is refused whether or not the
        // host has something there.
        char absolute[kZafsPathSize];
        bool outside = false;
        {
            std::lock_guard<std::recursive_mutex> lock(ZAFSMutex);
            outside = ZAFS_GetAbsolutePath(name, absolute) > 0 && !CheckReadPathAllowed(absolute);
        }
        if (outside)
            return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                            "DeleteFile: '%s' lies outside the game's folders and stays", name);
        return Qin_Fail(FALSE_, ZAFS_NotFoundError(name), QIN_LOG_DEBUG, "DeleteFile: '%s' does not exist", name);
    }
    if (!ZAFS_IsFile(file)) {
        ZAFS_Close(file);
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "DeleteFile: '%s' is a folder", name);
    }
    if (ZAFS_GetFileAttributes(file) & FILE_ATTRIBUTE_READONLY) {
        ZAFS_Close(file);
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "DeleteFile: '%s' is read-only", name);
    }
    if (ZAFS_Delete(file))
        return TRUE_;
    DWORD error = Qin_GetLastError();
    ZAFS_Close(file);
    Qin_SetLastError(error);
    return FALSE_;
}

BOOL MoveUtf8(const char* existing, const char* newName)
{
    if (FileNames_IsInvalid(existing) || FileNames_IsInvalid(newName))
        return Qin_Fail(FALSE_, ERROR_INVALID_NAME, QIN_LOG_WARNING, "MoveFile: '%s' or '%s' is invalid", existing,
                        newName);
    HANDLE source = ZAFS_Open(existing, 0, FILE_GENERIC_READ);
    if (!source)
        return Qin_Fail(FALSE_, ZAFS_NotFoundError(existing), QIN_LOG_DEBUG, "MoveFile: '%s' does not exist",
                        existing);
    ZAFS_Close(source);
    return ZAFS_MoveFileOrFolder(existing, newName);
}

} // namespace

BOOL WINAPI Qin_DeleteFileA(LPCSTR name)
{
    char utf8[kFileNameSize];
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "DeleteFileA without a name");
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "DeleteFileA: the name is refused (%u)", error);
    return DeleteUtf8(utf8);
}

BOOL WINAPI Qin_DeleteFileW(LPCWSTR name)
{
    char utf8[kFileNameSize];
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "DeleteFileW without a name");
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "DeleteFileW: the name is refused (%u)", error);
    return DeleteUtf8(utf8);
}

BOOL WINAPI Qin_MoveFileA(LPCSTR existing, LPCSTR newName)
{
    char from[kFileNameSize], to[kFileNameSize];
    if (!existing || !*existing || !newName || !*newName)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "MoveFileA without a name");
    DWORD error = FileNames_FromAnsi(existing, from);
    if (!error)
        error = FileNames_FromAnsi(newName, to);
    if (error)
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "MoveFileA: a name is refused (%u)", error);
    return MoveUtf8(from, to);
}

BOOL WINAPI Qin_MoveFileW(LPCWSTR existing, LPCWSTR newName)
{
    char from[kFileNameSize], to[kFileNameSize];
    if (!existing || !*existing || !newName || !*newName)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "MoveFileW without a name");
    DWORD error = FileNames_FromWide(existing, from);
    if (!error)
        error = FileNames_FromWide(newName, to);
    if (error)
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "MoveFileW: a name is refused (%u)", error);
    return MoveUtf8(from, to);
}
