/*
 * Wraps POSIX file calls for the runtime: host errno values are mapped to FileError, and whole
 * files are read and written, including an atomic replace through a temporary name, rename and a
 * folder flush. The calls named "Beneath" walk a relative path one name at a time from an open
 * root with openat and O_NOFOLLOW, refusing "." and "..", so neither a link nor a climb in the
 * path leads outside the root. Parent folders reached that way are kept as descriptors in a small
 * shared cache. ForgetCachedFolders empties that cache before folder removals and most renames,
 * and callers borrow a cached descriptor only while holding the cache's lock. File owns one
 * descriptor, which moves from one File to another and is closed once, and its transfers loop over
 * short counts and EINTR.
 */
#include "host/files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <csignal>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace host {
namespace {

// Folders below trusted folders are kept open for later opens; every
// removal or rename of a folder forgets them (defined with the cache).
void ForgetCachedFolders();

// New files are read-write for the owner and readable by others, and folders are also searchable.
// The process umask still narrows both when they are created.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

// A zero maps to None, so callers may pass a saved errno whether or not the call failed. Several
// host codes fold into one value (EACCES, EPERM and EROFS all become AccessDenied). Any code not
// listed becomes Other, which FileErrorName reports as unknown.
FileError ErrorOf(int hostError)
{
    switch (hostError) {
    case 0: return FileError::None;
    case ENOENT: return FileError::NotFound;
    case ENOTDIR: return FileError::NotAFolder;
    case EEXIST: return FileError::Exists;
    case EACCES:
    case EPERM:
    case EROFS: return FileError::AccessDenied;
    case EISDIR: return FileError::IsAFolder;
    case ELOOP: return FileError::LinkInTheWay;
    case EMFILE:
    case ENFILE: return FileError::TooManyOpen;
    case ENAMETOOLONG: return FileError::NameTooLong;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError::DiskFull;
    case ENOMEM: return FileError::NoMemory;
    case EINVAL: return FileError::InvalidArgument;
    case EBADF: return FileError::BadDescriptor;
    case ESPIPE: return FileError::NotSeekable;
    case EOVERFLOW: return FileError::TooLarge;
    case ENOTEMPTY: return FileError::NotEmpty;
    case EIO: return FileError::Io;
    default: return FileError::Other;
    }
}

// Lists from a duplicate of `dir`, so closedir closes only the duplicate and the caller's
// descriptor stays open. An empty result stands both for an empty folder and for a failure to list
// it.
std::vector<std::string> ListNames(int dir)
{
    std::vector<std::string> names;
    int listingDescriptor = dup(dir);
    if (listingDescriptor < 0)
        return names;
    DIR* listing = fdopendir(listingDescriptor);
    if (!listing) {
        close(listingDescriptor);
        return names;
    }
    // A duplicate shares its file offset with `dir`, so an earlier listing of the same folder may
    // have left it at the end. Without the rewind, nothing would be listed.
    rewinddir(listing);
    while (dirent* entry = readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(listing);
    return names;
}

// Empties the folder open at `dir` and closes it. The names are read before
// anything is removed (a listing changed under its reader may skip entries),
// and every entry is opened with O_NOFOLLOW relative to its parent, so a
// link swapped in mid-walk cannot lead the removal outside the folder.
bool EmptyFolderAt(int dir)
{
    // A failed entry does not stop the walk: as much as possible is removed, and the result only
    // reports that something stayed behind.
    bool ok = true;
    for (const std::string& name : ListNames(dir)) {
        struct stat info;
        if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            // The child descriptor is passed to the recursive call, which closes it. When openat
            // fails, the short-circuit skips both the recursion and the unlinkat.
            int child = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !EmptyFolderAt(child) || unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (unlinkat(dir, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    // The descriptor is closed on every path out, so callers hand over ownership of it.
    close(dir);
    return ok;
}

} // namespace

// Follows links, since stat is used. A folder counts as readable only with both read and search
// permission, because listing it and opening names inside it need both. A missing path leaves the
// default PathInfo.
PathInfo QueryPath(const char* path)
{
    PathInfo result;
    struct stat info;
    if (stat(path, &info) != 0)
        return result;
    result.exists = true;
    result.isFolder = S_ISDIR(info.st_mode);
    result.readable = access(path, result.isFolder ? (R_OK | X_OK) : R_OK) == 0;
    return result;
}

// Also succeeds when a folder of that name already exists, but not when a file does. errno is
// tested before stat runs, because stat may overwrite it.
bool CreateFolder(const char* path)
{
    if (mkdir(path, kFolderMode) == 0)
        return true;
    struct stat info;
    return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Makes one level only and reports an existing name as Exists, unlike CreateFolder.
FileError CreateFolderLevel(const char* path)
{
    return mkdir(path, kFolderMode) == 0 ? FileError::None : ErrorOf(errno);
}

// Makes every prefix that ends before a slash, starting at index 1 so that a leading "/" is not
// turned into an empty path. For "a/b/c" this makes "a", then "a/b", then "a/b/c". Failures of the
// inner levels are ignored, and only the last level decides the result.
bool CreateFolders(const char* path)
{
    std::string partial(path);
    for (size_t i = 1; i < partial.size(); ++i) {
        if (partial[i] != '/')
            continue;
        partial[i] = '\0';
        CreateFolder(partial.c_str());
        partial[i] = '/';
    }
    return CreateFolder(path);
}

bool EmptyFolder(const char* path)
{
    // Emptying removes subfolders, and cached descriptors may be among them.
    ForgetCachedFolders();
    // O_NOFOLLOW refuses a link at `path` instead of emptying the folder it points to.
    int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return false;
    return EmptyFolderAt(dir);
}

// tmpfile may return null, and every method below checks for that.
TemporaryFile::TemporaryFile() : mStream(std::tmpfile()) {}

TemporaryFile::~TemporaryFile()
{
    if (mStream)
        std::fclose(mStream);
}

// Returns the number of bytes written so far and leaves the stream at its start for Read. The
// flush comes first so that buffered writes count in the size. Returns -1 when there is no stream
// or any step fails.
long TemporaryFile::Rewind()
{
    if (!mStream || std::fflush(mStream) != 0 || std::fseek(mStream, 0, SEEK_END) != 0)
        return -1;
    long size = std::ftell(mStream);
    if (size < 0 || std::fseek(mStream, 0, SEEK_SET) != 0)
        return -1;
    return size;
}

// Returns what fread returned, which is short at the end or on an error, and 0 with no stream.
std::size_t TemporaryFile::Read(void* buffer, std::size_t size)
{
    return mStream ? std::fread(buffer, 1, size, mStream) : 0;
}

OutputFile::~OutputFile()
{
    Close();
}

// Any earlier descriptor is closed first. An existing file is truncated, and kFileMode applies
// only when the file is new.
bool OutputFile::Create(const char* path)
{
    Close();
    mDescriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    return mDescriptor >= 0;
}

// Retries EINTR and loops over partial writes until all are done, an error occurs or zero bytes
// are written. Returns the bytes written, so a result below `size` means failure, and errno is
// left from the failed write.
long OutputFile::Write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    size_t written = 0;
    while (written < size) {
        ssize_t n = write(mDescriptor, bytes + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    return static_cast<long>(written);
}

// Safe to call again, since the descriptor becomes -1. A failing close goes unreported.
void OutputFile::Close()
{
    if (mDescriptor >= 0)
        close(mDescriptor);
    mDescriptor = -1;
}

namespace {

// A temporary name is the target's full path plus this mark plus the six characters mkostemp fills
// in. RemoveAtomicWriteLeftovers matches exactly that shape.
constexpr char kTemporaryMark[] = ".tmp-";

// "a/b" gives "a", "/x" gives "/", and a bare "name" gives ".", the current folder.
std::string FolderOfPath(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes a folder's entries (a rename in it) to the disk.
int SyncFolder(const std::string& folder)
{
    // Returns an errno value, 0 on success. EINVAL from fsync counts as success, because some file
    // systems cannot flush a folder.
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    int error = fsync(descriptor) == 0 || errno == EINVAL ? 0 : errno;
    close(descriptor);
    return error;
}

} // namespace

// The temporary file is made in the target's own folder, so the rename stays on one file system
// and replaces `path` in one step: readers see either the old content or the new. Data is flushed
// before the rename, so the new name never points at unwritten bytes. Any failure before the
// rename removes the temporary file and leaves `path` untouched. A failed folder flush is reported
// even though the file was already replaced.
FileError WriteFileAtomically(const char* path, const void* data, size_t size, bool privateToUser)
{
    // Every name is made before the disk changes: once the rename is done,
    // running out of memory could no longer say the file is unchanged.
    std::string folder = FolderOfPath(path);
    std::string temporary = std::string(path) + kTemporaryMark + "XXXXXX";
    // mkostemp writes the chosen characters into `temporary` itself, so afterwards the string
    // holds the real name used for the rename and the unlink.
    int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0)
        return ErrorOf(errno);
    // mkostemp creates the file owner-only, so the shared mode has to be set explicitly.
    int error = fchmod(descriptor, privateToUser ? 0600 : kFileMode) == 0 ? 0 : errno;
    const char* bytes = static_cast<const char*>(data);
    while (!error && size > 0) {
        ssize_t n = write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as an I/O error.
            error = n < 0 ? errno : EIO;
            break;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    if (!error && fsync(descriptor) != 0)
        error = errno;
    // A close error is kept only when nothing failed before it, so the first cause is the one
    // reported.
    if (close(descriptor) != 0 && !error)
        error = errno;
    if (!error && rename(temporary.c_str(), path) != 0)
        error = errno;
    if (error) {
        unlink(temporary.c_str());
        return ErrorOf(error);
    }
    // The new name is only safe once the folder's entry is on the disk.
    return ErrorOf(SyncFolder(folder));
}

// Removes temporary files that an interrupted WriteFileAtomically left for this path, and returns
// how many it removed. For "/d/save" the prefix is "save.tmp-", which matches "save.tmp-Ab12Cd" (9
// plus 6 characters) but not "save.tmp-x". Only regular files are removed, never links. A folder
// that cannot be opened counts as nothing removed.
int RemoveAtomicWriteLeftovers(const char* path)
{
    std::string full(path);
    std::string folder = FolderOfPath(full);
    size_t slash = full.find_last_of('/');
    std::string prefix = (slash == std::string::npos ? full : full.substr(slash + 1)) + kTemporaryMark;
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    int removed = 0;
    for (const std::string& name : ListNames(dir)) {
        // mkstemp's six characters follow the mark.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat info;
        if (fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
    }
    close(dir);
    return removed;
}

} // namespace host

namespace host {

// Ends with an empty folder at `path`. An existing folder is emptied in place, and any other
// object there, including a link (lstat does not follow it), is removed before the folders are
// created. A missing path is created along with its parents.
bool ResetFolder(const char* path)
{
    ForgetCachedFolders();
    struct stat info;
    if (lstat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return EmptyFolder(path);
        if (unlink(path) != 0)
            return false;
    }
    return CreateFolders(path);
}

} // namespace host

namespace host {

// `content` is cleared only once the file has passed the checks, so on Missing or NotAFile it
// stays as it was. A read error leaves the bytes read so far, and an out-of-memory exception
// reaches the caller.
FileRead ReadWholeFile(const char* path, std::vector<uint8_t>* content)
{
    // Opening a FIFO without a writer would wait for one, and reading it
    // would wait for data; a device may do anything when opened. Only a
    // regular file is opened, without blocking in case it was replaced in
    // between, and read.
    struct stat info;
    if (stat(path, &info) != 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    if (!S_ISREG(info.st_mode))
        return FileRead::NotAFile;
    // O_NOCTTY keeps a terminal swapped in from becoming the process's controlling terminal.
    int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0)
        return errno == ENOENT ? FileRead::Missing : FileRead::Failed;
    // The type is checked again on the open descriptor, because the name may have changed since
    // the stat.
    FileRead refusal = fstat(descriptor, &info) != 0 ? FileRead::Failed
                       : !S_ISREG(info.st_mode)       ? FileRead::NotAFile
                                                      : FileRead::Done;
    if (refusal != FileRead::Done) {
        close(descriptor);
        return refusal;
    }
    content->clear();
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(descriptor);
            return FileRead::Failed;
        }
        if (n == 0)
            break;
        try {
            content->insert(content->end(), buffer, buffer + n);
        } catch (...) {
            // Out of memory: the caller hears of it, the descriptor is not
            // left open.
            close(descriptor);
            throw;
        }
    }
    close(descriptor);
    return FileRead::Done;
}

namespace {

// Writes all the bytes and flushes them to the disk; errno tells why not.
bool WriteAllAndFlush(int descriptor, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write of zero bytes sets no errno, so ENOSPC is set to give the caller a reason.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return fsync(descriptor) == 0;
}

} // namespace

// Writes in place after truncating, unlike WriteFileAtomically: a failure partway leaves the file
// short or empty. O_NOFOLLOW makes a link at `path` fail with ELOOP instead of writing through it.
bool WriteWholeFile(const char* path, const void* data, size_t size, bool privateToUser)
{
    mode_t mode = privateToUser ? 0600 : kFileMode;
    int descriptor = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (descriptor < 0)
        return false;
    // An existing file keeps its old mode through O_CREAT; set ours.
    bool ok = fchmod(descriptor, mode) == 0 && WriteAllAndFlush(descriptor, data, size);
    // close runs even when writing failed, since it is the left operand, and its own error also
    // counts as failure.
    return close(descriptor) == 0 && ok;
}

// O_EXCL fails with Exists when the name is taken, so an existing file is never replaced. Any
// failure after the file was created removes it, so the caller finds either the whole new file or
// none at all, even when only the folder flush failed.
FileError WriteNewFile(const char* path, const void* data, size_t size, bool privateToUser)
{
    // Named before the disk changes, as WriteFileAtomically's names are.
    std::string folder = FolderOfPath(path);
    int descriptor = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, privateToUser ? 0600 : kFileMode);
    if (descriptor < 0)
        return ErrorOf(errno);
    bool ok = WriteAllAndFlush(descriptor, data, size);
    int error = ok ? 0 : errno;
    if (close(descriptor) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // The new name is only safe once the folder's entry is on the disk.
    if (ok && (error = SyncFolder(folder)) != 0)
        ok = false;
    if (ok)
        return FileError::None;
    unlink(path);
    return ErrorOf(error);
}

// rename replaces an existing `to`.
bool RenameObject(const char* from, const char* to)
{
    ForgetCachedFolders();
    return rename(from, to) == 0;
}

// renameat2 with RENAME_NOREPLACE fails with Exists when `to` is taken. The fallback runs only
// when the flag itself is refused (EINVAL or ENOSYS).
FileError RenameWithoutReplacing(const char* from, const char* to)
{
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return FileError::None;
    if (errno != EINVAL && errno != ENOSYS)
        return ErrorOf(errno);
    // File systems without the flag: a second link fails when the name is
    // taken, and the old name goes once the new one holds the file.
    if (link(from, to) != 0)
        return ErrorOf(errno);
    unlink(from);
    return FileError::None;
}

// A file that is already missing counts as removed.
bool RemoveFile(const char* path)
{
    return unlink(path) == 0 || errno == ENOENT;
}

// lstat is used, so a link whose target is gone still exists.
bool ObjectExists(const char* path)
{
    struct stat info;
    return lstat(path, &info) == 0;
}

} // namespace host

namespace host {
namespace {

// Devices, FIFOs and sockets all become Other.
ObjectType TypeOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return ObjectType::Folder;
    if (S_ISREG(mode))
        return ObjectType::File;
    if (S_ISLNK(mode))
        return ObjectType::Link;
    return ObjectType::Other;
}

void FillStatus(const struct stat& info, ObjectStatus* status)
{
    status->type = TypeOfMode(info.st_mode);
    status->size = static_cast<uint64_t>(info.st_size);
    status->device = info.st_dev;
    status->inode = info.st_ino;
    // Reflects only the owner's write bit, not whether the calling process may write.
    status->ownerCanWrite = (info.st_mode & S_IWUSR) != 0;
    status->accessSeconds = info.st_atim.tv_sec;
    status->accessNanoseconds = info.st_atim.tv_nsec;
    status->modifySeconds = info.st_mtim.tv_sec;
    status->modifyNanoseconds = info.st_mtim.tv_nsec;
    status->changeSeconds = info.st_ctim.tv_sec;
    status->changeNanoseconds = info.st_ctim.tv_nsec;
}


// The error pointer is optional, and null skips the report.
void SetError(FileError* error, int hostError)
{
    if (error)
        *error = ErrorOf(hostError);
}

// Opens the folder that holds the last name of `relative`, below `root`,
// never through a link; `last` receives that name (empty for the root).
int OpenParentBeneath(const char* root, const char* relative, int* folder, std::string* last)
{
    // Only the root is opened following links; each name below it is opened with O_NOFOLLOW. For
    // "a/b/c.txt" the walk opens the root, then a, then b, and returns b's descriptor with
    // "c.txt". A trailing slash is dropped, so "a/b/" yields folder a and last name "b", while ""
    // or "//" yields the root with an empty last name. On success the caller owns the descriptor
    // and must close it; on an error nothing is left open.
    int current = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (current < 0)
        return errno;
    std::string rest(relative);
    size_t start = 0;
    for (;;) {
        while (start < rest.size() && rest[start] == '/')
            ++start;
        size_t end = rest.find('/', start);
        std::string name = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // ".." would climb above the root, so both "." and ".." are refused anywhere in the path.
        if (name == "." || name == "..") {
            close(current);
            return EACCES;
        }
        size_t next = end == std::string::npos ? rest.size() : end;
        while (next < rest.size() && rest[next] == '/')
            ++next;
        if (next >= rest.size()) {
            *folder = current;
            *last = name;
            return 0;
        }
        int child = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is saved before close, which may change it.
        int error = errno;
        close(current);
        if (child < 0)
            return error == ENOTDIR || error == ELOOP ? ELOOP : error;
        current = child;
        start = next;
    }
}

// Folders opened lately below trusted folders, by root and path below it:
// an open or a stat of a name in one of them needs no walk. A descriptor
// keeps its folder even when the name changes meanwhile; a folder removed
// behind the runtime's back makes operations in it fail (nothing can be
// made in a removed folder). Every removal or rename of a folder through
// this layer forgets them all.
class FolderCache {
public:
    // The folder's descriptor, borrowed while `lock` is held; -1 when not
    // cached.
    int Find(const std::string_view& key, std::unique_lock<std::recursive_mutex>* lock)
    {
        *lock = std::unique_lock<std::recursive_mutex>(mMutex);
        // On a hit the function returns with the lock still held. While the caller uses the
        // descriptor, Keep's eviction and ForgetAll on other threads must wait to close it. The
        // mutex is recursive, so the same thread may lock it again meanwhile.
        for (Slot& slot : mSlots)
            if (slot.fd >= 0 && slot.key == key) {
                slot.used = ++mClock;
                return slot.fd;
            }
        // A miss releases the lock at once, so the caller walks the path without blocking other
        // threads.
        lock->unlock();
        return -1;
    }
    // Keeps a descriptor (taking it over); the borrowed one while `lock` is
    // held.
    int Keep(const std::string& key, int fd, std::unique_lock<std::recursive_mutex>* lock)
    {
        *lock = std::unique_lock<std::recursive_mutex>(mMutex);
        // The chosen slot is one with no descriptor or one last used earlier than the current
        // choice. Its old descriptor is closed and the new one takes its place with the newest
        // clock value.
        Slot* victim = &mSlots[0];
        for (Slot& slot : mSlots)
            if (slot.fd < 0 || slot.used < victim->used)
                victim = &slot;
        if (victim->fd >= 0)
            close(victim->fd);
        victim->key = key;
        victim->fd = fd;
        victim->used = ++mClock;
        return fd;
    }
    void ForgetAll()
    {
        // Waits for borrowers on other threads to release the lock, then closes every cached
        // descriptor.
        std::lock_guard<std::recursive_mutex> guard(mMutex);
        for (Slot& slot : mSlots) {
            if (slot.fd >= 0)
                close(slot.fd);
            slot.fd = -1;
        }
    }

private:
    // The key holds the root, a NUL, then the folder below the root. An fd of -1 marks an empty
    // slot, and `used` is the clock value of the slot's last Find or Keep.
    struct Slot {
        std::string key;
        int fd = -1;
        uint64_t used = 0;
    };
    std::recursive_mutex mMutex;
    Slot mSlots[16];
    uint64_t mClock = 0;
};

FolderCache& Folders()
{
    // Function-local statics are initialised once, even when several threads call at the same
    // time.
    static FolderCache* cache = new FolderCache; // never torn down: threads outlive statics
    return *cache;
}

void ForgetCachedFolders()
{
    Folders().ForgetAll();
}

// The folder holding the last name of `relative` below `root`, from the
// cache or walked and kept; `fd` is borrowed while `lock` is held.
struct ParentFolder {
    // The descriptor is borrowed from the cache: the caller must not close it, and may use it only
    // until `lock` is released when the ParentFolder is destroyed.
    int fd = -1;
    std::string last;
    std::unique_lock<std::recursive_mutex> lock;
};

// A trailing slash leaves no last name and gives ENOENT, and "." or ".." gives EACCES. For root
// "/r" and "a/b/f" the key is "/r", a NUL, then "a/b", and the last name is "f". A bare "f" keys
// the root itself. On a miss the full walk runs, so the names inside are checked before the folder
// is cached; its `last` matches the one already found.
int FindParentBeneath(const char* root, const char* relative, ParentFolder* parent)
{
    const char* slash = std::strrchr(relative, '/');
    parent->last = slash ? slash + 1 : relative;
    if (parent->last.empty() || parent->last == "." || parent->last == "..")
        return parent->last.empty() ? ENOENT : EACCES;
    // The key: the root, a NUL, and the folder below it; built without an
    // allocation while it fits.
    char small[512];
    size_t rootLength = std::strlen(root), folderLength = slash ? size_t(slash - relative) : 0;
    std::string large;
    char* key = small;
    // The key stays on the stack while root, NUL and folder fit in the 512 bytes.
    if (rootLength + 1 + folderLength > sizeof small) {
        large.resize(rootLength + 1 + folderLength);
        key = large.data();
    }
    std::memcpy(key, root, rootLength);
    key[rootLength] = '\0';
    std::memcpy(key + rootLength + 1, relative, folderLength);
    std::string_view keyView(key, rootLength + 1 + folderLength);
    parent->fd = Folders().Find(keyView, &parent->lock);
    if (parent->fd >= 0)
        return 0;
    int folder;
    std::string last;
    if (int error = OpenParentBeneath(root, relative, &folder, &last))
        return error;
    parent->fd = Folders().Keep(std::string(keyView), folder, &parent->lock);
    return 0;
}

} // namespace

// Gives the errno-style name of each error for messages. Since several host codes share one error,
// the name is a representative: EPERM comes back as "EACCES".
const char* FileErrorName(FileError error)
{
    switch (error) {
    case FileError::None: return "no error";
    case FileError::NotFound: return "ENOENT";
    case FileError::NotAFolder: return "ENOTDIR";
    case FileError::Exists: return "EEXIST";
    case FileError::AccessDenied: return "EACCES";
    case FileError::IsAFolder: return "EISDIR";
    case FileError::LinkInTheWay: return "ELOOP";
    case FileError::TooManyOpen: return "EMFILE";
    case FileError::NameTooLong: return "ENAMETOOLONG";
    case FileError::DiskFull: return "ENOSPC";
    case FileError::NoMemory: return "ENOMEM";
    case FileError::InvalidArgument: return "EINVAL";
    case FileError::BadDescriptor: return "EBADF";
    case FileError::NotSeekable: return "ESPIPE";
    case FileError::TooLarge: return "EOVERFLOW";
    case FileError::NotEmpty: return "ENOTEMPTY";
    case FileError::Io: return "EIO";
    case FileError::Other: break;
    }
    return "an unknown error";
}

// A plain name uses the cached parent. An empty path or one ending in a slash takes a fresh walk,
// with an empty last name meaning the root itself. The final name is never followed, so a link
// reports itself.
FileError StatBeneath(const char* root, const char* relative, ObjectStatus* status)
{
    if (*relative && relative[std::strlen(relative) - 1] != '/') {
        ParentFolder parent;
        if (int error = FindParentBeneath(root, relative, &parent))
            return ErrorOf(error);
        struct stat info;
        if (fstatat(parent.fd, parent.last.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return ErrorOf(errno);
        FillStatus(info, status);
        return FileError::None;
    }
    int folder;
    std::string last;
    if (int error = OpenParentBeneath(root, relative, &folder, &last))
        return ErrorOf(error);
    struct stat info;
    int result = last.empty() ? fstat(folder, &info) : fstatat(folder, last.c_str(), &info, AT_SYMLINK_NOFOLLOW);
    // errno is saved before close, which may change it.
    int error = errno;
    close(folder);
    if (result != 0)
        return ErrorOf(error);
    FillStatus(info, status);
    return FileError::None;
}

File::~File()
{
    Close();
}

// The source is left at -1, so only one File ever closes the descriptor.
File::File(File&& other) noexcept : mDescriptor(std::exchange(other.mDescriptor, -1))
{
}

File& File::operator=(File&& other) noexcept
{
    // Without this check, self-assignment would close the descriptor it then keeps.
    if (this != &other) {
        Close();
        mDescriptor = std::exchange(other.mDescriptor, -1);
    }
    return *this;
}

void File::Close()
{
    if (mDescriptor >= 0)
        close(mDescriptor);
    mDescriptor = -1;
}

// kOpenFolder replaces every other flag with a read-only folder open. O_NOFOLLOW makes a link at
// the final name fail with ELOOP. kFileMode applies only when a file is created.
File File::OpenBeneath(const char* root, const char* relative, unsigned flags, FileError* error)
{
    int hostFlags = O_CLOEXEC | O_NOFOLLOW | ((flags & kOpenWrite) ? O_RDWR : O_RDONLY);
    if (flags & kOpenCreate)
        hostFlags |= O_CREAT;
    if (flags & kOpenExclusive)
        hostFlags |= O_EXCL;
    if (flags & kOpenTruncate)
        hostFlags |= O_TRUNC;
    if (flags & kOpenNonBlocking)
        hostFlags |= O_NONBLOCK | O_NOCTTY;
    if (flags & kOpenFolder)
        hostFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int result = -1;
    if (!*relative || relative[std::strlen(relative) - 1] == '/') {
        // The tree's folder itself (or a name ending in a separator).
        int folder;
        std::string last;
        if (int failure = OpenParentBeneath(root, relative, &folder, &last)) {
            SetError(error, failure);
            return File();
        }
        // The root itself is duplicated so that the File owns its own descriptor once the walk's
        // one is closed. hostFlags do not apply to it, so write and create flags have no effect on
        // the root.
        result = last.empty() ? dup(folder) : openat(folder, last.c_str(), hostFlags, kFileMode);
        int failure = errno;
        close(folder);
        // errno from the open is restored after close, for the SetError below.
        errno = failure;
    } else {
        ParentFolder parent;
        if (int failure = FindParentBeneath(root, relative, &parent)) {
            SetError(error, failure);
            return File();
        }
        // The cached parent's lock stays held through this openat and is released when `parent`
        // goes out of scope.
        result = openat(parent.fd, parent.last.c_str(), hostFlags, kFileMode);
    }
    if (result < 0) {
        SetError(error, errno);
        return File();
    }
    // On success the error is cleared, so callers may check it alone.
    SetError(error, 0);
    return File(result);
}

File File::OpenNullDevice(bool write, FileError* error)
{
    int result = open("/dev/null", (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    SetError(error, result < 0 ? errno : 0);
    return result < 0 ? File() : File(result);
}

// Follows a link at `path`, since opendir does. Entries are cleared first, and false means only
// that the folder could not be opened. Devices, FIFOs and entries whose fallback stat fails all
// count as Other.
bool ListFolder(const char* path, std::vector<FolderEntry>* entries)
{
    entries->clear();
    DIR* listing = opendir(path);
    if (!listing)
        return false;
    while (dirent* entry = readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        ObjectType type;
        switch (entry->d_type) {
        case DT_DIR: type = ObjectType::Folder; break;
        case DT_REG: type = ObjectType::File; break;
        case DT_LNK: type = ObjectType::Link; break;
        case DT_UNKNOWN: {
            // Some file systems do not say; ask the entry itself.
            struct stat info;
            type = fstatat(dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? TypeOfMode(info.st_mode)
                                                                                            : ObjectType::Other;
            break;
        }
        default: type = ObjectType::Other; break;
        }
        entries->push_back({entry->d_name, type});
    }
    closedir(listing);
    return true;
}

// Any lstat failure, not only a missing name, returns Missing. The error tells which one it was.
ObjectType QueryObjectType(const char* path, FileError* error)
{
    struct stat info;
    if (lstat(path, &info) != 0) {
        SetError(error, errno);
        return ObjectType::Missing;
    }
    SetError(error, 0);
    return TypeOfMode(info.st_mode);
}

} // namespace host

namespace host {
namespace {

// Calls `transfer` with the bytes done so far until `count` is reached, end of file, or an error.
// An error after some progress returns the partial count with the error set, and -1 only when
// nothing moved: with count 100, reading 60 and then hitting EIO returns 60 with Io. EINTR is
// retried.
template <typename Transfer>
long TransferAll(size_t count, FileError* error, Transfer transfer)
{
    size_t done = 0;
    SetError(error, 0);
    while (done < count) {
        ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetError(error, errno);
            return done ? long(done) : -1;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    return long(done);
}

} // namespace

// A result below `count` with no error means end of file.
long File::Read(void* buffer, size_t count, FileError* error) const
{
    char* bytes = static_cast<char*>(buffer);
    return TransferAll(count, error, [&](size_t done) { return read(mDescriptor, bytes + done, count - done); });
}

long File::Write(const void* buffer, size_t count, FileError* error) const
{
    const char* bytes = static_cast<const char*>(buffer);
    return TransferAll(count, error, [&](size_t done) { return write(mDescriptor, bytes + done, count - done); });
}

// pread leaves the file offset alone. Each retry reads at `position + done`, so the pieces stay
// contiguous.
long File::ReadAt(void* buffer, size_t count, uint64_t position, FileError* error) const
{
    char* bytes = static_cast<char*>(buffer);
    return TransferAll(count, error, [&](size_t done) {
        return pread(mDescriptor, bytes + done, count - done, off_t(position + done));
    });
}

long File::WriteAt(const void* buffer, size_t count, uint64_t position, FileError* error) const
{
    const char* bytes = static_cast<const char*>(buffer);
    return TransferAll(count, error, [&](size_t done) {
        return pwrite(mDescriptor, bytes + done, count - done, off_t(position + done));
    });
}

int64_t File::Seek(int64_t distance, SeekOrigin origin, FileError* error) const
{
    // Any origin other than current or end counts as from the start.
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    off_t result = lseek(mDescriptor, off_t(distance), whence);
    SetError(error, result < 0 ? errno : 0);
    return result < 0 ? -1 : int64_t(result);
}

FileError File::Stat(ObjectStatus* status) const
{
    struct stat info;
    if (fstat(mDescriptor, &info) != 0)
        return ErrorOf(errno);
    FillStatus(info, status);
    return FileError::None;
}

FileError File::Truncate(uint64_t size) const
{
    return ftruncate(mDescriptor, off_t(size)) == 0 ? FileError::None : ErrorOf(errno);
}

FileError File::Sync() const
{
    // EINVAL counts as success, for descriptors that cannot be flushed.
    return fsync(mDescriptor) == 0 || errno == EINVAL ? FileError::None : ErrorOf(errno);
}

FileError File::SetReadOnly(bool readOnly) const
{
    struct stat info;
    if (fstat(mDescriptor, &info) != 0)
        return ErrorOf(errno);
    mode_t mode = info.st_mode & 07777;
    // Making a file read-only clears every write bit, but making it writable adds only the
    // owner's. Masking with 07777 keeps the setuid, setgid and sticky bits.
    mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return fchmod(mDescriptor, mode) == 0 ? FileError::None : ErrorOf(errno);
}

namespace {

// A null time becomes UTIME_OMIT, which leaves that timestamp unchanged, and tv_sec is then
// ignored.
void ToTimespec(const FileTime* time, timespec* out)
{
    if (!time) {
        out->tv_sec = 0;
        out->tv_nsec = UTIME_OMIT;
        return;
    }
    out->tv_sec = time_t(time->seconds);
    out->tv_nsec = time->nanoseconds;
}

} // namespace

FileError File::SetTimes(const FileTime* access, const FileTime* modify) const
{
    timespec times[2];
    // futimens expects the access time first and the modification time second.
    ToTimespec(access, &times[0]);
    ToTimespec(modify, &times[1]);
    return futimens(mDescriptor, times) == 0 ? FileError::None : ErrorOf(errno);
}

// Walks afresh, without the cache. An empty path names the root itself, which reports Exists.
FileError CreateFolderBeneath(const char* root, const char* relative)
{
    int folder;
    std::string last;
    if (int error = OpenParentBeneath(root, relative, &folder, &last))
        return ErrorOf(error);
    int result = last.empty() ? -1 : mkdirat(folder, last.c_str(), kFolderMode);
    int error = last.empty() ? EEXIST : errno;
    close(folder);
    return result == 0 ? FileError::None : ErrorOf(error);
}

std::string ResolvedPath(const char* path)
{
    // realpath allocates with malloc, so the buffer is released with free after the copy. Any
    // failure, including a missing path, returns an empty string.
    char* resolved = realpath(path, nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    free(resolved);
    return result;
}

int DescriptorTableSize()
{
    return getdtablesize();
}

// 0 selects stdin, 1 stdout, and any other value stderr. Returns the new position or -1.
long SeekStandardStream(int stream, long distance, SeekOrigin origin)
{
    FILE* file = stream == 0 ? stdin : stream == 1 ? stdout : stderr;
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    if (fseek(file, distance, whence) != 0)
        return -1;
    return ftell(file);
}

} // namespace host

namespace host {

// Walks afresh each time. An empty last name changes the root itself, and a link at the final name
// has its own times changed, not its target's.
FileError SetTimesBeneath(const char* root, const char* relative, const FileTime* access, const FileTime* modify)
{
    int folder;
    std::string last;
    if (int error = OpenParentBeneath(root, relative, &folder, &last))
        return ErrorOf(error);
    timespec times[2];
    ToTimespec(access, &times[0]);
    ToTimespec(modify, &times[1]);
    int result = last.empty() ? futimens(folder, times) : utimensat(folder, last.c_str(), times, AT_SYMLINK_NOFOLLOW);
    int error = errno;
    close(folder);
    return result == 0 ? FileError::None : ErrorOf(error);
}

FileError SetReadOnlyBeneath(const char* root, const char* relative, bool readOnly)
{
    int folder;
    std::string last;
    if (int error = OpenParentBeneath(root, relative, &folder, &last))
        return ErrorOf(error);
    // The object itself is opened (never through a link) and changed
    // through its descriptor, so a name swapped meanwhile changes nothing
    // else.
    int object = last.empty() ? dup(folder)
                              : openat(folder, last.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int error = errno;
    close(folder);
    if (object < 0)
        return ErrorOf(error);
    struct stat info;
    int result = fstat(object, &info);
    if (result == 0) {
        mode_t mode = info.st_mode & 07777;
        mode = readOnly ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
        // fchmod runs only when the bits actually change.
        result = mode == (info.st_mode & 07777) ? 0 : fchmod(object, mode);
    }
    error = errno;
    close(object);
    return result == 0 ? FileError::None : ErrorOf(error);
}

// The cache holds only folders, so only a folder removal forgets it. The root itself cannot be
// removed this way (EBUSY). A non-empty folder may give ENOTEMPTY or EEXIST, and both map to
// NotEmpty.
FileError RemoveBeneath(const char* root, const char* relative, bool isFolder)
{
    if (isFolder)
        ForgetCachedFolders();
    int folder;
    std::string last;
    if (int error = OpenParentBeneath(root, relative, &folder, &last))
        return ErrorOf(error);
    int result = last.empty() ? -1 : unlinkat(folder, last.c_str(), isFolder ? AT_REMOVEDIR : 0);
    int error = last.empty() ? EBUSY : errno;
    close(folder);
    if (result == 0)
        return FileError::None;
    return error == ENOTEMPTY || error == EEXIST ? FileError::NotEmpty : ErrorOf(error);
}

// The two roots may differ, and both parents are walked afresh. The root itself as source or
// target gives EBUSY, the initial error, since no rename runs. With `replace` false an existing
// target gives Exists.
FileError RenameBeneath(const char* fromRoot, const char* fromRelative, const char* toRoot, const char* toRelative,
                        bool replace)
{
    ForgetCachedFolders();
    int fromFolder, toFolder;
    std::string fromLast, toLast;
    if (int error = OpenParentBeneath(fromRoot, fromRelative, &fromFolder, &fromLast))
        return ErrorOf(error);
    if (int error = OpenParentBeneath(toRoot, toRelative, &toFolder, &toLast)) {
        close(fromFolder);
        return ErrorOf(error);
    }
    int result = -1;
    int error = EBUSY;
    if (!fromLast.empty() && !toLast.empty()) {
        if (replace) {
            result = renameat(fromFolder, fromLast.c_str(), toFolder, toLast.c_str());
            error = errno;
        } else {
            result = renameat2(fromFolder, fromLast.c_str(), toFolder, toLast.c_str(), RENAME_NOREPLACE);
            error = errno;
            if (result != 0 && (error == EINVAL || error == ENOSYS)) {
                // A file system without the one-step test: look, then move.
                struct stat info;
                if (fstatat(toFolder, toLast.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    error = EEXIST;
                } else {
                    result = renameat(fromFolder, fromLast.c_str(), toFolder, toLast.c_str());
                    error = errno;
                }
            }
        }
    }
    close(fromFolder);
    close(toFolder);
    return result == 0 ? FileError::None : ErrorOf(error);
}

FileError VisitFolderBeneath(const char* root, const char* relative,
                             const std::function<void(const char* name, const ObjectStatus& status)>& visit)
{
    int parent;
    std::string last;
    if (int error = OpenParentBeneath(root, relative, &parent, &last))
        return ErrorOf(error);
    // When the path names the root itself, the walk's descriptor is the folder and is not closed
    // here.
    int folder = last.empty() ? parent : openat(parent, last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    if (!last.empty())
        close(parent);
    if (folder < 0)
        return ErrorOf(error);
    // Once fdopendir succeeds, the listing owns `folder`, and closedir closes it.
    DIR* listing = fdopendir(folder);
    if (!listing) {
        error = errno;
        close(folder);
        return ErrorOf(error);
    }
    ObjectStatus status;
    // Entries arrive in readdir order, without "." and "..". Each status is taken without
    // following links. Only opening the folder can fail; the walk itself always ends with None.
    while (dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        struct stat info;
        if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            FillStatus(info, &status);
        else
            status = ObjectStatus(); // gone since the listing was read
        visit(name, status);
    }
    closedir(listing);
    return FileError::None;
}

// Gathers each entry's name and status through VisitFolderBeneath, after clearing the vector.
FileError ListFolderBeneath(const char* root, const char* relative, std::vector<FolderEntryStatus>* entries)
{
    entries->clear();
    return VisitFolderBeneath(root, relative, [&](const char* name, const ObjectStatus& status) {
        entries->push_back({name, status});
    });
}

namespace {

// Links are never followed, neither when looking at entries nor when entering folders. Only
// regular files whose names are longer than the suffix and end in it are removed: with ".tmp",
// "a.tmp" goes and ".tmp" stays. Returns the number removed in the whole tree.
int RemoveEndingIn(int folder, const char* suffix, size_t suffixLength, int depth)
{
    int removed = 0;
    for (const std::string& name : ListNames(folder)) {
        struct stat info;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // Deep trees are left alone rather than walked without end.
            if (depth >= 64)
                continue;
            int child = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removed += RemoveEndingIn(child, suffix, suffixLength, depth + 1);
                close(child);
            }
        } else if (S_ISREG(info.st_mode) && name.size() > suffixLength &&
                   name.compare(name.size() - suffixLength, suffixLength, suffix) == 0 &&
                   unlinkat(folder, name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    return removed;
}

} // namespace

int RemoveFilesEndingIn(const char* root, const char* suffix)
{
    // The root is opened following links. A root that cannot be opened counts as nothing removed.
    int folder = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return 0;
    int removed = RemoveEndingIn(folder, suffix, std::strlen(suffix), 0);
    close(folder);
    return removed;
}

FileError QuerySpace(const char* path, SpaceFigures* figures)
{
    struct statvfs info;
    if (statvfs(path, &info) != 0)
        return ErrorOf(errno);
    // Block counts are in fragment-size units, and the block size is used when that is zero. With
    // a unit of 4096 and 1000 available blocks, availableBytes is 4096000. Free includes blocks
    // reserved for the privileged; available excludes them.
    uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    figures->totalBytes = uint64_t(info.f_blocks) * unit;
    figures->freeBytes = uint64_t(info.f_bfree) * unit;
    figures->availableBytes = uint64_t(info.f_bavail) * unit;
    return FileError::None;
}

void IgnoreFileSizeLimitSignal()
{
    // With SIGXFSZ ignored, a write past the process's file size limit fails with EFBIG, which
    // maps to DiskFull, instead of ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace host
