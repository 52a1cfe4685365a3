// The archive layer's shared state: the mount and the handle table. Every
// access holds ZAFSMutex, except the status word that ZAFS_IsUsedZAFSHandle
// reads without it.
#pragma once

#include "common/wintypes.h"
#include "archive/format.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class ZafsHostPath;

enum ZafsHandleStatus : uint32_t {
    ZAFS_STATUS_FREE = 0,
    ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER = 1,
    ZAFS_STATUS_HANDLE_ARCHIVE_FILE = 2,
    ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC = 3,
    ZAFS_STATUS_HANDLE_DISK_FOLDER = 4,
    ZAFS_STATUS_HANDLE_DISK_FILE = 5,
    ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR = 6,
    ZAFS_STATUS_HANDLE_DISK_FILE_REDIR = 7,
};

constexpr uint32_t ZAFS_MAX_OPEN_HANDLES = 10240;
constexpr uint32_t kZafsHandleBase = 0xABABABAC;

struct ZafsHandleRecord {
    std::atomic<uint32_t> status{ZAFS_STATUS_FREE};
    // Archive objects: the path inside the archive in stored case; disk
    // objects: the absolute path as the game addressed it.
    std::string path;
    uint32_t element = 0;   // archive objects
    HANDLE file = nullptr;  // disk files: their kernel file handle
    HANDLE asyncPack = nullptr; // overlapped archive files: their own pack handle
    uint64_t position = 0;
    DWORD access = 0;       // as the handle was opened
};

struct ZafsMount {
    bool mounted = false;
    std::string folder;   // absolute, '/' separated, links resolved
    std::string fileName; // of the main pack
    std::vector<HANDLE> packs;
    std::vector<int> packDescriptors;
    zafs::PackHeader header;
    std::vector<uint8_t> directory;
    std::vector<uint8_t> userData;
    // Lower-case path inside the archive (no leading '/') to element offset.
    std::unordered_map<std::string, uint32_t> index;
};

extern std::recursive_mutex ZAFSMutex;
extern ZafsMount gZafs;
extern ZafsHandleRecord* const ZAFSOpenHandles;

// "C:" and the absolute host path: how the layer names its own paths to
// operations that take the game's names.
std::string ZAFS_Int_WindowsView(const char* absolute);

// Slot of a handle value, or -1 when the value is not a Zafs handle.
int ZAFS_Int_Slot(HANDLE handle);
// The record of a handle in use, or null: a zero handle silently, another
// value with the operation's own line; both with ERROR_INVALID_HANDLE.
ZafsHandleRecord* ZAFS_Int_LookUp(HANDLE handle, const char* operation);
// A free slot in rotation, or -1 after logging the two "too many" lines
// (the second names the caller).
int ZAFS_Int_TakeSlot(const char* caller);
bool ZAFS_ReleaseHandle(uint32_t slot);

// The element at a path inside the archive ("/" or "" is the root), or -1.
int64_t ZAFS_FindInVirtualFilesystem(const char* pathInArchive);
zafs::Element ZAFS_Int_Element(uint32_t offset);
// The element's path inside the archive, in stored case ("/" for the root).
std::string ZAFS_Int_ElementPath(uint32_t offset);

// Deciphers the encrypted blocks of the file bytes [start, start + length)
// now in `buffer`; blocks cut by either end are re-read from the pack.
// False when such a re-read fails (those bytes stay as read).
bool ZAFS_ArchiveReadDecrypt(int packDescriptor, const zafs::Element& file, uint32_t interval, uint64_t start,
                             uint8_t* buffer, uint64_t length);

// Opens a checked host file as a disk-file record in `slot`.
bool ZAFS_OpenFileOnDisk(const ZafsHostPath& path, uint32_t slot, bool overlapped, DWORD access, uint32_t status,
                         const char* addressedPath);
// Copy-on-write of an archived file to its redirected place; the open
// handles on it move to the copy.
bool ZAFS_ConvertToDiskFile(uint32_t elementOffset);
