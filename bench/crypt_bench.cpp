// MD5 of 64 MiB through CryptCreateHash and CryptHashData in 64 KiB pieces
// (as games hash their data files at start) against LibTomCrypt's md5 over
// the same buffer, and prints ours / theirs throughput.
#include "advapi32/crypt.h"
#include "benchTiming.h"

#include <tomcrypt.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// 64 << 20 is 67,108,864 bytes and kPiece is 65,536, so the hashing loop covers the buffer in
// exactly 1,024 whole pieces with no short tail.
constexpr size_t kBytes = 64u << 20;
constexpr size_t kPiece = 64u << 10;
constexpr int kRuns = 3;

} // namespace

int main()
{
    // The fixed seed gives the same input on every run; each 32-bit draw is cut down to its low
    // byte.
    std::mt19937 random(2024);
    std::vector<unsigned char> input(kBytes);
    for (auto& b : input)
        b = static_cast<unsigned char>(random());

    HCRYPTPROV provider = 0;
    if (!Qin_CryptAcquireContextA(&provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
        std::fprintf(stderr, "no provider\n");
        return 1;
    }
    BYTE ours[16] = {}, theirs[16] = {};
    // The flag is ANDed with every call's result across all runs, so a single failing call in any
    // run fails the final check.
    bool oursOk = true;
    double oursSeconds = BestSeconds(kRuns, [&] {
        HCRYPTHASH hash = 0;
        // In/out size for the hash value: 16 bytes, the MD5 digest length.
        DWORD size = sizeof ours;
        oursOk &= Qin_CryptCreateHash(provider, CALG_MD5, 0, 0, &hash) != 0;
        for (size_t at = 0; at < kBytes; at += kPiece)
            oursOk &= Qin_CryptHashData(hash, input.data() + at, kPiece, 0) != 0;
        oursOk &= Qin_CryptGetHashParam(hash, HP_HASHVAL, ours, &size, 0) != 0;
        Qin_CryptDestroyHash(hash);
    });
    double theirsSeconds = BestSeconds(kRuns, [&] {
        hash_state state;
        md5_init(&state);
        md5_process(&state, input.data(), kBytes);
        md5_done(&state, theirs);
    });

    // Each side's digest is from its last run; the input never changes, so every run of a side
    // yields the same digest.
    if (!oursOk || std::memcmp(ours, theirs, sizeof ours) != 0) {
        std::fprintf(stderr, "the two hashes disagree\n");
        return 1;
    }
    double mib = double(kBytes) / (1 << 20);
    std::printf("ours: %.1f MiB/s\n", mib / oursSeconds);
    std::printf("libtomcrypt: %.1f MiB/s\n", mib / theirsSeconds);
    // theirs / ours in seconds equals ours / theirs in throughput: ours 0.10 s against 0.15 s
    // prints 1.500.
    std::printf("md5_vs_libtomcrypt=%.3f\n", theirsSeconds / oursSeconds);
    return 0;
}
