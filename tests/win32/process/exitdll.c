/* A game DLL that says when the process tells it it is ending. */
#include <windows.h>

static void Say(const char *text)
{
    DWORD written, length = 0;
    while (text[length])
        ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

__declspec(dllexport) int ExitDllLoaded(void)
{
    return 1;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH)
        Say("exitdll: process detach\n");
    return TRUE;
}
