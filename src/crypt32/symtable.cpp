// crypt32.dll's exports.
#include "crypt32/crypt32.h"
#include "kernel32/loader/libtable.h"

// Entries are kept before QIN_END_OF_EXPORTS, which stays the last element.
const Qin_ExportedSyms crypt32_syms[] = {
    QIN_EXPORT(CryptProtectData),
    QIN_EXPORT(CryptUnprotectData),
    QIN_END_OF_EXPORTS,
};
