/* What DirectSound plays, heard in the kept mix (QIN_AUDIO_KEEP): ten
   segments with silence between them, which mix_check.py finds and judges
   by frequency, left/right ratio and level:
     1 centre        a 1 kHz 16-bit stereo buffer as it is
     2 pan-left      SetPan(-10000)
     3 pan-600       SetPan(-600)
     4 volume-600    SetVolume(-600)
     5 frequency     SetFrequency(88200) on a 44,100 Hz buffer
     6 master        the primary buffer's volume at -1000
     7 sweep         a mono 3D source stepped from x = -10 to +10 at z = 1
     8 near          the mono source at z = 1 (minimum distance 1)
     9 far           the same at z = 10
    10 doppler       the source at z = 10 approaching at 34.029 m/s */
#include "dstest.h"

#define RATE 44100
#define STEREO_SECONDS 2
#define MONO_SECONDS 1

static DSound *gSound;
static HANDLE gStopped;

static short gStereo[RATE * STEREO_SECONDS * 2];
static short gMono[RATE * MONO_SECONDS];
/* 300 ms of stereo silence. */
static short gQuiet[RATE * 3 / 10 * 2];
static DSBuffer *gSilence;

static DSBuffer *make_buffer(DWORD flags, WAVEFORMATEX *format, const void *data, DWORD bytes)
{
    DSBUFFERDESC_ description = ds_description(flags | DSBCAPS_CTRLPOSITIONNOTIFY, bytes, format);
    DSBuffer *buffer = NULL;
    if (gSound->v->CreateSoundBuffer(gSound, &description, &buffer, NULL) != DS_OK)
        return NULL;
    ds_fill(buffer, data, bytes);
    DSNotify *notify = NULL;
    buffer->v->QueryInterface(buffer, &kIID_IDirectSoundNotify, (void **)&notify);
    if (notify) {
        DSBPOSITIONNOTIFY_ stop = {DSBPN_OFFSETSTOP, gStopped};
        notify->v->SetNotificationPositions(notify, 1, &stop);
        notify->v->Release(notify);
    }
    return buffer;
}

/* Plays the buffer once from its start and waits for its end. */
static void play_to_end(DSBuffer *buffer, const char *name)
{
    ResetEvent(gStopped);
    buffer->v->SetCurrentPosition(buffer, 0);
    HRESULT played = buffer->v->Play(buffer, 0, 0, 0);
    qintest_check_eq(played, DS_OK, name, "Play answered");
    qintest_check_eq(WaitForSingleObject(gStopped, 20000), WAIT_OBJECT_0, name, "the segment did not end");
}

/* The gap between two segments, played as a silent buffer: as long in the
   mix however slowly a loaded machine renders it, where a Sleep of the
   same length could leave too short a silence for the checker to see. */
static void gap(void)
{
    play_to_end(gSilence, "gap");
}

/* Waits until the looping mono source has played `bytes` beyond `*from`,
   then moves `*from` to where it is. The bound only guards against a hang. */
static void played_on(DSBuffer *buffer, DWORD *from, DWORD bytes)
{
    for (DWORD start = GetTickCount(); qintest_within(start, 20000);) {
        DWORD now = 0;
        buffer->v->GetCurrentPosition(buffer, &now, NULL);
        if ((now + sizeof gMono - *from) % sizeof gMono >= bytes) {
            *from = now;
            return;
        }
        Sleep(5);
    }
}

/* Plays the buffer once from its start, waits for its end, then leaves a
   gap of silence. */
static void segment(DSBuffer *buffer, const char *name)
{
    play_to_end(buffer, name);
    gap();
}

void entry(void)
{
    CHECK_EQ(DirectSoundCreate8(NULL, &gSound, NULL), DS_OK, "create");
    if (!gSound)
        qintest_finish();
    gSound->v->SetCooperativeLevel(gSound, NULL, DSSCL_PRIORITY);
    gStopped = CreateEventA(NULL, TRUE, FALSE, NULL);
    ds_sine16(gStereo, RATE * STEREO_SECONDS, 2, 1000, RATE, 0.5);
    ds_sine16(gMono, RATE * MONO_SECONDS, 1, 1000, RATE, 0.5);

    WAVEFORMATEX stereo = ds_format(WAVE_FORMAT_PCM, 2, RATE, 16);
    DSBuffer *tone = make_buffer(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, &stereo, gStereo,
                                 sizeof gStereo);
    DSBUFFERDESC_ primaryDescription = ds_description(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, NULL);
    DSBuffer *primary = NULL;
    gSound->v->CreateSoundBuffer(gSound, &primaryDescription, &primary, NULL);
    gSilence = make_buffer(0, &stereo, gQuiet, sizeof gQuiet);
    CHECK(tone && primary && gSilence, "buffers");
    if (!tone || !primary || !gSilence)
        qintest_finish();

    segment(tone, "centre");
    CHECK_EQ(tone->v->SetPan(tone, -10000), DS_OK, "set-pan-left");
    segment(tone, "pan-left");
    CHECK_EQ(tone->v->SetPan(tone, -600), DS_OK, "set-pan-600");
    segment(tone, "pan-600");
    tone->v->SetPan(tone, 0);
    CHECK_EQ(tone->v->SetVolume(tone, -600), DS_OK, "set-volume-600");
    segment(tone, "volume-600");
    tone->v->SetVolume(tone, 0);
    CHECK_EQ(tone->v->SetFrequency(tone, 2 * RATE), DS_OK, "set-frequency-double");
    segment(tone, "frequency");
    tone->v->SetFrequency(tone, 0);
    CHECK_EQ(primary->v->SetVolume(primary, -1000), DS_OK, "set-master-1000");
    segment(tone, "master");
    primary->v->SetVolume(primary, 0);

    WAVEFORMATEX mono = ds_format(WAVE_FORMAT_PCM, 1, RATE, 16);
    DSBuffer *source = make_buffer(DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY, &mono, gMono,
                                   sizeof gMono);
    DS3DBuffer *place = NULL;
    DS3DListener *listener = NULL;
    if (source)
        source->v->QueryInterface(source, &kIID_IDirectSound3DBuffer, (void **)&place);
    primary->v->QueryInterface(primary, &kIID_IDirectSound3DListener, (void **)&listener);
    CHECK(place && listener, "3d-interfaces");
    if (!place || !listener)
        qintest_finish();

    /* The sweep: one looping play, the source stepped across the listener
       every 80 ms of the sound, as its play cursor tells. */
    ResetEvent(gStopped);
    place->v->SetPosition(place, -10, 0, 1, DS3D_IMMEDIATE);
    CHECK_EQ(source->v->Play(source, 0, 0, DSBPLAY_LOOPING), DS_OK, "sweep-play");
    DWORD from = 0;
    source->v->GetCurrentPosition(source, &from, NULL);
    for (int x = -10; x <= 10; ++x) {
        place->v->SetPosition(place, (float)x, 0, 1, DS3D_IMMEDIATE);
        played_on(source, &from, RATE * 2 * 80 / 1000);
    }
    source->v->Stop(source);
    CHECK_EQ(WaitForSingleObject(gStopped, 20000), WAIT_OBJECT_0, "sweep-stopped");
    gap();

    CHECK_EQ(place->v->SetMinDistance(place, 1, DS3D_IMMEDIATE), DS_OK, "min-distance-1");
    place->v->SetPosition(place, 0, 0, 1, DS3D_IMMEDIATE);
    segment(source, "near");
    place->v->SetPosition(place, 0, 0, 10, DS3D_IMMEDIATE);
    segment(source, "far");
    CHECK_EQ(place->v->SetVelocity(place, 0, 0, -34.029f, DS3D_IMMEDIATE), DS_OK, "approaching");
    segment(source, "doppler");

    place->v->Release(place);
    listener->v->Release(listener);
    source->v->Release(source);
    tone->v->Release(tone);
    gSilence->v->Release(gSilence);
    primary->v->Release(primary);
    qintest_finish();
}
