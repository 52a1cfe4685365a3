// crypt32's data protection, which the runtime does not offer: there is no
// user secret to protect data with.
#pragma once

#include "common/wintypes.h"

struct DATA_BLOB {
    DWORD cbData;
    BYTE* pbData;
};
static_assert(sizeof(DATA_BLOB) == 8);

BOOL WINAPI Qin_CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* entropy, LPVOID reserved,
                                 LPVOID prompt, DWORD flags, DATA_BLOB* dataOut);
BOOL WINAPI Qin_CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* entropy, LPVOID reserved,
                                   LPVOID prompt, DWORD flags, DATA_BLOB* dataOut);
