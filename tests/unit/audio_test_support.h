// Signals and measures for the audio tests: tones, RMS, zero crossings.
#pragma once

#include "common/winaudio.h"
#include "host/audio.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

// A plain WAVEFORMATEX: block and byte rate from the other fields.
inline WAVEFORMATEX WaveFormat(WORD channels, DWORD rate, WORD bits, WORD tag = WAVE_FORMAT_PCM)
{
    WAVEFORMATEX format{};
    format.wFormatTag = tag;
    format.nChannels = channels;
    format.nSamplesPerSec = rate;
    format.wBitsPerSample = bits;
    format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    format.nAvgBytesPerSec = rate * format.nBlockAlign;
    return format;
}

// A sine that render callbacks play, frame after frame.
struct Tone {
    double frequency = 440;
    double amplitude = 0.5;
    double rate = 48000;
    std::uint64_t frame = 0;
    std::atomic<int> calls{0};

    float Sample(std::uint64_t n) const
    {
        double phase = 2 * std::numbers::pi * frequency * static_cast<double>(n) / rate;
        return static_cast<float>(amplitude * std::sin(phase));
    }
};

// A bus render callback playing the Tone in `context` on every channel.
inline std::int32_t PlayTone(void* context, std::uint32_t*, const host::AudioTimeStamp*, std::uint32_t,
                             std::uint32_t frames, host::AudioBufferList* data)
{
    auto* tone = static_cast<Tone*>(context);
    ++tone->calls;
    for (std::uint32_t f = 0; f < frames; ++f) {
        float v = tone->Sample(tone->frame + f);
        for (std::uint32_t b = 0; b < data->count; ++b)
            static_cast<float*>(data->buffers[b].data)[f] = v;
    }
    tone->frame += frames;
    return 0;
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<float> Channel(const std::vector<float>& stereo, int channel)
{
    std::vector<float> out;
    for (std::size_t i = channel; i < stereo.size(); i += 2)
        out.push_back(stereo[i]);
    return out;
}

inline double Rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (float v : samples)
        sum += static_cast<double>(v) * v;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

inline double Energy(const std::vector<float>& samples)
{
    double sum = 0;
    for (float v : samples)
        sum += static_cast<double>(v) * v;
    return sum;
}

// One channel of interleaved stereo over frames [from, to).
inline double Rms(const std::vector<float>& stereo, int channel, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double{stereo[2 * i + channel]} * stereo[2 * i + channel];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

// The left channel's frequency over frames [from, to) of interleaved
// stereo, from upward zero crossings placed between samples.
inline double Frequency(const std::vector<float>& stereo, double rate, std::size_t from, std::size_t to)
{
    std::vector<double> ups;
    for (std::size_t i = from + 1; i < to; ++i) {
        float a = stereo[2 * (i - 1)], b = stereo[2 * i];
        if (a < 0 && b >= 0)
            ups.push_back(static_cast<double>(i - 1) + a / (a - b));
    }
    return ups.size() > 2 ? (ups.size() - 1) * rate / (ups.back() - ups.front()) : 0.0;
}

// The frequency from upward zero crossings, placed between samples.
inline double CrossingFrequency(const std::vector<float>& samples, double rate)
{
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            double at = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * rate / (last - first);
}
