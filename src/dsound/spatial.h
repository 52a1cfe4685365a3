// The 3D sound computations: where a source lies for the listener (azimuth,
// elevation, distance), its Doppler pitch, its cone volume and its distance
// attenuation. Pure functions of the two parameter records, so the device
// pass and the tests call them alike.
//
// Conventions: DirectSound's left-handed space, the listener's right being
// top x front, so with the default orientation a source at +x lies at a
// positive azimuth (the right); velocities are measured along the line from
// the source toward the listener, so a source approaching the listener
// raises the pitch.
#pragma once

#include "dsound/dsoundTypes.h"

struct SpatialPlacement {
    float azimuth;   // degrees, -180..180, 0 straight ahead, positive to the right
    float elevation; // degrees, -90..90
    float distance;  // metres
    float doppler;   // pitch multiplier, 0.125..16
};

// False when the source's mode is DS3DMODE_DISABLE (it plays as a plain buffer).
bool Spatial_Place(const DS3DBUFFER& source, const DS3DLISTENER& listener, SpatialPlacement* placement);

// Degrees between the cone's axis and the direction from the source to the
// listener; 0 without a cone orientation, with 3D disabled or when the
// listener stands on the source.
DWORD Spatial_AngleToCone(const DS3DBUFFER& source, const DS3DLISTENER& listener);

// The buffer volume (hundredths of a decibel) as the cone lets the listener
// hear it.
LONG Spatial_ConeVolume(const DS3DBUFFER& source, const DS3DLISTENER& listener, LONG volume);

// The mixer's distance law for the source: reference and maximum distance in
// metres and the maximum attenuation in dB, always finite, the reference
// above 0 and the maximum not below it (a rolloff of 0 attenuates without
// limit in principle: the cap is far below hearing).
struct SpatialAttenuation {
    float referenceDistance;
    float maximumDistance;
    float maximumAttenuation;
};
SpatialAttenuation Spatial_Attenuation(const DS3DBUFFER& source, const DS3DLISTENER& listener);

// Whether every component is a finite number.
bool Spatial_Finite(float x, float y, float z);

// Whether a 3D setter's dwApply is DS3D_IMMEDIATE or DS3D_DEFERRED.
bool Spatial_ValidApply(DWORD apply);
// What a 3D position or velocity setter stores: E_INVALIDARG, logged as
// `method`'s, for another apply mode or a component that is not a finite
// number (nothing stored then).
HRESULT Spatial_StoreVector(D3DVECTOR* target, float x, float y, float z, DWORD apply, const char* method);

// The initial parameters of a 3D buffer and of the listener.
DS3DBUFFER Spatial_DefaultSource();
DS3DLISTENER Spatial_DefaultListener();
