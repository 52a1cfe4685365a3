/* Files as a game meets them: archived files read through CreateFile,
   ReadFile and SetFilePointer; new files written into the redirection;
   the first write to an archived file copying it out; dispositions and
   their errors; the null device. Packed with data/ beside it. */
#include "qintest.h"

static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
#define NUMBERS_SIZE 151

static char Expected(DWORD i)
{
    return i < 150 ? kAlphabet[i % 62] : '\n';
}

static int Same(const char *bytes, DWORD from, DWORD count)
{
    for (DWORD i = 0; i < count; ++i)
        if (bytes[i] != Expected(from + i))
            return 0;
    return 1;
}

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
    CHECK_EQ(GetFileSize(file, NULL), NUMBERS_SIZE, "archived-size");
    CHECK(ReadFile(file, buffer, 10, &done, NULL) && done == 10 && Same(buffer, 0, 10), "archived-read-start");
    CHECK_EQ(SetFilePointer(file, 50, NULL, FILE_BEGIN), 50, "archived-seek-begin");
    CHECK(ReadFile(file, buffer, 5, &done, NULL) && done == 5 && Same(buffer, 50, 5), "archived-read-middle");
    DWORD moved = SetFilePointer(file, 3, NULL, FILE_CURRENT);
    CHECK_EQ(moved, 58, "archived-seek-current");
    CHECK_EQ(SetFilePointer(file, -11, NULL, FILE_END), 140, "archived-seek-end");
    CHECK(ReadFile(file, buffer, sizeof buffer, &done, NULL) && done == 11 && Same(buffer, 140, 11),
          "archived-read-to-end");
    CHECK(ReadFile(file, buffer, sizeof buffer, &done, NULL) && done == 0, "archived-read-at-end");
    CHECK_EQ(SetFilePointer(file, -500, NULL, FILE_CURRENT), INVALID_SET_FILE_POINTER, "archived-seek-negative");
    CHECK_EQ(GetLastError(), ERROR_NEGATIVE_SEEK, "archived-seek-negative-error");

    OVERLAPPED at = {0};
    at.Offset = 33;
    CHECK(ReadFile(file, buffer, 20, &done, &at) && done == 20 && Same(buffer, 33, 20), "archived-read-offset");
    LARGE_INTEGER size;
    CHECK(GetFileSizeEx(file, &size) && size.QuadPart == NUMBERS_SIZE, "archived-size-ex");
    LARGE_INTEGER distance, position;
    distance.QuadPart = 7;
    CHECK(SetFilePointerEx(file, distance, &position, FILE_BEGIN) && position.QuadPart == 7, "archived-seek-ex");
    CHECK(CloseHandle(file), "archived-close");

    file = Open("data\\sub\\deep.txt", GENERIC_READ, OPEN_EXISTING);
    CHECK(ReadFile(file, buffer, sizeof buffer, &done, NULL) && done == 24 && buffer[0] == 'd', "nested-read");
    CloseHandle(file);
}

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
    SetLastError(0);
    CHECK(!CloseHandle((HANDLE)0x7654321) && GetLastError() == ERROR_INVALID_HANDLE, "close-unknown");
}

static void WriteRedirected(void)
{
    char data[100], back[100];
    DWORD done = 0;
    for (int i = 0; i < 100; ++i)
        data[i] = (char)(i * 7 + 1);
    CHECK(CreateDirectoryA("save", NULL), "create-folder");
    CHECK(!CreateDirectoryA("save", NULL) && GetLastError() == ERROR_ALREADY_EXISTS, "create-folder-again");
    HANDLE file = Open("save\\out.dat", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    CHECK(file != INVALID_HANDLE_VALUE && GetLastError() == 0, "create-always-new");
    CHECK(WriteFile(file, data, 100, &done, NULL) && done == 100, "write");
    CHECK_EQ(SetFilePointer(file, 0, NULL, FILE_BEGIN), 0, "write-seek");
    CHECK(ReadFile(file, back, 100, &done, NULL) && done == 100, "write-read-back");
    int same = 1;
    for (int i = 0; i < 100; ++i)
        same &= back[i] == data[i];
    CHECK(same, "write-read-back-bytes");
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
    CHECK(!ReadFile(file, back, 10, &done, NULL), "write-only-handle-cannot-read");
    CloseHandle(file);
    file = Open("save\\new.dat", GENERIC_READ, OPEN_ALWAYS);
    CHECK(file != INVALID_HANDLE_VALUE && GetLastError() == 0, "open-always-creates");
    CHECK(!WriteFile(file, data, 1, &done, NULL) && GetLastError() == ERROR_ACCESS_DENIED, "read-only-handle");
    CloseHandle(file);
}

static void CopyOnWrite(void)
{
    char buffer[8];
    DWORD done = 0;
    HANDLE reader = Open("data\\Numbers.txt", GENERIC_READ, OPEN_EXISTING);
    SetFilePointer(reader, 2, NULL, FILE_BEGIN);
    HANDLE writer = Open("data\\Numbers.txt", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    CHECK(writer != INVALID_HANDLE_VALUE, "archived-open-for-write");
    CHECK(WriteFile(writer, "xyz", 3, &done, NULL) && done == 3, "archived-write");
    /* The other handle moved to the copy and kept its position. */
    CHECK(ReadFile(reader, buffer, 3, &done, NULL) && done == 3 && buffer[0] == 'z' && buffer[1] == 'D',
          "other-handle-sees-copy");
    CloseHandle(writer);
    CloseHandle(reader);
    reader = Open("data\\Numbers.txt", GENERIC_READ, OPEN_EXISTING);
    CHECK(ReadFile(reader, buffer, 4, &done, NULL) && done == 4 && buffer[0] == 'x' && buffer[3] == 'D',
          "copy-found-first");
    CHECK_EQ(GetFileSize(reader, NULL), NUMBERS_SIZE, "copy-size");
    CloseHandle(reader);
}

static void NullDevice(void)
{
    char buffer[4];
    DWORD done = 5;
    HANDLE device = Open("NUL", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    CHECK(device != INVALID_HANDLE_VALUE, "nul-open");
    CHECK(WriteFile(device, "abc", 3, &done, NULL) && done == 3, "nul-write");
    CHECK(ReadFile(device, buffer, 4, &done, NULL) && done == 0, "nul-read");
    CHECK(CloseHandle(device), "nul-close");
    device = Open("data\\nul", GENERIC_WRITE, OPEN_EXISTING);
    CHECK(device != INVALID_HANDLE_VALUE, "nul-in-folder");
    CloseHandle(device);
    device = Open("nofolder\\NUL", GENERIC_WRITE, OPEN_EXISTING);
    CHECK(device == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND, "nul-missing-folder");
}

void entry(void)
{
    CHECK_EQ(GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)), FILE_TYPE_PIPE, "stdout-type");
    ReadArchived();
    Errors();
    WriteRedirected();
    CopyOnWrite();
    NullDevice();
    qintest_finish();
}
