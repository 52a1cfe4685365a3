// Atoms: 16-bit numbers standing for strings. The local and global
// functions share one table for the whole process.
#pragma once

#include "common/wintypes.h"

using ATOM = WORD;

// Integer atoms run from 1 to 0xBFFF; string atoms from 0xC000 in order of
// creation, never reused.
constexpr ATOM kFirstStringAtom = 0xC000;

ATOM WINAPI Qin_AddAtomA(LPCSTR text);
ATOM WINAPI Qin_AddAtomW(LPCWSTR text);
ATOM WINAPI Qin_GlobalAddAtomA(LPCSTR text);
ATOM WINAPI Qin_GlobalAddAtomW(LPCWSTR text);
ATOM WINAPI Qin_FindAtomA(LPCSTR text);
ATOM WINAPI Qin_FindAtomW(LPCWSTR text);
ATOM WINAPI Qin_GlobalFindAtomA(LPCSTR text);
ATOM WINAPI Qin_GlobalFindAtomW(LPCWSTR text);
UINT WINAPI Qin_GetAtomNameA(ATOM atom, LPSTR buffer, int size);
UINT WINAPI Qin_GetAtomNameW(ATOM atom, LPWSTR buffer, int size);
UINT WINAPI Qin_GlobalGetAtomNameA(ATOM atom, LPSTR buffer, int size);
UINT WINAPI Qin_GlobalGetAtomNameW(ATOM atom, LPWSTR buffer, int size);
ATOM WINAPI Qin_DeleteAtom(ATOM atom);
ATOM WINAPI Qin_GlobalDeleteAtom(ATOM atom);

// Empties the table, so that a test starts from atom 0xC000 again.
void AtomTable_Reset();
