/*
 * Decodes a source voice's PCM, float or MS-ADPCM bytes into separate per-channel float buffers.
 * It pulls whole units (one frame, or one ADPCM block) through a host converter taken from a
 * shared cache. Configure must come first: it fixes the unit size, the key and the converter, then
 * empties the data. SetData and SeekTo set the frame position, the stop limit and the range of
 * units. Decode first throws away the frames a seek left inside a block, then fills the caller's
 * buffers through Convert, whose converter pulls input from the static Feed callback with this
 * decoder as its context.
 */
#include "xaudio2/decoder.h"

#include "common/logging.h"
#include "common/waveFormatChecks.h"
#include "xaudio2/xaudio2Types.h"

#include <algorithm>

namespace {

// Frames dropped after a seek into the middle of an MS-ADPCM block are
// decoded in pieces of this size.
constexpr UINT kSkipPiece = 1024;

} // namespace

VoiceDecoder::~VoiceDecoder()
{
    // The converter goes back to the cache under the same key it was taken with, so another voice
    // with the same formats can reuse it.
    if (mConverter)
        ConverterCache_GiveBack(mKey, std::move(mConverter));
}

// The checks run in order, and the first one that fails sets *why, so why must point to writable
// storage. An MS-ADPCM format returns before the general check, so it never reaches
// WaveFormat_Check.
bool VoiceDecoder::CheckFormat(const WAVEFORMATEX* format, const char** why)
{
    if (!format) {
        *why = "no format";
        return false;
    }
    if (format->nSamplesPerSec < XAUDIO2_MIN_SAMPLE_RATE || format->nSamplesPerSec > XAUDIO2_MAX_SAMPLE_RATE) {
        *why = "a sample rate outside 1,000 to 200,000 Hz";
        return false;
    }
    if (format->nChannels < 1 || format->nChannels > 2) {
        *why = "other than 1 or 2 channels";
        return false;
    }
    if (format->wFormatTag == WAVE_FORMAT_ADPCM) {
        if (!WaveFormat_CheckAdpcm(format).valid) {
            *why = "an MS-ADPCM block size that disagrees with its samples per block or coefficients";
            return false;
        }
        return true;
    }
    if (format->wFormatTag == WAVE_FORMAT_WMAUDIO2 || format->wFormatTag == WAVE_FORMAT_XMA2) {
        *why = "xWMA or XMA data, which is not decoded";
        return false;
    }
    if (!WaveFormat_Check(format, true).Valid()) {
        *why = "neither integer PCM of 8, 16, 24 or 32 bits nor 32-bit float, with a block of channels x bytes";
        return false;
    }
    return true;
}

bool VoiceDecoder::Configure(const WAVEFORMATEX* format, DWORD rate)
{
    if (mConverter)
        ConverterCache_GiveBack(mKey, std::move(mConverter));
    ConverterKey key;
    if (format->wFormatTag == WAVE_FORMAT_ADPCM) {
        // The voice's rate may differ from the format's (SetSourceSampleRate).
        std::vector<BYTE> bytes = WaveFormat_Copy(format);
        reinterpret_cast<WAVEFORMATEX*>(bytes.data())->nSamplesPerSec = rate;
        CheckedAdpcmFormat adpcm = WaveFormat_CheckAdpcm(reinterpret_cast<const WAVEFORMATEX*>(bytes.data()));
        if (!adpcm.valid)
            return false;
        key.source = adpcm.host;
        key.cookie = std::move(adpcm.cookie);
        mUnitBytes = adpcm.blockBytes;
        mFramesPerUnit = adpcm.framesPerBlock;
    } else {
        CheckedWaveFormat pcm = WaveFormat_Check(format, true);
        if (!pcm.Valid())
            return false;
        pcm.rate = rate;
        key.source = WaveFormat_HostFormat(pcm);
        mUnitBytes = pcm.FrameBytes();
        mFramesPerUnit = 1;
    }
    // From here on the new unit size applies, so Clear below drops any data laid out for the
    // previous format.
    mChannels = format->nChannels;
    mRate = rate;
    key.destination = host::AudioFormat::MixerInput(rate, mChannels);
    mKey = std::move(key);
    mConverter = ConverterCache_Take(mKey, "XAudio2 source voice");
    // Each scratch buffer is sized for the largest single Convert the skip loop in Decode asks
    // for, and at least one whole block.
    for (auto& scratch : mScratch)
        scratch.assign(std::max(mFramesPerUnit, kSkipPiece), 0.0f);
    Clear();
    // On false the converter is null, and Decode returns 0 until a later Configure succeeds.
    return mConverter != nullptr;
}

bool VoiceDecoder::FramesIn(UINT bytes, UINT* frames) const
{
    if (!mUnitBytes || bytes % mUnitBytes)
        return false;
    // The product is taken in 64 bits so an overflow can be caught. With 36-byte units of 64
    // frames, 360 bytes gives 640 frames, while 361 bytes fails the remainder test.
    std::uint64_t count = std::uint64_t{bytes / mUnitBytes} * mFramesPerUnit;
    if (count > 0xFFFFFFFFu)
        return false;
    *frames = static_cast<UINT>(count);
    return true;
}

void VoiceDecoder::SetData(const BYTE* data, UINT frames)
{
    mData = data;
    mFrames = frames;
    // This rounds up, so a trailing partial block still counts. For example, 1000 frames at 64 per
    // block gives 16 units.
    mUnits = mFramesPerUnit ? (frames + mFramesPerUnit - 1) / mFramesPerUnit : 0;
    SeekTo(0, frames);
}

void VoiceDecoder::SeekTo(UINT frame, UINT limit)
{
    mPosition = std::min(frame, mFrames);
    // The limit is kept between the position and the end, so mLimit - mPosition in Decode never
    // wraps.
    mLimit = std::clamp(limit, mPosition, mFrames);
    // For example, frame 130 with 64 frames per block starts feeding at block 2 and drops 2
    // frames. For PCM a unit is one frame, so mSkip is always 0.
    mNextUnit = mPosition / mFramesPerUnit;
    mSkip = mPosition % mFramesPerUnit;
    // This rounds up so the block holding the last frame before the limit is still fed.
    mUnitLimit = std::min(mUnits, (mLimit + mFramesPerUnit - 1) / mFramesPerUnit);
    // The reset throws away output the converter buffered from the old position.
    if (mConverter)
        mConverter->Reset();
}

// The converter calls this during Fill. It hands over up to *packets whole units starting at
// mNextUnit, and never any at or past mUnitLimit. Once that limit is reached it reports 0 packets
// with a null, zero-byte buffer. It gives no per-packet descriptions.
std::int32_t VoiceDecoder::Feed(host::Converter*, std::uint32_t* packets, host::AudioBufferList* data,
                                host::AudioPacketDescription** descriptions, void* context)
{
    auto* self = static_cast<VoiceDecoder*>(context);
    std::uint32_t count = std::min<std::uint32_t>(*packets, self->mUnitLimit - self->mNextUnit);
    data->count = 1;
    data->buffers[0].channels = self->mChannels;
    data->buffers[0].bytes = count * self->mUnitBytes;
    data->buffers[0].data = count ? const_cast<BYTE*>(self->mData) + std::size_t{self->mNextUnit} * self->mUnitBytes
                                  : nullptr;
    if (descriptions)
        *descriptions = nullptr;
    self->mNextUnit += count;
    *packets = count;
    return 0;
}

// The list is non-interleaved, with one buffer per channel, each holding frames floats. On an
// error only a warning is logged, and whatever was produced is still returned.
UINT VoiceDecoder::Convert(float* const* out, UINT frames)
{
    host::AudioBufferList list{};
    list.count = mChannels;
    for (UINT c = 0; c < mChannels; ++c)
        list.buffers[c] = {1, frames * static_cast<std::uint32_t>(sizeof(float)), out[c]};
    std::uint32_t produced = frames;
    host::AudioError error = mConverter->Fill(Feed, this, &produced, &list);
    if (error != host::AudioError::None)
        Qin_Log(QIN_LOG_WARNING, "Problem decoding sound in an XAudio2 voice: %s", host::AudioErrorName(error));
    return std::min<UINT>(produced, frames);
}

UINT VoiceDecoder::Decode(float* const* out, UINT frames)
{
    if (!mConverter || !mData)
        return 0;
    // If the converter yields nothing, Decode returns 0 with mSkip kept, so the next call tries
    // the drop again.
    while (mSkip) {
        float* scratch[2] = {mScratch[0].data(), mScratch[1].data()};
        UINT dropped = Convert(scratch, std::min(mSkip, kSkipPiece));
        if (!dropped)
            return 0;
        mSkip -= dropped;
    }
    UINT wanted = std::min(frames, mLimit - mPosition);
    UINT done = 0;
    while (done < wanted) {
        // For mono, mChannels - 1 is 0, so both entries point to out[0]; Convert reads only the
        // first mChannels of them.
        float* at[2] = {out[0] + done, out[mChannels - 1] + done};
        UINT got = Convert(at, wanted - done);
        if (!got)
            break;
        done += got;
    }
    // Dropped frames are not added, because SeekTo already counted them in mPosition.
    mPosition += done;
    return done;
}
