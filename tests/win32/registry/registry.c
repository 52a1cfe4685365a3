/* The registry as a game uses it, over two runs of the same data folder.
   Run 1 starts as a new user's first start, with no store: it writes
   values of every kind by both forms under HKCU\Software\TestCo\Game,
   creates, opens, enumerates, deletes, changes a default, writes from two
   threads at once and, as its very last registry call, creates a marker
   key. Run 2 finds all of it again. Along the way: bad input, the user
   name, IsTextUnicode and the security answers. host_check.sh reads the
   store with python's plistlib afterwards. */
#include "qintest.h"

#include <aclapi.h>

#define GAME_KEY "Software\\TestCo\\Game"
/* When this file exists, entry runs SecondRun instead of FirstRun. */
#define RUN1_DONE "registry-run1.txt"
#define RUN2_DONE "registry-run2.txt"
/* Each of the two writer threads writes this many values, so run 2 expects VALUE_COUNT + 1000
   values in the game key. */
#define THREAD_VALUES 500

/* The handle to the game key, opened by FirstRun or SecondRun before any helper below runs. Every
   helper and both writer threads use it. */
static HKEY gGame;

/* --- Helpers (no C runtime) --------------------------------------------- */

static int SameBytes(const void *a, const void *b, DWORD size)
{
    return qintest_same_bytes(a, b, size);
}

static void Fill(void *to, BYTE value, DWORD size)
{
    /* The volatile writes keep the compiler from turning this loop into a memset call. */
    volatile BYTE *out = to;
    for (DWORD i = 0; i < size; ++i)
        out[i] = value;
}

/* "prefix" followed by n in decimal. */
static void Numbered(char *out, const char *prefix, DWORD n)
{
    /* The prefix is copied first. Digits are collected least significant first and then emitted in
       reverse, so ("T1_", 42) gives "T1_42". out must hold the prefix, up to ten digits and the
       terminator. */
    while (*prefix)
        *out++ = *prefix++;
    char digits[12];
    int count = 0;
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (count)
        *out++ = digits[--count];
    *out = 0;
}

static BOOL FileExists(const char *path)
{
    /* Any failure to open counts as absent, not only a missing file. */
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    CloseHandle(file);
    return TRUE;
}

/* --- The values, as stored -------------------------------------------- */

static const BYTE kNameAStored[] = {'a', 0, 'b', 0, 'c', 0, 0, 0};
/* NameA, written narrow as "abc", must read back through the wide form as the 8 bytes above: three
   UTF-16 characters and a terminator. */
static const WCHAR kNameW[] = L"wide text";
static const WCHAR kPath[] = L"%TEMP%\\saves";
/* The explicit \0 plus the literal's own terminator give the double terminator of a multi-string:
   9 characters, 18 bytes. */
static const WCHAR kMulti[] = L"one\0two\0";
static const DWORD kCount = 100;
/* Embedded zeros and high bytes make the comparison depend on the stored size, not on any
   terminator. */
static const BYTE kBlob[] = {0, 1, 2, 0, 0xFF, 0x80, 0x7F, 0};
static const WCHAR kDefault[] = L"default";
static const DWORD kMixed = 7;

/* The type and exact bytes a value must have when read back through the wide form by its name. */
struct StoredValue {
    const WCHAR *name;
    DWORD type;
    const void *data;
    DWORD size;
};

/* Eight entries. The empty name stands for the default value, which WriteValues sets through a
   NULL name. */
static const struct StoredValue kValues[] = {
    {L"NameA", REG_SZ, kNameAStored, sizeof kNameAStored},
    {L"NameW", REG_SZ, kNameW, sizeof kNameW},
    {L"Path", REG_EXPAND_SZ, kPath, sizeof kPath},
    {L"Multi", REG_MULTI_SZ, kMulti, sizeof kMulti},
    {L"Count", REG_DWORD, &kCount, sizeof kCount},
    {L"Blob", REG_BINARY, kBlob, sizeof kBlob},
    {L"", REG_SZ, kDefault, sizeof kDefault},
    {L"MixedCase", REG_DWORD, &kMixed, sizeof kMixed},
};
#define VALUE_COUNT (sizeof kValues / sizeof kValues[0])

static void WriteValues(void)
{
    /* Four bytes: "abc" and its terminator. */
    CHECK_EQ(RegSetValueExA(gGame, "NameA", 0, REG_SZ, (const BYTE *)"abc", 4), 0, "set-sz-narrow");
    CHECK_EQ(RegSetValueExW(gGame, L"NameW", 0, REG_SZ, (const BYTE *)kNameW, sizeof kNameW), 0, "set-sz-wide");
    CHECK_EQ(RegSetValueExW(gGame, L"Path", 0, REG_EXPAND_SZ, (const BYTE *)kPath, sizeof kPath), 0,
             "set-expand-sz");
    CHECK_EQ(RegSetValueExW(gGame, L"Multi", 0, REG_MULTI_SZ, (const BYTE *)kMulti, sizeof kMulti), 0,
             "set-multi-sz");
    CHECK_EQ(RegSetValueExW(gGame, L"Count", 0, REG_DWORD, (const BYTE *)&kCount, 4), 0, "set-dword");
    CHECK_EQ(RegSetValueExA(gGame, "Blob", 0, REG_BINARY, kBlob, sizeof kBlob), 0, "set-binary");
    CHECK_EQ(RegSetValueExW(gGame, NULL, 0, REG_SZ, (const BYTE *)kDefault, sizeof kDefault), 0, "set-default");
    /* Written in one case, found in any. */
    CHECK_EQ(RegSetValueExA(gGame, "mixedcase", 0, REG_DWORD, (const BYTE *)&kMixed, 4), 0, "set-lower");
    /* The second write uses another case. It must replace the first, not add a value, so one value
       stands for both writes in the counts below. */
    CHECK_EQ(RegSetValueExA(gGame, "MixedCase", 0, REG_DWORD, (const BYTE *)&kMixed, 4), 0, "set-mixed");
}

/* Every value reads back by the wide form with its type and bytes, and the
   strings by the narrow form as ANSI text. */
static void CheckValues(const char *phase)
{
    /* Each check is named by the phase prefix and an index, e.g. "run1-value-3". Indexes 100 to
       102 name the narrow reads. */
    char name[64];
    for (DWORD i = 0; i < VALUE_COUNT; ++i) {
        const struct StoredValue *v = &kValues[i];
        BYTE data[64];
        DWORD type = 0, size = sizeof data;
        LONG result = RegQueryValueExW(gGame, v->name, NULL, &type, data, &size);
        Numbered(name, phase, i);
        qintest_check(result == 0 && type == v->type && size == v->size && SameBytes(data, v->data, size), name,
                      "a value reads back other than written", (DWORD)result);
    }
    char text[16];
    /* Four bytes fit "abc" and its terminator exactly, so the narrow read must succeed without
       ERROR_MORE_DATA. */
    DWORD size = 4, type = 0;
    Numbered(name, phase, 100);
    LONG result = RegQueryValueExA(gGame, "NameA", NULL, &type, (BYTE *)text, &size);
    qintest_check(result == 0 && size == 4 && qintest_same(text, "abc"), name, "narrow REG_SZ in a 4-byte buffer",
                  (DWORD)result);
    size = sizeof text;
    Numbered(name, phase, 101);
    /* The lookup in upper case must find NameW. Its wide data comes back as ANSI, sized 10 bytes:
       9 characters and a terminator. */
    result = RegQueryValueExA(gGame, "NAMEW", NULL, &type, (BYTE *)text, &size);
    qintest_check(result == 0 && size == 10 && qintest_same(text, "wide text"), name, "wide REG_SZ read narrow",
                  size);
    DWORD number = 0;
    size = sizeof number;
    Numbered(name, phase, 102);
    result = RegQueryValueExA(gGame, "COUNT", NULL, &type, (BYTE *)&number, &size);
    qintest_check(result == 0 && type == REG_DWORD && number == 100 && size == 4, name, "REG_DWORD read narrow",
                  number);
}

/* --- Keys --------------------------------------------------------------- */

static void CreateKeys(void)
{
    /* Creates the seven direct subkeys that CheckInfo and CheckEnumeration count: WithDisposition,
       NoDisposition, ViaCreateKey, CaseKey, Sub, Leaf and Doomed. */
    HKEY key = NULL;
    DWORD disposition = 0;
    CHECK_EQ(RegCreateKeyExW(gGame, L"WithDisposition", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, &disposition), 0,
             "create-with-disposition");
    CHECK_EQ(disposition, REG_CREATED_NEW_KEY, "create-reports-new");
    RegCloseKey(key);
    /* The lower-case name opens the key created just above and reports it as existing. */
    CHECK_EQ(RegCreateKeyExW(gGame, L"withdisposition", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, &disposition), 0,
             "create-existing");
    CHECK_EQ(disposition, REG_OPENED_EXISTING_KEY, "create-reports-existing");
    RegCloseKey(key);
    CHECK_EQ(RegCreateKeyExW(gGame, L"NoDisposition", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL), 0,
             "create-without-disposition");
    RegCloseKey(key);
    CHECK_EQ(RegCreateKeyA(gGame, "ViaCreateKey", &key), 0, "create-key");
    RegCloseKey(key);
    /* The case of the first creation is the key's. */
    CHECK_EQ(RegCreateKeyA(gGame, "CaseKey", &key), 0, "create-case");
    RegCloseKey(key);
    /* Trailing separators are ignored, so this opens CaseKey again and the key keeps its first
       spelling. */
    CHECK_EQ(RegCreateKeyA(gGame, "CASEKEY\\\\", &key), 0, "create-case-again-trailing-separators");
    RegCloseKey(key);
    /* One call creates both Sub and its child Inner. Deletions later relies on Sub having a
       subkey. */
    CHECK_EQ(RegCreateKeyA(gGame, "Sub\\Inner", &key), 0, "create-path");
    RegCloseKey(key);
    CHECK_EQ(RegCreateKeyA(gGame, "Leaf", &key), 0, "create-leaf");
    RegCloseKey(key);
    CHECK_EQ(RegCreateKeyA(gGame, "Doomed", &key), 0, "create-doomed");
    RegCloseKey(key);

    /* One key opened twice stays usable until closed twice. */
    HKEY first = NULL, second = NULL;
    CHECK_EQ(RegOpenKeyExA(gGame, "WithDisposition", 0, KEY_READ, &first), 0, "open-first");
    CHECK_EQ(RegOpenKeyExA(gGame, "WITHDISPOSITION", 0, KEY_READ, &second), 0, "open-second");
    /* Both opens must give the same handle value, so the handle stays usable only until it has
       been closed as often as it was opened. */
    CHECK(first == second, "one-key-one-handle");
    CHECK_EQ(RegCloseKey(first), 0, "close-first");
    DWORD value = 5;
    CHECK_EQ(RegSetValueExA(second, "StillOpen", 0, REG_DWORD, (const BYTE *)&value, 4), 0, "open-after-one-close");
    CHECK_EQ(RegCloseKey(second), 0, "close-second");
    CHECK_EQ(RegSetValueExA(second, "Closed", 0, REG_DWORD, (const BYTE *)&value, 4), ERROR_INVALID_HANDLE,
             "closed-handle-gets-6");
    CHECK_EQ(RegCloseKey(second), ERROR_INVALID_HANDLE, "close-closed-handle-gets-6");
}

/* Each expected name is enumerated once, by both forms, and then 259. */
static void CheckSubkeys(const char *const *expected, DWORD count, const char *name)
{
    /* seen holds 16 counters, so count must not exceed 16. */
    DWORD seen[16] = {0};
    DWORD index = 0;
    LONG result;
    int ok = 1;
    for (;; ++index) {
        char narrow[64];
        WCHAR wide[64];
        /* Both lengths allow 64: bytes for the narrow form and characters for the wide form. */
        DWORD narrowLength = sizeof narrow, wideLength = 64;
        result = RegEnumKeyExA(gGame, index, narrow, &narrowLength, NULL, NULL, NULL, NULL);
        LONG wideResult = RegEnumKeyExW(gGame, index, wide, &wideLength, NULL, NULL, NULL, NULL);
        if (result != 0 || wideResult != 0) {
            /* The walk must end with ERROR_NO_MORE_ITEMS from both forms at the same index. */
            ok = ok && result == ERROR_NO_MORE_ITEMS && wideResult == ERROR_NO_MORE_ITEMS;
            break;
        }
        int found = 0;
        for (DWORD i = 0; i < count; ++i) {
            if (qintest_same(narrow, expected[i]) && narrowLength == (DWORD)lstrlenA(expected[i]) &&
                wideLength == narrowLength) {
                ++seen[i];
                found = 1;
            }
        }
        /* A name that is not in the expected list fails the check. */
        ok = ok && found;
    }
    for (DWORD i = 0; i < count; ++i)
        ok = ok && seen[i] == 1;
    /* index is the number of names enumerated, so the check demands exactly count subkeys, each
       seen once. */
    qintest_check(ok && index == count, name, "subkeys enumerated other than expected", index);
}

static void CheckInfo(void)
{
    /* Each output is preset so that a field the call leaves unwritten fails its check. */
    DWORD subKeys = 99, maxSubKey = 99, maxClass = 99, values = 99, maxValueName = 99, maxValue = 99;
    DWORD classLength = 8, security = 99;
    /* Junk is put in the class buffer so that the call must clear it to pass. */
    WCHAR keyClass[8] = L"junk";
    FILETIME written = {1, 1};
    LONG result = RegQueryInfoKeyW(gGame, keyClass, &classLength, NULL, &subKeys, &maxSubKey, &maxClass, &values,
                                   &maxValueName, &maxValue, &security, &written);
    CHECK_EQ(result, 0, "info");
    /* CheckInfo runs after CreateKeys but before Deletions, so Leaf and Doomed are still counted. */
    CHECK_EQ(subKeys, 7, "info-subkeys");
    CHECK_EQ(maxSubKey, 15, "info-longest-subkey"); /* WithDisposition */
    CHECK_EQ(values, VALUE_COUNT + 1, "info-values");  /* with ToDelete */
    CHECK_EQ(maxValueName, 9, "info-longest-value-name"); /* MixedCase */
    /* The longest data is kPath at 26 bytes. */
    CHECK_EQ(maxValue, sizeof kPath, "info-longest-data");
    CHECK(classLength == 0 && keyClass[0] == 0 && maxClass == 0, "info-no-class");
    CHECK_EQ(security, 0, "info-security-size");
    /* The last-write time must be this one fixed value, not the time of the writes. */
    CHECK(written.dwLowDateTime == 0xD53E8000 && written.dwHighDateTime == 0x019DB1DE, "info-written-1970");
}

static void CheckEnumeration(void)
{
    /* Expected names are spelled as first created, e.g. CaseKey rather than CASEKEY. */
    static const char *const keys[] = {"CaseKey", "Doomed", "Leaf", "NoDisposition", "Sub", "ViaCreateKey",
                                       "WithDisposition"};
    CheckSubkeys(keys, 7, "enum-subkeys");

    /* Values, both forms, to 259: every written name once. */
    DWORD index = 0, matched = 0;
    /* ToDelete is enumerated but matches no kValues row. The walk therefore ends at VALUE_COUNT +
       1 while matched ends at VALUE_COUNT. */
    for (;; ++index) {
        WCHAR name[32];
        char narrow[32];
        BYTE data[64], narrowData[64];
        DWORD nameLength = 32, narrowLength = 32, size = sizeof data, narrowSize = sizeof narrowData, type = 0;
        LONG result = RegEnumValueW(gGame, index, name, &nameLength, NULL, &type, data, &size);
        /* Checking narrowLength against nameLength demands that the name have the same length in
           both forms. */
        LONG narrowResult = RegEnumValueA(gGame, index, narrow, &narrowLength, NULL, NULL, narrowData, &narrowSize);
        if (result != 0 || narrowResult != 0) {
            CHECK(result == ERROR_NO_MORE_ITEMS && narrowResult == ERROR_NO_MORE_ITEMS, "enum-values-end-259");
            break;
        }
        for (DWORD i = 0; i < VALUE_COUNT; ++i)
            if (qintest_same_wide(name, kValues[i].name) && nameLength == (DWORD)lstrlenW(kValues[i].name) &&
                type == kValues[i].type && size == kValues[i].size && SameBytes(data, kValues[i].data, size) &&
                narrowLength == nameLength)
                ++matched;
    }
    CHECK_EQ(index, VALUE_COUNT + 1, "enum-values-count");
    CHECK_EQ(matched, VALUE_COUNT, "enum-values-match");
}

/* Too small a buffer gives 234 and the size needed; that size works. */
static void CheckShortBuffers(void)
{
    WCHAR text[16];
    DWORD size = 4;
    /* Four bytes cannot hold NameW's 20 bytes. The call must report 20, and a retry with that size
       must succeed into the 32-byte buffer. */
    CHECK_EQ(RegQueryValueExW(gGame, L"NameW", NULL, NULL, (BYTE *)text, &size), ERROR_MORE_DATA, "short-query");
    CHECK_EQ(size, sizeof kNameW, "short-query-size");
    CHECK_EQ(RegQueryValueExW(gGame, L"NameW", NULL, NULL, (BYTE *)text, &size), 0, "short-query-retry");

    char narrow[16];
    size = 3;
    CHECK_EQ(RegQueryValueExA(gGame, "NameW", NULL, NULL, (BYTE *)narrow, &size), ERROR_MORE_DATA,
             "short-query-narrow");
    /* 10 bytes: the nine ANSI characters and the terminator. */
    CHECK_EQ(size, 10, "short-query-narrow-size");
    CHECK(RegQueryValueExA(gGame, "NameW", NULL, NULL, (BYTE *)narrow, &size) == 0 && qintest_same(narrow, "wide text"),
          "short-query-narrow-retry");
    /* A zero size must also give ERROR_MORE_DATA, not success with no data. */
    size = 0;
    CHECK_EQ(RegQueryValueExA(gGame, "NameW", NULL, NULL, (BYTE *)narrow, &size), ERROR_MORE_DATA,
             "zero-size-buffer-is-no-success");

    WCHAR name[32];
    DWORD nameLength = 3;
    /* A length of 3 holds only two characters, and every subkey name is longer than that. */
    CHECK_EQ(RegEnumKeyExW(gGame, 0, name, &nameLength, NULL, NULL, NULL, NULL), ERROR_MORE_DATA, "short-enum-key");
    nameLength = 3;
    size = sizeof text;
    LONG result = RegEnumValueW(gGame, 0, name, &nameLength, NULL, NULL, NULL, NULL);
    /* Index 0 is NameA, the first value written. A short buffer reports 6, the length with the
       terminator, while the retry returns 5, the length without it. */
    CHECK(result == ERROR_MORE_DATA && nameLength == 6, "short-enum-value-name"); /* NameA */
    result = RegEnumValueW(gGame, 0, name, &nameLength, NULL, NULL, NULL, NULL);
    CHECK(result == 0 && nameLength == 5 && qintest_same_wide(name, L"NameA"), "short-enum-value-name-retry");
    nameLength = 32;
    size = 2;
    /* A data size of 2 cannot hold NameA's 4 bytes, "abc" and its terminator. */
    CHECK_EQ(RegEnumValueA(gGame, 0, narrow, &nameLength, NULL, NULL, (BYTE *)text, &size), ERROR_MORE_DATA,
             "short-enum-value-data");
    CHECK_EQ(size, 4, "short-enum-value-data-size");
}

static void Deletions(void)
{
    DWORD value = 1;
    HKEY key = NULL;
    /* The value is deleted by a lower-case name, then looked up in the case it was written. */
    CHECK_EQ(RegDeleteValueA(gGame, "todelete"), 0, "delete-value");
    CHECK_EQ(RegQueryValueExA(gGame, "ToDelete", NULL, NULL, NULL, NULL), ERROR_FILE_NOT_FOUND, "deleted-value-gone");
    CHECK_EQ(RegDeleteValueA(gGame, "ToDelete"), ERROR_FILE_NOT_FOUND, "delete-value-again");
    CHECK_EQ(RegDeleteKeyW(gGame, L"LEAF"), 0, "delete-leaf");
    CHECK_EQ(RegOpenKeyExA(gGame, "Leaf", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND, "deleted-leaf-gone");
    CHECK_EQ(RegDeleteKeyA(gGame, "Leaf"), ERROR_FILE_NOT_FOUND, "delete-leaf-again");
    /* Sub still holds Inner, so the delete is refused and Sub\Inner must still open. */
    CHECK_EQ(RegDeleteKeyA(gGame, "Sub"), ERROR_ACCESS_DENIED, "delete-key-with-subkeys");
    CHECK_EQ(RegOpenKeyExA(gGame, "Sub\\Inner", 0, KEY_READ, &key), 0, "refused-delete-kept-key");
    RegCloseKey(key);

    /* A key deleted while open: its handle answers ERROR_KEY_DELETED until
       closed, and never reaches another key. */
    HKEY doomed = NULL;
    CHECK_EQ(RegOpenKeyExA(gGame, "Doomed", 0, KEY_ALL_ACCESS, &doomed), 0, "open-doomed");
    CHECK_EQ(RegDeleteKeyExA(gGame, "Doomed", 0, 0), 0, "delete-open-key");
    CHECK_EQ(RegSetValueExA(doomed, "Late", 0, REG_DWORD, (const BYTE *)&value, 4), ERROR_KEY_DELETED,
             "deleted-handle-set");
    CHECK_EQ(RegQueryValueExA(doomed, "Late", NULL, NULL, NULL, NULL), ERROR_KEY_DELETED, "deleted-handle-query");
    /* Recreating the name must give a new handle, while the old one keeps answering
       ERROR_KEY_DELETED. */
    CHECK_EQ(RegCreateKeyA(gGame, "Doomed", &key), 0, "recreate-deleted-name");
    CHECK(key != doomed, "recreated-key-new-handle");
    CHECK_EQ(RegQueryValueExA(doomed, "Late", NULL, NULL, NULL, NULL), ERROR_KEY_DELETED,
             "deleted-handle-never-reaches-new-key");
    CHECK_EQ(RegCloseKey(doomed), 0, "close-deleted");
    CHECK_EQ(RegQueryValueExA(doomed, "Late", NULL, NULL, NULL, NULL), ERROR_INVALID_HANDLE, "closed-deleted-gets-6");
    RegCloseKey(key);
    /* The recreated Doomed is deleted so that run 2 finds no Doomed subkey. */
    CHECK_EQ(RegDeleteKeyA(gGame, "Doomed"), 0, "delete-recreated");
}

/* Reads the machine's CurrentVersion, checks it against expected, and writes change when one is
   given. Run 1 changes it from "5.1" to "6.0", and run 2 expects "5.1" again. */
static void ChangeDefault(const char *expected, const char *change, const char *name)
{
    HKEY version = NULL;
    char text[16];
    DWORD size = sizeof text;
    CHECK_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_ALL_ACCESS,
                           &version),
             0, "open-current-version");
    LONG result = RegQueryValueExA(version, "CurrentVersion", NULL, NULL, (BYTE *)text, &size);
    qintest_check(result == 0 && qintest_same(text, expected), name, text, (DWORD)result);
    if (change)
        CHECK_EQ(RegSetValueExA(version, "CurrentVersion", 0, REG_SZ, (const BYTE *)change, lstrlenA(change) + 1), 0,
                 "change-current-version");
    RegCloseKey(version);
}

static DWORD WINAPI Writer(LPVOID parameter)
{
    /* The parameter carries the thread number, 0 or 1. Thread 1 writes T1_i = 1000 + i, so T1_7
       holds 1007. */
    DWORD thread = (DWORD)(UINT_PTR)parameter;
    DWORD failures = 0;
    char name[16];
    for (DWORD i = 0; i < THREAD_VALUES; ++i) {
        DWORD value = thread * 1000 + i;
        Numbered(name, thread ? "T1_" : "T0_", i);
        failures += RegSetValueExA(gGame, name, 0, REG_DWORD, (const BYTE *)&value, 4) != 0;
    }
    /* The thread's exit code is its count of failed writes. */
    return failures;
}

static void ThreadsWrite(void)
{
    HANDLE threads[2];
    for (DWORD t = 0; t < 2; ++t)
        threads[t] = CreateThread(NULL, 0, Writer, (LPVOID)(UINT_PTR)t, 0, NULL);
    /* Both threads write through the one shared gGame handle at the same time. The wait returns
       only when both have ended. */
    CHECK_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0, "threads-done");
    for (DWORD t = 0; t < 2; ++t) {
        /* failures is preset so that a failed GetExitCodeThread fails the check. */
        DWORD failures = 99;
        GetExitCodeThread(threads[t], &failures);
        CHECK_EQ(failures, 0, "thread-writes");
        CloseHandle(threads[t]);
    }
}

static void CheckThreadValues(void)
{
    DWORD missing = 0;
    char name[16];
    for (DWORD t = 0; t < 2; ++t) {
        for (DWORD i = 0; i < THREAD_VALUES; ++i) {
            DWORD value = 0, size = 4, type = 0;
            Numbered(name, t ? "T1_" : "T0_", i);
            /* A value counts as missing when it is absent, has the wrong type or holds a different
               number. */
            if (RegQueryValueExA(gGame, name, NULL, &type, (BYTE *)&value, &size) != 0 || type != REG_DWORD ||
                value != t * 1000 + i)
                ++missing;
        }
    }
    CHECK_EQ(missing, 0, "all-thread-values");
}

/* --- Bad input, one table ------------------------------------------------ */

static WCHAR gLongPath[2001];

static void BadInput(void)
{
    /* Alternating 'k' and '\\' gives a 2000-character path of single-letter components. */
    for (int i = 0; i < 2000; ++i)
        gLongPath[i] = (i % 2) ? L'\\' : L'k';
    gLongPath[2000] = 0;
    /* A marker handle value that no refused call may overwrite. */
    HKEY key = (HKEY)0x1234;
    DWORD value = 3;
    BYTE buffer[16];
    /* The claimed size far exceeds the 16-byte buffer. The call must still succeed, set the size
       to Count's 4 bytes and store 100. */
    DWORD huge = 0x80000000u, type = 0;
    static const WCHAR kControlName[] = {'b', 'a', 'd', 1, 'n', 'a', 'm', 'e', 0};
    /* 0xD800 is a lone high surrogate with no low surrogate after it. */
    static const WCHAR kSurrogateName[] = {'x', 0xD800, 'y', 0};

    /* Each call runs as the table is built, and its result is compared in the loop below. */
    struct {
        const char *name;
        LONG result;
        LONG expected;
    } rows[] = {
        {"bad-value-name-control", RegSetValueExW(gGame, kControlName, 0, REG_DWORD, (const BYTE *)&value, 4),
         ERROR_INVALID_PARAMETER},
        {"bad-value-name-surrogate", RegSetValueExW(gGame, kSurrogateName, 0, REG_DWORD, (const BYTE *)&value, 4),
         ERROR_INVALID_PARAMETER},
        {"bad-key-name-control", RegCreateKeyW(gGame, kControlName, &key), ERROR_INVALID_PARAMETER},
        {"bad-null-data", RegSetValueExA(gGame, "NullData", 0, REG_BINARY, NULL, 8), ERROR_NOACCESS},
        {"bad-long-path-create", RegCreateKeyExW(gGame, gLongPath, 0, NULL, 0, 0, NULL, &key, NULL),
         ERROR_INVALID_PARAMETER},
        {"bad-long-path-open", RegOpenKeyExW(gGame, gLongPath, 0, KEY_READ, &key), ERROR_INVALID_PARAMETER},
        {"bad-long-path-delete", RegDeleteKeyW(gGame, gLongPath), ERROR_INVALID_PARAMETER},
        {"huge-claimed-size", RegQueryValueExA(gGame, "Count", NULL, &type, buffer, &huge), 0},
        {"closed-handle", RegQueryValueExA((HKEY)0x7FFF0000, "Count", NULL, NULL, NULL, NULL), ERROR_INVALID_HANDLE},
        {"null-handle", RegOpenKeyExA(NULL, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE},
        {"open-missing-gets-2", RegOpenKeyExA(gGame, "Missing\\Key", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND},
        {"query-missing-gets-2", RegQueryValueExA(gGame, "Missing", NULL, NULL, NULL, NULL), ERROR_FILE_NOT_FOUND},
        {"save-key-not-implemented", RegSaveKeyA(gGame, "saved.reg", NULL), ERROR_CALL_NOT_IMPLEMENTED},
        {"load-key-not-implemented", RegLoadKeyA(HKEY_USERS, "Hive", "hive.dat"), ERROR_CALL_NOT_IMPLEMENTED},
        {"connect-remote-not-implemented", RegConnectRegistryA("\\\\elsewhere", HKEY_LOCAL_MACHINE, &key),
         ERROR_CALL_NOT_IMPLEMENTED},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        qintest_check(rows[i].result == rows[i].expected, rows[i].name, "unexpected result", (DWORD)rows[i].result);
    CHECK(key == (HKEY)0x1234, "refused-calls-leave-result");
    CHECK(huge == 4 && type == REG_DWORD && *(DWORD *)buffer == 100, "huge-claimed-size-data");
    /* The refused write with NULL data must leave no NullData value. */
    CHECK_EQ(RegQueryValueExA(gGame, "NullData", NULL, NULL, NULL, NULL), ERROR_FILE_NOT_FOUND, "refused-set-stores-nothing");
    HKEY local = NULL;
    /* Connecting with no machine name must return the predefined handle itself. */
    CHECK(RegConnectRegistryA(NULL, HKEY_LOCAL_MACHINE, &local) == 0 && local == HKEY_LOCAL_MACHINE,
          "connect-local-gives-predefined");
}

/* RegSetValue and RegQueryValue work on a subkey's default value. */
static void SubkeyDefaultValues(void)
{
    char text[32];
    LONG size = sizeof text;
    /* This creates the subkey Described, which run 2 expects among the subkeys. */
    CHECK_EQ(RegSetValueA(gGame, "Described", REG_SZ, "the description", 0), 0, "set-value-subkey");
    /* The size is 16: the description's 15 characters and its terminator. */
    CHECK(RegQueryValueA(gGame, "Described", text, &size) == 0 && qintest_same(text, "the description") && size == 16,
          "query-value-subkey");
    WCHAR wide[32];
    size = sizeof wide;
    CHECK(RegQueryValueW(gGame, L"described", wide, &size) == 0 && qintest_same_wide(wide, L"the description"),
          "query-value-subkey-wide");
    size = 0;
    /* With no buffer, the size needed is still reported. */
    CHECK(RegQueryValueA(gGame, "Described", NULL, &size) == 0 && size >= 16, "query-value-size");
    CHECK_EQ(RegQueryValueA(gGame, "NoSuchKey", text, &size), ERROR_FILE_NOT_FOUND, "query-value-missing-key");
}

/* --- Account and security answers ------------------------------------------- */

static void UserName(void)
{
    char name[128];
    DWORD size = 0;
    SetLastError(0);
    /* A size of 0 must fail with ERROR_INSUFFICIENT_BUFFER and set size to the length needed,
       terminator included. */
    CHECK(!GetUserNameA(name, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER, "user-name-size-0");
    DWORD needed = size;
    CHECK(GetUserNameA(name, &size) && size == needed && (DWORD)lstrlenA(name) + 1 == needed, "user-name");
    /* The name is written without its terminator. */
    qintest_write_file("username.txt", name, lstrlenA(name));
    WCHAR wide[128];
    DWORD wideSize = 1;
    /* The wide form must report the same needed count, in characters. */
    CHECK(!GetUserNameW(wide, &wideSize) && GetLastError() == ERROR_INSUFFICIENT_BUFFER && wideSize == needed,
          "user-name-wide-size");
    CHECK(GetUserNameW(wide, &wideSize) && (DWORD)lstrlenW(wide) + 1 == needed, "user-name-wide");
}

static void TextUnicode(void)
{
    /* The sizes below leave out the terminators. The odd-length row is the wide text one byte
       short. */
    static const BYTE kBom[] = {0xFF, 0xFE, 'h', 0, 'i', 0};
    static const BYTE kReversedBom[] = {0xFE, 0xFF, 0, 'h', 0, 'i'};
    static const char kAscii[] = "plain ascii text";
    static const char kAsciiLines[] = "line one\r\nline two";
    static const WCHAR kUtf16[] = L"plain wide text";
    struct {
        const char *name;
        const void *text;
        int size;
        BOOL expected;
    } rows[] = {
        {"text-unicode-bom", kBom, sizeof kBom, TRUE},
        {"text-unicode-reversed-bom", kReversedBom, sizeof kReversedBom, FALSE},
        {"text-unicode-ascii", kAscii, sizeof kAscii - 1, FALSE},
        {"text-unicode-ascii-lines", kAsciiLines, sizeof kAsciiLines - 1, FALSE},
        {"text-unicode-utf16", kUtf16, sizeof kUtf16 - 2, TRUE},
        {"text-unicode-odd-length", kUtf16, sizeof kUtf16 - 3, FALSE},
    };
    for (unsigned i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        qintest_check(!IsTextUnicode(rows[i].text, rows[i].size, NULL) == !rows[i].expected, rows[i].name,
                      "IsTextUnicode decides otherwise", i);

    /* The flags choose the tests and report those that passed. */
    int tests = IS_TEXT_UNICODE_SIGNATURE;
    /* Only the signature test is asked for, and text without a BOM fails it, so no passed test is
       reported. */
    CHECK(!IsTextUnicode(kUtf16, sizeof kUtf16 - 2, &tests) && tests == 0, "text-unicode-only-signature-asked");
    tests = IS_TEXT_UNICODE_UNICODE_MASK;
    /* The text passes on its statistics, and only bits within the asked mask may come back. */
    CHECK(IsTextUnicode(kUtf16, sizeof kUtf16 - 2, &tests) && (tests & IS_TEXT_UNICODE_STATISTICS) &&
              !(tests & ~IS_TEXT_UNICODE_UNICODE_MASK),
          "text-unicode-reports-asked-tests");
    tests = IS_TEXT_UNICODE_ODD_LENGTH | IS_TEXT_UNICODE_SIGNATURE;
    CHECK(!IsTextUnicode(kUtf16, sizeof kUtf16 - 3, &tests) && tests == IS_TEXT_UNICODE_ODD_LENGTH,
          "text-unicode-reports-odd-length");
}

static void Security(void)
{
    HANDLE token = (HANDLE)0x1234;
    /* OpenProcessToken must fail and leave the handle untouched. The sentinel values here and
       below show whether a call wrote its outputs. */
    CHECK(!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) && token == (HANDLE)0x1234,
          "open-process-token-fails-untouched");
    PACL acl = (PACL)0x1234;
    CHECK(SetEntriesInAclW(0, NULL, NULL, &acl) == ERROR_SUCCESS && acl == NULL, "set-entries-in-acl-null");
    PSID owner = (PSID)1, group = (PSID)1;
    PACL dacl = (PACL)1, sacl = (PACL)1;
    PSECURITY_DESCRIPTOR descriptor = (PSECURITY_DESCRIPTOR)1;
    CHECK(GetNamedSecurityInfoW(L"C:\\file", SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, &owner, &group, &dacl, &sacl,
                                &descriptor) == ERROR_SUCCESS &&
              !owner && !group && !dacl && !sacl && !descriptor,
          "named-security-info-nulls");
    ACCESS_MASK rights = 0;
    TRUSTEE_W trustee;
    /* The trustee is zeroed. */
    Fill(&trustee, 0, sizeof trustee);
    CHECK(GetEffectiveRightsFromAclW(NULL, &trustee, &rights) == ERROR_SUCCESS && rights == 0x001FFFFF,
          "effective-rights-full");
}

/* The documents folder the defaults name opens with the wide file functions. */
static void DocumentsFolder(void)
{
    HKEY folders = NULL;
    WCHAR path[1024];
    /* The query may use at most sizeof path - 40 bytes. This leaves 20 wide characters for the 11
       of "\\probe.txt" with its terminator. */
    DWORD size = sizeof path - 40;
    CHECK_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                           0, KEY_READ, &folders),
             0, "open-shell-folders");
    CHECK_EQ(RegQueryValueExW(folders, L"Personal", NULL, NULL, (BYTE *)path, &size), 0, "query-personal");
    RegCloseKey(folders);
    int length = lstrlenW(path);
    static const WCHAR kProbe[] = L"\\probe.txt";
    /* The i == 0 test starts the copy, and the loop stops after copying the terminator. */
    for (int i = 0; i == 0 || kProbe[i - 1]; ++i)
        path[length + i] = kProbe[i];
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    CHECK(file != INVALID_HANDLE_VALUE, "personal-folder-opens");
    CloseHandle(file);
}

/* Predefined keys answer as themselves; HKEY_CURRENT_CONFIG is the
   current hardware profile's key. */
static void PredefinedKeys(void)
{
    HKEY same = NULL, probe = NULL, viaPath = NULL;
    /* Opening a predefined key with no subkey must give the predefined handle back. */
    CHECK(RegOpenKeyExA(HKEY_CURRENT_CONFIG, NULL, 0, KEY_READ, &same) == 0 && same == HKEY_CURRENT_CONFIG,
          "predefined-open-is-itself");
    CHECK_EQ(RegCreateKeyA(HKEY_CURRENT_CONFIG, "Probe", &probe), 0, "current-config-create");
    CHECK_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Hardware Profiles\\Current\\Probe", 0,
                           KEY_READ, &viaPath),
             0, "current-config-is-its-path");
    /* A key created through HKEY_CURRENT_CONFIG must be the same handle as the one opened by its
       full path under HKEY_LOCAL_MACHINE. */
    CHECK(probe == viaPath, "current-config-same-key");
    RegCloseKey(probe);
    RegCloseKey(viaPath);
    CHECK_EQ(RegDeleteKeyA(HKEY_CURRENT_CONFIG, "Probe"), 0, "current-config-delete");
    CHECK_EQ(RegCloseKey(HKEY_CURRENT_CONFIG), 0, "close-predefined");
}

/* --- The two runs ------------------------------------------------------------ */

static void FirstRun(void)
{
    HKEY key = NULL;
    /* A new user's first start: the game key must not exist yet. */
    CHECK_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, GAME_KEY, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND,
             "first-start-no-settings");
    DWORD disposition = 0;
    CHECK_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, GAME_KEY, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &gGame, &disposition), 0,
             "create-game-key");
    CHECK_EQ(disposition, REG_CREATED_NEW_KEY, "game-key-new");

    WriteValues();
    DWORD one = 1;
    /* ToDelete is written after WriteValues and is not in kValues. CheckEnumeration and CheckInfo
       count it as the one extra value, so they must run before Deletions removes it, and before
       Leaf and Doomed go. */
    CHECK_EQ(RegSetValueExA(gGame, "ToDelete", 0, REG_DWORD, (const BYTE *)&one, 4), 0, "set-to-delete");
    CheckValues("run1-value-");
    CreateKeys();
    CheckEnumeration();
    CheckInfo();
    CheckShortBuffers();
    Deletions();
    ChangeDefault("5.1", "6.0", "current-version-default");
    ChangeDefault("6.0", NULL, "current-version-changed");
    ThreadsWrite();
    CheckThreadValues();
    BadInput();
    PredefinedKeys();
    SubkeyDefaultValues();
    UserName();
    TextUnicode();
    Security();
    DocumentsFolder();

    /* The run-1 file is written before the marker key. */
    CHECK(qintest_write_file(RUN1_DONE, "1", 1), "run1-recorded");
    /* The last registry call: nothing is written after it. */
    HKEY marker = NULL;
    /* Run 2 requires this key to exist. */
    CHECK_EQ(RegCreateKeyA(gGame, "Marker", &marker), 0, "create-marker");
}

static void SecondRun(void)
{
    CHECK_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, GAME_KEY, 0, KEY_ALL_ACCESS, &gGame), 0, "second-start-settings");
    CheckValues("run2-value-");
    CheckThreadValues();
    static const char *const keys[] = {"CaseKey", "Described", "Marker", "NoDisposition", "Sub", "ViaCreateKey",
                                       "WithDisposition"};
    CheckSubkeys(keys, 7, "run2-subkeys-in-first-case");
    HKEY key = NULL;
    CHECK_EQ(RegOpenKeyExA(gGame, "Marker", 0, KEY_READ, &key), 0, "marker-kept");
    CHECK_EQ(RegQueryValueExA(gGame, "ToDelete", NULL, NULL, NULL, NULL), ERROR_FILE_NOT_FOUND, "deleted-value-stays");
    CHECK_EQ(RegOpenKeyExA(gGame, "Leaf", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND, "deleted-key-stays");
    DWORD values = 0;
    /* ToDelete is gone, so the count is the 8 stored values plus 1000 thread values: 1008. */
    CHECK(RegQueryInfoKeyA(gGame, NULL, NULL, NULL, NULL, NULL, NULL, &values, NULL, NULL, NULL, NULL) == 0 &&
              values == VALUE_COUNT + 2 * THREAD_VALUES,
          "run2-value-count");
    /* Run 1 left CurrentVersion at "6.0". Run 2 must read "5.1". */
    ChangeDefault("5.1", NULL, "current-version-restored");
    CHECK(qintest_write_file(RUN2_DONE, "2", 1), "run2-recorded");
}

void entry(void)
{
    /* Without the run-1 file, the data folder is treated as a first start. */
    if (!FileExists(RUN1_DONE))
        FirstRun();
    else
        SecondRun();
    qintest_finish();
}
