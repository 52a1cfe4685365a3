/* shlwapi's helpers: tables of path cases (A and W forms give the same
   answers), string helpers, over-long inputs that must fail without
   writing past a MAX_PATH buffer, and a lock built on
   SHInterlockedCompareExchange shared by four threads. */
#include "qintest.h"
#include <shlwapi.h>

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

void entry(void)
{
    Canonicalize();
    Combine();
    Pieces();
    TooLong();
    Strings();
    InterlockedLock();
    qintest_finish();
}
