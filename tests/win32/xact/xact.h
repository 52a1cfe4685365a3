/* XACT 3 for the test programs, declared by hand from the public
   documentation (mingw has no XACT header): the engine, sound bank, wave
   bank, cue and wave interfaces with their methods in the published order,
   the records the engine and the game exchange (tightly packed), the codes,
   and what the programs share: reading the generated banks into memory of
   their own, making and initialising an engine, waiting for a cue. */
#ifndef XACT_H
#define XACT_H

#include "qincalls.h"

#include <mmreg.h>
#include <objbase.h>

/* Class identifier that xact_engine passes to CoCreateInstance to make the engine in this process. */
static const GUID kCLSID_XACTEngine = {0x962f5027, 0x99be, 0x4692, {0xa4, 0x68, 0x85, 0x80, 0x2c, 0xf8, 0xde, 0x61}};
/* The pointer returned for this interface is read through XactEngineTable, so that table's slots
   must follow this interface's order. */
static const GUID kIID_IXACT3Engine = {0xb1ee676a, 0xd9cd, 0x4d2a, {0x89, 0xa8, 0xfa, 0x53, 0xeb, 0x9e, 0x48, 0x0b}};

/* Engine result codes the tests compare calls against. The high bit of each is set, so FAILED()
   holds for every one. */
#define XACTENGINE_E_ALREADYINITIALIZED ((HRESULT)0x8AC70001)
#define XACTENGINE_E_NOTINITIALIZED ((HRESULT)0x8AC70002)
#define XACTENGINE_E_INVALIDDATA ((HRESULT)0x8AC70007)
#define XACTENGINE_E_INSTANCELIMITFAILTOPLAY ((HRESULT)0x8AC70008)
#define XACTENGINE_E_INVALIDVARIABLEINDEX ((HRESULT)0x8AC7000A)
#define XACTENGINE_E_INVALIDCATEGORY ((HRESULT)0x8AC7000B)
#define XACTENGINE_E_INVALIDCUEINDEX ((HRESULT)0x8AC7000C)
/* Generic codes in the same HRESULT form, kept beside the engine codes for comparison. */
#define XACT_E_BADARGUMENT ((HRESULT)0x80000003)
#define XACT_E_REFUSED ((HRESULT)0x80000008)

/* Bits of the word the GetState methods fill. They are tested with & rather than ==, as
   xact_wait_stopped does with STOPPED, so other bits set in the word do not hide the one sought. */
#define XACT_STATE_PREPARED 0x04
#define XACT_STATE_PLAYING 0x08
#define XACT_STATE_STOPPED 0x20
#define XACT_STATE_PAUSED 0x40

/* Values for the type byte of the notification records. A description passed to
   RegisterNotification names one of them. */
#define XACTNOTIFICATIONTYPE_CUESTOP 3
#define XACTNOTIFICATIONTYPE_CUEDESTROYED 4
#define XACTNOTIFICATIONTYPE_WAVEPLAY 13
/* Set in the description's flags byte. XACTINDEX_INVALID is the all-ones 16-bit index. */
#define XACT_FLAG_NOTIFICATION_PERSIST 0x01
#define XACTINDEX_INVALID 0xFFFF

/* Each object type is defined below as a single pointer to its method table, so every call is
   written obj->v->Method(obj, ...). */
typedef struct XactEngine XactEngine;
typedef struct XactSoundBank XactSoundBank;
typedef struct XactWaveBank XactWaveBank;
typedef struct XactCue XactCue;
typedef struct XactWave XactWave;

#pragma pack(push, 1)
/* Packing at 1 inserts no padding: flags sits at offset 1 and pSoundBank directly at offset 2. The
   record must keep exactly this layout for the engine to read it. */
typedef struct {
    BYTE type;
    BYTE flags;
    XactSoundBank *pSoundBank;
    XactWaveBank *pWaveBank;
    XactCue *pCue;
    XactWave *pWave;
    WORD cueIndex;
    WORD waveIndex;
    void *pvContext;
} XACT_NOTIFICATION_DESCRIPTION;

/* The engine fills this and passes it to fnNotificationCallback. The type byte decides which
   member of the union is meaningful. */
typedef struct {
    BYTE type;
    /* Because of the packing, timeStamp starts at offset 1, directly after type. */
    LONG timeStamp;
    void *pvContext;
    union {
        struct {
            WORD cueIndex;
            XactSoundBank *pSoundBank;
            XactCue *pCue;
        } cue;
        struct {
            XactWaveBank *pWaveBank;
            WORD waveIndex;
            WORD cueIndex;
            XactSoundBank *pSoundBank;
            XactCue *pCue;
            XactWave *pWave;
        } wave;
    };
} XACT_NOTIFICATION;

/* xact_engine zeroes this record and then sets only the settings buffer, its size and the
   callback. Every other field, including the file callbacks and XAudio2 pointers, reaches the
   engine as zero or NULL. */
typedef struct {
    DWORD lookAheadTime;
    const void *pGlobalSettingsBuffer;
    DWORD globalSettingsBufferSize;
    DWORD globalSettingsFlags;
    DWORD globalSettingsAllocAttributes;
    void *readFileCallback;
    void *getOverlappedResultCallback;
    /* The engine calls this with the packed notification record. WINAPI gives it the calling
       convention the engine uses. */
    void(WINAPI *fnNotificationCallback)(const XACT_NOTIFICATION *notification);
    const WCHAR *pRendererID;
    void *pXAudio2;
    void *pMasteringVoice;
} XACT_RUNTIME_PARAMETERS;

/* Filled by GetCueProperties. friendlyName is a fixed 256-byte array, and the packing leaves no
   gap between the BOOL and the WORD fields. */
typedef struct {
    char friendlyName[256];
    BOOL interactive;
    WORD iaVariableIndex;
    WORD numVariations;
    BYTE maxInstances;
    BYTE currentInstances;
} XACT_CUE_PROPERTIES;

/* Filled by the wave's GetProperties. Here friendlyName is 64 bytes. */
typedef struct {
    char friendlyName[64];
    DWORD format;
    DWORD durationInSamples;
    DWORD loopStart;
    DWORD loopLength;
    BOOL streaming;
    BOOL backgroundMusic;
} XACT_WAVE_INSTANCE_PROPERTIES;
#pragma pack(pop)

/* The cue instance properties block: its records at their natural
   alignment. */
#define CUE_INSTANCE_CUE 4
/* Byte offsets into the block that the cue's GetProperties hands back through its BYTE **
   argument. The tests read fields at these offsets instead of through a packed struct. */
#define CUE_INSTANCE_VARIATION_INDEX 272
#define CUE_INSTANCE_SOUND_CATEGORY 288
#define CUE_INSTANCE_SOUND_TRACKS 300

/* A call goes through the slot at its position. Inserting, removing or reordering any entry,
   including the void * ones, would send every later call to the wrong function. */
typedef struct {
    HRESULT(WINAPI *QueryInterface)(XactEngine *self, REFIID riid, void **object);
    ULONG(WINAPI *AddRef)(XactEngine *self);
    ULONG(WINAPI *Release)(XactEngine *self);
    HRESULT(WINAPI *GetRendererCount)(XactEngine *self, WORD *count);
    HRESULT(WINAPI *GetRendererDetails)(XactEngine *self, WORD index, void *details);
    HRESULT(WINAPI *GetFinalMixFormat)(XactEngine *self, WAVEFORMATEXTENSIBLE *format);
    HRESULT(WINAPI *Initialize)(XactEngine *self, const XACT_RUNTIME_PARAMETERS *parameters);
    HRESULT(WINAPI *ShutDown)(XactEngine *self);
    HRESULT(WINAPI *DoWork)(XactEngine *self);
    HRESULT(WINAPI *CreateSoundBank)(XactEngine *self, const void *buffer, DWORD size, DWORD flags,
                                     DWORD allocAttributes, XactSoundBank **bank);
    HRESULT(WINAPI *CreateInMemoryWaveBank)(XactEngine *self, const void *buffer, DWORD size, DWORD flags,
                                            DWORD allocAttributes, XactWaveBank **bank);
    /* Methods the tests never call. They are typed void * only to hold their slots, so the methods
       below keep their offsets. */
    void *CreateStreamingWaveBank;
    void *PrepareWave;
    void *PrepareInMemoryWave;
    void *PrepareStreamingWave;
    HRESULT(WINAPI *RegisterNotification)(XactEngine *self, const XACT_NOTIFICATION_DESCRIPTION *description);
    HRESULT(WINAPI *UnRegisterNotification)(XactEngine *self, const XACT_NOTIFICATION_DESCRIPTION *description);
    /* Returns an index rather than an HRESULT. Stop, SetVolume and Pause take that WORD as their
       category. */
    WORD(WINAPI *GetCategory)(XactEngine *self, const char *name);
    HRESULT(WINAPI *Stop)(XactEngine *self, WORD category, DWORD flags);
    HRESULT(WINAPI *SetVolume)(XactEngine *self, WORD category, float volume);
    HRESULT(WINAPI *Pause)(XactEngine *self, WORD category, BOOL pause);
    /* Same pattern: the index looked up by name is what SetGlobalVariable and GetGlobalVariable
       take. */
    WORD(WINAPI *GetGlobalVariableIndex)(XactEngine *self, const char *name);
    HRESULT(WINAPI *SetGlobalVariable)(XactEngine *self, WORD index, float value);
    HRESULT(WINAPI *GetGlobalVariable)(XactEngine *self, WORD index, float *value);
} XactEngineTable;
struct XactEngine {
    const XactEngineTable *v;
};

typedef struct {
    WORD(WINAPI *GetCueIndex)(XactSoundBank *self, const char *name);
    HRESULT(WINAPI *GetNumCues)(XactSoundBank *self, WORD *count);
    HRESULT(WINAPI *GetCueProperties)(XactSoundBank *self, WORD index, XACT_CUE_PROPERTIES *properties);
    /* Prepare and Play both hand the new cue back through the last argument. */
    HRESULT(WINAPI *Prepare)(XactSoundBank *self, WORD index, DWORD flags, DWORD timeOffset, XactCue **cue);
    HRESULT(WINAPI *Play)(XactSoundBank *self, WORD index, DWORD flags, DWORD timeOffset, XactCue **cue);
    HRESULT(WINAPI *Stop)(XactSoundBank *self, WORD index, DWORD flags);
    HRESULT(WINAPI *Destroy)(XactSoundBank *self);
    HRESULT(WINAPI *GetState)(XactSoundBank *self, DWORD *state);
} XactSoundBankTable;
struct XactSoundBank {
    const XactSoundBankTable *v;
};

typedef struct {
    HRESULT(WINAPI *Destroy)(XactWaveBank *self);
    HRESULT(WINAPI *GetNumWaves)(XactWaveBank *self, WORD *count);
    WORD(WINAPI *GetWaveIndex)(XactWaveBank *self, const char *name);
    HRESULT(WINAPI *GetWaveProperties)(XactWaveBank *self, WORD index, void *properties);
    /* Unlike the sound bank, the wave bank's Prepare and Play also take a loop count byte. */
    HRESULT(WINAPI *Prepare)(XactWaveBank *self, WORD index, DWORD flags, DWORD offset, BYTE loops, XactWave **wave);
    HRESULT(WINAPI *Play)(XactWaveBank *self, WORD index, DWORD flags, DWORD offset, BYTE loops, XactWave **wave);
    HRESULT(WINAPI *Stop)(XactWaveBank *self, WORD index, DWORD flags);
    HRESULT(WINAPI *GetState)(XactWaveBank *self, DWORD *state);
} XactWaveBankTable;
struct XactWaveBank {
    const XactWaveBankTable *v;
};

typedef struct {
    HRESULT(WINAPI *Play)(XactCue *self);
    HRESULT(WINAPI *Stop)(XactCue *self, DWORD flags);
    HRESULT(WINAPI *GetState)(XactCue *self, DWORD *state);
    HRESULT(WINAPI *Destroy)(XactCue *self);
    HRESULT(WINAPI *SetMatrixCoefficients)(XactCue *self, UINT sources, UINT destinations, float *matrix);
    WORD(WINAPI *GetVariableIndex)(XactCue *self, const char *name);
    HRESULT(WINAPI *SetVariable)(XactCue *self, WORD index, float value);
    HRESULT(WINAPI *GetVariable)(XactCue *self, WORD index, float *value);
    HRESULT(WINAPI *Pause)(XactCue *self, BOOL pause);
    /* Hands back a pointer to a byte block, which is read with the CUE_INSTANCE_ offsets. */
    HRESULT(WINAPI *GetProperties)(XactCue *self, BYTE **properties);
    HRESULT(WINAPI *SetOutputVoices)(XactCue *self, const void *sends);
    HRESULT(WINAPI *SetOutputVoiceMatrix)(XactCue *self, const void *voice, UINT sources, UINT destinations,
                                          const float *matrix);
} XactCueTable;
struct XactCue {
    const XactCueTable *v;
};

typedef struct {
    HRESULT(WINAPI *Destroy)(XactWave *self);
    HRESULT(WINAPI *Play)(XactWave *self);
    HRESULT(WINAPI *Stop)(XactWave *self, DWORD flags);
    HRESULT(WINAPI *Pause)(XactWave *self, BOOL pause);
    HRESULT(WINAPI *GetState)(XactWave *self, DWORD *state);
    HRESULT(WINAPI *SetPitch)(XactWave *self, SHORT pitch);
    HRESULT(WINAPI *SetVolume)(XactWave *self, float volume);
    HRESULT(WINAPI *SetMatrixCoefficients)(XactWave *self, UINT sources, UINT destinations, float *matrix);
    HRESULT(WINAPI *GetProperties)(XactWave *self, XACT_WAVE_INSTANCE_PROPERTIES *properties);
} XactWaveTable;
struct XactWave {
    const XactWaveTable *v;
};

/* A generated bank packed beside the program, in memory of its own that
   stays for the program's life; NULL when it cannot be read. */
__attribute__((unused)) static BYTE *xact_read(const char *name, DWORD *size)
{
    /* With FILE_SHARE_READ, the open succeeds even while another reader holds the bank file open. */
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    *size = GetFileSize(file, NULL);
    /* At least one byte is requested because VirtualAlloc refuses a zero size. An empty file
       therefore still gets a non-NULL, zero-filled page. */
    BYTE *data = VirtualAlloc(NULL, *size ? *size : 1, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    DWORD read = 0;
    /* A failed or short read turns the result into NULL, so callers only ever get a buffer holding
       the whole file. *size is set either way. */
    if (data && (!ReadFile(file, data, *size, &read, NULL) || read != *size))
        data = NULL;
    /* The handle is closed on every path past the open. The memory is kept for the program's life
       and is not freed here. */
    CloseHandle(file);
    return data;
}

/* An engine, initialised with the settings; NULL after a failed check. */
__attribute__((unused)) static XactEngine *xact_engine(const BYTE *settings, DWORD size,
                                                      void(WINAPI *callback)(const XACT_NOTIFICATION *))
{
    XactEngine *engine = NULL;
    HRESULT made = CoCreateInstance(&kCLSID_XACTEngine, NULL, CLSCTX_INPROC_SERVER, &kIID_IXACT3Engine,
                                    (void **)&engine);
    /* The check only records the result and carries on. The NULL test below is what stops after a
       failed creation. */
    qintest_check_eq(made, S_OK, "engine-created", "CoCreateInstance");
    if (!engine)
        return NULL;
    XACT_RUNTIME_PARAMETERS parameters;
    /* Zeroing first matters because only three fields are set. Anything left over from the stack
       would otherwise be read by the engine as a buffer, callback or renderer. */
    memset(&parameters, 0, sizeof parameters);
    parameters.pGlobalSettingsBuffer = settings;
    parameters.globalSettingsBufferSize = size;
    parameters.fnNotificationCallback = callback;
    /* Initialize's result only feeds the check. The engine is returned whatever Initialize gives
       back. */
    qintest_check_eq(engine->v->Initialize(engine, &parameters), S_OK, "engine-initialized", "Initialize");
    return engine;
}

/* DoWork until the cue has stopped: true when it has. The bound only
   guards against a hang. */
__attribute__((unused)) static int xact_wait_stopped(XactEngine *engine, XactCue *cue, DWORD ms)
{
    /* GetTickCount wraps about every 49.7 days. The unsigned subtraction below still gives the
       elapsed time across the wrap. */
    DWORD start = GetTickCount();
    for (;;) {
        /* DoWork is called each round before the state is read, giving the engine a chance to
           process the cue between polls. */
        engine->v->DoWork(engine);
        DWORD state = 0;
        cue->v->GetState(cue, &state);
        if (state & XACT_STATE_STOPPED)
            return 1;
        /* With ms = 2000, the loop gives up on the first poll taken more than 2000 ms after the
           start, roughly 400 rounds given the 5 ms sleep. */
        if (GetTickCount() - start > ms)
            return 0;
        Sleep(5);
    }
}

#endif
