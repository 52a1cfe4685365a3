// Host files and folders, in host path form ("/a/b"). Files the runtime
// creates belong to the user: 0644 for files, 0755 for folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace host {

struct PathInfo {
    bool exists = false;
    bool isFolder = false;
    bool readable = false;
};

// Follows symbolic links, as opening the path would.
PathInfo QueryPath(const char* path);

// Creates one folder level; an existing folder counts as success.
bool CreateFolder(const char* path);
// Creates the folder and any missing parents.
bool CreateFolders(const char* path);

// Removes the folder's contents, never following a symbolic link: a link is
// removed as the link itself. The folder itself stays. Returns false when
// something could not be removed.
bool EmptyFolder(const char* path);

// A host file opened for writing, truncated on open. Not thread-safe:
// callers that share one serialise their writes.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Create(const char* path);
    bool IsOpen() const { return mDescriptor >= 0; }
    // Writes all bytes unless the host refuses; returns the count written.
    long Write(const void* data, size_t size);
    void Close();

private:
    int mDescriptor = -1;
};

// An anonymous scratch file for what a library prints through a C stream;
// it goes away when closed or when the process ends.
class TemporaryFile {
public:
    TemporaryFile();
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return mStream != nullptr; }
    std::FILE* Stream() const { return mStream; }
    // After writing: the bytes written, with the stream back at the start
    // for reading; -1 when the host cannot tell.
    long Rewind();
    // The count read; short at the end or when the host refuses.
    std::size_t Read(void* buffer, std::size_t size);

private:
    std::FILE* mStream;
};

// Writes a whole file at once: the bytes go to a temporary of a name of
// its own beside it ("<name>.tmp-XXXXXX"), are flushed to the disk, and the
// temporary is renamed over the file, whose folder is then flushed too.
// Readers see the old file or the new one, never a mixture, whatever
// number of writers run at once; after a crash the file holds one whole
// version. A private file is readable by its owner only (0600), any other
// 0644. NotFound when the folder is missing; on failure the temporary is
// removed and the file is unchanged. Throws std::bad_alloc when there is no
// memory for the names it needs, before anything on the disk has changed.
enum class FileError;
FileError WriteFileAtomically(const char* path, const void* data, size_t size, bool privateToUser = false);
// Removes the temporaries that writers killed mid-write left beside
// `path`; they are never read. Returns how many were removed.
int RemoveAtomicWriteLeftovers(const char* path);

} // namespace host

namespace host {

// Makes `path` an empty folder: a folder is emptied, a file or a symbolic
// link in its place is removed (never followed), and the folder is created.
bool ResetFolder(const char* path);

} // namespace host

namespace host {

enum class FileRead { Done, Missing, NotAFile, Failed };

// The whole content of a file. Missing: there is no object at the path;
// NotAFile: what is there (a link followed) is a folder, a FIFO, a device
// or a socket, which is never read, so that no reader waits on it.
FileRead ReadWholeFile(const char* path, std::vector<uint8_t>* content);

// Writes a whole file (created or truncated, never through a symbolic
// link) and flushes it to the disk before returning. A private file is
// readable by its owner only (0600), any other 0644.
bool WriteWholeFile(const char* path, const void* data, size_t size, bool privateToUser);

// Writes a whole file only when nothing is at the path yet (Exists when
// something is), flushed to the disk with its folder's entry before
// returning; a file it could not finish is removed. Throws std::bad_alloc
// when there is no memory for the folder's name, before anything on the
// disk has changed.
FileError WriteNewFile(const char* path, const void* data, size_t size, bool privateToUser);
// Moves a file or folder to a new name, replacing a file there.
bool RenameObject(const char* from, const char* to);
// Moves a file to a new name only when nothing is there yet, so an earlier
// file of that name is never overwritten. Exists when something is there.
FileError RenameWithoutReplacing(const char* from, const char* to);
// Removes a file; a missing file counts as removed.
bool RemoveFile(const char* path);
// Whether anything is at the path, a dangling symbolic link included.
bool ObjectExists(const char* path);

} // namespace host

namespace host {

// Why a host file operation failed, in the runtime's terms: the host's own
// error numbers never leave host/.
enum class FileError {
    None,
    NotFound,
    NotAFolder, // a name on the way is no folder
    Exists,
    AccessDenied,
    IsAFolder,
    LinkInTheWay, // a symbolic link where none may be followed
    TooManyOpen,
    NameTooLong,
    DiskFull,
    NoMemory,
    InvalidArgument,
    BadDescriptor,
    NotSeekable,
    TooLarge,
    NotEmpty, // a folder that still holds something
    Io,
    Other,
};

// The host's name of the error ("EINVAL"), for log lines that name it.
const char* FileErrorName(FileError error);

// Creates one folder level: None when made, Exists when something of the
// name is there already, else why not (NotFound: the parent is missing).
FileError CreateFolderLevel(const char* path);

enum class ObjectType { Missing, Folder, File, Link, Other };

// An instant of a file's times, since 1970-01-01 00:00:00 UTC.
struct FileTime {
    int64_t seconds = 0;
    long nanoseconds = 0;
};

struct ObjectStatus {
    ObjectType type = ObjectType::Missing;
    uint64_t size = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool ownerCanWrite = false;
    int64_t accessSeconds = 0, modifySeconds = 0, changeSeconds = 0;
    long accessNanoseconds = 0, modifyNanoseconds = 0, changeNanoseconds = 0;
};

// Access below a trusted folder. `root` is followed as it is (it is the
// runtime's own folder); `relative` is walked one name at a time and no
// symbolic link below the root is ever followed, so nothing named below
// the root can lead outside it. "." and ".." are refused.
FileError StatBeneath(const char* root, const char* relative, ObjectStatus* status);

enum OpenFlags : unsigned {
    kOpenRead = 0,
    kOpenWrite = 1,     // read and write
    kOpenCreate = 2,    // created 0644 when missing
    kOpenExclusive = 4, // with kOpenCreate: fail when it exists
    kOpenTruncate = 8,
    kOpenFolder = 16,
    kOpenNonBlocking = 32, // a FIFO or device met by mistake never blocks the open
};

enum SeekOrigin { kSeekBegin = 0, kSeekCurrent = 1, kSeekEnd = 2 };

// An open host file or folder; closed with its last owner. Transfers
// return the byte count (short only at the end of the file) or -1 with the
// error set; interrupted calls are resumed. Positions are 64-bit.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens below a trusted folder, as StatBeneath walks.
    static File OpenBeneath(const char* root, const char* relative, unsigned flags, FileError* error);
    // The null device, which discards writes and reads as empty.
    static File OpenNullDevice(bool write, FileError* error);

    bool IsOpen() const { return mDescriptor >= 0; }
    void Close();

    long Read(void* buffer, size_t count, FileError* error) const;
    long Write(const void* buffer, size_t count, FileError* error) const;
    long ReadAt(void* buffer, size_t count, uint64_t position, FileError* error) const;
    long WriteAt(const void* buffer, size_t count, uint64_t position, FileError* error) const;
    // The new position, or -1 with the error set.
    int64_t Seek(int64_t distance, SeekOrigin origin, FileError* error) const;
    FileError Stat(ObjectStatus* status) const;
    FileError Truncate(uint64_t size) const;
    FileError Sync() const;
    // Clears or sets the owner's write permission of the open object.
    FileError SetReadOnly(bool readOnly) const;
    // Sets the access and modification times; a null time stays as it is.
    FileError SetTimes(const FileTime* access, const FileTime* modify) const;
    // What host::Memory::MapFileFixed maps; valid while the file is open.
    int MappableDescriptor() const { return mDescriptor; }

private:
    explicit File(int descriptor) : mDescriptor(descriptor) {}
    int mDescriptor = -1;
};

struct FolderEntry {
    std::string name;
    ObjectType type;
};

// The names in a folder but "." and "..", with their types; an entry whose
// type the listing does not give is asked without following links.
// False when the folder cannot be read.
bool ListFolder(const char* path, std::vector<FolderEntry>* entries);

// The type of the object at a path, a symbolic link at its end not followed.
ObjectType QueryObjectType(const char* path, FileError* error = nullptr);

// Creates one folder level below a trusted folder (as StatBeneath walks);
// Exists when something is there.
FileError CreateFolderBeneath(const char* root, const char* relative);

// The absolute path of an existing object with every link resolved; empty
// when the host cannot tell.
std::string ResolvedPath(const char* path);

// The size of the host's descriptor table.
int DescriptorTableSize();

// Moves the process's standard stream 0, 1 or 2; the new position or -1.
long SeekStandardStream(int stream, long distance, SeekOrigin origin);


// --- Changes below a trusted folder (walked as StatBeneath walks) -----------

// Sets the access and modification times of an object; a null time stays as
// it is.
FileError SetTimesBeneath(const char* root, const char* relative, const FileTime* access, const FileTime* modify);
// Clears or sets the owner's write permission of a file or folder.
FileError SetReadOnlyBeneath(const char* root, const char* relative, bool readOnly);
// Removes a file (or a symbolic link, never followed), or an empty folder.
FileError RemoveBeneath(const char* root, const char* relative, bool folder);
// Gives an object a new name, below the same or another trusted folder of
// one file system. With `replace`, a file at the new name is replaced in
// one step; without it the call fails with Exists when anything is there.
FileError RenameBeneath(const char* fromRoot, const char* fromRelative, const char* toRoot, const char* toRelative,
                        bool replace);

struct FolderEntryStatus {
    std::string name;
    ObjectStatus status; // of the entry itself: a link is a link
};
// The entries of a folder but "." and "..", each with its status.
FileError ListFolderBeneath(const char* root, const char* relative, std::vector<FolderEntryStatus>* entries);
// The same, one entry at a time: the name (valid for the call) and status.
FileError VisitFolderBeneath(const char* root, const char* relative,
                             const std::function<void(const char* name, const ObjectStatus& status)>& visit);

// Removes every file whose name ends in `suffix` in the folder and the
// folders below it, never following a symbolic link; the count removed.
int RemoveFilesEndingIn(const char* root, const char* suffix);

// The file system holding a path: bytes in all, free, and free to this user.
struct SpaceFigures {
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;
    uint64_t availableBytes = 0;
};
FileError QuerySpace(const char* path, SpaceFigures* figures);

// A write past the process's file-size limit then fails with DiskFull
// instead of ending the process.
void IgnoreFileSizeLimitSignal();

} // namespace host
