// The DirectSound playback device: one host audio graph (the default output
// fed by a mixer of 128 buses), the list of its secondary buffers, the
// device-wide 3D, volume and playback-rate passes, and the render
// notification through which queued stops are carried out on the render
// thread, each on its own device.
#pragma once

#include "dsound/dsoundTypes.h"
#include "host/audio.h"

#include <memory>
#include <mutex>
#include <vector>

class DirectSoundBuffer8;
class DirectSoundPrimaryBuffer8;

constexpr std::uint32_t kDirectSoundBuses = 128;

class DirectSound8Imp : public ComImp {
public:
    explicit DirectSound8Imp(void* wrapper);
    ~DirectSound8Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBufferQIN** buffer, void* outer);
    HRESULT GetCaps(DSCAPS* caps);
    HRESULT DuplicateSoundBuffer(IDirectSoundBufferQIN* original, IDirectSoundBufferQIN** duplicate);
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT GetSpeakerConfig(DWORD* config);
    HRESULT Initialize(const GUID* device);
    HRESULT VerifyCertification(DWORD* certified);

    // For the buffers.
    IDirectSoundQIN* Interface() const { return static_cast<IDirectSoundQIN*>(mWrapper); }
    host::AudioGraph* Graph() const { return mGraph.get(); }
    double OutputRate() const;
    void AddSecondaryBuffer(DirectSoundBuffer8* buffer);
    void RemoveSecondaryBuffer(DirectSoundBuffer8* buffer);
    // The listener's parameters; the initial ones while the game has not
    // asked for a listener (3D buffers are placed for it all the same).
    DS3DLISTENER Listener() const;
    // The primary buffer's volume, 0 without one.
    LONG MasterVolume() const;
    // Re-places every playing buffer for the listener as it is now.
    void Update3D();
    // Re-applies every playing buffer's volume with the master volume.
    void UpdateVolumes();
    // The second half of a render notification: carries out the stops it
    // took from the stop list and drops the playing references of the
    // buffers a Play stopped to take their bus over. Apart from the taking,
    // as a busy machine may keep the render thread between the two.
    static void CarryOutTakenStops(const std::vector<DirectSoundBuffer8*>& stops,
                                   const std::vector<DirectSoundBuffer8*>& releases);

private:
    static std::int32_t RenderNotify(void* context, std::uint32_t* flags, const host::AudioTimeStamp* time,
                                     std::uint32_t bus, std::uint32_t frames, host::AudioBufferList* data);
    void CarryOutStops();
    void StepPlaybackRates();

    std::unique_ptr<host::AudioGraph> mGraph;
    std::uint32_t mOutputDevice = 0;
    DirectSoundPrimaryBuffer8* mPrimaryBuffer = nullptr;
    mutable std::mutex mListLock;
    std::vector<DirectSoundBuffer8*> mBuffers;
};

class DirectSound8 final : public ComWrapper<IDirectSoundQIN, DirectSound8Imp> {
public:
    HRESULT WINAPI CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBufferQIN** buffer,
                                     void* outer) override
    {
        return mImp.CreateSoundBuffer(description, buffer, outer);
    }
    HRESULT WINAPI GetCaps(DSCAPS* caps) override { return mImp.GetCaps(caps); }
    HRESULT WINAPI DuplicateSoundBuffer(IDirectSoundBufferQIN* original, IDirectSoundBufferQIN** duplicate) override
    {
        return mImp.DuplicateSoundBuffer(original, duplicate);
    }
    HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD level) override
    {
        return mImp.SetCooperativeLevel(window, level);
    }
    HRESULT WINAPI Compact() override { return DS_OK; }
    HRESULT WINAPI GetSpeakerConfig(DWORD* config) override { return mImp.GetSpeakerConfig(config); }
    HRESULT WINAPI SetSpeakerConfig(DWORD) override { return DS_OK; }
    HRESULT WINAPI Initialize(const GUID* device) override { return mImp.Initialize(device); }
    HRESULT WINAPI VerifyCertification(DWORD* certified) override { return mImp.VerifyCertification(certified); }
};

// A new, uninitialised device, as the COM class table builds it (the game
// calls Initialize); null without memory.
IUnknownQIN* DirectSound_NewDevice();

HRESULT WINAPI Qin_DirectSoundCreate(const GUID* pcGuidDevice, IDirectSoundQIN** ppDS, void* pUnkOuter);
HRESULT WINAPI Qin_DirectSoundCreate8(const GUID* pcGuidDevice, IDirectSoundQIN** ppDS8, void* pUnkOuter);
HRESULT WINAPI Qin_DirectSoundEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, void* pContext);
HRESULT WINAPI Qin_DirectSoundEnumerateW(LPDSENUMCALLBACKW pDSEnumCallback, void* pContext);
HRESULT WINAPI Qin_DirectSoundFullDuplexCreate(const GUID*, const GUID*, const void*, const void*, HWND, DWORD,
                                               void**, void**, void**, void*);
HRESULT WINAPI Qin_DirectSoundFullDuplexCreate8(const GUID*, const GUID*, const void*, const void*, HWND, DWORD,
                                                void**, void**, void**, void*);
HRESULT WINAPI Qin_GetDeviceID(const GUID* pGuidSrc, GUID* pGuidDest);
