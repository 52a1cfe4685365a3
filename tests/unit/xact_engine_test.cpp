// The XACT engine driven pass by pass through its mixer, without the
// output's pacing, with the generated banks (QIN_XACT_BANKS; the
// xact_banks test makes them): levels from categories, volumes, curves and
// matrices; pitch from a curve; loop regions counted in mixed samples; the
// random start delay against its wave-start notification; MS-ADPCM entries
// against ffmpeg; variation order; background music; cue states from their
// waves; wave banks found by name and destroyed under playing cues; the
// mixer's 50 buses.
#include "allocation_failure.h"
#include "audio_test_support.h"
#include "memory_test_support.h"
#include "thread_support.h"
#include "x3daudio1_4/engine.h"
#include "x3daudio1_4/wave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::uint32_t kPassFrames = 512;

std::string BanksFolder()
{
    const char* folder = std::getenv("QIN_XACT_BANKS");
    return folder ? folder : "";
}

std::vector<BYTE> ReadBank(const std::string& name)
{
    std::ifstream in(BanksFolder() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Heard {
    BYTE type;
    void* context;
    IXACT3CueQIN* cue;
    IXACT3WaveQIN* wave;
};
std::mutex gHeardLock;
std::vector<Heard> gHeard;

void WINAPI Hear(const XACT_NOTIFICATION* notification)
{
    std::lock_guard<std::mutex> guard(gHeardLock);
    bool wave = notification->type == XACTNOTIFICATIONTYPE_WAVEPLAY;
    gHeard.push_back({notification->type, notification->pvContext, wave ? notification->wave.pCue : notification->cue.pCue,
                      wave ? notification->wave.pWave : nullptr});
}

std::vector<Heard> TakeHeard()
{
    std::lock_guard<std::mutex> guard(gHeardLock);
    std::vector<Heard> heard;
    heard.swap(gHeard);
    return heard;
}

// The amplitude of one frequency in frames [from, to) of the left channel,
// through a Hann window (so that a neighbouring tone does not leak in).
double ToneLevel(const std::vector<float>& stereo, double rate, double hertz, std::size_t from, std::size_t to)
{
    double w = 2 * std::numbers::pi * hertz / rate, re = 0, im = 0, weights = 0;
    for (std::size_t i = from; i < to; ++i) {
        double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i - from) / (to - from));
        re += hann * stereo[2 * i] * std::cos(w * i);
        im += hann * stereo[2 * i] * std::sin(w * i);
        weights += hann;
    }
    return 2 * std::sqrt(re * re + im * im) / weights;
}

// The frames that sound: from the first to the last above the threshold.
std::pair<std::size_t, std::size_t> Sounding(const std::vector<float>& stereo, float threshold = 1e-3f)
{
    std::size_t first = 0, last = 0;
    bool any = false;
    for (std::size_t i = 0; i < stereo.size() / 2; ++i)
        if (std::fabs(stereo[2 * i]) > threshold || std::fabs(stereo[2 * i + 1]) > threshold) {
            if (!any)
                first = i;
            any = true;
            last = i + 1;
        }
    return {first, last};
}

class XactMixer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (BanksFolder().empty())
            GTEST_SKIP() << "QIN_XACT_BANKS names no banks (the xact_banks test makes them)";
        PrepareMemoryManagers();
        EnsureThreadRuntime();
        TakeHeard();
        mSettings = ReadBank("settings.xgs");
        mSounds = ReadBank("sounds.xsb");
        mTones = ReadBank("tones.xwb");
        mExtra = ReadBank("extra.xwb");
        ASSERT_FALSE(mTones.empty());
        mEngine = static_cast<XACTEngine*>(XACT_NewEngine());
        ASSERT_NE(mEngine, nullptr);
        XACT_RUNTIME_PARAMETERS parameters{};
        parameters.pGlobalSettingsBuffer = mSettings.data();
        parameters.globalSettingsBufferSize = static_cast<DWORD>(mSettings.size());
        parameters.fnNotificationCallback = Hear;
        ASSERT_EQ(mEngine->Initialize(&parameters), S_OK);
        mGraph = mEngine->GetImplementation().Graph();
        // The passes are the test's own: the output does not pull.
        mGraph->Stop();
        mRate = mGraph->OutputFormat().sampleRate;
        // Created in the opposite order of the sound bank's list of names.
        ASSERT_EQ(mEngine->CreateInMemoryWaveBank(mTones.data(), static_cast<DWORD>(mTones.size()), 0, 0, &mTonesBank),
                  S_OK);
        ASSERT_EQ(mEngine->CreateInMemoryWaveBank(mExtra.data(), static_cast<DWORD>(mExtra.size()), 0, 0, &mExtraBank),
                  S_OK);
        ASSERT_EQ(mEngine->CreateSoundBank(mSounds.data(), static_cast<DWORD>(mSounds.size()), 0, 0, &mBank), S_OK);
    }
    void TearDown() override
    {
        if (mEngine)
            mEngine->Release();
    }

    XACTINDEX Cue(const char* name)
    {
        XACTINDEX index = mBank->GetCueIndex(name);
        EXPECT_NE(index, XACTINDEX_INVALID) << name;
        return index;
    }
    IXACT3CueQIN* Prepare(const char* name)
    {
        IXACT3CueQIN* cue = nullptr;
        EXPECT_EQ(mBank->Prepare(Cue(name), 0, 0, &cue), S_OK) << name;
        return cue;
    }
    void Listen(BYTE type, void* context, IXACT3CueQIN* cue = nullptr)
    {
        XACT_NOTIFICATION_DESCRIPTION description{};
        description.type = type;
        description.flags = XACT_FLAG_NOTIFICATION_PERSIST;
        description.cueIndex = XACTINDEX_INVALID;
        description.pCue = cue;
        description.pvContext = context;
        ASSERT_EQ(mEngine->RegisterNotification(&description), S_OK);
    }
    DWORD State(IXACT3CueQIN* cue)
    {
        DWORD state = 0;
        EXPECT_EQ(cue->GetState(&state), S_OK);
        return state;
    }
    // One pass, then the game's DoWork; appended to `out`.
    void Pass(std::vector<float>* out)
    {
        std::size_t at = out->size();
        out->resize(at + 2 * kPassFrames);
        mGraph->Render(out->data() + at, kPassFrames);
        EXPECT_EQ(mEngine->DoWork(), S_OK);
    }
    std::vector<float> RenderSeconds(double seconds)
    {
        std::vector<float> out;
        for (std::size_t p = 0; p < Passes(seconds); ++p)
            Pass(&out);
        return out;
    }
    std::size_t Passes(double seconds) const { return static_cast<std::size_t>(seconds * mRate / kPassFrames) + 1; }
    // Plays the cue and renders until it has stopped (at most `longest`
    // seconds of audio), and a pass more.
    std::vector<float> PlayToEnd(IXACT3CueQIN* cue, double longest = 3)
    {
        std::vector<float> out;
        EXPECT_EQ(cue->Play(), S_OK);
        for (std::size_t p = 0; p < Passes(longest) && (State(cue) & ~XACT_STATE_PAUSED) != XACT_STATE_STOPPED; ++p)
            Pass(&out);
        EXPECT_EQ(State(cue), XACT_STATE_STOPPED);
        Pass(&out);
        return out;
    }
    // The level of a cue's tone in the middle of what sounds, left channel.
    double Level(const std::vector<float>& out, int channel = 0)
    {
        auto [first, last] = Sounding(out);
        std::size_t span = last - first;
        return Rms(out, channel, first + span / 5, last - span / 5);
    }
    double Pitch(const std::vector<float>& out)
    {
        auto [first, last] = Sounding(out);
        std::size_t span = last - first;
        return Frequency(out, mRate, first + span / 5, last - span / 5);
    }

    std::vector<BYTE> mSettings, mSounds, mTones, mExtra;
    XACTEngine* mEngine = nullptr;
    IXACT3WaveBankQIN* mTonesBank = nullptr;
    IXACT3WaveBankQIN* mExtraBank = nullptr;
    IXACT3SoundBankQIN* mBank = nullptr;
    host::AudioGraph* mGraph = nullptr;
    double mRate = 0;
};

double Db(double ratio)
{
    return 20 * std::log10(ratio);
}

TEST_F(XactMixer, LevelsFromCategoriesVolumesCurvesAndMatrices)
{
    IXACT3CueQIN* reference = Prepare("simple");
    std::vector<float> heard = PlayToEnd(reference);
    const double unity = Level(heard);
    ASSERT_GT(unity, 0.1);
    EXPECT_NEAR(Pitch(heard), 1000, 5);
    // A mono wave at the centre sounds equally on both sides.
    EXPECT_NEAR(Db(Level(heard, 1) / unity), 0, 0.05);

    struct Case {
        const char* what;
        const char* cue;
        void (*setUp)(XACTEngine* engine, IXACT3CueQIN* cue);
        double decibels; // -999: silence
        double rightDecibels;
    };
    static float left[2] = {1, 0}, none[2] = {0, 0};
    const Case cases[] = {
        {"a category at -6 dB", "quiet", nullptr, -6.0, -6.0},
        {"SetVolume 0.5", "effects", [](XACTEngine* e, IXACT3CueQIN*) { e->SetVolume(4, 0.5f); }, -6.02, -6.02},
        {"SetVolume 0", "effects", [](XACTEngine* e, IXACT3CueQIN*) { e->SetVolume(4, 0.0f); }, -999, -999},
        {"Level 50 on its curve", "level",
         [](XACTEngine* e, IXACT3CueQIN*) { e->SetGlobalVariable(e->GetGlobalVariableIndex("Level"), 50); }, -6.0,
         -6.0},
        // A mono wave panned fully left: equal power, so 3 dB above the centre.
        {"matrix 1, 0", "simple", [](XACTEngine*, IXACT3CueQIN* c) { c->SetMatrixCoefficients(1, 2, left); }, 3.01,
         -999},
        {"matrix 0, 0", "simple", [](XACTEngine*, IXACT3CueQIN* c) { c->SetMatrixCoefficients(1, 2, none); }, -999,
         -999},
    };
    for (const Case& c : cases) {
        IXACT3CueQIN* cue = Prepare(c.cue);
        if (c.setUp)
            c.setUp(mEngine, cue);
        std::vector<float> out = PlayToEnd(cue);
        for (int channel = 0; channel < 2; ++channel) {
            double expected = channel ? c.rightDecibels : c.decibels;
            double level = expected < -900 ? Rms(out, channel, 0, out.size() / 2) : Level(out, channel);
            if (expected < -900)
                EXPECT_LT(level, 1e-5) << c.what << ", channel " << channel;
            else
                EXPECT_NEAR(Db(level / unity), expected, 0.1) << c.what << ", channel " << channel;
        }
        cue->Destroy();
    }
}

TEST_F(XactMixer, LevelCurveFollowsTheVariableWhilePlaying)
{
    IXACT3CueQIN* cue = Prepare("level");
    ASSERT_EQ(cue->Play(), S_OK);
    std::vector<float> before = RenderSeconds(0.4);
    ASSERT_EQ(mEngine->SetGlobalVariable(mEngine->GetGlobalVariableIndex("Level"), 100), S_OK);
    std::vector<float> after = RenderSeconds(0.4);
    // Past the first pass (which still had the old value).
    double a = Rms(before, 0, before.size() / 4, before.size() / 2), b = Rms(after, 0, after.size() / 4, after.size() / 2);
    EXPECT_NEAR(Db(b / a), -12.0, 0.1);
}

TEST_F(XactMixer, PitchCurveSetsTheBusRate)
{
    IXACT3CueQIN* cue = Prepare("bend");
    XACTVARIABLEINDEX bend = cue->GetVariableIndex("Bend");
    ASSERT_NE(bend, XACTINDEX_INVALID);
    // Limited to the variable's range (1,200 cents).
    ASSERT_EQ(cue->SetVariable(bend, 2400), S_OK);
    float value = 0;
    ASSERT_EQ(cue->GetVariable(bend, &value), S_OK);
    EXPECT_EQ(value, 1200.0f);
    std::vector<float> out = PlayToEnd(cue);
    EXPECT_NEAR(Pitch(out), 2000, 10);
    // A second of data at twice the rate.
    auto [first, last] = Sounding(out);
    EXPECT_NEAR((last - first) / mRate, 0.5, 0.01);
}

TEST_F(XactMixer, LoopRegionRepeatsFromItsStartThenTheTail)
{
    // 2 kHz for frames 0-2,204, 1 kHz in the loop region 2,205-11,024,
    // 500 Hz after: loop count 2 plays the intro once, the region three
    // times, then the rest.
    std::vector<float> out = PlayToEnd(Prepare("loop2"));
    auto [first, last] = Sounding(out);
    EXPECT_NEAR((last - first) / mRate, (2205 + 3 * 8820 + 11025) / 44100.0, 0.005);
    const std::size_t window = static_cast<std::size_t>(mRate / 100); // 10 ms
    int intro = 0, region = 0, tail = 0, introAfterStart = 0;
    for (std::size_t at = first; at + window <= last; at += window) {
        double f = Frequency(out, mRate, at, at + window);
        if (std::fabs(f - 2000) < 100) {
            ++intro;
            introAfterStart += at - first > 6 * window;
        }
        region += std::fabs(f - 1000) < 50;
        tail += std::fabs(f - 500) < 25;
    }
    EXPECT_NEAR(intro, 5, 1);
    EXPECT_EQ(introAfterStart, 0) << "the intro played again";
    EXPECT_NEAR(region, 60, 2);
    EXPECT_NEAR(tail, 25, 2);
}

TEST_F(XactMixer, RandomDelayEndsWhereItsWaveStartIsNotified)
{
    Listen(XACTNOTIFICATIONTYPE_WAVEPLAY, nullptr);
    std::srand(11);
    std::vector<double> delays;
    for (int round = 0; round < 6; ++round) {
        IXACT3CueQIN* cue = Prepare("random");
        ASSERT_EQ(cue->Play(), S_OK);
        // The cue's first track starts at once; its second, the 1 kHz one,
        // after its random delay.
        std::vector<float> out;
        std::size_t notified = 0, heard = 0;
        std::set<IXACT3WaveQIN*> started;
        for (std::size_t pass = 1; pass <= Passes(0.3) && (!notified || !heard); ++pass) {
            Pass(&out);
            for (const Heard& h : TakeHeard())
                if (h.type == XACTNOTIFICATIONTYPE_WAVEPLAY && h.cue == cue && started.insert(h.wave).second &&
                    started.size() == 2)
                    notified = pass;
            std::size_t from = (pass - 1) * kPassFrames;
            if (!heard && ToneLevel(out, mRate, 1000, from, from + kPassFrames) > 0.05)
                heard = pass;
        }
        ASSERT_TRUE(notified && heard) << "round " << round;
        // The tone begins in the pass whose end brought the notification,
        // or so late in it that it shows in the next.
        EXPECT_TRUE(heard == notified || heard == notified + 1) << "heard " << heard << ", notified " << notified;
        delays.push_back((notified - 1) * kPassFrames / mRate);
        EXPECT_LE(delays.back(), 0.1);
        cue->Destroy();
    }
    EXPECT_GT(*std::max_element(delays.begin(), delays.end()) - *std::min_element(delays.begin(), delays.end()),
              0.0);
}

TEST_F(XactMixer, AdpcmEntriesDecodeAsFfmpeg)
{
    XactWaveBankData bank;
    ASSERT_TRUE(XactWaveBank_Check(mTones.data(), static_cast<std::uint32_t>(mTones.size()), &bank));
    for (auto [index, name] : {std::pair{6, "mono"}, std::pair{7, "stereo"}}) {
        std::string wav = BanksFolder() + "/adpcm_" + name + ".wav";
        // Named for this process: another run of the suite may decode beside it.
        std::string raw =
            std::string(::testing::TempDir()) + "xact-adpcm-" + std::to_string(getpid()) + "-" + name + ".s16";
        std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + wav + "' -f s16le '" + raw + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<BYTE> bytes;
        {
            std::ifstream in(raw, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::remove(raw.c_str());
        std::vector<std::int16_t> expected(bytes.size() / 2);
        std::memcpy(expected.data(), bytes.data(), expected.size() * 2);

        const XactWaveEntry& entry = bank.entries[index];
        XactWavePlayer player;
        const char* why = "";
        ASSERT_TRUE(player.Configure(entry, mTones.data() + bank.dataOffset + entry.playOffset, &why)) << why;
        player.Begin(0, 0);
        const std::uint32_t channels = player.Channels();
        ASSERT_EQ(entry.Frames() * channels, expected.size()) << name;
        std::vector<float> left(entry.Frames() + 4096), right(entry.Frames() + 4096);
        for (std::uint32_t done = 0; done < entry.Frames(); done += 4096) {
            float* out[2] = {left.data() + done, (channels == 2 ? right : left).data() + done};
            bool started = false;
            player.Pull(out, 4096, &started);
        }
        EXPECT_TRUE(player.EndOfData());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < entry.Frames(); ++i)
            for (std::uint32_t c = 0; c < channels; ++c) {
                auto sample = static_cast<std::int16_t>(std::lround((c ? right : left)[i] * 32768.0f));
                differ += sample != expected[i * channels + c];
            }
        EXPECT_EQ(differ, 0u) << name;
    }
}

TEST_F(XactMixer, VariationsAndWaveListsPlayInFileOrder)
{
    for (const char* name : {"ordered", "list"}) {
        std::vector<double> heard;
        for (int i = 0; i < 6; ++i) {
            IXACT3CueQIN* cue = Prepare(name);
            heard.push_back(Pitch(PlayToEnd(cue)));
            cue->Destroy();
        }
        const double expected[] = {600, 800, 1000, 600, 800, 1000};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(heard[i], expected[i], 5) << name << " play " << i;
    }
    XACT_CUE_PROPERTIES properties{};
    ASSERT_EQ(mBank->GetCueProperties(Cue("ordered"), &properties), S_OK);
    EXPECT_STREQ(properties.friendlyName, "ordered");
    EXPECT_EQ(properties.numVariations, 3);
}

TEST_F(XactMixer, MusicStopsTheMusicThatPlays)
{
    Listen(XACTNOTIFICATIONTYPE_CUESTOP, nullptr);
    IXACT3CueQIN* first = Prepare("music1");
    ASSERT_EQ(first->Play(), S_OK);
    // Loop count 255: the 1-second wave is still playing after 2.5 s.
    std::vector<float> out = RenderSeconds(2.5);
    EXPECT_EQ(State(first), XACT_STATE_PLAYING);
    EXPECT_NEAR(Frequency(out, mRate, out.size() / 4, out.size() / 2 - 1), 300, 3);
    TakeHeard();
    IXACT3CueQIN* second = Prepare("music2");
    ASSERT_EQ(second->Play(), S_OK);
    EXPECT_EQ(State(first), XACT_STATE_STOPPED);
    std::vector<Heard> heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].cue, first);
    std::vector<float> next = RenderSeconds(0.5);
    EXPECT_NEAR(Frequency(next, mRate, next.size() / 8, next.size() / 2 - 1), 700, 5);
    EXPECT_LT(ToneLevel(next, mRate, 300, next.size() / 8, next.size() / 2 - 1), 1e-3);
}

TEST_F(XactMixer, CueStateCombinesItsWaves)
{
    Listen(XACTNOTIFICATIONTYPE_WAVEPLAY, nullptr);
    IXACT3CueQIN* cue = Prepare("twotrack");
    EXPECT_EQ(State(cue), XACT_STATE_PREPARED);
    ASSERT_EQ(cue->Pause(TRUE_), S_OK);
    EXPECT_EQ(State(cue), XACT_STATE_PREPARED | XACT_STATE_PAUSED);
    ASSERT_EQ(cue->Pause(FALSE_), S_OK);
    ASSERT_EQ(cue->Play(), S_OK);
    std::vector<float> out;
    Pass(&out);
    std::vector<IXACT3WaveQIN*> waves;
    for (const Heard& h : TakeHeard())
        if (h.cue == cue)
            waves.push_back(h.wave);
    ASSERT_EQ(waves.size(), 2u);
    ASSERT_EQ(waves[0]->Stop(0), S_OK);
    EXPECT_EQ(State(cue), XACT_STATE_PLAYING);
    ASSERT_EQ(waves[1]->Stop(0), S_OK);
    EXPECT_EQ(State(cue), XACT_STATE_STOPPED);
    EXPECT_EQ(cue->Pause(TRUE_), XACT_E_REFUSED);
    EXPECT_EQ(cue->Play(), XACT_E_REFUSED);

    // A track with no wave to play has ended at once.
    IXACT3CueQIN* silent = Prepare("silent");
    ASSERT_EQ(silent->Play(), S_OK);
    Pass(&out);
    EXPECT_EQ(State(silent), XACT_STATE_STOPPED);
}

// Category stops and pauses reach the cues of every category below the one
// named (Quiet and Effects lie under Default) and no other; a stop without
// flags leaves prepared cues alone.
TEST_F(XactMixer, CategoryStopAndPauseGoDownTheTree)
{
    const XACTCATEGORY byDefault = mEngine->GetCategory("Default");
    IXACT3CueQIN* quiet = Prepare("quiet");
    IXACT3CueQIN* effects = Prepare("effects");
    IXACT3CueQIN* music = Prepare("music1");
    IXACT3CueQIN* waiting = Prepare("simple");
    for (IXACT3CueQIN* cue : {quiet, effects, music})
        ASSERT_EQ(cue->Play(), S_OK);
    std::vector<float> out;
    Pass(&out);

    ASSERT_EQ(mEngine->Pause(byDefault, TRUE_), S_OK);
    EXPECT_EQ(State(quiet), XACT_STATE_PLAYING | XACT_STATE_PAUSED);
    EXPECT_EQ(State(effects), XACT_STATE_PLAYING | XACT_STATE_PAUSED);
    EXPECT_EQ(State(music), XACT_STATE_PLAYING);
    EXPECT_EQ(State(waiting), XACT_STATE_PREPARED | XACT_STATE_PAUSED);
    std::vector<float> paused = RenderSeconds(0.2);
    std::size_t frames = paused.size() / 2;
    EXPECT_LT(ToneLevel(paused, mRate, 1000, frames / 4, frames), 1e-4);
    EXPECT_GT(ToneLevel(paused, mRate, 300, frames / 4, frames), 0.1);

    ASSERT_EQ(mEngine->Pause(byDefault, FALSE_), S_OK);
    EXPECT_EQ(State(quiet), XACT_STATE_PLAYING);
    std::vector<float> resumed = RenderSeconds(0.2);
    EXPECT_GT(ToneLevel(resumed, mRate, 1000, frames / 4, frames), 0.1);

    ASSERT_EQ(mEngine->Stop(byDefault, 0), S_OK);
    EXPECT_EQ(State(quiet), XACT_STATE_STOPPED);
    EXPECT_EQ(State(effects), XACT_STATE_STOPPED);
    EXPECT_EQ(State(music), XACT_STATE_PLAYING);
    EXPECT_EQ(State(waiting), XACT_STATE_PREPARED);
    for (IXACT3CueQIN* cue : {quiet, effects, music, waiting})
        cue->Destroy();
}

// Choices the engine cannot play refuse the cue at Prepare, with no cue;
// tracks that would loop for ever over nothing, or hold a second wave,
// still play once and end.
TEST_F(XactMixer, WhatCannotPlayIsRefusedAndNothingLoopsOverNothing)
{
    for (const char* name : {"xma", "six", "nobank"}) {
        IXACT3CueQIN* cue = reinterpret_cast<IXACT3CueQIN*>(0x1234);
        EXPECT_EQ(mBank->Prepare(Cue(name), 0, 0, &cue), XACT_E_REFUSED) << name;
        EXPECT_EQ(cue, reinterpret_cast<IXACT3CueQIN*>(0x1234)) << name;
    }

    // Loop count 255 on an entry without a loop region: 0.3 s, once.
    std::vector<float> once = PlayToEnd(Prepare("loopnone"));
    auto [first, last] = Sounding(once);
    EXPECT_NEAR((last - first) / mRate, 0.3, 0.005);

    // The second play-wave event of a track is not played.
    std::vector<float> two = PlayToEnd(Prepare("twowaves"));
    EXPECT_NEAR(Pitch(two), 600, 5);
    auto [from, to] = Sounding(two);
    EXPECT_NEAR((to - from) / mRate, 0.3, 0.005);
}

// AttackTime drives its curve by the time the wave has played: -96 dB at
// the start up to 0 dB after a second.
TEST_F(XactMixer, AttackCurveRisesWithTheWavesTime)
{
    IXACT3CueQIN* cue = Prepare("attack");
    ASSERT_EQ(cue->Play(), S_OK);
    std::vector<float> out = RenderSeconds(1.0);
    std::size_t tenth = static_cast<std::size_t>(mRate / 10);
    double early = Rms(out, 0, tenth, 2 * tenth), late = Rms(out, 0, 8 * tenth, 9 * tenth);
    // A linear curve: -96 dB x 0.85 and x 0.15 over those tenths, give or
    // take a pass.
    EXPECT_NEAR(Db(late / early), 0.7 * 96, 3);
    cue->Destroy();
}

TEST_F(XactMixer, WaveBanksAreFoundByNameAndGoUnderPlayingCues)
{
    Listen(XACTNOTIFICATIONTYPE_CUEDESTROYED, nullptr);
    // "Extra" is first in the sound bank's list and was created second.
    IXACT3CueQIN* extra = Prepare("extra");
    EXPECT_NEAR(Pitch(PlayToEnd(extra)), 1500, 5);
    EXPECT_NEAR(Pitch(PlayToEnd(Prepare("simple"))), 1000, 5);

    IXACT3CueQIN* held = Prepare("simple");
    ASSERT_EQ(held->Play(), S_OK);
    ASSERT_EQ(mBank->Play(Cue("simple"), 0, 0, nullptr), S_OK);
    std::vector<float> out;
    Pass(&out);
    TakeHeard();
    ASSERT_EQ(mTonesBank->Destroy(), S_OK);
    // The bank's own cue is gone; the game's stays, stopped.
    std::vector<Heard> heard = TakeHeard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_NE(heard[0].cue, held);
    EXPECT_EQ(State(held), XACT_STATE_STOPPED);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(mEngine->DoWork(), S_OK);
    EXPECT_EQ(State(held), XACT_STATE_STOPPED);
    EXPECT_EQ(held->Play(), XACT_E_REFUSED);

    IXACT3CueQIN* untouched = reinterpret_cast<IXACT3CueQIN*>(0x1234);
    EXPECT_EQ(mBank->Prepare(Cue("simple"), 0, 0, &untouched), XACT_E_REFUSED);
    EXPECT_EQ(untouched, reinterpret_cast<IXACT3CueQIN*>(0x1234));
    EXPECT_NEAR(Pitch(PlayToEnd(Prepare("extra"))), 1500, 5);
    ASSERT_EQ(held->Destroy(), S_OK);
    EXPECT_EQ(TakeHeard().size(), 1u);
}

// An in-memory wave bank of `count` one-frame 16-bit mono PCM entries
// without names: a bank whose entry records are as large as the game made
// its bank.
std::vector<BYTE> WaveBankOf(std::uint32_t count)
{
    constexpr std::uint32_t kHeader = 52, kBankData = 96, kEntry = 24;
    const std::uint32_t entries = kHeader + kBankData, data = entries + count * kEntry;
    std::vector<BYTE> bank(data + 2, 0);
    auto put = [&](std::uint32_t at, std::uint32_t value) { std::memcpy(&bank[at], &value, 4); };
    std::memcpy(bank.data(), "WBND", 4);
    put(4, 44);
    put(8, 42);
    // Bank data, entry records, seek tables, names and wave data.
    const std::uint32_t segments[5][2] = {{kHeader, kBankData}, {entries, count * kEntry}, {0, 0}, {0, 0}, {data, 2}};
    for (int i = 0; i < 5; ++i) {
        put(12 + 8 * i, segments[i][0]);
        put(16 + 8 * i, segments[i][1]);
    }
    put(kHeader + 4, count);
    std::memcpy(&bank[kHeader + 8], "many", 4);
    put(kHeader + 72, kEntry);
    const std::uint32_t format = (1u << 2) | (22050u << 5) | (1u << 31);
    for (std::uint32_t i = 0; i < count; ++i) {
        put(entries + i * kEntry + 4, format);
        put(entries + i * kEntry + 12, 2);
    }
    return bank;
}

TEST_F(XactMixer, BanksTheRuntimeHasNoMemoryForAreRefusedAndTheEngineGoesOn)
{
    const std::vector<BYTE> many = WaveBankOf(10000);
    IXACT3WaveBankQIN* waveBank = nullptr;
    IXACT3SoundBankQIN* soundBank = nullptr;
    HRESULT wave, sound;
    unsigned waveRefused, soundRefused;
    {
        // Entry records a quarter of a megabyte long, past the heap's room.
        AllocationLimit limit(64 * 1024);
        wave = mEngine->CreateInMemoryWaveBank(many.data(), DWORD(many.size()), 0, 0, &waveBank);
        waveRefused = limit.Refused();
    }
    {
        // No room at all for a sound bank's records.
        AllocationLimit limit(0);
        sound = mEngine->CreateSoundBank(mSounds.data(), DWORD(mSounds.size()), 0, 0, &soundBank);
        soundRefused = limit.Refused();
    }
    EXPECT_EQ(wave, E_OUTOFMEMORY);
    EXPECT_GT(waveRefused, 0u);
    EXPECT_EQ(waveBank, nullptr);
    EXPECT_EQ(sound, E_OUTOFMEMORY);
    EXPECT_GT(soundRefused, 0u);
    EXPECT_EQ(soundBank, nullptr);

    // The banks made before still play, and the same banks load now.
    EXPECT_NEAR(Pitch(PlayToEnd(Prepare("simple"))), 1000, 5);
    ASSERT_EQ(mEngine->CreateInMemoryWaveBank(many.data(), DWORD(many.size()), 0, 0, &waveBank), S_OK);
    XACTINDEX waves = 0;
    EXPECT_EQ(waveBank->GetNumWaves(&waves), S_OK);
    EXPECT_EQ(waves, 10000u);
    ASSERT_EQ(mEngine->CreateSoundBank(mSounds.data(), DWORD(mSounds.size()), 0, 0, &soundBank), S_OK);
    EXPECT_EQ(soundBank->Destroy(), S_OK);
    EXPECT_EQ(waveBank->Destroy(), S_OK);
}

// Banks made with ever more memory, from none up to what they need: each
// refused creation answers E_OUTOFMEMORY, makes no bank and keeps nothing
// of its work, until one succeeds. The engine's lists of banks are full
// first, so that taking the new bank is what needs memory last.
TEST_F(XactMixer, BanksShortOfMemoryAnywhereAreRefusedWhole)
{
    const std::vector<BYTE> oneWave = WaveBankOf(1);
    constexpr int kFullList = 256;
    for (int i = 2; i < kFullList; ++i) {
        IXACT3WaveBankQIN* bank = nullptr;
        ASSERT_EQ(mEngine->CreateInMemoryWaveBank(oneWave.data(), DWORD(oneWave.size()), 0, 0, &bank), S_OK);
    }
    for (int i = 1; i < kFullList; ++i) {
        IXACT3SoundBankQIN* bank = nullptr;
        ASSERT_EQ(mEngine->CreateSoundBank(mSounds.data(), DWORD(mSounds.size()), 0, 0, &bank), S_OK);
    }

    IXACT3WaveBankQIN* waveBank = nullptr;
    IXACT3SoundBankQIN* soundBank = nullptr;
    const struct {
        const char* name;
        std::function<HRESULT()> create;
    } cases[] = {
        {"in-memory wave bank",
         [&] { return mEngine->CreateInMemoryWaveBank(oneWave.data(), DWORD(oneWave.size()), 0, 0, &waveBank); }},
        {"sound bank", [&] { return mEngine->CreateSoundBank(mSounds.data(), DWORD(mSounds.size()), 0, 0, &soundBank); }},
    };
    for (const auto& c : cases) {
        HRESULT result = E_FAIL;
        int refused = 0;
        for (std::size_t budget = 0; budget < (1u << 20); budget += 16) {
            bool escaped = false;
            std::int64_t kept;
            std::size_t refusals;
            {
                ScopedAllocationBudget limit(budget);
                try {
                    result = c.create();
                } catch (...) {
                    escaped = true;
                }
                kept = limit.InUse();
                refusals = limit.Refusals();
            }
            ASSERT_FALSE(escaped) << c.name << ": an exception left the call with a budget of " << budget;
            if (result == S_OK)
                break;
            ++refused;
            ASSERT_EQ(result, E_OUTOFMEMORY) << c.name << " with a budget of " << budget;
            EXPECT_GT(refusals, 0u) << c.name;
            EXPECT_EQ(kept, 0) << c.name << ": a refused creation kept memory with a budget of " << budget;
        }
        ASSERT_EQ(result, S_OK) << c.name;
        EXPECT_GT(refused, 1) << c.name;
    }

    // The banks made work and go, and the engine plays on.
    XACTINDEX waves = 0;
    EXPECT_EQ(waveBank->GetNumWaves(&waves), S_OK);
    EXPECT_EQ(waves, 1u);
    EXPECT_NE(soundBank->GetCueIndex("simple"), XACTINDEX_INVALID);
    EXPECT_EQ(soundBank->Destroy(), S_OK);
    EXPECT_EQ(waveBank->Destroy(), S_OK);
    EXPECT_NEAR(Pitch(PlayToEnd(Prepare("simple"))), 1000, 5);
}

// A notification raised inside a call reaches the game as the outermost
// call ends, with a failure at every point where that end could ask for
// memory: nothing leaves the call, every registration that matches hears
// it once, and one that is not kept is used up. The end asks the runtime's
// heap for nothing; a notification whose block of the game's memory is
// refused waits for the end of a later call, and is heard then, once.
TEST_F(XactMixer, NotificationsReachTheGameShortOfMemoryAnywhere)
{
    int kept = 0, once = 0;
    Listen(XACTNOTIFICATIONTYPE_CUESTOP, &kept);
    XACTEngineImp& engine = mEngine->GetImplementation();
    auto contexts = [](const std::vector<Heard>& heard) {
        std::multiset<void*> seen;
        for (const Heard& h : heard)
            if (h.type == XACTNOTIFICATIONTYPE_CUESTOP)
                seen.insert(h.context);
        return seen;
    };
    enum class Refused { RuntimeRequest, GameBlock };
    for (Refused refusal : {Refused::RuntimeRequest, Refused::GameBlock}) {
        const char* kind = refusal == Refused::RuntimeRequest ? "runtime request" : "game block";
        int waited = 0;
        for (std::size_t nth = 1;; ++nth) {
            XACT_NOTIFICATION_DESCRIPTION oneShot{};
            oneShot.type = XACTNOTIFICATIONTYPE_CUESTOP;
            oneShot.cueIndex = XACTINDEX_INVALID;
            oneShot.pvContext = &once;
            ASSERT_EQ(mEngine->RegisterNotification(&oneShot), S_OK);
            IXACT3CueQIN* cue = Prepare("simple");
            ASSERT_EQ(cue->Play(), S_OK);
            TakeHeard();
            {
                // The game's callback keeps what it hears without asking for
                // memory at the time.
                std::lock_guard<std::mutex> guard(gHeardLock);
                gHeard.reserve(16);
            }
            bool failed;
            {
                // The stop is raised inside an outer call and delivered as it
                // ends, under the failure.
                std::optional<XACTEngineImp::Call> outer(std::in_place, &engine);
                ASSERT_EQ(cue->Stop(0), S_OK);
                std::optional<FailingRequest> request;
                std::optional<FailingGameBlock> block;
                if (refusal == Refused::RuntimeRequest)
                    request.emplace(nth);
                else
                    block.emplace(nth);
                outer.reset();
                failed = request ? request->Failed() : block->Failed();
            }
            std::multiset<void*> heard = contexts(TakeHeard());
            if (failed && refusal == Refused::GameBlock) {
                ++waited;
                ASSERT_EQ(mEngine->DoWork(), S_OK);
                std::multiset<void*> later = contexts(TakeHeard());
                heard.insert(later.begin(), later.end());
            }
            EXPECT_EQ(heard, (std::multiset<void*>{&kept, &once})) << kind << " " << nth;
            ASSERT_EQ(cue->Destroy(), S_OK);
            if (!failed)
                break;
        }
        if (refusal == Refused::GameBlock) {
            EXPECT_GT(waited, 0) << "no notification waited for a later call";
        }
    }
    // Every one-shot registration was used up by the stop it heard.
    IXACT3CueQIN* cue = Prepare("simple");
    ASSERT_EQ(cue->Play(), S_OK);
    ASSERT_EQ(cue->Stop(0), S_OK);
    EXPECT_EQ(contexts(TakeHeard()), std::multiset<void*>{&kept});
    ASSERT_EQ(cue->Destroy(), S_OK);
}

TEST_F(XactMixer, FiftyBusesAtOnce)
{
    std::vector<IXACT3CueQIN*> cues;
    for (int i = 0; i < 51; ++i)
        cues.push_back(Prepare("simple"));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(cues[i]->Play(), S_OK) << i;
    EXPECT_EQ(cues[50]->Play(), XACT_E_REFUSED);
    EXPECT_EQ(State(cues[50]), XACT_STATE_PREPARED);
    cues[0]->Stop(0);
    EXPECT_EQ(cues[50]->Play(), S_OK);
    std::vector<float> out;
    Pass(&out);
    for (IXACT3CueQIN* cue : cues)
        cue->Destroy();
}

} // namespace
