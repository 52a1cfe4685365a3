// Deciphers 64 MiB in ECB with the archive cipher and with LibTomCrypt's
// AES, same key and data, and prints ours / theirs throughput.
#include "archive/aes.h"
#include "benchTiming.h"

#include <tomcrypt.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// 64 MiB is a whole number of 16-byte AES blocks, so the kBytes / 16 = 4,194,304 blocks below
// cover the whole input with no partial block.
constexpr size_t kBytes = 64u << 20;
constexpr int kRuns = 3;

} // namespace

int main()
{
    // A fixed seed gives the same key and input on every run, so figures from different runs
    // describe the same work.
    std::mt19937 random(2024);
    unsigned char key[16];
    for (auto& b : key)
        b = static_cast<unsigned char>(random());
    std::vector<unsigned char> input(kBytes), ours(kBytes), theirs(kBytes);
    for (auto& b : input)
        b = static_cast<unsigned char>(random());

    AES aes;
    aes.SetParameters(128, 128);
    aes.StartDecryption(key);
    // Decrypt is given kBytes / 16 here, while ecb_decrypt below is given kBytes; both passes
    // cover the same 64 MiB.
    double oursSeconds = BestSeconds(kRuns, [&] { aes.Decrypt(input.data(), ours.data(), kBytes / 16, AES::ECB); });

    int cipher = register_cipher(&aes_desc);
    symmetric_ECB ecb;
    if (cipher < 0 || ecb_start(cipher, key, 16, 0, &ecb) != CRYPT_OK) {
        std::fprintf(stderr, "LibTomCrypt's AES could not be set up\n");
        return 1;
    }
    double theirsSeconds = BestSeconds(kRuns, [&] { ecb_decrypt(input.data(), theirs.data(), kBytes, &ecb); });
    ecb_done(&ecb);

    // Each output buffer holds the last timed run's result, so a match shows both sides deciphered
    // the same bytes with the same key.
    if (ours != theirs) {
        std::fprintf(stderr, "the two ciphers disagree\n");
        return 1;
    }
    double mib = double(kBytes) / (1 << 20);
    std::printf("ours: %.1f MiB/s\n", mib / oursSeconds);
    std::printf("libtomcrypt: %.1f MiB/s\n", mib / theirsSeconds);
    // Above 1 means ours is faster: for example, 0.50 s for LibTomCrypt over 0.25 s for ours
    // prints 2.000.
    std::printf("aes_vs_libtomcrypt=%.3f\n", theirsSeconds / oursSeconds);
    return 0;
}
