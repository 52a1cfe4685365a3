/*
 * Gives imagehlp.dll's symbol and stack-walk functions answers that report nothing found. Each
 * BOOL function returns FALSE_, each DWORD function returns 0 and SymFunctionTableAccess returns
 * null, and none of them writes through its pointer arguments or keeps state between calls.
 */
#include "imagehlp/imagehlp.h"

DWORD WINAPI Qin_ImageHlp_SymGetModuleBase(HANDLE, DWORD)
{
    return 0;
}

BOOL WINAPI Qin_ImageHlp_SymGetSymFromAddr(HANDLE, DWORD, DWORD*, LPVOID)
{
    return FALSE_;
}

// FALSE is the documented end-of-stack result, so a walk stops before its first frame; none of the
// passed callbacks is ever invoked.
BOOL WINAPI Qin_ImageHlp_StackWalk(DWORD, HANDLE, HANDLE, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID, LPVOID)
{
    return FALSE_;
}

LPVOID WINAPI Qin_ImageHlp_SymFunctionTableAccess(HANDLE, DWORD)
{
    return nullptr;
}

DWORD WINAPI Qin_ImageHlp_SymLoadModule(HANDLE, HANDLE, LPCSTR, LPCSTR, DWORD, DWORD)
{
    return 0;
}

// FALSE_ here tells the caller that symbol setup failed, so later Sym calls get the same not-found
// answers.
BOOL WINAPI Qin_ImageHlp_SymInitialize(HANDLE, LPCSTR, BOOL)
{
    return FALSE_;
}

// The requested options are not stored, so SymGetOptions returns 0 whatever was set here.
DWORD WINAPI Qin_ImageHlp_SymSetOptions(DWORD)
{
    return 0;
}

DWORD WINAPI Qin_ImageHlp_SymGetOptions()
{
    return 0;
}

BOOL WINAPI Qin_ImageHlp_SymCleanup(HANDLE)
{
    return FALSE_;
}

BOOL WINAPI Qin_ImageHlp_SymGetLineFromAddr(HANDLE, DWORD, DWORD*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_ImageHlp_SymGetLineFromName(HANDLE, LPSTR, LPSTR, DWORD, LONG*, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_ImageHlp_SymGetLineNext(HANDLE, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_ImageHlp_SymGetLinePrev(HANDLE, LPVOID)
{
    return FALSE_;
}

BOOL WINAPI Qin_ImageHlp_SymMatchFileName(LPCSTR, LPCSTR, LPSTR*, LPSTR*)
{
    return FALSE_;
}
