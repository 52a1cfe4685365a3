/* File mappings: a mapped archived file after its first write, a shared
   write view of a redirected file that reaches the file, page-file
   mappings and their temporary files, named mappings, names with the
   "Local\" and "Global\" prefixes opened by any of the forms (mappings,
   events, mutexes, semaphores), the access a protection allows, offsets
   and unmapping. mapping_host.sh checks the file on disk afterwards. */
#include "qintest.h"

/* MAP_SIZE is the byte count ReadFile must deliver from Data\map.dat and the length compared
   against the full view. Its second half is the view mapped at offset 0x10000. */
#define MAP_SIZE 0x20000

/* sRead holds the file's first MAP_SIZE bytes as ReadFile saw them. It is static data outside
   every view, which the unmap-outside-views check relies on. */
static BYTE sRead[MAP_SIZE];

static HANDLE OpenMap(DWORD access)
{
    /* Read and write sharing are both allowed, so this open does not conflict with another handle
       or mapping on the same file. */
    return CreateFileA("Data\\map.dat", access, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
}

static void GameFile(void)
{
    HANDLE file = OpenMap(GENERIC_READ | GENERIC_WRITE);
    /* Before its first write the file lives only in the archive, so mapping it must fail even
       though CreateFileA succeeded. */
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    CHECK(file != INVALID_HANDLE_VALUE && mapping == NULL, "map-archive-only-fails");

    DWORD done = 0;
    ReadFile(file, sRead, MAP_SIZE, &done, NULL);
    /* Rewinding puts the one-byte write at offset 0 and writes the first byte back with its own
       value. The file is written for the first time, yet its content still equals sRead. */
    SetFilePointer(file, 0, NULL, FILE_BEGIN);
    CHECK(done == MAP_SIZE && WriteFile(file, sRead, 1, &done, NULL) && done == 1, "map-first-write");
    /* After that write the same handle can be mapped, and the whole view must equal what ReadFile
       returned. */
    mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    const BYTE *view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CHECK(mapping && view && qintest_same_bytes(view, sRead, MAP_SIZE), "map-read-view-equals-readfile");
    /* Offset 0x10000 is accepted and offset 0x8000 is refused with ERROR_MAPPED_ALIGNMENT, so
       views must start on 64 KB multiples. */
    const BYTE *second = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0x10000, 0x10000);
    CHECK(second && qintest_same_bytes(second, sRead + 0x10000, 0x10000), "map-offset-64k");
    SetLastError(0);
    CHECK(!MapViewOfFile(mapping, FILE_MAP_READ, 0, 0x8000, 0x1000) && GetLastError() == ERROR_MAPPED_ALIGNMENT,
          "map-offset-unaligned");
    /* A nonzero high offset dword is refused with ERROR_INVALID_PARAMETER rather than mapped. */
    CHECK(!MapViewOfFile(mapping, FILE_MAP_READ, 1, 0, 0x1000) && GetLastError() == ERROR_INVALID_PARAMETER,
          "map-offset-high-half");
    /* An address inside a view, not only its base, must be accepted for unmapping. view is not
       used after this. */
    CHECK(UnmapViewOfFile(view + 0x1234), "unmap-middle-of-view");
    CHECK(!UnmapViewOfFile(sRead), "unmap-outside-views");
    UnmapViewOfFile(second);
    CloseHandle(mapping);
    CloseHandle(file);
}

static void SharedWrite(void)
{
    HANDLE file = OpenMap(GENERIC_READ | GENERIC_WRITE);
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READWRITE, 0, 0, NULL);
    CloseHandle(file); /* the mapping keeps the file */
    BYTE *view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    CHECK(mapping && view, "map-write-view");
    if (!view)
        return;
    /* The seven letters land at offsets 0x100 to 0x106. The string's terminator is not copied. */
    for (int i = 0; i < 7; ++i)
        view[0x100 + i] = "MAPPED!"[i];
    CHECK(FlushViewOfFile(view, 0), "flush-view");
    CHECK(UnmapViewOfFile(view), "unmap-write-view");
    /* The view is unmapped and the mapping closed before the file is reopened for reading, so the
       read sees what reached the file itself. */
    CloseHandle(mapping);
    BYTE back[8] = {0};
    DWORD done = 0;
    file = OpenMap(GENERIC_READ);
    SetFilePointer(file, 0x100, NULL, FILE_BEGIN);
    CHECK(ReadFile(file, back, 7, &done, NULL) && qintest_same_bytes(back, "MAPPED!", 7), "write-view-reaches-file");
    CloseHandle(file);
}

/* Returns 1 and the low size dword of the first file matching qin*.tmp in the temporary directory,
   or 0 when none exists. With several matches, only the first one found counts. */
static int TemporaryFileSize(DWORD *size)
{
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    GetTempPathA(sizeof pattern, pattern);
    lstrcatA(pattern, "qin*.tmp");
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    FindClose(search);
    *size = found.nFileSizeLow;
    return 1;
}

static void PageFile(void)
{
    DWORD size = 0;
    /* A mapping with no file and a 1 MB size must create one temporary file of exactly 0x100000
       bytes, which the search finds. */
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0x100000, NULL);
    CHECK(mapping && TemporaryFileSize(&size) && size == 0x100000, "page-file-temporary");
    BYTE *view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    CHECK(view && view[0xFFFFF] == 0, "page-file-view-zeroed");
    /* Closing the mapping handle while a view is still open must leave the temporary file in
       place. Only unmapping the view removes it. */
    CloseHandle(mapping);
    CHECK(view && TemporaryFileSize(&size), "page-file-kept-by-view");
    UnmapViewOfFile(view);
    CHECK(!TemporaryFileSize(&size), "page-file-temporary-gone");
    SetLastError(0);
    /* With no file there is nothing to take a size from, so a zero size must fail with error 1006
       instead of creating an empty mapping. */
    CHECK(!CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0, NULL) && GetLastError() == 1006,
          "page-file-size-zero");

    HANDLE named = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0x10000, "Local\\qin-test");
    SetLastError(0);
    /* The wide bare name must reach the mapping made under the Local prefix. This shows as
       ERROR_ALREADY_EXISTS together with a second working handle. */
    HANDLE again = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0x10000, L"qin-test");
    CHECK(named && again && GetLastError() == ERROR_ALREADY_EXISTS, "named-mapping-exists");
    BYTE *one = MapViewOfFile(named, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    /* Each handle gets its own view address, and a byte written through the full-access view must
       show through the read view. */
    BYTE *two = MapViewOfFile(again, FILE_MAP_READ, 0, 0, 0x1000);
    if (one)
        one[10] = 0x5A;
    CHECK(one && two && one != two && two[10] == 0x5A, "named-views-share");
    UnmapViewOfFile(one);
    UnmapViewOfFile(two);
    CHECK(CloseHandle(named) && CloseHandle(again), "named-close-both");
    HANDLE event = CreateEventA(NULL, TRUE, FALSE, "qin-event");
    SetLastError(0);
    /* A name already held by an event cannot become a mapping: creation fails with
       ERROR_INVALID_HANDLE. */
    CHECK(!CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0x1000, "qin-event") &&
              GetLastError() == ERROR_INVALID_HANDLE,
          "named-other-kind");
    CloseHandle(event);
    /* LocalizationCache begins with the letters Local but has no backslash after them, so it must
       be taken as an ordinary name and created. */
    HANDLE localization =
        CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0x1000, "LocalizationCache");
    CHECK(localization != NULL, "name-beginning-with-local");
    CloseHandle(localization);
}

static void AccessByProtection(void)
{
    /* Each row pairs a page protection with a view access and says whether MapViewOfFile must
       succeed. For example, PAGE_READONLY refuses FILE_MAP_WRITE but allows FILE_MAP_COPY, and
       access 0 is always refused. */
    static const struct {
        DWORD protection, access;
        BOOL allowed;
    } cases[] = {
        {PAGE_READWRITE, FILE_MAP_READ | FILE_MAP_WRITE, TRUE},
        {PAGE_READWRITE, FILE_MAP_READ, TRUE},
        {PAGE_READWRITE, FILE_MAP_ALL_ACCESS, TRUE},
        {PAGE_READWRITE, FILE_MAP_COPY, TRUE},
        {PAGE_READONLY, FILE_MAP_WRITE, FALSE},
        {PAGE_READONLY, FILE_MAP_READ, TRUE},
        {PAGE_READONLY, FILE_MAP_COPY, TRUE},
        {PAGE_READONLY, FILE_MAP_READ | FILE_MAP_EXECUTE, FALSE},
        {PAGE_EXECUTE_READ, FILE_MAP_READ | FILE_MAP_EXECUTE, TRUE},
        {PAGE_WRITECOPY, FILE_MAP_WRITE, FALSE},
        {PAGE_WRITECOPY, FILE_MAP_COPY, TRUE},
        {PAGE_READWRITE, 0, FALSE},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* The row index becomes the last two characters of the check name, so row 11 gives
           access-row-11. Two digits cover all 12 rows. */
        char name[] = "access-row-00";
        name[11] = (char)('0' + i / 10);
        name[12] = (char)('0' + i % 10);
        HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, cases[i].protection, 0, 0x10000, NULL);
        void *view = mapping ? MapViewOfFile(mapping, cases[i].access, 0, 0, 0) : NULL;
        /* The view address goes out as the reported value, so a refused row reports 0. */
        qintest_check(mapping && (view != NULL) == cases[i].allowed, name, "view allowed or refused", (DWORD)view);
        if (view)
            UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
}

/* --- One name rule for create and open: "Local\" and "Global\" name the
   objects of the bare name, for mappings, events, mutexes and semaphores
   alike. Each pair makes an object under the first name, opens it under
   the second and shows the two handles reach one object. */

static HANDLE MakeMapping(const char *name)
{
    return CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0x1000, name);
}
static HANDLE OpenMapping(const WCHAR *name)
{
    return OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
}
/* Writes a byte through a view of the made handle and reads it through a view of the opened one.
   Two different addresses prove there are two views, and the shared byte proves one object. */
static int SameMapping(HANDLE made, HANDLE opened)
{
    BYTE *written = MapViewOfFile(made, FILE_MAP_WRITE, 0, 0, 0);
    BYTE *read = MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0);
    int same = written && read && written != read;
    if (same) {
        written[7] = 0xA7;
        same = read[7] == 0xA7;
    }
    UnmapViewOfFile(written);
    UnmapViewOfFile(read);
    return same;
}

static HANDLE MakeEvent(const char *name)
{
    return CreateEventA(NULL, TRUE, FALSE, name);
}
static HANDLE OpenNamedEvent(const WCHAR *name)
{
    return OpenEventW(EVENT_ALL_ACCESS, FALSE, name);
}
static int SameEvent(HANDLE made, HANDLE opened)
{
    /* The signal is set through one handle and seen through the other. The manual-reset event is
       then reset so it is left unsignaled. */
    int same = SetEvent(opened) && WaitForSingleObject(made, 0) == WAIT_OBJECT_0;
    ResetEvent(made);
    return same;
}

static HANDLE MakeMutex(const char *name)
{
    return CreateMutexA(NULL, FALSE, name);
}
static HANDLE OpenNamedMutex(const WCHAR *name)
{
    return OpenMutexW(MUTEX_ALL_ACCESS, FALSE, name);
}
/* The wait takes ownership through made. Releasing through opened must succeed, and a second
   release through made must then fail because the mutex has no owner. */
static int SameMutex(HANDLE made, HANDLE opened)
{
    /* Only the owner releases: owned through one handle, released through the other. */
    return WaitForSingleObject(made, 0) == WAIT_OBJECT_0 && ReleaseMutex(opened) && !ReleaseMutex(made);
}

static HANDLE MakeSemaphore(const char *name)
{
    return CreateSemaphoreA(NULL, 0, 5, name);
}
static HANDLE OpenNamedSemaphore(const WCHAR *name)
{
    return OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, name);
}
static int SameSemaphore(HANDLE made, HANDLE opened)
{
    LONG previous = -1;
    /* Two is added through opened, then one through made, whose reported previous count must be 2.
       The maximum of 5 leaves room for the total of 3. */
    int same = ReleaseSemaphore(opened, 2, NULL) && ReleaseSemaphore(made, 1, &previous) && previous == 2;
    /* Zero-timeout waits take the count back down to 0, here three waits, and stop at the first
       one that would block. */
    while (WaitForSingleObject(made, 0) == WAIT_OBJECT_0)
        ;
    return same;
}

static void PrefixedNames(void)
{
    /* kKinds gives each object type its creator, opener and sameness test. Every pair in kPairs is
       tried for every kind, so 4 kinds times 4 pairs make 16 attempts, reported as 4 checks. */
    static const struct {
        const char *kind;
        HANDLE (*make)(const char *);
        HANDLE (*open)(const WCHAR *);
        int (*same)(HANDLE, HANDLE);
    } kKinds[] = {
        {"mapping", MakeMapping, OpenMapping, SameMapping},
        {"event", MakeEvent, OpenNamedEvent, SameEvent},
        {"mutex", MakeMutex, OpenNamedMutex, SameMutex},
        {"semaphore", MakeSemaphore, OpenNamedSemaphore, SameSemaphore},
    };
    /* Names are created through the ANSI calls and opened through the wide ones. The pairs cover:
       Local on both sides, Local only on create, Global only on open, and Global on create with
       Local on open. */
    static const struct {
        const char *made;
        const WCHAR *opened;
    } kPairs[] = {
        {"Local\\qin-prefixed-1", L"Local\\qin-prefixed-1"},
        {"Local\\qin-prefixed-2", L"qin-prefixed-2"},
        {"qin-prefixed-3", L"Global\\qin-prefixed-3"},
        {"Global\\qin-prefixed-4", L"Local\\qin-prefixed-4"},
    };
    for (unsigned k = 0; k < sizeof kKinds / sizeof kKinds[0]; ++k) {
        int failed = 0;
        for (unsigned p = 0; p < sizeof kPairs / sizeof kPairs[0]; ++p) {
            HANDLE made = kKinds[k].make(kPairs[p].made);
            HANDLE opened = kKinds[k].open(kPairs[p].opened);
            /* A failing pair prints its kind and created name, telling an open that failed apart
               from one that reached a different object. */
            if (!made || !opened || !kKinds[k].same(made, opened)) {
                ++failed;
                qintest_write("  ");
                qintest_write(kKinds[k].kind);
                qintest_write(" made as ");
                qintest_write(kPairs[p].made);
                qintest_write(opened ? " is another object\n" : " does not open\n");
            }
            /* Both handles are closed on every pass so the name is free again before the next kind
               creates an object under it. Otherwise the name would clash across kinds, as
               named-other-kind shows. */
            CloseHandle(opened);
            CloseHandle(made);
        }
        /* 48 bytes hold the longest name, prefixed-semaphore-opens, with room to spare. */
        char name[48];
        lstrcpyA(name, "prefixed-");
        lstrcatA(name, kKinds[k].kind);
        lstrcatA(name, "-opens");
        qintest_check(failed == 0, name, "pairs that failed", (DWORD)failed);
    }
    HANDLE made = MakeMapping("Local\\qin-prefixed-narrow");
    /* The ANSI open with the bare name covers the narrow OpenFileMapping. A read handle is enough
       because SameMapping only reads through the opened handle. */
    HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, "qin-prefixed-narrow");
    CHECK(made && opened && SameMapping(made, opened), "prefixed-mapping-opens-narrow");
    CloseHandle(opened);
    CloseHandle(made);
    SetLastError(0);
    /* A prefixed name that was never created must fail with ERROR_FILE_NOT_FOUND. */
    CHECK(!OpenFileMappingW(FILE_MAP_READ, FALSE, L"Local\\qin-prefixed-gone") &&
              GetLastError() == ERROR_FILE_NOT_FOUND,
          "prefixed-missing-mapping");
}

static void BadInput(void)
{
    /* Any security attributes passed, even ones with no descriptor, must make the creation fail. */
    SECURITY_ATTRIBUTES security = {sizeof security, NULL, FALSE};
    CHECK(!CreateFileMappingA(INVALID_HANDLE_VALUE, &security, PAGE_READWRITE, 0, 0x1000, NULL),
          "security-attributes-refused");
    CHECK(!CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READONLY | SEC_IMAGE, 0, 0x1000, NULL),
          "sec-image-refused");
    /* The handle is closed before it is used, so MapViewOfFile gets a dead handle and must fail
       with ERROR_INVALID_HANDLE. */
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, 0x1000, NULL);
    CloseHandle(mapping);
    CHECK(!MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) && GetLastError() == ERROR_INVALID_HANDLE,
          "view-of-closed-mapping");
    /* A thread handle is a live handle of the wrong kind and must not give a view. */
    CHECK(!MapViewOfFile(GetCurrentThread(), FILE_MAP_READ, 0, 0, 0), "view-of-a-thread");
}

void entry(void)
{
    /* GameFile runs first because it makes the first write to map.dat. Until that write the file
       cannot be mapped, and SharedWrite needs to map it read-write. */
    GameFile();
    SharedWrite();
    PageFile();
    AccessByProtection();
    PrefixedNames();
    BadInput();
    qintest_finish();
}
