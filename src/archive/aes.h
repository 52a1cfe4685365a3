// The Rijndael block cipher behind the packed archive: 128, 192 or 256-bit
// keys and blocks, ECB or CBC over whole blocks. The archive layer reaches it
// only through the ZAFS_ cipher calls (AES_link.h).
#pragma once

#include <cstdint>

class AES {
public:
    enum BlockMode { ECB = 0, CBC = 1 };

    // Builds the process-wide tables on first use.
    AES();

    // Both lengths in bits, each 128, 192 or 256; any other pair leaves the
    // object without parameters (a following Start call is a fault).
    void SetParameters(int keyBits, int blockBits);

    void StartEncryption(const unsigned char* key);
    void StartDecryption(const unsigned char* key);

    void EncryptBlock(const unsigned char* in, unsigned char* out) const;
    void DecryptBlock(const unsigned char* in, unsigned char* out) const;

    // Whole blocks; CBC starts from an all-zero chaining block on every call.
    // Input and output must not overlap in CBC decryption.
    void Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode) const;
    void Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode) const;

    int Nb = 0; // block length in 32-bit columns
    int Nk = 0; // key length in 32-bit words
    int Nr = 0; // rounds

private:
    void KeyExpansion(const unsigned char* key);

    // Column i of the expanded key, byte 0 in the least significant byte.
    uint32_t mSchedule[120] = {};
};
