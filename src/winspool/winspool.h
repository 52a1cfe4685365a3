// winspool.drv: there are no printers.
#pragma once

#include "common/wintypes.h"

LONG WINAPI Qin_DocumentPropertiesA(HWND window, HANDLE printer, LPSTR deviceName, LPVOID output, LPVOID input,
                                    DWORD mode);
// OpenPrinterA fails without writing *printer. Any later ClosePrinter, AbortPrinter or GetPrinterA
// on that handle fails as well.
BOOL WINAPI Qin_OpenPrinterA(LPSTR name, HANDLE* printer, LPVOID defaults);
BOOL WINAPI Qin_ClosePrinter(HANDLE printer);
BOOL WINAPI Qin_AbortPrinter(HANDLE printer);
BOOL WINAPI Qin_GetPrinterA(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
