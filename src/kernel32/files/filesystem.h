// The Windows file interface: CreateFile and what it returns (archive-layer
// handles, and the null device), closing, types, standard streams, reading,
// writing and file position.
#pragma once

#include "common/winfile.h"
#include "common/winsync.h"
#include "common/wintypes.h"
#include "kernel32/files/directories.h"

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

HANDLE WINAPI Qin_CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile);
HANDLE WINAPI Qin_CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE templateFile);
DWORD WINAPI Qin_GetFileType(HANDLE handle);
HANDLE WINAPI Qin_GetStdHandle(DWORD which);
BOOL WINAPI Qin_SetStdHandle(DWORD which, HANDLE handle);
UINT WINAPI Qin_SetHandleCount(UINT count);
HFILE WINAPI Qin_OpenFile(LPCSTR name, OFSTRUCT* reopen, UINT style);
HFILE WINAPI Qin__lopen(LPCSTR name, int mode);
HFILE WINAPI Qin__lclose(HFILE file);
UINT WINAPI Qin__lread(HFILE file, LPVOID buffer, UINT count);
UINT WINAPI Qin__lwrite(HFILE file, LPCSTR buffer, UINT count);
LONG WINAPI Qin__llseek(HFILE file, LONG offset, int origin);

BOOL WINAPI Qin_ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped);
BOOL WINAPI Qin_ReadFileEx(HANDLE file, LPVOID buffer, DWORD count, OVERLAPPED* overlapped,
                           LPOVERLAPPED_COMPLETION_ROUTINE routine);
BOOL WINAPI Qin_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* overlapped);
BOOL WINAPI Qin_WriteFileEx(HANDLE file, LPCVOID buffer, DWORD count, OVERLAPPED* overlapped,
                            LPOVERLAPPED_COMPLETION_ROUTINE routine);
BOOL WINAPI Qin_GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait);
BOOL WINAPI Qin_CancelIo(HANDLE file);
DWORD WINAPI Qin_SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method);
// The 64-bit distance arrives as its two halves, as a LARGE_INTEGER passed
// by value lies on the stack.
BOOL WINAPI Qin_SetFilePointerEx(HANDLE file, DWORD distanceLow, LONG distanceHigh, LARGE_INTEGER* newPosition,
                                 DWORD method);
BOOL WINAPI Qin_SetEndOfFile(HANDLE file);
DWORD WINAPI Qin_GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL WINAPI Qin_GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
BOOL WINAPI Qin_FlushFileBuffers(HANDLE file);

// For the runtime's own whole-file rewrites (profile files): moves a file
// written with CreateFileA over another of the game's names, replacing it,
// and removes such a file. ANSI names as the game gives them; false with
// the last error set.
BOOL Qin_Int_ReplaceFileA(LPCSTR from, LPCSTR to);
BOOL Qin_Int_DiscardFileA(LPCSTR name);
