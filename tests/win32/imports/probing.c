/* GetProcAddress as games probe with it: names and ordinals kernel32 does
   not export answer NULL with ERROR_PROC_NOT_FOUND, so the game does
   without them; what is exported is callable, by name and by ordinal; and
   this program itself imports zlib1's adler32 by ordinal only. */
#include "qintest.h"

/* Zlib1 compares this import's address with what GetProcAddress returns for ordinal 9. */
__declspec(dllimport) unsigned long adler32(unsigned long adler, const unsigned char *bytes, unsigned int length);

typedef DWORD(WINAPI *ThreadIdFunction)(void);
/* Declared without WINAPI like the import above, so both calls use the default C calling
   convention. */
typedef unsigned long (*Adler32Function)(unsigned long, const unsigned char *, unsigned int);

/* adler32 of "Wikipedia", the checksum's usual example. */
#define WIKIPEDIA_ADLER32 0x11E60398ul

static void Kernel32(void)
{
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    CHECK(kernel != NULL, "kernel32-loaded");
    static const char *const missing[] = {"QinNoSuchExport", "GetTickCount64Ex", ""};
    for (int i = 0; i < 3; ++i) {
        /* Cleared before each call so that ERROR_PROC_NOT_FOUND can only have come from the lookup
           that failed. */
        SetLastError(0);
        CHECK(GetProcAddress(kernel, missing[i]) == NULL && GetLastError() == ERROR_PROC_NOT_FOUND,
              "missing-name-is-null-with-127");
    }
    static const WORD missingOrdinals[] = {1, 0xFFFF};
    for (int i = 0; i < 2; ++i) {
        SetLastError(0);
        /* MAKEINTRESOURCEA puts the number in a pointer whose high word is zero, which
           GetProcAddress reads as an ordinal instead of a name. */
        CHECK(GetProcAddress(kernel, MAKEINTRESOURCEA(missingOrdinals[i])) == NULL &&
                  GetLastError() == ERROR_PROC_NOT_FOUND,
              "missing-ordinal-is-null-with-127");
    }
    ThreadIdFunction threadId = (ThreadIdFunction)GetProcAddress(kernel, "GetCurrentThreadId");
    /* Calling through the looked-up pointer must give the same thread id as the direct import. */
    CHECK(threadId && threadId() == GetCurrentThreadId(), "present-name-callable");
}

static void Zlib1(void)
{
    HMODULE zlib = LoadLibraryA("zlib1.dll");
    CHECK(zlib != NULL, "zlib1-loaded");
    Adler32Function byOrdinal = (Adler32Function)GetProcAddress(zlib, MAKEINTRESOURCEA(9));
    /* Ordinal 9 and the name adler32 must resolve to one address. */
    CHECK(byOrdinal && byOrdinal == (Adler32Function)GetProcAddress(zlib, "adler32"), "present-ordinal-names-adler32");
    /* One is adler32's starting value; over the nine bytes of "Wikipedia" the checksum must equal
       the define above. */
    CHECK(byOrdinal && byOrdinal(1, (const unsigned char *)"Wikipedia", 9) == WIKIPEDIA_ADLER32,
          "present-ordinal-callable");
    /* The import slot holds what the ordinal names. */
    CHECK((Adler32Function)&adler32 == byOrdinal, "import-by-ordinal-bound");
    CHECK_EQ(adler32(1, (const unsigned char *)"Wikipedia", 9), WIKIPEDIA_ADLER32, "import-by-ordinal-callable");
}

static void ModuleHandleEx(void)
{
    HMODULE self = NULL;
    /* Any address inside this program, here Kernel32's, names the main module; UNCHANGED_REFCOUNT
       leaves nothing to free afterwards. */
    CHECK(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             (LPCSTR)&Kernel32, &self) &&
              self == GetModuleHandleA(NULL),
          "module-handle-ex-by-address");
    HMODULE pinned = NULL;
    CHECK(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "zlib1.dll", &pinned) &&
              pinned == GetModuleHandleA("zlib1.dll"),
          "module-handle-ex-pin");
    /* After pinning, FreeLibrary still reports success, yet zlib1 must stay loaded under the same
       handle. */
    CHECK(FreeLibrary(pinned) && GetModuleHandleA("zlib1.dll") == pinned, "pinned-stays-loaded");
    /* Preset to a nonzero value so the check can see the failed call write NULL back. */
    HMODULE refused = (HMODULE)1;
    SetLastError(0);
    /* Pinning and leaving the count unchanged contradict each other, so the pair must be refused
       with ERROR_INVALID_PARAMETER. */
    CHECK(!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, "zlib1.dll",
                              &refused) &&
              refused == NULL && GetLastError() == ERROR_INVALID_PARAMETER,
          "module-handle-ex-pin-and-unchanged-refused");
    HMODULE none = (HMODULE)1;
    SetLastError(0);
    CHECK(!GetModuleHandleExA(0, "notloaded.dll", &none) && none == NULL && GetLastError() == ERROR_MOD_NOT_FOUND,
          "module-handle-ex-not-loaded");
}

void entry(void)
{
    Kernel32();
    Zlib1();
    ModuleHandleEx();
    qintest_finish();
}
