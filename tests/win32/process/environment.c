/* The game's environment: ExpandEnvironmentStrings over its own block,
   the user's folders as Windows paths in the game data folder (a file
   made under %APPDATA% lands there: host_check.sh looks), nothing of the
   host's environment, and the blocks and the command line it reads below
   2 GB. */
#include "qintest.h"

struct ExpandCase {
    const char *name;
    const char *source;
    const char *expected;
};

/* Unknown names and unclosed percent signs are copied as written, and "%%" stays two characters
   rather than collapsing to one. */
static const struct ExpandCase kCases[] = {
    {"expand-known", "%windir%\\system32", "C:\\Windows\\system32"},
    {"expand-any-case", "%WINDIR%", "C:\\Windows"},
    {"expand-two", "%SystemDrive%%SystemDrive%", "C:C:"},
    {"expand-unknown", "%NO_SUCH_NAME%\\x", "%NO_SUCH_NAME%\\x"},
    {"expand-percent-percent", "100%%", "100%%"},
    {"expand-unterminated", "50% of %windir", "50% of %windir"},
    {"expand-nothing", "", ""},
};

/* Each case's expected return is the expanded length plus one for the terminator; "C:C:" gives 5,
   and the empty source gives 1. */
static void ExpandTable(void)
{
    for (unsigned i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        char buffer[128];
        DWORD expectedSize = lstrlenA(kCases[i].expected) + 1;
        DWORD size = ExpandEnvironmentStringsA(kCases[i].source, buffer, sizeof buffer);
        qintest_check(size == expectedSize && qintest_same(buffer, kCases[i].expected), kCases[i].name, buffer,
                      size);
    }
    /* Too small: the size needed, with the terminator. */
    char small[4];
    /* "C:\Windows" is 10 characters, so a 4-byte buffer gets the 11 needed, terminator included,
       just as the NULL size query below does. */
    CHECK_EQ(ExpandEnvironmentStringsA("%windir%", small, sizeof small), 11, "expand-too-small-needs");
    CHECK_EQ(ExpandEnvironmentStringsA("%windir%", NULL, 0), 11, "expand-size-query");
    WCHAR wide[32];
    CHECK_EQ(ExpandEnvironmentStringsW(L"<%windir%>", wide, 32), 13, "expand-wide");
    CHECK(qintest_same_wide(wide, L"<C:\\Windows>"), "expand-wide-text");
    /* Twelve WCHARs hold "<C:\Windows>" but not its terminator, so the call still reports 13. */
    CHECK_EQ(ExpandEnvironmentStringsW(L"<%windir%>", wide, 12), 13, "expand-wide-too-small");
}

static void UserFolders(void)
{
    char appData[MAX_PATH], profile[MAX_PATH], temp[MAX_PATH], expanded[MAX_PATH];
    /* Lengths above 3 rule out an empty value or a bare drive root like "C:\". */
    CHECK(GetEnvironmentVariableA("APPDATA", appData, sizeof appData) > 3, "appdata-set");
    CHECK(GetEnvironmentVariableA("USERPROFILE", profile, sizeof profile) > 3, "userprofile-set");
    CHECK(GetEnvironmentVariableA("TEMP", temp, sizeof temp) > 3, "temp-set");
    CHECK(appData[1] == ':' && appData[2] == '\\', "appdata-windows-path");
    /* Here expanded is only scratch space for USERNAME; the next call overwrites it. */
    CHECK(GetEnvironmentVariableA("USERNAME", expanded, sizeof expanded) > 0, "username-set");
    /* "\Grylhold Test" adds 14 characters and the terminator one more, hence APPDATA's length plus
       15. */
    CHECK_EQ(ExpandEnvironmentStringsA("%APPDATA%\\Grylhold Test", expanded, sizeof expanded),
             lstrlenA(appData) + 15, "expand-appdata");

    /* CreateDirectoryA fails on an existing folder, so this check needs the folder absent before
       the run. */
    CHECK(CreateDirectoryA(expanded, NULL), "appdata-folder-made");
    lstrcatA(expanded, "\\settings.ini");
    CHECK(qintest_write_file(expanded, "volume=7\r\n", 10), "appdata-file-written");
    char read[16] = {0};
    DWORD got = 0;
    HANDLE file = CreateFileA(expanded, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    CHECK(file != INVALID_HANDLE_VALUE && ReadFile(file, read, sizeof read, &got, NULL) && got == 10 &&
              qintest_same_bytes(read, "volume=7\r\n", 10),
          "appdata-file-read-back");
    CloseHandle(file);

    char tempFile[MAX_PATH];
    lstrcpyA(tempFile, temp);
    lstrcatA(tempFile, "\\scratch.tmp");
    CHECK(qintest_write_file(tempFile, "scratch", 7), "temp-file-written");
}

static void NothingOfTheHost(void)
{
    char value[256];
    /* Clearing the last error first means ERROR_ENVVAR_NOT_FOUND can only come from this lookup. */
    SetLastError(0);
    CHECK(GetEnvironmentVariableA("HOME", value, sizeof value) == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND,
          "host-home-not-shown");
    CHECK(GetEnvironmentVariableA("XDG_DATA_HOME", value, sizeof value) == 0, "host-data-home-not-shown");
}

/* Games treat pointers as signed or keep flags in their top bit. */
static void BlocksBelow2GB(void)
{
    char *narrow = GetEnvironmentStringsA();
    WCHAR *wide = GetEnvironmentStringsW();
    /* Each address is cast to 32 bits and must have its top bit clear. */
    CHECK(narrow && (DWORD)narrow < 0x80000000u && wide && (DWORD)wide < 0x80000000u, "environment-below-2gb");
    /* Each block goes back through the free function that matches the call that returned it. */
    CHECK(FreeEnvironmentStringsA(narrow) && FreeEnvironmentStringsW(wide), "environment-freed");
    CHECK((DWORD)GetCommandLineA() < 0x80000000u && (DWORD)GetCommandLineW() < 0x80000000u,
          "command-line-below-2gb");
    /* Two calls returning one pointer show the command line sits at a fixed address. */
    CHECK(GetCommandLineA() == GetCommandLineA(), "command-line-stays-in-place");
}

void entry(void)
{
    ExpandTable();
    UserFolders();
    NothingOfTheHost();
    BlocksBelow2GB();
    qintest_finish();
}
