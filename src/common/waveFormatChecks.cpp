#include "common/waveFormatChecks.h"

#include <cstring>

namespace {

// The subformats of the extensible form: the plain tag in the first word,
// then the fixed tail every wave subformat shares.
constexpr BYTE kSubformatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr WORD kExtensibleExtraBytes = 22;

// The plain tag an extensible format stands for, or 0.
WORD ExtensibleTag(const WAVEFORMATEX* format)
{
    if (format->cbSize < kExtensibleExtraBytes)
        return 0;
    const BYTE* subformat = reinterpret_cast<const BYTE*>(format) + 24;
    if (std::memcmp(subformat + 4, kSubformatTail, sizeof kSubformatTail) != 0 || subformat[2] || subformat[3])
        return 0;
    return static_cast<WORD>(subformat[0] | subformat[1] << 8);
}

} // namespace

CheckedWaveFormat WaveFormat_Check(const WAVEFORMATEX* format, bool allowFloat)
{
    CheckedWaveFormat checked;
    if (!format)
        return checked;
    WORD tag = format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? ExtensibleTag(format) : format->wFormatTag;
    WaveSamples samples = WaveSamples::Invalid;
    if (tag == WAVE_FORMAT_PCM && (format->wBitsPerSample == 8 || format->wBitsPerSample == 16))
        samples = WaveSamples::Integer;
    else if (tag == WAVE_FORMAT_IEEE_FLOAT && allowFloat && format->wBitsPerSample == 32)
        samples = WaveSamples::Float;
    if (samples == WaveSamples::Invalid || format->nChannels < 1 || format->nChannels > 2 ||
        format->nSamplesPerSec < 100 || format->nSamplesPerSec > 200000 ||
        format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8)
        return checked;
    checked.samples = samples;
    checked.channels = format->nChannels;
    checked.bits = format->wBitsPerSample;
    checked.rate = format->nSamplesPerSec;
    return checked;
}

host::AudioFormat WaveFormat_HostFormat(const CheckedWaveFormat& format)
{
    std::uint32_t flags = host::kAudioFlagPacked;
    if (format.samples == WaveSamples::Float)
        flags |= host::kAudioFlagFloat;
    else if (format.bits == 16)
        flags |= host::kAudioFlagSignedInteger;
    return host::AudioFormat::LinearPcm(format.rate, format.channels, format.bits, flags);
}
