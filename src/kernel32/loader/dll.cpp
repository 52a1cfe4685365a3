#include "kernel32/loader/dll.h"

#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/files/filesystem.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/process/process.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Guards gDLLModules; the functions here hold it only while they read or write the map, never
// across a load.
std::mutex gDLLsMutex;
// Every registered module keyed by its handle; DLLInfo::kind tells emulated DLLs, PE images and
// data mappings apart.
std::map<HMODULE, DLLInfo> gDLLModules;
// Set when opengl32.dll is loaded as an emulated DLL; null until then.
HMODULE gOpenGLDLLHandle = nullptr;

namespace {

// Longest name handled, terminator included: longer names are cut to 1023 characters before they
// are resolved.
constexpr int kNameSize = 1024;
// Size of the narrow buffer GetModuleFileNameW fills before widening, so paths beyond 8191 bytes
// come out cut.
constexpr DWORD kModuleFileNameWSize = 8192;
// Forwarded exports may name other forwarders; a cycle must end somewhere.
constexpr int kMaxForwarderDepth = 8;

// A writable block handed out for DbgUiRemoteBreakin, which games look up
// to patch: they write into this rather than into the runtime's code.
alignas(4096) unsigned char sDbgUiRemoteBreakinScratch[4096] = {0xCC};

// Set while GetModuleHandleA loads ntdll.dll on demand, so the GetModuleHandleA check inside that
// load reports it missing instead of recursing.
thread_local bool tLoadingNtdll = false;
// How many forwarders this thread is following; ResolveForwarder refuses once it reaches
// kMaxForwarderDepth.
thread_local int tForwarderDepth = 0;

// Bytes are cast to unsigned char before tolower so values above 127 never reach it as negatives.
std::string Lowercase(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Follows the Windows rule that a name pointer below 0x10000 carries an ordinal in its low word
// rather than pointing at text.
bool IsOrdinal(LPCSTR nameOrOrdinal)
{
    return reinterpret_cast<std::uintptr_t>(nameOrOrdinal) < 0x10000;
}

// UTF-16 to 8-bit text for the A functions; false for a null name.
bool Narrow(LPCWSTR wide, std::string* narrow)
{
    if (!wide)
        return false;
    char buffer[kNameSize];
    int length = Qin_WideCharToMultiByte(0, 0, wide, -1, buffer, sizeof buffer, nullptr, nullptr);
    // A failed conversion still returns true, with an empty name.
    if (length <= 0)
        buffer[0] = '\0';
    // Ends the text even if the conversion filled the buffer without a terminator.
    buffer[sizeof buffer - 1] = '\0';
    *narrow = buffer;
    return true;
}

// Declared ahead because ResolveForwarder and LookUp call each other.
void* LookUp(HMODULE module, LPCSTR nameOrOrdinal, bool binding);

// Follows a forwarder of the form DLL.Function or DLL.#ordinal by loading that DLL and looking the
// export up there in the same binding mode. Splitting at the last dot lets the DLL part hold dots:
// 'a.b.Func' gives DLL 'a.b' and function 'Func'.
void* ResolveForwarder(HMODULE module, const std::string& forwarder, bool binding)
{
    size_t dot = forwarder.find_last_of('.');
    // Refused when there is no dot, nothing before or after it, or eight forwarders are already
    // being followed on this thread.
    if (dot == std::string::npos || dot == 0 || dot + 1 == forwarder.size() ||
        tForwarderDepth >= kMaxForwarderDepth) {
        Qin_Log(QIN_LOG_WARNING, "Qin_GetProcAddress() for module %p: forwarder '%s' cannot be followed",
                module, forwarder.c_str());
        return nullptr;
    }
    std::string dll = forwarder.substr(0, dot);
    std::string function = forwarder.substr(dot + 1);
    // Goes through the full LoadLibrary path, so a bare 'NTDLL' is lower-cased and gets '.dll',
    // and an already loaded module is reused.
    HMODULE target = Qin_LoadLibraryA(dll.c_str());
    if (!target) {
        Qin_Log(QIN_LOG_WARNING, "Qin_GetProcAddress() for module %p: forwarder '%s' names a DLL that cannot be loaded",
                module, forwarder.c_str());
        return nullptr;
    }
    // Counted around the lookup so a forwarder leading to another forwarder adds to the depth; the
    // count drops again once the lookup returns.
    ++tForwarderDepth;
    void* result;
    if (function[0] == '#') {
        // '#12' gives ordinal 12, passed as an ordinal pointer; 0, text that is not a number
        // (which also parses as 0), and values from 0x10000 up yield null.
        unsigned long ordinal = std::strtoul(function.c_str() + 1, nullptr, 10);
        result = ordinal > 0 && ordinal < 0x10000
                     ? LookUp(target, reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal)), binding)
                     : nullptr;
    } else {
        result = LookUp(target, function.c_str(), binding);
    }
    --tForwarderDepth;
    return result;
}

// Names and ordinals an emulated DLL does not offer: GetProcAddress says so
// (NULL, ERROR_PROC_NOT_FOUND), so a game that probes for a function does
// without it; a static import is bound to EmptyFunction instead, so a game
// that imports it starts and ends only if it calls it (each such import of
// a named DLL gets a stand-in of its own that names it). Entries whose
// function is EmptyFunction are exports the runtime names but does not
// serve yet, and count as missing.
void* Missing(bool binding, void* answer, const char* dll = nullptr, const std::string& function = {})
{
    if (binding)
        return dll ? MissingFunction_StandIn(dll, function.c_str()) : reinterpret_cast<void*>(&EmptyFunction);
    // Probing sets the error and returns `answer`; every caller here passes nullptr.
    Qin_SetLastError(ERROR_PROC_NOT_FOUND);
    return answer;
}

bool Served(const Qin_ExportedSyms* entry)
{
    // An entry bound to EmptyFunction is named but not served, so it counts as missing; a null
    // function still counts as served and is handled by the caller.
    return entry && entry->function != reinterpret_cast<void*>(&EmptyFunction);
}

// Looks an export up in an emulated DLL's table by ordinal or by name. The special names below are
// checked only when the table has no served entry, so a served table entry always wins over them.
void* GetProcAddressInEmulatedDLL(HMODULE module, const DLLInfo& dll, LPCSTR nameOrOrdinal, bool binding)
{
    // Only for the log text; the value actually returned is decided by Missing.
    const char* answer = binding ? "EmptyFunction" : "NULL";
    Qin_Log(QIN_LOG_DEBUG, "Qin_GetProcAddress( 0x%x ) for module %p, in dylib '%s'",
            static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(nameOrOrdinal)), module, dll.fileName);
    if (IsOrdinal(nameOrOrdinal)) {
        // Only the low word counts, as IsOrdinal already bounded the value below 0x10000.
        DWORD ordinal = reinterpret_cast<std::uintptr_t>(nameOrOrdinal) & 0xFFFF;
        Qin_Log(QIN_LOG_DEBUG, "\tLooking up ordinal %u in dylib '%s'", ordinal, dll.fileName);
        const Qin_ExportedSyms* entry = Qin_GetSymByOrdinal(dll.exportTable, ordinal);
        if (Served(entry)) {
            Qin_Log(QIN_LOG_DEBUG, "\tSucceeded, ordinal %d maps to function '%s' ", ordinal, entry->name);
            return entry->function;
        }
        Qin_Log(QIN_LOG_ERROR,
                "Qin_GetProcAddress( 0x%x ) for module %p, in dylib '%s' FAILED, ordinal %d (%s) not found (maybe update the symtable ordinals for '%s' ?) Returning %s",
                ordinal, module, dll.fileName, ordinal, entry ? entry->name : "unknown", dll.fileName, answer);
        return Missing(binding, nullptr, dll.fileName,
                       "ordinal " + std::to_string(ordinal) + (entry ? std::string(" (") + entry->name + ")" : ""));
    }
    Qin_Log(QIN_LOG_DEBUG, "\tLooking up symbol '%s' in dylib '%s'", nameOrOrdinal, dll.fileName);
    const Qin_ExportedSyms* entry = Qin_GetSymByName(dll.exportTable, nameOrOrdinal);
    if (Served(entry)) {
        Qin_Log(QIN_LOG_DEBUG, "\tSucceeded, symbol '%s' found, address %p", nameOrOrdinal, entry->function);
        // A null function stands for one the game must be able to miss.
        if (!entry->function && !binding)
            Qin_SetLastError(ERROR_PROC_NOT_FOUND);
        return entry->function;
    }
    unsigned shown = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(nameOrOrdinal));
    if (nameOrOrdinal[0] == '\0') {
        Qin_Log(QIN_LOG_ERROR,
                "Qin_GetProcAddress( 0x%x ) for module %p, in dylib '%s' FAILED, empty symbol not found! Returning NULL.",
                shown, module, dll.fileName);
        return Missing(false, nullptr);
    }
    // Checked in any emulated DLL whose table lacks it; the game gets a page-aligned 4096-byte
    // writable block, so its writes leave the runtime's code untouched.
    if (std::strcmp(nameOrOrdinal, "DbgUiRemoteBreakin") == 0) {
        Qin_Log(QIN_LOG_WARNING,
                "\tA TRICK, game wants the address of DbgUiRemoteBreakin() function, most likely to overwrite it with own code. We don't like it to write over Qin code. We give it a buffer to write in.");
        return sDbgUiRemoteBreakinScratch;
    }
    if (std::strcmp(nameOrOrdinal, "Borland32") == 0 &&
        (std::strcmp(dll.fileName, "kernel32.dll") == 0 || std::strcmp(dll.fileName, "kernel32_ptmalloc.dll") == 0)) {
        Qin_Log(QIN_LOG_WARNING,
                "\tA TRICK, Delphi application wants to check if it's running in DOS. We can't return non-NULL, value, as it would call the function.");
        return Missing(false, nullptr);
    }
    Qin_Log(QIN_LOG_ERROR,
            "Qin_GetProcAddress( 0x%x ) for module %p, in dylib '%s' FAILED, symbol '%s' not found! Returning %s",
            shown, module, dll.fileName, nameOrOrdinal, answer);
    return Missing(binding, nullptr, dll.fileName, nameOrOrdinal);
}

// Resolves a name through the image's name table to an ordinal, which then indexes its address
// table directly. Misses here return null with ERROR_PROC_NOT_FOUND whether or not the call is
// binding.
void* GetProcAddressInImage(HMODULE module, const DLLInfo& image, LPCSTR nameOrOrdinal, bool binding)
{
    Qin_Log(QIN_LOG_DEBUG, "Qin_GetProcAddress() for module %p, in PE file '%s'", module, image.fileName);
    // An empty set stands in when the image has no export data, so both lookups below simply miss.
    static const PEExports kNoExports;
    const PEExports& exports = image.exports ? *image.exports : kNoExports;
    DWORD ordinal;
    if (IsOrdinal(nameOrOrdinal)) {
        ordinal = reinterpret_cast<std::uintptr_t>(nameOrOrdinal) & 0xFFFF;
    } else {
        auto named = exports.names.find(nameOrOrdinal);
        if (named == exports.names.end()) {
            Qin_Log(QIN_LOG_WARNING, "Qin_GetProcAddress() for module %p, in PE file '%s' FAILED. Proc not found at name '%s'.",
                    module, image.fileName, nameOrOrdinal);
            Qin_SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        ordinal = named->second;
        Qin_Log(QIN_LOG_DEBUG, "\tfound proc at name '%s'.", nameOrOrdinal);
        Qin_Log(QIN_LOG_DEBUG, "\tordinal for the proc is %u.", ordinal);
    }
    // Bounds the index: an ordinal at or past the table's end fails instead of reading outside the
    // table.
    if (ordinal >= exports.ordinals.size()) {
        Qin_Log(QIN_LOG_ERROR,
                "Qin_GetProcAddress() for module %p, in PE file '%s' FAILED. Count of exported ordinals less than %u!",
                module, image.fileName, ordinal);
        Qin_SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* result = exports.ordinals[ordinal];
    auto forwarder = exports.forwarders.find(ordinal);
    if (forwarder != exports.forwarders.end())
        result = ResolveForwarder(module, forwarder->second, binding);
    // A null here, from an empty slot or an unresolved forwarder, is returned as it is.
    if (result) {
        Qin_Log(QIN_LOG_DEBUG, "\tfound proc at ordinal %u.", ordinal);
    } else {
        Qin_Log(QIN_LOG_WARNING, "Qin_GetProcAddress() for module %p, in PE file '%s' FAILED. NULL proc address at ordinal %u.",
                module, image.fileName, ordinal);
    }
    Qin_Log(QIN_LOG_DEBUG, "\treturning %p", result);
    return result;
}

// The executable's folder, lower case, for DLLs that are not found where
// the game asked.
bool ExecutableFolder(std::string* folder)
{
    // A quoted path loses its opening quote, and the closing one ends up in the file part, which
    // is dropped: "C:\Games\X\game.exe" gives 'c:\games\x'.
    std::string path = gWin32ExePath[0] == '"' ? gWin32ExePath + 1 : gWin32ExePath;
    // Cut to 1023 characters before lower-casing, the same limit ProcessLibraryPath applies.
    path = Lowercase(path.substr(0, kNameSize - 1));
    size_t lastBackslash = path.find_last_of('\\');
    // No backslash means no folder to fall back on, so the second try is skipped.
    if (lastBackslash == std::string::npos)
        return false;
    *folder = path.substr(0, lastBackslash);
    return true;
}

HMODULE FindLoadedModule(const std::string& folder, const std::string& file)
{
    // Matches any module loaded to run (every kind but a data file) by exact lower-case file name
    // and folder; a record with an empty folder matches whatever folder was asked.
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    for (const auto& [handle, info] : gDLLModules) {
        if (info.kind != kDLLKindDataFile && file == info.fileName &&
            (info.folder[0] == '\0' || folder == info.folder))
            return handle;
    }
    return nullptr;
}

// A data mapping of the same file, which a second data-file load shares.
HMODULE FindDataFile(const std::string& folder, const std::string& file, DWORD tag)
{
    // Unlike FindLoadedModule, the folder must match exactly and the handle's low two bits must
    // equal the tag, so data-file and image-resource mappings of one file stay separate.
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    for (const auto& [handle, info] : gDLLModules) {
        if (info.kind == kDLLKindDataFile && file == info.fileName && folder == info.folder &&
            (reinterpret_cast<std::uintptr_t>(handle) & 3) == tag)
            return handle;
    }
    return nullptr;
}

// The DLL as the game names it, found where it asked and else in the
// executable's folder.
template <typename Load>
HMODULE LoadFromGameFolders(const std::string& folder, Load load)
{
    // `load` takes a folder and returns null on a miss. With the game in 'c:\games\x' and a
    // request resolved to 'c:\work\plugins', 'c:\work\plugins' is tried first, then 'c:\games\x';
    // when both are the same folder, it is tried once.
    HMODULE image = load(folder);
    std::string executableFolder;
    if (!image && ExecutableFolder(&executableFolder) && executableFolder != folder)
        image = load(executableFolder);
    return image;
}

// Serves data-file and image-resource loads: a module already running, else a shared mapping with
// the right tag, else a new mapping, in the asked folder and then the executable's.
HMODULE LoadAsData(LPCSTR name, const std::string& folder, const std::string& file, DWORD flags)
{
    // A module already loaded to run serves its resources as it is.
    if (HMODULE loaded = FindLoadedModule(folder, file)) {
        Qin_Log(QIN_LOG_DEBUG, "\talready loaded, returning HMODULE %p", loaded);
        return loaded;
    }
    bool imageResource = flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE;
    // Image-resource and plain data loads get different tags, and so different handles, for the
    // same file.
    DWORD tag = imageResource ? kDataFileImageResourceTag : kDataFileTag;
    if (HMODULE mapped = LoadFromGameFolders(folder, [&](const std::string& where) {
            HMODULE shared = FindDataFile(where, file, tag);
            return shared ? shared : LoadWindowsPEFileAsData(where.c_str(), file.c_str(), imageResource);
        }))
        return mapped;
    return Qin_Fail<HMODULE>(nullptr, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING,
                             "Qin_LoadLibraryEx() couldn't load '%s' as a data file, returning NULL!", name);
}

} // namespace

// Replaces any record already under the handle, so loading an emulated DLL again rewrites its
// record with fresh info.
void DLL_Register(HMODULE handle, DLLInfo info)
{
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    gDLLModules[handle] = std::move(info);
}

// Copies the record out so the caller works without the lock; `out` may be null to test only that
// the handle is registered.
bool DLL_Find(HMODULE handle, DLLInfo* out)
{
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    auto found = gDLLModules.find(handle);
    if (found == gDLLModules.end())
        return false;
    if (out)
        *out = found->second;
    return true;
}

// A snapshot of the modules that still want thread notifications, taken under the lock so their
// entry points can be called after it is released.
std::vector<DLLNotification> DLL_ThreadNotificationModules()
{
    std::vector<DLLNotification> modules;
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    for (const auto& [handle, info] : gDLLModules) {
        if (info.threadNotification)
            modules.push_back({handle, info.entryPoint});
    }
    return modules;
}

// Turns a name as the game gives it into the lower-case folder and file the module records use: '
// C:/Games/X/Foo ' becomes folder 'c:\games\x' and file 'foo.dll'. Returns false when the path
// cannot be made absolute within 1024 bytes or names a folder with no file.
bool ProcessLibraryPath(const char* name, std::string* folder, std::string* file)
{
    // Names longer than 1023 characters are cut here, before blanks are trimmed from both ends.
    std::string trimmed(name, strnlen(name, kNameSize - 1));
    auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!trimmed.empty() && isBlank(trimmed.back()))
        trimmed.pop_back();
    size_t first = 0;
    while (first < trimmed.size() && isBlank(trimmed[first]))
        ++first;
    trimmed.erase(0, first);

    char full[kNameSize];
    char* filePart = nullptr;
    DWORD length = Qin_GetFullPathNameA(trimmed.c_str(), sizeof full, full, &filePart);
    // A length of 1024 or more is the size needed, not a result; a name ending in a separator
    // leaves an empty file part.
    if (length == 0 || length >= sizeof full || !filePart || !*filePart)
        return false;
    // Lower-cased and slash-converted in place, so filePart still points at the file inside the
    // same buffer.
    for (char* c = full; *c; ++c)
        *c = *c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    *file = filePart;
    size_t folderLength = filePart - full;
    // The folder is kept without its trailing backslash: 'c:\foo.dll' gives folder 'c:'.
    if (folderLength > 0 && full[folderLength - 1] == '\\')
        --folderLength;
    folder->assign(full, folderLength);
    // Only a name with no dot at all gets '.dll'; one that already has an extension, such as
    // 'ksproxy.ax', is kept as it is.
    if (file->find('.') == std::string::npos)
        *file += ".dll";
    return true;
}

HMODULE WINAPI Qin_LoadLibraryA(LPCSTR name)
{
    return Qin_LoadLibraryExA(name, nullptr, 0);
}

HMODULE WINAPI Qin_LoadLibraryW(LPCWSTR name)
{
    std::string narrow;
    if (!Narrow(name, &narrow))
        return nullptr;
    return Qin_LoadLibraryExA(narrow.c_str(), nullptr, 0);
}

HMODULE WINAPI Qin_LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags)
{
    std::string narrow;
    if (!Narrow(name, &narrow))
        return nullptr;
    return Qin_LoadLibraryExA(narrow.c_str(), file, flags);
}

// Resolves in this order: a module already loaded (unless a data load is asked for), an emulated
// DLL by file name, a data mapping, then a PE image from the asked folder or the executable's.
HMODULE WINAPI Qin_LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags)
{
    Qin_Log(QIN_LOG_DEBUG, "Qin_LoadLibraryExA() - wants to load '%s' with flags 0x%x", name ? name : "(null)", flags);
    // A file handle is refused with ERROR_INVALID_PARAMETER.
    if (file)
        return Qin_Fail<HMODULE>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                                 "Qin_LoadLibraryExA() for '%s' with a file handle, which must be NULL",
                                 name ? name : "(null)");
    constexpr DWORD kKnownFlags = DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE | LOAD_WITH_ALTERED_SEARCH_PATH |
                                  LOAD_IGNORE_CODE_AUTHZ_LEVEL | LOAD_LIBRARY_AS_IMAGE_RESOURCE |
                                  LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | kLoadLibrarySearchFlags;
    // Unknown flags are only logged; the load goes on with the flags it knows.
    if (flags & ~kKnownFlags) {
        Qin_Log(QIN_LOG_WARNING, "Qin_LoadLibraryExA() for '%s' has non-zero flags ( 0x%x ), probably unhandled functionality!",
                name ? name : "(null)", flags);
    }
    // A null or empty name returns null without setting an error.
    if (!name || !*name)
        return nullptr;
    bool asData = flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!asData) {
        // This lookup also loads ntdll.dll on demand.
        if (HMODULE loaded = Qin_GetModuleHandleA(name)) {
            Qin_Log(QIN_LOG_DEBUG, "\talready loaded, returning HMODULE %p", loaded);
            return loaded;
        }
    }
    std::string folder, fileName;
    if (!ProcessLibraryPath(name, &folder, &fileName))
        return Qin_Fail<HMODULE>(nullptr, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING,
                                 "Qin_LoadLibraryEx() couldn't load '%s', returning NULL!", name);
    // These .ax names are looked up under their .dll names from here on.
    if (strcasecmp(fileName.c_str(), "ksproxy.ax") == 0)
        fileName = "ksproxy.dll";
    else if (strcasecmp(fileName.c_str(), "mpg2splt.ax") == 0)
        fileName = "mpg2splt.dll";

    Qin_Log(QIN_LOG_DEBUG, "Qin_LoadLibraryA() - Scanning libtable for '%s'", fileName.c_str());
    // Emulated DLLs are matched on file name alone, so the folder the game asked for plays no
    // part.
    if (const Qin_ExportedSyms* table = Qin_FindWin32DLL(fileName.c_str())) {
        // An emulated DLL has no file to map: whatever the flags, the game
        // gets its module, which has no resources.
        Qin_Log(QIN_LOG_DEBUG, "LoadLibraryA - %s has libtable pointer %p", fileName.c_str(), table);
        // The export table pointer doubles as the module handle, so each emulated DLL keeps one
        // handle however often it is loaded.
        HMODULE handle = const_cast<Qin_ExportedSyms*>(table);
        DLLInfo info;
        std::snprintf(info.fileName, sizeof info.fileName, "%s", fileName.c_str());
        info.kind = kDLLKindEmulated;
        info.exportTable = table;
        DLL_Register(handle, std::move(info));
        // Compared with the lower-case name from ProcessLibraryPath, so any capitalisation of
        // opengl32 is recorded.
        if (fileName == "opengl32.dll")
            gOpenGLDLLHandle = handle;
        return handle;
    }
    if (asData)
        return LoadAsData(name, folder, fileName, flags);

    // DONT_RESOLVE_DLL_REFERENCES selects the loader's WithoutReferences mode; any other flags run
    // the image.
    PELoadMode mode = flags & DONT_RESOLVE_DLL_REFERENCES ? PELoadMode::WithoutReferences : PELoadMode::Run;
    Qin_Log(QIN_LOG_DEBUG, "Qin_LoadLibraryA() - Trying to load %s as PE binary", fileName.c_str());
    if (HMODULE image = LoadFromGameFolders(folder, [&](const std::string& where) {
            return LoadWindowsPEFile(where.c_str(), fileName.c_str(), false, mode);
        }))
        return image;
    return Qin_Fail<HMODULE>(nullptr, ERROR_FILE_NOT_FOUND, QIN_LOG_WARNING,
                             "Qin_LoadLibraryEx() couldn't load '%s', returning NULL!", name);
}

HMODULE WINAPI Qin_GetModuleHandleA(LPCSTR name)
{
    // A null name means the main executable.
    if (!name)
        return gMainExecutableHandle;
    std::string folder, file;
    if (!ProcessLibraryPath(name, &folder, &file))
        return Qin_Fail<HMODULE>(nullptr, ERROR_MOD_NOT_FOUND, QIN_LOG_DEBUG, "GetModuleHandleA('%s') - no file name", name);
    if (HMODULE found = FindLoadedModule(folder, file))
        return found;
    // Only the exact name 'ntdll.dll' is loaded on demand. tLoadingNtdll makes the nested
    // LoadLibraryExA, whose own GetModuleHandleA check comes back here, miss and go on to load it.
    if (std::strcmp(name, "ntdll.dll") == 0 && !tLoadingNtdll) {
        tLoadingNtdll = true;
        HMODULE ntdll = Qin_LoadLibraryExA("ntdll.dll", nullptr, 0);
        tLoadingNtdll = false;
        return ntdll;
    }
    return Qin_Fail<HMODULE>(nullptr, ERROR_MOD_NOT_FOUND, QIN_LOG_DEBUG, "GetModuleHandleA('%s') - not loaded", name);
}

HMODULE WINAPI Qin_GetModuleHandleW(LPCWSTR name)
{
    if (!name)
        return gMainExecutableHandle;
    std::string narrow;
    // The name is known to be non-null here, so Narrow cannot return false and its result is
    // ignored.
    Narrow(name, &narrow);
    return Qin_GetModuleHandleA(narrow.c_str());
}

namespace {

// The module holding `address`: a PE image whose range holds it, or an
// emulated DLL that exports a function at exactly that address.
HMODULE ModuleAtAddress(DWORD address)
{
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    for (const auto& [handle, info] : gDLLModules) {
        // PE images are checked first, by range; the subtraction is unsigned, so an address below
        // base wraps high and fails the size test.
        if (info.kind == kDLLKindPEImage && info.base <= address && address - info.base < info.imageSize)
            return handle;
    }
    // Emulated DLLs have no range, only their exported functions' addresses, compared as 32-bit
    // values; address 0 is skipped so entries with a null function never match.
    for (const auto& [handle, info] : gDLLModules) {
        if (info.kind != kDLLKindEmulated || !address)
            continue;
        // Each table ends at an entry with a null name.
        for (const Qin_ExportedSyms* entry = info.exportTable; entry->name; ++entry) {
            if (static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(entry->function)) == address)
                return handle;
        }
    }
    return nullptr;
}

// Modules are never unloaded, so every handle is as good as pinned and a
// reference count has nothing to keep alive: both flags are honoured as
// they are.
BOOL GetModuleHandleEx(const char* function, DWORD flags, LPCSTR name, bool nameIsAddress, HMODULE* result)
{
    constexpr DWORD kKnownFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT |
                                  GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    // Cleared first, so every failure with a non-null result pointer leaves it null.
    if (result)
        *result = nullptr;
    // Refused when the result pointer is null, a flag falls outside the three known ones, or PIN
    // comes together with UNCHANGED_REFCOUNT.
    if (!result || (flags & ~kKnownFlags) ||
        ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)))
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "%s - flags 0x%x or result %p refused",
                        function, flags, result);
    // With FROM_ADDRESS, the name pointer is itself an address inside the module.
    if (nameIsAddress)
        *result = ModuleAtAddress(static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(name)));
    else
        *result = Qin_GetModuleHandleA(name);
    if (!*result)
        return Qin_Fail(FALSE_, ERROR_MOD_NOT_FOUND, QIN_LOG_DEBUG, "%s - no module for %p", function, name);
    return TRUE_;
}

} // namespace

BOOL WINAPI Qin_GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* result)
{
    return GetModuleHandleEx("GetModuleHandleExA()", flags, name, flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                             result);
}

BOOL WINAPI Qin_GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* result)
{
    // An address is passed through untouched, as it is not text to convert.
    if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS)
        return GetModuleHandleEx("GetModuleHandleExW()", flags, reinterpret_cast<LPCSTR>(name), true, result);
    std::string narrow;
    bool named = Narrow(name, &narrow);
    // A null name stays null and so yields the main executable.
    return GetModuleHandleEx("GetModuleHandleExW()", flags, named ? narrow.c_str() : nullptr, false, result);
}

namespace {

void* LookUp(HMODULE module, LPCSTR nameOrOrdinal, bool binding)
{
    DLLInfo info;
    // Data mappings have no callable exports, so a lookup in one fails like an unknown handle,
    // with ERROR_MOD_NOT_FOUND.
    if (!DLL_Find(module, &info) || info.kind == kDLLKindDataFile)
        return Qin_Fail<void*>(nullptr, ERROR_MOD_NOT_FOUND, QIN_LOG_ERROR,
                               "GetProcAddress() - Couldn't find HMODULE %p in the list of loaded modules!!!", module);
    if (info.kind == kDLLKindEmulated)
        return GetProcAddressInEmulatedDLL(module, info, nameOrOrdinal, binding);
    return GetProcAddressInImage(module, info, nameOrOrdinal, binding);
}

} // namespace

void* WINAPI Qin_GetProcAddress(HMODULE module, LPCSTR nameOrOrdinal)
{
    // Probing form: a missing export returns null with ERROR_PROC_NOT_FOUND.
    return LookUp(module, nameOrOrdinal, false);
}

void* DLL_BindImport(HMODULE module, LPCSTR nameOrOrdinal)
{
    return LookUp(module, nameOrOrdinal, true);
}

bool Qin_GetFunctionFromOrdinal(WORD ordinal, const char* dllName, const char** targetDll, const char** functionName)
{
    // Maps an emulated DLL's ordinal to its function name, appending '.dll' to a bare DLL name,
    // and reports whether another DLL serves it. `targetDll` may be null; otherwise it is set to
    // null when the same DLL serves the function.
    std::string file = Lowercase(dllName ? dllName : "");
    if (file.find('.') == std::string::npos)
        file += ".dll";
    const Qin_ExportedSyms* table = Qin_FindWin32DLL(file.c_str());
    if (!table) {
        Qin_Log(QIN_LOG_ERROR, "Dll '%s' doesn't have hardcoded ordinal table in Qin!! Add it.", dllName ? dllName : "");
        return false;
    }
    const Qin_ExportedSyms* entry = Qin_GetSymByOrdinal(table, ordinal);
    if (!entry) {
        Qin_Log(QIN_LOG_ERROR, "Requested ordinal %u not found in hardcoded table for dll '%s'. Add it.", ordinal, dllName);
        return false;
    }
    // wsock32 is the older face of ws2_32: the functions both offer are
    // ws2_32's.
    const char* target = nullptr;
    // A wsock32 ordinal whose name ws2_32 also exports is sent to ws2_32.dll; the rest stay in
    // wsock32.
    if (table == wsock32_syms && Qin_GetSymByName(ws2_32_syms, entry->name))
        target = "ws2_32.dll";
    *functionName = entry->name;
    if (targetDll)
        *targetDll = target;
    if (target)
        Qin_Log(QIN_LOG_DEBUG, "Requested ordinal %u in dll '%s' maps to dll '%s' - function '%s'.", ordinal, dllName,
                target, entry->name);
    else
        Qin_Log(QIN_LOG_DEBUG, "Requested ordinal %u in dll '%s' maps to same dll - function '%s'.", ordinal, dllName,
                entry->name);
    return true;
}

// Builds the path: the executable for null or its own handle, folder and file for a PE image, and
// for an emulated DLL its file name placed in the executable's folder.
DWORD WINAPI Qin_GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size)
{
    // Cleared up front, so a success leaves ERROR_SUCCESS behind.
    Qin_SetLastError(ERROR_SUCCESS);
    if (size == 0 || !buffer)
        return 0;
    std::string path;
    if (!module || module == gMainExecutableHandle) {
        path = gWin32ExePath;
    } else {
        DLLInfo info;
        if (!DLL_Find(module, &info) || info.kind == kDLLKindDataFile)
            return Qin_Fail<DWORD>(0, ERROR_MOD_NOT_FOUND, QIN_LOG_DEBUG, "GetModuleFileNameA(%p) - no such module", module);
        if (info.kind == kDLLKindPEImage) {
            path = std::string(info.folder) + "\\" + info.fileName;
        } else {
            std::string executable = gWin32ExePath;
            size_t lastBackslash = executable.find_last_of('\\');
            path = (lastBackslash == std::string::npos ? std::string() : executable.substr(0, lastBackslash + 1)) +
                   info.fileName;
        }
    }
    // Slashes become backslashes, and one pair of surrounding quotes left by the executable path
    // is dropped.
    std::replace(path.begin(), path.end(), '/', '\\');
    if (!path.empty() && path.front() == '"')
        path.erase(0, 1);
    if (!path.empty() && path.back() == '"')
        path.pop_back();
    // When the buffer is too small, the first `size` bytes are copied with no terminator and
    // `size` is returned. With 'c:\g\a.dll' (10 characters), size 10 gives 10 unterminated bytes;
    // size 11 gives the full name with its terminator and returns 10.
    if (path.size() + 1 > size) {
        std::memcpy(buffer, path.data(), size);
        return size;
    }
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return path.size();
}

DWORD WINAPI Qin_GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size)
{
    char narrow[kModuleFileNameWSize];
    // Asks for one byte less than the buffer, so narrow[length] below always lies inside it, even
    // after a truncated copy.
    DWORD length = Qin_GetModuleFileNameA(module, narrow, sizeof narrow - 1);
    if (length == 0 || !buffer || size == 0)
        return 0;
    narrow[length] = '\0';
    // Same truncation rule as the A form: `size` characters without a terminator, and `size`
    // returned.
    if (length + 1 > size) {
        Qin_MultiByteToWideChar(0, 0, narrow, size, buffer, size);
        return size;
    }
    Qin_MultiByteToWideChar(0, 0, narrow, length + 1, buffer, length + 1);
    return length;
}

// Modules are never unloaded; the call only logs and always succeeds, even for an unknown handle.
BOOL WINAPI Qin_FreeLibrary(HMODULE module)
{
    DLLInfo info;
    if (DLL_Find(module, &info))
        Qin_Log(QIN_LOG_DEBUG, "FreeLibrary called, trying to free '%s'", info.fileName);
    else
        Qin_Log(QIN_LOG_ERROR, "FreeLibrary called, trying to free module 0x%x, not found in dll map!",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(module)));
    return TRUE_;
}

BOOL WINAPI Qin_DisableThreadLibraryCalls(HMODULE module)
{
    // Clears the record's flag so DLL_ThreadNotificationModules leaves the module out from then
    // on; returns FALSE for an unknown handle or a data mapping, without setting an error.
    std::lock_guard<std::mutex> lock(gDLLsMutex);
    auto found = gDLLModules.find(module);
    if (found == gDLLModules.end() || found->second.kind == kDLLKindDataFile)
        return FALSE_;
    found->second.threadNotification = false;
    return TRUE_;
}
