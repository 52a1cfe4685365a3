/*
 * Mounts a packed archive and tracks the archive-layer file objects that are open on it.
 * ZAFS_Setup resolves the archive's folder, mounts the main pack through OpenPack and the cipher,
 * sets up write redirection and configuration, removes unfinished copies, moves the current
 * directory into the archive and opens the overlay database. Each failure path after the extension
 * check tears the mount down through ZAFS_Destroy. Each ZafsFile links itself into a doubly linked
 * list when built and unlinks when destroyed, under ZAFSMutex, which also guards gZafs.
 * Delete-on-close duty passes between objects naming the same file until the last one deletes it.
 */
#include "kernel32/files/zafs.h"

#include "archive/check.h"
#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "host/files.h"
#include "kernel32/files/AES_link.h"
#include "kernel32/files/zafsdb.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/threads.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

// Recursive because holders call functions that take it again: ZAFS_Int_NewFile holds it while the
// ZafsFile constructor locks it.
std::recursive_mutex ZAFSMutex;
ZafsMount gZafs;

namespace {

// The open archive-layer files, newest first.
ZafsFile* sOpenFiles = nullptr;
// Limits new objects in ZAFS_Int_NewFile; it is decremented only for objects whose counted flag is
// set.
uint32_t sOpenFileCount = 0;

// Logs, unmounts and returns false, so a caller can return its result directly.
bool FailMount(const char* format, const char* argument)
{
    Qin_Log(QIN_LOG_ERROR, format, argument);
    ZAFS_Destroy();
    return false;
}

// A pack, opened through the checked read path of the archive folder.
class HostPack final : public archive::PackFile {
public:
    explicit HostPack(host::File file) : mFile(std::move(file)) {}
    uint64_t Size() const override
    {
        host::ObjectStatus status;
        // A failed stat reports size 0, so the pack reads as empty.
        return mFile.Stat(&status) == host::FileError::None ? status.size : 0;
    }
    long ReadAt(void* buffer, size_t count, uint64_t position) const override
    {
        host::FileError error;
        return mFile.ReadAt(buffer, count, position, &error);
    }

private:
    host::File mFile;
};

std::unique_ptr<archive::PackFile> OpenPack(const std::string& path)
{
    ZafsHostPath hostPath;
    // The archive path must map to a host path, or the pack counts as unopenable.
    if (!ZAFS_Int_ReadPath(path.c_str(), &hostPath))
        return nullptr;
    host::File file = Qin_Int_OpenHostFile(hostPath, FILE_GENERIC_READ, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS);
    if (!file.IsOpen())
        return nullptr;
    return std::make_unique<HostPack>(std::move(file));
}

// The mount's failure as its log line says it.
bool FailMount(const archive::MountError& error, const std::string& given)
{
    using archive::MountFailure;
    // Each failure gets its own log line, and every branch unmounts; the two cases whose lines
    // take two arguments log and destroy inline.
    switch (error.failure) {
    case MountFailure::MainPackUnreadable: return FailMount("Packed file could not be opened: %s", given.c_str());
    case MountFailure::NotAnArchive:
        // Pack 0 is the main pack and is named by the path the caller gave; any other pack is
        // named by its own path.
        return FailMount("Packed file given does not contain proper header : %s",
                         error.pack == 0 ? given.c_str() : error.path.c_str());
    case MountFailure::DamagedHeader:
        Qin_Log(QIN_LOG_ERROR, "Packed file %s is damaged: %s", given.c_str(), error.detail.c_str());
        ZAFS_Destroy();
        return false;
    case MountFailure::NumberedPackUnreadable:
        return FailMount("Packed file is missing or unreadable: %s", error.path.c_str());
    case MountFailure::ForeignPack:
        Qin_Log(QIN_LOG_ERROR, "Packed file no %u header's info differs from first file header info", error.pack);
        return FailMount("    (%s)", error.detail.c_str());
    case MountFailure::DirectoryUnreadable:
        return FailMount("Failed to read virtual filesystem from packed file : %s", given.c_str());
    case MountFailure::DirectoryUnusable:
        Qin_Log(QIN_LOG_ERROR, "The archive %s cannot be used: wrong key or damaged archive (%s)", given.c_str(),
                error.detail.c_str());
        ZAFS_Destroy();
        return false;
    case MountFailure::UserDataUnreadable:
        return FailMount("Failed to read user data from packed file : %s", given.c_str());
    case MountFailure::None: break;
    }
    // Reached for None and for any value the switch does not list.
    return FailMount("Packed file could not be mounted: %s", given.c_str());
}

void LogArchiveFault(const char* condition, const char* file, int line)
{
    Qin_Log(QIN_LOG_ERROR, "Assertion failed: %s (%s:%d)", condition, file, line);
    // Flushed at once, so the line is in the log even if the process ends right after the fault.
    Qin_LogFlush();
}

} // namespace

bool ZAFS_Setup(const char* archivePath, int staticFolder)
{
    // The previous mount is cleared before the new one is tried, so a failed setup leaves nothing
    // mounted.
    archive::SetFaultHandler(LogArchiveFault);
    // Called before the guard is taken, since ZAFS_Destroy locks the mutex itself.
    ZAFS_Destroy();
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    ZAFS_Int_SetCurrentDirectoryPath("/");

    std::string given(archivePath ? archivePath : "");
    // For example, "games\x.zafs" becomes "games/x.zafs", giving folder "games" and fileName
    // "x.zafs".
    for (char& c : given)
        c = c == '\\' ? '/' : c;
    if (!zafs::HasPackExtension(given)) {
        Qin_Log(QIN_LOG_ERROR, "Packed file given not ending with 'zafs' : %s", given.c_str());
        return false;
    }
    size_t slash = given.find_last_of('/');
    // No slash means the working folder, and a slash only at index 0 (as in "/x.zafs") means the
    // root.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash);
    gZafs.fileName = slash == std::string::npos ? given : given.substr(slash + 1);
    // The folder's own absolute path, links resolved: the process's working
    // folder is never changed for it.
    gZafs.folder = host::ResolvedPath(folder.c_str());
    if (gZafs.folder.empty())
        return FailMount("Couldn't get absolute pathname to file folder! : %s", given.c_str());
    // The root is kept as an empty string, so folder + "/" + name never begins with "//"; later
    // steps turn empty back into "/".
    if (gZafs.folder == "/")
        gZafs.folder.clear();
    ZAFS_Int_SetArchiveFolder(gZafs.folder.empty() ? "/" : gZafs.folder.c_str());

    archive::MountError error;
    std::string mainPack = gZafs.folder + "/" + gZafs.fileName;
    if (!gZafs.reader.Mount(mainPack, OpenPack, ZAFS_Cipher(), &error))
        return FailMount(error, given);

    std::string archiveFolder = gZafs.folder.empty() ? "/" : gZafs.folder;
    // Writes aimed at the archive folder go to the system folder for data changes.
    ZAFS_Config_RedirectPath(archiveFolder.c_str(), GetSystemFolderForDataChanges(), 1);
    ZAFS_Config_Prepare();
    // A write past a file-size limit fails like a full disk; and copies a
    // previous run left unfinished (it ended in the middle of one) go.
    host::IgnoreFileSizeLimitSignal();
    if (int leftovers = host::RemoveFilesEndingIn(ZAFS_Int_WriteRoot(), kZafsNewFileSuffix))
        Qin_Log(QIN_LOG_INFO, "Removed %d unfinished copies left by an earlier run", leftovers);
    // Set before the database opens, so a later failure's ZAFS_Destroy also destroys the database.
    gZafs.mounted = true;
    if (staticFolder)
        ZAFS_Hint_ContentsOfFolderWillNotChange(archiveFolder.c_str());
    ZAFS_Int_SetCurrentDirectoryPath(archiveFolder.c_str());

    char database[kZafsPathSize];
    if (WinToMacPath(GetZafsRegistryPath(), database, sizeof database) <= 0) {
        ZAFS_Destroy();
        return false;
    }
    // 2 means data of another game version was found and is pruned, 1 means ready, and anything
    // else fails the mount.
    switch (ZAFSDB_Init(database)) {
    case 2:
        Qin_Log(QIN_LOG_INFO,
                "Found data for different version of the game; deleting data relevant only to old version.");
        ZAFS_Config_HandleGameVersionChange(ZAFSDB_PreviousGameVersion().c_str());
        return true;
    case 1: return true;
    default:
        Qin_Log(QIN_LOG_ERROR, "The overlay database %s could not be opened", database);
        ZAFS_Destroy();
        return false;
    }
}

void ZAFS_Destroy()
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    // Files still open stay objects of their handles, but lead nowhere.
    ZAFS_Int_ForEachOpenFile([](ZafsFile& file) {
        // Status FREE and no disk leave the object valid for its handle, but it reaches no data;
        // it also stops counting against the limit.
        file.SetDisk(nullptr, ZAFS_STATUS_FREE);
        if (file.counted)
            --sOpenFileCount;
        file.counted = false;
    });
    bool wasMounted = gZafs.mounted;
    // Resets the whole mount state, reader included, so UserData and Header read empty afterwards.
    gZafs = ZafsMount();
    if (wasMounted)
        ZAFSDB_Destroy();
    ZAFS_Int_SetCurrentDirectoryPath("/");
}

void* ZAFS_GetUserData(int* sizeOut)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    // The size is reported even when nothing is mounted.
    const std::vector<uint8_t>& userData = gZafs.reader.UserData();
    if (sizeOut)
        *sizeOut = int(userData.size());
    if (!gZafs.mounted || userData.empty())
        return nullptr;
    // The copy is allocated with malloc and belongs to the caller, who frees it; null also comes
    // back when the allocation fails.
    void* copy = std::malloc(userData.size());
    if (copy)
        std::memcpy(copy, userData.data(), userData.size());
    return copy;
}

HANDLE ZAFS_OpenExec(char* path, unsigned size)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    if (!gZafs.mounted)
        return nullptr;
    // Offset 0 marks an archive without a default executable.
    uint32_t exec = gZafs.reader.Header().execOffset;
    if (exec == 0) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_OpenExec() error - no default exec found!");
        return nullptr;
    }
    ZafsFile* file = ZAFS_Int_NewFile("ZAFS_OpenExec() error - too many open handles!");
    if (!file)
        return nullptr;
    file->path = ZAFS_Int_ElementPath(exec);
    file->element = exec;
    file->access = FILE_GENERIC_READ;
    file->status = ZAFS_STATUS_HANDLE_ARCHIVE_FILE;
    if (path && size) {
        // For example, folder "/games" and path "bin/run.exe" give "C:\games\bin\run.exe"; the
        // root folder gives "C:\bin\run.exe".
        std::string windows = (gZafs.folder.empty() ? "C:" : "C:" + gZafs.folder) + "/" + file->path;
        for (char& c : windows)
            c = c == '/' ? '\\' : c;
        // A buffer too small gets an empty string, but the handle is still returned.
        if (windows.size() + 1 > size)
            path[0] = '\0';
        else
            std::memcpy(path, windows.c_str(), windows.size() + 1);
    }
    return Handle_Create(file);
}

BOOL ZAFS_SetCurrentDirectory(const char* windowsPath)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    char absolute[kZafsPathSize];
    if (!windowsPath || ZAFS_GetAbsolutePath(windowsPath, absolute) <= 0) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_SetCurrentDirectory() error - couldn't get absolute path: %s",
                windowsPath ? windowsPath : "(null)");
        return FALSE_;
    }
    // The handle only tests the path; the reference taken by Handle_Get keeps the object alive
    // after the handle is closed.
    HANDLE folder = ZAFS_Open(ZAFS_Int_WindowsView(absolute).c_str(), 0, FILE_GENERIC_READ);
    ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(folder);
    if (folder)
        ZAFS_Close(folder);
    if (!file || !file->IsFolder())
        return FALSE_;
    // The current directory reads as the names are stored: the archive's
    // case, or the host's, taken from the end back to the first difference
    // that is more than one of case.
    std::string stored;
    ZafsHostPath host;
    // Archive folders take their spelling from the archive; other paths take the host's, with the
    // redirected path tried before the read path.
    if (!file->IsDiskFile() && file->status == ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER)
        stored = ZAFS_Int_AbsolutePathOf(*file);
    else if ((ZAFS_Int_RedirectedPath(absolute, &host) && host.CorrectCase()) ||
             (ZAFS_Int_ReadPath(absolute, &host) && host.CorrectCase()))
        stored = host.Text();
    // Walks both strings from the end while the characters match regardless of case, copying the
    // stored case over. For example, "/games/DATA" against "/Games/data" becomes "/Games/data"; an
    // empty stored string changes nothing.
    size_t a = std::strlen(absolute), s = stored.size();
    while (a > 0 && s > 0 && std::tolower(static_cast<unsigned char>(absolute[a - 1])) ==
                                 std::tolower(static_cast<unsigned char>(stored[s - 1]))) {
        absolute[a - 1] = stored[s - 1];
        --a;
        --s;
    }
    ZAFS_Int_SetCurrentDirectoryPath(absolute);
    return TRUE_;
}

std::string ZAFS_Int_WindowsView(const char* absolute)
{
    // For example, "/games" becomes "C:/games".
    return std::string("C:") + absolute;
}

std::string ZAFS_Int_AbsolutePathOf(const ZafsFile& file)
{
    // Depends on the archive statuses lying in one contiguous range from the folder status to the
    // async file status.
    bool archived = file.status >= ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER &&
                    file.status <= ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC;
    if (!archived)
        return file.path;
    std::string folder = gZafs.folder.empty() ? "" : gZafs.folder;
    // Path "/" is the archive's root; otherwise, folder "/games" and path "a/b" give "/games/a/b".
    return file.path == "/" ? (folder.empty() ? "/" : folder) : folder + "/" + file.path;
}

// --- Open files -------------------------------------------------------------

ZafsFile::ZafsFile() : FileObject(HandleFile)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    // Pushes to the front, which keeps the list newest first.
    nextOpen = sOpenFiles;
    if (sOpenFiles)
        sOpenFiles->previousOpen = this;
    sOpenFiles = this;
    ++sOpenFileCount;
}

namespace {

bool SameFile(const ZafsFile& a, const ZafsFile& b)
{
    // Never matches itself or a freed object; both must be archived or both not, with absolute
    // paths equal regardless of case.
    return &a != &b && b.status != ZAFS_STATUS_FREE && a.IsArchivedFile() == b.IsArchivedFile() &&
           strcasecmp(ZAFS_Int_AbsolutePathOf(a).c_str(), ZAFS_Int_AbsolutePathOf(b).c_str()) == 0;
}

// A file set to be deleted on close is closing: another object still open
// on the same file takes the duty over, else the file goes. ZAFSMutex held.
void CloseDeletingFile(ZafsFile& file)
{
    ZafsFile* heir = nullptr;
    ZAFS_Int_ForEachOpenFile([&](ZafsFile& other) {
        if (!heir && SameFile(file, other))
            heir = &other;
    });
    if (heir)
        heir->deleteOnClose = true;
    else
        ZAFS_DeleteClosedFile(file);
    // Cleared so the duty is not carried out twice, once here and once by the heir.
    file.deleteOnClose = false;
}

} // namespace

void ZAFS_SetDeleteOnClose(HANDLE handle)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_SetDeleteOnClose");
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    // Folders and the null device never take the delete-on-close duty.
    if (file && !file->IsFolder() && !file->nullDevice)
        file->deleteOnClose = true;
}

void ZAFS_DeleteOnCloseFilesAtExit(bool mayWait)
{
    // Without mayWait only try_lock is used, so the exit path never blocks on a thread that holds
    // the mutex.
    std::unique_lock<std::recursive_mutex> guard(ZAFSMutex, std::defer_lock);
    if (mayWait)
        guard.lock();
    else if (!guard.try_lock()) {
        Qin_Log(QIN_LOG_WARNING, "Files to be deleted on close stay: the process ends while a file is in use");
        return;
    }
    ZAFS_Int_ForEachOpenFile([](ZafsFile& file) {
        if (!file.deleteOnClose)
            return;
        // Every other object on the file closes too: none takes over.
        ZAFS_DeleteClosedFile(file);
        // Clears the flag on every other object for the file, so the file is deleted once and
        // their later destructors do not repeat it.
        ZAFS_Int_ForEachOpenFile([&](ZafsFile& other) {
            if (SameFile(file, other))
                other.deleteOnClose = false;
        });
        file.deleteOnClose = false;
    });
}

ZafsFile::~ZafsFile()
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    // Freed objects, such as those left by ZAFS_Destroy, skip deletion.
    if (deleteOnClose && status != ZAFS_STATUS_FREE)
        CloseDeletingFile(*this);
    (previousOpen ? previousOpen->nextOpen : sOpenFiles) = nextOpen;
    if (nextOpen)
        nextOpen->previousOpen = previousOpen;
    if (counted)
        --sOpenFileCount;
}

void ZafsFile::SetDisk(std::shared_ptr<const host::File> disk, uint32_t newStatus)
{
    // The replaced disk stays alive in formerDisks, so a pointer already published through
    // diskToRead or diskToWrite still points at a living object.
    if (hostFile && hostFile != disk)
        formerDisks.push_back(std::move(hostFile));
    hostFile = std::move(disk);
    status = newStatus;
    bool onDisk = IsDiskFile() && hostFile;
    // The pointers are stored with release order after hostFile and status are set.
    diskToRead.store(onDisk ? hostFile.get() : nullptr, std::memory_order_release);
    // Writing goes to disk only for a redirected disk file opened with write-data access.
    bool writable = onDisk && status == ZAFS_STATUS_HANDLE_DISK_FILE_REDIR && (access & kFileWriteDataAccess);
    diskToWrite.store(writable ? hostFile.get() : nullptr, std::memory_order_release);
}

ZafsFile* ZAFS_Int_FirstOpenFile()
{
    return sOpenFiles;
}

ZafsFile* ZAFS_Int_NewFile(const char* caller)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    if (sOpenFileCount >= ZAFS_MAX_OPEN_HANDLES) {
        Qin_Log(QIN_LOG_ERROR, "Reached number of simultaneously open files in ZAFS! Increase "
                               "ZAFS_MAX_OPEN_HANDLES constant to use more.");
        Qin_Log(QIN_LOG_ERROR, "%s", caller);
        return nullptr;
    }
    return new ZafsFile;
}

ObjectRef<ZafsFile> ZAFS_Int_LookUp(HANDLE handle, const char* operation)
{
    ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(handle);
    // A null handle gives no object without logging.
    if (!file && handle)
        Qin_Log(QIN_LOG_ERROR, "Invalid handle given to %s()!!", operation);
    return file;
}

// --- The directory ----------------------------------------------------------

int64_t ZAFS_FindInVirtualFilesystem(const char* pathInArchive)
{
    return gZafs.reader.Find(pathInArchive);
}

zafs::Element ZAFS_Int_Element(uint32_t offset)
{
    return gZafs.reader.ElementAt(offset);
}

std::string ZAFS_Int_ElementPath(uint32_t offset)
{
    return gZafs.reader.PathOf(offset);
}

bool ZAFS_Int_ReadArchived(const zafs::Element& element, uint64_t position, void* buffer, uint64_t count,
                           uint64_t* got)
{
    // got is filled even when the read fails.
    archive::Reader::ReadResult read = gZafs.reader.Read(element, position, buffer, count);
    *got = read.bytes;
    // A failure to decipher the head or tail block fails the read; otherwise the result is whether
    // every requested byte came.
    switch (read.deciphered) {
    case archive::Reader::Deciphered::HeadBlockUnreadable:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ArchiveRead() error in ZAFS_ArchiveReadDecrypt() (1)!");
        return false;
    case archive::Reader::Deciphered::TailBlockUnreadable:
        Qin_Log(QIN_LOG_ERROR, "ZAFS_ArchiveRead() error in ZAFS_ArchiveReadDecrypt() (3)!");
        return false;
    case archive::Reader::Deciphered::All: break;
    }
    return read.complete;
}

bool ZAFS_Int_DecodeDirectory(const uint8_t* encrypted, const zafs::PackHeader& header,
                              const std::vector<uint64_t>& packDataEnds, std::vector<uint8_t>* directory,
                              std::string* error)
{
    // Wraps ZAFS_Decrypt as the callable that DecodeDirectory expects.
    auto decrypt = [](const uint8_t* in, uint8_t* out, unsigned long blocks) { ZAFS_Decrypt(in, out, blocks); };
    return zafs::DecodeDirectory(encrypted, header.directorySize, header, packDataEnds, decrypt, directory, error);
}
