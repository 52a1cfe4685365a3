/* The intact image the damaged-images test mutates: static TLS with a
   callback and an index variable, imports by name (kernel32) and by
   ordinal only (zlib1), and resources. Intact, it checks what the loader
   prepared and exits 77. */
#include "qintest.h"

__declspec(dllimport) unsigned long adler32(unsigned long adler, const unsigned char *bytes, unsigned int length);

static DWORD sTlsIndex = 0xFFFFFFFF;
static DWORD sCallbackReason;
static char tls_template[16] __attribute__((used, section(".tls"))) = "damaged-tls";

static void WINAPI TlsCallback(PVOID module, DWORD reason, PVOID reserved)
{
    (void)module;
    (void)reserved;
    sCallbackReason = reason;
}

static PIMAGE_TLS_CALLBACK tls_callbacks[] __attribute__((used)) = {TlsCallback, 0};
const IMAGE_TLS_DIRECTORY _tls_used __attribute__((used)) = {
    (DWORD)tls_template, (DWORD)(tls_template + sizeof tls_template), (DWORD)&sTlsIndex,
    (DWORD)tls_callbacks, 64, 0};

void entry(void)
{
    CHECK_EQ(sCallbackReason, DLL_PROCESS_ATTACH, "tls-callback");
    CHECK_EQ(sTlsIndex, 0, "tls-index");
    CHECK_EQ(adler32(1, (const unsigned char *)"Wikipedia", 9), 0x11E60398ul, "import-by-ordinal");
    HRSRC found = FindResourceA(NULL, MAKEINTRESOURCEA(1), (LPCSTR)RT_RCDATA);
    CHECK(found && SizeofResource(NULL, found) == 8, "resource");
    qintest_finish();
}
