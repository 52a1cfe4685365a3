// The formats an ACM stream takes, the sizes it answers in both directions
// (rounded up, from both formats), the blocks that fit a destination, and
// the MS-ADPCM cookie the host decoder is given.
#include "audio_test_support.h"
#include "common/waveFormatChecks.h"
#include "msacm32/formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// An MS-ADPCM format with the seven standard coefficient pairs.
std::vector<BYTE> Adpcm(WORD channels, DWORD rate, WORD block, WORD extension = 32, int samplesPerBlock = -1)
{
    // The 14 shorts are copied as 28 bytes to offset 22. That is right after the little-endian
    // samples-per-block word at 18 and the pair count at 20, so they fill the 50 bytes exactly.
    static const short kPairs[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    std::vector<BYTE> bytes(18 + 32);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_ADPCM;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.nBlockAlign = block;
    format.wBitsPerSample = 4;
    // The extension argument only lands in cbSize, and the 32 extension bytes are written whatever
    // it says, so a smaller value makes the header disagree with what follows it.
    format.cbSize = extension;
    std::memcpy(bytes.data(), &format, sizeof format);
    // Unless a count is passed, samples per block follow from the block size: mono 256 gives (256
    // - 7) x 2 / 1 + 2 = 500, and stereo 1024 gives (1024 - 14) x 2 / 2 + 2 = 1012.
    int samples = samplesPerBlock >= 0 ? samplesPerBlock : (block - 7 * channels) * 2 / channels + 2;
    bytes[18] = static_cast<BYTE>(samples);
    bytes[19] = static_cast<BYTE>(samples >> 8);
    bytes[20] = 7;
    std::memcpy(&bytes[22], kPairs, sizeof kPairs);
    return bytes;
}

// The pointer is into the vector's storage and is valid only while that vector lives; a temporary
// passed in lasts to the end of the full expression that uses it.
const WAVEFORMATEX* AsFormat(const std::vector<BYTE>& bytes)
{
    return reinterpret_cast<const WAVEFORMATEX*>(bytes.data());
}

TEST(AcmFormats, RefusesWhatCannotBeConverted)
{
    const struct {
        const char* name;
        std::vector<BYTE> format;
        bool valid;
    } cases[] = {
        {"adpcm-mono-256", Adpcm(1, 22050, 256), true},
        {"adpcm-stereo-1024", Adpcm(2, 44100, 1024), true},
        {"adpcm-block-6", Adpcm(1, 22050, 6), false},
        {"adpcm-block-13-stereo", Adpcm(2, 22050, 13), false},
        {"adpcm-3-channels", Adpcm(3, 22050, 256), false},
        {"adpcm-extension-20", Adpcm(1, 22050, 256, 20), false},
        {"adpcm-samples-per-block-off", Adpcm(1, 22050, 256, 32, 499), false},
        {"adpcm-rate-0", Adpcm(1, 0, 256), false},
    };
    // Each refused case breaks one field of an otherwise valid format; the 499 case is one below
    // the 500 that mono 256 computes.
    for (const auto& c : cases)
        EXPECT_EQ(AcmFormat_Check(AsFormat(c.format), true).valid, c.valid) << c.name;
    // The same format passes above with true; with false it must be refused.
    EXPECT_FALSE(AcmFormat_Check(AsFormat(Adpcm(1, 22050, 256)), false).valid) << "adpcm as a destination";

    WAVEFORMATEX twelve = WaveFormat(2, 44100, 12);
    WAVEFORMATEX none = WaveFormat(0, 44100, 16);
    WAVEFORMATEX skewed = WaveFormat(2, 44100, 16);
    // An alignment of 2 disagrees with the two 16-bit channels the format was made with.
    skewed.nBlockAlign = 2;
    EXPECT_FALSE(AcmFormat_Check(&twelve, true).valid);
    EXPECT_FALSE(AcmFormat_Check(&none, true).valid);
    EXPECT_FALSE(AcmFormat_Check(&skewed, true).valid);
    EXPECT_FALSE(AcmFormat_Check(nullptr, true).valid);
}

TEST(AcmFormats, PlainPcmIsNotReadPastSixteenBytes)
{
    // The older 16-byte form: what follows it is not a cbSize.
    BYTE bytes[18];
    WAVEFORMATEX pcm = WaveFormat(2, 22050, 16);
    std::memcpy(bytes, &pcm, 16);
    // Were bytes 16 and 17 read as cbSize, they would claim 65535 extension bytes past the end of
    // this 18-byte buffer.
    bytes[16] = bytes[17] = 0xFF;
    AcmFormat checked = AcmFormat_Check(reinterpret_cast<const WAVEFORMATEX*>(bytes), true);
    ASSERT_TRUE(checked.valid);
    EXPECT_TRUE(checked.cookie.empty());
    EXPECT_EQ(checked.host.channelsPerFrame, 2u);
}

TEST(AcmFormats, SizesFromBothFormatsRoundedUp)
{
    WAVEFORMATEX low = WaveFormat(1, 11025, 8), high = WaveFormat(2, 44100, 16), cd = WaveFormat(2, 44100, 16),
                 mono22 = WaveFormat(1, 22050, 16);
    AcmFormat lowFormat = AcmFormat_Check(&low, true), highFormat = AcmFormat_Check(&high, true);
    AcmFormat cdFormat = AcmFormat_Check(&cd, true), mono22Format = AcmFormat_Check(&mono22, true);
    AcmFormat adpcm = AcmFormat_Check(AsFormat(Adpcm(1, 22050, 512)), true);
    ASSERT_TRUE(adpcm.valid);
    // A mono 512-byte block gives (512 - 7) x 2 + 2 = 1012 frames.
    EXPECT_EQ(adpcm.framesPerPacket, 1012u);
    const struct {
        const char* name;
        const AcmFormat& from;
        const AcmFormat& to;
        DWORD bytes, converted, source;
    } cases[] = {
        {"widen", lowFormat, highFormat, 1000, 16000, 1000},
        {"narrow", highFormat, lowFormat, 16000, 1000, 16000},
        {"odd-bytes-round-up", cdFormat, mono22Format, 6, 2, 8},
        {"adpcm-one-block", adpcm, mono22Format, 512, 2024, 512},
        {"adpcm-part-block", adpcm, mono22Format, 100, 2024, 512},
        {"adpcm-seven-blocks", adpcm, mono22Format, 7 * 512, 7 * 2024, 7 * 512},
    };
    // Each case runs both ways. Widen turns 1000 one-byte frames at 11025 into 4000 four-byte
    // frames at 44100, which is 16000 bytes. Odd-bytes takes 6 bytes as 1.5 frames, halves them to
    // 0.75 and rounds up to one 2-byte frame, whose way back is 2 frames or 8 bytes. 100 ADPCM
    // bytes count as a whole 512-byte block, which is 1012 frames or 2024 bytes.
    for (const auto& c : cases) {
        DWORD out = 0;
        ASSERT_TRUE(AcmFormat_ConvertedSize(c.from, c.to, c.bytes, &out)) << c.name;
        EXPECT_EQ(out, c.converted) << c.name;
        ASSERT_TRUE(AcmFormat_SourceSize(c.from, c.to, c.converted, &out)) << c.name;
        EXPECT_EQ(out, c.source) << c.name;
    }
    DWORD out = 0;
    // 0xF0000000 bytes times sixteen does not fit in 32 bits, so the size is refused rather than
    // wrapped.
    EXPECT_FALSE(AcmFormat_ConvertedSize(lowFormat, highFormat, 0xF0000000u, &out));
}

TEST(AcmFormats, OnlyWholeBlocksThatFitTheDestination)
{
    WAVEFORMATEX mono22 = WaveFormat(1, 22050, 16), mono44 = WaveFormat(1, 44100, 16);
    AcmFormat to22 = AcmFormat_Check(&mono22, true), to44 = AcmFormat_Check(&mono44, true);
    AcmFormat adpcm = AcmFormat_Check(AsFormat(Adpcm(1, 22050, 256)), true);
    // A 256-byte block decodes to 500 frames, 1000 bytes of mono 16-bit, so 999 bytes hold no
    // block and 2999 hold two.
    EXPECT_EQ(AcmFormat_PacketsFitting(adpcm, to22, 999), 0u);
    EXPECT_EQ(AcmFormat_PacketsFitting(adpcm, to22, 1000), 1u);
    EXPECT_EQ(AcmFormat_PacketsFitting(adpcm, to22, 2999), 2u);
    // Twice the rate: a block's 500 frames become 1,000.
    EXPECT_EQ(AcmFormat_PacketsFitting(adpcm, to44, 1999), 0u);
    EXPECT_EQ(AcmFormat_PacketsFitting(adpcm, to44, 2000), 1u);
    // From PCM each 2-byte frame is a packet that doubles to 4 bytes, so 401 bytes hold 100 with
    // the odd byte left over.
    EXPECT_EQ(AcmFormat_PacketsFitting(to22, to44, 401), 100u);
}

TEST(AcmFormats, CookieOfAStandardMsAdpcmFormat)
{
    std::vector<BYTE> format = Adpcm(1, 22050, 512);
    std::vector<BYTE> cookie = WaveFormat_CheckAdpcm(AsFormat(format)).cookie;
    // The 78 bytes are a 20-byte lead, then the format laid out from offset 20 as Adpcm builds it,
    // then 8 closing bytes at 70.
    ASSERT_EQ(cookie.size(), 78u);
    const BYTE start[] = {0, 0, 0, 12, 'f', 'r', 'm', 'a', 0x6D, 0x73, 0, 2, 0, 0, 0, 58, 0x6D, 0x73, 0, 2};
    EXPECT_EQ(std::memcmp(cookie.data(), start, sizeof start), 0);
    auto word = [&](int at) { return cookie[at] | cookie[at + 1] << 8; };
    EXPECT_EQ(word(20), 2);                                 // tag
    EXPECT_EQ(word(22), 1);                                 // channels
    // 22050 x 512 / 1012 is 11155.7, taken down to 11155 and split over two little-endian words.
    EXPECT_EQ(word(28) | word(30) << 16, 11155);            // 22050 x 512 / 1012
    EXPECT_EQ(word(36), 32);                                // cbSize
    EXPECT_EQ(word(38), 1012);                              // samples per block
    EXPECT_EQ(word(40), 7);                                 // coefficient pairs
    EXPECT_EQ(std::memcmp(&cookie[42], &format[22], 28), 0); // the pairs
    const BYTE end[] = {0, 0, 0, 8, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&cookie[70], end, sizeof end), 0);
}

} // namespace
