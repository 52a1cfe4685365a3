// Mixing cost of DirectSound: 64 looping secondary buffers of 44,100 Hz
// 16-bit stereo, each with its own volume and pan, mixed for 10 s of audio
// at a 44,100 Hz mixer rate through the real buffer objects, their render
// callbacks, converters and the mixer, passes driven by the mixer's render
// function (the output does not pace them). Against it, on the same data, a
// plain float loop doing the same arithmetic: 16-bit samples to float, each
// voice's left and right gains, the sum. Prints the milliseconds per mixed
// second of each and, last, their ratio (ours / plain, lower is better).
// Times are the mixing thread's own processor time, so that other work on
// a shared machine does not count against either side.
#include "dsound/buffer.h"
#include "dsound/device.h"
#include "mixVoices.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kVoices = 64;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kSeconds = 10;
constexpr std::uint32_t kPassFrames = 512;
constexpr std::uint32_t kVoiceFrames = kRate; // one second each, looping
constexpr int kRuns = 5;

struct Voice : MixVoice {
    LONG volume;
    LONG pan;
};

// The gains the mixer gives a buffer: 0.012 dB per volume unit above +1 dB,
// the far channel attenuated by |pan| / 100 dB.
void Gains(Voice* voice)
{
    float gain = std::pow(10.0f, (static_cast<float>(voice->volume) * 0.012f + 1.0f) / 20.0f);
    float far = std::pow(10.0f, -std::fabs(static_cast<float>(voice->pan)) / 100.0f / 20.0f);
    voice->left = gain * (voice->pan > 0 ? far : 1.0f);
    voice->right = gain * (voice->pan < 0 ? far : 1.0f);
}

std::vector<Voice> MakeVoices()
{
    std::vector<MixVoice> made = MakeMixVoices(kVoices, kRate, kVoiceFrames);
    std::vector<Voice> voices(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        Voice& voice = voices[v];
        static_cast<MixVoice&>(voice) = std::move(made[v]);
        voice.volume = -37 * v;
        voice.pan = (v * 613) % 20001 - 10000;
        Gains(&voice);
    }
    return voices;
}

// The 64 buffers, filled, with their volumes and pans, playing.
std::vector<IDirectSoundBufferQIN*> StartVoices(DirectSound8* device, const std::vector<Voice>& voices)
{
    std::vector<IDirectSoundBufferQIN*> buffers;
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    for (const Voice& voice : voices) {
        DSBUFFERDESC description{};
        description.dwSize = sizeof description;
        description.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN;
        description.dwBufferBytes = kVoiceFrames * 4;
        description.lpwfxFormat = &format;
        IDirectSoundBufferQIN* buffer = nullptr;
        if (device->CreateSoundBuffer(&description, &buffer, nullptr) != DS_OK) {
            std::fprintf(stderr, "no buffer\n");
            std::exit(1);
        }
        void* data = nullptr;
        DWORD bytes = 0;
        buffer->Lock(0, 0, &data, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER);
        std::memcpy(data, voice.samples.data(), bytes);
        buffer->Unlock(data, bytes, nullptr, 0);
        buffer->SetVolume(voice.volume);
        buffer->SetPan(voice.pan);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    return buffers;
}

double MixOurs(host::AudioGraph* graph, std::vector<float>* out)
{
    return ThreadSeconds([&] {
        for (std::uint32_t done = 0; done < kSeconds * kRate; done += kPassFrames)
            graph->Render(out->data(), kPassFrames);
    });
}

} // namespace

int main()
{
    if (!StartMixRuntime())
        return 1;
    IDirectSoundQIN* sound = nullptr;
    if (Qin_DirectSoundCreate8(nullptr, &sound, nullptr) != DS_OK) {
        std::fprintf(stderr, "no DirectSound device\n");
        return 1;
    }
    auto* device = static_cast<DirectSound8*>(sound);
    host::AudioGraph* graph = device->GetImplementation().Graph();
    // Passes come from here only.
    graph->Stop();
    std::printf("mixer rate %.0f Hz, %d voices, %u s of audio, best of %d\n", graph->OutputFormat().sampleRate,
                kVoices, kSeconds, kRuns);

    std::vector<Voice> voices = MakeVoices();
    std::vector<IDirectSoundBufferQIN*> buffers = StartVoices(device, voices);
    // In turns, so that a busy spell of the machine falls on both alike;
    // the best of each counts.
    std::vector<float> oursOut(2 * kPassFrames), plainOut(2 * kPassFrames);
    std::vector<MixVoice> plainVoices(voices.begin(), voices.end());
    double ours = 1e30, plain = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        ours = std::min(ours, MixOurs(graph, &oursOut));
        plain = std::min(plain, PlainMix(plainVoices, kSeconds * kRate, kPassFrames, &plainOut));
    }
    WarnOnSilentMix(oursOut, plainOut);
    for (IDirectSoundBufferQIN* buffer : buffers) {
        buffer->Stop();
        buffer->Release();
    }
    graph->Render(oursOut.data(), kPassFrames);
    double oursMs = ours * 1000 / kSeconds, plainMs = plain * 1000 / kSeconds;
    std::printf("dsound mix: %.2f ms per mixed second\n", oursMs);
    std::printf("plain loop: %.2f ms per mixed second\n", plainMs);
    std::printf("dsound_mix64_vs_plain=%.2f\n", oursMs / plainMs);
    return 0;
}
