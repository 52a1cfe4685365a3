// DirectMusic objects: every call is accepted and nothing is played. The
// performance's InitAudio opens the DirectSound device (through a
// DirectMusic object that holds it), and the loader hands out empty audio
// paths and scripts. Methods that do nothing write null or zero to their
// outputs; enumerations end at once; a segment is never playing.
#pragma once

#include "dmloader/directMusicTypes.h"

#include <cstring>

// Declared early so the performance below can keep a pointer to one.
class DirectMusic8;

// --- DirectMusic: holds the DirectSound device -------------------------------------------------

class DirectMusic8Imp : public ComImp {
public:
    // The class name given to ComImp is this object's own.
    explicit DirectMusic8Imp(void* wrapper) : ComImp("DirectMusic8Imp", wrapper) {}
    ~DirectMusic8Imp() override;
    // Stores the game's device with an added reference, or opens the default one when sound is
    // null; it succeeds at most once per object.
    HRESULT SetDirectSound(IDirectSoundQIN* sound, HWND window);
    // Lends the stored device without adding a reference; it is null until SetDirectSound has
    // stored one.
    IDirectSoundQIN* Sound() const { return mSound; }

private:
    // Holds one reference while set, which the destructor drops.
    IDirectSoundQIN* mSound = nullptr;
};

// Apart from SetDirectSound, which goes to the implementation, every method does nothing: it
// writes null or zero to its outputs and reports success.
class DirectMusic8 final : public ComWrapper<IDirectMusic8QIN, DirectMusic8Imp> {
public:
    // S_FALSE ends the enumeration at its first index, so no port is listed.
    HRESULT WINAPI EnumPort(DWORD, DMUS_PORTCAPS*) override { return S_FALSE; }
    // The buffer output is left null, so a caller must check the pointer even though the call
    // reports S_OK.
    HRESULT WINAPI CreateMusicBuffer(DMUS_BUFFERDESC*, void** buffer, void*) override { return Null(buffer); }
    HRESULT WINAPI CreatePort(const GUID*, DMUS_PORTPARAMS*, void** port, void*) override { return Null(port); }
    HRESULT WINAPI EnumMasterClock(DWORD, DMUS_CLOCKINFO*) override { return S_FALSE; }
    // The clock GUID comes back all zero and the clock interface comes back null.
    HRESULT WINAPI GetMasterClock(GUID* clock, void** referenceClock) override
    {
        if (clock)
            std::memset(clock, 0, sizeof *clock);
        return Null(referenceClock);
    }
    HRESULT WINAPI SetMasterClock(const GUID*) override { return S_OK; }
    HRESULT WINAPI Activate(BOOL) override { return S_OK; }
    // The port GUID comes back all zero and the call still reports success.
    HRESULT WINAPI GetDefaultPort(GUID* port) override
    {
        if (port)
            std::memset(port, 0, sizeof *port);
        return S_OK;
    }
    HRESULT WINAPI SetDirectSound(IDirectSoundQIN* sound, HWND window) override
    {
        // The implementation object holds the device and enforces the once-only rule.
        return mImp.SetDirectSound(sound, window);
    }
    HRESULT WINAPI SetExternalMasterClock(void*) override { return S_OK; }

private:
    // Clears the output if there is one and always reports S_OK.
    static HRESULT Null(void** out)
    {
        if (out)
            *out = nullptr;
        return S_OK;
    }
};

// --- Audio paths and scripts ----------------------------------------------------------------------

class DirectMusicAudioPathImp : public ComImp {
public:
    explicit DirectMusicAudioPathImp(void* wrapper) : ComImp("DirectMusicAudioPathImp", wrapper) {}
};

// A path that holds nothing; calls succeed and hand back null or zero.
class DirectMusicAudioPath final : public ComWrapper<IDirectMusicAudioPathQIN, DirectMusicAudioPathImp> {
public:
    // Every lookup finds nothing: the output is null but the result is S_OK, so a caller must test
    // the pointer.
    HRESULT WINAPI GetObjectInPath(DWORD, DWORD, DWORD, const GUID*, DWORD, const IID*, void** out) override
    {
        if (out)
            *out = nullptr;
        return S_OK;
    }
    HRESULT WINAPI Activate(BOOL) override { return S_OK; }
    HRESULT WINAPI SetVolume(LONG, DWORD) override { return S_OK; }
    // Every performance channel maps to channel 0.
    HRESULT WINAPI ConvertPChannel(DWORD, DWORD* out) override
    {
        if (out)
            *out = 0;
        return S_OK;
    }
};

class DirectMusicScriptImp : public ComImp {
public:
    explicit DirectMusicScriptImp(void* wrapper) : ComImp("DirectMusicScriptImp", wrapper) {}
};

// Init and CallRoutine succeed without running anything, setters store nothing, and getters return
// zeroed values.
class DirectMusicScript final : public ComWrapper<IDirectMusicScriptQIN, DirectMusicScriptImp> {
public:
    HRESULT WINAPI Init(IDirectMusicPerformance8QIN*, DMUS_SCRIPT_ERRORINFO*) override { return S_OK; }
    HRESULT WINAPI CallRoutine(WCHAR*, DMUS_SCRIPT_ERRORINFO*) override { return S_OK; }
    HRESULT WINAPI SetVariableVariant(WCHAR*, VARIANT, BOOL, DMUS_SCRIPT_ERRORINFO*) override { return S_OK; }
    // Zeroing the whole VARIANT leaves its type tag at VT_EMPTY, so the caller sees an empty
    // value.
    HRESULT WINAPI GetVariableVariant(WCHAR*, VARIANT* value, DMUS_SCRIPT_ERRORINFO*) override
    {
        if (value)
            std::memset(value, 0, sizeof *value);
        return S_OK;
    }
    HRESULT WINAPI SetVariableNumber(WCHAR*, LONG, DMUS_SCRIPT_ERRORINFO*) override { return S_OK; }
    // Every variable reads as 0, whatever name is asked for.
    HRESULT WINAPI GetVariableNumber(WCHAR*, LONG* value, DMUS_SCRIPT_ERRORINFO*) override
    {
        if (value)
            *value = 0;
        return S_OK;
    }
    HRESULT WINAPI SetVariableObject(WCHAR*, void*, DMUS_SCRIPT_ERRORINFO*) override { return S_OK; }
    // Every object variable reads as null.
    HRESULT WINAPI GetVariableObject(WCHAR*, const IID*, void** value, DMUS_SCRIPT_ERRORINFO*) override
    {
        if (value)
            *value = nullptr;
        return S_OK;
    }
    // A script without routines or variables.
    HRESULT WINAPI EnumRoutine(DWORD, WCHAR* name) override { return NoName(name); }
    // The index is ignored, so enumeration ends at index 0 with an empty name.
    HRESULT WINAPI EnumVariable(DWORD, WCHAR* name) override { return NoName(name); }

private:
    // Writes an empty string where a buffer is given, and returns S_FALSE so the caller's
    // enumeration loop stops.
    static HRESULT NoName(WCHAR* name)
    {
        if (name)
            name[0] = 0;
        return S_FALSE;
    }
};

// --- The loader -----------------------------------------------------------------------------------

class DirectMusicLoader8Imp : public ComImp {
public:
    // Holds no state; its two methods log and build objects.
    explicit DirectMusicLoader8Imp(void* wrapper) : ComImp("DirectMusicLoader8Imp", wrapper) {}
    HRESULT SetSearchDirectory(const GUID* objectClass, WCHAR* path);
    HRESULT LoadObjectFromFile(const GUID* classId, void** object);
};

// Apart from GetObject, SetSearchDirectory and LoadObjectFromFile, every method does nothing and
// reports success or the end of an enumeration.
class DirectMusicLoader8 final : public ComWrapper<IDirectMusicLoader8QIN, DirectMusicLoader8Imp> {
public:
    HRESULT WINAPI GetObject(DMUS_OBJECTDESC* description, const IID* riid, void** object) override;
    HRESULT WINAPI SetObject(DMUS_OBJECTDESC*) override { return S_OK; }
    // The clear flag is dropped; the implementation only logs.
    HRESULT WINAPI SetSearchDirectory(const GUID* objectClass, WCHAR* path, BOOL) override
    {
        return mImp.SetSearchDirectory(objectClass, path);
    }
    HRESULT WINAPI ScanDirectory(const GUID*, WCHAR*, WCHAR*) override { return S_OK; }
    HRESULT WINAPI CacheObject(void*) override { return S_OK; }
    HRESULT WINAPI ReleaseObject(void*) override { return S_OK; }
    HRESULT WINAPI ClearCache(const GUID*) override { return S_OK; }
    HRESULT WINAPI EnableCache(const GUID*, BOOL) override { return S_OK; }
    // S_FALSE on the first index: the loader lists no objects.
    HRESULT WINAPI EnumObject(const GUID*, DWORD, DMUS_OBJECTDESC*) override { return S_FALSE; }
    // There is no cache, so there is nothing to collect.
    void WINAPI CollectGarbage() override {}
    HRESULT WINAPI ReleaseObjectByUnknown(void*) override { return S_OK; }
    HRESULT WINAPI LoadObjectFromFile(const GUID* classId, const IID*, WCHAR*, void** object) override
    {
        // The interface ID and the file path are dropped; only the class picks the object.
        return mImp.LoadObjectFromFile(classId, object);
    }
};

// --- The performance --------------------------------------------------------------------------------

class DirectMusicPerformance8Imp : public ComImp {
public:
    // The performance's state lives here: the DirectMusic object InitAudio keeps, and whether it
    // has run.
    explicit DirectMusicPerformance8Imp(void* wrapper) : ComImp("DirectMusicPerformance8Imp", wrapper) {}
    ~DirectMusicPerformance8Imp() override;
    HRESULT InitAudio(IDirectMusic8QIN** music, IDirectSoundQIN** sound, HWND window, DWORD defaultPathType,
                      DWORD pchannelCount, DWORD flags, DMUS_AUDIOPARAMS* parameters);
    HRESULT CloseDown();
    // Builds a new empty path on each call, whether or not InitAudio has run.
    HRESULT NewAudioPath(IDirectMusicAudioPathQIN** path);

private:
    // Non-null exactly while mInitialised is true, and then holds one reference.
    DirectMusic8* mMusic = nullptr;
    bool mInitialised = false;
};

// Only InitAudio, CloseDown and the three audio-path calls reach the implementation. Every other
// method writes null or zero to its outputs and reports success, or S_FALSE where that ends a
// query.
class DirectMusicPerformance8 final : public ComWrapper<IDirectMusicPerformance8QIN, DirectMusicPerformance8Imp> {
public:
    // Unlike InitAudio, this opens no device and sets no state; the DirectMusic output comes back
    // null.
    HRESULT WINAPI Init(IDirectMusic8QIN** music, IDirectSoundQIN*, HWND) override { return Null(music); }
    // The segment-state output is null, so a game must not assume it got one back.
    HRESULT WINAPI PlaySegment(void*, DWORD, std::int64_t, void** state) override { return Null(state); }
    HRESULT WINAPI Stop(void*, void*, MUSIC_TIME, DWORD) override { return S_OK; }
    HRESULT WINAPI GetSegmentState(void** state, MUSIC_TIME) override { return Null(state); }
    HRESULT WINAPI SetPrepareTime(DWORD) override { return S_OK; }
    // Both time settings read back as 0, whatever was set.
    HRESULT WINAPI GetPrepareTime(DWORD* milliseconds) override { return Zero(milliseconds); }
    HRESULT WINAPI SetBumperLength(DWORD) override { return S_OK; }
    HRESULT WINAPI GetBumperLength(DWORD* milliseconds) override { return Zero(milliseconds); }
    HRESULT WINAPI SendPMsg(DMUS_PMSG*) override { return S_OK; }
    HRESULT WINAPI MusicToReferenceTime(MUSIC_TIME, REFERENCE_TIME* reference) override { return Zero(reference); }
    HRESULT WINAPI ReferenceToMusicTime(REFERENCE_TIME, MUSIC_TIME* time) override { return Zero(time); }
    // Nothing plays: a game waiting for its segment to end goes on at once.
    HRESULT WINAPI IsPlaying(void*, void*) override { return S_FALSE; }
    // Both clocks read 0 on every call, so time never appears to advance.
    HRESULT WINAPI GetTime(REFERENCE_TIME* now, MUSIC_TIME* musicNow) override
    {
        Zero(now);
        return Zero(musicNow);
    }
    HRESULT WINAPI AllocPMsg(ULONG, DMUS_PMSG** message) override { return Null(message); }
    HRESULT WINAPI FreePMsg(DMUS_PMSG*) override { return S_OK; }
    HRESULT WINAPI GetGraph(void** graph) override { return Null(graph); }
    HRESULT WINAPI SetGraph(void*) override { return S_OK; }
    HRESULT WINAPI SetNotificationHandle(HANDLE, REFERENCE_TIME) override { return S_OK; }
    // S_FALSE with a null message: the notification queue is always empty.
    HRESULT WINAPI GetNotificationPMsg(DMUS_NOTIFICATION_PMSG** message) override
    {
        if (message)
            *message = nullptr;
        return S_FALSE;
    }
    HRESULT WINAPI AddNotificationType(const GUID*) override { return S_OK; }
    HRESULT WINAPI RemoveNotificationType(const GUID*) override { return S_OK; }
    HRESULT WINAPI AddPort(void*) override { return S_OK; }
    HRESULT WINAPI RemovePort(void*) override { return S_OK; }
    HRESULT WINAPI AssignPChannelBlock(DWORD, void*, DWORD) override { return S_OK; }
    HRESULT WINAPI AssignPChannel(DWORD, void*, DWORD, DWORD) override { return S_OK; }
    // Every channel reports port null, group 0 and channel 0.
    HRESULT WINAPI PChannelInfo(DWORD, void** port, DWORD* group, DWORD* mchannel) override
    {
        Zero(group);
        Zero(mchannel);
        return Null(port);
    }
    // Nothing is downloaded: the instrument, port, group and channel outputs all come back null or
    // zero.
    HRESULT WINAPI DownloadInstrument(void*, DWORD, void** downloaded, DMUS_NOTERANGE*, DWORD, void** port,
                                      DWORD* group, DWORD* mchannel) override
    {
        Zero(group);
        Zero(mchannel);
        Null(port);
        return Null(downloaded);
    }
    HRESULT WINAPI Invalidate(MUSIC_TIME, DWORD) override { return S_OK; }
    HRESULT WINAPI GetParam(const GUID*, DWORD, DWORD, MUSIC_TIME, MUSIC_TIME* next, void*) override
    {
        return Zero(next);
    }
    HRESULT WINAPI SetParam(const GUID*, DWORD, DWORD, MUSIC_TIME, void*) override { return S_OK; }
    // Fills the caller's size bytes with zero, whatever parameter is asked for; the caller answers
    // for the buffer being that large.
    HRESULT WINAPI GetGlobalParam(const GUID*, void* parameter, DWORD size) override
    {
        if (parameter)
            std::memset(parameter, 0, size);
        return S_OK;
    }
    HRESULT WINAPI SetGlobalParam(const GUID*, void*, DWORD) override { return S_OK; }
    HRESULT WINAPI GetLatencyTime(REFERENCE_TIME* time) override { return Zero(time); }
    HRESULT WINAPI GetQueueTime(REFERENCE_TIME* time) override { return Zero(time); }
    HRESULT WINAPI AdjustTime(REFERENCE_TIME) override { return S_OK; }
    // Releases the DirectMusic object from InitAudio, so InitAudio can be called again.
    HRESULT WINAPI CloseDown() override { return mImp.CloseDown(); }
    HRESULT WINAPI GetResolvedTime(REFERENCE_TIME, REFERENCE_TIME* resolved, DWORD) override
    {
        return Zero(resolved);
    }
    HRESULT WINAPI MIDIToMusic(BYTE, DMUS_CHORD_KEY*, BYTE, BYTE, WORD* value) override { return Zero(value); }
    HRESULT WINAPI MusicToMIDI(WORD, DMUS_CHORD_KEY*, BYTE, BYTE, BYTE* value) override { return Zero(value); }
    HRESULT WINAPI TimeToRhythm(MUSIC_TIME, DMUS_TIMESIGNATURE*, WORD* measure, BYTE* beat, BYTE* grid,
                                short* offset) override
    {
        Zero(measure);
        Zero(beat);
        Zero(grid);
        return Zero(offset);
    }
    HRESULT WINAPI RhythmToTime(WORD, BYTE, BYTE, short, DMUS_TIMESIGNATURE*, MUSIC_TIME* time) override
    {
        return Zero(time);
    }
    HRESULT WINAPI InitAudio(IDirectMusic8QIN** music, IDirectSoundQIN** sound, HWND window, DWORD defaultPathType,
                             DWORD pchannelCount, DWORD flags, DMUS_AUDIOPARAMS* parameters) override
    {
        // The path type, channel count, flags and parameters are logged and otherwise unused.
        return mImp.InitAudio(music, sound, window, defaultPathType, pchannelCount, flags, parameters);
    }
    HRESULT WINAPI PlaySegmentEx(void*, WCHAR*, void*, DWORD, std::int64_t, void** state, void*, void*) override
    {
        return Null(state);
    }
    HRESULT WINAPI StopEx(void*, std::int64_t, DWORD) override { return S_OK; }
    HRESULT WINAPI ClonePMsg(DMUS_PMSG*, DMUS_PMSG** copy) override { return Null(copy); }
    // Paths the game makes are empty paths like the default one.
    HRESULT WINAPI CreateAudioPath(void*, BOOL, IDirectMusicAudioPathQIN** path) override
    {
        // CreateAudioPath ignores the source configuration and the activate flag.
        return mImp.NewAudioPath(path);
    }
    HRESULT WINAPI CreateStandardAudioPath(DWORD, DWORD, BOOL, IDirectMusicAudioPathQIN** path) override
    {
        return mImp.NewAudioPath(path);
    }
    HRESULT WINAPI SetDefaultAudioPath(IDirectMusicAudioPathQIN*) override { return S_OK; }
    // A new object on each call, so two calls give two distinct paths and each must be released.
    HRESULT WINAPI GetDefaultAudioPath(IDirectMusicAudioPathQIN** path) override { return mImp.NewAudioPath(path); }
    HRESULT WINAPI GetParamEx(const GUID*, DWORD, DWORD, DWORD, MUSIC_TIME, MUSIC_TIME* next, void*) override
    {
        return Zero(next);
    }

private:
    // The template lets one helper clear outputs of any pointer type.
    template <typename T>
    static HRESULT Null(T** out)
    {
        if (out)
            *out = nullptr;
        return S_OK;
    }
    // Used only on arithmetic outputs, where 0 is a valid value to store.
    template <typename T>
    static HRESULT Zero(T* out)
    {
        if (out)
            *out = 0;
        return S_OK;
    }
};

// The class table's rows for the loader and the performance; null without memory.
IUnknownQIN* DirectMusic_NewLoader();
// Each returns a new wrapper with no DirectSound device until InitAudio runs.
IUnknownQIN* DirectMusic_NewPerformance();
