/* GUIDs as text and new GUIDs: round trips of StringFromGUID2 and
   CLSIDFromString, UuidToStringA and UuidFromStringA over rows made by
   Python's uuid module (guid_rows.txt, packed beside the program);
   malformed texts placed at the very end of readable memory, so that a read
   past them faults; and 10,000 new GUIDs from several threads. Prints the
   first new GUID, which guids_twice.sh compares with a second run's. */
#include "comtest.h"

/* 4 threads make 1,000 GUIDs each; the main thread makes the remaining 6,000. */
#define NEW_GUIDS 10000
#define THREADS 4
#define PER_THREAD 1000

/* Accepts lowercase digits only, as the row files' fields are written. */
static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

/* Reads exactly `digits` characters, with no terminator needed. For example, "7b36" with 4 digits
   gives 0x7B36. */
static DWORD parse_hex(const char *text, int digits)
{
    DWORD value = 0;
    for (int i = 0; i < digits; ++i)
        value = (value << 4) | (DWORD)hex_digit(text[i]);
    return value;
}

/* One row: "{BRACED-UPPER} lower-36 data1 data2 data3 data4". */
typedef struct {
    const char *braced;
    const char *lower;
    GUID fields;
} GuidRow;

/* Fixed offsets: the 38-character braced text, a space at 38, the 36-character lower text from 39,
   a space at 75, then fields from 76. Those are Data1 (8 digits), Data2 at +9, Data3 at +14, and
   Data4 as 16 unbroken digits from +19. */
static int parse_row(const char *line, GuidRow *row)
{
    /* Only the brace and the two spaces are checked; the digits are trusted to the format. */
    if (line[0] != '{' || line[38] != ' ' || line[39 + 36] != ' ')
        return 0;
    row->braced = line;
    row->lower = line + 39;
    const char *fields = line + 39 + 37;
    row->fields.Data1 = parse_hex(fields, 8);
    row->fields.Data2 = (WORD)parse_hex(fields + 9, 4);
    row->fields.Data3 = (WORD)parse_hex(fields + 14, 4);
    for (int i = 0; i < 8; ++i)
        row->fields.Data4[i] = (BYTE)parse_hex(fields + 19 + 2 * i, 2);
    return 1;
}

/* Compares exactly `length` characters, terminators included only if `length` reaches them. */
static int same_text(const char *a, const char *b, int length)
{
    for (int i = 0; i < length; ++i)
        if (a[i] != b[i])
            return 0;
    return 1;
}

/* Copies ASCII to WCHAR and terminates at wide[length], so `wide` needs length + 1 elements. */
static void widen(const char *text, int length, WCHAR *wide)
{
    for (int i = 0; i < length; ++i)
        wide[i] = (WCHAR)text[i];
    wide[length] = 0;
}

static void round_trips(void)
{
    char *rows = read_beside("guid_rows.txt", NULL);
    CHECK(rows != NULL, "rows-read");
    if (!rows)
        return;
    /* Each flag starts at 1 and is ANDed per row, so one failing row clears it and each property
       gets one CHECK. */
    int count = 0, low = 1, text2 = 1, fromString = 1, fromLower = 1, toUuid = 1, fromUuid = 1, fromUpperUuid = 1;
    for (char *line = rows; *line;) {
        /* `end` only locates the next line; parse_row reads by fixed offsets. */
        char *end = line;
        while (*end && *end != '\n')
            ++end;
        GuidRow row;
        if (!parse_row(line, &row)) {
            CHECK(0, "row-format");
            break;
        }
        ++count;

        WCHAR wide[40];
        /* 39 is 38 characters plus the terminator, exactly what the buffer size allows. */
        text2 &= StringFromGUID2(&row.fields, wide, 39) == 39;
        WCHAR expected[40];
        widen(row.braced, 38, expected);
        text2 &= qintest_same_wide(wide, expected);

        GUID parsed = {0};
        fromString &= CLSIDFromString(expected, &parsed) == S_OK && same_guid(&parsed, &row.fields);
        /* Builds the braced form from the lower-case text: '{', 36 characters, '}', then a
           terminator. */
        WCHAR lowerBraced[40];
        lowerBraced[0] = '{';
        widen(row.lower, 36, lowerBraced + 1);
        lowerBraced[37] = '}';
        lowerBraced[38] = 0;
        fromLower &= CLSIDFromString(lowerBraced, &parsed) == S_OK && same_guid(&parsed, &row.fields);

        RPC_CSTR text = NULL;
        toUuid &= UuidToStringA(&row.fields, &text) == RPC_S_OK && text && same_text((char *)text, row.lower, 36) &&
                  text[36] == 0;
        if (text) {
            /* The returned string's address must lie below 0x80000000. */
            low &= (DWORD)text < 0x80000000u;
            RpcStringFreeA(&text);
        }
        /* Terminated copies, since the row pointers run on into the rest of the line. */
        char lower[37], upper[37];
        for (int i = 0; i < 36; ++i) {
            lower[i] = row.lower[i];
            upper[i] = (char)row.braced[1 + i];
        }
        lower[36] = upper[36] = 0;
        UUID uuid;
        fromUuid &= UuidFromStringA((RPC_CSTR)lower, &uuid) == RPC_S_OK && same_guid(&uuid, &row.fields);
        fromUpperUuid &= UuidFromStringA((RPC_CSTR)upper, &uuid) == RPC_S_OK && same_guid(&uuid, &row.fields);
        line = *end ? end + 1 : end;
    }
    /* A partial or empty file would pass the per-row flags, so the row count is checked too. */
    CHECK(count >= 300, "rows-count");
    CHECK(text2, "stringfromguid2-rows");
    CHECK(fromString, "clsidfromstring-rows");
    CHECK(fromLower, "clsidfromstring-lower-case-rows");
    CHECK(toUuid, "uuidtostringa-rows");
    CHECK(low, "uuidtostringa-low-memory");
    CHECK(fromUuid, "uuidfromstringa-rows");
    CHECK(fromUpperUuid, "uuidfromstringa-upper-case-rows");
}

static void text_edges(void)
{
    static const GUID known = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
    WCHAR wide[40];
    wide[0] = 'x';
    /* 38 characters leave no room for the terminator: the call answers 0 and writes nothing. */
    CHECK_EQ(StringFromGUID2(&known, wide, 38), 0, "stringfromguid2-38");
    CHECK(wide[0] == 'x', "stringfromguid2-38-untouched");
    CHECK_EQ(StringFromGUID2(&known, wide, 39), 39, "stringfromguid2-39");
    CHECK(qintest_same_wide(wide, L"{2933BF81-7B36-11D2-B20E-00C04F983E60}"), "stringfromguid2-upper");

    /* Preset to `known`, so a failing parse can be seen to leave the output alone. */
    GUID parsed = known;
    CHECK_EQ(CLSIDFromString(L"2933BF81-7B36-11D2-B20E-00C04F983E60", &parsed), CO_E_CLASSSTRING,
             "clsidfromstring-no-braces");
    CHECK(same_guid(&parsed, &known), "clsidfromstring-no-braces-untouched");
    CHECK_EQ(CLSIDFromString(L"{2933BF81-7B36-11D2+B20E-00C04F983E60}", &parsed), CO_E_CLASSSTRING,
             "clsidfromstring-wrong-separator");

    RPC_CSTR text = NULL;
    CHECK_EQ(UuidToStringA(NULL, &text), RPC_S_OK, "uuidtostringa-nil");
    /* 37 includes the terminator. */
    CHECK(text && same_text((char *)text, "00000000-0000-0000-0000-000000000000", 37), "uuidtostringa-nil-text");
    RpcStringFreeA(&text);
    /* Preset to `known`, so a nil result shows that the call did write. */
    UUID uuid = known;
    CHECK_EQ(UuidFromStringA(NULL, &uuid), RPC_S_OK, "uuidfromstringa-null-text");
    CHECK(same_guid(&uuid, &GUID_NULL), "uuidfromstringa-null-is-nil");
    CHECK_EQ(UuidFromStringA((RPC_CSTR) "ffffffff-7b36-11d2-b20e-00c04f983e60", &uuid), RPC_S_OK,
             "uuidfromstringa-all-f");
    CHECK_EQ(uuid.Data1, 0xFFFFFFFF, "uuidfromstringa-all-f-data1");
}

/* Malformed texts whose terminator is the last character before a
   no-access page: reading one character too far faults. */
static void texts_at_the_edge(void)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    DWORD page = system.dwPageSize;
    /* Two pages; the second is made no-access, so the first page's last byte is the last readable
       one. */
    BYTE *pages = VirtualAlloc(NULL, 2 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD old;
    CHECK(pages && VirtualProtect(pages + page, page, PAGE_NOACCESS, &old), "edge-pages");
    if (!pages)
        return;
    static const struct {
        const char *name;
        const char *text;
    } bad[] = {
        {"edge-short", "{2933BF81-7B36}"},
        {"edge-35", "{2933BF81-7B36-11D2-B20E-00C04F983}"},
        {"edge-37", "{2933BF81-7B36-11D2-B20E-00C04F983E6}"},
        {"edge-no-brace", "{2933BF81-7B36-11D2-B20E-00C04F983E600"},
        {"edge-g-digit", "{2933BF81-7B36-11D2-B20E-00C04F983E6g}"},
    };
    static const GUID marker = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
    for (DWORD i = 0; i < sizeof bad / sizeof bad[0]; ++i) {
        int length = lstrlenA(bad[i].text);
        /* Places the text so that its terminator is the last WCHAR before the no-access page. For
           example, "{2933BF81-7B36}" (15 characters) starts 32 bytes before the boundary. */
        WCHAR *wide = (WCHAR *)(pages + page) - (length + 1);
        widen(bad[i].text, length, wide);
        /* A failing parse must leave this marker unchanged. */
        GUID clsid = marker;
        CHECK_EQ(CLSIDFromString(wide, &clsid), CO_E_CLASSSTRING, bad[i].name);
        CHECK(same_guid(&clsid, &marker), bad[i].name);
    }
    static const struct {
        const char *name;
        const char *text;
    } badUuids[] = {
        {"edge-uuid-short", "2933bf81-7b36"},
        {"edge-uuid-35", "2933bf81-7b36-11d2-b20e-00c04f983e6"},
        {"edge-uuid-37", "2933bf81-7b36-11d2-b20e-00c04f983e600"},
        {"edge-uuid-no-dash", "2933bf81-7b36-11d2-b20e000c04f983e60"},
        {"edge-uuid-g-digit", "2933bf81-7b36-11d2-b20e-00c04f983e6g"},
    };
    for (DWORD i = 0; i < sizeof badUuids / sizeof badUuids[0]; ++i) {
        int length = lstrlenA(badUuids[i].text);
        char *narrow = (char *)(pages + page) - (length + 1);
        /* Copies up to and including the terminator, which lands on the last readable byte. */
        for (int c = 0; c <= length; ++c)
            narrow[c] = badUuids[i].text[c];
        UUID uuid = marker;
        CHECK_EQ(UuidFromStringA((RPC_CSTR)narrow, &uuid), RPC_S_INVALID_STRING_UUID, badUuids[i].name);
        CHECK(same_guid(&uuid, &marker), badUuids[i].name);
    }
}

/* Filled in disjoint slices: the main thread fills 0 to 5,999, and the threads fill 1,000-entry
   slices from 6,000 on. */
static GUID *gNew;

/* Returns 1 at the first failure, so the exit code alone reports the thread's result. */
static DWORD WINAPI MakeGuids(void *parameter)
{
    GUID *first = parameter;
    for (int i = 0; i < PER_THREAD; ++i)
        if (CoCreateGuid(first + i) != S_OK)
            return 1;
    return 0;
}

/* Bytewise order. Any total order serves, since sorting only has to make equal GUIDs neighbours. */
static int compare_guids(const GUID *a, const GUID *b)
{
    const BYTE *x = (const BYTE *)a, *y = (const BYTE *)b;
    for (int i = 0; i < 16; ++i)
        if (x[i] != y[i])
            return x[i] < y[i] ? -1 : 1;
    return 0;
}

static void new_guids(void)
{
    gNew = VirtualAlloc(NULL, NEW_GUIDS * sizeof(GUID), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    HANDLE threads[THREADS];
    for (int t = 0; t < THREADS; ++t)
        threads[t] = CreateThread(NULL, 0, MakeGuids, gNew + (NEW_GUIDS - (t + 1) * PER_THREAD), 0, NULL);
    int created = 1;
    for (int i = 0; i < NEW_GUIDS - THREADS * PER_THREAD; ++i)
        created &= CoCreateGuid(gNew + i) == S_OK;
    for (int t = 0; t < THREADS; ++t) {
        /* Preset to 1, so a failed GetExitCodeThread counts as a failure. */
        DWORD code = 1;
        WaitForSingleObject(threads[t], INFINITE);
        GetExitCodeThread(threads[t], &code);
        created &= code == 0;
        CloseHandle(threads[t]);
    }
    CHECK(created, "cocreateguid-10000");

    /* "first-guid " is 11 characters, the GUID text fills 11 to 46, and the newline is at 47.
       gNew[0] comes from the main thread. */
    char line[64] = "first-guid ";
    RPC_CSTR text = NULL;
    UuidToStringA(&gNew[0], &text);
    for (int i = 0; i < 36; ++i)
        line[11 + i] = (char)text[i];
    line[47] = '\n';
    line[48] = 0;
    RpcStringFreeA(&text);
    qintest_write(line);

    int versioned = 1;
    /* Version 4 in the top four bits of Data3, and the variant bits 10 in the top two bits of
       Data4[0]. */
    for (int i = 0; i < NEW_GUIDS; ++i)
        versioned &= (gNew[i].Data3 >> 12) == 4 && (gNew[i].Data4[0] & 0xC0) == 0x80;
    CHECK(versioned, "cocreateguid-version-and-variant");

    /* Shell sort, then neighbours must differ. */
    for (int gap = NEW_GUIDS / 2; gap > 0; gap /= 2)
        for (int i = gap; i < NEW_GUIDS; ++i) {
            /* The gaps halve from 5,000 down to 1. The final pass with gap 1 is an insertion sort,
               so the array ends sorted. */
            GUID value = gNew[i];
            int j = i;
            for (; j >= gap && compare_guids(&gNew[j - gap], &value) > 0; j -= gap)
                gNew[j] = gNew[j - gap];
            gNew[j] = value;
        }
    /* After sorting, any repeated GUID sits next to its copy, so equal neighbours count the
       repeats. */
    int repeats = 0;
    for (int i = 1; i < NEW_GUIDS; ++i)
        repeats += compare_guids(&gNew[i - 1], &gNew[i]) == 0;
    CHECK_EQ(repeats, 0, "cocreateguid-no-repeats");

    UUID uuid;
    CHECK_EQ(UuidCreate(&uuid), RPC_S_OK, "uuidcreate");
    CHECK((uuid.Data3 >> 12) == 4 && (uuid.Data4[0] & 0xC0) == 0x80, "uuidcreate-version");
}

void entry(void)
{
    round_trips();
    text_edges();
    texts_at_the_edge();
    new_guids();
    qintest_finish();
}
