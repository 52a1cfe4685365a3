/*
 * AES-128 for the archive. Two portable AES objects hold the encryption and decryption schedules.
 * When the processor has AES instructions, a third schedule is built for them, and all
 * single-block and strided decryption uses it. CBC chains and all encryption always run on the
 * portable code.
 */
#include "archive/cipher.h"

#include <cpuid.h>
#include <wmmintrin.h>

namespace archive {

namespace {

bool ProcessorHasAes()
{
    unsigned a, b, c, d;
    // Both the AES and SSE2 bits of CPUID leaf 1 are needed; if the leaf cannot be read, the
    // answer is false.
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES) && (d & bit_SSE2);
}

// Broadcasts the assist's top word, then three shift-and-xor steps turn word j into w0^…^wj before
// the assist is xored in. This is one AES-128 round-key step.
__attribute__((target("aes,sse2"))) __m128i ExpandStep(__m128i key, __m128i assist)
{
    assist = _mm_shuffle_epi32(assist, 0xFF);
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// The decryption schedule of the AES instructions: the encryption round
// keys in reverse, the inner ones passed through InvMixColumns.
__attribute__((target("aes,sse2"))) void PrepareFastDecryption(const uint8_t* key, uint8_t (*out)[16])
{
    __m128i encryption[11];
    encryption[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key));
#define QIN_AES_EXPAND(i, rcon) \
    encryption[i] = ExpandStep(encryption[i - 1], _mm_aeskeygenassist_si128(encryption[i - 1], rcon))
    // The same round constants as Rcon[1] to Rcon[10].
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
    // The aligned stores need each 16-byte row of `out` to be 16-byte aligned.
    _mm_store_si128(reinterpret_cast<__m128i*>(out[0]), encryption[10]);
    for (int i = 1; i < 10; ++i)
        _mm_store_si128(reinterpret_cast<__m128i*>(out[i]), _mm_aesimc_si128(encryption[10 - i]));
    _mm_store_si128(reinterpret_cast<__m128i*>(out[10]), encryption[0]);
}

__attribute__((target("aes,sse2"))) void FastDecryptBlock(const uint8_t (*keys)[16], const uint8_t* in, uint8_t* out)
{
    auto key = [keys](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(keys[i])); };
    // Input may be unaligned; only the round keys are loaded aligned.
    __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), key(0));
    for (int i = 1; i < 10; ++i)
        block = _mm_aesdec_si128(block, key(i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_aesdeclast_si128(block, key(10)));
}

// Blocks `stride` bytes apart, eight at a time: the rounds of independent
// blocks overlap in the processor.
__attribute__((target("aes,sse2"))) void FastDecryptBlocks(const uint8_t (*keys)[16], uint8_t* first,
                                                          unsigned long stride, unsigned long count)
{
    constexpr unsigned long kLanes = 8;
    __m128i roundKeys[11];
    for (int i = 0; i < 11; ++i)
        roundKeys[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(keys[i]));
    unsigned long done = 0;
    // Fully unrolled, the eight lanes live in the eight vector registers
    // and every round key comes straight from memory.
    for (; done + kLanes <= count; done += kLanes) {
        uint8_t* base = first + done * stride;
        __m128i lanes[kLanes];
#pragma GCC unroll 8
        for (unsigned long k = 0; k < kLanes; ++k)
            lanes[k] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + k * stride)),
                                     roundKeys[0]);
#pragma GCC unroll 9
        for (int i = 1; i < 10; ++i) {
#pragma GCC unroll 8
            for (unsigned long k = 0; k < kLanes; ++k)
                lanes[k] = _mm_aesdec_si128(lanes[k], roundKeys[i]);
        }
#pragma GCC unroll 8
        for (unsigned long k = 0; k < kLanes; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(base + k * stride),
                             _mm_aesdeclast_si128(lanes[k], roundKeys[10]));
    }
    for (; done < count; ++done)
        FastDecryptBlock(keys, first + done * stride, first + done * stride);
}

} // namespace

Cipher::Cipher(const uint8_t key[16])
{
    mEncrypt.SetParameters(128, 128);
    mEncrypt.StartEncryption(key);
    mDecrypt.SetParameters(128, 128);
    mDecrypt.StartDecryption(key);
    if (ProcessorHasAes()) {
        PrepareFastDecryption(key, mFastKeys);
        mFast = true;
    }
}

void Cipher::EncryptBlock(const uint8_t* in, uint8_t* out) const
{
    mEncrypt.EncryptBlock(in, out);
}

void Cipher::DecryptBlock(const uint8_t* in, uint8_t* out) const
{
    if (mFast)
        FastDecryptBlock(mFastKeys, in, out);
    else
        mDecrypt.DecryptBlock(in, out);
}

void Cipher::DecryptBlocksInPlace(uint8_t* first, unsigned long stride, unsigned long count) const
{
    if (mFast) {
        FastDecryptBlocks(mFastKeys, first, stride, count);
        return;
    }
    // Steps through the blocks with the same stride when the processor lacks AES instructions.
    for (unsigned long i = 0; i < count; ++i)
        mDecrypt.DecryptBlock(first + i * stride, first + i * stride);
}

void Cipher::EncryptChain(const uint8_t* in, uint8_t* out, unsigned long blocks) const
{
    // CBC goes to the portable code and restarts from a zero chaining block on every call.
    mEncrypt.Encrypt(in, out, blocks, AES::CBC);
}

void Cipher::DecryptChain(const uint8_t* in, uint8_t* out, unsigned long blocks) const
{
    mDecrypt.Decrypt(in, out, blocks, AES::CBC);
}

} // namespace archive
