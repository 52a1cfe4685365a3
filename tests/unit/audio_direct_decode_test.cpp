// Same-rate PCM into float buffers goes through the converter in one pass:
// every 16-bit and 8-bit value lands exactly where the general decoding put
// it, in either float layout and across 1 <-> 2 channel maps, however the
// input arrives.
#include "host/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using host::AudioFormat;
using host::Converter;

// Source state for GivePieces. Each call hands out at most `piece` frames, starting at frame
// `next`, so the converter gets its input in fragments whose edges do not line up with its output
// chunks.
struct Pieces {
    const std::uint8_t* data;
    std::uint32_t frames;
    std::uint32_t frameBytes;
    std::uint32_t piece;
    std::uint32_t next = 0;
};

std::int32_t GivePieces(Converter*, std::uint32_t* packets, host::AudioBufferList* list,
                        host::AudioPacketDescription**, void* context)
{
    auto* in = static_cast<Pieces*>(context);
    // The count is the smallest of three things: what the converter asked for, the piece size, and
    // the frames left. Once `next` reaches `frames` it is zero, so no frames are given after the
    // end of the source.
    std::uint32_t count = std::min({*packets, in->piece, in->frames - in->next});
    // Points straight into the source bytes at the first unread frame. The const_cast only makes
    // the pointer fit the buffer field.
    list->buffers[0].data = const_cast<std::uint8_t*>(in->data) + std::size_t{in->next} * in->frameBytes;
    list->buffers[0].bytes = count * in->frameBytes;
    in->next += count;
    *packets = count;
    return 0;
}

// Every sample of the source through the converter, `chunk` frames at a
// time, into one float plane per channel.
std::vector<std::vector<float>> Convert(const AudioFormat& from, const AudioFormat& to,
                                        const std::vector<std::uint8_t>& data, std::uint32_t piece,
                                        std::uint32_t chunk)
{
    std::unique_ptr<Converter> converter = Converter::Create(from, to);
    EXPECT_TRUE(converter);
    // Any trailing bytes that do not fill a whole frame are not counted and never reach the
    // converter.
    std::uint32_t frames = static_cast<std::uint32_t>(data.size() / from.bytesPerFrame);
    Pieces in{data.data(), frames, from.bytesPerFrame, piece};
    // A non-interleaved target gets one buffer per channel, written straight into the planes. An
    // interleaved target writes into a scratch vector that is split into planes after the loop.
    bool split = (to.flags & host::kAudioFlagNonInterleaved) != 0;
    std::uint32_t channels = to.channelsPerFrame;
    std::vector<float> interleaved(std::size_t{frames} * channels);
    std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
    for (std::uint32_t done = 0; done < frames;) {
        host::AudioBufferList out{};
        // Output chunks differ from input pieces (777 against 1000 in the 16-bit test), so each
        // Fill call crosses piece edges at a different place.
        std::uint32_t room = std::min(chunk, frames - done);
        if (split) {
            out.count = channels;
            for (std::uint32_t c = 0; c < channels; ++c)
                out.buffers[c] = {1, room * 4, planes[c].data() + done};
        } else {
            out.count = 1;
            // A single interleaved buffer carries all channels, so its size is room * 4 * channels
            // bytes, at offset done * channels.
            out.buffers[0] = {channels, room * 4 * channels, interleaved.data() + std::size_t{done} * channels};
        }
        // In, the frames asked for; out, the frames the converter produced.
        std::uint32_t got = room;
        EXPECT_EQ(converter->Fill(GivePieces, &in, &got, &out), host::AudioError::None);
        // Stops on a pass that produces nothing. Frames never filled keep their 0.0, and the
        // tests' exact comparisons then fail instead of the loop spinning.
        if (!got)
            break;
        done += got;
    }
    // Spreads the interleaved scratch into planes, so both float layouts are checked through the
    // same indexing.
    if (!split)
        for (std::uint32_t f = 0; f < frames; ++f)
            for (std::uint32_t c = 0; c < channels; ++c)
                planes[c][f] = interleaved[std::size_t{f} * channels + c];
    return planes;
}

TEST(AudioDirectDecode, EverySixteenBitValueExactly)
{
    // Every s16 value once, little-endian, from -32768 up to 32767. With two channels,
    // neighbouring values pair up into frames.
    std::vector<std::uint8_t> data;
    for (int value = -32768; value <= 32767; ++value) {
        data.push_back(static_cast<std::uint8_t>(value));
        data.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    const std::uint32_t signedFlags = host::kAudioFlagSignedInteger | host::kAudioFlagPacked;
    for (std::uint32_t channels : {1u, 2u}) {
        AudioFormat from = AudioFormat::LinearPcm(44100, channels, 16, signedFlags);
        for (const AudioFormat& to : {AudioFormat::MixerInput(44100, channels),
                                      AudioFormat::LinearPcm(44100, channels, 32,
                                                             host::kAudioFlagFloat | host::kAudioFlagPacked)}) {
            auto planes = Convert(from, to, data, 1000, 777);
            std::size_t samples = data.size() / 2;
            for (std::size_t i = 0; i < samples; ++i) {
                // Sample i holds the value i - 32768, scaled by 1/32768. For example, i = 0 gives
                // -1.0, i = 32768 gives 0.0, and i = 65535 gives 32767/32768. Sample i sits in
                // plane i % channels at frame i / channels.
                float expected = static_cast<float>(static_cast<int>(i) - 32768) / 32768.0f;
                ASSERT_EQ(planes[i % channels][i / channels], expected) << "sample " << i << ", " << channels;
            }
        }
    }
}

TEST(AudioDirectDecode, EightBitAndChannelMaps)
{
    std::vector<std::uint8_t> data;
    for (int value = 0; value < 256; ++value)
        data.push_back(static_cast<std::uint8_t>(value));
    // Without the signed flag the bytes are unsigned with 128 as zero. Byte 0 gives -1.0, 128
    // gives 0.0 and 255 gives 127/128.
    AudioFormat mono8 = AudioFormat::LinearPcm(22050, 1, 8, host::kAudioFlagPacked);
    // Mono to stereo: both planes must hold the same value as the one source channel.
    auto planes = Convert(mono8, AudioFormat::MixerInput(22050, 2), data, 7, 100);
    for (int value = 0; value < 256; ++value) {
        float expected = static_cast<float>(value - 128) / 128.0f;
        ASSERT_EQ(planes[0][value], expected);
        ASSERT_EQ(planes[1][value], expected);
    }
    // Stereo to mono: the two channels' mean.
    AudioFormat stereo8 = AudioFormat::LinearPcm(22050, 2, 8, host::kAudioFlagPacked);
    // The same 256 bytes read as 128 stereo frames, where frame f holds bytes 2f and 2f + 1.
    // Pieces of 3 frames and chunks of 50 keep the edges apart.
    planes = Convert(stereo8, AudioFormat::MixerInput(22050, 1), data, 3, 50);
    for (int frame = 0; frame < 128; ++frame) {
        float a = static_cast<float>(2 * frame - 128) / 128.0f, b = static_cast<float>(2 * frame + 1 - 128) / 128.0f;
        // Exact equality. Frame 0, for example, averages -1 and -127/128 to -255/256.
        ASSERT_EQ(planes[0][frame], 0.5f * (a + b)) << frame;
    }
}

} // namespace
