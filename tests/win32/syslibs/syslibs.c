/* The small system libraries as games meet them: zlib1's buffers and
   gzip files (through the file layer), what zlib1 hands out lying below
   2 GB, the fake HID device set, the game
   client library without a client, symbol undecoration and minidumps that
   are not offered, the browser library that is absent, and the user's
   profile folder. Packed with data/ (made by syslibs_test.sh); writes what
   host_check.sh compares with python's zlib and gzip. */
#include "qintest.h"

#include <dbghelp.h>
#include <setupapi.h>
#include <userenv.h>

/* zlib1.dll, through an import library of the exports used here. */
typedef void *gzFile;
/* Each zlib1 export is declared __cdecl and dllimport, so calls go through the import table;
   unsigned and unsigned long are both 32 bits on 32-bit Windows, matching zlib's uInt and uLong
   there. */
__declspec(dllimport) unsigned long __cdecl adler32(unsigned long adler, const BYTE *buffer, unsigned length);
__declspec(dllimport) unsigned long __cdecl crc32(unsigned long crc, const BYTE *buffer, unsigned length);
__declspec(dllimport) int __cdecl compress(BYTE *dest, unsigned long *destLength, const BYTE *source,
                                           unsigned long sourceLength);
__declspec(dllimport) unsigned long __cdecl compressBound(unsigned long sourceLength);
__declspec(dllimport) int __cdecl uncompress(BYTE *dest, unsigned long *destLength, const BYTE *source,
                                             unsigned long sourceLength);
/* gzopen answers an opaque handle; the tests only compare it with NULL, test its address and pass
   it back to the other gz calls. */
__declspec(dllimport) gzFile __cdecl gzopen(const char *path, const char *mode);
__declspec(dllimport) int __cdecl gzwrite(gzFile file, const void *buffer, unsigned length);
__declspec(dllimport) int __cdecl gzprintf(gzFile file, const char *format, ...);
__declspec(dllimport) int __cdecl gzread(gzFile file, void *buffer, unsigned length);
__declspec(dllimport) char *__cdecl gzgets(gzFile file, char *buffer, int length);
__declspec(dllimport) int __cdecl gzclose(gzFile file);
__declspec(dllimport) const char *__cdecl zlibVersion(void);
__declspec(dllimport) const char *__cdecl zError(int error);
__declspec(dllimport) const DWORD *__cdecl get_crc_table(void);

/* zlib's z_stream, as 32-bit Windows lays it out. */
typedef struct {
    /* Field order and sizes must match zlib's own z_stream, since inflateInit_ is told sizeof
       stream and the library reads and writes these offsets directly. */
    const BYTE *next_in;
    unsigned avail_in;
    unsigned long total_in;
    BYTE *next_out;
    unsigned avail_out;
    unsigned long total_out;
    const char *msg;
    void *state;
    /* Left null by the clearing loop in ZlibBelow2GB, which makes zlib use its default allocator. */
    void *zalloc, *zfree, *opaque;
    int data_type;
    unsigned long adler, reserved;
} ZStream;
/* inflateInit_ is the export behind zlib's inflateInit macro; it takes the caller's version string
   and structure size so the library can check the layout it is handed. */
__declspec(dllimport) int __cdecl inflateInit_(ZStream *stream, const char *version, int streamSize);
__declspec(dllimport) int __cdecl inflate(ZStream *stream, int flush);
__declspec(dllimport) int __cdecl inflateEnd(ZStream *stream);

#define Z_OK 0
#define Z_DATA_ERROR (-3)

/* Four inputs, each with room for 2048 bytes; kInputSizes gives how many bytes of each are used:
   none, one ('z'), 2048 of repeated text, and 1500 patterned bytes. */
static BYTE gInput[4][2048];
static const DWORD kInputSizes[4] = {0, 1, 2048, 1500};


/* Opens, does a single ReadFile of at most size bytes, and answers the count read, or 0 when the
   file cannot be opened; nothing is terminated, so text callers add the NUL themselves. */
static DWORD ReadWhole(const char *path, void *data, DWORD size)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    DWORD read = 0;
    ReadFile(file, data, size, &read, NULL);
    CloseHandle(file);
    return read;
}

/* Appends value as eight lowercase hex digits, most significant nibble first, then a space; 0x1A2B
   becomes "00001a2b ". The caller's text needs room for nine more characters and the terminator. */
static void AppendHex(char *text, DWORD value)
{
    char digits[10];
    for (int i = 0; i < 8; ++i)
        digits[i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 0xF];
    digits[8] = ' ';
    digits[9] = 0;
    lstrcatA(text, digits);
}

/* compress, uncompress, crc32 and adler32 over a table of inputs: empty,
   one byte, text that repeats, and bytes of every value. Each input, its
   compressed form and its checksums are written out for python's zlib. */
static void ZlibBuffers(void)
{
    /* The phrase is 45 characters, so i % 45 repeats it; 2048 = 45 × 45 + 23, so the last copy
       stops after 23 characters. */
    const char *phrase = "the quick brown fox jumps over the lazy dog; ";
    gInput[1][0] = 'z';
    for (DWORD i = 0; i < kInputSizes[2]; ++i)
        gInput[2][i] = (BYTE)phrase[i % 45];
    /* Truncated to a byte: i = 300 gives 2100 + 1 = 2101, and 2101 mod 256 = 53. */
    for (DWORD i = 0; i < kInputSizes[3]; ++i)
        gInput[3][i] = (BYTE)(i * 7 + (i >> 8));

    /* Four lines of two nine-character hex fields plus a newline take 76 characters, well inside
       256. */
    static char results[256];
    results[0] = 0;
    int roundTrips = 1;
    for (int n = 0; n < 4; ++n) {
        static BYTE packed[4096], unpacked[4096];
        /* Both sizes are reset to full capacity on each pass, because compress and uncompress
           overwrite them with the lengths actually produced. */
        unsigned long packedSize = sizeof packed, unpackedSize = sizeof unpacked;
        DWORD size = kInputSizes[n];
        /* The chain short-circuits: nothing is compressed unless the bound fits in packed, and the
           round trip counts only when uncompress returns exactly size bytes equal to the input. */
        int ok = compressBound(size) <= sizeof packed && compress(packed, &packedSize, gInput[n], size) == Z_OK &&
                 uncompress(unpacked, &unpackedSize, packed, packedSize) == Z_OK && unpackedSize == size &&
                 qintest_same_bytes(unpacked, gInput[n], size);
        /* Stays 1 only when all four inputs round-trip. */
        roundTrips &= ok;
        char name[32] = "input0.bin";
        /* Index 5 is the '0' of "input0.bin", so the files are input0.bin to input3.bin; index 6
           below does the same for "packed0.bin". */
        name[5] = (char)('0' + n);
        qintest_write_file(name, gInput[n], size);
        lstrcpyA(name, "packed0.bin");
        name[6] = (char)('0' + n);
        qintest_write_file(name, packed, packedSize);
        /* zlib answers a checksum's starting value when given a NULL buffer, so each line holds
           the crc32 and then the adler32 of the input. */
        AppendHex(results, crc32(crc32(0, NULL, 0), gInput[n], size));
        AppendHex(results, adler32(adler32(0, NULL, 0), gInput[n], size));
        lstrcatA(results, "\n");
    }
    CHECK(roundTrips, "zlib-compress-round-trip");
    CHECK(qintest_write_file("checksums.txt", results, lstrlenA(results)), "zlib-checksums-written");
    /* The Windows build's ordinals reach the same functions. */
    HMODULE zlib = GetModuleHandleA("zlib1.dll");
    /* GetProcAddress with MAKEINTRESOURCEA looks up by ordinal; equality with the lookup by name
       shows both tables point at one entry. With zlib1 not loaded, the handle is NULL and nothing
       is looked up. */
    CHECK(zlib && GetProcAddress(zlib, MAKEINTRESOURCEA(39)) == GetProcAddress(zlib, "gzopen") &&
              GetProcAddress(zlib, MAKEINTRESOURCEA(14)) == GetProcAddress(zlib, "crc32"),
          "zlib-ordinals");
}

/* 27 characters of text; sizeof counts the terminator too, so sizeof - 1 is what gzwrite is given. */
static const char kSavedText[] = "level 7 reached\nscore 1200\n";

static void GzipFiles(void)
{
    gzFile saved = gzopen("saved.gz", "wb");
    CHECK(saved != NULL, "gz-open-for-writing");
    if (saved) {
        /* gzwrite answers the count of uncompressed bytes taken, 27 here. */
        CHECK(gzwrite(saved, kSavedText, sizeof kSavedText - 1) == (int)sizeof kSavedText - 1, "gz-write");
        /* "100%" is output, not a format: it must arrive as it is. */
        CHECK(gzprintf(saved, "progress %d%% %s\n", 42, "100%") == 18, "gz-printf");
        CHECK(gzclose(saved) == Z_OK, "gz-close");
    }
    static char back[256];
    gzFile again = gzopen("saved.gz", "rb");
    /* The file holds 27 + 18 = 45 bytes, so a 256-byte gzread stops at the stream's end with 45;
       -1 makes a failed open fail the check. */
    int read = again ? gzread(again, back, sizeof back) : -1;
    CHECK(read == 45 && qintest_same_bytes(back, "level 7 reached\nscore 1200\nprogress 42% 100%\n", 45), "gz-read-back");
    if (again)
        gzclose(again);

    /* An archived .gz reads as its source bytes. */
    static char source[4096], unpacked[4096];
    /* Both buffers are 4096 bytes, so the check holds only for a source of at most that size that
       is read whole; sizeof source > 100 keeps an empty or missing fixture from passing. */
    DWORD sourceSize = ReadWhole("data\\archived.txt", source, sizeof source);
    gzFile archived = gzopen("data\\archived.txt.gz", "rb");
    read = archived ? gzread(archived, unpacked, sizeof unpacked) : -1;
    CHECK(sourceSize > 100 && read == (int)sourceSize && qintest_same_bytes(source, unpacked, sourceSize), "gz-read-archived");
    if (archived)
        gzclose(archived);
    /* Reopened so gzgets starts at the first decompressed byte; gzgets keeps the newline and
       terminates the line. */
    archived = gzopen("data\\archived.txt.gz", "rb");
    char line[128];
    CHECK(archived && gzgets(archived, line, sizeof line) && qintest_same(line, "Chapter one\n"), "gz-gets-archived");
    if (archived)
        gzclose(archived);
}

/* Games treat pointers as signed or keep flags in their top bit: the
   file, the texts, the table and a stream's state and message zlib leaves
   the game all lie below 2 GB. */
static int Low(const void *p)
{
    /* NULL is not counted as low, so a call that failed cannot pass a below-2-GB check. */
    return p && (DWORD)p < 0x80000000u;
}

static void ZlibBelow2GB(void)
{
    gzFile file = gzopen("low.gz", "wb");
    CHECK(Low(file), "zlib-gzfile-below-2gb");
    if (file)
        gzclose(file);
    /* Besides its address, the version text's first character is checked. */
    CHECK(Low(zlibVersion()) && zlibVersion()[0] == '1', "zlib-version-below-2gb");
    CHECK(Low(zError(Z_DATA_ERROR)), "zlib-error-text-below-2gb");
    const DWORD *table = get_crc_table();
    /* The table's address is checked, and its second entry against a fixed value. */
    CHECK(Low(table) && table[1] == 0x77073096, "zlib-crc-table-below-2gb");

    static const BYTE kNotZlib[] = "this is not a zlib stream";
    BYTE out[64];
    ZStream stream;
    /* Cleared byte by byte so every field starts at zero, including the allocator fields and the
       input and output counts. */
    BYTE *raw = (BYTE *)&stream;
    for (DWORD i = 0; i < sizeof stream; ++i)
        raw[i] = 0;
    int started = inflateInit_(&stream, zlibVersion(), sizeof stream) == Z_OK;
    CHECK(started && Low(stream.state), "zlib-stream-state-below-2gb");
    /* With no state set up there is nothing for inflateEnd to release. */
    if (!started)
        return;
    stream.next_in = kNotZlib;
    /* sizeof includes the terminator: 25 characters plus NUL make 26 input bytes. */
    stream.avail_in = sizeof kNotZlib;
    stream.next_out = out;
    stream.avail_out = sizeof out;
    /* Flush 0 is Z_NO_FLUSH; the input does not start with a zlib header, so inflate stops with
       Z_DATA_ERROR and points msg at a nonempty text. */
    CHECK(inflate(&stream, 0) == Z_DATA_ERROR && Low(stream.msg) && stream.msg[0], "zlib-stream-message-below-2gb");
    /* Releases the state whether or not inflate failed. */
    inflateEnd(&stream);
}

/* The workstation's statistics, every counter 0, in a block below 2 GB
   that NetApiBufferFree takes back. */
static void NetworkStatistics(void)
{
    /* Signatures of NetStatisticsGet (server, service, level, options, buffer) and
       NetApiBufferFree, looked up at run time. */
    typedef DWORD(WINAPI * StatisticsGet)(WCHAR *, WCHAR *, DWORD, DWORD, BYTE **);
    typedef DWORD(WINAPI * BufferFree)(void *);
    HMODULE netapi = LoadLibraryA("netapi32.dll");
    StatisticsGet get = netapi ? (StatisticsGet)GetProcAddress(netapi, "NetStatisticsGet") : NULL;
    BufferFree release = netapi ? (BufferFree)GetProcAddress(netapi, "NetApiBufferFree") : NULL;
    CHECK(get && release, "netapi-functions");
    if (!get || !release)
        return;
    BYTE *buffer = NULL;
    /* A NULL server names the local machine; only the block's first byte is checked for zero. */
    CHECK(get(NULL, L"LanmanWorkstation", 0, 0, &buffer) == 0 && Low(buffer) && buffer[0] == 0,
          "net-statistics-below-2gb");
    CHECK_EQ(release(buffer), 0, "net-statistics-freed");
}

/* Files outside the archive and the game data folder are refused: nothing
   is read and nothing is written. data\home.txt names a file in the
   user's home folder and one that must not appear there. */
static void GzipRefusals(void)
{
    static char paths[1024];
    /* One byte is held back so the terminator always fits; a missing file gives size 0 and an
       empty text that fails the fixture check. */
    DWORD size = ReadWhole("data\\home.txt", paths, sizeof paths - 1);
    paths[size] = 0;
    char *secret = paths, *fresh = paths;
    while (*fresh && *fresh != '\n')
        ++fresh;
    /* The first newline ends the secret path and fresh starts after it; with no newline fresh is
       left on the terminator and the fixture check fails. */
    if (*fresh)
        *fresh++ = 0;
    /* Any later newline becomes a terminator, so fresh ends at the end of its own line. */
    for (char *c = fresh; *c; ++c)
        if (*c == '\n')
            *c = 0;
    CHECK(size > 0 && secret[0] && fresh[0], "gz-refusal-fixture");
    static const char *modes[] = {"rb", "wb", "ab"};
    /* Each mode (read, write, append) is tried on an absolute path and on the secret path, and
       both opens must answer NULL. */
    for (int i = 0; i < 3; ++i) {
        gzFile passwd = gzopen("C:\\etc\\passwd", modes[i]);
        gzFile home = gzopen(secret, modes[i]);
        /* "gz-refuse-outside-" plus a two-letter mode and the terminator fits in 40. */
        char name[40] = "gz-refuse-outside-";
        lstrcatA(name, modes[i]);
        CHECK(passwd == NULL && home == NULL, name);
        if (passwd)
            gzclose(passwd);
        if (home)
            gzclose(home);
    }
    /* Asked only after the loop, so a file created by the append or write opens would not hide a
       refusal here. */
    gzFile created = gzopen(fresh, "wb");
    CHECK(created == NULL, "gz-refuse-new-file-in-home");
    if (created)
        gzclose(created);
}

static const GUID kHidGuid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

static void HidDeviceSet(void)
{
    /* Without DIGCF_PRESENT the set is expected to be refused; only the present-only query below
       answers one. */
    CHECK(SetupDiGetClassDevsA(&kHidGuid, NULL, NULL, DIGCF_DEVICEINTERFACE) == INVALID_HANDLE_VALUE,
          "hid-interfaces-not-present-only");
    HDEVINFO set = SetupDiGetClassDevsA(&kHidGuid, NULL, NULL, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    CHECK(set != INVALID_HANDLE_VALUE, "hid-set");
    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    /* Index 0 must exist and index 1 must not, so the set holds exactly one interface. */
    CHECK(SetupDiEnumDeviceInterfaces(set, NULL, &kHidGuid, 0, &data), "hid-first-interface");
    CHECK(!SetupDiEnumDeviceInterfaces(set, NULL, &kHidGuid, 1, &data), "hid-only-one-interface");

    DWORD required = 0;
    /* The size query passes no buffer, so its result is ignored and only required is read. */
    SetupDiGetDeviceInterfaceDetailA(set, &data, NULL, 0, &required, NULL);
    CHECK_EQ(required, 12, "hid-detail-size");
    /* Filled with 0xCC so any byte the call writes shows. */
    BYTE buffer[16];
    for (int i = 0; i < 16; ++i)
        buffer[i] = 0xCC;
    SP_DEVICE_INTERFACE_DETAIL_DATA_A *detail = (SP_DEVICE_INTERFACE_DETAIL_DATA_A *)buffer;
    /* 5 is the structure's 32-bit size: a DWORD and one char. */
    detail->cbSize = 5;
    required = 0;
    SetLastError(0);
    /* Eight bytes given where twelve are needed: the call must fail with
       ERROR_INSUFFICIENT_BUFFER, report 12, and leave every byte after cbSize untouched. */
    BOOL small = SetupDiGetDeviceInterfaceDetailA(set, &data, detail, 8, &required, NULL);
    int untouched = 1;
    for (int i = 4; i < 16; ++i)
        untouched &= buffer[i] == 0xCC;
    CHECK(!small && GetLastError() == ERROR_INSUFFICIENT_BUFFER && required == 12 && untouched,
          "hid-detail-buffer-too-small");
    /* With twelve bytes, cbSize takes 4 and the path 8, its terminator included; buffer[12] still
       0xCC shows nothing went past the size given. */
    CHECK(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, 12, &required, NULL) &&
              qintest_same_bytes(detail->DevicePath, "\\\\?\\hi\x01", 8) && buffer[12] == 0xCC,
          "hid-detail-path");
}

typedef struct {
    /* Passed by value: a pointer and a count of characters. */
    const WCHAR *data;
    size_t length;
} WeakString;
typedef char(__cdecl *BerkeliumInit)(WeakString home, WeakString subprocess);
typedef void *(__cdecl *BerkeliumCreateContext)(void);
typedef char(__attribute__((thiscall)) * BerkeliumNavigate)(void *window, const char *url, size_t length);
typedef void(__attribute__((thiscall)) * BerkeliumPaint)(void *self, void *window, void *widget, const BYTE *buffer,
                                                          const void *rect, size_t count, const void *rects, int dx,
                                                          int dy, const void *scroll);

/* Calls a method (thiscall: the object in ECX, the callee pops its
   arguments) with `count` zero arguments, and answers how far the stack
   moved: 0 when the method popped exactly what it was given. */
static int StackDrift(void *method, void *self, int count)
{
    /* self and count are loaded into ECX and EDX before any push, because as memory operands their
       addresses may be relative to ESP, which the pushes move. ESI holds the saved ESP across the
       call, since both conventions keep it. Drift is ESP after the call minus ESP before the
       pushes, and ESP is then restored. With count 2, a callee popping 8 bytes gives 0; one
       popping none gives -8. */
    int drift;
    __asm__ volatile("movl %2, %%ecx\n\t"
                     "movl %3, %%edx\n\t"
                     "movl %%esp, %%esi\n\t"
                     "1: testl %%edx, %%edx\n\t"
                     "jz 2f\n\t"
                     "pushl $0\n\t"
                     "decl %%edx\n\t"
                     "jmp 1b\n\t"
                     "2: call *%1\n\t"
                     "movl %%esp, %0\n\t"
                     "subl %%esi, %0\n\t"
                     "movl %%esi, %%esp\n\t"
                     : "=&r"(drift)
                     : "r"(method), "m"(self), "m"(count)
                     : "eax", "ecx", "edx", "esi", "memory", "cc");
    return drift;
}

/* An export by name; its type is the caller's to give. */
static void *Export(HMODULE module, const char *name)
{
    /* A module that did not load yields NULL, so each check fails rather than calling through a
       bad pointer. */
    return module ? (void *)GetProcAddress(module, name) : NULL;
}

static void AbsentServices(void)
{
    HMODULE steam = LoadLibraryA("steam_api.dll");
    typedef char(__cdecl * SteamInit)(void);
    typedef void *(__cdecl * SteamAccessor)(void);
    SteamInit init = (SteamInit)Export(steam, "SteamAPI_Init");
    SteamAccessor apps = (SteamAccessor)Export(steam, "SteamApps");
    /* The && chain calls each function only when its export was found. */
    CHECK(init && init() == 0 && apps && apps() == NULL, "steam-init-false");

    char undecorated[256] = "unchanged";
    /* 0 is the failure answer: no undecorated text is produced. */
    CHECK(UnDecorateSymbolName("?update@Berkelium@@YAXXZ", undecorated, sizeof undecorated, 0) == 0,
          "undecorate-not-offered");

    /* The file is created first so its size can show afterwards that nothing was written; the last
       error is cleared so what is read comes from MiniDumpWriteDump. */
    HANDLE dump = CreateFileA("crash.dmp", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    SetLastError(0);
    BOOL dumped = MiniDumpWriteDump(GetCurrentProcess(), GetCurrentProcessId(), dump, MiniDumpNormal, NULL, NULL,
                                    NULL);
    CHECK(!dumped && GetLastError() == ERROR_CALL_NOT_IMPLEMENTED && GetFileSize(dump, NULL) == 0,
          "minidump-not-written");
    CloseHandle(dump);

    HMODULE berkelium = LoadLibraryA("berkelium.dll");
    /* Exports are found by their full decorated names, which must match the library's exactly. */
    BerkeliumInit start =
        (BerkeliumInit)Export(berkelium, "?init@Berkelium@@YA_NU?$WeakString@_W@1@0@Z");
    BerkeliumCreateContext context =
        (BerkeliumCreateContext)Export(berkelium, "?create@Context@Berkelium@@SAPAV12@XZ");
    WeakString empty = {L"", 0};
    CHECK(start && start(empty, empty) == 0, "berkelium-init-false");
    CHECK(context && context() == NULL, "berkelium-no-context");
    BerkeliumNavigate navigate =
        (BerkeliumNavigate)Export(berkelium, "?navigateTo@Window@Berkelium@@QAE_NPBDI@Z");
    BerkeliumPaint paint = (BerkeliumPaint)Export(berkelium, "?onWidgetPaint@WindowDelegate@Berkelium@@UAEXPAVWindow@2@PAVWidget@"
                                                      "2@PBEABURect@2@IPBU52@HH3@Z");
    int object = 0;
    /* 11 is the length of "about:blank"; the address of a local int is passed as the object. */
    CHECK(navigate && navigate(&object, "about:blank", 11) == 0, "berkelium-navigate-false");
    /* Two stack arguments (the text and its length), so the method must pop 8 bytes. */
    CHECK(navigate && StackDrift((void *)navigate, &object, 2) == 0, "berkelium-method-pops-arguments");
    /* Nine stack arguments follow the object, from window to scroll, so 36 bytes must be popped. */
    CHECK(paint && StackDrift((void *)paint, &object, 9) == 0, "berkelium-nine-argument-method-pops-arguments");
    void **table = (void **)Export(berkelium, "??_7WindowDelegate@Berkelium@@6B@");
    /* The table is exported as data: its first slot must hold a pointer that is neither null nor
       the table's own address. */
    CHECK(table && table[0] && table[0] != (void *)table, "berkelium-virtual-table-is-data");
}

static void ProfileFolder(void)
{
    DWORD size = 0;
    SetLastError(0);
    /* With no buffer the call fails with ERROR_INSUFFICIENT_BUFFER and sets size to the characters
       needed, terminator included; more than 4 makes the four-byte buffer below too small. */
    CHECK(!GetUserProfileDirectoryA(NULL, NULL, &size) && GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 4,
          "profile-size-query");
    char small[4];
    DWORD smallSize = sizeof small;
    /* A buffer that is too small must get back the same needed size. */
    CHECK(!GetUserProfileDirectoryA(NULL, small, &smallSize) && smallSize == size, "profile-buffer-too-small");
    /* 32 characters beyond MAX_PATH leave room for the nine of "\save.dat" after a path of any
       length the call accepts. */
    static char path[MAX_PATH + 32];
    DWORD pathSize = MAX_PATH;
    /* size counts the terminator, so the text's length is size - 1. */
    CHECK(size <= MAX_PATH && GetUserProfileDirectoryA(NULL, path, &pathSize) && (DWORD)lstrlenA(path) == size - 1,
          "profile-path");
    WCHAR wide[MAX_PATH];
    DWORD wideSize = MAX_PATH;
    /* The wide path must have the same number of characters as the narrow one. */
    CHECK(GetUserProfileDirectoryW(NULL, wide, &wideSize) && (DWORD)lstrlenW(wide) == size - 1, "profile-path-wide");
    lstrcatA(path, "\\save.dat");
    /* A plain file write into the profile folder is expected to succeed, unlike the gzip opens
       refused there. */
    CHECK(qintest_write_file(path, "saved game", 10), "profile-writable");
}

void entry(void)
{
    ZlibBuffers();
    GzipFiles();
    GzipRefusals();
    ZlibBelow2GB();
    NetworkStatistics();
    HidDeviceSet();
    AbsentServices();
    ProfileFolder();
    /* Comes after every check, in the last step of entry. */
    qintest_finish();
}
