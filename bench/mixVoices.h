// What the mixing benchmarks share: their voices (one second each of
// 16-bit stereo, a tone by voice number with noise, looping) and the plain
// float loop they are measured against, which turns the samples to float,
// applies each voice's left and right gains and sums them.
#pragma once

#include "benchTiming.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

struct MixVoice {
    std::vector<std::int16_t> samples; // interleaved stereo
    float left = 1;
    float right = 1;
};

inline std::vector<MixVoice> MakeMixVoices(int count, std::uint32_t rate, std::uint32_t frames)
{
    std::mt19937 random(31);
    std::uniform_int_distribution<int> noise(-3000, 3000);
    std::vector<MixVoice> voices(static_cast<std::size_t>(count));
    for (int v = 0; v < count; ++v) {
        MixVoice& voice = voices[static_cast<std::size_t>(v)];
        voice.samples.resize(2 * std::size_t{frames});
        double frequency = 110.0 * (1 + v % 16);
        for (std::uint32_t f = 0; f < frames; ++f) {
            double s = 6000 * std::sin(2 * 3.141592653589793 * frequency * f / rate);
            voice.samples[2 * f] = static_cast<std::int16_t>(s + noise(random));
            voice.samples[2 * f + 1] = static_cast<std::int16_t>(s + noise(random));
        }
    }
    return voices;
}

// `total` frames of the looping voices in passes of `pass` frames; the
// thread's processor seconds.
inline double PlainMix(const std::vector<MixVoice>& voices, std::uint32_t total, std::uint32_t pass,
                       std::vector<float>* out)
{
    std::vector<std::uint32_t> positions(voices.size(), 0);
    return ThreadSeconds([&] {
        for (std::uint32_t done = 0; done < total; done += pass) {
            float* mix = out->data();
            std::fill(mix, mix + 2 * std::size_t{pass}, 0.0f);
            for (std::size_t v = 0; v < voices.size(); ++v) {
                const std::int16_t* samples = voices[v].samples.data();
                auto frames = static_cast<std::uint32_t>(voices[v].samples.size() / 2);
                float left = voices[v].left * (1.0f / 32768.0f), right = voices[v].right * (1.0f / 32768.0f);
                std::uint32_t at = positions[v];
                for (std::uint32_t f = 0; f < pass;) {
                    std::uint32_t run = std::min(pass - f, frames - at);
                    const std::int16_t* from = samples + 2 * at;
                    float* to = mix + 2 * f;
                    for (std::uint32_t k = 0; k < run; ++k) {
                        to[2 * k] += static_cast<float>(from[2 * k]) * left;
                        to[2 * k + 1] += static_cast<float>(from[2 * k + 1]) * right;
                    }
                    f += run;
                    at = (at + run) % frames;
                }
                positions[v] = at;
            }
        }
    });
}

// The mixer at 44,100 Hz with nothing heard, and the memory managers the
// runtime's objects come from; false, said on standard error, when they
// cannot start.
inline bool StartMixRuntime()
{
    setenv("QIN_AUDIO_RATE", "44100", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (!VirtualMemoryManager_Initialize() || !Heap_Create(HEAP_GROWABLE, 0, 0)) {
        std::fprintf(stderr, "no memory managers\n");
        return false;
    }
    return true;
}

// Both mixes' last passes are of the voices, not silence: a mix that
// produced nothing would time nothing.
inline void WarnOnSilentMix(const std::vector<float>& ours, const std::vector<float>& plain)
{
    double energy = 0, plainEnergy = 0;
    for (std::size_t i = 0; i < ours.size() && i < plain.size(); ++i) {
        energy += static_cast<double>(ours[i]) * ours[i];
        plainEnergy += static_cast<double>(plain[i]) * plain[i];
    }
    if (energy == 0 || plainEnergy == 0)
        std::fprintf(stderr, "a mix was silent\n");
}
