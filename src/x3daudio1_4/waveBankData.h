// XACT in-memory wave banks ("WBND"): the header, the bank data and the
// entries of a bank the game keeps in its own memory. Everything is
// checked once, when the bank is made, in 64-bit arithmetic: segments
// inside the buffer, count x element size for the entries and their names,
// each entry's play region inside the wave data, its loop region inside
// its frames, its format (1 to 7 channels, a rate, whole MS-ADPCM blocks).
// The entries and names are copied; the wave data is played in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class XactWaveTag : std::uint8_t { Pcm = 0, Xma = 1, Adpcm = 2, Wma = 3 };

struct XactWaveEntry {
    std::uint32_t flagsAndDuration = 0;
    std::uint32_t format = 0;
    std::uint32_t playOffset = 0; // from the start of the wave data segment
    std::uint32_t playLength = 0; // bytes
    std::uint32_t loopStart = 0;  // frames
    std::uint32_t loopLength = 0; // frames

    XactWaveTag Tag() const { return static_cast<XactWaveTag>(format & 3); }
    std::uint32_t Channels() const { return (format >> 2) & 7; }
    std::uint32_t Rate() const { return (format >> 5) & 0x3FFFF; }
    std::uint32_t BlockAlignField() const { return (format >> 23) & 0xFF; }
    bool SixteenBit() const { return (format >> 31) != 0; }
    std::uint32_t Duration() const { return flagsAndDuration >> 4; }
    // MS-ADPCM: bytes of one block and the frames it holds.
    std::uint32_t AdpcmBlockBytes() const { return (BlockAlignField() + 22) * Channels(); }
    std::uint32_t AdpcmBlockFrames() const;
    // The frames of the play region (PCM and MS-ADPCM: from its bytes;
    // otherwise the duration the entry states).
    std::uint64_t Frames() const;
};

struct XactWaveBankData {
    std::string name;
    std::vector<XactWaveEntry> entries;
    std::vector<std::string> names; // empty for a bank without names
    std::uint32_t dataOffset = 0;   // of the wave data segment in the buffer
    std::uint32_t dataLength = 0;

    // The entry named exactly `name`, or 0xFFFF.
    std::uint16_t IndexOf(const char* name) const;
};

// True when the buffer is a bank this runtime accepts; `out` then
// describes it.
bool XactWaveBank_Check(const void* buffer, std::uint32_t size, XactWaveBankData* out);
