/* A game DLL for the loader's tests. Its data holds absolute addresses
   (so loading it away from its base must relocate them), it has a TLS
   directory with one callback, and DllMain counts its calls. */
#include <windows.h>

int gValue = 42;
int *gPointerToValue = &gValue;
int gAttachCount;
void *gAttachReserved;
int gTlsCallbackCount;
DWORD gTlsIndex = 0xFFFFFFFF;

int AddNumbers(int a, int b)
{
    return a + b + *gPointerToValue - 42;
}

int SecretByOrdinal(void)
{
    return 1234;
}

static char tls_template[16] __attribute__((used, section(".tls"))) = "loaderdll-tls";

static void WINAPI TlsCallback(PVOID module, DWORD reason, PVOID reserved)
{
    (void)module;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        ++gTlsCallbackCount;
}

static PIMAGE_TLS_CALLBACK tls_callbacks[] __attribute__((used)) = {TlsCallback, 0};

/* The linker points the image's TLS directory at this symbol. */
const IMAGE_TLS_DIRECTORY _tls_used __attribute__((used)) = {
    (DWORD)tls_template, (DWORD)(tls_template + sizeof tls_template), (DWORD)&gTlsIndex,
    (DWORD)tls_callbacks, 0, 0};

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    if (reason == DLL_PROCESS_ATTACH) {
        ++gAttachCount;
        gAttachReserved = reserved;
    }
    return TRUE;
}
