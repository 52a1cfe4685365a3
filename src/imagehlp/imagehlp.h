// imagehlp.dll: its symbol and stack-walk functions answer as if no
// symbols were found.
#pragma once

#include "common/wintypes.h"

// Addresses are taken as DWORDs, so these declarations carry 32-bit address values only.
DWORD WINAPI Qin_ImageHlp_SymGetModuleBase(HANDLE process, DWORD address);
BOOL WINAPI Qin_ImageHlp_SymGetSymFromAddr(HANDLE process, DWORD address, DWORD* displacement, LPVOID symbol);
// The six LPVOIDs carry the frame, the context and four callback addresses as untyped values, so
// no stack-frame or context structure layout is needed here.
BOOL WINAPI Qin_ImageHlp_StackWalk(DWORD machine, HANDLE process, HANDLE thread, LPVOID frame, LPVOID context,
                                   LPVOID readMemory, LPVOID functionTableAccess, LPVOID moduleBase,
                                   LPVOID translateAddress);
LPVOID WINAPI Qin_ImageHlp_SymFunctionTableAccess(HANDLE process, DWORD address);
// base and size are DWORDs, giving a 32-bit module range.
DWORD WINAPI Qin_ImageHlp_SymLoadModule(HANDLE process, HANDLE file, LPCSTR imageName, LPCSTR moduleName,
                                        DWORD base, DWORD size);
// invadeProcess is a 32-bit Win32 BOOL, not the BYTE-sized BOOLEAN that the hid.dll exports use.
BOOL WINAPI Qin_ImageHlp_SymInitialize(HANDLE process, LPCSTR searchPath, BOOL invadeProcess);
DWORD WINAPI Qin_ImageHlp_SymSetOptions(DWORD options);
DWORD WINAPI Qin_ImageHlp_SymGetOptions();
BOOL WINAPI Qin_ImageHlp_SymCleanup(HANDLE process);
BOOL WINAPI Qin_ImageHlp_SymGetLineFromAddr(HANDLE process, DWORD address, DWORD* displacement, LPVOID line);
// lineNumber is passed by value, while the displacement comes back through the LONG pointer.
BOOL WINAPI Qin_ImageHlp_SymGetLineFromName(HANDLE process, LPSTR moduleName, LPSTR fileName, DWORD lineNumber,
                                            LONG* displacement, LPVOID line);
BOOL WINAPI Qin_ImageHlp_SymGetLineNext(HANDLE process, LPVOID line);
BOOL WINAPI Qin_ImageHlp_SymGetLinePrev(HANDLE process, LPVOID line);
// fileNameStop and matchStop are out pointers into the two compared strings.
BOOL WINAPI Qin_ImageHlp_SymMatchFileName(LPCSTR fileName, LPCSTR match, LPSTR* fileNameStop, LPSTR* matchStop);
