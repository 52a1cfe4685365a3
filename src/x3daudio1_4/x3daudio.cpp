// X3DAudio in its documented frame: left-handed, +x to the listener's right
// (top x front), +y up, +z ahead. Inputs the runtime cannot use are refused
// before anything is written; what it does not model (delays, filters,
// reverb, cones) is answered with neutral values so the rest still holds.
#include "x3daudio1_4/x3daudio.h"

#include "common/logging.h"
#include "common/winerror.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Distances at or below this count as the same point: no Doppler shift, an emitter angle of 0, and
// the emitter centred between the two speakers.
constexpr float kNearZero = 0.0001f;
// Byte offsets of the fields that Initialize writes into the 20-byte instance and Calculate reads
// back.
constexpr std::size_t kChannelMaskAt = 0;
constexpr std::size_t kOutputChannelsAt = 4;
constexpr std::size_t kSpeedOfSoundAt = 12;
constexpr std::size_t kSpeedLimitAt = 16;

float Dot(const X3DAUDIO_VECTOR& a, const X3DAUDIO_VECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// With the frame's top (0, 1, 0) and front (0, 0, 1), Cross(top, front) gives (1, 0, 0), the
// listener's right.
X3DAUDIO_VECTOR Cross(const X3DAUDIO_VECTOR& a, const X3DAUDIO_VECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

X3DAUDIO_VECTOR Minus(const X3DAUDIO_VECTOR& a, const X3DAUDIO_VECTOR& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// A null curve is usable, and the inverse law then applies. A given curve needs points in
// non-decreasing distance; the negated test also rejects NaN distances.
bool CurveUsable(const X3DAUDIO_DISTANCE_CURVE* curve)
{
    if (!curve)
        return true;
    if (!curve->pPoints || curve->PointCount == 0)
        return false;
    for (UINT i = 1; i < curve->PointCount; ++i)
        if (!(curve->pPoints[i].Distance >= curve->pPoints[i - 1].Distance))
            return false;
    return true;
}

// The curve at a distance already divided by the curve's scaler. Without a
// curve, the inverse law: full level up to 1, then 1 / x.
float CurveAt(const X3DAUDIO_DISTANCE_CURVE* curve, float x)
{
    if (!curve)
        return x <= 1.0f ? 1.0f : 1.0f / x;
    const X3DAUDIO_DISTANCE_CURVE_POINT* p = curve->pPoints;
    // Below the first point, and past the last one, the setting of the nearest end holds.
    if (x <= p[0].Distance)
        return p[0].DSPSetting;
    UINT i = 1;
    while (i < curve->PointCount && x > p[i].Distance)
        ++i;
    if (i == curve->PointCount)
        return p[i - 1].DSPSetting;
    float span = p[i].Distance - p[i - 1].Distance;
    if (span <= 0)
        return p[i].DSPSetting;
    // Points (0, 1) and (10, 0.5) at x = 4 give 1 + 4 / 10 x (0.5 - 1) = 0.8.
    return p[i - 1].DSPSetting + (x - p[i - 1].Distance) / span * (p[i].DSPSetting - p[i - 1].DSPSetting);
}

// Doppler divides by the speed of sound less a velocity held below it:
// only a finite speed above 0 leaves something to divide by.
bool SpeedUsable(float speed)
{
    return std::isfinite(speed) && speed > 0;
}

// memcpy reads the float from any byte address, with no alignment or aliasing assumption about the
// instance bytes.
float ReadFloat(const BYTE* at)
{
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

HRESULT WINAPIV Qin_X3DAudioInitialize(UINT speakerChannelMask, float speedOfSound, BYTE* instance)
{
    Qin_Log(QIN_LOG_DEBUG, "X3DAudioInitialize( SpeakerChannelMask = %u, SpeedOfSound = %f, Instance = %p )",
            speakerChannelMask, static_cast<double>(speedOfSound), static_cast<void*>(instance));
    if (!instance) {
        Qin_Log(QIN_LOG_WARNING, "X3DAudioInitialize() without an instance to fill");
        return E_INVALIDARG;
    }
    if (!SpeedUsable(speedOfSound)) {
        Qin_Log(QIN_LOG_WARNING, "X3DAudioInitialize(): a speed of sound of %f cannot carry sound; refused",
                static_cast<double>(speedOfSound));
        return E_INVALIDARG;
    }
    // Set to 2 whatever the mask, since Calculate computes stereo destinations only.
    const UINT outputChannels = 2;
    const UINT unused = 0xFFFFFFFF;
    // The largest float below the speed of sound: what a velocity component
    // is held to, so that the Doppler factor never divides by zero.
    float limit = std::nextafter(speedOfSound, -INFINITY);
    std::memcpy(instance + kChannelMaskAt, &speakerChannelMask, 4);
    std::memcpy(instance + kOutputChannelsAt, &outputChannels, 4);
    std::memcpy(instance + 8, &unused, 4);
    std::memcpy(instance + kSpeedOfSoundAt, &speedOfSound, 4);
    std::memcpy(instance + kSpeedLimitAt, &limit, 4);
    return S_OK;
}

void WINAPIV Qin_X3DAudioCalculate(const BYTE* instance, const X3DAUDIO_LISTENER* listener,
                                   const X3DAUDIO_EMITTER* emitter, UINT flags, X3DAUDIO_DSP_SETTINGS* settings)
{
    // Every refusal returns before settings is written; the function answers nothing, so only the
    // log shows it.
    if (!instance || !listener || !emitter || !settings) {
        Qin_Log(QIN_LOG_WARNING, "X3DAudioCalculate() without an instance, listener, emitter or DSP settings");
        return;
    }
    bool matrix = (flags & X3DAUDIO_CALCULATE_MATRIX) != 0;
    // A matrix asked for without a buffer refuses the whole call, distance included.
    if (matrix && !settings->pMatrixCoefficients) {
        Qin_Log(QIN_LOG_WARNING, "X3DAudioCalculate() asked for a matrix without one to fill");
        return;
    }
    // The negated test rejects a NaN scaler as well as one of 0 or less; CurveAt is then given the
    // distance divided by it.
    if (!CurveUsable(emitter->pVolumeCurve) || !(emitter->CurveDistanceScaler > 0)) {
        Qin_Log(QIN_LOG_WARNING,
                "X3DAudioCalculate() with a volume curve without points, with decreasing distances, or a curve "
                "distance scaler that is not above 0");
        return;
    }
    const float speed = ReadFloat(instance + kSpeedOfSoundAt);
    const float limit = ReadFloat(instance + kSpeedLimitAt);
    const bool doppler = (flags & X3DAUDIO_CALCULATE_DOPPLER) != 0;
    // Refuses an instance whose stored values would not keep the speed minus a held velocity above
    // 0.
    if (doppler && (!SpeedUsable(speed) || !(limit < speed))) {
        Qin_Log(QIN_LOG_WARNING, "X3DAudioCalculate(): Doppler asked of an instance without a usable speed of sound "
                                 "(%f); refused", static_cast<double>(speed));
        return;
    }

    // Points from the emitter to the listener. A positive emitter component is motion toward the
    // listener, and a positive listener component is motion away from the emitter.
    const X3DAUDIO_VECTOR toListener = Minus(listener->Position, emitter->Position);
    const float distance = std::sqrt(Dot(toListener, toListener));
    const bool apart = distance > kNearZero;

    float emitterComponent = 0, listenerComponent = 0, factor = 1.0f;
    if (doppler) {
        if (apart) {
            emitterComponent = Dot(emitter->Velocity, toListener) / distance;
            listenerComponent = Dot(listener->Velocity, toListener) / distance;
            float scaler = emitter->DopplerScaler;
            float e = scaler * emitterComponent, l = scaler * listenerComponent;
            // At the speed of sound or beyond, held just below it.
            if (e >= speed)
                e = limit;
            if (l >= speed)
                l = limit;
            // At speed 343 and a scaler of 1, an emitter approaching at 34.3 gives 343 / (343 -
            // 34.3) ≈ 1.111. A listener moving away at 34.3 instead gives (343 - 34.3) / 343 =
            // 0.9.
            factor = (speed - l) / (speed - e);
        }
        // NaN or infinite velocities or scalers surface here and are refused before any write.
        // When the two are not apart, the factor stays 1 and both components stay 0.
        if (!std::isfinite(factor) || !std::isfinite(emitterComponent) || !std::isfinite(listenerComponent)) {
            Qin_Log(QIN_LOG_WARNING, "X3DAudioCalculate(): velocities or a Doppler scaler that give no finite "
                                     "Doppler factor; refused");
            return;
        }
    }
    // Written whenever the checks have passed, whatever the flags.
    settings->EmitterToListenerDistance = distance;
    if (doppler) {
        settings->EmitterVelocityComponent = emitterComponent;
        settings->ListenerVelocityComponent = listenerComponent;
        settings->DopplerFactor = factor;
    }
    // The cosine is clamped to [-1, 1] because rounding can carry it just past either end, where
    // acos gives NaN.
    if (flags & X3DAUDIO_CALCULATE_EMITTER_ANGLE)
        settings->EmitterToListenerAngle =
            apart ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, Dot(emitter->OrientFront, toListener) / distance)))
                  : 0.0f;

    if (matrix) {
        // Other destination counts are only logged: the matrix is left untouched while the
        // remaining outputs are still written.
        if (settings->DstChannelCount != 2 || settings->SrcChannelCount == 0) {
            Qin_Log(QIN_LOG_WARNING,
                    "X3DAudioCalculate(): a matrix from %u to %u channels; only stereo destinations are computed",
                    settings->SrcChannelCount, settings->DstChannelCount);
        } else {
            // With no curve, a distance of 4 and a scaler of 2, x = 2, so v = 0.5.
            float v = CurveAt(emitter->pVolumeCurve, distance / emitter->CurveDistanceScaler);
            // theta: 0 with the emitter on the listener's right, pi on the left.
            float theta = std::numbers::pi_v<float> / 2;
            if (apart) {
                X3DAUDIO_VECTOR right = Cross(listener->OrientTop, listener->OrientFront);
                // An emitter on the listener's right makes toListener point left, so the dot is
                // negative and side positive, giving theta 0.
                float side = -Dot(right, toListener) / distance;
                theta = std::acos(std::fmax(-1.0f, std::fmin(1.0f, side)));
            }
            const float half = std::numbers::pi_v<float> / 2;
            // far runs from 1 at theta pi / 2 (on neither side) down to 0.5 with the emitter fully
            // to one side. The near ear gets v and the far ear far x v, so a hard-right emitter
            // gives left 0.5 v and right v.
            float far = 1.0f - 0.5f * std::fabs(theta - half) / half;
            float left = theta < half ? far * v : v;
            float rightLevel = theta < half ? v : far * v;
            // Every source channel is placed as the emitter's one point.
            const UINT s = settings->SrcChannelCount;
            // The layout is destination-major: source c to destination d sits at d x s + c, with
            // the left row first and then the right.
            for (UINT c = 0; c < s; ++c) {
                settings->pMatrixCoefficients[c] = left;
                settings->pMatrixCoefficients[s + c] = rightLevel;
            }
        }
    }
    // Zeroed only where a buffer is given, for at most 64 destination channels.
    if ((flags & X3DAUDIO_CALCULATE_DELAY) && settings->pDelayTimes)
        for (UINT c = 0; c < settings->DstChannelCount && c < 64; ++c)
            settings->pDelayTimes[c] = 0.0f;
    if (flags & X3DAUDIO_CALCULATE_LPF_DIRECT)
        settings->LPFDirectCoefficient = 1.0f;
    if (flags & X3DAUDIO_CALCULATE_LPF_REVERB)
        settings->LPFReverbCoefficient = 1.0f;
    if (flags & X3DAUDIO_CALCULATE_REVERB)
        settings->ReverbLevel = 0.0f;
}
