/* Memory as a game meets it: virtual memory reserved, committed,
   protected, decommitted and released as VirtualQuery reports it;
   private heaps and the process heap; movable local and global blocks;
   requests that cannot be met. */
#include "qintest.h"

static void Virtual(void)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    CHECK_EQ(info.dwAllocationGranularity, 0x10000, "granularity-64k");
    CHECK_EQ(info.dwPageSize, 0x1000, "page-size");

    const SIZE_T size = 0x30000;
    /* Reserving 0x30000 bytes sets aside three 64 KB units without backing any page, so every
       query below starts from reserved state. */
    char *base = VirtualAlloc(NULL, size, MEM_RESERVE, PAGE_READWRITE);
    CHECK(base != NULL, "reserve");
    /* The pointer is cast to a 32-bit DWORD, then checked to start on a 64 KB boundary and to lie
       below 2 GB when compared unsigned. */
    CHECK_EQ((DWORD)base % 0x10000, 0, "reserve-aligned");
    CHECK((DWORD)base < 0x80000000u, "reserve-below-2gb");

    MEMORY_BASIC_INFORMATION region;
    /* VirtualQuery rounds the address down to its page, so base+0x1234 reports the region from
       base+0x1000 to the end of the reservation: 0x30000 - 0x1000 = 0x2F000 bytes sharing one
       state. */
    CHECK_EQ(VirtualQuery(base + 0x1234, &region, sizeof region), sizeof region, "query-size");
    CHECK(region.BaseAddress == base + 0x1000 && region.AllocationBase == base && region.State == MEM_RESERVE &&
          region.RegionSize == size - 0x1000 && region.AllocationProtect == PAGE_READWRITE, "query-reserved");

    /* Every page the range touches: three here. */
    char *page = VirtualAlloc(base + 0x10010, 0x2000, MEM_COMMIT, PAGE_READWRITE);
    /* Committing 0x2000 bytes from offset 0x10010 touches pages 0x10000 through 0x12FFF, because
       the end at 0x12010 falls inside a third page; the returned pointer is rounded down to offset
       0x10000. */
    CHECK(page == base + 0x10000, "commit-rounds-to-pages");
    /* The 7 written at offset 0x100 is what later shows that a decommit discards contents. */
    CHECK(page[0] == 0 && page[0x1FFF] == 0, "commit-zeroed");
    page[0x100] = 7;
    VirtualQuery(page, &region, sizeof region);
    CHECK(region.State == MEM_COMMIT && region.RegionSize == 0x3000 && region.Protect == PAGE_READWRITE &&
          region.Type == MEM_PRIVATE, "query-committed");
    /* The first 64 KB stays reserved and ends exactly where the commit begins, so it is reported
       as its own region. */
    VirtualQuery(base, &region, sizeof region);
    CHECK(region.State == MEM_RESERVE && region.RegionSize == 0x10000, "query-before-commit");

    DWORD old = 0;
    /* Protecting only the first committed page splits the three-page region, so the next query
       reports 0x1000 bytes rather than 0x3000. */
    CHECK(VirtualProtect(page, 0x1000, PAGE_READONLY, &old) && old == PAGE_READWRITE, "protect-old");
    VirtualQuery(page, &region, sizeof region);
    CHECK(region.Protect == PAGE_READONLY && region.RegionSize == 0x1000, "query-protected");
    CHECK(VirtualProtect(page, 0x1000, PAGE_READWRITE, &old) && old == PAGE_READONLY, "protect-back");
    /* Only committed pages take a new protection; the reservation's first page was never
       committed. */
    CHECK(!VirtualProtect(base, 0x1000, PAGE_READWRITE, &old), "protect-reserved-fails");

    CHECK(VirtualFree(page, 0x1000, MEM_DECOMMIT), "decommit");
    VirtualQuery(page, &region, sizeof region);
    CHECK(region.State == MEM_RESERVE, "query-decommitted");
    /* Recommitting the same page gives zero at offset 0x100, where 7 was written before the
       decommit. */
    page = VirtualAlloc(page, 0x1000, MEM_COMMIT, PAGE_READWRITE);
    CHECK(page && page[0x100] == 0, "recommit-zeroed");

    /* MEM_RELEASE needs size zero and the exact base the reservation returned; a nonzero size or
       an inner address must fail. */
    CHECK(!VirtualFree(base, size, MEM_RELEASE) && GetLastError() == ERROR_INVALID_PARAMETER,
          "release-needs-size-zero");
    CHECK(!VirtualFree(base + 0x10000, 0, MEM_RELEASE), "release-needs-allocation-base");
    CHECK(VirtualFree(base, 0, MEM_RELEASE), "release");
    VirtualQuery(base, &region, sizeof region);
    CHECK_EQ(region.State, MEM_FREE, "query-released");

    /* Reserving and committing in one call commits whole pages: 0x1800 rounds up to two pages,
       0x2000. */
    char *both = VirtualAlloc(NULL, 0x1800, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    CHECK(both != NULL && (DWORD)both < 0x80000000u, "reserve-commit");
    VirtualQuery(both, &region, sizeof region);
    CHECK(region.State == MEM_COMMIT && region.RegionSize == 0x2000, "reserve-commit-pages");
    VirtualFree(both, 0, MEM_RELEASE);

    /* The request must fail with ERROR_NOT_ENOUGH_MEMORY specifically, not merely return NULL. */
    CHECK(VirtualAlloc(NULL, 0x7FFF0000, MEM_RESERVE, PAGE_READWRITE) == NULL &&
          GetLastError() == ERROR_NOT_ENOUGH_MEMORY, "reserve-too-large");
}

static void Heaps(void)
{
    /* A maximum size of 0 makes this a growable heap, unlike the fixed one created further down. */
    HANDLE heap = HeapCreate(0, 0x10000, 0);
    CHECK(heap != NULL, "heap-create");
    char *block = HeapAlloc(heap, HEAP_ZERO_MEMORY, 100);
    int zero = block != NULL;
    /* The loop stops at the first nonzero byte or at once if allocation failed, so a NULL block is
       never read. */
    for (int i = 0; zero && i < 100; ++i)
        zero = block[i] == 0;
    CHECK(zero, "heap-zero-memory");
    CHECK_EQ(HeapSize(heap, 0, block), 100, "heap-size");
    for (int i = 0; i < 100; ++i)
        block[i] = (char)i;
    /* With HEAP_ZERO_MEMORY the growth, bytes 100 to 4999, reads as zero while the first 100 keep
       the pattern written above. */
    block = HeapReAlloc(heap, HEAP_ZERO_MEMORY, block, 5000);
    int kept = block != NULL;
    for (int i = 0; kept && i < 100; ++i)
        kept = block[i] == (char)i;
    CHECK(kept, "heap-realloc-keeps");
    CHECK(block && block[100] == 0 && block[4999] == 0, "heap-realloc-zeroes-growth");
    CHECK_EQ(HeapSize(heap, 0, block), 5000, "heap-realloc-size");
    /* Growing to 16 MB without moving must fail and leave the 5000-byte block valid and unchanged. */
    CHECK(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, block, 1 << 24) == NULL, "heap-in-place-too-large");
    CHECK_EQ(HeapSize(heap, 0, block), 5000, "heap-in-place-keeps-block");
    CHECK(HeapFree(heap, 0, block), "heap-free");
    CHECK(HeapFree(heap, 0, NULL), "heap-free-null");

    /* A maximum of 0x10000 caps this heap, so a 0x20000 request cannot be met. */
    HANDLE fixed = HeapCreate(0, 0x1000, 0x10000);
    CHECK(HeapAlloc(fixed, 0, 0x20000) == NULL, "fixed-heap-limit");
    CHECK(HeapDestroy(fixed), "fixed-heap-destroy");

    SetLastError(0);
    /* No HEAP_GENERATE_EXCEPTIONS flag is passed, so the failure shows up as NULL. */
    CHECK(HeapAlloc(heap, 0, 0x7FFFFFF0) == NULL, "heap-huge-fails");
    CHECK(HeapDestroy(heap), "heap-destroy");

    HANDLE process = GetProcessHeap();
    CHECK(process != NULL && process == GetProcessHeap(), "process-heap");
    int *numbers = HeapAlloc(process, 0, 64 * sizeof(int));
    for (int i = 0; i < 64; ++i)
        numbers[i] = i * i;
    CHECK(numbers[63] == 63 * 63 && HeapSize(process, 0, numbers) == 64 * sizeof(int), "process-heap-alloc");
    CHECK(HeapFree(process, 0, numbers), "process-heap-free");
}

typedef HGLOBAL(WINAPI *AllocFunction)(UINT, SIZE_T);
typedef LPVOID(WINAPI *LockFunction)(HGLOBAL);
typedef BOOL(WINAPI *UnlockFunction)(HGLOBAL);
typedef SIZE_T(WINAPI *SizeFunction)(HGLOBAL);
typedef HGLOBAL(WINAPI *HandleFunction)(LPCVOID);
typedef HGLOBAL(WINAPI *ReAllocFunction)(HGLOBAL, SIZE_T, UINT);
typedef HGLOBAL(WINAPI *FreeFunction)(HGLOBAL);

/* The movable and zero fields hold each family's own flag values, so one test body passes LMEM or
   GMEM flags as fits. */
typedef struct {
    const char *name;
    AllocFunction alloc;
    LockFunction lock;
    UnlockFunction unlock;
    SizeFunction size;
    HandleFunction handle;
    ReAllocFunction realloc;
    FreeFunction free;
    UINT movable;
    UINT zero;
} BlockFamily;

/* Local and global blocks behave alike; each family is checked by name. */
static void CheckFamily(const BlockFamily *f)
{
    char name[64];
/* Every label is built in the same buffer and overwrites the last one, so family name plus suffix
   must fit in 64 bytes. */
#define NAME(suffix) (lstrcpyA(name, f->name), lstrcatA(name, suffix), name)
    HGLOBAL movable = f->alloc(f->movable | f->zero, 300);
    CHECK(movable != NULL, NAME("-movable"));
    CHECK_EQ(f->size(movable), 300, NAME("-size"));
    char *data = f->lock(movable);
    /* A movable block's handle is not its locked pointer; the family's handle function must map
       the pointer back. */
    CHECK(data != NULL && (HGLOBAL)data != movable, NAME("-lock-gives-pointer"));
    CHECK(data && data[0] == 0 && data[299] == 0, NAME("-zeroed"));
    if (data)
        data[10] = 'x';
    CHECK(f->handle(data) == movable, NAME("-handle-of-pointer"));
    /* Locks nest: the second lock returns the same pointer, the first unlock leaves the block
       locked and returns nonzero, and the last returns zero. */
    char *again = f->lock(movable);
    CHECK(again == data, NAME("-lock-twice"));
    CHECK(f->unlock(movable), NAME("-unlock-still-locked"));
    /* 12345 is preset so a stale last-error value cannot pass for NO_ERROR. */
    SetLastError(12345);
    CHECK(!f->unlock(movable) && GetLastError() == NO_ERROR, NAME("-unlock-last"));
    /* Reallocating to 100000 with the movable flag lets the block move; the 'x' at offset 10 must
       follow it. */
    HGLOBAL grown = f->realloc(movable, 100000, f->movable);
    CHECK(grown != NULL && f->size(grown) == 100000, NAME("-realloc"));
    data = f->lock(grown);
    CHECK(data && data[10] == 'x', NAME("-realloc-keeps"));
    f->unlock(grown);
    CHECK(f->free(grown) == NULL, NAME("-free"));

    /* Without the movable flag the block is fixed: its handle is its pointer, so lock returns the
       handle and handle maps it to itself. */
    HGLOBAL fixed = f->alloc(f->zero, 16);
    CHECK(fixed != NULL && f->lock(fixed) == (LPVOID)fixed, NAME("-fixed-is-pointer"));
    CHECK(f->handle(fixed) == fixed, NAME("-fixed-handle"));
    f->free(fixed);

    SetLastError(0);
    CHECK(f->alloc(f->movable, 0x7FFFFFF0) == NULL && GetLastError() == ERROR_NOT_ENOUGH_MEMORY,
          NAME("-huge-fails"));
#undef NAME
}

static void LocalAndGlobal(void)
{
    /* Only the Local functions are cast; the Global ones are stored with no cast. */
    const BlockFamily families[] = {
        {"local", (AllocFunction)LocalAlloc, (LockFunction)LocalLock, (UnlockFunction)LocalUnlock,
         (SizeFunction)LocalSize, (HandleFunction)LocalHandle, (ReAllocFunction)LocalReAlloc,
         (FreeFunction)LocalFree, LMEM_MOVEABLE, LMEM_ZEROINIT},
        {"global", GlobalAlloc, GlobalLock, GlobalUnlock, GlobalSize, GlobalHandle, GlobalReAlloc, GlobalFree,
         GMEM_MOVEABLE, GMEM_ZEROINIT},
    };
    for (unsigned i = 0; i < sizeof families / sizeof families[0]; ++i)
        CheckFamily(&families[i]);
}

void entry(void)
{
    /* qintest_finish is called only after all three sections have run their checks. */
    Virtual();
    Heaps();
    LocalAndGlobal();
    qintest_finish();
}
