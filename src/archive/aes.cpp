/*
 * Implements Rijndael with lookup tables. BuildTables fills the process-wide tables once, when the
 * first AES object is constructed: field inverses by search, the S-box and its inverse, the round
 * constants, and eight encryption and eight decryption round tables. SetParameters picks the
 * column, key-word and round counts. StartEncryption expands the key, and StartDecryption also
 * turns that schedule into the one for the equivalent inverse cipher. Every block operation runs a
 * template built for one (Nb, Nr) pair, chosen by PickBlockFunction, and CryptBlocks loops those
 * block functions in ECB or CBC mode.
 */
#include "archive/aes.h"

#include "archive/check.h"

#include <cstring>
#include <mutex>
#include <utility>

// The state is handled as little-endian 32-bit columns (byte 0 of a column
// in the low byte), which is the host's own order: blocks load with memcpy.

namespace {

// These tables are written only by BuildTables under `tablesInitialized` and are read-only
// afterwards.
uint8_t gf2_8_inv[256];
uint8_t byte_sub[256];
uint8_t inv_byte_sub[256];
// Rcon[i] is x^(i-1) in GF(2^8): 1, 2, 4, …, 0x80, then 0x1B, 0x36. KeyExpansion reads index i /
// Nk, which is at most 29 (Nb 8, Nr 14, Nk 4: 119 / 4).
uint32_t Rcon[59];
// Round tables: a middle round is sixteen lookups and xors per four columns.
alignas(64) uint32_t T0[256], T1[256], T2[256], T3[256];
// The last-round tables hold the bare S-box byte moved into byte position k, because the last
// round has no MixColumns.
alignas(64) uint32_t T4[256], T5[256], T6[256], T7[256];
// These are the inverse round tables: InvMixColumns applied to the inverse S-box byte, with
// rotations as for T0 to T3.
alignas(64) uint32_t I0[256], I1[256], I2[256], I3[256];
alignas(64) uint32_t I4[256], I5[256], I6[256], I7[256];

// Rounds by block columns (4, 6, 8) and key words (4, 6, 8).
const int parameters[3][3] = {{10, 12, 14}, {12, 12, 14}, {14, 14, 14}};

std::once_flag tablesInitialized;

// Multiplies in GF(2^8) by shift-and-add, reducing by x^8+x^4+x^3+x+1. For Multiply(0x80, 2), the
// first pass adds nothing and turns `a` into 0x00 ^ 0x1B; the second pass gives 0x1B.
uint8_t Multiply(uint8_t a, uint8_t b)
{
    uint8_t product = 0;
    while (b) {
        if (b & 1)
            product ^= a;
        a = static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return product;
}

uint32_t Rotl(uint32_t value, int bits)
{
    // Callers pass 8, 16 or 24; a shift of 0 would shift by 32, which is undefined.
    return (value << bits) | (value >> (32 - bits));
}

uint8_t Rotl8(uint8_t value, int bits)
{
    return static_cast<uint8_t>((value << bits) | (value >> (8 - bits)));
}

uint32_t Column(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return b0 | (uint32_t(b1) << 8) | (uint32_t(b2) << 16) | (uint32_t(b3) << 24);
}

void CheckInverses(bool)
{
    gf2_8_inv[0] = 0;
    // Brute-force search: each nonzero x has exactly one y with x·y = 1, and 0 is given 0 by
    // convention.
    for (int x = 1; x < 256; ++x)
        for (int y = 1; y < 256; ++y)
            if (Multiply(uint8_t(x), uint8_t(y)) == 1) {
                gf2_8_inv[x] = uint8_t(y);
                break;
            }
}

void CheckByteSub(bool verbose)
{
    CheckInverses(verbose);
    for (int x = 0; x < 256; ++x) {
        uint8_t b = gf2_8_inv[x];
        // Applies the affine map to the inverse. For x = 0 the inverse is 0, so byte_sub[0] =
        // 0x63.
        byte_sub[x] = b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63;
    }
}

void BuildTables()
{
    CheckByteSub(false);
    // byte_sub is a permutation, so exactly one y matches each x.
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y)
            if (byte_sub[y] == x) {
                inv_byte_sub[x] = uint8_t(y);
                break;
            }
    Rcon[0] = 0;
    uint8_t power = 1;
    for (int i = 1; i < 59; ++i) {
        Rcon[i] = power;
        power = Multiply(power, 2);
    }
    // Entry x of a round table's four rotations, and of the last round's
    // four byte positions.
    auto fill = [](uint32_t* const round[4], uint32_t* const last[4], int x, uint32_t column, uint8_t value) {
        for (int k = 0; k < 4; ++k) {
            // k = 0 stores the column as it is, avoiding Rotl by 0.
            round[k][x] = k ? Rotl(column, 8 * k) : column;
            last[k][x] = uint32_t(value) << (8 * k);
        }
    };
    uint32_t* const encryptRound[4] = {T0, T1, T2, T3};
    uint32_t* const encryptLast[4] = {T4, T5, T6, T7};
    uint32_t* const decryptRound[4] = {I0, I1, I2, I3};
    uint32_t* const decryptLast[4] = {I4, I5, I6, I7};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = byte_sub[x];
        // The MixColumns column (2s, s, s, 3s), with byte 0 in the low byte to match the
        // little-endian state.
        fill(encryptRound, encryptLast, x, Column(Multiply(s, 2), s, s, Multiply(s, 3)), s);
        uint8_t si = inv_byte_sub[x];
        // The InvMixColumns column (0E·s', 09·s', 0D·s', 0B·s') of the inverse S-box byte s'.
        fill(decryptRound, decryptLast, x,
             Column(Multiply(si, 0x0E), Multiply(si, 0x09), Multiply(si, 0x0D), Multiply(si, 0x0B)), si);
    }
}

uint32_t SubWord(uint32_t w)
{
    return Column(byte_sub[w & 0xFF], byte_sub[(w >> 8) & 0xFF], byte_sub[(w >> 16) & 0xFF], byte_sub[w >> 24]);
}

// I0 to I3 hold InvMixColumns of the inverse S-box, so indexing them through byte_sub cancels the
// substitution and leaves InvMixColumns of w alone; StartDecryption applies this to the inner
// round keys.
uint32_t InvMixColumn(uint32_t w)
{
    return I0[byte_sub[w & 0xFF]] ^ I1[byte_sub[(w >> 8) & 0xFF]] ^ I2[byte_sub[(w >> 16) & 0xFF]] ^
           I3[byte_sub[w >> 24]];
}

#define AES_INLINE inline __attribute__((always_inline))

// ShiftRows offsets of rows 1, 2 and 3.
template <int Nb>
struct Shift {
    static constexpr int C1 = 1;
    // Rijndael shifts rows 1, 2 and 3 by 1, 3 and 4 for 256-bit blocks, and by 1, 2 and 3 for
    // 128-bit and 192-bit blocks.
    static constexpr int C2 = Nb == 8 ? 3 : 2;
    static constexpr int C3 = Nb == 8 ? 4 : 3;
};

// Output column c takes row k from column c + Ck. For Nb 4, t[0] takes byte 0 of s[0], byte 1 of
// s[1], byte 2 of s[2] and byte 3 of s[3].
template <int Nb, size_t... c>
AES_INLINE void EncryptRound(const uint32_t* s, uint32_t* t, const uint32_t* rk, std::index_sequence<c...>)
{
    using S = Shift<Nb>;
    ((t[c] = T0[s[c] & 0xFF] ^ T1[(s[(c + S::C1) % Nb] >> 8) & 0xFF] ^ T2[(s[(c + S::C2) % Nb] >> 16) & 0xFF] ^
             T3[s[(c + S::C3) % Nb] >> 24] ^ rk[c]),
     ...);
}

template <int Nb, size_t... c>
AES_INLINE void EncryptLastRound(const uint32_t* s, uint32_t* t, const uint32_t* rk, std::index_sequence<c...>)
{
    using S = Shift<Nb>;
    ((t[c] = T4[s[c] & 0xFF] ^ T5[(s[(c + S::C1) % Nb] >> 8) & 0xFF] ^ T6[(s[(c + S::C2) % Nb] >> 16) & 0xFF] ^
             T7[s[(c + S::C3) % Nb] >> 24] ^ rk[c]),
     ...);
}

// The inverse shift reads the columns the other way: for Nb 4, t[0] takes bytes from s[0], s[3],
// s[2] and s[1].
template <int Nb, size_t... c>
AES_INLINE void DecryptRound(const uint32_t* s, uint32_t* t, const uint32_t* rk, std::index_sequence<c...>)
{
    using S = Shift<Nb>;
    ((t[c] = I0[s[c] & 0xFF] ^ I1[(s[(c + Nb - S::C1) % Nb] >> 8) & 0xFF] ^
             I2[(s[(c + Nb - S::C2) % Nb] >> 16) & 0xFF] ^ I3[s[(c + Nb - S::C3) % Nb] >> 24] ^ rk[c]),
     ...);
}

template <int Nb, size_t... c>
AES_INLINE void DecryptLastRound(const uint32_t* s, uint32_t* t, const uint32_t* rk, std::index_sequence<c...>)
{
    using S = Shift<Nb>;
    ((t[c] = I4[s[c] & 0xFF] ^ I5[(s[(c + Nb - S::C1) % Nb] >> 8) & 0xFF] ^
             I6[(s[(c + Nb - S::C2) % Nb] >> 16) & 0xFF] ^ I7[s[(c + Nb - S::C3) % Nb] >> 24] ^ rk[c]),
     ...);
}

// The middle rounds, written out: round r reads one state buffer and writes
// the other, so the compiler keeps both in registers without a loop.
template <int Nb, bool decrypt, size_t... r>
AES_INLINE void MiddleRounds(uint32_t* a, uint32_t* b, const uint32_t* rk, std::index_sequence<r...>)
{
    constexpr auto columns = std::make_index_sequence<Nb>();
    auto round = [&](const uint32_t* from, uint32_t* to, const uint32_t* key) __attribute__((always_inline)) {
        if constexpr (decrypt)
            DecryptRound<Nb>(from, to, key, columns);
        else
            EncryptRound<Nb>(from, to, key, columns);
    };
    ((r % 2 == 0 ? round(a, b, rk + Nb * (r + 1)) : round(b, a, rk + Nb * (r + 1))), ...);
}

template <int Nb, int Nr, bool decrypt>
void CryptBlock(const uint32_t* rk, const unsigned char* in, unsigned char* out)
{
    static_assert(Nr % 2 == 0, "an even round count leaves the state in the second buffer");
    constexpr auto columns = std::make_index_sequence<Nb>();
    uint32_t a[Nb], b[Nb];
    std::memcpy(a, in, sizeof a);
    for (int c = 0; c < Nb; ++c)
        a[c] ^= rk[c];
    // The Nr - 1 middle rounds, then the last round from b back into a with round key Nr.
    MiddleRounds<Nb, decrypt>(a, b, rk, std::make_index_sequence<Nr - 1>());
    if constexpr (decrypt)
        DecryptLastRound<Nb>(b, a, rk + Nb * Nr, columns);
    else
        EncryptLastRound<Nb>(b, a, rk + Nb * Nr, columns);
    std::memcpy(out, a, sizeof a);
}

using BlockFunction = void (*)(const uint32_t*, const unsigned char*, unsigned char*);

template <bool decrypt>
BlockFunction PickBlockFunction(int Nb, int Nr)
{
    // The parameters table yields only these six pairs; for example, Nb 4 with Nk 8 gives Nr 14,
    // that is case 414. Parameters that were never set give 0 and fault.
    switch (Nb * 100 + Nr) {
    case 410: return CryptBlock<4, 10, decrypt>;
    case 412: return CryptBlock<4, 12, decrypt>;
    case 414: return CryptBlock<4, 14, decrypt>;
    case 612: return CryptBlock<6, 12, decrypt>;
    case 614: return CryptBlock<6, 14, decrypt>;
    case 814: return CryptBlock<8, 14, decrypt>;
    }
    ARCHIVE_CHECK(!"Unknown block and round pair!");
    return nullptr;
}

// The archive's own case, 128-bit blocks with a 128-bit key, runs without
// an indirect call per block.
template <bool decrypt>
void CryptEcb(const uint32_t* rk, int Nb, int Nr, const unsigned char* in, unsigned char* out, unsigned long blocks)
{
    size_t length = 4 * size_t(Nb);
    // Calls the template directly, without going through a function pointer.
    if (Nb == 4 && Nr == 10) {
        for (unsigned long i = 0; i < blocks; ++i, in += 16, out += 16)
            CryptBlock<4, 10, decrypt>(rk, in, out);
        return;
    }
    BlockFunction crypt = PickBlockFunction<decrypt>(Nb, Nr);
    for (unsigned long i = 0; i < blocks; ++i, in += length, out += length)
        crypt(rk, in, out);
}

template <bool decrypt>
void CryptBlocks(const uint32_t* rk, int Nb, int Nr, const unsigned char* in, unsigned char* out,
                 unsigned long blocks, AES::BlockMode mode)
{
    // Zero blocks return before a block function is picked, so nothing faults even without
    // parameters.
    if (blocks == 0)
        return;
    if (mode == AES::ECB) {
        CryptEcb<decrypt>(rk, Nb, Nr, in, out, blocks);
        return;
    }
    if (mode != AES::CBC)
        ARCHIVE_CHECK(!"Unknown mode!");
    // The chaining block starts at zero on every call. The previous cipher
    // block is kept aside, so a buffer can be deciphered in place.
    BlockFunction crypt = PickBlockFunction<decrypt>(Nb, Nr);
    size_t length = 4 * size_t(Nb);
    // 32 bytes covers the largest block (8 columns). The cipher block is copied into `block`
    // before `out` is written.
    unsigned char chain[32] = {}, block[32];
    for (unsigned long i = 0; i < blocks; ++i, in += length, out += length) {
        if constexpr (decrypt) {
            // The cipher block is saved first, because `out` may be the same memory as `in`.
            std::memcpy(block, in, length);
            crypt(rk, block, out);
            for (size_t k = 0; k < length; ++k)
                out[k] ^= chain[k];
            std::memcpy(chain, block, length);
        } else {
            // The chain is xored with the plaintext, and its encryption becomes both the output
            // and the next chain.
            for (size_t k = 0; k < length; ++k)
                chain[k] ^= in[k];
            crypt(rk, chain, out);
            std::memcpy(chain, out, length);
        }
    }
}

} // namespace

AES::AES()
{
    std::call_once(tablesInitialized, BuildTables);
}

void AES::SetParameters(int keyBits, int blockBits)
{
    // Cleared first, so a rejected pair leaves all three at zero. For example, 128-bit key and
    // 256-bit block give Nk 4, Nb 8 and parameters[2][0] = 14 rounds.
    Nb = Nk = Nr = 0;
    auto accepted = [](int bits) { return bits == 128 || bits == 192 || bits == 256; };
    if (!accepted(keyBits) || !accepted(blockBits))
        return;
    Nk = keyBits / 32;
    Nb = blockBits / 32;
    Nr = parameters[(Nb - 4) / 2][(Nk - 4) / 2];
}

void AES::KeyExpansion(const unsigned char* key)
{
    ARCHIVE_CHECK(Nk > 0);
    std::memcpy(mSchedule, key, 4 * size_t(Nk));
    // Builds Nb·(Nr+1) words, at most 8·15 = 120, the size of mSchedule. Every Nk words, the
    // rotation moves byte 1 down to byte 0 (RotWord in little-endian order) before SubWord and
    // Rcon; 256-bit keys also apply SubWord when i % Nk is 4.
    for (int i = Nk; i < Nb * (Nr + 1); ++i) {
        uint32_t temp = mSchedule[i - 1];
        if (i % Nk == 0)
            temp = SubWord((temp >> 8) | (temp << 24)) ^ Rcon[i / Nk];
        else if (Nk > 6 && i % Nk == 4)
            temp = SubWord(temp);
        mSchedule[i] = mSchedule[i - Nk] ^ temp;
    }
}

void AES::StartEncryption(const unsigned char* key)
{
    KeyExpansion(key);
}

void AES::StartDecryption(const unsigned char* key)
{
    KeyExpansion(key);
    // Inner round keys 1 to Nr-1 go through InvMixColumns, then the round keys are swapped end for
    // end, so decryption applies key Nr first. Nr is even, so round key Nr/2 stays in place.
    for (int i = Nb; i < Nb * Nr; ++i)
        mSchedule[i] = InvMixColumn(mSchedule[i]);
    for (int j = 0; j < Nr / 2; ++j)
        for (int c = 0; c < Nb; ++c)
            std::swap(mSchedule[j * Nb + c], mSchedule[(Nr - j) * Nb + c]);
}

void AES::EncryptBlock(const unsigned char* in, unsigned char* out) const
{
    // The block function is picked on every call, so a call without parameters faults here.
    PickBlockFunction<false>(Nb, Nr)(mSchedule, in, out);
}

void AES::DecryptBlock(const unsigned char* in, unsigned char* out) const
{
    PickBlockFunction<true>(Nb, Nr)(mSchedule, in, out);
}

void AES::Encrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode) const
{
    CryptBlocks<false>(mSchedule, Nb, Nr, in, out, blocks, mode);
}

void AES::Decrypt(const unsigned char* in, unsigned char* out, unsigned long blocks, BlockMode mode) const
{
    CryptBlocks<true>(mSchedule, Nb, Nr, in, out, blocks, mode);
}
