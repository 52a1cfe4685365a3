// Converters: PCM layouts to float and back, channel mapping, sample-rate
// conversion, and independence from how input and output are split.
#include "audio_test_support.h"
#include "host/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using host::AudioError;
using host::AudioFormat;
using host::Converter;

// Flag sets for the three sample kinds the tests use; unsigned integer is plain packed.
constexpr std::uint32_t kSigned = host::kAudioFlagSignedInteger | host::kAudioFlagPacked;
constexpr std::uint32_t kUnsigned = host::kAudioFlagPacked;
constexpr std::uint32_t kFloat = host::kAudioFlagFloat | host::kAudioFlagPacked;

// Input from memory, handed out in pieces of at most `piece` frames (or
// packets), interleaved or one buffer per channel.
struct Source {
    AudioFormat format{};
    std::vector<std::vector<std::uint8_t>> planes; // one per buffer
    std::uint32_t piece = 0xFFFFFFFF;
    std::uint32_t next = 0; // packets handed out
    // Counts packets in the first buffer; with one buffer per channel, bytesPerPacket is per
    // buffer, as the non-interleaved row's 4-byte planes giving 2 frames show.
    std::uint32_t Packets() const { return static_cast<std::uint32_t>(planes[0].size() / format.bytesPerPacket); }
};

std::int32_t FromSource(Converter*, std::uint32_t* packets, host::AudioBufferList* data,
                        host::AudioPacketDescription**, void* context)
{
    auto* source = static_cast<Source*>(context);
    // Gives the fewest of what was asked, the piece limit and what remains; 0 once exhausted marks
    // the end of input.
    std::uint32_t count = std::min({*packets, source->piece, source->Packets() - source->next});
    for (std::size_t b = 0; b < source->planes.size(); ++b) {
        data->buffers[b].data = source->planes[b].data() + std::size_t{source->next} * source->format.bytesPerPacket;
        data->buffers[b].bytes = count * source->format.bytesPerPacket;
    }
    source->next += count;
    *packets = count;
    return 0;
}

// Everything the converter gives, pulled `chunk` frames at a time.
std::vector<std::uint8_t> ConvertAll(Converter& converter, Source& source, std::uint32_t chunk)
{
    // Pulls into one interleaved buffer of `chunk` frames until a fill comes back short.
    const AudioFormat& to = converter.Destination();
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buffer(std::size_t{chunk} * to.bytesPerFrame);
    for (;;) {
        auto room = static_cast<std::uint32_t>(buffer.size());
        host::AudioBufferList list{1, {{to.channelsPerFrame, room, buffer.data()}}};
        std::uint32_t frames = chunk;
        EXPECT_EQ(converter.Fill(FromSource, &source, &frames, &list), AudioError::None);
        out.insert(out.end(), buffer.begin(), buffer.begin() + frames * to.bytesPerFrame);
        if (frames < chunk)
            return out;
    }
}

std::vector<float> AsFloats(const std::vector<std::uint8_t>& bytes)
{
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

TEST(Converter, EveryPcmLayoutDecodesToFloatExactly)
{
    struct Row {
        std::string name;
        AudioFormat format;
        std::vector<std::vector<std::uint8_t>> planes;
        std::vector<float> expected;
    };
    // 0x7FFFFFFF / 2^31 is about 0.9999999995, which rounds to 1.0f as a float; the row computes
    // it the same way so equality is exact.
    const float s32Big = static_cast<float>(0x7FFFFFFF / 2147483648.0);
    const Row rows[] = {
        {"u8", AudioFormat::LinearPcm(8000, 1, 8, kUnsigned), {{0, 128, 255, 129}}, {-1, 0, 127 / 128.0f, 1 / 128.0f}},
        {"s8", AudioFormat::LinearPcm(8000, 1, 8, kSigned), {{0x80, 0, 0x7F, 0xFF}},
         {-1, 0, 127 / 128.0f, -1 / 128.0f}},
        {"s16", AudioFormat::LinearPcm(8000, 1, 16, kSigned),
         {{0x00, 0x80, 0, 0, 0xFF, 0x7F, 0x01, 0x00}}, {-1, 0, 32767 / 32768.0f, 1 / 32768.0f}},
        {"s16 big-endian", AudioFormat::LinearPcm(8000, 1, 16, kSigned | host::kAudioFlagBigEndian),
         {{0x80, 0x00, 0xFF, 0xFE}}, {-1, -2 / 32768.0f}},
        {"s24", AudioFormat::LinearPcm(8000, 1, 24, kSigned),
         {{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x00}}, {-1, 8388607 / 8388608.0f, 1 / 8388608.0f}},
        {"s32", AudioFormat::LinearPcm(8000, 1, 32, kSigned),
         {{0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x01, 0x00, 0x00}}, {-1, s32Big, 256 / 2147483648.0f}},
        {"f32", AudioFormat::LinearPcm(8000, 1, 32, kFloat), {{0, 0, 0xC0, 0x3F, 0, 0, 0, 0xBF}}, {1.5f, -0.5f}},
        {"s16 stereo", AudioFormat::LinearPcm(8000, 2, 16, kSigned),
         {{0x00, 0x40, 0x00, 0xC0}}, {0.5f, -0.5f}},
        {"s16 one buffer per channel", AudioFormat::LinearPcm(8000, 2, 16, kSigned | host::kAudioFlagNonInterleaved),
         {{0x00, 0x40, 0x00, 0x20}, {0x00, 0xC0, 0x00, 0xE0}}, {0.5f, -0.5f, 0.25f, -0.25f}},
    };
    for (const Row& row : rows) {
        AudioFormat to = AudioFormat::LinearPcm(8000, row.format.channelsPerFrame, 32, kFloat);
        std::unique_ptr<Converter> converter = Converter::Create(row.format, to);
        ASSERT_TRUE(converter) << row.name;
        Source source{row.format, row.planes};
        EXPECT_EQ(AsFloats(ConvertAll(*converter, source, 64)), row.expected) << row.name;
    }
}

TEST(Converter, FloatEncodesToIntegerPcmRoundingAndClamping)
{
    struct Row {
        std::string name;
        AudioFormat format;
        std::vector<std::uint8_t> expected;
    };
    // -1, 0, 0.5, just below the largest step, and beyond both ends.
    const std::vector<float> input = {-1.0f, 0.0f, 0.5f, 1.0f - 1.0f / 65536, 2.0f, -3.0f};
    const Row rows[] = {
        {"u8", AudioFormat::LinearPcm(8000, 1, 8, kUnsigned), {0, 128, 192, 255, 255, 0}},
        {"s16", AudioFormat::LinearPcm(8000, 1, 16, kSigned),
         {0x00, 0x80, 0, 0, 0x00, 0x40, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80}},
        {"s24", AudioFormat::LinearPcm(8000, 1, 24, kSigned),
         {0, 0, 0x80, 0, 0, 0, 0, 0, 0x40, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x7F, 0, 0, 0x80}},
    };
    for (const Row& row : rows) {
        AudioFormat from = AudioFormat::LinearPcm(8000, 1, 32, kFloat);
        std::unique_ptr<Converter> converter = Converter::Create(from, row.format);
        ASSERT_TRUE(converter) << row.name;
        std::vector<std::uint8_t> bytes(input.size() * 4);
        std::memcpy(bytes.data(), input.data(), bytes.size());
        Source source{from, {bytes}};
        EXPECT_EQ(ConvertAll(*converter, source, 64), row.expected) << row.name;
    }
}

TEST(Converter, IntegerPcmSurvivesTheRoundTripThroughFloat)
{
    for (std::uint32_t bits : {8u, 16u, 24u, 32u}) {
        AudioFormat pcm = AudioFormat::LinearPcm(44100, 2, bits, bits == 8 ? kUnsigned : kSigned);
        AudioFormat floats = AudioFormat::LinearPcm(44100, 2, 32, kFloat);
        std::vector<std::uint8_t> original(1000 * pcm.bytesPerFrame);
        std::uint32_t seed = 12345;
        for (auto& byte : original)
            byte = static_cast<std::uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
        // Zeroing each low byte leaves at most 24 significant bits, which a float can hold
        // exactly.
        if (bits == 32) // 32-bit integers keep 24 significant bits in a float
            for (std::size_t i = 0; i < original.size(); i += 4)
                original[i] = 0;
        auto decode = Converter::Create(pcm, floats);
        auto encode = Converter::Create(floats, pcm);
        Source source{pcm, {original}};
        Source back{floats, {ConvertAll(*decode, source, 333)}};
        // Different chunk sizes on the two passes also vary how the output is split.
        EXPECT_EQ(ConvertAll(*encode, back, 97), original) << bits << " bits";
    }
}

TEST(Converter, ChannelsMapBetweenMonoAndStereo)
{
    AudioFormat mono = AudioFormat::LinearPcm(8000, 1, 32, kFloat);
    AudioFormat stereo = AudioFormat::LinearPcm(8000, 2, 32, kFloat);
    std::vector<float> m = {0.25f, -0.5f};
    std::vector<float> s = {0.25f, 0.75f, -1.0f, 0.0f};
    std::vector<std::uint8_t> monoBytes(8), stereoBytes(16);
    std::memcpy(monoBytes.data(), m.data(), 8);
    std::memcpy(stereoBytes.data(), s.data(), 16);
    Source up{mono, {monoBytes}};
    EXPECT_EQ(AsFloats(ConvertAll(*Converter::Create(mono, stereo), up, 16)),
              (std::vector<float>{0.25f, 0.25f, -0.5f, -0.5f}));
    Source down{stereo, {stereoBytes}};
    // Down-mixing averages the channels: (0.25 + 0.75) / 2 = 0.5 and (-1 + 0) / 2 = -0.5.
    EXPECT_EQ(AsFloats(ConvertAll(*Converter::Create(stereo, mono), down, 16)), (std::vector<float>{0.5f, -0.5f}));
    EXPECT_FALSE(Converter::Create(AudioFormat::LinearPcm(8000, 3, 16, kSigned), stereo));
}

// A second of a 1 kHz tone at `rate`, as s16 stereo.
Source ToneAt(double rate)
{
    AudioFormat format = AudioFormat::LinearPcm(rate, 2, 16, kSigned);
    Tone tone;
    tone.frequency = 1000;
    tone.rate = rate;
    tone.amplitude = 0.8;
    // One second is `rate` frames, with the same rounded sample written to both channels.
    auto frames = static_cast<std::uint32_t>(rate);
    std::vector<std::uint8_t> bytes(std::size_t{frames} * 4);
    for (std::uint32_t f = 0; f < frames; ++f) {
        auto v = static_cast<std::int16_t>(std::lrint(tone.Sample(f) * 32767));
        std::memcpy(&bytes[f * 4], &v, 2);
        std::memcpy(&bytes[f * 4 + 2], &v, 2);
    }
    return Source{format, {bytes}};
}

TEST(Converter, RateConversionKeepsTheFrequency)
{
    for (double rate : {22050.0, 44100.0, 48000.0, 96000.0}) {
        Source source = ToneAt(rate);
        AudioFormat to = AudioFormat::LinearPcm(48000, 1, 32, kFloat);
        std::unique_ptr<Converter> converter = Converter::Create(source.format, to);
        ASSERT_TRUE(converter);
        std::vector<float> out = AsFloats(ConvertAll(*converter, source, 4096));
        EXPECT_NEAR(static_cast<double>(out.size()), 48000, 2) << rate;
        EXPECT_NEAR(CrossingFrequency(out, 48000), 1000, 2) << "from " << rate << " Hz";
        // The RMS of a sine with amplitude 0.8 is 0.8 / sqrt(2), about 0.566.
        EXPECT_NEAR(Rms(out), 0.8 / std::sqrt(2.0), 0.01) << "from " << rate << " Hz";
    }
}

TEST(Converter, PiecesOfInputAndOutputChangeNothing)
{
    AudioFormat to = AudioFormat::LinearPcm(48000, 2, 32, kFloat);
    for (double rate : {22050.0, 44100.0}) {
        // The first combination, pieces of 4096 and chunks of 4096, sets the reference for its
        // rate; every other split must match it byte for byte.
        std::vector<std::uint8_t> reference;
        for (std::uint32_t piece : {4096u, 7u, 1u}) {
            for (std::uint32_t chunk : {4096u, 333u}) {
                Source source = ToneAt(rate);
                source.piece = piece;
                std::unique_ptr<Converter> converter = Converter::Create(source.format, to);
                std::vector<std::uint8_t> out = ConvertAll(*converter, source, chunk);
                if (reference.empty())
                    reference = out;
                else
                    EXPECT_TRUE(out == reference) << rate << " Hz in pieces of " << piece << ", out by " << chunk;
            }
        }
    }
}

std::int32_t Failing(Converter*, std::uint32_t* packets, host::AudioBufferList*, host::AudioPacketDescription**,
                     void*)
{
    *packets = 0;
    return -42;
}

TEST(Converter, AFailingInputAndTheEndOfDataAreReported)
{
    AudioFormat format = AudioFormat::LinearPcm(8000, 1, 16, kSigned);
    std::unique_ptr<Converter> converter = Converter::Create(format, format);
    std::vector<std::uint8_t> buffer(64);
    host::AudioBufferList list{1, {{1, 64, buffer.data()}}};
    std::uint32_t frames = 32;
    // A nonzero status from the input callback becomes InputFailed, with 0 frames and the status
    // kept for LastInputStatus.
    EXPECT_EQ(converter->Fill(Failing, nullptr, &frames, &list), AudioError::InputFailed);
    EXPECT_EQ(converter->LastInputStatus(), -42);
    EXPECT_EQ(frames, 0u);

    // After the end, nothing more until a reset.
    Source source{format, {std::vector<std::uint8_t>(20, 0)}};
    // 20 bytes of mono s16 is 10 frames, converted to the same format.
    EXPECT_EQ(ConvertAll(*converter, source, 32).size(), 20u);
    // Rewinding the source is not enough; the converter has already seen the end and gives 0
    // frames until Reset.
    source.next = 0;
    frames = 32;
    list.buffers[0].bytes = 64;
    EXPECT_EQ(converter->Fill(FromSource, &source, &frames, &list), AudioError::None);
    EXPECT_EQ(frames, 0u);
    converter->Reset();
    EXPECT_EQ(ConvertAll(*converter, source, 32).size(), 20u);

    // A 12-bit integer source and an ADPCM destination are both refused.
    EXPECT_FALSE(Converter::Create(AudioFormat::LinearPcm(8000, 1, 12, kSigned), format));
    EXPECT_FALSE(Converter::Create(format, AudioFormat::MsAdpcm(8000, 1, 256, 500)));
}

} // namespace
