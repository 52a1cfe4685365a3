// The object behind every handle the file functions take: what CreateFile
// opens (type 1: a file or folder of the archive, of the archive's folder
// on disk or of the redirection, or the null device) and the standard
// streams (type 3). ReadFile, WriteFile and the rest find it through the
// handle table and ask it; they never learn where the bytes live.
#pragma once

#include "common/winfile.h"
#include "common/winsync.h"
#include "common/wintypes.h"
#include "host/files.h"
#include "kernel32/threads/synchronisationInternal.h"

#include <cstdint>

// One transfer of an overlapped request, done on the overlapped-I/O thread.
struct OverlappedTransfer {
    bool isWrite = false;
    void* buffer = nullptr;
    DWORD count = 0;
    uint64_t position = 0;
};

class FileObject : public WaitableObject {
public:
    static bool Accepts(Qin_HandleType type) { return type == HandleFile || type == HandleStdStream; }

    // Signalled when an overlapped request of the object ends without an
    // event of its own to signal.
    bool IsSignalledFor(DWORD) const override { return signalled; }

    // As the functions of the same names; the last error set on failure.
    virtual BOOL Read(void* buffer, DWORD count, DWORD* bytesRead, OVERLAPPED* overlapped);
    virtual BOOL ReadEx(void* buffer, DWORD count, OVERLAPPED* overlapped, LPOVERLAPPED_COMPLETION_ROUTINE routine);
    virtual BOOL Write(const void* buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* overlapped);
    virtual BOOL WriteEx(const void* buffer, DWORD count, OVERLAPPED* overlapped,
                         LPOVERLAPPED_COMPLETION_ROUTINE routine);
    virtual BOOL CancelIo();
    // Moves the position (FILE_BEGIN, FILE_CURRENT, FILE_END); false when
    // the object has none or the move fails.
    virtual bool Seek(int64_t distance, DWORD method, uint64_t* position);
    // The size, with the last error ERROR_SUCCESS (as GetFileSize leaves it).
    virtual bool Size(uint64_t* size);
    virtual BOOL SetEnd();
    virtual BOOL Flush();
    virtual DWORD FileType() const { return FILE_TYPE_DISK; }

    // On the overlapped-I/O thread: performs a queued transfer; the bytes
    // moved, with *status the OVERLAPPED's final status.
    virtual DWORD Transfer(const OverlappedTransfer& transfer, DWORD* status);

    // The object's own signalled state (the table's lock guards it).
    bool signalled = false;

protected:
    using WaitableObject::WaitableObject;
};

// A standard stream: what the game writes goes to the log. The console
// device (CreateFile of "CON" or "CONOUT$") is the output stream as a
// character device.
class StandardStream final : public FileObject {
public:
    static constexpr Qin_HandleType kHandleType = HandleStdStream;
    explicit StandardStream(int stream, bool console = false)
        : FileObject(HandleStdStream), stream(stream), console(console)
    {
    }

    BOOL Write(const void* buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED* overlapped) override;
    bool Seek(int64_t distance, DWORD method, uint64_t* position) override;
    BOOL Flush() override;
    DWORD FileType() const override { return console ? FILE_TYPE_CHAR : FILE_TYPE_PIPE; }

    const int stream; // 0 input, 1 output, 2 error
    const bool console;
};

// --- Shared by the file objects -------------------------------------------

// The Windows error for a host file failure: the one place the two meet.
DWORD FileObjects_WindowsError(host::FileError error);

inline uint64_t OverlappedPosition(const OVERLAPPED* overlapped)
{
    return (uint64_t(overlapped->OffsetHigh) << 32) | overlapped->Offset;
}

// Queues an overlapped transfer on `file` (the caller holds a reference)
// and answers as ReadFile/WriteFile do (without a routine) or as
// ReadFileEx/WriteFileEx do (with one).
BOOL FileObjects_QueueOverlapped(FileObject& file, const OverlappedTransfer& transfer, OVERLAPPED* overlapped,
                                 DWORD* bytes, LPOVERLAPPED_COMPLETION_ROUTINE routine);
// Finishes an overlapped request that needs no transfer, signalling its
// event or the file as the I/O thread would.
void FileObjects_FinishOverlappedAtOnce(FileObject& file, OVERLAPPED* overlapped, DWORD status);
// A synchronous transfer of `n` bytes that has finished.
BOOL FileObjects_FinishedNow(DWORD n, DWORD* bytes, OVERLAPPED* overlapped);
// The file's own signalled state, for overlapped transfers.
void FileObjects_SetSignalled(FileObject& file, bool signalled);

// Game output to a standard stream goes to the log.
void LogStdOutput(int level, const void* bytes, DWORD count);
// ... a line at a time for each thread, as the game wrote it: what a thread
// wrote without a newline waits for the rest of its line, for a long line
// to fill the thread's buffer, for a flush of the stream, or for the end of
// the thread or of the process.
void StandardStreams_Write(const void* bytes, DWORD count);
void StandardStreams_FlushThread();
// With `mayWait` false (an immediate exit, which may come from a thread
// inside a write) nothing is logged when a write is under way.
void StandardStreams_FlushAll(bool mayWait);
