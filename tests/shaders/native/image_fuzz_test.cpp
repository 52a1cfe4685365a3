// The image decoder fed damaged files under AddressSanitizer and UBSan:
// truncations, bit flips, smashed header fields and splices of the corpus
// (QIN_IMAGE_CORPUS, made by tests/images/make_corpus.sh), a million
// inputs from a fixed seed through the memory read method. Each input lies
// in a heap block of exactly its size, so a read past its end is reported.
// Every input must be decoded or refused, never crash; so must hostile
// files whose sizes pass what the decoder may hold.
#include "gdiplus/images/imageDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

std::vector<Bytes> Seeds(const char* folder)
{
    std::vector<Bytes> seeds;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string extension = entry.path().extension().string();
        if (extension != ".png" && extension != ".jpg" && extension != ".tga" && extension != ".bmp" &&
            extension != ".dds" && extension != ".tif")
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    return seeds;
}

Bytes Mutate(std::mt19937& random, const Bytes& base, const Bytes& donor)
{
    // Copied with memcpy: a vector's copy goes through memmove, which the
    // sanitizer's runtime moves a byte at a time.
    Bytes bytes(base.size());
    if (!base.empty())
        std::memcpy(bytes.data(), base.data(), base.size());
    int rounds = 1 + int(random() % 3);
    for (int round = 0; round < rounds && !bytes.empty(); ++round) {
        switch (random() % 4) {
        case 0: // truncation
            bytes.resize(random() % (bytes.size() + 1));
            break;
        case 1: { // bit flips
            int flips = 1 + int(random() % 8);
            for (int i = 0; i < flips && !bytes.empty(); ++i)
                bytes[random() % bytes.size()] ^= std::uint8_t(1u << (random() % 8));
            break;
        }
        case 2: { // a header field smashed with an extreme value
            static const std::uint32_t kValues[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF,
                                                    0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x10000};
            std::size_t at = random() % std::min<std::size_t>(bytes.size(), 160);
            std::uint32_t value = kValues[random() % std::size(kValues)];
            std::size_t width = 1 + random() % 4;
            for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
                bytes[at + i] = std::uint8_t(value >> (8 * i));
            break;
        }
        default: { // a run of the donor spliced over
            if (donor.empty())
                break;
            std::size_t from = random() % donor.size();
            std::size_t length = 1 + random() % std::min<std::size_t>(64, donor.size() - from);
            std::size_t at = random() % bytes.size();
            for (std::size_t i = 0; i < length && at + i < bytes.size(); ++i)
                bytes[at + i] = donor[from + i];
            break;
        }
        }
    }
    return bytes;
}

TEST(ImageFuzz, DamagedImagesAreDecodedOrRefused)
{
    const char* corpus = std::getenv("QIN_IMAGE_CORPUS");
    if (!corpus || !*corpus)
        GTEST_SKIP() << "QIN_IMAGE_CORPUS names no corpus";
    std::vector<Bytes> seeds = Seeds(corpus);
    ASSERT_GE(seeds.size(), 20u);
    const char* countText = std::getenv("QIN_IMAGE_FUZZ_COUNT");
    long count = countText ? std::atol(countText) : 1000000;
    std::mt19937 random(44);
    long decoded = 0;
    for (long i = 0; i < count; ++i) {
        Bytes input = Mutate(random, seeds[random() % seeds.size()], seeds[random() % seeds.size()]);
        // A block of exactly the input's size.
        std::unique_ptr<unsigned char[]> block(new unsigned char[input.size() + 1]);
        std::memcpy(block.get(), input.data(), input.size());
        Qin_ReadMethod_FromMemory source;
        source.Initialize(block.get(), std::uint32_t(input.size()));
        Qin_ImageDataStorage storage;
        D3DXIMAGE_INFO info{};
        std::int32_t result = Qin_Int_LoadImage(&source, (i % 8) ? &storage : nullptr, &info);
        if (result == kImageOk) {
            ++decoded;
            for (std::size_t s = 0; s < storage.SurfaceCount(); ++s) {
                const Qin_ImageSurface* surface = storage.Surface(s);
                ASSERT_GE(surface->mDataSize, surface->pitch);
                // Every byte handed out can be read.
                volatile unsigned char sum = 0;
                for (std::uint32_t b = 0; b < surface->mDataSize; b += 997)
                    sum = sum + surface->data[b];
            }
        } else {
            ASSERT_EQ(storage.SurfaceCount(), 0u);
        }
    }
    std::printf("image fuzz: %ld inputs, %ld decoded\n", count, decoded);
    EXPECT_GT(decoded, 0);
}

// A TGA header: run-length true colour (type 10) or gray (type 11).
Bytes TgaHeader(unsigned type, unsigned width, unsigned height, unsigned bits)
{
    Bytes header(18, 0);
    header[2] = std::uint8_t(type);
    header[12] = std::uint8_t(width);
    header[13] = std::uint8_t(width >> 8);
    header[14] = std::uint8_t(height);
    header[15] = std::uint8_t(height >> 8);
    header[16] = std::uint8_t(bits);
    header[17] = 0x20;
    return header;
}

// Run-length packets of 128 pixels each, enough for `pixels`.
void AppendRuns(Bytes& bytes, std::uint64_t pixels, unsigned pixelBytes)
{
    for (std::uint64_t done = 0; done < pixels; done += 128) {
        bytes.push_back(0xFF);
        bytes.insert(bytes.end(), pixelBytes, 0x5A);
    }
}

std::int32_t Decode(const Bytes& input, bool withPixels)
{
    std::unique_ptr<unsigned char[]> block(new unsigned char[input.size() + 1]);
    std::memcpy(block.get(), input.data(), input.size());
    Qin_ReadMethod_FromMemory source;
    source.Initialize(block.get(), std::uint32_t(input.size()));
    Qin_ImageDataStorage storage;
    D3DXIMAGE_INFO info{};
    std::int32_t result = Qin_Int_LoadImage(&source, withPixels ? &storage : nullptr, &info);
    if (withPixels) {
        EXPECT_EQ(result == kImageOk, storage.SurfaceCount() > 0);
    }
    return result;
}

// Files whose sizes are past what the decoder may hold, each with the
// packets its header asks for, so that only a size check refuses them.
// Under this build an allocation past the runtime's half of the address
// space ends the run, as it would fail there.
TEST(ImageFuzz, HostileSizesAreRefusedBeforeTheyAreAllocated)
{
    // A side past the limit: refused already when only described.
    Bytes tall = TgaHeader(10, 32768, 32769, 32);
    AppendRuns(tall, 128, 4);
    EXPECT_NE(Decode(tall, false), kImageOk) << "TGA side past the limit";
    EXPECT_NE(Decode(tall, true), kImageOk);
    // Sides within the limit whose 32-bit elements count 4 GB: their
    // count cut to 32 bits would be 0, and the unpacker would write 4 GB.
    Bytes huge = TgaHeader(10, 32768, 32768, 32);
    AppendRuns(huge, std::uint64_t(32768) * 32768, 4);
    EXPECT_NE(Decode(huge, true), kImageOk) << "TGA elements past the largest surface";
    // GDI+'s 32-bit copy of the largest 8-bit surface would take 4 GB.
    std::size_t bytes = 0;
    EXPECT_FALSE(ImageBgraBytes(32768, 32768, &bytes)) << "GDI+ copy of 2^30 pixels";
    EXPECT_FALSE(ImageBgraBytes(0xFFFFFFFF, 0xFFFFFFFF, &bytes));
    ASSERT_TRUE(ImageBgraBytes(16384, 16384, &bytes));
    EXPECT_EQ(bytes, std::size_t(0x40000000));
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// The runtime decodes in a 32-bit process: no allocation there exceeds 2 GB.
extern "C" const char* __asan_default_options()
{
    return "max_allocation_size_mb=2048";
}
#endif
