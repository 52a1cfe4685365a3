// The mixer: one volume line of a wave-input device, enough for a game that
// looks up the microphone's volume control. Nothing is ever changed.
#include "winmm/winmm.h"

#include "common/logging.h"
#include "winmm/waveInternal.h"

#include <cstring>

namespace {

constexpr DWORD kMixerMark = 0xF67E;
// Line id reported for the wave-input destination, and the only one mixerGetLineControlsA accepts.
constexpr DWORD kWaveInLineId = 0xFFFF0000;
// Both line queries report this many controls (mute and volume), and mixerGetLineControlsA fills
// exactly this many records.
constexpr DWORD kLineControls = 2;

struct MixerHandle {
    DWORD mark = kMixerMark;
    UINT waveInDevice = 0;
};

// The HMIXER given to the game is the raw MixerHandle pointer; Find and Remove on this registry
// decide whether a handle gets MMSYSERR_INVALHANDLE.
LiveHandles<MixerHandle> sMixers;

void SetText(char* target, std::size_t size, const char* text)
{
    // Zero-fills the whole field and copies at most size - 1 characters, so the text always ends
    // in a terminator and longer text is cut; size must be at least 1.
    std::memset(target, 0, size);
    std::strncpy(target, text, size - 1);
}

} // namespace

UINT WINAPI Qin_mixerGetNumDevs()
{
    // mixerOpen does not consult this count; it checks the device id against the wave-input
    // devices instead.
    return 0;
}

MMRESULT WINAPI Qin_mixerOpen(HMIXER* handle, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags)
{
    // The instance value must be zero, since no callback is accepted that could receive it.
    if (!handle || instance)
        return MMSYSERR_INVALPARAM;
    // Only the exact MIXER_OBJECTF_WAVEIN flag is accepted, so `device` is always a wave-input
    // device id.
    if (callback || flags != MIXER_OBJECTF_WAVEIN) {
        Qin_Log(QIN_LOG_WARNING, "mixerOpen() with callback %#x and flags %#x: only wave-input lines are offered",
                callback, flags);
        return MMSYSERR_NODRIVER;
    }
    if (device >= Qin_waveInGetNumDevs())
        return MMSYSERR_BADDEVICEID;
    // The shared_ptr held by sMixers until mixerClose keeps the raw pointer handed back below
    // pointing at a live object.
    auto mixer = std::make_shared<MixerHandle>();
    mixer->waveInDevice = device;
    sMixers.Add(mixer);
    *handle = mixer.get();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI Qin_mixerClose(HMIXER handle)
{
    return sMixers.Remove(handle) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}

MMRESULT WINAPI Qin_mixerGetLineInfoA(HMIXEROBJ handle, MIXERLINEA* line, DWORD flags)
{
    // Holding a shared_ptr keeps the mixer alive for the rest of this call, even if another thread
    // closes it meanwhile.
    std::shared_ptr<MixerHandle> mixer = sMixers.Find(handle);
    if (!mixer)
        return MMSYSERR_INVALHANDLE;
    // The size is checked before anything in the game's structure is read or written.
    if (!line || line->cbStruct != sizeof(MIXERLINEA))
        return MIXERR_INVALLINE;
    switch (flags & MIXER_GETLINEINFOF_QUERYMASK) {
    case MIXER_GETLINEINFOF_SOURCE: {
        // Only source 0, the microphone, exists.
        if (line->dwSource != 0)
            return MMSYSERR_NODRIVER;
        // Built in a zeroed copy and assigned whole, so every field not set here, dwDestination
        // and dwLineID included, reads 0 for the game.
        MIXERLINEA source{};
        source.cbStruct = sizeof source;
        source.fdwLine = 0x80000001;
        source.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
        source.cChannels = 1;
        source.cControls = kLineControls;
        SetText(source.szShortName, sizeof source.szShortName, "Volume");
        SetText(source.szName, sizeof source.szName, "Main volume");
        source.Target.wMid = 0xFFFF;
        source.Target.wPid = 0xFFFF;
        *line = source;
        return MMSYSERR_NOERROR;
    }
    case MIXER_GETLINEINFOF_COMPONENTTYPE: {
        // The game finds the destination by type; its caps come from the wave-input device the
        // mixer was opened on, and a failure there is returned as is.
        if (line->dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN)
            return MMSYSERR_NODRIVER;
        WAVEINCAPSA caps{};
        MMRESULT result = Qin_waveInGetDevCapsA(mixer->waveInDevice, &caps, sizeof caps);
        if (result != MMSYSERR_NOERROR)
            return result;
        // Fields are written into the game's structure in place, so any field not set here keeps
        // whatever the game put there.
        line->dwSource = 0xFFFFFFFF;
        line->dwLineID = kWaveInLineId;
        line->cControls = kLineControls;
        line->cConnections = 1;
        line->cChannels = caps.wChannels;
        SetText(line->szShortName, sizeof line->szShortName, "Volume");
        SetText(line->szName, sizeof line->szName, "Main volume");
        line->Target.dwType = MIXERLINE_TARGETTYPE_WAVEIN;
        line->Target.dwDeviceID = mixer->waveInDevice;
        line->Target.wMid = caps.wMid;
        line->Target.wPid = caps.wPid;
        line->Target.vDriverVersion = caps.vDriverVersion;
        // Both name fields are char arrays of the same length in the Windows headers, so the whole
        // field, terminator included, comes across.
        std::memcpy(line->Target.szPname, caps.szPname, sizeof line->Target.szPname);
        return MMSYSERR_NOERROR;
    }
    default:
        Qin_Log(QIN_LOG_WARNING, "mixerGetLineInfoA() with flags %#x is not offered", flags);
        return MMSYSERR_NODRIVER;
    }
}

MMRESULT WINAPI Qin_mixerGetLineControlsA(HMIXEROBJ handle, MIXERLINECONTROLSA* controls, DWORD flags)
{
    if (!sMixers.Find(handle))
        return MMSYSERR_INVALHANDLE;
    if (!controls || controls->cbStruct != sizeof(MIXERLINECONTROLSA))
        return MIXERR_INVALCONTROL;
    // Only the all-controls query of the wave-input line is served, and the game must ask for
    // exactly two controls.
    if (flags != MIXER_GETLINECONTROLSF_ALL || controls->cControls != kLineControls ||
        controls->dwLineID != kWaveInLineId)
        return MMSYSERR_NODRIVER;
    // The game's array must hold two whole records.
    if (!controls->pamxctrl || controls->cbmxctrl < sizeof(MIXERCONTROLA)) {
        Qin_Log(QIN_LOG_WARNING, "mixerGetLineControlsA() with records of %u bytes", controls->cbmxctrl);
        return MMSYSERR_INVALPARAM;
    }
    struct Control {
        DWORD id;
        DWORD type;
        const char* name;
        DWORD maximum;
        DWORD steps;
    };
    // Mute runs 0..1 with no steps; volume runs 0..0xFFFF in 192 steps, reported through
    // Metrics[0].
    const Control kControls[kLineControls] = {{1, MIXERCONTROL_CONTROLTYPE_MUTE, "Mute", 1, 0},
                                              {2, MIXERCONTROL_CONTROLTYPE_VOLUME, "Volume", 0xFFFF, 192}};
    // Records are stepped by the game's cbmxctrl, not by sizeof(MIXERCONTROLA), so with cbmxctrl
    // 0x100 the volume control starts at byte 0x100 of the array.
    auto* record = reinterpret_cast<BYTE*>(controls->pamxctrl);
    for (const Control& control : kControls) {
        // Only the fields below are written; the rest of each record, cbStruct included, keeps
        // what the game put there.
        auto* target = reinterpret_cast<MIXERCONTROLA*>(record);
        target->dwControlID = control.id;
        target->dwControlType = control.type;
        target->fdwControl = MIXERCONTROL_CONTROLF_UNIFORM;
        target->cMultipleItems = 0;
        SetText(target->szShortName, sizeof target->szShortName, control.name);
        SetText(target->szName, sizeof target->szName, control.name);
        target->Bounds[0] = 0;
        target->Bounds[1] = control.maximum;
        target->Metrics[0] = control.steps;
        record += controls->cbmxctrl;
    }
    return MMSYSERR_NOERROR;
}

// Succeeds without reading or writing the details structure.
MMRESULT WINAPI Qin_mixerGetControlDetailsA(HMIXEROBJ, void*, DWORD)
{
    return MMSYSERR_NOERROR;
}

// Succeeds without applying anything, in line with the mixer never changing a value.
MMRESULT WINAPI Qin_mixerSetControlDetails(HMIXEROBJ, void*, DWORD)
{
    return MMSYSERR_NOERROR;
}
