// The archive's cipher: AES-128 under one key. The directory is CBC with a
// zero chaining block; file data is ECB, one 16-byte block at a time, and
// file blocks are deciphered on every read, so where the processor has AES
// instructions they do that work.
#pragma once

#include "archive/aes.h"

#include <cstdint>

namespace archive {

class Cipher {
public:
    explicit Cipher(const uint8_t key[16]);

    void EncryptBlock(const uint8_t* in, uint8_t* out) const;
    void DecryptBlock(const uint8_t* in, uint8_t* out) const;
    // `count` blocks `stride` bytes apart, each deciphered in place.
    void DecryptBlocksInPlace(uint8_t* first, unsigned long stride, unsigned long count) const;
    // Whole blocks, CBC from a zero chaining block (the directory).
    void EncryptChain(const uint8_t* in, uint8_t* out, unsigned long blocks) const;
    void DecryptChain(const uint8_t* in, uint8_t* out, unsigned long blocks) const;

private:
    AES mEncrypt;
    AES mDecrypt;
    bool mFast = false;
    alignas(16) uint8_t mFastKeys[11][16];
};

} // namespace archive
