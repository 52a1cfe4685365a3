/* Files as a game meets them: archived files read through CreateFile,
   ReadFile and SetFilePointer; new files written into the redirection;
   the first write to an archived file copying it out; a disk file's
   position per handle, also with two threads on one handle; dispositions
   and their errors; the null device; files deleted on close; standard
   output written a character at a time. Packed with data/ beside it. */
#include "qintest.h"

/* Holds 62 characters. Expected() cycles through them for file offsets 0 to 149. */
static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
#define NUMBERS_SIZE 151

/* The expected byte at offset i of the archived numbers file. For example, Expected(62) is 'A',
   Expected(149) is kAlphabet[25], 'Z', and Expected(150), the 151st and last byte, is '\n'. */
static char Expected(DWORD i)
{
    return i < 150 ? kAlphabet[i % 62] : '\n';
}

/* True when count bytes match what the file holds starting at offset from. */
static int Same(const char *bytes, DWORD from, DWORD count)
{
    for (DWORD i = 0; i < count; ++i)
        if (bytes[i] != Expected(from + i))
            return 0;
    return 1;
}

/* Opens with read sharing only and no template file. */
static HANDLE Open(const char *name, DWORD access, DWORD disposition)
{
    return CreateFileA(name, access, FILE_SHARE_READ, NULL, disposition, FILE_ATTRIBUTE_NORMAL, NULL);
}

static void ReadArchived(void)
{
    char buffer[200];
    DWORD done = 0;
    /* Names are matched without regard to case. */
    HANDLE file = Open("DATA\\numbers.TXT", GENERIC_READ, OPEN_EXISTING);
    CHECK(file != INVALID_HANDLE_VALUE, "archived-open");
    CHECK_EQ(GetFileType(file), FILE_TYPE_DISK, "archived-type");
    /* Position trace: reading 10 leaves it at 10; a seek to 50 and a read of 5 leave 55; +3 gives
       58; −11 from the end of 151 gives 140. */
    CHECK_EQ(GetFileSize(file, NULL), NUMBERS_SIZE, "archived-size");
    CHECK(ReadFile(file, buffer, 10, &done, NULL) && done == 10 && Same(buffer, 0, 10), "archived-read-start");
    CHECK_EQ(SetFilePointer(file, 50, NULL, FILE_BEGIN), 50, "archived-seek-begin");
    CHECK(ReadFile(file, buffer, 5, &done, NULL) && done == 5 && Same(buffer, 50, 5), "archived-read-middle");
    DWORD moved = SetFilePointer(file, 3, NULL, FILE_CURRENT);
    CHECK_EQ(moved, 58, "archived-seek-current");
    CHECK_EQ(SetFilePointer(file, -11, NULL, FILE_END), 140, "archived-seek-end");
    /* Offsets 140 to 150 remain, so a 200-byte read returns 11 bytes, the last being '\n'. */
    CHECK(ReadFile(file, buffer, sizeof buffer, &done, NULL) && done == 11 && Same(buffer, 140, 11),
          "archived-read-to-end");
    /* At the end of file, ReadFile succeeds and reports 0 bytes rather than failing. */
    CHECK(ReadFile(file, buffer, sizeof buffer, &done, NULL) && done == 0, "archived-read-at-end");
    /* From position 151, a move of −500 would land before the start, so it is refused with
       ERROR_NEGATIVE_SEEK. */
    CHECK_EQ(SetFilePointer(file, -500, NULL, FILE_CURRENT), INVALID_SET_FILE_POINTER, "archived-seek-negative");
    CHECK_EQ(GetLastError(), ERROR_NEGATIVE_SEEK, "archived-seek-negative-error");

    /* On this synchronous handle the OVERLAPPED offset chooses where to read: bytes 33 to 52,
       whatever the current position is. */
    OVERLAPPED at = {0};
    at.Offset = 33;
    CHECK(ReadFile(file, buffer, 20, &done, &at) && done == 20 && Same(buffer, 33, 20), "archived-read-offset");
    LARGE_INTEGER size;
    CHECK(GetFileSizeEx(file, &size) && size.QuadPart == NUMBERS_SIZE, "archived-size-ex");
    LARGE_INTEGER distance, position;
    distance.QuadPart = 7;
    /* SetFilePointerEx reports the new position through its third argument. */
    CHECK(SetFilePointerEx(file, distance, &position, FILE_BEGIN) && position.QuadPart == 7, "archived-seek-ex");
    CHECK(CloseHandle(file), "archived-close");

    file = Open("data\\sub\\deep.txt", GENERIC_READ, OPEN_EXISTING);
    CHECK(ReadFile(file, buffer, sizeof buffer, &done, NULL) && done == 24 && buffer[0] == 'd', "nested-read");
    CloseHandle(file);
}

/* Each failure must set its own error: a missing file and a missing folder differ; CREATE_NEW on
   an archived file reports that it exists; a colon makes the name invalid; a folder opened like a
   file is not found; and 9 is none of the five dispositions. */
static void Errors(void)
{
    HANDLE file = Open("data\\missing.txt", GENERIC_READ, OPEN_EXISTING);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND, "missing-file");
    file = Open("nofolder\\missing.txt", GENERIC_READ, OPEN_EXISTING);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND, "missing-folder");
    file = Open("data\\Numbers.txt", GENERIC_WRITE, CREATE_NEW);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS, "create-new-existing");
    file = Open("data\\a:b", GENERIC_READ, OPEN_EXISTING);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_NAME, "invalid-name");
    file = Open("data", GENERIC_READ, OPEN_EXISTING);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND, "folder-without-backup");
    file = Open("data\\Numbers.txt", GENERIC_READ, 9);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER, "unknown-disposition");
    /* Cleared so that the error checked next can only have come from CloseHandle. */
    SetLastError(0);
    CHECK(!CloseHandle((HANDLE)0x7654321) && GetLastError() == ERROR_INVALID_HANDLE, "close-unknown");
}

static void WriteRedirected(void)
{
    char data[100], back[100];
    DWORD done = 0;
    for (int i = 0; i < 100; ++i)
        data[i] = (char)(i * 7 + 1);
    /* Creates the save folder that DiskPositions and SharedHandle also write into, so this
       function must run before them. */
    CHECK(CreateDirectoryA("save", NULL), "create-folder");
    CHECK(!CreateDirectoryA("save", NULL) && GetLastError() == ERROR_ALREADY_EXISTS, "create-folder-again");
    HANDLE file = Open("save\\out.dat", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    /* CREATE_ALWAYS on a file that did not exist leaves the last error at 0; on an existing file
       it sets ERROR_ALREADY_EXISTS, as checked further down. */
    CHECK(file != INVALID_HANDLE_VALUE && GetLastError() == 0, "create-always-new");
    CHECK(WriteFile(file, data, 100, &done, NULL) && done == 100, "write");
    CHECK_EQ(SetFilePointer(file, 0, NULL, FILE_BEGIN), 0, "write-seek");
    CHECK(ReadFile(file, back, 100, &done, NULL) && done == 100, "write-read-back");
    int same = 1;
    for (int i = 0; i < 100; ++i)
        same &= back[i] == data[i];
    CHECK(same, "write-read-back-bytes");
    /* Cutting the file at offset 40 must give a size of 40, and that size must survive closing and
       reopening the file under an upper-case name. */
    CHECK_EQ(SetFilePointer(file, 40, NULL, FILE_BEGIN), 40, "truncate-seek");
    CHECK(SetEndOfFile(file), "truncate");
    CHECK_EQ(GetFileSize(file, NULL), 40, "truncate-size");
    CHECK(FlushFileBuffers(file), "flush");
    CloseHandle(file);

    file = Open("SAVE\\OUT.DAT", GENERIC_READ, OPEN_ALWAYS);
    CHECK(file != INVALID_HANDLE_VALUE && GetLastError() == ERROR_ALREADY_EXISTS, "open-always-existing");
    CHECK_EQ(GetFileSize(file, NULL), 40, "reopened-size");
    CloseHandle(file);
    file = Open("save\\out.dat", GENERIC_WRITE, CREATE_ALWAYS);
    CHECK(file != INVALID_HANDLE_VALUE && GetLastError() == ERROR_ALREADY_EXISTS, "create-always-existing");
    CHECK_EQ(GetFileSize(file, NULL), 0, "create-always-truncates");
    /* The handle was opened for writing only, so reading through it must fail. */
    CHECK(!ReadFile(file, back, 10, &done, NULL), "write-only-handle-cannot-read");
    CloseHandle(file);
    file = Open("save\\new.dat", GENERIC_READ, OPEN_ALWAYS);
    CHECK(file != INVALID_HANDLE_VALUE && GetLastError() == 0, "open-always-creates");
    /* A read-only handle refuses writes with ERROR_ACCESS_DENIED. */
    CHECK(!WriteFile(file, data, 1, &done, NULL) && GetLastError() == ERROR_ACCESS_DENIED, "read-only-handle");
    CloseHandle(file);
}

/* A disk file's position: its own per handle, moved by SetFilePointer
   (not before the start, past the end), by a read or write that names its
   place in an OVERLAPPED on a synchronous handle (the end for offsets of
   all ones), and by each transfer. */
static void DiskPositions(void)
{
    char data[100], buffer[100];
    DWORD done = 0;
    for (int i = 0; i < 100; ++i)
        data[i] = (char)i;
    /* Position trace: writing 100 bytes leaves 100; the seek gives 10; −11 from 10 is refused and
       the position stays 10, so the read returns bytes 10 and 11 and leaves 12. */
    HANDLE a = Open("save\\positions.dat", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    CHECK(WriteFile(a, data, 100, &done, NULL) && done == 100, "positions-written");
    CHECK_EQ(SetFilePointer(a, 10, NULL, FILE_BEGIN), 10, "positions-seek");
    CHECK(SetFilePointer(a, -11, NULL, FILE_CURRENT) == INVALID_SET_FILE_POINTER &&
              GetLastError() == ERROR_NEGATIVE_SEEK,
          "positions-not-before-the-start");
    CHECK(ReadFile(a, buffer, 2, &done, NULL) && done == 2 && buffer[0] == 10 && buffer[1] == 11,
          "positions-kept-after-a-refused-move");

    /* Every field is set by hand because the structure is not zero-initialised. */
    OVERLAPPED at;
    at.Internal = at.InternalHigh = 0;
    at.Offset = 20;
    at.OffsetHigh = 0;
    at.hEvent = NULL;
    CHECK(ReadFile(a, buffer, 10, &done, &at) && done == 10 && buffer[0] == 20 && buffer[9] == 29,
          "positions-read-where-the-overlapped-says");
    /* The OVERLAPPED read of 20 to 29 also moves the handle's position, to 30. */
    CHECK_EQ(SetFilePointer(a, 0, NULL, FILE_CURRENT), 30, "positions-after-the-overlapped-read");
    /* With both offset halves all ones, the write goes to the end: 3 bytes at offset 100 make the
       size and position 103. */
    at.Offset = at.OffsetHigh = 0xFFFFFFFF;
    CHECK(WriteFile(a, "end", 3, &done, &at) && done == 3, "positions-append-through-overlapped");
    CHECK(SetFilePointer(a, 0, NULL, FILE_CURRENT) == 103 && GetFileSize(a, NULL) == 103,
          "positions-after-the-append");

    /* Another handle has its own position and sees the size the first made. */
    HANDLE b = Open("save\\positions.dat", GENERIC_READ, OPEN_EXISTING);
    CHECK(ReadFile(b, buffer, 1, &done, NULL) && done == 1 && buffer[0] == 0, "positions-second-handle-from-0");
    /* Seeking past the end, to 150 in a file of 103, is allowed. The write there makes the file
       151 bytes long. */
    CHECK_EQ(SetFilePointer(a, 150, NULL, FILE_BEGIN), 150, "positions-past-the-end");
    CHECK(WriteFile(a, "!", 1, &done, NULL) && done == 1, "positions-write-past-the-end");
    /* b's end is the 151 that a produced, so −1 gives 150. */
    CHECK_EQ(SetFilePointer(b, -1, NULL, FILE_END), 150, "positions-end-as-the-other-handle-left-it");
    CHECK(ReadFile(b, buffer, 10, &done, NULL) && done == 1 && buffer[0] == '!', "positions-read-to-the-end");
    CHECK(ReadFile(b, buffer, 10, &done, NULL) && done == 0, "positions-read-at-the-end");
    CloseHandle(b);
    CloseHandle(a);
}

/* Threads reading one handle take turns: each record of the file is read
   exactly once. */
#define RECORDS 16384
#define READERS 4
/* The one handle that every reader thread shares. */
static HANDLE sShared;
/* sSeen[n] counts how many times record value n was read, across all threads. */
static LONG sSeen[RECORDS];

/* Each 4-byte read takes the next record from the shared position. The loop ends on a failed or
   short read, meaning the end of the file. Values outside the array are ignored, and the increment
   is atomic because the threads update the counters concurrently. */
static DWORD WINAPI ReadRecords(LPVOID unused)
{
    (void)unused;
    DWORD record, done;
    while (ReadFile(sShared, &record, sizeof record, &done, NULL) && done == sizeof record)
        if (record < RECORDS)
            InterlockedIncrement(&sSeen[record]);
    return 0;
}

static void SharedHandle(void)
{
    /* Static, so its 65536 bytes (16384 records of 4 bytes) are kept off the stack. Each record
       holds its own index. */
    static DWORD records[RECORDS];
    DWORD done = 0;
    for (DWORD i = 0; i < RECORDS; ++i)
        records[i] = i;
    sShared = Open("save\\records.dat", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    CHECK(WriteFile(sShared, records, sizeof records, &done, NULL) && done == sizeof records, "records-written");
    /* Rewinds after writing; otherwise the readers would start at the end and read nothing. */
    SetFilePointer(sShared, 0, NULL, FILE_BEGIN);
    HANDLE threads[READERS];
    for (int i = 0; i < READERS; ++i)
        threads[i] = CreateThread(NULL, 0, ReadRecords, NULL, 0, NULL);
    /* Waits for all four readers, for up to 120000 ms. */
    CHECK_EQ(WaitForMultipleObjects(READERS, threads, TRUE, 120000), WAIT_OBJECT_0, "records-readers-end");
    int once = 0;
    /* Counts records read exactly once. Any record read twice or never keeps the total below
       16384. */
    for (DWORD i = 0; i < RECORDS; ++i)
        once += sSeen[i] == 1;
    CHECK_EQ(once, RECORDS, "records-each-read-once");
    for (int i = 0; i < READERS; ++i)
        CloseHandle(threads[i]);
    CloseHandle(sShared);
}

/* Must run after ReadArchived, because the copy made here changes the first bytes of
   data\Numbers.txt. */
static void CopyOnWrite(void)
{
    char buffer[8];
    DWORD done = 0;
    HANDLE reader = Open("data\\Numbers.txt", GENERIC_READ, OPEN_EXISTING);
    /* The reader is left at offset 2 before the writer exists. */
    SetFilePointer(reader, 2, NULL, FILE_BEGIN);
    HANDLE writer = Open("data\\Numbers.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    CHECK(writer != INVALID_HANDLE_VALUE, "archived-open-for-write");
    /* This write of bytes 0 to 2 copies the archived file out. */
    CHECK(WriteFile(writer, "xyz", 3, &done, NULL) && done == 3, "archived-write");
    /* The other handle moved to the copy and kept its position. */
    CHECK(ReadFile(reader, buffer, 3, &done, NULL) && done == 3 && buffer[0] == 'z' && buffer[1] == 'D',
          "other-handle-sees-copy");
    CloseHandle(writer);
    CloseHandle(reader);
    reader = Open("data\\Numbers.txt", GENERIC_READ, OPEN_EXISTING);
    /* A fresh open finds the copy, "xyz" followed by 'D'. The write overwrote bytes rather than
       appending, so the size stays 151. */
    CHECK(ReadFile(reader, buffer, 4, &done, NULL) && done == 4 && buffer[0] == 'x' && buffer[3] == 'D',
          "copy-found-first");
    CHECK_EQ(GetFileSize(reader, NULL), NUMBERS_SIZE, "copy-size");
    CloseHandle(reader);
}

static void NullDevice(void)
{
    char buffer[4];
    /* Seeded with 5, so the read is seen to set the count to 0. */
    DWORD done = 5;
    HANDLE device = Open("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    CHECK(device != INVALID_HANDLE_VALUE, "nul-open");
    CHECK(WriteFile(device, "abc", 3, &done, NULL) && done == 3, "nul-write");
    CHECK(ReadFile(device, buffer, 4, &done, NULL) && done == 0, "nul-read");
    CHECK(CloseHandle(device), "nul-close");
    /* NUL opens as the device even inside an existing folder, but a missing folder still fails
       with ERROR_PATH_NOT_FOUND. */
    device = Open("data\\nul", GENERIC_WRITE, OPEN_EXISTING);
    CHECK(device != INVALID_HANDLE_VALUE, "nul-in-folder");
    CloseHandle(device);
    device = Open("nofolder\\NUL", GENERIC_WRITE, OPEN_EXISTING);
    CHECK(device == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND, "nul-missing-folder");
}

/* Shares read, write and delete so that other handles, with or without the flag, can open the same
   file. */
static HANDLE OpenDeleting(const char *name, DWORD access, DWORD disposition)
{
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, NULL);
}

/* A file exists when its attributes can be read. */
static int Exists(const char *name)
{
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

/* FILE_FLAG_DELETE_ON_CLOSE: the file goes when the last handle on it
   closes, a duplicate or a handle opened without the flag included. An
   original of the archive stays; a copy of one goes and uncovers it. A
   file left open goes when the process ends (files_check.sh). */
static void DeleteOnClose(void)
{
    DWORD done = 0;
    HANDLE first = OpenDeleting("scratch.tmp", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    CHECK(first != INVALID_HANDLE_VALUE && WriteFile(first, "temp", 4, &done, NULL), "delete-on-close-made");
    /* Opened without the delete flag; full sharing lets it coexist with the deleting handle. */
    HANDLE other = CreateFileA("scratch.tmp", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    HANDLE duplicate = NULL;
    /* The duplicate refers to the same open as first, so closing first alone must not delete the
       file. */
    DuplicateHandle(GetCurrentProcess(), first, GetCurrentProcess(), &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS);
    CloseHandle(first);
    CHECK(Exists("scratch.tmp"), "kept-while-a-duplicate-is-open");
    CloseHandle(duplicate);
    CHECK(Exists("scratch.tmp"), "kept-while-another-handle-is-open");
    CloseHandle(other);
    CHECK(!Exists("scratch.tmp"), "gone-after-the-last-handle");

    HANDLE archived = OpenDeleting("data\\Sub\\Deep.txt", GENERIC_READ, OPEN_EXISTING);
    CHECK(archived != INVALID_HANDLE_VALUE, "archived-opened-to-delete");
    CloseHandle(archived);
    CHECK(Exists("data\\Sub\\Deep.txt"), "archived-original-stays");

    /* Writing through a deleting handle copies the file out, and closing it deletes only the copy. */
    HANDLE copy = OpenDeleting("data\\Sub\\Deep.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    CHECK(WriteFile(copy, "ZZ", 2, &done, NULL) && done == 2, "archived-copied-out");
    CloseHandle(copy);
    char buffer[4] = {0};
    HANDLE reader = Open("data\\Sub\\Deep.txt", GENERIC_READ, OPEN_EXISTING);
    /* The original is uncovered: the "ZZ" written into the copy is gone. */
    CHECK(ReadFile(reader, buffer, 4, &done, NULL) && done == 4 && buffer[0] == 'd' && buffer[3] == 'p',
          "copy-gone-original-uncovered");
    CloseHandle(reader);

    /* Deliberately never closed; the file must still exist here. */
    HANDLE left = OpenDeleting("leftopen.tmp", GENERIC_WRITE, CREATE_ALWAYS);
    CHECK(left != INVALID_HANDLE_VALUE && Exists("leftopen.tmp"), "left-open-at-exit");
}

/* Issues one WriteFile of a single byte per character to standard output. */
static void WriteByCharacters(const char *text)
{
    DWORD written;
    for (; *text; ++text)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, 1, &written, NULL);
}

static DWORD WINAPI WriteUnfinished(LPVOID unused)
{
    (void)unused;
    /* Writes no newline, so the line is unfinished when the thread ends. */
    WriteByCharacters("unfinished by its thread");
    return 0;
}

/* Standard output written a character at a time reaches the log a line at
   a time; a thread's unfinished line when it ends, and the process's when
   it ends (files_check.sh reads the log). */
static void StandardOutputLines(void)
{
    WriteByCharacters("hello\n");
    HANDLE thread = CreateThread(NULL, 0, WriteUnfinished, NULL, 0, NULL);
    /* Waits for the thread to end, so its unfinished line is ended before the main thread writes
       again. */
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

/* ReadArchived must precede CopyOnWrite, and WriteRedirected must create save before the functions
   that use it. The final write leaves a line unfinished at process exit. */
void entry(void)
{
    /* Standard output is expected to be a pipe. */
    CHECK_EQ(GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)), FILE_TYPE_PIPE, "stdout-type");
    ReadArchived();
    Errors();
    WriteRedirected();
    DiskPositions();
    SharedHandle();
    CopyOnWrite();
    NullDevice();
    DeleteOnClose();
    StandardOutputLines();
    WriteByCharacters("unfinished at the end");
    qintest_finish();
}
