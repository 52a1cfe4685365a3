// XACT global settings ("XGSF", the buffer a game hands to Initialize):
// sound categories with their parents and volumes, the variables (global
// and per cue instance), and the runtime parameter control curves that
// turn a variable's value into a volume or a pitch. Read once, through the
// bounds-checked reader, and copied; the game's buffer is not kept.
//
// Settings that could lead the engine astray later are refused as a whole
// here: a parent index that names no category, parents that form a cycle,
// a curve driven by a variable that does not exist, a point that is not a
// finite number. A curve without points has no effect; a segment kind the
// format does not know is drawn as a straight line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

constexpr std::uint16_t kXactNone = 0xFFFF;

// A value the game's threads set and the render thread reads while sounds
// play: one 32-bit store, never torn.
class XactSharedFloat {
public:
    XactSharedFloat(float value = 0) : mValue(value) {}
    XactSharedFloat(const XactSharedFloat& other) : mValue(other.Get()) {}
    XactSharedFloat& operator=(const XactSharedFloat& other)
    {
        Set(other.Get());
        return *this;
    }
    float Get() const { return mValue.load(std::memory_order_relaxed); }
    void Set(float value) { mValue.store(value, std::memory_order_relaxed); }

private:
    std::atomic<float> mValue;
};

struct XactCategory {
    std::uint16_t parent = kXactNone;
    bool backgroundMusic = false;
    std::string name;
    XactSharedFloat volumeDb;
};

struct XactVariable {
    std::uint16_t index = 0; // position among the file's variables
    std::uint8_t flags = 0;
    bool attackTime = false;  // named "AttackTime": a curve reads the sound's age
    bool releaseTime = false; // named "ReleaseTime": has no effect
    float initial = 0;
    float minimum = 0;
    float maximum = 0;
    XactSharedFloat value;
    std::string name;

    bool ReadOnly() const { return (flags & 2) != 0; }
    bool PerInstance() const { return (flags & 4) != 0; }
    // The value limited to the variable's range.
    void Set(float wanted);
};

enum class XactCurveTarget : std::uint8_t { Volume = 0, Pitch = 1 };

struct XactCurvePoint {
    float x;
    float y;
    std::uint8_t kind; // shape of the segment ending here: 0 linear, 1 fast, 2 slow, 3 sine/cosine
};

struct XactCurve {
    std::uint32_t fileOffset = 0; // where sound banks name it
    std::uint16_t variable = 0;   // global variable index driving it
    std::uint8_t parameter = 0;   // XactCurveTarget; other values have no effect
    std::vector<XactCurvePoint> points;

    bool Affects(XactCurveTarget target) const
    {
        return !points.empty() && parameter == static_cast<std::uint8_t>(target);
    }
    // The curve's value at `x` (volume in hundredths of a decibel, pitch in
    // cents); the curve must have points.
    float Evaluate(float x) const;
};

struct XactGlobalSettings {
    std::vector<XactCategory> categories;
    std::vector<XactVariable> variables;
    std::vector<XactCurve> curves;
    std::uint16_t musicCategory = kXactNone; // the category named "Music"
    std::unordered_map<std::uint32_t, std::uint16_t> curveByOffset;

    // The curve at that file offset, or -1.
    int CurveAt(std::uint32_t fileOffset) const;
    // The category's volume plus its parents', in decibels (0 for none).
    float CategoryVolume(std::uint16_t category) const;
    // Whether `category` is `ancestor` or one of its descendants.
    bool CategoryWithin(std::uint16_t category, std::uint16_t ancestor) const;
};

// True when the buffer was read; `out` then holds it (else it is left
// empty).
bool XactGlobalSettings_Load(const void* buffer, std::uint32_t size, XactGlobalSettings* out);

// Decibels of the volume byte of XACT data: 180 is 0 dB, 0 is -96 dB.
float Xact_VolumeByteToDb(std::uint8_t volume);
