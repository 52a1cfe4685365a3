/* The .x reader as a game uses it, through d3dxof's IDirectXFile: the
   standard templates registered, each corpus model loaded from disk and
   again from memory in its four forms and walked with GetNextDataObject,
   GetNextObject and GetData by member name. Each walk is written to
   walk-<model>-<form>-<source>.txt, which the after-run script compares
   line for line with the generator's expectation. Every pointer handed out
   must lie below 0x80000000. Then the error table, a few hundred damaged
   sources each ending at a no-access page, and the three release orders,
   after which the runtime's COM accounting (written at exit) must list no
   reader object. */
#define INITGUID
#include "qintest.h"

#include <initguid.h>
#include <dxfile.h>

#define MODELS 6
#define CORPUS "xfile-corpus\\"

typedef void(WINAPI *CorExitProcessFunction)(int);

/* The compiler's own calls for array initialisers (there is no C runtime). */
__attribute__((used)) void *memset(void *to, int value, unsigned int size)
{
    /* The stores go through a volatile pointer so that the loop is not turned back into a call to
       memset, which would call this function again. */
    volatile BYTE *bytes = to;
    for (unsigned int i = 0; i < size; ++i)
        bytes[i] = (BYTE)value;
    return to;
}

__attribute__((used)) void *memcpy(void *to, const void *from, unsigned int size)
{
    /* The target is written through a volatile pointer for the same reason as in memset, so that
       the loop is not turned into a memcpy call. */
    volatile BYTE *target = to;
    const BYTE *source = from;
    for (unsigned int i = 0; i < size; ++i)
        target[i] = source[i];
    return to;
}

/* The templates the walk reads members of. */
static const GUID kHeader = {0x3d82ab43, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
/* Each GUID below is compared in walk with the type that GetType reports, and picks which members
   get printed. A type not in this list prints only its header line. */
static const GUID kMesh = {0x3d82ab44, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
static const GUID kMaterial = {0x3d82ab4d, 0x62da, 0x11cf, {0xab, 0x39, 0x00, 0x20, 0xaf, 0x71, 0xe4, 0x33}};
static const GUID kNormals = {0xf6f23f43, 0x7686, 0x11cf, {0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3}};
static const GUID kCoords = {0xf6f23f40, 0x7686, 0x11cf, {0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3}};
static const GUID kMaterialList = {0xf6f23f42, 0x7686, 0x11cf, {0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3}};
static const GUID kTexture = {0xa42790e1, 0x7810, 0x11cf, {0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3}};
static const GUID kMatrix = {0xf6f23f41, 0x7686, 0x11cf, {0x8f, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xa3}};
/* kApp's members (id, bias, weight, label, flags, offset, note, count) are looked up by name in
   walk. Unless the registered templates define them, each lookup fails and prints its fallback
   value. */
static const GUID kApp = {0x6a1d7c2e, 0x93b4, 0x4f0a, {0x8e, 0x21, 0x5c, 0x3d, 0x9b, 0x7a, 0x1f, 0x64}};

/* ---- text without a C runtime ---- */

static char *gOut;
/* gOutLength counts the bytes written so far and gOutSize is the buffer's capacity. Writes stop
   one byte short of the capacity, so text past that point is dropped and nothing else is
   overwritten. */
static DWORD gOutLength, gOutSize;
/* Counts every pointer handed out at or above 0x80000000. entry checks that it is zero right after
   the corpus walk. */
static DWORD gHighPointers;

static void out_text(const char *text)
{
    /* Copies until the text ends or until only one byte of the buffer is left. No terminator is
       stored, because gOutLength is passed as the length when the buffer is written to a file. */
    while (*text && gOutLength + 1 < gOutSize)
        gOut[gOutLength++] = *text++;
}

static void out_char(char c)
{
    /* Wraps the single character as a two-byte string so that out_text's bounds check applies to
       it too. */
    char text[2] = {c, 0};
    out_text(text);
}

static void out_unsigned(DWORD value)
{
    /* Twelve bytes are enough for the ten decimal digits of any DWORD. */
    char digits[12];
    int n = 0;
    /* A do-while loop, so zero still prints "0". Digits come out least significant first and are
       printed in reverse: 305 gives '5','0','3' and prints "305". */
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    while (n)
        out_char(digits[--n]);
}

static void out_signed(LONG value)
{
    if (value < 0) {
        out_char('-');
        /* Negating value+1 avoids overflow for the most negative LONG: -2147483648 becomes
           2147483647, and adding 1 as a DWORD gives 2147483648. */
        out_unsigned((DWORD)(-(value + 1)) + 1);
    } else {
        out_unsigned((DWORD)value);
    }
}

static void out_hex(DWORD value, int digits)
{
    /* Prints exactly the given number of nibbles, most significant first and zero-padded, so
       out_hex(0x1A, 4) prints "001a". */
    for (int i = digits - 1; i >= 0; --i)
        out_char("0123456789abcdef"[(value >> (4 * i)) & 0xF]);
}

static void out_guid(const GUID *id)
{
    /* The GUID is written in registry form: 8 hex digits, two groups of 4, then the eight Data4
       bytes with a dash after the second one. */
    out_char('{');
    out_hex(id->Data1, 8);
    out_char('-');
    out_hex(id->Data2, 4);
    out_char('-');
    out_hex(id->Data3, 4);
    out_char('-');
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            out_char('-');
        out_hex(id->Data4[i], 2);
    }
    out_char('}');
}

static int same_guid(const GUID *a, const GUID *b)
{
    /* Compares the whole structure byte for byte, all 16 bytes. */
    return qintest_same_bytes(a, b, sizeof(GUID));
}

static void note_pointer(const void *pointer)
{
    /* A NULL pointer counts as low. Only the address is tested, never what it points to. */
    if ((DWORD_PTR)pointer >= 0x80000000u)
        ++gHighPointers;
}

/* ---- members by name ---- */

static const BYTE *member(IDirectXFileData *data, const char *name, DWORD *size)
{
    /* GetData gives a pointer to the named member's bytes and their length. If the lookup fails,
       member returns NULL and leaves *size unchanged. */
    void *bytes = NULL;
    DWORD length = 0;
    if (FAILED(IDirectXFileData_GetData(data, name, &length, &bytes)))
        return NULL;
    /* Every member pointer counts toward the below-2 GiB check, even when only its value is
       printed. */
    note_pointer(bytes);
    if (size)
        *size = length;
    return bytes;
}

static DWORD member_dword(IDirectXFileData *data, const char *name)
{
    const BYTE *bytes = member(data, name, NULL);
    /* Reads the member's first four bytes. A failed lookup yields 0xFFFFFFFF, which shows up in
       the walk text as 4294967295. */
    return bytes ? *(const DWORD *)bytes : 0xFFFFFFFF;
}

static WORD member_word(IDirectXFileData *data, const char *name)
{
    const BYTE *bytes = member(data, name, NULL);
    /* A failed lookup yields 0xFFFF, which prints as 65535. */
    return bytes ? *(const WORD *)bytes : 0xFFFF;
}

static void out_floats(const BYTE *bytes, int count)
{
    for (int i = 0; i < count; ++i) {
        if (i)
            out_char(',');
        /* Floats are printed as their raw bit patterns in hex, so two walks match only if the
           values are bit-identical. A missing member prints deaddead for each of the count values. */
        out_hex(bytes ? ((const DWORD *)bytes)[i] : 0xDEADDEAD, 8);
    }
}

static void out_string_member(IDirectXFileData *data, const char *name)
{
    const BYTE *bytes = member(data, name, NULL);
    /* A string member's data holds a pointer to the characters rather than the characters
       themselves, so that inner pointer is also checked against 2 GiB. */
    const char *text = bytes ? *(const char *const *)bytes : NULL;
    note_pointer(text);
    out_text(text ? text : "(null)");
}

/* The faces member is a run of entries, each a DWORD count n followed by n DWORD indices.
   face_indices totals the indices and their sum. Bytes 3,0,1,2,3,2,3,1 with count 2 give 6 indices
   summing to 9. */
static void face_indices(const BYTE *faces, DWORD size, DWORD count, DWORD *indices, DWORD *sum)
{
    DWORD at = 0;
    *indices = *sum = 0;
    /* Stops after count faces, at the end of the member's bytes, or at once when the member was
       not found. So a bad count never reads past the data. */
    for (DWORD face = 0; faces && face < count && at + 4 <= size; ++face) {
        DWORD n = *(const DWORD *)(faces + at);
        at += 4;
        for (DWORD i = 0; i < n && at + 4 <= size; ++i, at += 4) {
            *sum += *(const DWORD *)(faces + at);
            ++*indices;
        }
    }
}

/* ---- the walk ---- */

static void walk(IDirectXFileData *data, int depth)
{
    /* Children are gathered before the line is printed, because the line reports how many children
       were kept. */
    note_pointer(data);
    IDirectXFileData *children[64];
    DWORD count = 0;
    IDirectXFileObject *child;
    /* A child that does not answer IID_IDirectXFileData is released without being counted. Once 64
       data children are kept, no further ones are fetched. */
    while (count < 64 && SUCCEEDED(IDirectXFileData_GetNextObject(data, &child))) {
        IDirectXFileData *childData = NULL;
        note_pointer(child);
        if (SUCCEEDED(IDirectXFileObject_QueryInterface(child, &IID_IDirectXFileData, (void **)&childData)))
            children[count++] = childData;
        IDirectXFileObject_Release(child);
    }
    const GUID *type = NULL;
    /* The HRESULT is not checked. The type pointer that comes back is itself noted for the 2 GiB
       check. */
    IDirectXFileData_GetType(data, &type);
    note_pointer(type);
    char name[256];
    DWORD nameSize = sizeof name;
    /* nameSize carries the buffer size in and the name's size out. If the call fails, the name is
       printed as "-". */
    if (FAILED(IDirectXFileData_GetName(data, name, &nameSize)))
        name[0] = 0;
    /* The line format is depth, type GUID, name, and the number of data children. */
    out_unsigned((DWORD)depth);
    out_char(' ');
    out_guid(type);
    out_char(' ');
    out_text(name[0] ? name : "-");
    out_char(' ');
    out_unsigned(count);
    out_char('\n');

    /* Known types add a second line with their member values, in the order the generator's
       expectation lists them. */
    if (same_guid(type, &kHeader)) {
        out_text("header ");
        out_unsigned(member_word(data, "major"));
        out_char(' ');
        out_unsigned(member_word(data, "minor"));
        out_char(' ');
        out_unsigned(member_dword(data, "flags"));
        out_char('\n');
    } else if (same_guid(type, &kMesh)) {
        DWORD size = 0, indices, sum;
        /* nFaces bounds the walk over the faces list. The mesh line shows vertices, faces, index
           count and index sum. */
        DWORD faces = member_dword(data, "nFaces");
        const BYTE *list = member(data, "faces", &size);
        face_indices(list, size, faces, &indices, &sum);
        out_text("mesh ");
        out_unsigned(member_dword(data, "nVertices"));
        out_char(' ');
        out_unsigned(faces);
        out_char(' ');
        out_unsigned(indices);
        out_char(' ');
        out_unsigned(sum);
        out_char('\n');
    } else if (same_guid(type, &kNormals)) {
        out_text("normals ");
        out_unsigned(member_dword(data, "nNormals"));
        out_char(' ');
        out_unsigned(member_dword(data, "nFaceNormals"));
        out_char('\n');
    } else if (same_guid(type, &kCoords)) {
        out_text("coords ");
        out_unsigned(member_dword(data, "nTextureCoords"));
        out_char(' ');
        /* Only the first coordinate pair (two floats) is printed, however many coordinates there
           are. */
        out_floats(member(data, "textureCoords", NULL), 2);
        out_char('\n');
    } else if (same_guid(type, &kMaterialList)) {
        DWORD size = 0, sum = 0;
        const BYTE *indexes = member(data, "faceIndexes", &size);
        /* Adds every whole DWORD inside the member's reported length. A missing member leaves the
           sum at 0. */
        for (DWORD at = 0; indexes && at + 4 <= size; at += 4)
            sum += *(const DWORD *)(indexes + at);
        out_text("materials ");
        out_unsigned(member_dword(data, "nMaterials"));
        out_char(' ');
        out_unsigned(member_dword(data, "nFaceIndexes"));
        out_char(' ');
        out_unsigned(sum);
        out_char('\n');
    } else if (same_guid(type, &kMaterial)) {
        out_text("material ");
        out_floats(member(data, "faceColor", NULL), 4);
        out_char(' ');
        out_floats(member(data, "power", NULL), 1);
        out_char(' ');
        out_floats(member(data, "specularColor", NULL), 3);
        out_char(' ');
        out_floats(member(data, "emissiveColor", NULL), 3);
        out_char('\n');
    } else if (same_guid(type, &kTexture)) {
        out_text("texture ");
        out_string_member(data, "filename");
        out_char('\n');
    } else if (same_guid(type, &kMatrix)) {
        out_text("matrix ");
        /* All sixteen floats of the 4x4 frame matrix are printed. */
        out_floats(member(data, "frameMatrix", NULL), 16);
        out_char('\n');
    } else if (same_guid(type, &kApp)) {
        const BYTE *bias = member(data, "bias", NULL);
        const BYTE *weight = member(data, "weight", NULL);
        const BYTE *flags = member(data, "flags", NULL);
        union {
            float value;
            DWORD bits;
        } narrowed = {weight ? (float)*(const double *)weight : 0.0f};
        out_text("app ");
        out_unsigned(member_word(data, "id"));
        out_char(' ');
        /* bias is a signed byte, so a byte 0xFF prints -1. 9999 lies outside any byte value and
           marks a failed lookup. */
        out_signed(bias ? (LONG)(signed char)*bias : 9999);
        out_char(' ');
        out_hex(narrowed.bits, 8);
        out_char(' ');
        out_string_member(data, "label");
        out_char(' ');
        for (int i = 0; i < 3; ++i) {
            if (i)
                out_char(',');
            /* flags is read as three WORDs. A failed lookup prints 65535 for each. */
            out_unsigned(flags ? ((const WORD *)flags)[i] : 0xFFFF);
        }
        out_char(' ');
        out_floats(member(data, "offset", NULL), 3);
        out_char(' ');
        out_string_member(data, "note");
        out_char(' ');
        out_unsigned(member_dword(data, "count"));
        out_char('\n');
    }
    /* Children are walked depth first, after their parent's lines. Each one is released once its
       whole subtree has been printed. */
    for (DWORD i = 0; i < count; ++i) {
        walk(children[i], depth + 1);
        IDirectXFileData_Release(children[i]);
    }
}

static int walk_enum(IDirectXFileEnumObject *enumObject)
{
    /* Returns the number of top-level data objects. The loop ends at the first failing
       GetNextDataObject, whatever error it returns. */
    int objects = 0;
    IDirectXFileData *data;
    while (SUCCEEDED(IDirectXFileEnumObject_GetNextDataObject(enumObject, &data))) {
        walk(data, 0);
        IDirectXFileData_Release(data);
        ++objects;
    }
    return objects;
}

/* ---- sources ---- */

static BYTE *read_file(const char *path, DWORD *size)
{
    /* read_file returns a VirtualAlloc buffer that the caller frees with MEM_RELEASE. It returns
       NULL if the open, the allocation or a full read fails, and sets *size only on success. */
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    DWORD length = GetFileSize(file, NULL);
    /* One byte more than the file is committed. VirtualAlloc hands out zeroed pages, so a zero
       byte follows the data. */
    BYTE *bytes = VirtualAlloc(NULL, length + 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD got = 0;
    BOOL ok = bytes && ReadFile(file, bytes, length, &got, NULL) && got == length;
    CloseHandle(file);
    if (!ok)
        return NULL;
    *size = length;
    return bytes;
}

/* A copy of the bytes ending where a no-access page begins. */
static BYTE *at_page_end(const BYTE *bytes, DWORD size, BYTE **base)
{
    /* Rounds up to whole pages and adds one page that is made no-access. For 5000 bytes: 2 data
       pages, the copy starts at offset 3192 and ends at 8191, right before the no-access page. */
    DWORD pages = (size + 4095) / 4096;
    *base = VirtualAlloc(NULL, (pages + 1) * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!*base)
        return NULL;
    DWORD old;
    /* On failure the function returns NULL, but *base is already set, so the caller still frees
       it. */
    if (!VirtualProtect(*base + pages * 4096, 4096, PAGE_NOACCESS, &old))
        return NULL;
    BYTE *copy = *base + pages * 4096 - size;
    for (DWORD i = 0; i < size; ++i)
        copy[i] = bytes[i];
    return copy;
}

static HRESULT load_memory(IDirectXFile *file, const void *bytes, DWORD size, IDirectXFileEnumObject **out)
{
    /* A memory source is just the buffer's address and its byte count. No terminator is passed. */
    DXFILELOADMEMORY memory = {(LPVOID)bytes, size};
    return IDirectXFile_CreateEnumObject(file, &memory, DXFILELOAD_FROMMEMORY, out);
}

/* Appends at the current terminator. The caller's buffer must have room for both strings and the
   terminator. */
static void append_name(char *path, const char *part)
{
    while (*path)
        ++path;
    while ((*path++ = *part++))
        ;
}

/* The forms are listed in file-name order. corpus loops over the index, and damaged derives it as
   i % 4. */
static const char *const kForms[4] = {"txt32", "txt64", "bin32", "bin64"};

static void corpus(IDirectXFile *file)
{
    int loaded = 0, walked = 0;
    for (int model = 0; model < MODELS; ++model) {
        for (int form = 0; form < 4; ++form) {
            /* Builds names such as xfile-corpus\model3_bin64.x. The model number is one digit,
               added as '0' + model. */
            char path[MAX_PATH] = CORPUS "model";
            char digit[2] = {(char)('0' + model), 0};
            append_name(path, digit);
            append_name(path, "_");
            append_name(path, kForms[form]);
            append_name(path, ".x");
            /* Source 0 loads through the reader's file path. Source 1 reads the file itself and
               loads a copy that ends at a no-access page. */
            for (int source = 0; source < 2; ++source) {
                IDirectXFileEnumObject *enumObject = NULL;
                HRESULT result;
                BYTE *base = NULL;
                if (source == 0) {
                    result = IDirectXFile_CreateEnumObject(file, path, DXFILELOAD_FROMFILE, &enumObject);
                } else {
                    DWORD size = 0;
                    BYTE *bytes = read_file(path, &size);
                    BYTE *copy = bytes ? at_page_end(bytes, size, &base) : NULL;
                    result = copy ? load_memory(file, copy, size, &enumObject) : E_FAIL;
                    /* The first read buffer is freed at once. The page-end copy at base is freed
                       only after the enum object and every object taken from it have been
                       released. */
                    if (bytes)
                        VirtualFree(bytes, 0, MEM_RELEASE);
                }
                if (FAILED(result)) {
                    /* A failed load is recorded with its path and HRESULT, and no walk file is
                       written for it. */
                    qintest_check(0, path, source ? "loaded from memory" : "loaded from disk", (DWORD)result);
                    continue;
                }
                ++loaded;
                note_pointer(enumObject);
                /* The buffer is reset for each load, so each walk file holds exactly one walk. */
                gOutLength = 0;
                /* Counts loads that yielded at least one top-level object. */
                walked += walk_enum(enumObject) > 0;
                IDirectXFileEnumObject_Release(enumObject);
                if (base)
                    VirtualFree(base, 0, MEM_RELEASE);
                /* Walk files are named like walk-model3-bin64-memory.txt, matching the names the
                   after-run comparison expects. */
                char name[64] = "walk-model";
                append_name(name, digit);
                append_name(name, "-");
                append_name(name, kForms[form]);
                append_name(name, source ? "-memory.txt" : "-disk.txt");
                CHECK(qintest_write_file(name, gOut, gOutLength), "walk-written");
            }
        }
    }
    /* Six models, four forms each, and two sources each give 48 loads. */
    CHECK_EQ(loaded, MODELS * 8, "corpus-loaded-from-disk-and-memory");
    CHECK_EQ(walked, MODELS * 8, "corpus-walked");
}

/* ---- the error table ---- */

static HRESULT load_text(IDirectXFile *file, const char *text, IDirectXFileEnumObject **out)
{
    /* The length stops before the terminator, so the reader is given only the text's own bytes. */
    DWORD size = 0;
    while (text[size])
        ++size;
    return load_memory(file, text, size, out);
}

static void errors(IDirectXFile *file)
{
    IDirectXFileEnumObject *enumObject = NULL;
    CHECK_EQ(IDirectXFile_CreateEnumObject(file, "no-such-file.x", DXFILELOAD_FROMFILE, &enumObject),
             DXFILEERR_FILENOTFOUND, "missing-file");
    /* Each entry is a lone file header varying one field: version, format or float size. The last
       one is shorter than the 16-byte header. */
    static const struct {
        const char *text;
        HRESULT result;
        const char *name;
    } sources[] = {
        {"xof 0304txt 0032", DXFILEERR_BADFILEVERSION, "version-0304"},
        {"xof 0301txt 0032", DXFILEERR_BADFILEVERSION, "version-0301"},
        {"xof 0302abc 0032", DXFILEERR_BADFILETYPE, "unknown-format"},
        {"xof 0302txt 0016", DXFILEERR_BADFILEFLOATSIZE, "float-size-0016"},
        {"xof 0302cmp 0032", DXFILEERR_BADFILETYPE, "compressed"},
        {"xof 0302tx", DXFILEERR_BADFILETYPE, "ten-bytes"},
    };
    for (DWORD i = 0; i < sizeof sources / sizeof sources[0]; ++i)
        CHECK_EQ(load_text(file, sources[i].text, &enumObject), sources[i].result, sources[i].name);

    /* The checks expect Early, whose reference names an object defined after it, and Thing, whose
       template is not registered, to be skipped. Header and Later should then come back in that
       order. */
    const char *text = "xof 0302txt 0032\n"
                       "Frame Early { {Later} }\n"
                       "Unregistered Thing { 1; }\n"
                       "Header { 1; 0; 1; }\n"
                       "Frame Later { Frame Child { } }\n";
    if (FAILED(load_text(file, text, &enumObject))) {
        CHECK(0, "error-table-source-loads");
        return;
    }
    IDirectXFileData *header = NULL, *later = NULL, *none = NULL;
    CHECK_EQ(IDirectXFileEnumObject_GetNextDataObject(enumObject, &header), S_OK, "reference-to-later-dropped");
    CHECK_EQ(IDirectXFileEnumObject_GetNextDataObject(enumObject, &later), S_OK, "unregistered-template-dropped");
    CHECK_EQ(IDirectXFileEnumObject_GetNextDataObject(enumObject, &none), DXFILEERR_NOMOREOBJECTS,
             "no-more-objects");
    CHECK_EQ(IDirectXFileEnumObject_GetNextDataObject(enumObject, &none), DXFILEERR_NOMOREOBJECTS,
             "no-more-objects-again");
    char name[16];
    DWORD size = sizeof name;
    /* Later's name needs 6 bytes including the terminator, so it fits in 16 but not in the 4 given
       below. */
    CHECK(later && SUCCEEDED(IDirectXFileData_GetName(later, name, &size)) && qintest_same(name, "Later"),
          "the-rest-loaded");
    DWORD length;
    void *bytes;
    CHECK_EQ(IDirectXFileData_GetData(header, "nothing", &length, &bytes), DXFILEERR_BADVALUE,
             "getdata-member-the-template-lacks");
    size = 4;
    CHECK_EQ(IDirectXFileData_GetName(later, name, &size), DXFILEERR_BADVALUE, "getname-short-buffer");
    IDirectXFileObject *child = NULL, *past = NULL;
    CHECK_EQ(IDirectXFileData_GetNextObject(later, &child), S_OK, "first-child");
    CHECK_EQ(IDirectXFileData_GetNextObject(later, &past), DXFILEERR_NOMOREOBJECTS, "getnextobject-past-the-last");
    CHECK_EQ(IDirectXFileData_GetNextObject(later, &past), DXFILEERR_NOMOREOBJECTS, "getnextobject-past-again");
    /* binary starts non-NULL so that the check below proves a failed QueryInterface clears its
       output. */
    void *binary = (void *)1;
    CHECK_EQ(IDirectXFileData_QueryInterface(header, &IID_IDirectXFileBinary, &binary), E_NOINTERFACE,
             "no-binary-objects");
    CHECK(binary == NULL, "no-binary-objects-null");
    /* The child is released before its parent, and the data objects before the enum object. */
    IDirectXFileObject_Release(child);
    IDirectXFileData_Release(later);
    IDirectXFileData_Release(header);
    IDirectXFileEnumObject_Release(enumObject);
}

/* ---- damaged sources ---- */

static DWORD gSeed = 0x5eed1234;

/* A linear congruential step with a fixed seed, so every run damages the same bytes. The low 8
   bits are dropped because they have the shortest cycles. */
static DWORD next_random(void)
{
    gSeed = gSeed * 1664525u + 1013904223u;
    return gSeed >> 8;
}

static void damaged(IDirectXFile *file)
{
    static BYTE *models[MODELS * 4];
    static DWORD sizes[MODELS * 4];
    for (int i = 0; i < MODELS * 4; ++i) {
        char path[MAX_PATH] = CORPUS "model";
        char digit[2] = {(char)('0' + i / 4), 0};
        append_name(path, digit);
        append_name(path, "_");
        append_name(path, kForms[i % 4]);
        append_name(path, ".x");
        models[i] = read_file(path, &sizes[i]);
        /* If any of the 24 corpus files cannot be read, the damaged-source test is abandoned. */
        if (!models[i]) {
            CHECK(0, "damaged-corpus-read");
            return;
        }
    }
    /* The 1 MiB scratch buffer receives each sample, so every corpus file must be at most 1 MiB. */
    BYTE *scratch = VirtualAlloc(NULL, 1 << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    int accepted = 0;
    const int kSamples = 300;
    for (int sample = 0; sample < kSamples; ++sample) {
        int which = (int)(next_random() % (MODELS * 4));
        DWORD size = sizes[which];
        for (DWORD i = 0; i < size; ++i)
            scratch[i] = models[which][i];
        switch (next_random() % 3) {
        case 0: /* cut short */
            /* Keeps the 16-byte header and cuts the rest: for size 100 the new size is 16 + r %
               84, from 16 to 99. */
            size = 16 + next_random() % (size - 16);
            break;
        case 1: /* bytes changed */
            for (int n = 1 + (int)(next_random() % 8); n > 0; --n)
                scratch[16 + next_random() % (size - 16)] = (BYTE)next_random();
            break;
        default: /* a count or a length set far beyond the file */
            for (int n = 1 + (int)(next_random() % 3); n > 0; --n) {
                /* Offsets run from 16 to size-5, so each 4-byte store ends inside the file.
                   Between 1 and 3 values are overwritten. */
                DWORD at = 16 + next_random() % (size - 20);
                *(DWORD *)(scratch + at) = (next_random() & 1) ? 0xFFFFFFFF : 0x40000001;
            }
            break;
        }
        BYTE *base = NULL;
        /* The copy ends at a no-access page, so any read past the damaged end faults instead of
           reading neighbouring memory. */
        BYTE *copy = at_page_end(scratch, size, &base);
        IDirectXFileEnumObject *enumObject = NULL;
        /* Accepted sources are walked fully, and their output is reset and discarded. The test
           counts on reaching the end without a fault. */
        if (copy && SUCCEEDED(load_memory(file, copy, size, &enumObject))) {
            ++accepted;
            gOutLength = 0;
            walk_enum(enumObject);
            IDirectXFileEnumObject_Release(enumObject);
        }
        if (base)
            VirtualFree(base, 0, MEM_RELEASE);
    }
    /* The check always passes. It only reports how many damaged sources the reader accepted. */
    qintest_check(1, "damaged-sources-loaded-or-refused", "", (DWORD)accepted);
}

/* ---- lifetimes ---- */

static void release_orders(void)
{
    DWORD size = 0;
    BYTE *templates = read_file(CORPUS "templates.x", &size);
    for (int order = 0; order < 3; ++order) {
        IDirectXFile *file = NULL;
        IDirectXFileEnumObject *enumObject = NULL;
        if (FAILED(DirectXFileCreate(&file)) || FAILED(IDirectXFile_RegisterTemplates(file, templates, size)) ||
            FAILED(IDirectXFile_CreateEnumObject(file, CORPUS "model1_bin32.x", DXFILELOAD_FROMFILE, &enumObject))) {
            CHECK(0, "release-order-setup");
            return;
        }
        IDirectXFileData *held[128];
        int count = 0;
        IDirectXFileData *data;
        /* Holds up to 120 objects: each top-level object followed by its direct children. The
           children are stored through a plain cast, without QueryInterface. */
        while (count < 120 && SUCCEEDED(IDirectXFileEnumObject_GetNextDataObject(enumObject, &data))) {
            held[count++] = data;
            IDirectXFileObject *child;
            while (count < 120 && SUCCEEDED(IDirectXFileData_GetNextObject(data, &child)))
                held[count++] = (IDirectXFileData *)child;
        }
        /* Order 0 releases the objects, then the enum object, then the file. Order 1 releases the
           enum object first. Order 2 releases the file, then the enum object, and the held objects
           last. */
        if (order == 1)
            IDirectXFileEnumObject_Release(enumObject);
        if (order == 2) {
            IDirectXFile_Release(file);
            IDirectXFileEnumObject_Release(enumObject);
        }
        /* What a game still holds stays readable once its tree is gone. */
        int readable = 1;
        /* Once a call fails, the remaining objects are no longer queried, but every held object is
           still released. */
        for (int i = 0; i < count; ++i) {
            char name[64];
            DWORD length = sizeof name;
            const GUID *type;
            readable = readable && SUCCEEDED(IDirectXFileData_GetName(held[i], name, &length)) &&
                       SUCCEEDED(IDirectXFileData_GetType(held[i], &type));
            IDirectXFileData_Release(held[i]);
        }
        CHECK(readable, order == 0 ? "objects-released-first" : order == 1 ? "enum-released-first" : "file-released-first");
        if (order == 0)
            IDirectXFileEnumObject_Release(enumObject);
        /* Order 2 already released the file before the objects, so it is released here only in the
           other two orders. */
        if (order != 2)
            IDirectXFile_Release(file);
    }
}

void entry(void)
{
    /* A 1 MiB buffer serves every walk in turn, reset before each one. */
    gOutSize = 1 << 20;
    gOut = VirtualAlloc(NULL, gOutSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    IDirectXFile *file = NULL;
    CHECK_EQ(DirectXFileCreate(&file), S_OK, "directxfilecreate");
    /* With a NULL out pointer, the call must fail with DXFILEERR_BADVALUE. */
    CHECK_EQ(DirectXFileCreate(NULL), DXFILEERR_BADVALUE, "directxfilecreate-null");
    DWORD size = 0;
    BYTE *templates = read_file(CORPUS "templates.x", &size);
    CHECK(templates != NULL, "templates-read");
    /* Without a reader or the templates, none of the later steps can run. */
    if (!file || !templates)
        qintest_finish();
    CHECK_EQ(IDirectXFile_RegisterTemplates(file, templates, size), S_OK, "templates-registered");
    note_pointer(file);

    corpus(file);
    /* Checked right after the corpus, so pointers noted later, by the error table and the damaged
       sources, do not count here. */
    CHECK_EQ(gHighPointers, 0, "every-pointer-below-2gb");
    errors(file);
    damaged(file);
    /* This reader is released before release_orders, which creates a fresh reader for each of its
       orders. */
    IDirectXFile_Release(file);
    release_orders();

    /* mscoree's CorExitProcess ends the process with 77 on success or 1 on failure. The runtime
       writes its COM accounting at that exit. */
    CorExitProcessFunction corExit =
        (CorExitProcessFunction)(void *)GetProcAddress(LoadLibraryA("mscoree.dll"), "CorExitProcess");
    CHECK(corExit != NULL, "corexitprocess-found");
    if (corExit)
        corExit(qintest_failures ? 1 : 77);
    qintest_finish();
}
