/* Ends the process in an orderly way while a second thread still runs:
   through ExitProcess(5), or (built with RETURN_FROM_ENTRY) by returning 3
   from the entry point. exit_test.sh judges the status and the output. */
#include <windows.h>

__declspec(dllimport) int ExitDllLoaded(void);

static volatile LONG gBusy;
static volatile LONG gNeverSet;

static void Say(const char *text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, NULL);
}

static DWORD WINAPI KeepBusy(LPVOID unused)
{
    (void)unused;
    while (!gNeverSet) {
        InterlockedIncrement(&gBusy);
        if ((gBusy & 0xFF) == 0)
            Sleep(1);
    }
    return 0;
}

int entry(void)
{
    if (!ExitDllLoaded())
        return 1;
    HANDLE busy = CreateThread(NULL, 0, KeepBusy, NULL, 0, NULL);
    while (gBusy < 1000)
        Sleep(1);
    Say(busy ? "exitmain: the second thread runs\n" : "exitmain: no second thread\n");
#ifdef RETURN_FROM_ENTRY
    return 3;
#else
    ExitProcess(5);
#endif
}
