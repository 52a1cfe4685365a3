// Stream formats and the PCM sample codecs every audio path shares.
#include "host/audio_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

// Each listed enumerator maps to a fixed phrase, and the returned pointers are string literals
// with static storage. Any other value, such as an integer cast to AudioError, falls through the
// switch to "unknown error".
const char* AudioErrorName(AudioError error)
{
    switch (error) {
    case AudioError::None: return "no error";
    case AudioError::NoDevice: return "no device";
    case AudioError::BadParameter: return "bad parameter";
    case AudioError::BadBus: return "bad bus";
    case AudioError::BadFormat: return "unsupported format";
    case AudioError::BadCookie: return "bad magic cookie";
    case AudioError::BadState: return "not allowed in this state";
    case AudioError::InputFailed: return "input procedure failed";
    case AudioError::HostFailure: return "host failure";
    }
    return "unknown error";
}

// Describes one uncompressed frame per packet. With the non-interleaved flag each buffer carries a
// single channel, so a frame in one buffer is one sample. For example, 16-bit stereo gives 4 bytes
// per frame interleaved and 2 bytes per frame non-interleaved. The division bits / 8 truncates, so
// 12 bits would count as one byte.
AudioFormat AudioFormat::LinearPcm(double rate, std::uint32_t channels, std::uint32_t bits, std::uint32_t flags)
{
    AudioFormat format{};
    format.sampleRate = rate;
    format.formatId = kAudioFormatLinearPcm;
    format.flags = flags;
    std::uint32_t sampleBytes = bits / 8;
    format.bytesPerFrame = flags & kAudioFlagNonInterleaved ? sampleBytes : sampleBytes * channels;
    format.bytesPerPacket = format.bytesPerFrame;
    format.framesPerPacket = 1;
    format.channelsPerFrame = channels;
    format.bitsPerChannel = bits;
    return format;
}

// Planar 32-bit float with one buffer per channel. SetMixerInputFormat accepts a bus format only
// if it matches this one byte for byte.
AudioFormat AudioFormat::MixerInput(double rate, std::uint32_t channels)
{
    return LinearPcm(rate, channels, 32, kAudioFlagFloat | kAudioFlagPacked | kAudioFlagNonInterleaved);
}

// Flags, bytesPerFrame and bitsPerChannel stay zero from the value-initialisation. A packet is one
// block of blockAlign bytes that decodes to framesPerBlock frames.
AudioFormat AudioFormat::MsAdpcm(double rate, std::uint32_t channels, std::uint32_t blockAlign,
                                 std::uint32_t framesPerBlock)
{
    AudioFormat format{};
    format.sampleRate = rate;
    format.formatId = kAudioFormatMsAdpcm;
    format.bytesPerPacket = blockAlign;
    format.framesPerPacket = framesPerBlock;
    format.channelsPerFrame = channels;
    return format;
}

// Compares the whole object representation, so every field must match bit for bit. A sampleRate of
// 0.0 differs from -0.0.
bool SameAudioFormat(const AudioFormat& a, const AudioFormat& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

namespace audio {

namespace {

bool IsFloat(const AudioFormat& format)
{
    return (format.flags & kAudioFlagFloat) != 0;
}

// Little- or big-endian bytes of one sample as a signed integer of `bytes`
// bytes (or unsigned, offset to signed, for unsigned 8-bit).
std::int32_t ReadInteger(const std::uint8_t* p, std::uint32_t bytes, bool bigEndian)
{
    // Builds the value most significant byte first. Big-endian data reads from p[0] and
    // little-endian data from the last byte. For example, little-endian 24-bit bytes 00 00 80 give
    // 0x800000.
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        std::uint32_t byte = bigEndian ? p[i] : p[bytes - 1 - i];
        value = value << 8 | byte;
    }
    // Moves the sample's top byte to bit 31, then shifts back arithmetically to sign-extend. For
    // 24-bit 0x800000 the shift is 8, giving 0x80000000, and the result is -8388608. bytes must be
    // 1 to 4; with 4 the shift is 0.
    std::uint32_t shift = 32 - 8 * bytes;
    return static_cast<std::int32_t>(value << shift) >> shift;
}

// Keeps only the low `bytes` bytes of the two's-complement value, with byte i taken from bits 8i
// to 8i+7. Little-endian writes it at p[i]; big-endian writes the mirrored position.
void WriteInteger(std::uint8_t* p, std::uint32_t bytes, bool bigEndian, std::int32_t value)
{
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    for (std::uint32_t i = 0; i < bytes; ++i) {
        std::uint8_t byte = static_cast<std::uint8_t>(bits >> (8 * i));
        if (bigEndian)
            p[bytes - 1 - i] = byte;
        else
            p[i] = byte;
    }
}

// Integer formats come back scaled into [-1, 1). Float formats come back as stored, with 64-bit
// values narrowed to float.
float DecodeSample(const AudioFormat& format, const std::uint8_t* p, std::uint32_t bytes)
{
    bool bigEndian = (format.flags & kAudioFlagBigEndian) != 0;
    if (IsFloat(format)) {
        // bytes is 4 or 8 here. Big-endian input is reversed so the memcpy sees little-endian byte
        // order.
        std::uint8_t ordered[8];
        for (std::uint32_t i = 0; i < bytes; ++i)
            ordered[i] = bigEndian ? p[bytes - 1 - i] : p[i];
        if (bytes == 8) {
            double value;
            std::memcpy(&value, ordered, 8);
            return static_cast<float>(value);
        }
        float value;
        std::memcpy(&value, ordered, 4);
        return value;
    }
    // Unsigned 8-bit has its midpoint at 128. Byte 0 gives -1.0, 128 gives 0, and 255 gives
    // 127/128 = 0.9921875.
    if (bytes == 1 && !(format.flags & kAudioFlagSignedInteger))
        return static_cast<float>(static_cast<int>(*p) - 128) / 128.0f;
    // For 16-bit the scale is 2^-15, so -32768 gives -1.0 and 32767 gives about 0.99997.
    std::int32_t value = ReadInteger(p, bytes, bigEndian);
    // A power of two: the scaling itself is exact.
    return static_cast<float>(value) * std::ldexp(1.0f, -static_cast<int>(8 * bytes - 1));
}

// Inverse of DecodeSample. Integer output is clamped and rounded, and float output is stored
// unclamped.
void EncodeSample(const AudioFormat& format, std::uint8_t* p, std::uint32_t bytes, float sample)
{
    bool bigEndian = (format.flags & kAudioFlagBigEndian) != 0;
    if (IsFloat(format)) {
        std::uint8_t ordered[8];
        if (bytes == 8) {
            double value = sample;
            std::memcpy(ordered, &value, 8);
        } else {
            std::memcpy(ordered, &sample, 4);
        }
        // Bytes are laid out little-endian in `ordered` and mirrored into place for big-endian
        // formats.
        for (std::uint32_t i = 0; i < bytes; ++i)
            p[bigEndian ? bytes - 1 - i : i] = ordered[i];
        return;
    }
    // The scale is 2^(8*bytes-1), for example 32768 for 16-bit. NaN becomes silence and other
    // input is clamped to [-1, 1]. nearbyint rounds in the current rounding mode. So 0.5 gives
    // 16384, and 1.0 gives 32768, which the next step caps at 32767; -1.0 stays -32768.
    double scale = std::ldexp(1.0, static_cast<int>(8 * bytes - 1));
    double clamped = std::isnan(sample) ? 0.0 : std::fmax(-1.0, std::fmin(1.0, static_cast<double>(sample)));
    double scaled = std::nearbyint(clamped * scale);
    if (scaled > scale - 1)
        scaled = scale - 1;
    std::int32_t value = static_cast<std::int32_t>(scaled);
    // A value in -128..127 becomes 0..255 after the offset.
    if (bytes == 1 && !(format.flags & kAudioFlagSignedInteger)) {
        *p = static_cast<std::uint8_t>(value + 128);
        return;
    }
    WriteInteger(p, bytes, bigEndian, value);
}

// The block loop that decodes interleaved little-endian integer samples of
// the format as DecodeSample does, a whole run at a time; null for formats
// it has none for.
using SampleReader = void (*)(const std::uint8_t* data, float* out, std::uint32_t samples);

// Only little-endian signed 16-bit and unsigned 8-bit have block readers. Float, big-endian and
// the other integer widths get null, which sends callers to memcpy or to DecodeSample one sample
// at a time.
SampleReader ReaderFor(const AudioFormat& format)
{
    if (IsFloat(format) || (format.flags & kAudioFlagBigEndian))
        return nullptr;
    if (format.bitsPerChannel == 16 && (format.flags & kAudioFlagSignedInteger))
        return Signed16ToFloat;
    if (format.bitsPerChannel == 8 && !(format.flags & kAudioFlagSignedInteger))
        return Unsigned8ToFloat;
    return nullptr;
}

} // namespace

// Whole bytes only. An ADPCM format built by MsAdpcm has bitsPerChannel 0 and so yields 0.
std::uint32_t BytesPerSample(const AudioFormat& format)
{
    return format.bitsPerChannel / 8;
}

// Accepts linear PCM at a finite positive rate, 1 to 8 channels and one frame per packet. Samples
// must be 32- or 64-bit float, or 8-, 16-, 24- or 32-bit integer. The frame and packet sizes must
// equal the packed layout LinearPcm would compute. For example, 24-bit stereo interleaved must
// declare exactly 6 bytes per frame, so 24-bit samples in 4-byte slots are refused.
bool IsSupportedPcm(const AudioFormat& format)
{
    if (format.formatId != kAudioFormatLinearPcm || !std::isfinite(format.sampleRate) || format.sampleRate <= 0 ||
        format.channelsPerFrame < 1 || format.channelsPerFrame > 8 || format.framesPerPacket != 1)
        return false;
    std::uint32_t bits = format.bitsPerChannel;
    if (IsFloat(format) ? bits != 32 && bits != 64 : bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    std::uint32_t sampleBytes = bits / 8;
    std::uint32_t frameBytes =
        format.flags & kAudioFlagNonInterleaved ? sampleBytes : sampleBytes * format.channelsPerFrame;
    // Non-interleaved layouts are accepted only for mono and stereo.
    if (format.flags & kAudioFlagNonInterleaved && format.channelsPerFrame > 2)
        return false;
    return format.bytesPerFrame == frameBytes && format.bytesPerPacket == frameBytes;
}

// Output is always interleaved floats, frames * channels of them. `first` is a frame offset into
// the source buffers.
void DecodePcm(const AudioFormat& format, const AudioBufferList& list, std::uint32_t first, std::uint32_t frames,
               float* out)
{
    std::uint32_t channels = format.channelsPerFrame;
    std::uint32_t sampleBytes = BytesPerSample(format);
    // Planar source: sample f of buffer c lands at out[f * channels + c].
    if (format.flags & kAudioFlagNonInterleaved) {
        for (std::uint32_t c = 0; c < channels; ++c) {
            const auto* data = static_cast<const std::uint8_t*>(list.buffers[c].data) + first * sampleBytes;
            for (std::uint32_t f = 0; f < frames; ++f)
                out[f * channels + c] = DecodeSample(format, data + f * sampleBytes, sampleBytes);
        }
        return;
    }
    const auto* data = static_cast<const std::uint8_t*>(list.buffers[0].data) + first * format.bytesPerFrame;
    // Native 32-bit float needs no conversion, so the bytes are copied straight across; out must
    // not overlap the source.
    if (IsFloat(format) && sampleBytes == 4 && !(format.flags & kAudioFlagBigEndian)) {
        std::memcpy(out, data, std::size_t{frames} * channels * 4);
        return;
    }
    SampleReader reader = ReaderFor(format);
    if (reader) {
        reader(data, out, frames * channels);
        return;
    }
    // The fallback for 24- and 32-bit integer, big-endian and 64-bit float data.
    for (std::uint32_t i = 0; i < frames * channels; ++i)
        out[i] = DecodeSample(format, data + i * sampleBytes, sampleBytes);
}

// Reads `frames` frames from the start of `in` and writes them at frame `first` of `out`. It
// returns false and writes nothing unless `to` is native 32-bit float and `from` is interleaved
// with at most two channels. `from` must also be native float or have a block reader. Mono to
// stereo duplicates the channel, and stereo to mono averages the two.
bool DecodeInto(const AudioFormat& from, const AudioBufferList& in, std::uint32_t frames, const AudioFormat& to,
                AudioBufferList* out, std::uint32_t first)
{
    std::uint32_t fromChannels = from.channelsPerFrame, toChannels = to.channelsPerFrame;
    bool floatOut = IsFloat(to) && BytesPerSample(to) == 4 && !(to.flags & kAudioFlagBigEndian);
    bool splitOut = (to.flags & kAudioFlagNonInterleaved) != 0;
    if (!floatOut || (from.flags & kAudioFlagNonInterleaved) || fromChannels > 2 || toChannels > 2)
        return false;
    const auto* data = static_cast<const std::uint8_t*>(in.buffers[0].data);
    std::uint32_t sampleBytes = BytesPerSample(from);
    bool floatIn = IsFloat(from) && sampleBytes == 4 && !(from.flags & kAudioFlagBigEndian);
    // Native float input is copied with memcpy, so no reader is looked up for it.
    SampleReader reader = floatIn ? nullptr : ReaderFor(from);
    if (!floatIn && !reader)
        return false;
    if (splitOut && reader == Signed16ToFloat && fromChannels == 2 && toChannels == 2) {
        // The common case, 16-bit stereo into the mixer, in one pass.
        Signed16StereoToPlanar(data, static_cast<float*>(out->buffers[0].data) + first,
                               static_cast<float*>(out->buffers[1].data) + first, frames);
        return true;
    }
    // Decoded a stretch at a time, then spread into the destination's layout.
    constexpr std::uint32_t kStretch = 256;
    float samples[2 * kStretch];
    for (std::uint32_t done = 0; done < frames;) {
        std::uint32_t count = std::min(kStretch, frames - done);
        // The source is indexed from its frame 0, while the destination is indexed from first +
        // done.
        const std::uint8_t* at = data + std::size_t{done} * from.bytesPerFrame;
        if (floatIn)
            std::memcpy(samples, at, std::size_t{count} * fromChannels * 4);
        else
            reader(at, samples, count * fromChannels);
        std::uint32_t frame = first + done;
        if (splitOut) {
            auto* left = static_cast<float*>(out->buffers[0].data) + frame;
            auto* right = toChannels == 2 ? static_cast<float*>(out->buffers[1].data) + frame : nullptr;
            if (fromChannels == toChannels && toChannels == 1) {
                std::memcpy(left, samples, std::size_t{count} * 4);
            } else if (fromChannels == 2 && toChannels == 2) {
                for (std::uint32_t f = 0; f < count; ++f) {
                    left[f] = samples[2 * f];
                    right[f] = samples[2 * f + 1];
                }
            } else if (fromChannels == 1) {
                std::memcpy(left, samples, std::size_t{count} * 4);
                std::memcpy(right, samples, std::size_t{count} * 4);
            } else {
                for (std::uint32_t f = 0; f < count; ++f)
                    left[f] = 0.5f * (samples[2 * f] + samples[2 * f + 1]);
            }
        } else {
            // Interleaved destination: MapChannels does the same duplicating or averaging in place
            // at frame * toChannels.
            MapChannels(samples, fromChannels, static_cast<float*>(out->buffers[0].data) + std::size_t{frame} * toChannels,
                        toChannels, count);
        }
        done += count;
    }
    return true;
}

// Inverse of DecodePcm. It takes interleaved floats and writes them at frame `first` of the list's
// buffers, in the format's layout.
void EncodePcm(const AudioFormat& format, const float* in, std::uint32_t frames, AudioBufferList* list,
               std::uint32_t first)
{
    std::uint32_t channels = format.channelsPerFrame;
    std::uint32_t sampleBytes = BytesPerSample(format);
    if (format.flags & kAudioFlagNonInterleaved) {
        // Planar native float: each channel is gathered out of the interleaved input with plain
        // stores.
        bool floatOut = IsFloat(format) && sampleBytes == 4 && !(format.flags & kAudioFlagBigEndian);
        for (std::uint32_t c = 0; c < channels; ++c) {
            auto* data = static_cast<std::uint8_t*>(list->buffers[c].data) + first * sampleBytes;
            if (floatOut) {
                auto* samples = reinterpret_cast<float*>(data);
                for (std::uint32_t f = 0; f < frames; ++f)
                    samples[f] = in[f * channels + c];
                continue;
            }
            for (std::uint32_t f = 0; f < frames; ++f)
                EncodeSample(format, data + f * sampleBytes, sampleBytes, in[f * channels + c]);
        }
        return;
    }
    auto* data = static_cast<std::uint8_t*>(list->buffers[0].data) + first * format.bytesPerFrame;
    if (IsFloat(format) && sampleBytes == 4 && !(format.flags & kAudioFlagBigEndian)) {
        std::memcpy(data, in, std::size_t{frames} * channels * 4);
        return;
    }
    // Every other format goes one sample at a time, clamped and rounded by EncodeSample.
    for (std::uint32_t i = 0; i < frames * channels; ++i)
        EncodeSample(format, data + i * sampleBytes, sampleBytes, in[i]);
}

// Handles equal channel counts, mono into stereo (both sides get the sample) and stereo into mono
// (the average). Equal counts use memmove, so in and out may overlap in that case. Any other pair
// of counts takes the last branch and reads two input samples per frame.
void MapChannels(const float* in, std::uint32_t inChannels, float* out, std::uint32_t outChannels,
                 std::uint32_t frames)
{
    if (inChannels == outChannels) {
        std::memmove(out, in, std::size_t{frames} * inChannels * sizeof(float));
    } else if (inChannels == 1) {
        for (std::uint32_t f = 0; f < frames; ++f)
            out[2 * f] = out[2 * f + 1] = in[f];
    } else {
        for (std::uint32_t f = 0; f < frames; ++f)
            out[f] = 0.5f * (in[2 * f] + in[2 * f + 1]);
    }
}

} // namespace audio
} // namespace host
