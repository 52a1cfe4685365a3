// Host audio: the devices, the audio graphs (a default output fed by a 3D
// mixer), output and input units, and format converters. One real backend:
// SDL2 plays one float32 stereo stream and captures the default input; the
// mixing and every conversion are our own (see the mixing law below).
//
// Threads: render callbacks, render notifications and input callbacks run
// on host threads that are not emulated threads (SDL's playback thread, the
// capture thread, the input source's thread). Every call here is safe from
// any thread unless it says otherwise. Failures are AudioError values; every
// graph, unit and converter has one owner, and destroying it is its release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

enum class AudioError : std::int32_t {
    None = 0,
    NoDevice,     // no such device, or the host has none (callers: "no driver")
    BadParameter, // unknown parameter, or a value that is not finite or out of range
    BadBus,       // a bus beyond the mixer's count
    BadFormat,    // a format this layer does not take
    BadCookie,    // a magic cookie that does not describe the format
    BadState,     // a call the object's state does not allow now
    InputFailed,  // a converter's input procedure answered a non-zero status
    HostFailure,  // SDL refused
};

const char* AudioErrorName(AudioError error);

// A stream format: 40 bytes with no padding, zero-filled by its makers, so
// caches compare records with memcmp.
struct AudioFormat {
    double sampleRate;
    std::uint32_t formatId;
    std::uint32_t flags;
    std::uint32_t bytesPerPacket;
    std::uint32_t framesPerPacket;
    std::uint32_t bytesPerFrame;
    std::uint32_t channelsPerFrame;
    std::uint32_t bitsPerChannel;
    std::uint32_t reserved;

    // Integer or float PCM, interleaved unless the flags say otherwise
    // (then bytes per frame are those of one channel).
    static AudioFormat LinearPcm(double rate, std::uint32_t channels, std::uint32_t bits, std::uint32_t flags);
    // The mixer's input format: float32, one buffer per channel.
    static AudioFormat MixerInput(double rate, std::uint32_t channels);
    // MS-ADPCM blocks of `blockAlign` bytes holding `framesPerBlock` frames.
    static AudioFormat MsAdpcm(double rate, std::uint32_t channels, std::uint32_t blockAlign,
                               std::uint32_t framesPerBlock);
};
static_assert(sizeof(AudioFormat) == 40);
bool SameAudioFormat(const AudioFormat& a, const AudioFormat& b);

constexpr std::uint32_t kAudioFormatLinearPcm = 0x6C70636D; // 'lpcm'
constexpr std::uint32_t kAudioFormatMsAdpcm = 0x6D730002;   // "ms" 0 2
constexpr std::uint32_t kAudioFlagFloat = 1;
constexpr std::uint32_t kAudioFlagBigEndian = 2;
constexpr std::uint32_t kAudioFlagSignedInteger = 4;
constexpr std::uint32_t kAudioFlagPacked = 8;
constexpr std::uint32_t kAudioFlagNonInterleaved = 32;

// Sound data handed across: interleaved formats use one buffer, the mixer's
// non-interleaved format one per channel (never more than two).
struct AudioBuffer {
    std::uint32_t channels;
    std::uint32_t bytes;
    void* data;
};
struct AudioBufferList {
    std::uint32_t count;
    AudioBuffer buffers[2];
};

struct AudioTimeStamp {
    double sampleTime; // frames rendered by this graph or unit before this pass
    std::uint64_t hostNanoseconds;
};

// Render action flags.
constexpr std::uint32_t kRenderPreRender = 4;
constexpr std::uint32_t kRenderPostRender = 8;
constexpr std::uint32_t kRenderOutputIsSilence = 16;

// Pulls `frames` frames into `data` (a bus: the mixer input format; an
// output unit: its client format). A non-zero result or the silence flag
// makes the pass silent for this source. Also the shape of render
// notifications (bus 0; data is the pass's output, or null before it) and of
// input callbacks (bus 1; data null: the callback renders the unit itself).
using AudioRenderCallback = std::int32_t (*)(void* context, std::uint32_t* flags, const AudioTimeStamp* time,
                                             std::uint32_t bus, std::uint32_t frames, AudioBufferList* data);

// --- Devices -------------------------------------------------------------------

struct AudioDeviceInfo {
    std::uint32_t id = 0;
    std::string name;
    std::string uniqueId;
    std::uint32_t inputChannels = 0;
    std::uint32_t outputChannels = 0;
    double nominalRate = 0;
    std::uint32_t bufferFrames = 0;
    bool alive = false;
    bool jackConnected = false;
};

class AudioDevices {
public:
    // Ids are never 0. The default output is SDL's default playback device,
    // opened (and SDL's audio started) on first use at 48,000 Hz, or at the
    // rate QIN_AUDIO_RATE names (8,000 to 192,000; the device may grant
    // another, which OutputRate reports); 0 when SDL cannot open
    // it. The default input is the source QIN_AUDIO_INPUT names, else SDL's
    // default capture device; 0 when there is neither.
    static std::uint32_t DefaultOutput();
    static std::uint32_t DefaultInput();
    static std::vector<std::uint32_t> List();
    static bool Describe(std::uint32_t device, AudioDeviceInfo* info);

    // The input source, as QIN_AUDIO_INPUT gives it (read on first use):
    //   "sine:FREQUENCY[:AMPLITUDE]"  a mono 48,000 Hz sine (amplitude 0.5)
    //   "wav:PATH"                    a PCM or float WAVE file, looped
    // An empty setting means SDL's capture device. False (and the source
    // unchanged) for a setting that cannot be used, and while an input unit
    // is open.
    static bool UseInputSource(const std::string& setting);

    // Observation point: the last `frames` frames handed to the host
    // (interleaved stereo float), oldest first; fewer when fewer were played.
    // The window holds QIN_AUDIO_KEEP seconds (2 when unset).
    static std::vector<float> Recent(std::size_t frames);
    // Frames handed to the host so far.
    static std::uint64_t PlayedFrames();
    // The rate of the output stream; 0 before it is open.
    static double OutputRate();
    // When QIN_AUDIO_KEEP is set and sound was played: writes the window as
    // a 32-bit float stereo WAVE file. True when written.
    static bool WriteKeptOutput(const std::string& path);
};

// --- Graphs: the default output fed by a 3D mixer -----------------------------
//
// Mixing law. Each pass of N output frames:
// - A bus with a render callback pulls just the frames that cover the pass,
//   never more than ceil(N x step) + 1, where step = playback rate x bus rate
//   / output rate; it keeps its fractional phase and the frames it has not
//   passed yet, and reads between frames linearly (a step of 1 reads every
//   frame as it came).
// - Gain = 10^(dB/20) x distance gain; the distance gain is 0 dB up to the
//   reference distance, then -20 log10(d / reference) with d at most the
//   maximum distance, floored at minus the maximum attenuation.
// - Azimuth is folded into -90..90 (a source behind mirrors to the front):
//   a mono bus is panned with equal power (left = cos, right = sin of
//   (azimuth + 90) / 2 degrees); a stereo bus gets a balance whose far
//   channel is scaled by cos(|azimuth|) (0 at the side). Elevation is kept
//   and ignored.
// - A bus given a balance is not placed in 3D: a mono bus plays on both
//   channels at full level, a stereo bus keeps its channels, and the far
//   channel is attenuated by |balance| dB (negative balance: to the left,
//   the right channel attenuated). Setting an azimuth places it in 3D again.
// - The buses are summed; the sum is clamped to -1..1 when it is handed to
//   SDL together with the other graphs and output units.

enum class MixerParameter : std::uint32_t {
    Azimuth = 0,      // degrees, -360..360
    Elevation = 1,    // degrees, -90..90 (ignored)
    Distance = 2,     // metres, 0 and up
    Gain = 3,         // dB, at most 60 (very low values are silence)
    PlaybackRate = 4, // multiplier, kLowestPlaybackRate..kHighestPlaybackRate
    Balance = 5,      // dB, -200..200
};

// What a bus's rate may be: XAudio2's frequency ratios (1/1024 up to 1024)
// times a source rate of 1,000 to 200,000 Hz over a 44,100 Hz bus.
constexpr float kLowestPlaybackRate = 1.0f / 65536;
constexpr float kHighestPlaybackRate = 8192;

struct DistanceParameters {
    float referenceDistance;  // above 0
    float maximumDistance;    // at least the reference distance
    float maximumAttenuation; // dB, 0 and up
};

class AudioGraph {
public:
    static constexpr std::uint32_t kMaxBuses = 256;

    // A graph with `buses` mixer inputs, stopped and connected to the output.
    // NoDevice when the host has no output device.
    static std::unique_ptr<AudioGraph> Create(std::uint32_t buses, AudioError* error = nullptr);
    // Waits for a pass in progress (unless called from it: then the graph is
    // freed when the pass ends). The render callbacks are not called again.
    ~AudioGraph();
    AudioGraph(const AudioGraph&) = delete;
    AudioGraph& operator=(const AudioGraph&) = delete;

    // 1..kMaxBuses; buses beyond the new count lose their callbacks.
    AudioError SetBusCount(std::uint32_t buses);
    std::uint32_t BusCount() const;
    // The output: float32 interleaved stereo at the device's rate.
    AudioFormat OutputFormat() const;
    // A bus's input format: float32 non-interleaved, 1 or 2 channels, any
    // rate (default: stereo at the output rate).
    AudioFormat MixerInputFormat(std::uint32_t bus) const;
    AudioError SetMixerInputFormat(std::uint32_t bus, const AudioFormat& format);

    // The output plays the graph's passes while the graph runs and is
    // connected. Changes to callbacks, parameters and the connection take
    // effect at the next pass; those a pre-render notification makes, at the
    // pass it announces. Update only says whether the graph is sound.
    AudioError Start();
    AudioError Stop();
    bool IsRunning() const;
    AudioError ConnectOutput();
    AudioError DisconnectOutput();
    AudioError Update();

    // A null callback removes the bus's; the bus restarts from silence.
    AudioError SetBusCallback(std::uint32_t bus, AudioRenderCallback callback, void* context);
    AudioError SetParameter(std::uint32_t bus, MixerParameter parameter, float value);
    AudioError GetParameter(std::uint32_t bus, MixerParameter parameter, float* value) const;
    AudioError SetDistanceParameters(std::uint32_t bus, const DistanceParameters& parameters);
    AudioError GetDistanceParameters(std::uint32_t bus, DistanceParameters* parameters) const;
    static DistanceParameters DefaultDistanceParameters();

    // Called before (kRenderPreRender) and after (kRenderPostRender) every
    // pass, on the render thread. A bus detached before the pass is not
    // pulled in it.
    AudioError AddRenderNotify(AudioRenderCallback callback, void* context);
    AudioError RemoveRenderNotify(AudioRenderCallback callback, void* context);

    // One pass: writes `frames` interleaved stereo frames of this graph's
    // mix (not clamped). The output's render thread calls it for every
    // running, connected graph; tests call it directly.
    void Render(float* stereo, std::uint32_t frames);
    // Returns once any pass that had begun has ended (at once on the render
    // thread itself), so a removed callback's context may be freed.
    void WaitForPass();

    // For tests that stage what another thread does while a pass holds a
    // notification it copied: called on the render thread just before the
    // pass calls each notification (`returned` false) and just after it
    // returns (`returned` true). Null removes it.
    using NotifyHook = void (*)(void* hookContext, void* notifyContext, std::uint32_t flags, bool returned);
    void SetNotifyHookForTests(NotifyHook hook, void* hookContext);

    struct State;

private:
    AudioGraph() = default;
    std::shared_ptr<State> mState;
};

// --- Units ---------------------------------------------------------------------

class AudioUnit {
public:
    enum class Kind { Output, Input };

    // An output unit plays its render callback's frames (client format:
    // integer or float PCM, 1 or 2 channels, any rate) on the output device.
    static std::unique_ptr<AudioUnit> OpenOutput(std::uint32_t device, AudioError* error = nullptr);
    // An input unit on an input device: its input callback hears of every
    // period, in which Render pulls the period's frames in the client format
    // (PCM at the device's rate, 1 or 2 channels).
    static std::unique_ptr<AudioUnit> OpenInput(std::uint32_t device, AudioError* error = nullptr);
    // Stops the unit first; no callback runs once it has returned (when it is
    // called from the unit's own callback, that callback is the last).
    ~AudioUnit();
    AudioUnit(const AudioUnit&) = delete;
    AudioUnit& operator=(const AudioUnit&) = delete;

    Kind GetKind() const;
    std::uint32_t Device() const;
    // Output: the stream's float32 stereo; input: the device's float32
    // interleaved frames at its rate.
    AudioFormat DeviceFormat() const;
    AudioFormat ClientFormat() const;
    AudioError SetClientFormat(const AudioFormat& format);
    // Frames per period of the device.
    std::uint32_t BufferFrames() const;

    AudioError SetRenderCallback(AudioRenderCallback callback, void* context);
    AudioError SetInputCallback(AudioRenderCallback callback, void* context);
    // Input units, inside the input callback only: the period's frames.
    AudioError Render(const AudioTimeStamp* time, std::uint32_t frames, AudioBufferList* data);

    AudioError Start();
    // Once it returns no callback of the unit runs (unless it is called from
    // that callback, which then is the last).
    AudioError Stop();
    bool IsRunning() const;

    struct State;

private:
    AudioUnit() = default;
    std::shared_ptr<State> mState;
};

// --- Converters ----------------------------------------------------------------

struct AudioPacketDescription {
    std::int64_t startOffset;
    std::uint32_t variableFramesInPacket;
    std::uint32_t dataByteSize;
};

class Converter {
public:
    // Asked for up to *packets packets of the source format: sets *packets
    // to what it gives (0: the end of the data) and points the buffers of
    // `data` at them; the data stays valid until the next call. Packet
    // descriptions are asked for only for formats without a fixed packet
    // size (none so far: the pointer is null). A non-zero status stops the
    // fill.
    using InputProc = std::int32_t (*)(Converter* converter, std::uint32_t* packets, AudioBufferList* data,
                                       AudioPacketDescription** descriptions, void* context);

    // Sources: PCM (u8, s8, s16, s24, s32, float32; interleaved or one buffer
    // per channel) and MS-ADPCM; destinations: PCM. Channels 1 <-> 2 (or
    // equal), any rates.
    static std::unique_ptr<Converter> Create(const AudioFormat& from, const AudioFormat& to,
                                             AudioError* error = nullptr);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    const AudioFormat& Source() const;
    const AudioFormat& Destination() const;

    // The 78-byte MS-ADPCM cookie: a 'frma' atom, an atom of the format
    // holding the ADPCM WAVEFORMATEX with its coefficient table, and the end
    // atom. Without one the seven standard coefficient pairs apply.
    AudioError SetDecompressionCookie(const void* cookie, std::uint32_t size);

    // Fills up to *packets destination frames into `out` (its buffers'
    // `bytes` give their room and come back as what was written); *packets
    // becomes the count produced. Once the input has ended the converter
    // produces the rest and then nothing until Reset. InputFailed leaves
    // the procedure's status in LastInputStatus.
    AudioError Fill(InputProc input, void* context, std::uint32_t* packets, AudioBufferList* out);
    std::int32_t LastInputStatus() const;
    // Forgets buffered input, the end and the resampler's position.
    void Reset();

    struct State;

private:
    Converter() = default;
    std::unique_ptr<State> mState;
};

} // namespace host
