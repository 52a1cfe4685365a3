/* A game DLL that, told the process is ending, has a thread of its own put
   up an alert (FatalAppExit) and waits for that thread: the main thread's
   loop is over by then, so the alert must not wait for it. */
#include <windows.h>

__declspec(dllexport) int LateDllLoaded(void)
{
    return 1;
}

static DWORD WINAPI AlertLate(LPVOID unused)
{
    (void)unused;
    FatalAppExitA(0, "The late alert.");
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_DETACH) {
        HANDLE thread = CreateThread(NULL, 0, AlertLate, NULL, 0, NULL);
        if (thread)
            WaitForSingleObject(thread, INFINITE);
    }
    return TRUE;
}
