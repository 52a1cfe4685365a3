// The input device: SDL's default capture device, or the source a runtime
// setting names (QIN_AUDIO_INPUT), which test machines use in place of a
// microphone. A named source runs on a host thread of its own at the
// device's real-time pace, period after period, and is reported as the
// default input device; listeners (input units) hear every period either way.
#include "host/audio_internal.h"
#include "host/clock.h"
#include "host/files.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>

namespace host {
namespace audio {

namespace {

constexpr double kSourceRate = 48000;
// Capture is opened at this rate and the sine source runs at it, so a sine frequency must stay
// below half of it (24000 Hz).
constexpr std::uint32_t kPeriodFrames = 512;
// Used when a "sine:" setting gives no amplitude of its own.
constexpr double kDefaultAmplitude = 0.5;
// A source that fell this far behind (a busy host) starts again from now
// rather than delivering a burst of periods at once.
constexpr std::uint64_t kMostLateNanoseconds = 200'000'000;

// Capture is fed by SDL's callback thread; Sine and File are produced by Pump on its own thread.
enum class SourceKind { Capture, Sine, File };

// Every field is read and written only under `lock`, from callers, Pump and the SDL callback
// alike; `position` counts frames since the last named source was applied.
struct InputState {
    std::mutex lock;
    bool configured = false;
    SourceKind kind = SourceKind::Capture;
    double frequency = 0;
    double amplitude = kDefaultAmplitude;
    std::vector<float> file; // interleaved frames of a file source
    std::uint32_t channels = 1;
    double rate = kSourceRate;
    std::string name;
    std::string uniqueId;
    std::uint64_t position = 0; // frames delivered by the current source

    std::vector<std::shared_ptr<InputListener>> listeners;

    std::condition_variable wake;
    bool pumpStarted = false;

    SDL_AudioDeviceID capture = 0;
    bool captureTried = false;
    bool captureAvailable = false;
    std::string captureName;
};

// Never destroyed: its threads may run while the process exits.
InputState& Input()
{
    // Allocated on first call and never deleted, so static destruction at exit cannot tear it down
    // under a running thread.
    static InputState* state = new InputState;
    return *state;
}

std::uint32_t Little32(const std::uint8_t* p)
{
    // Assembles the four bytes least significant first, as RIFF stores them.
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::uint16_t Little16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// A PCM (8, 16, 24, 32 bits) or float WAVE file as interleaved floats.
bool LoadWave(const std::string& path, std::vector<float>* frames, std::uint32_t* channels, double* rate)
{
    std::vector<std::uint8_t> bytes;
    // Twelve bytes cover the RIFF header: tag, total size and form type.
    if (ReadWholeFile(path.c_str(), &bytes) != FileRead::Done || bytes.size() < 12 ||
        std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return false;
    AudioFormat format{};
    bool haveFormat = false;
    // Chunks start after the header; each one has a 4-byte id and a 4-byte body size.
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = Little32(&bytes[at + 4]);
        std::size_t body = at + 8;
        std::size_t available = bytes.size() - body;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16 && size <= available) {
            std::uint16_t tag = Little16(&bytes[body]);
            // For the extensible tag, the first two bytes of the sub-format GUID at body offset 24
            // hold the real format tag.
            if (tag == 0xFFFE && size >= 40)
                tag = Little16(&bytes[body + 24]);
            std::uint32_t count = Little16(&bytes[body + 2]);
            std::uint32_t bits = Little16(&bytes[body + 14]);
            // Tag 3 is float, integers over 8 bits are signed, and 8-bit PCM is unsigned (only the
            // packed flag).
            std::uint32_t flags =
                kAudioFlagPacked | (tag == 3 ? kAudioFlagFloat : bits > 8 ? kAudioFlagSignedInteger : 0);
            if (tag != 1 && tag != 3)
                return false;
            format = AudioFormat::LinearPcm(Little32(&bytes[body + 4]), count, bits, flags);
            // Only mono or stereo is accepted; any other channel count or unsupported format
            // rejects the whole file.
            haveFormat = IsSupportedPcm(format) && count <= 2;
            if (!haveFormat)
                return false;
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && haveFormat) {
            // A truncated data chunk is read for whatever whole frames remain: with 4-byte frames
            // and 1002 bytes available, 250 frames.
            auto count =
                static_cast<std::uint32_t>(std::min<std::size_t>(size, available) / format.bytesPerFrame);
            if (!count)
                return false;
            AudioBufferList list{1, {{format.channelsPerFrame, count * format.bytesPerFrame, &bytes[body]}}};
            frames->resize(std::size_t{count} * format.channelsPerFrame);
            DecodePcm(format, list, 0, count, frames->data());
            *channels = format.channelsPerFrame;
            *rate = format.sampleRate;
            return true;
        }
        // A chunk whose body runs past the end ends the scan.
        if (size > available)
            break;
        // Bodies are padded to even length: a 5-byte chunk at 12 puts the next one at 12 + 8 + 5 +
        // 1 = 26.
        at = body + size + (size & 1);
    }
    return false;
}

// Advances `position` and copies the listener list under the lock, then calls each listener
// unlocked, so a listener may add or remove listeners from inside Period without deadlock.
void Deliver(InputState& s, const float* data, std::uint32_t frames)
{
    AudioTimeStamp time{};
    // Thread-local so each delivering thread reuses its allocation; clearing afterwards drops the
    // references taken for this period.
    thread_local std::vector<std::shared_ptr<InputListener>> listeners;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        time.sampleTime = static_cast<double>(s.position);
        s.position += frames;
        listeners = s.listeners;
    }
    time.hostNanoseconds = Clock::MonotonicNanoseconds();
    for (const auto& listener : listeners)
        listener->Period(data, frames, time);
    listeners.clear();
}

// Called with `lock` held, from the wait predicate in Pump.
bool AnyoneListening(InputState& s)
{
    for (const auto& listener : s.listeners)
        if (listener->WantsPeriods())
            return true;
    return false;
}

// The named sources' thread: one period at a time, on the clock.
void Pump()
{
    InputState& s = Input();
    std::vector<float> period;
    std::uint64_t due = 0;
    for (;;) {
        std::uint32_t channels;
        double rate;
        {
            std::unique_lock<std::mutex> guard(s.lock);
            // Sleeps while the source is capture or no listener wants periods; WakeInput and
            // ApplySettingLocked's start are what prompt a recheck.
            s.wake.wait(guard, [&s] { return s.kind != SourceKind::Capture && AnyoneListening(s); });
            channels = s.channels;
            rate = s.rate;
            period.resize(std::size_t{kPeriodFrames} * channels);
            std::uint64_t first = s.position;
            if (s.kind == SourceKind::Sine) {
                // From the frame number, so the phase never drifts.
                for (std::uint32_t f = 0; f < kPeriodFrames; ++f) {
                    // Computed from the absolute frame number: at 440 Hz and 48000 Hz, frame 48000
                    // gives 440 cycles, fmod 0, exactly back in phase.
                    double cycles = std::fmod(s.frequency * static_cast<double>(first + f) / rate, 1.0);
                    period[f] = static_cast<float>(s.amplitude * std::sin(2.0 * std::numbers::pi * cycles));
                }
            } else {
                // The file loops; `length` is never zero because LoadWave rejects a data chunk
                // with no whole frame.
                std::size_t length = s.file.size() / channels;
                for (std::uint32_t f = 0; f < kPeriodFrames; ++f) {
                    std::size_t at = static_cast<std::size_t>((first + f) % length);
                    std::memcpy(&period[std::size_t{f} * channels], &s.file[at * channels], channels * sizeof(float));
                }
            }
        }
        std::uint64_t now = Clock::MonotonicNanoseconds();
        // 512 frames at 48000 Hz is 10,666,666 ns per period.
        auto periodNanoseconds = static_cast<std::uint64_t>(kPeriodFrames * 1e9 / rate);
        // The first period, or one more than 200 ms late, restarts the schedule from now instead
        // of catching up in a burst.
        if (due == 0 || now > due + kMostLateNanoseconds)
            due = now;
        if (due > now)
            std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
        // Advancing from the previous due time rather than from now keeps the average pace exact
        // despite sleep overshoot.
        due += periodNanoseconds;
        // Delivered without the lock held; the setting may change meanwhile, and the next period
        // picks it up.
        Deliver(s, period.data(), kPeriodFrames);
    }
}

void SDLCALL CaptureCallback(void*, Uint8* stream, int length)
{
    InputState& s = Input();
    std::uint32_t channels;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        channels = s.channels;
    }
    // `length` is in bytes: 2048 bytes of mono float32 make 512 frames.
    Deliver(s, reinterpret_cast<const float*>(stream),
            static_cast<std::uint32_t>(length) / (channels * sizeof(float)));
}

// SDL's default capture device, float32 mono at 48 kHz (SDL converts).
bool OpenCaptureLocked(InputState& s)
{
    // Opened at most once; a failure is remembered and never retried.
    if (s.captureTried)
        return s.captureAvailable;
    s.captureTried = true;
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(kSourceRate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = kPeriodFrames;
    wanted.callback = CaptureCallback;
    SDL_AudioSpec granted{};
    // With no allowed changes, SDL converts whatever the hardware gives into the wanted spec; the
    // device opens paused until WakeInput unpauses it.
    s.capture = SDL_OpenAudioDevice(nullptr, 1, &wanted, &granted, 0);
    if (!s.capture)
        return false;
    // Names the first capture device, falling back to a generic name when SDL reports none.
    const char* name = SDL_GetNumAudioDevices(1) > 0 ? SDL_GetAudioDeviceName(0, 1) : nullptr;
    s.captureName = name ? name : "Default input";
    s.captureAvailable = true;
    return true;
}

bool ApplySettingLocked(InputState& s, const std::string& setting)
{
    // An empty setting selects capture and succeeds even when no device opens; DescribeInput then
    // reports no device through captureAvailable.
    if (setting.empty()) {
        s.kind = SourceKind::Capture;
        s.channels = 1;
        s.rate = kSourceRate;
        s.file.clear();
        s.configured = true;
        OpenCaptureLocked(s);
        s.name = s.captureName;
        s.uniqueId = "sdl-input-default";
        return true;
    }
    // Form "sine:FREQ" or "sine:FREQ:AMP", e.g. "sine:440:0.25"; every rejection returns before
    // any state changes.
    if (setting.rfind("sine:", 0) == 0) {
        char* end = nullptr;
        const char* text = setting.c_str() + 5;
        double frequency = std::strtod(text, &end);
        double amplitude = kDefaultAmplitude;
        if (end == text || !std::isfinite(frequency) || frequency <= 0 || frequency >= kSourceRate / 2)
            return false;
        if (*end == ':') {
            const char* amplitudeText = end + 1;
            amplitude = std::strtod(amplitudeText, &end);
            if (end == amplitudeText || !std::isfinite(amplitude) || amplitude < 0 || amplitude > 1)
                return false;
        }
        // Any text left after the numbers rejects the setting.
        if (*end)
            return false;
        s.kind = SourceKind::Sine;
        s.frequency = frequency;
        s.amplitude = amplitude;
        s.channels = 1;
        s.rate = kSourceRate;
        s.file.clear();
        char name[64];
        std::snprintf(name, sizeof name, "Test tone (sine %g Hz)", frequency);
        s.name = name;
        s.uniqueId = "qin-input-sine";
    } else if (setting.rfind("wav:", 0) == 0) {
        std::vector<float> frames;
        std::uint32_t channels = 0;
        double rate = 0;
        if (!LoadWave(setting.substr(4), &frames, &channels, &rate))
            return false;
        s.kind = SourceKind::File;
        s.file = std::move(frames);
        s.channels = channels;
        s.rate = rate;
        std::string path = setting.substr(4);
        // Shows only the part after the last '/'; with no slash, npos + 1 wraps to 0 and the whole
        // path is kept.
        s.name = "Test input (" + path.substr(path.find_last_of('/') + 1) + ")";
        s.uniqueId = "qin-input-file";
    } else {
        return false;
    }
    s.configured = true;
    // A new named source always starts from frame 0.
    s.position = 0;
    // One detached pump thread serves every later named source.
    if (!s.pumpStarted) {
        s.pumpStarted = true;
        std::thread(Pump).detach();
    }
    return true;
}

// The setting of the environment, taken once; an unusable one leaves the
// host without an input device rather than falling back to a microphone.
void EnsureConfiguredLocked(InputState& s)
{
    // Once configured, by the environment or by UseInputSource, the environment variable is never
    // read again.
    if (s.configured)
        return;
    const char* setting = std::getenv("QIN_AUDIO_INPUT");
    // A rejected setting leaves capture marked as tried and unavailable, so no device is reported
    // and none is opened later.
    if (!ApplySettingLocked(s, setting ? setting : "")) {
        s.configured = true;
        s.kind = SourceKind::Capture;
        s.captureTried = true;
        s.captureAvailable = false;
    }
}

} // namespace

InputDescription DescribeInput()
{
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    EnsureConfiguredLocked(s);
    InputDescription description;
    // A named source is always present; capture is present only if its device opened.
    description.present = s.kind != SourceKind::Capture || s.captureAvailable;
    if (!description.present)
        return description;
    description.name = s.name;
    description.uniqueId = s.uniqueId;
    description.channels = s.channels;
    description.rate = s.rate;
    description.bufferFrames = kPeriodFrames;
    return description;
}

// Registering does not start delivery; WakeInput does that once the listener wants periods.
void AddInputListener(const std::shared_ptr<InputListener>& listener)
{
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    EnsureConfiguredLocked(s);
    s.listeners.push_back(listener);
}

void RemoveInputListener(const InputListener* listener)
{
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    // Matches by address; a period already being delivered from a snapshot may still reach the
    // removed listener.
    std::erase_if(s.listeners, [listener](const auto& entry) { return entry.get() == listener; });
}

void WakeInput()
{
    InputState& s = Input();
    std::lock_guard<std::mutex> guard(s.lock);
    // Unpausing is all capture needs; SDL then calls CaptureCallback each period.
    if (s.kind == SourceKind::Capture && s.captureAvailable)
        SDL_PauseAudioDevice(s.capture, 0);
    // Lets Pump re-evaluate its wait predicate.
    s.wake.notify_all();
}

} // namespace audio

// Refuses while any listener is registered, so no listener sees the format change under it; a
// rejected setting leaves the previous source in place.
bool AudioDevices::UseInputSource(const std::string& setting)
{
    audio::InputState& s = audio::Input();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.listeners.empty())
        return false;
    return audio::ApplySettingLocked(s, setting);
}

} // namespace host
