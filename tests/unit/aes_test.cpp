/*
 * Checks the AES class, a Rijndael whose key and block may each be 128, 192 or 256 bits. It is
 * tested against published 128-bit-block vectors in ECB and CBC, against itself for the wider
 * blocks, and against libtomcrypt on random buffers. Every use follows one order: SetParameters,
 * then StartEncryption or StartDecryption to build that direction's schedule, then Encrypt,
 * Decrypt or a single-block call. The last test runs the archive's ZAFS_ calls, which use a key
 * fixed at build time, against libtomcrypt under that same key.
 */
#include "archive/aes.h"
#include "build_config.h"
#include "kernel32/files/AES_link.h"

#include <gtest/gtest.h>
#include <tomcrypt.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Two hex digits make each byte, and a trailing odd digit is dropped; a pair that starts with no
// hex digit makes std::stoi throw.
Bytes Hex(const std::string& text)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct BlockVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 appendices B and C.1 to C.3.
const BlockVector kFips197[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
     "8ea2b7ca516745bfeafc49904b496089"},
};

// Enciphers the vector's plaintext and deciphers its ciphertext in ECB.
void ExpectVector(const BlockVector& v)
{
    Bytes key = Hex(v.key), plain = Hex(v.plain), cipher = Hex(v.cipher);
    AES aes;
    // The key length follows the vector (16, 24 or 32 bytes give 128, 192 or 256 bits), while the
    // block is 128 bits for every vector here.
    aes.SetParameters(int(key.size() * 8), 128);
    Bytes out(plain.size());
    aes.StartEncryption(key.data());
    // Counts are in blocks: the one-block vectors pass 1 and the four-block ones pass 4.
    aes.Encrypt(plain.data(), out.data(), plain.size() / 16, AES::ECB);
    EXPECT_EQ(out, cipher) << v.key;
    aes.StartDecryption(key.data());
    aes.Decrypt(cipher.data(), out.data(), plain.size() / 16, AES::ECB);
    EXPECT_EQ(out, plain) << v.key;
    // Single-block calls run on whichever schedule was last started. So DecryptBlock follows
    // StartDecryption, and StartEncryption must come again before EncryptBlock.
    if (plain.size() == 16) {
        aes.DecryptBlock(cipher.data(), out.data());
        EXPECT_EQ(out, plain) << v.key;
        aes.StartEncryption(key.data());
        aes.EncryptBlock(plain.data(), out.data());
        EXPECT_EQ(out, cipher) << v.key;
    }
}

TEST(AES, EnciphersAndDeciphersFips197Vectors)
{
    for (const BlockVector& v : kFips197)
        ExpectVector(v);
}

// SP 800-38A, F.1 and F.2: the same four plaintext blocks under each key.
const char* kSp800Plain = "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                          "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
const BlockVector kSp800Ecb[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", kSp800Plain,
     "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", kSp800Plain,
     "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", kSp800Plain,
     "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
};

TEST(AES, RunsSp800_38aEcbVectors)
{
    for (const BlockVector& v : kSp800Ecb)
        ExpectVector(v);
}

// The vector's chaining block is not zero; with our zero one it goes into
// the first plaintext block on the way in and comes out of the first
// deciphered block on the way back.
TEST(AES, RunsSp800_38aCbcVectorThroughTheZeroChainingBlock)
{
    Bytes key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
    Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
    Bytes plain = Hex(kSp800Plain);
    Bytes cipher = Hex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    AES aes;
    aes.SetParameters(128, 128);
    Bytes input = plain, out(plain.size());
    // CBC enciphers P1 xor chain. From a zero chain, folding the vector's chaining block into P1
    // by hand gives the same first block, and every later block chains from ciphertext as before.
    for (int i = 0; i < 16; ++i)
        input[i] ^= iv[i];
    aes.StartEncryption(key.data());
    aes.Encrypt(input.data(), out.data(), 4, AES::CBC);
    EXPECT_EQ(out, cipher);

    aes.StartDecryption(key.data());
    aes.Decrypt(cipher.data(), out.data(), 4, AES::CBC);
    // Deciphering yields P1 xor the zero chain, so the vector's chaining block is taken out of the
    // first 16 bytes afterwards.
    for (int i = 0; i < 16; ++i)
        out[i] ^= iv[i];
    EXPECT_EQ(out, plain);
}

TEST(AES, ZeroBlocksLeaveTheOutputAlone)
{
    AES aes;
    aes.SetParameters(128, 128);
    Bytes key(16, 7), in(16, 1), out(16, 0xEE);
    aes.StartEncryption(key.data());
    for (AES::BlockMode mode : {AES::ECB, AES::CBC}) {
        // With a count of zero, neither call may write, so out must keep its 0xEE fill in both
        // modes.
        aes.Encrypt(in.data(), out.data(), 0, mode);
        aes.Decrypt(in.data(), out.data(), 0, mode);
        EXPECT_EQ(out, Bytes(16, 0xEE));
    }
}

TEST(AES, RefusedParametersLeaveNoCipherAndStartIsFatal)
{
    AES aes;
    aes.SetParameters(128, 128);
    // 100 is not an accepted block length. The refused call also wipes the valid 128/128 setting
    // made before it, leaving Nb, Nk and Nr at zero.
    aes.SetParameters(128, 100);
    EXPECT_EQ(aes.Nb, 0);
    EXPECT_EQ(aes.Nk, 0);
    EXPECT_EQ(aes.Nr, 0);
    unsigned char key[16] = {};
    // The empty pattern matches any message, so only the process dying counts.
    EXPECT_DEATH(aes.StartEncryption(key), "");
}

// Wider Rijndael blocks have no published vectors; each pair must invert
// itself in both modes, and one block of CBC is one block of ECB.
TEST(AES, EveryKeyAndBlockLengthInvertsItself)
{
    std::mt19937 random(1234);
    for (int keyBits : {128, 192, 256})
        for (int blockBits : {128, 192, 256}) {
            AES aes;
            aes.SetParameters(keyBits, blockBits);
            // Rounds follow the longer of the two lengths: 128/256 gives 256 / 32 + 6 = 14, and
            // 128/128 gives 10.
            ASSERT_EQ(aes.Nr, std::max(keyBits, blockBits) / 32 + 6);
            size_t length = size_t(blockBits) / 8;
            Bytes key(size_t(keyBits) / 8), plain(length * 5), cipher(plain.size()), back(plain.size());
            for (auto& b : key)
                b = static_cast<unsigned char>(random());
            for (auto& b : plain)
                b = static_cast<unsigned char>(random());
            for (AES::BlockMode mode : {AES::ECB, AES::CBC}) {
                aes.StartEncryption(key.data());
                aes.Encrypt(plain.data(), cipher.data(), 5, mode);
                // With random plaintext, an unchanged buffer would show that nothing was
                // enciphered.
                EXPECT_NE(cipher, plain);
                aes.StartDecryption(key.data());
                aes.Decrypt(cipher.data(), back.data(), 5, mode);
                EXPECT_EQ(back, plain) << keyBits << "/" << blockBits << " mode " << mode;
            }
            Bytes ecb(length), cbc(length);
            aes.StartEncryption(key.data());
            aes.Encrypt(plain.data(), ecb.data(), 1, AES::ECB);
            aes.Encrypt(plain.data(), cbc.data(), 1, AES::CBC);
            // Both calls follow one StartEncryption, and they agree only if the CBC call starts
            // again from the zero chaining block after the ECB call.
            EXPECT_EQ(ecb, cbc);
        }
}

class LibTomCrypt : public ::testing::Test {
protected:
    // register_cipher returns the cipher's table index, or -1 on failure, which each test checks
    // first.
    void SetUp() override { cipher = register_cipher(&aes_desc); }
    int cipher = -1;
};

TEST_F(LibTomCrypt, AgreesOnRandomBuffersInBothModes)
{
    ASSERT_GE(cipher, 0);
    std::mt19937 random(42);
    for (int round = 0; round < 60; ++round) {
        // Rounds cycle key lengths of 16, 24 and 32 bytes and alternate ECB and CBC; since 2 and 3
        // share no factor, every pairing comes up every six rounds.
        int keyBytes = 16 + 8 * (round % 3);
        unsigned long blocks = 1 + random() % 64;
        Bytes key(keyBytes), plain(blocks * 16), ours(plain.size()), theirs(plain.size()), back(plain.size());
        for (auto& b : key)
            b = static_cast<unsigned char>(random());
        for (auto& b : plain)
            b = static_cast<unsigned char>(random());
        AES aes;
        aes.SetParameters(keyBytes * 8, 128);
        AES::BlockMode mode = round % 2 ? AES::CBC : AES::ECB;
        aes.StartEncryption(key.data());
        aes.Encrypt(plain.data(), ours.data(), blocks, mode);
        if (mode == AES::ECB) {
            symmetric_ECB ecb;
            ASSERT_EQ(ecb_start(cipher, key.data(), keyBytes, 0, &ecb), CRYPT_OK);
            // libtomcrypt lengths are in bytes, where the class counts blocks.
            ASSERT_EQ(ecb_encrypt(plain.data(), theirs.data(), plain.size(), &ecb), CRYPT_OK);
            ecb_done(&ecb);
        } else {
            // A zero IV matches the class's zero chaining block, so the two CBC outputs compare
            // directly.
            unsigned char iv[16] = {};
            symmetric_CBC cbc;
            ASSERT_EQ(cbc_start(cipher, iv, key.data(), keyBytes, 0, &cbc), CRYPT_OK);
            ASSERT_EQ(cbc_encrypt(plain.data(), theirs.data(), plain.size(), &cbc), CRYPT_OK);
            cbc_done(&cbc);
        }
        ASSERT_EQ(ours, theirs) << "round " << round;
        aes.StartDecryption(key.data());
        aes.Decrypt(ours.data(), back.data(), blocks, mode);
        ASSERT_EQ(back, plain) << "round " << round;
    }
}

TEST_F(LibTomCrypt, ArchiveCallsUseTheBuildKey)
{
    ASSERT_GE(cipher, 0);
    std::mt19937 random(7);
    Bytes plain(16 * 9), theirs(plain.size()), ours(plain.size());
    for (auto& b : plain)
        b = static_cast<unsigned char>(random());

    unsigned char iv[16] = {};
    symmetric_CBC cbc;
    ASSERT_EQ(cbc_start(cipher, iv, kQinArchiveKey, 16, 0, &cbc), CRYPT_OK);
    ASSERT_EQ(cbc_encrypt(plain.data(), theirs.data(), plain.size(), &cbc), CRYPT_OK);
    cbc_done(&cbc);

    // Nine blocks through the archive calls must match libtomcrypt CBC from a zero IV under the
    // build key.
    ZAFS_Encrypt(plain.data(), ours.data(), 9);
    EXPECT_EQ(ours, theirs);
    ZAFS_Decrypt(theirs.data(), ours.data(), 9);
    EXPECT_EQ(ours, plain);

    // The decryption schedule stays for single file blocks.
    symmetric_key key;
    ASSERT_EQ(aes_setup(kQinArchiveKey, 16, 0, &key), CRYPT_OK);
    unsigned char block[16], back[16];
    // libtomcrypt enciphers one block in ECB, and ZAFS_DecryptBlock must then undo it on the
    // decryption schedule that ZAFS_Decrypt left behind.
    aes_ecb_encrypt(plain.data(), block, &key);
    ZAFS_DecryptBlock(block, back);
    EXPECT_EQ(Bytes(back, back + 16), Bytes(plain.begin(), plain.begin() + 16));

    // After restarting encryption, EncryptBlock must give libtomcrypt's ECB block back. The
    // closing ZAFS_StartDecryption restores the schedule that the comment above says single file
    // blocks rely on.
    ZAFS_StartEncryption();
    ZAFS_EncryptBlock(plain.data(), back);
    EXPECT_EQ(Bytes(back, back + 16), Bytes(block, block + 16));
    ZAFS_StartDecryption();
}

} // namespace
