/*
 * Answers both data-protection calls with failure: each logs a warning, sets the last error to
 * ERROR_CALL_NOT_IMPLEMENTED and returns FALSE_, leaving every output blob untouched.
 */
#include "crypt32/crypt32.h"

#include "common/logging.h"
#include "common/winerror.h"
#include "kernel32/threads/threads.h"

BOOL WINAPI Qin_CryptProtectData(DATA_BLOB*, LPCWSTR, DATA_BLOB*, LPVOID, LPVOID, DWORD, DATA_BLOB*)
{
    Qin_Log(QIN_LOG_WARNING, "CryptProtectData() data protection is not offered");
    Qin_SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE_;
}

BOOL WINAPI Qin_CryptUnprotectData(DATA_BLOB*, LPWSTR*, DATA_BLOB*, LPVOID, LPVOID, DWORD, DATA_BLOB*)
{
    Qin_Log(QIN_LOG_WARNING, "CryptUnprotectData() data protection is not offered");
    Qin_SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE_;
}
