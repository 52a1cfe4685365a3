/*
 * Every telephony entry point ignores its arguments, writes through none of its pointers and
 * returns kTapiOperationUnavailable. A caller's output parameters therefore keep whatever they
 * held. No state is kept, so the calls may come in any order.
 */
#include "tapi32/tapi32.h"

LONG WINAPI Qin_lineGetID(DWORD, DWORD, DWORD, DWORD, LPVOID, LPCSTR)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineMakeCall(DWORD, DWORD*, LPCSTR, DWORD, LPVOID)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineClose(DWORD)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineInitialize(DWORD*, HINSTANCE, LPVOID, LPCSTR, DWORD*)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineShutdown(DWORD)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineGetDevCaps(DWORD, DWORD, DWORD, DWORD, LPVOID)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineNegotiateAPIVersion(DWORD, DWORD, DWORD, DWORD, DWORD*, LPVOID)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineAnswer(DWORD, LPCSTR, DWORD)
{
    return kTapiOperationUnavailable;
}

LONG WINAPI Qin_lineOpen(DWORD, DWORD, DWORD*, DWORD, DWORD, DWORD_PTR, DWORD, DWORD, LPVOID)
{
    return kTapiOperationUnavailable;
}
