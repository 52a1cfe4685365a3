// wtsapi32.dll: session notifications are accepted; no session ever
// changes.
#pragma once

#include "common/wintypes.h"

BOOL WINAPI Qin_WTSRegisterSessionNotification(HWND window, DWORD flags);
BOOL WINAPI Qin_WTSUnRegisterSessionNotification(HWND window);
