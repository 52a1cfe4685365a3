/* Task memory and property values: the process's task allocator (one
   object, even when eight threads ask for it first at the same moment),
   the CoTaskMem functions, and deep copies of PROPVARIANTs with their
   refusals and overflowing counts. */
#include "comtest.h"

#include <propidl.h>

/* HRESULT that PropVariantCopy and PropVariantClear are expected to return exactly, for every
   refused type, for a vector holding a refused element and for an overflowing element count. */
#define STG_INVALID ((HRESULT)0x80030057)
/* Number of threads racing for the first CoGetMalloc; it also sizes gSeen, one slot per thread, so
   no two threads write the same memory. */
#define THREADS 8

/* Manual-reset event, so a single SetEvent releases every waiting thread at once rather than only
   one of them. */
static HANDLE gGo;
/* Each thread stores the allocator it received in its own slot; afterwards the main thread
   compares all eight with its own pointer and releases each non-null one. */
static QinMalloc *gSeen[THREADS];

/* Thread body: blocks on gGo, then asks CoGetMalloc for the allocator into the slot passed as its
   parameter. Exit code 0 means S_OK and 1 means anything else, which the main thread reads back. */
static DWORD WINAPI AskForAllocator(void *parameter)
{
    WaitForSingleObject(gGo, INFINITE);
    QinMalloc **slot = parameter;
    return CoGetMalloc(1, (IMalloc **)slot) == S_OK ? 0 : 1;
}

/* Runs before anything else touches task memory: the allocator is made by
   whichever of the eight threads comes first. */
static void first_use_from_eight_threads(void)
{
    /* Created unsignalled and before any thread starts, because each thread waits on it as its
       first step. */
    gGo = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE threads[THREADS];
    /* Each thread gets the address of its own gSeen slot as its parameter. */
    for (int i = 0; i < THREADS; ++i)
        threads[i] = CreateThread(NULL, 0, AskForAllocator, &gSeen[i], 0, NULL);
    Sleep(50); /* let them all reach the wait */
    SetEvent(gGo);
    /* Starts at 1 and is ANDed with each thread's result, so a single failing thread turns it to
       0. */
    int answered = 1;
    for (int i = 0; i < THREADS; ++i) {
        /* Preset to 1, so a failed GetExitCodeThread counts as a failing thread. */
        DWORD code = 1;
        /* Waiting first makes the code that is read the thread's final one. */
        WaitForSingleObject(threads[i], INFINITE);
        GetExitCodeThread(threads[i], &code);
        answered &= code == 0;
        CloseHandle(threads[i]);
    }
    CHECK(answered, "threads-cogetmalloc");
    QinMalloc *mine = NULL;
    /* The main thread asks only after the race, so the allocator already exists; it must be the
       very pointer every thread saw. */
    CoGetMalloc(1, (IMalloc **)&mine);
    /* A null pointer here fails the check even if every slot were null too. */
    int same = mine != NULL;
    for (int i = 0; i < THREADS; ++i)
        same &= gSeen[i] == mine;
    CHECK(same, "threads-one-allocator");
    CHECK_LOW(mine, "allocator-low");
    /* Nine references were taken, eight by the threads and one here; each is given back. */
    for (int i = 0; i < THREADS; ++i)
        if (gSeen[i])
            gSeen[i]->vtbl->Release(gSeen[i]);
    mine->vtbl->Release(mine);
}

static void allocator(void)
{
    QinMalloc *malloc = NULL;
    CHECK_EQ(CoGetMalloc(1, (IMalloc **)&malloc), S_OK, "cogetmalloc");
    if (!malloc)
        return;
    /* AddRef answers the count after it, so Release must answer one less: if AddRef answers 3,
       Release answers 2. */
    ULONG count = malloc->vtbl->AddRef(malloc);
    CHECK_EQ(malloc->vtbl->Release(malloc), count - 1, "imalloc-counts");

    /* Ten bytes, filled with 'a' to 'j' below, so that a grow by Realloc can be checked at both
       ends of the old content. */
    char *block = malloc->vtbl->Alloc(malloc, 10);
    CHECK_LOW(block, "imalloc-alloc");
    CHECK_EQ(malloc->vtbl->GetSize(malloc, block), 10, "imalloc-getsize");
    for (int i = 0; i < 10; ++i)
        block[i] = (char)('a' + i);
    /* Growing from 10 to 4000 bytes may move the block; its first and tenth bytes must still read
       'a' and 'j'. */
    block = malloc->vtbl->Realloc(malloc, block, 4000);
    CHECK_LOW(block, "imalloc-realloc-grow");
    CHECK(block && block[0] == 'a' && block[9] == 'j', "imalloc-realloc-keeps");
    CHECK_EQ(malloc->vtbl->GetSize(malloc, block), 4000, "imalloc-getsize-grown");
    /* The test expects -1 here, not 1, for a block that this allocator handed out. */
    CHECK_EQ(malloc->vtbl->DidAlloc(malloc, block), -1, "imalloc-didalloc");
    malloc->vtbl->HeapMinimize(malloc);
    /* A Realloc to zero bytes frees the block and answers NULL, so block is not freed again later. */
    CHECK(malloc->vtbl->Realloc(malloc, block, 0) == NULL, "imalloc-realloc-zero-frees");
    /* Realloc from NULL acts as an allocation of 16 bytes. */
    void *fresh = malloc->vtbl->Realloc(malloc, NULL, 16);
    CHECK_LOW(fresh, "imalloc-realloc-null-allocates");
    malloc->vtbl->Free(malloc, fresh);
    malloc->vtbl->Free(malloc, NULL);
    /* The MARKER preset lets the check see that the refusing QueryInterface writes NULL into its
       output. */
    void *object = MARKER;
    /* The allocator answers E_NOINTERFACE even when asked for IID_IMalloc. */
    CHECK_EQ(malloc->vtbl->QueryInterface(malloc, &IID_IMalloc, &object), E_NOINTERFACE, "imalloc-queryinterface");
    CHECK(object == NULL, "imalloc-queryinterface-null");
    malloc->vtbl->Release(malloc);

    /* Both zero-byte allocations must succeed and be distinct pointers. */
    void *a = CoTaskMemAlloc(0), *b = CoTaskMemAlloc(0);
    CHECK(a && b && a != b, "cotaskmemalloc-zero-unique");
    CoTaskMemFree(a);
    CoTaskMemFree(b);
    /* Six bytes hold "hello" and its terminator. */
    char *text = CoTaskMemAlloc(6);
    CHECK_LOW(text, "cotaskmemalloc");
    lstrcpyA(text, "hello");
    text = CoTaskMemRealloc(text, 100000);
    CHECK(text && qintest_same(text, "hello"), "cotaskmemrealloc-keeps");
    /* As with IMalloc, a zero size frees and answers NULL, so text is not freed again. */
    CHECK(CoTaskMemRealloc(text, 0) == NULL, "cotaskmemrealloc-zero");
    void *fromNothing = CoTaskMemRealloc(NULL, 16);
    CHECK_LOW(fromNothing, "cotaskmemrealloc-null");
    CoTaskMemFree(fromNothing);
    CoTaskMemFree(NULL);
}

/* Copies a wide string into task memory so that PropVariantClear can free it; length plus one
   leaves room for the terminator, so L"Front" takes 6 WCHARs, 12 bytes. */
static LPWSTR task_text(const WCHAR *text)
{
    int length = lstrlenW(text);
    LPWSTR copy = CoTaskMemAlloc((length + 1) * sizeof(WCHAR));
    lstrcpyW(copy, text);
    return copy;
}

static void vector_of_wide_strings(void)
{
    PROPVARIANT source, copy;
    /* The array and each of its strings live in task memory, so clearing source frees all of them. */
    source.vt = VT_VECTOR | VT_LPWSTR;
    source.calpwstr.cElems = 3;
    source.calpwstr.pElems = CoTaskMemAlloc(3 * sizeof(LPWSTR));
    source.calpwstr.pElems[0] = task_text(L"Front");
    /* An empty element checks that a zero-length string is copied too. */
    source.calpwstr.pElems[1] = task_text(L"");
    source.calpwstr.pElems[2] = task_text(L"Rear left");
    CHECK_EQ(PropVariantCopy(&copy, &source), S_OK, "lpwstr-vector-copy");
    CHECK(copy.vt == (VT_VECTOR | VT_LPWSTR) && copy.calpwstr.cElems == 3, "lpwstr-vector-type");
    /* Both the array and the first element must be new pointers, which makes the copy deep. */
    CHECK(copy.calpwstr.pElems != source.calpwstr.pElems && copy.calpwstr.pElems[0] != source.calpwstr.pElems[0],
          "lpwstr-vector-independent");
    CHECK_LOW(copy.calpwstr.pElems, "lpwstr-vector-low");
    /* The source is cleared before the copy is read, so the copy must hold no pointer into freed
       memory. */
    CHECK_EQ(PropVariantClear(&source), S_OK, "lpwstr-vector-clear-source");
    CHECK(source.vt == VT_EMPTY, "lpwstr-vector-source-empty");
    CHECK(qintest_same_wide(copy.calpwstr.pElems[0], L"Front") && qintest_same_wide(copy.calpwstr.pElems[1], L"") &&
              qintest_same_wide(copy.calpwstr.pElems[2], L"Rear left"),
          "lpwstr-vector-copy-intact");
    CHECK_EQ(PropVariantClear(&copy), S_OK, "lpwstr-vector-clear-copy");
}

static void vector_of_variants(void)
{
    PROPVARIANT source, copy;
    source.vt = VT_VECTOR | VT_VARIANT;
    source.capropvar.cElems = 3;
    source.capropvar.pElems = CoTaskMemAlloc(3 * sizeof(PROPVARIANT));
    PROPVARIANT *element = source.capropvar.pElems;
    element[0].vt = VT_LPSTR;
    /* Eight bytes hold "speaker" and its terminator. */
    element[0].pszVal = CoTaskMemAlloc(8);
    lstrcpyA(element[0].pszVal, "speaker");
    element[1].vt = VT_BSTR;
    element[1].bstrVal = SysAllocString(L"headset");
    element[2].vt = VT_I4;
    element[2].lVal = 44100;
    CHECK_EQ(PropVariantCopy(&copy, &source), S_OK, "variant-vector-copy");
    QinMalloc *malloc = NULL;
    CoGetMalloc(1, (IMalloc **)&malloc);
    /* Three PROPVARIANTs of 16 bytes each make 3 × 16 = 48 bytes, read back through the task
       allocator's GetSize on the copy's array. */
    CHECK_EQ(malloc->vtbl->GetSize(malloc, copy.capropvar.pElems), 48, "variant-vector-48-bytes");
    malloc->vtbl->Release(malloc);
    PROPVARIANT *copied = copy.capropvar.pElems;
    /* The LPSTR and BSTR elements must be new allocations; the VT_I4 element carries only a value. */
    CHECK(copied[0].pszVal != element[0].pszVal && copied[1].bstrVal != element[1].bstrVal,
          "variant-vector-deep");
    CHECK_EQ(PropVariantClear(&source), S_OK, "variant-vector-clear-source");
    CHECK(qintest_same(copied[0].pszVal, "speaker") && qintest_same_wide(copied[1].bstrVal, L"headset") &&
              SysStringLen(copied[1].bstrVal) == 7 && copied[2].lVal == 44100,
          "variant-vector-copy-intact");
    CHECK_EQ(PropVariantClear(&copy), S_OK, "variant-vector-clear-copy");

    /* One element of a refused type fails the whole copy. */
    PROPVARIANT withObject;
    withObject.vt = VT_VECTOR | VT_VARIANT;
    withObject.capropvar.cElems = 2;
    /* A copyable string followed by a VT_UNKNOWN, a type the refusals table also lists. */
    withObject.capropvar.pElems = CoTaskMemAlloc(2 * sizeof(PROPVARIANT));
    withObject.capropvar.pElems[0].vt = VT_LPWSTR;
    withObject.capropvar.pElems[0].pwszVal = task_text(L"kept");
    withObject.capropvar.pElems[1].vt = VT_UNKNOWN;
    withObject.capropvar.pElems[1].punkVal = NULL;
    PROPVARIANT untouched;
    /* Sentinels: a refused copy must leave the destination exactly as it was, with nothing half
       written. */
    untouched.vt = 0x7777;
    untouched.lVal = 0x12345678;
    CHECK_EQ(PropVariantCopy(&untouched, &withObject), STG_INVALID, "variant-vector-refused-element");
    CHECK(untouched.vt == 0x7777 && untouched.lVal == 0x12345678, "variant-vector-refused-untouched");
    /* Element 1 is set to VT_EMPTY first, because PropVariantClear refuses VT_UNKNOWN; the clear
       then frees the array and the string. */
    withObject.capropvar.pElems[1].vt = VT_EMPTY;
    CHECK_EQ(PropVariantClear(&withObject), S_OK, "variant-vector-refused-clear");
}

static void plain_values(void)
{
    /* Static, so the original bytes stay readable after blob is cleared and can be compared with
       the copy. */
    static BYTE bytes[5] = {1, 2, 3, 4, 5};
    PROPVARIANT blob, blobCopy;
    blob.vt = VT_BLOB;
    blob.blob.cbSize = 5;
    blob.blob.pBlobData = CoTaskMemAlloc(5);
    for (int i = 0; i < 5; ++i)
        blob.blob.pBlobData[i] = bytes[i];
    CHECK_EQ(PropVariantCopy(&blobCopy, &blob), S_OK, "blob-copy");
    CHECK(blobCopy.blob.pBlobData != blob.blob.pBlobData && blobCopy.blob.cbSize == 5, "blob-independent");
    PropVariantClear(&blob);
    CHECK(same_bytes(blobCopy.blob.pBlobData, bytes, 5), "blob-copy-intact");
    CHECK_EQ(PropVariantClear(&blobCopy), S_OK, "blob-clear-copy");

    /* A fixed value, compared with the copy after the source has been cleared. */
    static const GUID known = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
    PROPVARIANT clsid, clsidCopy;
    clsid.vt = VT_CLSID;
    /* The GUID lives in task memory so that clearing clsid can free it. */
    clsid.puuid = CoTaskMemAlloc(sizeof(GUID));
    *clsid.puuid = known;
    CHECK_EQ(PropVariantCopy(&clsidCopy, &clsid), S_OK, "clsid-copy");
    CHECK(clsidCopy.puuid != clsid.puuid, "clsid-independent");
    PropVariantClear(&clsid);
    CHECK(same_guid(clsidCopy.puuid, &known), "clsid-copy-intact");
    CHECK_EQ(PropVariantClear(&clsidCopy), S_OK, "clsid-clear-copy");

    /* Clipboard data is shared, never freed by a clear. */
    static CLIPDATA clip = {4, 1, bytes};
    /* clip and its bytes are static; the clear must zero the variant and leave the CLIPDATA
       untouched. */
    PROPVARIANT cf;
    cf.vt = VT_CF;
    cf.pclipdata = &clip;
    CHECK_EQ(PropVariantClear(&cf), S_OK, "cf-clear");
    CHECK(cf.vt == VT_EMPTY && cf.pclipdata == NULL, "cf-zeroed");

    /* FreePropVariantArray clears each element: the LPSTR's two bytes are freed and the VT_I2
       holds no pointer; both must end up VT_EMPTY. */
    PROPVARIANT array[2];
    array[0].vt = VT_LPSTR;
    array[0].pszVal = CoTaskMemAlloc(2);
    array[1].vt = VT_I2;
    CHECK_EQ(FreePropVariantArray(2, array), S_OK, "freepropvariantarray");
    CHECK(array[0].vt == VT_EMPTY && array[1].vt == VT_EMPTY, "freepropvariantarray-empty");
}

static void refusals(void)
{
    /* Each type must be refused by both copy and clear; 15 and 73 are tested as bare numbers. */
    static const VARTYPE refused[] = {VT_UNKNOWN, VT_DISPATCH, VT_VARIANT, VT_INT, VT_UINT, VT_ARRAY | VT_I4,
                                      VT_BYREF | VT_I4, VT_VECTOR | VT_DECIMAL, 15, 73};
    /* ANDed once per type, so one wrong answer fails the whole check. */
    int copies = 1, clears = 1;
    for (DWORD i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
        PROPVARIANT source, dest;
        source.vt = refused[i];
        /* A sentinel across the full 8-byte value lets the clear check confirm that a refused
           variant keeps every byte. */
        source.hVal.QuadPart = 0x1122334455667788ll;
        dest.vt = 0x7777;
        copies &= PropVariantCopy(&dest, &source) == STG_INVALID && dest.vt == 0x7777;
        clears &= PropVariantClear(&source) == STG_INVALID && source.vt == refused[i] &&
                  source.hVal.QuadPart == 0x1122334455667788ll;
    }
    CHECK(copies, "refused-types-copy");
    CHECK(clears, "refused-types-clear");

    /* A count whose bytes pass 4 GB fails cleanly. */
    PROPVARIANT huge, dest;
    huge.vt = VT_VECTOR | VT_I8;
    /* 0x40000001 elements of 8 bytes come to 0x200000008 bytes, which does not fit in 32 bits
       because only its low 8 remain; the copy must refuse and not work from that wrapped size. */
    huge.cah.cElems = 0x40000001;
    /* Only 16 bytes are real; the copy must refuse before reading them. */
    huge.cah.pElems = CoTaskMemAlloc(16);
    dest.vt = 0x7777;
    CHECK_EQ(PropVariantCopy(&dest, &huge), STG_INVALID, "overflowing-vector");
    CHECK(dest.vt == 0x7777, "overflowing-vector-untouched");
    /* The array is freed directly rather than through PropVariantClear, because the variant still
       claims 0x40000001 elements. */
    CoTaskMemFree(huge.cah.pElems);
}

/* A stream whose references are counted: a copy holds one. */
static LONG gStreamCount = 1;
/* Refuses every IID and writes NULL; only the reference counts matter to this test. */
static HRESULT WINAPI Stream_QueryInterface(QinUnknown *self, const GUID *iid, void **object)
{
    (void)self;
    (void)iid;
    *object = NULL;
    return E_NOINTERFACE;
}
/* The count is global, shared by every object built on kStreamTable; it starts at 1 for the
   reference held by streams(). */
static ULONG WINAPI Stream_AddRef(QinUnknown *self)
{
    (void)self;
    return (ULONG)++gStreamCount;
}
static ULONG WINAPI Stream_Release(QinUnknown *self)
{
    (void)self;
    return (ULONG)--gStreamCount;
}
static const QinUnknownVtbl kStreamTable = {Stream_QueryInterface, Stream_AddRef, Stream_Release};

static void streams(void)
{
    /* A stack object with no storage to free; Release only counts. */
    QinUnknown stream = {&kStreamTable};
    PROPVARIANT source, copy;
    source.vt = VT_STREAM;
    source.pStream = (IStream *)&stream;
    CHECK_EQ(PropVariantCopy(&copy, &source), S_OK, "stream-copy");
    /* The copy took a reference: 1 becomes 2. */
    CHECK_EQ(gStreamCount, 2, "stream-copy-addref");
    CHECK_EQ(PropVariantClear(&copy), S_OK, "stream-clear");
    /* Clearing the copy gives it back: 2 becomes 1. */
    CHECK_EQ(gStreamCount, 1, "stream-clear-release");
}

void entry(void)
{
    /* Must run first so that the allocator is created during the race; qintest_finish reports
       everything at the end. */
    first_use_from_eight_threads();
    allocator();
    vector_of_wide_strings();
    vector_of_variants();
    plain_values();
    refusals();
    streams();
    qintest_finish();
}
