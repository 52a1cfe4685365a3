// Where a 3D source is heard: azimuth (positive to the listener's right),
// elevation, distance, Doppler pitch (up while the source approaches), cone
// volume and the distance law, which stays finite whatever the game set.
#include "dsound/spatial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row of the placement table: where the source and listener stand, the 3D mode, and the
// expected azimuth and elevation in degrees and distance in world units.
struct Case {
    const char* name;
    D3DVECTOR source;
    D3DVECTOR listener;
    DWORD mode;
    float azimuth;
    float elevation;
    float distance;
};

TEST(DirectSoundSpatial, PlacesTheSourceAroundTheListener)
{
    // The rows place +z ahead and +y above for the default listener. "ahead-right" at (3, 0, 3)
    // sits 45 degrees right at √18 ≈ 4.243. "listener-moved" subtracts the listener's position, so
    // (5,0,5) − (5,0,0) is 5 ahead. In the head-relative row, the listener standing at x = 100
    // changes nothing: the position is already taken from the listener.
    const Case cases[] = {
        {"ahead", {0, 0, 10}, {0, 0, 0}, DS3DMODE_NORMAL, 0, 0, 10},
        {"above", {0, 10, 0}, {0, 0, 0}, DS3DMODE_NORMAL, 0, 90, 10},
        {"right", {10, 0, 0}, {0, 0, 0}, DS3DMODE_NORMAL, 90, 0, 10},
        {"left", {-10, 0, 0}, {0, 0, 0}, DS3DMODE_NORMAL, -90, 0, 10},
        {"ahead-right", {3, 0, 3}, {0, 0, 0}, DS3DMODE_NORMAL, 45, 0, std::sqrt(18.0f)},
        {"listener-moved", {5, 0, 5}, {5, 0, 0}, DS3DMODE_NORMAL, 0, 0, 5},
        {"head-relative", {0, 0, 5}, {100, 0, 0}, DS3DMODE_HEADRELATIVE, 0, 0, 5},
    };
    // Each row starts from the defaults and overrides only the position and mode, so orientation
    // and other fields stay at their default values.
    for (const Case& c : cases) {
        DS3DBUFFER source = Spatial_DefaultSource();
        source.vPosition = c.source;
        source.dwMode = c.mode;
        DS3DLISTENER listener = Spatial_DefaultListener();
        listener.vPosition = c.listener;
        SpatialPlacement placement{};
        // `c.name` labels each failure with its row, since one loop checks every case.
        ASSERT_TRUE(Spatial_Place(source, listener, &placement)) << c.name;
        EXPECT_NEAR(placement.azimuth, c.azimuth, 0.01) << c.name;
        EXPECT_NEAR(placement.elevation, c.elevation, 0.01) << c.name;
        EXPECT_NEAR(placement.distance, c.distance, 0.001) << c.name;
    }

    // A source straight behind may come back as +180 or −180 degrees, so only the magnitude is
    // compared.
    DS3DBUFFER behind = Spatial_DefaultSource();
    behind.vPosition = {0, 0, -10};
    SpatialPlacement placement{};
    ASSERT_TRUE(Spatial_Place(behind, Spatial_DefaultListener(), &placement));
    EXPECT_NEAR(std::fabs(placement.azimuth), 180, 0.01);

    // With 3D processing disabled, Spatial_Place reports false. The placement it may have written
    // is not checked.
    DS3DBUFFER off = Spatial_DefaultSource();
    off.dwMode = DS3DMODE_DISABLE;
    EXPECT_FALSE(Spatial_Place(off, Spatial_DefaultListener(), &placement));
}

TEST(DirectSoundSpatial, TurnedListenerHearsByItsOwnRight)
{
    // Facing +x with the top up: a source at -z is on the listener's right.
    DS3DLISTENER listener = Spatial_DefaultListener();
    listener.vOrientFront = {1, 0, 0};
    DS3DBUFFER source = Spatial_DefaultSource();
    source.vPosition = {0, 0, -10};
    SpatialPlacement placement{};
    ASSERT_TRUE(Spatial_Place(source, listener, &placement));
    EXPECT_NEAR(placement.azimuth, 90, 0.01);
}

TEST(DirectSoundSpatial, DopplerRaisesApproachingSourcesAndIsBounded)
{
    // Velocities are multiples of the speed of sound the expected values use, 340.29. A source at
    // z = 10 moving at −34.029 closes in, giving 340.29 / 306.261 ≈ 1.111. A listener moving
    // towards it at +34.029 gives 1.1. The supersonic and outrunning rows expect the bounds 16 and
    // 0.125. Motion across the line to the source, or a Doppler factor of 0, leaves the pitch at
    // 1.
    const struct {
        const char* name;
        D3DVECTOR sourceVelocity;
        D3DVECTOR listenerVelocity;
        float dopplerFactor;
        float expected;
    } cases[] = {
        {"approaching", {0, 0, -34.029f}, {0, 0, 0}, 1, 340.29f / (340.29f - 34.029f)},
        {"receding", {0, 0, 34.029f}, {0, 0, 0}, 1, 340.29f / 374.319f},
        {"listener-approaching", {0, 0, 0}, {0, 0, 34.029f}, 1, (340.29f + 34.029f) / 340.29f},
        {"faster-than-sound", {0, 0, -400}, {0, 0, 0}, 1, 16},
        {"listener-outrunning", {0, 0, 0}, {0, 0, -400}, 1, 0.125f},
        {"doppler-off", {0, 0, -34.029f}, {0, 0, 0}, 0, 1},
        {"sideways", {34.029f, 0, 0}, {0, 0, 0}, 1, 1},
    };
    for (const auto& c : cases) {
        DS3DBUFFER source = Spatial_DefaultSource();
        source.vPosition = {0, 0, 10};
        source.vVelocity = c.sourceVelocity;
        DS3DLISTENER listener = Spatial_DefaultListener();
        listener.vVelocity = c.listenerVelocity;
        listener.flDopplerFactor = c.dopplerFactor;
        SpatialPlacement placement{};
        ASSERT_TRUE(Spatial_Place(source, listener, &placement));
        EXPECT_NEAR(placement.doppler, c.expected, 1e-4) << c.name;
    }
}

// The listener, not the source, moves around the circle. The cone's facing and angles stay fixed
// for every row.
TEST(DirectSoundSpatial, ConeVolumeBetweenTheAngles)
{
    // Cone 90/180 pointing at +z, outside volume -6000, buffer volume 0;
    // the listener stands on a circle around the source at these angles.
    const struct {
        double degrees;
        LONG volume;
    } cases[] = {{0, 0}, {45.5, 0}, {67.5, -2933}, {90.5, -6000}, {170, -6000}};
    for (const auto& c : cases) {
        DS3DBUFFER source = Spatial_DefaultSource();
        source.dwInsideConeAngle = 90;
        source.dwOutsideConeAngle = 180;
        source.lConeOutsideVolume = -6000;
        source.vConeOrientation = {0, 0, 1};
        DS3DLISTENER listener = Spatial_DefaultListener();
        // θ is measured from the cone's +z axis. Placing the listener at (10 sin θ, 0, 10 cos θ)
        // keeps the distance at 10, so only the angle changes the volume. For example, 90.5° lands
        // near (9.9996, 0, −0.087).
        double radians = c.degrees * 3.14159265358979 / 180;
        listener.vPosition = {static_cast<float>(10 * std::sin(radians)), 0,
                              static_cast<float>(10 * std::cos(radians))};
        EXPECT_EQ(Spatial_ConeVolume(source, listener, 0), c.volume) << c.degrees;
    }
}

TEST(DirectSoundSpatial, AttenuationIsAlwaysAUsableDistanceLaw)
{
    // Row fields: a negative reference or attenuation marks a value the loop does not compare
    // exactly. Such rows must still satisfy the invariants below.
    const struct {
        const char* name;
        float minimum, maximum, rolloff;
        float reference, attenuation;
    } cases[] = {
        {"initial", 1, 1000000000, 1, 1, 180},
        {"minimum-2-maximum-200", 2, 200, 1, 2, 40},
        {"rolloff-0", 1, 100, 0, 1, -1},
        {"both-zero", 0, 0, 1, -1, -1},
        {"minimum-above-maximum", 10, 1, 1, 10, 0},
    };
    // The expected attenuations equal 20·log10(maximum / minimum). For 1e9 / 1 that is 180 dB, and
    // for 200 / 2 it is 40 dB. A minimum above the maximum gives 0 dB with the reference kept at
    // 10, so the maximum cannot stay at 1.
    for (const auto& c : cases) {
        DS3DBUFFER source = Spatial_DefaultSource();
        source.flMinDistance = c.minimum;
        source.flMaxDistance = c.maximum;
        DS3DLISTENER listener = Spatial_DefaultListener();
        listener.flRolloffFactor = c.rolloff;
        SpatialAttenuation a = Spatial_Attenuation(source, listener);
        EXPECT_TRUE(std::isfinite(a.referenceDistance) && std::isfinite(a.maximumDistance) &&
                    std::isfinite(a.maximumAttenuation))
            << c.name;
        // These hold for every row, even zero distances or zero rolloff: a positive reference, a
        // maximum not below it, and a non-negative attenuation.
        EXPECT_GT(a.referenceDistance, 0) << c.name;
        EXPECT_GE(a.maximumDistance, a.referenceDistance) << c.name;
        EXPECT_GE(a.maximumAttenuation, 0) << c.name;
        if (c.reference > 0) {
            EXPECT_FLOAT_EQ(a.referenceDistance, c.reference) << c.name;
        }
        if (c.attenuation >= 0) {
            EXPECT_NEAR(a.maximumAttenuation, c.attenuation, 0.01) << c.name;
        }
    }
}

TEST(DirectSoundSpatial, FiniteOnlyForNumbers)
{
    float nan = std::numeric_limits<float>::quiet_NaN();
    float infinity = std::numeric_limits<float>::infinity();
    // 3e30 is near the top of float's range but still finite. A NaN or an infinity of either sign
    // in any of the three places makes the result false.
    EXPECT_TRUE(Spatial_Finite(1, -2, 3e30f));
    EXPECT_FALSE(Spatial_Finite(nan, 0, 0));
    EXPECT_FALSE(Spatial_Finite(0, infinity, 0));
    EXPECT_FALSE(Spatial_Finite(0, 0, -infinity));
}

} // namespace
