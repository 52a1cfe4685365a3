/* XAudio2 2.7 for the test programs, declared by hand from the public
   documentation (mingw's xaudio2.h is 2.8): the engine, the voices and the
   callbacks with their methods in the published order, the structures
   (tightly packed) and the constants the programs use. */
#ifndef XA2_H
#define XA2_H

#include "qintest.h"
#include "qintone.h"

#include <mmsystem.h>
#include <objbase.h>

/* XAudio2 failure codes that the test programs compare returned HRESULTs against. */
#define XAUDIO2_E_INVALID_CALL ((HRESULT)0x88960001)
#define XAUDIO2_E_DEVICE_INVALIDATED ((HRESULT)0x88960004)
#define XA2_BAD_ARGUMENT ((HRESULT)87)
#define XAUDIO2_END_OF_STREAM 0x40
#define XAUDIO2_PLAY_TAILS 0x20
/* Used as LoopCount to repeat the loop region without end. */
#define XAUDIO2_LOOP_INFINITE 255
/* Passed as the operation set, so a change applies at once instead of waiting for CommitChanges. */
#define XAUDIO2_COMMIT_NOW 0
#define XAUDIO2_DEFAULT_PROCESSOR 1

/* Class and interface identifiers handed to CoCreateInstance in xa2_create. */
static const GUID kCLSID_XAudio2 = {0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
static const GUID kIID_IXAudio2 = {0x8bcf1f58, 0x9fe7, 0x4583, {0x8a, 0xc6, 0xe2, 0xad, 0xc4, 0x65, 0xc8, 0xbb}};

#pragma pack(push, 1)
/* Forward declared so a send can name any voice, whether submix or mastering. */
typedef struct XA2Voice XA2Voice;

/* Inside pack(1) the compiler adds no padding, so each structure must already match the library's
   layout byte for byte. */
typedef struct {
    UINT32 Flags;
    XA2Voice *pOutputVoice;
} XA2_SEND;

typedef struct {
    UINT32 SendCount;
    XA2_SEND *pSends;
} XA2_SENDS;

/* xa2_buffer leaves every field except the data, length and context at zero, which means no flags
   and no loop; callers add END_OF_STREAM themselves. */
typedef struct {
    UINT32 Flags, AudioBytes;
    const BYTE *pAudioData;
    UINT32 PlayBegin, PlayLength, LoopBegin, LoopLength, LoopCount;
    void *pContext;
} XA2_BUFFER;

typedef struct {
    void *pCurrentBufferContext;
    UINT32 BuffersQueued;
    UINT64 SamplesPlayed;
} XA2_STATE;

typedef struct {
    UINT32 CreationFlags, InputChannels, InputSampleRate;
} XA2_DETAILS;

/* OutputFormat is kept as 40 raw bytes and never interpreted here. */
typedef struct {
    WCHAR DeviceID[256];
    WCHAR DisplayName[256];
    UINT32 Role;
    BYTE OutputFormat[40];
} XA2_DEVICE_DETAILS;
#pragma pack(pop)

typedef struct XA2Callback XA2Callback;
/* The slots must follow the library's order. The table has no QueryInterface, AddRef or Release,
   because callbacks are plain interfaces rather than COM objects. */
typedef struct {
    void(WINAPI *OnVoiceProcessingPassStart)(XA2Callback *self, UINT32 bytes);
    void(WINAPI *OnVoiceProcessingPassEnd)(XA2Callback *self);
    void(WINAPI *OnStreamEnd)(XA2Callback *self);
    void(WINAPI *OnBufferStart)(XA2Callback *self, void *context);
    void(WINAPI *OnBufferEnd)(XA2Callback *self, void *context);
    void(WINAPI *OnLoopEnd)(XA2Callback *self, void *context);
    void(WINAPI *OnVoiceError)(XA2Callback *self, void *context, HRESULT error);
} XA2CallbackTable;
/* A program can put this first in its own structure so that the self pointer also reaches its own
   state. */
struct XA2Callback {
    const XA2CallbackTable *v;
};

/* For the callbacks a program does not listen to. */
__attribute__((unused)) static void WINAPI xa2_ignore_pass_start(XA2Callback *self, UINT32 bytes)
{
    (void)self, (void)bytes;
}
/* Each ignore function matches the signature of one table slot. The unused attribute keeps
   programs that never install them free of warnings. */
__attribute__((unused)) static void WINAPI xa2_ignore(XA2Callback *self)
{
    (void)self;
}
__attribute__((unused)) static void WINAPI xa2_ignore_context(XA2Callback *self, void *context)
{
    (void)self, (void)context;
}
__attribute__((unused)) static void WINAPI xa2_ignore_error(XA2Callback *self, void *context, HRESULT error)
{
    (void)self, (void)context, (void)error;
}

/* The shared voice methods in slot order, with DestroyVoice last. The macro takes the self type so
   each voice struct gets a typed self. The table has no IUnknown methods, because voices are not
   COM objects. */
#define XA2_VOICE_METHODS(T)                                                                                   \
    void(WINAPI *GetVoiceDetails)(T * self, XA2_DETAILS * details);                                            \
    HRESULT(WINAPI *SetOutputVoices)(T * self, const XA2_SENDS *sends);                                        \
    HRESULT(WINAPI *SetEffectChain)(T * self, const void *chain);                                              \
    HRESULT(WINAPI *EnableEffect)(T * self, UINT32 index, UINT32 set);                                         \
    HRESULT(WINAPI *DisableEffect)(T * self, UINT32 index, UINT32 set);                                        \
    void(WINAPI *GetEffectState)(T * self, UINT32 index, BOOL * enabled);                                      \
    HRESULT(WINAPI *SetEffectParameters)(T * self, UINT32 index, const void *parameters, UINT32 bytes, UINT32 set); \
    HRESULT(WINAPI *GetEffectParameters)(T * self, UINT32 index, void *parameters, UINT32 bytes);              \
    HRESULT(WINAPI *SetFilterParameters)(T * self, const void *parameters, UINT32 set);                        \
    void(WINAPI *GetFilterParameters)(T * self, void *parameters);                                             \
    HRESULT(WINAPI *SetOutputFilterParameters)(T * self, XA2Voice * destination, const void *parameters, UINT32 set); \
    void(WINAPI *GetOutputFilterParameters)(T * self, XA2Voice * destination, void *parameters);               \
    HRESULT(WINAPI *SetVolume)(T * self, float volume, UINT32 set);                                            \
    void(WINAPI *GetVolume)(T * self, float *volume);                                                          \
    HRESULT(WINAPI *SetChannelVolumes)(T * self, UINT32 channels, const float *volumes, UINT32 set);           \
    void(WINAPI *GetChannelVolumes)(T * self, UINT32 channels, float *volumes);                                \
    HRESULT(WINAPI *SetOutputMatrix)(T * self, XA2Voice * destination, UINT32 sourceChannels,                  \
                                     UINT32 destinationChannels, const float *levels, UINT32 set);             \
    void(WINAPI *GetOutputMatrix)(T * self, XA2Voice * destination, UINT32 sourceChannels,                     \
                                  UINT32 destinationChannels, float *levels);                                  \
    void(WINAPI *DestroyVoice)(T * self)

/* Submix and mastering voices come back as this generic voice. */
struct XA2Voice {
    const struct {
        XA2_VOICE_METHODS(XA2Voice);
    } * v;
};

typedef struct XA2Source XA2Source;
/* The ten source-only methods follow the 19 shared ones. Because the prefix is identical, an
   XA2Source pointer can be passed where an XA2Voice is wanted. */
struct XA2Source {
    const struct {
        XA2_VOICE_METHODS(XA2Source);
        HRESULT(WINAPI *Start)(XA2Source *self, UINT32 flags, UINT32 set);
        HRESULT(WINAPI *Stop)(XA2Source *self, UINT32 flags, UINT32 set);
        HRESULT(WINAPI *SubmitSourceBuffer)(XA2Source *self, const XA2_BUFFER *buffer, const void *wma);
        HRESULT(WINAPI *FlushSourceBuffers)(XA2Source *self);
        HRESULT(WINAPI *Discontinuity)(XA2Source *self);
        HRESULT(WINAPI *ExitLoop)(XA2Source *self, UINT32 set);
        void(WINAPI *GetState)(XA2Source *self, XA2_STATE *state);
        HRESULT(WINAPI *SetFrequencyRatio)(XA2Source *self, float ratio, UINT32 set);
        void(WINAPI *GetFrequencyRatio)(XA2Source *self, float *ratio);
        HRESULT(WINAPI *SetSourceSampleRate)(XA2Source *self, UINT32 rate);
    } * v;
};

typedef struct XA2 XA2;
/* A COM object with the IUnknown methods first. Release drops the reference that CoCreateInstance
   returned. */
struct XA2 {
    const struct {
        HRESULT(WINAPI *QueryInterface)(XA2 *self, const GUID *riid, void **object);
        ULONG(WINAPI *AddRef)(XA2 *self);
        ULONG(WINAPI *Release)(XA2 *self);
        HRESULT(WINAPI *GetDeviceCount)(XA2 *self, UINT32 *count);
        HRESULT(WINAPI *GetDeviceDetails)(XA2 *self, UINT32 index, XA2_DEVICE_DETAILS *details);
        HRESULT(WINAPI *Initialize)(XA2 *self, UINT32 flags, UINT32 processor);
        HRESULT(WINAPI *RegisterForCallbacks)(XA2 *self, void *callback);
        void(WINAPI *UnregisterForCallbacks)(XA2 *self, void *callback);
        /* maxRatio is the upper bound that SetFrequencyRatio may later use for this voice. */
        HRESULT(WINAPI *CreateSourceVoice)(XA2 *self, XA2Source **voice, const WAVEFORMATEX *format, UINT32 flags,
                                           float maxRatio, XA2Callback *callback, const XA2_SENDS *sends,
                                           const void *chain);
        HRESULT(WINAPI *CreateSubmixVoice)(XA2 *self, XA2Voice **voice, UINT32 channels, UINT32 rate, UINT32 flags,
                                           UINT32 stage, const XA2_SENDS *sends, const void *chain);
        HRESULT(WINAPI *CreateMasteringVoice)(XA2 *self, XA2Voice **voice, UINT32 channels, UINT32 rate,
                                              UINT32 flags, UINT32 device, const void *chain);
        HRESULT(WINAPI *StartEngine)(XA2 *self);
        void(WINAPI *StopEngine)(XA2 *self);
        HRESULT(WINAPI *CommitChanges)(XA2 *self, UINT32 set);
        void(WINAPI *GetPerformanceData)(XA2 *self, void *data);
        void(WINAPI *SetDebugConfiguration)(XA2 *self, const void *configuration, void *reserved);
    } * v;
};

/* XAudio2Create as the 2.7 header has it: the class, then Initialize. */
__attribute__((unused)) static HRESULT xa2_create(XA2 **engine)
{
    *engine = NULL;
    /* COM must already be initialized on the calling thread. If Initialize fails, *engine is still
       set and the caller must Release it; if CoCreateInstance fails, it stays NULL. */
    HRESULT result = CoCreateInstance(&kCLSID_XAudio2, NULL, CLSCTX_INPROC_SERVER, &kIID_IXAudio2, (void **)engine);
    if (result == S_OK)
        result = (*engine)->v->Initialize(*engine, 0, XAUDIO2_DEFAULT_PROCESSOR);
    return result;
}

/* An alias, so XAudio2 programs can build their format with the shared tone helper. */
#define xa2_format qintone_format

/* Zero-initialized, so PlayBegin, PlayLength and every loop field are 0 and Flags carries nothing. */
__attribute__((unused)) static XA2_BUFFER xa2_buffer(const void *data, DWORD bytes, void *context)
{
    XA2_BUFFER buffer = {0};
    buffer.AudioBytes = bytes;
    buffer.pAudioData = (const BYTE *)data;
    buffer.pContext = context;
    return buffer;
}

#endif
