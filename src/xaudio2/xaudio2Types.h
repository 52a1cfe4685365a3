// XAudio2 2.7 as the game sees it: its structures (tightly packed, as the
// SDK declares them), constants, result codes and interfaces. Voices have
// no IUnknown: their tables start with GetVoiceDetails.
#pragma once

#include "common/comobject.h"
#include "common/winaudio.h"

#include <cstddef>

// Both device-level codes are returned as they stand; the cast turns each unsigned literal with
// its high bit set into the signed HRESULT explicitly.
constexpr HRESULT XAUDIO2_E_INVALID_CALL = static_cast<HRESULT>(0x88960001);
constexpr HRESULT XAUDIO2_E_DEVICE_INVALIDATED = static_cast<HRESULT>(0x88960004);
// XAudio2 answers a bad argument with the plain Windows code.
constexpr HRESULT XAUDIO2_INVALID_ARGUMENT = 87;
constexpr HRESULT XAUDIO2_ALREADY_INITIALIZED = 0x4DF;

// Sizes each source voice's fixed ring of QueuedBuffer slots, so a voice has room for at most 64
// waiting buffers and a submit allocates nothing.
constexpr UINT XAUDIO2_MAX_QUEUED_BUFFERS = 64;
constexpr UINT XAUDIO2_MAX_AUDIO_CHANNELS = 64;
constexpr UINT XAUDIO2_MIN_SAMPLE_RATE = 1000;
constexpr UINT XAUDIO2_MAX_SAMPLE_RATE = 200000;
// Loop counts run from 0 to 254; 255 is not a count but the infinite marker, and a QueuedBuffer's
// loopsLeft stores it to mean for ever.
constexpr UINT XAUDIO2_MAX_LOOP_COUNT = 254;
constexpr UINT XAUDIO2_LOOP_INFINITE = 255;
constexpr UINT XAUDIO2_MAX_BUFFER_BYTES = 0x80000000u;
// The engine-wide range for frequency ratios; each source voice also keeps the maxFrequencyRatio
// it was created with.
constexpr float XAUDIO2_MIN_FREQ_RATIO = 1.0f / 1024;
constexpr float XAUDIO2_MAX_FREQ_RATIO = 1024.0f;
constexpr float XAUDIO2_DEFAULT_FREQ_RATIO = 2.0f;
// Both are 0, so an operationSet of 0 applies a change at once, and the same 0 given to
// CommitChanges means every pending set.
constexpr UINT XAUDIO2_COMMIT_NOW = 0;
constexpr UINT XAUDIO2_COMMIT_ALL = 0;
// PLAY_TAILS goes in Stop's flags (RealStop takes it as tails); END_OF_STREAM goes in an
// XAUDIO2_BUFFER's Flags.
constexpr UINT XAUDIO2_PLAY_TAILS = 0x20;
constexpr UINT XAUDIO2_END_OF_STREAM = 0x40;
constexpr UINT XAUDIO2_VOICE_USEFILTER = 0x8;
// 0 in a creation call's channel or rate asks for the default.
constexpr UINT XAUDIO2_DEFAULT_CHANNELS = 0;
constexpr UINT XAUDIO2_DEFAULT_SAMPLERATE = 0;

// Compressed format tags; a WMA buffer comes with an XAUDIO2_BUFFER_WMA packet table beside it.
constexpr WORD WAVE_FORMAT_WMAUDIO2 = 0x161;
constexpr WORD WAVE_FORMAT_XMA2 = 0x166;

#pragma pack(push, 1)

struct XAUDIO2_DEVICE_DETAILS {
    WCHAR DeviceID[256];
    WCHAR DisplayName[256];
    DWORD Role;
    WAVEFORMATEXTENSIBLE OutputFormat;
};
// Worked size: two 256-WCHAR names take 512 bytes each, and Role's 4 bytes put OutputFormat at
// 1028; its 40 bytes make 1068.
static_assert(sizeof(XAUDIO2_DEVICE_DETAILS) == 1068 && offsetof(XAUDIO2_DEVICE_DETAILS, OutputFormat) == 1028);

struct XAUDIO2_VOICE_DETAILS {
    UINT CreationFlags;
    UINT InputChannels;
    UINT InputSampleRate;
};
// Three UINTs, 12 bytes, with nothing between them.
static_assert(sizeof(XAUDIO2_VOICE_DETAILS) == 12);

class IXAudio2VoiceQIN;

struct XAUDIO2_SEND_DESCRIPTOR {
    UINT Flags;
    IXAudio2VoiceQIN* pOutputVoice;
};
// 8 bytes takes a 4-byte pointer, so these asserts hold only in a 32-bit build, the layout the
// game passes in.
static_assert(sizeof(XAUDIO2_SEND_DESCRIPTOR) == 8);

// SendCount descriptors start at pSends; a null XAUDIO2_VOICE_SENDS* itself means the mastering
// voice alone, and every destination must be a live voice of the same engine.
struct XAUDIO2_VOICE_SENDS {
    UINT SendCount;
    XAUDIO2_SEND_DESCRIPTOR* pSends;
};
static_assert(sizeof(XAUDIO2_VOICE_SENDS) == 8);

// Left without a size check: the wrappers' SetEffectChain ignores the chain and runs no effects.
struct XAUDIO2_EFFECT_CHAIN {
    UINT EffectCount;
    void* pEffectDescriptors;
};

// The wrappers accept and drop every filter setting; the getters report what the Imp's
// GetFilterParameters fills in.
struct XAUDIO2_FILTER_PARAMETERS {
    DWORD Type;
    float Frequency;
    float OneOverQ;
};
static_assert(sizeof(XAUDIO2_FILTER_PARAMETERS) == 12);

struct XAUDIO2_BUFFER {
    UINT Flags;
    UINT AudioBytes;
    const BYTE* pAudioData;
    UINT PlayBegin;
    UINT PlayLength;
    UINT LoopBegin;
    UINT LoopLength;
    UINT LoopCount;
    void* pContext;
};
// Offsets with no padding: Flags 0, AudioBytes 4, pAudioData 8, then five UINTs from 12 to 28, and
// pContext 32, 36 bytes in all; pContext is the value the buffer callbacks hand back.
static_assert(sizeof(XAUDIO2_BUFFER) == 36 && offsetof(XAUDIO2_BUFFER, pContext) == 32);

struct XAUDIO2_BUFFER_WMA {
    const UINT* pDecodedPacketCumulativeBytes;
    UINT PacketCount;
};

// GetState fills this; packing puts SamplesPlayed straight after the 4-byte pointer and the 4-byte
// count, at 8.
struct XAUDIO2_VOICE_STATE {
    void* pCurrentBufferContext;
    UINT BuffersQueued;
    ULONGLONG SamplesPlayed;
};
static_assert(sizeof(XAUDIO2_VOICE_STATE) == 16 && offsetof(XAUDIO2_VOICE_STATE, SamplesPlayed) == 8);

struct XAUDIO2_PERFORMANCE_DATA {
    ULONGLONG AudioCyclesSinceLastQuery;
    ULONGLONG TotalCyclesSinceLastQuery;
    UINT MinimumCyclesPerQuantum;
    UINT MaximumCyclesPerQuantum;
    UINT MemoryUsageInBytes;
    UINT CurrentLatencyInSamples;
    UINT GlitchesSinceEngineStarted;
    UINT ActiveSourceVoiceCount;
    UINT TotalSourceVoiceCount;
    UINT ActiveSubmixVoiceCount;
    UINT ActiveResamplerCount;
    UINT ActiveMatrixMixCount;
    UINT ActiveXmaSourceVoices;
    UINT ActiveXmaStreams;
};
// Two ULONGLONGs (16 bytes) plus twelve UINTs (48 bytes) make 64.
static_assert(sizeof(XAUDIO2_PERFORMANCE_DATA) == 64);

#pragma pack(pop)

// The game's callback objects, called on the engine's graph-update thread.
class IXAudio2VoiceCallbackQIN {
public:
    // bytesRequired comes from the frames one render pass last asked for (mLastPull); the buffer
    // and loop events of that pass are delivered between PassStart and PassEnd.
    virtual void WINAPI OnVoiceProcessingPassStart(UINT bytesRequired) = 0;
    virtual void WINAPI OnVoiceProcessingPassEnd() = 0;
    virtual void WINAPI OnStreamEnd() = 0;
    // The three buffer callbacks receive the submitted buffer's pContext unchanged.
    virtual void WINAPI OnBufferStart(void* context) = 0;
    virtual void WINAPI OnBufferEnd(void* context) = 0;
    virtual void WINAPI OnLoopEnd(void* context) = 0;
    virtual void WINAPI OnVoiceError(void* context, HRESULT error) = 0;

protected:
    // Protected and non-virtual: the game owns its callback objects, so nothing here can delete
    // one through this pointer.
    ~IXAudio2VoiceCallbackQIN() = default;
};

class IXAudio2EngineCallbackQIN {
public:
    virtual void WINAPI OnProcessingPassStart() = 0;
    virtual void WINAPI OnProcessingPassEnd() = 0;
    virtual void WINAPI OnCriticalError(HRESULT error) = 0;

protected:
    ~IXAudio2EngineCallbackQIN() = default;
};

// The game calls by table position, so these nineteen methods must keep this order, with none
// inserted or removed; DestroyVoice is slot 18.
class IXAudio2VoiceQIN {
public:
    virtual void WINAPI GetVoiceDetails(XAUDIO2_VOICE_DETAILS* details) = 0;
    virtual HRESULT WINAPI SetOutputVoices(const XAUDIO2_VOICE_SENDS* sends) = 0;
    virtual HRESULT WINAPI SetEffectChain(const XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT WINAPI EnableEffect(UINT index, UINT operationSet) = 0;
    virtual HRESULT WINAPI DisableEffect(UINT index, UINT operationSet) = 0;
    virtual void WINAPI GetEffectState(UINT index, BOOL* enabled) = 0;
    virtual HRESULT WINAPI SetEffectParameters(UINT index, const void* parameters, UINT bytes, UINT operationSet) = 0;
    virtual HRESULT WINAPI GetEffectParameters(UINT index, void* parameters, UINT bytes) = 0;
    virtual HRESULT WINAPI SetFilterParameters(const XAUDIO2_FILTER_PARAMETERS* parameters, UINT operationSet) = 0;
    virtual void WINAPI GetFilterParameters(XAUDIO2_FILTER_PARAMETERS* parameters) = 0;
    virtual HRESULT WINAPI SetOutputFilterParameters(IXAudio2VoiceQIN* destination,
                                                     const XAUDIO2_FILTER_PARAMETERS* parameters,
                                                     UINT operationSet) = 0;
    virtual void WINAPI GetOutputFilterParameters(IXAudio2VoiceQIN* destination,
                                                  XAUDIO2_FILTER_PARAMETERS* parameters) = 0;
    virtual HRESULT WINAPI SetVolume(float volume, UINT operationSet) = 0;
    virtual void WINAPI GetVolume(float* volume) = 0;
    virtual HRESULT WINAPI SetChannelVolumes(UINT channels, const float* volumes, UINT operationSet) = 0;
    virtual void WINAPI GetChannelVolumes(UINT channels, float* volumes) = 0;
    virtual HRESULT WINAPI SetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels,
                                           UINT destinationChannels, const float* levels, UINT operationSet) = 0;
    virtual void WINAPI GetOutputMatrix(IXAudio2VoiceQIN* destination, UINT sourceChannels,
                                        UINT destinationChannels, float* levels) = 0;
    // Ends the voice before its engine does; the wrapper, and with it the Imp, is deleted.
    virtual void WINAPI DestroyVoice() = 0;

protected:
    // Protected so a voice can only be ended through DestroyVoice, never deleted by the game.
    ~IXAudio2VoiceQIN() = default;
};

// The ten source methods follow the nineteen base slots, so Start sits at index 19 of a source
// voice's table.
class IXAudio2SourceVoiceQIN : public IXAudio2VoiceQIN {
public:
    virtual HRESULT WINAPI Start(UINT flags, UINT operationSet) = 0;
    virtual HRESULT WINAPI Stop(UINT flags, UINT operationSet) = 0;
    virtual HRESULT WINAPI SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const XAUDIO2_BUFFER_WMA* wma) = 0;
    virtual HRESULT WINAPI FlushSourceBuffers() = 0;
    virtual HRESULT WINAPI Discontinuity() = 0;
    virtual HRESULT WINAPI ExitLoop(UINT operationSet) = 0;
    virtual void WINAPI GetState(XAUDIO2_VOICE_STATE* state) = 0;
    virtual HRESULT WINAPI SetFrequencyRatio(float ratio, UINT operationSet) = 0;
    virtual void WINAPI GetFrequencyRatio(float* ratio) = 0;
    virtual HRESULT WINAPI SetSourceSampleRate(UINT rate) = 0;

protected:
    ~IXAudio2SourceVoiceQIN() = default;
};

// Unlike a voice, the engine's table begins with IUnknownQIN's entries, and these follow in this
// order.
class IXAudio2QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetDeviceCount(UINT* count) = 0;
    virtual HRESULT WINAPI GetDeviceDetails(UINT index, XAUDIO2_DEVICE_DETAILS* details) = 0;
    virtual HRESULT WINAPI Initialize(UINT flags, UINT processor) = 0;
    virtual HRESULT WINAPI RegisterForCallbacks(IXAudio2EngineCallbackQIN* callback) = 0;
    virtual void WINAPI UnregisterForCallbacks(IXAudio2EngineCallbackQIN* callback) = 0;
    virtual HRESULT WINAPI CreateSourceVoice(IXAudio2SourceVoiceQIN** voice, const WAVEFORMATEX* format, UINT flags,
                                             float maxFrequencyRatio, IXAudio2VoiceCallbackQIN* callback,
                                             const XAUDIO2_VOICE_SENDS* sends, const XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT WINAPI CreateSubmixVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags,
                                             UINT processingStage, const XAUDIO2_VOICE_SENDS* sends,
                                             const XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT WINAPI CreateMasteringVoice(IXAudio2VoiceQIN** voice, UINT channels, UINT rate, UINT flags,
                                                UINT deviceIndex, const XAUDIO2_EFFECT_CHAIN* chain) = 0;
    virtual HRESULT WINAPI StartEngine() = 0;
    virtual void WINAPI StopEngine() = 0;
    // Runs the deferred changes queued under operationSet; XAUDIO2_COMMIT_ALL, being 0, selects
    // all of them.
    virtual HRESULT WINAPI CommitChanges(UINT operationSet) = 0;
    virtual void WINAPI GetPerformanceData(XAUDIO2_PERFORMANCE_DATA* data) = 0;
    virtual void WINAPI SetDebugConfiguration(const void* configuration, void* reserved) = 0;

protected:
    // Protected like the voice interfaces, so the game cannot delete the engine through this
    // interface.
    ~IXAudio2QIN() = default;
};
