// The mixer's per-sample loops, one block at a time: decoding PCM to
// floats, gain and pan, reading between frames, the sum and the clamp.
// Each loop is straight-line work over arrays that do not overlap, with
// whatever is fixed for the block decided before it, so that the compiler
// turns it into SSE2 vector code (this file is built with the vectoriser's
// full cost model, host/CMakeLists.txt). Every result is the same float
// arithmetic, in the same order, as one sample at a time would give.
#include "host/audio_internal.h"

#include <cstring>

namespace host::audio {

namespace {

// Frames whose reading positions are worked out at a time.
constexpr std::uint32_t kPositionBlock = 256;

// The host is little-endian like the samples, so a sample is a plain load.
inline std::int16_t LoadSigned16(const std::uint8_t* p)
{
    std::int16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

void Signed16ToFloat(const std::uint8_t* __restrict data, float* __restrict out, std::uint32_t samples)
{
    for (std::uint32_t i = 0; i < samples; ++i)
        out[i] = static_cast<float>(LoadSigned16(data + 2 * i)) * (1.0f / 32768.0f);
}

void Signed16StereoToPlanar(const std::uint8_t* __restrict data, float* __restrict left, float* __restrict right,
                            std::uint32_t frames)
{
    for (std::uint32_t f = 0; f < frames; ++f) {
        left[f] = static_cast<float>(LoadSigned16(data + 4 * f)) * (1.0f / 32768.0f);
        right[f] = static_cast<float>(LoadSigned16(data + 4 * f + 2)) * (1.0f / 32768.0f);
    }
}

void Unsigned8ToFloat(const std::uint8_t* __restrict data, float* __restrict out, std::uint32_t samples)
{
    for (std::uint32_t i = 0; i < samples; ++i)
        out[i] = static_cast<float>(static_cast<int>(data[i]) - 128) * (1.0f / 128.0f);
}

void MixGained(const float* __restrict left, const float* __restrict right, float leftGain, float rightGain,
               float* __restrict stereo, std::uint32_t frames)
{
    for (std::uint32_t k = 0; k < frames; ++k) {
        stereo[2 * k] += left[k] * leftGain;
        stereo[2 * k + 1] += right[k] * rightGain;
    }
}

void MixInterpolated(const float* __restrict left, const float* __restrict right, double phase, double step,
                     float leftGain, float rightGain, float* __restrict stereo, std::uint32_t frames)
{
    std::uint32_t index[kPositionBlock];
    float fraction[kPositionBlock];
    for (std::uint32_t done = 0; done < frames; done += kPositionBlock) {
        std::uint32_t count = frames - done < kPositionBlock ? frames - done : kPositionBlock;
        for (std::uint32_t k = 0; k < count; ++k) {
            double x = phase + static_cast<double>(done + k) * step;
            auto i = static_cast<std::uint32_t>(x);
            index[k] = i;
            fraction[k] = static_cast<float>(x - static_cast<double>(i));
        }
        float* out = stereo + 2 * std::size_t{done};
        for (std::uint32_t k = 0; k < count; ++k) {
            std::uint32_t i = index[k];
            float f = fraction[k];
            float a = left[i] + (left[i + 1] - left[i]) * f;
            float b = right[i] + (right[i + 1] - right[i]) * f;
            out[2 * k] += a * leftGain;
            out[2 * k + 1] += b * rightGain;
        }
    }
}

void AddSamples(float* __restrict mix, const float* __restrict add, std::size_t samples)
{
    for (std::size_t i = 0; i < samples; ++i)
        mix[i] += add[i];
}

void ClampSamples(float* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        float v = samples[i];
        float clamped = v > 1.0f ? 1.0f : v;
        clamped = clamped < -1.0f ? -1.0f : clamped;
        // NaN fails every comparison: it is silence.
        samples[i] = v == v ? clamped : 0.0f;
    }
}

} // namespace host::audio
