// What the host audio files share: the output stream's registry of sources,
// the input devices' registry of listeners, and the sample codecs the
// converters and units use. Never included outside host/.
#pragma once

#include "host/audio.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace host::audio {

constexpr std::uint32_t kOutputDeviceId = 1;
constexpr std::uint32_t kInputDeviceId = 2;

// --- The output stream -----------------------------------------------------------

// Something the output's render thread pulls every pass: a graph or an
// output unit.
class OutputSource {
public:
    virtual ~OutputSource() = default;
    // Adds the source's `frames` interleaved stereo frames to `mix`.
    virtual void MixInto(float* mix, std::uint32_t frames) = 0;
};

// Opens SDL's playback device on first use; false when there is none.
bool OpenOutput();
double OutputRate();
std::uint32_t OutputBufferFrames();
void AddOutputSource(const std::shared_ptr<OutputSource>& source);
// The render thread may still hold the source for the pass in progress.
void RemoveOutputSource(const OutputSource* source);

// --- Input devices -----------------------------------------------------------------

// Something that hears every period of the input device: an input unit.
class InputListener {
public:
    virtual ~InputListener() = default;
    // `frames` frames of the device's float32 interleaved format.
    virtual void Period(const float* data, std::uint32_t frames, const AudioTimeStamp& time) = 0;
    virtual bool WantsPeriods() const = 0;
};

struct InputDescription {
    bool present = false;
    std::string name;
    std::string uniqueId;
    std::uint32_t channels = 0;
    double rate = 0;
    std::uint32_t bufferFrames = 0;
};
InputDescription DescribeInput();
void AddInputListener(const std::shared_ptr<InputListener>& listener);
void RemoveInputListener(const InputListener* listener);
// A listener began wanting periods: the source starts if it is idle.
void WakeInput();

// --- Sample codecs -------------------------------------------------------------------

// Whether the format is PCM this layer reads and writes.
bool IsSupportedPcm(const AudioFormat& format);
std::uint32_t BytesPerSample(const AudioFormat& format);
// Reads `frames` frames starting at frame `first` of `list` (in `format`)
// into interleaved floats.
void DecodePcm(const AudioFormat& format, const AudioBufferList& list, std::uint32_t first, std::uint32_t frames,
               float* out);
// Writes `frames` interleaved float frames (the format's channel count) into
// `list` starting at frame `first`.
void EncodePcm(const AudioFormat& format, const float* in, std::uint32_t frames, AudioBufferList* list,
               std::uint32_t first);
// Reads `frames` interleaved frames of `in` (16-bit signed, 8-bit unsigned
// or float PCM, 1 or 2 channels) straight into float32 `out` from frame
// `first` on, in its layout and channel count (mapped as MapChannels does):
// the same values DecodePcm then EncodePcm give, in one pass. False, with
// nothing written, for formats it does not take.
bool DecodeInto(const AudioFormat& from, const AudioBufferList& in, std::uint32_t frames, const AudioFormat& to,
                AudioBufferList* out, std::uint32_t first);
// Maps interleaved frames from one channel count to another (1 <-> 2 or
// equal counts): one channel is copied to both, two are averaged.
void MapChannels(const float* in, std::uint32_t inChannels, float* out, std::uint32_t outChannels,
                 std::uint32_t frames);

// --- Block loops (audio_kernels.cpp, vectorised) --------------------------------------
// The arrays of one call never overlap, except that left and right may be
// the same channel (a mono bus read for both sides).

// Little-endian signed 16-bit samples as x / 32768, unsigned 8-bit ones as
// (x - 128) / 128; the stereo form splits the channels.
void Signed16ToFloat(const std::uint8_t* data, float* out, std::uint32_t samples);
void Signed16StereoToPlanar(const std::uint8_t* data, float* left, float* right, std::uint32_t frames);
void Unsigned8ToFloat(const std::uint8_t* data, float* out, std::uint32_t samples);
// Adds each channel times its gain into interleaved stereo, frame for frame.
void MixGained(const float* left, const float* right, float leftGain, float rightGain, float* stereo,
               std::uint32_t frames);
// The same, output frame k read at input position phase + k x step, on the
// line between the two frames around it (the channels hold the frame after
// the last position too).
void MixInterpolated(const float* left, const float* right, double phase, double step, float leftGain,
                     float rightGain, float* stereo, std::uint32_t frames);
void AddSamples(float* mix, const float* add, std::size_t samples);
// Into -1..1, NaN as silence.
void ClampSamples(float* samples, std::size_t count);

} // namespace host::audio
