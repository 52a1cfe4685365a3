// DirectMusic 8 as 32-bit Windows code sees it: the interfaces our objects
// present, their methods in the published table order, stdcall. Structures
// the runtime never looks into are opaque.
#pragma once

#include "common/comobject.h"
#include "dsound/dsoundTypes.h"

#include <cstdint>

using REFERENCE_TIME = std::int64_t;
using MUSIC_TIME = LONG;

// SetDirectSound returns this when its object already holds a device, and InitAudio passes it on.
constexpr HRESULT DMUS_E_DSOUND_ALREADY_SET = static_cast<HRESULT>(0x8878113E);
// InitAudio returns this when it is called again before CloseDown.
constexpr HRESULT DMUS_E_ALREADY_INITED = static_cast<HRESULT>(0x88781151);

// These structures are only passed as pointers and are never dereferenced, so they can stay
// incomplete types.
struct DMUS_PMSG;
struct DMUS_NOTIFICATION_PMSG;
struct DMUS_AUDIOPARAMS;
struct DMUS_NOTERANGE;
struct DMUS_CHORD_KEY;
struct DMUS_TIMESIGNATURE;
struct DMUS_OBJECTDESC;
struct DMUS_PORTCAPS;
struct DMUS_BUFFERDESC;
struct DMUS_PORTPARAMS;
struct DMUS_CLOCKINFO;
struct DMUS_SCRIPT_ERRORINFO;

// Declared ahead because the performance interface names both before they are defined.
class IDirectMusic8QIN;
class IDirectMusicAudioPathQIN;

// The virtual functions must keep exactly this order and these stdcall signatures. Games call
// through the table by position, so adding, removing or moving a method shifts every entry after
// it.
class IDirectMusicPerformance8QIN : public IUnknownQIN {
public:
    // IDirectMusicPerformance
    virtual HRESULT WINAPI Init(IDirectMusic8QIN** music, IDirectSoundQIN* sound, HWND window) = 0;
    // Segments, segment states, ports and graphs are untyped pointers here, since the runtime
    // never calls into them.
    virtual HRESULT WINAPI PlaySegment(void* segment, DWORD flags, std::int64_t startTime, void** segmentState) = 0;
    virtual HRESULT WINAPI Stop(void* segment, void* segmentState, MUSIC_TIME time, DWORD flags) = 0;
    virtual HRESULT WINAPI GetSegmentState(void** segmentState, MUSIC_TIME time) = 0;
    virtual HRESULT WINAPI SetPrepareTime(DWORD milliseconds) = 0;
    virtual HRESULT WINAPI GetPrepareTime(DWORD* milliseconds) = 0;
    virtual HRESULT WINAPI SetBumperLength(DWORD milliseconds) = 0;
    virtual HRESULT WINAPI GetBumperLength(DWORD* milliseconds) = 0;
    virtual HRESULT WINAPI SendPMsg(DMUS_PMSG* message) = 0;
    virtual HRESULT WINAPI MusicToReferenceTime(MUSIC_TIME time, REFERENCE_TIME* reference) = 0;
    virtual HRESULT WINAPI ReferenceToMusicTime(REFERENCE_TIME reference, MUSIC_TIME* time) = 0;
    // The implementation returns S_FALSE for any segment.
    virtual HRESULT WINAPI IsPlaying(void* segment, void* segmentState) = 0;
    virtual HRESULT WINAPI GetTime(REFERENCE_TIME* now, MUSIC_TIME* musicNow) = 0;
    virtual HRESULT WINAPI AllocPMsg(ULONG bytes, DMUS_PMSG** message) = 0;
    virtual HRESULT WINAPI FreePMsg(DMUS_PMSG* message) = 0;
    virtual HRESULT WINAPI GetGraph(void** graph) = 0;
    virtual HRESULT WINAPI SetGraph(void* graph) = 0;
    virtual HRESULT WINAPI SetNotificationHandle(HANDLE notification, REFERENCE_TIME minimum) = 0;
    virtual HRESULT WINAPI GetNotificationPMsg(DMUS_NOTIFICATION_PMSG** message) = 0;
    virtual HRESULT WINAPI AddNotificationType(const GUID* type) = 0;
    virtual HRESULT WINAPI RemoveNotificationType(const GUID* type) = 0;
    virtual HRESULT WINAPI AddPort(void* port) = 0;
    virtual HRESULT WINAPI RemovePort(void* port) = 0;
    virtual HRESULT WINAPI AssignPChannelBlock(DWORD block, void* port, DWORD group) = 0;
    virtual HRESULT WINAPI AssignPChannel(DWORD pchannel, void* port, DWORD group, DWORD mchannel) = 0;
    virtual HRESULT WINAPI PChannelInfo(DWORD pchannel, void** port, DWORD* group, DWORD* mchannel) = 0;
    virtual HRESULT WINAPI DownloadInstrument(void* instrument, DWORD pchannel, void** downloaded,
                                              DMUS_NOTERANGE* ranges, DWORD rangeCount, void** port, DWORD* group,
                                              DWORD* mchannel) = 0;
    // Invalidate through RhythmToTime complete the base performance interface; the Performance8
    // methods must follow after them.
    virtual HRESULT WINAPI Invalidate(MUSIC_TIME time, DWORD flags) = 0;
    virtual HRESULT WINAPI GetParam(const GUID* type, DWORD groupBits, DWORD index, MUSIC_TIME time,
                                    MUSIC_TIME* next, void* parameter) = 0;
    virtual HRESULT WINAPI SetParam(const GUID* type, DWORD groupBits, DWORD index, MUSIC_TIME time,
                                    void* parameter) = 0;
    // The size is how many bytes the parameter buffer holds.
    virtual HRESULT WINAPI GetGlobalParam(const GUID* type, void* parameter, DWORD size) = 0;
    virtual HRESULT WINAPI SetGlobalParam(const GUID* type, void* parameter, DWORD size) = 0;
    virtual HRESULT WINAPI GetLatencyTime(REFERENCE_TIME* time) = 0;
    virtual HRESULT WINAPI GetQueueTime(REFERENCE_TIME* time) = 0;
    virtual HRESULT WINAPI AdjustTime(REFERENCE_TIME amount) = 0;
    // Must stay before the Performance8 block, which begins at InitAudio.
    virtual HRESULT WINAPI CloseDown() = 0;
    virtual HRESULT WINAPI GetResolvedTime(REFERENCE_TIME time, REFERENCE_TIME* resolved, DWORD flags) = 0;
    virtual HRESULT WINAPI MIDIToMusic(BYTE midiValue, DMUS_CHORD_KEY* chord, BYTE playMode, BYTE chordLevel,
                                       WORD* musicValue) = 0;
    virtual HRESULT WINAPI MusicToMIDI(WORD musicValue, DMUS_CHORD_KEY* chord, BYTE playMode, BYTE chordLevel,
                                       BYTE* midiValue) = 0;
    virtual HRESULT WINAPI TimeToRhythm(MUSIC_TIME time, DMUS_TIMESIGNATURE* signature, WORD* measure, BYTE* beat,
                                        BYTE* grid, short* offset) = 0;
    virtual HRESULT WINAPI RhythmToTime(WORD measure, BYTE beat, BYTE grid, short offset,
                                        DMUS_TIMESIGNATURE* signature, MUSIC_TIME* time) = 0;
    // IDirectMusicPerformance8
    virtual HRESULT WINAPI InitAudio(IDirectMusic8QIN** music, IDirectSoundQIN** sound, HWND window,
                                     DWORD defaultPathType, DWORD pchannelCount, DWORD flags,
                                     DMUS_AUDIOPARAMS* parameters) = 0;
    // The segment state is an output that the implementation sets to null.
    virtual HRESULT WINAPI PlaySegmentEx(void* source, WCHAR* segmentName, void* transition, DWORD flags,
                                         std::int64_t startTime, void** segmentState, void* from,
                                         void* audioPath) = 0;
    virtual HRESULT WINAPI StopEx(void* objectToStop, std::int64_t stopTime, DWORD flags) = 0;
    virtual HRESULT WINAPI ClonePMsg(DMUS_PMSG* source, DMUS_PMSG** copy) = 0;
    // Each of these produces a new audio path through the performance's NewAudioPath.
    virtual HRESULT WINAPI CreateAudioPath(void* sourceConfig, BOOL activate, IDirectMusicAudioPathQIN** path) = 0;
    virtual HRESULT WINAPI CreateStandardAudioPath(DWORD type, DWORD pchannelCount, BOOL activate,
                                                   IDirectMusicAudioPathQIN** path) = 0;
    virtual HRESULT WINAPI SetDefaultAudioPath(IDirectMusicAudioPathQIN* path) = 0;
    virtual HRESULT WINAPI GetDefaultAudioPath(IDirectMusicAudioPathQIN** path) = 0;
    virtual HRESULT WINAPI GetParamEx(const GUID* type, DWORD trackId, DWORD groupBits, DWORD index,
                                      MUSIC_TIME time, MUSIC_TIME* next, void* parameter) = 0;

protected:
    // The destructor is protected and non-virtual: an object is never deleted through this
    // interface, and its life is managed through Release.
    ~IDirectMusicPerformance8QIN() = default;
};

// Its table is the IDirectMusic methods with SetExternalMasterClock appended at the end, in that
// order.
class IDirectMusic8QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI EnumPort(DWORD index, DMUS_PORTCAPS* caps) = 0;
    virtual HRESULT WINAPI CreateMusicBuffer(DMUS_BUFFERDESC* description, void** buffer, void* outer) = 0;
    virtual HRESULT WINAPI CreatePort(const GUID* portClass, DMUS_PORTPARAMS* parameters, void** port,
                                      void* outer) = 0;
    virtual HRESULT WINAPI EnumMasterClock(DWORD index, DMUS_CLOCKINFO* info) = 0;
    virtual HRESULT WINAPI GetMasterClock(GUID* clock, void** referenceClock) = 0;
    virtual HRESULT WINAPI SetMasterClock(const GUID* clock) = 0;
    virtual HRESULT WINAPI Activate(BOOL enable) = 0;
    virtual HRESULT WINAPI GetDefaultPort(GUID* port) = 0;
    // The window is passed on to the device's cooperative level only when a default device is
    // opened.
    virtual HRESULT WINAPI SetDirectSound(IDirectSoundQIN* sound, HWND window) = 0;
    // IDirectMusic8
    virtual HRESULT WINAPI SetExternalMasterClock(void* clock) = 0;

protected:
    ~IDirectMusic8QIN() = default;
};

// The first nine methods form the base loader table; the last three belong to IDirectMusicLoader8,
// in this order.
class IDirectMusicLoader8QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetObject(DMUS_OBJECTDESC* description, const IID* riid, void** object) = 0;
    virtual HRESULT WINAPI SetObject(DMUS_OBJECTDESC* description) = 0;
    virtual HRESULT WINAPI SetSearchDirectory(const GUID* objectClass, WCHAR* path, BOOL clear) = 0;
    virtual HRESULT WINAPI ScanDirectory(const GUID* objectClass, WCHAR* extension, WCHAR* scanFileName) = 0;
    virtual HRESULT WINAPI CacheObject(void* object) = 0;
    virtual HRESULT WINAPI ReleaseObject(void* object) = 0;
    virtual HRESULT WINAPI ClearCache(const GUID* objectClass) = 0;
    virtual HRESULT WINAPI EnableCache(const GUID* objectClass, BOOL enable) = 0;
    virtual HRESULT WINAPI EnumObject(const GUID* objectClass, DWORD index, DMUS_OBJECTDESC* description) = 0;
    // IDirectMusicLoader8
    virtual void WINAPI CollectGarbage() = 0;
    virtual HRESULT WINAPI ReleaseObjectByUnknown(void* object) = 0;
    // The implementation reads only classId and object from these arguments.
    virtual HRESULT WINAPI LoadObjectFromFile(const GUID* classId, const IID* interfaceId, WCHAR* filePath,
                                              void** object) = 0;

protected:
    ~IDirectMusicLoader8QIN() = default;
};

// Four methods after IUnknown; the implementation answers each with S_OK.
class IDirectMusicAudioPathQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetObjectInPath(DWORD pchannel, DWORD stage, DWORD buffer, const GUID* object,
                                           DWORD index, const IID* interfaceId, void** out) = 0;
    virtual HRESULT WINAPI Activate(BOOL activate) = 0;
    virtual HRESULT WINAPI SetVolume(LONG volume, DWORD duration) = 0;
    virtual HRESULT WINAPI ConvertPChannel(DWORD pchannelIn, DWORD* pchannelOut) = 0;

protected:
    ~IDirectMusicAudioPathQIN() = default;
};

// Every method reports script errors through the error pointer, which the implementation never
// fills.
class IDirectMusicScriptQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Init(IDirectMusicPerformance8QIN* performance, DMUS_SCRIPT_ERRORINFO* error) = 0;
    virtual HRESULT WINAPI CallRoutine(WCHAR* routine, DMUS_SCRIPT_ERRORINFO* error) = 0;
    // The VARIANT is passed by value, so its full size goes on the stack; changing its layout
    // would misalign every argument after it.
    virtual HRESULT WINAPI SetVariableVariant(WCHAR* variable, VARIANT value, BOOL setReference,
                                              DMUS_SCRIPT_ERRORINFO* error) = 0;
    virtual HRESULT WINAPI GetVariableVariant(WCHAR* variable, VARIANT* value, DMUS_SCRIPT_ERRORINFO* error) = 0;
    virtual HRESULT WINAPI SetVariableNumber(WCHAR* variable, LONG value, DMUS_SCRIPT_ERRORINFO* error) = 0;
    virtual HRESULT WINAPI GetVariableNumber(WCHAR* variable, LONG* value, DMUS_SCRIPT_ERRORINFO* error) = 0;
    virtual HRESULT WINAPI SetVariableObject(WCHAR* variable, void* value, DMUS_SCRIPT_ERRORINFO* error) = 0;
    virtual HRESULT WINAPI GetVariableObject(WCHAR* variable, const IID* riid, void** value,
                                             DMUS_SCRIPT_ERRORINFO* error) = 0;
    // Enumeration goes by index, with the name written into a buffer the caller provides.
    virtual HRESULT WINAPI EnumRoutine(DWORD index, WCHAR* name) = 0;
    virtual HRESULT WINAPI EnumVariable(DWORD index, WCHAR* name) = 0;

protected:
    // Protected for the same reason as the other interfaces: release goes through IUnknown.
    ~IDirectMusicScriptQIN() = default;
};
