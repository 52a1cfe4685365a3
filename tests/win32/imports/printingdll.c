/* A game DLL that must never be initialised by the datafile program: its
   DllMain prints a failed check. It has resources and one export that
   needs nothing bound. */
#include <windows.h>

int __stdcall Triple(int value)
{
    return value * 3;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    static const char line[] = "FAIL printingdll-dllmain: DllMain ran (0x00000001)\n";
    DWORD written;
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH)
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, NULL);
    return TRUE;
}
