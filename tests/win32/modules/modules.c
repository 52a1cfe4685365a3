/* Modules as a game meets them: its own image and path, a game DLL packed
   beside it and loaded at run time, an emulated DLL loaded by name, the
   command line, version and start-up information, and its own resources.
   Packed with gamedll.dll beside it. */
#include "qintest.h"

/* The image base the linker gives this executable. */
extern IMAGE_DOS_HEADER __ImageBase;

/* A suffix longer than the text returns 0 before the comparison could reach before the string's
   start. */
static int EndsWith(const char *text, const char *suffix)
{
    int length = lstrlenA(text), suffixLength = lstrlenA(suffix);
    return length >= suffixLength && lstrcmpiA(text + length - suffixLength, suffix) == 0;
}

static void OwnImage(void)
{
    HMODULE self = GetModuleHandleA(NULL);
    /* The module handle for NULL must be the image base itself, which begins with the DOS header
       checked next. */
    CHECK(self == (HMODULE)&__ImageBase, "module-handle-null-is-base");
    CHECK_EQ(((IMAGE_DOS_HEADER *)self)->e_magic, IMAGE_DOS_SIGNATURE, "module-handle-is-image");

    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, path, sizeof path);
    CHECK(length == (DWORD)lstrlenA(path) && length > 3, "file-name-length");
    /* The path must be a drive-letter Windows path ending in the executable's name. */
    CHECK(path[1] == ':' && path[2] == '\\', "file-name-windows-path");
    CHECK(EndsWith(path, "\\modules.exe"), "file-name-executable");
    CHECK(GetModuleHandleA(path) == self, "module-handle-by-path");
    CHECK(GetModuleHandleA("modules.exe") == self, "module-handle-by-name");

    char small[4];
    /* With a 4-byte buffer the name is truncated and the return equals the buffer size. */
    CHECK_EQ(GetModuleFileNameA(NULL, small, sizeof small), sizeof small, "file-name-truncated");

    const char *command = GetCommandLineA();
    /* Skipping a leading quote lets the first length characters be compared case-insensitively
       with the module path. */
    const char *start = command[0] == '"' ? command + 1 : command;
    CHECK(CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, start, length, path, length) == CSTR_EQUAL,
          "command-line-starts-with-path");
    const WCHAR *wide = GetCommandLineW();
    int same = 1;
    /* Each ANSI byte is widened without sign extension, and the wide string must end at the same
       length. */
    for (int i = 0; same && command[i]; ++i)
        same = wide[i] == (WCHAR)(unsigned char)command[i];
    CHECK(same && wide[lstrlenA(command)] == 0, "command-line-wide");
}

typedef int(__stdcall *TripleFunction)(int);
typedef int (*HiddenFunction)(void);

static void GameDll(void)
{
    CHECK(GetModuleHandleA("gamedll.dll") == NULL, "game-dll-not-loaded-yet");
    HMODULE dll = LoadLibraryA("gamedll.dll");
    CHECK(dll != NULL, "load-game-dll");
    if (!dll)
        return;
    /* The base name in capitals, with no extension, must find the same module. */
    CHECK(GetModuleHandleA("GAMEDLL") == dll, "game-dll-module-handle");
    /* DllMain's recorded values are read through exported data symbols: the attach reason and an
       instance equal to the returned handle. */
    DWORD *reason = (DWORD *)GetProcAddress(dll, "gAttachReason");
    HINSTANCE *instance = (HINSTANCE *)GetProcAddress(dll, "gAttachInstance");
    CHECK(reason && *reason == DLL_PROCESS_ATTACH, "dll-main-process-attach");
    CHECK(instance && *instance == dll, "dll-main-instance");

    TripleFunction triple = (TripleFunction)GetProcAddress(dll, "Triple");
    CHECK(triple && triple(14) == 42, "proc-by-name");
    CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(1)) == (FARPROC)triple, "proc-by-ordinal-named");
    /* Ordinal 7 is exported with no name, so looking it up by name must fail with
       ERROR_PROC_NOT_FOUND. */
    HiddenFunction hidden = (HiddenFunction)GetProcAddress(dll, MAKEINTRESOURCEA(7));
    CHECK(hidden && hidden() == 4321, "proc-by-ordinal-only");
    SetLastError(0);
    CHECK(GetProcAddress(dll, "HiddenByOrdinal") == NULL && GetLastError() == ERROR_PROC_NOT_FOUND,
          "proc-missing-name");
    CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(99)) == NULL, "proc-missing-ordinal");

    /* A second load returns the same handle; after one FreeLibrary the module stays loaded, and
       the second call balances it. */
    CHECK(LoadLibraryA("gamedll.dll") == dll, "load-again-same-handle");
    CHECK(FreeLibrary(dll), "free-once");
    CHECK(GetModuleHandleA("gamedll.dll") == dll, "still-loaded-after-one-free");
    CHECK(FreeLibrary(dll), "free-last");

    CHECK(LoadLibraryA("absent.dll") == NULL, "load-missing-dll");
}

typedef DWORD(WINAPI *ThreadIdFunction)(void);

static void EmulatedDll(void)
{
    /* The full name and the bare base name must resolve to one handle, and its export must return
       what the direct call returns. */
    HMODULE kernel = LoadLibraryA("KERNEL32.DLL");
    CHECK(kernel != NULL && kernel == GetModuleHandleA("kernel32"), "load-emulated");
    ThreadIdFunction threadId = (ThreadIdFunction)GetProcAddress(kernel, "GetCurrentThreadId");
    CHECK(threadId && threadId() == GetCurrentThreadId(), "emulated-proc");
    CHECK(FreeLibrary(kernel), "free-emulated");
}

static void VersionAndStartup(void)
{
    OSVERSIONINFOA version = {0};
    version.dwOSVersionInfoSize = sizeof version;
    CHECK(GetVersionExA(&version), "version-ex");
    CHECK(version.dwPlatformId == VER_PLATFORM_WIN32_NT && version.dwMajorVersion >= 5, "version-nt");
    DWORD packed = GetVersion();
    /* GetVersion packs the major version in the low byte and the minor in the next, with the top
       bit clear. */
    CHECK((packed & 0xFF) == version.dwMajorVersion && ((packed >> 8) & 0xFF) == version.dwMinorVersion &&
          (packed & 0x80000000) == 0, "version-packed");
    OSVERSIONINFOA bad = {0};
    /* A size of 12 is smaller than the structure, so the call must fail. */
    bad.dwOSVersionInfoSize = 12;
    CHECK(!GetVersionExA(&bad), "version-ex-bad-size");

    STARTUPINFOA startup;
    /* cb is zeroed first so the check shows GetStartupInfoA filled it in. */
    startup.cb = 0;
    GetStartupInfoA(&startup);
    CHECK_EQ(startup.cb, sizeof startup, "startup-info-size");
    /* Games treat pointers as signed or keep flags in their top bit. */
    CHECK(startup.lpDesktop && (DWORD)startup.lpDesktop < 0x80000000u &&
              qintest_same(startup.lpDesktop, "WinSta0\\Default"),
          "startup-info-desktop-below-2gb");
}

static void OwnResources(void)
{
    /* Resource 200 holds "own resource" and its terminator, 13 bytes; 201 must not exist. */
    HRSRC found = FindResourceA(NULL, MAKEINTRESOURCEA(200), (LPCSTR)RT_RCDATA);
    CHECK(found != NULL, "find-resource");
    CHECK_EQ(SizeofResource(NULL, found), 13, "resource-size");
    HGLOBAL loaded = LoadResource(NULL, found);
    const char *bytes = LockResource(loaded);
    CHECK(bytes && lstrcmpA(bytes, "own resource") == 0, "resource-bytes");
    SetLastError(0);
    CHECK(FindResourceA(NULL, MAKEINTRESOURCEA(201), (LPCSTR)RT_RCDATA) == NULL &&
          GetLastError() == ERROR_RESOURCE_NAME_NOT_FOUND, "find-missing-resource");

    char text[32];
    CHECK(LoadStringA(GetModuleHandleA(NULL), 18, text, sizeof text) == 8 && lstrcmpA(text, "Eighteen") == 0,
          "load-string");
    /* LoadStringA returns the characters copied without the terminator, so a 6-byte buffer holds
       "Seven" plus a null and returns 5. */
    CHECK(LoadStringA(GetModuleHandleA(NULL), 17, text, 6) == 5 && lstrcmpA(text, "Seven") == 0,
          "load-string-truncated");
    CHECK_EQ(LoadStringA(GetModuleHandleA(NULL), 19, text, sizeof text), 0, "load-string-missing");
}

void entry(void)
{
    OwnImage();
    GameDll();
    EmulatedDll();
    VersionAndStartup();
    OwnResources();
    qintest_finish();
}
