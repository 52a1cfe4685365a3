/* The start-up benchmark's game: 5 MiB of code (the filler the build
   generates) and imports from 20 DLLs. Its entry point reports the time it
   was reached, as a FILETIME, on its standard output and ends. */
#include <winsock2.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <imm.h>
#include <mmsystem.h>
#include <psapi.h>
#include <setupapi.h>
#include <shellapi.h>
#include <shlwapi.h>

/* The DirectX entry points, as their DLLs export them. */
HRESULT WINAPI DirectSoundCreate8(const GUID *device, void **sound, void *outer);
HRESULT WINAPI DirectInput8Create(HINSTANCE instance, DWORD version, const GUID *wanted, void **out, void *outer);
void *WINAPI Direct3DCreate9(UINT version);

void filler(void);

/* The loader binds every slot; nothing here is called. */
static void *volatile sImports[] = {
    (void *)GetSystemTimeAsFileTime, (void *)MessageBoxA,        (void *)CreateSolidBrush,
    (void *)RegOpenKeyExA,           (void *)ShellExecuteA,      (void *)CoInitialize,
    (void *)SysAllocString,          (void *)timeGetTime,        (void *)WSAStartup,
    (void *)GetFileVersionInfoA,     (void *)PathFileExistsA,    (void *)InitCommonControls,
    (void *)GetOpenFileNameA,        (void *)ImmGetContext,      (void *)EnumProcesses,
    (void *)SetupDiGetClassDevsA,    (void *)DirectSoundCreate8, (void *)DirectInput8Create,
    (void *)Direct3DCreate9,         (void *)wglCreateContext,   (void *)filler,
};

static void Say(const char *text)
{
    DWORD length = 0, written;
    while (text[length])
        ++length;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, NULL);
}

void entry(void)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULONGLONG value = ((ULONGLONG)now.dwHighDateTime << 32) | now.dwLowDateTime;
    char text[40] = "entry ";
    char digits[21];
    int at = 20;
    digits[at] = 0;
    do {
        digits[--at] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    int n = 6;
    for (int i = at; digits[i]; ++i)
        text[n++] = digits[i];
    text[n++] = '\n';
    text[n] = 0;
    Say(text);
    ExitProcess(sImports[0] ? 0 : 1);
}
