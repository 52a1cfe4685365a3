// XAudio2 driven pass by pass through its engine's mixer, without the
// output's pacing: loop regions and SamplesPlayed in the source's own
// frames, callbacks in order on the graph-update thread, operation sets,
// paths through submix voices, bad input, and the decoder against ffmpeg.
#include "audio_test_support.h"
#include "common/converterCache.h"
#include "kernel32/threads/threads.h"
#include "memory_test_support.h"
#include "thread_support.h"
#include "xaudio2/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Frames rendered per mixer pass. Render interleaves two output channels, so each pass fills 2 x
// 512 floats, and PassesFor divides time by this count.
constexpr std::uint32_t kPassFrames = 512;

// A tone of `frequency` at `level`, 16-bit, the same on every channel.
std::vector<std::int16_t> ToneSamples(DWORD rate, WORD channels, double seconds, double frequency, double level = 0.5)
{
    // Truncated to whole frames: 22,050 Hz for 1.0 s gives 22,050 frames, and 44,100 Hz for 0.02 s
    // gives 882.
    auto frames = static_cast<std::size_t>(rate * seconds);
    // Interleaved, so channel c of frame i sits at i * channels + c.
    std::vector<std::int16_t> samples(frames * channels);
    // The phase depends only on the frame index, so every channel carries the same sample and each
    // tone begins at zero. The peak is 32767 x level, about 16,384 at the default 0.5.
    for (std::size_t i = 0; i < frames; ++i)
        for (WORD c = 0; c < channels; ++c)
            samples[i * channels + c] = static_cast<std::int16_t>(
                std::lround(32767 * level * std::sin(2 * std::numbers::pi * frequency * i / rate)));
    return samples;
}

// Zero-initialised, so PlayBegin, PlayLength, the loop fields and Flags start at 0 and callers set
// only what a case needs. Callers pass sample counts times 2 as bytes for 16-bit data, and the
// count is narrowed to UINT.
XAUDIO2_BUFFER Buffer(const void* data, std::size_t bytes, void* context = nullptr)
{
    XAUDIO2_BUFFER buffer{};
    buffer.AudioBytes = static_cast<UINT>(bytes);
    buffer.pAudioData = static_cast<const BYTE*>(data);
    buffer.pContext = context;
    return buffer;
}

// Records what the engine tells the game, and on which thread.
class Recorder final : public IXAudio2VoiceCallbackQIN {
public:
    // kind is B for a buffer start, E for a buffer end, L for a loop end and S for a stream end.
    // samplesPlayed is the voice's count read inside the callback, or 0 while voice is unset.
    struct Event {
        char kind;
        void* context;
        ULONGLONG samplesPlayed;
    };
    // Pass starts and ends are only counted, so Kinds holds just buffer, loop and stream events
    // and can be compared with fixed strings such as "BLLES".
    void WINAPI OnVoiceProcessingPassStart(UINT) override { ++passStarts; }
    void WINAPI OnVoiceProcessingPassEnd() override { ++passEnds; }
    void WINAPI OnStreamEnd() override { Add('S', nullptr); }
    void WINAPI OnBufferStart(void* context) override { Add('B', context); }
    void WINAPI OnBufferEnd(void* context) override { Add('E', context); }
    void WINAPI OnLoopEnd(void* context) override { Add('L', context); }
    // Voice errors are ignored.
    void WINAPI OnVoiceError(void*, HRESULT) override {}

    // Returns a copy taken under the lock, because the graph-update thread may still be appending
    // while the test reads.
    std::vector<Event> Events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    std::string Kinds()
    {
        std::string kinds;
        for (const Event& e : Events())
            kinds += e.kind;
        return kinds;
    }

    // A test sets this after creating the voice so that Add can record SamplesPlayed; while it is
    // null, every event records 0.
    IXAudio2SourceVoiceQIN* voice = nullptr;
    std::atomic<int> passStarts{0};
    std::atomic<int> passEnds{0};
    // Starts true and is cleared by any callback that fails the thread check in Add, so finding it
    // still true means every recorded callback passed that check.
    std::atomic<bool> emulatedThread{true};

private:
    void Add(char kind, void* context)
    {
        // GetState is called before the lock is taken, so the lock never spans a call into the
        // engine.
        XAUDIO2_VOICE_STATE state{};
        if (voice)
            voice->GetState(&state);
        // The thread's environment block points at itself.
        if (!Qin_GetCurrentThreadId() || ReadFs(0x18) == 0)
            emulatedThread = false;
        std::lock_guard<std::mutex> guard(lock);
        events.push_back({kind, context, state.SamplesPlayed});
    }
    std::mutex lock;
    std::vector<Event> events;
};

// Each test gets a fresh engine with one mastering voice and a stopped graph, so mixer passes
// happen only when the test calls Render.
class XAudio2Render : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareMemoryManagers();
        EnsureThreadRuntime();
        // The cast reaches GetImplementation, which the fixture needs for the graph and for
        // waiting on update passes.
        mEngine = static_cast<XAudio2*>(XAudio2_NewEngine());
        ASSERT_NE(mEngine, nullptr);
        ASSERT_EQ(mEngine->Initialize(0, 0), S_OK);
        ASSERT_EQ(mEngine->CreateMasteringVoice(&mMaster, 0, 0, 0, 0, nullptr), S_OK);
        mGraph = mEngine->GetImplementation().Graph();
        // The passes here are the test's own: the output does not pull.
        mGraph->Stop();
        // The output rate drives PassesFor, the frequency measurements and the rate of the
        // short-loop test's tone.
        mRate = mGraph->OutputFormat().sampleRate;
    }
    void TearDown() override
    {
        // SetUp may have failed before the engine existed.
        if (mEngine)
            mEngine->Release();
    }

    // Uses EXPECT rather than ASSERT because this helper returns a value; on failure the caller
    // gets null and checks it. The default maxRatio of 2.0 is the ceiling the clamp check in
    // FrequencyRatioAndOperationSets relies on.
    IXAudio2SourceVoiceQIN* Source(const WAVEFORMATEX& format, IXAudio2VoiceCallbackQIN* callback = nullptr,
                                   const XAUDIO2_VOICE_SENDS* sends = nullptr, float maxRatio = 2.0f)
    {
        IXAudio2SourceVoiceQIN* voice = nullptr;
        EXPECT_EQ(mEngine->CreateSourceVoice(&voice, &format, 0, maxRatio, callback, sends, nullptr), S_OK);
        return voice;
    }

    // Passes of the mixer, each followed by the graph-update pass it wakes.
    std::vector<float> Render(std::size_t passes)
    {
        // Two floats per frame, so three passes give 3,072 floats.
        std::vector<float> out(2 * kPassFrames * passes);
        for (std::size_t p = 0; p < passes; ++p) {
            mGraph->Render(&out[2 * kPassFrames * p], kPassFrames);
            // Waiting lets this pass's callbacks and voice state settle before the test reads
            // them, which keeps event orders and counts deterministic.
            mEngine->GetImplementation().WaitForUpdatePass();
        }
        return out;
    }
    // The +1 covers the truncated remainder: at 48,000 Hz, 3.0 s is 281.25 passes, so 282 are
    // rendered.
    std::size_t PassesFor(double seconds) const { return static_cast<std::size_t>(seconds * mRate / kPassFrames) + 1; }

    XAudio2* mEngine = nullptr;
    IXAudio2VoiceQIN* mMaster = nullptr;
    host::AudioGraph* mGraph = nullptr;
    double mRate = 0;
};

TEST_F(XAudio2Render, LoopRegionAndSamplesPlayedCountSourceFrames)
{
    // 22,050 Hz: the loop region [11,025, 22,050) plays three times, so the
    // buffer ends after 2 s of its own frames.
    std::vector<std::int16_t> tone = ToneSamples(22050, 1, 1.0, 500);
    Recorder recorder;
    // The voice runs at 22,050 Hz, so the mixer must resample to the output rate, and
    // SamplesPlayed has to count the voice's own frames rather than output frames.
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, 22050, 16), &recorder);
    ASSERT_NE(voice, nullptr);
    recorder.voice = voice;
    // Its address is the buffer's context and is matched against what the callbacks report.
    int context = 0;
    XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2, &context);
    buffer.LoopBegin = 11025;
    buffer.LoopLength = 11025;
    // The region plays twice more after its first pass. The 11,025 lead-in frames plus three times
    // 11,025 region frames make 44,100 frames, which is 2 s at 22,050 Hz.
    buffer.LoopCount = 2;
    // The flag makes the buffer's end also the stream's end, which produces the closing S.
    buffer.Flags = XAUDIO2_END_OF_STREAM;
    ASSERT_EQ(voice->SubmitSourceBuffer(&buffer, nullptr), S_OK);
    ASSERT_EQ(voice->Start(0, XAUDIO2_COMMIT_NOW), S_OK);

    // A pass of the mixer pulls this many source frames, and one more.
    const double perPass = kPassFrames * 22050.0 / mRate + 1;
    std::size_t passes = 0;
    ULONGLONG played = 0;
    XAUDIO2_VOICE_STATE state{};
    // played keeps the count read before the last pass that still had the buffer queued, so it can
    // trail the final count by up to one pass.
    for (; passes < PassesFor(3.0); ++passes) {
        voice->GetState(&state);
        if (!state.BuffersQueued)
            break;
        played = state.SamplesPlayed;
        Render(1);
    }
    EXPECT_EQ(state.BuffersQueued, 0u);
    // perPass is the tolerance. At 48,000 Hz it is 512 x 22,050 / 48,000 + 1, about 236 source
    // frames.
    EXPECT_NEAR(static_cast<double>(played), 44100.0, perPass);
    // Elapsed output time, passes x 512 / rate, must also be about 2 s, which shows the loops were
    // played at the source rate.
    EXPECT_NEAR(passes * kPassFrames / mRate, 2.0, 0.02);

    // One buffer start, one loop end per LoopCount, then the buffer end and the stream end.
    EXPECT_EQ(recorder.Kinds(), "BLLES");
    std::vector<Recorder::Event> events = recorder.Events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].context, &context);
    EXPECT_EQ(events[1].context, &context);
    // The first loop end comes after the lead-in and one pass of the region: 11,025 + 11,025 =
    // 22,050 frames.
    EXPECT_NEAR(static_cast<double>(events[1].samplesPlayed), 22050.0, perPass);
    EXPECT_TRUE(recorder.emulatedThread.load());
}

TEST_F(XAudio2Render, CallbacksComeInSubmissionOrderOnceEach)
{
    // Each copy is 882 stereo frames, or 0.02 s. Ten copies take 0.2 s, which fits within the 0.3
    // s rendered below.
    std::vector<std::int16_t> tone = ToneSamples(44100, 2, 0.02, 1000);
    Recorder recorder;
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(2, 44100, 16), &recorder);
    ASSERT_NE(voice, nullptr);
    int contexts[10];
    for (int& c : contexts) {
        XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2, &c);
        ASSERT_EQ(voice->SubmitSourceBuffer(&buffer, nullptr), S_OK);
    }
    // Discontinuity marks the last queued buffer as the stream's end, so exactly one S is expected
    // even though no buffer carried XAUDIO2_END_OF_STREAM.
    voice->Discontinuity();
    voice->Start(0, 0);
    Render(PassesFor(0.3));
    std::vector<Recorder::Event> events = recorder.Events();
    std::vector<void*> ends;
    int streamEnds = 0;
    for (const Recorder::Event& e : events) {
        if (e.kind == 'E')
            ends.push_back(e.context);
        streamEnds += e.kind == 'S';
    }
    ASSERT_EQ(ends.size(), 10u);
    // Buffer ends are matched by context address, so this checks submission order; the size check
    // above checks that each buffer ended once.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(ends[i], &contexts[i]) << i;
    EXPECT_EQ(streamEnds, 1);
    EXPECT_GT(recorder.passStarts.load(), 0);
    // Every pass start must be paired with an end, as counted by Recorder's atomics.
    EXPECT_EQ(recorder.passStarts.load(), recorder.passEnds.load());
    EXPECT_TRUE(recorder.emulatedThread.load());
}

TEST_F(XAudio2Render, ShortLoopRegionLosesNoBufferOrStreamEnd)
{
    // A one-frame loop played 254 more times, then a last buffer: all in
    // one pass, and the buffer and stream ends after the loop ends are told.
    const auto rate = static_cast<DWORD>(mRate);
    // Data at the output rate avoids resampling, so the buffers' frames map one to one onto the
    // mixer's 512-frame pass.
    std::vector<std::int16_t> tone = ToneSamples(rate, 1, 0.001, 1000);
    // At least 10 samples must exist for the 20-byte buffers below.
    ASSERT_GE(tone.size(), 10u);
    Recorder recorder;
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, rate, 16), &recorder);
    ASSERT_NE(voice, nullptr);
    int looped = 0, last = 0;
    // 20 bytes are 10 mono 16-bit frames, and both buffers share the same data.
    XAUDIO2_BUFFER loop = Buffer(tone.data(), 20, &looped);
    // LoopBegin stays 0, so the region is frame 0 alone.
    loop.LoopLength = 1;
    loop.LoopCount = XAUDIO2_MAX_LOOP_COUNT;
    XAUDIO2_BUFFER end = Buffer(tone.data(), 20, &last);
    end.Flags = XAUDIO2_END_OF_STREAM;
    ASSERT_EQ(voice->SubmitSourceBuffer(&loop, nullptr), S_OK);
    ASSERT_EQ(voice->SubmitSourceBuffer(&end, nullptr), S_OK);
    voice->Start(0, 0);
    Render(2);
    // The looped buffer's B, one L per loop and its E, then the last buffer's B and E, and finally
    // the stream's S.
    EXPECT_EQ(recorder.Kinds(), "B" + std::string(XAUDIO2_MAX_LOOP_COUNT, 'L') + "EBES");
    std::vector<Recorder::Event> events = recorder.Events();
    ASSERT_GE(events.size(), 3u);
    // Counting back from the closing "EBES", index size - 4 is the looped buffer's E and size - 2
    // is the last buffer's E.
    EXPECT_EQ(events[events.size() - 4].context, &looped);
    EXPECT_EQ(events[events.size() - 2].context, &last);
}

TEST_F(XAudio2Render, PathLevelsThroughSubmixAndMatrices)
{
    // A mono voice with the default matrix plays at its own level on both
    // sides; through a submix at 0.5 it is 6 dB down; [1, 0] silences the right.
    IXAudio2VoiceQIN* effects = nullptr;
    // A stereo submix at 44,100 Hz that feeds the mastering voice; SetVolume with operation set 0
    // applies at once.
    ASSERT_EQ(mEngine->CreateSubmixVoice(&effects, 2, 44100, 0, 0, nullptr, nullptr), S_OK);
    ASSERT_EQ(effects->SetVolume(0.5f, 0), S_OK);
    std::vector<std::int16_t> tone = ToneSamples(44100, 1, 1.0, 1000);
    // The RMS of a sine with a peak of 0.5, which is the float level of the 16-bit tone, used as
    // the 0 dB reference.
    const double level = 0.5 / std::sqrt(2.0);
    XAUDIO2_SEND_DESCRIPTOR toEffects = {0, effects};
    XAUDIO2_VOICE_SENDS viaEffects = {1, &toEffects};
    // Expected levels are in dB: -6.02 is 20 log10 0.5 and -12.04 is 20 log10 0.25, while -200
    // stands for silence.
    const struct {
        const char* name;
        const XAUDIO2_VOICE_SENDS* sends;
        float matrix[2];
        double left, right; // dB against the samples' level
    } cases[] = {
        {"default-matrix", nullptr, {1, 1}, 0, 0},
        {"through-submix-at-half", &viaEffects, {1, 1}, -6.02, -6.02},
        {"matrix-left-only", nullptr, {1, 0}, 0, -200},
        {"matrix-right-quarter", nullptr, {1, 0.25f}, 0, -12.04},
    };
    for (const auto& c : cases) {
        IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, 44100, 16), nullptr, c.sends);
        ASSERT_NE(voice, nullptr) << c.name;
        // Only cases whose matrix differs from the default call SetOutputMatrix. The submix case
        // keeps the default and is lowered by the submix volume alone.
        if (c.matrix[1] != 1) {
            ASSERT_EQ(voice->SetOutputMatrix(nullptr, 1, 2, c.matrix, 0), S_OK) << c.name;
        }
        XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2);
        voice->SubmitSourceBuffer(&buffer, nullptr);
        voice->Start(0, 0);
        std::vector<float> out = Render(PassesFor(0.5));
        // out holds two floats per frame, so these bounds are half of the frame count and all of
        // it, which measures the later half of the render.
        std::size_t from = out.size() / 4, to = out.size() / 2;
        for (int side = 0; side < 2; ++side) {
            // The 1e-12 floor keeps log10 finite for a silent side; silence lands near -231 dB
            // against level, well below the -60 dB check.
            double heard = 20 * std::log10(std::max(Rms(out, side, from, to), 1e-12) / level);
            double expected = side ? c.right : c.left;
            if (expected < -100)
                EXPECT_LT(heard, -60) << c.name << " side " << side;
            else
                EXPECT_NEAR(heard, expected, 0.3) << c.name << " side " << side;
        }
        // Destroyed so that the next case hears only its own voice.
        voice->DestroyVoice();
    }
    // A submix or mastering volume change reaches every path through it.
    IXAudio2SourceVoiceQIN* a = Source(WaveFormat(1, 44100, 16), nullptr, &viaEffects);
    // Both voices send through the same submix and play the same samples from the start, so they
    // stay in phase.
    IXAudio2SourceVoiceQIN* b = Source(WaveFormat(1, 44100, 16), nullptr, &viaEffects);
    XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2);
    a->SubmitSourceBuffer(&buffer, nullptr);
    b->SubmitSourceBuffer(&buffer, nullptr);
    a->Start(0, 0);
    b->Start(0, 0);
    // Two passes run at the old volumes and two more let the new ones take hold before the
    // measured span.
    Render(2);
    effects->SetVolume(0.25f, 0);
    mMaster->SetVolume(0.5f, 0);
    Render(2);
    std::vector<float> out = Render(PassesFor(0.2));
    // Both voices, in phase, each at 0.25 x 0.5.
    double heard = 20 * std::log10(Rms(out, 0, 0, out.size() / 2) / level);
    // In-phase voices add, so the expected amplitude is 2 x 0.25 x 0.5 = 0.25 of level, about
    // -12.04 dB.
    EXPECT_NEAR(heard, 20 * std::log10(2 * 0.25 * 0.5), 0.3);
}

TEST_F(XAudio2Render, FrequencyRatioAndOperationSets)
{
    std::vector<std::int16_t> tone = ToneSamples(44100, 1, 2.0, 1000);
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, 44100, 16));
    XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2);
    voice->SubmitSourceBuffer(&buffer, nullptr);
    voice->Start(0, 0);
    // Operation set 9 holds the change until CommitChanges(9), yet GetFrequencyRatio is expected
    // to report 2.0 at once.
    ASSERT_EQ(voice->SetFrequencyRatio(2.0f, 9), S_OK);
    float ratio = 0;
    voice->GetFrequencyRatio(&ratio);
    EXPECT_EQ(ratio, 2.0f);
    std::vector<float> out = Render(PassesFor(0.2));
    EXPECT_NEAR(Frequency(out, mRate, out.size() / 4, out.size() / 2), 1000, 10) << "set 9 is not committed";
    mEngine->CommitChanges(9);
    // One pass lets the committed ratio take hold before the measurement.
    Render(1);
    out = Render(PassesFor(0.2));
    // At ratio 2 the 1,000 Hz tone is heard at 2,000 Hz, within a 1% tolerance.
    EXPECT_NEAR(Frequency(out, mRate, 0, out.size() / 2), 2000, 20);
    // Above the voice's largest ratio it is clamped there.
    voice->SetFrequencyRatio(50.0f, 0);
    // 50 exceeds the maxRatio of 2.0 the voice was created with, so the stored ratio stays at 2.0.
    voice->GetFrequencyRatio(&ratio);
    EXPECT_EQ(ratio, 2.0f);
}

// Counts the engine's passes as the game hears of them.
class EngineRecorder final : public IXAudio2EngineCallbackQIN {
public:
    void WINAPI OnProcessingPassStart() override { ++starts; }
    void WINAPI OnProcessingPassEnd() override { ++ends; }
    void WINAPI OnCriticalError(HRESULT) override {}
    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
};

TEST_F(XAudio2Render, SourceRateChangesWithNothingQueuedAndEnginePassesAreTold)
{
    EngineRecorder engineCalls;
    // The recorder lives on this test's stack and is unregistered before the test ends.
    ASSERT_EQ(mEngine->RegisterForCallbacks(&engineCalls), S_OK);
    std::vector<std::int16_t> tone = ToneSamples(22050, 1, 1.0, 1000);
    // Created for 44,100 Hz while the tone is at 22,050 Hz; played at the declared rate, it would
    // sound an octave high.
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, 44100, 16));
    // The data is 22,050 Hz: told so, the voice plays it at pitch.
    EXPECT_EQ(voice->SetSourceSampleRate(22050), S_OK);
    XAUDIO2_VOICE_DETAILS details{};
    voice->GetVoiceDetails(&details);
    EXPECT_EQ(details.InputSampleRate, 22050u);
    XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2);
    voice->SubmitSourceBuffer(&buffer, nullptr);
    // The buffer above is still queued, so the change back to 44,100 is refused.
    EXPECT_EQ(voice->SetSourceSampleRate(44100), XAUDIO2_E_INVALID_CALL) << "buffers are queued";
    // 999 Hz is also refused as a voice format rate in BadInputIsRefusedWithNothingChanged.
    EXPECT_EQ(voice->SetSourceSampleRate(999), XAUDIO2_INVALID_ARGUMENT);
    voice->Start(0, 0);
    Render(1);
    std::vector<float> out = Render(PassesFor(0.3));
    // The 1,000 Hz tone is heard at 1,000 Hz, within 10 Hz.
    EXPECT_NEAR(Frequency(out, mRate, 0, out.size() / 2), 1000, 10);
    EXPECT_GT(engineCalls.starts.load(), 0);
    EXPECT_EQ(engineCalls.starts.load(), engineCalls.ends.load());
    mEngine->UnregisterForCallbacks(&engineCalls);
    // A pass that began before is over once one that began after has run.
    mEngine->GetImplementation().WaitForUpdatePass();
    // After that wait no engine callback is in flight, so three more passes must leave the count
    // unchanged.
    int before = engineCalls.starts.load();
    Render(3);
    EXPECT_EQ(engineCalls.starts.load(), before);
}

TEST_F(XAudio2Render, ExitLoopWaitsForItsOperationSet)
{
    std::vector<std::int16_t> tone = ToneSamples(44100, 1, 0.1, 1000);
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, 44100, 16));
    XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2);
    // LOOP_INFINITE keeps the 0.1 s buffer queued until the loop is exited.
    buffer.LoopCount = XAUDIO2_LOOP_INFINITE;
    voice->SubmitSourceBuffer(&buffer, nullptr);
    voice->Start(0, 0);
    Render(2);
    // ExitLoop in set 5 is held rather than applied until that set is committed.
    ASSERT_EQ(voice->ExitLoop(5), S_OK);
    Render(PassesFor(0.5));
    XAUDIO2_VOICE_STATE state{};
    voice->GetState(&state);
    EXPECT_EQ(state.BuffersQueued, 1u) << "still looping before CommitChanges(5)";
    // Committing a different set must leave the pending exit alone.
    mEngine->CommitChanges(3);
    Render(PassesFor(0.3));
    voice->GetState(&state);
    EXPECT_EQ(state.BuffersQueued, 1u) << "another set leaves it";
    mEngine->CommitChanges(5);
    // Once set 5 is committed, the loop ends and the 0.1 s buffer finishes within 0.3 s.
    Render(PassesFor(0.3));
    voice->GetState(&state);
    EXPECT_EQ(state.BuffersQueued, 0u);
}

TEST_F(XAudio2Render, StopWithTailsThenStartResumes)
{
    std::vector<std::int16_t> tone = ToneSamples(44100, 1, 1.0, 1000);
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, 44100, 16));
    XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2);
    voice->SubmitSourceBuffer(&buffer, nullptr);
    voice->Start(0, 0);
    Render(4);
    // The voice has no effect chain, so stopping with tails still silences its output.
    voice->Stop(XAUDIO2_PLAY_TAILS, 0);
    // One pass lets the stop take hold before the count is read.
    Render(1);
    XAUDIO2_VOICE_STATE before{}, after{};
    voice->GetState(&before);
    std::vector<float> silent = Render(4);
    voice->GetState(&after);
    // A stopped voice consumes no frames, so SamplesPlayed stays the same over four passes.
    EXPECT_EQ(after.SamplesPlayed, before.SamplesPlayed);
    // Past the frame or two the mixer had already pulled.
    EXPECT_LT(Rms(silent, 0, 8, silent.size() / 2), 1e-6);
    voice->Start(0, 0);
    Render(1);
    std::vector<float> heard = Render(4);
    // The resumed tone, with a peak of 0.5, has an RMS near 0.35, well above 0.1.
    EXPECT_GT(Rms(heard, 0, 0, heard.size() / 2), 0.1);
}

TEST_F(XAudio2Render, SixtyVoicesGetBusesPastTheFirstFifty)
{
    // A level of 0.01 holds the sum of 60 in-phase tones to a peak of 0.6, so the mix does not
    // clip.
    std::vector<std::int16_t> tone = ToneSamples(44100, 1, 1.0, 1000, 0.01);
    std::vector<IXAudio2SourceVoiceQIN*> voices;
    for (int i = 0; i < 60; ++i) {
        IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(1, 44100, 16));
        XAUDIO2_BUFFER buffer = Buffer(tone.data(), tone.size() * 2);
        voice->SubmitSourceBuffer(&buffer, nullptr);
        // Every Start goes into operation set 1, so all 60 voices begin together at
        // CommitChanges(1).
        voice->Start(0, 1);
        voices.push_back(voice);
    }
    mEngine->CommitChanges(1);
    Render(2);
    for (IXAudio2SourceVoiceQIN* voice : voices) {
        XAUDIO2_VOICE_STATE state{};
        voice->GetState(&state);
        // Every voice must have played, not only the first fifty.
        EXPECT_GT(state.SamplesPlayed, 0u);
    }
    // The graph must have at least as many buses as there are voices.
    EXPECT_GE(mGraph->BusCount(), 60u);
}

TEST_F(XAudio2Render, BadInputIsRefusedWithNothingChanged)
{
    std::vector<std::int16_t> tone = ToneSamples(44100, 2, 0.1, 1000);
    IXAudio2SourceVoiceQIN* voice = Source(WaveFormat(2, 44100, 16));
    ASSERT_NE(voice, nullptr);
    XAUDIO2_BUFFER good = Buffer(tone.data(), tone.size() * 2);
    // The data is stereo, so frames are half the sample count: 0.1 s at 44,100 Hz gives 4,410.
    const UINT frames = static_cast<UINT>(tone.size() / 2);
    // Each case copies the good buffer and changes one thing, so only that change can cause the
    // refusal.
    auto with = [&](auto change) {
        XAUDIO2_BUFFER b = good;
        change(b);
        return b;
    };
    // part-frame leaves a 2-byte remainder of a 4-byte frame, play-length-past asks for 10 + 4,410
    // of 4,410 frames, loop-past-play ends its loop at frame 110 beyond a play length of 100, and
    // loop-without-count sets a region with a LoopCount of 0.
    const struct {
        const char* name;
        XAUDIO2_BUFFER buffer;
    } buffers[] = {
        {"no-bytes", with([](XAUDIO2_BUFFER& b) { b.AudioBytes = 0; })},
        {"no-data", with([](XAUDIO2_BUFFER& b) { b.pAudioData = nullptr; })},
        {"part-frame", with([](XAUDIO2_BUFFER& b) { b.AudioBytes -= 2; })},
        {"play-past-data", with([&](XAUDIO2_BUFFER& b) { b.PlayBegin = frames; })},
        {"play-length-past", with([&](XAUDIO2_BUFFER& b) { b.PlayBegin = 10, b.PlayLength = frames; })},
        {"loop-past-play", with([&](XAUDIO2_BUFFER& b) { b.PlayLength = 100, b.LoopBegin = 50, b.LoopLength = 60, b.LoopCount = 1; })},
        {"loop-count-300", with([](XAUDIO2_BUFFER& b) { b.LoopCount = 300; })},
        {"loop-without-count", with([](XAUDIO2_BUFFER& b) { b.LoopBegin = 10; })},
    };
    for (const auto& c : buffers)
        EXPECT_EQ(voice->SubmitSourceBuffer(&c.buffer, nullptr), XAUDIO2_E_INVALID_CALL) << c.name;
    EXPECT_EQ(voice->SubmitSourceBuffer(nullptr, nullptr), XAUDIO2_E_INVALID_CALL);
    XAUDIO2_VOICE_STATE state{};
    voice->GetState(&state);
    // None of the refused submissions queued anything.
    EXPECT_EQ(state.BuffersQueued, 0u);
    // 64 buffers fill the queue, and the 65th is refused.
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(voice->SubmitSourceBuffer(&good, nullptr), S_OK) << i;
    EXPECT_EQ(voice->SubmitSourceBuffer(&good, nullptr), XAUDIO2_E_INVALID_CALL) << "65th";

    // Three zeroed WAVEFORMATEX give storage for the extensible format, whose fields are written
    // through ext.
    WAVEFORMATEX extensibleFloat[3]{};
    auto* ext = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(extensibleFloat);
    ext->Format = WaveFormat(2, 44100, 32, WAVE_FORMAT_EXTENSIBLE);
    // cbSize counts the extension bytes that follow the base fields.
    ext->Format.cbSize = 22;
    ext->SubFormat = {WAVE_FORMAT_IEEE_FLOAT, 0, 0x10, {0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}};
    WAVEFORMATEX skewed = WaveFormat(2, 44100, 16);
    // Two 16-bit channels need a 4-byte block, so a block of 2 is refused.
    skewed.nBlockAlign = 2;
    const struct {
        const char* name;
        WAVEFORMATEX format;
        HRESULT expected;
    } formats[] = {
        {"no-channels", WaveFormat(0, 44100, 16), XAUDIO2_INVALID_ARGUMENT},
        {"three-channels", WaveFormat(3, 44100, 16), XAUDIO2_INVALID_ARGUMENT},
        {"twelve-bits", WaveFormat(1, 44100, 12), XAUDIO2_INVALID_ARGUMENT},
        {"rate-999", WaveFormat(1, 999, 16), XAUDIO2_INVALID_ARGUMENT},
        {"rate-200001", WaveFormat(1, 200001, 16), XAUDIO2_INVALID_ARGUMENT},
        {"block-align", skewed, XAUDIO2_INVALID_ARGUMENT},
        {"xwma", WaveFormat(2, 44100, 16, WAVE_FORMAT_WMAUDIO2), XAUDIO2_INVALID_ARGUMENT},
        {"xma", WaveFormat(2, 44100, 16, WAVE_FORMAT_XMA2), XAUDIO2_INVALID_ARGUMENT},
        {"pcm-8", WaveFormat(1, 8000, 8), S_OK},
        {"pcm-24", WaveFormat(2, 48000, 24), S_OK},
        {"pcm-32", WaveFormat(2, 48000, 32), S_OK},
        {"float", WaveFormat(2, 44100, 32, WAVE_FORMAT_IEEE_FLOAT), S_OK},
    };
    for (const auto& c : formats) {
        // A non-null sentinel, so the check below sees a refused call write null.
        IXAudio2SourceVoiceQIN* made = reinterpret_cast<IXAudio2SourceVoiceQIN*>(0x1234);
        EXPECT_EQ(mEngine->CreateSourceVoice(&made, &c.format, 0, 2, nullptr, nullptr, nullptr), c.expected)
            << c.name;
        EXPECT_EQ(made == nullptr, c.expected != S_OK) << c.name;
    }
    IXAudio2SourceVoiceQIN* made = nullptr;
    // The extensible format, whose SubFormat starts with WAVE_FORMAT_IEEE_FLOAT, is accepted.
    EXPECT_EQ(mEngine->CreateSourceVoice(&made, &ext->Format, 0, 2, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(mEngine->CreateSourceVoice(&made, nullptr, 0, 2, nullptr, nullptr, nullptr), XAUDIO2_INVALID_ARGUMENT);
    EXPECT_EQ(mEngine->CreateSourceVoice(nullptr, &ext->Format, 0, 2, nullptr, nullptr, nullptr),
              XAUDIO2_INVALID_ARGUMENT);

    IXAudio2VoiceQIN* submix = nullptr;
    // Zero channels, 65 channels and a rate of 500 Hz are each refused for a submix.
    EXPECT_EQ(mEngine->CreateSubmixVoice(&submix, 0, 44100, 0, 0, nullptr, nullptr), XAUDIO2_INVALID_ARGUMENT);
    EXPECT_EQ(mEngine->CreateSubmixVoice(&submix, 65, 44100, 0, 0, nullptr, nullptr), XAUDIO2_INVALID_ARGUMENT);
    EXPECT_EQ(mEngine->CreateSubmixVoice(&submix, 2, 500, 0, 0, nullptr, nullptr), XAUDIO2_INVALID_ARGUMENT);
    // The fixture already made a mastering voice, so a second one is refused.
    EXPECT_EQ(mEngine->CreateMasteringVoice(&submix, 0, 0, 0, 0, nullptr), XAUDIO2_INVALID_ARGUMENT) << "a second";

    float matrix[4] = {9, 9, 9, 9};
    // Pre-filled with 7, so the checks below see GetOutputMatrix overwrite it.
    float guard[4] = {7, 7, 7, 7};
    EXPECT_EQ(voice->SetOutputMatrix(nullptr, 2, 2, nullptr, 0), XAUDIO2_INVALID_ARGUMENT);
    // The voice is stereo and the master has two channels, so 1 x 2 and 2 x 1 shapes are refused.
    EXPECT_EQ(voice->SetOutputMatrix(nullptr, 1, 2, matrix, 0), XAUDIO2_INVALID_ARGUMENT);
    EXPECT_EQ(voice->SetOutputMatrix(nullptr, 2, 1, matrix, 0), XAUDIO2_INVALID_ARGUMENT);
    voice->GetOutputMatrix(nullptr, 2, 2, guard);
    EXPECT_EQ(guard[0], 1.0f);
    EXPECT_EQ(guard[1], 0.0f) << "the default stereo matrix is the identity";
    EXPECT_EQ(guard[3], 1.0f);

    XAUDIO2_DEVICE_DETAILS details;
    // The 0x5A fill lets the check below see that a refused call wrote nothing.
    std::memset(&details, 0x5A, sizeof details);
    // Index 1 is past the single device the engine reports below.
    EXPECT_EQ(mEngine->GetDeviceDetails(1, &details), XAUDIO2_INVALID_ARGUMENT);
    EXPECT_EQ(reinterpret_cast<BYTE*>(&details)[0], 0x5A);
    UINT count = 0;
    EXPECT_EQ(mEngine->GetDeviceCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    float volumes[2] = {0, 0};
    voice->GetChannelVolumes(2, volumes);
    EXPECT_EQ(volumes[1], 1.0f);
    XAUDIO2_PERFORMANCE_DATA performance;
    // Filled the same way, so a 0 shows the field was written.
    std::memset(&performance, 0x5A, sizeof performance);
    mEngine->GetPerformanceData(&performance);
    EXPECT_EQ(performance.ActiveXmaStreams, 0u);
}

TEST(XAudio2Engine, SourceBeforeMasteringAndReleaseWithoutStart)
{
    PrepareMemoryManagers();
    EnsureThreadRuntime();
    auto* engine = static_cast<XAudio2*>(XAudio2_NewEngine());
    WAVEFORMATEX format = WaveFormat(1, 44100, 16);
    // A sentinel, so the check below sees the refused call write null.
    IXAudio2SourceVoiceQIN* voice = reinterpret_cast<IXAudio2SourceVoiceQIN*>(0x1234);
    // Refused because no mastering voice exists yet.
    EXPECT_EQ(engine->CreateSourceVoice(&voice, &format, 0, 2, nullptr, nullptr, nullptr), XAUDIO2_INVALID_ARGUMENT);
    EXPECT_EQ(voice, nullptr);
    IXAudio2VoiceQIN* master = nullptr;
    EXPECT_EQ(engine->CreateMasteringVoice(&master, 0, 0, 0, 0, nullptr), XAUDIO2_E_DEVICE_INVALIDATED)
        << "no graph before Initialize";
    EXPECT_EQ(master, nullptr);
    ASSERT_EQ(engine->Initialize(0, 0), S_OK);
    // A second Initialize is refused.
    EXPECT_EQ(engine->Initialize(0, 0), XAUDIO2_ALREADY_INITIALIZED);
    // The engine is stopped before any voice exists, so the Start below runs on a stopped engine.
    engine->StopEngine();
    ASSERT_EQ(engine->CreateMasteringVoice(&master, 6, 48000, 0, 0, nullptr), S_OK);
    XAUDIO2_VOICE_DETAILS details{};
    master->GetVoiceDetails(&details);
    // The request was for 6 channels at 48,000 Hz, yet the master reports 2 channels at 44,100 Hz.
    EXPECT_EQ(details.InputChannels, 2u);
    EXPECT_EQ(details.InputSampleRate, 44100u);
    ASSERT_EQ(engine->CreateSourceVoice(&voice, &format, 0, 2, nullptr, nullptr, nullptr), S_OK);
    // A stopped engine carries out requests at once, and its release waits
    // for no render pass.
    voice->Start(0, 4);
    engine->Release();
}

// --- The decoder against ffmpeg -----------------------------------------------------------------------------

std::vector<BYTE> ReadFile(const std::string& path)
{
    // A missing file reads as empty, which the size check below catches.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(XAudio2Decoder, MsAdpcmMatchesFfmpegFromAnyFrame)
{
    PrepareMemoryManagers();
    // Each fixture is decoded both by ffmpeg and by VoiceDecoder.
    for (const char* name : {"mono256", "stereo256", "mono1024", "stereo1024"}) {
        std::string path = std::string(QIN_WIN32_FIXTURES) + "/dsound/adpcm/" + name + ".wav";
        std::vector<BYTE> file = ReadFile(path);
        ASSERT_GT(file.size(), 100u) << path;
        // Named for this process: another run of the suite may decode beside it.
        std::string raw =
            std::string(::testing::TempDir()) + "xaudio2-" + std::to_string(getpid()) + "-" + name + ".s16";
        // ffmpeg writes raw interleaved signed 16-bit little-endian samples, the reference for the
        // comparison below; the paths are single-quoted for the shell.
        std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + path + "' -f s16le '" + raw + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<BYTE> expectedBytes = ReadFile(raw);
        // The temporary file is removed as soon as it has been read.
        std::remove(raw.c_str());
        std::vector<std::int16_t> expected(expectedBytes.size() / 2);
        std::memcpy(expected.data(), expectedBytes.data(), expected.size() * 2);

        const WAVEFORMATEX* format = nullptr;
        const BYTE* data = nullptr;
        UINT bytes = 0;
        // Walks the RIFF chunks after the 12-byte header. Each chunk is a 4-byte id, a 4-byte
        // little-endian size and a payload padded to even length, so a 51-byte chunk advances 8 +
        // 51 + 1 = 60.
        for (std::size_t at = 12; at + 8 <= file.size();) {
            UINT size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | file[at + 7] << 24;
            if (!std::memcmp(&file[at], "fmt ", 4))
                format = reinterpret_cast<const WAVEFORMATEX*>(&file[at + 8]);
            if (!std::memcmp(&file[at], "data", 4))
                data = &file[at + 8], bytes = size;
            at += 8 + size + (size & 1);
        }
        ASSERT_TRUE(format && data);
        const char* why = nullptr;
        ASSERT_TRUE(VoiceDecoder::CheckFormat(format, &why)) << name << ": " << why;
        VoiceDecoder decoder;
        // The output rate is the file's own rate.
        ASSERT_TRUE(decoder.Configure(format, format->nSamplesPerSec)) << name;
        UINT frames = 0;
        // FramesIn turns the data chunk's byte count into frames.
        ASSERT_TRUE(decoder.FramesIn(bytes, &frames));
        const UINT channels = format->nChannels;
        // Frames times channels must equal ffmpeg's sample count before any sample is compared.
        ASSERT_EQ(std::size_t{frames} * channels, expected.size()) << name;
        decoder.SetData(data, frames);
        // From the start, and from the middle of a block (a seek into it).
        for (UINT start : {0u, decoder.FramesPerUnit() * 3 + decoder.FramesPerUnit() / 2 + 1}) {
            // For the second start with 500 frames per unit, the seek lands at 3 x 500 + 250 + 1 =
            // 1,751, inside the fourth block.
            decoder.SeekTo(start, frames);
            std::vector<float> left(frames), right(frames);
            float* out[2] = {left.data(), right.data()};
            UINT got = 0;
            // Decode is asked for at most 4,096 frames at a time. A return of 0 ends the loop, and
            // the count check below catches a short result.
            while (got < frames - start) {
                float* at[2] = {out[0] + got, out[1] + got};
                UINT n = decoder.Decode(at, 4096);
                if (!n)
                    break;
                got += n;
            }
            ASSERT_EQ(got, frames - start) << name << " from " << start;
            std::size_t differ = 0;
            for (UINT i = 0; i < got; ++i)
                for (UINT c = 0; c < channels; ++c) {
                    // Each float is scaled by 32,768 and rounded, and only an exact match with
                    // ffmpeg's sample counts as equal. Mono fixtures compare only the left array.
                    auto sample = static_cast<std::int16_t>(std::lround((c ? right : left)[i] * 32768.0f));
                    differ += sample != expected[std::size_t{start + i} * channels + c];
                }
            EXPECT_EQ(differ, 0u) << name << " from frame " << start;
        }
    }
    // Their converters went back to the shared cache.
    EXPECT_GT(ConverterCache_Size(), 0u);
}

} // namespace
