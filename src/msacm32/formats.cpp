#include "msacm32/formats.h"

#include "common/waveFormatChecks.h"

#include <cstring>

namespace {

constexpr DWORD kLowestRate = 100;
constexpr DWORD kHighestRate = 200000;
// The MS-ADPCM extension: samples per block, the number of coefficient
// pairs, then the pairs.
constexpr WORD kAdpcmExtensionBytes = 32;
constexpr std::size_t kSamplesPerBlockAt = 18;
constexpr std::size_t kCoefficientCountAt = 20;
constexpr std::size_t kCoefficientsAt = 22;

WORD Word(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

void PutBig32(std::vector<BYTE>* out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<BYTE>(value >> shift));
}

void PutLittle(std::vector<BYTE>* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<BYTE>(value >> (8 * i)));
}

std::uint64_t DivideUp(std::uint64_t a, std::uint64_t b)
{
    return (a + b - 1) / b;
}

AcmFormat CheckAdpcm(const WAVEFORMATEX* format)
{
    AcmFormat checked;
    DWORD channels = format->nChannels;
    DWORD block = format->nBlockAlign;
    if (channels < 1 || channels > 2 || block < 7 * channels || format->cbSize < kAdpcmExtensionBytes ||
        format->nSamplesPerSec < kLowestRate || format->nSamplesPerSec > kHighestRate)
        return checked;
    const auto* bytes = reinterpret_cast<const BYTE*>(format);
    DWORD samplesPerBlock = Word(bytes + kSamplesPerBlockAt);
    DWORD coefficients = Word(bytes + kCoefficientCountAt);
    // Two samples come whole in the block's header, then one nibble each.
    if (samplesPerBlock != 2 + (block - 7 * channels) * 2 / channels)
        return checked;
    if (coefficients < 1 || kCoefficientsAt - sizeof(WAVEFORMATEX) + 4 * coefficients > format->cbSize)
        return checked;
    checked.valid = true;
    checked.adpcm = true;
    checked.rate = format->nSamplesPerSec;
    checked.packetBytes = block;
    checked.framesPerPacket = samplesPerBlock;
    checked.host = host::AudioFormat::MsAdpcm(format->nSamplesPerSec, channels, block, samplesPerBlock);
    checked.bytes.assign(bytes, bytes + sizeof(WAVEFORMATEX) + format->cbSize);
    return checked;
}

} // namespace

AcmFormat AcmFormat_Check(const WAVEFORMATEX* format, bool allowAdpcm)
{
    if (!format)
        return {};
    if (format->wFormatTag == WAVE_FORMAT_ADPCM)
        return allowAdpcm ? CheckAdpcm(format) : AcmFormat{};
    CheckedWaveFormat pcm = WaveFormat_Check(format, false);
    AcmFormat checked;
    if (!pcm.Valid())
        return checked;
    checked.valid = true;
    checked.rate = pcm.rate;
    checked.packetBytes = pcm.FrameBytes();
    checked.framesPerPacket = 1;
    checked.host = WaveFormat_HostFormat(pcm);
    // The cache knows a PCM format by what it says, not by its spare bytes.
    checked.bytes.resize(sizeof(WAVEFORMATEX));
    std::memcpy(checked.bytes.data(), format, 16);
    checked.bytes[0] = WAVE_FORMAT_PCM;
    checked.bytes[1] = 0;
    return checked;
}

std::vector<BYTE> AcmFormat_AdpcmCookie(const WAVEFORMATEX* format)
{
    const auto* bytes = reinterpret_cast<const BYTE*>(format);
    DWORD samplesPerBlock = Word(bytes + kSamplesPerBlockAt);
    DWORD coefficients = Word(bytes + kCoefficientCountAt);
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
    PutLittle(&cookie,
              static_cast<std::uint32_t>(std::uint64_t{format->nSamplesPerSec} * format->nBlockAlign /
                                         samplesPerBlock),
              4);
    PutLittle(&cookie, format->nBlockAlign, 2);
    PutLittle(&cookie, 4, 2);
    PutLittle(&cookie, waveBytes - sizeof(WAVEFORMATEX), 2);
    PutLittle(&cookie, samplesPerBlock, 2);
    PutLittle(&cookie, coefficients, 2);
    cookie.insert(cookie.end(), bytes + kCoefficientsAt, bytes + kCoefficientsAt + 4 * coefficients);
    PutBig32(&cookie, 8);
    PutBig32(&cookie, 0);
    return cookie;
}

bool AcmFormat_ConvertedSize(const AcmFormat& from, const AcmFormat& to, DWORD bytes, DWORD* result)
{
    std::uint64_t frames = DivideUp(bytes, from.packetBytes) * from.framesPerPacket;
    std::uint64_t out = DivideUp(frames * to.rate, from.rate) * to.packetBytes;
    if (out > 0xFFFFFFFFu)
        return false;
    *result = static_cast<DWORD>(out);
    return true;
}

bool AcmFormat_SourceSize(const AcmFormat& from, const AcmFormat& to, DWORD bytes, DWORD* result)
{
    std::uint64_t frames = DivideUp(DivideUp(bytes, to.packetBytes) * from.rate, to.rate);
    std::uint64_t in = DivideUp(frames, from.framesPerPacket) * from.packetBytes;
    if (in > 0xFFFFFFFFu)
        return false;
    *result = static_cast<DWORD>(in);
    return true;
}

DWORD AcmFormat_PacketsFitting(const AcmFormat& from, const AcmFormat& to, DWORD room)
{
    // n packets end as ceil(n x frames per packet x to-rate / from-rate)
    // frames once the input is over.
    std::uint64_t roomFrames = room / to.packetBytes;
    return static_cast<DWORD>(roomFrames * from.rate / (std::uint64_t{to.rate} * from.framesPerPacket));
}
