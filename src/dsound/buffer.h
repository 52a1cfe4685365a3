// Secondary sound buffers: the game's ring of PCM (or float) frames which,
// while it plays, owns one bus of its device's mixer; the mixer pulls the
// ring through a host converter into the bus's format. Stops (the game's,
// the end of a one-shot buffer's data, the release of a playing buffer's
// last game reference) are queued and carried out by the device's render
// notification. Also the objects a buffer hands out: its notification
// object, property set and 3D buffer.
#pragma once

#include "common/waveFormatChecks.h"
#include "dsound/dsoundTypes.h"
#include "dsound/spatial.h"
#include "host/audio.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class DirectSound8Imp;
class DirectSoundBuffer8;
class DirectSound3DBuffer8;
class KsPropertySet;

// The data ring, shared by a buffer and its duplicates: one block of the
// process heap (the game writes it through Lock's pointers), made by the
// first Lock and freed with the last sharer.
struct SoundRing {
    std::atomic<BYTE*> data{nullptr};
    void* block = nullptr;
    DWORD size = 0;
    std::atomic<DWORD> sharers{1};
};

class DirectSoundBuffer8Imp : public ComImp {
public:
    explicit DirectSoundBuffer8Imp(void* wrapper);
    ~DirectSoundBuffer8Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetCaps(DSBCAPS* caps);
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten);
    HRESULT GetVolume(LONG* volume);
    HRESULT GetPan(LONG* pan);
    HRESULT GetFrequency(DWORD* frequency);
    HRESULT GetStatus(DWORD* status);
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                 DWORD flags);
    HRESULT Play(DWORD flags);
    HRESULT SetCurrentPosition(DWORD position);
    HRESULT SetVolume(LONG volume);
    HRESULT SetPan(LONG pan);
    HRESULT SetFrequency(DWORD frequency);
    HRESULT Stop();

    // Creation by the device, from a checked description.
    HRESULT Initialize(DirectSound8Imp* device, const DSBUFFERDESC& description, const WAVEFORMATEX& format,
                       const CheckedWaveFormat& checked);
    // A new buffer over the same ring, stopped, with this one's cursors,
    // flags, format, volume, pan and frequency; null without memory.
    DirectSoundBuffer8* Duplicate();
    DirectSound8Imp* Device() const { return mDevice; }
    bool IsPlaying() const { return mPlaying.load(std::memory_order_acquire); }
    // The game's Release: a playing buffer whose last game reference goes
    // is queued for stopping (its playing reference then ends it).
    ULONG ReleaseFromGame();
    // For the thread that took this buffer's stop (a render pass, or a Play
    // taking its bus over): carries the stop out unless a Play called it
    // off, and takes the buffer off the lists of stops either way; the
    // converter comes back to be freed outside the locks. After it the
    // render pass drops the playing reference (ReleaseRuntimeReference).
    std::unique_ptr<host::Converter> CarryOutStop(bool* stopped);
    // Drops a reference the runtime itself held (the playing one, or a
    // caller's from AddRefUnlessDying); the last one destroys the buffer.
    void ReleaseRuntimeReference();
    // The device passes, for playing buffers: placed for the listener (3D
    // buffers) or by volume and pan (the others, and 3D ones with 3D off).
    void Update(const DS3DLISTENER& listener);
    void StepPlaybackRate();
    void RefreshVolume();
    // Places the buffer again for the listener as it is now (3D buffers) or
    // as a plain buffer.
    void UpdateMe();
    // The notification object's positions, replacing the earlier ones.
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions);
    DirectSound3DBuffer8* Spatial() const { return mSpatial; }

private:
    static std::int32_t RenderCallback(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                                       std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);
    static std::int32_t ConvertCallback(host::Converter* converter, std::uint32_t* packets,
                                        host::AudioBufferList* data, host::AudioPacketDescription** descriptions,
                                        void* context);
    // The ring's end as the frames see it: a tail shorter than a frame is
    // never played.
    DWORD PlayableEnd() const;
    DWORD WriteCursorLocked();
    void SendPlacementLocked(const DS3DLISTENER& listener);
    void QueueStopLocked();
    // Carries out the stop of a buffer that was waiting for the next mix
    // (any device's: the bus numbers are shared), freeing its bus. Called
    // with this buffer's lock held: the other buffer's lock is taken
    // inside, and no path takes two buffer locks the other way round (a
    // buffer whose stop was queued plays until its taker, here this Play,
    // carries the stop out, and a playing buffer never takes a bus over).
    static void TakeOverBusOf(DirectSoundBuffer8* stopping);
    void SignalPassedLocked(DWORD from, DWORD to);
    void SignalStopEventsLocked();
    void SendGainLocked(LONG volume);
    void SendLocked(host::MixerParameter parameter, float value, const char* what);
    void SetTargetRateLocked(float rate);
    DirectSound3DBuffer8* MakeSpatial();
    // The format as the game gave it, in the size it reads back.
    void KeepFormat(const WAVEFORMATEX& format, const CheckedWaveFormat& checked);

    struct PositionNotify {
        DWORD offset;
        HANDLE event;
    };

    DirectSound8Imp* mDevice = nullptr;
    SoundRing* mRing = nullptr;
    DWORD mPlayCursor = 0;
    DWORD mWriteCursor = 0;
    std::atomic<bool> mPlaying{false};
    bool mLooping = false;
    bool mSilent = false;
    bool mStopQueued = false;
    int mSlot = -1;
    BYTE mFormat[sizeof(WAVEFORMATEXTENSIBLE)] = {};
    DWORD mFormatSize = 0;
    CheckedWaveFormat mChecked;
    host::AudioFormat mStreamFormat{};
    std::unique_ptr<host::Converter> mConverter;
    LONG mVolume = 0;
    LONG mPan = 0;
    DWORD mFrequency = 0;
    float mFrequencyRatio = 1.0f;
    DWORD mFlags = 0;
    DirectSound3DBuffer8* mSpatial = nullptr;
    KsPropertySet* mPropertySet = nullptr;
    std::vector<PositionNotify> mNotifications;
    float mTargetRate = 1.0f;
    float mAppliedRate = 1.0f;
    float mAppliedGain = -10000.0f;
    std::recursive_mutex mLock;
};

class DirectSoundBuffer8 final : public ComWrapper<IDirectSoundBufferQIN, DirectSoundBuffer8Imp> {
public:
    ULONG WINAPI Release() override { return mImp.ReleaseFromGame(); }
    HRESULT WINAPI GetCaps(DSBCAPS* caps) override { return mImp.GetCaps(caps); }
    HRESULT WINAPI GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        return mImp.GetCurrentPosition(play, write);
    }
    HRESULT WINAPI GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override
    {
        return mImp.GetFormat(format, sizeAllocated, sizeWritten);
    }
    HRESULT WINAPI GetVolume(LONG* volume) override { return mImp.GetVolume(volume); }
    HRESULT WINAPI GetPan(LONG* pan) override { return mImp.GetPan(pan); }
    HRESULT WINAPI GetFrequency(DWORD* frequency) override { return mImp.GetFrequency(frequency); }
    HRESULT WINAPI GetStatus(DWORD* status) override { return mImp.GetStatus(status); }
    HRESULT WINAPI Initialize(IDirectSoundQIN*, const DSBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT WINAPI Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                        DWORD* secondBytes, DWORD flags) override
    {
        return mImp.Lock(offset, bytes, first, firstBytes, second, secondBytes, flags);
    }
    HRESULT WINAPI Play(DWORD, DWORD, DWORD flags) override { return mImp.Play(flags); }
    HRESULT WINAPI SetCurrentPosition(DWORD position) override { return mImp.SetCurrentPosition(position); }
    HRESULT WINAPI SetFormat(const WAVEFORMATEX*) override { return DSERR_INVALIDCALL; }
    HRESULT WINAPI SetVolume(LONG volume) override { return mImp.SetVolume(volume); }
    HRESULT WINAPI SetPan(LONG pan) override { return mImp.SetPan(pan); }
    HRESULT WINAPI SetFrequency(DWORD frequency) override { return mImp.SetFrequency(frequency); }
    HRESULT WINAPI Stop() override { return mImp.Stop(); }
    HRESULT WINAPI Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
    HRESULT WINAPI Restore() override { return DS_OK; }
    HRESULT WINAPI SetFX(DWORD, void*, DWORD*) override { return DS_OK; }
    HRESULT WINAPI AcquireResources(DWORD, DWORD, DWORD*) override { return DS_OK; }
    HRESULT WINAPI GetObjectInPath(const GUID*, DWORD, const IID*, void** out) override
    {
        if (out)
            *out = nullptr;
        return DS_OK;
    }
};

// --- The notification object: holds a reference on its buffer ----------------------

class DirectSoundNotifyImp : public ComImp {
public:
    DirectSoundNotifyImp(void* wrapper, DirectSoundBuffer8* buffer);
    ~DirectSoundNotifyImp() override;
    HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions);

private:
    DirectSoundBuffer8* mBuffer;
};

class DirectSoundNotify final : public ComWrapper<IDirectSoundNotifyQIN, DirectSoundNotifyImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override
    {
        return mImp.SetNotificationPositions(count, positions);
    }
};

// --- The property set: every request answered, nothing supported ---------------------

class KsPropertySetImp : public ComImp {
public:
    explicit KsPropertySetImp(void* wrapper) : ComImp("KsPropertySetImp", wrapper) {}
};

class KsPropertySet final : public ComWrapper<IKsPropertySetQIN, KsPropertySetImp> {
public:
    HRESULT WINAPI Get(const GUID*, ULONG, void*, ULONG, void*, ULONG, ULONG* returned) override
    {
        if (returned)
            *returned = 0;
        return S_OK;
    }
    HRESULT WINAPI Set(const GUID*, ULONG, void*, ULONG, void*, ULONG) override { return S_OK; }
    HRESULT WINAPI QuerySupport(const GUID*, ULONG, ULONG* support) override
    {
        if (support)
            *support = 0;
        return E_NOTIMPL;
    }
};

// --- The 3D buffer: the source's position, motion, cone and distances ---------------

class DirectSound3DBuffer8Imp : public ComImp {
public:
    DirectSound3DBuffer8Imp(void* wrapper, DirectSoundBuffer8Imp* buffer);

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetAllParameters(DS3DBUFFER* parameters);
    HRESULT GetConeAngles(DWORD* inside, DWORD* outside);
    HRESULT SetAllParameters(const DS3DBUFFER* parameters, DWORD apply);
    HRESULT SetConeAngles(DWORD inside, DWORD outside, DWORD apply);
    HRESULT SetConeOrientation(float x, float y, float z, DWORD apply);
    HRESULT SetConeOutsideVolume(LONG volume, DWORD apply);
    HRESULT SetMaxDistance(float distance, DWORD apply);
    HRESULT SetMinDistance(float distance, DWORD apply);
    HRESULT SetMode(DWORD mode, DWORD apply);
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);

    const DS3DBUFFER& Parameters() const { return mParameters; }
    // The buffer is going: later changes only store their values.
    void Detach() { mBuffer = nullptr; }

private:
    HRESULT Applied(DWORD apply);

    DirectSoundBuffer8Imp* mBuffer;
    DS3DBUFFER mParameters;
};

class DirectSound3DBuffer8 final : public ComWrapper<IDirectSound3DBufferQIN, DirectSound3DBuffer8Imp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetAllParameters(DS3DBUFFER* parameters) override { return mImp.GetAllParameters(parameters); }
    HRESULT WINAPI GetConeAngles(DWORD* inside, DWORD* outside) override
    {
        return mImp.GetConeAngles(inside, outside);
    }
    HRESULT WINAPI GetConeOrientation(D3DVECTOR* orientation) override
    {
        return DirectSound_Answer(orientation, mImp.Parameters().vConeOrientation);
    }
    HRESULT WINAPI GetConeOutsideVolume(LONG* volume) override
    {
        return DirectSound_Answer(volume, mImp.Parameters().lConeOutsideVolume);
    }
    HRESULT WINAPI GetMaxDistance(float* distance) override
    {
        return DirectSound_Answer(distance, mImp.Parameters().flMaxDistance);
    }
    HRESULT WINAPI GetMinDistance(float* distance) override
    {
        return DirectSound_Answer(distance, mImp.Parameters().flMinDistance);
    }
    HRESULT WINAPI GetMode(DWORD* mode) override { return DirectSound_Answer(mode, mImp.Parameters().dwMode); }
    HRESULT WINAPI GetPosition(D3DVECTOR* position) override
    {
        return DirectSound_Answer(position, mImp.Parameters().vPosition);
    }
    HRESULT WINAPI GetVelocity(D3DVECTOR* velocity) override
    {
        return DirectSound_Answer(velocity, mImp.Parameters().vVelocity);
    }
    HRESULT WINAPI SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) override
    {
        return mImp.SetAllParameters(parameters, apply);
    }
    HRESULT WINAPI SetConeAngles(DWORD inside, DWORD outside, DWORD apply) override
    {
        return mImp.SetConeAngles(inside, outside, apply);
    }
    HRESULT WINAPI SetConeOrientation(float x, float y, float z, DWORD apply) override
    {
        return mImp.SetConeOrientation(x, y, z, apply);
    }
    HRESULT WINAPI SetConeOutsideVolume(LONG volume, DWORD apply) override
    {
        return mImp.SetConeOutsideVolume(volume, apply);
    }
    HRESULT WINAPI SetMaxDistance(float distance, DWORD apply) override { return mImp.SetMaxDistance(distance, apply); }
    HRESULT WINAPI SetMinDistance(float distance, DWORD apply) override { return mImp.SetMinDistance(distance, apply); }
    HRESULT WINAPI SetMode(DWORD mode, DWORD apply) override { return mImp.SetMode(mode, apply); }
    HRESULT WINAPI SetPosition(float x, float y, float z, DWORD apply) override
    {
        return mImp.SetPosition(x, y, z, apply);
    }
    HRESULT WINAPI SetVelocity(float x, float y, float z, DWORD apply) override
    {
        return mImp.SetVelocity(x, y, z, apply);
    }
};

// The interfaces every buffer answers for itself.
bool DirectSound_IsBufferInterface(const IID* riid);
