// The archive layer's shared state: the mount and its open files. Every
// access to them holds ZAFSMutex.
#pragma once

#include "archive/reader.h"
#include "common/wintypes.h"
#include "host/files.h"
#include "host/thread.h"
#include "kernel32/files/fileObject.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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

// At most this many archive-layer files are open at once.
constexpr uint32_t ZAFS_MAX_OPEN_HANDLES = 10240;

// A file or folder the archive layer opened: an archive element, an object
// of the archive's folder on disk or of the redirection, or the null
// device. The first write to an archived file moves it onto its
// redirected copy.
class ZafsFile final : public FileObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleFile;
    ZafsFile();
    ~ZafsFile() override;

    BOOL Read(void* buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped) override;
    BOOL ReadEx(void* buffer, DWORD count, OVERLAPPED* overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine) override;
    BOOL Write(const void* buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* overlapped) override;
    BOOL WriteEx(const void* buffer, DWORD count, OVERLAPPED* overlapped,
                 LPOVERLAPPED_COMPLETION_ROUTINE routine) override;
    BOOL CancelIo() override;
    bool Seek(int64_t distance, DWORD method, uint64_t* position) override;
    bool Size(uint64_t* size) override;
    BOOL SetEnd() override;
    BOOL Flush() override;
    DWORD Transfer(const OverlappedTransfer& transfer, DWORD* status) override;
    DWORD FileType() const override { return nullDevice ? FILE_TYPE_CHAR : FILE_TYPE_DISK; }

    bool IsArchivedFile() const
    {
        return status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE || status == ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC;
    }
    bool IsDiskFile() const
    {
        return status == ZAFS_STATUS_HANDLE_DISK_FILE || status == ZAFS_STATUS_HANDLE_DISK_FILE_REDIR;
    }
    bool IsFolder() const
    {
        return status == ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER || status == ZAFS_STATUS_HANDLE_DISK_FOLDER ||
               status == ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR;
    }
    bool IsOverlapped() const { return overlapped; }

    // Puts the file on a host file (null: on none) with a new status; the
    // caller holds ZAFSMutex. Every change of either goes through here, so
    // that the synchronous transfers, which take no layer lock, see the
    // two together.
    void SetDisk(std::shared_ptr<const host::File> disk, uint32_t newStatus);
    // The host file a synchronous transfer of a disk file uses, read
    // without ZAFSMutex: null unless the file is on disk (and, to write,
    // unless it is on its redirected copy and open for writing). A host
    // file the object was on stays until the object goes, so a pointer
    // read here stays good through the transfer.
    const host::File* DiskToRead() const { return diskToRead.load(std::memory_order_acquire); }
    const host::File* DiskToWrite() const { return diskToWrite.load(std::memory_order_acquire); }

    // The fields below are guarded by ZAFSMutex; status, hostFile change
    // only through SetDisk, and access and overlapped not after the open.
    uint32_t status = ZAFS_STATUS_FREE;
    // Archive objects: the path inside the archive in stored case; disk
    // objects: the absolute path as the game addressed it.
    std::string path;
    uint32_t element = 0; // archive objects
    // Disk files: shared, so a transfer keeps its file while the layer
    // moves on.
    std::shared_ptr<const host::File> hostFile;
    DWORD access = 0; // as the file was opened
    bool overlapped = false;
    bool nullDevice = false;
    // Opened with FILE_FLAG_DELETE_ON_CLOSE: deleted when the last object
    // open on its path goes.
    bool deleteOnClose = false;
    // Folders: the merged listing, packed, made by the first walk and kept
    // until the folder closes; the cursor is the next record's offset in it
    // (folders only in the archive are walked in the directory: -2 and -1
    // for "." and "..", then the child's index).
    std::shared_ptr<const std::vector<uint8_t>> listing;
    int64_t cursor = 0;
    // Counted against ZAFS_MAX_OPEN_HANDLES until it closes or the archive
    // is unmounted.
    bool counted = true;
    // Open files, for the moves of copy-on-write.
    ZafsFile* nextOpen = nullptr;
    ZafsFile* previousOpen = nullptr;

    // Where the next read or write of a file starts, archived or on disk:
    // the object's own, so that it stays as the file moves onto a copy and
    // a transfer needs no host call to find or move it. Transfers that
    // start at it hold the guard throughout, so they follow one another
    // as Windows has them; the guard is taken before ZAFSMutex. A light
    // mutex: every transfer and seek takes it, seldom against another.
    host::LightMutex positionGuard;
    uint64_t position = 0;

protected:
    // The host file and the list of open files are left with ZAFSMutex.
    bool DeleteAfterUnlock() const override { return true; }

private:
    std::atomic<const host::File*> diskToRead{nullptr};
    std::atomic<const host::File*> diskToWrite{nullptr};
    // Host files the object was on before, for transfers still under way.
    std::vector<std::shared_ptr<const host::File>> formerDisks;
};

struct ZafsMount {
    bool mounted = false;
    std::string folder;   // absolute, '/' separated, links resolved
    std::string fileName; // of the main pack
    archive::Reader reader;
};

extern std::recursive_mutex ZAFSMutex;
extern ZafsMount gZafs;

// Every open archive-layer file; the caller holds ZAFSMutex.
template <typename Visit>
void ZAFS_Int_ForEachOpenFile(Visit visit);
ZafsFile* ZAFS_Int_FirstOpenFile();

// "C:" and the absolute host path: how the layer names its own paths to
// operations that take the game's names.
std::string ZAFS_Int_WindowsView(const char* absolute);

// The archive file of a handle, held; a zero handle silently, another value
// with the operation's own line; both with ERROR_INVALID_HANDLE.
ObjectRef<ZafsFile> ZAFS_Int_LookUp(HANDLE handle, const char* operation);
// A new archive-layer file, or null after logging the two "too many"
// lines (the second names the caller). Its handle comes with Handle_Create.
ZafsFile* ZAFS_Int_NewFile(const char* caller);

// The element at a path inside the archive ("/" or "" is the root), or -1.
int64_t ZAFS_FindInVirtualFilesystem(const char* pathInArchive);
zafs::Element ZAFS_Int_Element(uint32_t offset);
// The element's path inside the archive, in stored case ("/" for the root).
std::string ZAFS_Int_ElementPath(uint32_t offset);
// Archived bytes [position, position + count) of an element, deciphered;
// logs and answers false when the pack gave fewer or a cut block failed.
bool ZAFS_Int_ReadArchived(const zafs::Element& element, uint64_t position, void* buffer, uint64_t count,
                           uint64_t* got);

// Opens a checked host file as a disk file of `file`, which keeps its
// position, access and overlapped mode.
bool ZAFS_OpenFileOnDisk(const ZafsHostPath& path, ZafsFile& file, uint32_t status, const char* addressedPath);
// Copy-on-write of an archived file to its redirected place; the open
// files on it move to the copy.
bool ZAFS_ConvertToDiskFile(uint32_t elementOffset);
// Sets the size of a file, copying an archived one out first.
BOOL ZAFS_SetSize(ZafsFile& file, uint64_t size);

// A host file at a checked path, opened as CreateFile would (the access
// mask, disposition and flags are CreateFile's); an unopened file and the
// last error set on failure.
host::File Qin_Int_OpenHostFile(const ZafsHostPath& path, DWORD access, DWORD disposition, DWORD flags);

// ZAFS_Open, telling whether what it opened is a folder.
HANDLE ZAFS_Int_Open(const char* path, int overlapped, DWORD access, bool* isFolder);

// The absolute host-form path of an open object as the game addressed it
// (archive objects: below the archive folder).
std::string ZAFS_Int_AbsolutePathOf(const ZafsFile& file);


// The suffix of the temporary name a new copy is written under before it
// takes its real name: listings hide such names and the mount removes
// left-overs.
constexpr char kZafsNewFileSuffix[] = ".qin-new";

// --- Existence and writable places --------------------------------------------

// 0: nothing (or marked deleted), 1: something, 2: the host could not tell
// (logged). `isFolder` when given.
int ZAFS_FileOrFolderExists(const char* absolute, bool* isFolder);
// Where a path's bytes go when written: its redirected place, or the path
// itself in the game data folder (case corrected); false elsewhere.
bool ZAFS_Int_WritablePlace(const char* absolute, ZafsHostPath* out, bool* redirected);
// Makes the writable place of an existing folder exist, with its parents.
bool ZAFS_MakeSureFolderExistsOnDisk(const std::string& absolute);
// Marks every child the archive and the plain disk folder hold below a
// folder deleted, so that a folder made anew in its place starts empty.
void ZAFS_SetAllFolderContentsAsDeleted(const char* absolute, const char* inArchive);

// --- Attributes and times --------------------------------------------------------

// FILETIME values (100 ns since 1601).
struct ZafsTimes {
    uint64_t creation = 0;
    uint64_t lastAccess = 0;
    uint64_t lastWrite = 0;
};

// What the game sees of an open object.
struct ZafsDescription {
    DWORD attributes = 0;
    ZafsTimes times;
    uint64_t size = 0;
    uint64_t index = 0; // distinct per object
};
bool ZAFS_Int_Describe(ZafsFile& file, ZafsDescription* out);

// The overlay database's values for a path inside the archive.
struct ZafsOverlay {
    bool deleted = false;
    bool hasAttributes = false, hasCreation = false, hasModification = false;
    DWORD attributes = 0;
    uint64_t creation = 0, modification = 0;
};
ZafsOverlay ZAFS_Int_ReadOverlay(const char* inArchive);
// Applies an overlay to what an object says of itself. Archived and
// read-only objects take every value the overlay holds; a writable host
// object keeps its own READONLY bit and times, and takes from the overlay
// what a Linux file cannot hold (HIDDEN, SYSTEM, ARCHIVE, the creation time).
void ZAFS_Int_ApplyOverlay(const ZafsOverlay& overlay, bool writableHostObject, DWORD* attributes,
                           ZafsTimes* times);

// Attributes and times of a host object (the Windows view of its status).
DWORD Qin_Int_AttributesOfStatus(const host::ObjectStatus& status);
ZafsTimes Qin_Int_TimesOfStatus(const host::ObjectStatus& status);
host::FileTime Qin_Int_HostTime(uint64_t filetime);
inline uint64_t ZAFS_Int_FiletimeValue(const FILETIME& time)
{
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
inline FILETIME ZAFS_Int_Filetime(uint64_t value)
{
    return FILETIME{DWORD(value), DWORD(value >> 32)};
}

// The host twins of the attribute and time functions, on checked host
// objects: READONLY is the owner's write permission, and only the access
// and last-write times exist (a time not given is left as it is).
BOOL Qin_Int_GetFileInformationByHandle(const host::File& file, BY_HANDLE_FILE_INFORMATION* info);
BOOL Qin_Int_GetFileTime(const host::File& file, ZafsTimes* times);
BOOL Qin_Int_SetFileAttributesA(const ZafsHostPath& path, DWORD attributes);
BOOL Qin_Int_SetFileTime(const ZafsHostPath& path, const uint64_t* lastAccess, const uint64_t* lastWrite);
BOOL Qin_Int_SetFileTime(const host::File& file, const uint64_t* lastAccess, const uint64_t* lastWrite);

DWORD ZAFS_GetFileAttributes(ZafsFile& file);
BOOL ZAFS_SetFileAttributes(ZafsFile& file, DWORD attributes);
BOOL ZAFS_GetDateTime(ZafsFile& file, ZafsTimes* times);
// Null times stay as they are.
BOOL ZAFS_SetDateTime(ZafsFile& file, const uint64_t* creation, const uint64_t* lastWrite,
                      const uint64_t* lastAccess);

// --- Folder listings ---------------------------------------------------------------

// One entry of a folder as a walk gives it.
struct ZafsEntry {
    DWORD attributes = 0;
    ZafsTimes times;
    uint64_t size = 0;
};
// The first or next entry of a folder; the name (when `name` is given) must
// fit `nameSize` bytes with its terminator, else the walk stays where it is.
// False (last error set) at the end or on failure.
bool ZAFS_Int_NextSubelement(ZafsFile& folder, bool first, ZafsEntry* entry, char* name, size_t nameSize);
// The merged listing of a disk folder: the archive's entries, the plain
// disk folder's and the redirected folder's, sorted as Windows sorts them.
// False (logged, last error set) when the folder is gone.
bool ZAFS_OpenFolderOnDisk(ZafsFile& folder);
// A host search of one checked folder: its entries with their status.
// Links and other kinds of object are left out: they are never listed into
// or followed.
bool ZAFS_Int_ListHostFolder(const ZafsHostPath& folder, std::vector<host::FolderEntryStatus>* entries);
bool ZAFS_Int_VisitHostFolder(const ZafsHostPath& folder,
                              const std::function<void(const char* name, const host::ObjectStatus& status)>& visit);

// Deletes an object: archived and read-only ones are marked deleted,
// objects of the writable trees removed. The file leads nowhere afterwards.
BOOL ZAFS_Delete(ZafsFile& file);
// The last handle of a file opened with FILE_FLAG_DELETE_ON_CLOSE has
// closed: a file of the writable trees (new, or a copy out of the archive
// or of its folder) is removed, and a removed copy uncovers its original;
// originals of the archive and of its folder stay.
void ZAFS_DeleteClosedFile(ZafsFile& file);

// --- Copies ------------------------------------------------------------------------

// Writes `size` bytes produced by `fill` under a temporary name beside
// `target`, flushes them and gives them the target's name, replacing what
// is there: a copy cut short never appears under the real name. False with
// the last error set (and the temporary removed).
bool ZAFS_Int_WriteCopy(const ZafsHostPath& target, uint64_t size,
                        const std::function<bool(void* buffer, uint64_t position, size_t count)>& fill,
                        const char* operation);
// Copy-on-write of a read-only disk file of the archive's folder to its
// redirected place; the open files on it move to the copy.
bool ZAFS_ConvertDiskFileToWriteableLocation(const char* absolute, const ZafsHostPath& target);

template <typename Visit>
void ZAFS_Int_ForEachOpenFile(Visit visit)
{
    for (ZafsFile* file = ZAFS_Int_FirstOpenFile(); file;) {
        ZafsFile* next = file->nextOpen;
        visit(*file);
        file = next;
    }
}
