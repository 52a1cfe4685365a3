// DirectSound as 32-bit Windows code sees it: result codes, flags, the
// structures games pass, and the interfaces our objects present (their
// methods in the published table order, stdcall, then the two destructors
// of the wrapper).
#pragma once

#include "common/comobject.h"
#include "common/winaudio.h"

#include <cstddef>

// --- Results ---------------------------------------------------------------------

constexpr HRESULT DS_OK = 0;
// Each error code has its high bit set, so a FAILED test on it holds, while DS_OK is zero and
// counts as success.
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000A);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001E);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078);
// An alias rather than a separate value, so a game testing for either out-of-memory code matches
// the same result.
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AA);
// A COM code, kept here beside the DirectSound ones.
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);

// --- Flags ---------------------------------------------------------------------------

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
// Each DSBCAPS flag is a single bit, so a description's dwFlags can carry any mix of them;
// primary.cpp's logging table repeats these values by number and adds bits not declared here, so
// the two must change together.
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x20000;

// The Lock values are separate bits and may be combined; DSBPLAY_LOOPING is Play's only flag here.
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 2;
constexpr DWORD DSBPLAY_LOOPING = 1;
// Status bits that a GetStatus answer ORs together; the primary buffer's own GetStatus sets only
// DSBSTATUS_PLAYING.
constexpr DWORD DSBSTATUS_PLAYING = 1;
constexpr DWORD DSBSTATUS_LOOPING = 4;
constexpr DWORD DSBSTATUS_LOCHARDWARE = 8;
constexpr DWORD DSBSTATUS_LOCSOFTWARE = 0x10;
// All ones: no real notification offset can take this value, since DSBSIZE_MAX caps a buffer well
// below it.
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFF;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
// Zero lies below DSBFREQUENCY_MIN, so it can ask for the format's own rate without being taken
// for a real frequency between 100 and 200000.
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
// Volume runs from -10000 up to 0 in hundredths of a decibel; the primary buffer clamps into this
// range rather than refusing a value outside it.
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
// Pan is symmetric about zero, the centre.
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;

constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;
constexpr DWORD DSSPEAKER_STEREO = 4;

// How a 3D setter's change takes effect: the listener commits at once for DS3D_IMMEDIATE and
// otherwise only marks the change pending until CommitDeferredSettings.
constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
// Values for DS3DBUFFER's dwMode.
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;

// Capture flags: the capture lock's whole-buffer bit is 1, unlike DSBLOCK_ENTIREBUFFER's 2, so the
// two sets must not be mixed.
constexpr DWORD DSCBSTART_LOOPING = 1;
constexpr DWORD DSCBLOCK_ENTIREBUFFER = 1;
constexpr DWORD DSCBSTATUS_CAPTURING = 1;
constexpr DWORD DSCBSTATUS_LOOPING = 2;

// --- Structures ------------------------------------------------------------------------

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwPrimaryBuffers;
    DWORD dwMaxHwMixingAllBuffers;
    DWORD dwMaxHwMixingStaticBuffers;
    DWORD dwMaxHwMixingStreamingBuffers;
    DWORD dwFreeHwMixingAllBuffers;
    DWORD dwFreeHwMixingStaticBuffers;
    DWORD dwFreeHwMixingStreamingBuffers;
    DWORD dwMaxHw3DAllBuffers;
    DWORD dwMaxHw3DStaticBuffers;
    DWORD dwMaxHw3DStreamingBuffers;
    DWORD dwFreeHw3DAllBuffers;
    DWORD dwFreeHw3DStaticBuffers;
    DWORD dwFreeHw3DStreamingBuffers;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
    DWORD dwMaxContigFreeHwMemBytes;
    DWORD dwUnlockTransferRateHwBuffers;
    DWORD dwPlayCpuOverheadSwBuffers;
    DWORD dwReserved1;
    DWORD dwReserved2;
};
// Twenty-four DWORDs give 96 bytes and put dwReserved1 at 22 × 4 = 88; the assertions pin the
// layout that game code is built against.
static_assert(sizeof(DSCAPS) == 96 && offsetof(DSCAPS, dwReserved1) == 88);

struct DSBCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwUnlockTransferRate;
    DWORD dwPlayCpuOverhead;
};
// Five DWORDs, 20 bytes.
static_assert(sizeof(DSBCAPS) == 20);

// The first 20 bytes are the older form (DSBUFFERDESC1); the 3D algorithm
// GUID follows only in the newer one.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    GUID guid3DAlgorithm;
};
// Four DWORDs put the pointer at 16, and 36 = 20 + a 16-byte GUID holds only where a pointer is 4
// bytes, which ties these layouts to 32-bit builds.
static_assert(sizeof(DSBUFFERDESC) == 36 && offsetof(DSBUFFERDESC, lpwfxFormat) == 16);
// A dwSize of this value marks the older description, so guid3DAlgorithm must not be read from
// such a structure.
constexpr DWORD kBufferDescriptionOldSize = 20;

struct DSBPOSITIONNOTIFY {
    DWORD dwOffset;
    HANDLE hEventNotify;
};
// Eight bytes holds only with a 4-byte HANDLE.
static_assert(sizeof(DSBPOSITIONNOTIFY) == 8);

struct D3DVECTOR {
    float x;
    float y;
    float z;
};
static_assert(sizeof(D3DVECTOR) == 12);

struct DS3DBUFFER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
// The bytes before lConeOutsideVolume add up to 4 + 12 + 12 + 4 + 4 + 12 = 48, and its four 4-byte
// fields then reach 64.
static_assert(sizeof(DS3DBUFFER) == 64 && offsetof(DS3DBUFFER, lConeOutsideVolume) == 48);

struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
// The size field and four vectors take 4 + 4 × 12 = 52 bytes, where the three factors begin.
static_assert(sizeof(DS3DLISTENER) == 64 && offsetof(DS3DLISTENER, flDistanceFactor) == 52);

// The first 20 bytes are the older form (DSCBUFFERDESC1).
struct DSCBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
    DWORD dwFXCount;
    void* lpDSCFXDesc;
};
// The older form's 20 bytes end after the format pointer, so dwFXCount begins the newer part at
// offset 20.
static_assert(sizeof(DSCBUFFERDESC) == 28 && offsetof(DSCBUFFERDESC, dwFXCount) == 20);

// Callbacks of the enumerations: the device's GUID (null for the primary
// driver), its description and module name, the caller's context.
using LPDSENUMCALLBACKA = BOOL(WINAPI*)(GUID* guid, LPCSTR description, LPCSTR module, void* context);
using LPDSENUMCALLBACKW = BOOL(WINAPI*)(GUID* guid, LPCWSTR description, LPCWSTR module, void* context);

// An answer a getter writes where the game asked; E_INVALIDARG without a place.
template <typename T, typename V>
HRESULT DirectSound_Answer(T* out, const V& value)
{
    // Nothing is written when out is null; the static_cast lets a wider value narrow into the
    // game's type, so a double rate of 44100.5 lands in a DWORD as 44100.
    if (!out)
        return E_INVALIDARG;
    *out = static_cast<T>(value);
    return DS_OK;
}

// --- Interfaces ---------------------------------------------------------------------------

class IDirectSoundBufferQIN;
class IDirectSoundCaptureBufferQIN;

// Each interface declares a protected non-virtual destructor, so code cannot delete an object
// through an interface pointer.
class IDirectSoundQIN : public IUnknownQIN {
public:
    // Inserting, removing or reordering any of these methods moves every later slot, and a game
    // calling through the table would then reach the wrong method.
    virtual HRESULT WINAPI CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBufferQIN** buffer,
                                             void* outer) = 0;
    virtual HRESULT WINAPI GetCaps(DSCAPS* caps) = 0;
    virtual HRESULT WINAPI DuplicateSoundBuffer(IDirectSoundBufferQIN* original,
                                                IDirectSoundBufferQIN** duplicate) = 0;
    virtual HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD level) = 0;
    // The device wrapper answers Compact and SetSpeakerConfig with DS_OK and does nothing else.
    virtual HRESULT WINAPI Compact() = 0;
    virtual HRESULT WINAPI GetSpeakerConfig(DWORD* config) = 0;
    virtual HRESULT WINAPI SetSpeakerConfig(DWORD config) = 0;
    virtual HRESULT WINAPI Initialize(const GUID* device) = 0;
    virtual HRESULT WINAPI VerifyCertification(DWORD* certified) = 0;

protected:
    ~IDirectSoundQIN() = default;
};

class IDirectSoundBufferQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetCaps(DSBCAPS* caps) = 0;
    virtual HRESULT WINAPI GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT WINAPI GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;
    virtual HRESULT WINAPI GetVolume(LONG* volume) = 0;
    virtual HRESULT WINAPI GetPan(LONG* pan) = 0;
    virtual HRESULT WINAPI GetFrequency(DWORD* frequency) = 0;
    virtual HRESULT WINAPI GetStatus(DWORD* status) = 0;
    virtual HRESULT WINAPI Initialize(IDirectSoundQIN* device, const DSBUFFERDESC* description) = 0;
    virtual HRESULT WINAPI Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                                DWORD* secondBytes, DWORD flags) = 0;
    // The primary buffer's own Play takes no arguments; these three belong to the game-facing
    // table.
    virtual HRESULT WINAPI Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT WINAPI SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT WINAPI SetFormat(const WAVEFORMATEX* format) = 0;
    virtual HRESULT WINAPI SetVolume(LONG volume) = 0;
    virtual HRESULT WINAPI SetPan(LONG pan) = 0;
    virtual HRESULT WINAPI SetFrequency(DWORD frequency) = 0;
    virtual HRESULT WINAPI Stop() = 0;
    virtual HRESULT WINAPI Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
    virtual HRESULT WINAPI Restore() = 0;
    virtual HRESULT WINAPI SetFX(DWORD count, void* effects, DWORD* results) = 0;
    virtual HRESULT WINAPI AcquireResources(DWORD flags, DWORD count, DWORD* results) = 0;
    virtual HRESULT WINAPI GetObjectInPath(const GUID* object, DWORD index, const IID* iid, void** out) = 0;

protected:
    ~IDirectSoundBufferQIN() = default;
};

// Every Set method ends with a DS3D_IMMEDIATE or DS3D_DEFERRED argument; CommitDeferredSettings
// carries out whatever deferred calls left pending.
class IDirectSound3DListenerQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetAllParameters(DS3DLISTENER* parameters) = 0;
    virtual HRESULT WINAPI GetDistanceFactor(float* factor) = 0;
    virtual HRESULT WINAPI GetDopplerFactor(float* factor) = 0;
    virtual HRESULT WINAPI GetOrientation(D3DVECTOR* front, D3DVECTOR* top) = 0;
    virtual HRESULT WINAPI GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT WINAPI GetRolloffFactor(float* factor) = 0;
    virtual HRESULT WINAPI GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT WINAPI SetAllParameters(const DS3DLISTENER* parameters, DWORD apply) = 0;
    virtual HRESULT WINAPI SetDistanceFactor(float factor, DWORD apply) = 0;
    virtual HRESULT WINAPI SetDopplerFactor(float factor, DWORD apply) = 0;
    // The two orientation vectors arrive as six separate floats rather than as D3DVECTOR
    // structures.
    virtual HRESULT WINAPI SetOrientation(float xFront, float yFront, float zFront, float xTop, float yTop,
                                          float zTop, DWORD apply) = 0;
    virtual HRESULT WINAPI SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT WINAPI SetRolloffFactor(float factor, DWORD apply) = 0;
    virtual HRESULT WINAPI SetVelocity(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT WINAPI CommitDeferredSettings() = 0;

protected:
    ~IDirectSound3DListenerQIN() = default;
};

// The per-buffer setters take the same immediate or deferred argument as the listener's.
class IDirectSound3DBufferQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetAllParameters(DS3DBUFFER* parameters) = 0;
    virtual HRESULT WINAPI GetConeAngles(DWORD* inside, DWORD* outside) = 0;
    virtual HRESULT WINAPI GetConeOrientation(D3DVECTOR* orientation) = 0;
    virtual HRESULT WINAPI GetConeOutsideVolume(LONG* volume) = 0;
    virtual HRESULT WINAPI GetMaxDistance(float* distance) = 0;
    virtual HRESULT WINAPI GetMinDistance(float* distance) = 0;
    virtual HRESULT WINAPI GetMode(DWORD* mode) = 0;
    virtual HRESULT WINAPI GetPosition(D3DVECTOR* position) = 0;
    virtual HRESULT WINAPI GetVelocity(D3DVECTOR* velocity) = 0;
    virtual HRESULT WINAPI SetAllParameters(const DS3DBUFFER* parameters, DWORD apply) = 0;
    virtual HRESULT WINAPI SetConeAngles(DWORD inside, DWORD outside, DWORD apply) = 0;
    virtual HRESULT WINAPI SetConeOrientation(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT WINAPI SetConeOutsideVolume(LONG volume, DWORD apply) = 0;
    virtual HRESULT WINAPI SetMaxDistance(float distance, DWORD apply) = 0;
    virtual HRESULT WINAPI SetMinDistance(float distance, DWORD apply) = 0;
    virtual HRESULT WINAPI SetMode(DWORD mode, DWORD apply) = 0;
    virtual HRESULT WINAPI SetPosition(float x, float y, float z, DWORD apply) = 0;
    virtual HRESULT WINAPI SetVelocity(float x, float y, float z, DWORD apply) = 0;

protected:
    ~IDirectSound3DBufferQIN() = default;
};

class IDirectSoundNotifyQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;

protected:
    ~IDirectSoundNotifyQIN() = default;
};

// The primary buffer creates one object of this interface the first time it is asked for and then
// hands out that same object.
class IKsPropertySetQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Get(const GUID* set, ULONG id, void* instance, ULONG instanceLength, void* data,
                               ULONG dataLength, ULONG* returned) = 0;
    virtual HRESULT WINAPI Set(const GUID* set, ULONG id, void* instance, ULONG instanceLength, void* data,
                               ULONG dataLength) = 0;
    virtual HRESULT WINAPI QuerySupport(const GUID* set, ULONG id, ULONG* support) = 0;

protected:
    ~IKsPropertySetQIN() = default;
};

class IDirectSoundCaptureQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI CreateCaptureBuffer(const DSCBUFFERDESC* description,
                                               IDirectSoundCaptureBufferQIN** buffer, void* outer) = 0;
    // The capture caps structure is not declared here, so it is passed untyped.
    virtual HRESULT WINAPI GetCaps(void* caps) = 0;
    virtual HRESULT WINAPI Initialize(const GUID* device) = 0;

protected:
    ~IDirectSoundCaptureQIN() = default;
};

class IDirectSoundCaptureBufferQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetCaps(void* caps) = 0;
    virtual HRESULT WINAPI GetCurrentPosition(DWORD* capture, DWORD* read) = 0;
    virtual HRESULT WINAPI GetFormat(WAVEFORMATEX* format, DWORD sizeAllocated, DWORD* sizeWritten) = 0;
    virtual HRESULT WINAPI GetStatus(DWORD* status) = 0;
    virtual HRESULT WINAPI Initialize(IDirectSoundCaptureQIN* device, const DSCBUFFERDESC* description) = 0;
    virtual HRESULT WINAPI Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                                DWORD* secondBytes, DWORD flags) = 0;
    virtual HRESULT WINAPI Start(DWORD flags) = 0;
    virtual HRESULT WINAPI Stop() = 0;
    virtual HRESULT WINAPI Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
    virtual HRESULT WINAPI GetObjectInPath(const GUID* object, DWORD index, const IID* iid, void** out) = 0;
    virtual HRESULT WINAPI GetFXStatus(DWORD count, DWORD* results) = 0;

protected:
    ~IDirectSoundCaptureBufferQIN() = default;
};
