/*
 * Implements the DirectSound playback device and its exports. DirectSoundCreate8 makes one
 * process-wide DirectSound8, whose Initialize builds a host audio graph and registers RenderNotify
 * on it. The device owns the one primary buffer and keeps a list of secondary buffers under
 * mListLock. Creation, duplication and removal change that list, and Update3D, UpdateVolumes and
 * StepPlaybackRates walk it, touching only buffers that are playing. On the graph's render thread,
 * RenderNotify carries out queued stops and releases, and after each render it steps playback
 * rates, holding a reference to the device for the whole pass.
 */
#include "dsound/device.h"

#include "common/guids.h"
#include "common/logging.h"
#include "dsound/buffer.h"
#include "dsound/primary.h"
#include "dsound/stopList.h"
#include "kernel32/memory/gameBlock.h"
#include "winmm/winmm.h"

#include <algorithm>
#include <cstring>

namespace {

// The one device DirectSoundCreate8 hands out; it keeps a reference of its
// own, so it lives as long as the process.
DirectSound8* sProcessDevice = nullptr;
// Guards the creation of sProcessDevice, so that concurrent first calls make only one device.
std::mutex sProcessDeviceLock;

// Compares the two GUIDs byte for byte.
bool Same(const GUID* a, const GUID& b)
{
    return std::memcmp(a, &b, sizeof(GUID)) == 0;
}

// Descriptions for the ANSI enumeration: the named driver entry, and the primary entry with a null
// GUID.
const char* const kDescription = "Core Audio Driver";
const char* const kPrimaryDescription = "Primary Sound Driver";

} // namespace

DirectSound8Imp::DirectSound8Imp(void* wrapper) : ComImp("DirectSound8Imp", wrapper)
{
    // Room for 64 buffers up front. AddSecondaryBuffer then grows the list 64 at a time.
    mBuffers.reserve(64);
}

DirectSound8Imp::~DirectSound8Imp()
{
    // The primary buffer is detached before it is released, so it no longer refers to a device
    // that is being destroyed.
    if (mPrimaryBuffer) {
        mPrimaryBuffer->GetImplementation().Detach();
        mPrimaryBuffer->Release();
        mPrimaryBuffer = nullptr;
    }
    if (mGraph) {
        // A pass that copied its notifications before this removal may
        // still reach RenderNotify, which then finds the count at 0; the
        // graph's destruction waits for that pass, so the device is freed
        // after it.
        mGraph->RemoveRenderNotify(RenderNotify, this);
        mGraph->Stop();
        mGraph.reset();
    }
}

HRESULT DirectSound8Imp::QueryInterface(const IID* riid, void** object)
{
    if (object && riid && (*riid == IID_IUnknown || *riid == IID_IDirectSound || *riid == IID_IDirectSound8)) {
        AddRef();
        *object = mWrapper;
        return S_OK;
    }
    return ComImp::QueryInterface(riid, object);
}

HRESULT DirectSound8Imp::Initialize(const GUID*)
{
    // A device whose graph already exists refuses a second Initialize. A failed Initialize leaves
    // the graph empty, so it can be tried again.
    if (mGraph)
        return DSERR_ALREADYINITIALIZED;
    mOutputDevice = host::AudioDevices::DefaultOutput();
    if (!mOutputDevice) {
        Qin_Log(QIN_LOG_ERROR, "ERROR: No audio output device!");
        return DSERR_NODRIVER;
    }
    host::AudioError error = host::AudioError::None;
    mGraph = host::AudioGraph::Create(kDirectSoundBuses, &error);
    if (!mGraph) {
        Qin_Log(QIN_LOG_ERROR, "dsound error 1 - the audio graph could not be made: %s", host::AudioErrorName(error));
        return DSERR_NODRIVER;
    }
    // A failure to register the notification or to start the graph is only logged, and Initialize
    // still succeeds.
    if ((error = mGraph->AddRenderNotify(RenderNotify, this)) != host::AudioError::None)
        Qin_Log(QIN_LOG_ERROR, "dsound error 15 - no render notification: %s", host::AudioErrorName(error));
    if ((error = mGraph->Start()) != host::AudioError::None)
        Qin_Log(QIN_LOG_ERROR, "dsound error 13 - the graph did not start: %s", host::AudioErrorName(error));
    return DS_OK;
}

double DirectSound8Imp::OutputRate() const
{
    // The rate is 0.0 until Initialize has built the graph.
    return mGraph ? mGraph->OutputFormat().sampleRate : 0.0;
}

HRESULT DirectSound8Imp::CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBufferQIN** buffer, void*)
{
    if (!buffer)
        return E_INVALIDARG;
    *buffer = nullptr;
    if (!description || description->dwSize < kBufferDescriptionOldSize) {
        Qin_Log(QIN_LOG_WARNING, "CreateSoundBuffer() without a buffer description of a known size");
        return E_INVALIDARG;
    }
    if (!mGraph) {
        Qin_Log(QIN_LOG_WARNING, "CreateSoundBuffer() on a device the game has not initialised");
        return DSERR_UNINITIALIZED;
    }
    // Each device has one primary buffer, made on first request. Its Initialize sees only the
    // flags of that first request, and later requests get the same object with one more reference.
    if (description->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        if (!mPrimaryBuffer) {
            mPrimaryBuffer = new DirectSoundPrimaryBuffer8;
            if (!mPrimaryBuffer)
                return E_OUTOFMEMORY;
            mPrimaryBuffer->GetImplementation().Initialize(this, description->dwFlags);
        }
        mPrimaryBuffer->AddRef();
        *buffer = mPrimaryBuffer;
        return DS_OK;
    }

    const WAVEFORMATEX* format = description->lpwfxFormat;
    if (!format) {
        Qin_Log(QIN_LOG_WARNING, "CreateSoundBuffer() of a secondary buffer without a format");
        return E_INVALIDARG;
    }
    CheckedWaveFormat checked = WaveFormat_Check(format, true);
    if (!checked.Valid()) {
        Qin_Log(QIN_LOG_WARNING,
                "CreateSoundBuffer() with a format that cannot be played: tag 0x%x, %u channels, %u bits, %u Hz, "
                "block %u",
                format->wFormatTag, format->nChannels, format->wBitsPerSample, format->nSamplesPerSec,
                format->nBlockAlign);
        return DSERR_BADFORMAT;
    }
    // For example, a size below DSBSIZE_MIN or above DSBSIZE_MAX is refused before any buffer is
    // made.
    if (description->dwBufferBytes < DSBSIZE_MIN || description->dwBufferBytes > DSBSIZE_MAX) {
        Qin_Log(QIN_LOG_WARNING, "CreateSoundBuffer() of %u bytes: outside %u to %u", description->dwBufferBytes,
                DSBSIZE_MIN, DSBSIZE_MAX);
        return E_INVALIDARG;
    }
    auto* created = new DirectSoundBuffer8;
    if (!created)
        return E_OUTOFMEMORY;
    // If Initialize fails, the new buffer is released and never enters the list, so device-wide
    // passes never see it.
    HRESULT result = created->GetImplementation().Initialize(this, *description, *format, checked);
    if (result != DS_OK) {
        created->Release();
        return result;
    }
    AddSecondaryBuffer(created);
    *buffer = created;
    return DS_OK;
}

HRESULT DirectSound8Imp::GetCaps(DSCAPS* caps)
{
    if (!caps)
        return E_INVALIDARG;
    // The caller's size and reserved fields survive the clearing, and every other field is set to
    // the fixed values below.
    DWORD size = caps->dwSize, reserved1 = caps->dwReserved1, reserved2 = caps->dwReserved2;
    std::memset(caps, 0, sizeof *caps);
    caps->dwSize = size;
    caps->dwReserved1 = reserved1;
    caps->dwReserved2 = reserved2;
    caps->dwFlags = 0xF5F;
    caps->dwMinSecondarySampleRate = 100;
    caps->dwMaxSecondarySampleRate = 100000;
    caps->dwPrimaryBuffers = 1;
    caps->dwMaxHwMixingAllBuffers = caps->dwMaxHwMixingStaticBuffers = caps->dwMaxHwMixingStreamingBuffers = 65;
    // For example, mixing and 3D capacity are both reported as 65, with 64 of each free.
    caps->dwFreeHwMixingAllBuffers = caps->dwFreeHwMixingStaticBuffers = caps->dwFreeHwMixingStreamingBuffers = 64;
    caps->dwMaxHw3DAllBuffers = caps->dwMaxHw3DStaticBuffers = caps->dwMaxHw3DStreamingBuffers = 65;
    caps->dwFreeHw3DAllBuffers = caps->dwFreeHw3DStaticBuffers = caps->dwFreeHw3DStreamingBuffers = 64;
    return DS_OK;
}

HRESULT DirectSound8Imp::DuplicateSoundBuffer(IDirectSoundBufferQIN* original, IDirectSoundBufferQIN** duplicate)
{
    if (!original || !duplicate)
        return E_INVALIDARG;
    *duplicate = nullptr;
    // Only secondary buffers can be duplicated.
    if (mPrimaryBuffer && original == mPrimaryBuffer) {
        Qin_Log(QIN_LOG_WARNING, "DuplicateSoundBuffer() of the primary buffer");
        return DSERR_INVALIDCALL;
    }
    DirectSoundBuffer8* source = nullptr;
    {
        std::lock_guard<std::mutex> guard(mListLock);
        auto found = std::find(mBuffers.begin(), mBuffers.end(), original);
        // The lookup and the new reference happen under the list lock. AddRefUnlessDying skips a
        // buffer whose count already reached 0, so a buffer that is being destroyed is never
        // revived.
        if (found != mBuffers.end() && (*found)->GetImplementation().AddRefUnlessDying())
            source = *found;
    }
    if (!source) {
        Qin_Log(QIN_LOG_WARNING, "DuplicateSoundBuffer() of %p, which is no buffer of this device",
                static_cast<void*>(original));
        return E_INVALIDARG;
    }
    DirectSoundBuffer8* copy = source->GetImplementation().Duplicate();
    // The temporary reference taken above is dropped once the copy exists, whether or not the copy
    // succeeded.
    source->GetImplementation().ReleaseRuntimeReference();
    if (!copy)
        return E_OUTOFMEMORY;
    AddSecondaryBuffer(copy);
    *duplicate = copy;
    return DS_OK;
}

HRESULT DirectSound8Imp::SetCooperativeLevel(HWND, DWORD level)
{
    // Only DSSCL_WRITEPRIMARY is refused. Every other level succeeds and the window is ignored.
    if (level == DSSCL_WRITEPRIMARY) {
        Qin_Log(QIN_LOG_ERROR,
                "ERROR!!! DSSCL_WRITEPRIMARY level is not supported in IDirectSound8::SetCooperativeLevel");
        return E_NOTIMPL;
    }
    return DS_OK;
}

HRESULT DirectSound8Imp::GetSpeakerConfig(DWORD* config)
{
    // Always stereo, and a null pointer still succeeds.
    if (config)
        *config = DSSPEAKER_STEREO;
    return DS_OK;
}

HRESULT DirectSound8Imp::VerifyCertification(DWORD* certified)
{
    if (!certified)
        return E_INVALIDARG;
    *certified = 0;
    return DS_OK;
}

void DirectSound8Imp::AddSecondaryBuffer(DirectSoundBuffer8* buffer)
{
    std::lock_guard<std::mutex> guard(mListLock);
    // Growth comes in steps of 64. For example, at 64 entries the capacity goes to 128.
    if (mBuffers.size() == mBuffers.capacity())
        mBuffers.reserve(mBuffers.size() + 64);
    mBuffers.push_back(buffer);
}

void DirectSound8Imp::RemoveSecondaryBuffer(DirectSoundBuffer8* buffer)
{
    std::lock_guard<std::mutex> guard(mListLock);
    auto found = std::find(mBuffers.begin(), mBuffers.end(), buffer);
    if (found == mBuffers.end())
        return;
    *found = mBuffers.back();
    mBuffers.pop_back();
}

DS3DLISTENER DirectSound8Imp::Listener() const
{
    // The primary buffer's listener is used when it gives one, and the default listener otherwise.
    DS3DLISTENER listener;
    if (mPrimaryBuffer && mPrimaryBuffer->GetImplementation().ListenerParameters(&listener))
        return listener;
    return Spatial_DefaultListener();
}

LONG DirectSound8Imp::MasterVolume() const
{
    // With no primary buffer, the volume is 0.
    return mPrimaryBuffer ? mPrimaryBuffer->GetImplementation().Volume() : 0;
}

void DirectSound8Imp::Update3D()
{
    // The listener is read from the primary buffer before the list lock is taken, and the same
    // value goes to every playing buffer.
    DS3DLISTENER listener = Listener();
    std::lock_guard<std::mutex> guard(mListLock);
    for (DirectSoundBuffer8* buffer : mBuffers)
        if (buffer->GetImplementation().IsPlaying())
            buffer->GetImplementation().Update(listener);
}

void DirectSound8Imp::UpdateVolumes()
{
    std::lock_guard<std::mutex> guard(mListLock);
    for (DirectSoundBuffer8* buffer : mBuffers)
        if (buffer->GetImplementation().IsPlaying())
            buffer->GetImplementation().RefreshVolume();
}

void DirectSound8Imp::StepPlaybackRates()
{
    std::lock_guard<std::mutex> guard(mListLock);
    for (DirectSoundBuffer8* buffer : mBuffers)
        if (buffer->GetImplementation().IsPlaying())
            buffer->GetImplementation().StepPlaybackRate();
}

// The thread_local vectors keep their storage between render passes. Clearing them afterward keeps
// no buffer pointers until the next pass.
void DirectSound8Imp::CarryOutStops()
{
    thread_local std::vector<DirectSoundBuffer8*> stops;
    thread_local std::vector<DirectSoundBuffer8*> releases;
    stops.clear();
    releases.clear();
    StopList_Take(this, &stops, &releases);
    CarryOutTakenStops(stops, releases);
    stops.clear();
    releases.clear();
}

void DirectSound8Imp::CarryOutTakenStops(const std::vector<DirectSoundBuffer8*>& stops,
                                         const std::vector<DirectSoundBuffer8*>& releases)
{
    // Every stop is carried out before a buffer may go. A Play at the bus
    // limit waits for these stops holding its own buffer's lock; deleting a
    // buffer takes its device's list lock, which a device-wide pass holds
    // while it waits for buffer locks, that Play's perhaps.
    thread_local std::vector<DirectSoundBuffer8*> stopped;
    stopped.clear();
    for (DirectSoundBuffer8* buffer : stops) {
        // Only a buffer whose stop this pass actually carried out gives up its runtime reference
        // below.
        bool wasStopped = false;
        // The converter is freed here, outside the buffer's lock.
        std::unique_ptr<host::Converter> converter = buffer->GetImplementation().CarryOutStop(&wasStopped);
        converter.reset();
        if (wasStopped)
            stopped.push_back(buffer);
    }
    for (DirectSoundBuffer8* buffer : stopped)
        buffer->GetImplementation().ReleaseRuntimeReference();
    stopped.clear();
    // Stopped by a Play that took their bus over, before this pass began.
    for (DirectSoundBuffer8* buffer : releases)
        buffer->GetImplementation().ReleaseRuntimeReference();
}

std::int32_t DirectSound8Imp::RenderNotify(void* context, std::uint32_t* flags, const host::AudioTimeStamp*,
                                           std::uint32_t, std::uint32_t, host::AudioBufferList*)
{
    // Only the pre-render and post-render notifications do any work. Playback rates are stepped
    // after a render only.
    if (!(*flags & (host::kRenderPreRender | host::kRenderPostRender)))
        return 0;
    auto* device = static_cast<DirectSound8Imp*>(context);
    // A buffer's last reference may be its device's last: the device stays
    // until this pass's work is done. A device whose count has already
    // reached 0 (its last Release came while this pass held its copy of the
    // notifications) is being destroyed on that thread, which waits for
    // this pass before it frees the device: it is left alone, not counted
    // back up to be destroyed a second time.
    if (!device->AddRefUnlessDying())
        return 0;
    device->CarryOutStops();
    if (*flags & host::kRenderPostRender)
        device->StepPlaybackRates();
    // The pass's own reference is dropped last. When it is the device's final reference, the
    // wrapper is deleted here, on the render thread.
    if (device->Release() == 0)
        delete static_cast<DirectSound8*>(device->mWrapper);
    return 0;
}

// A fresh device, neither initialised nor the process-wide one.
IUnknownQIN* DirectSound_NewDevice()
{
    return new DirectSound8;
}

// --- Exports -------------------------------------------------------------------------

HRESULT WINAPI Qin_DirectSoundCreate8(const GUID* pcGuidDevice, IDirectSoundQIN** ppDS8, void* pUnkOuter)
{
    // Aggregation is refused before any other check.
    if (pUnkOuter)
        return CLASS_E_NOAGGREGATION;
    if (!ppDS8)
        return E_INVALIDARG;
    // A null GUID pointer also picks this device.
    if (pcGuidDevice && !Same(pcGuidDevice, Qin_Sound_Driver_GUID) && !Same(pcGuidDevice, DSDEVID_DefaultPlayback) &&
        !Same(pcGuidDevice, Qin_NULL_GUID)) {
        char text[kGuidTextLength + 2];
        Qin_GUID_To_Text(pcGuidDevice, text);
        Qin_Log(QIN_LOG_WARNING, "Unhandled - Qin_DirectSoundCreate8 called with pcGuidDevice = %s", text);
        *ppDS8 = nullptr;
        return DSERR_NODRIVER;
    }
    std::lock_guard<std::mutex> guard(sProcessDeviceLock);
    // Only the first successful call creates and initialises the device. A failed Initialize
    // releases the new device and leaves sProcessDevice empty, so a later call tries again.
    if (!sProcessDevice) {
        auto* device = new DirectSound8;
        if (!device) {
            *ppDS8 = nullptr;
            return E_OUTOFMEMORY;
        }
        HRESULT result = device->Initialize(pcGuidDevice);
        if (result != DS_OK) {
            device->Release();
            *ppDS8 = nullptr;
            return result;
        }
        sProcessDevice = device;
    }
    // Each caller gets its own reference on top of the one the process keeps.
    sProcessDevice->AddRef();
    *ppDS8 = sProcessDevice;
    return DS_OK;
}

HRESULT WINAPI Qin_DirectSoundCreate(const GUID* pcGuidDevice, IDirectSoundQIN** ppDS, void* pUnkOuter)
{
    return Qin_DirectSoundCreate8(pcGuidDevice, ppDS, pUnkOuter);
}

HRESULT WINAPI Qin_DirectSoundEnumerateA(LPDSENUMCALLBACKA pDSEnumCallback, void* pContext)
{
    if (!pDSEnumCallback)
        return E_INVALIDARG;
    // The game reads the texts: low copies.
    const char* none = GameMemory_ConstantText("");
    // The primary entry, with a null GUID, is offered only when waveOut reports a device. If the
    // callback returns false for it, enumeration ends there.
    if (Qin_waveOutGetNumDevs() != 0 &&
        !pDSEnumCallback(nullptr, GameMemory_ConstantText(kPrimaryDescription), none, pContext))
        return DS_OK;
    GUID device = Qin_Sound_Driver_GUID;
    pDSEnumCallback(&device, GameMemory_ConstantText(kDescription), none, pContext);
    return DS_OK;
}

HRESULT WINAPI Qin_DirectSoundEnumerateW(LPDSENUMCALLBACKW pDSEnumCallback, void* pContext)
{
    if (!pDSEnumCallback)
        return E_INVALIDARG;
    // The wide enumeration offers only the driver entry, never the primary one.
    GUID device = Qin_Sound_Driver_GUID;
    pDSEnumCallback(&device, GameMemory_ConstantText(u"Core Audio Driver"), GameMemory_ConstantText(u""), pContext);
    return DS_OK;
}

HRESULT WINAPI Qin_DirectSoundFullDuplexCreate(const GUID*, const GUID*, const void*, const void*, HWND, DWORD,
                                               void**, void**, void**, void*)
{
    Qin_Log(QIN_LOG_WARNING, "DirectSoundFullDuplexCreate() is not provided");
    return DSERR_NODRIVER;
}

HRESULT WINAPI Qin_DirectSoundFullDuplexCreate8(const GUID*, const GUID*, const void*, const void*, HWND, DWORD,
                                                void**, void**, void**, void*)
{
    Qin_Log(QIN_LOG_WARNING, "DirectSoundFullDuplexCreate8() is not provided");
    return DSERR_NODRIVER;
}

// Every call fails, whatever GUIDs are passed.
HRESULT WINAPI Qin_GetDeviceID(const GUID*, GUID*)
{
    return E_INVALIDARG;
}
