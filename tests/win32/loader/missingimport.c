/* Imports a function loaderdll.dll does not export: the loader must refuse
   to run it and name the function. */
#include <windows.h>

__declspec(dllimport) int NotThere(void);
__declspec(dllimport) int AddNumbers(int a, int b);

void entry(void)
{
    ExitProcess(NotThere() + AddNumbers(1, 2));
}
