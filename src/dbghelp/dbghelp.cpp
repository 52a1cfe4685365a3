/*
 * Implements the dbghelp exports. UnDecorateSymbolName hands its work to __unDName from
 * msvcrt.dll; the library handle and the function pointer are looked up on first use under a mutex
 * and cached, and the undecorator gets allocation callbacks on the process heap. MiniDumpWriteDump
 * logs a warning and sets a last error. Every other function ignores its arguments and returns
 * FALSE_, 0 or null without setting a last error.
 */
#include "dbghelp/dbghelp.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/loader/dll.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/threads/threads.h"

#include <cstring>
#include <mutex>

namespace {

// msvcrt's undecorator: (output, name, output size, allocate, free, flags);
// its callbacks use the C calling convention.
using AllocateFunction = void*(__attribute__((cdecl)) *)(unsigned size);
using FreeFunction = void(__attribute__((cdecl)) *)(void* block);
using UnDNameFunction = char*(__attribute__((cdecl)) *)(char* output, const char* name, int outputSize,
                                                          AllocateFunction allocate, FreeFunction free,
                                                          unsigned short flags);

// Guards both cached values below, so concurrent first calls load the library and look up the
// function once; the undecorator itself runs outside the lock.
std::mutex gUnDNameGuard;
// Stays null while msvcrt.dll cannot be loaded, so each later call tries to load it again; no code
// here frees the handle once it is set.
HMODULE msvcrtHandle = nullptr;
UnDNameFunction UnDNameProcAddr = nullptr;

// Working memory for __unDName, not zeroed (flags 0). force_align_arg_pointer realigns the stack
// on entry, because the library's code calling it need not keep the alignment this side's code
// expects.
__attribute__((cdecl, force_align_arg_pointer)) void* AllocateForUnDName(unsigned size)
{
    return Qin_HeapAlloc(Qin_GetProcessHeap(), 0, size);
}

// Frees into the same process heap the allocation callback uses, so the two must stay paired.
__attribute__((cdecl, force_align_arg_pointer)) void FreeForUnDName(void* block)
{
    Qin_HeapFree(Qin_GetProcessHeap(), 0, block);
}

// A C library of the game's may offer the undecorator; the runtime has
// none of its own. Looked for again while it is missing.
UnDNameFunction FindUnDName()
{
    std::lock_guard<std::mutex> guard(gUnDNameGuard);
    // The handle and the function are looked up separately: a loaded library without __unDName
    // keeps its handle, and only the name lookup is repeated on later calls.
    if (!msvcrtHandle)
        msvcrtHandle = Qin_LoadLibraryA("msvcrt.dll");
    if (msvcrtHandle && !UnDNameProcAddr)
        UnDNameProcAddr = reinterpret_cast<UnDNameFunction>(Qin_GetProcAddress(msvcrtHandle, "__unDName"));
    return UnDNameProcAddr;
}

} // namespace

DWORD WINAPI Qin_UnDecorateSymbolName(LPCSTR name, LPSTR output, DWORD outputSize, DWORD flags)
{
    if (!name || !output)
        return 0;
    UnDNameFunction undecorate = FindUnDName();
    if (!undecorate) {
        Qin_Log(QIN_LOG_DEBUG, "UnDecorateSymbolName() no C library offers __unDName");
        return 0;
    }
    // outputSize is narrowed to int and flags to unsigned short, so flag bits above the low 16
    // never reach the undecorator; a null result counts as failure.
    if (!undecorate(output, name, static_cast<int>(outputSize), AllocateForUnDName, FreeForUnDName,
                    static_cast<unsigned short>(flags)))
        return 0;
    // The length is counted in the output buffer itself; e.g. an output of "Foo::bar" gives 8.
    return static_cast<DWORD>(std::strlen(output));
}

BOOL WINAPI Qin_MiniDumpWriteDump(HANDLE, DWORD, HANDLE, DWORD, LPVOID, LPVOID, LPVOID)
{
    Qin_Log(QIN_LOG_WARNING, "MiniDumpWriteDump() minidumps are not written");
    Qin_SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE_;
}

BOOL WINAPI Qin_MakeSureDirectoryPathExists(LPCSTR)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymInitialize(HANDLE, LPCSTR, BOOL)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymCleanup(HANDLE)
{
    return FALSE_;
}

DWORD WINAPI Qin_SymSetOptions(DWORD)
{
    return 0;
}

DWORD WINAPI Qin_SymGetOptions()
{
    return 0;
}

BOOL WINAPI Qin_SymSetContext(HANDLE, LPVOID, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymSetSearchPath(HANDLE, LPCSTR)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymGetSearchPath(HANDLE, LPSTR, DWORD)
{
    return FALSE_;
}

DWORD WINAPI Qin_SymLoadModule(HANDLE, HANDLE, LPCSTR, LPCSTR, DWORD, DWORD)
{
    return 0;
}

DWORD64 WINAPI Qin_SymLoadModule64(HANDLE, HANDLE, LPCSTR, LPCSTR, DWORD64, DWORD)
{
    return 0;
}

DWORD WINAPI Qin_SymGetModuleBase(HANDLE, DWORD)
{
    return 0;
}

DWORD64 WINAPI Qin_SymGetModuleBase64(HANDLE, DWORD64)
{
    return 0;
}

BOOL WINAPI Qin_SymGetModuleInfo64(HANDLE, DWORD64, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymFromAddr(HANDLE, DWORD64, DWORD64*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymGetSymFromAddr(HANDLE, DWORD, DWORD*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymGetSymFromAddr64(HANDLE, DWORD64, DWORD64*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymGetLineFromAddr(HANDLE, DWORD, DWORD*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymGetLineFromAddr64(HANDLE, DWORD64, DWORD*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymGetTypeInfo(HANDLE, DWORD64, ULONG, DWORD, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_SymEnumSymbols(HANDLE, DWORD64, LPCSTR, LPVOID, LPVOID)
{
    return FALSE_;
}

LPVOID WINAPI Qin_SymFunctionTableAccess(HANDLE, DWORD)
{
    return nullptr;
}

LPVOID WINAPI Qin_SymFunctionTableAccess64(HANDLE, DWORD64)
{
    return nullptr;
}

BOOL WINAPI Qin_StackWalk(DWORD, HANDLE, HANDLE, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_StackWalk64(DWORD, HANDLE, HANDLE, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID)
{
    return FALSE_;
}
