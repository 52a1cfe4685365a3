// The XACT engine: the global settings, the sound banks and in-memory wave
// banks made through it, the notifications, and a host graph of its own
// (the output fed by a mixer of 50 buses). Every playing wave owns one bus;
// before every render pass the engine sets each used bus's gain, playback
// rate and azimuth from its wave, only when they changed.
//
// Threads and locks. The game's calls on the engine and on its banks, cues
// and waves hold the engine's call lock (recursive) for their work; the
// notifications they raise (cue stopped, cue destroyed) are delivered when
// the game's outermost call is done with its work, on the calling thread,
// with no lock held, so that the game's callback may call anything. The
// render thread takes only the engine's render lock, which guards the bus
// table and the queue of wave-start notifications that DoWork delivers.
// The call lock comes before the render lock; nothing waits for a render
// pass while holding the render lock.
#pragma once

#include "host/audio.h"
#include "x3daudio1_4/globalSettings.h"
#include "x3daudio1_4/xactTypes.h"

#include <array>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class XACT3SoundBank;
class XACT3WaveBank;
class XACT3Wave;

constexpr std::uint32_t kXactMixerBuses = 50;

// Objects the game holds that are no COM objects (banks, cues, waves):
// each is one block of the emulated heap, below 2 GB.
struct XactGameObject {
    static void* operator new(std::size_t bytes) noexcept { return Com_Allocate(bytes, true); }
    static void operator delete(void* object) { Com_Free(object); }
};

// What the engine sets on a wave's bus.
struct XactBusValues {
    float gainDb = 0;
    float rate = 1;
    float pan = 0.5f; // 0 left, 0.5 centre, 1 right
};

class XACTEngineImp : public ComImp {
public:
    explicit XACTEngineImp(void* wrapper);
    ~XACTEngineImp() override;

    HRESULT GetFinalMixFormat(WAVEFORMATEXTENSIBLE* format);
    HRESULT Initialize(const XACT_RUNTIME_PARAMETERS* parameters);
    HRESULT ShutDown();
    HRESULT DoWork();
    HRESULT CreateSoundBank(const void* buffer, DWORD size, DWORD flags, IXACT3SoundBankQIN** soundBank);
    HRESULT CreateInMemoryWaveBank(const void* buffer, DWORD size, DWORD flags, DWORD allocAttributes,
                                   IXACT3WaveBankQIN** waveBank);
    HRESULT RegisterNotification(const XACT_NOTIFICATION_DESCRIPTION* description);
    XACTCATEGORY GetCategory(const char* name);
    HRESULT Stop(XACTCATEGORY category, DWORD flags);
    HRESULT SetVolume(XACTCATEGORY category, XACTVOLUME volume);
    HRESULT Pause(XACTCATEGORY category, BOOL pause);
    XACTVARIABLEINDEX GetGlobalVariableIndex(const char* name);
    HRESULT SetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE value);
    HRESULT GetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE* value);

    // A game call in progress: holds the call lock; the outermost one
    // delivers what was raised when it ends.
    class Call {
    public:
        explicit Call(XACTEngineImp* engine) : mEngine(engine) { engine->Enter(); }
        ~Call() { mEngine->Leave(); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        XACTEngineImp* mEngine;
    };

    // For the banks, cues and waves (the call lock held).
    bool Initialized() const { return mInitialized; }
    XactGlobalSettings& Settings() { return mSettings; }
    const XactGlobalSettings& Settings() const { return mSettings; }
    XACT3WaveBank* WaveBankByName(const std::string& name) const;
    void DestroySoundBankLocked(XACT3SoundBank* bank);
    void DestroyWaveBankLocked(XACT3WaveBank* bank);
    void StopCategoryLocked(XACTCATEGORY category, DWORD flags);
    // A notification delivered when the game's call is done.
    void Raise(const XACT_NOTIFICATION& notification);
    // Gives `wave` a bus of `channels` at `rate` whose first pass plays at
    // `start`; -1 when all buses are taken (or the mixer refused).
    int TakeBusLocked(XACT3Wave* wave, double rate, std::uint32_t channels, const XactBusValues& start);
    void ReleaseBusLocked(int bus);
    // Returns once a render pass that had begun has ended, so that what a
    // released bus played may go.
    void WaitForRender();
    // The render thread: a wave's sound began.
    void QueueFromRender(const XACT_NOTIFICATION& notification);
    // Drops queued notifications that name a wave about to go.
    void ForgetQueuedFor(const XACT3Wave* wave);
    double OutputRate() const { return mOutputRate; }
    // The graph, for tests and benchmarks that drive passes themselves.
    host::AudioGraph* Graph() const { return mGraph.get(); }

private:
    void Enter();
    void Leave();
    // With the call lock held once: delivers what was raised, releasing the
    // lock around each call of the game's callback.
    void DeliverRaised();
    bool MatchesLocked(const XACT_NOTIFICATION_DESCRIPTION& registration, const XACT_NOTIFICATION& notification) const;
    void ShutDownLocked();
    bool BuildGraph();
    static std::int32_t RenderNotify(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                                     std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);
    void PreRender(std::uint32_t frames);

    std::recursive_mutex mCallLock;
    int mDepth = 0;
    std::deque<XACT_NOTIFICATION> mRaised;

    bool mInitialized = false;
    XACT_NOTIFICATION_CALLBACK mNotificationCallback = nullptr;
    XactGlobalSettings mSettings;
    std::vector<XACT3WaveBank*> mWaveBanks;
    std::vector<XACT3SoundBank*> mSoundBanks;
    std::vector<XACT_NOTIFICATION_DESCRIPTION> mRegistrations[3]; // cue stopped, cue destroyed, wave play

    std::mutex mRenderLock;
    std::unique_ptr<host::AudioGraph> mGraph;
    double mOutputRate = 48000;
    std::array<XACT3Wave*, kXactMixerBuses> mBusWaves{};
    std::vector<XACT_NOTIFICATION> mQueued;
};

class XACTEngine final : public ComWrapper<IXACT3EngineQIN, XACTEngineImp> {
public:
    HRESULT WINAPI GetRendererCount(XACTINDEX*) override { return XACTENGINE_E_NOTINITIALIZED; }
    HRESULT WINAPI GetRendererDetails(XACTINDEX, void*) override { return XACTENGINE_E_NOTINITIALIZED; }
    HRESULT WINAPI GetFinalMixFormat(WAVEFORMATEXTENSIBLE* format) override { return mImp.GetFinalMixFormat(format); }
    HRESULT WINAPI Initialize(const XACT_RUNTIME_PARAMETERS* parameters) override
    {
        return mImp.Initialize(parameters);
    }
    HRESULT WINAPI ShutDown() override { return mImp.ShutDown(); }
    HRESULT WINAPI DoWork() override { return mImp.DoWork(); }
    HRESULT WINAPI CreateSoundBank(const void* buffer, DWORD size, DWORD flags, DWORD,
                                   IXACT3SoundBankQIN** soundBank) override
    {
        return mImp.CreateSoundBank(buffer, size, flags, soundBank);
    }
    HRESULT WINAPI CreateInMemoryWaveBank(const void* buffer, DWORD size, DWORD flags, DWORD allocAttributes,
                                          IXACT3WaveBankQIN** waveBank) override
    {
        return mImp.CreateInMemoryWaveBank(buffer, size, flags, allocAttributes, waveBank);
    }
    HRESULT WINAPI CreateStreamingWaveBank(const void*, IXACT3WaveBankQIN**) override
    {
        return XACTENGINE_E_NOTINITIALIZED;
    }
    HRESULT WINAPI PrepareWave(DWORD, const char*, WORD, DWORD, DWORD, XACTLOOPCOUNT, IXACT3WaveQIN**) override
    {
        return XACTENGINE_E_NOTINITIALIZED;
    }
    HRESULT WINAPI PrepareInMemoryWave(DWORD, WAVEBANKENTRY_QIN, DWORD*, BYTE*, DWORD, XACTLOOPCOUNT,
                                       IXACT3WaveQIN**) override
    {
        return XACTENGINE_E_NOTINITIALIZED;
    }
    HRESULT WINAPI PrepareStreamingWave(DWORD, WAVEBANKENTRY_QIN, XACT_STREAMING_PARAMETERS_QIN, DWORD, DWORD*, DWORD,
                                        XACTLOOPCOUNT, IXACT3WaveQIN**) override
    {
        return XACTENGINE_E_NOTINITIALIZED;
    }
    HRESULT WINAPI RegisterNotification(const XACT_NOTIFICATION_DESCRIPTION* description) override
    {
        return mImp.RegisterNotification(description);
    }
    HRESULT WINAPI UnRegisterNotification(const XACT_NOTIFICATION_DESCRIPTION*) override
    {
        return XACTENGINE_E_NOTINITIALIZED;
    }
    XACTCATEGORY WINAPI GetCategory(const char* name) override { return mImp.GetCategory(name); }
    HRESULT WINAPI Stop(XACTCATEGORY category, DWORD flags) override { return mImp.Stop(category, flags); }
    HRESULT WINAPI SetVolume(XACTCATEGORY category, XACTVOLUME volume) override
    {
        return mImp.SetVolume(category, volume);
    }
    HRESULT WINAPI Pause(XACTCATEGORY category, BOOL pause) override { return mImp.Pause(category, pause); }
    XACTVARIABLEINDEX WINAPI GetGlobalVariableIndex(const char* name) override
    {
        return mImp.GetGlobalVariableIndex(name);
    }
    HRESULT WINAPI SetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE value) override
    {
        return mImp.SetGlobalVariable(index, value);
    }
    HRESULT WINAPI GetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE* value) override
    {
        return mImp.GetGlobalVariable(index, value);
    }
};

// A new engine, as the COM class table builds it (the game then calls
// Initialize); null without memory.
IUnknownQIN* XACT_NewEngine();
