/* Every handle a game holds is one kind of kernel object in one table:
   an archived file's handle duplicates, waits and closes as a disk file's
   does, and a handle of one kind given where another is expected fails
   the Windows way. Packed with the files test's data/ beside it. */
#include "qintest.h"

static HANDLE Open(const char *name, DWORD disposition, DWORD flags)
{
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, disposition, flags, NULL);
}

static HANDLE OpenArchived(DWORD flags)
{
    return CreateFileA("data\\Numbers.txt", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, flags, NULL);
}

/* Ten bytes at the handle's position. */
static int ReadTen(HANDLE file, char *bytes)
{
    DWORD done = 0;
    return ReadFile(file, bytes, 10, &done, NULL) && done == 10;
}

/* A duplicate is the same open file: the same bytes, one position, and it
   outlives the handle it came from. */
static void Duplicates(void)
{
    char first[10], second[10], again[10];
    HANDLE file = OpenArchived(FILE_ATTRIBUTE_NORMAL);
    HANDLE copy = NULL;
    CHECK(DuplicateHandle(GetCurrentProcess(), file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS),
          "duplicate-archived");
    CHECK(copy != file, "duplicate-new-value");
    CHECK(ReadTen(file, first) && ReadTen(copy, second), "duplicate-reads");
    CHECK(SetFilePointer(copy, 0, NULL, FILE_BEGIN) == 0 && ReadTen(file, again) && qintest_same_bytes(first, again, 10),
          "duplicate-shares-position");
    CHECK(SetFilePointer(file, 10, NULL, FILE_BEGIN) == 10 && ReadTen(copy, again) && qintest_same_bytes(second, again, 10),
          "duplicate-same-bytes");
    CHECK(CloseHandle(file), "close-original");
    CHECK(SetFilePointer(copy, 0, NULL, FILE_BEGIN) == 0 && ReadTen(copy, again) && qintest_same_bytes(first, again, 10),
          "duplicate-outlives-original");
    CHECK(CloseHandle(copy), "close-duplicate");
}

static void ClosingTwice(void)
{
    HANDLE archived = OpenArchived(FILE_ATTRIBUTE_NORMAL);
    CHECK(CloseHandle(archived), "close-archived");
    SetLastError(0);
    CHECK(!CloseHandle(archived), "close-archived-again");
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE, "close-archived-again-error");

    HANDLE disk = Open("twice.txt", CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    CHECK(CloseHandle(disk), "close-disk");
    SetLastError(0);
    CHECK(!CloseHandle(disk), "close-disk-again");
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE, "close-disk-again-error");
}

/* An overlapped read without an event signals the file itself. */
static DWORD WaitAfterOverlappedRead(HANDLE file, DWORD *before)
{
    char bytes[10];
    OVERLAPPED request = {0};
    *before = WaitForSingleObject(file, 0);
    BOOL done = ReadFile(file, bytes, sizeof bytes, NULL, &request);
    if (!done && GetLastError() != ERROR_IO_PENDING)
        return WAIT_FAILED;
    DWORD result = WaitForSingleObject(file, INFINITE);
    DWORD bytesRead = 0;
    if (!GetOverlappedResult(file, &request, &bytesRead, FALSE) || bytesRead != sizeof bytes)
        return WAIT_FAILED;
    return result;
}

static void Waiting(void)
{
    /* The disk file: written first, then opened for overlapped reads. */
    HANDLE writer = Open("waits.txt", CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    DWORD written = 0;
    WriteFile(writer, "0123456789abcdefghij", 20, &written, NULL);
    CloseHandle(writer);

    HANDLE archived = OpenArchived(FILE_FLAG_OVERLAPPED);
    HANDLE disk = Open("waits.txt", OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    CHECK(archived != INVALID_HANDLE_VALUE && disk != INVALID_HANDLE_VALUE, "wait-open");
    DWORD archivedBefore = 0, diskBefore = 0;
    DWORD archivedAfter = WaitAfterOverlappedRead(archived, &archivedBefore);
    DWORD diskAfter = WaitAfterOverlappedRead(disk, &diskBefore);
    CHECK_EQ(archivedAfter, WAIT_OBJECT_0, "wait-archived-signalled-by-read");
    CHECK_EQ(diskAfter, WAIT_OBJECT_0, "wait-disk-signalled-by-read");
    CHECK(archivedBefore != WAIT_FAILED, "wait-archived-is-waitable");
    CHECK_EQ(archivedBefore, diskBefore, "wait-archived-as-disk");
    CHECK_EQ(GetFileType(archived), FILE_TYPE_DISK, "type-archived");
    CHECK_EQ(GetFileType(disk), FILE_TYPE_DISK, "type-disk");
    CloseHandle(archived);
    CloseHandle(disk);
}

static void WrongKinds(void)
{
    char bytes[4];
    DWORD done = 0;
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, NULL);
    SetLastError(0);
    CHECK(!ReadFile(event, bytes, sizeof bytes, &done, NULL), "read-event");
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE, "read-event-error");
    SetLastError(0);
    CHECK(!WriteFile(event, "x", 1, &done, NULL), "write-event");
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE, "write-event-error");

    HANDLE file = OpenArchived(FILE_ATTRIBUTE_NORMAL);
    SetLastError(0);
    CHECK(!SetEvent(file), "set-event-on-file");
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE, "set-event-on-file-error");
    SetLastError(0);
    CHECK(!ReleaseMutex(file), "release-mutex-on-file");
    CHECK_EQ(GetLastError(), ERROR_INVALID_HANDLE, "release-mutex-on-file-error");
    CHECK_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT, "event-untouched");
    CloseHandle(file);
    CloseHandle(event);
}

void entry(void)
{
    Duplicates();
    ClosingTwice();
    Waiting();
    WrongKinds();
    qintest_finish();
}
