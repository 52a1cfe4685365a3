/* A game DLL whose version is asked for: if it were ever loaded, its
   DllMain would leave a marker file, and its import from a DLL the runtime
   does not offer would end the process. */
#include <windows.h>

__declspec(dllimport) int AbsentFunction(void);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    (void)instance;
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE marker = CreateFileA("verdll-main-ran.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, NULL);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
    }
    if (reason == 0xDEAD)
        return AbsentFunction();
    return TRUE;
}
