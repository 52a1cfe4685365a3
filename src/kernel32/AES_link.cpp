/*
 * Routes the archive layer's cipher calls to one process-wide AES object keyed with kQinArchiveKey
 * and created on first use. Encryption and whole-buffer CBC work always go through that object.
 * Single-block and in-place decryption use the processor's AES instructions when it has them, from
 * a schedule built once by ZAFS_StartDecryption. The block calls assert that the object exists, so
 * a Start call or a whole-buffer call must come first.
 */
#include "kernel32/AES_link.h"

#include "build_config.h"
#include "archive/aes.h"
#include "kernel32/zafsAssert.h"

#include <cpuid.h>
#include <wmmintrin.h>

namespace {

// File blocks are deciphered one at a time on every archive read; where
// the processor has AES instructions they do it, from the same key.
struct BlockDecryption {
    bool ready = false;
    // Eleven round keys for AES-128's ten rounds, stored in the order decryption uses them.
    __m128i keys[11];
};
BlockDecryption gFast;

// Checks CPUID leaf 1 for the AES bit of ECX and the SSE2 bit of EDX; __get_cpuid returns 0 when
// the processor lacks that leaf.
bool ProcessorHasAes()
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES) && (d & bit_SSE2);
}

// One AES-128 key-expansion step. The three shift-and-XOR lines make each 32-bit word the XOR of
// itself and all lower words of the previous key. The top word of the keygenassist result is then
// broadcast and XORed into all four words.
__attribute__((target("aes,sse2"))) __m128i ExpandStep(__m128i key, __m128i assist)
{
    assist = _mm_shuffle_epi32(assist, 0xFF);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

__attribute__((target("aes,sse2"))) void PrepareFastDecryption(const unsigned char* key)
{
    __m128i encryption[11];
    encryption[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
#define QIN_AES_EXPAND(i, rcon) \
    encryption[i] = ExpandStep(encryption[i - 1], _mm_aeskeygenassist_si128(encryption[i - 1], rcon))
    QIN_AES_EXPAND(1, 0x01);
    QIN_AES_EXPAND(2, 0x02);
    QIN_AES_EXPAND(3, 0x04);
    QIN_AES_EXPAND(4, 0x08);
    QIN_AES_EXPAND(5, 0x10);
    QIN_AES_EXPAND(6, 0x20);
    QIN_AES_EXPAND(7, 0x40);
    QIN_AES_EXPAND(8, 0x80);
    QIN_AES_EXPAND(9, 0x1B);
    QIN_AES_EXPAND(10, 0x36);
#undef QIN_AES_EXPAND
    // The decryption schedule is the encryption schedule reversed. InvMixColumns (aesimc) is
    // applied to the nine middle keys so that aesdec can use them; the first and last keys stay
    // unchanged.
    gFast.keys[0] = encryption[10];
    for (int i = 1; i < 10; ++i)
        gFast.keys[i] = _mm_aesimc_si128(encryption[10 - i]);
    gFast.keys[10] = encryption[0];
    gFast.ready = true;
}

// XORs in the last encryption key, runs nine aesdec rounds, then aesdeclast with the original key.
// in and out may be the same block.
__attribute__((target("aes,sse2"))) void FastDecryptBlock(const unsigned char* in, unsigned char* out)
{
    __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), gFast.keys[0]);
    for (int i = 1; i < 10; ++i)
        block = _mm_aesdec_si128(block, gFast.keys[i]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesdeclast_si128(block, gFast.keys[10]));
}

// Created by the mount on the main thread before any game thread runs;
// afterwards only read, so block decryption needs no lock.
AES* gAes = nullptr;

AES& Cipher()
{
    if (!gAes) {
        gAes = new AES;
        gAes->SetParameters(128, 128);
    }
    return *gAes;
}

// Blocks `stride` bytes apart, eight at a time: the rounds of independent
// blocks overlap in the processor.
__attribute__((target("aes,sse2"))) void FastDecryptBlocks(unsigned char* first, unsigned long stride,
                                                          unsigned long count)
{
    constexpr unsigned long kLanes = 8;
    unsigned long done = 0;
    // Fully unrolled, the eight lanes live in the eight vector registers
    // and every round key comes straight from memory.
    for (; done + kLanes <= count; done += kLanes) {
        unsigned char* base = first + done * stride;
        __m128i lanes[kLanes];
#pragma GCC unroll 8
        for (unsigned long k = 0; k < kLanes; ++k)
            lanes[k] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k * stride)),
                                     gFast.keys[0]);
#pragma GCC unroll 9
        for (int i = 1; i < 10; ++i) {
#pragma GCC unroll 8
            for (unsigned long k = 0; k < kLanes; ++k)
                lanes[k] = _mm_aesdec_si128(lanes[k], gFast.keys[i]);
        }
#pragma GCC unroll 8
        for (unsigned long k = 0; k < kLanes; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(base + k * stride),
                             _mm_aesdeclast_si128(lanes[k], gFast.keys[10]));
    }
    // Blocks left over after the groups of eight go one at a time: 19 blocks give two groups, then
    // three single blocks.
    for (; done < count; ++done)
        FastDecryptBlock(first + done * stride, first + done * stride);
}

} // namespace

extern "C" {

void ZAFS_StartEncryption()
{
    Cipher().StartEncryption(kQinArchiveKey);
}

void ZAFS_EncryptBlock(const unsigned char* in, unsigned char* out)
{
    ZAFS_ASSERT(gAes);
    gAes->EncryptBlock(in, out);
}

// Re-keys on every call, so it needs no earlier Start call.
void ZAFS_Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks)
{
    Cipher().StartEncryption(kQinArchiveKey);
    gAes->Encrypt(in, out, blocks, AES::CBC);
}

void ZAFS_StartDecryption()
{
    Cipher().StartDecryption(kQinArchiveKey);
    // The fast schedule is built only once; the key never changes, so later calls reuse it.
    if (!gFast.ready && ProcessorHasAes())
        PrepareFastDecryption(kQinArchiveKey);
}

void ZAFS_DecryptBlock(const unsigned char* in, unsigned char* out)
{
    ZAFS_ASSERT(gAes);
    if (gFast.ready)
        FastDecryptBlock(in, out);
    else
        gAes->DecryptBlock(in, out);
}

void ZAFS_DecryptBlocksInPlace(unsigned char* first, unsigned long stride, unsigned long count)
{
    ZAFS_ASSERT(gAes);
    if (gFast.ready) {
        FastDecryptBlocks(first, stride, count);
        return;
    }
    for (unsigned long i = 0; i < count; ++i)
        gAes->DecryptBlock(first + i * stride, first + i * stride);
}

void ZAFS_Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks)
{
    Cipher().StartDecryption(kQinArchiveKey);
    gAes->Decrypt(in, out, blocks, AES::CBC);
}

}
