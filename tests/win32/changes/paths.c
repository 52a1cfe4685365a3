/* Attributes, paths, folders and drive C: over the fixture make_fixture.py
   writes (archived files, loose files beside the packs): tables of names
   and the answers Windows gives, then devices, trailing dots, "\\?\" and
   over-long names. paths_host.sh checks the host side afterwards. */
#include "qintest.h"

/* sCurrent holds the folder current at start, read once by entry before any test runs. FullPaths,
   CurrentDirectory, Search and the too-small checks build their expected answers by appending to
   it, so every later test depends on CurrentDirectory changing back to this same folder. */
static char sCurrent[MAX_PATH];

/* Copies a and then appends b with no length check. Each caller sizes out for its longest pair,
   for example "attributes-" (11 characters) plus "Data\\nofolder\\missing.txt" (25) fits in
   name[80]. */
static void Join(char *out, const char *a, const char *b)
{
    lstrcpyA(out, a);
    lstrcatA(out, b);
}

static void Attributes(void)
{
    /* Each row pairs a name with the attribute value GetFileAttributesA must return and, for a
       failure, the last error it must set; an error of 0 means the last error is not checked. The
       upper-case row shows lookup ignores case, and "a:b" shows a colon inside a name is refused
       as an invalid name. */
    static const struct {
        const char *name;
        DWORD attributes, error;
    } cases[] = {
        {"Data\\settings.txt", FILE_ATTRIBUTE_NORMAL, 0},
        {"Data\\ReadOnly.cfg", FILE_ATTRIBUTE_READONLY, 0},
        {"Data\\LooseSettings.ini", FILE_ATTRIBUTE_NORMAL, 0},
        {"Data\\Levels", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"Data\\Levels\\Forest", FILE_ATTRIBUTE_DIRECTORY, 0},
        {"DATA\\LEVELS\\FOREST\\MAP1.DAT", FILE_ATTRIBUTE_NORMAL, 0},
        {"Data\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND},
        {"Data\\nofolder\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"nofolder\\missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_PATH_NOT_FOUND},
        {"Data\\a:b", INVALID_FILE_ATTRIBUTES, ERROR_INVALID_NAME},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char name[80];
        Join(name, "attributes-", cases[i].name);
        /* Clearing the last error first means a code left by an earlier call cannot satisfy a row
           that expects an error. */
        SetLastError(0);
        DWORD attributes = GetFileAttributesA(cases[i].name);
        /* The reported value is the last error when the call failed and the attribute bits when it
           succeeded, so a failing row shows whichever of the two was wrong. */
        qintest_check(attributes == cases[i].attributes && (!cases[i].error || GetLastError() == cases[i].error),
                      name, "attributes or error", attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : attributes);
    }
    WIN32_FILE_ATTRIBUTE_DATA data;
    /* Big.bin is 5 MiB, which is 5242880 bytes and fits in the low size word, so the high word
       must be 0. */
    CHECK(GetFileAttributesExA("Data\\Big.bin", GetFileExInfoStandard, &data) &&
              data.nFileSizeLow == 5 * 1024 * 1024 && data.nFileSizeHigh == 0 &&
              data.dwFileAttributes == FILE_ATTRIBUTE_NORMAL,
          "attributes-ex-file");
    /* A missing parent folder must give ERROR_PATH_NOT_FOUND, while a missing last name in an
       existing folder gives ERROR_FILE_NOT_FOUND. */
    CHECK(!GetFileAttributesExA("Data\\nofolder\\x", GetFileExInfoStandard, &data) &&
              GetLastError() == ERROR_PATH_NOT_FOUND,
          "attributes-ex-missing-folder");
    CHECK(!GetFileAttributesExA("Data\\missing", GetFileExInfoStandard, &data) && GetLastError() == ERROR_FILE_NOT_FOUND,
          "attributes-ex-missing-file");
    /* The attribute is set through the wide call and read back under a differently cased name.
       HIDDEN alone must replace NORMAL, not be added to it. */
    CHECK(SetFileAttributesW(L"Data\\Stamp.dat", FILE_ATTRIBUTE_HIDDEN) &&
              GetFileAttributesW(L"data\\STAMP.dat") == FILE_ATTRIBUTE_HIDDEN,
          "attributes-wide");
    CHECK(!SetFileAttributesA("Data\\missing.txt", FILE_ATTRIBUTE_HIDDEN) && GetLastError() == ERROR_FILE_NOT_FOUND,
          "set-attributes-missing");
}

static void FullPaths(void)
{
    /* When whole is 0, the expected answer is sCurrent with below appended; when whole is 1, below
       is the entire answer. A NULL filePart means the file part is not checked. For example,
       "a\\..\\b" must give sCurrent plus "\\b" with part "b", and "." gives sCurrent itself. */
    static const struct {
        const char *name;
        const char *below; /* appended to the current folder, or the whole answer */
        int whole;
        const char *filePart;
    } cases[] = {
        {"x.dat", "\\x.dat", 0, "x.dat"},
        {".\\x.dat", "\\x.dat", 0, "x.dat"},
        {"a\\..\\b", "\\b", 0, "b"},
        {"Data\\.\\Sub\\..\\settings.txt", "\\Data\\settings.txt", 0, "settings.txt"},
        {"tdot.sav.", "\\tdot.sav", 0, "tdot.sav"},
        {".", "", 0, NULL},
        {"C:/a/b", "C:\\a\\b", 1, "b"},
        {"c:\\a\\..\\..\\b", "C:\\b", 1, "b"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char expected[MAX_PATH], buffer[MAX_PATH], name[64];
        char *filePart = (char *)1;
        if (cases[i].whole)
            lstrcpyA(expected, cases[i].below);
        else
            Join(expected, sCurrent, cases[i].below);
        Join(name, "full-path-", cases[i].name);
        /* On success the returned length excludes the terminator, so it is compared with lstrlenA
           of the expected text. */
        DWORD length = GetFullPathNameA(cases[i].name, sizeof buffer, buffer, &filePart);
        int partOk = !cases[i].filePart || (filePart && qintest_same(filePart, cases[i].filePart));
        qintest_check(length == (DWORD)lstrlenA(expected) && qintest_same(buffer, expected) && partOk, name, buffer,
                      length);
    }
    /* Eight bytes cannot hold any full path here. The call must return the size needed including
       the terminator and leave "guard" in place. For example, sCurrent "C:\\Game" (7) plus
       "\\x.dat" (6) plus 1 gives 14, which is lstrlenA(sCurrent) + 7. */
    char small[8] = "guard";
    DWORD needed = GetFullPathNameA("x.dat", sizeof small, small, NULL);
    CHECK(needed == (DWORD)lstrlenA(sCurrent) + 7 && qintest_same(small, "guard"), "full-path-too-small");
    WCHAR wide[MAX_PATH];
    WCHAR *widePart = NULL;
    /* "\\Data\\x.dat" adds 11 characters to sCurrent. The call succeeds, so no terminator is
       counted, and the file part must point at "x.dat". */
    DWORD wideLength = GetFullPathNameW(L"Data\\x.dat", MAX_PATH, wide, &widePart);
    CHECK(wideLength == (DWORD)lstrlenA(sCurrent) + 11 && widePart && qintest_same_wide(widePart, L"x.dat"),
          "full-path-wide");
}

static void CurrentDirectory(void)
{
    char buffer[MAX_PATH], expected[MAX_PATH];
    /* The folder is named in lower case, but the current folder must read back as "\\Data", the
       stored case. */
    CHECK(SetCurrentDirectoryA("data"), "current-set");
    Join(expected, sCurrent, "\\Data");
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    CHECK(length == (DWORD)lstrlenA(expected) && qintest_same(buffer, expected), "current-read");
    /* With a zero-sized buffer, the call returns the size needed, which is the length plus one for
       the terminator. */
    CHECK_EQ(GetCurrentDirectoryA(0, NULL), (DWORD)lstrlenA(expected) + 1, "current-size-query");
    WCHAR wide[MAX_PATH];
    CHECK_EQ(GetCurrentDirectoryW(MAX_PATH, wide), (DWORD)lstrlenA(expected), "current-wide");
    /* A relative name now resolves inside Data, where settings.txt exists. */
    CHECK(GetFileAttributesA("settings.txt") == FILE_ATTRIBUTE_NORMAL, "current-relative-name");
    CHECK(!SetCurrentDirectoryA("settings.txt") && GetLastError() == ERROR_DIRECTORY, "current-on-a-file");
    CHECK(!SetCurrentDirectoryA("nowhere") && GetLastError() == ERROR_FILE_NOT_FOUND, "current-missing");
    /* Changing back with ".." must restore sCurrent exactly, because later tests append to it. */
    CHECK(SetCurrentDirectoryW(L".."), "current-back");
    GetCurrentDirectoryA(sizeof buffer, buffer);
    CHECK(qintest_same(buffer, sCurrent), "current-back-read");
}

/* The steps depend on their order. Made gets a child Wide, so removing Made fails until Wide is
   removed. Once both are gone, removing Made again gives ERROR_FILE_NOT_FOUND. Levels holds only
   archived files and must still count as not empty. */
static void Folders(void)
{
    CHECK(CreateDirectoryA("Data\\Made", NULL), "folder-create");
    CHECK(!CreateDirectoryA("data\\MADE", NULL) && GetLastError() == ERROR_ALREADY_EXISTS, "folder-exists");
    CHECK(!CreateDirectoryA("Data\\settings.txt", NULL) && GetLastError() == ERROR_ALREADY_EXISTS,
          "folder-over-file");
    CHECK(!CreateDirectoryA("Data\\No\\Such", NULL) && GetLastError() == ERROR_PATH_NOT_FOUND, "folder-no-parent");
    CHECK(!CreateDirectoryA("Data\\a:b", NULL) && GetLastError() == ERROR_DIRECTORY, "folder-invalid-name");
    CHECK(CreateDirectoryW(L"Data\\Made\\Wide", NULL), "folder-create-wide");
    CHECK(!RemoveDirectoryA("Data\\Made") && GetLastError() == ERROR_DIR_NOT_EMPTY, "remove-not-empty");
    CHECK(!RemoveDirectoryA("Data\\Levels") && GetLastError() == ERROR_DIR_NOT_EMPTY, "remove-archived-not-empty");
    CHECK(!RemoveDirectoryA("Data\\settings.txt") && GetLastError() == ERROR_DIRECTORY, "remove-a-file");
    CHECK(RemoveDirectoryW(L"Data\\Made\\Wide") && RemoveDirectoryA("Data\\Made"), "remove");
    CHECK(!RemoveDirectoryA("Data\\Made") && GetLastError() == ERROR_FILE_NOT_FOUND, "remove-again");
    CHECK(!RemoveDirectoryA("Data\\No\\Such") && GetLastError() == ERROR_PATH_NOT_FOUND, "remove-no-parent");
}

static void TempAndLongNames(void)
{
    char buffer[MAX_PATH], small[4] = "abc";
    /* The size query must be one more than the length later written, for the terminator, and the
       path must end with a backslash. */
    DWORD needed = GetTempPathA(0, NULL);
    DWORD length = GetTempPathA(sizeof buffer, buffer);
    CHECK(length > 3 && needed == length + 1 && buffer[length - 1] == '\\', "temp-path");
    /* A four-byte buffer is too small: the call returns the needed size and leaves "abc"
       untouched. */
    CHECK(GetTempPathA(sizeof small, small) == length + 1 && qintest_same(small, "abc"), "temp-path-too-small");
    WCHAR wide[MAX_PATH];
    CHECK(GetTempPathW(MAX_PATH, wide) == length && wide[length - 1] == L'\\', "temp-path-wide");
    /* Appending a file name and creating and deleting that file shows the temp folder can be
       written to. */
    lstrcatA(buffer, "probe.tmp");
    CHECK(qintest_write_file(buffer, "t", 1) && DeleteFileA(buffer), "temp-path-usable");

    /* 17 is the length of "Data\\settings.txt" (4 + 1 + 12). The name comes back relative and
       unchanged, and a too-small buffer at the next step must return 18, which includes the
       terminator. */
    CHECK_EQ(GetLongPathNameA("Data\\settings.txt", buffer, sizeof buffer), 17, "long-name-existing");
    CHECK(qintest_same(buffer, "Data\\settings.txt"), "long-name-is-the-name");
    CHECK_EQ(GetLongPathNameA("Data\\settings.txt", small, sizeof small), 18, "long-name-too-small");
    CHECK(GetLongPathNameA("Data\\missing.txt", buffer, sizeof buffer) == 0 && GetLastError() == ERROR_FILE_NOT_FOUND,
          "long-name-missing");
    CHECK(GetLongPathNameA("Data\\No\\x", buffer, sizeof buffer) == 0 && GetLastError() == ERROR_PATH_NOT_FOUND,
          "long-name-missing-folder");
    /* "Data\\Levels" is 11 characters. */
    CHECK_EQ(GetLongPathNameW(L"Data\\Levels", wide, MAX_PATH), 11, "long-name-wide");
}

static void Search(void)
{
    char buffer[MAX_PATH], expected[MAX_PATH];
    char *filePart = NULL;
    Join(expected, sCurrent, "\\Data\\Levels\\Forest\\Map1.dat");
    /* The list is separated by semicolons. The answer must be the Forest entry, so the file is not
       taken from Desert. Only the length is compared with the stored-case path, while the file
       part is compared with the name as it was asked. */
    DWORD length = SearchPathA("Data\\Levels\\Desert;Data\\Levels\\Forest", "map1.dat", NULL, sizeof buffer, buffer,
                               &filePart);
    CHECK(length == (DWORD)lstrlenA(expected) && filePart && qintest_same(filePart, "map1.dat"),
          "search-path-list");
    Join(expected, sCurrent, "\\Data\\settings.txt");
    /* ".txt" is added because "settings" has no extension of its own. */
    length = SearchPathA("Data", "settings", ".txt", sizeof buffer, buffer, NULL);
    CHECK(length == (DWORD)lstrlenA(expected) && qintest_same(buffer, expected), "search-extension");
    Join(expected, sCurrent, "\\paths.exe");
    /* With a NULL path, paths.exe is expected to be found in the current folder. */
    length = SearchPathA(NULL, "paths", ".exe", sizeof buffer, buffer, NULL);
    CHECK(length == (DWORD)lstrlenA(expected) && qintest_same(buffer, expected), "search-current-folder");
    char small[4] = "abc";
    CHECK(SearchPathA(NULL, "paths.exe", NULL, sizeof small, small, NULL) == (DWORD)lstrlenA(expected) + 1 &&
              qintest_same(small, "abc"),
          "search-too-small");
    /* Clearing the last error first makes the ERROR_FILE_NOT_FOUND check depend on this call only. */
    SetLastError(0);
    CHECK(SearchPathA(NULL, "nothing.dll", NULL, sizeof buffer, buffer, NULL) == 0 &&
              GetLastError() == ERROR_FILE_NOT_FOUND,
          "search-missing");
}

static void Drives(void)
{
    /* Drive C: must be fixed in every spelling, and a NULL root means the current drive. D: and a
       UNC share must both report no root. The row index is passed as the reported value. */
    static const struct {
        const char *root;
        UINT type;
    } cases[] = {
        {"C:\\", DRIVE_FIXED}, {"c:", DRIVE_FIXED}, {NULL, DRIVE_FIXED}, {"D:\\", DRIVE_NO_ROOT_DIR},
        {"\\\\server\\share", DRIVE_NO_ROOT_DIR},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        qintest_check(GetDriveTypeA(cases[i].root) == cases[i].type, "drive-type", cases[i].root ? cases[i].root : "(null)",
                      i);
    CHECK_EQ(GetDriveTypeW(L"c:\\"), DRIVE_FIXED, "drive-type-wide-any-case");
    CHECK_EQ(GetDriveTypeW(NULL), DRIVE_FIXED, "drive-type-wide-null");

    ULARGE_INTEGER free, total, totalFree;
    CHECK(GetDiskFreeSpaceExA("C:\\", &free, &total, &totalFree), "disk-free-ex");
    /* The caller's free space can be no more than the total free space, which can be no more than
       the total size. */
    CHECK(total.QuadPart > 0 && free.QuadPart <= totalFree.QuadPart && totalFree.QuadPart <= total.QuadPart,
          "disk-free-ex-ordered");
    DWORD sectors = 0, bytes = 0, freeClusters = 0, totalClusters = 0;
    /* The old call must report a fixed geometry of 8 sectors per cluster and 512 bytes per sector,
       with cluster counts capped at 0xFFFFF. */
    CHECK(GetDiskFreeSpaceA(NULL, &sectors, &bytes, &freeClusters, &totalClusters) && sectors == 8 && bytes == 512 &&
              freeClusters <= totalClusters && totalClusters <= 0xFFFFF && totalClusters > 0,
          "disk-free-clamped");
    /* For the host's df: "free total" in bytes. */
    char text[64] = "", digits[24];
    /* Each value is written in decimal by hand. Digits are collected lowest first into digits and
       then copied reversed onto the end of text, with a space after the first value and a newline
       after the second. For example, 120 collects "021" and writes "120". The do loop makes 0
       write "0". */
    ULONGLONG values[2] = {free.QuadPart, total.QuadPart};
    for (int v = 0; v < 2; ++v) {
        int n = 0;
        do {
            digits[n++] = (char)('0' + values[v] % 10);
            values[v] /= 10;
        } while (values[v]);
        char *end = text + lstrlenA(text);
        while (n)
            *end++ = digits[--n];
        *end++ = v ? '\n' : ' ';
        *end = 0;
    }
    char path[MAX_PATH];
    DWORD length = GetTempPathA(sizeof path, path);
    /* The temp path ends with a backslash, so the scan starts one character before it and walks
       back to the previous backslash. The cut after that backslash gives the parent folder. For
       example, "C:\\Temp\\x\\" has length 10: the scan starts at index 8, stops at index 7, and
       leaves "C:\\Temp\\". */
    for (length -= 2; length > 0 && path[length] != '\\'; --length)
        ;
    path[length + 1] = 0;
    lstrcatA(path, "SavedGames");
    /* The result is not checked, so a SavedGames folder that already exists does not stop the file
       being written. */
    CreateDirectoryA(path, NULL);
    lstrcatA(path, "\\diskfree.txt");
    CHECK(qintest_write_file(path, text, (DWORD)lstrlenA(text)), "disk-free-written");
}

/* Every file of the fixture has its own index. */
static DWORD sIndexHigh[64], sIndexLow[64], sIndexCount;

/* Walks the tree depth first, skipping "." and "..", and records one file index per entry,
   including folders, which open only with FILE_FLAG_BACKUP_SEMANTICS. After 64 entries, indices
   are no longer stored but subfolders are still walked. */
static void CollectIndices(const char *folder)
{
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA data;
    Join(pattern, folder, "\\*");
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (qintest_same(data.cFileName, ".") || qintest_same(data.cFileName, ".."))
            continue;
        char path[MAX_PATH];
        Join(path, folder, "\\");
        lstrcatA(path, data.cFileName);
        HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, NULL);
        BY_HANDLE_FILE_INFORMATION info;
        if (file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info) && sIndexCount < 64) {
            sIndexHigh[sIndexCount] = info.nFileIndexHigh;
            sIndexLow[sIndexCount++] = info.nFileIndexLow;
        }
        CloseHandle(file);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            CollectIndices(path);
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

static void Indices(void)
{
    CollectIndices(".");
    int distinct = 1;
    /* Compares every pair of stored indices; any repeated high and low pair makes the distinct
       check fail. */
    for (DWORD i = 0; i < sIndexCount; ++i)
        for (DWORD j = i + 1; j < sIndexCount; ++j)
            if (sIndexHigh[i] == sIndexHigh[j] && sIndexLow[i] == sIndexLow[j])
                distinct = 0;
    CHECK(sIndexCount >= 20, "indices-counted");
    CHECK(distinct, "indices-distinct");
    HANDLE file = CreateFileA("Data\\Empty1.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    BY_HANDLE_FILE_INFORMATION info;
    /* Empty1.txt is archived, and it must report size 0, one link and NORMAL attributes. */
    CHECK(GetFileInformationByHandle(file, &info) && info.nFileSizeLow == 0 && info.nNumberOfLinks == 1 &&
              info.dwFileAttributes == FILE_ATTRIBUTE_NORMAL,
          "information-archived");
    CHECK(!GetFileInformationByHandle(file, NULL) && GetLastError() == ERROR_INVALID_PARAMETER, "information-no-record");
    CloseHandle(file);
    /* An invented handle value must fail with ERROR_INVALID_HANDLE rather than reach a real
       object. */
    CHECK(!GetFileInformationByHandle((HANDLE)0x7654321, &info) && GetLastError() == ERROR_INVALID_HANDLE,
          "information-bad-handle");
}

static void Devices(void)
{
    DWORD done = 0;
    /* A console name opens the console even with a folder in front or an extension after it, in
       any case. Each console handle must be a character device and accept all 15 bytes. */
    static const char *consoles[] = {"CON", "Data\\con.txt", "conout$"};
    for (unsigned i = 0; i < 3; ++i) {
        HANDLE console = CreateFileA(consoles[i], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        qintest_check(console != INVALID_HANDLE_VALUE && GetFileType(console) == FILE_TYPE_CHAR &&
                          WriteFile(console, "to the console\n", 15, &done, NULL) && done == 15,
                      "device-console", consoles[i], i);
        CloseHandle(console);
    }
    /* These device names, again with folders and extensions, must all fail with
       ERROR_FILE_NOT_FOUND. */
    static const char *absent[] = {"PRN", "Data\\aux.dat", "COM1", "lpt3.log", "CONIN$"};
    for (unsigned i = 0; i < 5; ++i) {
        HANDLE device = CreateFileA(absent[i], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
        qintest_check(device == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND, "device-absent",
                      absent[i], i);
    }
    /* "nul.txt" opens with OPEN_EXISTING even though no such file was made, and it must be a
       character device. */
    HANDLE null = CreateFileA("Data\\nul.txt", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(null != INVALID_HANDLE_VALUE && GetFileType(null) == FILE_TYPE_CHAR, "device-null-type");
    CloseHandle(null);
}

static void OddNames(void)
{
    char buffer[600], full[MAX_PATH];
    DWORD done = 0;
    /* The trailing dot is dropped when the file is created, so the next checks find the same file
       as "TDOT.SAV" and as "tdot.sav . ". */
    HANDLE file = CreateFileA("Data\\tdot.sav.", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    CHECK(file != INVALID_HANDLE_VALUE && WriteFile(file, "dots", 4, &done, NULL), "trailing-dot-created");
    CloseHandle(file);
    CHECK(GetFileAttributesA("Data\\TDOT.SAV") == FILE_ATTRIBUTE_NORMAL, "trailing-dot-is-the-plain-name");
    CHECK(GetFileAttributesA("Data\\tdot.sav . ") == FILE_ATTRIBUTE_NORMAL, "trailing-blank-and-dot");

    GetFullPathNameA("Data\\settings.txt", sizeof full, full, NULL);
    /* The "\\\\?\\" prefix goes in front of the full path from GetFullPathNameA. Reading from that
       handle must give settings.txt's first six bytes, "volume". */
    Join(buffer, "\\\\?\\", full);
    file = CreateFileA(buffer, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(file != INVALID_HANDLE_VALUE && ReadFile(file, buffer, 6, &done, NULL) && done == 6 &&
              qintest_same_bytes(buffer, "volume", 6),
          "long-form-drive-path");
    CloseHandle(file);
    file = CreateFileA("\\\\?\\UNC\\server\\share\\x", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_NAME, "long-form-unc");

    /* A names stop at MAX_PATH, however the name would shorten. */
    lstrcpyA(buffer, "Data\\");
    /* Each "x\\..\\" adds five characters: 5 + 5 × 50 = 255, and with "settings.txt" the name
       reaches 267, which is past MAX_PATH. The raw length decides, even though the name collapses
       to "Data\\settings.txt". */
    while (lstrlenA(buffer) < 255)
        lstrcatA(buffer, "x\\..\\");
    lstrcatA(buffer, "settings.txt");
    file = CreateFileA(buffer, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILENAME_EXCED_RANGE, "a-name-past-max-path");
    CHECK(GetFileAttributesA(buffer) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILENAME_EXCED_RANGE,
          "a-name-past-max-path-attributes");
    lstrcpyA(buffer, "Data\\");
    /* The same build stops at 230 and gives 242 characters, which is within MAX_PATH, so the file
       opens. */
    while (lstrlenA(buffer) < 230)
        lstrcatA(buffer, "x\\..\\");
    lstrcatA(buffer, "settings.txt");
    file = CreateFileA(buffer, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(file != INVALID_HANDLE_VALUE, "a-name-within-max-path");
    CloseHandle(file);
}

void entry(void)
{
    /* This must run first, because every expected full path is built from sCurrent. */
    GetCurrentDirectoryA(sizeof sCurrent, sCurrent);
    Attributes();
    FullPaths();
    CurrentDirectory();
    Folders();
    TempAndLongNames();
    Search();
    Drives();
    Indices();
    Devices();
    OddNames();
    qintest_finish();
}
