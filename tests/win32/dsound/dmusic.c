/* DirectMusic through CoCreateInstance, as a game that uses it starts up:
   the performance's InitAudio opens the DirectSound device, a second call
   is refused, and after CloseDown it succeeds again; the loader fails to
   load a segment without handing out an object, and hands out empty
   scripts and audio paths; nothing ever plays. */
#include "qintest.h"

#define COBJMACROS
#include <initguid.h>
#include <dmusici.h>
#include <dsound.h>

/* ALREADY_INITED is the HRESULT expected from a second InitAudio that comes without a CloseDown in
   between. */
#define ALREADY_INITED ((HRESULT)0x88781151)
/* MARKER is a non-null pointer value put into out parameters, so a check can tell that the call
   wrote NULL over it. */
#define MARKER ((void *)0xBAADF00D)

/* The order matters here. InitAudio succeeds, a repeat is refused, CloseDown succeeds, and only
   then may InitAudio succeed again. */
static void performance(void)
{
    IDirectMusicPerformance8 *performance = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_DirectMusicPerformance, NULL, CLSCTX_INPROC_SERVER,
                              &IID_IDirectMusicPerformance8, (void **)&performance),
             S_OK, "performance-created");
    if (!performance)
        return;
    /* The first call passes NULL for both the music and sound out pointers, so nothing is handed
       out that would need releasing. */
    CHECK_EQ(IDirectMusicPerformance8_InitAudio(performance, NULL, NULL, NULL, DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                                64, DMUS_AUDIOF_ALL, NULL),
             S_OK, "init-audio");
    CHECK_EQ(IDirectMusicPerformance8_InitAudio(performance, NULL, NULL, NULL, DMUS_APATH_SHARED_STEREOPLUSREVERB,
                                                64, DMUS_AUDIOF_ALL, NULL),
             ALREADY_INITED, "init-audio-twice");
    /* Without this CloseDown the third InitAudio would meet the same refusal as the second. */
    CHECK_EQ(IDirectMusicPerformance8_CloseDown(performance), S_OK, "close-down");

    IDirectSound *sound = NULL;
    IDirectMusic *music = NULL;
    /* This time the call asks for both objects, and each must come back non-null. */
    CHECK_EQ(IDirectMusicPerformance8_InitAudio(performance, &music, &sound, NULL,
                                                DMUS_APATH_SHARED_STEREOPLUSREVERB, 64, DMUS_AUDIOF_ALL, NULL),
             S_OK, "init-audio-after-close-down");
    CHECK(sound != NULL && music != NULL, "init-audio-hands-out-both");
    /* The DirectSound it opened is the process's one device. */
    IDirectSound8 *device = NULL;
    CHECK_EQ(DirectSoundCreate8(NULL, &device, NULL), DS_OK, "directsound-create");
    /* The pointers are compared as void pointers because the two interface types differ. Equality
       shows that InitAudio opened the process's single device. */
    CHECK((void *)device == (void *)sound, "init-audio-opened-the-device");
    if (device)
        IDirectSound8_Release(device);
    if (sound)
        IDirectSound_Release(sound);
    if (music)
        IDirectMusic_Release(music);

    /* IsPlaying with no segment and no state must answer S_FALSE. */
    CHECK_EQ(IDirectMusicPerformance8_IsPlaying(performance, NULL, NULL), S_FALSE, "nothing-plays");
    /* Both times are pre-filled with non-zero values, so reading zeros proves that GetTime wrote
       them. */
    REFERENCE_TIME now = 123;
    MUSIC_TIME musicNow = 456;
    CHECK_EQ(IDirectMusicPerformance8_GetTime(performance, &now, &musicNow), S_OK, "get-time");
    CHECK(now == 0 && musicNow == 0, "get-time-writes-zero");
    IDirectMusicAudioPath *path = NULL;
    CHECK_EQ(IDirectMusicPerformance8_GetDefaultAudioPath(performance, &path), S_OK, "default-path");
    CHECK(path != NULL, "default-path-object");
    /* A result of 0 from Release shows the path carried only the one reference that
       GetDefaultAudioPath gave. */
    if (path)
        CHECK_EQ(IDirectMusicAudioPath_Release(path), 0, "default-path-one-reference");
    /* The segment-state slot starts as MARKER and must come back NULL. */
    IDirectMusicSegmentState *state = MARKER;
    CHECK_EQ(IDirectMusicPerformance8_GetSegmentState(performance, &state, 0), S_OK, "segment-state");
    CHECK(state == NULL, "segment-state-null");
    /* A result of 0 means the test's reference was the last one. */
    CHECK_EQ(IDirectMusicPerformance8_Release(performance), 0, "performance-released");
}

/* loader opens the loader, sets a search directory, then loads a segment that must fail and a
   script that must succeed. */
static void loader(void)
{
    IDirectMusicLoader8 *loader = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_DirectMusicLoader, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectMusicLoader8,
                              (void **)&loader),
             S_OK, "loader-created");
    if (!loader)
        return;
    CHECK_EQ(IDirectMusicLoader8_SetSearchDirectory(loader, &GUID_DirectMusicAllTypes, L"C:\\Music", FALSE), S_OK,
             "search-directory");
    void *segment = MARKER;
    /* The segment load must fail, and it must also overwrite MARKER with NULL. */
    HRESULT loaded = IDirectMusicLoader8_LoadObjectFromFile(loader, &CLSID_DirectMusicSegment,
                                                            &IID_IDirectMusicSegment8, L"theme.sgt", &segment);
    CHECK(FAILED(loaded), "segment-load-fails");
    CHECK(segment == NULL, "segment-load-null-object");
    IDirectMusicScript *script = NULL;
    CHECK_EQ(IDirectMusicLoader8_LoadObjectFromFile(loader, &CLSID_DirectMusicScript, &IID_IDirectMusicScript,
                                                    L"intro.spt", (void **)&script),
             S_OK, "script-load");
    if (script) {
        /* 77 is pre-filled, so a zero read back proves that GetVariableNumber wrote the value. */
        LONG value = 77;
        CHECK_EQ(script->lpVtbl->GetVariableNumber(script, L"Level", &value, NULL), S_OK, "script-number");
        CHECK_EQ(value, 0, "script-number-zero");
        /* `name` starts as "x". S_FALSE for routine index 0 means the script has no routines. */
        WCHAR name[8] = {'x', 0};
        CHECK_EQ(script->lpVtbl->EnumRoutine(script, 0, name), S_FALSE, "script-no-routines");
        CHECK_EQ(IDirectMusicScript_Release(script), 0, "script-one-reference");
    }
    CHECK_EQ(IDirectMusicLoader8_Release(loader), 0, "loader-released");
}

/* CoInitialize runs before any CoCreateInstance. The performance checks come before the loader
   checks. */
void entry(void)
{
    CoInitialize(NULL);
    performance();
    loader();
    qintest_finish();
}
