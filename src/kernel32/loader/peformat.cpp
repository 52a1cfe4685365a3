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
#include <cstdio>
#include <cstring>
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
constexpr DWORD kHeaderPageSize = 0x1000;
// Images importing each other in a ring would otherwise recurse until the
// stack ends.
constexpr int kMaxNestedLoads = 32;

using DllEntryPoint = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);
using TlsCallback = void(WINAPI*)(LPVOID, DWORD, LPVOID);

thread_local int tNestedLoads = 0;

// The headers of every mapped image, kept for import binding, TLS and entry
// points after the file's bytes are gone.
std::mutex sImagesGuard;
std::map<DWORD, PEHeaders> sImages;

DWORD AddressOf(const void* pointer)
{
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(pointer));
}

void* PointerTo(DWORD address)
{
    return reinterpret_cast<void*>(static_cast<std::uintptr_t>(address));
}

bool MappedHeaders(DWORD base, PEHeaders* headers)
{
    std::lock_guard<std::mutex> lock(sImagesGuard);
    auto found = sImages.find(base);
    if (found == sImages.end())
        return false;
    *headers = found->second;
    return true;
}

PEImage ImageAt(DWORD base, const PEHeaders& headers)
{
    return PEImage{static_cast<BYTE*>(PointerTo(base)), std::max(headers.imageSize, kPEHeaderCopySize)};
}

void ShowAlert(const char* title, const char* text)
{
    Qin_Log(QIN_LOG_ERROR, "%s %s", title, text);
    host::Alert(title, text);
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
        if (!module)
            ShowAlert("Error loading DLL", dllName);
        return module;
    }

    void* Resolve(HMODULE module, const char* name, WORD ordinal) override
    {
        return Qin_GetProcAddress(module, name ? name : reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal)));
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

void ProtectExecutableSections(DWORD base, const PEHeaders& headers)
{
    DWORD previous;
    for (const PESection& section : headers.sections) {
        if (section.rawOffset == 0)
            continue;
        Qin_VirtualProtect(PointerTo(base + section.virtualAddress), section.CopySize(),
                           PE_SectionProtection(section.characteristics), &previous);
    }
    Qin_VirtualProtect(PointerTo(base), kHeaderPageSize, PAGE_READONLY, &previous);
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
    Qin_Log(QIN_LOG_DEBUG, "LoadPEFileFromMemory() buffer %p size %u isExecutable %u", data, size, executable);
    PEHeaders headers;
    if (const char* refused = PE_ParseHeaders(data, size, &headers)) {
        if (std::strcmp(refused, "Not PE file") == 0)
            Qin_Log(QIN_LOG_ERROR, "Not PE file");
        else
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - damaged image refused: %s", refused);
        return 0;
    }
    // The whole header copy lands at the base, so the region holds at least it.
    DWORD regionSize = std::max(headers.imageSize, kPEHeaderCopySize);
    DWORD base;
    if (executable) {
        if (gMainExecutableHandle) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - an executable is already loaded at %p", gMainExecutableHandle);
            return 0;
        }
        if (headers.imageBase == 0 || headers.imageBase % kExecutableAlignment != 0) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - executable base 0x%x is not 64 KB-aligned", headers.imageBase);
            return 0;
        }
        VirtualMemory_SetLargeAddressAware(headers.largeAddressAware);
        base = PrepareImageRegion(headers.imageBase, regionSize);
        if (base != headers.imageBase) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - cannot place the executable at its base 0x%x (%u bytes)",
                    headers.imageBase, regionSize);
            return 0;
        }
        gMainExecutableHandle = PointerTo(base);
        HANDLE processHeap = Heap_Create(HEAP_GROWABLE, 0, 0);
        // Game code reads both through fs:[0x30].
        if (Qin_PEB* peb = Threads_GetPEB()) {
            peb->ImageBaseAddress = base;
            peb->ProcessHeap = static_cast<DWORD>(reinterpret_cast<uintptr_t>(processHeap));
        }
        if (headers.stackReserve)
            Threads_SetDefaultStackSize(headers.stackReserve);
    } else {
        base = PrepareImageRegion(0, regionSize);
        if (!base) {
            Qin_Log(QIN_LOG_ERROR, "LoadPEFileFromMemory() - no room for an image of %u bytes", regionSize);
            return 0;
        }
    }
    BYTE* image = static_cast<BYTE*>(PointerTo(base));
    std::memcpy(image, data, std::min(size, kPEHeaderCopySize));
    for (const PESection& section : headers.sections) {
        if (section.rawOffset != 0)
            std::memcpy(image + section.virtualAddress, data + section.rawOffset, section.CopySize());
    }
    if (executable && headers.resources.rva && headers.resources.rva < headers.imageSize)
        gResourceSection = image + headers.resources.rva;
    {
        std::lock_guard<std::mutex> lock(sImagesGuard);
        sImages[base] = headers;
    }
    if (!ConnectImports(PointerTo(base), executable))
        return 0;
    return base;
}

bool ConnectImports(HINSTANCE image, int)
{
    PEHeaders headers;
    if (!MappedHeaders(AddressOf(image), &headers) || headers.imports.rva == 0)
        return true;
    ModuleImportResolver resolver;
    std::string report;
    if (const char* damaged = PE_BindImports(ImageAt(AddressOf(image), headers), headers.imports, &resolver, &report)) {
        Qin_Log(QIN_LOG_ERROR, "ConnectImports() - damaged image at %p refused: %s", image, damaged);
        return false;
    }
    if (!report.empty()) {
        Qin_Log(QIN_LOG_ERROR, "%s", report.c_str());
        host::Alert("Qin cannot run this executable", report.c_str());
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

HMODULE LoadWindowsPEFile(const char* folder, const char* file, bool executable)
{
    std::string path = std::string(folder ? folder : "") + "\\" + (file ? file : "");
    if (gMainExecutableHandle && (executable || (ContainsNoCase(path.c_str(), ".exe") && !ContainsNoCase(path.c_str(), ".dll"))))
        return gMainExecutableHandle;
    std::vector<BYTE> bytes;
    if (!folder || !*folder || !ReadImageFromArchive(executable ? nullptr : path.c_str(), &bytes)) {
        Qin_Log(QIN_LOG_DEBUG, "%s not loaded", path.c_str());
        return nullptr;
    }
    return LoadWindowsPEFileFromMemory(folder, file, bytes.data(), bytes.size(), executable);
}

HMODULE LoadWindowsPEFileFromMemory(const char* folder, const char* file, const BYTE* data, DWORD size,
                                    bool executable)
{
    std::string path = std::string(folder ? folder : "") + "\\" + (file ? file : "");
    if (!folder || !*folder || !file || !*file || tNestedLoads >= kMaxNestedLoads) {
        Qin_Log(QIN_LOG_ERROR, "%s not loaded: no folder, no file name or too deeply nested imports", path.c_str());
        return nullptr;
    }
    ++tNestedLoads;
    DWORD base = LoadPEFileFromMemory(data, size, executable);
    --tNestedLoads;
    if (!base) {
        Qin_Log(QIN_LOG_DEBUG, "%s not loaded", path.c_str());
        return nullptr;
    }
    Qin_Log(QIN_LOG_DEBUG, "DLL LOADING: %s loaded at %x", path.c_str(), base);

    PEHeaders headers;
    MappedHeaders(base, &headers);
    PEImage image = ImageAt(base, headers);
    if (const char* damaged = PE_ApplyRelocations(image, headers.relocations, base - headers.imageBase)) {
        Qin_Log(QIN_LOG_ERROR, "%s not loaded: %s", path.c_str(), damaged);
        return nullptr;
    }
    auto exports = std::make_shared<PEExports>();
    if (const char* damaged = PE_ReadExports(image, headers.exports, exports.get())) {
        Qin_Log(QIN_LOG_ERROR, "%s not loaded: %s", path.c_str(), damaged);
        return nullptr;
    }

    DLLInfo info;
    lowercasecpy(info.fileName, file, sizeof info.fileName);
    std::snprintf(info.folder, sizeof info.folder, "%s", folder);
    info.kind = kDLLKindPEImage;
    info.base = base;
    info.imageSize = headers.imageSize;
    info.exports = std::move(exports);
    if (headers.resources.rva && headers.resources.rva < headers.imageSize)
        info.resourceSection = image.base + headers.resources.rva;
    if (!std::strstr(file, ".exe") && headers.entryPoint != 0) {
        info.entryPoint = image.base + headers.entryPoint;
        info.callEntryPoint = true;
    }
    // The executable's TLS callbacks also hear of threads starting and
    // ending (its entry point does not).
    info.threadNotification = true;
    void* entryPoint = info.callEntryPoint ? info.entryPoint : nullptr;
    HMODULE handle = PointerTo(base);
    DLL_Register(handle, std::move(info));

    if (executable)
        ProtectExecutableSections(base, headers);
    if (entryPoint && gStaticModulesLoadedAndInitialized) {
        if (*folder)
            Qin_Log(QIN_LOG_DEBUG, "Call DLL entry function (%p) of '%s' from folder '%s' with DLL_PROCESS_ATTACH",
                    entryPoint, file, folder);
        else
            Qin_Log(QIN_LOG_DEBUG, "Call DLL entry function (%p) of '%s' with DLL_PROCESS_ATTACH", entryPoint, file);
        if (!reinterpret_cast<DllEntryPoint>(entryPoint)(handle, DLL_PROCESS_ATTACH, nullptr))
            Qin_Log(QIN_LOG_ERROR, "DllMain of '%s' failed to initialize!", file);
    }
    if (!gStaticModulesLoadedAndInitialized)
        gStaticModulesInitializationOrder.push_back(handle);
    return handle;
}

namespace {

// A loaded image's sound TLS directory, or null.
const PETlsDirectory* ModuleTls(HMODULE module, PEImage* image)
{
    PEHeaders headers;
    if (!MappedHeaders(AddressOf(module), &headers))
        return nullptr;
    *image = ImageAt(AddressOf(module), headers);
    return PE_FindTls(*image, headers.tls);
}

} // namespace

void CallTLSCallbacks(HINSTANCE module, DWORD reason)
{
    PEImage image;
    const PETlsDirectory* tls = ModuleTls(module, &image);
    if (!tls)
        return;
    for (void* callback : PE_TlsCallbacks(image, *tls))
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
    std::vector<std::pair<const PETlsDirectory*, DWORD*>> withTls;
    for (HMODULE module : gStaticModulesInitializationOrder) {
        PEImage image;
        const PETlsDirectory* tls = ModuleTls(module, &image);
        if (!tls)
            continue;
        gTlsTotalSize += tls->templateEnd - tls->templateStart + tls->zeroFillSize;
        DWORD* index = tls->indexAddress ? static_cast<DWORD*>(PointerTo(tls->indexAddress)) : nullptr;
        withTls.emplace_back(tls, index);
        ++gTlsModuleCount;
    }
    if (gTlsModuleCount) {
        gTlsDirs = new const PETlsDirectory*[gTlsModuleCount];
        for (DWORD k = 0; k < gTlsModuleCount; ++k) {
            gTlsDirs[k] = withTls[k].first;
            if (withTls[k].second)
                *withTls[k].second = k;
        }
    }
    std::vector<StaticTlsTemplate> templates;
    for (const auto& [tls, index] : withTls)
        templates.push_back({PointerTo(tls->templateStart), tls->templateEnd - tls->templateStart, tls->zeroFillSize});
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

void* PE_EntryPoint(HMODULE module)
{
    PEHeaders headers;
    if (!module || !MappedHeaders(AddressOf(module), &headers) || headers.entryPoint == 0)
        return nullptr;
    return static_cast<BYTE*>(module) + headers.entryPoint;
}

extern "C" void UnsupportedFunction()
{
    // The import report ends the process before an image with unresolved
    // imports runs, so this is reached only through a game DLL that was
    // missing when its importer was bound.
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
