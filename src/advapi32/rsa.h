// RSA keys of the CryptoAPI subset over LibTomCrypt's RSA and LibTomMath's
// big integers. Numbers come in and go out big-endian; the key blob's
// least-significant-first order is turned around by the caller.
#pragma once

#include "common/wintypes.h"

#include <memory>

class RsaKey {
public:
    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    // Big-endian numbers and their byte counts.
    struct Number {
        const BYTE* bytes;
        DWORD size;
    };
    // Null when the big integers cannot be set up.
    static std::unique_ptr<RsaKey> MakePublic(Number modulus, DWORD publicExponent);
    static std::unique_ptr<RsaKey> MakePrivate(Number modulus, DWORD publicExponent, Number prime1, Number prime2,
                                               Number exponent1, Number exponent2, Number coefficient,
                                               Number privateExponent);

    bool IsPrivate() const;
    // The modulus length in bytes, (bits of N + 7) / 8.
    DWORD ModulusBytes() const;
    // Raises the modulus-length block `in` to the private (or public)
    // exponent into `out`, which holds ModulusBytes() bytes. False when the
    // library refuses (an input not below the modulus, a damaged key).
    bool PrivateOperation(const BYTE* in, BYTE* out) const;
    bool PublicOperation(const BYTE* in, BYTE* out) const;

private:
    RsaKey();
    bool Operate(const BYTE* in, BYTE* out, bool usePrivate) const;
    struct Parts;
    std::unique_ptr<Parts> mParts;
};
