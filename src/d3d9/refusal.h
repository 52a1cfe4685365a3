// Direct3D refuses with an HRESULT and no last error: one log line saying
// why, then the result.
#pragma once

#include "common/logging.h"
#include "common/wintypes.h"

#include <cstdarg>

HRESULT D3D9_Refuse(HRESULT result, int level, const char* why, ...) __attribute__((format(printf, 3, 4)));

inline HRESULT D3D9_Refuse(HRESULT result, int level, const char* why, ...)
{
    va_list args;
    va_start(args, why);
    Qin_LogV(level, why, args);
    va_end(args);
    return result;
}
