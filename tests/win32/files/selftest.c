/* The file layer's self-test: folders, existing files, writable files,
   attributes, times and deletion, as the game sees them. It deletes
   "settings.txt" and two data files, so it runs only over its own fixture
   (selftest.sh), never over an installed game. */
#include "qintest.h"
#include <shlobj.h>

/* Set once in entry before any TimeTest runs. TimeTest writes it as all three times of a file or
   folder, then checks that it reads back. */
static FILETIME sDefaultTime; /* 1 January 1970 */
/* Backing store for Step. Each Step call overwrites it, so a check's name stays valid only until
   the next ASSERT. */
static char sName[512];

/* Builds "test: what" in sName: Step("x", "a != b") gives "x: a != b". The text is not copied, so
   the caller must use it before calling Step again. */
static const char *Step(const char *test, const char *what)
{
    lstrcpyA(sName, test);
    lstrcatA(sName, ": ");
    lstrcatA(sName, what);
    return sName;
}

/* Stringifies the condition, so a failure names both the path under test and the exact expression
   that was false. */
#define ASSERT(test, cond) qintest_check((cond) != 0, Step(test, #cond), "failed", 0)

static int Exists(const char *path)
{
    /* Any attribute value, a folder's included, counts as existing. Only INVALID_FILE_ATTRIBUTES
       means absent. */
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

static int SameTime(FILETIME a, FILETIME b)
{
    /* FILETIME has no equality operator, so both 32-bit halves are compared. */
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

static void AttributeTest(const char *path)
{
    /* The original attributes are kept so the second set can restore them exactly. The final read
       proves the round trip lost nothing and leaves the file as the later steps expect it. */
    DWORD initialAttribs = GetFileAttributesA(path);
    ASSERT(path, initialAttribs != INVALID_FILE_ATTRIBUTES);
    ASSERT(path, SetFileAttributesA(path, FILE_ATTRIBUTE_READONLY));
    ASSERT(path, GetFileAttributesA(path) & FILE_ATTRIBUTE_READONLY);
    ASSERT(path, SetFileAttributesA(path, initialAttribs));
    DWORD initialAttribs2 = GetFileAttributesA(path);
    ASSERT(path, initialAttribs2 == initialAttribs);
}

static void TimeTest(const char *path)
{
    /* FILE_FLAG_BACKUP_SEMANTICS lets CreateFileA open a folder as well as a file, so FolderTest
       can use this too. The share flags let it sit beside the read-write handle that
       WritableFileTest still holds. */
    HANDLE file = CreateFileA(path, GENERIC_READ | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    FILETIME creation, access, write, c2, a2, w2;
    ASSERT(path, file != INVALID_HANDLE_VALUE);
    ASSERT(path, GetFileTime(file, &creation, &access, &write));
    ASSERT(path, SetFileTime(file, &sDefaultTime, &sDefaultTime, &sDefaultTime));
    ASSERT(path, GetFileTime(file, &c2, &a2, &w2));
    /* Only the access and write times are compared. The creation time is set and restored but
       never checked against the default. */
    ASSERT(path, SameTime(a2, sDefaultTime) && SameTime(w2, sDefaultTime));
    /* Puts the saved times back, so the test leaves the times as it found them. */
    ASSERT(path, SetFileTime(file, &creation, &access, &write));
    ASSERT(path, GetFileTime(file, &c2, &a2, &w2));
    ASSERT(path, SameTime(a2, access) && SameTime(w2, write));
    ASSERT(path, CloseHandle(file));
}

static BYTE sFirst[65536], sAgain[65536], sTestBuffer[1000], sNewBuffer[1000];

static void WritableFileTest(HANDLE file, const char *path)
{
    DWORD fsHigh = 0, bytesRead = 0, written = 0;
    DWORD size = GetFileSize(file, &fsHigh);
    /* The file must be under 4 GiB and fit the 65536-byte buffers, because its whole original
       content goes into sFirst for the comparison at the end. */
    ASSERT(path, fsHigh == 0 && size <= sizeof sFirst);
    ASSERT(path, SetFilePointer(file, 0, NULL, FILE_BEGIN) == 0);
    ASSERT(path, ReadFile(file, sFirst, size, &bytesRead, NULL) && bytesRead == size);
    /* Appends at the end: for a 300-byte file the pointer lands at 300, and after the write the
       size must be 1300. */
    ASSERT(path, SetFilePointer(file, 0, NULL, FILE_END) == size);
    for (int i = 0; i < 1000; ++i)
        sTestBuffer[i] = 0xCC;
    ASSERT(path, WriteFile(file, sTestBuffer, 1000, &written, NULL) && written == 1000);
    ASSERT(path, GetFileSize(file, NULL) == size + 1000);
    /* Rewinds to the old end so exactly the 1000 appended bytes are read back. */
    ASSERT(path, SetFilePointer(file, size, NULL, FILE_BEGIN) == size);
    ASSERT(path, ReadFile(file, sNewBuffer, 1000, &bytesRead, NULL) && bytesRead == 1000);
    ASSERT(path, qintest_same_bytes(sNewBuffer, sTestBuffer, 1000));
    /* Attributes and times are tested while this handle is still open. */
    AttributeTest(path);
    TimeTest(path);
    /* Truncating at the old size undoes the append. The reread into sAgain must then match sFirst
       byte for byte. */
    ASSERT(path, SetFilePointer(file, size, NULL, FILE_BEGIN) == size);
    ASSERT(path, SetEndOfFile(file));
    ASSERT(path, GetFileSize(file, NULL) == size);
    ASSERT(path, SetFilePointer(file, 0, NULL, FILE_BEGIN) == 0);
    ASSERT(path, ReadFile(file, sAgain, size, &bytesRead, NULL) && bytesRead == size);
    ASSERT(path, qintest_same_bytes(sAgain, sFirst, size));
    /* Leaves the pointer at the start for the next use of the handle. */
    ASSERT(path, SetFilePointer(file, 0, NULL, FILE_BEGIN) == 0);
}

static void ExistingFileTest(const char *path)
{
    ASSERT(path, Exists(path));
    /* OPEN_EXISTING makes the open fail rather than create the file, so a missing file fails here
       as well as at the Exists check. */
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    ASSERT(path, file != INVALID_HANDLE_VALUE);
    WritableFileTest(file, path);
    ASSERT(path, CloseHandle(file));
}

static void DeletionTest(const char *path)
{
    /* The file must be present before and gone after, so deleting something already absent fails
       the test. */
    ASSERT(path, Exists(path));
    ASSERT(path, DeleteFileA(path));
    ASSERT(path, !Exists(path));
}

static void FolderTest(const char *folderPath)
{
    char previous[MAX_PATH], changedDirectory[MAX_PATH], inner[MAX_PATH], file[MAX_PATH];
    /* The folder must not exist yet: a leftover folder, or a file of that name, fails here. */
    ASSERT(folderPath, !Exists(folderPath));
    ASSERT(folderPath, CreateDirectoryA(folderPath, NULL));
    GetCurrentDirectoryA(sizeof previous, previous);
    ASSERT(folderPath, SetCurrentDirectoryA(folderPath));
    GetCurrentDirectoryA(sizeof changedDirectory, changedDirectory);
    /* Compared exactly, so folderPath must be in the form GetCurrentDirectoryA returns, with no
       trailing backslash. */
    ASSERT(folderPath, qintest_same(changedDirectory, folderPath));
    lstrcpyA(inner, folderPath);
    lstrcatA(inner, "\\NonExist");
    /* Entering a nonexistent subfolder must fail and leave the current folder unchanged, which the
       next comparison checks. */
    ASSERT(folderPath, !SetCurrentDirectoryA(inner));
    GetCurrentDirectoryA(sizeof changedDirectory, changedDirectory);
    ASSERT(folderPath, qintest_same(changedDirectory, folderPath));
    /* The previous folder is restored here, because entry later relies on relative names. */
    ASSERT(folderPath, SetCurrentDirectoryA(previous));
    GetCurrentDirectoryA(sizeof changedDirectory, changedDirectory);
    ASSERT(folderPath, qintest_same(changedDirectory, previous));
    AttributeTest(folderPath);
    TimeTest(folderPath);
    lstrcpyA(file, folderPath);
    lstrcatA(file, "\\TestFil");
    ASSERT(file, !Exists(file));
    /* CREATE_NEW fails if TestFil already exists, so the file is known to start empty. */
    HANDLE handle = CreateFileA(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                CREATE_NEW, 0, NULL);
    /* Starts at 1 so the check below proves that GetFileSize wrote the high half. */
    DWORD fsHigh = 1;
    DWORD fsLow = GetFileSize(handle, &fsHigh);
    ASSERT(file, handle != INVALID_HANDLE_VALUE);
    ASSERT(file, fsLow == 0 && fsHigh == 0);
    WritableFileTest(handle, file);
    ASSERT(file, CloseHandle(handle));
    /* The file is deleted first because RemoveDirectoryA removes only an empty folder. */
    DeletionTest(file);
    ASSERT(folderPath, Exists(folderPath));
    ASSERT(folderPath, RemoveDirectoryA(folderPath));
    ASSERT(folderPath, !Exists(folderPath));
}

static void Below(char *out, const char *folder, const char *name)
{
    lstrcpyA(out, folder);
    /* A separator is added only when the folder lacks one. "X:\Tmp\" plus "TestFol" gives
       "X:\Tmp\TestFol", and a folder without a trailing backslash gets one inserted. */
    if (out[lstrlenA(out) - 1] != '\\')
        lstrcatA(out, "\\");
    lstrcatA(out, name);
}

void entry(void)
{
    char folder[MAX_PATH], path[MAX_PATH], current[MAX_PATH];
    /* 1970-01-01 as a FILETIME. */
    sDefaultTime.dwLowDateTime = 0xD53E8000;
    sDefaultTime.dwHighDateTime = 0x019DB1DE;

    /* The same folder test runs in Documents, the temporary folder, AppData and finally the
       fixture's own folder. */
    SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, 0, folder);
    Below(path, folder, "TestFol");
    FolderTest(path);
    GetTempPathA(sizeof folder, folder);
    Below(path, folder, "TestFol");
    FolderTest(path);
    SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, 0, folder);
    Below(path, folder, "TestFol");
    FolderTest(path);
    /* The fixture's files lie in its own folder of the archive. */
    SetCurrentDirectoryA("selftest_data");
    GetCurrentDirectoryA(sizeof current, current);
    Below(path, current, "TestFol");
    FolderTest(path);

    /* The file is opened by full path and then deleted by bare name. Both must reach the same
       file, because the current folder is now selftest_data. */
    Below(path, current, "settings.txt");
    ExistingFileTest(path);
    DeletionTest("settings.txt");
    /* A file in a subfolder, opened and deleted by full path. */
    Below(path, current, "Data\\level1.dat");
    ExistingFileTest(path);
    DeletionTest(path);
    /* settings.txt is gone by now, so FolderTest must find the name free and can make a folder
       with the deleted file's name. */
    Below(path, current, "settings.txt");
    FolderTest(path);
    Below(path, current, "level2.dat");
    ExistingFileTest(path);
    /* Deleted by bare name relative to selftest_data, like settings.txt. */
    DeletionTest("level2.dat");
    qintest_finish();
}
