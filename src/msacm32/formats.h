// The formats an ACM stream converts between, checked before use: PCM on
// either side, MS-ADPCM as a source. Their host descriptions, the sizes a
// conversion takes, and the magic cookie that hands an MS-ADPCM source's
// coefficient table to the host decoder.
#pragma once

#include "common/winaudio.h"
#include "host/audio.h"

#include <cstdint>
#include <vector>

struct AcmFormat {
    bool valid = false;
    bool adpcm = false;
    host::AudioFormat host{};
    DWORD rate = 0;
    DWORD packetBytes = 0;     // a frame (PCM) or a block (MS-ADPCM)
    DWORD framesPerPacket = 0; // 1 for PCM
    // MS-ADPCM's coefficient table for the host decoder; empty for PCM.
    std::vector<BYTE> cookie;
};

// PCM: tag 1 (or its extensible form), 1 or 2 channels, 8 or 16 bits, 100
// to 200,000 Hz, a block of channels x bytes; cbSize is not read.
// MS-ADPCM (only with `allowAdpcm`): 1 or 2 channels, a block of at least 7
// bytes per channel, the samples per block the block holds, cbSize of at
// least 32 with the whole coefficient table inside it.
AcmFormat AcmFormat_Check(const WAVEFORMATEX* format, bool allowAdpcm);

// Bytes of `to` that `bytes` of `from` become, rounded up; false when the
// answer does not fit 32 bits.
bool AcmFormat_ConvertedSize(const AcmFormat& from, const AcmFormat& to, DWORD bytes, DWORD* result);
// Bytes of `from` needed to fill `bytes` of `to`, rounded up.
bool AcmFormat_SourceSize(const AcmFormat& from, const AcmFormat& to, DWORD bytes, DWORD* result);
// Whole source packets whose output fits `room` destination bytes.
DWORD AcmFormat_PacketsFitting(const AcmFormat& from, const AcmFormat& to, DWORD room);
