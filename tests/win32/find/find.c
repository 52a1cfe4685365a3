/* FindFirstFile and FindNextFile over merged folders: Data\Merge holds
   archived a.txt and B.txt, a redirected A.TXT (10 bytes) and loose c.dat
   beside host bookkeeping names; archived d.txt is deleted first. Data\Masks
   holds the names of the mask and alternate-name cases. Then names outside
   the code page, a name of the user's own in SavedGames, and bad input. */
#include "qintest.h"

/* List's shared output buffer. It is also handed to qintest_check as the detail shown when a
   listing differs. */
static char sLastListing[1024];

static void Append(char *out, DWORD size, const char *text)
{
    /* out must already be terminated within size. Copying stops one byte short of size, so the
       result stays terminated, and longer text is cut off without notice. */
    DWORD used = 0;
    while (out[used])
        ++used;
    while (*text && used + 1 < size)
        out[used++] = *text++;
    out[used] = 0;
}

static void AppendNumber(char *out, DWORD size, DWORD value)
{
    char digits[12];
    int n = 0;
    /* Digits come out least significant first: 128 yields '8', '2', '1', which the loop below
       reverses to "128". The do-while makes 0 print as "0". */
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    /* Twelve characters hold the ten digits of any DWORD plus the terminator. */
    char text[12];
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = 0;
    Append(out, size, text);
}

/* "name:size:attributes|" for every entry the pattern lists. */
static BOOL List(const char *pattern, int details, char *out, DWORD size)
{
    WIN32_FIND_DATAA data;
    /* Cleared first, so a search that finds nothing leaves an empty listing. */
    out[0] = 0;
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE)
        return FALSE;
    do {
        Append(out, size, data.cFileName);
        /* With details off each entry is just "name|". With details on it reads like
           "a.txt:10:128|", where 16 is FILE_ATTRIBUTE_DIRECTORY and 128 is FILE_ATTRIBUTE_NORMAL. */
        if (details) {
            Append(out, size, ":");
            AppendNumber(out, size, data.nFileSizeLow);
            Append(out, size, ":");
            AppendNumber(out, size, data.dwFileAttributes);
        }
        Append(out, size, "|");
    } while (FindNextFileA(search, &data));
    /* Checks that the walk stopped because the entries ran out, not on some other error. */
    CHECK_EQ(GetLastError(), ERROR_NO_MORE_FILES, "list-ends-with-no-more-files");
    FindClose(search);
    return TRUE;
}

static void Table(void)
{
    /* Each expected string is compared whole, so names, spelling and order all count. In Merge,
       a.txt shows 10 bytes, the redirected A.TXT's size under the archive's spelling. d.txt is
       absent because entry deletes it first, and host bookkeeping names never appear. Folders and
       masks match without regard to case. "?" stands for exactly one character, "[" is literal,
       and "*." lists the same as "*". */
    static const struct {
        const char *pattern;
        int details;
        const char *expected;
    } cases[] = {
        {"Data\\Merge\\*", 1, ".:0:16|..:0:16|a.txt:10:128|B.txt:7:128|c.dat:4:128|"},
        {"data\\MERGE\\*.*", 0, ".|..|a.txt|B.txt|c.dat|"},
        {"Data\\Merge\\*.TXT", 0, "a.txt|B.txt|"},
        {"Data\\Merge\\?.dat", 0, "c.dat|"},
        {"Data\\Merge\\b*", 0, "B.txt|"},
        /* A folder only the archive has lists in the archive's order. */
        {"Data\\Masks\\*", 0,
         ".|..|Mixed.TXT|ab.txt|ab[1].txt|abbc|abc|ac|archive.backup|longfilename|readme|x.y.dat|"},
        {"Data\\Masks\\*.", 0,
         ".|..|Mixed.TXT|ab.txt|ab[1].txt|abbc|abc|ac|archive.backup|longfilename|readme|x.y.dat|"},
        {"Data\\Masks\\a?c", 0, "abc|"},
        {"Data\\Masks\\*.dat", 0, "x.y.dat|"},
        {"Data\\Masks\\ab[*", 0, "ab[1].txt|"},
        {"Data\\Masks\\*.txt", 0, "Mixed.TXT|ab.txt|ab[1].txt|"},
        {"Data\\Masks\\*c", 0, "abbc|abc|ac|"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        /* The check is named "table-" plus the pattern, cut to 64 bytes by Append. The case index
           is reported alongside. */
        char name[64] = "table-";
        Append(name, sizeof name, cases[i].pattern);
        BOOL listed = List(cases[i].pattern, cases[i].details, sLastListing, sizeof sLastListing);
        qintest_check(listed && qintest_same(sLastListing, cases[i].expected), name, sLastListing, i);
    }
}

static void Failures(void)
{
    WIN32_FIND_DATAA data;
    /* A missing folder gives ERROR_PATH_NOT_FOUND. A missing name in an existing folder, the
       deleted d.txt and a pattern ending in a backslash all give ERROR_FILE_NOT_FOUND. */
    static const struct {
        const char *pattern;
        DWORD error;
    } cases[] = {
        {"Data\\Nowhere\\*", ERROR_PATH_NOT_FOUND},
        {"Data\\Masks\\zzz*", ERROR_FILE_NOT_FOUND},
        {"Data\\Masks\\nothing.txt", ERROR_FILE_NOT_FOUND},
        {"Data\\Merge\\d.txt", ERROR_FILE_NOT_FOUND},
        {"Data\\Masks\\", ERROR_FILE_NOT_FOUND},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char name[64] = "missing-";
        Append(name, sizeof name, cases[i].pattern);
        /* Cleared so that a stale error from an earlier call cannot satisfy the comparison. */
        SetLastError(0);
        HANDLE search = FindFirstFileA(cases[i].pattern, &data);
        qintest_check(search == INVALID_HANDLE_VALUE && GetLastError() == cases[i].error, name, "error",
                      GetLastError());
    }
}

static void OneName(void)
{
    /* An empty alternate means the name already fits 8.3, as readme does, while the others get
       short forms. Each of these fixture files holds as many bytes as its name has characters,
       which the size check relies on. */
    static const struct {
        const char *name;
        const char *alternate;
    } cases[] = {
        {"readme", ""},
        {"longfilename", "LONGFI~1"},
        {"ab.txt", "AB~1.TXT"},
        {"archive.backup", "ARCHIV~1.BAC"},
    };
    WIN32_FIND_DATAA data;
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char pattern[64] = "Data\\Masks\\", name[64] = "alternate-";
        Append(pattern, sizeof pattern, cases[i].name);
        Append(name, sizeof name, cases[i].name);
        HANDLE search = FindFirstFileA(pattern, &data);
        qintest_check(search != INVALID_HANDLE_VALUE && qintest_same(data.cFileName, cases[i].name) &&
                          qintest_same(data.cAlternateFileName, cases[i].alternate) &&
                          data.nFileSizeLow == (DWORD)lstrlenA(cases[i].name),
                      name, data.cAlternateFileName, i);
        /* An exact name matches a single entry, so the next call must report no more files. */
        CHECK(!FindNextFileA(search, &data) && GetLastError() == ERROR_NO_MORE_FILES, "one-name-then-no-more");
        CHECK(FindClose(search), "one-name-close");
    }
    /* FindExInfoBasic must leave cAlternateFileName empty, even for a name that has a short form
       under FindFirstFileA. */
    HANDLE search = FindFirstFileExA("Data\\Masks\\longfilename", FindExInfoBasic, &data, FindExSearchNameMatch,
                                     NULL, 0);
    CHECK(search != INVALID_HANDLE_VALUE && data.cAlternateFileName[0] == 0 &&
              qintest_same(data.cFileName, "longfilename"),
          "basic-has-no-alternate");
    FindClose(search);
    /* FindExSearchLimitToDirectories is only advisory, so files still come back. The first entry
       is "." and the loop counts only what follows, so a.txt, B.txt and c.dat give 3. */
    search = FindFirstFileExA("Data\\Merge\\*", FindExInfoStandard, &data, FindExSearchLimitToDirectories, NULL, 0);
    CHECK(search != INVALID_HANDLE_VALUE && qintest_same(data.cFileName, "."), "limit-to-directories-advisory");
    int files = 0;
    while (FindNextFileA(search, &data))
        files += !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CHECK_EQ(files, 3, "limit-to-directories-lists-all");
    FindClose(search);
    /* With FIND_FIRST_EX_CASE_SENSITIVE, "*.TXT" matches Mixed.TXT but not the lower-case .txt
       names, so exactly one entry comes back. */
    search = FindFirstFileExA("Data\\Masks\\*.TXT", FindExInfoStandard, &data, FindExSearchNameMatch, NULL,
                              FIND_FIRST_EX_CASE_SENSITIVE);
    CHECK(search != INVALID_HANDLE_VALUE && qintest_same(data.cFileName, "Mixed.TXT") &&
              !FindNextFileA(search, &data),
          "case-sensitive");
    FindClose(search);
}

static void WideNames(void)
{
    static const WCHAR folder[] = L"Data\\Uni";
    static const WCHAR file[] = L"Data\\Uni\\\x041f\x0440\x0438\x0432\x0435\x0442.txt";
    static const WCHAR name[] = L"\x041f\x0440\x0438\x0432\x0435\x0442.txt";
    CHECK(CreateDirectoryW(folder, NULL), "wide-folder");
    /* CREATE_NEW, with CreateDirectoryW before it, means this passes only once per fixture. A
       second run already fails at the folder. */
    HANDLE created = CreateFileW(file, GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
    DWORD done = 0;
    CHECK(created != INVALID_HANDLE_VALUE && WriteFile(created, "hi", 2, &done, NULL), "wide-created");
    CloseHandle(created);
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(L"Data\\Uni\\*.txt", &data);
    CHECK(search != INVALID_HANDLE_VALUE && qintest_same_wide(data.cFileName, name) && data.nFileSizeLow == 2,
          "wide-found");
    FindClose(search);
    /* The name FindFirstFileW returned is used as it stands, so reopening proves the found name
       leads back to the same file. "Data\Uni\" plus the ten-character name fits in 64 WCHARs. */
    WCHAR path[64] = L"Data\\Uni\\";
    lstrcatW(path, data.cFileName);
    HANDLE reopened = CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    char bytes[4];
    /* Four bytes are asked for but the file holds two, so done must be exactly 2. */
    CHECK(reopened != INVALID_HANDLE_VALUE && ReadFile(reopened, bytes, 4, &done, NULL) && done == 2 &&
              bytes[0] == 'h',
          "wide-reopened-by-found-name");
    CloseHandle(reopened);
}

static void UserNames(void)
{
    char folder[MAX_PATH], pattern[MAX_PATH];
    /* GetTempPathA returns the length without the terminator, and the path ends in a backslash. */
    DWORD length = GetTempPathA(sizeof folder, folder);
    /* The data folder is the temporary folder's parent. */
    for (length -= 2; length > 0 && folder[length] != '\\'; --length)
        ;
    /* For "X:\Game\Temp\" (length 13) the scan starts at index 11 and stops at the backslash at
       index 7. Cutting after it leaves "X:\Game\". */
    folder[length + 1] = 0;
    Append(folder, sizeof folder, "SavedGames\\Notes");
    lstrcpyA(pattern, folder);
    Append(pattern, sizeof pattern, "\\*");
    /* The user's own bookkeeping-style name is listed, unlike the host's names in Data\Merge. */
    CHECK(List(pattern, 0, sLastListing, sizeof sLastListing) && qintest_same(sLastListing, ".|..|._notes|"),
          "user-bookkeeping-name-listed");
    /* The folder must count as not empty, so the user's file is real content to the file layer. */
    CHECK(!RemoveDirectoryA(folder) && GetLastError() == ERROR_DIR_NOT_EMPTY, "user-bookkeeping-name-counts");
}

static void BadInput(void)
{
    WIN32_FIND_DATAA data;
    WIN32_FIND_DATAW wide;
    /* A valid search is opened and closed so that its handle can serve as a stale one below. */
    HANDLE search = FindFirstFileA("Data\\Merge\\*", &data);
    CHECK(FindClose(search), "close");
    CHECK(!FindNextFileA(search, &data) && GetLastError() == ERROR_INVALID_HANDLE, "next-after-close");
    CHECK(!FindClose(search) && GetLastError() == ERROR_INVALID_HANDLE, "close-twice");
    /* Numbers that were never search handles, and INVALID_HANDLE_VALUE itself, must be rejected
       with ERROR_INVALID_HANDLE. */
    CHECK(!FindNextFileA((HANDLE)0x7654321, &data) && GetLastError() == ERROR_INVALID_HANDLE, "next-made-up");
    CHECK(!FindClose((HANDLE)0x7654321) && GetLastError() == ERROR_INVALID_HANDLE, "close-made-up");
    CHECK(!FindClose(INVALID_HANDLE_VALUE) && GetLastError() == ERROR_INVALID_HANDLE, "close-invalid-value");
    /* A real file handle is still not a search handle. */
    HANDLE file = CreateFileA("Data\\Merge\\B.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(!FindNextFileA(file, &data) && GetLastError() == ERROR_INVALID_HANDLE, "next-on-a-file-handle");
    CloseHandle(file);

    /* Static, so index 2000 stays zero and ends both strings. Every tenth character is a
       backslash, which makes 200 components of nine 'x's each, 2000 characters in all and far
       beyond MAX_PATH. */
    static char longPattern[2001];
    static WCHAR longWide[2001];
    for (int i = 0; i < 2000; ++i) {
        longPattern[i] = (i % 10 == 9) ? '\\' : 'x';
        longWide[i] = (WCHAR)longPattern[i];
    }
    CHECK(FindFirstFileA(longPattern, &data) == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILENAME_EXCED_RANGE,
          "long-pattern");
    CHECK(FindFirstFileW(longWide, &wide) == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILENAME_EXCED_RANGE,
          "long-pattern-wide");

    /* A path leading above the current folder is refused with ERROR_ACCESS_DENIED rather than
       reported as missing. */
    CHECK(!DeleteFileA("..\\readme.txt") && GetLastError() == ERROR_ACCESS_DENIED, "delete-outside-refused");

    /* A link in the redirection leads nowhere. */
    CHECK(List("Data\\*", 0, sLastListing, sizeof sLastListing), "data-listed");
    /* The listing starts with "." and every later name is preceded by '|', so scanning for
       "|Home|" finds a Home entry wherever it appears. */
    int linkListed = 0;
    for (const char *p = sLastListing; *p; ++p)
        if (p[0] == '|' && p[1] == 'H' && p[2] == 'o' && p[3] == 'm' && p[4] == 'e' && p[5] == '|')
            linkListed = 1;
    CHECK(!linkListed, "link-not-listed");
    /* Home must stay invisible whether it is listed into, read through or created through. */
    CHECK(FindFirstFileA("Data\\Home\\*", &data) == INVALID_HANDLE_VALUE, "link-not-listed-into");
    CHECK(GetFileAttributesA("Data\\Home\\secret.txt") == INVALID_FILE_ATTRIBUTES, "link-not-followed");
    CHECK(CreateFileA("Data\\Home\\new.txt", GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL) == INVALID_HANDLE_VALUE,
          "link-not-written-through");
}

void entry(void)
{
    /* Runs first, because Table expects d.txt gone from Data\Merge and Failures expects it not
       found. */
    CHECK(DeleteFileA("Data\\Merge\\d.txt"), "delete-archived-d");
    Table();
    Failures();
    OneName();
    WideNames();
    UserNames();
    BadInput();
    qintest_finish();
}
