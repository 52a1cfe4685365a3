// XAudio2 voices. Voices do not mix: every started source voice owns one
// bus of its engine's host mixer, and the volumes and output matrices along
// all of its paths down to the mastering voice are multiplied into that
// bus's gain and balance. Submix voices are routing and volume stages only.
//
// Locks: the engine's lock guards sends, volumes, matrices and the voice
// lists; a source voice's play lock guards its buffer queue and decoder and
// is the only lock the render thread takes. The engine's lock is taken
// before a play lock, never after.
#pragma once

#include "host/audio.h"
#include "xaudio2/decoder.h"
#include "xaudio2/xaudio2Types.h"

#include <array>
#include <atomic>
#include <mutex>
#include <vector>

class XAudio2Imp;
class XAudio2VoiceImp;

enum class VoiceKind { Mastering, Submix, Source };

struct VoiceSend {
    XAudio2VoiceImp* destination = nullptr;
    UINT flags = 0;
    // Destination channels x source channels, the coefficient from source
    // channel s to destination channel d at d x S + s: as the game set it,
    // and as the mixer hears it (once the operation that set it has run).
    std::vector<float> matrix;
    std::vector<float> applied;
};

class XAudio2VoiceImp {
public:
    XAudio2VoiceImp(XAudio2Imp* engine, IXAudio2VoiceQIN* wrapper, VoiceKind kind, UINT channels, UINT rate,
                    UINT flags);
    virtual ~XAudio2VoiceImp();
    XAudio2VoiceImp(const XAudio2VoiceImp&) = delete;
    XAudio2VoiceImp& operator=(const XAudio2VoiceImp&) = delete;

    void GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details);
    HRESULT SetOutputVoices(const XAUDIO2_VOICE_SENDS* sends);
    void GetFilterParameters(XAUDIO2_FILTER_PARAMETERS* parameters);
    HRESULT SetVolume(float volume, UINT operationSet);
    void GetVolume(float* volume);
    void GetChannelVolumes(UINT channels, float* volumes);
    HRESULT SetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels, UINT destinationChannels,
                            const float* levels, UINT operationSet);
    void GetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels, UINT destinationChannels,
                         float* levels);
    virtual void DestroyVoice();

    VoiceKind Kind() const { return mKind; }
    IXAudio2VoiceQIN* Wrapper() const { return mWrapper; }
    UINT Channels() const { return mChannels; }
    DWORD ChannelMask() const { return mChannelMask; }
    // Under the engine's lock.
    bool Destroyed() const { return mDestroyed.load(std::memory_order_acquire); }
    const std::vector<VoiceSend>& Sends() const { return mSends; }
    float AppliedVolume() const { return mAppliedVolume; }
    void ApplyVolume(float volume) { mAppliedVolume = volume; }
    void ApplyMatrix(XAudio2VoiceImp* destination, const std::vector<float>& matrix);
    int InputCount() const { return mInputCount; }
    void MarkDestroyed() { mDestroyed.store(true, std::memory_order_release); }
    // Deletes the wrapper, and so this voice.
    void DeleteWrapper();
    // The sends, as given (null: the mastering voice alone); every
    // destination is a live voice of the engine. Under the engine's lock.
    HRESULT ReplaceSendsLocked(const XAUDIO2_VOICE_SENDS* sends);
    void DropSendsLocked();

protected:
    VoiceSend* FindSendLocked(IXAudio2VoiceQIN* destination, bool* ambiguous);

    VoiceKind mKind;
    XAudio2Imp* mEngine;
    IXAudio2VoiceQIN* mWrapper;
    UINT mFlags;
    UINT mChannels;
    UINT mRate;
    DWORD mChannelMask;
    std::vector<VoiceSend> mSends;
    float mVolume = 1.0f;
    float mAppliedVolume = 1.0f;
    int mInputCount = 0;
    std::atomic<bool> mDestroyed{false};
};

// What the render thread saw, for the graph-update thread to tell the game
// after the pass, in order. Recorded under the play lock and taken whole
// under it. Nothing is ever dropped: loop ends that follow one another for
// one buffer share an entry with their count, so a short loop region costs
// one entry a pass, and the list grows when the game lags (the two lists
// trade their room, so once grown nothing more is allocated).
struct VoiceEvent {
    enum Kind : BYTE { BufferStart, BufferEnd, LoopEnd, StreamEnd } kind;
    void* context;
    std::uint32_t count = 1;
};

class VoiceEventList {
public:
    VoiceEventList();
    void Push(VoiceEvent event);
    // Everything recorded so far, in order, into `out` (emptied first).
    void TakeAll(std::vector<VoiceEvent>* out);

private:
    std::vector<VoiceEvent> mEvents;
};

class XAudio2SourceVoiceImp : public XAudio2VoiceImp {
public:
    XAudio2SourceVoiceImp(XAudio2Imp* engine, IXAudio2VoiceQIN* wrapper, const WAVEFORMATEX* format, UINT flags,
                          float maxFrequencyRatio, IXAudio2VoiceCallbackQIN* callback);
    ~XAudio2SourceVoiceImp() override;
    bool Ready() const { return mReady; }

    HRESULT Start(UINT flags, UINT operationSet);
    HRESULT Stop(UINT flags, UINT operationSet);
    HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const XAUDIO2_BUFFER_WMA* wma);
    HRESULT FlushSourceBuffers();
    HRESULT Discontinuity();
    HRESULT ExitLoop(UINT operationSet);
    void GetState(XAUDIO2_VOICE_STATE* state);
    HRESULT SetFrequencyRatio(float ratio, UINT operationSet);
    void GetFrequencyRatio(float* ratio);
    HRESULT SetSourceSampleRate(UINT rate);
    void DestroyVoice() override;

    // The engine's side, on the graph-update thread (or the caller's while
    // the engine is stopped), under the engine's lock.
    void RealStart();
    void RealStop(bool tails);
    void RealExitLoop();
    void ApplyFrequencyRatio(float ratio);
    // The bus's gain, balance and rate from the path as it is now.
    void ApplyPath();
    // The game's callbacks for what happened since the last time, in order,
    // with the pass's start and end around them; on the graph-update thread
    // without the engine's lock.
    void DeliverCallbacks();

private:
    struct QueuedBuffer {
        XAUDIO2_BUFFER buffer;
        UINT frames;    // of the whole data
        UINT playEnd;   // frames
        UINT loopBegin; // frames
        UINT loopEnd;
        UINT loopsLeft; // 255: for ever
        bool begun;
    };

    static std::int32_t RenderBus(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                                  std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);
    UINT PullLocked(host::AudioBufferList* data, UINT frames);
    QueuedBuffer& Playing() { return mQueue[mHead]; }
    void MakePlayingLocked();
    void FinishPlayingLocked();
    UINT SegmentEndLocked();
    bool CheckBuffer(const XAUDIO2_BUFFER* buffer, QueuedBuffer* queued, const char** why) const;
    float BusRate() const;

    bool mReady = false;
    // The game's format, as far as its tag defines it.
    std::vector<BYTE> mFormat;
    IXAudio2VoiceCallbackQIN* mCallback;
    float mMaxFrequencyRatio;
    float mFrequencyRatio = 1.0f;
    float mAppliedRatio = 1.0f;
    // Under the engine's lock.
    int mBus = -1;

    std::mutex mPlayLock;
    std::atomic<bool> mPlaying{false};
    std::array<QueuedBuffer, XAUDIO2_MAX_QUEUED_BUFFERS> mQueue{};
    UINT mHead = 0;
    UINT mCount = 0;
    ULONGLONG mSamplesPlayed = 0;
    VoiceDecoder mDecoder;
    bool mStalled = false;
    VoiceEventList mEvents;
    // The graph-update thread's own: the events it is telling the game.
    std::vector<VoiceEvent> mDelivering;
    // For the pass start's byte count: the frames one pass asks for.
    std::atomic<UINT> mLastPull{0};
};

// The wrappers the game holds: the interface's table, then the Imp. A voice
// has no reference count: it lives until DestroyVoice, or its engine's end.
template <class Interface, class Imp>
class VoiceWrapper : public Interface {
public:
    template <class... Args>
    explicit VoiceWrapper(XAudio2Imp* engine, Args&&... args) : mImp(engine, this, std::forward<Args>(args)...)
    {
    }
    virtual ~VoiceWrapper() = default;

    Imp& GetImplementation() { return mImp; }

    void WINAPI GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details) override { mImp.GetVoiceDetails(details); }
    HRESULT WINAPI SetOutputVoices(const XAUDIO2_VOICE_SENDS* sends) override { return mImp.SetOutputVoices(sends); }
    HRESULT WINAPI SetEffectChain(const XAUDIO2_EFFECT_CHAIN*) override { return S_OK; }
    HRESULT WINAPI EnableEffect(UINT, UINT) override { return S_OK; }
    HRESULT WINAPI DisableEffect(UINT, UINT) override { return S_OK; }
    void WINAPI GetEffectState(UINT, BOOL* enabled) override
    {
        if (enabled)
            *enabled = FALSE_;
    }
    HRESULT WINAPI SetEffectParameters(UINT, const void*, UINT, UINT) override { return S_OK; }
    HRESULT WINAPI GetEffectParameters(UINT, void*, UINT) override { return S_OK; }
    HRESULT WINAPI SetFilterParameters(const XAUDIO2_FILTER_PARAMETERS*, UINT) override { return S_OK; }
    void WINAPI GetFilterParameters(XAUDIO2_FILTER_PARAMETERS* parameters) override
    {
        mImp.GetFilterParameters(parameters);
    }
    HRESULT WINAPI SetOutputFilterParameters(IXAudio2VoiceQIN*, const XAUDIO2_FILTER_PARAMETERS*, UINT) override
    {
        return S_OK;
    }
    void WINAPI GetOutputFilterParameters(IXAudio2VoiceQIN*, XAUDIO2_FILTER_PARAMETERS* parameters) override
    {
        mImp.GetFilterParameters(parameters);
    }
    HRESULT WINAPI SetVolume(float volume, UINT operationSet) override { return mImp.SetVolume(volume, operationSet); }
    void WINAPI GetVolume(float* volume) override { mImp.GetVolume(volume); }
    HRESULT WINAPI SetChannelVolumes(UINT, const float*, UINT) override { return S_OK; }
    void WINAPI GetChannelVolumes(UINT channels, float* volumes) override { mImp.GetChannelVolumes(channels, volumes); }
    HRESULT WINAPI SetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels, UINT destinationChannels,
                                   const float* levels, UINT operationSet) override
    {
        return mImp.SetOutputMatrix(destination, sourceChannels, destinationChannels, levels, operationSet);
    }
    void WINAPI GetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels, UINT destinationChannels,
                                float* levels) override
    {
        mImp.GetOutputMatrix(destination, sourceChannels, destinationChannels, levels);
    }
    void WINAPI DestroyVoice() override { mImp.DestroyVoice(); }

    static void* operator new(std::size_t bytes) noexcept { return Com_Allocate(bytes, true); }
    static void operator delete(void* object) { Com_Free(object); }

protected:
    Imp mImp;
};

class XAudio2MixVoice final : public VoiceWrapper<IXAudio2VoiceQIN, XAudio2VoiceImp> {
public:
    using VoiceWrapper::VoiceWrapper;
};

class XAudio2SourceVoice final : public VoiceWrapper<IXAudio2SourceVoiceQIN, XAudio2SourceVoiceImp> {
public:
    using VoiceWrapper::VoiceWrapper;
    HRESULT WINAPI Start(UINT flags, UINT operationSet) override { return mImp.Start(flags, operationSet); }
    HRESULT WINAPI Stop(UINT flags, UINT operationSet) override { return mImp.Stop(flags, operationSet); }
    HRESULT WINAPI SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const XAUDIO2_BUFFER_WMA* wma) override
    {
        return mImp.SubmitSourceBuffer(buffer, wma);
    }
    HRESULT WINAPI FlushSourceBuffers() override { return mImp.FlushSourceBuffers(); }
    HRESULT WINAPI Discontinuity() override { return mImp.Discontinuity(); }
    HRESULT WINAPI ExitLoop(UINT operationSet) override { return mImp.ExitLoop(operationSet); }
    void WINAPI GetState(XAUDIO2_VOICE_STATE* state) override { mImp.GetState(state); }
    HRESULT WINAPI SetFrequencyRatio(float ratio, UINT operationSet) override
    {
        return mImp.SetFrequencyRatio(ratio, operationSet);
    }
    void WINAPI GetFrequencyRatio(float* ratio) override { mImp.GetFrequencyRatio(ratio); }
    HRESULT WINAPI SetSourceSampleRate(UINT rate) override { return mImp.SetSourceSampleRate(rate); }
};

// The default output matrix from a voice with `sourceMask` (or the default
// of its channel count) to one with `destinationMask`: D x S coefficients.
std::vector<float> XAudio2_DefaultMatrix(UINT sourceChannels, DWORD sourceMask, UINT destinationChannels,
                                         DWORD destinationMask);
DWORD XAudio2_DefaultChannelMask(UINT channels);
