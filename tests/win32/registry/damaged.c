/* Run over a store damaged before the run (damaged_store.sh): the registry
   works all the same. The defaults are there, values write and read back,
   and a value the store held well-formed beside the damage reads as it
   was; damaged_check.sh checks the rest from the host. */
#include "qintest.h"

void entry(void)
{
    HKEY version = NULL;
    char text[16];
    DWORD size = sizeof text;
    CHECK(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ,
                        &version) == 0 &&
              RegQueryValueExA(version, "CurrentVersion", NULL, NULL, (BYTE *)text, &size) == 0 &&
              qintest_same(text, "5.1"),
          "defaults-present");

    HKEY after = NULL;
    DWORD value = 9, read = 0;
    size = sizeof read;
    CHECK(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TestCo\\After", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &after,
                          NULL) == 0 &&
              RegSetValueExA(after, "Written", 0, REG_DWORD, (const BYTE *)&value, 4) == 0 &&
              RegQueryValueExA(after, "Written", NULL, NULL, (BYTE *)&read, &size) == 0 && read == 9,
          "writes-and-reads");

    /* Present only when the damage left the rest of the store readable. */
    HKEY damaged = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\TestCo\\Damaged", 0, KEY_READ, &damaged) == 0) {
        static const WCHAR kKept[] = L"kept";
        WCHAR wide[8];
        size = sizeof wide;
        CHECK(RegQueryValueExW(damaged, L"Good", NULL, NULL, (BYTE *)wide, &size) == 0 && size == sizeof kKept &&
                  qintest_same_wide(wide, kKept),
              "well-formed-value-kept");
        CHECK_EQ(RegQueryValueExA(damaged, "Bad", NULL, NULL, NULL, NULL), ERROR_FILE_NOT_FOUND,
                 "malformed-value-dropped");
    }
    qintest_finish();
}
