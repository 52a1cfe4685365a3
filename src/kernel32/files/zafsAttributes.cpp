// Attributes and times of the layer's objects. A host object tells its
// READONLY bit (the owner's write permission) and its access and
// modification times; what a Linux file cannot hold (HIDDEN, SYSTEM,
// ARCHIVE, the creation time), and everything about objects the layer may
// not change (archived, read-only disk objects), lives in the overlay
// database under the path inside the archive.
#include "kernel32/files/zafs.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/zafsdb.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/threads/threads.h"

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// The Unix epoch counted in FILETIME's 100-nanosecond units; adding it turns host seconds since
// the Unix epoch into a FILETIME value, and subtracting it turns one back.
constexpr uint64_t kUnixEpochAsFiletime = 116444736000000000ULL;
// What the overlay keeps for an object whose READONLY bit is its mode.
constexpr DWORD kOverlayOnlyAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

// Seconds become 100-nanosecond units (times 10000000) and the nanoseconds lose their last two
// digits. For example, seconds 1 and nanoseconds 250 give 10000000 + 2 + the epoch. A host time
// earlier than FILETIME's zero comes out negative and is clamped to 0.
uint64_t FiletimeOfHost(int64_t seconds, long nanoseconds)
{
    int64_t value = seconds * 10000000 + nanoseconds / 100 + int64_t(kUnixEpochAsFiletime);
    return value < 0 ? 0 : uint64_t(value);
}

// Relies on the archived statuses being numbered in one unbroken run from the archive folder to
// the asynchronous archive file; a status added between them counts as archived.
bool IsArchiveObject(uint32_t status)
{
    return status >= ZAFS_STATUS_HANDLE_ARCHIVE_FOLDER && status <= ZAFS_STATUS_HANDLE_ARCHIVE_FILE_ASYNC;
}

// Only the two redirected disk statuses are writable host objects; every other disk status is a
// read-only disk object.
bool IsWritableObject(uint32_t status)
{
    return status == ZAFS_STATUS_HANDLE_DISK_FOLDER_REDIR || status == ZAFS_STATUS_HANDLE_DISK_FILE_REDIR;
}

// The host object behind a disk object: its checked path (the redirected
// copy for statuses 6 and 7 when there is one).
bool HostPathOf(const ZafsFile& file, ZafsHostPath* path)
{
    // For a writable object the redirected copy is used only when it exists on the host (the stat
    // succeeds). Otherwise, including a writable object whose copy was never made, the read path
    // is used. Either path must pass CorrectCase.
    const char* absolute = file.path.c_str();
    host::ObjectStatus status;
    if (IsWritableObject(file.status) && ZAFS_Int_RedirectedPath(absolute, path) && path->CorrectCase() &&
        ZAFS_Int_StatHostObject(*path, &status) == host::FileError::None)
        return true;
    return ZAFS_Int_ReadPath(absolute, path) && path->CorrectCase();
}

// Attributes a host object cannot keep are said so in the log, as Windows
// would have kept them.
void LogUnkeptAttributes(const char* path, DWORD attributes)
{
    static const struct {
        DWORD bit;
        const char* name;
    } kUnkept[] = {
        {FILE_ATTRIBUTE_ARCHIVE, "ARCHIVE"},   {FILE_ATTRIBUTE_HIDDEN, "HIDDEN"},
        {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, "NOT_CONTENT_INDEXED"},
        {FILE_ATTRIBUTE_OFFLINE, "OFFLINE"},   {FILE_ATTRIBUTE_SYSTEM, "SYSTEM"},
        {FILE_ATTRIBUTE_TEMPORARY, "TEMPORARY"},
    };
    // NORMAL alone carries no other bit, so there is nothing to warn about; the table has no
    // READONLY or DIRECTORY entry because the mode and the object's type keep those.
    if (attributes == FILE_ATTRIBUTE_NORMAL)
        return;
    for (const auto& unkept : kUnkept)
        if (attributes & unkept.bit)
            Qin_Log(QIN_LOG_WARNING, "SetFileAttribute called to set %s attribute on file '%s' - can't do it.",
                    unkept.name, path);
}

bool HostStatusOf(const ZafsFile& file, host::ObjectStatus* status)
{
    // An open host file is stat'ed through its own handle; without one the object is found again
    // by path, which fails once it is gone from disk.
    if (file.hostFile)
        return file.hostFile->Stat(status) == host::FileError::None;
    ZafsHostPath path;
    return HostPathOf(file, &path) && ZAFS_Int_StatHostObject(path, status) == host::FileError::None;
}

// The path inside the archive of an object, when it lies in the archive's
// folder.
bool InArchivePath(const ZafsFile& file, std::string* inArchive)
{
    // An archived object's path is already the path inside the archive.
    if (IsArchiveObject(file.status)) {
        *inArchive = file.path;
        return true;
    }
    char buffer[kZafsPathSize];
    // The null device has no path, and a result of 0 or less means the path lies outside the
    // archive's folder, so such objects have no overlay record.
    if (file.nullDevice || ZAFS_PathToPathInArchive(file.path.c_str(), buffer) <= 0)
        return false;
    *inArchive = buffer;
    return true;
}

// Runs `change` on the overlay record of a path (made when missing) and
// writes the database through.
template <typename Change>
bool ChangeOverlay(const std::string& inArchive, Change change)
{
    // A record marked deleted is not revived by a change, so a deleted object refuses every
    // attribute and time change.
    if (ZAFSDB_ObjectIsDeleted(inArchive.c_str()))
        return false;
    // The 1 asks for the record to be made when missing; each record taken here is released once
    // the change has run.
    ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive.c_str(), 1);
    if (!record)
        return false;
    change(record);
    ZAFSDB_ReleaseObject(record);
    return true;
}

} // namespace

// --- Host objects ------------------------------------------------------------------

DWORD Qin_Int_AttributesOfStatus(const host::ObjectStatus& status)
{
    // READONLY comes from the owner's write bit alone. A folder reports DIRECTORY plus that bit. A
    // file with no bit reports NORMAL, which Windows only reports alone; for example, a writable
    // file gives NORMAL and a read-only folder gives DIRECTORY|READONLY.
    DWORD readOnly = status.ownerCanWrite ? 0 : FILE_ATTRIBUTE_READONLY;
    if (status.type == host::ObjectType::Folder)
        return FILE_ATTRIBUTE_DIRECTORY | readOnly;
    return readOnly ? readOnly : FILE_ATTRIBUTE_NORMAL;
}

ZafsTimes Qin_Int_TimesOfStatus(const host::ObjectStatus& status)
{
    ZafsTimes times;
    // The host has no creation time, so the status-change time stands in; an overlay creation time
    // overrides it where one exists.
    times.creation = FiletimeOfHost(status.changeSeconds, status.changeNanoseconds);
    times.lastAccess = FiletimeOfHost(status.accessSeconds, status.accessNanoseconds);
    times.lastWrite = FiletimeOfHost(status.modifySeconds, status.modifyNanoseconds);
    return times;
}

host::FileTime Qin_Int_HostTime(uint64_t filetime)
{
    // Before the Unix epoch the unsigned difference wraps, and the cast to int64_t turns it into a
    // negative count.
    int64_t since1970 = int64_t(filetime - kUnixEpochAsFiletime);
    host::FileTime time;
    time.seconds = since1970 / 10000000;
    time.nanoseconds = long(since1970 % 10000000) * 100;
    // C++ division truncates toward zero, so a negative count leaves negative nanoseconds; one
    // second is borrowed. For example, epoch − 5 gives seconds 0 and nanoseconds −500, which
    // become seconds −1 and nanoseconds 999999500.
    if (time.nanoseconds < 0) {
        time.nanoseconds += 1000000000;
        --time.seconds;
    }
    return time;
}

BOOL Qin_Int_GetFileInformationByHandle(const host::File& file, BY_HANDLE_FILE_INFORMATION* info)
{
    host::ObjectStatus status;
    host::FileError error = file.Stat(&status);
    if (error != host::FileError::None)
        return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_WARNING,
                        "GetFileInformationByHandle failed (3): %s", host::FileErrorName(error));
    ZafsTimes times = Qin_Int_TimesOfStatus(status);
    uint64_t size = status.type == host::ObjectType::Folder ? 0 : status.size;
    // The high half is the device ORed with the inode's high 32 bits, the low half is the inode's
    // low 32 bits. For example, device 2 and inode 0x100000005 give a high half of 3 and a low
    // half of 5.
    uint64_t index = ((status.device | (status.inode >> 32)) << 32) | (status.inode & 0xFFFFFFFF);
    *info = BY_HANDLE_FILE_INFORMATION{};
    info->dwFileAttributes = Qin_Int_AttributesOfStatus(status);
    info->ftCreationTime = ZAFS_Int_Filetime(times.creation);
    info->ftLastAccessTime = ZAFS_Int_Filetime(times.lastAccess);
    info->ftLastWriteTime = ZAFS_Int_Filetime(times.lastWrite);
    // Only the low 32 bits of the device number become the volume serial.
    info->dwVolumeSerialNumber = DWORD(status.device);
    info->nFileSizeHigh = DWORD(size >> 32);
    info->nFileSizeLow = DWORD(size);
    // Always reported as one link, whatever the host's link count.
    info->nNumberOfLinks = 1;
    info->nFileIndexHigh = DWORD(index >> 32);
    info->nFileIndexLow = DWORD(index);
    return TRUE_;
}

// Goes through the full information so that times read here convert exactly as they do for
// GetFileInformationByHandle.
BOOL Qin_Int_GetFileTime(const host::File& file, ZafsTimes* times)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!Qin_Int_GetFileInformationByHandle(file, &info))
        return FALSE_;
    times->creation = ZAFS_Int_FiletimeValue(info.ftCreationTime);
    times->lastAccess = ZAFS_Int_FiletimeValue(info.ftLastAccessTime);
    times->lastWrite = ZAFS_Int_FiletimeValue(info.ftLastWriteTime);
    return TRUE_;
}

BOOL Qin_Int_SetFileAttributesA(const ZafsHostPath& path, DWORD attributes)
{
    LogUnkeptAttributes(path.Text(), attributes);
    // READONLY is the only bit the mode can hold; every other bit is only logged by
    // LogUnkeptAttributes above.
    bool readOnly = attributes != FILE_ATTRIBUTE_NORMAL && (attributes & FILE_ATTRIBUTE_READONLY);
    // The change is made beneath the path's root, with the rest of the path relative to it.
    host::FileError error = host::SetReadOnlyBeneath(path.Root().c_str(), path.Rest(), readOnly);
    // A missing object is logged only at debug level and fails with ERROR_FILE_NOT_FOUND; other
    // host errors map to their Windows error.
    if (error == host::FileError::NotFound)
        return Qin_Fail(FALSE_, ERROR_FILE_NOT_FOUND, QIN_LOG_DEBUG, "SetFileAttributesA - '%s' does not exist",
                        path.Text());
    if (error != host::FileError::None)
        return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR, "chmod( '%s' ) returned %s!",
                        path.Text(), host::FileErrorName(error));
    return TRUE_;
}

BOOL Qin_Int_SetFileTime(const ZafsHostPath& path, const uint64_t* lastAccess, const uint64_t* lastWrite)
{
    // With neither time asked for the host is not touched; the creation time never reaches the
    // host, which has none.
    if (!lastAccess && !lastWrite)
        return TRUE_;
    host::FileTime access, write;
    if (lastAccess)
        access = Qin_Int_HostTime(*lastAccess);
    if (lastWrite)
        write = Qin_Int_HostTime(*lastWrite);
    // A time not given is passed as null, so the host leaves that time as it is.
    host::FileError error = host::SetTimesBeneath(path.Root().c_str(), path.Rest(), lastAccess ? &access : nullptr,
                                                  lastWrite ? &write : nullptr);
    if (error != host::FileError::None)
        return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR, "Setting the times of '%s' failed: %s",
                        path.Text(), host::FileErrorName(error));
    return TRUE_;
}

// The same as the path form above, but through an open host file, so no path has to be found
// again.
BOOL Qin_Int_SetFileTime(const host::File& file, const uint64_t* lastAccess, const uint64_t* lastWrite)
{
    if (!lastAccess && !lastWrite)
        return TRUE_;
    host::FileTime access, write;
    if (lastAccess)
        access = Qin_Int_HostTime(*lastAccess);
    if (lastWrite)
        write = Qin_Int_HostTime(*lastWrite);
    host::FileError error = file.SetTimes(lastAccess ? &access : nullptr, lastWrite ? &write : nullptr);
    if (error != host::FileError::None)
        return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR, "Setting a file's times failed: %s",
                        host::FileErrorName(error));
    return TRUE_;
}

// --- The overlay ----------------------------------------------------------------------

ZafsOverlay ZAFS_Int_ReadOverlay(const char* inArchive)
{
    ZafsOverlay overlay;
    // Looked up without the create flag ChangeOverlay passes; with no record the overlay stays
    // empty (not deleted, nothing held).
    ZAFSDB_Record* record = ZAFSDB_GetObject(inArchive, 0);
    if (!record)
        return overlay;
    overlay.deleted = ZAFSDB_IsDeleted(record);
    overlay.hasAttributes = ZAFSDB_GetAttributes(record, &overlay.attributes);
    FILETIME time;
    // The assignment inside the condition records whether the record holds the time as well as
    // reading it.
    if ((overlay.hasCreation = ZAFSDB_GetCreationTime(record, &time)))
        overlay.creation = ZAFS_Int_FiletimeValue(time);
    if ((overlay.hasModification = ZAFSDB_GetModificationTime(record, &time)))
        overlay.modification = ZAFS_Int_FiletimeValue(time);
    ZAFSDB_ReleaseObject(record);
    return overlay;
}

void ZAFS_Int_ApplyOverlay(const ZafsOverlay& overlay, bool writableHostObject, DWORD* attributes, ZafsTimes* times)
{
    // An overlay creation time always wins, since no host object keeps one.
    if (overlay.hasCreation)
        times->creation = overlay.creation;
    // For archived and read-only disk objects the overlay replaces the attributes whole and its
    // modification time replaces the last write time.
    if (!writableHostObject) {
        if (overlay.hasAttributes)
            *attributes = overlay.attributes;
        if (overlay.hasModification)
            times->lastWrite = overlay.modification;
        return;
    }
    if (!overlay.hasAttributes)
        return;
    // A writable host object keeps READONLY and DIRECTORY from its mode and type, and takes only
    // HIDDEN, SYSTEM and ARCHIVE from the overlay. For example, host NORMAL with overlay
    // HIDDEN|ARCHIVE gives HIDDEN|ARCHIVE; if both are empty the result is NORMAL.
    DWORD own = *attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY);
    DWORD combined = own | (overlay.attributes & kOverlayOnlyAttributes);
    *attributes = combined ? combined : FILE_ATTRIBUTE_NORMAL;
}

// --- Open objects -----------------------------------------------------------------------

bool ZAFS_Int_Describe(ZafsFile& file, ZafsDescription* out)
{
    // The mutex is recursive, so ZAFS_SetFileAttributes can call this while it already holds the
    // lock.
    Lock lock(ZAFSMutex);
    *out = ZafsDescription();
    // A freed status means the archive was unmounted after the handle was opened; the handle is
    // then invalid.
    if (file.status == ZAFS_STATUS_FREE)
        return Qin_Fail(false, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "The file's archive is no longer mounted");
    // The null device reports NORMAL with zero times, size and index, and never reads the overlay.
    if (file.nullDevice) {
        out->attributes = FILE_ATTRIBUTE_NORMAL;
        return true;
    }
    if (IsArchiveObject(file.status)) {
        zafs::Element element = ZAFS_Int_Element(file.element);
        out->attributes = element.attributes;
        // A folder element gets DIRECTORY in place of NORMAL, whatever the element's own attribute
        // bits say.
        if (element.type == zafs::kFolder)
            out->attributes = (out->attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_DIRECTORY;
        out->times = {element.creationTime, element.lastAccessTime, element.lastWriteTime};
        out->size = element.type == zafs::kFolder ? 0 : element.size;
        // The directory element's own offset: distinct for every archived
        // object, empty files and files of other packs included.
        out->index = file.element;
    } else if (file.hostFile) {
        BY_HANDLE_FILE_INFORMATION info;
        // An open host file is described through its handle, so its size and times are current
        // even while it is being written.
        if (!Qin_Int_GetFileInformationByHandle(*file.hostFile, &info))
            return false;
        out->attributes = info.dwFileAttributes;
        out->times = {ZAFS_Int_FiletimeValue(info.ftCreationTime), ZAFS_Int_FiletimeValue(info.ftLastAccessTime),
                      ZAFS_Int_FiletimeValue(info.ftLastWriteTime)};
        out->size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        out->index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    } else {
        host::ObjectStatus status;
        // Without an open host file the object is stat'ed by path; if it has gone from disk the
        // call fails with ERROR_FILE_NOT_FOUND.
        if (!HostStatusOf(file, &status))
            return Qin_Fail(false, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING, "'%s' is no longer on disk",
                            file.path.c_str());
        out->attributes = Qin_Int_AttributesOfStatus(status);
        out->times = Qin_Int_TimesOfStatus(status);
        out->size = status.type == host::ObjectType::Folder ? 0 : status.size;
        // The same folding of device and inode as GetFileInformationByHandle, so both routes give
        // the same index for the same object.
        out->index = ((status.device | (status.inode >> 32)) << 32) | (status.inode & 0xFFFFFFFF);
    }
    std::string inArchive;
    // An object outside the archive's folder has no overlay, so the host's values are returned as
    // they are.
    if (!InArchivePath(file, &inArchive))
        return true;
    if (!IsArchiveObject(file.status) && !IsWritableObject(file.status) &&
        (out->attributes & FILE_ATTRIBUTE_READONLY)) {
        // A loose file of the installed game is read-only only because the
        // install is: it is as writable as an archived one (the first write
        // copies it).
        out->attributes &= ~FILE_ATTRIBUTE_READONLY;
        // Clearing READONLY from a file that had only that bit leaves 0, which is reported as
        // NORMAL.
        if (out->attributes == 0)
            out->attributes = FILE_ATTRIBUTE_NORMAL;
    }
    // The overlay is applied last, so what it holds overrides both archived and host values.
    ZAFS_Int_ApplyOverlay(ZAFS_Int_ReadOverlay(inArchive.c_str()), IsWritableObject(file.status), &out->attributes,
                          &out->times);
    return true;
}

DWORD ZAFS_GetFileAttributes(ZafsFile& file)
{
    ZafsDescription description;
    // 0 on failure; the last error is left as ZAFS_Int_Describe set it.
    return ZAFS_Int_Describe(file, &description) ? description.attributes : 0;
}

DWORD ZAFS_GetFileAttributes(HANDLE handle)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_GetFileAttributes");
    return file ? ZAFS_GetFileAttributes(*file) : 0;
}

BOOL ZAFS_GetDateTime(ZafsFile& file, ZafsTimes* times)
{
    ZafsDescription description;
    if (!ZAFS_Int_Describe(file, &description))
        return FALSE_;
    *times = description.times;
    return TRUE_;
}

BOOL ZAFS_GetDateTime(HANDLE handle, FILETIME* creation, FILETIME* lastWrite, FILETIME* lastAccess)
{
    // A handle the table does not know fails here, before any output is written.
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_GetDateTime");
    ZafsTimes times;
    if (!file || !ZAFS_GetDateTime(*file, &times))
        return FALSE_;
    // Each output is optional, and the order is creation, last write, last access, unlike
    // ZafsTimes.
    if (creation)
        *creation = ZAFS_Int_Filetime(times.creation);
    if (lastWrite)
        *lastWrite = ZAFS_Int_Filetime(times.lastWrite);
    if (lastAccess)
        *lastAccess = ZAFS_Int_Filetime(times.lastAccess);
    return TRUE_;
}

BOOL ZAFS_SetFileAttributes(ZafsFile& file, DWORD attributes)
{
    Lock lock(ZAFSMutex);
    ZafsDescription description;
    if (!ZAFS_Int_Describe(file, &description))
        return FALSE_;
    if (file.nullDevice)
        return TRUE_;
    // NORMAL is treated as no bits, so it compares equal to an empty set of attributes.
    DWORD current = description.attributes == FILE_ATTRIBUTE_NORMAL ? 0 : description.attributes;
    // Only the settable bits come from the caller; the rest, DIRECTORY included, stay as they are.
    // For example, with READONLY, HIDDEN, SYSTEM and ARCHIVE settable, current DIRECTORY|READONLY
    // and attributes HIDDEN give DIRECTORY|HIDDEN.
    DWORD wanted = (attributes & kSettableFileAttributes) | (current & ~kSettableFileAttributes);
    // Nothing changes, so neither the host nor the overlay is written.
    if (wanted == current)
        return TRUE_;
    std::string inArchive;
    bool insideArchive = InArchivePath(file, &inArchive);
    // This branch covers everything but the writable host objects and plain disk folders outside
    // the archive's folder. These objects cannot change on the host, so the overlay must hold
    // them; when it cannot, the call fails with ERROR_ACCESS_DENIED.
    if (!IsWritableObject(file.status) && !(file.status == ZAFS_STATUS_HANDLE_DISK_FOLDER && !insideArchive)) {
        // Archived and read-only objects: the overlay holds all of them.
        if (!insideArchive || !ChangeOverlay(inArchive, [&](ZAFSDB_Record* r) { ZAFSDB_AddAttributes(r, wanted); }))
            return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                            "ZAFS_SetFileAttributes() - '%s' is deleted or outside the archive", file.path.c_str());
        return TRUE_;
    }
    // A host object of the writable trees outside the archive's folder
    // keeps only READONLY, its mode.
    if (!insideArchive && !file.hostFile) {
        ZafsHostPath path;
        if (!HostPathOf(file, &path))
            return Qin_Fail(FALSE_, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING, "'%s' is no longer on disk",
                            file.path.c_str());
        // An empty set becomes NORMAL, which clears READONLY on the host.
        return Qin_Int_SetFileAttributesA(path, wanted ? wanted : FILE_ATTRIBUTE_NORMAL);
    }
    // READONLY is the mode...
    if ((wanted ^ current) & FILE_ATTRIBUTE_READONLY) {
        bool readOnly = (wanted & FILE_ATTRIBUTE_READONLY) != 0;
        host::FileError error = host::FileError::None;
        if (file.hostFile) {
            error = file.hostFile->SetReadOnly(readOnly);
        } else {
            ZafsHostPath path;
            if (!HostPathOf(file, &path))
                return Qin_Fail(FALSE_, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING, "'%s' is no longer on disk",
                                file.path.c_str());
            error = host::SetReadOnlyBeneath(path.Root().c_str(), path.Rest(), readOnly);
        }
        if (error != host::FileError::None)
            return Qin_Fail(FALSE_, FileObjects_WindowsError(error), QIN_LOG_ERROR, "chmod( '%s' ) returned %s!",
                            file.path.c_str(), host::FileErrorName(error));
    }
    // ...and the overlay keeps the rest where there is one.
    DWORD kept = wanted & kOverlayOnlyAttributes;
    // When HIDDEN, SYSTEM and ARCHIVE are unchanged the overlay is left alone.
    if (((wanted ^ current) & kOverlayOnlyAttributes) == 0)
        return TRUE_;
    if (!insideArchive) {
        // Outside the archive's folder nothing can keep these bits, so they are only logged.
        LogUnkeptAttributes(file.path.c_str(), kept);
        return TRUE_;
    }
    ChangeOverlay(inArchive, [&](ZAFSDB_Record* r) {
        // An empty set removes the record's attributes rather than storing 0, so the host's bits
        // show through again.
        if (kept)
            ZAFSDB_AddAttributes(r, kept);
        else
            ZAFSDB_RemoveAttributes(r);
    });
    return TRUE_;
}

BOOL ZAFS_SetFileAttributes(HANDLE handle, DWORD attributes)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_SetFileAttributes");
    return file ? ZAFS_SetFileAttributes(*file, attributes) : FALSE_;
}

BOOL ZAFS_SetDateTime(ZafsFile& file, const uint64_t* creation, const uint64_t* lastWrite, const uint64_t* lastAccess)
{
    Lock lock(ZAFSMutex);
    if (file.status == ZAFS_STATUS_FREE)
        return Qin_Fail(FALSE_, ERROR_INVALID_HANDLE, QIN_LOG_WARNING, "The file's archive is no longer mounted");
    if (file.nullDevice)
        return TRUE_;
    std::string inArchive;
    bool insideArchive = InArchivePath(file, &inArchive);
    // The same split as for attributes: writable objects and plain disk folders outside the
    // archive's folder take their times on the host.
    bool hostTimes = IsWritableObject(file.status) || (file.status == ZAFS_STATUS_HANDLE_DISK_FOLDER && !insideArchive);
    if (!hostTimes) {
        if (!insideArchive)
            return Qin_Fail(FALSE_, ERROR_ACCESS_DENIED, QIN_LOG_ERROR,
                            "Handle to read-only object pointing outside of archive! ( %s )", file.path.c_str());
        // The overlay keeps the creation and last-write times; the last
        // access time of an object nobody may change is not kept.
        bool kept = !(creation || lastWrite) || ChangeOverlay(inArchive, [&](ZAFSDB_Record* r) {
                        if (creation)
                            ZAFSDB_AddCreationTime(r, ZAFS_Int_Filetime(*creation));
                        if (lastWrite)
                            ZAFSDB_AddModificationTime(r, ZAFS_Int_Filetime(*lastWrite));
                    });
        // The overlay refuses a deleted object, and the call then fails with ERROR_FILE_NOT_FOUND.
        return kept ? TRUE_ : Qin_Fail(FALSE_, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING,
                                       "ZAFS_SetDateTime() - '%s' is deleted", inArchive.c_str());
    }
    BOOL set = TRUE_;
    if (file.hostFile) {
        // Only the last access and last write times go to the host; the creation time is handled
        // after.
        set = Qin_Int_SetFileTime(*file.hostFile, lastAccess, lastWrite);
    } else {
        ZafsHostPath path;
        if (!HostPathOf(file, &path))
            return Qin_Fail(FALSE_, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING, "'%s' is no longer on disk",
                            file.path.c_str());
        set = Qin_Int_SetFileTime(path, lastAccess, lastWrite);
    }
    if (!set)
        return FALSE_;
    // A Linux file has no creation time: the overlay keeps it.
    if (creation && insideArchive)
        ChangeOverlay(inArchive, [&](ZAFSDB_Record* r) { ZAFSDB_AddCreationTime(r, ZAFS_Int_Filetime(*creation)); });
    return TRUE_;
}

BOOL ZAFS_SetDateTime(HANDLE handle, const FILETIME* creation, const FILETIME* lastWrite, const FILETIME* lastAccess)
{
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "ZAFS_SetDateTime");
    if (!file)
        return FALSE_;
    // Times not given pass null below, so they are left as they are; the 0 placeholders are never
    // used.
    uint64_t c = creation ? ZAFS_Int_FiletimeValue(*creation) : 0;
    uint64_t w = lastWrite ? ZAFS_Int_FiletimeValue(*lastWrite) : 0;
    uint64_t a = lastAccess ? ZAFS_Int_FiletimeValue(*lastAccess) : 0;
    return ZAFS_SetDateTime(*file, creation ? &c : nullptr, lastWrite ? &w : nullptr, lastAccess ? &a : nullptr);
}
