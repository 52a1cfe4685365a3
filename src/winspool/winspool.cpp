/*
 * Every printer call fails. DocumentPropertiesA returns 0 and the other calls return FALSE_, and
 * none of them write to their outputs, so a game finds no printer to use.
 */
#include "winspool/winspool.h"

LONG WINAPI Qin_DocumentPropertiesA(HWND, HANDLE, LPSTR, LPVOID, LPVOID, DWORD)
{
    return 0;
}

BOOL WINAPI Qin_OpenPrinterA(LPSTR, HANDLE*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_ClosePrinter(HANDLE)
{
    return FALSE_;
}

BOOL WINAPI Qin_AbortPrinter(HANDLE)
{
    return FALSE_;
}

BOOL WINAPI Qin_GetPrinterA(HANDLE, DWORD, BYTE*, DWORD, DWORD*)
{
    return FALSE_;
}
