// XACT sound bank data ("SDBK", the buffer a game hands to
// CreateSoundBank): the sounds with their tracks and events, the cue
// templates with the sounds they choose from, and the names. Read once
// through the bounds-checked reader and copied; the buffer is not kept.
// The subset taken: sounds without effects, cues without interactive
// variations, events at time 0. Stop, pitch/volume and marker events are
// read and kept and do nothing; a play-wave event's effect variation is
// read and does nothing either.
//
// Sounds and curves are named in the data by their offsets in the files;
// here they become indexes: sounds into the bank's own list, curves into
// the engine's global settings. A sound whose category the engine does not
// have is refused, as is a curve offset that names no curve.
#pragma once

#include "x3daudio1_4/globalSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How the next of several variations is chosen (a cue's sounds, a
// play-wave event's waves): 0 ordered, 1 ordered from a random start,
// 2 random, 3 random without repeating the last, 4 shuffled.
struct XactChoice {
    bool initialised = false;
    int last = -1; // entry chosen last (type 3)
    std::vector<std::uint16_t> order;
    std::uint32_t next = 0;
};

// The entry to play next among `keys.size()` entries (at least 1):
// `orderKeys` order the ordered types, `sameAs` gives the entries that
// count as the same choice for type 3 (equal sounds). `random` is the
// host's generator.
std::uint32_t Xact_ChooseNext(XactChoice& state, std::uint32_t type, const std::vector<std::uint8_t>& orderKeys,
                              const std::vector<std::uint32_t>& sameAs, const std::function<int()>& random);

enum class XactEventKind : std::uint8_t { Stop = 1, PlayWave = 2, PitchVolume = 3, Marker = 4 };

struct XactWaveChoice {
    std::uint16_t bank = 0; // position in the sound bank's list of wave bank names
    std::uint16_t wave = 0; // entry of that wave bank
    std::uint8_t weight = 255;
};

struct XactEvent {
    XactEventKind kind = XactEventKind::Stop;
    std::uint16_t timeStamp = 0;    // milliseconds
    std::uint16_t randomOffset = 0; // milliseconds
    std::uint8_t flags = 0;
    // Play wave.
    std::uint8_t loopCount = 0; // 255: for ever
    std::uint32_t playlistType = 3;
    std::vector<XactWaveChoice> waves;
    XactChoice choice;
    // Marker.
    std::uint32_t marker = 0;
};

struct XactTrack {
    std::uint8_t volumeByte = 180;
    float volumeDb = 0;
    std::vector<XactEvent> events;
    std::vector<std::uint16_t> curves; // indexes into the global settings' curves
};

struct XactSound {
    std::uint32_t fileOffset = 0;
    std::uint16_t category = kXactNone;
    std::uint8_t volumeByte = 180;
    std::int16_t pitch = 0;
    std::uint8_t priority = 0;
    std::vector<XactTrack> tracks;
    std::vector<std::uint16_t> curves;
};

struct XactSoundChoice {
    std::uint16_t sound = 0; // index into the bank's sounds
    std::uint8_t weight = 0;
    std::uint8_t orderKey = 255;
};

struct XactCueTemplate {
    std::string name;
    std::uint8_t instanceLimit = 255;
    std::uint32_t instanceFlags = 0;
    std::uint32_t instanceBehaviour = 0;
    std::uint32_t variationType = 3;
    std::uint16_t variationVariable = 0;
    std::vector<XactSoundChoice> sounds;
    XactChoice choice;
    std::uint8_t numInstances = 0; // cues of this template counted as playing
};

struct XactSoundBankData {
    std::string name;
    std::vector<std::string> waveBankNames;
    std::vector<XactSound> sounds;
    std::vector<XactCueTemplate> cues; // simple cues first, then complex
};

// True when the whole buffer was read against the engine's settings;
// `out` then holds the bank (else it is left empty).
bool XactSoundBank_Load(const void* buffer, std::uint32_t size, const XactGlobalSettings& settings,
                        XactSoundBankData* out);
