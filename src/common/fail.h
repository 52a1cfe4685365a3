// The one way a Windows function fails: one expression that says why in
// the log, sets the calling thread's last error and gives back the value
// the function answers with:
//
//     if (!size)
//         return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "VirtualFree(%p) without a size", at);
//
// Game input that Windows refuses as well is a warning; a failure of the
// runtime or the host is an error.
#pragma once

#include "common/currentThread.h"
#include "common/logging.h"
#include "common/winerror.h"

#include <cstdarg>

template <typename Result>
Result Qin_Fail(Result result, DWORD error, int level, const char* why, ...) __attribute__((format(printf, 4, 5)));

template <typename Result>
Result Qin_Fail(Result result, DWORD error, int level, const char* why, ...)
{
    va_list args;
    va_start(args, why);
    Qin_LogV(level, why, args);
    va_end(args);
    CurrentThread_SetLastError(error);
    return result;
}
