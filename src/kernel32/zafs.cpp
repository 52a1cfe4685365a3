/*
 * Mounts a packed archive made of a main pack plus numbered packs, deciphers and indexes its
 * directory, and keeps the fixed table of open handles that the rest of the archive layer fills.
 * ZAFS_Setup opens every pack, checks its header, reads the encrypted directory and any user data,
 * and builds a lower-case path index. It then sets up redirection to the data-changes folder and
 * opens the overlay database. Any failure along the way tears everything down through
 * ZAFS_Destroy. The mount, the handle table and the slot search pointer are shared state guarded
 * by the recursive ZAFSMutex, so a locked call may call other locking functions of the layer. A
 * handle is a slot number plus kZafsHandleBase; ZAFS_ArchiveReadDecrypt deciphers file bytes that
 * were read raw from a pack.
 */
#include "kernel32/zafs.h"

#include "archive/check.h"
#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "host/files.h"
#include "kernel32/AES_link.h"
#include "kernel32/fileObjects.h"
#include "kernel32/threads.h"
#include "kernel32/zafs_internal.h"
#include "kernel32/zafs_paths.h"
#include "kernel32/zafsdb.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

// Recursive so that a function holding it, such as ZAFS_SetCurrentDirectory or ZAFS_Setup, can
// call ZAFS_Open, ZAFS_Close or ZAFS_Destroy, which lock it again.
std::recursive_mutex ZAFSMutex;
ZafsMount gZafs;
// Allocated once and never freed; a slot whose status is ZAFS_STATUS_FREE is unused, and any other
// status says what the slot refers to.
ZafsHandleRecord* const ZAFSOpenHandles = new ZafsHandleRecord[ZAFS_MAX_OPEN_HANDLES];

namespace {

// Where the round-robin slot search starts, so a just-freed slot is not handed out again at once;
// reset on each mount.
uint32_t sSearchPointer = 0;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Every element by its lower-case path, so that opening costs no walk.
void BuildIndex()
{
    // A depth-first walk with an explicit stack, starting from the root element at offset 0 with
    // an empty prefix; the root itself is not indexed, and ZAFS_FindInVirtualFilesystem maps an
    // empty path to 0 instead.
    gZafs.index.clear();
    std::vector<std::pair<uint32_t, std::string>> folders{{0, std::string()}};
    while (!folders.empty()) {
        auto [offset, prefix] = folders.back();
        folders.pop_back();
        zafs::Element folder = zafs::ReadElement(gZafs.directory.data(), offset);
        for (uint32_t i = 0; i < folder.childCount; ++i) {
            uint32_t childOffset = zafs::ChildOffset(gZafs.directory.data(), folder, i);
            zafs::Element child = zafs::ReadElement(gZafs.directory.data(), childOffset);
            // Keys are lower-cased and joined with '/', with no leading slash; for example, the
            // child "A.bin" under folder key "data/maps" becomes "data/maps/a.bin".
            std::string path = prefix.empty() ? Lower(child.name) : prefix + "/" + Lower(child.name);
            gZafs.index.emplace(path, childOffset);
            if (child.type == zafs::kFolder)
                folders.emplace_back(childOffset, path);
        }
    }
}

// Logs, unmounts and returns false, so each mount failure is a single return statement.
bool FailMount(const char* format, const char* argument)
{
    Qin_Log(QIN_LOG_ERROR, format, argument);
    ZAFS_Destroy();
    return false;
}

// Opens pack `index` through the checked read path of the archive folder
// and reads its header.
bool OpenPack(uint32_t index, uint8_t header[zafs::kHeaderSize], uint64_t* size, std::string* path)
{
    *path = zafs::PackPath(gZafs.folder + "/" + gZafs.fileName, index);
    ZafsHostPath hostPath;
    if (!ZAFS_Int_ReadPath(path->c_str(), &hostPath))
        return false;
    HANDLE pack = Qin_Int_CreateHostFile(hostPath, FILE_GENERIC_READ, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS);
    if (!pack)
        return false;
    // Stored before the status and header checks, so a later failure still leaves the handle where
    // ZAFS_Destroy will close it. A non-null entry also tells ZAFS_Setup that the open succeeded
    // and the header was the problem. The caller must have sized gZafs.packs to hold `index`.
    gZafs.packs[index] = pack;
    gZafs.packDescriptors[index] = HandleToFileDesc(pack);
    host::ObjectStatus status;
    if (!Qin_Int_GetFileStatus(pack, &status))
        return false;
    *size = status.size;
    // A header shorter than zafs::kHeaderSize counts as failure.
    return Qin_Int_ReadFileAt(pack, header, zafs::kHeaderSize, 0) == long(zafs::kHeaderSize);
}

// True only when every requested byte arrives, so a short read fails like an error; the host error
// code is discarded.
bool ReadExactly(uint32_t pack, void* buffer, uint64_t size, uint64_t position)
{
    int error = 0;
    return host::ReadDescriptorAt(gZafs.packDescriptors[pack], buffer, size_t(size), position, &error) == long(size);
}

// Installed as the archive module's fault handler; it flushes the log so the message survives a
// crash that may follow.
void LogArchiveFault(const char* condition, const char* file, int line)
{
    Qin_Log(QIN_LOG_ERROR, "Assertion failed: %s (%s:%d)", condition, file, line);
    Qin_LogFlush();
}

} // namespace

bool ZAFS_Setup(const char* archivePath, int staticFolder)
{
    archive::SetFaultHandler(LogArchiveFault);
    // Called before taking the lock and before any state is set, so a second mount first releases
    // every handle and pack of the previous one.
    ZAFS_Destroy();
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    sSearchPointer = 0;
    ZAFS_Int_SetCurrentDirectoryPath("/");

    std::string given(archivePath ? archivePath : "");
    // Backslashes become '/' so that Windows-style paths split on the same separator.
    for (char& c : given)
        c = c == '\\' ? '/' : c;
    if (!zafs::HasPackExtension(given)) {
        Qin_Log(QIN_LOG_ERROR, "Packed file given not ending with 'zafs' : %s", given.c_str());
        return false;
    }
    size_t slash = given.find_last_of('/');
    // "game.zafs" gives folder "."; "/game.zafs" gives "/"; "/a/b/game.zafs" gives "/a/b" and
    // fileName "game.zafs".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : given.substr(0, slash);
    gZafs.fileName = slash == std::string::npos ? given : given.substr(slash + 1);
    // The folder's own absolute path, links resolved: the process's working
    // folder is never changed for it.
    gZafs.folder = host::ResolvedPath(folder.c_str());
    if (gZafs.folder.empty())
        return FailMount("Couldn't get absolute pathname to file folder! : %s", given.c_str());
    // The root becomes an empty string, so that folder + "/" + name yields "/game.zafs" rather
    // than "//game.zafs".
    if (gZafs.folder == "/")
        gZafs.folder.clear();
    ZAFS_Int_SetArchiveFolder(gZafs.folder.empty() ? "/" : gZafs.folder.c_str());

    uint8_t headerBytes[zafs::kHeaderSize];
    uint64_t size = 0;
    std::string packPath;
    // Pack 0 is opened first: its header gives the pack count that sizes both vectors for the
    // other packs.
    gZafs.packs.assign(1, nullptr);
    gZafs.packDescriptors.assign(1, -1);
    // The ternary argument is evaluated before FailMount destroys the mount, so it still sees
    // whether pack 0 was opened.
    if (!OpenPack(0, headerBytes, &size, &packPath))
        return FailMount(gZafs.packs[0] ? "Packed file given does not contain proper header : %s"
                                        : "Packed file could not be opened: %s",
                         given.c_str());
    std::string error;
    if (std::memcmp(headerBytes, zafs::kMagic, 4) != 0)
        return FailMount("Packed file given does not contain proper header : %s", given.c_str());
    if (!zafs::DecodeMainHeader(headerBytes, size, &gZafs.header, &error)) {
        Qin_Log(QIN_LOG_ERROR, "Packed file %s is damaged: %s", given.c_str(), error.c_str());
        ZAFS_Destroy();
        return false;
    }
    const zafs::PackHeader& header = gZafs.header;
    // Each pack's data end, used to validate the directory. Pack 0's data stops where its user
    // data begins; each numbered pack's data runs to the end of its file.
    std::vector<uint64_t> dataEnds{zafs::UserDataPosition(header)};
    gZafs.packs.resize(header.packCount, nullptr);
    gZafs.packDescriptors.resize(header.packCount, -1);
    // Numbered packs start at 1, and each header must agree with the main header for its index.
    for (uint32_t i = 1; i < header.packCount; ++i) {
        uint8_t bytes[zafs::kHeaderSize];
        uint64_t packSize = 0;
        std::string path;
        if (!OpenPack(i, bytes, &packSize, &path))
            return FailMount(gZafs.packs[i] ? "Packed file given does not contain proper header : %s"
                                            : "Packed file is missing or unreadable: %s",
                             path.c_str());
        if (!zafs::CheckNumberedHeader(bytes, header, i, &error)) {
            Qin_Log(QIN_LOG_ERROR, "Packed file no %u header's info differs from first file header info", i);
            return FailMount("    (%s)", error.c_str());
        }
        dataEnds.push_back(packSize);
    }

    // The directory lives only in pack 0, at the position the main header gives.
    std::vector<uint8_t> encrypted(header.directorySize);
    if (!ReadExactly(0, encrypted.data(), header.directorySize, zafs::DirectoryPosition(header)))
        return FailMount("Failed to read virtual filesystem from packed file : %s", given.c_str());
    if (!ZAFS_Int_DecodeDirectory(encrypted.data(), header, dataEnds, &gZafs.directory, &error)) {
        Qin_Log(QIN_LOG_ERROR, "The archive %s cannot be used: wrong key or damaged archive (%s)", given.c_str(),
                error.c_str());
        ZAFS_Destroy();
        return false;
    }
    // User data is optional; when its size is zero, userData stays empty and ZAFS_GetUserData
    // returns null.
    if (header.userDataSize > 0) {
        gZafs.userData.resize(header.userDataSize);
        if (!ReadExactly(0, gZafs.userData.data(), header.userDataSize, zafs::UserDataPosition(header)))
            return FailMount("Failed to read user data from packed file : %s", given.c_str());
    }
    // Built after the directory has been validated, because the walk trusts every child offset it
    // reads.
    BuildIndex();

    std::string archiveFolder = gZafs.folder.empty() ? "/" : gZafs.folder;
    // Writes aimed at the archive's folder are redirected to the system folder for data changes.
    ZAFS_Config_RedirectPath(archiveFolder.c_str(), GetSystemFolderForDataChanges(), 1);
    ZAFS_Config_Prepare();
    // Set before the database opens, so that ZAFS_Destroy, called on a database failure below,
    // also calls ZAFSDB_Destroy.
    gZafs.mounted = true;
    if (staticFolder)
        ZAFS_Hint_ContentsOfFolderWillNotChange(archiveFolder.c_str());
    ZAFS_Int_SetCurrentDirectoryPath(archiveFolder.c_str());

    char database[kZafsPathSize];
    if (WinToMacPath(GetZafsRegistryPath(), database, sizeof database) <= 0) {
        ZAFS_Destroy();
        return false;
    }
    // 1 means the database opened; 2 means it holds data from a previous game version, whose
    // version-only changes are cleared before the mount succeeds; anything else fails the mount.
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

// Safe to call when nothing is mounted: every slot is freed, every open pack is closed, and the
// mount is reset to its default state.
void ZAFS_Destroy()
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    for (uint32_t slot = 0; slot < ZAFS_MAX_OPEN_HANDLES; ++slot)
        ZAFS_ReleaseHandle(slot);
    for (HANDLE pack : gZafs.packs)
        if (pack)
            Qin_Int_CloseHandle(pack);
    // Read before the reset below erases it; the database is torn down only if a mount had reached
    // the point where it sets this flag.
    bool wasMounted = gZafs.mounted;
    gZafs = ZafsMount();
    if (wasMounted)
        ZAFSDB_Destroy();
    ZAFS_Int_SetCurrentDirectoryPath("/");
}

// Returns a malloc'd copy the caller must release with free(), or null when unmounted, when there
// is no user data or when allocation fails. The size is written even when null is returned.
void* ZAFS_GetUserData(int* sizeOut)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    if (sizeOut)
        *sizeOut = int(gZafs.userData.size());
    if (!gZafs.mounted || gZafs.userData.empty())
        return nullptr;
    void* copy = std::malloc(gZafs.userData.size());
    if (copy)
        std::memcpy(copy, gZafs.userData.data(), gZafs.userData.size());
    return copy;
}

HANDLE ZAFS_OpenExec(char* path, unsigned size)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    if (!gZafs.mounted)
        return nullptr;
    // An exec offset of 0 would be the root folder, so 0 means the archive names no default
    // executable.
    if (gZafs.header.execOffset == 0) {
        Qin_Log(QIN_LOG_ERROR, "ZAFS_OpenExec() error - no default exec found!");
        return nullptr;
    }
    // TakeSlot only finds a free slot; setting the status below is what claims it, and the lock
    // keeps another thread from taking the same slot in between.
    int slot = ZAFS_Int_TakeSlot("ZAFS_OpenExec() error - too many open handles!");
    if (slot < 0)
        return nullptr;
    ZafsHandleRecord& record = ZAFSOpenHandles[slot];
    record.path = ZAFS_Int_ElementPath(gZafs.header.execOffset);
    record.element = gZafs.header.execOffset;
    record.position = 0;
    record.access = FILE_GENERIC_READ;
    record.status = ZAFS_STATUS_HANDLE_ARCHIVE_FILE;
    if (path && size) {
        // With the archive folder "/games/x" and record path "bin/run.exe", this gives
        // "C:\games\x\bin\run.exe"; when the archive is at the root, it gives "C:\bin\run.exe".
        std::string windows = (gZafs.folder.empty() ? "C:" : "C:" + gZafs.folder) + "/" + record.path;
        for (char& c : windows)
            c = c == '/' ? '\\' : c;
        // A buffer too small for the text plus its terminator gets an empty string; the handle is
        // returned either way.
        if (windows.size() + 1 > size)
            path[0] = '\0';
        else
            std::memcpy(path, windows.c_str(), windows.size() + 1);
    }
    // Maps slot n to handle n + kZafsHandleBase, the inverse of ZAFS_Int_Slot.
    return reinterpret_cast<HANDLE>(uintptr_t(slot) + kZafsHandleBase);
}

BOOL ZAFS_SetCurrentDirectory(const char* windowsPath)
{
    std::lock_guard<std::recursive_mutex> guard(ZAFSMutex);
    char absolute[kZafsPathSize];
    if (!windowsPath || ZAFS_GetAbsolutePath(windowsPath, absolute) <= 0)
        return FALSE_;
    // Opening through ZAFS_Open checks the redirected copy, the disk and the archive alike.
    // ZAFS_Close below accepts the null handle a failed open returns.
    HANDLE folder = ZAFS_Open(ZAFS_Int_WindowsView(absolute).c_str(), 0, FILE_GENERIC_READ);
    bool isFolder = folder && ZAFS_IsFolder(folder);
    ZAFS_Close(folder);
    if (!isFolder)
        return FALSE_;
    ZAFS_Int_SetCurrentDirectoryPath(absolute);
    return TRUE_;
}

std::string ZAFS_Int_WindowsView(const char* absolute)
{
    // The absolute path is '/'-rooted; this only adds a drive prefix, so "/data" becomes
    // "C:/data", with separators left as they are.
    return std::string("C:") + absolute;
}

// --- The handle table -------------------------------------------------------

int ZAFS_Int_Slot(HANDLE handle)
{
    // Unsigned wrap-around rejects values below the base with the same test: a handle one below
    // kZafsHandleBase gives 0xFFFFFFFF, which fails the range check and yields -1.
    uint32_t slot = uint32_t(uintptr_t(handle)) - kZafsHandleBase;
    return slot < ZAFS_MAX_OPEN_HANDLES ? int(slot) : -1;
}

ZafsHandleRecord* ZAFS_Int_LookUp(HANDLE handle, const char* operation)
{
    // A null handle fails without logging but still sets ERROR_INVALID_HANDLE. Callers hold
    // ZAFSMutex.
    int slot = handle ? ZAFS_Int_Slot(handle) : -1;
    if (slot < 0 || ZAFSOpenHandles[slot].status == ZAFS_STATUS_FREE) {
        if (handle)
            Qin_Log(QIN_LOG_ERROR, "Invalid handle given to %s()!!", operation);
        Qin_SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return &ZAFSOpenHandles[slot];
}

int ZAFS_Int_TakeSlot(const char* caller)
{
    for (uint32_t i = 0; i < ZAFS_MAX_OPEN_HANDLES; ++i) {
        // Scans at most one full turn from the search pointer; with 4 slots, a pointer at 3 and
        // slot 3 busy, slot 0 is found and the pointer moves to 1.
        uint32_t slot = (sSearchPointer + i) % ZAFS_MAX_OPEN_HANDLES;
        if (ZAFSOpenHandles[slot].status == ZAFS_STATUS_FREE) {
            sSearchPointer = (slot + 1) % ZAFS_MAX_OPEN_HANDLES;
            return int(slot);
        }
    }
    Qin_Log(QIN_LOG_ERROR,
            "Reached number of simultaneously open files in ZAFS! Increase ZAFS_MAX_OPEN_HANDLES constant to use more.");
    Qin_Log(QIN_LOG_ERROR, "%s", caller);
    return -1;
}

bool ZAFS_ReleaseHandle(uint32_t slot)
{
    ZafsHandleRecord& record = ZAFSOpenHandles[slot];
    uint32_t status = record.status;
    if (status == ZAFS_STATUS_FREE)
        return true;
    // Relies on ZAFS_STATUS_HANDLE_DISK_FILE_REDIR being the highest known status. An unknown
    // state is logged, still released, and reported by returning false.
    bool known = status <= ZAFS_STATUS_HANDLE_DISK_FILE_REDIR;
    if (!known)
        Qin_Log(QIN_LOG_ERROR, "Unknown handle state on handle %u!!", slot + 1);
    // Closes the private overlapped pack handle of an async archive file and the host file of a
    // disk file; folder and synchronous archive records hold neither.
    if (record.asyncPack)
        Qin_Int_CloseHandle(record.asyncPack);
    if (record.file)
        Qin_Int_CloseHandle(record.file);
    record.path.clear();
    record.element = 0;
    record.file = nullptr;
    record.asyncPack = nullptr;
    record.position = 0;
    record.access = 0;
    record.status = ZAFS_STATUS_FREE;
    return known;
}

// --- The directory ----------------------------------------------------------

int64_t ZAFS_FindInVirtualFilesystem(const char* pathInArchive)
{
    // Leading slashes are skipped, so "/Data/A.bin", "Data/A.bin" and "data/a.bin" all find the
    // same index entry.
    while (*pathInArchive == '/')
        ++pathInArchive;
    // An empty path, or one made only of slashes, names the root at offset 0; -1 means not found.
    if (!*pathInArchive)
        return 0;
    auto found = gZafs.index.find(Lower(pathInArchive));
    return found == gZafs.index.end() ? -1 : int64_t(found->second);
}

zafs::Element ZAFS_Int_Element(uint32_t offset)
{
    return zafs::ReadElement(gZafs.directory.data(), offset);
}

std::string ZAFS_Int_ElementPath(uint32_t offset)
{
    // Names keep their archive case and the result has no leading slash, unlike the lower-case
    // index keys; the root alone is "/".
    if (offset == 0)
        return "/";
    std::string path;
    // A validated directory's parent chain ends at the root.
    for (uint32_t at = offset; at != 0;) {
        zafs::Element element = ZAFS_Int_Element(at);
        path = path.empty() ? std::string(element.name) : std::string(element.name) + "/" + path;
        at = element.parent;
    }
    return path;
}

bool ZAFS_ArchiveReadDecrypt(int packDescriptor, const zafs::Element& file, uint32_t interval, uint64_t start,
                             uint8_t* buffer, uint64_t length)
{
    // An interval of 0 means no block of the file is encrypted.
    if (interval == 0 || length == 0)
        return true;
    // The whole encrypted blocks inside the range, deciphered in place.
    uint64_t firstWhole = (start + zafs::kBlockSize - 1) / zafs::kBlockSize;
    // Blocks are counted in units of zafs::kBlockSize (B); only whole blocks inside the file size
    // count, so a partial last block is never deciphered. With start = B + 5, length = 10B and a
    // large file, firstWhole is 2 and endWhole is 11.
    uint64_t endWhole = std::min(start + length, file.size / zafs::kBlockSize * zafs::kBlockSize) / zafs::kBlockSize;
    // The first multiple of the interval at or after firstWhole; with interval 3 and firstWhole 2,
    // that is block 3.
    uint64_t firstEncrypted = (firstWhole + interval - 1) / interval * interval;
    // Deciphers every interval-th block from firstEncrypted on, stepping interval * B bytes. In
    // the example, (11 - 3 + 2) / 3 = 3 blocks (3, 6 and 9), starting 2B - 5 bytes into the
    // buffer.
    if (firstEncrypted < endWhole)
        ZAFS_DecryptBlocksInPlace(buffer + (firstEncrypted * zafs::kBlockSize - start),
                                  static_cast<unsigned long>(interval * zafs::kBlockSize),
                                  static_cast<unsigned long>((endWhole - firstEncrypted + interval - 1) / interval));
    // A block cut by the range edge cannot be deciphered from the partial bytes in the buffer. The
    // whole block is read again from the pack, deciphered into a local copy, and only the covered
    // part is copied out; blocks that zafs::IsBlockEncrypted reports as plain are left as read.
    auto decryptCut = [&](uint64_t block, uint64_t from, uint8_t* to, uint64_t count, const char* failure) {
        if (!zafs::IsBlockEncrypted(block, interval, file.size))
            return true;
        uint8_t bytes[zafs::kBlockSize];
        int error = 0;
        if (host::ReadDescriptorAt(packDescriptor, bytes, sizeof bytes, file.dataOffset + block * zafs::kBlockSize,
                                   &error) != long(sizeof bytes)) {
            Qin_Log(QIN_LOG_ERROR, "%s", failure);
            return false;
        }
        ZAFS_DecryptBlock(bytes, bytes);
        std::memcpy(to, bytes + from, size_t(count));
        return true;
    };
    uint64_t end = start + length;
    uint64_t headOffset = start % zafs::kBlockSize;
    // The head block is cut when start is not on a block boundary; in the example, block 1
    // supplies its last B - 5 bytes to the start of the buffer.
    if (headOffset) {
        uint64_t count = std::min<uint64_t>(zafs::kBlockSize - headOffset, length);
        if (!decryptCut(start / zafs::kBlockSize, headOffset, buffer, count,
                        "ZAFS_ArchiveRead() error in ZAFS_ArchiveReadDecrypt() (1)!"))
            return false;
        // The whole range fits inside the head block, so there is no separate tail to fix.
        if (count == length)
            return true;
    }
    // The tail block is cut when the range ends inside a block; in the example, the end is 11B +
    // 5, so block 11 supplies its first 5 bytes to the buffer's last 5.
    uint64_t tailCount = end % zafs::kBlockSize;
    if (tailCount)
        return decryptCut(end / zafs::kBlockSize, 0, buffer + (length - tailCount), tailCount,
                          "ZAFS_ArchiveRead() error in ZAFS_ArchiveReadDecrypt() (3)!");
    return true;
}

bool ZAFS_Int_DecodeDirectory(const uint8_t* encrypted, const zafs::PackHeader& header,
                              const std::vector<uint64_t>& packDataEnds, std::vector<uint8_t>* directory,
                              std::string* error)
{
    // Leaves the decryption schedule in place for the file blocks read later.
    ZAFS_StartDecryption();
    // Adapts ZAFS_Decrypt to the callback the format module expects.
    auto decrypt = [](const uint8_t* in, uint8_t* out, unsigned long blocks) { ZAFS_Decrypt(in, out, blocks); };
    return zafs::DecodeDirectory(encrypted, header.directorySize, header, packDataEnds, decrypt, directory, error);
}
