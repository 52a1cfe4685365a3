// The handle functions every kind of kernel object shares.
#pragma once

#include "common/wintypes.h"

BOOL WINAPI Qin_CloseHandle(HANDLE handle);
BOOL WINAPI Qin_DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE* target,
                                DWORD access, BOOL inherit, DWORD options);
