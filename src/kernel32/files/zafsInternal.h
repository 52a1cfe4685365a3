// The archive layer's shared state: the mount and its open files. Every
// access to them holds ZAFSMutex.
#pragma once

#include "archive/reader.h"
#include "common/wintypes.h"
#include "host/files.h"
#include "kernel32/files/fileObject.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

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

    // The fields below are guarded by ZAFSMutex.
    uint32_t status = ZAFS_STATUS_FREE;
    // Archive objects: the path inside the archive in stored case; disk
    // objects: the absolute path as the game addressed it.
    std::string path;
    uint32_t element = 0; // archive objects
    // Disk files: shared, so a transfer keeps its file while the layer
    // moves on.
    std::shared_ptr<const host::File> hostFile;
    uint64_t position = 0;
    DWORD access = 0; // as the file was opened
    bool overlapped = false;
    // Counted against ZAFS_MAX_OPEN_HANDLES until it closes or the archive
    // is unmounted.
    bool counted = true;
    // Open files, for the moves of copy-on-write.
    ZafsFile* nextOpen = nullptr;
    ZafsFile* previousOpen = nullptr;

protected:
    // The host file and the list of open files are left with ZAFSMutex.
    bool DeleteAfterUnlock() const override { return true; }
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

// Opens a checked host file as a disk file of `file`.
bool ZAFS_OpenFileOnDisk(const ZafsHostPath& path, ZafsFile& file, bool overlapped, DWORD access, uint32_t status,
                         const char* addressedPath);
// Copy-on-write of an archived file to its redirected place; the open
// files on it move to the copy.
bool ZAFS_ConvertToDiskFile(uint32_t elementOffset);
// Sets the size of a file, copying an archived one out first.
BOOL ZAFS_SetSize(ZafsFile& file, uint64_t size);

// A host file at a checked path, opened as CreateFile would (the access
// mask, disposition and flags are CreateFile's); an unopened file and the
// last error set on failure.
host::File Qin_Int_OpenHostFile(const ZafsHostPath& path, DWORD access, DWORD disposition, DWORD flags);

template <typename Visit>
void ZAFS_Int_ForEachOpenFile(Visit visit)
{
    for (ZafsFile* file = ZAFS_Int_FirstOpenFile(); file;) {
        ZafsFile* next = file->nextOpen;
        visit(*file);
        file = next;
    }
}
