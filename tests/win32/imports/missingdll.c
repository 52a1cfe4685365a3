/* Imports a game DLL that is not in the archive: the runtime must refuse
   to start it, so this entry point never runs. */
#include <windows.h>

__declspec(dllimport) int AbsentFunction(void);

void entry(void)
{
    static const char line[] = "entry point ran\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, NULL);
    ExitProcess(AbsentFunction() ? 77 : 78);
}
