/*
 * Gives the packing tool its host input and output: it scans an input folder into a tree of
 * InputNode records, writes outputs through temporaries that a signal handler can remove, and
 * reads input files and finished archives in pieces. ScanInput seeds ScanFolder, which recurses
 * and refuses names and layouts the game cannot handle. Each PendingFile records its temporary
 * path in a fixed global slot table that RemovePendingAndExit reads. Commit renames the file and
 * frees its slot; the destructor unlinks anything not committed. ReadInputFile and
 * ReadArchivedFile cut data at the same kChunk boundaries, and errors leave as a thrown Failure.
 */
#include "pack_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pack {
namespace {

// Because this is a multiple of the block size, every chunk but the last ends on a block boundary,
// so each chunk start is block-aligned. For example, the third chunk starts at 2 MiB.
constexpr size_t kChunk = 1 << 20;
static_assert(kChunk % zafs::kBlockSize == 0, "chunks keep blocks whole");

// Marked noreturn, so callers, including the switch in OpenArchive, need no return or break after
// it.
[[noreturn]] void Fail(const std::string& message)
{
    throw Failure{message};
}

// Reads errno when called, so it must run before any other call can change errno.
[[noreturn]] void FailErrno(const std::string& what, const std::string& path)
{
    Fail(what + " " + path + ": " + std::strerror(errno));
}

// Temporary files still to remove if the tool is interrupted; kept in
// fixed storage so the signal handler only calls unlink.
constexpr int kMaxPending = zafs::kMaxPacks + 1;
// The constructor checks that each pattern is shorter than PATH_MAX, so a path and its terminator
// always fit in a row here.
char gPendingPaths[kMaxPending][PATH_MAX];
// A slot is set only after its path is fully copied, and volatile sig_atomic_t lets the handler
// see that flag reliably.
volatile sig_atomic_t gPendingUsed[kMaxPending];

// Uses only unlink, signal and raise, which are allowed in a handler. Restoring the default action
// and raising again ends the process with the signal's usual status.
void RemovePendingAndExit(int signal)
{
    for (int i = 0; i < kMaxPending; ++i)
        if (gPendingUsed[i])
            unlink(gPendingPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallCleanupHandlers()
{
    // Runs once, on the first PendingFile construction.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, RemovePendingAndExit);
    // A file size limit then shows as a failed write, not a killed tool.
    std::signal(SIGXFSZ, SIG_IGN);
}

// Names the game could not open: separators, the drive colon, wildcards
// and control characters are not part of Windows file names.
bool IsWindowsName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // A zero byte is caught by the first test before strchr, which would otherwise match the
    // terminator of its set.
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("\\/:*?\"<>|", c))
            return false;
    return true;
}

// Folds only A to Z, whatever the locale, so only ASCII case collisions are detected.
std::string Lower(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Fills folder.children from the listing. `ancestors` holds the device and inode of each folder on
// the current path, and meeting one of them again means a link loop.
void ScanFolder(InputNode& folder, std::vector<std::pair<dev_t, ino_t>>& ancestors)
{
    DIR* listing = opendir(folder.hostPath.c_str());
    if (!listing)
        FailErrno("cannot read folder", folder.hostPath);
    std::vector<std::string> names;
    // Cleared so that, once readdir returns null, a nonzero errno means an error rather than the
    // end of the listing.
    errno = 0;
    while (dirent* entry = readdir(listing))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, ".."))
            names.emplace_back(entry->d_name);
    // Saved because closedir may change errno before it is reported.
    int readError = errno;
    closedir(listing);
    if (readError) {
        errno = readError;
        FailErrno("cannot read folder", folder.hostPath);
    }
    // Byte-order sorting makes the child order independent of the filesystem's listing order.
    std::sort(names.begin(), names.end());

    // Catches pairs such as "Readme.txt" and "README.TXT".
    std::set<std::string> lowerNames;
    for (const std::string& name : names) {
        InputNode child;
        child.name = name;
        child.hostPath = folder.hostPath + "/" + name;
        // The root's archivePath is empty, so a top-level "data" gets the path "data" and its
        // child gets "data/x.bin", with no leading slash.
        child.archivePath = folder.archivePath.empty() ? name : folder.archivePath + "/" + name;
        if (!IsWindowsName(name))
            Fail("the name of " + child.hostPath + " is not a valid Windows file name");
        if (!lowerNames.insert(Lower(name)).second)
            Fail("two names in " + folder.hostPath + " differ only in case (" + name +
                 "); the game finds files without regard to case");
        // A path of 1023 characters passes and one of 1024 fails.
        if (child.archivePath.size() >= 1024)
            Fail("the path " + child.archivePath + " is longer than the runtime's 1023 characters");
        struct stat info;
        // stat follows symbolic links, so a link is judged by its target.
        if (stat(child.hostPath.c_str(), &info) != 0)
            FailErrno("cannot read", child.hostPath);
        child.mtimeSeconds = info.st_mtim.tv_sec;
        child.mtimeNanoseconds = info.st_mtim.tv_nsec;
        // Only the owner write bit counts, regardless of group or other bits.
        child.readOnly = (info.st_mode & S_IWUSR) == 0;
        if (S_ISDIR(info.st_mode)) {
            std::pair<dev_t, ino_t> identity(info.st_dev, info.st_ino);
            if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end())
                Fail("symbolic link loop at " + child.hostPath);
            child.folder = true;
            ancestors.push_back(identity);
            ScanFolder(child, ancestors);
            // Popped after the recursion so that only the current chain counts. A folder reached
            // twice by different routes is not a loop.
            ancestors.pop_back();
        } else if (S_ISREG(info.st_mode)) {
            // Checked now, so an unreadable file fails the scan instead of failing part-way
            // through writing.
            if (access(child.hostPath.c_str(), R_OK) != 0)
                FailErrno("cannot read", child.hostPath);
            child.size = uint64_t(info.st_size);
        } else {
            Fail(child.hostPath + " is neither a file nor a folder");
        }
        folder.children.push_back(std::move(child));
    }
}

// pread leaves the file offset alone. Short reads and EINTR are retried, and a zero return before
// `length` bytes means the file ended early.
void ReadExactly(int descriptor, uint8_t* data, size_t length, uint64_t position, const std::string& path)
{
    while (length > 0) {
        ssize_t n = pread(descriptor, data, length, off_t(position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FailErrno("cannot read", path);
        if (n == 0)
            Fail("cannot read " + path + ": it ends early");
        data += n;
        length -= size_t(n);
        position += uint64_t(n);
    }
}

uint64_t SizeOf(int descriptor, const std::string& path)
{
    struct stat info;
    if (fstat(descriptor, &info) != 0)
        FailErrno("cannot read", path);
    return uint64_t(info.st_size);
}

} // namespace

// The root node keeps an empty name and archivePath. Seeding `ancestors` with the root means a
// link back to the root is refused as a loop.
InputNode ScanInput(const std::string& root)
{
    struct stat info;
    if (stat(root.c_str(), &info) != 0)
        FailErrno("cannot read input folder", root);
    if (!S_ISDIR(info.st_mode))
        Fail("the input " + root + " is not a folder");
    InputNode node;
    node.folder = true;
    node.hostPath = root;
    node.mtimeSeconds = info.st_mtim.tv_sec;
    node.mtimeNanoseconds = info.st_mtim.tv_nsec;
    std::vector<std::pair<dev_t, ino_t>> ancestors{{info.st_dev, info.st_ino}};
    ScanFolder(node, ancestors);
    return node;
}

// The temporary sits in the same folder, so Commit's rename stays on one filesystem. For example,
// "out/game.zafs" becomes "out/.game.zafs.XXXXXX", and a bare "game.zafs" becomes
// ".game.zafs.XXXXXX" in the working folder.
PendingFile::PendingFile(const std::string& finalPath) : mFinal(finalPath)
{
    InstallCleanupHandlers();
    size_t slash = finalPath.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : finalPath.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    std::string pattern = (slash == std::string::npos ? "" : folder) + "." + base + ".XXXXXX";
    if (pattern.size() >= PATH_MAX)
        Fail("the output path " + finalPath + " is too long");
    // If every slot is in use, mSlot stays -1. The file is still created, but the handler will not
    // remove it.
    for (int i = 0; i < kMaxPending; ++i)
        if (!gPendingUsed[i]) {
            mSlot = i;
            break;
        }
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Block the cleanup handler while the slot is filled in.
    sigset_t all, previous;
    sigfillset(&all);
    // Blocking all signals means the handler never sees a half-copied path and no signal can
    // arrive between creating the file and recording it.
    sigprocmask(SIG_BLOCK, &all, &previous);
    mDescriptor = mkstemp(buffer.data());
    // Saved because sigprocmask may change errno.
    int error = errno;
    if (mDescriptor >= 0 && mSlot >= 0) {
        std::memcpy(gPendingPaths[mSlot], buffer.data(), buffer.size());
        gPendingUsed[mSlot] = 1;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (mDescriptor < 0) {
        errno = error;
        FailErrno("cannot create a file beside", finalPath);
    }
    // mkstemp has replaced the X characters in `buffer` with the name it created.
    mTemporary = buffer.data();
    // mkstemp creates the file with mode 0600, and this widens it so the committed file has
    // ordinary permissions.
    fchmod(mDescriptor, 0644);
}

// Commit clears mTemporary, so a committed file survives this destructor and an uncommitted one is
// unlinked.
PendingFile::~PendingFile()
{
    if (mDescriptor >= 0)
        close(mDescriptor);
    if (!mTemporary.empty())
        unlink(mTemporary.c_str());
    if (mSlot >= 0)
        gPendingUsed[mSlot] = 0;
}

void PendingFile::Write(const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // Loops over partial writes. Because SIGXFSZ is ignored, exceeding a file size limit shows
        // up here as a failed write.
        ssize_t n = write(mDescriptor, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            FailErrno("cannot write", mFinal);
        bytes += n;
        size -= size_t(n);
    }
}

void PendingFile::Sync()
{
    // EINVAL means the descriptor does not support syncing, and that case is accepted.
    if (fsync(mDescriptor) != 0 && errno != EINVAL)
        FailErrno("cannot write", mFinal);
}

void PendingFile::Commit()
{
    // Closing before the rename lets deferred write errors surface while the final name is
    // untouched. mDescriptor becomes -1 on both paths so the destructor never closes it twice.
    if (close(mDescriptor) != 0) {
        mDescriptor = -1;
        FailErrno("cannot write", mFinal);
    }
    mDescriptor = -1;
    // If the rename fails, mTemporary is still set, so the destructor removes the temporary.
    if (rename(mTemporary.c_str(), mFinal.c_str()) != 0)
        FailErrno("cannot create", mFinal);
    mTemporary.clear();
    if (mSlot >= 0)
        gPendingUsed[mSlot] = 0;
    mSlot = -1;
}

InputFile::InputFile(const std::string& path) : mPath(path)
{
    mDescriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (mDescriptor < 0)
        FailErrno("cannot read", path);
}

InputFile::~InputFile()
{
    close(mDescriptor);
}

// fstat runs on each call, so the result reflects the file's length at that moment.
uint64_t InputFile::Size() const
{
    return SizeOf(mDescriptor, mPath);
}

void InputFile::ReadAt(uint8_t* data, size_t length, uint64_t position) const
{
    ReadExactly(mDescriptor, data, length, position, mPath);
}

// For a 2.5 MiB file, `chunk` receives 1 MiB at 0, 1 MiB at 1 MiB and 0.5 MiB at 2 MiB. The buffer
// is reused, so `chunk` must not keep the pointer after it returns.
void ReadInputFile(const std::string& path, uint64_t size,
                   const std::function<void(uint8_t* data, size_t length, uint64_t position)>& chunk)
{
    InputFile file(path);
    if (file.Size() != size)
        Fail(path + " changed while it was being read");
    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t position = 0; position < size;) {
        size_t length = size_t(std::min<uint64_t>(kChunk, size - position));
        file.ReadAt(buffer.data(), length, position);
        chunk(buffer.data(), length, position);
        position += length;
    }
    if (file.Size() != size)
        Fail(path + " changed while it was being read");
}

std::vector<uint8_t> ReadSmallFile(const std::string& path)
{
    InputFile file(path);
    uint64_t size = file.Size();
    // The limit keeps the size plus kHeaderSize within 32 bits.
    if (size > 0xFFFFFFFFull - zafs::kHeaderSize)
        Fail(path + " is too large for the archive's user data");
    std::vector<uint8_t> data(static_cast<size_t>(size));
    file.ReadAt(data.data(), data.size(), 0);
    return data;
}

namespace {

// A pack of an archive being read, over its descriptor.
class DescriptorPack final : public archive::PackFile {
public:
    DescriptorPack(int descriptor, std::string path) : mDescriptor(descriptor), mPath(std::move(path)) {}
    ~DescriptorPack() override { close(mDescriptor); }
    uint64_t Size() const override { return SizeOf(mDescriptor, mPath); }
    // Returns the number of bytes read, which is short at end of file. It returns -1 only when an
    // error comes before any byte.
    long ReadAt(void* buffer, size_t count, uint64_t position) const override
    {
        size_t done = 0;
        while (done < count) {
            ssize_t n = pread(mDescriptor, static_cast<uint8_t*>(buffer) + done, count - done, off_t(position + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return done ? long(done) : -1;
            if (n == 0)
                break;
            done += size_t(n);
        }
        return long(done);
    }

private:
    int mDescriptor;
    std::string mPath;
};

} // namespace

std::unique_ptr<archive::Reader> OpenArchive(const std::string& mainPack, const archive::Cipher& cipher,
                                             const std::map<std::string, std::string>& standIns)
{
    auto open = [&](const std::string& path) -> std::unique_ptr<archive::PackFile> {
        auto standIn = standIns.find(path);
        const std::string& actual = standIn == standIns.end() ? path : standIn->second;
        int descriptor = ::open(actual.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            FailErrno(path == mainPack ? "cannot open archive" : "cannot open pack", actual);
        return std::make_unique<DescriptorPack>(descriptor, actual);
    };
    auto reader = std::make_unique<archive::Reader>();
    archive::MountError error;
    if (reader->Mount(mainPack, open, cipher, &error))
        return reader;
    using archive::MountFailure;
    // Every case calls Fail, which never returns, so there is no fall-through and no return after
    // the switch.
    switch (error.failure) {
    case MountFailure::NotAnArchive: Fail(error.path + ": not a packed archive");
    case MountFailure::DamagedHeader:
    case MountFailure::ForeignPack: Fail(error.path + ": " + error.detail);
    case MountFailure::DirectoryUnusable:
        Fail(error.path + ": the directory does not decode (wrong key or damaged archive): " + error.detail);
    case MountFailure::DirectoryUnreadable:
    case MountFailure::UserDataUnreadable: Fail("cannot read " + error.path + ": it ends early");
    default: Fail("cannot open archive " + mainPack);
    }
}

// Uses the same kChunk pieces as ReadInputFile, so positions line up when a host file and its
// archived copy are compared chunk by chunk.
void ReadArchivedFile(const archive::Reader& reader, const zafs::Element& file,
                      const std::function<void(const uint8_t* data, size_t length, uint64_t position)>& chunk)
{
    std::vector<uint8_t> buffer(kChunk);
    for (uint64_t position = 0; position < file.size;) {
        uint64_t length = std::min<uint64_t>(kChunk, file.size - position);
        archive::Reader::ReadResult read = reader.Read(file, position, buffer.data(), length);
        // A chunk counts only if the read completed, returned exactly `length` bytes and
        // deciphered all of them.
        if (!read.complete || read.bytes != length || read.deciphered != archive::Reader::Deciphered::All)
            Fail("cannot read " + reader.PackPath(file.pack) + ": it ends early");
        chunk(buffer.data(), size_t(length), position);
        position += length;
    }
}

} // namespace pack
