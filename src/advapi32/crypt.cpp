// The provider, MD5 hashes, random bytes and the functions outside the
// subset. Keys, signatures and RC4 are in cryptKeys.cpp.
#include "advapi32/crypt.h"

#include "advapi32/cryptObjects.h"
#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/random.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/threads.h"

#include <cstring>
#include <string>

namespace {

// This is the only provider name AcquireContext accepts, and the match ignores ASCII case.
constexpr char kBaseProviderName[] = "Microsoft Base Cryptographic Provider v1.0";

// Only the letters A to Z are folded, so bytes above 0x7F must match exactly. The final comparison
// also catches a longer `b`: for 'abc' against 'ABCD', the loop stops at the terminator of `a` and
// compares it with 'd', giving false.
bool SameIgnoringCase(const char* a, const char* b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    while (*a && lower(*a) == lower(*b))
        ++a, ++b;
    return lower(*a) == lower(*b);
}

// The one provider answers under its own name or as the default (null).
BOOL AcquireContext(HCRYPTPROV* provider, const char* providerName, DWORD providerType, DWORD flags)
{
    // The checks run in order: a bad name is reported before a bad type, and the flags are looked
    // at last.
    if (!provider)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "AcquireContext: a missing or invalid argument");
    if (providerName && !SameIgnoringCase(providerName, kBaseProviderName))
        return Qin_Fail(FALSE_, NTE_KEYSET_NOT_DEF, QIN_LOG_WARNING,
                        "CryptAcquireContext() provider '%s' is not offered", providerName);
    if (providerType != PROV_RSA_FULL)
        return Qin_Fail(FALSE_, NTE_PROV_TYPE_NO_MATCH, QIN_LOG_WARNING,
                        "CryptAcquireContext() provider type %u is not offered", providerType);
    // Flags must equal one value exactly, not test as bits. Zero, or a combination such as
    // CRYPT_VERIFYCONTEXT | CRYPT_NEWKEYSET, falls through to NTE_BAD_KEYSET.
    if (flags == CRYPT_VERIFYCONTEXT) {
        *provider = kVerifyContextProvider;
        return TRUE_;
    }
    // Creating a key set and deleting one both just return the keyed handle; nothing is stored or
    // removed.
    if (flags == CRYPT_NEWKEYSET || flags == CRYPT_DELETEKEYSET) {
        *provider = DUMMY_CRYPT_PROVIDER;
        return TRUE_;
    }
    // No key set exists until one is asked for: the game retries with
    // CRYPT_NEWKEYSET on this error.
    return Qin_Fail(FALSE_, NTE_BAD_KEYSET, QIN_LOG_DEBUG, "CryptAcquireContext() flags 0x%x: no key set", flags);
}

// Only the two handles AcquireContext hands out count; any other value, 0 included, is rejected.
bool IsProvider(HCRYPTPROV provider)
{
    return provider == DUMMY_CRYPT_PROVIDER || provider == kVerifyContextProvider;
}

// Answers a parameter of `size` bytes: a null buffer asks for the size.
BOOL AnswerParameter(const void* value, DWORD size, BYTE* data, DWORD* dataLength)
{
    // Callers must check that `dataLength` is not null. A short buffer is refused and told the
    // size it needs, while a null buffer only receives the size.
    if (data && *dataLength < size) {
        *dataLength = size;
        return Qin_Fail(FALSE_, ERROR_MORE_DATA, QIN_LOG_WARNING,
                        "AnswerParameter: the buffer is too small for the value");
    }
    if (data)
        std::memcpy(data, value, size);
    *dataLength = size;
    return TRUE_;
}

} // namespace

// The MD5 state is closed on the first call and the digest cached, so later calls return the same
// bytes. Once `final` is set, CryptHashData refuses further data.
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
    // This is a function-local static, built on first use; C++ makes that construction
    // thread-safe. Every hash handle in both files is added, looked up and removed here.
    static CryptHandleTable<CryptHash> table(0x00C40000);
    return table;
}

// The container name is ignored; only the provider name, type and flags decide the result.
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
    // The wide name is converted to the ANSI code page before the comparison, so only a name that
    // survives that conversion can match.
    std::string narrow = CodePage_WideToAnsi(providerName);
    return AcquireContext(provider, narrow.c_str(), providerType, flags);
}

// Nothing is held per context, so release always succeeds, whatever handle or flags it is given.
BOOL WINAPI Qin_CryptReleaseContext(HCRYPTPROV, DWORD)
{
    return TRUE_;
}

BOOL WINAPI Qin_CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                                HCRYPTHASH* hash)
{
    // A null `hash` is rejected before the provider is checked. Only an unkeyed MD5 hash with no
    // flags is ever created.
    if (!hash)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptCreateHash: a missing or invalid argument");
    if (!IsProvider(provider))
        return Qin_Fail(FALSE_, NTE_BAD_UID, QIN_LOG_WARNING, "CryptCreateHash() unknown provider 0x%x", provider);
    if (algorithm != CALG_MD5)
        return Qin_Fail(FALSE_, NTE_BAD_ALGID, QIN_LOG_WARNING,
                        "CryptCreateHash() algorithm 0x%x is not offered, only MD5", algorithm);
    if (key != 0)
        return Qin_Fail(FALSE_, NTE_BAD_KEY, QIN_LOG_WARNING, "CryptCreateHash() keyed hashes are not offered");
    if (flags != 0)
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING, "CryptCreateHash: flags this provider does not take");
    *hash = Crypt_Hashes().Add(std::make_shared<CryptHash>());
    return TRUE_;
}

BOOL WINAPI Qin_CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD dataLength, DWORD flags)
{
    // The local shared_ptr keeps the hash alive until this call returns, even if another thread
    // destroys its handle meanwhile.
    std::shared_ptr<CryptHash> object = Crypt_Hashes().Get(hash);
    if (!object)
        return Qin_Fail(FALSE_, NTE_BAD_HASH, QIN_LOG_WARNING, "CryptHashData() unknown hash 0x%x", hash);
    if (flags != 0)
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING, "CryptHashData: flags this provider does not take");
    // A call with zero length succeeds even without a data pointer.
    if (!data && dataLength != 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptHashData: a missing or invalid argument");
    // Once anything reads the value (HP_HASHVAL with a buffer, signing, verifying or deriving a
    // key), the hash is closed for good.
    if (object->final)
        return Qin_Fail(FALSE_, NTE_BAD_HASH_STATE, QIN_LOG_WARNING,
                        "CryptHashData() hash 0x%x already has its value", hash);
    // LibTomCrypt ends the process on a null pointer, even for no bytes.
    if (dataLength != 0)
        md5_process(&object->md5, data, dataLength);
    return TRUE_;
}

BOOL WINAPI Qin_CryptDestroyHash(HCRYPTHASH hash)
{
    // A zero handle counts as nothing to destroy; an unknown handle gives NTE_BAD_HASH.
    if (hash == 0)
        return TRUE_;
    if (!Crypt_Hashes().Remove(hash))
        return Qin_Fail(FALSE_, NTE_BAD_HASH, QIN_LOG_WARNING, "CryptDestroyHash() unknown hash 0x%x", hash);
    return TRUE_;
}

BOOL WINAPI Qin_CryptGetHashParam(HCRYPTHASH hash, DWORD parameter, BYTE* data, DWORD* dataLength, DWORD flags)
{
    std::shared_ptr<CryptHash> object = Crypt_Hashes().Get(hash);
    if (!object)
        return Qin_Fail(FALSE_, NTE_BAD_HASH, QIN_LOG_WARNING, "CryptGetHashParam() unknown hash 0x%x", hash);
    if (!dataLength)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptGetHashParam: a missing or invalid argument");
    if (flags != 0)
        return Qin_Fail(FALSE_, NTE_BAD_FLAGS, QIN_LOG_WARNING, "CryptGetHashParam: flags this provider does not take");
    // The size is reported as a DWORD, so a caller who first asks with a null buffer learns it
    // needs 4 bytes.
    if (parameter == HP_HASHSIZE) {
        DWORD size = kMd5Size;
        return AnswerParameter(&size, sizeof size, data, dataLength);
    }
    if (parameter == HP_HASHVAL) {
        // Asking for the size leaves the hash open.
        const BYTE* value = data ? object->Value() : nullptr;
        return AnswerParameter(value, kMd5Size, data, dataLength);
    }
    return Qin_Fail(FALSE_, NTE_BAD_TYPE, QIN_LOG_WARNING,
                    "CryptGetHashParam() parameter %u is not offered", parameter);
}

// The provider handle is never checked, and zero bytes succeed without calling the host random
// source.
BOOL WINAPI Qin_CryptGenRandom(HCRYPTPROV, DWORD length, BYTE* buffer)
{
    if (!buffer && length != 0)
        return Qin_Fail(FALSE_, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "CryptGenRandom: a missing or invalid argument");
    if (length != 0 && !host::Random::Fill(buffer, length))
        return Qin_Fail(FALSE_, NTE_FAIL, QIN_LOG_ERROR, "CryptGenRandom() the host's random source failed");
    return TRUE_;
}

BOOL WINAPI Qin_CryptGenKey(HCRYPTPROV, ALG_ID algorithm, DWORD, HCRYPTKEY*)
{
    // Key generation and key export always fail; keys enter only through CryptImportKey and
    // CryptDeriveKey.
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                    "CryptGenKey() key generation (algorithm 0x%x) is not offered", algorithm);
}

BOOL WINAPI Qin_CryptGetUserKey(HCRYPTPROV, DWORD keySpec, HCRYPTKEY*)
{
    // This always fails, even after a private key has been imported; CryptSignHashA reaches that
    // key on its own.
    return Qin_Fail(FALSE_, NTE_NO_KEY, QIN_LOG_DEBUG, "CryptGetUserKey() the key set holds no key %u", keySpec);
}

BOOL WINAPI Qin_CryptExportKey(HCRYPTKEY, HCRYPTKEY, DWORD blobType, DWORD, BYTE*, DWORD*)
{
    return Qin_Fail(FALSE_, ERROR_CALL_NOT_IMPLEMENTED, QIN_LOG_WARNING,
                    "CryptExportKey() key export (blob type %u) is not offered", blobType);
}
