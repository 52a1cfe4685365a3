// Mixing cost of XAudio2: 64 looping source voices of 44,100 Hz 16-bit
// stereo PCM behind two submix voices, every voice and submix with its own
// volume, mixed for 10 s of audio through the real voices, their render
// callbacks, decoders and the engine's mixer, passes driven by the mixer's
// render function (the output does not pace them). Against it, on the same
// data, a plain float loop doing the same arithmetic: 16-bit samples to
// float, each path's gain, the sum. Times are the mixing thread's own
// processor time, the best of a few runs taken in turns.
// Then, as a second figure, the longest single render pass (the render
// thread's processor time, so that the machine's other work does not
// count) while a 3-minute PCM buffer and a 3-minute MS-ADPCM buffer become the
// playing ones and loop from their middle again and again.
// Prints both figures, then xaudio2_mix64_vs_plain=<ours / plain> last.
#include "mixVoices.h"
#include "kernel32/memory/heapImplementation.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "xaudio2/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kVoices = 64;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kSeconds = 10;
constexpr std::uint32_t kPassFrames = 512;
constexpr std::uint32_t kVoiceFrames = kRate; // one second each, looping
constexpr int kRuns = 5;
constexpr std::uint32_t kLongFrames = 180 * kRate;
constexpr std::uint32_t kAdpcmBlock = 1024;
constexpr std::uint32_t kAdpcmFrames = (kAdpcmBlock - 14) + 2; // stereo: a nibble per sample

struct Voice : MixVoice {
    float volume;
    int submix;
};

std::vector<Voice> MakeVoices(const float* submixVolumes)
{
    std::vector<MixVoice> made = MakeMixVoices(kVoices, kRate, kVoiceFrames);
    std::vector<Voice> voices(kVoices);
    for (int v = 0; v < kVoices; ++v) {
        Voice& voice = voices[v];
        static_cast<MixVoice&>(voice) = std::move(made[v]);
        voice.volume = 1.0f - 0.01f * static_cast<float>(v);
        voice.submix = v % 2;
        voice.left = voice.right = voice.volume * submixVolumes[voice.submix];
    }
    return voices;
}

WAVEFORMATEX Stereo16()
{
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = kRate * 4;
    return format;
}

double MixOurs(host::AudioGraph* graph, std::vector<float>* out)
{
    return ThreadSeconds([&] {
        for (std::uint32_t done = 0; done < kSeconds * kRate; done += kPassFrames)
            graph->Render(out->data(), kPassFrames);
    });
}

// Three minutes of stereo MS-ADPCM: valid block headers, noise in the
// nibbles.
struct AdpcmClip {
    std::vector<BYTE> format; // WAVEFORMATEX with its 32-byte extension
    std::vector<BYTE> data;
    std::uint32_t frames;
};

AdpcmClip MakeAdpcm()
{
    static const std::int16_t kPairs[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    AdpcmClip clip;
    clip.format.resize(sizeof(WAVEFORMATEX) + 32);
    auto* format = reinterpret_cast<WAVEFORMATEX*>(clip.format.data());
    format->wFormatTag = WAVE_FORMAT_ADPCM;
    format->nChannels = 2;
    format->nSamplesPerSec = kRate;
    format->nBlockAlign = kAdpcmBlock;
    format->nAvgBytesPerSec = kRate * kAdpcmBlock / kAdpcmFrames;
    format->wBitsPerSample = 4;
    format->cbSize = 32;
    BYTE* extension = clip.format.data() + sizeof(WAVEFORMATEX);
    extension[0] = static_cast<BYTE>(kAdpcmFrames);
    extension[1] = static_cast<BYTE>(kAdpcmFrames >> 8);
    extension[2] = 7;
    std::memcpy(extension + 4, kPairs, sizeof kPairs);
    std::uint32_t blocks = kLongFrames / kAdpcmFrames;
    clip.frames = blocks * kAdpcmFrames;
    clip.data.resize(std::size_t{blocks} * kAdpcmBlock);
    std::mt19937 random(5);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        BYTE* block = &clip.data[std::size_t{b} * kAdpcmBlock];
        for (std::uint32_t i = 14; i < kAdpcmBlock; ++i)
            block[i] = static_cast<BYTE>(random());
        block[0] = block[1] = 0;   // predictors
        block[2] = block[4] = 16;  // deltas
    }
    return clip;
}

// A short buffer, then the long one, which plays from just past its middle
// and loops back to the middle every fifth of a second.
void QueueLong(IXAudio2SourceVoiceQIN* voice, const void* data, UINT bytes, UINT frames, const void* lead,
               UINT leadBytes)
{
    XAUDIO2_BUFFER first{};
    first.AudioBytes = leadBytes;
    first.pAudioData = static_cast<const BYTE*>(lead);
    voice->SubmitSourceBuffer(&first, nullptr);
    XAUDIO2_BUFFER buffer{};
    buffer.AudioBytes = bytes;
    buffer.pAudioData = static_cast<const BYTE*>(data);
    buffer.LoopBegin = frames / 2;
    buffer.LoopLength = kRate / 5;
    buffer.PlayBegin = frames / 2 + kRate / 10;
    buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
    voice->SubmitSourceBuffer(&buffer, nullptr);
    voice->Start(0, 0);
}

double LongestPassMs(XAudio2* engine, host::AudioGraph* graph)
{
    std::vector<std::int16_t> pcm(std::size_t{2} * kLongFrames);
    std::mt19937 random(7);
    for (std::int16_t& s : pcm)
        s = static_cast<std::int16_t>(random() % 20000 - 10000);
    AdpcmClip adpcm = MakeAdpcm();
    WAVEFORMATEX stereo = Stereo16();
    IXAudio2SourceVoiceQIN* pcmVoice = nullptr;
    IXAudio2SourceVoiceQIN* adpcmVoice = nullptr;
    engine->CreateSourceVoice(&pcmVoice, &stereo, 0, 2, nullptr, nullptr, nullptr);
    engine->CreateSourceVoice(&adpcmVoice, reinterpret_cast<const WAVEFORMATEX*>(adpcm.format.data()), 0, 2,
                              nullptr, nullptr, nullptr);
    if (!pcmVoice || !adpcmVoice) {
        std::fprintf(stderr, "no long voices\n");
        std::exit(1);
    }
    QueueLong(pcmVoice, pcm.data(), static_cast<UINT>(pcm.size() * 2), kLongFrames, pcm.data(), kRate);
    QueueLong(adpcmVoice, adpcm.data.data(), static_cast<UINT>(adpcm.data.size()), adpcm.frames, adpcm.data.data(),
              kAdpcmBlock * 10);
    std::vector<float> out(2 * kPassFrames);
    // The starts run on the graph-update thread after a pass; the lead
    // buffers are still playing after it.
    graph->Render(out.data(), kPassFrames);
    engine->GetImplementation().WaitForUpdatePass();
    double longest = 0;
    for (std::uint32_t done = 0; done < kSeconds * kRate; done += kPassFrames) {
        double took = ThreadSeconds([&] { graph->Render(out.data(), kPassFrames); });
        longest = std::max(longest, took * 1000);
    }
    XAUDIO2_VOICE_STATE state{};
    pcmVoice->GetState(&state);
    if (state.BuffersQueued != 1)
        std::fprintf(stderr, "the long PCM buffer is not the playing one (%u queued, %llu played)\n", state.BuffersQueued, static_cast<unsigned long long>(state.SamplesPlayed));
    pcmVoice->DestroyVoice();
    adpcmVoice->DestroyVoice();
    return longest;
}

} // namespace

int main()
{
    if (!StartMixRuntime())
        return 1;
    Synchronisation_Initialize();
    InitKernel32();
    auto* engine = static_cast<XAudio2*>(XAudio2_NewEngine());
    IXAudio2VoiceQIN* master = nullptr;
    if (!engine || engine->Initialize(0, 0) != S_OK ||
        engine->CreateMasteringVoice(&master, 0, 0, 0, 0, nullptr) != S_OK) {
        std::fprintf(stderr, "no XAudio2 engine\n");
        return 1;
    }
    host::AudioGraph* graph = engine->GetImplementation().Graph();
    // Passes come from here only.
    graph->Stop();
    std::printf("mixer rate %.0f Hz, %d voices behind 2 submix voices, %u s of audio, best of %d\n",
                graph->OutputFormat().sampleRate, kVoices, kSeconds, kRuns);

    const float submixVolumes[2] = {0.8f, 0.6f};
    IXAudio2VoiceQIN* submixes[2] = {};
    for (int s = 0; s < 2; ++s) {
        engine->CreateSubmixVoice(&submixes[s], 2, kRate, 0, 0, nullptr, nullptr);
        submixes[s]->SetVolume(submixVolumes[s], 0);
    }
    std::vector<Voice> voices = MakeVoices(submixVolumes);
    std::vector<IXAudio2SourceVoiceQIN*> sources;
    WAVEFORMATEX stereo = Stereo16();
    for (const Voice& voice : voices) {
        XAUDIO2_SEND_DESCRIPTOR send = {0, submixes[voice.submix]};
        XAUDIO2_VOICE_SENDS sends = {1, &send};
        IXAudio2SourceVoiceQIN* source = nullptr;
        if (engine->CreateSourceVoice(&source, &stereo, 0, 2, nullptr, &sends, nullptr) != S_OK) {
            std::fprintf(stderr, "no source voice\n");
            return 1;
        }
        XAUDIO2_BUFFER buffer{};
        buffer.AudioBytes = kVoiceFrames * 4;
        buffer.pAudioData = reinterpret_cast<const BYTE*>(voice.samples.data());
        buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
        source->SubmitSourceBuffer(&buffer, nullptr);
        source->SetVolume(voice.volume, 0);
        source->Start(0, 0);
        sources.push_back(source);
    }
    // The starts run on the graph-update thread after a pass.
    std::vector<float> oursOut(2 * kPassFrames), plainOut(2 * kPassFrames);
    graph->Render(oursOut.data(), kPassFrames);
    engine->GetImplementation().WaitForUpdatePass();

    std::vector<MixVoice> plainVoices(voices.begin(), voices.end());
    double ours = 1e30, plain = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        ours = std::min(ours, MixOurs(graph, &oursOut));
        plain = std::min(plain, PlainMix(plainVoices, kSeconds * kRate, kPassFrames, &plainOut));
    }
    WarnOnSilentMix(oursOut, plainOut);
    for (IXAudio2SourceVoiceQIN* source : sources)
        source->DestroyVoice();

    double longest = LongestPassMs(engine, graph);
    engine->Release();

    double oursMs = ours * 1000 / kSeconds, plainMs = plain * 1000 / kSeconds;
    std::printf("xaudio2 mix: %.2f ms per mixed second\n", oursMs);
    std::printf("plain loop: %.2f ms per mixed second\n", plainMs);
    std::printf("longest render pass with 3-minute PCM and MS-ADPCM buffers looping from their middle: %.3f ms\n",
                longest);
    std::printf("xaudio2_mix64_vs_plain=%.2f\n", oursMs / plainMs);
    return 0;
}
