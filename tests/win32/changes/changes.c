/* Changes to what the archive holds, run twice over one data folder. The
   first run writes archived files and loose files beside the packs (each
   opened twice), truncates, clears READONLY, sets HIDDEN and times, deletes
   archived and loose objects, re-creates a deleted folder, moves a folder
   and makes names in mixed case; both runs then check that every change
   holds. The fixture is written by make_fixture.py. */
#include "qintest.h"

/* The starting bytes of the archived settings.txt and the loose LooseSettings.ini, and what each
   gets appended. CheckState expects each original immediately followed by its addition. */
static const char kSettings[] = "volume=3\r\nmusic=on\r\n";
static const char kAppended[] = "name=Heroine\r\n";
static const char kLoose[] = "[loose]\r\nlevel=1\r\n";
static const char kLooseAppended[] = "level=2\r\n";
/* 2001-01-01 and 2002-02-02 as FILETIMEs. */
static const FILETIME kCreation = {0xc89dc000, 0x1c07385};
static const FILETIME kLastWrite = {0x8e9c8000, 0x1c1ab7c};

static DWORD Length(const char *text)
{
    DWORD n = 0;
    while (text[n])
        ++n;
    return n;
}

/* Both share modes are given so that a second handle can be opened on a file the first still
   holds, as AppendThroughOneOfTwo needs. */
static HANDLE Open(const char *name, DWORD access, DWORD disposition)
{
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, disposition, FILE_ATTRIBUTE_NORMAL,
                       NULL);
}

/* The whole file; -1 when it cannot be read. */
static long ReadAll(const char *name, char *buffer, DWORD size)
{
    HANDLE file = Open(name, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    DWORD done = 0;
    /* One read of at most size bytes, so a longer file comes back cut to size. */
    BOOL ok = ReadFile(file, buffer, size, &done, NULL);
    CloseHandle(file);
    return ok ? (long)done : -1;
}

/* The file must be exactly the two texts back to back. Anything over 256 bytes is read only in
   part and fails the length check. */
static int HoldsTwo(const char *name, const char *first, const char *second)
{
    char buffer[256];
    long n = ReadAll(name, buffer, sizeof buffer);
    DWORD a = Length(first), b = Length(second);
    return n == (long)(a + b) && qintest_same_bytes(buffer, first, a) && qintest_same_bytes(buffer + a, second, b);
}

/* The last error is cleared first, so the comparison sees the error from this lookup and not one
   left by an earlier call. */
static int Missing(const char *name, DWORD error)
{
    SetLastError(0);
    return GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES && GetLastError() == error;
}

/* Joins the two halves into one 64-bit count of 100 ns units, so times can be compared and offset
   as numbers. */
static ULONGLONG Value(FILETIME time)
{
    return ((ULONGLONG)time.dwHighDateTime << 32) | time.dwLowDateTime;
}

/* The names a folder lists, each followed by '|'. */
static void Listing(const char *pattern, char *out, DWORD size)
{
    WIN32_FIND_DATAA data;
    DWORD used = 0;
    out[0] = 0;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        /* A name is copied only while two bytes stay free, for the '|' and the terminator, so an
           over-long name is cut. A failed search leaves out empty. */
        for (const char *p = data.cFileName; *p && used + 2 < size; ++p)
            out[used++] = *p;
        out[used++] = '|';
        out[used] = 0;
    } while (FindNextFileA(search, &data));
    FindClose(search);
}

/* Two handles on one file; the write through one copies it out (or, for a
   loose file, to the redirection), and the other reads the new bytes at
   its own place. */
static void AppendThroughOneOfTwo(const char *name, const char *original, const char *appended, const char *what)
{
    char buffer[256], label[64];
    DWORD done = 0, length = Length(original), added = Length(appended);
    HANDLE writer = Open(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    HANDLE reader = Open(name, GENERIC_READ, OPEN_EXISTING);
    /* Each check's name is the caller's label followed by a suffix, built in a 64-byte buffer. */
    lstrcpyA(label, what);
    lstrcatA(label, "-open-twice");
    CHECK(writer != INVALID_HANDLE_VALUE && reader != INVALID_HANDLE_VALUE, label);
    ReadFile(reader, buffer, 6, &done, NULL);
    SetFilePointer(writer, 0, NULL, FILE_END);
    lstrcpyA(label, what);
    lstrcatA(label, "-append");
    CHECK(WriteFile(writer, appended, added, &done, NULL) && done == added, label);
    lstrcpyA(label, what);
    lstrcatA(label, "-other-handle-reads-on");
    CHECK(ReadFile(reader, buffer, sizeof buffer, &done, NULL) && done == length - 6 + added &&
              qintest_same_bytes(buffer, original + 6, length - 6) &&
              qintest_same_bytes(buffer + length - 6, appended, added),
          label);
    SetFilePointer(writer, 0, NULL, FILE_BEGIN);
    lstrcpyA(label, what);
    lstrcatA(label, "-writer-reads-whole");
    CHECK(ReadFile(writer, buffer, sizeof buffer, &done, NULL) && done == length + added &&
              qintest_same_bytes(buffer, original, length),
          label);
    CloseHandle(writer);
    CloseHandle(reader);
}

static void Change(void)
{
    DWORD done = 0;
    AppendThroughOneOfTwo("Data\\settings.txt", kSettings, kAppended, "archived");
    AppendThroughOneOfTwo("Data\\LooseSettings.ini", kLoose, kLooseAppended, "loose");

    /* The pointer of a freshly opened handle is at 0, so SetEndOfFile cuts the archived file to
       nothing. */
    HANDLE file = Open("Data\\Trunc.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    CHECK(SetEndOfFile(file) && GetFileSize(file, NULL) == 0, "archived-set-end-of-file");
    CloseHandle(file);

    /* The archived file carries READONLY, and a write open is refused until the attribute is
       cleared. The 7-byte write then lands at offset 0 without truncating; CheckState expects the
       file to stay 14 bytes long. */
    CHECK_EQ(GetFileAttributesA("Data\\ReadOnly.cfg"), FILE_ATTRIBUTE_READONLY, "readonly-archived");
    file = Open("Data\\ReadOnly.cfg", GENERIC_WRITE, OPEN_EXISTING);
    CHECK(file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED, "readonly-refuses-writing");
    CHECK(SetFileAttributesA("Data\\ReadOnly.cfg", FILE_ATTRIBUTE_NORMAL), "readonly-cleared");
    file = Open("Data\\ReadOnly.cfg", GENERIC_WRITE, OPEN_EXISTING);
    CHECK(file != INVALID_HANDLE_VALUE && WriteFile(file, "changed", 7, &done, NULL) && done == 7,
          "readonly-cleared-then-written");
    CloseHandle(file);

    /* HIDDEN and the times survive the copy-out of the first write, which
       moves the last-write time on. */
    CHECK(SetFileAttributesA("Data\\Stamp.dat", FILE_ATTRIBUTE_HIDDEN), "stamp-hidden");
    CHECK_EQ(GetFileAttributesA("Data\\Stamp.dat"), FILE_ATTRIBUTE_HIDDEN, "stamp-hidden-read");
    file = Open("Data\\Stamp.dat", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
    CHECK(SetFileTime(file, &kCreation, NULL, &kLastWrite), "stamp-set-times");
    FILETIME creation, written, before, after;
    CHECK(GetFileTime(file, &creation, NULL, &written) && Value(creation) == Value(kCreation) &&
              Value(written) == Value(kLastWrite),
          "stamp-times-read");
    /* before and after bracket the one-byte write. The last-write time read back must lie within
       20000000 units, that is two seconds, of that window on either side. */
    GetSystemTimeAsFileTime(&before);
    CHECK(WriteFile(file, "S", 1, &done, NULL) && done == 1, "stamp-write");
    GetSystemTimeAsFileTime(&after);
    CloseHandle(file);
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    CHECK(GetFileAttributesExA("Data\\Stamp.dat", GetFileExInfoStandard, &stamp), "stamp-attributes-ex");
    CHECK_EQ(stamp.dwFileAttributes, FILE_ATTRIBUTE_HIDDEN, "stamp-hidden-after-write");
    CHECK(Value(stamp.ftCreationTime) == Value(kCreation), "stamp-creation-after-write");
    /* The host's clock for file times may trail the system time a little. */
    CHECK(Value(stamp.ftLastWriteTime) + 20000000 >= Value(before) &&
              Value(stamp.ftLastWriteTime) <= Value(after) + 20000000,
          "stamp-last-write-is-the-write");

    /* An archived folder cannot be removed while its archived file is in it. Once a.txt is
       deleted, removal succeeds. A loose file deleted once is not found a second time. */
    CHECK(DeleteFileA("Data\\DeleteMe.txt"), "delete-archived-file");
    CHECK(!RemoveDirectoryA("Data\\OldFolder") && GetLastError() == ERROR_DIR_NOT_EMPTY, "archived-folder-not-empty");
    CHECK(DeleteFileA("Data\\OldFolder\\a.txt") && RemoveDirectoryA("Data\\OldFolder"), "delete-archived-folder");
    CHECK(DeleteFileA("Data\\LooseDel.txt"), "delete-loose-file");
    CHECK(!DeleteFileA("Data\\LooseDel.txt") && GetLastError() == ERROR_FILE_NOT_FOUND, "delete-loose-file-again");

    /* The folder is made again at a deleted name, and CheckState expects it empty, so the archived
       x.txt must not come back into it. */
    CHECK(DeleteFileA("Data\\Recreate\\x.txt") && RemoveDirectoryA("Data\\Recreate"), "recreate-deleted");
    CHECK(CreateDirectoryA("Data\\Recreate", NULL), "recreate-made");

    /* MoveSrc holds one.txt and Sub\two.txt, which CheckState reads below MoveDst. A folder made
       in this run is renamed too, and a move onto an existing file is refused with
       ERROR_ALREADY_EXISTS. */
    CHECK(MoveFileA("Data\\MoveSrc", "Data\\MoveDst"), "move-archived-folder");
    CHECK(CreateDirectoryA("Data\\NewDir", NULL), "new-folder");
    CHECK(qintest_write_file("Data\\NewDir\\made.txt", "made", 4), "new-folder-file");
    CHECK(MoveFileA("Data\\NewDir", "Data\\Renamed"), "move-new-folder");
    CHECK(!MoveFileA("Data\\Renamed", "Data\\settings.txt") && GetLastError() == ERROR_ALREADY_EXISTS,
          "move-onto-existing");

    /* The inner folder is made through a path spelled in other case. The listing later must show
       the case each name was created with. */
    CHECK(CreateDirectoryA("Data\\MixedCase", NULL), "mixed-folder");
    CHECK(CreateDirectoryA("data\\MIXEDCASE\\InnerDir", NULL), "mixed-inner-folder");
    CHECK(qintest_write_file("Data\\MixedCase\\SaveGame.DAT", "abc", 3), "mixed-file");
    /* Written last, so its presence tells entry that Change has already run. */
    CHECK(qintest_write_file("Data\\Marker.txt", "run 1", 5), "marker");
}

/* Many lookups here use a different case from the one each name was made with, and every check
   runs in both runs. */
static void CheckState(void)
{
    char buffer[256];
    CHECK(HoldsTwo("Data\\settings.txt", kSettings, kAppended), "state-archived-appended");
    CHECK(HoldsTwo("DATA\\LOOSESETTINGS.INI", kLoose, kLooseAppended), "state-loose-appended");
    HANDLE file = Open("Data\\Trunc.dat", GENERIC_READ, OPEN_EXISTING);
    CHECK(file != INVALID_HANDLE_VALUE && GetFileSize(file, NULL) == 0, "state-truncated");
    CloseHandle(file);
    CHECK_EQ(GetFileAttributesA("Data\\ReadOnly.cfg"), FILE_ATTRIBUTE_NORMAL, "state-readonly-cleared");
    CHECK(ReadAll("Data\\ReadOnly.cfg", buffer, sizeof buffer) == 14 && qintest_same_bytes(buffer, "changed", 7),
          "state-readonly-written");
    WIN32_FILE_ATTRIBUTE_DATA stamp;
    /* The write after SetFileTime moved the last-write time past kLastWrite, while the creation
       time and HIDDEN stayed. */
    CHECK(GetFileAttributesExA("Data\\stamp.DAT", GetFileExInfoStandard, &stamp) &&
              stamp.dwFileAttributes == FILE_ATTRIBUTE_HIDDEN && Value(stamp.ftCreationTime) == Value(kCreation) &&
              Value(stamp.ftLastWriteTime) > Value(kLastWrite),
          "state-stamp");

    CHECK(Missing("Data\\DeleteMe.txt", ERROR_FILE_NOT_FOUND), "state-deleted-file");
    CHECK(Missing("Data\\OldFolder", ERROR_FILE_NOT_FOUND), "state-deleted-folder");
    /* A name inside a deleted folder gives ERROR_PATH_NOT_FOUND, while the folder itself gives
       ERROR_FILE_NOT_FOUND. */
    CHECK(Missing("Data\\OldFolder\\a.txt", ERROR_PATH_NOT_FOUND), "state-deleted-folder-content");
    CHECK(Missing("Data\\LooseDel.txt", ERROR_FILE_NOT_FOUND), "state-deleted-loose");
    CHECK(GetFileAttributesA("Data\\Recreate") == FILE_ATTRIBUTE_DIRECTORY, "state-recreated");
    Listing("Data\\Recreate\\*", buffer, sizeof buffer);
    CHECK(qintest_same(buffer, ".|..|"), "state-recreated-empty");
    CHECK(Missing("Data\\Recreate\\x.txt", ERROR_FILE_NOT_FOUND), "state-recreated-old-name-gone");

    CHECK(Missing("Data\\MoveSrc", ERROR_FILE_NOT_FOUND), "state-moved-source-gone");
    CHECK(ReadAll("Data\\MoveDst\\one.txt", buffer, sizeof buffer) == 3 && qintest_same_bytes(buffer, "one", 3),
          "state-moved-file");
    CHECK(ReadAll("Data\\MoveDst\\Sub\\two.txt", buffer, sizeof buffer) == 4 && qintest_same_bytes(buffer, "two!", 4),
          "state-moved-nested-file");
    CHECK(Missing("Data\\NewDir", ERROR_FILE_NOT_FOUND), "state-renamed-source-gone");
    CHECK(ReadAll("Data\\renamed\\MADE.TXT", buffer, sizeof buffer) == 4 && qintest_same_bytes(buffer, "made", 4),
          "state-renamed-file");

    CHECK(ReadAll("DATA\\mixedcase\\savegame.dat", buffer, sizeof buffer) == 3 && qintest_same_bytes(buffer, "abc", 3),
          "state-mixed-case-other-case");
    Listing("data\\mixedcase\\*", buffer, sizeof buffer);
    CHECK(qintest_same(buffer, ".|..|InnerDir|SaveGame.DAT|"), "state-mixed-case-listing");
    /* The folder both the archive and the loose files have lists both. */
    Listing("Data\\Levels\\*", buffer, sizeof buffer);
    /* Desert and Forest are listed alongside Extra.dat, and each name appears once. */
    CHECK(qintest_same(buffer, ".|..|Desert|Extra.dat|Forest|"), "state-merged-listing");
}

void entry(void)
{
    /* The marker exists only after a run of Change, so the second run over the same data folder
       only checks that every change outlived the first process. */
    int firstRun = GetFileAttributesA("Data\\Marker.txt") == INVALID_FILE_ATTRIBUTES;
    if (firstRun)
        Change();
    CheckState();
    qintest_finish();
}
