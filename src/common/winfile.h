// Windows constants and structures of files: access rights, dispositions,
// flags, attributes, seek methods and file types.
#pragma once

#include "common/wintypes.h"

// The GENERIC_ rights use the top four bits; when a handle is opened they are mapped to the
// specific FILE_ rights.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD GENERIC_ALL = 0x10000000;
constexpr DWORD FILE_READ_DATA = 0x0001;
constexpr DWORD FILE_WRITE_DATA = 0x0002;
constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_WRITE_EA = 0x0010;
constexpr DWORD FILE_READ_ATTRIBUTES = 0x0080;
constexpr DWORD FILE_WRITE_ATTRIBUTES = 0x0100;
// Fixed combinations: FILE_GENERIC_READ_WRITE is the OR of the two above, 0x120089 | 0x120116 =
// 0x12019F.
constexpr DWORD FILE_GENERIC_READ = 0x120089;
constexpr DWORD FILE_GENERIC_WRITE = 0x120116;
constexpr DWORD FILE_GENERIC_READ_WRITE = 0x12019F;

// Rights that let a handle change the object: a READONLY object refuses them.
constexpr DWORD kFileWriteAccess =
    GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES;
// Rights that need the object's bytes open for writing.
constexpr DWORD kFileWriteDataAccess = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA;
// Rights that let a handle read the object's bytes.
constexpr DWORD kFileReadDataAccess = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;

// What other opens of the same file may do while this handle is open; a share mode of 0 allows
// neither.
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;

// Creation dispositions start at 1, so 0 is not a valid disposition.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// The flags use high bits and share one flags-and-attributes argument with the FILE_ATTRIBUTE_
// values, which use low bits.
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD FILE_FLAG_BACKUP_SEMANTICS = 0x02000000;
constexpr DWORD FILE_FLAG_POSIX_SEMANTICS = 0x01000000;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
// kSettableFileAttributes leaves out NORMAL and DIRECTORY, so neither can be set through that
// mask.
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
// The attributes a game may change.
constexpr DWORD kSettableFileAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Move methods of SetFilePointer: the distance counts from the start, the current position or the
// end.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

// The value an OVERLAPPED's Internal field holds while an overlapped request is still running.
constexpr DWORD STATUS_PENDING = 0x103;
// All-ones markers. A file whose low size word really is 0xFFFFFFFF gives the same value, so
// callers check GetLastError as well.
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;

constexpr int OFS_MAXPATHNAME = 128;
struct OFSTRUCT {
    // Structure length: 8 header bytes plus 128 path chars = 136.
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
};
static_assert(sizeof(OFSTRUCT) == 136);

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// MoveFileEx flags.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;
constexpr DWORD MOVEFILE_DELAY_UNTIL_REBOOT = 0x4;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;
constexpr DWORD MOVEFILE_CREATE_HARDLINK = 0x10;
constexpr DWORD MOVEFILE_FAIL_IF_NOT_TRACKABLE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD FILE_ATTRIBUTE_OFFLINE = 0x1000;
constexpr DWORD FILE_ATTRIBUTE_NOT_CONTENT_INDEXED = 0x2000;

// Results of GetDriveType; DRIVE_NO_ROOT_DIR means the path names no valid root.
constexpr UINT DRIVE_UNKNOWN = 0;
constexpr UINT DRIVE_NO_ROOT_DIR = 1;
constexpr UINT DRIVE_FIXED = 3;

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    // The size is split into two words: size = nFileSizeHigh × 2^32 + nFileSizeLow, so high 1 and
    // low 16 give 4294967312.
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    // Together with dwVolumeSerialNumber, the two index words identify a file on its volume.
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
static_assert(sizeof(BY_HANDLE_FILE_INFORMATION) == 52);
// One DWORD and three 8-byte FILETIMEs: 4 + 24 = 28. FILETIME is two DWORDs, so no padding is
// added.
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, dwVolumeSerialNumber) == 28);
static_assert(offsetof(BY_HANDLE_FILE_INFORMATION, nFileIndexLow) == 48);

// GetFileAttributesEx's GetFileExInfoStandard record.
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
};
// The same leading fields without the volume, link and index ones: 4 + 24 + 8 = 36.
static_assert(sizeof(WIN32_FILE_ATTRIBUTE_DATA) == 36);
static_assert(offsetof(WIN32_FILE_ATTRIBUTE_DATA, nFileSizeLow) == 32);

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};
// A 260-char name at 44 and the 14-char short name at 304 end at 318; DWORD alignment pads the
// size to 320.
static_assert(sizeof(WIN32_FIND_DATAA) == 320);
static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAA, cAlternateFileName) == 304);

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
// The W form: 44 + 2 × 260 = 564, and 564 + 28 = 592, which needs no padding.
static_assert(sizeof(WIN32_FIND_DATAW) == 592);
static_assert(offsetof(WIN32_FIND_DATAW, cFileName) == 44);
static_assert(offsetof(WIN32_FIND_DATAW, cAlternateFileName) == 564);

// FindFirstFileEx's information levels, search operations and flags.
constexpr DWORD FindExInfoStandard = 0;
// FindExInfoBasic skips the short name and leaves cAlternateFileName empty.
constexpr DWORD FindExInfoBasic = 1;
constexpr DWORD FindExSearchNameMatch = 0;
constexpr DWORD FindExSearchLimitToDirectories = 1;
constexpr DWORD FindExSearchLimitToDevices = 2;
constexpr DWORD FIND_FIRST_EX_CASE_SENSITIVE = 1;
constexpr DWORD FIND_FIRST_EX_LARGE_FETCH = 2;
