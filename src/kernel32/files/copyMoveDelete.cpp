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
#include "kernel32/threads/threads.h"

#include <cstdint>
#include <string>

namespace {

// Takes a name already in the layer's UTF-8 form and returns TRUE_ only when ZAFS_Delete succeeds.
// Every refusal on the way sets the Windows error through Qin_Fail.
BOOL DeleteUtf8(const char* name)
{
    // Invalid names are refused before the layer is asked, so no lookup is made for them.
    if (FileNames_IsInvalid(name))
        return Qin_Fail(FALSE_, ERROR_INVALID_NAME, QIN_LOG_WARNING, "DeleteFile: the name '%s' is invalid", name);
    // One read handle serves both the checks below and the delete, so they all act on the object
    // this name opened.
    HANDLE file = ZAFS_Open(name, 0, FILE_GENERIC_READ);
    if (!file) {
        // A name outside the game's trees is refused whether or not the
        // host has something there.
        char absolute[kZafsPathSize];
        // Set only when the name resolves and the resolved path fails CheckReadPathAllowed. A name
        // that cannot be resolved at all falls through to the not-found error.
        bool outside = false;
        {
            // The lock covers only the path resolution and the check; the block ends it before
            // Qin_Fail logs.
            std::lock_guard<std::recursive_mutex> lock(ZAFSMutex);
            outside = ZAFS_GetAbsolutePath(name, absolute) > 0 && !CheckReadPathAllowed(absolute);
        }
        if (outside)
            return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                            "DeleteFile: '%s' lies outside the game's folders and stays", name);
        // The error code comes from ZAFS_NotFoundError for this name rather than from a fixed
        // value.
        return Qin_Fail(FALSE_, ZAFS_NotFoundError(name), QIN_LOG_DEBUG, "DeleteFile: '%s' does not exist", name);
    }
    // Folders are refused with access denied. The handle is closed on every early return.
    if (!ZAFS_IsFile(file)) {
        ZAFS_Close(file);
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "DeleteFile: '%s' is a folder", name);
    }
    if (ZAFS_GetFileAttributes(file) & FILE_ATTRIBUTE_READONLY) {
        ZAFS_Close(file);
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "DeleteFile: '%s' is read-only", name);
    }
    // The handle is closed here only when ZAFS_Delete fails, so a successful delete leaves nothing
    // for this function to close.
    if (ZAFS_Delete(file))
        return TRUE_;
    // The error is read before ZAFS_Close and set again after it, so the close cannot replace the
    // code the caller sees.
    DWORD error = Qin_GetLastError();
    ZAFS_Close(file);
    Qin_SetLastError(error);
    return FALSE_;
}

// A move that does not replace. Only the source is checked here: it must open. An existing target,
// and everything else, is left to ZAFS_MoveFileOrFolder.
BOOL MoveUtf8(const char* existing, const char* newName)
{
    if (FileNames_IsInvalid(existing) || FileNames_IsInvalid(newName))
        return Qin_Fail(FALSE_, ERROR_INVALID_NAME, QIN_LOG_WARNING, "MoveFile: '%s' or '%s' is invalid", existing,
                        newName);
    HANDLE source = ZAFS_Open(existing, 0, FILE_GENERIC_READ);
    if (!source)
        return Qin_Fail(FALSE_, ZAFS_NotFoundError(existing), QIN_LOG_DEBUG, "MoveFile: '%s' does not exist",
                        existing);
    // The source handle is only a probe. It is closed before the move starts, so the move works
    // from the two names alone.
    ZAFS_Close(source);
    return ZAFS_MoveFileOrFolder(existing, newName);
}

// Both ends are files by now. The target is replaced in one step and
// never removed before its replacement is in place: a written host file
// is renamed over it, anything else is copied beside it first.
BOOL ReplaceUtf8(const char* existing, const char* newName)
{
    HANDLE source = ZAFS_Open(existing, 0, FILE_GENERIC_READ);
    if (!source)
        return Qin_Fail(FALSE_, ZAFS_NotFoundError(existing), QIN_LOG_DEBUG, "MoveFileEx: '%s' does not exist",
                        existing);
    // With no target this is an ordinary move. MoveUtf8 opens the source again itself, so this
    // handle is closed first.
    HANDLE target = ZAFS_Open(newName, 0, FILE_GENERIC_READ);
    if (!target) {
        ZAFS_Close(source);
        return MoveUtf8(existing, newName);
    }
    // All three facts are read while both handles are open. After that the target handle is no
    // longer needed and is closed at once.
    bool same = ZAFS_IsSameObject(source, target);
    bool folders = ZAFS_IsFolder(source) || ZAFS_IsFolder(target);
    bool readOnly = ZAFS_GetFileAttributes(target) & FILE_ATTRIBUTE_READONLY;
    ZAFS_Close(target);
    // The source is closed here for each case that returns before any replacing. Otherwise it
    // stays open for the copy fallback below.
    if (same || folders || readOnly)
        ZAFS_Close(source);
    // Moving a file onto itself succeeds with nothing done.
    if (same)
        return TRUE_;
    if (folders)
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "MoveFileEx: '%s' or '%s' is a folder", existing,
                        newName);
    if (readOnly)
        return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_DEBUG, "MoveFileEx: '%s' is read-only", newName);
    // The rename is tried first. On success the source handle is closed before the old name is
    // opened again.
    if (ZAFS_ReplaceFile(existing, newName)) {
        ZAFS_Close(source);
        // An archived file the moved copy stood for shows through again.
        if (HANDLE left = ZAFS_Open(existing, 0, FILE_GENERIC_READ))
            if (!ZAFS_Delete(left))
                ZAFS_Close(left);
        return TRUE_;
    }
    // Fallback: the content is copied over the target through the still-open source handle. The
    // error is saved before the close so it reaches the caller.
    if (!ZAFS_CopyFileToPath(source, newName)) {
        DWORD error = Qin_GetLastError();
        ZAFS_Close(source);
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "MoveFileEx: '%s' could not replace '%s'", existing, newName);
    }
    // The source is deleted through the same handle. If that fails, the target already holds the
    // new content while the source remains, and the call reports failure.
    if (ZAFS_Delete(source))
        return TRUE_;
    DWORD error = Qin_GetLastError();
    ZAFS_Close(source);
    return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "MoveFileEx: '%s' was copied over '%s' but stays", existing,
                    newName);
}

// The first refusal found wins. Each refusal is a Windows error code, with ERROR_SUCCESS (zero)
// meaning go on.
BOOL CopyUtf8(const char* existing, const char* newName, BOOL failIfExists)
{
    if (FileNames_IsInvalid(existing) || FileNames_IsInvalid(newName))
        return Qin_Fail(FALSE_, ERROR_INVALID_NAME, QIN_LOG_WARNING, "CopyFile: '%s' or '%s' is invalid", existing,
                        newName);
    HANDLE source = ZAFS_Open(existing, 0, FILE_GENERIC_READ);
    if (!source)
        return Qin_Fail(FALSE_, ZAFS_NotFoundError(existing), QIN_LOG_DEBUG, "CopyFile: '%s' does not exist",
                        existing);
    // A folder as source is refused whatever the target is. The empty branch below keeps that
    // refusal instead of replacing it.
    DWORD refusal = ZAFS_IsFolder(source) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    // The target checks run only when the target opens. For example, copying a.txt onto itself
    // gives ERROR_FILE_EXISTS when failIfExists is set, because that test comes first, and
    // ERROR_SHARING_VIOLATION when it is not.
    if (HANDLE target = ZAFS_Open(newName, 0, FILE_GENERIC_READ)) {
        if (refusal)
            ;
        else if (failIfExists)
            refusal = ERROR_FILE_EXISTS;
        else if (ZAFS_IsSameObject(source, target))
            refusal = ERROR_SHARING_VIOLATION; // it would be emptied before it is read
        else if (ZAFS_IsFolder(target) ||
                 (ZAFS_GetFileAttributes(target) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)))
            refusal = ERROR_ACCESS_DENIED;
        ZAFS_Close(target);
    }
    if (refusal) {
        ZAFS_Close(source);
        return Qin_Fail(FALSE_, refusal, QIN_LOG_DEBUG, "CopyFile: '%s' onto '%s' refused (%u)", existing, newName,
                        refusal);
    }
    // The copy's result is returned as is. Its error is carried across the close of the source.
    BOOL copied = ZAFS_CopyFileToPath(source, newName);
    DWORD error = Qin_GetLastError();
    ZAFS_Close(source);
    Qin_SetLastError(error);
    return copied;
}

// Only three flags are examined besides MOVEFILE_REPLACE_EXISTING. Any others, such as
// MOVEFILE_COPY_ALLOWED, pass without effect.
BOOL MoveExUtf8(const char* existing, const char* newName, DWORD flags)
{
    if (flags & (MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_CREATE_HARDLINK | MOVEFILE_FAIL_IF_NOT_TRACKABLE)) {
        // This path only logs and returns FALSE_; Qin_SetLastError is not called here.
        Qin_Log(QIN_LOG_WARNING, "MoveFileEx: flags 0x%x are not supported; '%s' stays", flags, existing);
        return FALSE_;
    }
    // The plain move checks the names itself.
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
        return MoveUtf8(existing, newName);
    // ReplaceUtf8 does no name checks of its own, so they are made here before it runs.
    if (FileNames_IsInvalid(existing) || FileNames_IsInvalid(newName))
        return Qin_Fail(FALSE_, ERROR_INVALID_NAME, QIN_LOG_WARNING, "MoveFileEx: '%s' or '%s' is invalid", existing,
                        newName);
    return ReplaceUtf8(existing, newName);
}

// ReplaceFile's steps leave the replaced and the replacement file as they
// were whenever one fails.
BOOL ReplaceFileUtf8(const char* replaced, const char* replacement, const char* backup)
{
    // The replaced file must exist, be a file and not be read-only. Any other case fails with
    // ERROR_UNABLE_TO_REMOVE_REPLACED before the backup or the replacement is touched.
    HANDLE old = ZAFS_Open(replaced, 0, FILE_GENERIC_READ);
    bool replaceable = old && ZAFS_IsFile(old) && !(ZAFS_GetFileAttributes(old) & FILE_ATTRIBUTE_READONLY);
    if (old)
        ZAFS_Close(old);
    if (!replaceable)
        return Qin_Fail(FALSE_, ERROR_UNABLE_TO_REMOVE_REPLACED, QIN_LOG_DEBUG,
                        "ReplaceFile: '%s' is missing or cannot be replaced", replaced);
    if (backup) {
        // Overwriting is allowed, so an existing backup file is replaced. If the copy fails,
        // neither the replaced file nor the replacement has been changed yet.
        if (!CopyUtf8(replaced, backup, FALSE_))
            return Qin_Fail(FALSE_, ERROR_UNABLE_TO_MOVE_REPLACEMENT, QIN_LOG_WARNING,
                            "ReplaceFile: '%s' could not be kept as '%s'", replaced, backup);
    }
    // The replacement moves onto the replaced name; the order of arguments is source first. The
    // error code tells whether a backup was made.
    if (!ReplaceUtf8(replacement, replaced))
        return Qin_Fail(FALSE_, backup ? ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 : ERROR_UNABLE_TO_MOVE_REPLACEMENT,
                        QIN_LOG_WARNING, "ReplaceFile: '%s' could not replace '%s'", replacement, replaced);
    return TRUE_;
}

// The game's names in the layer's form, an A name or a W one.
DWORD ToLayer(LPCSTR name, char* utf8)
{
    // These overloads choose the conversion by character type, so the templates below serve both
    // the A and the W entry points.
    return FileNames_FromAnsi(name, utf8);
}

DWORD ToLayer(LPCWSTR name, char* utf8)
{
    return FileNames_FromWide(name, utf8);
}

// A null or empty name in either place gives ERROR_PATH_NOT_FOUND. The second name is converted
// only when the first succeeds, and zero means both are ready.
template <typename Char>
DWORD TwoNames(const Char* first, const Char* second, char* firstUtf8, char* secondUtf8)
{
    if (!first || !*first || !second || !*second)
        return ERROR_PATH_NOT_FOUND;
    DWORD error = ToLayer(first, firstUtf8);
    return error ? error : ToLayer(second, secondUtf8);
}

template <typename Char>
BOOL CopyFileOf(const Char* existing, const Char* newName, BOOL failIfExists)
{
    // Each buffer holds kFileNameSize bytes and receives the converted UTF-8 name.
    char from[kFileNameSize], to[kFileNameSize];
    if (DWORD error = TwoNames(existing, newName, from, to))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "CopyFile: a name is missing or refused (%u)", error);
    return CopyUtf8(from, to, failIfExists);
}

template <typename Char>
BOOL MoveFileExOf(const Char* existing, const Char* newName, DWORD flags)
{
    char from[kFileNameSize], to[kFileNameSize];
    if (DWORD error = TwoNames(existing, newName, from, to))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "MoveFileEx: a name is missing or refused (%u)", error);
    return MoveExUtf8(from, to, flags);
}

template <typename Char>
BOOL ReplaceFileOf(const Char* replaced, const Char* replacement, const Char* backup, DWORD flags)
{
    // Flags are logged and not otherwise used.
    if (flags)
        Qin_Log(QIN_LOG_WARNING, "Non-zero flags in ReplaceFileA, possibly unhandled!");
    char target[kFileNameSize], source[kFileNameSize], kept[kFileNameSize];
    if (DWORD error = TwoNames(replaced, replacement, target, source))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "ReplaceFile: a name is missing or refused (%u)", error);
    // An empty backup name counts as no backup at all.
    if (backup && *backup) {
        if (DWORD error = ToLayer(backup, kept))
            return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "ReplaceFile: the backup name is refused (%u)", error);
        return ReplaceFileUtf8(target, source, kept);
    }
    return ReplaceFileUtf8(target, source, nullptr);
}

// Entry i names the filter bit 1 << i, covering bits 0 to 11. The loop in
// Qin_ReadDirectoryChangesW depends on this order.
const char* const kNotifyFilterNames[] = {
    "FILE_NOTIFY_CHANGE_FILE_NAME",   "FILE_NOTIFY_CHANGE_DIR_NAME",     "FILE_NOTIFY_CHANGE_ATTRIBUTES",
    "FILE_NOTIFY_CHANGE_SIZE",        "FILE_NOTIFY_CHANGE_LAST_WRITE",   "FILE_NOTIFY_CHANGE_LAST_ACCESS",
    "FILE_NOTIFY_CHANGE_CREATION",    "FILE_NOTIFY_CHANGE_EA",           "FILE_NOTIFY_CHANGE_SECURITY",
    "FILE_NOTIFY_CHANGE_STREAM_NAME", "FILE_NOTIFY_CHANGE_STREAM_SIZE", "FILE_NOTIFY_CHANGE_STREAM_WRITE",
};

} // namespace

// The A and W entry points differ only in the character type the templates are built for.
BOOL WINAPI Qin_CopyFileA(LPCSTR existing, LPCSTR newName, BOOL failIfExists)
{
    return CopyFileOf(existing, newName, failIfExists);
}

BOOL WINAPI Qin_CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists)
{
    return CopyFileOf(existing, newName, failIfExists);
}

BOOL WINAPI Qin_MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags)
{
    return MoveFileExOf(existing, newName, flags);
}

BOOL WINAPI Qin_MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags)
{
    return MoveFileExOf(existing, newName, flags);
}

// The two trailing pointers are not read.
BOOL WINAPI Qin_ReplaceFileA(LPCSTR replaced, LPCSTR replacement, LPCSTR backup, DWORD flags, LPVOID, LPVOID)
{
    return ReplaceFileOf(replaced, replacement, backup, flags);
}

BOOL WINAPI Qin_ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID)
{
    return ReplaceFileOf(replaced, replacement, backup, flags);
}

BOOL WINAPI Qin_ReadDirectoryChangesW(HANDLE folder, LPVOID buffer, DWORD length, BOOL subtree, DWORD filter,
                                      DWORD* bytesReturned, OVERLAPPED* overlapped,
                                      LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    std::string names;
    // Builds the filter's names joined by '|'. For example, filter 0x11 gives
    // FILE_NOTIFY_CHANGE_FILE_NAME|FILE_NOTIFY_CHANGE_LAST_WRITE. Bits above 11 are not named, and
    // a filter of zero prints as "0".
    for (unsigned bit = 0; bit < sizeof kNotifyFilterNames / sizeof kNotifyFilterNames[0]; ++bit)
        if (filter & (1u << bit))
            names += (names.empty() ? "" : "|") + std::string(kNotifyFilterNames[bit]);
    Qin_Log(QIN_LOG_DEBUG,
            "ReadDirectoryChangesW( hDirectory = %u, lpBuffer = 0x%x, nBufferLength = %u, bWatchSubtree = %s, "
            "dwNotifyFilter = %s, lpBytesReturned = 0x%x, lpOverlapped = 0x%x, lpCompletionRoutine = 0x%x )",
            unsigned(uintptr_t(folder)), unsigned(uintptr_t(buffer)), length, subtree ? "TRUE" : "FALSE",
            names.empty() ? "0" : names.c_str(), unsigned(uintptr_t(bytesReturned)), unsigned(uintptr_t(overlapped)),
            unsigned(uintptr_t(routine)));
    // Change notification is not offered; the trace above is the call's one line.
    Qin_SetLastError(ERROR_NOT_SUPPORTED);
    // The buffer, bytesReturned and the overlapped structure are never written, and the completion
    // routine is never called.
    return FALSE_;
}

BOOL WINAPI Qin_DeleteFileA(LPCSTR name)
{
    char utf8[kFileNameSize];
    // A null or empty name fails with ERROR_PATH_NOT_FOUND before any conversion.
    if (!name || !*name)
        return Qin_Fail(FALSE_, ERROR_PATH_NOT_FOUND, QIN_LOG_WARNING, "DeleteFileA without a name");
    // A nonzero conversion result is itself the Windows error that is returned.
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
    // The same checks as TwoNames, written out: the second name is converted only after the first
    // succeeds.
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

// The UTF-16 form of Qin_MoveFileA. It differs only in the conversion used.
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
