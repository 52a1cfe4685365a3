/*
 * Wraps LibTomCrypt's RSA key so that keys are built from big-endian numbers and used for raw
 * modular exponentiation of single modulus-length blocks. PrepareLibraries runs once per process,
 * before any key is built: it selects LibTomMath as the math back end (`ltc_mp`) and points
 * LibTomMath's random numbers at the host source. MakePublic goes through MakePrivate with every
 * private part empty and then marks the key public. Both operations share Operate, which checks
 * the modulus length before and after `rsa_exptmod`.
 */
#include "advapi32/rsa.h"

#include "host/random.h"

#define LTM_DESC
#include <tomcrypt.h>
#include <tommath.h>

#include <mutex>

namespace {

// LibTomMath's random numbers (the blinding of private-key operations)
// come from the host's source like every other random byte.
mp_err HostRandomSource(void* out, size_t size)
{
    // A host failure becomes MP_ERR, so the library's private-key operation fails instead of
    // running on unfilled bytes.
    return host::Random::Fill(out, size) ? MP_OKAY : MP_ERR;
}

void PrepareLibraries()
{
    static std::once_flag once;
    // Every `ltc_` call below reads `ltc_mp`, so MakePrivate calls this before its first use;
    // every key, public ones included, is built through MakePrivate.
    std::call_once(once, [] {
        ltc_mp = ltm_desc;
        mp_rand_source(HostRandomSource);
    });
}

bool ReadNumber(void* to, RsaKey::Number number)
{
    // A fresh integer is zero; the library refuses to read from no bytes.
    if (number.size == 0)
        return true;
    return ltc_mp.unsigned_read(to, const_cast<BYTE*>(number.bytes), number.size) == CRYPT_OK;
}

} // namespace

// `initialised` is set only after `ltc_init_multi` succeeds, so the destructor calls `rsa_free`
// only on integers that were really set up.
struct RsaKey::Parts {
    rsa_key key{};
    bool initialised = false;
};

RsaKey::RsaKey() : mParts(new Parts) {}

RsaKey::~RsaKey()
{
    if (mParts->initialised)
        rsa_free(&mParts->key);
}

std::unique_ptr<RsaKey> RsaKey::MakePublic(Number modulus, DWORD publicExponent)
{
    Number none{nullptr, 0};
    // The primes, CRT exponents, coefficient and private exponent are read from zero bytes and
    // stay zero; only N and e carry values.
    std::unique_ptr<RsaKey> key = MakePrivate(modulus, publicExponent, none, none, none, none, none, none);
    if (key)
        key->mParts->key.type = PK_PUBLIC;
    return key;
}

std::unique_ptr<RsaKey> RsaKey::MakePrivate(Number modulus, DWORD publicExponent, Number prime1, Number prime2,
                                            Number exponent1, Number exponent2, Number coefficient,
                                            Number privateExponent)
{
    PrepareLibraries();
    std::unique_ptr<RsaKey> made(new RsaKey);
    rsa_key& key = made->mParts->key;
    // On failure `initialised` is still false, so destroying `made` here skips `rsa_free`.
    if (ltc_init_multi(&key.e, &key.d, &key.N, &key.p, &key.q, &key.qP, &key.dP, &key.dQ, nullptr) != CRYPT_OK)
        return nullptr;
    made->mParts->initialised = true;
    key.type = PK_PRIVATE;
    // Any number the library will not read returns null; the integers are already set up, so the
    // destructor frees them.
    if (!ReadNumber(key.N, modulus) || ltc_mp.set_int(key.e, publicExponent) != CRYPT_OK ||
        !ReadNumber(key.p, prime1) || !ReadNumber(key.q, prime2) || !ReadNumber(key.dP, exponent1) ||
        !ReadNumber(key.dQ, exponent2) || !ReadNumber(key.qP, coefficient) || !ReadNumber(key.d, privateExponent))
        return nullptr;
    return made;
}

bool RsaKey::IsPrivate() const
{
    return mParts->key.type == PK_PRIVATE;
}

DWORD RsaKey::ModulusBytes() const
{
    // For example, a 1024-bit modulus gives 128, and a modulus read from zero bytes gives 0.
    return static_cast<DWORD>(ltc_mp.unsigned_size(mParts->key.N));
}

bool RsaKey::PrivateOperation(const BYTE* in, BYTE* out) const
{
    return Operate(in, out, true);
}

bool RsaKey::PublicOperation(const BYTE* in, BYTE* out) const
{
    return Operate(in, out, false);
}

bool RsaKey::Operate(const BYTE* in, BYTE* out, bool usePrivate) const
{
    unsigned long size = ModulusBytes();
    // A zero modulus is refused before the library is called.
    if (size == 0)
        return false;
    unsigned long written = size;
    int result = rsa_exptmod(in, size, out, &written, usePrivate ? PK_PRIVATE : PK_PUBLIC, &mParts->key);
    // Any output length other than the full modulus length counts as failure.
    return result == CRYPT_OK && written == size;
}
