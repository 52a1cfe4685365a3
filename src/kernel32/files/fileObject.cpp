#include "kernel32/files/fileObject.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/files/overlappedIO.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

BOOL NotForThisObject()
{
    Qin_SetLastError(ERROR_INVALID_HANDLE);
    return FALSE_;
}

// The answer of ReadFile or WriteFile once the request is queued.
BOOL PendingAnswer(const OVERLAPPED* overlapped, DWORD* bytes)
{
    DWORD status = static_cast<DWORD>(overlapped->Internal);
    if (status != STATUS_PENDING) {
        if (bytes)
            *bytes = static_cast<DWORD>(overlapped->InternalHigh);
        Qin_SetLastError(status);
        return status == 0 ? TRUE_ : FALSE_;
    }
    if (bytes)
        *bytes = 0;
    Qin_SetLastError(ERROR_IO_PENDING);
    return FALSE_;
}

} // namespace

// --- What an object without the operation answers ------------------------------

BOOL FileObject::Read(void*, DWORD, DWORD*, OVERLAPPED*)
{
    return NotForThisObject();
}

BOOL FileObject::ReadEx(void*, DWORD, OVERLAPPED*, LPOVERLAPPED_COMPLETION_ROUTINE)
{
    return NotForThisObject();
}

BOOL FileObject::Write(const void*, DWORD, DWORD*, OVERLAPPED*)
{
    return NotForThisObject();
}

BOOL FileObject::WriteEx(const void*, DWORD, OVERLAPPED*, LPOVERLAPPED_COMPLETION_ROUTINE)
{
    return NotForThisObject();
}

BOOL FileObject::CancelIo()
{
    return NotForThisObject();
}

bool FileObject::Seek(int64_t, DWORD, uint64_t*)
{
    return NotForThisObject();
}

bool FileObject::Size(uint64_t*)
{
    return NotForThisObject();
}

BOOL FileObject::SetEnd()
{
    return NotForThisObject();
}

BOOL FileObject::Flush()
{
    return NotForThisObject();
}

DWORD FileObject::Transfer(const OverlappedTransfer&, DWORD* status)
{
    *status = ERROR_INVALID_HANDLE;
    return 0;
}

// --- Standard streams --------------------------------------------------------------

namespace {

// Each thread's output that has not reached the log yet: the start of a
// line. A line longer than this goes in pieces.
constexpr std::size_t kPendingLineBytes = 4096;
std::mutex sPendingLock;
std::map<DWORD, std::string> sPendingLines;

void LogLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        LogStdOutput(QIN_LOG_INFO, line.data(), DWORD(line.size()));
}

// One log line of what the thread had pending followed by the game's own
// bytes, read where they lie: the log keeps only the start of a long line,
// so nothing as large as the game's write is copied.
void LogJoined(const std::string& start, const char* rest, std::size_t restBytes)
{
    if (start.empty()) {
        LogStdOutput(QIN_LOG_INFO, rest, DWORD(restBytes));
        return;
    }
    // The line ends at its first NUL, as one copied whole would.
    if (std::memchr(start.data(), '\0', start.size()))
        restBytes = 0;
    Qin_Log(QIN_LOG_INFO, "Game stdout/err: %.*s%.*s", int(start.size()), start.data(),
            int(std::min<std::size_t>(restBytes, INT_MAX)), rest);
}

} // namespace

void StandardStreams_Write(const void* bytes, DWORD count)
{
    const char* text = static_cast<const char*>(bytes);
    const char* end = text + count;
    const char* newline = static_cast<const char*>(std::memchr(text, '\n', count));
    DWORD thread = Qin_Safe_GetCurrentThreadId();
    std::string start;
    {
        std::lock_guard<std::mutex> guard(sPendingLock);
        auto pending = sPendingLines.find(thread);
        std::size_t held = pending == sPendingLines.end() ? 0 : pending->second.size();
        if (!newline && held + count < kPendingLineBytes) {
            // Still no whole line: it waits, and it is short.
            sPendingLines[thread].append(text, count);
            return;
        }
        if (pending != sPendingLines.end()) {
            start = std::move(pending->second);
            sPendingLines.erase(pending);
        }
    }
    // Logged outside the lock: the log may take its time. Only this thread
    // adds to its own line meanwhile.
    if (!newline) {
        LogJoined(start, text, count);
        return;
    }
    LogJoined(start, text, std::size_t(newline + 1 - text));
    text = newline + 1;
    while ((newline = static_cast<const char*>(std::memchr(text, '\n', std::size_t(end - text))))) {
        LogStdOutput(QIN_LOG_INFO, text, DWORD(newline + 1 - text));
        text = newline + 1;
    }
    std::size_t left = std::size_t(end - text);
    if (left >= kPendingLineBytes) {
        LogStdOutput(QIN_LOG_INFO, text, DWORD(left));
    } else if (left) {
        std::lock_guard<std::mutex> guard(sPendingLock);
        sPendingLines[thread].assign(text, left);
    }
}

void StandardStreams_FlushThread()
{
    std::string line;
    {
        std::lock_guard<std::mutex> guard(sPendingLock);
        auto pending = sPendingLines.find(Qin_Safe_GetCurrentThreadId());
        if (pending == sPendingLines.end())
            return;
        line = std::move(pending->second);
        sPendingLines.erase(pending);
    }
    LogStdOutput(QIN_LOG_INFO, line.data(), DWORD(line.size()));
}

void StandardStreams_FlushAll(bool mayWait)
{
    std::vector<std::string> lines;
    {
        std::unique_lock<std::mutex> guard(sPendingLock, std::defer_lock);
        if (mayWait)
            guard.lock();
        else if (!guard.try_lock())
            return;
        for (auto& [thread, line] : sPendingLines)
            lines.push_back(std::move(line));
        sPendingLines.clear();
    }
    LogLines(lines);
}

BOOL StandardStream::Write(const void* buffer, DWORD count, DWORD* bytesWritten, OVERLAPPED*)
{
    if (count)
        StandardStreams_Write(buffer, count);
    if (bytesWritten)
        *bytesWritten = count;
    return TRUE_;
}

BOOL StandardStream::Flush()
{
    StandardStreams_FlushThread();
    return TRUE_;
}

bool StandardStream::Seek(int64_t distance, DWORD method, uint64_t* position)
{
    Qin_Log(QIN_LOG_WARNING, "WARNING! SetFilePointer called with handle type %u", unsigned(HandleStdStream));
    host::SeekOrigin origin = method == FILE_CURRENT ? host::kSeekCurrent
                              : method == FILE_END   ? host::kSeekEnd
                                                     : host::kSeekBegin;
    *position = uint64_t(int64_t(host::SeekStandardStream(stream, long(distance), origin)));
    return true;
}

void LogStdOutput(int level, const void* bytes, DWORD count)
{
    // Read in place, up to a NUL as a copy ended by one would be.
    Qin_Log(level, "Game stdout/err: %.*s", int(std::min<DWORD>(count, INT_MAX)), static_cast<const char*>(bytes));
}

// --- Shared by the file objects ---------------------------------------------------

DWORD FileObjects_WindowsError(host::FileError error)
{
    using host::FileError;
    switch (error) {
    case FileError::None: return ERROR_SUCCESS;
    case FileError::NotFound: return ERROR_FILE_NOT_FOUND;
    case FileError::NotAFolder: return ERROR_PATH_NOT_FOUND;
    case FileError::Exists: return ERROR_FILE_EXISTS;
    case FileError::AccessDenied:
    case FileError::IsAFolder:
    case FileError::LinkInTheWay:
    case FileError::BadDescriptor: return ERROR_ACCESS_DENIED;
    case FileError::TooManyOpen: return ERROR_TOO_MANY_OPEN_FILES;
    case FileError::NameTooLong: return ERROR_FILENAME_EXCED_RANGE;
    case FileError::DiskFull: return ERROR_DISK_FULL;
    case FileError::NoMemory: return ERROR_NOT_ENOUGH_MEMORY;
    case FileError::InvalidArgument: return ERROR_INVALID_PARAMETER;
    default: return ERROR_GEN_FAILURE;
    }
}

void FileObjects_SetSignalled(FileObject& file, bool signalled)
{
    HandleTableLock lock;
    file.signalled = signalled;
    if (signalled)
        Synchronisation_SignalObject(lock, &file, -1);
}

BOOL FileObjects_QueueOverlapped(FileObject& file, const OverlappedTransfer& transfer, OVERLAPPED* overlapped,
                                 DWORD* bytes, LPOVERLAPPED_COMPLETION_ROUTINE routine)
{
    overlapped->Internal = STATUS_PENDING;
    overlapped->InternalHigh = 0;
    // What signals the end is cleared first: the routine's and the file's
    // own state for ReadFileEx/WriteFileEx, the event or the file otherwise.
    if (!routine && overlapped->hEvent)
        Synchronisation_ResetEvent(overlapped->hEvent);
    else
        FileObjects_SetSignalled(file, false);
    if (routine) {
        Qin_SetLastError(ERROR_SUCCESS);
        Synchronisation_SetupOverlappedIOTask(file, transfer, overlapped, routine);
        return TRUE_;
    }
    Synchronisation_SetupOverlappedIOTask(file, transfer, overlapped, nullptr);
    return PendingAnswer(overlapped, bytes);
}

void FileObjects_FinishOverlappedAtOnce(FileObject& file, OVERLAPPED* overlapped, DWORD status)
{
    overlapped->InternalHigh = 0;
    overlapped->Internal = status;
    if (overlapped->hEvent)
        Synchronisation_SetEvent(overlapped->hEvent);
    else
        FileObjects_SetSignalled(file, true);
}

BOOL FileObjects_FinishedNow(DWORD n, DWORD* bytes, OVERLAPPED* overlapped)
{
    if (bytes)
        *bytes = n;
    if (overlapped) {
        overlapped->Internal = 0;
        overlapped->InternalHigh = ULONG_PTR(n);
    }
    return TRUE_;
}
