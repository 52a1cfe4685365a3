/*
 * Turns a source's DS3DBUFFER and the DS3DLISTENER into the numbers a mixer needs. Spatial_Place
 * builds the listener-relative vector once and derives Doppler, azimuth, elevation and scaled
 * distance from it. The cone and attenuation functions work from the same two records on their
 * own. Arithmetic runs in double and returns to float only through FiniteOr or a clamp, so
 * non-finite input ends in a fixed fallback.
 */
#include "dsound/spatial.h"

#include "common/logging.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The single-precision pi the angle conversions use.
constexpr double kPi = 3.1415927410125732;
constexpr double kSpeedOfSound = 340.29;
constexpr float kMostAttenuation = 1000.0f;
constexpr float kLeastReference = 1e-6f;

struct Vector {
    double x, y, z;
};

Vector From(const D3DVECTOR& v)
{
    return {v.x, v.y, v.z};
}

Vector Minus(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Length(const Vector& v)
{
    return std::sqrt(Dot(v, v));
}

// The source relative to the listener, as the source's mode places it.
Vector Relative(const DS3DBUFFER& source, const DS3DLISTENER& listener)
{
    Vector position = From(source.vPosition);
    // Any mode but DS3DMODE_NORMAL takes the source position as already relative to the listener.
    return source.dwMode == DS3DMODE_NORMAL ? Minus(position, From(listener.vPosition)) : position;
}

float FiniteOr(double value, float fallback)
{
    // The magnitude test keeps the float cast from overflowing. A NaN or out-of-range angle falls
    // back to 0, and an overflowing distance falls back to FLT_MAX.
    return std::isfinite(value) && std::fabs(value) <= FLT_MAX ? static_cast<float>(value) : fallback;
}

double Doppler(const DS3DBUFFER& source, const DS3DLISTENER& listener, const Vector& p, double d)
{
    auto moving = [](const D3DVECTOR& v) {
        return std::fabs(double{v.x}) + std::fabs(double{v.y}) + std::fabs(double{v.z}) > 1e-5;
    };
    // The comparisons are negated so that a NaN distance or factor also gives the neutral 1.0.
    if (!(d > 1e-5) || !(listener.flDopplerFactor > 1e-5f) ||
        !(moving(source.vVelocity) || moving(listener.vVelocity)))
        return 1.0;
    // Along the line from the source toward the listener.
    Vector toward{-p.x / d, -p.y / d, -p.z / d};
    double scale = double{listener.flDistanceFactor} * listener.flDopplerFactor;
    // Example: a source at (0,0,10) moves at (0,0,-34.029), with the listener still at the origin
    // and both factors 1. Then toward is (0,0,-1), vs is 34.029 and vl is 0, so the ratio is
    // 340.29/306.261 ≈ 1.111, a higher pitch.
    double vs = Dot(From(source.vVelocity), toward) * scale;
    double vl = Dot(From(listener.vVelocity), toward) * scale;
    // Past the speed on either side a fixed term replaces the difference, and the clamp below
    // bounds whatever ratio results.
    double numerator = vl > kSpeedOfSound ? -8.54492185453637e-6 : kSpeedOfSound - vl;
    double denominator = vs > 340.28999000000005 ? 2.197265627046363e-5 : kSpeedOfSound - vs;
    float doppler = static_cast<float>(numerator / denominator);
    // This is checked after the cast because std::clamp would pass a NaN straight through.
    if (std::isnan(doppler))
        return 1.0;
    return std::clamp(doppler, 0.125f, 16.0f);
}

} // namespace

bool Spatial_Finite(float x, float y, float z)
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool Spatial_ValidApply(DWORD apply)
{
    return apply == DS3D_IMMEDIATE || apply == DS3D_DEFERRED;
}

HRESULT Spatial_StoreVector(D3DVECTOR* target, float x, float y, float z, DWORD apply, const char* method)
{
    if (!Spatial_ValidApply(apply)) {
        Qin_Log(QIN_LOG_WARNING, "%s() with dwApply %u", method, apply);
        return E_INVALIDARG;
    }
    if (!Spatial_Finite(x, y, z)) {
        Qin_Log(QIN_LOG_WARNING, "%s() with a component that is not a finite number", method);
        return E_INVALIDARG;
    }
    *target = {x, y, z};
    return DS_OK;
}

bool Spatial_Place(const DS3DBUFFER& source, const DS3DLISTENER& listener, SpatialPlacement* placement)
{
    if (source.dwMode == DS3DMODE_DISABLE)
        return false;
    Vector p = Relative(source, listener);
    double d = Length(p);
    placement->doppler = static_cast<float>(Doppler(source, listener, p, d));

    Vector top = From(listener.vOrientTop);
    Vector front = From(listener.vOrientFront);
    // Example with the default orientation and a source at (1,0,0): y is 0, x is 0, s is 1, h is 1
    // and lateral is 1. Since top × front is (1,0,0), the sign stays positive, giving azimuth 90
    // and elevation 0.
    double y = Dot(p, top);
    double x = Dot(p, front);
    double s = d * d - y * y;
    double h = 0, lateral = 0;
    // s is at most 0 only on the top axis, at the listener, or by rounding. Then h and lateral
    // stay 0, so elevation is ±90 or 0 and azimuth comes from x alone.
    if (s > 0) {
        h = std::sqrt(s);
        double rest = s - x * x;
        lateral = rest > 0 ? std::sqrt(rest) : 0;
        if (Dot(p, Cross(top, front)) < 0)
            lateral = -lateral;
    }
    placement->elevation = FiniteOr(std::atan2(y, h) * 180.0 / kPi, 0.0f);
    placement->azimuth = FiniteOr(std::atan2(lateral, x) * 180.0 / kPi, 0.0f);
    placement->distance = FiniteOr(double{listener.flDistanceFactor} * d, FLT_MAX);
    return true;
}

DWORD Spatial_AngleToCone(const DS3DBUFFER& source, const DS3DLISTENER& listener)
{
    Vector cone = From(source.vConeOrientation);
    if ((cone.x == 0 && cone.y == 0 && cone.z == 0) || source.dwMode == DS3DMODE_DISABLE)
        return 0;
    Vector p = Relative(source, listener);
    double lengths = Length(p) * Length(cone);
    if (!(lengths > 0))
        return 0;
    // p points from the listener to the source, so its negation is the direction the cone must
    // face. The clamp absorbs rounding just past ±1.
    double cosine = std::clamp(-Dot(p, cone) / lengths, -1.0, 1.0);
    // floor truncates, so 89.9 degrees counts as 89.
    return static_cast<DWORD>(std::floor(std::acos(cosine) * 180.0 / kPi));
}

LONG Spatial_ConeVolume(const DS3DBUFFER& source, const DS3DLISTENER& listener, LONG volume)
{
    LONG angle = static_cast<LONG>(Spatial_AngleToCone(source, listener));
    LONG inner = static_cast<LONG>(source.dwInsideConeAngle / 2);
    LONG outer = static_cast<LONG>(source.dwOutsideConeAngle / 2);
    if (angle <= inner)
        return volume;
    if (angle >= outer)
        return source.lConeOutsideVolume;
    // Linear between the half-angles in integer arithmetic. With inner 45, outer 90, angle 67,
    // volume 0 and outside -1000, the result is 0 + 22 × -1000 / 45 = -488.
    return volume + (angle - inner) * (source.lConeOutsideVolume - volume) / (outer - inner);
}

SpatialAttenuation Spatial_Attenuation(const DS3DBUFFER& source, const DS3DLISTENER& listener)
{
    SpatialAttenuation result;
    float reference = source.flMinDistance * listener.flDistanceFactor;
    result.referenceDistance = std::isfinite(reference) && reference > kLeastReference ? reference : kLeastReference;
    float maximum = source.flMaxDistance * listener.flDistanceFactor;
    result.maximumDistance = std::isfinite(maximum) ? std::max(maximum, result.referenceDistance)
                                                    : FLT_MAX;
    float quotient = listener.flRolloffFactor * source.flMinDistance / source.flMaxDistance;
    // The defaults (rolloff 1, min 1, max 1e9) give a quotient of 1e-9 and 180 dB. A rolloff of 0
    // gives infinity, which the cap below turns into kMostAttenuation.
    double attenuation = -20.0 * std::log10(static_cast<double>(quotient));
    // A quotient above 1 would give a negative figure, and 0/0 would give a NaN; both become 0.
    if (std::isnan(attenuation) || attenuation < 0)
        attenuation = 0;
    result.maximumAttenuation = static_cast<float>(std::min<double>(attenuation, kMostAttenuation));
    return result;
}

DS3DBUFFER Spatial_DefaultSource()
{
    DS3DBUFFER source{};
    source.dwSize = sizeof(DS3DBUFFER);
    source.dwInsideConeAngle = 360;
    source.dwOutsideConeAngle = 360;
    source.flMinDistance = 1.0f;
    source.flMaxDistance = 1000000000.0f;
    source.dwMode = DS3DMODE_NORMAL;
    return source;
}

DS3DLISTENER Spatial_DefaultListener()
{
    DS3DLISTENER listener{};
    listener.dwSize = sizeof(DS3DLISTENER);
    listener.vOrientFront = {0, 0, 1};
    listener.vOrientTop = {0, 1, 0};
    listener.flDistanceFactor = 1.0f;
    listener.flRolloffFactor = 1.0f;
    listener.flDopplerFactor = 1.0f;
    return listener;
}
