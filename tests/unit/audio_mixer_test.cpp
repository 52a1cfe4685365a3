// The 3D mixer's law, pass by pass, through the render function the output's
// render thread calls; and graphs end to end through SDL's dummy driver.
#include "audio_test_support.h"
#include "host/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

using host::AudioError;
using host::AudioGraph;
using host::MixerParameter;

constexpr std::uint32_t kPass = 512;

// Each test gets a new 4-bus graph. Render calls the graph's render function on the test thread,
// so passes are exactly as long as asked.
class Mixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        graph = AudioGraph::Create(4);
        ASSERT_TRUE(graph) << "the dummy driver gives an output";
        // Tones run at the graph's output rate, so a bus needs no rate conversion.
        rate = graph->OutputFormat().sampleRate;
        // Four whole periods in a pass at 48 kHz: levels measure exactly.
        for (Tone& tone : tones) {
            tone.rate = rate;
            tone.frequency = 375;
        }
    }

    // Sets the bus to float mixer input with the given channel count, then makes PlayTone its
    // source.
    void Play(std::uint32_t bus, std::uint32_t channels, Tone& tone)
    {
        ASSERT_EQ(graph->SetMixerInputFormat(bus, host::AudioFormat::MixerInput(rate, channels)), AudioError::None);
        ASSERT_EQ(graph->SetBusCallback(bus, PlayTone, &tone), AudioError::None);
    }

    // Each pass yields 2 * frames floats, interleaved left and right. Passes are joined in order.
    std::vector<float> Render(int passes, std::uint32_t frames = kPass)
    {
        std::vector<float> out;
        std::vector<float> pass(2 * frames);
        for (int p = 0; p < passes; ++p) {
            graph->Render(pass.data(), frames);
            out.insert(out.end(), pass.begin(), pass.end());
        }
        return out;
    }

    std::unique_ptr<AudioGraph> graph;
    double rate = 0;
    // One tone per bus. Each keeps its own frame position across passes.
    Tone tones[4];
};

TEST_F(Mixer, GainOfMinusSixDecibelsHalvesTheAmplitude)
{
    Play(0, 1, tones[0]);
    // 8 passes of 512 frames, 4096 frames in all.
    double full = Rms(Channel(Render(8), 0));
    ASSERT_EQ(graph->SetParameter(0, MixerParameter::Gain, -6.0f), AudioError::None);
    double reduced = Rms(Channel(Render(8), 0));
    // −6 dB is a factor of 10^(−6/20) ≈ 0.501. The tolerance is 0.5% of it.
    EXPECT_NEAR(reduced / full, 0.501, 0.501 * 0.005);
}

TEST_F(Mixer, AzimuthPansAMonoBusWithEqualPower)
{
    struct Row {
        float azimuth;
        double leftShare; // of the energy
    };
    // Behind the listener mirrors to the front.
    const Row rows[] = {{-90, 1.0}, {0, 0.5}, {90, 0.0}, {-45, 0.8536}, {180, 0.5}, {-135, 0.8536}};
    Play(0, 1, tones[0]);
    for (const Row& row : rows) {
        ASSERT_EQ(graph->SetParameter(0, MixerParameter::Azimuth, row.azimuth), AudioError::None);
        std::vector<float> out = Render(6);
        double left = Energy(Channel(out, 0)), right = Energy(Channel(out, 1));
        EXPECT_NEAR(left / (left + right), row.leftShare, 1e-3) << "azimuth " << row.azimuth;
        // The energy of the mono tone, frames × A²/2. Equal power means both channels together
        // carry it.
        double source = static_cast<double>(out.size() / 2) * tones[0].amplitude * tones[0].amplitude / 2;
        EXPECT_NEAR((left + right) / source, 1.0, 0.005) << "equal power at azimuth " << row.azimuth;
    }
}

TEST_F(Mixer, BalanceKeepsTheNearChannelAndAttenuatesTheFarOne)
{
    Play(0, 1, tones[0]);
    // A negative balance puts the near side on the left, so the right is attenuated.
    ASSERT_EQ(graph->SetParameter(0, MixerParameter::Balance, -6.0f), AudioError::None);
    std::vector<float> out = Render(8);
    // A sine of amplitude A has RMS A/√2.
    double source = tones[0].amplitude / std::sqrt(2.0);
    EXPECT_NEAR(Rms(Channel(out, 0)) / source, 1.0, 0.005);
    EXPECT_NEAR(Rms(Channel(out, 1)) / source, 0.501, 0.501 * 0.005);

    // A stereo bus keeps its channels; 6 dB to the right now.
    Play(1, 2, tones[1]);
    // Bus 0 is silenced so only the stereo bus is measured.
    ASSERT_EQ(graph->SetBusCallback(0, nullptr, nullptr), AudioError::None);
    ASSERT_EQ(graph->SetParameter(1, MixerParameter::Balance, 6.0f), AudioError::None);
    out = Render(8);
    EXPECT_NEAR(Rms(Channel(out, 0)) / source, 0.501, 0.501 * 0.005);
    EXPECT_NEAR(Rms(Channel(out, 1)) / source, 1.0, 0.005);
}

TEST_F(Mixer, RateTwoDoublesTheToneWithoutSeamsBetweenPasses)
{
    // 440 Hz is not a whole number of periods per pass, so pass edges fall at changing phases.
    tones[0].frequency = tones[1].frequency = 440;
    Play(0, 1, tones[0]);
    ASSERT_EQ(graph->SetParameter(0, MixerParameter::Balance, 0.0f), AudioError::None);
    // Twenty passes of 512 frames, long enough for a frequency estimate within 0.5 Hz.
    std::vector<float> normal = Channel(Render(20), 0);
    Play(1, 1, tones[1]);
    ASSERT_EQ(graph->SetBusCallback(0, nullptr, nullptr), AudioError::None);
    ASSERT_EQ(graph->SetParameter(1, MixerParameter::Balance, 0.0f), AudioError::None);
    ASSERT_EQ(graph->SetParameter(1, MixerParameter::PlaybackRate, 2.0f), AudioError::None);
    // Odd pass sizes, so passes end between source frames.
    std::vector<float> fast = Channel(Render(40, 257), 0);

    EXPECT_NEAR(CrossingFrequency(normal, rate), 440, 0.5);
    EXPECT_NEAR(CrossingFrequency(fast, rate), 880, 1.0);
    // A skipped or repeated frame at a pass boundary shows as a step larger
    // than the tone ever takes.
    double largestStep = 2 * tones[1].amplitude * std::sin(std::numbers::pi * 880 / rate);
    for (std::size_t i = 1; i < fast.size(); ++i)
        ASSERT_LE(std::fabs(fast[i] - fast[i - 1]), largestStep * 1.01) << "at frame " << i;
}

TEST_F(Mixer, DistanceAttenuatesMonotonicallyDownToTheFloor)
{
    Play(0, 1, tones[0]);
    // The rows expect a gain of 1 up to distance 1, then 1/distance, held at 0.01 (40 dB down)
    // from 100 on.
    ASSERT_EQ(graph->SetDistanceParameters(0, {1.0f, 100000.0f, 40.0f}), AudioError::None);
    struct Row {
        float distance;
        double gain;
    };
    const Row rows[] = {{0, 1},      {0.5f, 1},   {1, 1},       {2, 0.5},     {10, 0.1},
                        {50, 0.02},  {100, 0.01}, {5000, 0.01}, {1e9f, 0.01}};
    double reference = 0;
    for (const Row& row : rows) {
        ASSERT_EQ(graph->SetParameter(0, MixerParameter::Distance, row.distance), AudioError::None);
        double rms = Rms(Channel(Render(4), 0));
        // The first row, at distance 0, sets the reference level.
        if (reference == 0)
            reference = rms;
        EXPECT_NEAR(rms / reference, row.gain, row.gain * 0.005) << "distance " << row.distance;
    }
}

TEST_F(Mixer, ARemovedBusIsExactSilenceFromTheNextPass)
{
    Play(0, 2, tones[0]);
    // Three passes with the bus heard, so removal happens on a running mix.
    Render(3);
    ASSERT_EQ(graph->SetBusCallback(0, nullptr, nullptr), AudioError::None);
    // Calls so far. Any further call would mean the removed bus was still pulled.
    int calls = tones[0].calls;
    std::vector<float> after = Render(1);
    EXPECT_EQ(tones[0].calls, calls);
    // The output must be exactly zero.
    EXPECT_EQ(after, std::vector<float>(after.size(), 0.0f));
}

// A stereo bus frame for frame and a mono bus read between frames, each
// with its own gains, mixed in passes of every size: a pass that ends
// inside a block of the mixer's loops, or is shorter than one, gives every
// sample exactly as long passes do.
TEST_F(Mixer, PassSizesChangeNoSampleOfTheMix)
{
    constexpr std::uint32_t kFrames = 3000;
    // Rebuilds the graph and rewinds every tone, so each run starts from the same state with the
    // same parameters. Pass sizes cycle through `sizes`, and the last pass is cut to reach exactly
    // kFrames.
    auto mix = [this](const std::vector<std::uint32_t>& sizes) {
        graph = AudioGraph::Create(4);
        for (Tone& tone : tones)
            tone.frame = 0;
        tones[0].frequency = 440;
        tones[1].frequency = 1234;
        Play(0, 2, tones[0]);
        Play(1, 1, tones[1]);
        EXPECT_EQ(graph->SetParameter(0, MixerParameter::Balance, -4.5f), AudioError::None);
        EXPECT_EQ(graph->SetParameter(0, MixerParameter::Gain, -2.0f), AudioError::None);
        EXPECT_EQ(graph->SetParameter(1, MixerParameter::Azimuth, 30.0f), AudioError::None);
        EXPECT_EQ(graph->SetParameter(1, MixerParameter::PlaybackRate, 1.5f), AudioError::None);
        std::vector<float> out;
        for (std::size_t i = 0; out.size() < 2 * kFrames; ++i) {
            std::uint32_t frames = std::min<std::uint32_t>(sizes[i % sizes.size()],
                                                           kFrames - static_cast<std::uint32_t>(out.size() / 2));
            std::vector<float> pass = Render(1, frames);
            out.insert(out.end(), pass.begin(), pass.end());
        }
        return out;
    };
    // Passes of 512 frames give the reference.
    std::vector<float> reference = mix({kPass});
    // Both channels must carry sound, or the exact comparisons below would pass on silence.
    ASSERT_GT(Rms(Channel(reference, 0)), 0.05);
    ASSERT_GT(Rms(Channel(reference, 1)), 0.05);
    const std::vector<std::vector<std::uint32_t>> patterns = {{1}, {3}, {2, 5, 7}, {13, 1, 31}, {255, 256, 257}};
    for (const auto& sizes : patterns) {
        std::vector<float> pieces = mix(sizes);
        ASSERT_EQ(pieces.size(), reference.size());
        // Every sample must match bit for bit, not just within a tolerance.
        for (std::size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(pieces[i], reference[i]) << "sample " << i << " in passes of " << sizes[0] << "...";
    }
}

struct PassLog {
    std::mutex lock;
    std::vector<std::string> entries;
    AudioGraph* graph = nullptr;
    // Bus 0's callback sets this to null after use, so the tone is installed only once.
    Tone* late = nullptr;       // installed on bus 1 by bus 0's callback
    bool detachBus2 = false;    // by the next pre-render notification
    void Add(const std::string& entry)
    {
        // Entries come from notification and bus callbacks. The lock guards the vector against
        // concurrent additions.
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back(entry);
    }
};

std::int32_t LogNotification(void* context, std::uint32_t* flags, const host::AudioTimeStamp*, std::uint32_t,
                             std::uint32_t, host::AudioBufferList* data)
{
    auto* log = static_cast<PassLog*>(context);
    // One callback serves both sides, told apart by flags. The strings record whether a buffer
    // list came along. The expected log ("pre", "post") requires none before the pass and one
    // after it.
    if (*flags & host::kRenderPreRender) {
        log->Add(data ? "pre with data" : "pre");
        if (log->detachBus2) {
            // Detaches bus 2 from inside the pre-render notification, then clears the request so
            // it happens once.
            log->graph->SetBusCallback(2, nullptr, nullptr);
            log->detachBus2 = false;
        }
    }
    if (*flags & host::kRenderPostRender)
        log->Add(data ? "post" : "post without data");
    return 0;
}

// Logs which bus was pulled and writes silence into every one of its buffers, so the graph's
// output stays zero.
std::int32_t LogBus(void* context, std::uint32_t*, const host::AudioTimeStamp*, std::uint32_t bus,
                    std::uint32_t frames, host::AudioBufferList* data)
{
    auto* log = static_cast<PassLog*>(context);
    log->Add("bus " + std::to_string(bus));
    for (std::uint32_t b = 0; b < data->count; ++b)
        std::memset(data->buffers[b].data, 0, frames * sizeof(float));
    // Installed during a pass: heard from the next one on.
    if (bus == 0 && log->late) {
        log->graph->SetBusCallback(1, PlayTone, log->late);
        log->late = nullptr;
    }
    return 0;
}

TEST_F(Mixer, NotificationsBracketEveryPassAndChangesInAPassApplyFromTheNext)
{
    PassLog log;
    log.graph = graph.get();
    log.late = &tones[1];
    ASSERT_EQ(graph->AddRenderNotify(LogNotification, &log), AudioError::None);
    ASSERT_EQ(graph->SetBusCallback(0, LogBus, &log), AudioError::None);

    std::vector<float> first = Render(1);
    // Installed during the first pass, the tone on bus 1 is not pulled in that pass.
    EXPECT_EQ(tones[1].calls, 0);
    EXPECT_EQ(first, std::vector<float>(first.size(), 0.0f));
    Render(2);
    // It is pulled once in each of the two passes that follow.
    EXPECT_EQ(tones[1].calls, 2);
    // Bus 1 plays PlayTone, which adds nothing to the log, so only bus 0 shows between pre and
    // post.
    const std::vector<std::string> expected = {"pre", "bus 0", "post", "pre", "bus 0", "post", "pre", "bus 0", "post"};
    EXPECT_EQ(log.entries, expected);

    // A bus the pre-render notification detaches is not pulled in that pass,
    // so its owner may free it at once.
    ASSERT_EQ(graph->SetBusCallback(2, LogBus, &log), AudioError::None);
    log.detachBus2 = true;
    log.entries.clear();
    Render(1);
    // Bus 2 never shows up, although it was attached when the pass began.
    EXPECT_EQ(log.entries, (std::vector<std::string>{"pre", "bus 0", "post"}));

    ASSERT_EQ(graph->RemoveRenderNotify(LogNotification, &log), AudioError::None);
    log.entries.clear();
    Render(1);
    // With the notification removed, only the bus callback still logs.
    EXPECT_EQ(log.entries, std::vector<std::string>{"bus 0"});
}

TEST_F(Mixer, UnusableParametersAreRefusedAndTheMixPlaysOn)
{
    Play(0, 1, tones[0]);
    Play(1, 1, tones[1]);
    ASSERT_EQ(graph->SetParameter(0, MixerParameter::Gain, -3.0f), AudioError::None);
    double before = Rms(Channel(Render(4), 0));
    struct Row {
        MixerParameter parameter;
        float value;
    };
    // Out-of-range, non-finite and unknown parameters. Each must be refused without touching the
    // bus.
    const float nan = std::nanf(""), inf = INFINITY;
    const Row rows[] = {{MixerParameter::Gain, nan},          {MixerParameter::Gain, -inf},
                        {MixerParameter::Gain, 61},           {MixerParameter::Azimuth, nan},
                        {MixerParameter::Azimuth, 400},       {MixerParameter::Elevation, 91},
                        {MixerParameter::Distance, -1},       {MixerParameter::Distance, inf},
                        {MixerParameter::PlaybackRate, 0},    {MixerParameter::PlaybackRate, nan},
                        {MixerParameter::PlaybackRate, 8193}, {MixerParameter::Balance, nan},
                        {static_cast<MixerParameter>(9), 0}};
    for (const Row& row : rows)
        EXPECT_EQ(graph->SetParameter(0, row.parameter, row.value), AudioError::BadParameter)
            << "parameter " << static_cast<int>(row.parameter) << " = " << row.value;
    // Distance settings each expected to be refused: zero or NaN, a maximum below the reference,
    // infinity, a negative or NaN third value.
    const host::DistanceParameters badDistances[] = {
        {0, 10, 10}, {nan, 10, 10}, {2, 1, 10}, {1, inf, 10}, {1, 10, -1}, {1, 10, nan}};
    for (const auto& distance : badDistances)
        EXPECT_EQ(graph->SetDistanceParameters(0, distance), AudioError::BadParameter);
    // A 4-bus graph has buses 0 to 3, so bus 4 is refused with BadBus.
    EXPECT_EQ(graph->SetParameter(4, MixerParameter::Gain, 0), AudioError::BadBus);

    float gain = 0;
    ASSERT_EQ(graph->GetParameter(0, MixerParameter::Gain, &gain), AudioError::None);
    // The gain set before the refused calls still stands.
    EXPECT_EQ(gain, -3.0f);
    // The level after the refused calls must match the one measured before them, within 1%.
    EXPECT_NEAR(Rms(Channel(Render(4), 0)), before, before * 0.01);
}

TEST(AudioGraphOutput, AStartedGraphIsHeardThroughTheHost)
{
    auto graph = AudioGraph::Create(1);
    ASSERT_TRUE(graph);
    double rate = graph->OutputFormat().sampleRate;
    Tone tone;
    tone.frequency = 1000;
    tone.rate = rate;
    ASSERT_EQ(graph->SetParameter(0, MixerParameter::Balance, 0.0f), AudioError::None);
    ASSERT_EQ(graph->SetBusCallback(0, PlayTone, &tone), AudioError::None);
    // After Start the graph is pulled by SDL's render thread, not by the test.
    ASSERT_EQ(graph->Start(), AudioError::None);
    EXPECT_TRUE(graph->IsRunning());

    // Half a second of the tone through SDL's own thread.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The test waits until one second of frames has been pulled, then reads back the last half
    // second.
    while (tone.frame < rate && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(tone.frame, rate) << "the render thread did not pull";
    std::vector<float> recent = host::AudioDevices::Recent(static_cast<std::size_t>(rate / 2));
    // Recent returns interleaved stereo, two floats per frame.
    ASSERT_EQ(recent.size(), static_cast<std::size_t>(rate / 2) * 2);
    EXPECT_NEAR(CrossingFrequency(Channel(recent, 0), rate), 1000, 1);
    // Balance 0 and a mono bus: the right channel must carry the tone's own RMS, A/√2.
    EXPECT_NEAR(Rms(Channel(recent, 1)), tone.amplitude / std::sqrt(2.0), 0.01);

    // Disposed while SDL runs: the callback is never called again.
    graph.reset();
    int calls = tone.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tone.calls, calls);
}

TEST(AudioGraphOutput, AStoppedOrDisconnectedGraphIsNotPulled)
{
    auto graph = AudioGraph::Create(1);
    ASSERT_TRUE(graph);
    Tone tone;
    ASSERT_EQ(graph->SetBusCallback(0, PlayTone, &tone), AudioError::None);
    // Disconnected before Start, so the device runs but the graph is not pulled.
    ASSERT_EQ(graph->DisconnectOutput(), AudioError::None);
    ASSERT_EQ(graph->Start(), AudioError::None);
    std::uint64_t played = host::AudioDevices::PlayedFrames();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits for the device to play 4096 frames, proof that it ran while the tone stayed uncalled.
    while (host::AudioDevices::PlayedFrames() < played + 4096 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(tone.calls, 0);
    ASSERT_EQ(graph->ConnectOutput(), AudioError::None);
    // Reuses the same deadline, so both waits together take at most 30 s.
    while (tone.calls == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(tone.calls, 0);
    ASSERT_EQ(graph->Stop(), AudioError::None);
    // Waits for any pass in progress before counting, so only calls after Stop would be counted.
    graph->WaitForPass();
    int calls = tone.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tone.calls, calls);
}

// Samples in and beyond -1..1, infinities and NaN, a different one in each
// place of a 7-frame cycle on each side.
constexpr float kWild[7] = {INFINITY, -7.0f, NAN, 0.25f, -0.5f, 0.75f, -0.125f};
// What the host must hear for each kWild value: +∞ as 1, −7 as −1, NaN as 0, and values within
// −1..1 unchanged.
constexpr float kHeard[7] = {1.0f, -1.0f, 0.0f, 0.25f, -0.5f, 0.75f, -0.125f};

// Writes the bus's two float planes. The right channel runs three places ahead in the cycle, so
// each frame carries two different values.
std::int32_t PlayWild(void* context, std::uint32_t*, const host::AudioTimeStamp*, std::uint32_t, std::uint32_t frames,
                      host::AudioBufferList* data)
{
    auto* tone = static_cast<Tone*>(context);
    ++tone->calls;
    auto* left = static_cast<float*>(data->buffers[0].data);
    auto* right = static_cast<float*>(data->buffers[1].data);
    for (std::uint32_t f = 0; f < frames; ++f) {
        left[f] = kWild[(tone->frame + f) % 7];
        right[f] = kWild[(tone->frame + f + 3) % 7];
    }
    tone->frame += frames;
    return 0;
}

TEST(AudioGraphOutput, TheHostHearsTheSumClampedAndNanAsSilence)
{
    auto graph = AudioGraph::Create(1);
    ASSERT_TRUE(graph);
    double rate = graph->OutputFormat().sampleRate;
    Tone tone;
    ASSERT_EQ(graph->SetParameter(0, MixerParameter::Balance, 0.0f), AudioError::None);
    ASSERT_EQ(graph->SetBusCallback(0, PlayWild, &tone), AudioError::None);
    ASSERT_EQ(graph->Start(), AudioError::None);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tone.frame < rate && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(tone.frame, rate) << "the render thread did not pull";
    std::vector<float> recent = host::AudioDevices::Recent(static_cast<std::size_t>(rate / 4));
    graph.reset();
    ASSERT_FALSE(recent.empty());
    // Where the cycle stands at the first frame kept.
    std::size_t phase = std::find(std::begin(kHeard), std::end(kHeard), recent[0]) - std::begin(kHeard);
    ASSERT_LT(phase, 7u) << "first sample " << recent[0];
    for (std::size_t f = 0; f < recent.size() / 2; ++f) {
        // Every frame of the quarter second must match, left at the phase and right three places
        // ahead.
        ASSERT_EQ(recent[2 * f], kHeard[(phase + f) % 7]) << "left of frame " << f;
        ASSERT_EQ(recent[2 * f + 1], kHeard[(phase + f + 3) % 7]) << "right of frame " << f;
    }
}

} // namespace

namespace {

// An output unit's client: a 1 kHz tone as s16 mono at 22,050 Hz.
std::int32_t PlayS16(void* context, std::uint32_t*, const host::AudioTimeStamp*, std::uint32_t, std::uint32_t frames,
                     host::AudioBufferList* data)
{
    auto* tone = static_cast<Tone*>(context);
    ++tone->calls;
    auto* out = static_cast<std::int16_t*>(data->buffers[0].data);
    for (std::uint32_t f = 0; f < frames; ++f)
        out[f] = static_cast<std::int16_t>(std::lrint(tone->Sample(tone->frame + f) * 32767));
    tone->frame += frames;
    return 0;
}

TEST(AudioOutputUnit, PlaysItsClientFormatThroughTheHost)
{
    std::uint32_t device = host::AudioDevices::DefaultOutput();
    ASSERT_NE(device, 0u);
    host::AudioDeviceInfo info;
    ASSERT_TRUE(host::AudioDevices::Describe(device, &info));
    EXPECT_EQ(info.outputChannels, 2u);
    EXPECT_EQ(info.inputChannels, 0u);
    // The default output's nominal rate must equal the host's output rate.
    EXPECT_EQ(info.nominalRate, host::AudioDevices::OutputRate());
    EXPECT_GT(info.bufferFrames, 0u);
    EXPECT_FALSE(info.uniqueId.empty());

    std::unique_ptr<host::AudioUnit> unit = host::AudioUnit::OpenOutput(device);
    ASSERT_TRUE(unit);
    // MS ADPCM is refused as a client format.
    EXPECT_EQ(unit->SetClientFormat(host::AudioFormat::MsAdpcm(22050, 1, 256, 500)), AudioError::BadFormat);
    // s16 mono at 22,050 Hz is accepted, and the test then checks the tone at the host's own rate.
    ASSERT_EQ(unit->SetClientFormat(host::AudioFormat::LinearPcm(
                  22050, 1, 16, host::kAudioFlagSignedInteger | host::kAudioFlagPacked)),
              AudioError::None);
    Tone tone;
    tone.frequency = 1000;
    tone.rate = 22050;
    ASSERT_EQ(unit->SetRenderCallback(PlayS16, &tone), AudioError::None);
    ASSERT_EQ(unit->Start(), AudioError::None);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Waits until one second of client frames has been rendered.
    while (tone.frame < 22050 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    double rate = host::AudioDevices::OutputRate();
    // Reads back the last half second at the host's rate before Stop.
    std::vector<float> recent = host::AudioDevices::Recent(static_cast<std::size_t>(rate / 2));
    ASSERT_EQ(unit->Stop(), AudioError::None);
    int calls = tone.calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // No render callback may run after Stop.
    EXPECT_EQ(tone.calls, calls) << "no render after Stop";
    // A tolerance of 2 Hz is allowed at the host's rate.
    EXPECT_NEAR(CrossingFrequency(Channel(recent, 0), rate), 1000, 2);
    EXPECT_NEAR(Rms(Channel(recent, 1)), tone.amplitude / std::sqrt(2.0), 0.01);
}

} // namespace
