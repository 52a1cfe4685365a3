// The hash and key objects behind HCRYPTHASH and HCRYPTKEY values. A handle
// is a number in its own table, never an address: a stale or repeated
// handle finds nothing instead of freed memory.
#pragma once

#include "advapi32/crypt.h"
#include "advapi32/rsa.h"

#include <tomcrypt.h>

#include <memory>
#include <mutex>
#include <unordered_map>

template <typename Object>
class CryptHandleTable {
public:
    // Handle values count up from `first` in steps of 4 and are never
    // handed out twice.
    explicit CryptHandleTable(ULONG_PTR first) : mNext(first) {}

    ULONG_PTR Add(std::shared_ptr<Object> object)
    {
        std::lock_guard<std::mutex> guard(mGuard);
        ULONG_PTR handle = mNext;
        mNext += 4;
        mObjects.emplace(handle, std::move(object));
        return handle;
    }
    // Null for a handle the table does not hold (0 included).
    std::shared_ptr<Object> Get(ULONG_PTR handle) const
    {
        std::lock_guard<std::mutex> guard(mGuard);
        auto found = mObjects.find(handle);
        return found == mObjects.end() ? nullptr : found->second;
    }
    bool Remove(ULONG_PTR handle)
    {
        std::lock_guard<std::mutex> guard(mGuard);
        return mObjects.erase(handle) != 0;
    }

private:
    mutable std::mutex mGuard;
    std::unordered_map<ULONG_PTR, std::shared_ptr<Object>> mObjects;
    ULONG_PTR mNext;
};

constexpr DWORD kMd5Size = 16;

// An MD5 hash: open until its value is first read, final after.
struct CryptHash {
    hash_state md5;
    BYTE value[kMd5Size] = {};
    bool final = false;

    CryptHash() { md5_init(&md5); }
    // Makes the value final; later reads see the same value.
    const BYTE* Value();
};

// An RSA key from a blob, or an RC4 key derived from a hash.
struct CryptKey {
    ALG_ID algorithm = 0;
    // The modulus length, or the RC4 key length, in bytes.
    DWORD keyLength = 0;
    DWORD saltLength = 0;
    // RC4: the key bytes followed by the salt bytes.
    BYTE keyValue[2 * kMd5Size] = {};
    rc4_state rc4{};
    std::unique_ptr<RsaKey> rsa;

    // Starts the RC4 stream again from the key value and salt.
    void RestartStream();
};

CryptHandleTable<CryptHash>& Crypt_Hashes();
CryptHandleTable<CryptKey>& Crypt_Keys();
