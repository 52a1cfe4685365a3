// The packed archive (Zafs) the game's files live in: the mount, and the
// archive-layer handles through which every file the game opens is read
// and written, whether it lives in the archive, in the archive's folder on
// disk or in the write redirection.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"
#include "archive/format.h"

#include <cstdint>
#include <string>
#include <vector>

// --- Mount --------------------------------------------------------------

// Mounts the archive and its numbered packs; false (logged, unmounted) when
// the set is missing, damaged or made with another key.
bool ZAFS_Setup(const char* archivePath, int staticFolder);
void ZAFS_Destroy();
// A malloc'ed copy of the archive's user data; null when it has none.
void* ZAFS_GetUserData(int* sizeOut);
// Opens the archive's default executable and writes its Windows path into
// `path` (at most `size` bytes; empty when it does not fit); 0 when the
// archive names none or is not mounted.
HANDLE ZAFS_OpenExec(char* path, unsigned size);
// Makes an existing folder the current directory of relative names.
BOOL ZAFS_SetCurrentDirectory(const char* windowsPath);

// The mount's step from the main pack's encrypted directory to one the
// layer can use: deciphered with the archive key and validated against the
// header and each pack's data end. On failure `error` says why.
bool ZAFS_Int_DecodeDirectory(const uint8_t* encrypted, const zafs::PackHeader& header,
                              const std::vector<uint64_t>& packDataEnds, std::vector<uint8_t>* directory,
                              std::string* error);

// --- Files ----------------------------------------------------------------
// Every file the layer opens is a file object of the handle table; 0 is
// none. The path is a Windows (or host) path in UTF-8, absolute or relative
// to the current directory; `overlapped` is the FILE_FLAG_OVERLAPPED bit.
// Reading, writing and the position go through the object (fileObject.h).

HANDLE ZAFS_Open(const char* path, int overlapped, DWORD desiredAccess);
// The null device, which reads as empty and discards writes.
HANDLE ZAFS_OpenNullDevice(DWORD desiredAccess, DWORD flags);
BOOL ZAFS_Close(HANDLE handle);
// The file of the handle is deleted when the last handle on it closes
// (FILE_FLAG_DELETE_ON_CLOSE); folders and devices are left as they are.
void ZAFS_SetDeleteOnClose(HANDLE handle);
// At the end of the process every handle closes: the files set to be
// deleted on close go. With `mayWait` false (an immediate exit, which may
// come from a thread inside the layer) nothing is done when the layer is
// busy.
void ZAFS_DeleteOnCloseFilesAtExit(bool mayWait);
BOOL ZAFS_IsFolder(HANDLE handle);
BOOL ZAFS_IsFile(HANDLE handle);
BOOL ZAFS_IsArchivedFileEl(HANDLE handle);

// Reads at the file's position, or at the OVERLAPPED's 64-bit offset.
// A failed host read fails with ERROR_READ_FAULT after reporting (and
// deciphering) the bytes that did arrive.
BOOL ZAFS_Read(HANDLE handle, DWORD count, void* buffer, OVERLAPPED* overlapped, DWORD* bytesRead);
ULONGLONG ZAFS_GetSize(HANDLE handle);

// --- Changes ------------------------------------------------------------
// The archive is read-only: writes go to the redirected copy, made on the
// first write to an archived file.

BOOL ZAFS_SetSize(HANDLE handle, DWORD sizeLow, DWORD sizeHigh);
// A new empty file (or folder) and a handle on it; 0 when something is
// there already or it cannot be made.
HANDLE ZAFS_CreateFile(const char* path, int overlapped, DWORD desiredAccess);
HANDLE ZAFS_CreateFolder(const char* path);
DWORD ZAFS_GetFileAttributes(HANDLE handle);
// Of the attributes given, READONLY, HIDDEN, SYSTEM and ARCHIVE change.
BOOL ZAFS_SetFileAttributes(HANDLE handle, DWORD attributes);
// Each time may be null (not asked for, or left as it is).
BOOL ZAFS_GetDateTime(HANDLE handle, FILETIME* creation, FILETIME* lastWrite, FILETIME* lastAccess);
BOOL ZAFS_SetDateTime(HANDLE handle, const FILETIME* creation, const FILETIME* lastWrite, const FILETIME* lastAccess);
// Deletes the object of an open handle and closes the handle; on failure
// the handle stays open (the last error says why: ERROR_DIR_NOT_EMPTY for a
// folder that holds something, ERROR_ACCESS_DENIED outside the writable
// trees and for executables).
BOOL ZAFS_Delete(HANDLE handle);
// Moves a file or folder to a name where nothing is: by renaming when both
// ends are host objects of the writable trees, else by copying (under a
// temporary name) and deleting the source last.
BOOL ZAFS_MoveFileOrFolder(const char* source, const char* target);
// Replaces the target file's bytes by the source's, in one step.
BOOL ZAFS_CopyFileContents(HANDLE source, HANDLE target);
// Copies a file's bytes and attributes to a name, replacing a file there in
// one step: a copy cut short never appears under the name, and what was
// there stays until the copy is whole.
BOOL ZAFS_CopyFileToPath(HANDLE source, const char* target);
// Whether two open handles lead to the same object, however it was named.
bool ZAFS_IsSameObject(HANDLE a, HANDLE b);
// Whether a folder with this path exists on disk or in the archive.
bool ZAFS_FolderExists(const char* path);
// The error a missing name earns: ERROR_FILE_NOT_FOUND when its folder
// exists, else ERROR_PATH_NOT_FOUND.
DWORD ZAFS_NotFoundError(const char* path);
// Moves a file written through the layer (at `from`, in its writable
// place) over `to`, replacing it: the new bytes take the place a write to
// `to` would have used, so an archived file is shadowed by its redirected
// copy. False (last error set) when `from` is no written file or `to` is a
// folder, an executable or read-only.
BOOL ZAFS_ReplaceFile(const char* from, const char* to);
// Removes a file written through the layer; the archive is never touched.
BOOL ZAFS_DiscardWrittenFile(const char* path);
