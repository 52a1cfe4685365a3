/*
 * Implements the primary buffer and its 3D listener. The primary buffer keeps a PCM description of
 * the game's chosen format purely to be read back; Play and Stop start and stop the device's whole
 * host graph, and a volume change asks the device to re-apply every playing buffer's volume. On
 * request it lazily creates and caches one property-set object and one listener, holding a
 * reference to each until it is destroyed. The listener checks and stores its parameters and
 * either commits at once through the device's Update3D or marks the change pending until
 * CommitDeferredSettings. Initialize must run before Play, which otherwise fails with no device.
 */
#include "dsound/primary.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/waveFormatChecks.h"
#include "dsound/buffer.h"
#include "dsound/device.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// Pairs one DSBCAPS bit with the text logged when a description sets it.
struct FlagName {
    DWORD flag;
    const char* name;
};

// Used only for logging; the leading spaces indent each name under Initialize's heading line, and
// the values must follow the DSBCAPS constants.
const FlagName kBufferFlags[] = {
    {0x1, "    DSBCAPS_PRIMARYBUFFER"},      {0x2, "    DSBCAPS_STATIC"},
    {0x4, "    DSBCAPS_LOCHARDWARE"},        {0x8, "    DSBCAPS_LOCSOFTWARE"},
    {0x10, "    DSBCAPS_CTRL3D"},            {0x20, "    DSBCAPS_CTRLFREQUENCY"},
    {0x40, "    DSBCAPS_CTRLPAN"},           {0x80, "    DSBCAPS_CTRLVOLUME"},
    {0x100, "    DSBCAPS_CTRLPOSITIONNOTIFY"}, {0x200, "    DSBCAPS_CTRLFX"},
    {0x4000, "    DSBCAPS_STICKYFOCUS"},     {0x8000, "    DSBCAPS_GLOBALFOCUS"},
    {0x10000, "    DSBCAPS_GETCURRENTPOSITION2"}, {0x20000, "    DSBCAPS_MUTE3DATMAXDISTANCE"},
    {0x40000, "    DSBCAPS_LOCDEFER"},
};

// The speakers the extensible form names: front left and right.
constexpr DWORD kStereoChannelMask = 0x3;
// The byte counts the game's buffer is checked against in GetFormat.
constexpr DWORD kPlainFormatSize = sizeof(WAVEFORMATEX);
constexpr DWORD kExtensibleFormatSize = sizeof(WAVEFORMATEXTENSIBLE);

// Logs under the listener interface's name and returns E_INVALIDARG, so every listener refusal
// returns that same code.
HRESULT Refuse(const char* method, const char* why)
{
    Qin_Log(QIN_LOG_WARNING, "IDirectSound3DListener::%s(): %s", method, why);
    return E_INVALIDARG;
}

// Computed in double, so squaring a component near FLT_MAX, such as 3e38, does not overflow as it
// would in float.
double Length(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

// --- The primary buffer -------------------------------------------------------------------------

DirectSoundPrimaryBuffer8Imp::DirectSoundPrimaryBuffer8Imp(void* wrapper)
    : ComImp("DirectSoundPrimaryBuffer8Imp", wrapper)
{
}

// The listener is detached before this buffer's reference to it is dropped, as the game may still
// hold a reference of its own.
DirectSoundPrimaryBuffer8Imp::~DirectSoundPrimaryBuffer8Imp()
{
    if (mListener) {
        mListener->GetImplementation().Detach();
        mListener->Release();
    }
    if (mPropertySet)
        mPropertySet->Release();
}

// Logs each flag the description sets, then gives the buffer its default format; with an output
// rate of 48000 that is 2 channels × 2 bytes = a 4-byte frame and 192000 bytes per second.
void DirectSoundPrimaryBuffer8Imp::Initialize(DirectSound8Imp* device, DWORD flags)
{
    Qin_Log(QIN_LOG_INFO, "Initializing primary sound buffer with flags:");
    for (const FlagName& name : kBufferFlags)
        if (flags & name.flag)
            Qin_Log(QIN_LOG_INFO, "%s", name.name);
    mDevice = device;
    // Until the game sets one: 16-bit stereo at the output's rate.
    mFormat.wFormatTag = WAVE_FORMAT_PCM;
    mFormat.nChannels = 2;
    mFormat.wBitsPerSample = 16;
    // The output rate is a double and is truncated here, so 44100.9 becomes 44100.
    mFormat.nSamplesPerSec = static_cast<DWORD>(device->OutputRate());
    mFormat.nBlockAlign = 4;
    mFormat.nAvgBytesPerSec = mFormat.nSamplesPerSec * mFormat.nBlockAlign;
}

// Only the three IIDs below are answered; any other writes null and returns E_NOINTERFACE. The
// property set and the listener are made once and cached, and each hand-out adds a reference
// beside the one this buffer keeps until its destructor.
HRESULT DirectSoundPrimaryBuffer8Imp::QueryInterface(const IID* riid, void** object)
{
    if (!riid || !object)
        return E_INVALIDARG;
    if (*riid == IID_IUnknown) {
        AddRef();
        *object = mWrapper;
        return S_OK;
    }
    if (*riid == IID_IKsPropertySet) {
        if (!mPropertySet && !(mPropertySet = new KsPropertySet))
            return E_OUTOFMEMORY;
        mPropertySet->AddRef();
        *object = mPropertySet;
        return S_OK;
    }
    if (*riid == IID_IDirectSound3DListener) {
        if (!mListener && !(mListener = new DirectSound3DListener8(this)))
            return E_OUTOFMEMORY;
        mListener->AddRef();
        *object = mListener;
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// False while the game has never asked for a listener, with parameters left untouched; the device
// then falls back on the initial listener values.
bool DirectSoundPrimaryBuffer8Imp::ListenerParameters(DS3DLISTENER* parameters) const
{
    if (!mListener)
        return false;
    *parameters = mListener->GetImplementation().Parameters();
    return true;
}

// A null format with a size pointer reports the plain 18 bytes. Otherwise the answer is rebuilt
// from mFormat, so nBlockAlign and nAvgBytesPerSec always agree with channels and bits: 2 channels
// of 16 bits at 44100 give 4 and 176400.
HRESULT DirectSoundPrimaryBuffer8Imp::GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten)
{
    if (!format) {
        if (!sizeWritten)
            return E_INVALIDARG;
        *sizeWritten = kPlainFormatSize;
        return DS_OK;
    }
    // Never more than the game has room for: the plain form from 18 bytes,
    // the extensible one from 40.
    if (sizeAllocated < kPlainFormatSize) {
        Qin_Log(QIN_LOG_WARNING, "Primary buffer GetFormat() into %u bytes", sizeAllocated);
        return E_INVALIDARG;
    }
    WAVEFORMATEX plain = mFormat;
    plain.wFormatTag = WAVE_FORMAT_PCM;
    plain.nBlockAlign = static_cast<WORD>(plain.nChannels * plain.wBitsPerSample / 8);
    plain.nAvgBytesPerSec = plain.nSamplesPerSec * plain.nBlockAlign;
    plain.cbSize = 0;
    DWORD written = kPlainFormatSize;
    if (sizeAllocated >= kExtensibleFormatSize) {
        WAVEFORMATEXTENSIBLE extensible{};
        extensible.Format = plain;
        extensible.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        // 40 − 18 = 22 extra bytes after the plain header.
        extensible.Format.cbSize = kExtensibleFormatSize - kPlainFormatSize;
        extensible.wValidBitsPerSample = plain.wBitsPerSample;
        // One channel gets mask 0x4 and every other channel count gets kStereoChannelMask.
        extensible.dwChannelMask = plain.nChannels == 1 ? 0x4 : kStereoChannelMask;
        extensible.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        std::memcpy(format, &extensible, kExtensibleFormatSize);
        written = kExtensibleFormatSize;
    } else {
        std::memcpy(format, &plain, kPlainFormatSize);
    }
    if (sizeWritten)
        *sizeWritten = written;
    return DS_OK;
}

// The checked channels, rate and bits are rebuilt as plain PCM, so a game that set an extensible
// or other tagged format reads back WAVE_FORMAT_PCM; nBlockAlign and the byte rate come from the
// checked frame size, not from the game's fields. The host graph is not touched.
HRESULT DirectSoundPrimaryBuffer8Imp::SetFormat(const WAVEFORMATEX* format)
{
    CheckedWaveFormat checked = WaveFormat_Check(format, false);
    if (!checked.Valid()) {
        Qin_Log(QIN_LOG_WARNING, "Primary buffer SetFormat() with a format that cannot be played");
        return DSERR_BADFORMAT;
    }
    // The mix goes out in the host's own format; the game's is kept to be
    // read back.
    mFormat = WAVEFORMATEX{};
    mFormat.wFormatTag = WAVE_FORMAT_PCM;
    mFormat.nChannels = checked.channels;
    mFormat.nSamplesPerSec = checked.rate;
    mFormat.wBitsPerSample = checked.bits;
    mFormat.nBlockAlign = static_cast<WORD>(checked.FrameBytes());
    mFormat.nAvgBytesPerSec = checked.rate * checked.FrameBytes();
    return DS_OK;
}

// Starts the device's whole graph, not just this buffer; mPlaying is set only once the start
// succeeds, and without Initialize the call fails.
HRESULT DirectSoundPrimaryBuffer8Imp::Play()
{
    if (!mDevice || mDevice->Graph()->Start() != host::AudioError::None) {
        Qin_Log(QIN_LOG_ERROR, "Couldn't start primary buffer playback!");
        return DSERR_INVALIDCALL;
    }
    mPlaying = true;
    return DS_OK;
}

// Always returns DS_OK and clears mPlaying, even when the graph fails to stop, which is only
// logged.
HRESULT DirectSoundPrimaryBuffer8Imp::Stop()
{
    if (mDevice && mDevice->Graph()->Stop() != host::AudioError::None)
        Qin_Log(QIN_LOG_WARNING, "AudioOutputUnitStop() (2) failed");
    mPlaying = false;
    return DS_OK;
}

// Reports only the flag kept by Play and Stop, not the graph's own state.
HRESULT DirectSoundPrimaryBuffer8Imp::GetStatus(DWORD* status)
{
    if (!status)
        return E_INVALIDARG;
    *status = mPlaying ? DSBSTATUS_PLAYING : 0;
    return DS_OK;
}

// Clamped, so -20000 is stored as -10000 and 500 as 0; an unchanged value returns early and spares
// the pass that re-applies every playing buffer's volume.
HRESULT DirectSoundPrimaryBuffer8Imp::SetVolume(LONG volume)
{
    volume = std::clamp(volume, DSBVOLUME_MIN, DSBVOLUME_MAX);
    if (volume == mVolume)
        return DS_OK;
    mVolume = volume;
    if (mDevice)
        mDevice->UpdateVolumes();
    return DS_OK;
}

HRESULT DirectSoundPrimaryBuffer8Imp::GetVolume(LONG* volume)
{
    if (!volume)
        return E_INVALIDARG;
    *volume = mVolume;
    return DS_OK;
}

// --- The listener ---------------------------------------------------------------------------------

DirectSound3DListener8Imp::DirectSound3DListener8Imp(void* wrapper, DirectSoundPrimaryBuffer8Imp* primary)
    : ComImp("DirectSound3DListener8Imp", wrapper), mPrimary(primary), mParameters(Spatial_DefaultListener())
{
}

// An immediate call commits everything pending, including earlier deferred changes; a deferred
// call with no change leaves an existing pending mark in place. Callers have already validated
// apply.
HRESULT DirectSound3DListener8Imp::Applied(DWORD apply, bool changed)
{
    if (apply == DS3D_IMMEDIATE)
        return CommitDeferredSettings();
    if (changed)
        mDeferred = true;
    return DS_OK;
}

// Re-places every playing buffer whether or not anything was pending; Update3D reads the listener
// back through the primary buffer's ListenerParameters.
HRESULT DirectSound3DListener8Imp::CommitDeferredSettings()
{
    if (mPrimary && mPrimary->Device())
        mPrimary->Device()->Update3D();
    mDeferred = false;
    return DS_OK;
}

// The game's dwSize is written back, and any bytes beyond the 64 copied stay untouched.
HRESULT DirectSound3DListener8Imp::GetAllParameters(DS3DLISTENER* parameters)
{
    if (!parameters || parameters->dwSize < sizeof(DS3DLISTENER))
        return E_INVALIDARG;
    DWORD size = parameters->dwSize;
    *parameters = mParameters;
    parameters->dwSize = size;
    return DS_OK;
}

HRESULT DirectSound3DListener8Imp::GetOrientation(D3DVECTOR* front, D3DVECTOR* top)
{
    if (!front || !top)
        return E_INVALIDARG;
    *front = mParameters.vOrientFront;
    *top = mParameters.vOrientTop;
    return DS_OK;
}

// When Spatial_StoreVector refuses, its result is returned and nothing is applied or marked.
HRESULT DirectSound3DListener8Imp::SetPosition(float x, float y, float z, DWORD apply)
{
    HRESULT stored =
        Spatial_StoreVector(&mParameters.vPosition, x, y, z, apply, "IDirectSound3DListener::SetPosition");
    return stored != DS_OK ? stored : Applied(apply, true);
}

HRESULT DirectSound3DListener8Imp::SetVelocity(float x, float y, float z, DWORD apply)
{
    HRESULT stored =
        Spatial_StoreVector(&mParameters.vVelocity, x, y, z, apply, "IDirectSound3DListener::SetVelocity");
    return stored != DS_OK ? stored : Applied(apply, true);
}

// The negated range test also refuses NaN, since any comparison with NaN is false. Because change
// is tested by exact equality, deferring the same value again does not mark anything pending.
HRESULT DirectSound3DListener8Imp::SetFactor(float* factor, float value, float low, float high, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return Refuse("Set...Factor", "dwApply is neither immediate nor deferred");
    if (!(value >= low && value <= high))
        return Refuse("Set...Factor", "the factor is out of range");
    bool changed = *factor != value;
    *factor = value;
    return Applied(apply, changed);
}

HRESULT DirectSound3DListener8Imp::SetDistanceFactor(float factor, DWORD apply)
{
    // FLT_MIN is the smallest positive normal float, so zero and negative distance factors are
    // refused.
    return SetFactor(&mParameters.flDistanceFactor, factor, FLT_MIN, FLT_MAX, apply);
}

HRESULT DirectSound3DListener8Imp::SetDopplerFactor(float factor, DWORD apply)
{
    return SetFactor(&mParameters.flDopplerFactor, factor, 0.0f, 10.0f, apply);
}

HRESULT DirectSound3DListener8Imp::SetRolloffFactor(float factor, DWORD apply)
{
    return SetFactor(&mParameters.flRolloffFactor, factor, 0.0f, 10.0f, apply);
}

// Front is normalised, and top has its component along front removed, so the stored top is
// perpendicular to front but not renormalised: front (0,0,2) with top (0,1,1) stores front (0,0,1)
// and top (0,0.7071,0), of length 0.7071.
HRESULT DirectSound3DListener8Imp::SetOrientation(float xFront, float yFront, float zFront, float xTop, float yTop,
                                                  float zTop, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return Refuse("SetOrientation", "dwApply is neither immediate nor deferred");
    if (!Spatial_Finite(xFront, yFront, zFront) || !Spatial_Finite(xTop, yTop, zTop))
        return Refuse("SetOrientation", "a component is not a finite number");
    double frontLength = Length(xFront, yFront, zFront);
    double topLength = Length(xTop, yTop, zTop);
    // The negated comparisons also catch a NaN length.
    if (!(frontLength >= 1e-10) || !(topLength >= 1e-10) || !std::isfinite(frontLength) ||
        !std::isfinite(topLength))
        return Refuse("SetOrientation", "a vector without a direction");
    double fx = xFront / frontLength, fy = yFront / frontLength, fz = zFront / frontLength;
    double tx = xTop / topLength, ty = yTop / topLength, tz = zTop / topLength;
    double d = fx * tx + fy * ty + fz * tz;
    // A dot product of 0.999 is about 2.6 degrees, so vectors closer than that to parallel or
    // antiparallel are refused.
    if (std::fabs(d) > 0.999)
        return Refuse("SetOrientation", "front and top are parallel");
    mParameters.vOrientFront = {static_cast<float>(fx), static_cast<float>(fy), static_cast<float>(fz)};
    mParameters.vOrientTop = {static_cast<float>(tx - d * fx), static_cast<float>(ty - d * fy),
                              static_cast<float>(tz - d * fz)};
    return Applied(apply, true);
}

// Each part is stored as deferred, and only the final step lets apply decide whether to commit.
// After a refusal partway through, the earlier parts stay pending rather than committed, even when
// apply asked for immediate.
HRESULT DirectSound3DListener8Imp::SetAllParameters(const DS3DLISTENER* p, DWORD apply)
{
    if (!p || p->dwSize < sizeof(DS3DLISTENER))
        return Refuse("SetAllParameters", "without a whole DS3DLISTENER");
    if (!Spatial_ValidApply(apply))
        return Refuse("SetAllParameters", "dwApply is neither immediate nor deferred");
    // In order; the first refusal ends it, with the values before it kept.
    HRESULT result = SetPosition(p->vPosition.x, p->vPosition.y, p->vPosition.z, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetVelocity(p->vVelocity.x, p->vVelocity.y, p->vVelocity.z, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetOrientation(p->vOrientFront.x, p->vOrientFront.y, p->vOrientFront.z, p->vOrientTop.x,
                                p->vOrientTop.y, p->vOrientTop.z, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetDistanceFactor(p->flDistanceFactor, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetRolloffFactor(p->flRolloffFactor, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetDopplerFactor(p->flDopplerFactor, DS3D_DEFERRED);
    if (result != DS_OK)
        return result;
    return Applied(apply, true);
}
