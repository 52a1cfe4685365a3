// X3DAudio: for one listener and one emitter, the stereo matrix, Doppler
// factor, distance and emitter angle that a game applies to its own voices.
// Both exports use the C calling convention, as on Windows.
#pragma once

#include "common/wintypes.h"

#include <cstddef>

struct X3DAUDIO_VECTOR {
    float x, y, z;
};

struct X3DAUDIO_DISTANCE_CURVE_POINT {
    float Distance;
    float DSPSetting;
};

struct X3DAUDIO_DISTANCE_CURVE {
    X3DAUDIO_DISTANCE_CURVE_POINT* pPoints;
    UINT PointCount;
};

struct X3DAUDIO_LISTENER {
    X3DAUDIO_VECTOR OrientFront;
    X3DAUDIO_VECTOR OrientTop;
    X3DAUDIO_VECTOR Position;
    X3DAUDIO_VECTOR Velocity;
    void* pCone;
};
static_assert(sizeof(X3DAUDIO_LISTENER) == 52 && offsetof(X3DAUDIO_LISTENER, pCone) == 48);

struct X3DAUDIO_EMITTER {
    void* pCone;
    X3DAUDIO_VECTOR OrientFront;
    X3DAUDIO_VECTOR OrientTop;
    X3DAUDIO_VECTOR Position;
    X3DAUDIO_VECTOR Velocity;
    float InnerRadius;
    float InnerRadiusAngle;
    UINT ChannelCount;
    float ChannelRadius;
    float* pChannelAzimuths;
    X3DAUDIO_DISTANCE_CURVE* pVolumeCurve;
    X3DAUDIO_DISTANCE_CURVE* pLFECurve;
    X3DAUDIO_DISTANCE_CURVE* pLPFDirectCurve;
    X3DAUDIO_DISTANCE_CURVE* pLPFReverbCurve;
    X3DAUDIO_DISTANCE_CURVE* pReverbCurve;
    float CurveDistanceScaler;
    float DopplerScaler;
};
static_assert(sizeof(X3DAUDIO_EMITTER) == 100 && offsetof(X3DAUDIO_EMITTER, pVolumeCurve) == 72 &&
              offsetof(X3DAUDIO_EMITTER, DopplerScaler) == 96);

struct X3DAUDIO_DSP_SETTINGS {
    float* pMatrixCoefficients;
    float* pDelayTimes;
    UINT SrcChannelCount;
    UINT DstChannelCount;
    float LPFDirectCoefficient;
    float LPFReverbCoefficient;
    float ReverbLevel;
    float DopplerFactor;
    float EmitterToListenerAngle;
    float EmitterToListenerDistance;
    float EmitterVelocityComponent;
    float ListenerVelocityComponent;
};
static_assert(sizeof(X3DAUDIO_DSP_SETTINGS) == 48 && offsetof(X3DAUDIO_DSP_SETTINGS, EmitterToListenerDistance) == 36);

constexpr UINT X3DAUDIO_CALCULATE_MATRIX = 0x1;
constexpr UINT X3DAUDIO_CALCULATE_DELAY = 0x2;
constexpr UINT X3DAUDIO_CALCULATE_LPF_DIRECT = 0x4;
constexpr UINT X3DAUDIO_CALCULATE_LPF_REVERB = 0x8;
constexpr UINT X3DAUDIO_CALCULATE_REVERB = 0x10;
constexpr UINT X3DAUDIO_CALCULATE_DOPPLER = 0x20;
constexpr UINT X3DAUDIO_CALCULATE_EMITTER_ANGLE = 0x40;

constexpr std::size_t kX3DAudioHandleBytes = 20;

// S_OK in EAX as well: later versions answer an HRESULT, and a caller that
// reads it finds success.
HRESULT WINAPIV Qin_X3DAudioInitialize(UINT speakerChannelMask, float speedOfSound, BYTE* instance);
void WINAPIV Qin_X3DAudioCalculate(const BYTE* instance, const X3DAUDIO_LISTENER* listener,
                                   const X3DAUDIO_EMITTER* emitter, UINT flags, X3DAUDIO_DSP_SETTINGS* settings);
