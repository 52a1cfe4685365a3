// A source voice's decoder: the game's PCM, float or MS-ADPCM data turned
// into the mixer's float frames at the source's own rate (the voice's bus
// converts the rate), through a host converter from the shared cache.
// Frame counts come from the sizes alone and a seek goes straight to the
// frame, or to the block holding it, so nothing is decoded twice and a
// long buffer costs nothing when it becomes the playing one.
#pragma once

#include "common/converterCache.h"
#include "common/winaudio.h"

#include <memory>
#include <vector>

class VoiceDecoder {
public:
    VoiceDecoder() = default;
    ~VoiceDecoder();
    VoiceDecoder(const VoiceDecoder&) = delete;
    VoiceDecoder& operator=(const VoiceDecoder&) = delete;

    // A format CheckFormat accepted, at `rate` (the voice's sample rate).
    // False when the host has no converter for it.
    bool Configure(const WAVEFORMATEX* format, DWORD rate);
    // Whether the game's format can be played, and why not.
    static bool CheckFormat(const WAVEFORMATEX* format, const char** why);

    UINT Channels() const { return mChannels; }
    DWORD Rate() const { return mRate; }
    // Bytes of one frame (PCM) or one block (MS-ADPCM) and the frames in it.
    UINT UnitBytes() const { return mUnitBytes; }
    UINT FramesPerUnit() const { return mFramesPerUnit; }
    // The frames whole units of `bytes` hold; false when `bytes` is no whole
    // number of units.
    bool FramesIn(UINT bytes, UINT* frames) const;

    // The data that plays from now on, `frames` long; position 0.
    void SetData(const BYTE* data, UINT frames);
    void Clear() { SetData(nullptr, 0); }
    // Moves to `frame` (at most the data's end); decoding stops at `limit`.
    void SeekTo(UINT frame, UINT limit);
    UINT Position() const { return mPosition; }

    // Up to `frames` frames into the channels' buffers, never past the
    // limit. Fewer only at the limit, or when the converter gives nothing.
    UINT Decode(float* const* out, UINT frames);

private:
    static std::int32_t Feed(host::Converter* converter, std::uint32_t* packets, host::AudioBufferList* data,
                             host::AudioPacketDescription** descriptions, void* context);
    UINT Convert(float* const* out, UINT frames);

    ConverterKey mKey;
    std::unique_ptr<host::Converter> mConverter;
    UINT mChannels = 0;
    DWORD mRate = 0;
    UINT mUnitBytes = 0;
    UINT mFramesPerUnit = 1;
    const BYTE* mData = nullptr;
    UINT mFrames = 0;
    UINT mUnits = 0;
    // The next unit the converter is fed, the unit past the last one it may
    // have, the frames still to drop after a seek into a block.
    UINT mNextUnit = 0;
    UINT mUnitLimit = 0;
    UINT mSkip = 0;
    UINT mPosition = 0;
    UINT mLimit = 0;
    std::vector<float> mScratch[2];
};
