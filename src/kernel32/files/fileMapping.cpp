// File mappings. A mapping holds the game's file (or a temporary file in
// the temporary folder for a page-file mapping) and its host file; views
// are regions of the memory manager that map that host file. Writable
// views of a file the game may write (a redirected copy, a file of the data
// folder, a temporary file) are shared with the file, so FlushViewOfFile
// reaches it; views of the read-only install are private copies.
#include "kernel32/files/fileMapping.h"

#include "common/fail.h"
#include "common/handles.h"
#include "common/logging.h"
#include "common/commonWindowsFunctions.h"
#include "common/winerror.h"
#include "common/winfile.h"
#include "kernel32/files/fileNames.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/files/temporaryFiles.h"
#include "kernel32/files/zafs.h"
#include "kernel32/files/zafsInternal.h"
#include "kernel32/files/zafsPaths.h"
#include "kernel32/files/copyMoveDelete.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/memory/winmemory.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// Image sections are refused by CreateMapping; only data mappings are made.
constexpr DWORD SEC_IMAGE = 0x1000000;
constexpr DWORD kSectionFlagsMask = 0x1D800000; // SEC_FILE, SEC_IMAGE, SEC_RESERVE, SEC_COMMIT, SEC_NOCACHE
constexpr DWORD FILE_MAP_EXECUTE = 0x20;
constexpr DWORD ERROR_FILE_INVALID = 1006;
constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
// View offsets must be multiples of this value; an offset of 0x20000 is accepted, while 0x18000
// fails with ERROR_MAPPED_ALIGNMENT.
constexpr DWORD kViewGranularity = 0x10000;

// A kernel object reached through a handle; views never hold the object directly, only its handle
// value through sViewReferences.
class FileMapping final : public KernelObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleFileMapping;
    FileMapping() : KernelObject(HandleFileMapping) {}
    ~FileMapping() override
    {
        // The mapping's own hold on the file and host file is dropped before the delete, so
        // nothing of its own keeps the temporary file open when it is removed.
        file = {};
        hostFile.reset();
        if (temporaryName.empty())
            return;
        // The clean-up runs inside whatever call dropped the last
        // reference; that call's last error stays as it was.
        DWORD error = Qin_GetLastError();
        if (!Qin_DeleteFileW(temporaryName.c_str()))
            Qin_Log(QIN_LOG_ERROR, "File mapping: its temporary file could not be removed (%u)", Qin_GetLastError());
        Qin_SetLastError(error);
    }

    ObjectRef<ZafsFile> file;
    std::shared_ptr<const host::File> hostFile; // what the views map
    // The low byte of the caller's protection, always one that IsReadableProtection accepts.
    DWORD pageProtection = 0;
    // The caller's protection above the low byte, with SEC_COMMIT added when none of the
    // kSectionFlagsMask bits were given.
    DWORD sectionFlags = 0;
    // Bytes of the mapping: the caller's size, or the file's size when the caller passed 0 for
    // both halves.
    uint64_t size = 0;
    // Whether writes through a view reach the file; else views are private.
    bool shared = false;
    std::u16string temporaryName; // page-file mappings

protected:
    // Closing the file and removing the temporary call back into the table.
    bool DeleteAfterUnlock() const override { return true; }
};

// The write-copy protections are not writable here, so a PAGE_WRITECOPY mapping never grows its
// file and its views are never shared.
bool IsWritableProtection(DWORD page)
{
    return page == PAGE_READWRITE || page == PAGE_EXECUTE_READWRITE;
}

bool IsReadableProtection(DWORD page)
{
    return page == PAGE_READONLY || page == PAGE_READWRITE || page == PAGE_WRITECOPY || page == PAGE_EXECUTE_READ ||
           page == PAGE_EXECUTE_READWRITE || page == PAGE_EXECUTE_WRITECOPY;
}

bool IsExecutableProtection(DWORD page)
{
    return page == PAGE_EXECUTE_READ || page == PAGE_EXECUTE_READWRITE || page == PAGE_EXECUTE_WRITECOPY;
}

// Views hold their mapping by handle value, and that value may be closed
// while they live: the references they hold are kept here by value.
std::mutex sViewReferencesGuard;
// Each entry holds one kernel reference per live view of that handle value; the count says how
// many to release.
std::map<HANDLE, std::pair<FileMapping*, unsigned>> sViewReferences;

// The view table is searched first so a view still resolves after its handle was closed; otherwise
// the live handle is looked up and held until the function returns.
bool DescribeMapping(HANDLE handle, FileMappingDescription* description)
{
    FileMapping* mapping = nullptr;
    {
        std::lock_guard<std::mutex> guard(sViewReferencesGuard);
        auto found = sViewReferences.find(handle);
        if (found != sViewReferences.end())
            mapping = found->second.first;
    }
    ObjectRef<FileMapping> held;
    if (!mapping) {
        held = Handle_Get<FileMapping>(handle);
        mapping = held.get();
    }
    if (!mapping)
        return false;
    // hostFile is set by both backing functions before they report success, and a mapping that
    // fails to back is deleted before it gets a handle, so any mapping found here has one.
    description->HostFile = mapping->hostFile->MappableDescriptor();
    // Writes of a view that cannot reach the file stay private copies.
    description->PageProtection = mapping->shared || !IsWritableProtection(mapping->pageProtection)
                                      ? mapping->pageProtection
                                      : (mapping->pageProtection == PAGE_READWRITE ? PAGE_WRITECOPY
                                                                                   : PAGE_EXECUTE_WRITECOPY);
    description->SectionFlags = mapping->sectionFlags;
    return true;
}

// The handle table lock is taken before the view mutex, and both are held together, so a handle
// cannot close between the lookup and the added reference; an unknown handle adds nothing.
void AddViewReference(HANDLE handle)
{
    HandleTableLock lock;
    std::lock_guard<std::mutex> guard(sViewReferencesGuard);
    auto found = sViewReferences.find(handle);
    if (found != sViewReferences.end()) {
        Handle_AddReference(lock, found->second.first);
        ++found->second.second;
        return;
    }
    FileMapping* mapping = Handle_Lookup<FileMapping>(lock, handle);
    if (!mapping)
        return;
    Handle_AddReference(lock, mapping);
    sViewReferences[handle] = {mapping, 1};
}

// Only the view mutex is taken, and released before Handle_Release, because the last release may
// destroy the mapping, whose destructor closes files and deletes the temporary through the handle
// table.
void DropViewReference(HANDLE handle)
{
    FileMapping* mapping = nullptr;
    {
        std::lock_guard<std::mutex> guard(sViewReferencesGuard);
        auto found = sViewReferences.find(handle);
        if (found == sViewReferences.end())
            return;
        mapping = found->second.first;
        if (--found->second.second == 0)
            sViewReferences.erase(found);
    }
    Handle_Release(mapping);
}

// The callbacks the memory manager uses to describe a mapping by handle and to hold and release it
// for each view.
const FileMappingAccess kMappingAccess{DescribeMapping, AddViewReference, DropViewReference};

void InstallOnce()
{
    static std::once_flag once;
    // Registration happens on the first CreateMapping call, before any view can exist, and only
    // once however many threads race to it.
    std::call_once(once, [] { VirtualMemory_SetFileMappingAccess(&kMappingAccess); });
}

// A file of the game's: mappable when it lives on disk. Its views are
// shared when the layer writes it in place.
bool BackWithGameFile(FileMapping& mapping, HANDLE handle)
{
    // The function name is passed for the lookup's own log messages.
    ObjectRef<ZafsFile> file = ZAFS_Int_LookUp(handle, "CreateFileMapping");
    if (!file)
        return false;
    // ZAFSMutex stays held from here to the end, so the file's status, host file and size are read
    // and changed under one lock.
    std::lock_guard<std::recursive_mutex> lock(ZAFSMutex);
    // An object that lives only in the archive has no host file to map, so it fails with
    // ERROR_ACCESS_DENIED instead of ERROR_INVALID_HANDLE.
    if (file->IsArchivedFile())
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR,
                        "Tried to create file mapping for a file, existing only in ZAFS archive!");
    if (!file->IsDiskFile() || file->nullDevice || !file->hostFile)
        return Qin_Fail(false, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                        "CreateFileMapping() fail - invalid file handle passed");
    bool wantsWrite = IsWritableProtection(mapping.pageProtection);
    // A writable protection needs the handle to have been opened with write-data access; a
    // read-only handle still allows PAGE_READONLY or PAGE_WRITECOPY.
    if (wantsWrite && !(file->access & kFileWriteDataAccess))
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                        "CreateFileMapping: '%s' is not open for writing", file->path.c_str());
    ZafsHostPath place;
    bool redirected = false;
    std::string absolute = ZAFS_Int_AbsolutePathOf(*file);
    // The file counts as writable in place when it is already a redirected copy, or when the layer
    // finds a writable place for its absolute path that is not a redirection.
    bool writableInPlace = file->status == ZAFS_STATUS_HANDLE_DISK_FILE_REDIR ||
                           (ZAFS_Int_WritablePlace(absolute.c_str(), &place, &redirected) && !redirected);
    host::ObjectStatus status;
    if (file->hostFile->Stat(&status) != host::FileError::None)
        return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_ERROR, "CreateFileMapping: '%s' cannot be asked its size",
                        file->path.c_str());
    // A requested size of 0 takes the file's size: a 5000-byte file gives a 5000-byte mapping, and
    // an empty file fails with ERROR_FILE_INVALID.
    if (mapping.size == 0)
        mapping.size = status.size;
    if (mapping.size == 0)
        return Qin_Fail(false, ERROR_FILE_INVALID, QIN_LOG_WARNING, "CreateFileMapping: '%s' is empty",
                        file->path.c_str());
    // A larger request grows the file only for a writable protection on a file writable in place;
    // asking 8192 bytes of a 5000-byte file truncates it up to 8192, while a read-only mapping of
    // it fails.
    if (mapping.size > status.size) {
        // Windows grows a file to the mapping's size when it may write it.
        if (!wantsWrite || !writableInPlace || file->hostFile->Truncate(mapping.size) != host::FileError::None)
            return Qin_Fail(false, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                            "CreateFileMapping: '%s' is smaller than the mapping and cannot grow", file->path.c_str());
    }
    if (wantsWrite && !writableInPlace)
        Qin_Log(QIN_LOG_WARNING, "CreateFileMapping: '%s' belongs to the install; writes through views stay private",
                file->path.c_str());
    // Views are shared only when they may write and the writes can reach the file in place;
    // DescribeMapping turns every other writable mapping into copy-on-write.
    mapping.shared = wantsWrite && writableInPlace;
    mapping.hostFile = file->hostFile;
    mapping.file = std::move(file);
    return true;
}

// A page-file mapping: an empty file of its size in the temporary folder,
// removed with the mapping.
bool BackWithTemporaryFile(FileMapping& mapping)
{
    // A page-file mapping has no file to take a size from, so a size of 0 is refused.
    if (mapping.size == 0)
        return Qin_Fail(false, ERROR_FILE_INVALID, QIN_LOG_WARNING, "CreateFileMapping: a page-file mapping of size 0");
    std::u16string folder = FileNames_WideOf(GetSystemTempFolder());
    WCHAR name[MAX_PATH];
    static const WCHAR kPrefix[] = {'q', 'i', 'n', 0};
    if (folder.empty() || !Qin_GetTempFileNameW(folder.c_str(), kPrefix, 0, name))
        return Qin_Fail(false, Qin_GetLastError(), QIN_LOG_ERROR,
                        "CreateFileMapping: no temporary file for a page-file mapping");
    // The name is stored before anything else can fail, so deleting the mapping on a later failure
    // removes the temporary file through the destructor.
    mapping.temporaryName = name;
    // OPEN_EXISTING relies on Qin_GetTempFileNameW with a unique value of 0 having created the
    // file; share mode 0 keeps other opens out while it is sized.
    HANDLE handle = Qin_CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return Qin_Fail(false, Qin_GetLastError(), QIN_LOG_ERROR, "CreateFileMapping: the temporary file cannot be opened");
    ObjectRef<ZafsFile> file = Handle_Get<ZafsFile>(handle);
    // The 64-bit size is passed as low and high DWORDs; ZAFS_SetSize is reached only when the
    // handle resolved to a layer file.
    bool sized = file && ZAFS_SetSize(handle, DWORD(mapping.size), DWORD(mapping.size >> 32));
    // The error is read before Qin_CloseHandle, which could otherwise replace it.
    DWORD error = Qin_GetLastError();
    Qin_CloseHandle(handle);
    std::lock_guard<std::recursive_mutex> lock(ZAFSMutex);
    if (!sized || !file->hostFile)
        return Qin_Fail(false, error ? error : ERROR_DISK_FULL, QIN_LOG_ERROR,
                        "CreateFileMapping: the temporary file cannot take %llu bytes",
                        static_cast<unsigned long long>(mapping.size));
    mapping.hostFile = file->hostFile;
    mapping.file = std::move(file);
    // Views of a page-file mapping always write through to its temporary file.
    mapping.shared = true;
    return true;
}

HANDLE CreateMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection, DWORD sizeHigh, DWORD sizeLow,
                     const char* name)
{
    // The memory manager must have the callbacks before any view of this mapping can be made.
    InstallOnce();
    // Any security attributes, even an empty record, are refused.
    if (security)
        return Qin_Fail<HANDLE>(nullptr, ERROR_NOT_SUPPORTED, QIN_LOG_WARNING,
                                "CreateFileMapping: security attributes are not supported");
    if (protection & SEC_IMAGE)
        return Qin_Fail<HANDLE>(nullptr, ERROR_NOT_SUPPORTED, QIN_LOG_WARNING,
                                "CreateFileMapping: SEC_IMAGE mappings are not supported");
    // For PAGE_READWRITE | SEC_COMMIT the page part is PAGE_READWRITE and the section flags are
    // SEC_COMMIT; PAGE_NOACCESS and PAGE_EXECUTE fail here.
    DWORD page = protection & 0xFF;
    if (!IsReadableProtection(page))
        return Qin_Fail<HANDLE>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "CreateFileMapping: protection 0x%x is no mapping protection", protection);
    // An existing mapping of that name is returned as it is, with ERROR_ALREADY_EXISTS; its
    // protection and size are not compared with this request, and no new mapping is backed.
    if (name && *name) {
        HANDLE existing = nullptr;
        if (Synchronisation_ObjectExistsForName(name, &existing)) {
            if (!existing)
                return Qin_Fail<HANDLE>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                                        "CreateFileMapping: '%s' names another kind of object", name);
            Qin_SetLastError(ERROR_ALREADY_EXISTS);
            return existing;
        }
    }
    // The mapping is owned by this function until Handle_Create; on a failed backing it is deleted
    // directly, with the backing's error saved around the destructor's work.
    auto* mapping = new FileMapping;
    mapping->pageProtection = page;
    mapping->sectionFlags = protection & ~0xFFu;
    if (!(mapping->sectionFlags & kSectionFlagsMask))
        mapping->sectionFlags |= SEC_COMMIT;
    // A size of sizeHigh 1 and sizeLow 0x10 gives 0x100000010 bytes.
    mapping->size = (uint64_t(sizeHigh) << 32) | sizeLow;
    // INVALID_HANDLE_VALUE as the file selects a page-file mapping backed by a temporary file.
    bool backed = file == INVALID_HANDLE_VALUE ? BackWithTemporaryFile(*mapping) : BackWithGameFile(*mapping, file);
    if (!backed) {
        DWORD error = Qin_GetLastError();
        delete mapping;
        Qin_SetLastError(error);
        return nullptr;
    }
    HANDLE handle = Handle_Create(mapping);
    // If naming fails the new mapping is closed and the whole call repeats; the repeat finds the
    // name taken and returns that object instead.
    if (name && *name && !Synchronisation_SetNameForObject(name, handle)) {
        // Another thread took the name meanwhile.
        Qin_CloseHandle(handle);
        return CreateMapping(file, security, protection, sizeHigh, sizeLow, name);
    }
    // Clearing the error lets callers tell a new mapping from one returned with
    // ERROR_ALREADY_EXISTS.
    Qin_SetLastError(ERROR_SUCCESS);
    return handle;
}

// The view access the protection allows, as the memory manager takes it;
// 0 when refused.
DWORD ViewAccess(DWORD access, DWORD page)
{
    if ((access & FILE_MAP_EXECUTE) && !IsExecutableProtection(page))
        return 0;
    if (access & FILE_MAP_WRITE)
        return IsWritableProtection(page) ? FILE_MAP_WRITE : 0;
    if (access & FILE_MAP_COPY)
        return page != PAGE_NOACCESS && page != PAGE_EXECUTE ? FILE_MAP_COPY : 0;
    if (access & FILE_MAP_READ)
        return IsReadableProtection(page) ? FILE_MAP_READ : 0;
    return 0;
}

} // namespace

HANDLE WINAPI Qin_CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection, DWORD sizeHigh,
                                     DWORD sizeLow, LPCSTR name)
{
    return CreateMapping(file, security, protection, sizeHigh, sizeLow, name);
}

HANDLE WINAPI Qin_CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection, DWORD sizeHigh,
                                     DWORD sizeLow, LPCWSTR name)
{
    // A null name stays null rather than becoming an empty string.
    if (!name)
        return CreateMapping(file, security, protection, sizeHigh, sizeLow, nullptr);
    // Object names are stored as UTF-8, as the named-object functions do.
    std::string narrow = CodePage_WideToUtf8(name);
    return CreateMapping(file, security, protection, sizeHigh, sizeLow, narrow.c_str());
}

LPVOID WINAPI Qin_MapViewOfFileEx(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T count,
                                  LPVOID base)
{
    // The reference keeps the mapping alive until the view is reserved, even if another thread
    // closes the handle meanwhile.
    ObjectRef<FileMapping> mapping = Handle_Get<FileMapping>(handle);
    if (!mapping)
        return Qin_Fail<LPVOID>(nullptr, ERROR_INVALID_HANDLE, QIN_LOG_WARNING,
                                "MapViewOfFile: %p is no file mapping", static_cast<void*>(handle));
    DWORD viewAccess = ViewAccess(access, mapping->pageProtection);
    if (!viewAccess)
        return Qin_Fail<LPVOID>(nullptr, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                                "MapViewOfFile: access 0x%x is not allowed by protection 0x%x", access,
                                mapping->pageProtection);
    if (offsetHigh)
        return Qin_Fail<LPVOID>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                "MapViewOfFile: offsets beyond 4 GB (high half 0x%x) are not supported", offsetHigh);
    if (offsetLow % kViewGranularity)
        return Qin_Fail<LPVOID>(nullptr, ERROR_MAPPED_ALIGNMENT, QIN_LOG_WARNING,
                                "MapViewOfFile: offset 0x%x is not a multiple of 64 KB", offsetLow);
    // The sum is taken in 64 bits so a large count cannot wrap; with a 0x30000-byte mapping,
    // offset 0x20000 allows a count up to 0x10000, and an offset of 0x30000 fails.
    if (offsetLow >= mapping->size || (count && offsetLow + uint64_t(count) > mapping->size))
        return Qin_Fail<LPVOID>(nullptr, ERROR_ACCESS_DENIED, QIN_LOG_WARNING,
                                "MapViewOfFile: %lu bytes at 0x%x lie beyond the mapping's %llu",
                                static_cast<unsigned long>(count), offsetLow,
                                static_cast<unsigned long long>(mapping->size));
    // A count of 0 maps to the end: offset 0x20000 of a 0x30000-byte mapping gives 0x10000 bytes.
    if (!count)
        count = SIZE_T(mapping->size - offsetLow);
    // The handle value is passed on, so the memory manager describes and holds the mapping through
    // the callbacks; 0xFFFFFFFF is its failure value, anything else the view's address.
    DWORD view = ReserveRegionForViewOfFile(base, count, viewAccess, handle, offsetLow, 0);
    if (view == 0xFFFFFFFF)
        return Qin_Fail<LPVOID>(nullptr, Qin_GetLastError(), QIN_LOG_WARNING,
                                "MapViewOfFile: no room for %lu bytes (%u)", static_cast<unsigned long>(count),
                                Qin_GetLastError());
    return reinterpret_cast<LPVOID>(static_cast<uintptr_t>(view));
}

LPVOID WINAPI Qin_MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T count)
{
    return Qin_MapViewOfFileEx(mapping, access, offsetHigh, offsetLow, count, nullptr);
}

BOOL WINAPI Qin_UnmapViewOfFile(LPCVOID address)
{
    if (!DeleteRegionWithViewOfFile(address))
        return Qin_Fail(FALSE_, ERROR_INVALID_ADDRESS, QIN_LOG_WARNING, "UnmapViewOfFile: no view holds %p", address);
    return TRUE_;
}

// Each flush outcome becomes a result: a missing view gives ERROR_INVALID_ADDRESS, a private copy
// ERROR_NOT_SUPPORTED, and a failed host write falls through to ERROR_WRITE_FAULT.
BOOL WINAPI Qin_FlushViewOfFile(LPCVOID address, SIZE_T count)
{
    switch (VirtualMemory_FlushView(address, count)) {
    case ViewFlush::Done: return TRUE_;
    case ViewFlush::ViewMissing:
        return Qin_Fail(FALSE_, ERROR_INVALID_ADDRESS, QIN_LOG_WARNING, "FlushViewOfFile: no view holds %p", address);
    case ViewFlush::Private:
        return Qin_Fail(FALSE_, ERROR_NOT_SUPPORTED, QIN_LOG_WARNING,
                        "FlushViewOfFile: the view at %p is a private copy; its writes never reach the file", address);
    case ViewFlush::Failed: break;
    }
    return Qin_Fail(FALSE_, ERROR_WRITE_FAULT, QIN_LOG_ERROR, "FlushViewOfFile: the host could not write %p", address);
}
