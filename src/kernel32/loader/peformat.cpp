#include "kernel32/loader/peformat.h"

#include "common/winteb.h"

#include "common/logging.h"
#include "host/app.h"
#include "host/process.h"
#include "kernel32/files/zafs.h"
#include "kernel32/loader/dll.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>

HMODULE gMainExecutableHandle = nullptr;
void* gResourceSection = nullptr;
std::vector<HMODULE> gStaticModulesInitializationOrder;
bool gStaticModulesLoadedAndInitialized = false;
const PETlsDirectory** gTlsDirs = nullptr;
DWORD gTlsModuleCount = 0;
DWORD gTlsTotalSize = 0;

namespace {

constexpr DWORD kGenericReadAccess = 0x120089;
constexpr DWORD kExecutableAlignment = 0x10000;
constexpr DWORD kPageSize = 0x1000;
// Images importing each other in a ring would otherwise recurse until the
// stack ends.
constexpr int kMaxNestedLoads = 32;
// What one thread's TLS blocks may take, all images together.
constexpr std::uint64_t kLargestStaticTls = 0x7FFFFFFF;

using DllEntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
using TlsCallback = void(WINAPI*)(LPVOID, DWORD, LPVOID);

thread_local int tNestedLoads = 0;
// The file name of the image whose imports are being bound, for the report
// of an imported DLL that does not load.
thread_local const char* tImageBeingBound = nullptr;

// What the loader keeps of every mapped image once the file's bytes are
// gone: for import binding, TLS, entry points and the checked reads of the
// image's own structures.
struct LoadedImage {
    PEHeaders headers;
    // The executable's page protections once its sections are protected;
    // empty while the whole region is readable and writable.
    std::vector<DWORD> pages;
    bool hasTls = false;
    PETlsDirectory tls{};
    // The template as the image held it once relocated: threads copy it
    // from here, never from pages the section flags may have closed.
    std::shared_ptr<const std::vector<BYTE>> tlsTemplate;
};

std::mutex sImagesGuard;
std::map<DWORD, std::shared_ptr<const LoadedImage>> sImages;
// The start-up images with TLS, kept for gTlsDirs and the threads' templates.
std::vector<std::shared_ptr<const LoadedImage>> sStaticTlsImages;

DWORD AddressOf(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

void* PointerTo(DWORD address)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

std::shared_ptr<const LoadedImage> FindImage(DWORD base)
{
    std::lock_guard<std::mutex> lock(sImagesGuard);
    auto found = sImages.find(base);
    return found == sImages.end() ? nullptr : found->second;
}

void StoreImage(DWORD base, LoadedImage image)
{
    auto stored = std::make_shared<const LoadedImage>(std::move(image));
    std::lock_guard<std::mutex> lock(sImagesGuard);
    sImages[base] = std::move(stored);
}

// The image's bytes as the runtime may read them now. The view points into
// `image`, which must outlive it.
PEImage ViewOf(DWORD base, const LoadedImage& image)
{
    return PEImage{static_cast<BYTE*>(PointerTo(base)), std::max(image.headers.imageSize, kPEHeaderCopySize),
                   image.pages.empty() ? nullptr : &image.pages};
}

// A refused image gives its region back.
void ReleaseImage(DWORD base)
{
    {
        std::lock_guard<std::mutex> lock(sImagesGuard);
        sImages.erase(base);
    }
    if (gMainExecutableHandle == PointerTo(base))
        gMainExecutableHandle = nullptr;
    Qin_VirtualFree(PointerTo(base), 0, MEM_RELEASE);
}

void ShowAlert(const char* title, const char* text)
{
    Qin_Log(QIN_LOG_ERROR, "%s %s", title, text);
    Log_Alert(title, text);
}

bool ContainsNoCase(const char* text, const char* part)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(part) != std::string::npos;
}

class ModuleImportResolver : public PEImportResolver {
public:
    HMODULE LoadModule(const char* dllName) override
    {
        HMODULE module = Qin_LoadLibraryA(dllName);
        if (module)
            return module;
        char report[600];
        std::snprintf(report, sizeof report, "The DLL '%.255s' that '%.255s' imports cannot be loaded.", dllName,
                      tImageBeingBound ? tImageBeingBound : "the executable");
        // A game whose start-up images cannot all be bound would run into
        // unbound import slots: it does not start.
        if (!gStaticModulesLoadedAndInitialized) {
            ShowAlert("Qin cannot run this executable", report);
            Exit_Qin(kExitFailure, nullptr);
        }
        Qin_Log(QIN_LOG_WARNING, "%s", report);
        return nullptr;
    }

    void* Resolve(HMODULE module, const char* name, WORD ordinal) override
    {
        return DLL_BindImport(module, name ? name : reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal)));
    }

    void* Unresolved() override { return reinterpret_cast<void*>(&UnsupportedFunction); }
};

bool ReadImageFromArchive(const char* path, std::vector<BYTE>* bytes)
{
    Qin_Log(QIN_LOG_DEBUG, "LoadPEFile() using ZAFS");
    HANDLE file = path ? ZAFS_Open(path, 0, kGenericReadAccess) : ZAFS_OpenExec(nullptr, 0);
    if (!file) {
        Qin_Log(QIN_LOG_WARNING, "LoadPEFile() - ZAFS_Open()/ZAFS_OpenExec() failed (filename %s)", path ? path : "(default executable)");
        return false;
    }
    ULONGLONG size = ZAFS_GetSize(file);
    bool read = false;
    try {
        if (size > kPEHeaderCopySize * 0x40000ull)
            throw std::bad_alloc();
        bytes->resize(size);
        DWORD done = 0;
        read = ZAFS_Read(file, static_cast<DWORD>(size), bytes->data(), nullptr, &done) == 1;
        if (!read)
            Qin_Log(QIN_LOG_ERROR, "LoadPEFile() - ZAFS_Read() returned an error");
    } catch (const std::bad_alloc&) {
        Qin_Log(QIN_LOG_ERROR, "LoadPEFile() - [ZAFS] Failed to allocate %u bytes buffer to load '%s'!",
                static_cast<unsigned>(size), path ? path : "(default executable)");
    }
    ZAFS_Close(file);
    return read;
}

// Applies the executable's page protections, a run of equal pages at a time;
// the region was made read-write-execute, so such runs stay as they are.
void ProtectExecutableSections(DWORD base, const std::vector<DWORD>& pages)
{
    DWORD previous;
    for (size_t start = 0; start < pages.size();) {
        size_t end = start;
        while (end < pages.size() && pages[end] == pages[start])
            ++end;
        if (pages[start] != PAGE_EXECUTE_READWRITE)
            Qin_VirtualProtect(PointerTo(base + start * kPageSize), (end - start) * kPageSize, pages[start], &previous);
        start = end;
    }
}

// Checks the headers and copies the image into a fresh region: the
// executable at its preferred base, other images anywhere. Its base, or 0.
DWORD PlaceImage(const BYTE* data, DWORD size, bool executable, PEHeaders* headers)
{
    if (const char* refused = PE_ParseHeaders(data, size, headers)) {
        if (std::strcmp(refused, "Not PE file") == 0)
            Qin_Log(QIN_LOG_ERROR, "Not PE file");
        else
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - damaged image refused: %s", refused);
        return 0;
    }
    // The whole header copy lands at the base, so the region holds at least it.
    DWORD regionSize = std::max(headers->imageSize, kPEHeaderCopySize);
    DWORD base;
    if (executable) {
        if (gMainExecutableHandle) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - an executable is already loaded at %p", gMainExecutableHandle);
            return 0;
        }
        if (headers->imageBase == 0 || headers->imageBase % kExecutableAlignment != 0) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - executable base 0x%x is not 64 KB-aligned", headers->imageBase);
            return 0;
        }
        VirtualMemory_SetLargeAddressAware(headers->largeAddressAware);
        base = PrepareImageRegion(headers->imageBase, regionSize);
        if (base != headers->imageBase) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - cannot place the executable at its base 0x%x (%u bytes)",
                    headers->imageBase, regionSize);
            return 0;
        }
    } else {
        base = PrepareImageRegion(0, regionSize);
        if (!base) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - no room for an image of %u bytes", regionSize);
            return 0;
        }
    }
    BYTE* image = static_cast<BYTE*>(PointerTo(base));
    std::memcpy(image, data, std::min(size, kPEHeaderCopySize));
    for (const PESection& section : headers->sections) {
        if (section.rawOffset != 0)
            std::memcpy(image + section.virtualAddress, data + section.rawOffset, section.CopySize());
    }
    LoadedImage record;
    record.headers = *headers;
    StoreImage(base, std::move(record));
    return base;
}

// The executable becomes the process's image: its handle, the process heap,
// the environment block's fields and the default stack of its threads.
void AdoptExecutable(DWORD base, const PEHeaders& headers)
{
    gMainExecutableHandle = PointerTo(base);
    HANDLE processHeap = Heap_Create(HEAP_GROWABLE, 0, 0);
    // Game code reads both through fs:[0x30].
    if (Qin_PEB* peb = Threads_GetPEB()) {
        peb->ImageBaseAddress = base;
        peb->ProcessHeap = static_cast<DWORD>(reinterpret_cast<uintptr_t>(processHeap));
    }
    if (headers.stackReserve)
        Threads_SetDefaultStackSize(headers.stackReserve);
}

// Maps an image and, unless told otherwise, binds its imports. Its base or 0.
DWORD MapImage(const BYTE* data, DWORD size, bool executable, bool bindImports)
{
    Qin_Log(QIN_LOG_DEBUG, "LoadPEFileFromMemory() buffer %p size %u isExecutable %u", data, size, executable);
    PEHeaders headers;
    DWORD base = PlaceImage(data, size, executable, &headers);
    if (!base)
        return 0;
    if (executable)
        AdoptExecutable(base, headers);
    if (bindImports && !ConnectImports(PointerTo(base), executable)) {
        ReleaseImage(base);
        return 0;
    }
    return base;
}

// The resource directory as far as the runtime may read it; false when the
// image has none it can read.
bool ResourceDirectory(const PEImage& view, const PEHeaders& headers, void** root, DWORD* size)
{
    if (headers.resources.rva == 0 || !view.Readable(headers.resources.rva, 1))
        return false;
    *root = view.base + headers.resources.rva;
    *size = view.ReadableRun(headers.resources.rva);
    return true;
}

} // namespace

void lowercasecpy(char* out, const char* in, unsigned long size)
{
    if (size == 0)
        return;
    unsigned long i = 0;
    for (; in[i] && i + 1 < size; ++i)
        out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(in[i])));
    out[i] = '\0';
}

DWORD LoadPEFileFromMemory(const BYTE* data, DWORD size, int executable)
{
    return MapImage(data, size, executable, true);
}

bool ConnectImports(HINSTANCE image, int)
{
    std::shared_ptr<const LoadedImage> mapped = FindImage(AddressOf(image));
    if (!mapped || mapped->headers.imports.rva == 0)
        return true;
    ModuleImportResolver resolver;
    std::string report;
    if (const char* refused = PE_BindImports(ViewOf(AddressOf(image), *mapped), mapped->headers.imports, &resolver, &report)) {
        Qin_Log(QIN_LOG_ERROR, "ConnectImports() - image at %p refused: %s", image, refused);
        return false;
    }
    if (!report.empty()) {
        Qin_Log(QIN_LOG_ERROR, "%s", report.c_str());
        Log_Alert("Qin cannot run this executable", report.c_str());
        Exit_Qin(kExitFailure, nullptr);
    }
    return true;
}

DWORD LoadPEFile(const char* path, int executable)
{
    Qin_Log(QIN_LOG_DEBUG, "LoadPEFile() %s, isExecutable = %d", path ? path : "(null)", executable);
    std::vector<BYTE> bytes;
    if (!ReadImageFromArchive(path, &bytes))
        return 0;
    return LoadPEFileFromMemory(bytes.data(), bytes.size(), executable);
}

HMODULE LoadWindowsPEFile(const char* folder, const char* file, bool executable, PELoadMode mode)
{
    std::string path = std::string(folder ? folder : "") + "\\" + (file ? file : "");
    if (gMainExecutableHandle && (executable || (ContainsNoCase(path.c_str(), ".exe") && !ContainsNoCase(path.c_str(), ".dll"))))
        return gMainExecutableHandle;
    std::vector<BYTE> bytes;
    if (!folder || !*folder || !ReadImageFromArchive(executable ? nullptr : path.c_str(), &bytes)) {
        Qin_Log(QIN_LOG_DEBUG, "%s not loaded", path.c_str());
        return nullptr;
    }
    return LoadWindowsPEFileFromMemory(folder, file, bytes.data(), bytes.size(), executable, mode);
}

namespace {

// Reads and keeps the TLS directory and template of a start-up image, as
// the runtime may read them once the image is protected.
const char* TakeTls(DWORD base, const PEHeaders& headers, LoadedImage* record)
{
    PEImage future = ViewOf(base, *record);
    if (const char* refused = PE_ReadTls(future, headers.tls, &record->tls, &record->hasTls))
        return refused;
    if (record->hasTls) {
        const BYTE* start = static_cast<const BYTE*>(PointerTo(record->tls.templateStart));
        record->tlsTemplate = std::make_shared<const std::vector<BYTE>>(
            start, start + (record->tls.templateEnd - record->tls.templateStart));
    }
    return nullptr;
}

} // namespace

HMODULE LoadWindowsPEFileFromMemory(const char* folder, const char* file, const BYTE* data, DWORD size,
                                    bool executable, PELoadMode mode)
{
    std::string path = std::string(folder ? folder : "") + "\\" + (file ? file : "");
    if (!folder || !*folder || !file || !*file || tNestedLoads >= kMaxNestedLoads) {
        Qin_Log(QIN_LOG_ERROR, "%s not loaded: no folder, no file name or too deeply nested imports", path.c_str());
        return nullptr;
    }
    bool run = mode == PELoadMode::Run;
    ++tNestedLoads;
    const char* outerImage = tImageBeingBound;
    tImageBeingBound = file;
    DWORD base = MapImage(data, size, executable, run);
    tImageBeingBound = outerImage;
    --tNestedLoads;
    if (!base) {
        Qin_Log(QIN_LOG_DEBUG, "%s not loaded", path.c_str());
        return nullptr;
    }
    Qin_Log(QIN_LOG_DEBUG, "DLL LOADING: %s loaded at %x", path.c_str(), base);

    LoadedImage record = *FindImage(base);
    const PEHeaders& headers = record.headers;
    PEImage image = ViewOf(base, record);
    auto exports = std::make_shared<PEExports>();
    const char* refused = PE_ApplyRelocations(image, headers.relocations, base - headers.imageBase);
    if (!refused)
        refused = PE_ReadExports(image, headers.exports, exports.get());
    // From here on the runtime reads the executable only where its section
    // flags let it.
    if (executable)
        record.pages = PE_PageProtections(headers);
    if (!refused && run)
        refused = TakeTls(base, headers, &record);
    if (refused) {
        Qin_Log(QIN_LOG_ERROR, "%s not loaded: %s", path.c_str(), refused);
        ReleaseImage(base);
        return nullptr;
    }
    PEImage readable = ViewOf(base, record);

    DLLInfo info;
    lowercasecpy(info.fileName, file, sizeof info.fileName);
    std::snprintf(info.folder, sizeof info.folder, "%s", folder);
    info.kind = kDLLKindPEImage;
    info.base = base;
    info.imageSize = headers.imageSize;
    info.exports = std::move(exports);
    if (ResourceDirectory(readable, headers, &info.resourceSection, &info.resourceSize) && executable)
        gResourceSection = info.resourceSection;
    if (run && !std::strstr(file, ".exe") && headers.entryPoint != 0) {
        info.entryPoint = image.base + headers.entryPoint;
        info.callEntryPoint = true;
    }
    // The executable's TLS callbacks also hear of threads starting and
    // ending (its entry point does not). An image loaded without its
    // references hears of nothing.
    info.threadNotification = run;
    void* entryPoint = info.callEntryPoint ? info.entryPoint : nullptr;
    HMODULE handle = PointerTo(base);
    std::vector<DWORD> pages = record.pages;
    StoreImage(base, std::move(record));
    DLL_Register(handle, std::move(info));

    if (executable)
        ProtectExecutableSections(base, pages);
    if (entryPoint && gStaticModulesLoadedAndInitialized) {
        if (*folder)
            Qin_Log(QIN_LOG_DEBUG, "Call DLL entry function (%p) of '%s' from folder '%s' with DLL_PROCESS_ATTACH",
                    entryPoint, file, folder);
        else
            Qin_Log(QIN_LOG_DEBUG, "Call DLL entry function (%p) of '%s' with DLL_PROCESS_ATTACH", entryPoint, file);
        if (!reinterpret_cast<DllEntryPoint>(entryPoint)(handle, DLL_PROCESS_ATTACH, nullptr))
            Qin_Log(QIN_LOG_ERROR, "DllMain of '%s' failed to initialize!", file);
    }
    if (run && !gStaticModulesLoadedAndInitialized)
        gStaticModulesInitializationOrder.push_back(handle);
    return handle;
}

HMODULE LoadWindowsPEFileAsData(const char* folder, const char* file, bool imageResource)
{
    std::string path = std::string(folder ? folder : "") + "\\" + (file ? file : "");
    std::vector<BYTE> bytes;
    if (!folder || !*folder || !file || !*file || !ReadImageFromArchive(path.c_str(), &bytes)) {
        Qin_Log(QIN_LOG_DEBUG, "%s not loaded as data", path.c_str());
        return nullptr;
    }
    return LoadWindowsPEFileAsDataFromMemory(folder, file, bytes.data(), bytes.size(), imageResource);
}

HMODULE LoadWindowsPEFileAsDataFromMemory(const char* folder, const char* file, const BYTE* data, DWORD size,
                                          bool imageResource)
{
    std::string path = std::string(folder) + "\\" + file;
    PEHeaders headers;
    DWORD base = PlaceImage(data, size, false, &headers);
    if (!base) {
        Qin_Log(QIN_LOG_DEBUG, "%s not loaded as data", path.c_str());
        return nullptr;
    }
    std::shared_ptr<const LoadedImage> record = FindImage(base);
    DLLInfo info;
    lowercasecpy(info.fileName, file, sizeof info.fileName);
    std::snprintf(info.folder, sizeof info.folder, "%s", folder);
    info.kind = kDLLKindDataFile;
    info.base = base;
    info.imageSize = headers.imageSize;
    ResourceDirectory(ViewOf(base, *record), headers, &info.resourceSection, &info.resourceSize);
    // Windows marks the handle of a data mapping in its low bits, so that it
    // is never taken for a module's base.
    HMODULE handle = PointerTo(base + (imageResource ? kDataFileImageResourceTag : kDataFileTag));
    DLL_Register(handle, std::move(info));
    Qin_Log(QIN_LOG_DEBUG, "%s mapped as data at %x, handle %p", path.c_str(), base, handle);
    return handle;
}

void CallTLSCallbacks(HINSTANCE module, DWORD reason)
{
    std::shared_ptr<const LoadedImage> image = FindImage(AddressOf(module));
    if (!image || !image->hasTls)
        return;
    for (void* callback : PE_TlsCallbacks(ViewOf(AddressOf(module), *image), image->tls))
        reinterpret_cast<TlsCallback>(callback)(module, reason, nullptr);
}

namespace {

// Threads the game starts and ends tell the modules that asked: TLS
// callbacks first, then the entry point, as for the process.
void NotifyModulesOfThread(DWORD reason)
{
    for (const DLLNotification& module : DLL_ThreadNotificationModules()) {
        CallTLSCallbacks(module.module, reason);
        if (module.entryPoint)
            reinterpret_cast<DllEntryPoint>(module.entryPoint)(module.module, reason, nullptr);
    }
}

} // namespace

bool FinishExecutableInitialization()
{
    gTlsTotalSize = 0;
    gTlsModuleCount = 0;
    sStaticTlsImages.clear();
    std::uint64_t total = 0;
    for (HMODULE module : gStaticModulesInitializationOrder) {
        std::shared_ptr<const LoadedImage> image = FindImage(AddressOf(module));
        if (!image || !image->hasTls)
            continue;
        total += image->tlsTemplate->size() + std::uint64_t(image->tls.zeroFillSize);
        sStaticTlsImages.push_back(std::move(image));
    }
    if (total > kLargestStaticTls) {
        Qin_Log(QIN_LOG_ERROR, "FinishExecutableInitialization() - the images' TLS needs %llu bytes per thread",
                static_cast<unsigned long long>(total));
        return false;
    }
    gTlsTotalSize = static_cast<DWORD>(total);
    gTlsModuleCount = static_cast<DWORD>(sStaticTlsImages.size());
    std::vector<StaticTlsTemplate> templates;
    if (gTlsModuleCount) {
        gTlsDirs = new const PETlsDirectory*[gTlsModuleCount];
        for (DWORD k = 0; k < gTlsModuleCount; ++k) {
            const LoadedImage& image = *sStaticTlsImages[k];
            gTlsDirs[k] = &image.tls;
            // Checked writable when the image was loaded.
            if (image.tls.indexAddress)
                *static_cast<DWORD*>(PointerTo(image.tls.indexAddress)) = k;
            templates.push_back({image.tlsTemplate->data(), static_cast<DWORD>(image.tlsTemplate->size()),
                                 image.tls.zeroFillSize});
        }
    }
    Threads_SetStaticTlsTemplates(templates.data(), static_cast<DWORD>(templates.size()));
    Threads_SetThreadNotifier(NotifyModulesOfThread);
    if (!InitializeImplicitTLSForThread()) {
        Qin_Log(QIN_LOG_ERROR, "FinishExecutableInitialization() - the game thread's TLS could not be set up");
        return false;
    }
    Qin_Log(QIN_LOG_DEBUG, "Call TLS callbacks and DLL entry function with DLL_PROCESS_ATTACH for all DLLs...start.");
    gStaticModulesLoadedAndInitialized = true;
    for (HMODULE module : gStaticModulesInitializationOrder) {
        CallTLSCallbacks(module, DLL_PROCESS_ATTACH);
        DLLInfo info;
        if (!DLL_Find(module, &info) || !info.callEntryPoint)
            continue;
        Qin_Log(QIN_LOG_DEBUG, "Calling DllMain (%p) of module '%s' with DLL_PROCESS_ATTACH.", info.entryPoint, info.fileName);
        // A non-null reserved argument tells the DLL it was loaded statically.
        BOOL result = reinterpret_cast<DllEntryPoint>(info.entryPoint)(module, DLL_PROCESS_ATTACH, PointerTo(1));
        Qin_Log(QIN_LOG_DEBUG, "DllMain call of module '%s' with DLL_PROCESS_ATTACH returned %u", info.fileName,
                static_cast<unsigned>(result));
        if (!result) {
            Qin_Log(QIN_LOG_ERROR, "One of DllMains of statically loaded DLLs failed to initialize! Exiting.");
            return false;
        }
    }
    Qin_Log(QIN_LOG_DEBUG, "Call TLS callbacks and DLL entry function with DLL_PROCESS_ATTACH for all DLLs...done.");
    return true;
}

bool Loader_ImageReadable(DWORD base, DWORD rva, DWORD length)
{
    std::shared_ptr<const LoadedImage> image = FindImage(base);
    return image && ViewOf(base, *image).Readable(rva, length);
}

void* PE_EntryPoint(HMODULE module)
{
    std::shared_ptr<const LoadedImage> image = module ? FindImage(AddressOf(module)) : nullptr;
    if (!image || image->headers.entryPoint == 0)
        return nullptr;
    return static_cast<BYTE*>(module) + image->headers.entryPoint;
}

extern "C" void UnsupportedFunction()
{
    // The import report ends the process before an image with unresolved
    // imports runs; this stands in the slots should anything still call
    // one.
    char source[300];
    GetPossibleCallSource(source);
    Qin_Log(QIN_LOG_ERROR, "UnsupportedFunction() called from %s: an import that no module offers", source);
    Exit_Qin(kExitFailure, nullptr);
}

unsigned long AddressIsInsideModule(unsigned long address, char* name)
{
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    for (const auto& [handle, info] : gDLLModules) {
        if (info.kind == kDLLKindPEImage && info.base <= address && address - info.base < info.imageSize) {
            std::snprintf(name, kDLLFileNameSize, "%s", info.fileName);
            return address - info.base;
        }
    }
    return static_cast<unsigned long>(-1);
}

void GetPossibleCallSource(char* out)
{
    const DWORD* at = static_cast<const DWORD*>(__builtin_frame_address(0));
    const DWORD* top = static_cast<const DWORD*>(host::CurrentThreadStackEnd());
    char name[kDLLFileNameSize];
    for (; at && top && at + 1 <= top; ++at) {
        unsigned long offset = AddressIsInsideModule(*at, name);
        if (offset != static_cast<unsigned long>(-1)) {
            std::snprintf(out, 300, "[0x%08lx (%s)]", offset, name);
            return;
        }
    }
    std::snprintf(out, 300, "[Qin]");
}

// The landing place of an entry point's return: the entry point's result is
// in eax.
extern "C" [[noreturn]] void Loader_EntryPointReturned(DWORD result) __attribute__((force_align_arg_pointer, used));
extern "C" void Loader_EntryPointReturnLanding();
asm(R"(
    .text
    .globl Loader_EntryPointReturnLanding
    .type Loader_EntryPointReturnLanding, @function
Loader_EntryPointReturnLanding:
    pushl %eax
    call Loader_EntryPointReturned
    hlt
)");

extern "C" void Loader_EntryPointReturned(DWORD result)
{
    Qin_Log(QIN_LOG_INFO, "The executable's entry point returned %u; ending the process", static_cast<unsigned>(result));
    Exit_Qin(static_cast<int>(result), nullptr);
}

void PE_EnterExecutable(void* entryPoint)
{
    // Entered by a jump, as the runtime keeps no frame of its own under the
    // game; the pushed landing address catches an entry point that returns.
    asm volatile("pushl %0\n\t"
                 "jmp *%1"
                 :
                 : "r"(&Loader_EntryPointReturnLanding), "r"(entryPoint)
                 : "memory");
    __builtin_unreachable();
}

void Loader_ProcessDetach()
{
    if (!gStaticModulesLoadedAndInitialized)
        return;
    // Modules are told in the reverse of the order they were readied; a
    // non-null reserved argument says the process is ending.
    for (auto module = gStaticModulesInitializationOrder.rbegin(); module != gStaticModulesInitializationOrder.rend();
         ++module) {
        CallTLSCallbacks(*module, DLL_PROCESS_DETACH);
        DLLInfo info;
        if (DLL_Find(*module, &info) && info.callEntryPoint)
            reinterpret_cast<DllEntryPoint>(info.entryPoint)(*module, DLL_PROCESS_DETACH, PointerTo(1));
    }
}
