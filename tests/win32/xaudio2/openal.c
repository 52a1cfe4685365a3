/* OpenAL through the runtime's openal32.dll onto OpenAL Soft, whose wave
   backend (chosen by openal_run.sh) writes what it plays to a file that
   openal_check.py judges: a 1 kHz buffer played for 1 s, then a stream of
   four queued 2 kHz buffers. Also alGetProcAddress, the one effect slot
   with its error, strings below 2 GB, and devices and contexts as handles
   below 2 GB that every call taking them maps back. OpenAL's calls are
   declared by hand (C calling convention). */
#include "qintest.h"
#include "qintone.h"

/* Enum values from the OpenAL and ALC headers, which are not included here. */
#define AL_SOURCE_STATE 0x1010
#define AL_PLAYING 0x1012
#define AL_BUFFER 0x1009
#define AL_BUFFERS_PROCESSED 0x1016
#define AL_FORMAT_MONO16 0x1101
#define AL_VERSION 0xB002
#define AL_INVALID_ENUM 0xA002
#define AL_NO_ERROR 0
#define ALC_DEVICE_SPECIFIER 0x1005
#define ALC_FREQUENCY 0x1007
#define ALC_NO_ERROR 0
#define ALC_INVALID_CONTEXT 0xA002

/* Every import is __cdecl, unlike the WINAPI calls in the XAudio2 tests. */
#define AL __declspec(dllimport) __cdecl
AL void *alcOpenDevice(const char *name);
AL unsigned char alcCloseDevice(void *device);
AL void *alcCreateContext(void *device, const int *attributes);
AL void alcDestroyContext(void *context);
AL unsigned char alcMakeContextCurrent(void *context);
AL const char *alcGetString(void *device, int parameter);
AL void *alcGetCurrentContext(void);
AL void *alcGetContextsDevice(void *context);
AL void alcGetIntegerv(void *device, int parameter, int size, int *values);
AL int alcGetError(void *device);
AL void *alcCaptureOpenDevice(const char *name, unsigned frequency, int format, int samples);
AL unsigned char alcCaptureCloseDevice(void *device);
AL void alGenSources(int n, unsigned *names);
AL void alDeleteSources(int n, const unsigned *names);
AL void alSourcei(unsigned source, int parameter, int value);
AL void alGetSourcei(unsigned source, int parameter, int *value);
AL void alSourcePlay(unsigned source);
AL void alSourceQueueBuffers(unsigned source, int n, const unsigned *buffers);
AL void alSourceUnqueueBuffers(unsigned source, int n, unsigned *buffers);
AL void alGenBuffers(int n, unsigned *names);
AL void alDeleteBuffers(int n, const unsigned *names);
AL void alBufferData(unsigned buffer, int format, const void *data, int size, int frequency);
AL const char *alGetString(int parameter);
AL int alGetError(void);
AL void *alGetProcAddress(const char *name);
AL unsigned char alIsExtensionPresent(const char *name);
AL void alGenAuxiliaryEffectSlots(int n, unsigned *slots);
AL void alDeleteAuxiliaryEffectSlots(int n, const unsigned *slots);
AL unsigned char alIsAuxiliaryEffectSlot(unsigned slot);
AL void alGenEffects(int n, unsigned *effects);
AL unsigned char alIsEffect(unsigned effect);

#define RATE 44100
/* True when a pointer, taken as a 32-bit value, lies below 0x80000000. NULL also counts as low. */
#define LOW(p) ((DWORD)(p) < 0x80000000u)

static short gTone[RATE];
/* Four quarter-second buffers that together make one second of stream. */
static short gStream[4][RATE / 4];

/* Polls every 20 ms until the source leaves AL_PLAYING or 20 s pass. The state starts as
   AL_PLAYING, so at least one query is always made. */
static void wait_played(unsigned source, const char *name)
{
    int state = AL_PLAYING;
    DWORD start = GetTickCount();
    while (state == AL_PLAYING && GetTickCount() - start < 20000) {
        Sleep(20);
        alGetSourcei(source, AL_SOURCE_STATE, &state);
    }
    CHECK(state != AL_PLAYING, name);
}

static void effects(void)
{
    /* The library must hand back the very address this program imported, and NULL for a name it
       does not export. */
    CHECK(alGetProcAddress("alGenEffects") == (void *)alGenEffects, "proc-address-own-export");
    CHECK(alGetProcAddress("alNoSuchFunction") == NULL, "proc-address-unknown");
    /* The result is unused; the check is only that the call returns. */
    alIsExtensionPresent("ALC_EXT_EFX");
    unsigned first = 0, second = 0;
    /* Clears any pending error so the checks below see only what these calls raise. */
    alGetError();
    alGenAuxiliaryEffectSlots(1, &first);
    CHECK(first != 0 && alIsAuxiliaryEffectSlot(first) == 1 && alGetError() == AL_NO_ERROR, "slot-one");
    /* A second slot is refused while the first exists: second stays 0 and the error is
       AL_INVALID_ENUM. */
    alGenAuxiliaryEffectSlots(1, &second);
    CHECK(second == 0, "slot-second-not-made");
    CHECK_EQ(alGetError(), AL_INVALID_ENUM, "slot-second-invalid-enum");
    alDeleteAuxiliaryEffectSlots(1, &first);
    CHECK_EQ(alIsAuxiliaryEffectSlot(first), 0, "slot-deleted");
    /* Once the first slot is deleted, a new slot can be made again. */
    alGenAuxiliaryEffectSlots(1, &second);
    CHECK(second != 0 && alIsAuxiliaryEffectSlot(second) == 1, "slot-again");
    alDeleteAuxiliaryEffectSlots(1, &second);
    /* Preset to 7 so the check can tell whether alGenEffects wrote any names. They must stay 7,
       and 7 must not be an effect. */
    unsigned ids[4] = {7, 7, 7, 7};
    alGenEffects(4, ids);
    CHECK(ids[0] == 7 && ids[3] == 7 && alIsEffect(7) == 0, "effects-placeholders");
}

/* The game's device and context are handles below 2 GB that lead back to
   the library's objects in every call that takes them. */
static void handles(void *device, void *context)
{
    /* These are the pointers that alcOpenDevice and alcCreateContext returned to this program. */
    CHECK(LOW(device) && LOW(context), "handles-below-2gb");
    CHECK(alcGetCurrentContext() == context, "current-context-same-handle");
    CHECK(alcGetContextsDevice(context) == device, "contexts-device-same-handle");
    int frequency = 0;
    alcGetIntegerv(device, ALC_FREQUENCY, 1, &frequency);
    const char *name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    CHECK(frequency > 0 && name && name[0] && LOW(name) && alcGetError(device) == ALC_NO_ERROR,
          "device-handle-reaches-the-library");
    /* Clears the device-less error state first, so the next query reports only the refused call. */
    alcGetError(NULL);
    /* 0x1234 was never issued as a context. Making it current must fail, set ALC_INVALID_CONTEXT
       and leave the current context in place. */
    CHECK(!alcMakeContextCurrent((void *)0x1234) && alcGetError(NULL) == ALC_INVALID_CONTEXT,
          "unknown-context-refused");
    CHECK(alcGetCurrentContext() == context, "unknown-context-leaves-current");
    /* A capture device may be absent. Since NULL passes LOW, a handle is required to be low only
       when one is returned. */
    void *capture = alcCaptureOpenDevice(NULL, RATE, AL_FORMAT_MONO16, RATE / 10);
    CHECK(LOW(capture), "capture-device-below-2gb-or-none");
    if (capture)
        CHECK(alcCaptureCloseDevice(capture), "capture-device-closed");
}

void entry(void)
{
    void *device = alcOpenDevice(NULL);
    CHECK(device != NULL, "open-device");
    if (!device)
        qintest_finish();
    void *context = alcCreateContext(device, NULL);
    CHECK(context && alcMakeContextCurrent(context), "context");
    const char *version = alGetString(AL_VERSION);
    /* With a NULL device, the specifier string lists the device names. */
    const char *names = alcGetString(NULL, ALC_DEVICE_SPECIFIER);
    CHECK(version && version[0] && LOW(version) && names && LOW(names), "strings-below-2gb");
    handles(device, context);

    qintone_sine16(gTone, RATE, 1, 1000, RATE, 0.5);
    unsigned source = 0, buffer = 0;
    alGenSources(1, &source);
    alGenBuffers(1, &buffer);
    /* One second of 1 kHz, attached to the source as its static buffer. */
    alBufferData(buffer, AL_FORMAT_MONO16, gTone, sizeof gTone, RATE);
    alSourcei(source, AL_BUFFER, (int)buffer);
    alSourcePlay(source);
    wait_played(source, "tone-played");
    /* Silence after the tone separates it from the stream in the written file. */
    Sleep(300);
    /* Detaches the static buffer so that buffers can be queued on the source next. */
    alSourcei(source, AL_BUFFER, 0);

    unsigned queued[4];
    alGenBuffers(4, queued);
    for (int i = 0; i < 4; ++i) {
        qintone_sine16(gStream[i], RATE / 4, 1, 2000, RATE, 0.5);
        alBufferData(queued[i], AL_FORMAT_MONO16, gStream[i], sizeof gStream[i], RATE);
    }
    /* All four are queued at once and play back to back: one second of 2 kHz in total. */
    alSourceQueueBuffers(source, 4, queued);
    alSourcePlay(source);
    wait_played(source, "stream-played");
    int processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    /* Once the source has stopped, all four buffers must count as processed, which lets all four
       be unqueued. */
    CHECK_EQ(processed, 4, "stream-four-processed");
    alSourceUnqueueBuffers(source, 4, queued);
    Sleep(300);
    /* No alGetError call has been made since the start, so this check covers every AL call made so
       far. */
    CHECK_EQ(alGetError(), AL_NO_ERROR, "no-error");

    effects();

    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alDeleteBuffers(4, queued);
    /* The context stops being current before it is destroyed, and the device is closed last. */
    alcMakeContextCurrent(NULL);
    alcDestroyContext(context);
    CHECK(alcGetCurrentContext() == NULL, "no-current-context");
    CHECK(alcCloseDevice(device), "close-device");
    qintest_finish();
}
