/* A registry store written by python's plistlib (imported_store.sh) is
   read exactly as written: names with doubled, edge and only spaces,
   empty names given as <string/>, a name given by a character reference,
   data wrapped over indented lines. */
#include "qintest.h"

/* Queries a value through the wide form into a 600-byte buffer, which is larger than the 512-byte
   blob. It passes only when the result, type, size and bytes all match, and it reports the error
   code otherwise. */
static void CheckValue(HKEY key, const WCHAR *name, DWORD type, const void *data, DWORD size, const char *check)
{
    BYTE read[600];
    DWORD readType = 0, readSize = sizeof read;
    LONG result = RegQueryValueExW(key, name, NULL, &readType, read, &readSize);
    qintest_check(result == 0 && readType == type && readSize == size && qintest_same_bytes(read, data, size), check,
                  "the value differs from the store", (DWORD)result);
}

/* The name a value is enumerated with, in the case the store gives. */
static int Enumerated(HKEY key, const WCHAR *name)
{
    /* Walks value indexes from 0 until RegEnumValueW fails, which returns 0. It returns 1 at the
       first name equal to the given one in both content and length. */
    WCHAR found[64];
    for (DWORD i = 0;; ++i) {
        /* The length is in/out: the call replaces it with the name's length, so it is reset to the
           buffer size on each pass. */
        DWORD length = 64;
        if (RegEnumValueW(key, i, found, &length, NULL, NULL, NULL, NULL) != 0)
            return 0;
        if (qintest_same_wide(found, name) && length == (DWORD)lstrlenW(name))
            return 1;
    }
}

void entry(void)
{
    HKEY imported = NULL;
    CHECK_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Imported", 0, KEY_READ, &imported), 0, "open-imported");

    static const WCHAR kDefault[] = L"default text";
    static const WCHAR kSpaced[] = L"kept as written";
    BYTE blob[512];
    /* Truncating to BYTE makes the 512 bytes run 0..255 twice. */
    for (int i = 0; i < 512; ++i)
        blob[i] = (BYTE)i;
    DWORD cafe = 1234, space = 5, deep = 42;
    CheckValue(imported, L"", REG_SZ, kDefault, sizeof kDefault, "empty-name-as-empty-element");
    /* A NULL name and an empty name must both reach the same default value. */
    CheckValue(imported, NULL, REG_SZ, kDefault, sizeof kDefault, "null-name-is-default");
    /* The lookup names differ in case from the enumerated ones checked below. Lookup ignores case,
       while enumeration must give back the stored case. */
    CheckValue(imported, L"  two  spaces  ", REG_SZ, kSpaced, sizeof kSpaced, "doubled-and-edge-spaces");
    CheckValue(imported, L"BLOB", REG_BINARY, blob, sizeof blob, "data-over-indented-lines");
    /* The lookup uses capital \x00c9, while enumeration expects lowercase \x00e9, so case is also
       ignored for characters beyond ASCII. */
    CheckValue(imported, L"caf\x00c9", REG_DWORD, &cafe, 4, "character-reference-name");
    CheckValue(imported, L" ", REG_DWORD, &space, 4, "name-of-one-space");
    CHECK(Enumerated(imported, L"  Two  Spaces  ") && Enumerated(imported, L"Caf\x00e9") && Enumerated(imported, L" "),
          "names-keep-their-case-and-spaces");

    WCHAR name[32];
    DWORD length = 32, subKeys = 0;
    CHECK(RegQueryInfoKeyW(imported, NULL, NULL, NULL, &subKeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == 0 &&
              subKeys == 2,
          "two-subkeys");
    /* The key with the empty name is expected at index 0, ahead of "MixedCase Key". */
    CHECK(RegEnumKeyExW(imported, 0, name, &length, NULL, NULL, NULL, NULL) == 0 && length == 0 && name[0] == 0,
          "empty-key-name");
    length = 32;
    CHECK(RegEnumKeyExW(imported, 1, name, &length, NULL, NULL, NULL, NULL) == 0 &&
              qintest_same_wide(name, L"MixedCase Key"),
          "key-name-case");
    HKEY child = NULL;
    /* The leading separator makes the path an empty-named component followed by Child, so this
       opens Child below the empty-named key. */
    CHECK_EQ(RegOpenKeyExA(imported, "\\Child", 0, KEY_READ, &child), 0, "open-below-empty-name");
    CheckValue(child, L"deep", REG_DWORD, &deep, 4, "value-below-empty-name");
    qintest_finish();
}
