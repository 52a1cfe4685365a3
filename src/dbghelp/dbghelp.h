// dbghelp.dll: symbol undecoration when a C library offers it; the symbol
// and stack-walk functions answer as if no symbols were found, and no
// minidump is ever written.
#pragma once

#include "common/wintypes.h"

using DWORD64 = ULONGLONG;

// Returns the length of the name written to output without its terminator, or 0 when name or
// output is null, no __unDName is found, or the undecorator fails.
DWORD WINAPI Qin_UnDecorateSymbolName(LPCSTR name, LPSTR output, DWORD outputSize, DWORD flags);
// Always FALSE with ERROR_CALL_NOT_IMPLEMENTED as the last error; the file handle and every other
// argument are left untouched.
BOOL WINAPI Qin_MiniDumpWriteDump(HANDLE process, DWORD processId, HANDLE file, DWORD type, LPVOID exception,
                                  LPVOID userStreams, LPVOID callback);
// Returns FALSE without creating any directory or setting a last error.
BOOL WINAPI Qin_MakeSureDirectoryPathExists(LPCSTR path);
// Returns FALSE and keeps no per-process state, so SymCleanup, which also returns FALSE, has
// nothing to release.
BOOL WINAPI Qin_SymInitialize(HANDLE process, LPCSTR searchPath, BOOL invadeProcess);
BOOL WINAPI Qin_SymCleanup(HANDLE process);
// Options are not stored: SymGetOptions returns 0 whatever was set before.
DWORD WINAPI Qin_SymSetOptions(DWORD options);
DWORD WINAPI Qin_SymGetOptions();
BOOL WINAPI Qin_SymSetContext(HANDLE process, LPVOID stackFrame, LPVOID context);
BOOL WINAPI Qin_SymSetSearchPath(HANDLE process, LPCSTR searchPath);
BOOL WINAPI Qin_SymGetSearchPath(HANDLE process, LPSTR searchPath, DWORD size);
// Both load functions return 0 whatever the base and size, the result meaning no module was
// loaded.
DWORD WINAPI Qin_SymLoadModule(HANDLE process, HANDLE file, LPCSTR imageName, LPCSTR moduleName, DWORD base,
                               DWORD size);
DWORD64 WINAPI Qin_SymLoadModule64(HANDLE process, HANDLE file, LPCSTR imageName, LPCSTR moduleName,
                                   DWORD64 base, DWORD size);
DWORD WINAPI Qin_SymGetModuleBase(HANDLE process, DWORD address);
DWORD64 WINAPI Qin_SymGetModuleBase64(HANDLE process, DWORD64 address);
BOOL WINAPI Qin_SymGetModuleInfo64(HANDLE process, DWORD64 address, LPVOID moduleInfo);
BOOL WINAPI Qin_SymFromAddr(HANDLE process, DWORD64 address, DWORD64* displacement, LPVOID symbol);
BOOL WINAPI Qin_SymGetSymFromAddr(HANDLE process, DWORD address, DWORD* displacement, LPVOID symbol);
BOOL WINAPI Qin_SymGetSymFromAddr64(HANDLE process, DWORD64 address, DWORD64* displacement, LPVOID symbol);
BOOL WINAPI Qin_SymGetLineFromAddr(HANDLE process, DWORD address, DWORD* displacement, LPVOID line);
BOOL WINAPI Qin_SymGetLineFromAddr64(HANDLE process, DWORD64 address, DWORD* displacement, LPVOID line);
BOOL WINAPI Qin_SymGetTypeInfo(HANDLE process, DWORD64 moduleBase, ULONG typeId, DWORD request, LPVOID info);
BOOL WINAPI Qin_SymEnumSymbols(HANDLE process, DWORD64 moduleBase, LPCSTR mask, LPVOID callback, LPVOID context);
// Both return null for every address: no function table is ever found.
LPVOID WINAPI Qin_SymFunctionTableAccess(HANDLE process, DWORD address);
LPVOID WINAPI Qin_SymFunctionTableAccess64(HANDLE process, DWORD64 address);
// Both fail on the first call, leaving frame and context as passed; none of the callback
// arguments, such as readMemory, is ever invoked.
BOOL WINAPI Qin_StackWalk(DWORD machine, HANDLE process, HANDLE thread, LPVOID frame, LPVOID context,
                          LPVOID readMemory, LPVOID functionTableAccess, LPVOID moduleBase,
                          LPVOID translateAddress);
BOOL WINAPI Qin_StackWalk64(DWORD machine, HANDLE process, HANDLE thread, LPVOID frame, LPVOID context,
                            LPVOID readMemory, LPVOID functionTableAccess, LPVOID moduleBase,
                            LPVOID translateAddress);
