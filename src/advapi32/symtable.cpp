// advapi32.dll's exports.
#include "advapi32/crypt.h"
#include "kernel32/loader/libtable.h"

// Eighteen CryptoAPI entries, each made by QIN_EXPORT from a function declared in crypt.h;
// QIN_END_OF_EXPORTS stays as the last element and closes the table.
const Qin_ExportedSyms advapi32_syms[] = {
    // CryptoAPI
    QIN_EXPORT(CryptAcquireContextA),
    QIN_EXPORT(CryptAcquireContextW),
    QIN_EXPORT(CryptReleaseContext),
    QIN_EXPORT(CryptImportKey),
    QIN_EXPORT(CryptDestroyKey),
    QIN_EXPORT(CryptCreateHash),
    QIN_EXPORT(CryptHashData),
    QIN_EXPORT(CryptDestroyHash),
    QIN_EXPORT(CryptGetHashParam),
    QIN_EXPORT(CryptSignHashA),
    QIN_EXPORT(CryptVerifySignatureA),
    QIN_EXPORT(CryptDeriveKey),
    QIN_EXPORT(CryptEncrypt),
    QIN_EXPORT(CryptDecrypt),
    QIN_EXPORT(CryptGenRandom),
    QIN_EXPORT(CryptGenKey),
    QIN_EXPORT(CryptGetUserKey),
    QIN_EXPORT(CryptExportKey),

    QIN_END_OF_EXPORTS,
};
