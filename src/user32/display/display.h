// What the game learns about the machine's screen: system metrics and
// parameters, system colours, display modes and devices, monitors, and the
// screen saver switch. Everything describes the host's main display; no
// function here changes the display mode.
#pragma once

#include "common/windisplay.h"

// The display device names (also DirectDraw's).
extern const char gDeviceName[];
extern const char gDriverName[];
// The emulated display adapter's Plug-and-Play device id (WMI reports it too).
extern const char gPNPDeviceID[];

int WINAPI Qin_GetSystemMetrics(int index);
BOOL WINAPI Qin_SystemParametersInfoA(UINT action, UINT uiParam, void* pvParam, UINT winIni);
BOOL WINAPI Qin_SystemParametersInfoW(UINT action, UINT uiParam, void* pvParam, UINT winIni);
DWORD WINAPI Qin_GetSysColor(int index);
UINT WINAPI Qin_GetDoubleClickTime();
BOOL WINAPI Qin_GetUserObjectInformationA(HANDLE object, int index, void* info, DWORD length, DWORD* needed);
BOOL WINAPI Qin_GetUserObjectInformationW(HANDLE object, int index, void* info, DWORD length, DWORD* needed);
HANDLE WINAPI Qin_GetProcessWindowStation();

BOOL WINAPI Qin_EnumDisplaySettingsA(LPCSTR device, DWORD mode, DEVMODEA* devmode);
BOOL WINAPI Qin_EnumDisplaySettingsW(LPCWSTR device, DWORD mode, DEVMODEW* devmode);
BOOL WINAPI Qin_EnumDisplaySettingsExA(LPCSTR device, DWORD mode, DEVMODEA* devmode, DWORD flags);
BOOL WINAPI Qin_EnumDisplaySettingsExW(LPCWSTR device, DWORD mode, DEVMODEW* devmode, DWORD flags);
LONG WINAPI Qin_ChangeDisplaySettingsA(DEVMODEA* devmode, DWORD flags);
LONG WINAPI Qin_ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* devmode, HWND window, DWORD flags, void* lParam);
BOOL WINAPI Qin_EnumDisplayDevicesA(LPCSTR device, DWORD index, DISPLAY_DEVICEA* info, DWORD flags);
BOOL WINAPI Qin_EnumDisplayDevicesW(LPCWSTR device, DWORD index, DISPLAY_DEVICEW* info, DWORD flags);
HMONITOR WINAPI Qin_MonitorFromPoint(POINT point, DWORD flags);
HMONITOR WINAPI Qin_MonitorFromWindow(HWND window, DWORD flags);
HMONITOR WINAPI Qin_MonitorFromRect(const RECT* rect, DWORD flags);
BOOL WINAPI Qin_GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
BOOL WINAPI Qin_GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
BOOL WINAPI Qin_EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC callback, LPARAM data);
