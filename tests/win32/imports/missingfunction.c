/* Imports a function version.dll does not offer: the program starts, and
   calling the function ends it with an alert naming the DLL and the
   function (missingfunction_test.sh). */
#include <windows.h>

__declspec(dllimport) int WINAPI VerNoSuchThingA(int value);

void entry(void)
{
    static const char line[] = "calling the missing function\n";
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, sizeof line - 1, &written, NULL);
    ExitProcess(VerNoSuchThingA(7) ? 77 : 78);
}
