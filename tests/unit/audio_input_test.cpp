// The input device: the sine source in place of a microphone, through an
// input unit, period after period, converted to a game's 22,050 Hz.
#include "audio_test_support.h"
#include "host/audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace {

using host::AudioError;
using host::AudioFormat;
using host::AudioUnit;
using host::Converter;

// Client formats here are signed, packed 16-bit integers.
constexpr std::uint32_t kSigned = host::kAudioFlagSignedInteger | host::kAudioFlagPacked;
// The client rate the converter produces. The test waits for one second of it, kClientRate
// samples.
constexpr double kClientRate = 22050;

// What an input callback does with each period: renders it as s16 mono at
// the device's rate, keeps it, and converts what it safely can to 22,050 Hz.
struct Capture {
    AudioUnit* unit = nullptr;
    std::unique_ptr<Converter> converter;
    std::mutex lock;
    std::vector<std::int16_t> pending; // rendered, not yet converted
    // How many pending samples FromPending has handed out during the current Fill. It is reset
    // before each Fill and then used to erase exactly those samples.
    std::size_t taken = 0;
    std::vector<std::int16_t> converted;
    // Frame count of each period delivered. The test compares its size before and after a wait
    // following Stop.
    std::vector<std::uint32_t> periods;
    // The last error Render returned inside a period, left as None when every render succeeded.
    AudioError renderError = AudioError::None;
};

// Gives the converter the pending samples not yet handed out, 2 bytes each, without copying.
// Returning 1 with zero packets makes Fill return with what it has so far.
std::int32_t FromPending(Converter*, std::uint32_t* packets, host::AudioBufferList* data,
                         host::AudioPacketDescription**, void* context)
{
    auto* capture = static_cast<Capture*>(context);
    // The pending samples still available: pending.size() minus taken, capped at what the
    // converter asked for.
    auto count = static_cast<std::uint32_t>(std::min<std::size_t>(*packets, capture->pending.size() - capture->taken));
    data->buffers[0].data = capture->pending.data() + capture->taken;
    data->buffers[0].bytes = count * 2;
    capture->taken += count;
    *packets = count;
    return count ? 0 : 1; // nothing more this period, not the end
}

std::int32_t OnPeriod(void* context, std::uint32_t*, const host::AudioTimeStamp* time, std::uint32_t bus,
                      std::uint32_t frames, host::AudioBufferList* data)
{
    auto* capture = static_cast<Capture*>(context);
    // The test thread reads `converted` under this lock while this callback runs on the unit's
    // thread.
    std::lock_guard<std::mutex> guard(capture->lock);
    EXPECT_EQ(bus, 1u);
    // An input unit calls back on bus 1 with no buffers. The callback must pull the period itself
    // through Render.
    EXPECT_EQ(data, nullptr);
    std::vector<std::int16_t> period(frames);
    host::AudioBufferList list{1, {{1, frames * 2, period.data()}}};
    // Render is called inside the callback with the callback's own timestamp. Outside a period it
    // fails, as the host-capture test shows.
    AudioError error = capture->unit->Render(time, frames, &list);
    if (error != AudioError::None) {
        capture->renderError = error;
        return 1;
    }
    capture->periods.push_back(frames);
    capture->pending.insert(capture->pending.end(), period.begin(), period.end());
    // A margin below what the input gives, so the converter never runs dry.
    auto wanted = static_cast<std::int64_t>(static_cast<double>(capture->pending.size()) * kClientRate / 48000) - 8;
    if (wanted > 0) {
        std::vector<std::int16_t> out(static_cast<std::size_t>(wanted));
        host::AudioBufferList outList{1, {{1, static_cast<std::uint32_t>(out.size() * 2), out.data()}}};
        auto produced = static_cast<std::uint32_t>(wanted);
        capture->taken = 0;
        // The result of Fill is not checked. `produced` comes back as the frames actually written,
        // and only those are kept.
        capture->converter->Fill(FromPending, capture, &produced, &outList);
        capture->converted.insert(capture->converted.end(), out.begin(), out.begin() + produced);
        auto taken = static_cast<std::ptrdiff_t>(capture->taken);
        // Drops only the input the converter took. The rest stays pending for the next period.
        capture->pending.erase(capture->pending.begin(), capture->pending.begin() + taken);
    }
    return 0;
}

TEST(AudioInput, TheSineSourceKeepsFrequencyAndPhaseAcrossPeriods)
{
    // The test checks that this setting gives a 440 Hz tone.
    ASSERT_TRUE(host::AudioDevices::UseInputSource("sine:440:0.5"));
    std::uint32_t device = host::AudioDevices::DefaultInput();
    ASSERT_NE(device, 0u);
    host::AudioDeviceInfo info;
    ASSERT_TRUE(host::AudioDevices::Describe(device, &info));
    EXPECT_EQ(info.inputChannels, 1u);
    // OnPeriod's ratio assumes this 48 kHz device rate.
    EXPECT_EQ(info.nominalRate, 48000);
    EXPECT_GT(info.bufferFrames, 0u);
    EXPECT_TRUE(info.alive);

    std::unique_ptr<AudioUnit> unit = AudioUnit::OpenInput(device);
    ASSERT_TRUE(unit);
    AudioFormat deviceFormat = unit->DeviceFormat();
    EXPECT_EQ(deviceFormat.sampleRate, 48000);
    AudioFormat client = AudioFormat::LinearPcm(48000, 1, 16, kSigned);
    // The unit does not convert rates: that is the client's converter's job.
    EXPECT_EQ(unit->SetClientFormat(AudioFormat::LinearPcm(kClientRate, 1, 16, kSigned)), AudioError::BadFormat);
    // The same format at the device's own rate is accepted.
    ASSERT_EQ(unit->SetClientFormat(client), AudioError::None);

    Capture capture;
    capture.unit = unit.get();
    // Converts 48 kHz s16 mono into 22,050 Hz s16 mono for the callback.
    capture.converter = Converter::Create(client, AudioFormat::LinearPcm(kClientRate, 1, 16, kSigned));
    ASSERT_TRUE(capture.converter);
    ASSERT_EQ(unit->SetInputCallback(OnPeriod, &capture), AudioError::None);
    ASSERT_EQ(unit->Start(), AudioError::None);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(capture.lock);
            // Stops after one second at the client rate, or at the 60 s deadline. The check after
            // the loop tells the two apart.
            if (capture.converted.size() >= kClientRate || std::chrono::steady_clock::now() > deadline)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(unit->Stop(), AudioError::None);
    // Periods counted at Stop. If the count grows during the 50 ms wait, a callback ran after
    // Stop.
    std::size_t periods = capture.periods.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(capture.periods.size(), periods) << "no period after Stop";
    EXPECT_EQ(capture.renderError, AudioError::None);
    ASSERT_GE(capture.converted.size(), kClientRate);
    // More than ten periods means the one second checked spans many period edges.
    EXPECT_GT(periods, 10u);

    std::vector<float> samples;
    for (std::int16_t v : capture.converted)
        samples.push_back(v / 32768.0f);
    EXPECT_NEAR(CrossingFrequency(samples, kClientRate), 440, 0.5);
    // Consecutive samples of a sine satisfy x[n+1] + x[n-1] = 2 cos(w) x[n]:
    // a dropped or doubled frame anywhere, a period boundary included,
    // breaks it by far more than rounding does.
    double twiceCos = 2 * std::cos(2 * std::numbers::pi * 440 / kClientRate);
    for (std::size_t n = 1; n + 1 < samples.size(); ++n)
        ASSERT_NEAR(samples[n + 1] + samples[n - 1], twiceCos * samples[n], 0.002) << "at sample " << n;
}

TEST(AudioInput, UnusableSourceSettingsAreRefused)
{
    // Settings that are malformed, out of range or unknown. Each one must make UseInputSource
    // fail.
    for (const char* setting : {"sine:", "sine:0", "sine:440:2", "sine:30000", "sine:440x", "wav:/nonexistent.wav",
                                "microphone"})
        EXPECT_FALSE(host::AudioDevices::UseInputSource(setting)) << setting;
}

} // namespace

namespace {

// Counts periods and non-zero samples. Atomics, because the unit's thread writes while the test
// thread reads.
struct Periods {
    std::atomic<int> count{0};
    std::atomic<int> loud{0};
    AudioUnit* unit = nullptr;
};

std::int32_t CountPeriod(void* context, std::uint32_t*, const host::AudioTimeStamp* time, std::uint32_t,
                         std::uint32_t frames, host::AudioBufferList*)
{
    auto* periods = static_cast<Periods*>(context);
    std::vector<float> samples(frames);
    // One float plane of `frames` samples, 4 bytes each.
    host::AudioBufferList list{1, {{1, frames * 4, samples.data()}}};
    if (periods->unit->Render(time, frames, &list) != AudioError::None)
        return 1;
    // Each non-zero sample adds one to `loud`, so silence leaves it at 0.
    for (float v : samples)
        if (v != 0.0f)
            ++periods->loud;
    ++periods->count;
    return 0;
}

TEST(AudioInput, WithoutASettingTheHostsCaptureDeviceDelivers)
{
    // SDL's dummy driver captures silence.
    ASSERT_TRUE(host::AudioDevices::UseInputSource(""));
    std::uint32_t device = host::AudioDevices::DefaultInput();
    ASSERT_NE(device, 0u);
    std::unique_ptr<AudioUnit> unit = AudioUnit::OpenInput(device);
    ASSERT_TRUE(unit);
    // Float mono at the device's own rate, since the unit does not convert rates.
    ASSERT_EQ(unit->SetClientFormat(AudioFormat::LinearPcm(unit->DeviceFormat().sampleRate, 1, 32,
                                                           host::kAudioFlagFloat | host::kAudioFlagPacked)),
              AudioError::None);
    Periods periods;
    periods.unit = unit.get();
    ASSERT_EQ(unit->SetInputCallback(CountPeriod, &periods), AudioError::None);
    // Outside a period there is nothing to render.
    float sample;
    host::AudioBufferList list{1, {{1, 4, &sample}}};
    // A null timestamp and no running period: Render must refuse with BadState.
    EXPECT_EQ(unit->Render(nullptr, 1, &list), AudioError::BadState);
    ASSERT_EQ(unit->Start(), AudioError::None);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (periods.count < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The unit is destroyed before the counts are read.
    unit.reset();
    EXPECT_GE(periods.count, 5);
    EXPECT_EQ(periods.loud, 0);
}

} // namespace

namespace {

// Collects every rendered s16 sample in order, under the lock the test thread also takes.
struct Recorder {
    AudioUnit* unit = nullptr;
    std::mutex lock;
    std::vector<std::int16_t> samples;
};

std::int32_t RecordPeriod(void* context, std::uint32_t*, const host::AudioTimeStamp* time, std::uint32_t,
                          std::uint32_t frames, host::AudioBufferList*)
{
    auto* recorder = static_cast<Recorder*>(context);
    std::vector<std::int16_t> period(frames);
    host::AudioBufferList list{1, {{1, frames * 2, period.data()}}};
    if (recorder->unit->Render(time, frames, &list) != AudioError::None)
        return 1;
    std::lock_guard<std::mutex> guard(recorder->lock);
    recorder->samples.insert(recorder->samples.end(), period.begin(), period.end());
    return 0;
}

TEST(AudioInput, AWaveFileSourcePlaysItsSamplesInALoop)
{
    // 1,000 frames of s16 mono at 8,000 Hz, each frame its own value.
    std::vector<std::uint8_t> file;
    // Appends the low `bytes` bytes of value, least significant first, as the WAV fields need.
    auto put = [&file](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    const std::uint32_t frames = 1000;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size is 36 header bytes after this field, plus the sample data. The 36 are "WAVE",
    // the 24-byte fmt chunk and the 8-byte data chunk header.
    put(36 + frames * 2, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // fmt chunk: size 16, format 1 (PCM), 1 channel, 8000 Hz, 16000 bytes per second, 2-byte
    // frames, 16 bits.
    put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(16000, 4), put(2, 2), put(16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(frames * 2, 4);
    for (std::uint32_t f = 0; f < frames; ++f)
        put(static_cast<std::uint16_t>(f * 60 - 30000), 2);
    // mkstemp replaces the XXXXXX in `path` with a unique name and opens the file.
    char path[] = "/tmp/qin-input-XXXXXX";
    int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    close(descriptor);

    bool used = host::AudioDevices::UseInputSource(std::string("wav:") + path);
    // The file is removed before the device is described or opened. From here on the test relies
    // only on what UseInputSource took from it.
    unlink(path);
    ASSERT_TRUE(used);
    host::AudioDeviceInfo info;
    ASSERT_TRUE(host::AudioDevices::Describe(host::AudioDevices::DefaultInput(), &info));
    // The device takes its rate and channel count from the file's fmt chunk.
    EXPECT_EQ(info.nominalRate, 8000);
    EXPECT_EQ(info.inputChannels, 1u);

    std::unique_ptr<AudioUnit> unit = AudioUnit::OpenInput(host::AudioDevices::DefaultInput());
    ASSERT_TRUE(unit);
    // The client format matches the file exactly, so samples must come back unchanged.
    ASSERT_EQ(unit->SetClientFormat(AudioFormat::LinearPcm(8000, 1, 16, kSigned)), AudioError::None);
    Recorder recorder;
    recorder.unit = unit.get();
    ASSERT_EQ(unit->SetInputCallback(RecordPeriod, &recorder), AudioError::None);
    ASSERT_EQ(unit->Start(), AudioError::None);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(recorder.lock);
            // 2500 samples are two and a half passes through the 1000-frame file, so two
            // wrap-arounds are checked.
            if (recorder.samples.size() >= 2500 || std::chrono::steady_clock::now() > deadline)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    unit.reset();
    ASSERT_GE(recorder.samples.size(), 2500u);
    for (std::size_t n = 0; n < 2500; ++n)
        ASSERT_EQ(recorder.samples[n], static_cast<std::int16_t>((n % frames) * 60 - 30000)) << "frame " << n;
}

} // namespace
