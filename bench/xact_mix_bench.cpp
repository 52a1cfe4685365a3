// Mixing cost of XACT: 48 cues of the generated banks playing at once
// (16-bit mono PCM at 44,100 Hz looping for ever), half of them with a
// volume curve on the global variable "Level", which changes before every
// pass, mixed for 10 s of audio through the real engine: its pre-render
// pass, the waves' render callbacks, their converters and the mixer, passes
// driven by the mixer's render function (the output does not pace them).
// Against it, on the same data, a plain float loop doing the same work:
// samples to float, each cue's gains (those on the curve worked out again
// every pass), the sum. Times are the mixing thread's own processor time,
// the best of a few runs taken in turns.
// Prints both, then xact_mix48_vs_plain=<ours / plain> last.
// Usage: xact_mix_bench [BANKS_FOLDER] (the build's generated banks by
// default).
#include "mixVoices.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "x3daudio1_4/engine.h"
#include "x3daudio1_4/waveBankData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kCues = 48;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint32_t kSeconds = 10;
constexpr std::uint32_t kPassFrames = 512;
constexpr int kRuns = 5;
// The Level curve: 0 dB at 0 down to -12 dB at 100.
constexpr float kCurveDbPerUnit = -12.0f / 100.0f;

std::vector<BYTE> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The 16-bit mono samples the looping cues play, out of the wave bank.
std::vector<std::int16_t> LoopSamples(const std::vector<BYTE>& tones)
{
    XactWaveBankData data;
    if (!XactWaveBank_Check(tones.data(), static_cast<std::uint32_t>(tones.size()), &data))
        return {};
    std::uint16_t index = data.IndexOf("music300");
    if (index >= data.entries.size())
        return {};
    const XactWaveEntry& entry = data.entries[index];
    std::vector<std::int16_t> samples(entry.playLength / 2);
    std::memcpy(samples.data(), tones.data() + data.dataOffset + entry.playOffset, samples.size() * 2);
    return samples;
}

float LevelAt(std::uint32_t pass)
{
    return static_cast<float>(10 + pass % 40);
}

struct PlainCue {
    bool onCurve;
    std::uint32_t position;
};

// `total` frames of the looping cues in passes of `pass` frames, each
// cue's gains the same on both sides (centre pan at -3 dB each), those on
// the curve worked out from the level of that pass.
double PlainMix(const std::vector<std::int16_t>& samples, std::vector<PlainCue>& cues, std::vector<float>* out)
{
    const float centre = std::sqrt(0.5f);
    auto frames = static_cast<std::uint32_t>(samples.size());
    return ThreadSeconds([&] {
        std::uint32_t passIndex = 0;
        for (std::uint32_t done = 0; done < kSeconds * kRate; done += kPassFrames, ++passIndex) {
            float* mix = out->data();
            std::fill(mix, mix + 2 * std::size_t{kPassFrames}, 0.0f);
            float curveGain = std::pow(10.0f, kCurveDbPerUnit * LevelAt(passIndex) / 20.0f);
            for (PlainCue& cue : cues) {
                float gain = (cue.onCurve ? curveGain : 1.0f) * centre * (1.0f / 32768.0f);
                std::uint32_t at = cue.position;
                for (std::uint32_t f = 0; f < kPassFrames;) {
                    std::uint32_t run = std::min(kPassFrames - f, frames - at);
                    const std::int16_t* from = samples.data() + at;
                    float* to = mix + 2 * f;
                    for (std::uint32_t k = 0; k < run; ++k) {
                        float s = static_cast<float>(from[k]) * gain;
                        to[2 * k] += s;
                        to[2 * k + 1] += s;
                    }
                    f += run;
                    at = (at + run) % frames;
                }
                cue.position = at;
            }
        }
    });
}

double MixOurs(XACTEngine* engine, XACTINDEX level, host::AudioGraph* graph, std::vector<float>* out)
{
    return ThreadSeconds([&] {
        std::uint32_t passIndex = 0;
        for (std::uint32_t done = 0; done < kSeconds * kRate; done += kPassFrames, ++passIndex) {
            engine->SetGlobalVariable(level, LevelAt(passIndex));
            graph->Render(out->data(), kPassFrames);
        }
    });
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = argc > 1 ? argv[1] : QIN_XACT_BENCH_BANKS;
    if (!StartMixRuntime())
        return 1;
    Synchronisation_Initialize();
    InitKernel32();
    std::vector<BYTE> settings = ReadFile(folder + "/settings.xgs");
    std::vector<BYTE> sounds = ReadFile(folder + "/sounds.xsb");
    std::vector<BYTE> tones = ReadFile(folder + "/tones.xwb");
    std::vector<BYTE> extra = ReadFile(folder + "/extra.xwb");
    if (settings.empty() || sounds.empty() || tones.empty() || extra.empty()) {
        std::fprintf(stderr, "no banks in %s (tests/win32/xact/make_banks.py writes them)\n", folder.c_str());
        return 1;
    }
    auto* engine = static_cast<XACTEngine*>(XACT_NewEngine());
    XACT_RUNTIME_PARAMETERS parameters{};
    parameters.pGlobalSettingsBuffer = settings.data();
    parameters.globalSettingsBufferSize = static_cast<DWORD>(settings.size());
    IXACT3WaveBankQIN *tonesBank = nullptr, *extraBank = nullptr;
    IXACT3SoundBankQIN* bank = nullptr;
    if (!engine || engine->Initialize(&parameters) != S_OK ||
        engine->CreateInMemoryWaveBank(tones.data(), static_cast<DWORD>(tones.size()), 0, 0, &tonesBank) != S_OK ||
        engine->CreateInMemoryWaveBank(extra.data(), static_cast<DWORD>(extra.size()), 0, 0, &extraBank) != S_OK ||
        engine->CreateSoundBank(sounds.data(), static_cast<DWORD>(sounds.size()), 0, 0, &bank) != S_OK) {
        std::fprintf(stderr, "no XACT engine with the banks\n");
        return 1;
    }
    host::AudioGraph* graph = engine->GetImplementation().Graph();
    // Passes come from here only.
    graph->Stop();
    XACTINDEX level = engine->GetGlobalVariableIndex("Level");
    XACTINDEX plainCue = bank->GetCueIndex("loop"), curveCue = bank->GetCueIndex("looplevel");
    std::vector<IXACT3CueQIN*> cues;
    for (int c = 0; c < kCues; ++c) {
        IXACT3CueQIN* cue = nullptr;
        if (bank->Prepare(c % 2 ? curveCue : plainCue, 0, 0, &cue) != S_OK || cue->Play() != S_OK) {
            std::fprintf(stderr, "cue %d does not play\n", c);
            return 1;
        }
        cues.push_back(cue);
    }
    std::printf("mixer rate %.0f Hz, %d cues (%d on a volume curve changed every pass), %u s of audio, best of %d\n",
                graph->OutputFormat().sampleRate, kCues, kCues / 2, kSeconds, kRuns);

    std::vector<std::int16_t> samples = LoopSamples(tones);
    if (samples.size() != kRate) {
        std::fprintf(stderr, "the looped entry is not one second of 16-bit mono\n");
        return 1;
    }
    std::vector<PlainCue> plainCues;
    for (int c = 0; c < kCues; ++c)
        plainCues.push_back({c % 2 == 1, 0});
    std::vector<float> oursOut(2 * kPassFrames), plainOut(2 * kPassFrames);
    double ours = 1e30, plain = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        ours = std::min(ours, MixOurs(engine, level, graph, &oursOut));
        plain = std::min(plain, PlainMix(samples, plainCues, &plainOut));
    }
    WarnOnSilentMix(oursOut, plainOut);
    for (IXACT3CueQIN* cue : cues) {
        DWORD state = 0;
        cue->GetState(&state);
        if (state != XACT_STATE_PLAYING)
            std::fprintf(stderr, "a cue stopped playing (state %lu)\n", static_cast<unsigned long>(state));
    }
    engine->Release();

    double oursMs = ours * 1000 / kSeconds, plainMs = plain * 1000 / kSeconds;
    std::printf("xact mix: %.2f ms per mixed second\n", oursMs);
    std::printf("plain loop: %.2f ms per mixed second\n", plainMs);
    std::printf("xact_mix48_vs_plain=%.2f\n", oursMs / plainMs);
    return 0;
}
