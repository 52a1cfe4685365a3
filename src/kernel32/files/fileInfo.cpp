// Attributes and times of files and folders. By name, the object is opened
// through the archive layer and asked; by handle, the file object is asked.
// Either way the answer is the archive layer's: what an archived or
// read-only object says of itself, with what the game changed of it.
#include "kernel32/files/fileInfo.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/files/fileNames.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsInternal.h"

#include <cstring>

namespace {

// The layer's object of a name, held; null with the last error of a
// missing name (2 when its folder exists, 3 when not) or a refused one.
ObjectRef<ZafsFile> OpenByName(const char* utf8, const char* function)
{
    // A name refused here fails with ERROR_INVALID_NAME before any open is tried, so a malformed
    // name never reaches the archive layer.
    if (FileNames_IsInvalid(utf8))
        return Qin_Fail(ObjectRef<ZafsFile>(), ERROR_INVALID_NAME, QIN_LOG_WARNING,
                        "%s returns ERROR_INVALID_NAME for file '%s'", function, utf8);
    // The open is only a way to reach the layer's object, so read access is enough even when the
    // caller goes on to change attributes.
    HANDLE handle = ZAFS_Open(utf8, 0, FILE_GENERIC_READ);
    if (!handle)
        return Qin_Fail(ObjectRef<ZafsFile>(), ZAFS_NotFoundError(utf8), QIN_LOG_DEBUG, "%s: '%s' does not exist",
                        function, utf8);
    // The reference is taken before the handle closes and keeps the object alive on its own, so
    // callers get no handle they would need to close.
    ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(handle);
    Handle_Close(handle);
    return file;
}

// Either failure returns INVALID_FILE_ATTRIBUTES; after a failed open the last error is the one
// OpenByName set, and after a failed description it is whatever ZAFS_Int_Describe left.
DWORD GetAttributes(const char* utf8)
{
    ObjectRef<ZafsFile> file = OpenByName(utf8, "GetFileAttributes");
    if (!file)
        return INVALID_FILE_ATTRIBUTES;
    ZafsDescription description;
    if (!ZAFS_Int_Describe(*file, &description))
        return INVALID_FILE_ATTRIBUTES;
    return description.attributes;
}

// Only level 0 is accepted, and it is checked before the name is opened, so a bad level or a null
// record fails with ERROR_INVALID_PARAMETER even for a missing file.
BOOL GetAttributesEx(const char* utf8, DWORD level, LPVOID data)
{
    if (level != 0 || !data)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "GetFileAttributesExA called with invalid fInfoLevelId param (%u) or no record", level);
    ObjectRef<ZafsFile> file = OpenByName(utf8, "GetFileAttributesExA");
    ZafsDescription description;
    if (!file || !ZAFS_Int_Describe(*file, &description))
        return FALSE_;
    // The record is filled on the stack and copied whole, so data needs no particular alignment
    // and receives nothing unless the description succeeded.
    WIN32_FILE_ATTRIBUTE_DATA record{};
    record.dwFileAttributes = description.attributes;
    record.ftCreationTime = ZAFS_Int_Filetime(description.times.creation);
    record.ftLastAccessTime = ZAFS_Int_Filetime(description.times.lastAccess);
    record.ftLastWriteTime = ZAFS_Int_Filetime(description.times.lastWrite);
    // The 64-bit size is split into two halves; a size of 0x100000010 gives nFileSizeHigh 1 and
    // nFileSizeLow 0x10.
    record.nFileSizeHigh = DWORD(description.size >> 32);
    record.nFileSizeLow = DWORD(description.size);
    std::memcpy(data, &record, sizeof record);
    return TRUE_;
}

// Opening first means a missing or refused name fails with the not-found or invalid-name error
// before ZAFS_SetFileAttributes is reached.
BOOL SetAttributes(const char* utf8, DWORD attributes)
{
    ObjectRef<ZafsFile> file = OpenByName(utf8, "SetFileAttributes");
    return file ? ZAFS_SetFileAttributes(*file, attributes) : FALSE_;
}

// A FILETIME of 0 leaves that time as it is, as does all ones (which asks
// Windows to stop keeping it up to date).
const uint64_t* TimeGiven(const FILETIME* time, uint64_t* value)
{
    if (!time)
        return nullptr;
    *value = ZAFS_Int_FiletimeValue(*time);
    // A FILETIME with both halves 0xFFFFFFFF converts to ~0 and, like 0, yields null, which tells
    // ZAFS_SetDateTime to leave that time alone.
    return *value == 0 || *value == ~uint64_t(0) ? nullptr : value;
}

} // namespace

// ANSI names are converted to UTF-8 in a kFileNameSize buffer; a conversion error becomes the last
// error and the function returns INVALID_FILE_ATTRIBUTES without looking the name up.
DWORD WINAPI Qin_GetFileAttributesA(LPCSTR name)
{
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(INVALID_FILE_ATTRIBUTES, error, QIN_LOG_WARNING, "GetFileAttributesA: the name is refused (%u)",
                        error);
    return GetAttributes(utf8);
}

DWORD WINAPI Qin_GetFileAttributesW(LPCWSTR name)
{
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(INVALID_FILE_ATTRIBUTES, error, QIN_LOG_WARNING, "GetFileAttributesW: the name is refused (%u)",
                        error);
    return GetAttributes(utf8);
}

BOOL WINAPI Qin_GetFileAttributesExA(LPCSTR name, DWORD level, LPVOID data)
{
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "GetFileAttributesExA: the name is refused (%u)", error);
    return GetAttributesEx(utf8, level, data);
}

BOOL WINAPI Qin_GetFileAttributesExW(LPCWSTR name, DWORD level, LPVOID data)
{
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "GetFileAttributesExW: the name is refused (%u)", error);
    return GetAttributesEx(utf8, level, data);
}

BOOL WINAPI Qin_SetFileAttributesA(LPCSTR name, DWORD attributes)
{
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromAnsi(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "SetFileAttributesA: the name is refused (%u)", error);
    return SetAttributes(utf8, attributes);
}

BOOL WINAPI Qin_SetFileAttributesW(LPCWSTR name, DWORD attributes)
{
    char utf8[kFileNameSize];
    if (DWORD error = FileNames_FromWide(name, utf8))
        return Qin_Fail(FALSE_, error, QIN_LOG_WARNING, "SetFileAttributesW: the name is refused (%u)", error);
    return SetAttributes(utf8, attributes);
}

// The record pointer is checked before the handle, so a null record with a bad handle reports
// ERROR_INVALID_PARAMETER.
BOOL WINAPI Qin_GetFileInformationByHandle(HANDLE handle, BY_HANDLE_FILE_INFORMATION* info)
{
    if (!info)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "GetFileInformationByHandle failed (1)");
    ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(handle);
    // A failed lookup returns FALSE here and leaves the last error to Handle_Get.
    if (!file)
        return FALSE_;
    ZafsDescription description;
    if (!ZAFS_Int_Describe(*file, &description)) {
        Qin_Log(QIN_LOG_WARNING, "GetFileInformationByHandle failed (2)");
        return FALSE_;
    }
    *info = BY_HANDLE_FILE_INFORMATION{};
    info->dwFileAttributes = description.attributes;
    info->ftCreationTime = ZAFS_Int_Filetime(description.times.creation);
    info->ftLastAccessTime = ZAFS_Int_Filetime(description.times.lastAccess);
    info->ftLastWriteTime = ZAFS_Int_Filetime(description.times.lastWrite);
    info->nFileSizeHigh = DWORD(description.size >> 32);
    info->nFileSizeLow = DWORD(description.size);
    // The link count is always 1, whatever the layer knows of the file.
    info->nNumberOfLinks = 1;
    info->nFileIndexHigh = DWORD(description.index >> 32);
    info->nFileIndexLow = DWORD(description.index);
    return TRUE_;
}

// Times come from ZAFS_GetDateTime rather than the full description; any null out pointer is
// skipped, so the caller may ask for just one time.
BOOL WINAPI Qin_GetFileTime(HANDLE handle, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite)
{
    ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(handle);
    ZafsTimes times;
    if (!file || !ZAFS_GetDateTime(*file, &times))
        return FALSE_;
    if (creation)
        *creation = ZAFS_Int_Filetime(times.creation);
    if (lastAccess)
        *lastAccess = ZAFS_Int_Filetime(times.lastAccess);
    if (lastWrite)
        *lastWrite = ZAFS_Int_Filetime(times.lastWrite);
    return TRUE_;
}

BOOL WINAPI Qin_SetFileTime(HANDLE handle, const FILETIME* creation, const FILETIME* lastAccess,
                            const FILETIME* lastWrite)
{
    ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(handle);
    if (!file)
        return FALSE_;
    // TimeGiven returns pointers into these three locals, so they must live until ZAFS_SetDateTime
    // returns.
    uint64_t c = 0, a = 0, w = 0;
    return ZAFS_SetDateTime(*file, TimeGiven(creation, &c), TimeGiven(lastWrite, &w), TimeGiven(lastAccess, &a));
}
