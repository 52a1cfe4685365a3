/* Automation strings, variants and safe arrays through the real exports.
   The functions games import from oleaut32 by ordinal are imported by
   ordinal here (oleaut32_ordinals.def), so a wrong ordinal in the runtime's
   export table calls the wrong function; the rest by name. */
#include "comtest.h"

/* These are the codes the checks below expect for a bad dimension or index (BADINDEX) and for a
   locked array (LOCKED). */
#define BADINDEX ((HRESULT)0x8002000B)
#define LOCKED ((HRESULT)0x8002000D)

/* The 32-bit byte length stored before a BSTR's text. */
static DWORD stored_length(BSTR text)
{
    /* The stored word counts bytes, not characters, so "Grylhold" stores 16 for its 8 wide
       characters. */
    return ((DWORD *)text)[-1];
}

static void strings(void)
{
    BSTR text = SysAllocString(L"Grylhold");
    CHECK_LOW(text, "bstr-low");
    CHECK_EQ(stored_length(text), 16, "bstr-length-word");
    CHECK_EQ(SysStringLen(text), 8, "bstr-sysstringlen");
    CHECK_EQ(SysStringByteLen(text), 16, "bstr-sysstringbytelen");
    CHECK(text[8] == 0 && qintest_same_wide(text, L"Grylhold"), "bstr-terminated");
    SysFreeString(text);

    /* An empty string is still allocated, not NULL, while NULL text gives NULL, and the length
       calls return 0 for NULL. */
    BSTR empty = SysAllocString(L"");
    CHECK(empty != NULL && SysStringLen(empty) == 0 && empty[0] == 0, "bstr-empty-not-null");
    SysFreeString(empty);
    CHECK(SysAllocString(NULL) == NULL, "bstr-null-text");
    CHECK_EQ(SysStringLen(NULL), 0, "bstr-null-length");
    CHECK_EQ(SysStringByteLen(NULL), 0, "bstr-null-byte-length");
    SysFreeString(NULL);

    /* Three bytes give one whole wide character, so SysStringLen rounds 3 / 2 down to 1. The bytes
       after the data must be zero. */
    BSTR odd = SysAllocStringByteLen("abc", 3);
    const BYTE *bytes = (const BYTE *)odd;
    CHECK_EQ(stored_length(odd), 3, "bstr-odd-length-word");
    CHECK_EQ(SysStringLen(odd), 1, "bstr-odd-sysstringlen");
    CHECK(bytes[0] == 'a' && bytes[2] == 'c' && bytes[3] == 0 && bytes[4] == 0, "bstr-odd-terminator");
    SysFreeString(odd);
    /* With NULL data, 5 zeroed bytes are followed by the two terminator bytes, which is why 7
       bytes are compared. */
    BSTR zeros = SysAllocStringByteLen(NULL, 5);
    CHECK(zeros && same_bytes(zeros, "\0\0\0\0\0\0", 7), "bstr-bytes-from-nothing");
    SysFreeString(zeros);

    /* Only the first 3 characters of the source are copied. */
    BSTR part = SysAllocStringLen(L"abcdef", 3);
    CHECK(SysStringLen(part) == 3 && qintest_same_wide(part, L"abc"), "bstr-len-part");
    SysFreeString(part);
    /* With NULL text, all 4 characters are zero, as is the terminator at index 4. */
    BSTR blank = SysAllocStringLen(NULL, 4);
    CHECK(SysStringLen(blank) == 4 && blank[0] == 0 && blank[3] == 0 && blank[4] == 0, "bstr-len-zeroed");
    SysFreeString(blank);
}

static void reallocation(void)
{
    BSTR text = SysAllocString(L"abc");
    /* When growing from its own text, the first 3 characters must survive and a terminator must
       sit at index 10. What lies between is not checked. */
    CHECK_EQ(SysReAllocStringLen(&text, text, 10), TRUE, "realloc-grow");
    CHECK(text[0] == 'a' && text[1] == 'b' && text[2] == 'c' && text[10] == 0 && SysStringLen(text) == 10,
          "realloc-grow-keeps-text");
    CHECK_LOW(text, "realloc-grow-low");
    CHECK_EQ(SysReAllocStringLen(&text, L"replaced", 8), TRUE, "realloc-new-text");
    CHECK(qintest_same_wide(text, L"replaced") && SysStringLen(text) == 8, "realloc-new-text-value");
    /* The source is the string's own tail: "replaced" from index 2 is "placed", and 4 characters
       of it give "plac". */
    CHECK_EQ(SysReAllocStringLen(&text, text + 2, 4), TRUE, "realloc-own-tail");
    CHECK(qintest_same_wide(text, L"plac") && SysStringLen(text) == 4, "realloc-own-tail-value");
    BSTR before = text;
    /* 0x80000000 characters cannot be allocated. The call returns FALSE and leaves both the
       pointer and the text as they were. */
    CHECK_EQ(SysReAllocStringLen(&text, NULL, 0x80000000u), FALSE, "realloc-too-long");
    CHECK(text == before && qintest_same_wide(text, L"plac"), "realloc-too-long-unchanged");
    SysFreeString(text);

    BSTR none = NULL;
    CHECK_EQ(SysReAllocStringLen(&none, L"xy", 2), TRUE, "realloc-from-null");
    CHECK(none && qintest_same_wide(none, L"xy"), "realloc-from-null-value");
    SysFreeString(none);

    BSTR joined = NULL;
    BSTR left = SysAllocString(L"Gryl"), right = SysAllocString(L"hold");
    CHECK_EQ(VarBstrCat(left, right, &joined), S_OK, "varbstrcat");
    CHECK(joined && qintest_same_wide(joined, L"Grylhold") && SysStringLen(joined) == 8, "varbstrcat-text");
    SysFreeString(joined);
    /* A NULL side is joined as an empty string. Both sides NULL still give an allocated empty
       string. */
    CHECK_EQ(VarBstrCat(NULL, right, &joined), S_OK, "varbstrcat-null-left");
    CHECK(qintest_same_wide(joined, L"hold"), "varbstrcat-null-left-text");
    SysFreeString(joined);
    CHECK_EQ(VarBstrCat(NULL, NULL, &joined), S_OK, "varbstrcat-both-null");
    CHECK(joined != NULL && SysStringLen(joined) == 0, "varbstrcat-both-null-empty");
    SysFreeString(joined);
    /* Odd byte lengths are joined byte by byte: 3 + 1 gives 4 bytes "abcd", not whole characters. */
    BSTR a = SysAllocStringByteLen("abc", 3), b = SysAllocStringByteLen("d", 1);
    CHECK_EQ(VarBstrCat(a, b, &joined), S_OK, "varbstrcat-odd");
    CHECK(SysStringByteLen(joined) == 4 && same_bytes(joined, "abcd", 4), "varbstrcat-odd-bytes");
    /* A compound literal lists the five strings still held so one loop can free them. Here joined
       is the result of the odd-length join. */
    for (BSTR *each = (BSTR[]){left, right, a, b, joined}, *end = each + 5; each < end; ++each)
        SysFreeString(*each);

    /* number starts at 9. 4000000000 fits in a ULONG, "-1" overflows, and text does not convert.
       Each failed conversion must leave number at its last good value. */
    ULONG number = 9;
    CHECK_EQ(VarUI4FromStr(L"4000000000", 0, 0, &number), S_OK, "varui4fromstr");
    CHECK_EQ(number, 4000000000u, "varui4fromstr-value");
    CHECK_EQ(VarUI4FromStr(L"-1", 0, 0, &number), DISP_E_OVERFLOW, "varui4fromstr-negative");
    CHECK_EQ(VarUI4FromStr(L"twelve", 0, 0, &number), DISP_E_TYPEMISMATCH, "varui4fromstr-text");
    CHECK_EQ(number, 4000000000u, "varui4fromstr-untouched");
}

/* An object whose references are counted. */
static LONG gReferences = 1;
/* Refuses every interface and sets the out pointer to NULL. */
static HRESULT WINAPI Counted_QueryInterface(QinUnknown *self, const GUID *iid, void **object)
{
    (void)self;
    (void)iid;
    *object = NULL;
    return E_NOINTERFACE;
}
/* Every instance shares gReferences, so the checks use a single object. The count starts at 1, as
   if the test holds one reference. */
static ULONG WINAPI Counted_AddRef(QinUnknown *self)
{
    (void)self;
    return (ULONG)++gReferences;
}
static ULONG WINAPI Counted_Release(QinUnknown *self)
{
    (void)self;
    return (ULONG)--gReferences;
}
/* The entries follow the QueryInterface, AddRef, Release order of the table. */
static const QinUnknownVtbl kCountedTable = {Counted_QueryInterface, Counted_AddRef, Counted_Release};

static void variants(void)
{
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = 77;
    /* Only vt is reset, so the 77 left in lVal must still be there. */
    VariantInit(&v);
    CHECK(v.vt == VT_EMPTY && v.lVal == 77, "variantinit-type-only");

    VARIANT source, copy;
    /* copy is initialised before the first copy because VariantCopy clears its destination first. */
    VariantInit(&copy);
    /* A NULL BSTR is copied as an allocated empty string, not as NULL. */
    source.vt = VT_BSTR;
    source.bstrVal = NULL;
    CHECK_EQ(VariantCopy(&copy, &source), S_OK, "variantcopy-null-bstr");
    CHECK(copy.vt == VT_BSTR && copy.bstrVal != NULL && SysStringLen(copy.bstrVal) == 0,
          "variantcopy-null-bstr-empty");
    source.bstrVal = SysAllocString(L"text");
    CHECK_EQ(VariantCopy(&copy, &source), S_OK, "variantcopy-bstr");
    CHECK(copy.bstrVal != source.bstrVal && qintest_same_wide(copy.bstrVal, L"text"), "variantcopy-bstr-deep");
    VariantClear(&source);
    VariantClear(&copy);
    /* source is empty after VariantClear, and only its type is set here. VT_CLSID is not a type a
       variant may hold, so the copy is refused. */
    source.vt = VT_CLSID;
    CHECK_EQ(VariantCopy(&copy, &source), DISP_E_BADVARTYPE, "variantcopy-clsid");

    /* Copying must AddRef the object, taking the count from 1 to 2. Clearing must Release it back
       to 1 and leave the copy VT_EMPTY. */
    QinUnknown counted = {&kCountedTable};
    source.vt = VT_UNKNOWN;
    source.punkVal = (IUnknown *)&counted;
    CHECK_EQ(VariantCopy(&copy, &source), S_OK, "variantcopy-unknown");
    CHECK_EQ(gReferences, 2, "variantcopy-unknown-addref");
    CHECK_EQ(VariantClear(&copy), S_OK, "variantclear-unknown");
    CHECK(gReferences == 1 && copy.vt == VT_EMPTY, "variantclear-unknown-release");

    LONG referenced = 1234;
    /* VariantCopyInd follows a by-reference pointer, so the copy holds the plain VT_I4 value 1234. */
    source.vt = VT_I4 | VT_BYREF;
    source.plVal = &referenced;
    CHECK_EQ(VariantCopyInd(&copy, &source), S_OK, "variantcopyind-i4");
    CHECK(copy.vt == VT_I4 && copy.lVal == 1234, "variantcopyind-i4-value");
    /* A vector type, even by reference, is refused with E_INVALIDARG. */
    source.vt = VT_VECTOR | VT_I4 | VT_BYREF;
    CHECK_EQ(VariantCopyInd(&copy, &source), E_INVALIDARG, "variantcopyind-vector");
    BSTR shared = SysAllocString(L"shared");
    source.vt = VT_BSTR | VT_BYREF;
    source.pbstrVal = &shared;
    /* The copy must own a new string, so shared is freed on its own afterwards. */
    CHECK_EQ(VariantCopyInd(&copy, &source), S_OK, "variantcopyind-bstr");
    CHECK(copy.vt == VT_BSTR && copy.bstrVal != shared && qintest_same_wide(copy.bstrVal, L"shared"),
          "variantcopyind-bstr-own");
    VariantClear(&copy);
    SysFreeString(shared);
    VARIANT inner;
    inner.vt = VT_R8;
    inner.dblVal = 2.5;
    source.vt = VT_VARIANT | VT_BYREF;
    source.pvarVal = &inner;
    CHECK_EQ(VariantCopyInd(&copy, &source), S_OK, "variantcopyind-variant");
    CHECK(copy.vt == VT_R8 && copy.dblVal == 2.5, "variantcopyind-variant-value");
    source.vt = VT_I4 | VT_BYREF;
    source.plVal = &referenced;
    /* Source and destination are the same variant here. It is replaced by the value it pointed at. */
    CHECK_EQ(VariantCopyInd(&source, &source), S_OK, "variantcopyind-in-place");
    CHECK(source.vt == VT_I4 && source.lVal == 1234, "variantcopyind-in-place-value");

    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(L" 12 ");
    /* The text " 12 " converts to 12 despite its blanks. Changing it in place to VT_UI1 gives the
       byte 12. */
    CHECK_EQ(VariantChangeType(&copy, &source, 0, VT_I4), S_OK, "variantchangetype-text");
    CHECK(copy.vt == VT_I4 && copy.lVal == 12, "variantchangetype-text-value");
    CHECK_EQ(VariantChangeType(&source, &source, 0, VT_UI1), S_OK, "variantchangetype-in-place");
    CHECK(source.vt == VT_UI1 && source.bVal == 12, "variantchangetype-in-place-value");
}

static void string_arrays(void)
{
    SAFEARRAY *array = NULL;
    /* Zero dimensions and a NULL out pointer are refused with different codes. */
    CHECK_EQ(SafeArrayAllocDescriptor(0, &array), E_INVALIDARG, "descriptor-no-dimensions");
    CHECK_EQ(SafeArrayAllocDescriptor(1, NULL), E_POINTER, "descriptor-null-out");
    CHECK_EQ(SafeArrayAllocDescriptorEx(VT_BSTR, 1, &array), S_OK, "descriptor-bstr");
    CHECK_LOW(array, "descriptor-low");
    VARTYPE vt = 0;
    CHECK(array->cbElements == 4 && SafeArrayGetVartype(array, &vt) == S_OK && vt == VT_BSTR, "descriptor-bstr-type");
    CHECK_EQ(((DWORD *)array)[-1], VT_BSTR, "descriptor-type-before");
    /* Bounds must be filled in before SafeArrayAllocData sizes the block: 3 elements, indexed from
       1. */
    array->rgsabound[0].cElements = 3;
    array->rgsabound[0].lLbound = 1;
    CHECK_EQ(SafeArrayAllocData(array), S_OK, "bstr-array-data");
    CHECK_LOW(array->pvData, "bstr-array-data-low");
    BSTR *elements = array->pvData;
    CHECK(elements[0] == NULL && elements[2] == NULL, "bstr-array-zeroed");
    elements[0] = SysAllocString(L"one");
    elements[2] = SysAllocStringByteLen("odd", 3);

    SAFEARRAY *copy = NULL;
    CHECK_EQ(SafeArrayCopy(array, &copy), S_OK, "bstr-array-copy");
    CHECK_LOW(copy, "bstr-array-copy-low");
    BSTR *copied = copy->pvData;
    /* Non-NULL strings are copied into new ones, and the NULL middle element stays NULL. */
    CHECK(copied[0] != elements[0] && copied[2] != elements[2] && copied[1] == NULL, "bstr-array-copy-own-strings");
    CHECK(copy->rgsabound[0].lLbound == 1 && copy->rgsabound[0].cElements == 3, "bstr-array-copy-bounds");
    CHECK_EQ(SafeArrayDestroy(array), S_OK, "bstr-array-destroy");
    /* The copy must outlive the destroyed original, including the byte length of 3 for the odd
       string. */
    CHECK(qintest_same_wide(copied[0], L"one") && SysStringByteLen(copied[2]) == 3 && same_bytes(copied[2], "odd", 3),
          "bstr-array-copy-intact");

    /* A locked array is refused and nothing is freed. */
    copy->cLocks = 1;
    /* While cLocks is nonzero, each destroy call is refused and nothing is freed. */
    CHECK_EQ(SafeArrayDestroy(copy), LOCKED, "locked-destroy");
    CHECK_EQ(SafeArrayDestroyData(copy), LOCKED, "locked-destroy-data");
    CHECK_EQ(SafeArrayDestroyDescriptor(copy), LOCKED, "locked-destroy-descriptor");
    CHECK(copy->pvData == copied && qintest_same_wide(copied[0], L"one"), "locked-nothing-freed");
    VARIANT holder;
    holder.vt = VT_ARRAY | VT_BSTR;
    holder.parray = copy;
    /* VariantClear reports the lock yet still empties the variant, and the array and its strings
       must survive. */
    CHECK_EQ(VariantClear(&holder), LOCKED, "locked-variantclear");
    CHECK(holder.vt == VT_EMPTY && qintest_same_wide(copied[0], L"one"), "locked-variantclear-alive");
    copy->cLocks = 0;
    CHECK_EQ(SafeArrayDestroy(copy), S_OK, "unlocked-destroy");

    /* The element kind a game sets itself is honoured too. */
    SAFEARRAY *manual = NULL;
    /* A plain descriptor has no stored type. Setting FADF_BSTR and the element size by hand is
       enough for the copy to duplicate the string, yet SafeArrayGetVartype still fails. */
    SafeArrayAllocDescriptor(1, &manual);
    manual->fFeatures = FADF_BSTR;
    manual->cbElements = sizeof(BSTR);
    manual->rgsabound[0].cElements = 1;
    SafeArrayAllocData(manual);
    ((BSTR *)manual->pvData)[0] = SysAllocString(L"mine");
    SAFEARRAY *manualCopy = NULL;
    CHECK_EQ(SafeArrayCopy(manual, &manualCopy), S_OK, "manual-copy");
    CHECK(((BSTR *)manualCopy->pvData)[0] != ((BSTR *)manual->pvData)[0], "manual-copy-own-string");
    CHECK_EQ(SafeArrayGetVartype(manual, &vt), E_INVALIDARG, "manual-no-type");
    SafeArrayDestroy(manual);
    SafeArrayDestroy(manualCopy);

    SAFEARRAY *objects = NULL;
    CHECK_EQ(SafeArrayAllocDescriptorEx(VT_UNKNOWN, 1, &objects), S_OK, "descriptor-unknown");
    /* For VT_UNKNOWN, the Ex form must leave fFeatures at 0 and store no readable type. */
    CHECK(objects->fFeatures == 0 && objects->cbElements == 4, "descriptor-unknown-features");
    CHECK_EQ(SafeArrayGetVartype(objects, &vt), E_INVALIDARG, "descriptor-unknown-no-type");
    SafeArrayDestroyDescriptor(objects);
    CHECK(SafeArrayCreate(VT_I4, 1, NULL) == NULL, "safearraycreate-null");
}

static void variant_arrays(void)
{
    SAFEARRAY *array = NULL;
    CHECK_EQ(SafeArrayAllocDescriptorEx(VT_VARIANT, 1, &array), S_OK, "variant-array");
    /* Two variants are allocated: a BSTR and a VT_I4. */
    array->rgsabound[0].cElements = 2;
    SafeArrayAllocData(array);
    VARIANT *elements = array->pvData;
    elements[0].vt = VT_BSTR;
    elements[0].bstrVal = SysAllocString(L"first");
    elements[1].vt = VT_I4;
    elements[1].lVal = -9;
    SAFEARRAY *copy = NULL;
    CHECK_EQ(SafeArrayCopy(array, &copy), S_OK, "variant-array-copy");
    VARIANT *copied = copy->pvData;
    CHECK(copied[0].vt == VT_BSTR && copied[0].bstrVal != elements[0].bstrVal && copied[1].lVal == -9,
          "variant-array-copy-deep");
    CHECK_EQ(SafeArrayDestroy(array), S_OK, "variant-array-destroy");
    CHECK(qintest_same_wide(copied[0].bstrVal, L"first"), "variant-array-copy-intact");

    VARIANT holder, held;
    holder.vt = VT_ARRAY | VT_VARIANT;
    holder.parray = copy;
    VariantInit(&held);
    /* Copying a variant that holds VT_ARRAY | VT_VARIANT copies the array itself, so held gets its
       own array and strings. Clearing held and then holder frees both arrays. */
    CHECK_EQ(VariantCopy(&held, &holder), S_OK, "variant-array-in-variant-copy");
    CHECK(held.parray != copy && qintest_same_wide(((VARIANT *)held.parray->pvData)[0].bstrVal, L"first"),
          "variant-array-in-variant-deep");
    CHECK_EQ(VariantClear(&held), S_OK, "variant-array-in-variant-clear");
    CHECK_EQ(VariantClear(&holder), S_OK, "variant-array-holder-clear");
}

static void bounds(void)
{
    SAFEARRAY *grid = NULL;
    SafeArrayAllocDescriptorEx(VT_I2, 2, &grid);
    /* Bounds are stored the last dimension first. */
    grid->rgsabound[0].cElements = 4;
    grid->rgsabound[0].lLbound = -2;
    grid->rgsabound[1].cElements = 3;
    grid->rgsabound[1].lLbound = 10;
    SafeArrayAllocData(grid);
    LONG bound = 999;
    static const struct {
        UINT dimension;
        int upper;
        HRESULT expected;
        LONG value;
    } rows[] = {
        {1, 0, S_OK, 10}, {1, 1, S_OK, 12}, {2, 0, S_OK, -2}, {2, 1, S_OK, 1},
        {0, 0, BADINDEX, 0}, {3, 1, BADINDEX, 0}, {0x80000000u, 0, BADINDEX, 0},
    };
    int boundsOk = 1;
    for (DWORD i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        bound = 999;
        HRESULT answer = rows[i].upper ? SafeArrayGetUBound(grid, rows[i].dimension, &bound)
                                       : SafeArrayGetLBound(grid, rows[i].dimension, &bound);
        /* A refused row must leave bound at 999. Dimensions 0, 3 and 0x80000000 are all out of
           range for two dimensions. */
        boundsOk &= answer == rows[i].expected && bound == (answer == S_OK ? rows[i].value : 999);
    }
    CHECK(boundsOk, "bounds-rows");
    CHECK_EQ(SafeArrayGetUBound(grid, 1, NULL), E_INVALIDARG, "bounds-null-out");
    CHECK_EQ(SafeArrayGetLBound(NULL, 1, &bound), E_INVALIDARG, "bounds-null-array");

    static const struct {
        LONG indices[2]; /* rightmost dimension first */
        HRESULT expected;
        int element;
    } pointers[] = {
        {{-2, 10}, S_OK, 0}, {{1, 10}, S_OK, 3}, {{-2, 11}, S_OK, 4}, {{1, 12}, S_OK, 11},
        {{2, 10}, BADINDEX, 0}, {{-3, 10}, BADINDEX, 0}, {{0, 13}, BADINDEX, 0}, {{0, 9}, BADINDEX, 0},
    };
    int pointersOk = 1;
    for (DWORD i = 0; i < sizeof pointers / sizeof pointers[0]; ++i) {
        void *element = MARKER;
        HRESULT answer = SafeArrayPtrOfIndex(grid, (LONG *)pointers[i].indices, &element);
        /* The element number is (indices[0] + 2) + 4 × (indices[1] − 10), and each VT_I2 element
           takes 2 bytes. For example, {1, 12} gives 3 + 8 = 11, which is byte 22. A refused row
           must leave element at MARKER. */
        pointersOk &= answer == pointers[i].expected &&
                      element == (answer == S_OK ? (BYTE *)grid->pvData + 2 * pointers[i].element : MARKER);
    }
    CHECK(pointersOk, "ptrofindex-rows");
    void *element = MARKER;
    CHECK_EQ(SafeArrayPtrOfIndex(grid, NULL, &element), E_INVALIDARG, "ptrofindex-null-indices");
    SafeArrayDestroy(grid);

    /* Element counts whose bytes reach 2 GB: refused, never a short block. */
    SAFEARRAY *huge = NULL;
    SafeArrayAllocDescriptorEx(VT_I4, 2, &huge);
    /* 0x10000 × 0x10000 elements of 4 bytes each overflow 32 bits. Allocation is refused and
       pvData stays NULL, copying sets its out pointer to NULL, and destroying still succeeds. */
    huge->rgsabound[0].cElements = 0x10000;
    huge->rgsabound[1].cElements = 0x10000;
    CHECK_EQ(SafeArrayAllocData(huge), E_OUTOFMEMORY, "overflow-two-dimensions");
    CHECK(huge->pvData == NULL, "overflow-no-data");
    SAFEARRAY *hugeCopy = MARKER;
    CHECK_EQ(SafeArrayCopy(huge, &hugeCopy), E_OUTOFMEMORY, "overflow-copy");
    CHECK(hugeCopy == NULL, "overflow-copy-null");
    CHECK_EQ(SafeArrayDestroy(huge), S_OK, "overflow-destroy");
    SAFEARRAY *wide = NULL;
    SafeArrayAllocDescriptorEx(VT_I1, 3, &wide);
    /* 0x800 × 0x800 × 0x200 one-byte elements make exactly 2 GB, which is refused. */
    wide->rgsabound[0].cElements = 0x800;
    wide->rgsabound[1].cElements = 0x800;
    wide->rgsabound[2].cElements = 0x200;
    CHECK_EQ(SafeArrayAllocData(wide), E_OUTOFMEMORY, "overflow-2gb-of-bytes");
    SafeArrayDestroy(wide);
    SAFEARRAY *big = NULL;
    SafeArrayAllocDescriptor(1, &big);
    /* Two elements of 0x40000000 bytes also reach 2 GB, so allocation is refused. */
    big->cbElements = 0x40000000;
    big->rgsabound[0].cElements = 2;
    CHECK_EQ(SafeArrayAllocData(big), E_OUTOFMEMORY, "overflow-element-size");
    SafeArrayDestroy(big);
}

static void vectors(void)
{
    BSTR bytes = SysAllocStringByteLen("\x01\x02\xff", 3);
    SAFEARRAY *vector = NULL;
    /* Each byte becomes one VT_UI1 element of a one-dimensional array indexed from 0, and
       BstrFromVector turns it back into 3 bytes. */
    CHECK_EQ(VectorFromBstr(bytes, &vector), S_OK, "vectorfrombstr");
    CHECK_LOW(vector, "vectorfrombstr-low");
    VARTYPE vt = 0;
    CHECK(vector->cDims == 1 && vector->cbElements == 1 && vector->rgsabound[0].cElements == 3 &&
              vector->rgsabound[0].lLbound == 0 && SafeArrayGetVartype(vector, &vt) == S_OK && vt == VT_UI1,
          "vectorfrombstr-shape");
    CHECK(same_bytes(vector->pvData, "\x01\x02\xff", 3), "vectorfrombstr-bytes");
    BSTR back = NULL;
    CHECK_EQ(BstrFromVector(vector, &back), S_OK, "bstrfromvector");
    CHECK(SysStringByteLen(back) == 3 && same_bytes(back, "\x01\x02\xff", 3), "bstrfromvector-bytes");
    CHECK_EQ(SafeArrayDestroy(vector), S_OK, "vector-destroy");
    SysFreeString(back);
    SysFreeString(bytes);
    /* A NULL vector is refused, and the out pointer is set to NULL. */
    CHECK_EQ(BstrFromVector(NULL, &back), E_INVALIDARG, "bstrfromvector-null");
    CHECK(back == NULL, "bstrfromvector-null-out");
    CHECK_EQ(VectorFromBstr(NULL, NULL), E_INVALIDARG, "vectorfrombstr-null-out");
}

static void error_objects(void)
{
    /* Each out pointer is preset to MARKER so the checks show the call wrote NULL. With no error
       object set, GetErrorInfo returns S_FALSE. */
    void *object = MARKER;
    CHECK_EQ(GetErrorInfo(0, (IErrorInfo **)&object), S_FALSE, "geterrorinfo-by-ordinal");
    CHECK(object == NULL, "geterrorinfo-by-ordinal-null");
    CHECK_EQ(SetErrorInfo(0, NULL), S_OK, "seterrorinfo-by-ordinal");
    object = MARKER;
    CHECK_EQ(CreateErrorInfo((ICreateErrorInfo **)&object), E_NOTIMPL, "createerrorinfo-by-ordinal");
    CHECK(object == NULL, "createerrorinfo-by-ordinal-null");
    object = MARKER;
    CHECK_EQ(LoadTypeLib(L"game.tlb", (ITypeLib **)&object), E_NOTIMPL, "loadtypelib-by-ordinal");
    CHECK(object == NULL, "loadtypelib-by-ordinal-null");
    object = MARKER;
    CHECK_EQ(LoadRegTypeLib(&IID_IUnknown, 1, 0, 0, (ITypeLib **)&object), E_NOTIMPL, "loadregtypelib-by-ordinal");
    CHECK(object == NULL, "loadregtypelib-by-ordinal-null");
}

void entry(void)
{
    error_objects();
    strings();
    reallocation();
    variants();
    string_arrays();
    variant_arrays();
    bounds();
    vectors();
    qintest_finish();
}
