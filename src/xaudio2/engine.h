// The XAudio2 engine: its own host graph (the output fed by a mixer whose
// buses are the started source voices, each a 44,100 Hz float input
// whatever rate the device granted), the voices, and the deferred
// operations. While the engine runs, what the game asks (start, stop,
// volumes, matrices, pitch, loop exits) is queued by operation set and
// carried out by the graph-update thread, an emulated thread that the
// mixer's post-render notification wakes after every pass; the same thread
// then makes the game's callbacks for what the render thread recorded.
// While the engine is stopped, requests take effect before the call returns.
#pragma once

#include "xaudio2/voices.h"

#include <memory>
#include <mutex>
#include <vector>

constexpr double kXAudio2MixerRate = 44100.0;
constexpr std::uint32_t kXAudio2FirstBuses = 50;

enum class XAudio2Operation { Matrix, Volume, ExitLoop, Start, Stop, FrequencyRatio, Reroute };

struct XAudio2PendingOperation {
    UINT operationSet;
    XAudio2Operation kind;
    XAudio2VoiceImp* voice;
    XAudio2VoiceImp* destination;
    float value;
    UINT flags;
    std::vector<float> matrix;
};

class XAudio2Imp : public ComImp {
public:
    explicit XAudio2Imp(void* wrapper);
    ~XAudio2Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetDeviceCount(UINT* count);
    HRESULT GetDeviceDetails(UINT index, XAUDIO2_DEVICE_DETAILS* details);
    HRESULT Initialize(UINT flags, UINT processor);
    HRESULT RegisterForCallbacks(IXAudio2EngineCallbackQIN* callback);
    void UnregisterForCallbacks(IXAudio2EngineCallbackQIN* callback);
    HRESULT CreateSourceVoice(IXAudio2SourceVoiceQIN** voice, const WAVEFORMATEX* format, UINT flags,
                              float maxFrequencyRatio, IXAudio2VoiceCallbackQIN* callback,
                              const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN* chain);
    HRESULT CreateSubmixVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags, UINT processingStage,
                              const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN* chain);
    HRESULT CreateMasteringVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags, UINT deviceIndex,
                                 const XAUDIO2_EFFECT_CHAIN* chain);
    HRESULT StartEngine();
    void StopEngine();
    HRESULT CommitChanges(UINT operationSet);
    void GetPerformanceData(XAUDIO2_PERFORMANCE_DATA* data);

    // For the voices.
    std::recursive_mutex& Lock() { return mLock; }
    host::AudioGraph* Graph() const { return mGraph.get(); }
    XAudio2VoiceImp* Mastering() const { return mMastering; }
    // The live voice behind a pointer the game handed in, or null.
    XAudio2VoiceImp* FindVoiceLocked(IXAudio2VoiceQIN* wrapper) const;
    // Queues an operation, or carries it out at once while the engine is
    // stopped.
    void Submit(XAudio2PendingOperation operation);
    void DropOperationsLocked(XAudio2VoiceImp* voice);
    // Every started source voice's bus from its paths as they are now.
    void ApplyAllPathsLocked();
    // A free bus, growing the mixer up to the host's limit; -1 when none.
    int TakeBusLocked();
    void GiveBusLocked(int bus);
    // Returns once a whole graph-update pass has run after the call (at once
    // on the graph-update thread itself).
    void WaitForUpdatePass();
    bool OnUpdateThread() const;
    // The game's last reference is gone: true when the engine is to be
    // deleted now. A callback of the graph-update thread's pass gets false:
    // the pass still holds the engine and its voices, tells the game
    // nothing more, and deletes the engine when it is over.
    bool DeleteNowOrAfterPass();
    bool ReleasedInPass() const { return mReleasedInPass.load(); }
    // Render passes so far (tests).
    std::uint64_t RenderPasses() const { return mRenderPasses.load(); }

private:
    static DWORD WINAPI UpdateThread(LPVOID engine);
    static std::int32_t RenderNotify(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                                     std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);
    // False when the engine was deleted at the pass's end.
    bool UpdatePass();
    void RunLocked(XAudio2PendingOperation& operation);
    void DeleteDestroyedLocked();
    bool HasSendCycle(XAudio2VoiceImp* voice, const XAUDIO2_VOICE_SENDS* sends) const;

    std::recursive_mutex mLock;
    std::unique_ptr<host::AudioGraph> mGraph;
    bool mInitialized = false;
    bool mStarted = false;
    XAudio2VoiceImp* mMastering = nullptr;
    std::vector<XAudio2VoiceImp*> mVoices;
    std::vector<XAudio2PendingOperation> mOperations;
    std::vector<bool> mBusTaken;
    std::vector<IXAudio2EngineCallbackQIN*> mCallbacks;

    HANDLE mThread = nullptr;
    HANDLE mUpdateEvent = nullptr;
    HANDLE mPassDoneEvent = nullptr;
    std::atomic<DWORD> mThreadId{0};
    std::atomic<bool> mQuit{false};
    bool mInPass = false; // the graph-update thread's own
    std::atomic<bool> mReleasedInPass{false};
    std::atomic<std::uint64_t> mRenderPasses{0};
    std::atomic<std::uint64_t> mPassesBegun{0};
    std::atomic<std::uint64_t> mPassesDone{0};
};

class XAudio2 final : public ComWrapper<IXAudio2QIN, XAudio2Imp> {
public:
    HRESULT WINAPI GetDeviceCount(UINT* count) override { return mImp.GetDeviceCount(count); }
    HRESULT WINAPI GetDeviceDetails(UINT index, XAUDIO2_DEVICE_DETAILS* details) override
    {
        return mImp.GetDeviceDetails(index, details);
    }
    HRESULT WINAPI Initialize(UINT flags, UINT processor) override { return mImp.Initialize(flags, processor); }
    HRESULT WINAPI RegisterForCallbacks(IXAudio2EngineCallbackQIN* callback) override
    {
        return mImp.RegisterForCallbacks(callback);
    }
    void WINAPI UnregisterForCallbacks(IXAudio2EngineCallbackQIN* callback) override
    {
        mImp.UnregisterForCallbacks(callback);
    }
    HRESULT WINAPI CreateSourceVoice(IXAudio2SourceVoiceQIN** voice, const WAVEFORMATEX* format, UINT flags,
                                     float maxFrequencyRatio, IXAudio2VoiceCallbackQIN* callback,
                                     const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN* chain) override
    {
        return mImp.CreateSourceVoice(voice, format, flags, maxFrequencyRatio, callback, sends, chain);
    }
    HRESULT WINAPI CreateSubmixVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags,
                                     UINT processingStage, const XAUDIO2_VOICE_SENDS* sends,
                                     const XAUDIO2_EFFECT_CHAIN* chain) override
    {
        return mImp.CreateSubmixVoice(voice, channels, rate, flags, processingStage, sends, chain);
    }
    HRESULT WINAPI CreateMasteringVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags,
                                        UINT deviceIndex, const XAUDIO2_EFFECT_CHAIN* chain) override
    {
        return mImp.CreateMasteringVoice(voice, channels, rate, flags, deviceIndex, chain);
    }
    HRESULT WINAPI StartEngine() override { return mImp.StartEngine(); }
    void WINAPI StopEngine() override { mImp.StopEngine(); }
    HRESULT WINAPI CommitChanges(UINT operationSet) override { return mImp.CommitChanges(operationSet); }
    void WINAPI GetPerformanceData(XAUDIO2_PERFORMANCE_DATA* data) override { mImp.GetPerformanceData(data); }
    void WINAPI SetDebugConfiguration(const void*, void*) override {}
    ULONG WINAPI Release() override
    {
        ULONG left = mImp.Release();
        if (left == 0 && mImp.DeleteNowOrAfterPass())
            delete this;
        return left;
    }
};

// A new engine, as the COM class table builds it (the game then calls
// Initialize); null without memory.
IUnknownQIN* XAudio2_NewEngine();
