/* shell32's special folders, item-ID lists, file operations, folder
   creation, command lines and link opening (with the recording opener
   shell.sh installs), and shlwapi's helpers: tables of path cases (A and W forms give the same
   answers), string helpers, deletion of registry key trees, over-long inputs that must fail without
   writing past a MAX_PATH buffer, and a lock built on
   SHInterlockedCompareExchange shared by four threads. */
#include "qintest.h"
#include <shlwapi.h>
#include <shlobj.h>
#include <shellapi.h>

static void Widen(WCHAR *out, const char *in)
{
    while ((*out++ = (BYTE)*in++))
        ;
}

static int SameWide(const WCHAR *a, const char *b)
{
    WCHAR wide[600];
    Widen(wide, b);
    return qintest_same_wide(a, wide);
}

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
        qintest_check(PathCombineA(out, cases[i].dir, cases[i].file) == out && qintest_same(out, cases[i].out) &&
                          PathCombineW(wideOut, dir, file) == wideOut && SameWide(wideOut, cases[i].out),
                      name, out, i);
    }
    char path[MAX_PATH] = "C:\\games";
    CHECK(PathAppendA(path, "save\\slot1.dat") && qintest_same(path, "C:\\games\\save\\slot1.dat"), "append");
}

static void Relative(void)
{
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
        char out[MAX_PATH] = "x", name[32];
        WCHAR from[MAX_PATH], to[MAX_PATH], wideOut[MAX_PATH] = {'x', 0};
        Widen(from, cases[i].from);
        Widen(to, cases[i].to);
        Name(name, "relative-path-", i);
        BOOL narrow = PathRelativePathToA(out, cases[i].from, cases[i].fromAttributes, cases[i].to, 0);
        BOOL wide = PathRelativePathToW(wideOut, from, cases[i].fromAttributes, to, 0);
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
    CHECK(PathRemoveFileSpecA(path) && qintest_same(path, "C:\\a"), "remove-file-spec");
    lstrcpyA(path, "C:\\");
    CHECK(!PathRemoveFileSpecA(path), "remove-file-spec-root");
    CHECK(qintest_same(PathFindExtensionA("C:\\a\\b.tar.gz"), ".gz"), "find-extension");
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
    CHECK(PathIsDirectoryA("Data") && PathIsDirectoryW(L"Data") && !PathIsDirectoryW(L"Data\\missing") &&
              !PathIsDirectoryA("Data\\file.txt") && PathFileExistsA("Data\\file.txt"),
          "is-directory");
    CHECK(PathMatchSpecW(L"readme.TXT", L"*.doc; *.txt") && !PathMatchSpecA("a", "*.x") &&
              PathMatchSpecA("a", "*.*") && PathMatchSpecA("level12.map", "level??.map") &&
              !PathMatchSpecA("level1.map", "level??.map"),
          "match-spec");
}

static void TooLong(void)
{
    char guarded[MAX_PATH + 16], input[301];
    WCHAR wideInput[301];
    for (int i = 0; i < 300; ++i)
        input[i] = 'a';
    input[300] = 0;
    Widen(wideInput, input);
    for (int i = 0; i < MAX_PATH + 16; ++i)
        guarded[i] = 'G';
    int untouched = 1;
    CHECK(!PathCanonicalizeA(guarded, input), "too-long-canonicalize");
    CHECK(!PathCombineA(guarded, "C:\\dir", input), "too-long-combine");
    for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
        untouched &= guarded[i] == 'G';
    lstrcpynA(guarded, input, MAX_PATH);
    CHECK(!PathAddBackslashA(guarded), "too-long-add-backslash");
    CHECK(!PathAppendA(guarded, "more"), "too-long-append");
    for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
        untouched &= guarded[i] == 'G';
    /* "..\..\" and a name of 256: past MAX_PATH. */
    char distant[MAX_PATH + 16] = "C:\\";
    lstrcpynA(distant + 3, input, MAX_PATH - 3);
    CHECK(!PathRelativePathToA(guarded, "C:\\x\\y", FILE_ATTRIBUTE_DIRECTORY, distant, 0) && !guarded[0],
          "too-long-relative-path");
    for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
        untouched &= guarded[i] == 'G';
    WCHAR wide[MAX_PATH];
    CHECK(!PathCombineW(wide, L"C:\\dir", wideInput), "too-long-combine-wide");
    CHECK(untouched, "too-long-guard-bytes");
}

static void Strings(void)
{
    WCHAR copy[8];
    char cat[8] = "ab";
    CHECK(StrCmpW(L"abc", L"abd") < 0 && StrCmpIW(L"ABC", L"abc") == 0 && StrCmpNIW(L"HELLOx", L"helloy", 5) == 0 &&
              StrCmpNIA("abcX", "ABCY", 4) != 0 && StrCmpNIA("abcX", "ABCY", 3) == 0,
          "string-compare");
    CHECK(qintest_same(StrStrA("one two", "two"), "two") && !StrStrA("one", "two") &&
              qintest_same(StrStrIA("One TWO", "two"), "TWO") && qintest_same_wide(StrStrW(L"abcabc", L"ca"), L"cabc") &&
              qintest_same(StrChrA("a.b.c", '.'), ".b.c") && qintest_same(StrRChrA("a.b.c", NULL, '.'), ".c"),
          "string-search");
    CHECK(StrCpyNW(copy, L"abcdefghij", 8) == copy && qintest_same_wide(copy, L"abcdefg"), "string-copy-n");
    CHECK(qintest_same(StrCatBuffA(cat, "cdefghij", sizeof cat), "abcdefg"), "string-cat-buff");
    char ncat[16] = "ab";
    CHECK(qintest_same(StrNCatA(ncat, "cdef", 2), "abcd"), "string-n-cat");
    CHECK(StrToIntA("-42x") == -42 && StrToIntA("17") == 17, "string-to-int");
    WCHAR escaped[64];
    DWORD size = 64;
    CHECK(UrlEscapeW(L"http://x/a b?q=1 2", escaped, &size, 0) == S_OK &&
              qintest_same_wide(escaped, L"http://x/a%20b?q=1 2"),
          "url-escape");
    char unescaped[64];
    size = sizeof unescaped;
    CHECK(UrlUnescapeA("a%20b%41", unescaped, &size, 0) == S_OK && qintest_same(unescaped, "a bA"), "url-unescape");
    char combined[8] = "x";
    size = sizeof combined;
    CHECK(UrlCombineA("http://a/", "b", combined, &size, 0) == E_NOTIMPL && combined[0] == 0, "url-combine");
}

static int KeyExists(const char *path)
{
    HKEY key;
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
    DeleteKeyA deleteKeyA = (DeleteKeyA)(void *)GetProcAddress(LoadLibraryA("shell32.dll"), "SHDeleteKeyA");
    static const char *const keys[] = {"Software\\QinShell\\Doomed\\a\\b", "Software\\QinShell\\Doomed\\c",
                                       "Software\\QinShell\\Kept"};
    for (int i = 0; i < 3; ++i) {
        HKEY key;
        DWORD value = 7;
        RegCreateKeyExA(HKEY_CURRENT_USER, keys[i], 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL);
        RegSetValueExA(key, "v", 0, REG_DWORD, (const BYTE *)&value, sizeof value);
        RegCloseKey(key);
    }
    CHECK(deleteKeyA && deleteKeyA(HKEY_CURRENT_USER, "software\\qinshell\\doomed") == ERROR_SUCCESS &&
              !KeyExists("Software\\QinShell\\Doomed") && KeyExists("Software\\QinShell\\Kept"),
          "delete-key-tree");
    CHECK(SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QinShell\\Doomed") == ERROR_FILE_NOT_FOUND,
          "delete-key-missing");
    CHECK(SHDeleteKeyW(HKEY_CURRENT_USER, L"") != ERROR_SUCCESS && KeyExists("Software\\QinShell\\Kept"),
          "delete-key-without-name");
    CHECK(SHDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QinShell") == ERROR_SUCCESS && !KeyExists("Software\\QinShell") &&
              KeyExists("Software"),
          "delete-key-wide");
}

typedef PVOID(WINAPI *CompareExchange)(PVOID *, PVOID, PVOID);
static CompareExchange sCompareExchange;
static PVOID sLock;
static volatile LONG sCounter;

static DWORD WINAPI Worker(LPVOID unused)
{
    (void)unused;
    for (int i = 0; i < 100000; ++i) {
        while (sCompareExchange(&sLock, (PVOID)1, NULL) != NULL)
            ;
        LONG value = sCounter;
        sCounter = value + 1;
        sCompareExchange(&sLock, NULL, (PVOID)1);
    }
    return 0;
}

static void InterlockedLock(void)
{
    sCompareExchange = (CompareExchange)(void *)GetProcAddress(LoadLibraryA("shlwapi.dll"), (LPCSTR)342);
    CHECK(sCompareExchange != NULL, "interlocked-export");
    if (!sCompareExchange)
        return;
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = CreateThread(NULL, 0, Worker, NULL, 0, NULL);
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    CHECK_EQ(sCounter, 400000, "interlocked-lock-counter");
}

static void Folders(void)
{
    static const int csidls[] = {CSIDL_PERSONAL, CSIDL_MYDOCUMENTS, CSIDL_APPDATA | CSIDL_FLAG_CREATE,
                                 CSIDL_LOCAL_APPDATA, CSIDL_COMMON_APPDATA, CSIDL_SYSTEM};
    for (unsigned i = 0; i < sizeof csidls / sizeof csidls[0]; ++i) {
        char path[MAX_PATH], name[32];
        Name(name, "folder-path-", i);
        HRESULT result = SHGetFolderPathA(NULL, csidls[i], NULL, SHGFP_TYPE_CURRENT, path);
        qintest_check(result == S_OK && PathIsDirectoryA(path), name, "missing folder", (DWORD)result);
    }
    char current[MAX_PATH], byDefault[MAX_PATH], unknown[MAX_PATH] = "x";
    CHECK(SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_CURRENT, current) == S_OK &&
              SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, SHGFP_TYPE_DEFAULT, byDefault) == S_OK &&
              qintest_same(current, byDefault),
          "folder-path-default");
    CHECK(SHGetFolderPathA(NULL, 0x7E, NULL, 0, unknown) == E_INVALIDARG && unknown[0] == 0, "folder-path-unknown");
    LPITEMIDLIST list = NULL;
    char back[MAX_PATH], documents[MAX_PATH];
    SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, 0, documents);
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
        qintest_check(arguments && count == cases[i].count &&
                          (!cases[i].last || qintest_same_wide(arguments[count - 1], cases[i].last)) &&
                          arguments[count] == NULL,
                      name, "argument count", (DWORD)count);
        LocalFree(arguments);
    }
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(L"a \"\" b", &count);
    CHECK(arguments && arguments[1][0] == 0, "command-line-empty-argument");
    LocalFree(arguments);
}

static int Exists(const char *path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

static void FileOperations(void)
{
    char base[MAX_PATH], path[MAX_PATH];
    WCHAR wide[MAX_PATH];
    SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, 0, base);
    lstrcatA(base, "\\ops");
    CreateDirectoryA(base, NULL);
    const char *files[] = {"\\a.txt", "\\b.txt", "\\sub", "\\sub\\c.txt"};
    for (int i = 0; i < 4; ++i) {
        lstrcpyA(path, base);
        lstrcatA(path, files[i]);
        if (i == 2)
            CreateDirectoryA(path, NULL);
        else
            qintest_write_file(path, "x", 1);
    }
    /* FO_COPY of the folder, then FO_RENAME of the copy. */
    WCHAR from[MAX_PATH + 2] = {0}, to[MAX_PATH + 2] = {0};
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
    SHFILEOPSTRUCTW rename = {NULL, FO_RENAME, to, renamed, 0, FALSE, NULL, NULL};
    CHECK(SHFileOperationW(&rename) == 0 && GetFileAttributesW(renamed) != INVALID_FILE_ATTRIBUTES &&
              GetFileAttributesW(to) == INVALID_FILE_ATTRIBUTES,
          "file-operation-rename");
    /* FO_DELETE of "*" with FOF_FILESONLY: the files go, the subfolder stays. */
    WCHAR pattern[MAX_PATH + 2] = {0};
    Widen(pattern, base);
    lstrcatW(pattern, L"\\*");
    SHFILEOPSTRUCTW erase = {NULL, FO_DELETE, pattern, NULL, FOF_FILESONLY | FOF_NOCONFIRMATION, FALSE, NULL, NULL};
    lstrcpyA(path, base);
    lstrcatA(path, "\\sub");
    char fileA[MAX_PATH];
    lstrcpyA(fileA, base);
    lstrcatA(fileA, "\\a.txt");
    CHECK(SHFileOperationW(&erase) == 0 && Exists(path) && !Exists(fileA), "file-operation-delete-files-only");
    /* Three levels of which only the first exists. */
    Widen(wide, base);
    lstrcatW(wide, L"\\one\\two\\three");
    CHECK(SHCreateDirectoryExW(NULL, wide, NULL) == ERROR_SUCCESS && GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES,
          "create-directory-three-deep");
    CHECK(SHCreateDirectoryExW(NULL, wide, NULL) == ERROR_ALREADY_EXISTS, "create-directory-again");
}

static void Opening(void)
{
    CHECK((INT_PTR)ShellExecuteA(NULL, "open", "http://www.grylhold-game.example/", NULL, NULL, SW_SHOW) > 32,
          "open-table-link");
    CHECK((INT_PTR)ShellExecuteA(NULL, NULL, "manual.pdf", NULL, NULL, SW_SHOW) > 32, "open-manual");
    CHECK((INT_PTR)ShellExecuteA(NULL, "open", "http://x;touch x", NULL, NULL, SW_SHOW) > 32, "open-odd-link");
    CHECK(ShellExecuteA(NULL, "open", "https://secure.example/", NULL, NULL, SW_SHOW) == 0, "https-only-logged");
    CHECK(ShellExecuteA(NULL, "open", "notepad.exe", "x.txt", NULL, SW_SHOW) == 0, "programs-not-run");
}

void entry(void)
{
    if (GetFileAttributesA("Data\\deep.txt") != INVALID_FILE_ATTRIBUTES) {
        /* The data folder's path is too long for MAX_PATH. */
        char guarded[MAX_PATH + 16];
        for (int i = 0; i < MAX_PATH + 16; ++i)
            guarded[i] = 'G';
        int untouched = 1;
        CHECK(FAILED(SHGetFolderPathA(NULL, CSIDL_APPDATA, NULL, 0, guarded)), "deep-folder-path-fails");
        CHECK(!SHGetSpecialFolderPathA(NULL, guarded, CSIDL_PERSONAL, FALSE), "deep-special-folder-fails");
        for (int i = MAX_PATH; i < MAX_PATH + 16; ++i)
            untouched &= guarded[i] == 'G';
        CHECK(untouched, "deep-guard-bytes");
        qintest_finish();
    }
    Folders();
    CommandLines();
    FileOperations();
    Opening();
    Canonicalize();
    Combine();
    Relative();
    Pieces();
    TooLong();
    Strings();
    DeleteKeys();
    InterlockedLock();
    qintest_finish();
}
