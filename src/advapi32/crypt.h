// The CryptoAPI subset: one provider, RSA key blobs, MD5 hashes, RSA
// signatures, RC4 keys derived from a hash, and random bytes.
#pragma once

#include "common/wintypes.h"

using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;
using ALG_ID = UINT;

// This is the only provider type AcquireContext accepts.
constexpr DWORD PROV_RSA_FULL = 1;
// AcquireContext compares its flags with each of these values for equality, not bit by bit.
constexpr DWORD CRYPT_NEWKEYSET = 0x8;
constexpr DWORD CRYPT_DELETEKEYSET = 0x10;
constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;
// The provider handles: a context without a key set, and one with.
constexpr HCRYPTPROV kVerifyContextProvider = 0xBABABABA;
// CRYPT_NEWKEYSET and CRYPT_DELETEKEYSET both yield this handle. CryptCreateHash accepts only it
// and kVerifyContextProvider, while CryptDeriveKey asks only that the provider be non-zero.
constexpr HCRYPTPROV DUMMY_CRYPT_PROVIDER = 0xABABABAB;

// This is the only algorithm CryptCreateHash creates.
constexpr ALG_ID CALG_MD5 = 0x8003;
// Any RSA blob may name CALG_RSA_SIGN as its key algorithm; private blobs may instead carry
// AT_SIGNATURE in that field.
constexpr ALG_ID CALG_RSA_SIGN = 0x2400;
// Bits 13 to 15 of 0x6801 hold 3, which equals ALG_CLASS_DATA_ENCRYPT. CryptDeriveKey tests that
// class and then requires this exact value.
constexpr ALG_ID CALG_RC4 = 0x6801;
// This is also the only key spec CryptSignHashA accepts.
constexpr DWORD AT_SIGNATURE = 2;
constexpr DWORD ALG_CLASS_DATA_ENCRYPT = 3;

// These are the only parameters CryptGetHashParam answers; any other gives NTE_BAD_TYPE.
constexpr DWORD HP_HASHVAL = 2;
constexpr DWORD HP_HASHSIZE = 4;
// These are the flag bits CryptDeriveKey reads. The key length in bits sits in the upper 16 bits,
// so 128 bits is passed as 0x00800000.
constexpr DWORD CRYPT_EXPORTABLE = 0x1;
constexpr DWORD CRYPT_CREATE_SALT = 0x4;
constexpr DWORD CRYPT_NO_SALT = 0x10;

// CryptImportKey recognises SIMPLEBLOB only in order to refuse it; the other two are the RSA blobs
// it imports.
constexpr BYTE SIMPLEBLOB = 1;
constexpr BYTE PUBLICKEYBLOB = 6;
constexpr BYTE PRIVATEKEYBLOB = 7;
constexpr DWORD kRsaPublicMagic = 0x31415352;  // "RSA1"
constexpr DWORD kRsaPrivateMagic = 0x32415352; // "RSA2"

constexpr DWORD NTE_BAD_UID = 0x80090001;
constexpr DWORD NTE_BAD_HASH = 0x80090002;
constexpr DWORD NTE_BAD_KEY = 0x80090003;
constexpr DWORD NTE_BAD_DATA = 0x80090005;
constexpr DWORD NTE_BAD_SIGNATURE = 0x80090006;
constexpr DWORD NTE_BAD_ALGID = 0x80090008;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000C;
constexpr DWORD NTE_NO_KEY = 0x8009000D;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001B;
constexpr DWORD NTE_FAIL = 0x80090020;

// CryptImportKey fills this from the first 8 bytes of a blob with memcpy, so the field sizes and
// order must match that layout; the static_assert catches any padding.
struct BLOBHEADER {
    BYTE bType;
    BYTE bVersion;
    WORD reserved;
    ALG_ID aiKeyAlg;
};
static_assert(sizeof(BLOBHEADER) == 8);

// This follows BLOBHEADER in every RSA blob. `bitlen` is the modulus length in bits and must be a
// non-zero multiple of 8.
struct RSAPUBKEY {
    DWORD magic;
    DWORD bitlen;
    DWORD pubexp;
};
static_assert(sizeof(RSAPUBKEY) == 12);

// `container` is accepted but never read.
BOOL WINAPI Qin_CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR providerName,
                                     DWORD providerType, DWORD flags);
BOOL WINAPI Qin_CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR container, LPCWSTR providerName,
                                     DWORD providerType, DWORD flags);
BOOL WINAPI Qin_CryptReleaseContext(HCRYPTPROV provider, DWORD flags);
BOOL WINAPI Qin_CryptImportKey(HCRYPTPROV provider, const BYTE* data, DWORD dataLength, HCRYPTKEY publicKey,
                               DWORD flags, HCRYPTKEY* key);
BOOL WINAPI Qin_CryptDestroyKey(HCRYPTKEY key);
BOOL WINAPI Qin_CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                                HCRYPTHASH* hash);
BOOL WINAPI Qin_CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags);
BOOL WINAPI Qin_CryptDestroyHash(HCRYPTHASH hash);
BOOL WINAPI Qin_CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* dataLength, DWORD flags);
BOOL WINAPI Qin_CryptSignHashA(HCRYPTHASH hash, DWORD keySpec, LPCSTR description, DWORD flags, BYTE* signature,
                               DWORD* signatureLength);
BOOL WINAPI Qin_CryptVerifySignatureA(HCRYPTHASH hash, const BYTE* signature, DWORD signatureLength,
                                      HCRYPTKEY publicKey, LPCSTR description, DWORD flags);
BOOL WINAPI Qin_CryptDeriveKey(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTHASH baseData, DWORD flags,
                               HCRYPTKEY* key);
BOOL WINAPI Qin_CryptEncrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                             DWORD* dataLength, DWORD bufferLength);
BOOL WINAPI Qin_CryptDecrypt(HCRYPTKEY key, HCRYPTHASH hash, BOOL final, DWORD flags, BYTE* data,
                             DWORD* dataLength);
BOOL WINAPI Qin_CryptGenRandom(HCRYPTPROV provider, DWORD length, BYTE* buffer);
BOOL WINAPI Qin_CryptGenKey(HCRYPTPROV provider, ALG_ID algorithm, DWORD flags, HCRYPTKEY* key);
BOOL WINAPI Qin_CryptGetUserKey(HCRYPTPROV provider, DWORD keySpec, HCRYPTKEY* key);
BOOL WINAPI Qin_CryptExportKey(HCRYPTKEY key, HCRYPTKEY exportKey, DWORD blobType, DWORD flags, BYTE* data,
                               DWORD* dataLength);
