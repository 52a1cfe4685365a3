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

enum DLLKind { kDLLKindEmulated = 1, kDLLKindPEImage = 2 };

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
