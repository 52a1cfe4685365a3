/* An executable for the loader's tests, entered by the runtime. It checks
   what the loader prepared and ends with ExitProcess: 77 when every check
   passed, else 10 + the number of the first failed check. */
#include <windows.h>

/* AddNumbers returns a + b plus the value the DLL reaches through its stored pointer, minus 42. So
   2 + 3 gives 5 when that pointer still reaches gValue, which needs the loader to have relocated
   the DLL's data. */
__declspec(dllimport) int AddNumbers(int a, int b);
__declspec(dllimport) extern int gTlsCallbackCount;

extern IMAGE_DOS_HEADER __ImageBase;

static int sTlsReason;
static DWORD sTlsIndex = 0xFFFFFFFF;
static char tls_template[8] __attribute__((used, section(".tls"))) = "exe-tls";

static void WINAPI TlsCallback(PVOID module, DWORD reason, PVOID reserved)
{
    (void)module;
    (void)reserved;
    sTlsReason = (int)reason;
}

static PIMAGE_TLS_CALLBACK tls_callbacks[] __attribute__((used)) = {TlsCallback, 0};
const IMAGE_TLS_DIRECTORY _tls_used __attribute__((used)) = {
    (DWORD)tls_template, (DWORD)(tls_template + sizeof tls_template), (DWORD)&sTlsIndex,
    (DWORD)tls_callbacks, 0, 0};

void entry(void)
{
    char text[16];
    HRSRC resource;
    /* check goes up by one before each test, so a failure in the third test exits with 13. The
       goto skips the later increments. */
    int check = 0;

    ++check;
    if (AddNumbers(2, 3) != 5)
        goto failed;
    ++check;
    if (GetVersion() != 0x105)
        goto failed;
    ++check;
    /* The exe's callback records the reason it was last called with. The DLL's counter must be
       exactly 1, so a second call to the DLL's callback also fails this check. */
    if (sTlsReason != DLL_PROCESS_ATTACH || gTlsCallbackCount != 1)
        goto failed;
    ++check;
    if (GetModuleHandleA(NULL) != (HMODULE)&__ImageBase)
        goto failed;
    ++check;
    resource = FindResourceA(NULL, MAKEINTRESOURCE(101), RT_RCDATA);
    if (!resource || SizeofResource(NULL, resource) != 16 ||
        ((const char *)LockResource(LoadResource(NULL, resource)))[0] != 'e')
        goto failed;
    ++check;
    if (LoadStringA((HINSTANCE)&__ImageBase, 3, text, sizeof text) != 4 || text[0] != 'P' || text[4] != 0)
        goto failed;
    ++check;
    /* The index slot of the exe's TLS directory starts at 0xFFFFFFFF, so this check passes only
       once the loader has written 1 there. */
    if (sTlsIndex != 1)
        goto failed;
    ExitProcess(77);
failed:
    ExitProcess(10 + check);
}
