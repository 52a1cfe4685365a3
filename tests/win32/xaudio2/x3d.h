/* X3DAudio for the test programs, declared by hand from the public
   documentation: the handle, the listener, emitter, curve and DSP settings
   structures, the flags, and the two functions (C calling convention). */
#ifndef X3D_H
#define X3D_H

#include "qintest.h"

/* Each flag is a separate bit, so callers OR them together; the tests pass 0x61 for MATRIX,
   DOPPLER and EMITTER_ANGLE, and mask 0x1E for the delay, filter and reverb flags. */
#define X3DAUDIO_CALCULATE_MATRIX 0x1
#define X3DAUDIO_CALCULATE_DELAY 0x2
#define X3DAUDIO_CALCULATE_LPF_DIRECT 0x4
#define X3DAUDIO_CALCULATE_LPF_REVERB 0x8
#define X3DAUDIO_CALCULATE_REVERB 0x10
#define X3DAUDIO_CALCULATE_DOPPLER 0x20
#define X3DAUDIO_CALCULATE_EMITTER_ANGLE 0x40

/* Opaque instance state that X3DAudioInitialize fills and X3DAudioCalculate reads. The caller owns
   its 20 bytes, which can sit on the stack. */
typedef BYTE X3DAUDIO_HANDLE[20];

typedef struct {
    float x, y, z;
} X3DVECTOR;

typedef struct {
    float Distance;
    float DSPSetting;
} X3DAUDIO_DISTANCE_CURVE_POINT;

/* pPoints addresses PointCount pairs of distance and setting. */
typedef struct {
    X3DAUDIO_DISTANCE_CURVE_POINT *pPoints;
    UINT32 PointCount;
} X3DAUDIO_DISTANCE_CURVE;

typedef struct {
    X3DVECTOR OrientFront, OrientTop, Position, Velocity;
    void *pCone;
} X3DAUDIO_LISTENER;

typedef struct {
    void *pCone;
    X3DVECTOR OrientFront, OrientTop, Position, Velocity;
    float InnerRadius, InnerRadiusAngle;
    UINT32 ChannelCount;
    float ChannelRadius;
    /* One azimuth per channel when ChannelCount is above 1; the tests use one channel and leave it
       null. */
    float *pChannelAzimuths;
    X3DAUDIO_DISTANCE_CURVE *pVolumeCurve, *pLFECurve, *pLPFDirectCurve, *pLPFReverbCurve, *pReverbCurve;
    float CurveDistanceScaler, DopplerScaler;
} X3DAUDIO_EMITTER;

/* The caller supplies the arrays: pMatrixCoefficients holds SrcChannelCount × DstChannelCount
   floats, and pDelayTimes holds one float per destination channel. */
typedef struct {
    float *pMatrixCoefficients;
    float *pDelayTimes;
    UINT32 SrcChannelCount, DstChannelCount;
    float LPFDirectCoefficient, LPFReverbCoefficient, ReverbLevel, DopplerFactor;
    float EmitterToListenerAngle, EmitterToListenerDistance, EmitterVelocityComponent, ListenerVelocityComponent;
} X3DAUDIO_DSP_SETTINGS;

/* Declared __cdecl, unlike the WINAPI methods of the XAudio2 interfaces. */
__declspec(dllimport) void __cdecl X3DAudioInitialize(UINT32 speakerChannelMask, float speedOfSound,
                                                      X3DAUDIO_HANDLE instance);
__declspec(dllimport) void __cdecl X3DAudioCalculate(const X3DAUDIO_HANDLE instance,
                                                     const X3DAUDIO_LISTENER *listener,
                                                     const X3DAUDIO_EMITTER *emitter, UINT32 flags,
                                                     X3DAUDIO_DSP_SETTINGS *settings);

#endif
