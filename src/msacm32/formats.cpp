/*
 * Turns a `WAVEFORMATEX` into an `AcmFormat` and does the size arithmetic between two of them.
 * Every format is counted in packets: one frame for PCM, one block of several frames for MS-ADPCM.
 * A size is found by going from bytes to packets, from packets to frames, rescaling the frames by
 * the ratio of the rates, and going back to bytes, rounding up at each step. All of this is done
 * in 64 bits, so the result can be checked against 32 bits before it is stored.
 */
#include "msacm32/formats.h"

#include "common/waveFormatChecks.h"

#include <utility>

namespace {

// Division rounded up, for example 10 and 4 give 3; `b` must not be zero, which holds for the
// packet sizes and rates of valid formats.
std::uint64_t DivideUp(std::uint64_t a, std::uint64_t b)
{
    return (a + b - 1) / b;
}

} // namespace

AcmFormat AcmFormat_Check(const WAVEFORMATEX* format, bool allowAdpcm)
{
    // A null format yields a default `AcmFormat`, whose `valid` is false.
    if (!format)
        return {};
    AcmFormat checked;
    if (format->wFormatTag == WAVE_FORMAT_ADPCM) {
        // Without `allowAdpcm` an MS-ADPCM tag is refused outright rather than falling through to
        // the PCM check.
        CheckedAdpcmFormat adpcm = allowAdpcm ? WaveFormat_CheckAdpcm(format) : CheckedAdpcmFormat{};
        if (!adpcm.valid)
            return checked;
        checked.valid = true;
        checked.adpcm = true;
        checked.rate = adpcm.rate;
        checked.packetBytes = adpcm.blockBytes;
        checked.framesPerPacket = adpcm.framesPerBlock;
        checked.host = adpcm.host;
        checked.cookie = std::move(adpcm.cookie);
        return checked;
    }
    CheckedWaveFormat pcm = WaveFormat_Check(format, false);
    if (!pcm.Valid())
        return checked;
    checked.valid = true;
    checked.rate = pcm.rate;
    checked.packetBytes = pcm.FrameBytes();
    // A PCM packet is a single frame, so the frame arithmetic in the size functions holds for PCM
    // too.
    checked.framesPerPacket = 1;
    checked.host = WaveFormat_HostFormat(pcm);
    return checked;
}

bool AcmFormat_ConvertedSize(const AcmFormat& from, const AcmFormat& to, DWORD bytes, DWORD* result)
{
    // Example: 16-bit stereo PCM at 22050 Hz (4-byte packets) to the same at 44100 Hz, with 10
    // bytes: DivideUp(10,4)=3 frames; DivideUp(3*44100,22050)=6 frames; 6*4=24 bytes.
    std::uint64_t frames = DivideUp(bytes, from.packetBytes) * from.framesPerPacket;
    std::uint64_t out = DivideUp(frames * to.rate, from.rate) * to.packetBytes;
    if (out > 0xFFFFFFFFu)
        return false;
    *result = static_cast<DWORD>(out);
    return true;
}

bool AcmFormat_SourceSize(const AcmFormat& from, const AcmFormat& to, DWORD bytes, DWORD* result)
{
    // The destination's bytes are divided into frames by its packet size, which is right because
    // the destination is always PCM. Example, the reverse of the case above: 24 bytes make 6
    // frames; DivideUp(6*22050,44100)=3 source frames, which take 3 packets, or 12 bytes.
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
    // Rounds down so the output never passes `room`. Example: room 4096 with 4-byte packets is
    // 1024 frames; from 22050 Hz PCM to 44100 Hz gives 1024*22050/(44100*1)=512 packets.
    return static_cast<DWORD>(roomFrames * from.rate / (std::uint64_t{to.rate} * from.framesPerPacket));
}
