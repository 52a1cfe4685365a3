// Kernel file objects: a host descriptor behind a kernel handle of type 1.
// The archive layer opens every host file it uses as one (pack files, disk
// files, redirected copies) and reaches them only through checked paths;
// the game meets one directly only as the null device. Standard streams
// are kernel handles of type 3.
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"
#include "host/files.h"

#include <cstdint>

class ZafsHostPath;

constexpr DWORD kKernelFileMagic = 0xFDEAD;

struct KernelFileObject {
    DWORD Magic;
    int Descriptor;
    DWORD Overlapped; // FILE_FLAG_OVERLAPPED of the creating call, or 0
    char Path[1024];
};

// Opens a checked host path; a new type-1 handle, or null with the Windows
// error set as the last error. The access mask, disposition and flags are
// CreateFile's.
HANDLE Qin_Int_CreateHostFile(const ZafsHostPath& path, DWORD access, DWORD disposition, DWORD flags);
// The null device: reads as empty, discards writes.
HANDLE Qin_Int_OpenNullDevice(DWORD access, DWORD flags);

// The descriptor of a type-1 handle, or -1.
int HandleToFileDesc(HANDLE file);
bool Qin_Int_IsOverlappedFile(HANDLE file);
// The last error for a host error number.
DWORD FileObjects_WindowsError(int hostError);

// As the exported functions of the same names, on kernel handles.
BOOL Qin_Int_CloseHandle(HANDLE handle);
DWORD Qin_Int_GetFileType(HANDLE handle);
BOOL Qin_Int_ReadFile(HANDLE file, LPVOID buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped);
BOOL Qin_Int_ReadFileEx(HANDLE file, LPVOID buffer, DWORD count, OVERLAPPED* overlapped,
                        LPOVERLAPPED_COMPLETION_ROUTINE routine);
BOOL Qin_Int_WriteFile(HANDLE file, LPCVOID buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* overlapped);
BOOL Qin_Int_WriteFileEx(HANDLE file, LPCVOID buffer, DWORD count, OVERLAPPED* overlapped,
                         LPOVERLAPPED_COMPLETION_ROUTINE routine);
BOOL Qin_Int_GetOverlappedResult(HANDLE file, OVERLAPPED* overlapped, DWORD* bytes, BOOL wait);
BOOL Qin_Int_CancelIo(HANDLE file);
DWORD Qin_Int_SetFilePointer(HANDLE file, LONG distanceLow, LONG* distanceHigh, DWORD method);
BOOL Qin_Int_SetEndOfFile(HANDLE file);
DWORD Qin_Int_GetFileSize(HANDLE file, DWORD* sizeHigh);
BOOL Qin_Int_FlushFileBuffers(HANDLE file);

struct OverlappedReadFixup;
// Queues an overlapped read of `count` bytes at `position` on an overlapped
// kernel file: with a routine, answers as ReadFileEx; without, as ReadFile.
BOOL Qin_Int_QueueOverlappedRead(HANDLE file, void* buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped,
                                 uint64_t position, LPOVERLAPPED_COMPLETION_ROUTINE routine,
                                 const OverlappedReadFixup* fixup);
// Finishes an overlapped request that needs no transfer, signalling its
// event or the file as the I/O thread would.
void Qin_Int_FinishOverlappedAtOnce(HANDLE file, OVERLAPPED* overlapped, DWORD status);

// For the archive layer: positional transfers that leave the descriptor's
// position alone (-1 on a host failure, the last error set), and the
// object's host status.
long Qin_Int_ReadFileAt(HANDLE file, void* buffer, DWORD count, uint64_t position);
bool Qin_Int_SetFileSize(HANDLE file, uint64_t size);
bool Qin_Int_GetFileStatus(HANDLE file, host::ObjectStatus* status);
bool Qin_Int_SetFileReadOnly(HANDLE file, bool readOnly);

// Game output to a standard stream goes to the log.
void LogStdOutput(int level, const void* bytes, DWORD count);
