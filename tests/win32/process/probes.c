/* The pointer probes as a game uses them, over pages whose state it made
   itself: committed read-write, read-only, reserved only, the free memory
   after them and the first 64 KiB; the machine as GetNativeSystemInfo
   tells it; wcslen; VirtualQuery above the game's address range. */
#include "qintest.h"

/* No C runtime: FillMemory would call memset. */
static void Fill(void *at, DWORD size, BYTE value)
{
    /* The volatile writes keep the compiler from turning this loop into a memset call. */
    volatile BYTE *bytes = at;
    for (DWORD i = 0; i < size; ++i)
        bytes[i] = value;
}

/* One row of the table: a range, given as an offset into the probed region and a size, and whether
   IsBadReadPtr and IsBadWritePtr must each call it bad. */
struct ProbeCase {
    const char *name;
    DWORD offset; /* from the region's start */
    UINT_PTR size;
    BOOL badRead, badWrite;
};

/* Pages of the region: 0 read-write, 1 read-write, 2 read-only,
   3 reserved only; free memory after it. */
static const struct ProbeCase kCases[] = {
    {"probe-read-write", 0, 0x2000, FALSE, FALSE},
    {"probe-read-only", 0x2000, 0x1000, FALSE, TRUE},
    {"probe-into-read-only", 0x1FFE, 4, FALSE, TRUE},
    {"probe-reserved-only", 0x3000, 1, TRUE, TRUE},
    {"probe-whole-range-checked", 0, 0x3001, TRUE, TRUE},
    {"probe-into-free-memory", 0x3FFF, 2, TRUE, TRUE},
    {"probe-empty-range", 0x3000, 0, FALSE, FALSE},
};

static void Probes(void)
{
    /* Reserves four pages with no access, and only the first three are committed below. Page 3
       therefore stays reserved only, and anything past 0x4000 lies outside the reservation. */
    BYTE *base = VirtualAlloc(NULL, 0x4000, MEM_RESERVE, PAGE_NOACCESS);
    CHECK(base != NULL, "probe-region");
    if (!base)
        return;
    DWORD old;
    CHECK(VirtualAlloc(base, 0x3000, MEM_COMMIT, PAGE_READWRITE) == base, "probe-commit");
    /* This byte is written while page 2 is still read-write, before VirtualProtect makes it
       read-only. */
    base[0x2000] = 'r';
    CHECK(VirtualProtect(base + 0x2000, 0x1000, PAGE_READONLY, &old), "probe-protect");
    /* Answers are compared as truth values because the calls may return any nonzero value. The
       reported number packs the read answer into bit 1 and the write answer into bit 0. For
       example, probe-whole-range-checked spans 0 to 0x3001, reaches page 3's first byte, and
       reports 3. */
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const struct ProbeCase *c = &kCases[i];
        BOOL read = IsBadReadPtr(base + c->offset, c->size);
        BOOL write = IsBadWritePtr(base + c->offset, c->size);
        qintest_check(!read == !c->badRead && !write == !c->badWrite, c->name, "IsBadReadPtr/IsBadWritePtr",
                      (read ? 2 : 0) | (write ? 1 : 0));
    }
    /* Page 3 is only reserved, so a code pointer there is bad. The next two checks point into this
       program's own code and into a kernel32 export. */
    CHECK(IsBadCodePtr((FARPROC)(base + 0x3000)), "probe-code-reserved");
    CHECK(!IsBadCodePtr((FARPROC)Probes), "probe-code-own-function");
    CHECK(!IsBadCodePtr(GetProcAddress(GetModuleHandleA("kernel32.dll"), "Sleep")), "probe-code-runtime-function");
    CHECK(IsBadReadPtr((void *)0x1000, 4) && IsBadWritePtr((void *)0x8000, 4) && IsBadCodePtr(NULL),
          "probe-first-64k");
    /* The range starts at 0xFFFFFFF0 and is 0x20 bytes long, so its end lies past 0xFFFFFFFF. */
    CHECK(IsBadReadPtr((void *)0xFFFFFFF0, 0x20), "probe-past-address-space");

    /* Strings are walked to their terminator or their maximum. */
    lstrcpyA((char *)base + 0x1FF0, "terminated");
    /* The string sits in read-write page 1, and its terminator is found long before the
       1000-character maximum. */
    CHECK(!IsBadStringPtrA((char *)base + 0x1FF0, 1000), "probe-string-terminated");
    /* These four nonzero bytes end page 1 at 0x1FFC..0x1FFF with no terminator. Page 2 is then
       filled with 'x', so a walk from here finds no zero before reserved page 3. */
    char *open = (char *)base + 0x1FFC;
    open[0] = 'a', open[1] = 'b', open[2] = 'c', open[3] = 'd';
    /* Page 2 is made writable only for the fill and is then made read-only again. */
    VirtualProtect(base + 0x2000, 0x1000, PAGE_READWRITE, &old);
    Fill(base + 0x2000, 0x1000, 'x');
    VirtualProtect(base + 0x2000, 0x1000, PAGE_READONLY, &old);
    /* From 0x1FFC, a maximum of 0x2000 reaches 0x3FFC, which is past the reserved page's start at
       0x3000. */
    CHECK(IsBadStringPtrA(open, 0x2000), "probe-string-runs-into-reserved");
    /* 4 bytes plus 0x1000 bytes end exactly at 0x3000, so the maximum stops the walk before the
       reserved page. */
    CHECK(!IsBadStringPtrA(open, 0x1004), "probe-string-maximum-first");
    /* 0x1000 wide characters are 0x2000 bytes, the same reach as the narrow case above. */
    CHECK(IsBadStringPtrW((WCHAR *)open, 0x1000), "probe-wide-string-runs-into-reserved");
    CHECK(!IsBadStringPtrW(L"wide", 100), "probe-wide-string");
    CHECK(IsBadStringPtrA(NULL, 1) && !IsBadStringPtrA(NULL, 0), "probe-string-null");
    VirtualFree(base, 0, MEM_RELEASE);
}

static void Machine(void)
{
    SYSTEM_INFO info, native;
    /* The 0xAB pattern makes any field that GetNativeSystemInfo leaves unwritten differ from
       GetSystemInfo's answer. */
    Fill(&native, sizeof native, 0xAB);
    GetSystemInfo(&info);
    GetNativeSystemInfo(&native);
    CHECK(qintest_same_bytes(&info, &native, sizeof info), "native-system-info");

    typedef unsigned(__cdecl * WcslenFunction)(const WCHAR *);
    /* wcslen is looked up as a kernel32 export and called through a __cdecl pointer. */
    WcslenFunction length = (WcslenFunction)GetProcAddress(GetModuleHandleA("kernel32.dll"), "wcslen");
    CHECK(length != NULL && length(L"Grylhold") == 8 && length(L"") == 0, "kernel32-wcslen");

    MEMORY_BASIC_INFORMATION region;
    /* The 0xAB pattern lets the failed query below be shown to write nothing, because State must
       still read 0xABABABAB. */
    Fill(&region, sizeof region, 0xAB);
    /* The last error is cleared so that the error read next can only come from VirtualQuery. */
    SetLastError(0);
    CHECK_EQ(VirtualQuery((void *)0x90000000, &region, sizeof region), 0, "query-above-range");
    CHECK_EQ(GetLastError(), ERROR_INVALID_PARAMETER, "query-above-range-error");
    CHECK_EQ(region.State, 0xABABABAB, "query-above-range-writes-nothing");
    /* The highest application address is itself still queryable, and a successful query returns
       the full structure size. */
    CHECK_EQ(VirtualQuery(info.lpMaximumApplicationAddress, &region, sizeof region), sizeof region,
             "query-last-address");
}

void entry(void)
{
    Probes();
    Machine();
    qintest_finish();
}
