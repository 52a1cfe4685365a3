/* DirectSound for the test programs, declared by hand from the public
   documentation: the interfaces' methods in their published order, the
   structures, flags and result codes the programs use. */
#ifndef DSTEST_H
#define DSTEST_H

#include "qintest.h"
#include "qintone.h"

#include <mmsystem.h>

/* DS_OK is zero, and the programs compare results with it for equality, so any other answer,
   positive or negative, counts as not OK. */
#define DS_OK 0
/* The DSERR_ codes are matched exactly against what calls return; the last three below carry the
   same values as the generic COM results E_INVALIDARG, E_OUTOFMEMORY and E_NOINTERFACE. */
#define DSERR_ALLOCATED ((HRESULT)0x8878000A)
#define DSERR_CONTROLUNAVAIL ((HRESULT)0x8878001E)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_BADFORMAT ((HRESULT)0x88780064)
#define DSERR_NODRIVER ((HRESULT)0x88780078)
/* FireAndForget in lifetime.c retries Play while it gets this result, sleeping 1 ms between tries,
   for up to five seconds. */
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
#define DS_E_INVALIDARG ((HRESULT)0x80070057)
#define DSERR_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DS_E_NOINTERFACE ((HRESULT)0x80004002)

/* Bits ORed into DSBUFFERDESC_.dwFlags; mix.c's tone buffer asks 0x80|0x40|0x20 = 0xE0, and its
   make_buffer adds 0x100 for 0x1E0. */
#define DSBCAPS_PRIMARYBUFFER 0x1
#define DSBCAPS_CTRL3D 0x10
#define DSBCAPS_CTRLFREQUENCY 0x20
#define DSBCAPS_CTRLPAN 0x40
#define DSBCAPS_CTRLVOLUME 0x80
#define DSBCAPS_CTRLPOSITIONNOTIFY 0x100
#define DSBCAPS_GLOBALFOCUS 0x8000
/* DSBPLAY_LOOPING and DSBSTATUS_PLAYING share the value 1 but belong to different fields: Play's
   flags argument and GetStatus's output. */
#define DSBPLAY_LOOPING 1
#define DSBSTATUS_PLAYING 1
/* Lock flags; ds_fill passes 0, so its offset and byte count are used as given. */
#define DSBLOCK_FROMWRITECURSOR 1
#define DSBLOCK_ENTIREBUFFER 2
/* All ones as a DSBPOSITIONNOTIFY_ offset: the event fires when the buffer stops rather than at a
   byte position, and no real offset in a buffer can equal it. */
#define DSBPN_OFFSETSTOP 0xFFFFFFFF
/* Passed to SetCooperativeLevel; mix.c passes it with a NULL window. */
#define DSSCL_PRIORITY 2
/* The apply argument of the 3D setters: the change takes effect at once rather than waiting for
   CommitDeferredSettings. */
#define DS3D_IMMEDIATE 0
#define DSCBSTART_LOOPING 1
#define DSCBSTATUS_CAPTURING 1

typedef struct {
    float x, y, z;
} DSVECTOR;

/* Must match the buffer description's published layout field for field, since the DLL reads it by
   offset: with 4-byte pointers 16 + 4 + 16 = 36 bytes, the value ds_description puts in dwSize. */
typedef struct {
    DWORD dwSize, dwFlags, dwBufferBytes, dwReserved;
    WAVEFORMATEX *lpwfxFormat;
    GUID guid3DAlgorithm;
} DSBUFFERDESC_;

/* The capture description: an effect count and pointer follow the format where the playback
   description has its GUID, 28 bytes with 4-byte pointers. */
typedef struct {
    DWORD dwSize, dwFlags, dwBufferBytes, dwReserved;
    WAVEFORMATEX *lpwfxFormat;
    DWORD dwFXCount;
    void *lpDSCFXDesc;
} DSCBUFFERDESC_;

/* The capability fields after dwPrimaryBuffers are held as one array of 17; with the five leading
   and two reserved DWORDs the structure is 24 DWORDs, 96 bytes. */
typedef struct {
    DWORD dwSize, dwFlags, dwMinSecondarySampleRate, dwMaxSecondarySampleRate, dwPrimaryBuffers;
    DWORD counts[17];
    DWORD dwReserved1, dwReserved2;
} DSCAPS_;

/* One byte offset and the event to signal there; notify.c expects an offset equal to the buffer's
   size to be refused with DS_E_INVALIDARG. */
typedef struct {
    DWORD dwOffset;
    HANDLE hEventNotify;
} DSBPOSITIONNOTIFY_;

/* Declared ahead so each method table can name its own and the other interfaces' types before they
   are defined. */
typedef struct DSound DSound;
typedef struct DSBuffer DSBuffer;
typedef struct DS3DBuffer DS3DBuffer;
typedef struct DS3DListener DS3DListener;
typedef struct DSNotify DSNotify;
typedef struct DSCapture DSCapture;
typedef struct DSCaptureBuffer DSCaptureBuffer;

/* IUnknown's three methods, which open every table below; the macro leaves off the last semicolon
   so each use supplies it. */
#define UNKNOWN_METHODS(T)                                                       \
    HRESULT(WINAPI *QueryInterface)(T * self, const GUID *riid, void **object); \
    ULONG(WINAPI *AddRef)(T * self);                                             \
    ULONG(WINAPI *Release)(T * self)

/* Each interface is one pointer to a table of function pointers, the COM object layout: calls are
   written obj->v->Method(obj, ...), passing the object as self. Calls go by slot position, not
   name, so inserting or reordering a member shifts every later slot. */
struct DSound {
    struct {
        UNKNOWN_METHODS(DSound);
        /* outer is the aggregating object; every call here passes NULL. */
        HRESULT(WINAPI *CreateSoundBuffer)(DSound *self, const DSBUFFERDESC_ *description, DSBuffer **buffer,
                                           void *outer);
        HRESULT(WINAPI *GetCaps)(DSound *self, DSCAPS_ *caps);
        /* lifetime.c plays and releases one duplicate of its source per play. */
        HRESULT(WINAPI *DuplicateSoundBuffer)(DSound *self, DSBuffer *original, DSBuffer **duplicate);
        HRESULT(WINAPI *SetCooperativeLevel)(DSound *self, HWND window, DWORD level);
        HRESULT(WINAPI *Compact)(DSound *self);
        HRESULT(WINAPI *GetSpeakerConfig)(DSound *self, DWORD *config);
        HRESULT(WINAPI *SetSpeakerConfig)(DSound *self, DWORD config);
        HRESULT(WINAPI *Initialize)(DSound *self, const GUID *device);
        HRESULT(WINAPI *VerifyCertification)(DSound *self, DWORD *certified);
    } * v;
};

struct DSBuffer {
    struct {
        UNKNOWN_METHODS(DSBuffer);
        HRESULT(WINAPI *GetCaps)(DSBuffer *self, void *caps);
        HRESULT(WINAPI *GetCurrentPosition)(DSBuffer *self, DWORD *play, DWORD *write);
        HRESULT(WINAPI *GetFormat)(DSBuffer *self, WAVEFORMATEX *format, DWORD allocated, DWORD *written);
        HRESULT(WINAPI *GetVolume)(DSBuffer *self, LONG *volume);
        HRESULT(WINAPI *GetPan)(DSBuffer *self, LONG *pan);
        HRESULT(WINAPI *GetFrequency)(DSBuffer *self, DWORD *frequency);
        HRESULT(WINAPI *GetStatus)(DSBuffer *self, DWORD *status);
        HRESULT(WINAPI *Initialize)(DSBuffer *self, DSound *device, const DSBUFFERDESC_ *description);
        /* The locked range can come back as two regions when it wraps past the buffer's end;
           ds_fill copies into both. */
        HRESULT(WINAPI *Lock)(DSBuffer *self, DWORD offset, DWORD bytes, void **first, DWORD *firstBytes,
                              void **second, DWORD *secondBytes, DWORD flags);
        HRESULT(WINAPI *Play)(DSBuffer *self, DWORD reserved, DWORD priority, DWORD flags);
        HRESULT(WINAPI *SetCurrentPosition)(DSBuffer *self, DWORD position);
        HRESULT(WINAPI *SetFormat)(DSBuffer *self, const WAVEFORMATEX *format);
        HRESULT(WINAPI *SetVolume)(DSBuffer *self, LONG volume);
        HRESULT(WINAPI *SetPan)(DSBuffer *self, LONG pan);
        /* mix.c passes 0 after doubling the rate, to put the buffer back to its own format's rate. */
        HRESULT(WINAPI *SetFrequency)(DSBuffer *self, DWORD frequency);
        HRESULT(WINAPI *Stop)(DSBuffer *self);
        HRESULT(WINAPI *Unlock)(DSBuffer *self, void *first, DWORD firstBytes, void *second, DWORD secondBytes);
        HRESULT(WINAPI *Restore)(DSBuffer *self);
        /* Declared so every slot up to the table's end sits at its published position. */
        HRESULT(WINAPI *SetFX)(DSBuffer *self, DWORD count, void *effects, DWORD *results);
        HRESULT(WINAPI *AcquireResources)(DSBuffer *self, DWORD flags, DWORD count, DWORD *results);
        HRESULT(WINAPI *GetObjectInPath)(DSBuffer *self, const GUID *object, DWORD index, const GUID *iid,
                                         void **out);
    } * v;
};

/* Reached through QueryInterface with kIID_IDirectSound3DBuffer on a buffer made with
   DSBCAPS_CTRL3D, as mix.c does for its mono source. */
struct DS3DBuffer {
    struct {
        UNKNOWN_METHODS(DS3DBuffer);
        HRESULT(WINAPI *GetAllParameters)(DS3DBuffer *self, void *parameters);
        HRESULT(WINAPI *GetConeAngles)(DS3DBuffer *self, DWORD *inside, DWORD *outside);
        HRESULT(WINAPI *GetConeOrientation)(DS3DBuffer *self, DSVECTOR *orientation);
        HRESULT(WINAPI *GetConeOutsideVolume)(DS3DBuffer *self, LONG *volume);
        HRESULT(WINAPI *GetMaxDistance)(DS3DBuffer *self, float *distance);
        HRESULT(WINAPI *GetMinDistance)(DS3DBuffer *self, float *distance);
        HRESULT(WINAPI *GetMode)(DS3DBuffer *self, DWORD *mode);
        HRESULT(WINAPI *GetPosition)(DS3DBuffer *self, DSVECTOR *position);
        HRESULT(WINAPI *GetVelocity)(DS3DBuffer *self, DSVECTOR *velocity);
        HRESULT(WINAPI *SetAllParameters)(DS3DBuffer *self, const void *parameters, DWORD apply);
        HRESULT(WINAPI *SetConeAngles)(DS3DBuffer *self, DWORD inside, DWORD outside, DWORD apply);
        /* Setters take a vector as three floats, while getters fill a DSVECTOR. */
        HRESULT(WINAPI *SetConeOrientation)(DS3DBuffer *self, float x, float y, float z, DWORD apply);
        HRESULT(WINAPI *SetConeOutsideVolume)(DS3DBuffer *self, LONG volume, DWORD apply);
        HRESULT(WINAPI *SetMaxDistance)(DS3DBuffer *self, float distance, DWORD apply);
        HRESULT(WINAPI *SetMinDistance)(DS3DBuffer *self, float distance, DWORD apply);
        HRESULT(WINAPI *SetMode)(DS3DBuffer *self, DWORD mode, DWORD apply);
        HRESULT(WINAPI *SetPosition)(DS3DBuffer *self, float x, float y, float z, DWORD apply);
        HRESULT(WINAPI *SetVelocity)(DS3DBuffer *self, float x, float y, float z, DWORD apply);
    } * v;
};

/* mix.c asks the primary buffer, created with DSBCAPS_CTRL3D, for this interface. */
struct DS3DListener {
    struct {
        UNKNOWN_METHODS(DS3DListener);
        HRESULT(WINAPI *GetAllParameters)(DS3DListener *self, void *parameters);
        HRESULT(WINAPI *GetDistanceFactor)(DS3DListener *self, float *factor);
        HRESULT(WINAPI *GetDopplerFactor)(DS3DListener *self, float *factor);
        HRESULT(WINAPI *GetOrientation)(DS3DListener *self, DSVECTOR *front, DSVECTOR *top);
        HRESULT(WINAPI *GetPosition)(DS3DListener *self, DSVECTOR *position);
        HRESULT(WINAPI *GetRolloffFactor)(DS3DListener *self, float *factor);
        HRESULT(WINAPI *GetVelocity)(DS3DListener *self, DSVECTOR *velocity);
        HRESULT(WINAPI *SetAllParameters)(DS3DListener *self, const void *parameters, DWORD apply);
        HRESULT(WINAPI *SetDistanceFactor)(DS3DListener *self, float factor, DWORD apply);
        HRESULT(WINAPI *SetDopplerFactor)(DS3DListener *self, float factor, DWORD apply);
        HRESULT(WINAPI *SetOrientation)(DS3DListener *self, float xf, float yf, float zf, float xt, float yt,
                                        float zt, DWORD apply);
        HRESULT(WINAPI *SetPosition)(DS3DListener *self, float x, float y, float z, DWORD apply);
        HRESULT(WINAPI *SetRolloffFactor)(DS3DListener *self, float factor, DWORD apply);
        HRESULT(WINAPI *SetVelocity)(DS3DListener *self, float x, float y, float z, DWORD apply);
        /* Applies settings made with a deferred apply value. */
        HRESULT(WINAPI *CommitDeferredSettings)(DS3DListener *self);
    } * v;
};

struct DSNotify {
    struct {
        UNKNOWN_METHODS(DSNotify);
        /* Each call replaces the whole previous set; notify.c's one_shot checks that an event set
           by an earlier call no longer fires. */
        HRESULT(WINAPI *SetNotificationPositions)(DSNotify *self, DWORD count, const DSBPOSITIONNOTIFY_ *positions);
    } * v;
};

struct DSCapture {
    struct {
        UNKNOWN_METHODS(DSCapture);
        HRESULT(WINAPI *CreateCaptureBuffer)(DSCapture *self, const DSCBUFFERDESC_ *description,
                                             DSCaptureBuffer **buffer, void *outer);
        HRESULT(WINAPI *GetCaps)(DSCapture *self, void *caps);
        HRESULT(WINAPI *Initialize)(DSCapture *self, const GUID *device);
    } * v;
};

struct DSCaptureBuffer {
    struct {
        UNKNOWN_METHODS(DSCaptureBuffer);
        HRESULT(WINAPI *GetCaps)(DSCaptureBuffer *self, void *caps);
        /* The capture position first, then the read position up to which data is safe to read. */
        HRESULT(WINAPI *GetCurrentPosition)(DSCaptureBuffer *self, DWORD *capture, DWORD *read);
        HRESULT(WINAPI *GetFormat)(DSCaptureBuffer *self, WAVEFORMATEX *format, DWORD allocated, DWORD *written);
        HRESULT(WINAPI *GetStatus)(DSCaptureBuffer *self, DWORD *status);
        HRESULT(WINAPI *Initialize)(DSCaptureBuffer *self, DSCapture *device, const DSCBUFFERDESC_ *description);
        HRESULT(WINAPI *Lock)(DSCaptureBuffer *self, DWORD offset, DWORD bytes, void **first, DWORD *firstBytes,
                              void **second, DWORD *secondBytes, DWORD flags);
        HRESULT(WINAPI *Start)(DSCaptureBuffer *self, DWORD flags);
        HRESULT(WINAPI *Stop)(DSCaptureBuffer *self);
        HRESULT(WINAPI *Unlock)(DSCaptureBuffer *self, void *first, DWORD firstBytes, void *second,
                                DWORD secondBytes);
    } * v;
};

/* Enumeration callbacks; returning TRUE asks for the next device. */
typedef BOOL(CALLBACK *DSEnumCallbackA)(GUID *guid, const char *description, const char *module, void *context);
typedef BOOL(CALLBACK *DSEnumCallbackW)(GUID *guid, const WCHAR *description, const WCHAR *module, void *context);

/* dsound.dll's exports, imported by name through our own import library. */
__declspec(dllimport) HRESULT WINAPI DirectSoundCreate8(const GUID *device, DSound **sound, void *outer);
__declspec(dllimport) HRESULT WINAPI DirectSoundEnumerateA(DSEnumCallbackA callback, void *context);
__declspec(dllimport) HRESULT WINAPI DirectSoundEnumerateW(DSEnumCallbackW callback, void *context);
__declspec(dllimport) HRESULT WINAPI DirectSoundCaptureCreate8(const GUID *device, DSCapture **capture,
                                                               void *outer);

/* Interface identifiers, from the documentation. */
static const GUID kIID_IDirectSound3DBuffer = {0x279afa86, 0x4981, 0x11ce, {0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}};
/* Passed by address to QueryInterface; mix.c asks the primary buffer for the listener. */
static const GUID kIID_IDirectSound3DListener = {0x279afa84, 0x4981, 0x11ce, {0xa5, 0x21, 0x00, 0x20, 0xaf, 0x0b, 0xe5, 0x60}};
static const GUID kIID_IDirectSoundNotify = {0xb0210783, 0x89cd, 0x11d0, {0xaf, 0x08, 0x00, 0xa0, 0xc9, 0x25, 0xcd, 0x16}};
/* A device GUID for DirectSoundCreate8's first argument; the programs here pass NULL there. */
static const GUID kDSDEVID_DefaultPlayback = {0xdef00000, 0x9c6d, 0x47ed, {0xaa, 0xf1, 0x4d, 0xda, 0x8f, 0x2b, 0x5c, 0x03}};

/* Called as ds_format(tag, channels, rate, bits), returning a WAVEFORMATEX by value. */
#define ds_format qintone_format

/* static in a header gives each including file its own copy, and the unused attribute keeps files
   that never call it free of warnings. */
__attribute__((unused)) static DSBUFFERDESC_ ds_description(DWORD flags, DWORD bytes, WAVEFORMATEX *format)
{
    DSBUFFERDESC_ description;
    /* Every byte is cleared first, padding and fields not set below included, so the GUID and
       dwReserved go out as zero. */
    BYTE *p = (BYTE *)&description;
    for (DWORD i = 0; i < sizeof description; ++i)
        p[i] = 0;
    description.dwSize = sizeof description;
    description.dwFlags = flags;
    /* mix.c's primary buffer passes 0 bytes and a NULL format here. */
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = format;
    return description;
}

/* A sine of `frequency` Hz at `amplitude` (of full scale) from a
   recurrence, written as 16-bit samples on every channel. No C runtime. */
#define ds_sine16 qintone_sine16

/* Fills a whole buffer through Lock and Unlock. */
__attribute__((unused)) static HRESULT ds_fill(DSBuffer *buffer, const void *data, DWORD bytes)
{
    void *first, *second;
    DWORD firstBytes, secondBytes;
    /* Locks from offset 0 for `bytes`; on failure nothing is held, so returning before Unlock is
       needed. */
    HRESULT result = buffer->v->Lock(buffer, 0, bytes, &first, &firstBytes, &second, &secondBytes, 0);
    if (result != DS_OK)
        return result;
    /* data is read for firstBytes + secondBytes bytes, so it must be at least as long as the
       locked range; lifetime.c's tone is 441 × 2 shorts = 1,764 bytes against a 441 × 4 =
       1,764-byte buffer. */
    const BYTE *from = data;
    for (DWORD i = 0; i < firstBytes; ++i)
        ((BYTE *)first)[i] = from[i];
    /* The second region continues the source where the first stopped, at data[firstBytes]. */
    for (DWORD i = 0; i < secondBytes; ++i)
        ((BYTE *)second)[i] = from[firstBytes + i];
    /* Unlock gets back the same pointers with the byte counts Lock reported. */
    return buffer->v->Unlock(buffer, first, firstBytes, second, secondBytes);
}

#endif
