// The one check of a WAVEFORMATEX a game hands to an audio interface
// (DirectSound buffers and capture, ACM streams) before anything divides by
// its frame size, and its host form.
#pragma once

#include "common/winaudio.h"
#include "host/audio.h"

enum class WaveSamples { Invalid, Integer, Float };

struct CheckedWaveFormat {
    WaveSamples samples = WaveSamples::Invalid;
    WORD channels = 0;
    WORD bits = 0;
    DWORD rate = 0;

    bool Valid() const { return samples != WaveSamples::Invalid; }
    DWORD FrameBytes() const { return DWORD{channels} * bits / 8; }
};

// Integer PCM (tag 1, or the extensible form with the PCM subformat): 1 or
// 2 channels, 8 or 16 bits, 100 to 200,000 Hz, a block alignment of
// channels x bytes. With `allowFloat` also 32-bit IEEE float (tag 3, or the
// extensible form with the float subformat). `cbSize` is read only for the
// extensible tag, so an 18-byte plain format is never read beyond, and a
// 16-byte PCMWAVEFORMAT not beyond its 16 bytes. Null gives Invalid.
CheckedWaveFormat WaveFormat_Check(const WAVEFORMATEX* format, bool allowFloat);

// Interleaved host PCM of the checked format: 8-bit unsigned, 16-bit
// signed, 32-bit float.
host::AudioFormat WaveFormat_HostFormat(const CheckedWaveFormat& format);
