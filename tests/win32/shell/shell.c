/* shell32's special folders, item-ID lists, file operations (copy, move,
   rename, delete; wide and narrow; from a deep current folder), folder
   creation (a table of paths, wide and narrow), command lines and link
   opening (with the recording opener shell.sh installs), and shlwapi's
   helpers: tables of path and wildcard cases (A and W forms give the same
   answers), string helpers, registry values read by key path and from the
   user or the machine, deletion of registry key trees, over-long inputs
   that must fail without writing past a MAX_PATH buffer, and a lock built
   on SHInterlockedCompareExchange shared by four threads. */
#include "qintest.h"
#include <shlwapi.h>
#include <shlobj.h>
#include <shellapi.h>

/* Each byte is zero-extended into one WCHAR, terminator included. This is right only for ASCII
   text, and out must have room for all of in. */
static void Widen(WCHAR *out, const char *in)
{
    while ((*out++ = (BYTE)*in++))
        ;
}

static int SameWide(const WCHAR *a, const char *b)
{
    /* The widened copy lives in 600 units, so b must be shorter than that. */
    WCHAR wide[600];
    Widen(wide, b);
    return qintest_same_wide(a, wide);
}

/* Appends i as two decimal digits, so i must be below 100. For example, prefix "combine-" with i 7
   gives "combine-07". */
static void Name(char *out, const char *prefix, unsigned i)
{
    lstrcpyA(out, prefix);
    out += lstrlenA(out);
    out[0] = (char)('0' + i / 10);
    out[1] = (char)('0' + i % 10);
    out[2] = 0;
}

static void Canonicalize(void)
{
    static const struct {
        const char *in, *out;
    } cases[] = {
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"}, {"C:\\..", "C:\\"},      {"", "\\"},
        {"C:\\a\\b\\..\\..\\..\\x", "C:\\x"}, {"a\\..\\b", "b"},      {"C:", "C:\\"},
        {"\\\\server\\share\\.\\x", "\\\\server\\share\\x"},           {"C:\\a.b\\c.", "C:\\a.b\\c."},
    };
    /* Each case runs through both the A and W forms. The check passes only if both succeed and
       both give the expected text; on failure it reports the narrow output and the case index.
       Extra ".." steps stop at the root: "C:\\a\\b\\..\\..\\..\\x" gives "C:\\x". */
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char out[MAX_PATH], name[32];
        WCHAR wide[MAX_PATH], wideOut[MAX_PATH];
        Widen(wide, cases[i].in);
        Name(name, "canonicalize-", i);
        qintest_check(PathCanonicalizeA(out, cases[i].in) && qintest_same(out, cases[i].out) &&
                          PathCanonicalizeW(wideOut, wide) && SameWide(wideOut, cases[i].out),
                      name, out, i);
    }
}

static void Combine(void)
{
    static const struct {
        const char *dir, *file, *out;
    } cases[] = {
        {"C:\\dir", "sub\\x.txt", "C:\\dir\\sub\\x.txt"},
        {"C:\\dir\\", "x.txt", "C:\\dir\\x.txt"},
        {"C:\\dir", "\\name", "C:\\name"},
        {"C:\\dir", "D:\\a\\..\\b", "D:\\b"},
        {"C:\\dir", "\\\\srv\\share", "\\\\srv\\share"},
        {"C:\\dir", "", "C:\\dir"},
        {"", "x.txt", "x.txt"},
        {"C:\\dir", "..\\up", "C:\\up"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char out[MAX_PATH], name[32];
        WCHAR dir[MAX_PATH], file[MAX_PATH], wideOut[MAX_PATH];
        Widen(dir, cases[i].dir);
        Widen(file, cases[i].file);
        Name(name, "combine-", i);
        /* PathCombine must return its own output buffer. An absolute or UNC file part replaces the
           folder, and ".." in it is resolved: "D:\\a\\..\\b" gives "D:\\b". */
        qintest_check(PathCombineA(out, cases[i].dir, cases[i].file) == out && qintest_same(out, cases[i].out) &&
                          PathCombineW(wideOut, dir, file) == wideOut && SameWide(wideOut, cases[i].out),
                      name, out, i);
    }
    char path[MAX_PATH] = "C:\\games";
    /* PathAppendA supplies the backslash between "C:\\games" and the appended name. */
    CHECK(PathAppendA(path, "save\\slot1.dat") && qintest_same(path, "C:\\games\\save\\slot1.dat"), "append");
}

static void Relative(void)
{
    /* fromAttributes says whether from is a folder or a file. For a file, the walk starts at its
       folder, so from "C:\\a\\b\\file.txt" one ".." reaches "C:\\a". Different drives, different
       shares or two relative paths have no common root, and out is null for them. */
    static const struct {
        const char *from;
        DWORD fromAttributes;
        const char *to, *out; /* out null: no relative path */
    } cases[] = {
        {"C:\\a\\b\\c", FILE_ATTRIBUTE_DIRECTORY, "C:\\a\\d\\e", "..\\..\\d\\e"},
        {"C:\\a\\b\\file.txt", FILE_ATTRIBUTE_NORMAL, "C:\\a\\x.txt", "..\\x.txt"},
        {"C:\\games", FILE_ATTRIBUTE_DIRECTORY, "C:\\games\\save\\slot.dat", ".\\save\\slot.dat"},
        {"c:\\Games\\", FILE_ATTRIBUTE_DIRECTORY, "C:\\games", "."},
        {"C:\\a\\b", FILE_ATTRIBUTE_DIRECTORY, "C:\\", "..\\.."},
        {"\\\\srv\\share\\a", FILE_ATTRIBUTE_DIRECTORY, "\\\\srv\\share\\b", "..\\b"},
        {"C:\\a", FILE_ATTRIBUTE_DIRECTORY, "D:\\a", NULL},
        {"\\\\srv\\one\\a", FILE_ATTRIBUTE_DIRECTORY, "\\\\srv\\two\\a", NULL},
        {"a\\b", FILE_ATTRIBUTE_DIRECTORY, "c\\d", NULL},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* Both outputs start as "x". The cases with no relative path can then show that the
           failing calls emptied them rather than leaving them alone. */
        char out[MAX_PATH] = "x", name[32];
        WCHAR from[MAX_PATH], to[MAX_PATH], wideOut[MAX_PATH] = {'x', 0};
        Widen(from, cases[i].from);
        Widen(to, cases[i].to);
        Name(name, "relative-path-", i);
        BOOL narrow = PathRelativePathToA(out, cases[i].from, cases[i].fromAttributes, cases[i].to, 0);
        BOOL wide = PathRelativePathToW(wideOut, from, cases[i].fromAttributes, to, 0);
        /* With an expected path, both forms must succeed and match it. Without one, both must fail
           and leave an empty string. */
        if (cases[i].out)
            qintest_check(narrow && qintest_same(out, cases[i].out) && wide && SameWide(wideOut, cases[i].out), name,
                          out, i);
        else
            qintest_check(!narrow && !out[0] && !wide && !wideOut[0], name, out, i);
    }
}

static void Pieces(void)
{
    char path[MAX_PATH];
    lstrcpyA(path, "C:\\a\\b.txt");
    /* The last backslash is cut unless it is the root's own. On "C:\\" nothing can be removed, so
       FALSE is expected. */
    CHECK(PathRemoveFileSpecA(path) && qintest_same(path, "C:\\a"), "remove-file-spec");
    lstrcpyA(path, "C:\\");
    CHECK(!PathRemoveFileSpecA(path), "remove-file-spec-root");
    /* Only the text from the last dot counts: ".gz", not ".tar.gz". */
    CHECK(qintest_same(PathFindExtensionA("C:\\a\\b.tar.gz"), ".gz"), "find-extension");
    /* The check expects no extension here, because the text after the last dot holds a space. The
       result points at the terminator. */
    CHECK(*PathFindExtensionA("C:\\a.b\\name. x") == 0, "find-extension-after-space");
    CHECK(qintest_same(PathFindFileNameA("C:\\a\\b.txt"), "b.txt"), "find-file-name");
    lstrcpyA(path, "C:\\a\\b.txt");
    PathRemoveExtensionA(path);
    CHECK(qintest_same(path, "C:\\a\\b"), "remove-extension");
    lstrcpyA(path, "C:\\a\\b.txt");
    PathStripPathA(path);
    CHECK(qintest_same(path, "b.txt"), "strip-path");
    lstrcpyA(path, "C:\\a\\b\\c");
    CHECK(PathStripToRootA(path) && qintest_same(path, "C:\\"), "strip-to-root");
    lstrcpyA(path, "C:\\a");
    CHECK(PathAddBackslashA(path) == path && qintest_same(path, "C:\\a\\"), "add-backslash");
    CHECK(PathIsRootA("C:\\") && PathIsRootA("\\") && !PathIsRootA("C:\\a") && PathIsRelativeA("a\\b") &&
              !PathIsRelativeA("C:\\a") && PathIsUNCA("\\\\s\\x") && PathIsUNCServerShareA("\\\\s\\x") &&
              !PathIsUNCServerShareA("\\\\s\\x\\y"),
          "path-kinds");
    /* These names are relative, so they resolve against the current folder. It must hold a Data
       folder with file.txt, and no Data\\missing. */
    CHECK(PathIsDirectoryA("Data") && PathIsDirectoryW(L"Data") && !PathIsDirectoryW(L"Data\\missing") &&
              !PathIsDirectoryA("Data\\file.txt") && PathFileExistsA("Data\\file.txt"),
          "is-directory");
}

/* PathMatchSpec, A and W alike: a star takes any run, also an empty one,
   a question mark one character; a name made to defeat a matcher that
   tries every split of many stars is answered at once. */
static void MatchSpecs(void)
{
    /* The buffers are static and so start zeroed. defeat ends up as 60 'a's and a terminator;
       manyStars as twenty "*a" pairs, a 'b' at index 40 and a terminator at 41. */
    static char defeat[64];
    static char manyStars[64];
    for (int i = 0; i < 60; ++i)
        defeat[i] = 'a';
    for (int i = 0; i < 40; i += 2) {
        manyStars[i] = '*';
        manyStars[i + 1] = 'a';
    }
    /* The closing 'b' can never match a name made only of 'a's. A matcher that backtracks over
       every split of 60 characters among 20 stars would take very long before answering FALSE. */
    manyStars[40] = 'b';
    static const struct {
        const char *path, *masks;
        BOOL matches;
    } kCases[] = {
        {"readme.TXT", "*.doc; *.txt", TRUE},
        {"a", "*.x", FALSE},
        {"a", "*.*", TRUE},
        {"level12.map", "level??.map", TRUE},
        {"level1.map", "level??.map", FALSE},
        {"abcbc", "*bc", TRUE},
        {"abc", "a*b", FALSE},
        {"ab", "a*b*", TRUE},
        {"ab", "*?*?*", TRUE},
        {"a", "*?*?*", FALSE},
        {"", "*", TRUE},
        {"save.dat", "x;*.dat", TRUE},
        {"readme", "*.", FALSE},
        {defeat, manyStars, FALSE},
        {defeat, "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a", TRUE},
    };
    /* wrong counts the failing cases. Each one is logged with the narrow result, and a single
       check reports the total. */
    int wrong = 0;
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        /* 80 units hold the longest generated strings, 60 and 41 characters plus terminators. */
        WCHAR path[80], masks[80];
        Widen(path, kCases[i].path);
        Widen(masks, kCases[i].masks);
        BOOL narrow = PathMatchSpecA(kCases[i].path, kCases[i].masks) != FALSE;
        BOOL wide = PathMatchSpecW(path, masks) != FALSE;
        if (narrow != kCases[i].matches || wide != kCases[i].matches) {
            ++wrong;
            qintest_write("  ");
            qintest_write(kCases[i].path);
            qintest_write(" against ");
            qintest_write(kCases[i].masks);
            qintest_write(narrow ? " matched\n" : " did not match\n");
        }
    }
    qintest_check(wrong == 0, "match-spec", "cases answered wrongly", (DWORD)wrong);
}

static void TooLong(void)
{
    /* guarded has 16 bytes past MAX_PATH, filled with 'G'. A write beyond MAX_PATH changes one of
       them. input is 300 'a's, longer than any MAX_PATH result. */
    char guarded[MAX_PATH + 16], input[301];
    WCHAR wideInput[301];
    for (int i = 0; i < 300; ++i)
        input[i] = 'a';
    input[300] = 0;
    Widen(wideInput, input);
    for (int i = 0; i < MAX_PATH + 16; ++i)
        guarded[i] = 'G';
    int untouched = 1;
    /* Both calls must refuse the 300-character input; a result that does not fit must not be
       produced. */
    CHECK(!PathCanonicalizeA(guarded, input), "too-long-canonicalize");
    CHECK(!PathCombineA(guarded, "C:\\dir", input), "too-long-combine");
    for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
        untouched &= guarded[i] == 'G';
    /* lstrcpynA copies MAX_PATH-1 characters and a terminator. The buffer is then full, so neither
       a backslash nor "\\more" fits. */
    lstrcpynA(guarded, input, MAX_PATH);
    CHECK(!PathAddBackslashA(guarded), "too-long-add-backslash");
    CHECK(!PathAppendA(guarded, "more"), "too-long-append");
    for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
        untouched &= guarded[i] == 'G';
    /* "..\..\" and a name of 256: past MAX_PATH. */
    char distant[MAX_PATH + 16] = "C:\\";
    /* With a limit of MAX_PATH-3, 257 units, lstrcpynA copies 256 'a's and a terminator after
       "C:\\", giving 259 characters. */
    lstrcpynA(distant + 3, input, MAX_PATH - 3);
    /* Besides failing, the call must empty guarded, whose first byte was an 'a' from the copy
       above. */
    CHECK(!PathRelativePathToA(guarded, "C:\\x\\y", FILE_ATTRIBUTE_DIRECTORY, distant, 0) && !guarded[0],
          "too-long-relative-path");
    for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
        untouched &= guarded[i] == 'G';
    WCHAR wide[MAX_PATH];
    CHECK(!PathCombineW(wide, L"C:\\dir", wideInput), "too-long-combine-wide");
    /* The guard bytes were checked after each group of narrow calls, and the flag falls to 0 if
       any byte changed. */
    CHECK(untouched, "too-long-guard-bytes");
}

static void Strings(void)
{
    WCHAR copy[8];
    char cat[8] = "ab";
    /* With a count, only that many characters compare, without case. At 4 'X' and 'Y' differ; at 3
       the strings are equal. */
    CHECK(StrCmpW(L"abc", L"abd") < 0 && StrCmpIW(L"ABC", L"abc") == 0 && StrCmpNIW(L"HELLOx", L"helloy", 5) == 0 &&
              StrCmpNIA("abcX", "ABCY", 4) != 0 && StrCmpNIA("abcX", "ABCY", 3) == 0,
          "string-compare");
    CHECK(qintest_same(StrStrA("one two", "two"), "two") && !StrStrA("one", "two") &&
              qintest_same(StrStrIA("One TWO", "two"), "TWO") && qintest_same_wide(StrStrW(L"abcabc", L"ca"), L"cabc") &&
              qintest_same(StrChrA("a.b.c", '.'), ".b.c") && qintest_same(StrRChrA("a.b.c", NULL, '.'), ".c"),
          "string-search");
    /* A count of 8 leaves room for 7 characters and the terminator, so "abcdefg" is kept. */
    CHECK(StrCpyNW(copy, L"abcdefghij", 8) == copy && qintest_same_wide(copy, L"abcdefg"), "string-copy-n");
    /* sizeof cat is 8, so only five of the appended characters fit after "ab" with the terminator. */
    CHECK(qintest_same(StrCatBuffA(cat, "cdefghij", sizeof cat), "abcdefg"), "string-cat-buff");
    char ncat[16] = "ab";
    /* The check expects exactly two characters, "cd", to be appended. */
    CHECK(qintest_same(StrNCatA(ncat, "cdef", 2), "abcd"), "string-n-cat");
    /* Conversion stops at the first character that is not a digit, so "-42x" gives -42. */
    CHECK(StrToIntA("-42x") == -42 && StrToIntA("17") == 17, "string-to-int");
    WCHAR escaped[64];
    DWORD size = 64;
    /* Only the space before "?" is escaped; the expected text keeps the space in the query as it
       was. */
    CHECK(UrlEscapeW(L"http://x/a b?q=1 2", escaped, &size, 0) == S_OK &&
              qintest_same_wide(escaped, L"http://x/a%20b?q=1 2"),
          "url-escape");
    char unescaped[64];
    size = sizeof unescaped;
    /* "%20" becomes a space and "%41" becomes 'A'. */
    CHECK(UrlUnescapeA("a%20b%41", unescaped, &size, 0) == S_OK && qintest_same(unescaped, "a bA"), "url-unescape");
    char combined[8] = "x";
    size = sizeof combined;
    /* combined starts as "x", so the check can see that the call answering E_NOTIMPL still emptied
       it. */
    CHECK(UrlCombineA("http://a/", "b", combined, &size, 0) == E_NOTIMPL && combined[0] == 0, "url-combine");
}

static int KeyExists(const char *path)
{
    HKEY key;
    /* Looks only under HKEY_CURRENT_USER. The key is closed at once; only whether it opens
       matters. */
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    RegCloseKey(key);
    return 1;
}

/* A key three levels deep, with values on the way, goes with everything
   below it; its neighbour stays. */
static void DeleteKeys(void)
{
    typedef LONG(WINAPI * DeleteKeyA)(HKEY, LPCSTR);
    /* SHDeleteKeyA is looked up by name in shell32 at run time. If it is not found, the null test
       fails the first check instead of calling through null. */
    DeleteKeyA deleteKeyA = (DeleteKeyA)(void *)GetProcAddress(LoadLibraryA("shell32.dll"), "SHDeleteKeyA");
    static const char *const keys[] = {"Software\\QinShell\\Doomed\\a\\b", "Software\\QinShell\\Doomed\\c",
                                       "Software\\QinShell\\Kept"};
    for (int i = 0; i < 3; ++i) {
        HKEY key;
        DWORD value = 7;
        /* Creating the deepest path also creates each key above it. Each listed key gets a DWORD
           value "v", so the tree deletion has values as well as subkeys to remove. */
        RegCreateKeyExA(HKEY_CURRENT_USER, keys[i], 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
        RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE *)&value, sizeof value);
        RegCloseKey(key);
    }
    /* The path is given in lower case. Registry names compare without case, so it still has to
       find the keys created in mixed case. */
    CHECK(deleteKeyA && deleteKeyA(HKEY_CURRENT_USER, "software\\qinshell\\doomed") == ERROR_SUCCESS &&
              !KeyExists("Software\\QinShell\\Doomed") && KeyExists("Software\\QinShell\\Kept"),
          "delete-key-tree");
    CHECK(SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QinShell\\Doomed") == ERROR_FILE_NOT_FOUND,
          "delete-key-missing");
    /* An empty subkey name must be refused. Kept still existing shows that nothing under the
       user's root was deleted. */
    CHECK(SHDeleteKeyW(HKEY_CURRENT_USER, L"") != ERROR_SUCCESS && KeyExists("Software\\QinShell\\Kept"),
          "delete-key-without-name");
    /* Deleting QinShell must take Kept with it and leave Software in place. */
    CHECK(SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QinShell") == ERROR_SUCCESS && !KeyExists("Software\\QinShell") &&
              KeyExists("Software"),
          "delete-key-wide");
}

/* SHGetValueA reads a value under a key path in one call; SHRegGetUSValueA
   reads the user's value, else the machine's, else the default it is
   given. Every case starts from a buffer of 0xCC bytes. */
static void RegistryValues(void)
{
    HKEY key;
    DWORD level = 7, machine = 9;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\QinValues", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, "Level", 0, REG_DWORD, (const BYTE *)&level, sizeof level);
    /* The size 9 counts the eight characters and the terminator. */
    RegSetValueExA(key, "Name", 0, REG_SZ, (const BYTE *)"Grylhold", 9);
    RegCloseKey(key);
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\QinValues", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
    RegSetValueExA(key, "Machine", 0, REG_DWORD, (const BYTE *)&machine, sizeof machine);
    /* The machine key has its own Level of 9. The ignore-user case must read that value instead of
       the user's 7. */
    RegSetValueExA(key, "Level", 0, REG_DWORD, (const BYTE *)&machine, sizeof machine);
    RegCloseKey(key);

    static const DWORD kDefault = 0x5A5A;
    static const struct {
        const char *name;
        int user; /* 0: SHGetValueA on HKCU; 1: SHRegGetUSValueA; 2: the same, ignoring the user */
        const char *key, *value;
        DWORD size;
        LONG answer;
        DWORD type, sizeAfter, first; /* the first four bytes written */
    } kCases[] = {
        {"get-value-dword", 0, "Software\\QinValues", "Level", 4, ERROR_SUCCESS, REG_DWORD, 4, 7},
        {"get-value-string", 0, "Software\\QinValues", "Name", 16, ERROR_SUCCESS, REG_SZ, 9, 0x6C797247},
        {"get-value-short-buffer", 0, "Software\\QinValues", "Name", 4, ERROR_MORE_DATA, REG_SZ, 9, 0xCCCCCCCC},
        {"get-value-missing-value", 0, "Software\\QinValues", "None", 4, ERROR_FILE_NOT_FOUND, 0xCCCCCCCC, 4,
         0xCCCCCCCC},
        {"get-value-missing-key", 0, "Software\\QinNone", "Level", 4, ERROR_FILE_NOT_FOUND, 0xCCCCCCCC, 4,
         0xCCCCCCCC},
        {"us-value-user-first", 1, "Software\\QinValues", "Level", 4, ERROR_SUCCESS, REG_DWORD, 4, 7},
        {"us-value-machine-next", 1, "Software\\QinValues", "Machine", 4, ERROR_SUCCESS, REG_DWORD, 4, 9},
        {"us-value-ignoring-user", 2, "Software\\QinValues", "Level", 4, ERROR_SUCCESS, REG_DWORD, 4, 9},
        {"us-value-default", 1, "Software\\QinValues", "None", 4, ERROR_SUCCESS, 0xCCCCCCCC, 4, kDefault},
    };
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        /* A byte past the size the call is given shows it wrote no further. */
        volatile BYTE data[20];
        for (unsigned b = 0; b < sizeof data; ++b)
            data[b] = 0xCC;
        DWORD type = 0xCCCCCCCC, size = kCases[i].size;
        /* A nonzero user selects SHRegGetUSValueA. user 2 passes TRUE as its ignore-user flag, so
           the machine's value wins. */
        LONG answer = kCases[i].user ? SHRegGetUSValueA(kCases[i].key, kCases[i].value, &type, (void *)data, &size,
                                                        kCases[i].user == 2, (void *)&kDefault, sizeof kDefault)
                                     : (LONG)SHGetValueA(HKEY_CURRENT_USER, kCases[i].key, kCases[i].value, &type,
                                                         (void *)data, &size);
        /* The first four bytes are assembled with data[0] lowest. For the string case, that is the
           stored name's first four characters. */
        DWORD first = data[0] | (DWORD)data[1] << 8 | (DWORD)data[2] << 16 | (DWORD)data[3] << 24;
        int ok = answer == kCases[i].answer && type == kCases[i].type && size == kCases[i].sizeAfter &&
                 first == kCases[i].first && data[kCases[i].size] == 0xCC;
        qintest_check(ok, kCases[i].name, "answered", (DWORD)answer);
    }
    /* Both keys are removed, so a later run starts with neither value present. */
    SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QinValues");
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\QinValues");
}

typedef PVOID(WINAPI *CompareExchange)(PVOID *, PVOID, PVOID);
static CompareExchange sCompareExchange;
/* NULL while the lock is free, 1 while a thread holds it. */
static PVOID sLock;
static volatile LONG sCounter;

static DWORD WINAPI Worker(LPVOID unused)
{
    (void)unused;
    for (int i = 0; i < 100000; ++i) {
        /* Spins until the exchange swaps in 1 and returns NULL, which means the lock was free and
           is now this thread's. */
        while (sCompareExchange(&sLock, (PVOID)1, NULL) != NULL)
            ;
        /* The read and the write are separate steps, not one atomic increment. Only the lock keeps
           the four threads from losing updates, so the final count tests the lock. */
        LONG value = sCounter;
        sCounter = value + 1;
        /* Releases by swapping 1 back to NULL. */
        sCompareExchange(&sLock, NULL, (PVOID)1);
    }
    return 0;
}

static void InterlockedLock(void)
{
    /* The export is fetched by ordinal. 342 is passed in place of a name pointer, the way
       MAKEINTRESOURCE does it. */
    sCompareExchange = (CompareExchange)(void *)GetProcAddress(LoadLibraryA("shlwapi.dll"), (LPCSTR)342);
    CHECK(sCompareExchange != NULL, "interlocked-export");
    if (!sCompareExchange)
        return;
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = CreateThread(NULL, 0, Worker, NULL, 0, NULL);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    /* Four threads times 100,000 locked increments gives 400,000. */
    CHECK_EQ(sCounter, 400000, "interlocked-lock-counter");
}

static void Folders(void)
{
    /* CSIDL_FLAG_CREATE on AppData asks for the folder to be made if it is missing. */
    static const int csidls[] = {CSIDL_PERSONAL, CSIDL_MYDOCUMENTS, CSIDL_APPDATA | CSIDL_FLAG_CREATE,
                                 CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_SYSTEM};
    for (unsigned i = 0; i < sizeof csidls / sizeof csidls[0]; ++i) {
        char path[MAX_PATH], name[32];
        Name(name, "folder-path-", i);
        HRESULT result = SHGetFolderPathA(NULL, csidls[i], NULL, SHGFP_TYPE_CURRENT, path);
        /* Each id must answer S_OK and name a folder that exists. */
        qintest_check(result == S_OK && PathIsDirectoryA(path), name, "missing folder", (DWORD)result);
    }
    char current[MAX_PATH], byDefault[MAX_PATH], unknown[MAX_PATH] = "x";
    CHECK(SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, current) == S_OK &&
              SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_DEFAULT, byDefault) == S_OK &&
              qintest_same(current, byDefault),
          "folder-path-default");
    /* unknown starts as "x", so the check can see that the failing call emptied it as well as
       answering E_INVALIDARG. */
    CHECK(SHGetFolderPathA(NULL, 0x7E, NULL, 0, unknown) == E_INVALIDARG && unknown[0] == 0, "folder-path-unknown");
    LPITEMIDLIST list = NULL;
    char back[MAX_PATH], documents[MAX_PATH];
    SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, 0, documents);
    /* The item-ID list for Documents, turned back into a path, must equal the path
       SHGetFolderPathA gave. The list is then freed with CoTaskMemFree. */
    CHECK(SHGetSpecialFolderLocation(NULL, CSIDL_PERSONAL, &list) == S_OK && SHGetPathFromIDListA(list, back) &&
              qintest_same(back, documents),
          "id-list-round-trip");
    CoTaskMemFree(list);
}

static void CommandLines(void)
{
    static const struct {
        const WCHAR *line;
        int count;
        const WCHAR *last;
    } cases[] = {
        {L"game.exe -w \"two words\" x\"y z\"", 4, L"xy z"},
        {L"", 0, NULL},
        {L"  \t ", 0, NULL},
        {L"a \"\" b", 3, L"b"},
        {L"path\\to\\x.exe", 1, L"path\\to\\x.exe"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char name[32];
        int count = -1;
        LPWSTR *arguments = CommandLineToArgvW(cases[i].line, &count);
        Name(name, "command-line-", i);
        /* The array must end in a NULL at index count. When last is NULL, the final-argument
           comparison is skipped, which keeps the zero-count cases from reading index -1. */
        qintest_check(arguments && count == cases[i].count &&
                          (!cases[i].last || qintest_same_wide(arguments[count - 1], cases[i].last)) &&
                          arguments[count] == NULL,
                      name, "argument count", (DWORD)count);
        LocalFree(arguments);
    }
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(L"a \"\" b", &count);
    /* The quoted pair "" counts as an argument of its own, and it is empty. */
    CHECK(arguments && arguments[1][0] == 0, "command-line-empty-argument");
    LocalFree(arguments);
}

static int Exists(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

/* out = base + "\\" + name (+ "\\" + more when given). */
static void Join(char *out, const char *base, const char *name, const char *more)
{
    lstrcpyA(out, base);
    lstrcatA(out, "\\");
    lstrcatA(out, name);
    if (more) {
        lstrcatA(out, "\\");
        lstrcatA(out, more);
    }
}

static int Holds(const char *path, const char *text)
{
    char buffer[64];
    /* False when the read fails or the text read differs; the buffer takes at most 64 bytes. */
    return qintest_read_text(path, buffer, sizeof buffer) >= 0 && qintest_same(buffer, text);
}

/* FO_MOVE of a folder to a new name, then of two files into a folder:
   what moved is gone from where it was and whole where it went. */
static void MoveOperations(const char *base)
{
    char folder[MAX_PATH], moved[MAX_PATH], path[MAX_PATH];
    Join(folder, base, "moving", NULL);
    CreateDirectoryA(folder, NULL);
    Join(path, folder, "inside.txt", NULL);
    qintest_write_file(path, "inside", 6);
    Join(moved, base, "moved", NULL);
    /* SHFileOperation lists end with two zeros. Zero-filled buffers of MAX_PATH+2 keep a second
       zero after the widened path. */
    WCHAR from[MAX_PATH + 2] = {0}, to[MAX_PATH + 2] = {0};
    Widen(from, folder);
    Widen(to, moved);
    SHFILEOPSTRUCTW folderMove = {NULL, FO_MOVE, from, to, FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    Join(path, moved, "inside.txt", NULL);
    /* The folder move must leave inside.txt under the new name and nothing at the old path. */
    CHECK(SHFileOperationW(&folderMove) == 0 && !folderMove.fAnyOperationsAborted && Holds(path, "inside") &&
              GetFileAttributesA(folder) == INVALID_FILE_ATTRIBUTES,
          "file-operation-move-folder");

    char first[MAX_PATH], second[MAX_PATH];
    Join(first, base, "one.txt", NULL);
    Join(second, base, "two.txt", NULL);
    qintest_write_file(first, "one", 3);
    qintest_write_file(second, "two", 3);
    /* Two sources, zero-separated, into the folder moved above. */
    char sources[2 * MAX_PATH + 2] = {0};
    lstrcpyA(sources, first);
    /* The second path starts one past the first's terminator. The zero-filled array supplies the
       final second zero. */
    lstrcpyA(sources + lstrlenA(first) + 1, second);
    char target[MAX_PATH + 2] = {0};
    /* target is zero-filled as well, so copying moved into it leaves the double-zero end. Moving
       files into an existing folder puts them inside it. */
    lstrcpyA(target, moved);
    SHFILEOPSTRUCTA filesMove = {NULL, FO_MOVE, sources, target, FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    char movedOne[MAX_PATH], movedTwo[MAX_PATH];
    Join(movedOne, moved, "one.txt", NULL);
    Join(movedTwo, moved, "two.txt", NULL);
    CHECK(SHFileOperationA(&filesMove) == 0 && Holds(movedOne, "one") && Holds(movedTwo, "two") &&
              GetFileAttributesA(first) == INVALID_FILE_ATTRIBUTES &&
              GetFileAttributesA(second) == INVALID_FILE_ATTRIBUTES,
          "file-operation-move-files-narrow");
    char missing[MAX_PATH + 2] = {0};
    Join(missing, base, "missing.txt", NULL);
    SHFILEOPSTRUCTA missingMove = {NULL, FO_MOVE, missing, target, FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    /* A source that does not exist must make the call fail and mark the operation as aborted. */
    CHECK(SHFileOperationA(&missingMove) != 0 && missingMove.fAnyOperationsAborted, "file-operation-move-missing");
}

/* A current folder a thousand characters deep (made and entered with the
   wide functions, which take such paths; the file layer's paths end at
   1,023 bytes, so the folder leaves room for a file name): names relative
   to it are found whole, and the copy is made where it belongs. */
static void NarrowOperationsInADeepFolder(const char *base)
{
    static WCHAR deep[1100], previous[MAX_PATH];
    /* previous saves the current folder so it can be restored at the end. */
    GetCurrentDirectoryW(MAX_PATH, previous);
    Widen(deep, base);
    int made = 1;
    /* Each pass appends 19 characters. The loop stops at the first length of 990 or more, below
       1,009, or at the first failed create. */
    while (made && lstrlenW(deep) < 990) {
        lstrcatW(deep, L"\\a-deep-folder-name");
        made = CreateDirectoryW(deep, NULL);
    }
    qintest_check(made && SetCurrentDirectoryW(deep), "deep-folder-entered", "error", GetLastError());
    /* With a zero size, GetCurrentDirectoryW answers the units needed, terminator included. That
       is above 990 once the deep folder is current. */
    DWORD needed = GetCurrentDirectoryW(0, NULL);
    qintest_check(needed > 990, "deep-current-folder", "units needed", needed);
    qintest_write_file("source.txt", "deep", 4);
    /* Each literal carries an explicit "\0" which, with its own terminator, ends the list in two
       zeros. The relative names resolve against the deep folder. */
    SHFILEOPSTRUCTA copy = {NULL, FO_COPY, "source.txt\0", "copy.txt\0", FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    CHECK(SHFileOperationA(&copy) == 0 && !copy.fAnyOperationsAborted && Holds("copy.txt", "deep"),
          "file-operation-narrow-in-deep-folder");
    SHFILEOPSTRUCTA erase = {NULL, FO_DELETE, "copy.txt\0", NULL, FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    /* The delete must remove only the copy and leave source.txt with its text. */
    CHECK(SHFileOperationA(&erase) == 0 && GetFileAttributesA("copy.txt") == INVALID_FILE_ATTRIBUTES &&
              Holds("source.txt", "deep"),
          "file-operation-narrow-delete-in-deep-folder");
    /* Restores the folder saved at the start, so later steps run where they began. */
    SetCurrentDirectoryW(previous);
}

/* SHCreateDirectoryEx, wide and narrow: every level of a path of which
   only the first exists is made; a path of which nothing exists, the
   drive root included, answers 3 and makes nothing; paths that are no
   drive path, too long or already there are refused as Windows refuses
   them. */
static void CreateDirectories(const char *base, const char *form, int wide)
{
    char root[MAX_PATH], deep[MAX_PATH], trailing[MAX_PATH], tooLong[300];
    Join(root, base, form, NULL);
    /* deep is root\\one\\two\\three. root is created below; none of the three levels under it
       exists yet. */
    Join(deep, root, "one\\two", "three");
    /* Join with an empty last name ends in a backslash, and the lstrcatA adds a second one. */
    Join(trailing, root, "four", "");
    lstrcatA(trailing, "\\");
    lstrcpyA(tooLong, "C:\\");
    /* Indices 3 to 259 give 257 'x's after "C:\\", 260 characters in all, with no room left for a
       terminator within MAX_PATH. */
    for (int i = 3; i < 260; ++i)
        tooLong[i] = 'x';
    tooLong[260] = 0;
    CreateDirectoryA(root, NULL);
    static const char kMissingRoot[] = "C:\\MyGame\\Saves";
    const struct {
        const char *name;
        const char *path;
        int answer;
        int made;
    } cases[] = {
        {"create-nothing-exists", kMissingRoot, ERROR_PATH_NOT_FOUND, 0},
        {"create-null", NULL, ERROR_BAD_PATHNAME, 0},
        {"create-relative", "Saves\\Slot1", ERROR_BAD_PATHNAME, 0},
        {"create-too-long", tooLong, ERROR_FILENAME_EXCED_RANGE, 0},
        {"create-three-deep", deep, ERROR_SUCCESS, 1},
        {"create-again", deep, ERROR_ALREADY_EXISTS, 1},
        {"create-trailing-backslashes", trailing, ERROR_SUCCESS, 1},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        int answer;
        if (wide) {
            /* 300 units hold tooLong's 260 characters and its terminator. */
            WCHAR path[300];
            if (cases[i].path)
                Widen(path, cases[i].path);
            answer = SHCreateDirectoryExW(NULL, cases[i].path ? path : NULL, NULL);
        } else {
            answer = SHCreateDirectoryExA(NULL, cases[i].path, NULL);
        }
        /* Whether the path was made is judged by whether it exists after the call. create-again
           therefore expects it still present while answering ERROR_ALREADY_EXISTS. */
        int exists = cases[i].path && GetFileAttributesA(cases[i].path) != INVALID_FILE_ATTRIBUTES;
        char name[64];
        /* The suffix "-wide" or "-narrow" keeps the two runs' checks apart. */
        lstrcpyA(name, cases[i].name);
        lstrcatA(name, "-");
        lstrcatA(name, form);
        qintest_check(answer == cases[i].answer && exists == cases[i].made, name, "answered", (DWORD)answer);
    }
    /* Checked once, after the wide run, which FileOperations calls before the narrow one. */
    if (wide)
        CHECK(GetFileAttributesA("C:\\MyGame") == INVALID_FILE_ATTRIBUTES, "create-nothing-exists-made-nothing");
}

static void FileOperations(void)
{
    char base[MAX_PATH], path[MAX_PATH];
    WCHAR wide[MAX_PATH];
    /* Works in "ops" under the AppData folder, filled with two files, a subfolder and a file
       inside it. */
    SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, 0, base);
    lstrcatA(base, "\\ops");
    CreateDirectoryA(base, NULL);
    const char *files[] = {"\\a.txt", "\\b.txt", "\\sub", "\\sub\\c.txt"};
    for (int i = 0; i < 4; ++i) {
        lstrcpyA(path, base);
        lstrcatA(path, files[i]);
        /* Index 2 is the folder "\\sub". It is made before index 3 writes c.txt inside it. */
        if (i == 2)
            CreateDirectoryA(path, NULL);
        else
            qintest_write_file(path, "x", 1);
    }
    /* FO_COPY of the folder, then FO_RENAME of the copy. */
    WCHAR from[MAX_PATH + 2] = {0}, to[MAX_PATH + 2] = {0};
    /* from and to are zero-filled, so the widened paths end with the double zero that
       SHFileOperationW needs. */
    Widen(from, base);
    Widen(to, base);
    lstrcatW(to, L"-copy");
    SHFILEOPSTRUCTW copy = {NULL, FO_COPY, from, to, FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    lstrcpyA(path, base);
    lstrcatA(path, "-copy\\sub\\c.txt");
    CHECK(SHFileOperationW(&copy) == 0 && !copy.fAnyOperationsAborted && Exists(path), "file-operation-copy-folder");
    WCHAR renamed[MAX_PATH + 2] = {0};
    lstrcpyW(renamed, to);
    lstrcatW(renamed, L"2");
    /* Renames "ops-copy" to "ops-copy2". Afterwards the new name must exist and the old one must
       not. */
    SHFILEOPSTRUCTW rename = {NULL, FO_RENAME, to, renamed, 0, FALSE, NULL, NULL};
    CHECK(SHFileOperationW(&rename) == 0 && GetFileAttributesW(renamed) != INVALID_FILE_ATTRIBUTES &&
              GetFileAttributesW(to) == INVALID_FILE_ATTRIBUTES,
          "file-operation-rename");
    /* FO_DELETE of "*" with FOF_FILESONLY: the files go, the subfolder stays. */
    WCHAR pattern[MAX_PATH + 2] = {0};
    Widen(pattern, base);
    lstrcatW(pattern, L"\\*");
    /* FOF_FILESONLY keeps "*" from taking the subfolder, so sub must remain while a.txt goes. */
    SHFILEOPSTRUCTW erase = {NULL, FO_DELETE, pattern, NULL, FOF_FILESONLY | FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    lstrcpyA(path, base);
    lstrcatA(path, "\\sub");
    char fileA[MAX_PATH];
    lstrcpyA(fileA, base);
    lstrcatA(fileA, "\\a.txt");
    CHECK(SHFileOperationW(&erase) == 0 && Exists(path) && !Exists(fileA), "file-operation-delete-files-only");
    (void)wide;
    /* These run after the delete above, so the files from the start are gone from base by then,
       and sub remains. */
    MoveOperations(base);
    NarrowOperationsInADeepFolder(base);
    CreateDirectories(base, "wide", 1);
    CreateDirectories(base, "narrow", 0);
}

static void Opening(void)
{
    /* A result above 32 means success for ShellExecute. The three cases here must all succeed,
       while the https link and the program name below must answer 0. */
    CHECK((INT_PTR)ShellExecuteA(NULL, "open", "http://www.grylhold-game.example/", NULL, NULL, SW_SHOW) > 32,
          "open-table-link");
    CHECK((INT_PTR)ShellExecuteA(NULL, NULL, "manual.pdf", NULL, NULL, SW_SHOW) > 32, "open-manual");
    CHECK((INT_PTR)ShellExecuteA(NULL, "open", "http://x;touch x", NULL, NULL, SW_SHOW) > 32, "open-odd-link");
    CHECK(ShellExecuteA(NULL, "open", "https://secure.example/", NULL, NULL, SW_SHOW) == 0, "https-only-logged");
    CHECK(ShellExecuteA(NULL, "open", "notepad.exe", "x.txt", NULL, SW_SHOW) == 0, "programs-not-run");
}

void entry(void)
{
    /* When Data\\deep.txt exists, this run's data folder path is too long for MAX_PATH. Only the
       guard checks run, and then qintest_finish is called. */
    if (GetFileAttributesA("Data\\deep.txt") != INVALID_FILE_ATTRIBUTES) {
        /* The data folder's path is too long for MAX_PATH. */
        char guarded[MAX_PATH + 16];
        for (int i = 0; i < MAX_PATH + 16; ++i)
            guarded[i] = 'G';
        int untouched = 1;
        /* Both calls must fail. The 16 'G' bytes past MAX_PATH show whether either wrote beyond
           it. */
        CHECK(FAILED(SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, 0, guarded)), "deep-folder-path-fails");
        CHECK(!SHGetSpecialFolderPathA(NULL, guarded, CSIDL_PERSONAL, FALSE), "deep-special-folder-fails");
        for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
            untouched &= guarded[i] == 'G';
        CHECK(untouched, "deep-guard-bytes");
        qintest_finish();
    }
    /* Folders runs before FileOperations, whose work folder lies under AppData, which Folders asks
       to be created. */
    Folders();
    CommandLines();
    FileOperations();
    Opening();
    Canonicalize();
    Combine();
    Relative();
    Pieces();
    MatchSpecs();
    TooLong();
    Strings();
    DeleteKeys();
    RegistryValues();
    InterlockedLock();
    qintest_finish();
}
