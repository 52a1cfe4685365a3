/*
 * Both session-notification calls ignore their arguments and report success without registering
 * anything.
 */
#include "wtsapi32/wtsapi32.h"

BOOL WINAPI Qin_WTSRegisterSessionNotification(HWND, DWORD)
{
    return TRUE_;
}

BOOL WINAPI Qin_WTSUnRegisterSessionNotification(HWND)
{
    return TRUE_;
}
