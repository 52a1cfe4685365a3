// Functions the game may call that answer a fixed value, write nothing and
// set no last error, declared and defined from lists of
// X(name, result, argument count).
#pragma once

#include "common/wintypes.h"

// Each argument is one 32-bit stack slot, which the callee removes.
#define QIN_USER32_ARGUMENTS_0
#define QIN_USER32_ARGUMENTS_1 DWORD
#define QIN_USER32_ARGUMENTS_2 DWORD, DWORD
#define QIN_USER32_ARGUMENTS_3 DWORD, DWORD, DWORD
#define QIN_USER32_ARGUMENTS_4 DWORD, DWORD, DWORD, DWORD
#define QIN_USER32_ARGUMENTS_5 DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_USER32_ARGUMENTS_7 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_USER32_ARGUMENTS_8 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD
#define QIN_USER32_ARGUMENTS_9 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD

#define QIN_USER32_DECLARE_FIXED_RESULT(name, result, arguments) \
    DWORD WINAPI Qin_##name(QIN_USER32_ARGUMENTS_##arguments);
#define QIN_USER32_DEFINE_FIXED_RESULT(name, result, arguments) \
    DWORD WINAPI Qin_##name(QIN_USER32_ARGUMENTS_##arguments) { return result; }
#define QIN_USER32_EXPORT_FIXED_RESULT(name, result, arguments) QIN_EXPORT(name),
