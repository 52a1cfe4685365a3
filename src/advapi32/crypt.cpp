// The provider, MD5 hashes, random bytes and the functions outside the
// subset. Keys, signatures and RC4 are in cryptKeys.cpp.
#include "advapi32/crypt.h"

#include "advapi32/cryptObjects.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/random.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <cstring>
#include <string>

namespace {

constexpr char kBaseProviderName[] = "Microsoft Base Cryptographic Provider v1.0";

bool SameIgnoringCase(const char* a, const char* b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    while (*a && lower(*a) == lower(*b))
        ++a, ++b;
    return lower(*a) == lower(*b);
}

BOOL Fail(DWORD error)
{
    Qin_SetLastError(error);
    return FALSE_;
}

// The one provider answers under its own name or as the default (null).
BOOL AcquireContext(HCRYPTPROV* provider, const char* providerName, DWORD providerType, DWORD flags)
{
    if (!provider)
        return Fail(ERROR_INVALID_PARAMETER);
    if (providerName && !SameIgnoringCase(providerName, kBaseProviderName)) {
        Qin_Log(QIN_LOG_WARNING, "CryptAcquireContext() provider '%s' is not offered", providerName);
        return Fail(NTE_KEYSET_NOT_DEF);
    }
    if (providerType != PROV_RSA_FULL) {
        Qin_Log(QIN_LOG_WARNING, "CryptAcquireContext() provider type %u is not offered", providerType);
        return Fail(NTE_PROV_TYPE_NO_MATCH);
    }
    if (flags == CRYPT_VERIFYCONTEXT) {
        *provider = kVerifyContextProvider;
        return TRUE_;
    }
    if (flags == CRYPT_NEWKEYSET || flags == CRYPT_DELETEKEYSET) {
        *provider = DUMMY_CRYPT_PROVIDER;
        return TRUE_;
    }
    // No key set exists until one is asked for: the game retries with
    // CRYPT_NEWKEYSET on this error.
    Qin_Log(QIN_LOG_DEBUG, "CryptAcquireContext() flags 0x%x: no key set", flags);
    return Fail(NTE_BAD_KEYSET);
}

bool IsProvider(HCRYPTPROV provider)
{
    return provider == DUMMY_CRYPT_PROVIDER || provider == kVerifyContextProvider;
}

// Answers a parameter of `size` bytes: a null buffer asks for the size.
BOOL AnswerParameter(const void* value, DWORD size, BYTE* data, DWORD* dataLength)
{
    if (data && *dataLength < size) {
        *dataLength = size;
        return Fail(ERROR_MORE_DATA);
    }
    if (data)
        std::memcpy(data, value, size);
    *dataLength = size;
    return TRUE_;
}

} // namespace

const BYTE* CryptHash::Value()
{
    if (!final) {
        md5_done(&md5, value);
        final = true;
    }
    return value;
}

CryptHandleTable<CryptHash>& Crypt_Hashes()
{
    static CryptHandleTable<CryptHash> table(0x00C40000);
    return table;
}

BOOL WINAPI Qin_CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR, LPCSTR providerName, DWORD providerType,
                                     DWORD flags)
{
    return AcquireContext(provider, providerName, providerType, flags);
}

BOOL WINAPI Qin_CryptAcquireContextW(HCRYPTPROV* provider, LPCWSTR, LPCWSTR providerName, DWORD providerType,
                                     DWORD flags)
{
    if (!providerName)
        return AcquireContext(provider, nullptr, providerType, flags);
    std::string narrow = CodePage_WideToAnsi(providerName);
    return AcquireContext(provider, narrow.c_str(), providerType, flags);
}

BOOL WINAPI Qin_CryptReleaseContext(HCRYPTPROV, DWORD)
{
    return TRUE_;
}

BOOL WINAPI Qin_CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                                HCRYPTHASH* hash)
{
    if (!hash)
        return Fail(ERROR_INVALID_PARAMETER);
    if (!IsProvider(provider)) {
        Qin_Log(QIN_LOG_WARNING, "CryptCreateHash() unknown provider 0x%x", provider);
        return Fail(NTE_BAD_UID);
    }
    if (algorithm != CALG_MD5) {
        Qin_Log(QIN_LOG_WARNING, "CryptCreateHash() algorithm 0x%x is not offered, only MD5", algorithm);
        return Fail(NTE_BAD_ALGID);
    }
    if (key != 0) {
        Qin_Log(QIN_LOG_WARNING, "CryptCreateHash() keyed hashes are not offered");
        return Fail(NTE_BAD_KEY);
    }
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    *hash = Crypt_Hashes().Add(std::make_shared<CryptHash>());
    return TRUE_;
}

BOOL WINAPI Qin_CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags)
{
    std::shared_ptr<CryptHash> object = Crypt_Hashes().Get(hash);
    if (!object) {
        Qin_Log(QIN_LOG_WARNING, "CryptHashData() unknown hash 0x%x", hash);
        return Fail(NTE_BAD_HASH);
    }
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (!data && dataLength != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (object->final) {
        Qin_Log(QIN_LOG_WARNING, "CryptHashData() hash 0x%x already has its value", hash);
        return Fail(NTE_BAD_HASH_STATE);
    }
    // LibTomCrypt ends the process on a null pointer, even for no bytes.
    if (dataLength != 0)
        md5_process(&object->md5, data, dataLength);
    return TRUE_;
}

BOOL WINAPI Qin_CryptDestroyHash(HCRYPTHASH hash)
{
    if (hash == 0)
        return TRUE_;
    if (!Crypt_Hashes().Remove(hash)) {
        Qin_Log(QIN_LOG_WARNING, "CryptDestroyHash() unknown hash 0x%x", hash);
        return Fail(NTE_BAD_HASH);
    }
    return TRUE_;
}

BOOL WINAPI Qin_CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* dataLength, DWORD flags)
{
    std::shared_ptr<CryptHash> object = Crypt_Hashes().Get(hash);
    if (!object) {
        Qin_Log(QIN_LOG_WARNING, "CryptGetHashParam() unknown hash 0x%x", hash);
        return Fail(NTE_BAD_HASH);
    }
    if (!dataLength)
        return Fail(ERROR_INVALID_PARAMETER);
    if (flags != 0)
        return Fail(NTE_BAD_FLAGS);
    if (parameter == HP_HASHSIZE) {
        DWORD size = kMd5Size;
        return AnswerParameter(&size, sizeof size, data, dataLength);
    }
    if (parameter == HP_HASHVAL) {
        // Asking for the size leaves the hash open.
        const BYTE* value = data ? object->Value() : nullptr;
        return AnswerParameter(value, kMd5Size, data, dataLength);
    }
    Qin_Log(QIN_LOG_WARNING, "CryptGetHashParam() parameter %u is not offered", parameter);
    return Fail(NTE_BAD_TYPE);
}

BOOL WINAPI Qin_CryptGenRandom(HCRYPTPROV, DWORD length, BYTE* buffer)
{
    if (!buffer && length != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    if (length != 0 && !host::Random::Fill(buffer, length)) {
        Qin_Log(QIN_LOG_ERROR, "CryptGenRandom() the host's random source failed");
        return Fail(NTE_FAIL);
    }
    return TRUE_;
}

BOOL WINAPI Qin_CryptGenKey(HCRYPTPROV, ALG_ID algorithm, DWORD, HCRYPTKEY*)
{
    Qin_Log(QIN_LOG_WARNING, "CryptGenKey() key generation (algorithm 0x%x) is not offered", algorithm);
    return Fail(ERROR_CALL_NOT_IMPLEMENTED);
}

BOOL WINAPI Qin_CryptGetUserKey(HCRYPTPROV, DWORD keySpec, HCRYPTKEY*)
{
    Qin_Log(QIN_LOG_DEBUG, "CryptGetUserKey() the key set holds no key %u", keySpec);
    return Fail(NTE_NO_KEY);
}

BOOL WINAPI Qin_CryptExportKey(HCRYPTKEY, HCRYPTKEY, DWORD blobType, DWORD, BYTE*, DWORD*)
{
    Qin_Log(QIN_LOG_WARNING, "CryptExportKey() key export (blob type %u) is not offered", blobType);
    return Fail(ERROR_CALL_NOT_IMPLEMENTED);
}
