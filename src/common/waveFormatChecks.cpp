/*
 * Validates wave format records that games pass in and turns them into host audio formats. Fields
 * past the 18-byte WAVEFORMATEX are read as little-endian bytes at fixed offsets, and
 * WaveFormat_RecordBytes bounds each read by the tag and cbSize. WaveFormat_Check accepts integer
 * PCM and, when asked, float; it resolves the extensible form through ExtensibleTag.
 * WaveFormat_HostFormat maps a checked result to host linear PCM. WaveFormat_CheckAdpcm checks
 * MS-ADPCM block geometry and the coefficient table, then builds the host format and, through
 * AdpcmCookie, the cookie.
 */
#include "common/waveFormatChecks.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// The subformats of the extensible form: the plain tag in the first word,
// then the fixed tail every wave subformat shares.
constexpr BYTE kSubformatTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The 40-byte WAVEFORMATEXTENSIBLE minus the 18-byte WAVEFORMATEX.
constexpr WORD kExtensibleExtraBytes = 22;
// Both rate bounds are inclusive.
constexpr DWORD kLowestRate = 100;
constexpr DWORD kHighestRate = 200000;
// The MS-ADPCM extension: samples per block, the number of coefficient
// pairs, then the pairs.
constexpr WORD kAdpcmExtensionBytes = 32;
// Offsets are counted from the start of the record. Offset 18 follows cbSize directly, and each
// coefficient pair takes 4 bytes.
constexpr std::size_t kSamplesPerBlockAt = 18;
constexpr std::size_t kCoefficientCountAt = 20;
constexpr std::size_t kCoefficientsAt = 22;

// Reads little-endian whatever the host byte order is, and needs no alignment.
WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

// Writes the most significant byte first.
void PutBig32(std::vector<BYTE>* out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<BYTE>(value >> shift));
}

// Writes the low `bytes` bytes, least significant first.
void PutLittle(std::vector<BYTE>* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The 78-byte cookie of a standard format, longer when its table holds
// more than the seven standard pairs.
std::vector<BYTE> AdpcmCookie(const WAVEFORMATEX* format, DWORD samplesPerBlock, DWORD coefficients)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(format);
    // Covers the wave header plus the table. With 7 pairs, waveBytes = 22 + 28 = 50, the middle
    // atom is 58 bytes, and the cookie is 12 + 58 + 8 = 78 bytes.
    auto waveBytes = static_cast<std::uint32_t>(kCoefficientsAt + 4 * coefficients);
    std::vector<BYTE> cookie;
    PutBig32(&cookie, 12);
    PutBig32(&cookie, 0x66726D61); // 'frma'
    PutBig32(&cookie, host::kAudioFormatMsAdpcm);
    PutBig32(&cookie, 8 + waveBytes);
    PutBig32(&cookie, host::kAudioFormatMsAdpcm);
    PutLittle(&cookie, WAVE_FORMAT_ADPCM, 2);
    PutLittle(&cookie, format->nChannels, 2);
    PutLittle(&cookie, format->nSamplesPerSec, 4);
    // Average bytes per second is recomputed in 64 bits so that rate times block cannot overflow.
    // At 22050 Hz, a 512-byte mono block and 1012 samples per block, this gives 11289600 / 1012 =
    // 11155.
    PutLittle(&cookie,
              static_cast<std::uint32_t>(std::uint64_t{format->nSamplesPerSec} * format->nBlockAlign /
                                         samplesPerBlock),
              4);
    PutLittle(&cookie, format->nBlockAlign, 2);
    // The bits-per-sample field is written as 4.
    PutLittle(&cookie, 4, 2);
    // The cookie's own cbSize: 50 - 18 = 32 for 7 pairs.
    PutLittle(&cookie, waveBytes - sizeof(WAVEFORMATEX), 2);
    PutLittle(&cookie, samplesPerBlock, 2);
    PutLittle(&cookie, coefficients, 2);
    // Copies the pairs from the game's record. WaveFormat_CheckAdpcm has already verified that
    // cbSize covers them.
    cookie.insert(cookie.end(), bytes + kCoefficientsAt, bytes + kCoefficientsAt + 4 * coefficients);
    PutBig32(&cookie, 8);
    PutBig32(&cookie, 0);
    return cookie;
}

// The plain tag an extensible format stands for, or 0.
WORD ExtensibleTag(const WAVEFORMATEX* format)
{
    // Without all 22 extra bytes, SubFormat is not read.
    if (format->cbSize < kExtensibleExtraBytes)
        return 0;
    // SubFormat sits at offset 24, as the static_assert in winaudio.h pins.
    const BYTE* subformat = reinterpret_cast<const BYTE*>(format) + 24;
    // The first four bytes form a little-endian DWORD. Its upper two bytes must be zero for it to
    // hold a 16-bit tag, and the remaining twelve must match the shared tail.
    if (std::memcmp(subformat + 4, kSubformatTail, sizeof kSubformatTail) != 0 || subformat[2] || subformat[3])
        return 0;
    return static_cast<WORD>(subformat[0] | subformat[1] << 8);
}

} // namespace

std::size_t WaveFormat_RecordBytes(const WAVEFORMATEX* format)
{
    constexpr std::size_t kPlainBytes = sizeof(WAVEFORMATEX);
    switch (format->wFormatTag) {
    // The 16-byte form has no cbSize to read.
    case WAVE_FORMAT_PCM: return offsetof(WAVEFORMATEX, cbSize);
    // Reads up to the full 40 bytes, or fewer if cbSize is smaller.
    case WAVE_FORMAT_EXTENSIBLE: return std::min(kPlainBytes + format->cbSize, kPlainBytes + kExtensibleExtraBytes);
    case WAVE_FORMAT_ADPCM: {
        const std::size_t recorded = kPlainBytes + format->cbSize;
        // If cbSize does not reach the end of the count word, only what cbSize claims is read.
        if (recorded < kCoefficientsAt)
            return recorded;
        DWORD coefficients = Word(reinterpret_cast<const BYTE*>(format) + kCoefficientCountAt);
        // With cbSize 32 and 7 pairs, both values are 50. With cbSize 100, the table still limits
        // the read to 50.
        return std::min(recorded, kCoefficientsAt + 4 * std::size_t{coefficients});
    }
    // Reads through cbSize and nothing past it.
    default: return kPlainBytes;
    }
}

std::vector<BYTE> WaveFormat_Copy(const WAVEFORMATEX* format)
{
    std::size_t bytes = WaveFormat_RecordBytes(format);
    // A 16-byte PCM record is padded to 18 bytes with zeros.
    std::vector<BYTE> copy(std::max(bytes, sizeof(WAVEFORMATEX)), 0);
    std::memcpy(copy.data(), format, bytes);
    // cbSize is rewritten to match the copy: 0 for PCM, 22 for a full extensible record.
    reinterpret_cast<WAVEFORMATEX*>(copy.data())->cbSize = static_cast<WORD>(copy.size() - sizeof(WAVEFORMATEX));
    return copy;
}

WORD WaveFormat_Tag(const WAVEFORMATEX* format)
{
    // A non-wave subformat gives 0, which WaveFormat_Check then rejects.
    return format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? ExtensibleTag(format) : format->wFormatTag;
}

CheckedWaveFormat WaveFormat_Check(const WAVEFORMATEX* format, bool allowFloat)
{
    CheckedWaveFormat checked;
    if (!format)
        return checked;
    WORD tag = WaveFormat_Tag(format);
    WORD bits = format->wBitsPerSample;
    WaveSamples samples = WaveSamples::Invalid;
    if (tag == WAVE_FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32))
        samples = WaveSamples::Integer;
    else if (tag == WAVE_FORMAT_IEEE_FLOAT && allowFloat && format->wBitsPerSample == 32)
        samples = WaveSamples::Float;
    // The block must be exactly one frame; stereo 16-bit requires 4.
    if (samples == WaveSamples::Invalid || format->nChannels < 1 || format->nChannels > 2 ||
        format->nSamplesPerSec < kLowestRate || format->nSamplesPerSec > kHighestRate ||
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
    // 8-bit integer samples get no signed flag, so they stay unsigned.
    std::uint32_t flags = host::kAudioFlagPacked;
    if (format.samples == WaveSamples::Float)
        flags |= host::kAudioFlagFloat;
    else if (format.bits > 8)
        flags |= host::kAudioFlagSignedInteger;
    return host::AudioFormat::LinearPcm(format.rate, format.channels, format.bits, flags);
}

CheckedAdpcmFormat WaveFormat_CheckAdpcm(const WAVEFORMATEX* format)
{
    CheckedAdpcmFormat checked;
    // Only the plain tag 2 is accepted. An extensible record is rejected here.
    if (!format || format->wFormatTag != WAVE_FORMAT_ADPCM)
        return checked;
    DWORD channels = format->nChannels;
    DWORD block = format->nBlockAlign;
    // Each channel's block header takes 7 bytes, so the block must hold at least that.
    if (channels < 1 || channels > 2 || block < 7 * channels || format->cbSize < kAdpcmExtensionBytes ||
        format->nSamplesPerSec < kLowestRate || format->nSamplesPerSec > kHighestRate)
        return checked;
    const auto* bytes = reinterpret_cast<const BYTE*>(format);
    DWORD samplesPerBlock = Word(bytes + kSamplesPerBlockAt);
    DWORD coefficients = Word(bytes + kCoefficientCountAt);
    // Two samples come from each channel's header, then two nibble samples per remaining byte. A
    // 512-byte mono block gives 2 + 505*2 = 1012.
    if (samplesPerBlock != 2 + (block - 7 * channels) * 2 / channels)
        return checked;
    // The table plus the 4 bytes before it must fit in cbSize: 4 + 4*7 = 32 for 7 pairs.
    if (coefficients < 1 || kCoefficientsAt - sizeof(WAVEFORMATEX) + 4 * coefficients > format->cbSize)
        return checked;
    checked.valid = true;
    checked.channels = static_cast<WORD>(channels);
    checked.rate = format->nSamplesPerSec;
    checked.blockBytes = block;
    checked.framesPerBlock = samplesPerBlock;
    checked.host = host::AudioFormat::MsAdpcm(format->nSamplesPerSec, channels, block, samplesPerBlock);
    checked.cookie = AdpcmCookie(format, samplesPerBlock, coefficients);
    return checked;
}
