// A wave: one track of a cue playing the wave its play-wave event chose
// from an in-memory wave bank, through one bus of the engine's mixer.
//
// Its player is the render side: silence for the start delay, then the
// data from the start of the play region with the loop region repeated as
// the event asks (a region that starts after frame 0 repeats from its own
// start, so intro-and-loop music plays its intro once), then the rest,
// then silence. PCM plays from the bank's memory, MS-ADPCM is decoded from
// the block holding the position, both through a converter from the shared
// cache into the bus's float format at the entry's own rate; the bus turns
// the rate and the pitch into the output's.
//
// Volume, pitch and stereo position come from the track, the sound, the
// category chain and the control curves; the engine asks for them before
// each render pass.
#pragma once

#include "x3daudio1_4/engine.h"
#include "x3daudio1_4/soundBankData.h"
#include "x3daudio1_4/waveBankData.h"
#include "xaudio2/decoder.h"

#include <atomic>

class XACT3Cue;

class XactWavePlayer {
public:
    // False, with the reason, for an entry this runtime cannot decode
    // (XMA, xWMA, more than 2 channels, a rate outside 1,000-200,000 Hz).
    bool Configure(const XactWaveEntry& entry, const BYTE* playRegion, const char** why);
    // Silence of `delayFrames` first, then the data with the loop region
    // played `loopCount` more times (255: for ever).
    void Begin(std::uint32_t delayFrames, std::uint8_t loopCount);

    std::uint32_t Channels() const { return mDecoder.Channels(); }
    double Rate() const { return mDecoder.Rate(); }
    std::uint64_t FramesRendered() const { return mRendered; }
    bool EndOfData() const { return mEndOfData.load(std::memory_order_acquire); }

    // The render thread: fills `frames` frames of each channel buffer;
    // whether any came from the data, and whether the start delay ended.
    bool Pull(float* const* out, std::uint32_t frames, bool* started);

private:
    enum class Phase { Delay, Loop, Tail, Done };
    bool Loops() const;

    VoiceDecoder mDecoder;
    std::uint32_t mFrames = 0;
    std::uint32_t mLoopStart = 0;
    std::uint32_t mLoopEnd = 0;
    std::uint8_t mLoopsLeft = 0;
    std::uint32_t mDelay = 0;
    std::uint32_t mPassFrames = 0;
    std::uint64_t mRendered = 0;
    Phase mPhase = Phase::Delay;
    std::atomic<bool> mEndOfData{false};
};

class XACT3Wave final : public IXACT3WaveQIN, public XactGameObject {
public:
    XACT3Wave(XACTEngineImp* engine, XACT3Cue* cue, const XactSound* sound, XactTrack* track);
    virtual ~XACT3Wave();

    HRESULT WINAPI Destroy() override;
    HRESULT WINAPI Play() override;
    HRESULT WINAPI Stop(DWORD flags) override;
    HRESULT WINAPI Pause(BOOL pause) override;
    HRESULT WINAPI GetState(DWORD* state) override;
    HRESULT WINAPI SetPitch(XACTPITCH) override { return XACT_E_REFUSED; }
    HRESULT WINAPI SetVolume(XACTVOLUME) override { return XACT_E_REFUSED; }
    HRESULT WINAPI SetMatrixCoefficients(UINT sourceChannels, UINT destinationChannels, float* matrix) override;
    HRESULT WINAPI GetProperties(XACT_WAVE_INSTANCE_PROPERTIES* properties) override;
    HRESULT WINAPI SetOutputVoices(const void*) override { return XACT_E_REFUSED; }
    HRESULT WINAPI SetOutputVoiceMatrix(const void*, UINT, UINT, const float*) override { return XACT_E_REFUSED; }

    // For the cue (the call lock held).
    // Chooses the wave of the track's play-wave event and readies its
    // player; XACT_E_REFUSED with a log line when it cannot play here.
    HRESULT PrepareLocked(XACT3SoundBank* bank);
    HRESULT PlayLocked();
    void StopLocked();
    void PauseLocked(bool pause) { mPaused.store(pause); }
    HRESULT SetMatrixLocked(UINT sourceChannels, UINT destinationChannels, const float* matrix);
    DWORD State() const { return mState; }
    bool Paused() const { return mPaused.load(); }
    bool EndOfData() const { return !mPlayer || mPlayer->EndOfData(); }
    bool IsBackgroundMusic() const;
    // Stops and forgets the wave bank it plays from (which is going).
    void LoseWaveBankLocked();
    XACT3WaveBank* WaveBank() const { return mWaveBank; }
    XACT3Cue* Cue() const { return mCue; }

    // The engine's pre-render pass: the values over the coming pass of
    // `frames` output frames; which of them changed since last reported.
    struct Changes {
        bool gain, rate, pan;
    };
    Changes MixerValues(std::uint32_t frames, XactBusValues* values);
    // The values a newly taken bus starts with.
    XactBusValues StartValues();
    static std::int32_t Render(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                               std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);

private:
    struct Parameter {
        const XactVariable* variable;
        const XactCurve* curve;
    };
    XactBusValues ValuesAt(double t1, double t2) const;
    float CurveSum(XactCurveTarget target, double seconds) const;

    XACTEngineImp* mEngine;
    XACT3Cue* mCue;
    const XactSound* mSound;
    XactTrack* mTrack;
    XACT3WaveBank* mWaveBank = nullptr;
    std::uint16_t mWaveIndex = 0;
    int mBus = -1;
    DWORD mState = XACT_STATE_CREATED;
    std::atomic<bool> mPaused{false};
    std::unique_ptr<XactWavePlayer> mPlayer;
    std::vector<Parameter> mParameters;
    float mFixedDb = 0; // the track's and sound's own volumes
    XactSharedFloat mLeftGain{1.0f};
    XactSharedFloat mRightGain{1.0f};
    XactBusValues mReported;
};
