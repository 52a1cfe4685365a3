// The 3D buffer: the source's position, motion, cone and distance range.
// Values are stored at once; an immediate change also re-places every
// playing buffer of the device for the listener.
#include "common/guids.h"
#include "common/logging.h"
#include "dsound/buffer.h"
#include "dsound/device.h"

#include <algorithm>
#include <cmath>

namespace {

// Logs the method and the rejected dwApply value, then returns E_INVALIDARG; every setter that
// validates dwApply itself reports through this helper.
HRESULT RefuseApply(const char* method, DWORD apply)
{
    Qin_Log(QIN_LOG_WARNING, "IDirectSound3DBuffer::%s() with dwApply %u", method, apply);
    return E_INVALIDARG;
}

// Used when NaN or an infinity reaches a setter; the stored value is left as it was.
HRESULT RefuseNotFinite(const char* method)
{
    Qin_Log(QIN_LOG_WARNING, "IDirectSound3DBuffer::%s() with a value that is not a finite number", method);
    return E_INVALIDARG;
}

} // namespace

// Starts from the default source values; mBuffer points at the owning buffer until Detach clears
// it.
DirectSound3DBuffer8Imp::DirectSound3DBuffer8Imp(void* wrapper, DirectSoundBuffer8Imp* buffer)
    : ComImp("DirectSound3DBuffer8Imp", wrapper), mBuffer(buffer), mParameters(Spatial_DefaultSource())
{
}

// IUnknown and the 3D interface hand back this object's own wrapper with a reference added; the
// property set is delegated to the buffer while it is attached, and after Detach it is refused
// like any other interface.
HRESULT DirectSound3DBuffer8Imp::QueryInterface(const IID* riid, void** object)
{
    if (!riid || !object)
        return E_INVALIDARG;
    if (*riid == IID_IUnknown || *riid == IID_IDirectSound3DBuffer) {
        AddRef();
        *object = mWrapper;
        return S_OK;
    }
    if (*riid == IID_IKsPropertySet && mBuffer)
        return mBuffer->QueryInterface(riid, object);
    *object = nullptr;
    return E_NOINTERFACE;
}

// Only DS3D_IMMEDIATE on an attached buffer asks the device to re-place for the listener; a
// deferred change just sits in mParameters until some later update. The result is always DS_OK, so
// callers use it as their success value.
HRESULT DirectSound3DBuffer8Imp::Applied(DWORD apply)
{
    if (apply == DS3D_IMMEDIATE && mBuffer)
        mBuffer->Device()->Update3D();
    return DS_OK;
}

HRESULT DirectSound3DBuffer8Imp::GetAllParameters(DS3DBUFFER* parameters)
{
    // A larger dwSize is accepted; the caller's size is put back after the whole-struct copy,
    // which would otherwise overwrite it with the stored one.
    if (!parameters || parameters->dwSize < sizeof(DS3DBUFFER))
        return E_INVALIDARG;
    DWORD size = parameters->dwSize;
    *parameters = mParameters;
    parameters->dwSize = size;
    return DS_OK;
}

HRESULT DirectSound3DBuffer8Imp::GetConeAngles(DWORD* inside, DWORD* outside)
{
    // Either pointer may be null, but not both.
    if (!inside && !outside)
        return E_INVALIDARG;
    if (inside)
        *inside = mParameters.dwInsideConeAngle;
    if (outside)
        *outside = mParameters.dwOutsideConeAngle;
    return DS_OK;
}

HRESULT DirectSound3DBuffer8Imp::SetPosition(float x, float y, float z, DWORD apply)
{
    // Spatial_StoreVector checks dwApply and finiteness and stores the vector; the device is asked
    // to re-place only when the store succeeded.
    HRESULT stored = Spatial_StoreVector(&mParameters.vPosition, x, y, z, apply, "IDirectSound3DBuffer::SetPosition");
    return stored != DS_OK ? stored : Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetVelocity(float x, float y, float z, DWORD apply)
{
    HRESULT stored = Spatial_StoreVector(&mParameters.vVelocity, x, y, z, apply, "IDirectSound3DBuffer::SetVelocity");
    return stored != DS_OK ? stored : Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetMinDistance(float distance, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return RefuseApply("SetMinDistance", apply);
    // The apply check comes first, so a call with both a bad dwApply and a bad distance is
    // reported for its dwApply.
    if (!std::isfinite(distance))
        return RefuseNotFinite("SetMinDistance");
    mParameters.flMinDistance = distance;
    return Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetMaxDistance(float distance, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return RefuseApply("SetMaxDistance", apply);
    if (!std::isfinite(distance))
        return RefuseNotFinite("SetMaxDistance");
    mParameters.flMaxDistance = distance;
    return Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetConeAngles(DWORD inside, DWORD outside, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return RefuseApply("SetConeAngles", apply);
    // For example, (90, 180) is stored, (180, 90) is refused because outside < inside, and (0,
    // 361) is refused by the 360 limit.
    if (outside < inside || inside > 360 || outside > 360) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSound3DBuffer::SetConeAngles(%u, %u) out of range", inside, outside);
        return E_INVALIDARG;
    }
    mParameters.dwInsideConeAngle = inside;
    mParameters.dwOutsideConeAngle = outside;
    return Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetConeOrientation(float x, float y, float z, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return RefuseApply("SetConeOrientation", apply);
    if (!Spatial_Finite(x, y, z))
        return RefuseNotFinite("SetConeOrientation");
    // Components beyond +-1 scale the vector down by its largest one.
    float largest = std::max({1.0f, std::fabs(x), std::fabs(y), std::fabs(z)});
    // For example, (2, -4, 1) gives largest 4 and is stored as (0.5, -1, 0.25), while (0.3, 0, 0)
    // is kept as is because the divisor never drops below 1.
    mParameters.vConeOrientation = {x / largest, y / largest, z / largest};
    return Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetConeOutsideVolume(LONG volume, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return RefuseApply("SetConeOutsideVolume", apply);
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSound3DBuffer::SetConeOutsideVolume(%d) out of range", volume);
        return E_INVALIDARG;
    }
    mParameters.lConeOutsideVolume = volume;
    return Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetMode(DWORD mode, DWORD apply)
{
    if (!Spatial_ValidApply(apply))
        return RefuseApply("SetMode", apply);
    // The accepted modes run from 0 up to DS3DMODE_DISABLE, so any value above it is unknown.
    if (mode > DS3DMODE_DISABLE) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSound3DBuffer::SetMode(%u) unknown", mode);
        return E_INVALIDARG;
    }
    mParameters.dwMode = mode;
    return Applied(apply);
}

HRESULT DirectSound3DBuffer8Imp::SetAllParameters(const DS3DBUFFER* p, DWORD apply)
{
    // The structure is checked before dwApply, so a missing or short DS3DBUFFER is reported even
    // when dwApply is also bad.
    if (!p || p->dwSize < sizeof(DS3DBUFFER)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectSound3DBuffer::SetAllParameters() without a whole DS3DBUFFER");
        return E_INVALIDARG;
    }
    if (!Spatial_ValidApply(apply))
        return RefuseApply("SetAllParameters", apply);
    // In order; the first refusal ends it, with the values before it kept.
    HRESULT result = SetPosition(p->vPosition.x, p->vPosition.y, p->vPosition.z, DS3D_DEFERRED);
    // Each part is stored with DS3D_DEFERRED so that no partial set triggers a re-placement; the
    // single Applied call at the end covers them all.
    if (result == DS_OK)
        result = SetVelocity(p->vVelocity.x, p->vVelocity.y, p->vVelocity.z, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetConeOrientation(p->vConeOrientation.x, p->vConeOrientation.y, p->vConeOrientation.z,
                                    DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetConeAngles(p->dwInsideConeAngle, p->dwOutsideConeAngle, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetConeOutsideVolume(p->lConeOutsideVolume, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetMinDistance(p->flMinDistance, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetMaxDistance(p->flMaxDistance, DS3D_DEFERRED);
    if (result == DS_OK)
        result = SetMode(p->dwMode, DS3D_DEFERRED);
    // On a refusal the parts already stored stay, but even an immediate call returns without
    // re-placing them.
    if (result != DS_OK)
        return result;
    return Applied(apply);
}
