// The one SDL playback stream: float32 stereo at the rate SDL grants. Its
// callback is the render thread: every pass mixes the registered sources
// (graphs and output units), clamps the sum and keeps the last window of it
// for tests (`Recent`, and Logs/mixed.wav at exit with QIN_AUDIO_KEEP).
#include "host/audio_internal.h"
#include "host/files.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace host {
namespace audio {

namespace {

// The rate asked for when QIN_AUDIO_RATE is unset or rejected; SDL may grant another, since the
// device is opened with frequency change allowed, and the granted rate is what the rest of the
// code uses.
constexpr int kWantedRate = 48000;
// Inclusive bounds on QIN_AUDIO_RATE; a value outside them falls back to kWantedRate.
constexpr int kLowestWantedRate = 8000;
constexpr int kHighestWantedRate = 192000;
// Frames per callback asked for; SDL may grant a different count, which becomes bufferFrames.
constexpr int kWantedFrames = 512;
// The kept window when QIN_AUDIO_KEEP is unset or not a positive finite number; a larger request
// is cut to kLongestKeepSeconds.
constexpr double kDefaultKeepSeconds = 2.0;
constexpr double kLongestKeepSeconds = 600.0;

// Shared by API callers and the render thread under three locks: openLock guards the device
// fields, sourcesLock the source list, and keptLock the kept ring together with the played count.
struct OutputState {
    std::mutex openLock;
    // Set by the first OpenOutput, so a failed open is never retried; available becomes true only
    // once the device is open and the ring is sized.
    bool tried = false;
    bool available = false;
    SDL_AudioDeviceID device = 0;
    double rate = 0;
    std::uint32_t bufferFrames = 0;
    std::string deviceName;

    std::mutex sourcesLock;
    std::vector<std::shared_ptr<OutputSource>> sources;

    // The kept window, a ring of interleaved stereo frames.
    std::mutex keptLock;
    std::vector<float> kept;
    // Ring capacity in frames (kept holds twice as many floats); zero means nothing is kept.
    // keptNext is the slot written next, which is the oldest frame once the ring has wrapped.
    std::size_t keptFrames = 0;
    std::size_t keptNext = 0;
    // Frames rendered since the open, counted even when nothing is kept; Recent uses it to tell
    // how much of the ring holds real output.
    std::uint64_t played = 0;
    // True only when QIN_AUDIO_KEEP parsed as valid; without it WriteKeptOutput writes nothing.
    bool keepRequested = false;
};

// Never destroyed: the render thread may run while the process exits.
OutputState& Output()
{
    static OutputState* state = new OutputState;
    return *state;
}

// The whole string must parse: "2.5" gives 2.5 seconds with requested true, "2.5s" gives the
// default with requested false, and "1000" is cut to 600.
double KeepSeconds(bool* requested)
{
    const char* setting = std::getenv("QIN_AUDIO_KEEP");
    *requested = false;
    if (!setting || !*setting)
        return kDefaultKeepSeconds;
    char* end = nullptr;
    double seconds = std::strtod(setting, &end);
    if (end == setting || *end || !std::isfinite(seconds) || seconds <= 0)
        return kDefaultKeepSeconds;
    *requested = true;
    return std::min(seconds, kLongestKeepSeconds);
}

// The rate asked of the output device: QIN_AUDIO_RATE when it is a whole
// number of hertz the device could play, else 48,000.
int WantedRate()
{
    const char* setting = std::getenv("QIN_AUDIO_RATE");
    if (!setting || !*setting)
        return kWantedRate;
    char* end = nullptr;
    long rate = std::strtol(setting, &end, 10);
    if (end == setting || *end || rate < kLowestWantedRate || rate > kHighestWantedRate)
        return kWantedRate;
    return static_cast<int>(rate);
}

// Stores the clamped mix of a pass. With keptFrames 4, keptNext 3 and 2 frames, the frames land in
// slots 3 then 0 and keptNext ends at 1.
void Keep(const float* mix, std::uint32_t frames)
{
    OutputState& s = Output();
    std::lock_guard<std::mutex> guard(s.keptLock);
    s.played += frames;
    if (!s.keptFrames)
        return;
    for (std::uint32_t f = 0; f < frames; ++f) {
        s.kept[2 * s.keptNext] = mix[2 * f];
        s.kept[2 * s.keptNext + 1] = mix[2 * f + 1];
        s.keptNext = (s.keptNext + 1) % s.keptFrames;
    }
}

// length is in bytes and a frame is two floats, so 4096 bytes make 512 frames. The buffer is
// zeroed first because every source adds into it.
void SDLCALL RenderPass(void*, Uint8* stream, int length)
{
    OutputState& s = Output();
    auto* mix = reinterpret_cast<float*>(stream);
    std::uint32_t frames = static_cast<std::uint32_t>(length) / (2 * sizeof(float));
    std::memset(stream, 0, static_cast<std::size_t>(length));

    // A copy, so sources come and go while the pass runs; the copy keeps
    // each one alive until the pass is over.
    thread_local std::vector<std::shared_ptr<OutputSource>> pass;
    {
        std::lock_guard<std::mutex> guard(s.sourcesLock);
        pass = s.sources;
    }
    for (const auto& source : pass)
        source->MixInto(mix, frames);
    pass.clear();

    // Two samples per frame.
    ClampSamples(mix, 2 * std::size_t{frames});
    Keep(mix, frames);
}

} // namespace

// Only the first call opens; later calls return its result, even a failure. The ring is sized
// before the device is unpaused, so the first pass's Keep finds it ready.
bool OpenOutput()
{
    OutputState& s = Output();
    std::lock_guard<std::mutex> guard(s.openLock);
    if (s.tried)
        return s.available;
    s.tried = true;
    // The audio subsystem is initialised only if it is not running already.
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec wanted{};
    wanted.freq = WantedRate();
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = kWantedFrames;
    wanted.callback = RenderPass;
    SDL_AudioSpec granted{};
    s.device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &granted,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!s.device)
        return false;
    s.rate = granted.freq;
    s.bufferFrames = granted.samples;
    // The reported name is that of the first playback device SDL lists, while the device opened is
    // SDL's default (a null name).
    const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(0, 0) : nullptr;
    s.deviceName = name ? name : "Default output";
    {
        std::lock_guard<std::mutex> keptGuard(s.keptLock);
        double seconds = KeepSeconds(&s.keepRequested);
        // For example, 2 seconds at 48,000 Hz gives 96,000 frames, or 192,000 floats.
        s.keptFrames = static_cast<std::size_t>(seconds * s.rate);
        s.kept.assign(2 * s.keptFrames, 0.0f);
    }
    s.available = true;
    // Unpausing starts the callbacks.
    SDL_PauseAudioDevice(s.device, 0);
    return true;
}

// Zero until an open has succeeded, as is OutputBufferFrames.
double OutputRate()
{
    OutputState& s = Output();
    std::lock_guard<std::mutex> guard(s.openLock);
    return s.available ? s.rate : 0;
}

std::uint32_t OutputBufferFrames()
{
    OutputState& s = Output();
    std::lock_guard<std::mutex> guard(s.openLock);
    return s.available ? s.bufferFrames : 0;
}

void AddOutputSource(const std::shared_ptr<OutputSource>& source)
{
    OutputState& s = Output();
    std::lock_guard<std::mutex> guard(s.sourcesLock);
    s.sources.push_back(source);
}

// Removes by pointer identity. A pass that has already copied the list may still call the source's
// MixInto once after this returns.
void RemoveOutputSource(const OutputSource* source)
{
    OutputState& s = Output();
    std::lock_guard<std::mutex> guard(s.sourcesLock);
    std::erase_if(s.sources, [source](const auto& entry) { return entry.get() == source; });
}

} // namespace audio

// Asking for the default output opens the device as a side effect, and so does List.
std::uint32_t AudioDevices::DefaultOutput()
{
    return audio::OpenOutput() ? audio::kOutputDeviceId : 0;
}

std::uint32_t AudioDevices::DefaultInput()
{
    return audio::DescribeInput().present ? audio::kInputDeviceId : 0;
}

std::vector<std::uint32_t> AudioDevices::List()
{
    std::vector<std::uint32_t> devices;
    if (DefaultOutput())
        devices.push_back(audio::kOutputDeviceId);
    if (DefaultInput())
        devices.push_back(audio::kInputDeviceId);
    return devices;
}

bool AudioDevices::Describe(std::uint32_t device, AudioDeviceInfo* info)
{
    if (!info)
        return false;
    if (device == audio::kOutputDeviceId && audio::OpenOutput()) {
        audio::OutputState& s = audio::Output();
        AudioDeviceInfo out;
        out.id = device;
        out.name = s.deviceName;
        out.uniqueId = "sdl-output-default";
        out.outputChannels = 2;
        out.nominalRate = audio::OutputRate();
        out.bufferFrames = audio::OutputBufferFrames();
        out.alive = true;
        out.jackConnected = true;
        *info = out;
        return true;
    }
    if (device == audio::kInputDeviceId) {
        audio::InputDescription input = audio::DescribeInput();
        if (!input.present)
            return false;
        AudioDeviceInfo in;
        in.id = device;
        in.name = input.name;
        in.uniqueId = input.uniqueId;
        in.inputChannels = input.channels;
        in.nominalRate = input.rate;
        in.bufferFrames = input.bufferFrames;
        in.alive = true;
        in.jackConnected = true;
        *info = in;
        return true;
    }
    return false;
}

// Returns up to frames of the newest output, oldest first, interleaved, limited by both played and
// capacity. With keptFrames 8, keptNext 2 and 3 frames: from is (2+8-3)%8 = 7, so slots 7, 0, 1
// are read. The max with 1 keeps the modulo from dividing by zero when nothing is kept; frames is
// then 0 and the loop never runs.
std::vector<float> AudioDevices::Recent(std::size_t frames)
{
    audio::OutputState& s = audio::Output();
    std::lock_guard<std::mutex> guard(s.keptLock);
    std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(s.played, s.keptFrames));
    frames = std::min(frames, available);
    std::vector<float> recent(2 * frames);
    std::size_t from = (s.keptNext + s.keptFrames - frames) % std::max<std::size_t>(s.keptFrames, 1);
    for (std::size_t f = 0; f < frames; ++f) {
        std::size_t at = (from + f) % s.keptFrames;
        recent[2 * f] = s.kept[2 * at];
        recent[2 * f + 1] = s.kept[2 * at + 1];
    }
    return recent;
}

std::uint64_t AudioDevices::PlayedFrames()
{
    audio::OutputState& s = audio::Output();
    std::lock_guard<std::mutex> guard(s.keptLock);
    return s.played;
}

double AudioDevices::OutputRate()
{
    return audio::OutputRate();
}

// Writes a 44-byte WAVE header for format 3 (IEEE float), 2 channels of 32 bits, little-endian
// through put32 and put16, followed by the kept frames. Returns false when keeping was not
// requested or nothing has played.
bool AudioDevices::WriteKeptOutput(const std::string& path)
{
    audio::OutputState& s = audio::Output();
    std::size_t frames;
    {
        std::lock_guard<std::mutex> guard(s.keptLock);
        if (!s.keepRequested || !s.played)
            return false;
        frames = s.keptFrames;
    }
    // Recent locks again, so the ring may advance between reading the count and copying the
    // frames.
    std::vector<float> samples = Recent(frames);
    auto rate = static_cast<std::uint32_t>(audio::OutputRate());
    std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    std::vector<std::uint8_t> file;
    auto put32 = [&file](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto put16 = [&file](std::uint16_t v) {
        file.push_back(static_cast<std::uint8_t>(v));
        file.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto putTag = [&file](const char* tag) { file.insert(file.end(), tag, tag + 4); };
    putTag("RIFF");
    // The RIFF size counts "WAVE" (4), the fmt chunk header and body (8+16) and the data chunk
    // header (8), plus the data.
    put32(4 + 8 + 16 + 8 + dataBytes);
    putTag("WAVE");
    putTag("fmt ");
    put32(16);
    put16(3); // IEEE float
    put16(2);
    put32(rate);
    // Byte rate is rate × 2 channels × 4 bytes, and the block align that follows is 8.
    put32(rate * 8);
    put16(8);
    put16(32);
    putTag("data");
    put32(dataBytes);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
    file.insert(file.end(), bytes, bytes + dataBytes);
    return WriteWholeFile(path.c_str(), file.data(), file.size(), false);
}

} // namespace host
