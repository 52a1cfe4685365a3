/* Ends its own thread, the game's main thread, with other work left: the
   main loop ends, and the process ends through its DLL's detach, which
   puts up an alert from a thread (latedll.c). */
#include <windows.h>

__declspec(dllimport) int LateDllLoaded(void);

int entry(void)
{
    if (!LateDllLoaded())
        return 1;
    ExitThread(3);
}
