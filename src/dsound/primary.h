// The primary buffer (the device's output: its format, the master volume
// added to every buffer's gain, and the one 3D listener) and the listener.
#pragma once

#include "dsound/dsoundTypes.h"
#include "dsound/spatial.h"

class DirectSound8Imp;
class DirectSound3DListener8;
class KsPropertySet;

// Holds the primary buffer's state behind the COM wrapper below. The wrapper's methods that matter
// forward here, and mDevice is the link to the device until Detach clears it.
class DirectSoundPrimaryBuffer8Imp : public ComImp {
public:
    // Takes only the wrapper; the device and creation flags arrive afterwards through Initialize.
    explicit DirectSoundPrimaryBuffer8Imp(void* wrapper);
    ~DirectSoundPrimaryBuffer8Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten);
    HRESULT GetStatus(DWORD* status);
    HRESULT Play();
    HRESULT Stop();
    HRESULT SetFormat(const WAVEFORMATEX* format);
    HRESULT SetVolume(LONG volume);
    HRESULT GetVolume(LONG* volume);

    // Called after construction with the owning device and the creation flags; mDevice stays null
    // until then.
    void Initialize(DirectSound8Imp* device, DWORD flags);
    // The device is going: later calls answer without it.
    void Detach() { mDevice = nullptr; }
    // Null once Detach has run, so callers check it before using the device.
    DirectSound8Imp* Device() const { return mDevice; }
    // 0 until SetVolume changes it.
    LONG Volume() const { return mVolume; }
    // The listener's parameters; false while the game has not asked for it.
    bool ListenerParameters(DS3DLISTENER* parameters) const;

private:
    DirectSound8Imp* mDevice = nullptr;
    DirectSound3DListener8* mListener = nullptr;
    KsPropertySet* mPropertySet = nullptr;
    bool mPlaying = false;
    LONG mVolume = 0;
    // The format the game set (16-bit stereo at the output rate until then).
    WAVEFORMATEX mFormat{};
};

// COM face of the primary buffer. Format, volume, status, Play and Stop go to mImp. Position, pan,
// frequency, effects and the other calls that mean nothing for the device's output answer DS_OK
// and change nothing.
class DirectSoundPrimaryBuffer8 final : public ComWrapper<IDirectSoundBufferQIN, DirectSoundPrimaryBuffer8Imp> {
public:
    // Leaves the caps untouched, yet answers DS_OK.
    HRESULT WINAPI GetCaps(DSBCAPS*) override { return DS_OK; }
    // Both cursors read as 0; a null pointer is skipped.
    HRESULT WINAPI GetCurrentPosition(DWORD* play, DWORD* write) override
    {
        if (play)
            *play = 0;
        if (write)
            *write = 0;
        return DS_OK;
    }
    HRESULT WINAPI GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) override
    {
        return mImp.GetFormat(format, sizeAllocated, sizeWritten);
    }
    HRESULT WINAPI GetVolume(LONG* volume) override { return mImp.GetVolume(volume); }
    // Pan is always reported as centre, 0, through DirectSound_Answer.
    HRESULT WINAPI GetPan(LONG* pan) override { return DirectSound_Answer(pan, 0); }
    // A fixed 44100, whatever format SetFormat stored.
    HRESULT WINAPI GetFrequency(DWORD* frequency) override { return DirectSound_Answer(frequency, 44100u); }
    HRESULT WINAPI GetStatus(DWORD* status) override { return mImp.GetStatus(status); }
    // Always refused with DSERR_ALREADYINITIALIZED. The Imp's own Initialize, not this COM call,
    // gives the buffer its device.
    HRESULT WINAPI Initialize(IDirectSoundQIN*, const DSBUFFERDESC*) override { return DSERR_ALREADYINITIALIZED; }
    // Answers DS_OK but hands back no memory: both regions are null with zero byte counts, so a
    // caller copying firstBytes bytes copies none.
    HRESULT WINAPI Lock(DWORD, DWORD, void** first, DWORD* firstBytes, void** second, DWORD* secondBytes,
                        DWORD) override
    {
        // The primary buffer's memory is not the game's to write.
        if (first)
            *first = nullptr;
        if (firstBytes)
            *firstBytes = 0;
        if (second)
            *second = nullptr;
        if (secondBytes)
            *secondBytes = 0;
        return DS_OK;
    }
    // The three arguments are dropped before forwarding.
    HRESULT WINAPI Play(DWORD, DWORD, DWORD) override { return mImp.Play(); }
    // This call and the later setters that do not forward accept any value and keep none of it.
    HRESULT WINAPI SetCurrentPosition(DWORD) override { return DS_OK; }
    HRESULT WINAPI SetFormat(const WAVEFORMATEX* format) override { return mImp.SetFormat(format); }
    HRESULT WINAPI SetVolume(LONG volume) override { return mImp.SetVolume(volume); }
    HRESULT WINAPI SetPan(LONG) override { return DS_OK; }
    HRESULT WINAPI SetFrequency(DWORD) override { return DS_OK; }
    HRESULT WINAPI Stop() override { return mImp.Stop(); }
    HRESULT WINAPI Unlock(void*, DWORD, void*, DWORD) override { return DS_OK; }
    HRESULT WINAPI Restore() override { return DS_OK; }
    HRESULT WINAPI SetFX(DWORD, void*, DWORD*) override { return DS_OK; }
    HRESULT WINAPI AcquireResources(DWORD, DWORD, DWORD*) override { return DS_OK; }
    // Finds no object on the primary buffer: *out is cleared, yet the result is DS_OK.
    HRESULT WINAPI GetObjectInPath(const GUID*, DWORD, const IID*, void** out) override
    {
        if (out)
            *out = nullptr;
        return DS_OK;
    }
};

// Keeps the one listener's DS3DLISTENER record. mPrimary points back at the primary buffer given
// at construction until Detach clears it.
class DirectSound3DListener8Imp : public ComImp {
public:
    DirectSound3DListener8Imp(void* wrapper, DirectSoundPrimaryBuffer8Imp* primary);

    HRESULT GetAllParameters(DS3DLISTENER* parameters);
    HRESULT GetOrientation(D3DVECTOR* front, D3DVECTOR* top);
    HRESULT SetAllParameters(const DS3DLISTENER* parameters, DWORD apply);
    HRESULT SetDistanceFactor(float factor, DWORD apply);
    HRESULT SetDopplerFactor(float factor, DWORD apply);
    HRESULT SetRolloffFactor(float factor, DWORD apply);
    HRESULT SetOrientation(float xFront, float yFront, float zFront, float xTop, float yTop, float zTop,
                           DWORD apply);
    HRESULT SetPosition(float x, float y, float z, DWORD apply);
    HRESULT SetVelocity(float x, float y, float z, DWORD apply);
    HRESULT CommitDeferredSettings();

    // Read directly by the wrapper's single-value getters, which bypass the Imp's methods.
    const DS3DLISTENER& Parameters() const { return mParameters; }
    void Detach() { mPrimary = nullptr; }

private:
    HRESULT Applied(DWORD apply, bool changed);
    HRESULT SetFactor(float* factor, float value, float low, float high, DWORD apply);

    // Given at construction and cleared by Detach; it is the Imp's only link outward.
    DirectSoundPrimaryBuffer8Imp* mPrimary;
    DS3DLISTENER mParameters;
    bool mDeferred = false;
};

// The whole-record and orientation reads, and every setter, forward to mImp. The distance, Doppler
// and rolloff factors, position and velocity are read straight from Parameters().
class DirectSound3DListener8 final : public ComWrapper<IDirectSound3DListenerQIN, DirectSound3DListener8Imp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI GetAllParameters(DS3DLISTENER* parameters) override { return mImp.GetAllParameters(parameters); }
    HRESULT WINAPI GetDistanceFactor(float* factor) override
    {
        return DirectSound_Answer(factor, mImp.Parameters().flDistanceFactor);
    }
    HRESULT WINAPI GetDopplerFactor(float* factor) override
    {
        return DirectSound_Answer(factor, mImp.Parameters().flDopplerFactor);
    }
    HRESULT WINAPI GetOrientation(D3DVECTOR* front, D3DVECTOR* top) override
    {
        return mImp.GetOrientation(front, top);
    }
    HRESULT WINAPI GetPosition(D3DVECTOR* position) override
    {
        return DirectSound_Answer(position, mImp.Parameters().vPosition);
    }
    HRESULT WINAPI GetRolloffFactor(float* factor) override
    {
        return DirectSound_Answer(factor, mImp.Parameters().flRolloffFactor);
    }
    HRESULT WINAPI GetVelocity(D3DVECTOR* velocity) override
    {
        return DirectSound_Answer(velocity, mImp.Parameters().vVelocity);
    }
    HRESULT WINAPI SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) override
    {
        return mImp.SetAllParameters(parameters, apply);
    }
    HRESULT WINAPI SetDistanceFactor(float factor, DWORD apply) override
    {
        return mImp.SetDistanceFactor(factor, apply);
    }
    HRESULT WINAPI SetDopplerFactor(float factor, DWORD apply) override
    {
        return mImp.SetDopplerFactor(factor, apply);
    }
    HRESULT WINAPI SetOrientation(float xFront, float yFront, float zFront, float xTop, float yTop, float zTop,
                                  DWORD apply) override
    {
        return mImp.SetOrientation(xFront, yFront, zFront, xTop, yTop, zTop, apply);
    }
    HRESULT WINAPI SetPosition(float x, float y, float z, DWORD apply) override
    {
        return mImp.SetPosition(x, y, z, apply);
    }
    HRESULT WINAPI SetRolloffFactor(float factor, DWORD apply) override
    {
        return mImp.SetRolloffFactor(factor, apply);
    }
    HRESULT WINAPI SetVelocity(float x, float y, float z, DWORD apply) override
    {
        return mImp.SetVelocity(x, y, z, apply);
    }
    HRESULT WINAPI CommitDeferredSettings() override { return mImp.CommitDeferredSettings(); }
};
