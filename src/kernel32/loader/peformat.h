// The PE image loader: places the executable and the game's own DLLs in
// the low 2 GB, binds their imports, relocates them, records their exports
// and runs their TLS callbacks and entry points.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"
#include "kernel32/loader/peimage.h"

#include <vector>


// The executable's base (its module handle); set once.
extern HMODULE gMainExecutableHandle;
// The executable's resource directory.
extern void* gResourceSection;
// Images loaded before start-up ends, in the order their loading completed
// (a DLL before the image importing it, the executable last).
extern std::vector<HMODULE> gStaticModulesInitializationOrder;
extern bool gStaticModulesLoadedAndInitialized;
// The start-up images' TLS directories, their count and one thread's TLS
// bytes (templates and zero fill); each thread's TLS blocks come from them.
extern const PETlsDirectory** gTlsDirs;
extern DWORD gTlsModuleCount;
extern DWORD gTlsTotalSize;

// How an image is loaded: to run (imports bound, TLS prepared, entry
// point called), or, for LoadLibraryEx's DONT_RESOLVE_DLL_REFERENCES,
// relocated with its exports readable but nothing bound or called.
enum class PELoadMode { Run, WithoutReferences };

// Loads and registers one image ("folder\file"), read from the archive; the
// executable is the archive's default one. Null on failure.
HMODULE LoadWindowsPEFile(const char* folder, const char* file, bool executable,
                          PELoadMode mode = PELoadMode::Run);
// The same for an image already read into memory.
HMODULE LoadWindowsPEFileFromMemory(const char* folder, const char* file, const BYTE* data, DWORD size,
                                    bool executable, PELoadMode mode = PELoadMode::Run);
// Maps an image for its resources only (LoadLibraryEx's data-file forms):
// no relocation, no imports, no TLS, no entry point, and a handle that is
// the base marked in its low bits (kDataFileTag, or
// kDataFileImageResourceTag when asked as an image resource), which module
// lookups never answer with. Null on failure.
HMODULE LoadWindowsPEFileAsData(const char* folder, const char* file, bool imageResource);
HMODULE LoadWindowsPEFileAsDataFromMemory(const char* folder, const char* file, const BYTE* data, DWORD size,
                                          bool imageResource);
constexpr DWORD kDataFileTag = 1;
constexpr DWORD kDataFileImageResourceTag = 2;
// Reads an image from the archive (the default executable when `path` is
// null) and maps it; returns its base or 0.
DWORD LoadPEFile(const char* path, int executable);
// Maps an image held in memory and binds its imports; its base or 0.
DWORD LoadPEFileFromMemory(const BYTE* data, DWORD size, int executable);
// Binds the imports of a mapped image; unresolved imports end the process
// with a report. False when the import directory is damaged.
bool ConnectImports(HINSTANCE image, int executable);

// TLS set-up, then the TLS callbacks and entry points of every start-up
// image; false when an entry point refused.
bool FinishExecutableInitialization();
void CallTLSCallbacks(HINSTANCE module, DWORD reason);
// Whether the runtime may read [rva, rva + length) of the image at `base`:
// inside it, and on pages its section flags left readable.
bool Loader_ImageReadable(DWORD base, DWORD rva, DWORD length);
// The image's entry point (base + the header's offset); null when unknown.
void* PE_EntryPoint(HMODULE module);

// Bound to imports that stay unresolved; ends the process when called.
extern "C" [[noreturn]] void UnsupportedFunction() __attribute__((force_align_arg_pointer));

// The offset of `address` in the loaded image that holds it, with the
// image's file name copied to `name` (260 bytes); -1 when none does.
unsigned long AddressIsInsideModule(unsigned long address, char* name);
// "[0x%08x (%s)]" for the first return address on the caller's stack that
// lies in a loaded image, else "[Qin]". `out` holds 300 bytes.
void GetPossibleCallSource(char* out);
void lowercasecpy(char* out, const char* in, unsigned long size);

// Transfers control to a loaded executable's entry point on the calling
// thread's stack. When the entry point returns, the process ends with its
// result.
[[noreturn]] void PE_EnterExecutable(void* entryPoint);
// At the orderly end of the process: TLS callbacks and entry points of the
// loaded modules with DLL_PROCESS_DETACH.
void Loader_ProcessDetach();
