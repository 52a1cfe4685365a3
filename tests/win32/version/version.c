/* Version information as a game reads it: of its own image and of a DLL
   beside it (from the files, never by loading them), the fixed answers for
   the system libraries the runtime stands in for, and damaged and
   truncated blocks, each against an inaccessible page. Packed with
   verdll.dll beside it. */
#include "guardpages.h"
#include "qincalls.h"

static char gExePath[MAX_PATH];
static char gDllPath[MAX_PATH];

static void *Allocate(DWORD size)
{
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

/* The program's folder with `name` in place of its own file name. */
static void BesideProgram(const char *name, char *path)
{
    lstrcpyA(path, gExePath);
    char *slash = path;
    for (char *c = path; *c; ++c)
        if (*c == '\\')
            slash = c + 1;
    lstrcpyA(slash, name);
}

struct Expected {
    const char *label;
    const char *path;
    DWORD fileVersionMS, fileVersionLS;
    const char *company;
    const WCHAR *companyWide;
    const char *fileVersion;
};

static void CheckImage(const struct Expected *e)
{
    char name[96];
    DWORD handle = 0xFFFF;
    SetLastError(0xBEEF);
    DWORD size = GetFileVersionInfoSizeA(e->path, &handle);
    lstrcpyA(name, e->label);
    lstrcatA(name, "-size");
    CHECK(size > 4 && handle == 0 && GetLastError() == 0, name);
    BYTE *block = Allocate(size);
    lstrcpyA(name, e->label);
    lstrcatA(name, "-info");
    CHECK(block && GetFileVersionInfoA(e->path, 0, size, block), name);
    if (!block)
        return;

    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    lstrcpyA(name, e->label);
    lstrcatA(name, "-root-wide");
    CHECK(VerQueryValueW(block, L"\\", (void **)&fixed, &length) && length == sizeof *fixed && fixed &&
              fixed->dwSignature == 0xFEEF04BD && fixed->dwFileVersionMS == e->fileVersionMS &&
              fixed->dwFileVersionLS == e->fileVersionLS,
          name);
    VS_FIXEDFILEINFO *fixedA = NULL;
    lstrcpyA(name, e->label);
    lstrcatA(name, "-root-narrow");
    CHECK(VerQueryValueA(block, "\\", (void **)&fixedA, &length) && length == sizeof *fixedA && fixedA == fixed,
          name);

    DWORD *translation = NULL;
    lstrcpyA(name, e->label);
    lstrcatA(name, "-translation");
    CHECK(VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void **)&translation, &length) && length == 4 &&
              translation && *translation == 0x04B00409,
          name);

    WCHAR *companyWide = NULL;
    lstrcpyA(name, e->label);
    lstrcatA(name, "-string-wide");
    CHECK(VerQueryValueW(block, L"\\StringFileInfo\\040904B0\\CompanyName", (void **)&companyWide, &length) &&
              companyWide && qintest_same_wide(companyWide, e->companyWide) &&
              length == (UINT)lstrlenW(e->companyWide) + 1,
          name);
    char *company = NULL;
    lstrcpyA(name, e->label);
    lstrcatA(name, "-string-narrow");
    CHECK(VerQueryValueA(block, "\\StringFileInfo\\040904B0\\CompanyName", (void **)&company, &length) && company &&
              qintest_same(company, e->company) && length == (UINT)lstrlenA(e->company) + 1,
          name);
    char *fileVersion = NULL;
    lstrcpyA(name, e->label);
    lstrcatA(name, "-string-any-case");
    CHECK(VerQueryValueA(block, "\\stringfileinfo\\\\040904b0\\FILEVERSION", (void **)&fileVersion, &length) &&
              fileVersion && qintest_same(fileVersion, e->fileVersion),
          name);
    /* The narrow copies went into the buffer's second half. */
    lstrcpyA(name, e->label);
    lstrcatA(name, "-wide-untouched");
    CHECK(VerQueryValueW(block, L"\\StringFileInfo\\040904B0\\CompanyName", (void **)&companyWide, &length) &&
              qintest_same_wide(companyWide, e->companyWide) && (BYTE *)company >= block + *(WORD *)block &&
              (BYTE *)company < block + size,
          name);

    void *missing = (void *)1;
    length = 99;
    SetLastError(0);
    lstrcpyA(name, e->label);
    lstrcatA(name, "-missing-value");
    CHECK(!VerQueryValueW(block, L"\\StringFileInfo\\040904B0\\Missing", &missing, &length) && length == 0 &&
              GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND,
          name);
}

static void OwnImageAndDll(void)
{
    static const struct Expected program = {"program", gExePath, 0x00010002, 0x00030004, "Grylhold Test Makers",
                                             L"Grylhold Test Makers", "1.2.3.4"};
    static const struct Expected dll = {"dll", gDllPath, 0x00070008, 0x0009000A, "Library Makers",
                                        L"Library Makers", "7.8.9.10"};
    CheckImage(&program);
    CheckImage(&dll);

    /* Its version was read from the file: the DLL was never loaded, so its
       DllMain left no marker and its missing import ended nothing. */
    CHECK_EQ(GetModuleHandleA("verdll.dll"), NULL, "dll-not-loaded");
    HANDLE marker = CreateFileA("verdll-main-ran.txt", GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(marker == INVALID_HANDLE_VALUE, "dll-main-never-ran");
    if (marker != INVALID_HANDLE_VALUE)
        CloseHandle(marker);

    /* The wide forms read the same file. */
    WCHAR widePath[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, gDllPath, -1, widePath, MAX_PATH);
    DWORD size = GetFileVersionInfoSizeW(widePath, NULL);
    BYTE *block = Allocate(size);
    VS_FIXEDFILEINFO *fixed = NULL;
    UINT length = 0;
    CHECK(size == GetFileVersionInfoSizeA(gDllPath, NULL) && block && GetFileVersionInfoW(widePath, 0, size, block) &&
              VerQueryValueW(block, L"\\", (void **)&fixed, &length) && fixed->dwFileVersionMS == 0x00070008,
          "dll-wide-forms");
}

/* A buffer without room for the narrow texts still answers the binary
   values; its texts are refused rather than written past its end. */
static void ShortBuffer(void)
{
    DWORD size = GetFileVersionInfoSizeA(gExePath, NULL);
    DWORD resource = (size - 4) / 2;
    BYTE *block = Allocate(size);
    CHECK(block && GetFileVersionInfoA(gExePath, 0, resource, block), "short-buffer-info");
    VS_FIXEDFILEINFO *fixed = NULL;
    char *company = NULL;
    UINT length = 0;
    CHECK(VerQueryValueA(block, "\\", (void **)&fixed, &length) && fixed->dwFileVersionMS == 0x00010002,
          "short-buffer-root");
    SetLastError(0);
    CHECK(!VerQueryValueA(block, "\\StringFileInfo\\040904B0\\CompanyName", (void **)&company, &length) &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER,
          "short-buffer-text-refused");
    CHECK(VerQueryValueW(block, L"\\StringFileInfo\\040904B0\\CompanyName", (void **)&company, &length),
          "short-buffer-wide-text");
}

static void NoVersion(void)
{
    /* A file that is not an image, written here. */
    HANDLE text = CreateFileA("plain.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(text, "MZ but not an image at all, only words.", 39, &written, NULL);
    CloseHandle(text);

    static const struct {
        const char *name;
        const char *path;
        DWORD error;
    } cases[] = {
        {"no-version-text-file", "plain.txt", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no-version-missing-file", "nothing-here.dll", ERROR_RESOURCE_DATA_NOT_FOUND},
        {"no-version-empty-path", "", ERROR_BAD_PATHNAME},
        {"no-version-null-path", NULL, ERROR_INVALID_PARAMETER},
    };
    BYTE block[64];
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SetLastError(0);
        DWORD size = GetFileVersionInfoSizeA(cases[i].path, NULL);
        DWORD sizeError = GetLastError();
        SetLastError(0);
        BOOL info = GetFileVersionInfoA(cases[i].path, 0, sizeof block, block);
        CHECK(size == 0 && sizeError == cases[i].error && !info && GetLastError() == cases[i].error, cases[i].name);
    }
    SetLastError(0);
    CHECK(!GetFileVersionInfoA(gExePath, 0, 100, NULL) && GetLastError() == ERROR_INVALID_DATA,
          "no-version-null-buffer");
}

/* The system libraries the runtime stands in for answer fixed values. */
static void SystemLibraries(void)
{
    static const struct {
        const char *name;
        const char *path;
        DWORD fileVersionMS;
        const char *text;
        const WCHAR *wideText;
    } cases[] = {
        {"system-d3d9", "C:\\Windows\\System32\\D3D9.DLL", 0x00050003, "5.3.2600.5512", L"5.3.2600.5512"},
        {"system-ddraw", "c:\\windows\\system32\\ddraw.dll", 0x00050003, "5.3.2600.5512", L"5.3.2600.5512"},
        {"system-splitter", "C:\\Windows\\System32\\mpg2splt.ax", 0x00060005, "6.5.2600.5512", L"6.5.2600.5512"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        BYTE block[16];
        VS_FIXEDFILEINFO *fixed = NULL;
        WCHAR *wide = NULL;
        char *text = NULL;
        DWORD *translation = NULL;
        void *other = NULL;
        UINT fixedLength = 0, wideLength = 0, textLength = 0, translationLength = 0, otherLength = 99;
        DWORD size = GetFileVersionInfoSizeA(cases[i].path, NULL);
        BOOL ok = size == 8 && GetFileVersionInfoA(cases[i].path, 0, size, block) &&
                  VerQueryValueW(block, L"\\", (void **)&fixed, &fixedLength) &&
                  VerQueryValueW(block, L"\\StringFileInfo\\040904B0\\FileVersion", (void **)&wide, &wideLength) &&
                  VerQueryValueA(block, "\\StringFileInfo\\040904b0\\ProductVersion", (void **)&text, &textLength) &&
                  VerQueryValueW(block, L"\\VarFileInfo\\Translation", (void **)&translation, &translationLength);
        SetLastError(0);
        BOOL otherOk = VerQueryValueW(block, L"\\StringFileInfo\\040904B0\\CompanyName", &other, &otherLength);
        CHECK(ok && fixedLength == 52 && fixed->dwSignature == 0xFEEF04BD &&
                  fixed->dwFileVersionMS == cases[i].fileVersionMS && fixed->dwFileVersionLS == 0x0A281588 &&
                  qintest_same_wide(wide, cases[i].wideText) && qintest_same(text, cases[i].text) &&
                  translationLength == 4 && *translation == 0x04B00409 && !otherOk && otherLength == 0 &&
                  GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND,
              cases[i].name);
    }
    BYTE small[4];
    SetLastError(0);
    CHECK(!GetFileVersionInfoA("C:\\Windows\\System32\\d3d9.dll", 0, sizeof small, small) &&
              GetLastError() == ERROR_INSUFFICIENT_BUFFER,
          "system-small-buffer");
}

/* Writes a node's header and zero-terminated key at `at` (keys of ASCII
   letters); returns where its value starts. */
static DWORD Node(BYTE *block, DWORD at, WORD length, WORD valueLength, WORD type, const char *key)
{
    WORD *words = (WORD *)(block + at);
    words[0] = length;
    words[1] = valueLength;
    words[2] = type;
    DWORD units = 3;
    for (const char *c = key; *c; ++c)
        words[units++] = (WORD)*c;
    words[units++] = 0;
    return (at + 2 * units + 3) & ~3u;
}

/* Damaged blocks are refused promptly: a node walk that trusted their
   lengths would loop forever or read past them. */
static void DamagedBlocks(void)
{
    static BYTE truncated[4096];
    DWORD size = GetFileVersionInfoSizeA(gExePath, NULL);
    if (size > sizeof truncated)
        size = sizeof truncated;
    GetFileVersionInfoA(gExePath, 0, size, truncated);
    /* The root claims less than its last child (VarFileInfo) needs. */
    *(WORD *)truncated -= 8;

    static BYTE zeroLength[64], longChild[64], openKey[64], longValue[64], shortRoot[64];
    DWORD child = Node(zeroLength, 0, 56, 0, 0, "VS_VERSION_INFO");
    Node(zeroLength, child, 0, 0, 1, "S");
    child = Node(longChild, 0, 60, 0, 0, "VS_VERSION_INFO");
    Node(longChild, child, 200, 0, 1, "S");
    Node(openKey, 0, 12, 0, 0, "VS_VERSION_INFO");
    Node(longValue, 0, 48, 100, 0, "VS_VERSION_INFO");
    Node(shortRoot, 0, 0, 0, 0, "VS_VERSION_INFO");

    static const struct {
        const char *name;
        BYTE *block;
        const WCHAR *path;
    } cases[] = {
        {"damaged-child-length-zero", zeroLength, L"\\S\\x"},
        {"damaged-child-longer-than-parent", longChild, L"\\S"},
        {"damaged-truncated-block", truncated, L"\\VarFileInfo\\Translation"},
        {"damaged-key-without-end", openKey, L"\\"},
        {"damaged-value-past-node", longValue, L"\\"},
        {"damaged-root-length-zero", shortRoot, L"\\StringFileInfo"},
    };
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        void *value = NULL;
        UINT length = 99;
        SetLastError(0);
        BOOL ok = VerQueryValueW(cases[i].block, cases[i].path, &value, &length);
        CHECK(!ok && length == 0 && GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND, cases[i].name);
    }
    /* The intact part of the truncated block still answers. */
    void *value = NULL;
    UINT length = 0;
    CHECK(VerQueryValueW(truncated, L"\\StringFileInfo\\040904B0\\CompanyName", &value, &length),
          "damaged-truncated-block-front-intact");
    CHECK(!VerQueryValueA(zeroLength, "\\S\\x", &value, &length) &&
              GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND,
          "damaged-narrow-form");
}

/* --- Blocks within the buffers the game passes -------------------------------------------- */

static const struct {
    const WCHAR *wide;
    const char *narrow;
    DWORD unitBytes; /* of the wide answer's length */
} kQueried[] = {
    {L"\\", "\\", 1},
    {L"\\StringFileInfo\\040904B0\\CompanyName", "\\StringFileInfo\\040904B0\\CompanyName", 2},
    {L"\\StringFileInfo\\040904B0\\FileVersion", "\\StringFileInfo\\040904B0\\FileVersion", 2},
    {L"\\VarFileInfo\\Translation", "\\VarFileInfo\\Translation", 1},
};

/* Every path of kQueried in both forms over a block in a buffer of `size`
   bytes: how many answered, or -1 when an answer lies outside the buffer. */
static int QueryAll(BYTE *block, DWORD size)
{
    int answered = 0;
    for (unsigned i = 0; i < sizeof kQueried / sizeof kQueried[0]; ++i) {
        BYTE *value = NULL;
        UINT length = 0;
        if (VerQueryValueW(block, kQueried[i].wide, (void **)&value, &length)) {
            ++answered;
            if (value < block || value + length * kQueried[i].unitBytes > block + size)
                return -1;
        }
        if (VerQueryValueA(block, kQueried[i].narrow, (void **)&value, &length)) {
            ++answered;
            if (value < block || value + length > block + size)
                return -1;
        }
    }
    return answered;
}

/* Where the UTF-16 form of an ASCII key lies in `bytes`, or -1. */
static int FindKey(const BYTE *bytes, DWORD size, const char *key)
{
    DWORD length = lstrlenA(key);
    for (DWORD at = 0; at + 2 * length <= size; ++at) {
        DWORD i = 0;
        while (i < length && bytes[at + 2 * i] == (BYTE)key[i] && bytes[at + 2 * i + 1] == 0)
            ++i;
        if (i == length)
            return (int)at;
    }
    return -1;
}

/* Copies shorter than the block, each in a buffer of exactly its length:
   their root lengths say what was copied, and no answer (or read) goes
   past them. */
static void TruncatedCopies(void)
{
    DWORD size = GetFileVersionInfoSizeA(gExePath, NULL);
    DWORD resource = (size - 4) / 2;
    int refused = 0, unclamped = 0, outside = 0, broken = 0;
    for (DWORD length = 1; length <= resource; ++length) {
        BYTE *buffer = guarded(length, 0);
        if (!GetFileVersionInfoA(gExePath, 0, length, buffer))
            ++refused;
        else if (length >= 2 && *(WORD *)buffer > length)
            ++unclamped;
        else if (QueryAll(buffer, length) < 0)
            ++outside;
        broken += !guards_intact(buffer);
        release(buffer);
    }
    CHECK_EQ(refused, 0, "truncated-copies-made");
    CHECK_EQ(unclamped, 0, "truncated-copies-root-clamped");
    CHECK_EQ(outside, 0, "truncated-copies-answer-within");
    CHECK_EQ(broken, 0, "truncated-copies-guards");

    /* The whole block without room for narrow texts answers all but those;
       with room, everything. */
    BYTE *exact = guarded(resource, 0);
    BYTE *room = guarded(size, 0);
    CHECK(GetFileVersionInfoA(gExePath, 0, resource, exact) && QueryAll(exact, resource) == 6 &&
              guards_intact(exact),
          "exact-buffer-answers");
    CHECK(GetFileVersionInfoA(gExePath, 0, size, room) && QueryAll(room, size) == 8 && guards_intact(room),
          "room-buffer-answers");
    release(exact);
    release(room);
}

/* Blocks whose lengths point past the memory that holds them, each in a
   buffer of exactly its bytes: every query through a damaged node answers
   FALSE. */
static void DamagedAgainstGuards(void)
{
    DWORD size = GetFileVersionInfoSizeA(gExePath, NULL);
    BYTE *whole = Allocate(size);
    GetFileVersionInfoA(gExePath, 0, size, whole);
    WORD length = *(WORD *)whole;
    /* The first child's length: its key starts 6 bytes in. */
    int child = FindKey(whole, length, "StringFileInfo") - 6;
    CHECK(child > 0, "damaged-guards-child-found");
    if (child <= 0)
        return;
    struct {
        const char *name;
        BYTE *block;
        int answered; /* the root's own value, when the root is whole */
    } cases[4];
    cases[0].name = "guarded-root-past-memory";
    cases[0].block = guarded(length, 0);
    memcpy(cases[0].block, whole, length);
    *(WORD *)cases[0].block = 0xFFFF;
    cases[0].answered = 0;
    cases[1].name = "guarded-child-12k-past";
    cases[1].block = guarded(length, 0);
    memcpy(cases[1].block, whole, length);
    cases[1].block[child + 1] += 0x30;
    cases[1].answered = 2;
    /* Three bytes: the root's length 1, the child's 12 KB longer. */
    cases[2].name = "guarded-three-byte-change";
    cases[2].block = guarded(length, 0);
    memcpy(cases[2].block, whole, length);
    *(WORD *)cases[2].block = 1;
    cases[2].block[child + 1] += 0x30;
    cases[2].answered = 0;
    /* A root of six bytes: no room for its key, nor for a marker's eight. */
    cases[3].name = "guarded-six-byte-block";
    cases[3].block = guarded(6, 0);
    memcpy(cases[3].block, "\x06\x00\x00\x00\x00\x00", 6);
    cases[3].answered = 0;
    for (unsigned i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SetLastError(0);
        int answered = QueryAll(cases[i].block, length);
        qintest_check(answered == cases[i].answered && GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND &&
                          guards_intact(cases[i].block),
                      cases[i].name, "queries answered", answered);
        release(cases[i].block);
    }
}

/* The same three-byte change in a copy of the program's own file: the
   resource GetFileVersionInfo copies claims a root of one byte, so no
   signature goes over it and every query answers FALSE. */
static void DamagedFile(void)
{
    HANDLE file = CreateFileA(gExePath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD size = GetFileSize(file, NULL), read = 0;
    BYTE *image = Allocate(size);
    ReadFile(file, image, size, &read, NULL);
    CloseHandle(file);
    /* The program's code holds the key texts too: the child is looked for
       inside the block. */
    int root = FindKey(image, size, "VS_VERSION_INFO") - 6;
    int child = root > 0 ? FindKey(image + root, size - root, "StringFileInfo") - 6 : -1;
    CHECK(read == size && root > 0 && child > 0, "damaged-file-block-found");
    if (root <= 0 || child <= 0)
        return;
    child += root;
    *(WORD *)(image + root) = 1;
    image[child + 1] += 0x30;
    file = CreateFileA("damaged-version.dat", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    DWORD written = 0;
    WriteFile(file, image, size, &written, NULL);
    CloseHandle(file);
    CHECK_EQ(written, size, "damaged-file-written");

    DWORD infoSize = GetFileVersionInfoSizeA("damaged-version.dat", NULL);
    BYTE *buffer = guarded(infoSize, 0);
    BOOL copied = GetFileVersionInfoA("damaged-version.dat", 0, infoSize, buffer);
    qintest_check(infoSize > 8 && copied && *(WORD *)buffer == 1, "damaged-file-root-kept", "size, or root",
                  copied ? *(WORD *)buffer : infoSize);
    SetLastError(0);
    int answered = QueryAll(buffer, infoSize);
    qintest_check(answered == 0 && GetLastError() == ERROR_RESOURCE_TYPE_NOT_FOUND && guards_intact(buffer),
                  "damaged-file-answers-false", "queries answered", answered);
    release(buffer);
}

void entry(void)
{
    GetModuleFileNameA(NULL, gExePath, sizeof gExePath);
    BesideProgram("verdll.dll", gDllPath);
    OwnImageAndDll();
    ShortBuffer();
    NoVersion();
    SystemLibraries();
    DamagedBlocks();
    TruncatedCopies();
    DamagedAgainstGuards();
    DamagedFile();
    qintest_finish();
}
