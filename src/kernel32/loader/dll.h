// The module map (every loaded emulated DLL and PE image) and the kernel32
// module functions: LoadLibrary, GetProcAddress, GetModuleHandle,
// GetModuleFileName, FreeLibrary.
#pragma once

#include "common/wintypes.h"
#include "kernel32/loader/libtable.h"
#include "kernel32/loader/peimage.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A data file is an image mapped for its resources only (LoadLibraryEx's
// data-file forms): it is no module to GetModuleHandle or GetProcAddress.
enum DLLKind { kDLLKindEmulated = 1, kDLLKindPEImage = 2, kDLLKindDataFile = 3 };

// LoadLibraryEx's flags.
constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x1;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;
constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x8;
constexpr DWORD LOAD_IGNORE_CODE_AUTHZ_LEVEL = 0x10;
constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x20;
constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x40;
// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR .. LOAD_LIBRARY_SEARCH_DEFAULT_DIRS:
// where to look, and the game's DLLs are found in one place anyway.
constexpr DWORD kLoadLibrarySearchFlags = 0x1F00;

// GetModuleHandleEx's flags.
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

constexpr int kDLLFileNameSize = 260;
constexpr int kDLLFolderSize = 1024;

// One loaded module. The handle of a PE image is its base; the handle of an
// emulated DLL is the address of its export table.
struct DLLInfo {
    char fileName[kDLLFileNameSize] = {}; // lower case
    char folder[kDLLFolderSize] = {};     // Windows path without trailing backslash; empty for emulated DLLs
    int kind = 0;
    void* entryPoint = nullptr;
    void* resourceSection = nullptr; // the root of the image's resource directory
    DWORD resourceSize = 0;          // the bytes from there on that the runtime may read
    bool callEntryPoint = false;
    bool threadNotification = false;
    // A PE image's exports; shared, since records are copied out of the map
    // for every lookup and exports never change once read.
    std::shared_ptr<const PEExports> exports;
    const Qin_ExportedSyms* exportTable = nullptr;
    DWORD base = 0;
    DWORD imageSize = 0;
};

// Guards gDLLModules. Lookups copy what they need and release it before
// logging or calling out.
extern std::mutex gDLLsMutex;
extern std::map<HMODULE, DLLInfo> gDLLModules;
// The handle returned for "opengl32.dll", for wglGetProcAddress.
extern HMODULE gOpenGLDLLHandle;

// Stores the record under `handle`, replacing one with the same handle.
void DLL_Register(HMODULE handle, DLLInfo info);
// A copy of the module's record; false when the handle is not loaded.
bool DLL_Find(HMODULE handle, DLLInfo* out);

struct DLLNotification {
    HMODULE module;
    void* entryPoint;
};
// The modules to tell of thread start and end, in handle order.
std::vector<DLLNotification> DLL_ThreadNotificationModules();

// Splits a library name into its lower-case folder and file name (".dll"
// added when the name has no extension). False when the name has no file part.
bool ProcessLibraryPath(const char* name, std::string* folder, std::string* file);

HMODULE WINAPI Qin_LoadLibraryA(LPCSTR name);
HMODULE WINAPI Qin_LoadLibraryW(LPCWSTR name);
HMODULE WINAPI Qin_LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags);
HMODULE WINAPI Qin_LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
HMODULE WINAPI Qin_GetModuleHandleA(LPCSTR name);
HMODULE WINAPI Qin_GetModuleHandleW(LPCWSTR name);
BOOL WINAPI Qin_GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* result);
BOOL WINAPI Qin_GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* result);
DWORD WINAPI Qin_GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
DWORD WINAPI Qin_GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
BOOL WINAPI Qin_FreeLibrary(HMODULE module);
void* WINAPI Qin_GetProcAddress(HMODULE module, LPCSTR nameOrOrdinal);
BOOL WINAPI Qin_DisableThreadLibraryCalls(HMODULE module);

// What the loader binds a static import to: GetProcAddress's answer,
// except that a name or ordinal an emulated DLL does not offer gets
// EmptyFunction, so the game starts and ends only if it calls it.
void* DLL_BindImport(HMODULE module, LPCSTR nameOrOrdinal);

// The function an emulated DLL exports under a Windows ordinal, from the
// DLL's own export table: its name, and the DLL that serves it when that is
// another one (wsock32's functions are ws2_32's), else null. `dllName` is
// the DLL's file name, with or without ".dll", in any case. False, with a
// log line, for a DLL that is not emulated or an ordinal it does not carry.
bool Qin_GetFunctionFromOrdinal(WORD ordinal, const char* dllName, const char** targetDll,
                                const char** functionName);
