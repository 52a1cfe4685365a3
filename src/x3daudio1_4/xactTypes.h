// XACT 3 as the game sees it: the result codes, the records exchanged with
// the game (tightly packed where the SDK packs them) and the interfaces,
// their methods in the SDK's slot order. Only the engine has IUnknown; the
// banks, cues and waves are plain tables of methods, each followed by the
// two destructors.
#pragma once

#include "common/comobject.h"
#include "common/winaudio.h"

#include <cstddef>

using XACTINDEX = WORD;
using XACTCATEGORY = WORD;
using XACTVARIABLEINDEX = WORD;
using XACTVARIABLEVALUE = float;
using XACTVOLUME = float;
using XACTPITCH = SHORT;
using XACTTIME = DWORD;
using XACTLOOPCOUNT = BYTE;

// The largest XACTINDEX. The wave bank answers it for a name it lacks, and its name search stops
// below it, so no real index equals it.
constexpr XACTINDEX XACTINDEX_INVALID = 0xFFFF;

// Cast from unsigned literals, each of these comes out negative, so FAILED() treats it as a
// failure; all of them share their upper 16 bits.
constexpr HRESULT XACTENGINE_E_ALREADYINITIALIZED = static_cast<HRESULT>(0x8AC70001);
constexpr HRESULT XACTENGINE_E_NOTINITIALIZED = static_cast<HRESULT>(0x8AC70002);
constexpr HRESULT XACTENGINE_E_INVALIDDATA = static_cast<HRESULT>(0x8AC70007);
constexpr HRESULT XACTENGINE_E_INSTANCELIMITFAILTOPLAY = static_cast<HRESULT>(0x8AC70008);
constexpr HRESULT XACTENGINE_E_INVALIDVARIABLEINDEX = static_cast<HRESULT>(0x8AC7000A);
constexpr HRESULT XACTENGINE_E_INVALIDCATEGORY = static_cast<HRESULT>(0x8AC7000B);
constexpr HRESULT XACTENGINE_E_INVALIDCUEINDEX = static_cast<HRESULT>(0x8AC7000C);
// The banks, cues and waves answer with the older numeric forms of
// E_INVALIDARG and E_FAIL.
constexpr HRESULT XACT_E_BADARGUMENT = static_cast<HRESULT>(0x80000003);
// Answered by the wave and wave-bank methods this runtime does not offer.
constexpr HRESULT XACT_E_REFUSED = static_cast<HRESULT>(0x80000008);

// Cue and wave states; GetState adds the pause bit.
constexpr DWORD XACT_STATE_CREATED = 0x01;
// The states take one bit each, from 0x01 to 0x40, so they can be tested with masks; PREPAREFAILED
// sits alone in the top bit.
constexpr DWORD XACT_STATE_PREPARING = 0x02;
constexpr DWORD XACT_STATE_PREPARED = 0x04;
constexpr DWORD XACT_STATE_PLAYING = 0x08;
constexpr DWORD XACT_STATE_STOPPING = 0x10;
constexpr DWORD XACT_STATE_STOPPED = 0x20;
constexpr DWORD XACT_STATE_PAUSED = 0x40;
constexpr DWORD XACT_STATE_PREPAREFAILED = 0x80000000;

// Notification types are plain numbers, not bits, unlike XACT_FLAG_NOTIFICATION_PERSIST, which is
// a bit in a description's flags.
constexpr BYTE XACTNOTIFICATIONTYPE_CUESTOP = 3;
constexpr BYTE XACTNOTIFICATIONTYPE_CUEDESTROYED = 4;
constexpr BYTE XACTNOTIFICATIONTYPE_WAVEPLAY = 13;
constexpr BYTE XACTNOTIFICATIONTYPE_LAST = 18;
constexpr BYTE XACT_FLAG_NOTIFICATION_PERSIST = 0x01;

// Declared ahead so that the packed records below can hold pointers to the interfaces defined
// after them.
class IXACT3SoundBankQIN;
class IXACT3WaveBankQIN;
class IXACT3CueQIN;
class IXACT3WaveQIN;

#pragma pack(push, 1)

// Packed with 4-byte pointers: type sits at 0 and flags at 1, the four interface pointers run from
// 2 to 18, then the two indexes and the context follow, 26 bytes in all.
struct XACT_NOTIFICATION_DESCRIPTION {
    BYTE type;
    BYTE flags;
    IXACT3SoundBankQIN* pSoundBank;
    IXACT3WaveBankQIN* pWaveBank;
    IXACT3CueQIN* pCue;
    IXACT3WaveQIN* pWave;
    XACTINDEX cueIndex;
    XACTINDEX waveIndex;
    void* pvContext;
};
// These asserts hold only where pointers are 4 bytes, so the header builds only for a 32-bit
// target.
static_assert(sizeof(XACT_NOTIFICATION_DESCRIPTION) == 26 && offsetof(XACT_NOTIFICATION_DESCRIPTION, cueIndex) == 18 &&
              offsetof(XACT_NOTIFICATION_DESCRIPTION, pvContext) == 22);

// 2 + 4 + 4 = 10 bytes, with no padding after cueIndex.
struct XACT_NOTIFICATION_CUE {
    XACTINDEX cueIndex;
    IXACT3SoundBankQIN* pSoundBank;
    IXACT3CueQIN* pCue;
};

// 4 + 2 + 2 + 4 + 4 + 4 = 20 bytes. This is the larger member, so it sets the size of the union.
struct XACT_NOTIFICATION_WAVE {
    IXACT3WaveBankQIN* pWaveBank;
    XACTINDEX waveIndex;
    XACTINDEX cueIndex;
    IXACT3SoundBankQIN* pSoundBank;
    IXACT3CueQIN* pCue;
    IXACT3WaveQIN* pWave;
};

// timeStamp sits unaligned at 1 and pvContext at 5, so the union starts at 9. cue.pCue then falls
// at 9 + 2 + 4 = 15 and wave.pWave at 9 + 16 = 25, and the record ends at 29.
struct XACT_NOTIFICATION {
    BYTE type;
    LONG timeStamp;
    void* pvContext;
    union {
        XACT_NOTIFICATION_CUE cue;
        XACT_NOTIFICATION_WAVE wave;
    };
};
static_assert(sizeof(XACT_NOTIFICATION) == 29 && offsetof(XACT_NOTIFICATION, cue) == 9 &&
              offsetof(XACT_NOTIFICATION, cue.pCue) == 15 && offsetof(XACT_NOTIFICATION, wave.pWave) == 25);

using XACT_NOTIFICATION_CALLBACK = void(WINAPI*)(const XACT_NOTIFICATION* notification);

// Two pointers, 8 bytes, which puts fnNotificationCallback at 20 + 8 = 28.
struct XACT_FILEIO_CALLBACKS {
    void* readFileCallback;
    void* getOverlappedResultCallback;
};

// Five 4-byte fields fill bytes 0 to 20 and the file callbacks 20 to 28; the remaining four
// pointers end at 44.
struct XACT_RUNTIME_PARAMETERS {
    DWORD lookAheadTime;
    const void* pGlobalSettingsBuffer;
    DWORD globalSettingsBufferSize;
    DWORD globalSettingsFlags;
    DWORD globalSettingsAllocAttributes;
    XACT_FILEIO_CALLBACKS fileIOCallbacks;
    XACT_NOTIFICATION_CALLBACK fnNotificationCallback;
    const WCHAR* pRendererID;
    void* pXAudio2;
    void* pMasteringVoice;
};
static_assert(sizeof(XACT_RUNTIME_PARAMETERS) == 44 && offsetof(XACT_RUNTIME_PARAMETERS, fnNotificationCallback) == 28);

// 256 + 4 + 2 + 2 + 1 + 1 = 266; packing keeps the record from being padded out to 268.
struct XACT_CUE_PROPERTIES {
    CHAR friendlyName[256];
    BOOL interactive;
    XACTINDEX iaVariableIndex;
    XACTINDEX numVariations;
    BYTE maxInstances;
    BYTE currentInstances;
};
static_assert(sizeof(XACT_CUE_PROPERTIES) == 266);

// 64 + 4 x 4 + 4 = 84 bytes; the instance record adds its BOOL, making 88.
struct XACT_WAVE_PROPERTIES {
    CHAR friendlyName[64];
    DWORD format;
    DWORD durationInSamples;
    DWORD loopStart;
    DWORD loopLength;
    BOOL streaming;
};

struct XACT_WAVE_INSTANCE_PROPERTIES {
    XACT_WAVE_PROPERTIES properties;
    BOOL backgroundMusic;
};
static_assert(sizeof(XACT_WAVE_INSTANCE_PROPERTIES) == 88);

// Parameters of methods this runtime does not offer, for their sizes on
// the stack.
struct WAVEBANKENTRY_QIN {
    // Six DWORDs, 24 bytes, passed by value.
    DWORD words[6];
};
// 4 + 4 + 4 + 2 = 14; without packing the record would be padded to 16.
struct XACT_STREAMING_PARAMETERS_QIN {
    HANDLE file;
    DWORD offset;
    DWORD flags;
    WORD packetSize;
};
static_assert(sizeof(XACT_STREAMING_PARAMETERS_QIN) == 14);

#pragma pack(pop)

// The cue instance properties block as the game reads it: the cue's
// properties, the chosen variation and its sound, each record at its
// natural alignment, then 12 bytes per track.
namespace XactInstanceProperties {
// Byte offsets from the start of the block. The 266-byte cue record spans bytes 4 to 270.
constexpr std::size_t kCue = 4;
// The variation's index and weight are two WORDs starting at 272.
constexpr std::size_t kVariationIndex = 272;
constexpr std::size_t kVariationWeight = 274;
// The sound's category, priority and pitch lie 2 bytes apart, and pitch, volume and track count
// lie 4 bytes apart.
constexpr std::size_t kSoundCategory = 288;
constexpr std::size_t kSoundPriority = 290;
constexpr std::size_t kSoundPitch = 292;
constexpr std::size_t kSoundVolume = 296;
constexpr std::size_t kSoundTrackCount = 300;
// Track i starts at 304 + 12 x i, so the third track (i = 2) starts at 328.
constexpr std::size_t kTracks = 304;
constexpr std::size_t kTrackBytes = 12;
} // namespace XactInstanceProperties

// Its slots follow IUnknown's. Callers reach methods by slot, so inserting, removing or reordering
// a method here shifts every later one.
class IXACT3EngineQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetRendererCount(XACTINDEX* count) = 0;
    virtual HRESULT WINAPI GetRendererDetails(XACTINDEX index, void* details) = 0;
    virtual HRESULT WINAPI GetFinalMixFormat(WAVEFORMATEXTENSIBLE* format) = 0;
    virtual HRESULT WINAPI Initialize(const XACT_RUNTIME_PARAMETERS* parameters) = 0;
    virtual HRESULT WINAPI ShutDown() = 0;
    virtual HRESULT WINAPI DoWork() = 0;
    virtual HRESULT WINAPI CreateSoundBank(const void* buffer, DWORD size, DWORD flags, DWORD allocAttributes,
                                           IXACT3SoundBankQIN** soundBank) = 0;
    virtual HRESULT WINAPI CreateInMemoryWaveBank(const void* buffer, DWORD size, DWORD flags, DWORD allocAttributes,
                                                  IXACT3WaveBankQIN** waveBank) = 0;
    virtual HRESULT WINAPI CreateStreamingWaveBank(const void* parameters, IXACT3WaveBankQIN** waveBank) = 0;
    virtual HRESULT WINAPI PrepareWave(DWORD flags, const char* path, WORD packetSize, DWORD alignment,
                                       DWORD playOffset, XACTLOOPCOUNT loopCount, IXACT3WaveQIN** wave) = 0;
    // The entry and the streaming parameters are taken by value, so their packed sizes decide how
    // many stack bytes these stdcall methods pop.
    virtual HRESULT WINAPI PrepareInMemoryWave(DWORD flags, WAVEBANKENTRY_QIN entry, DWORD* seekTable, BYTE* data,
                                               DWORD playOffset, XACTLOOPCOUNT loopCount, IXACT3WaveQIN** wave) = 0;
    virtual HRESULT WINAPI PrepareStreamingWave(DWORD flags, WAVEBANKENTRY_QIN entry,
                                                XACT_STREAMING_PARAMETERS_QIN streaming, DWORD alignment,
                                                DWORD* seekTable, DWORD playOffset, XACTLOOPCOUNT loopCount,
                                                IXACT3WaveQIN** wave) = 0;
    virtual HRESULT WINAPI RegisterNotification(const XACT_NOTIFICATION_DESCRIPTION* description) = 0;
    virtual HRESULT WINAPI UnRegisterNotification(const XACT_NOTIFICATION_DESCRIPTION* description) = 0;
    virtual XACTCATEGORY WINAPI GetCategory(const char* name) = 0;
    virtual HRESULT WINAPI Stop(XACTCATEGORY category, DWORD flags) = 0;
    virtual HRESULT WINAPI SetVolume(XACTCATEGORY category, XACTVOLUME volume) = 0;
    virtual HRESULT WINAPI Pause(XACTCATEGORY category, BOOL pause) = 0;
    virtual XACTVARIABLEINDEX WINAPI GetGlobalVariableIndex(const char* name) = 0;
    virtual HRESULT WINAPI SetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE value) = 0;
    virtual HRESULT WINAPI GetGlobalVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE* value) = 0;

protected:
    // Protected and non-virtual: nothing can be deleted through the interface, and the destructor
    // adds no slot, so the implementing class's virtual destructor comes after these methods.
    ~IXACT3EngineQIN() = default;
};

// There is no IUnknown here, so slot 0 is GetCueIndex.
class IXACT3SoundBankQIN {
public:
    virtual XACTINDEX WINAPI GetCueIndex(const char* name) = 0;
    virtual HRESULT WINAPI GetNumCues(XACTINDEX* count) = 0;
    virtual HRESULT WINAPI GetCueProperties(XACTINDEX index, XACT_CUE_PROPERTIES* properties) = 0;
    virtual HRESULT WINAPI Prepare(XACTINDEX index, DWORD flags, XACTTIME timeOffset, IXACT3CueQIN** cue) = 0;
    virtual HRESULT WINAPI Play(XACTINDEX index, DWORD flags, XACTTIME timeOffset, IXACT3CueQIN** cue) = 0;
    virtual HRESULT WINAPI Stop(XACTINDEX index, DWORD flags) = 0;
    virtual HRESULT WINAPI Destroy() = 0;
    virtual HRESULT WINAPI GetState(DWORD* state) = 0;

protected:
    ~IXACT3SoundBankQIN() = default;
};

// Slot 0 is Destroy, as it is for the wave interface.
class IXACT3WaveBankQIN {
public:
    virtual HRESULT WINAPI Destroy() = 0;
    virtual HRESULT WINAPI GetNumWaves(XACTINDEX* count) = 0;
    virtual XACTINDEX WINAPI GetWaveIndex(const char* name) = 0;
    virtual HRESULT WINAPI GetWaveProperties(XACTINDEX index, XACT_WAVE_PROPERTIES* properties) = 0;
    virtual HRESULT WINAPI Prepare(XACTINDEX index, DWORD flags, DWORD playOffset, XACTLOOPCOUNT loopCount,
                                   IXACT3WaveQIN** wave) = 0;
    virtual HRESULT WINAPI Play(XACTINDEX index, DWORD flags, DWORD playOffset, XACTLOOPCOUNT loopCount,
                                IXACT3WaveQIN** wave) = 0;
    virtual HRESULT WINAPI Stop(XACTINDEX index, DWORD flags) = 0;
    virtual HRESULT WINAPI GetState(DWORD* state) = 0;

protected:
    ~IXACT3WaveBankQIN() = default;
};

// The two output-voice methods of later SDKs come last: a game that calls
// them is answered instead of landing in a destructor.
class IXACT3CueQIN {
public:
    virtual HRESULT WINAPI Play() = 0;
    virtual HRESULT WINAPI Stop(DWORD flags) = 0;
    virtual HRESULT WINAPI GetState(DWORD* state) = 0;
    virtual HRESULT WINAPI Destroy() = 0;
    virtual HRESULT WINAPI SetMatrixCoefficients(UINT sourceChannels, UINT destinationChannels, float* matrix) = 0;
    virtual XACTVARIABLEINDEX WINAPI GetVariableIndex(const char* name) = 0;
    virtual HRESULT WINAPI SetVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE value) = 0;
    virtual HRESULT WINAPI GetVariable(XACTVARIABLEINDEX index, XACTVARIABLEVALUE* value) = 0;
    virtual HRESULT WINAPI Pause(BOOL pause) = 0;
    virtual HRESULT WINAPI GetProperties(BYTE** properties) = 0;
    virtual HRESULT WINAPI SetOutputVoices(const void* sends) = 0;
    virtual HRESULT WINAPI SetOutputVoiceMatrix(const void* voice, UINT sourceChannels, UINT destinationChannels,
                                                const float* matrix) = 0;

protected:
    ~IXACT3CueQIN() = default;
};

class IXACT3WaveQIN {
public:
    virtual HRESULT WINAPI Destroy() = 0;
    virtual HRESULT WINAPI Play() = 0;
    virtual HRESULT WINAPI Stop(DWORD flags) = 0;
    virtual HRESULT WINAPI Pause(BOOL pause) = 0;
    virtual HRESULT WINAPI GetState(DWORD* state) = 0;
    virtual HRESULT WINAPI SetPitch(XACTPITCH pitch) = 0;
    virtual HRESULT WINAPI SetVolume(XACTVOLUME volume) = 0;
    virtual HRESULT WINAPI SetMatrixCoefficients(UINT sourceChannels, UINT destinationChannels, float* matrix) = 0;
    virtual HRESULT WINAPI GetProperties(XACT_WAVE_INSTANCE_PROPERTIES* properties) = 0;
    virtual HRESULT WINAPI SetOutputVoices(const void* sends) = 0;
    virtual HRESULT WINAPI SetOutputVoiceMatrix(const void* voice, UINT sourceChannels, UINT destinationChannels,
                                                const float* matrix) = 0;

protected:
    ~IXACT3WaveQIN() = default;
};
