// The one check of a WAVEFORMATEX a game hands to an audio interface
// (DirectSound buffers and capture, ACM streams, XAudio2 voices, the audio
// client) before anything divides by its frame size, and its host form;
// likewise for MS-ADPCM, whose blocks the host decodes.
#pragma once

#include "common/winaudio.h"
#include "host/audio.h"

#include <vector>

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
// 2 channels, 8, 16, 24 or 32 bits, 100 to 200,000 Hz, a block alignment of
// channels x bytes. With `allowFloat` also 32-bit IEEE float (tag 3, or the
// extensible form with the float subformat). `cbSize` is read only for the
// extensible tag, so an 18-byte plain format is never read beyond, and a
// 16-byte PCMWAVEFORMAT not beyond its 16 bytes. Null gives Invalid.
CheckedWaveFormat WaveFormat_Check(const WAVEFORMATEX* format, bool allowFloat);

// The bytes of a game's format record that its tag defines, never more
// than its cbSize says the record holds: 16 for integer PCM (whose older
// 16-byte form has no cbSize), 18 for float and the other plain tags, 40
// for the extensible form and 22 plus the coefficient table for MS-ADPCM.
// A stray cbSize is never a reason to read further.
std::size_t WaveFormat_RecordBytes(const WAVEFORMATEX* format);

// A copy of those bytes, at least a whole WAVEFORMATEX, whose cbSize says
// what the copy holds beyond it.
std::vector<BYTE> WaveFormat_Copy(const WAVEFORMATEX* format);

// Interleaved host PCM of the checked format: 8-bit unsigned, wider
// integers signed, 32-bit float.
host::AudioFormat WaveFormat_HostFormat(const CheckedWaveFormat& format);

// The plain tag a format stands for: its own, or for the extensible form
// the tag inside its subformat (0 when the subformat is no wave tag).
WORD WaveFormat_Tag(const WAVEFORMATEX* format);

// MS-ADPCM (tag 2): 1 or 2 channels, 100 to 200,000 Hz, a block of at least
// 7 bytes per channel whose samples per block are what the block holds
// (two whole samples in the header, then a nibble each), cbSize of at least
// 32 with the whole coefficient table inside it.
struct CheckedAdpcmFormat {
    bool valid = false;
    WORD channels = 0;
    DWORD rate = 0;
    DWORD blockBytes = 0;
    DWORD framesPerBlock = 0;
    host::AudioFormat host{};
    // The magic cookie that hands the coefficient table to the host decoder.
    std::vector<BYTE> cookie;
};
CheckedAdpcmFormat WaveFormat_CheckAdpcm(const WAVEFORMATEX* format);
