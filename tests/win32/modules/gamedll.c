/* A game DLL loaded at run time by the modules program: DllMain records
   what it was called with; one export by name, one by ordinal only. */
#include <windows.h>

DWORD gAttachReason;
HINSTANCE gAttachInstance;
int gDetachCount;

int __stdcall Triple(int value)
{
    return value * 3;
}

int HiddenByOrdinal(void)
{
    return 4321;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        gAttachReason = reason;
        gAttachInstance = instance;
    } else if (reason == DLL_PROCESS_DETACH) {
        ++gDetachCount;
    }
    return TRUE;
}
