// The overlapped-I/O thread: one runtime thread that performs the queued
// transfers of overlapped file objects in order and completes each the
// Windows way (OVERLAPPED status, then the completion routine as an APC,
// or the event, or the file object's own signal).
#pragma once

#include "common/winsync.h"
#include "common/wintypes.h"

class FileObject;
struct OverlappedTransfer;

// Queues a transfer of `file` (which the task holds until it completes);
// the caller has set Internal to STATUS_PENDING. The completion routine
// (when given) runs on the calling thread.
void Synchronisation_SetupOverlappedIOTask(FileObject& file, const OverlappedTransfer& transfer,
                                           OVERLAPPED* overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine);
// Completes the queued transfers of the file (of that thread only, when
// `thread` is non-null) that have not started with ERROR_OPERATION_ABORTED.
void Synchronisation_CancelOverlappedIO(const FileObject& file, HANDLE thread);

DWORD WINAPI OverlappedIOThreadFunction(LPVOID);
