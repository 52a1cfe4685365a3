#include "dsound/buffer.h"

#include "common/guids.h"
#include "common/logging.h"
#include "dsound/device.h"
#include "dsound/stopList.h"
#include "kernel32/memory/memoryHeap.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The mixer's gain for a volume in hundredths of a decibel: 0.012 dB per
// unit, full volume at +1 dB.
constexpr float kGainPerUnit = 0.012f;
constexpr float kFullVolumeGain = 1.0f;
constexpr float kNoGainYet = -10000.0f;
constexpr float kSlowestRate = 0.5f;
constexpr float kFastestRate = 4.0f;
// The playback rate moves by at most 5% per mix.
constexpr float kRateStepUp = 1.05f;
constexpr float kRateStepDown = 0.95f;
// Pan in hundredths of a decibel; the mixer's balance in decibels.
constexpr float kPanUnitsPerDecibel = 100.0f;
// Rates the mixer's buses take as they are; others are resampled to the output's.
constexpr double kLowestBusRate = 1000.0;
constexpr double kHighestBusRate = 384000.0;

// The rings are allocated by a game thread's Lock while a duplicate's
// render pass may read the pointer: allocation is serialised here and the
// pointer published whole.
std::mutex sRingAllocation;

BYTE* RingData(const SoundRing* ring)
{
    return ring->data.load(std::memory_order_acquire);
}

bool RingAllocate(SoundRing* ring)
{
    std::lock_guard<std::mutex> guard(sRingAllocation);
    if (ring->data.load(std::memory_order_relaxed))
        return true;
    // Process-heap blocks are 8-byte aligned: 8 spare bytes give a 16-byte
    // aligned start.
    void* block = Qin_HeapAlloc(Qin_GetProcessHeap(), HEAP_ZERO_MEMORY, SIZE_T{ring->size} + 8);
    if (!block)
        return false;
    ring->block = block;
    auto address = (reinterpret_cast<std::uintptr_t>(block) + 15) & ~std::uintptr_t{15};
    ring->data.store(reinterpret_cast<BYTE*>(address), std::memory_order_release);
    return true;
}

void RingShare(SoundRing* ring)
{
    ring->sharers.fetch_add(1, std::memory_order_relaxed);
}

void RingDrop(SoundRing* ring)
{
    if (!ring || ring->sharers.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (ring->block)
        Qin_HeapFree(Qin_GetProcessHeap(), 0, ring->block);
    delete ring;
}

float ClampRate(float rate)
{
    return std::clamp(rate, kSlowestRate, kFastestRate);
}

} // namespace

bool DirectSound_IsBufferInterface(const IID* riid)
{
    return *riid == IID_IUnknown || *riid == IID_IDirectSoundBuffer || *riid == IID_IDirectSoundBuffer8;
}

DirectSoundBuffer8Imp::DirectSoundBuffer8Imp(void* wrapper) : ComImp("DirectSoundBuffer8Imp", wrapper) {}

DirectSoundBuffer8Imp::~DirectSoundBuffer8Imp()
{
    // Out of the device's list first: its passes hold the list's lock while
    // they use a buffer, so none is using this one once this returns.
    if (mDevice)
        mDevice->RemoveSecondaryBuffer(static_cast<DirectSoundBuffer8*>(mWrapper));
    // Nor may a stop list keep it, for a render pass or a Play at the bus
    // limit to lock later.
    if (StopList_Forget(static_cast<DirectSoundBuffer8*>(mWrapper)))
        Qin_Log(QIN_LOG_ERROR, "DirectSound buffer %p destroyed while its stop was still listed", mWrapper);
    if (mConverter || mSlot != -1)
        Qin_Log(QIN_LOG_ERROR, "DirectSound buffer %p destroyed while it still owns mixer bus %d", mWrapper, mSlot);
    if (mSlot != -1)
        StopList_GiveSlot(mSlot);
    if (mSpatial) {
        mSpatial->GetImplementation().Detach();
        mSpatial->Release();
    }
    if (mPropertySet)
        mPropertySet->Release();
    RingDrop(mRing);
    if (mDevice)
        mDevice->Interface()->Release();
}

void DirectSoundBuffer8Imp::KeepFormat(const WAVEFORMATEX& format, const CheckedWaveFormat& checked)
{
    // A PCM format may be the 16-byte older form: its cbSize is not read.
    // The extensible form reads back whole; any other as 18 bytes.
    std::memset(mFormat, 0, sizeof mFormat);
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        mFormatSize = sizeof(WAVEFORMATEXTENSIBLE);
        std::memcpy(mFormat, &format, mFormatSize);
    } else {
        mFormatSize = sizeof(WAVEFORMATEX);
        std::memcpy(mFormat, &format, format.wFormatTag == WAVE_FORMAT_PCM ? 16 : sizeof(WAVEFORMATEX));
        reinterpret_cast<WAVEFORMATEX*>(mFormat)->cbSize = 0;
    }
    mChecked = checked;
    mStreamFormat = WaveFormat_HostFormat(checked);
}

HRESULT DirectSoundBuffer8Imp::Initialize(DirectSound8Imp* device, const DSBUFFERDESC& description,
                                          const WAVEFORMATEX& format, const CheckedWaveFormat& checked)
{
    mRing = new SoundRing;
    mRing->size = description.dwBufferBytes;
    mDevice = device;
    device->Interface()->AddRef();
    KeepFormat(format, checked);
    mFrequency = checked.rate;
    mFrequencyRatio = 1.0f;
    mFlags = description.dwFlags;
    if ((mFlags & DSBCAPS_CTRL3D) && !MakeSpatial())
        return E_OUTOFMEMORY;
    return DS_OK;
}

DirectSound3DBuffer8* DirectSoundBuffer8Imp::MakeSpatial()
{
    if (!mSpatial)
        mSpatial = new DirectSound3DBuffer8(this);
    return mSpatial;
}

DirectSoundBuffer8* DirectSoundBuffer8Imp::Duplicate()
{
    auto* copy = new DirectSoundBuffer8;
    if (!copy)
        return nullptr;
    DirectSoundBuffer8Imp& imp = copy->GetImplementation();
    std::lock_guard<std::recursive_mutex> guard(mLock);
    imp.mDevice = mDevice;
    mDevice->Interface()->AddRef();
    imp.mRing = mRing;
    RingShare(mRing);
    imp.mPlayCursor = mPlayCursor;
    imp.mWriteCursor = mWriteCursor;
    std::memcpy(imp.mFormat, mFormat, sizeof mFormat);
    imp.mFormatSize = mFormatSize;
    imp.mChecked = mChecked;
    imp.mStreamFormat = mStreamFormat;
    imp.mFlags = mFlags;
    // A duplicate sounds as its original does until the game changes it.
    imp.mVolume = mVolume;
    imp.mPan = mPan;
    imp.mFrequency = mFrequency;
    imp.mFrequencyRatio = mFrequencyRatio;
    if ((mFlags & DSBCAPS_CTRL3D) && !imp.MakeSpatial()) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

// --- Reference counting ----------------------------------------------------------------------

ULONG DirectSoundBuffer8Imp::ReleaseFromGame()
{
    ULONG left;
    {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        left = Release();
        // Only the playing reference is left: the game is done with the sound.
        if (left == 1 && mPlaying.load(std::memory_order_relaxed))
            QueueStopLocked();
    }
    if (left == 0)
        delete static_cast<DirectSoundBuffer8*>(mWrapper);
    return left;
}

void DirectSoundBuffer8Imp::ReleaseRuntimeReference()
{
    if (Release() == 0)
        delete static_cast<DirectSoundBuffer8*>(mWrapper);
}

// --- The ring --------------------------------------------------------------------------------

DWORD DirectSoundBuffer8Imp::PlayableEnd() const
{
    DWORD frame = mStreamFormat.bytesPerFrame;
    return mRing->size - mRing->size % frame;
}

DWORD DirectSoundBuffer8Imp::WriteCursorLocked()
{
    // 10 ms of one channel ahead of the play cursor, in whole frames, so a
    // game writing there keeps its channels in place.
    DWORD size = mRing->size;
    auto lead = static_cast<DWORD>(static_cast<double>(mChecked.bits / 8) * mChecked.rate / 100.0);
    lead = std::min<DWORD>(lead, size - 10);
    lead -= lead % mStreamFormat.bytesPerFrame;
    mWriteCursor = static_cast<DWORD>((std::uint64_t{mPlayCursor} + lead) % size);
    return mWriteCursor;
}

HRESULT DirectSoundBuffer8Imp::Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                                    DWORD* secondBytes, DWORD flags)
{
    if (!first || !firstBytes) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::Lock() without a place for the first part");
        return E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    DWORD size = mRing->size;
    DWORD count = bytes;
    if (flags & DSBLOCK_ENTIREBUFFER) {
        if (mPlaying.load(std::memory_order_relaxed)) {
            Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::Lock() of the entire buffer while it plays");
            return DSERR_INVALIDCALL;
        }
        count = size;
    }
    DWORD writeCursor = WriteCursorLocked();
    if (flags & DSBLOCK_FROMWRITECURSOR)
        offset = writeCursor;
    if (offset >= size || count > size) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::Lock(%u, %u) beyond a ring of %u bytes", offset, count, size);
        return E_INVALIDARG;
    }
    if (!RingAllocate(mRing)) {
        Qin_Log(QIN_LOG_ERROR, "IDirectSoundBuffer8::Lock(): no memory for a ring of %u bytes", size);
        return E_OUTOFMEMORY;
    }
    BYTE* data = RingData(mRing);
    *first = data + offset;
    if (offset + count <= size) {
        *firstBytes = count;
        if (second)
            *second = nullptr;
        if (secondBytes)
            *secondBytes = 0;
    } else {
        *firstBytes = size - offset;
        if (second)
            *second = data;
        if (secondBytes)
            *secondBytes = count - (size - offset);
    }
    return DS_OK;
}

HRESULT DirectSoundBuffer8Imp::GetCurrentPosition(DWORD* play, DWORD* write)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    DWORD writeCursor = WriteCursorLocked();
    if (play)
        *play = mPlayCursor;
    if (write)
        *write = writeCursor;
    return DS_OK;
}

HRESULT DirectSoundBuffer8Imp::SetCurrentPosition(DWORD position)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (position >= mRing->size) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::SetCurrentPosition(%u) beyond a ring of %u bytes", position,
                mRing->size);
        return E_INVALIDARG;
    }
    // Frames start where frames start, or the channels would swap.
    mPlayCursor = position - position % mStreamFormat.bytesPerFrame;
    return DS_OK;
}

// --- Playing and stopping ---------------------------------------------------------------------

HRESULT DirectSoundBuffer8Imp::Play(DWORD flags)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    bool looping = (flags & DSBPLAY_LOOPING) != 0;
    if (mPlaying.load(std::memory_order_relaxed)) {
        // A stop not carried out yet is called off.
        if (mStopQueued) {
            StopList_Cancel(static_cast<DirectSoundBuffer8*>(mWrapper));
            mStopQueued = false;
        }
        mLooping = looping;
        return DS_OK;
    }
    // A ring the game never locked plays as the silence it holds: its
    // cursor, notifications and end go as for any other.
    if (!RingAllocate(mRing)) {
        Qin_Log(QIN_LOG_ERROR, "IDirectSoundBuffer8::Play(): no memory for a ring of %u bytes", mRing->size);
        return E_OUTOFMEMORY;
    }
    host::AudioGraph* graph = mDevice->Graph();
    // Every bus taken: one whose buffer was stopped and waits only for the
    // next mix is taken over at once, so that a game at the limit that
    // stops one sound and starts another loses neither; a bus a render
    // thread is freeing right now is waited for.
    DirectSoundBuffer8* stopping = nullptr;
    int slot = StopList_ClaimSlot(static_cast<DirectSoundBuffer8*>(mWrapper), &stopping);
    while (slot < 0 && stopping) {
        TakeOverBusOf(stopping);
        slot = StopList_ClaimSlot(static_cast<DirectSoundBuffer8*>(mWrapper), &stopping);
    }
    if (slot < 0) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::Play(): all %u mixer buses are playing", kDirectSoundBuses);
        return DSERR_BUFFERLOST;
    }
    double rate = mStreamFormat.sampleRate;
    if (rate < kLowestBusRate || rate > kHighestBusRate)
        rate = mDevice->OutputRate();
    host::AudioFormat busFormat = host::AudioFormat::MixerInput(rate, mStreamFormat.channelsPerFrame);
    host::AudioError error = graph->SetMixerInputFormat(static_cast<std::uint32_t>(slot), busFormat);
    if (error == host::AudioError::None)
        mConverter = host::Converter::Create(mStreamFormat, busFormat, &error);
    if (!mConverter) {
        Qin_Log(QIN_LOG_ERROR, "ERROR!!! Converter not created: %s", host::AudioErrorName(error));
        StopList_GiveSlot(slot);
        return DSERR_BUFFERLOST;
    }
    mSlot = slot;
    mAppliedGain = kNoGainYet;
    mSilent = false;
    mLooping = looping;
    AddRef(); // the playing reference, dropped once the stop is carried out
    mPlaying.store(true, std::memory_order_release);

    UpdateMe();
    SendLocked(host::MixerParameter::PlaybackRate, mTargetRate, "playback rate");
    mAppliedRate = mTargetRate;
    // Last: the bus is pulled from the next pass on, placed as set above.
    error = graph->SetBusCallback(static_cast<std::uint32_t>(slot), RenderCallback, this);
    if (error != host::AudioError::None)
        Qin_Log(QIN_LOG_ERROR, "ERROR!!! AudioUnitSetProperty (1): %s", host::AudioErrorName(error));
    return DS_OK;
}

HRESULT DirectSoundBuffer8Imp::Stop()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    QueueStopLocked();
    return DS_OK;
}

void DirectSoundBuffer8Imp::QueueStopLocked()
{
    if (!mPlaying.load(std::memory_order_relaxed) || mStopQueued)
        return;
    mStopQueued = true;
    StopList_Queue(static_cast<DirectSoundBuffer8*>(mWrapper));
}

std::unique_ptr<host::Converter> DirectSoundBuffer8Imp::CarryOutStop(bool* stopped)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    auto* self = static_cast<DirectSoundBuffer8*>(mWrapper);
    *stopped = false;
    // A Play may have called the stop off after the list was taken.
    if (!mStopQueued || !mPlaying.load(std::memory_order_relaxed)) {
        StopList_StopCarriedOut(self, -1);
        return nullptr;
    }
    mStopQueued = false;
    // A one-shot buffer that played to its end starts over on its next Play;
    // one stopped on the way resumes where it was.
    if (!mLooping && mPlayCursor >= PlayableEnd())
        mPlayCursor = 0;
    host::AudioError error = mDevice->Graph()->SetBusCallback(static_cast<std::uint32_t>(mSlot), nullptr, nullptr);
    if (error != host::AudioError::None)
        Qin_Log(QIN_LOG_ERROR, "ERROR!!! AudioUnitSetProperty (2): %s", host::AudioErrorName(error));
    mPlaying.store(false, std::memory_order_release);
    StopList_StopCarriedOut(self, mSlot);
    mSlot = -1;
    mLooping = false;
    SignalStopEventsLocked();
    *stopped = true;
    return std::move(mConverter);
}

void DirectSoundBuffer8Imp::TakeOverBusOf(DirectSoundBuffer8* stopping)
{
    bool stopped = false;
    std::unique_ptr<host::Converter> converter = stopping->GetImplementation().CarryOutStop(&stopped);
    converter.reset();
    // A mix may be pulling it right now: its playing reference goes once
    // that mix is over.
    if (stopped)
        StopList_QueueRelease(stopping);
}

void DirectSoundBuffer8Imp::SignalStopEventsLocked()
{
    for (const PositionNotify& notify : mNotifications)
        if (notify.offset == DSBPN_OFFSETSTOP)
            Qin_SetEvent(notify.event);
}

void DirectSoundBuffer8Imp::SignalPassedLocked(DWORD from, DWORD to)
{
    for (const PositionNotify& notify : mNotifications)
        if (notify.offset >= from && notify.offset < to)
            Qin_SetEvent(notify.event);
}

HRESULT DirectSoundBuffer8Imp::GetStatus(DWORD* status)
{
    if (!status)
        return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    *status = 0;
    if (!mPlaying.load(std::memory_order_relaxed))
        return DS_OK;
    *status = DSBSTATUS_PLAYING | (mFlags & DSBCAPS_LOCSOFTWARE ? DSBSTATUS_LOCSOFTWARE : DSBSTATUS_LOCHARDWARE);
    if (mLooping)
        *status |= DSBSTATUS_LOOPING;
    return DS_OK;
}

// --- The render thread ---------------------------------------------------------------------------

std::int32_t DirectSoundBuffer8Imp::RenderCallback(void* context, std::uint32_t* flags,
                                                   const host::AudioTimeStamp*, std::uint32_t,
                                                   std::uint32_t frames, host::AudioBufferList* data)
{
    auto* self = static_cast<DirectSoundBuffer8Imp*>(context);
    std::lock_guard<std::recursive_mutex> guard(self->mLock);
    if (!RingData(self->mRing) || !self->mPlaying.load(std::memory_order_relaxed) || !self->mConverter) {
        *flags |= host::kRenderOutputIsSilence;
        return 0;
    }
    std::uint32_t filled = 0;
    while (filled < frames) {
        host::AudioBufferList out{};
        out.count = data->count;
        for (std::uint32_t i = 0; i < data->count; ++i)
            out.buffers[i] = {1, (frames - filled) * static_cast<std::uint32_t>(sizeof(float)),
                              static_cast<float*>(data->buffers[i].data) + filled};
        std::uint32_t packets = frames - filled;
        host::AudioError error = self->mConverter->Fill(ConvertCallback, self, &packets, &out);
        if (error != host::AudioError::None)
            Qin_Log(QIN_LOG_WARNING, "Problem decoding sound: err = 0x%x", static_cast<unsigned>(error));
        filled += packets;
        if (packets == 0) {
            // The data ran out: a one-shot buffer at its end.
            self->QueueStopLocked();
            break;
        }
    }
    if (self->mSilent)
        filled = 0;
    if (filled == 0)
        *flags |= host::kRenderOutputIsSilence;
    for (std::uint32_t i = 0; i < data->count; ++i)
        std::fill(static_cast<float*>(data->buffers[i].data) + filled,
                  static_cast<float*>(data->buffers[i].data) + frames, 0.0f);
    return 0;
}

// Runs inside RenderCallback's Fill, so the buffer's lock is held.
std::int32_t DirectSoundBuffer8Imp::ConvertCallback(host::Converter*, std::uint32_t* packets,
                                                    host::AudioBufferList* data, host::AudioPacketDescription**,
                                                    void* context)
{
    auto* self = static_cast<DirectSoundBuffer8Imp*>(context);
    DWORD frameBytes = self->mStreamFormat.bytesPerFrame;
    DWORD end = self->PlayableEnd();
    if (self->mPlayCursor >= end && self->mLooping)
        self->mPlayCursor = 0;
    DWORD from = std::min(self->mPlayCursor, end);
    std::uint32_t count = std::min<std::uint32_t>(*packets, (end - from) / frameBytes);
    DWORD bytes = count * frameBytes;
    data->buffers[0].data = count ? RingData(self->mRing) + from : nullptr;
    data->buffers[0].bytes = bytes;
    data->buffers[0].channels = self->mStreamFormat.channelsPerFrame;
    *packets = count;
    self->mPlayCursor = from + bytes;
    // Every notification whose offset this pull passed fires, the last
    // byte before the wrap and the first after it included.
    self->SignalPassedLocked(from, from + bytes);
    if (self->mPlayCursor >= end && self->mLooping)
        self->mPlayCursor = 0;
    return 0;
}

void DirectSoundBuffer8Imp::StepPlaybackRate()
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (mTargetRate == mAppliedRate)
        return;
    float rate = mTargetRate;
    if (mPlaying.load(std::memory_order_relaxed)) {
        float ratio = mTargetRate / mAppliedRate;
        if (ratio > kRateStepUp)
            rate = mAppliedRate * kRateStepUp;
        else if (ratio < kRateStepDown)
            rate = mAppliedRate * kRateStepDown;
        if (mSlot >= 0)
            SendLocked(host::MixerParameter::PlaybackRate, rate, "playback rate");
    }
    mAppliedRate = rate;
}

// --- Volume, pan, frequency and placement -------------------------------------------------------

void DirectSoundBuffer8Imp::SendLocked(host::MixerParameter parameter, float value, const char* what)
{
    if (mSlot < 0)
        return;
    host::AudioError error = mDevice->Graph()->SetParameter(static_cast<std::uint32_t>(mSlot), parameter, value);
    if (error != host::AudioError::None)
        Qin_Log(QIN_LOG_WARNING, "Setting %s (%g) to mixer unit failed with error %s", what, value,
                host::AudioErrorName(error));
}

void DirectSoundBuffer8Imp::SendGainLocked(LONG volume)
{
    float gain = static_cast<float>(volume + mDevice->MasterVolume()) * kGainPerUnit + kFullVolumeGain;
    if (gain == mAppliedGain)
        return;
    SendLocked(host::MixerParameter::Gain, gain, "gain");
    mAppliedGain = gain;
}

void DirectSoundBuffer8Imp::SendPlacementLocked(const DS3DLISTENER& listener)
{
    host::DistanceParameters distance = host::AudioGraph::DefaultDistanceParameters();
    float placedAt = distance.referenceDistance;
    SpatialPlacement placement{};
    const DS3DBUFFER* source = mSpatial ? &mSpatial->GetImplementation().Parameters() : nullptr;
    if (source && Spatial_Place(*source, listener, &placement)) {
        mTargetRate = ClampRate(placement.doppler * mFrequencyRatio);
        float farthest = source->flMaxDistance * listener.flDistanceFactor;
        placedAt = placement.distance;
        if (placedAt >= farthest) {
            if (mFlags & DSBCAPS_MUTE3DATMAXDISTANCE) {
                mSilent = true;
                return;
            }
            placedAt = farthest;
        }
        SendGainLocked(Spatial_ConeVolume(*source, listener, mVolume));
        SpatialAttenuation attenuation = Spatial_Attenuation(*source, listener);
        distance = {attenuation.referenceDistance, attenuation.maximumDistance, attenuation.maximumAttenuation};
        SendLocked(host::MixerParameter::Azimuth, placement.azimuth, "azimuth");
        SendLocked(host::MixerParameter::Elevation, placement.elevation, "elevation");
    } else {
        // Pan attenuates the far channel by |pan| / 100 dB and leaves the
        // near one as it is: a balance, not a place around the listener.
        mTargetRate = ClampRate(mFrequencyRatio);
        SendGainLocked(mVolume);
        SendLocked(host::MixerParameter::Balance, static_cast<float>(mPan) / kPanUnitsPerDecibel, "balance");
        SendLocked(host::MixerParameter::Elevation, 0.0f, "elevation");
    }
    mSilent = false;
    SendLocked(host::MixerParameter::Distance, std::isfinite(placedAt) ? std::max(placedAt, 0.0f) : 0.0f,
               "distance");
    if (mSlot >= 0) {
        host::AudioError error = mDevice->Graph()->SetDistanceParameters(static_cast<std::uint32_t>(mSlot), distance);
        if (error != host::AudioError::None)
            Qin_Log(QIN_LOG_ERROR, "ERROR!!! AudioUnitSetProperty (4): %s", host::AudioErrorName(error));
    }
}

void DirectSoundBuffer8Imp::Update(const DS3DLISTENER& listener)
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    if (!mPlaying.load(std::memory_order_relaxed))
        return;
    SendPlacementLocked(listener);
}

void DirectSoundBuffer8Imp::UpdateMe()
{
    Update(mDevice->Listener());
}

void DirectSoundBuffer8Imp::RefreshVolume()
{
    // As a SetVolume of the stored volume: a buffer without volume control
    // keeps its gain until its next update.
    if (mFlags & DSBCAPS_CTRLVOLUME)
        UpdateMe();
}

HRESULT DirectSoundBuffer8Imp::SetVolume(LONG volume)
{
    if (!(mFlags & DSBCAPS_CTRLVOLUME)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::SetVolume() on a buffer made without DSBCAPS_CTRLVOLUME");
        return DSERR_CONTROLUNAVAIL;
    }
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::SetVolume(%d) out of range", volume);
        return E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mVolume = volume;
    UpdateMe();
    return DS_OK;
}

HRESULT DirectSoundBuffer8Imp::SetPan(LONG pan)
{
    if (!(mFlags & DSBCAPS_CTRLPAN) || (mFlags & DSBCAPS_CTRL3D)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::SetPan() on a buffer without pan control (flags 0x%x)",
                mFlags);
        return DSERR_CONTROLUNAVAIL;
    }
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::SetPan(%d) out of range", pan);
        return E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    mPan = pan;
    UpdateMe();
    return DS_OK;
}

HRESULT DirectSoundBuffer8Imp::SetFrequency(DWORD frequency)
{
    if (!(mFlags & DSBCAPS_CTRLFREQUENCY)) {
        Qin_Log(QIN_LOG_WARNING,
                "IDirectSoundBuffer8::SetFrequency() on a buffer made without DSBCAPS_CTRLFREQUENCY");
        return DSERR_CONTROLUNAVAIL;
    }
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::SetFrequency(%u) out of range", frequency);
        return E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // DSBFREQUENCY_ORIGINAL: the format's own rate again.
    mFrequency = frequency == DSBFREQUENCY_ORIGINAL ? mChecked.rate : frequency;
    mFrequencyRatio = static_cast<float>(mFrequency) / static_cast<float>(mChecked.rate);
    UpdateMe();
    return DS_OK;
}

HRESULT DirectSoundBuffer8Imp::GetVolume(LONG* volume)
{
    if (!(mFlags & DSBCAPS_CTRLVOLUME))
        return DSERR_CONTROLUNAVAIL;
    return DirectSound_Answer(volume, mVolume);
}

HRESULT DirectSoundBuffer8Imp::GetPan(LONG* pan)
{
    if (!(mFlags & DSBCAPS_CTRLPAN))
        return DSERR_CONTROLUNAVAIL;
    return DirectSound_Answer(pan, mPan);
}

HRESULT DirectSoundBuffer8Imp::GetFrequency(DWORD* frequency)
{
    return DirectSound_Answer(frequency, mFrequency);
}

HRESULT DirectSoundBuffer8Imp::GetCaps(DSBCAPS* caps)
{
    if (!caps)
        return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(mLock);
    caps->dwSize = sizeof(DSBCAPS);
    caps->dwFlags = mFlags;
    caps->dwBufferBytes = mRing->size;
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
}

HRESULT DirectSoundBuffer8Imp::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten)
{
    if (!format) {
        if (!sizeWritten)
            return E_INVALIDARG;
        *sizeWritten = mFormatSize;
        return DS_OK;
    }
    // Never more than the game said it has room for.
    if (sizeAllocated < mFormatSize) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSoundBuffer8::GetFormat() into %u bytes: the format takes %u",
                sizeAllocated, mFormatSize);
        return E_INVALIDARG;
    }
    std::memcpy(format, mFormat, mFormatSize);
    if (sizeWritten)
        *sizeWritten = mFormatSize;
    return DS_OK;
}

// --- Interfaces ---------------------------------------------------------------------------------

HRESULT DirectSoundBuffer8Imp::QueryInterface(const IID* riid, void** object)
{
    if (!riid || !object)
        return E_INVALIDARG;
    if (DirectSound_IsBufferInterface(riid)) {
        AddRef();
        *object = mWrapper;
        return S_OK;
    }
    if (*riid == IID_IKsPropertySet) {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        if (!mPropertySet && !(mPropertySet = new KsPropertySet))
            return E_OUTOFMEMORY;
        mPropertySet->AddRef();
        *object = mPropertySet;
        return S_OK;
    }
    if (*riid == IID_IDirectSound3DBuffer && (mFlags & DSBCAPS_CTRL3D)) {
        std::lock_guard<std::recursive_mutex> guard(mLock);
        if (!MakeSpatial())
            return E_OUTOFMEMORY;
        mSpatial->AddRef();
        *object = mSpatial;
        return S_OK;
    }
    if (*riid == IID_IDirectSoundNotify) {
        auto* notify = new DirectSoundNotify(static_cast<DirectSoundBuffer8*>(mWrapper));
        if (!notify)
            return E_OUTOFMEMORY;
        *object = notify;
        return S_OK;
    }
    return ComImp::QueryInterface(riid, object);
}

HRESULT DirectSoundBuffer8Imp::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
{
    if (count && !positions) {
        Qin_Log(QIN_LOG_WARNING, "SetNotificationPositions(%u) without positions", count);
        return E_INVALIDARG;
    }
    std::lock_guard<std::recursive_mutex> guard(mLock);
    for (DWORD i = 0; i < count; ++i) {
        if (positions[i].dwOffset != DSBPN_OFFSETSTOP && positions[i].dwOffset >= mRing->size) {
            Qin_Log(QIN_LOG_WARNING, "SetNotificationPositions(): offset %u beyond a ring of %u bytes",
                    positions[i].dwOffset, mRing->size);
            return E_INVALIDARG;
        }
    }
    // The new positions replace the earlier ones.
    mNotifications.clear();
    for (DWORD i = 0; i < count; ++i)
        mNotifications.push_back({positions[i].dwOffset, positions[i].hEventNotify});
    return DS_OK;
}

// --- The notification object -------------------------------------------------------------------------

DirectSoundNotifyImp::DirectSoundNotifyImp(void* wrapper, DirectSoundBuffer8* buffer)
    : ComImp("DirectSoundNotifyImp", wrapper), mBuffer(buffer)
{
    // Held, so that positions set after the game released the buffer land
    // in a buffer that is still there.
    mBuffer->AddRef();
}

DirectSoundNotifyImp::~DirectSoundNotifyImp()
{
    mBuffer->Release();
}

HRESULT DirectSoundNotifyImp::SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions)
{
    return mBuffer->GetImplementation().SetNotificationPositions(count, positions);
}
