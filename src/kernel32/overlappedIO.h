// The overlapped-I/O thread: one runtime thread that performs the queued
// transfers of overlapped kernel file handles in order and completes each
// the Windows way (OVERLAPPED status, then the completion routine as an
// APC, or the event, or the file handle's own signal).
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

#include <cstdint>

// Work done on a finished read before it is completed, on the I/O thread:
// the archive deciphers the blocks of an archived file here, so that no
// caller ever sees cipher text. False reports the read as failed.
struct OverlappedReadFixup {
    bool (*Run)(const OverlappedReadFixup& fixup, void* buffer, DWORD bytes);
    int Descriptor;
    uint64_t DataOffset;
    uint64_t FileSize;
    uint32_t Interval;
    uint64_t Start;
};

// Queues a transfer of `byteCount` bytes at the 64-bit `position` of the
// kernel file handle `file`; the caller has set Internal to STATUS_PENDING.
// The completion routine (when given) runs on the calling thread.
void Synchronisation_SetupOverlappedIOTask(HANDLE file, DWORD byteCount, OVERLAPPED* overlapped, void* buffer,
                                           bool isWrite, LPOVERLAPPED_COMPLETION_ROUTINE routine, uint64_t position,
                                           const OverlappedReadFixup* fixup = nullptr);
// Completes the queued transfers of the file (of that thread only, when
// `thread` is non-null) that have not started with ERROR_OPERATION_ABORTED.
void Synchronisation_CancelOverlappedIO(HANDLE file, HANDLE thread);

DWORD WINAPI OverlappedIOThreadFunction(LPVOID);
