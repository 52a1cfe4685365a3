#include "kernel32/files/fileObject.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/files/overlappedIO.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"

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

} // namespace

void StandardStreams_Write(const void* bytes, DWORD count)
{
    std::vector<std::string> complete;
    {
        std::lock_guard<std::mutex> guard(sPendingLock);
        auto pending = sPendingLines.try_emplace(Qin_Safe_GetCurrentThreadId()).first;
        std::string& line = pending->second;
        line.append(static_cast<const char*>(bytes), count);
        std::size_t start = 0;
        for (std::size_t end; (end = line.find('\n', start)) != std::string::npos; start = end + 1)
            complete.push_back(line.substr(start, end + 1 - start));
        line.erase(0, start);
        if (line.size() >= kPendingLineBytes) {
            complete.push_back(std::move(line));
            line.clear();
        }
        if (line.empty())
            sPendingLines.erase(pending);
    }
    // Logged outside the lock: the log may take its time.
    LogLines(complete);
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
    char small[256];
    std::string large;
    char* text = small;
    if (count >= sizeof small) {
        large.resize(size_t(count) + 1);
        text = large.data();
    }
    std::memcpy(text, bytes, count);
    text[count] = '\0';
    Qin_Log(level, "Game stdout/err: %s", text);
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
