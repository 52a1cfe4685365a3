/* DirectSound's device and buffers as a game drives them: the one device
   whatever GUID names it, enumeration, capabilities; a table of bad input
   that must be refused without harm; the write cursor and Lock's two parts;
   duplicates; 128 buffers playing and the 129th refused until one stops,
   when it takes the stopped one's bus at once. */
#include "dstest.h"

static const GUID kOtherDevice = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
static const GUID kZeroGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

/* gSound is created in device_table and used by every later test. entry runs the later tests only
   when it is non-null. */
static DSound *gSound;

/* gEnum is shared by device_table and CountDevices. `answer` is what the callback returns. `calls`
   and `first` record how many entries came and what the first one said. `high` counts entries
   whose strings lie at or above 2 GB. */
static struct {
    int calls;
    int answer;
    int high;
    char first[32];
} gEnum;

/* CountDevices is the enumeration callback. It counts entries, copies the first description and
   checks where the strings live. */
static BOOL CALLBACK CountDevices(GUID *guid, const char *description, const char *module, void *context)
{
    (void)guid, (void)context;
    /* Games treat pointers as signed or keep flags in their top bit. */
    gEnum.high += (DWORD)description >= 0x80000000u || (DWORD)module >= 0x80000000u;
    /* Only the first call copies, and at most 31 characters. first[31] is never written and is
       zero because gEnum is static, so the text always ends in a terminator. */
    if (gEnum.calls++ == 0)
        for (int i = 0; i < 31 && (gEnum.first[i] = description[i]); ++i)
            ;
    /* Returning FALSE asks DirectSoundEnumerateA to stop after this entry. */
    return gEnum.answer;
}

static void device_table(void)
{
    /* `other` starts as a non-null value, so create-other-guid-no-object proves that the refused
       create writes NULL into it rather than leaving it alone. */
    DSound *second = NULL, *third = NULL, *fourth = NULL, *other = (DSound *)1;
    CHECK_EQ(DirectSoundCreate8(NULL, &gSound, NULL), DS_OK, "create-default");
    /* Every create that succeeds is expected to hand back the very object in gSound. The extra
       pointers are released below, which leaves gSound as the one pointer kept. */
    CHECK_EQ(DirectSoundCreate8(NULL, &second, NULL), DS_OK, "create-again");
    CHECK(second == gSound, "create-one-object");
    CHECK_EQ(DirectSoundCreate8(&kZeroGuid, &third, NULL), DS_OK, "create-null-guid");
    CHECK(third == gSound, "create-null-guid-same-object");
    CHECK_EQ(DirectSoundCreate8(&kDSDEVID_DefaultPlayback, &fourth, NULL), DS_OK, "create-default-playback");
    CHECK(fourth == gSound, "create-default-playback-same-object");
    CHECK_EQ(DirectSoundCreate8(&kOtherDevice, &other, NULL), DSERR_NODRIVER, "create-other-guid");
    CHECK(other == NULL, "create-other-guid-no-object");
    if (second)
        second->v->Release(second);
    if (third)
        third->v->Release(third);
    if (fourth)
        fourth->v->Release(fourth);
    /* The window handle is NULL here, and the priority level is still expected to be accepted. */
    CHECK_EQ(gSound->v->SetCooperativeLevel(gSound, NULL, DSSCL_PRIORITY), DS_OK, "cooperative-level");

    /* The first pass returns FALSE from the callback. The enumeration must then end after one
       entry, and that entry must be the primary driver. */
    gEnum.answer = FALSE;
    CHECK_EQ(DirectSoundEnumerateA(CountDevices, NULL), DS_OK, "enumerate-stop");
    CHECK_EQ(gEnum.calls, 1, "enumerate-stops-when-told");
    CHECK(qintest_same(gEnum.first, "Primary Sound Driver"), "enumerate-primary-first");
    /* Only `calls` is reset before the second pass. `high` keeps counting, so
       enumerate-texts-below-2gb covers all three callbacks: 1 from the first pass and 2 from the
       second. */
    gEnum.calls = 0;
    gEnum.answer = TRUE;
    CHECK_EQ(DirectSoundEnumerateA(CountDevices, NULL), DS_OK, "enumerate-all");
    CHECK_EQ(gEnum.calls, 2, "enumerate-two-entries");
    CHECK_EQ(gEnum.high, 0, "enumerate-texts-below-2gb");

    DSCAPS_ caps;
    /* 12345 is not a real structure size. GetCaps is still expected to succeed and to leave dwSize
       exactly as the caller set it. */
    caps.dwSize = 12345;
    CHECK_EQ(gSound->v->GetCaps(gSound, &caps), DS_OK, "caps");
    CHECK_EQ(caps.dwSize, 12345, "caps-leaves-size");
    CHECK_EQ(caps.dwFlags, 0xF5F, "caps-flags");
}

/* make_buffer creates a buffer from a description built by ds_description and always stores the
   HRESULT. It returns NULL for any result other than DS_OK, so callers release only what was
   created. */
static DSBuffer *make_buffer(DWORD flags, DWORD bytes, WAVEFORMATEX *format, HRESULT *result)
{
    DSBUFFERDESC_ description = ds_description(flags, bytes, format);
    DSBuffer *buffer = (DSBuffer *)1;
    *result = gSound->v->CreateSoundBuffer(gSound, &description, &buffer, NULL);
    return *result == DS_OK ? buffer : NULL;
}

/* not_a_number reinterprets a fixed bit pattern as a float through a union. This yields the
   not-a-number value that the 3D setters must refuse. */
static float not_a_number(void)
{
    union {
        DWORD bits;
        float value;
    } u = {0x7FC00000};
    return u.value;
}

static void bad_input(void)
{
    /* `good` is 2 channels of 16-bit PCM at 44100 Hz, 4 bytes per frame. It is the base for the
       skewed format and for the plain buffer. */
    WAVEFORMATEX good = ds_format(WAVE_FORMAT_PCM, 2, 44100, 16);
    /* Each row gives a format and a buffer size to create with volume control, together with the
       answer expected. Only format-float and size-smallest are expected to succeed. */
    static const struct {
        const char *name;
        WORD tag, channels, bits;
        DWORD rate, bytes;
        HRESULT expected;
    } kFormats[] = {
        {"format-no-channels", WAVE_FORMAT_PCM, 0, 16, 44100, 4096, DSERR_BADFORMAT},
        {"format-zero-bits", WAVE_FORMAT_PCM, 2, 0, 44100, 4096, DSERR_BADFORMAT},
        {"format-12-bits", WAVE_FORMAT_PCM, 2, 12, 44100, 4096, DSERR_BADFORMAT},
        {"format-tag-0x55", 0x55, 2, 16, 44100, 4096, DSERR_BADFORMAT},
        {"format-3-channels", WAVE_FORMAT_PCM, 3, 16, 44100, 4096, DSERR_BADFORMAT},
        {"format-rate-50", WAVE_FORMAT_PCM, 1, 16, 50, 4096, DSERR_BADFORMAT},
        {"format-float", 3, 2, 32, 44100, 4096, DS_OK},
        {"size-zero", WAVE_FORMAT_PCM, 2, 16, 44100, 0, DS_E_INVALIDARG},
        {"size-0x10000000", WAVE_FORMAT_PCM, 2, 16, 44100, 0x10000000, DS_E_INVALIDARG},
        {"size-smallest", WAVE_FORMAT_PCM, 2, 16, 44100, 4, DS_OK},
    };
    /* The division yields the table's row count, 10, so rows can be added without touching the
       loop. */
    for (DWORD i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
        WAVEFORMATEX format = ds_format(kFormats[i].tag, kFormats[i].channels, kFormats[i].rate, kFormats[i].bits);
        HRESULT result;
        DSBuffer *buffer = make_buffer(DSBCAPS_CTRLVOLUME, kFormats[i].bytes, &format, &result);
        /* Each row is reported under its own name. */
        qintest_check_eq(result, kFormats[i].expected, kFormats[i].name, "CreateSoundBuffer answered");
        if (buffer)
            buffer->v->Release(buffer);
    }
    /* A block alignment that is not channels x bytes. */
    WAVEFORMATEX skewed = good;
    /* Two channels of 2 bytes give a block of 4. A block of 3 matches no frame size and must be
       refused. */
    skewed.nBlockAlign = 3;
    HRESULT result;
    make_buffer(0, 4096, &skewed, &result);
    CHECK_EQ(result, DSERR_BADFORMAT, "format-block-align");

    /* This 1000-byte buffer has only pan control, which the lock-bounds and volume checks below
       rely on. */
    DSBuffer *buffer = make_buffer(DSBCAPS_CTRLPAN, 1000, &good, &result);
    CHECK_EQ(result, DS_OK, "plain-buffer");
    if (!buffer)
        return;
    void *first, *second;
    DWORD firstBytes, secondBytes;
    /* Offset 1000 is the first byte past the end of a 1000-byte buffer. */
    CHECK_EQ(buffer->v->Lock(buffer, 1000, 4, &first, &firstBytes, &second, &secondBytes, 0), DS_E_INVALIDARG,
             "lock-offset-beyond");
    CHECK_EQ(buffer->v->Lock(buffer, 0, 1001, &first, &firstBytes, &second, &secondBytes, 0), DS_E_INVALIDARG,
             "lock-size-beyond");
    /* 900 + 200 runs 100 bytes past the end. Lock must split the range into 100 bytes at offset
       900 and 100 bytes at the start, so the first part lies 900 bytes after the second. */
    CHECK_EQ(buffer->v->Lock(buffer, 900, 200, &first, &firstBytes, &second, &secondBytes, 0), DS_OK, "lock-wrap");
    CHECK(firstBytes == 100 && secondBytes == 100 && (BYTE *)first - (BYTE *)second == 900, "lock-wrap-parts");
    CHECK_EQ(buffer->v->Unlock(buffer, first, firstBytes, second, secondBytes), DS_OK, "unlock");
    /* The buffer was made without DSBCAPS_CTRLVOLUME, so a volume change must be refused as
       unavailable rather than as a bad value. */
    CHECK_EQ(buffer->v->SetVolume(buffer, -100), DSERR_CONTROLUNAVAIL, "volume-without-control");
    /* Pan runs from -10000 to 10000, so 10001 is one past the top. */
    CHECK_EQ(buffer->v->SetPan(buffer, 10001), DS_E_INVALIDARG, "pan-out-of-range");
    CHECK_EQ(buffer->v->SetFormat(buffer, &good), DSERR_INVALIDCALL, "secondary-set-format");

    /* 3D: positions that are not numbers, pan refused. */
    WAVEFORMATEX mono = ds_format(WAVE_FORMAT_PCM, 1, 22050, 16);
    /* Pan control is requested together with 3D, yet SetPan must still be refused on a 3D buffer. */
    DSBuffer *spatial = make_buffer(DSBCAPS_CTRL3D | DSBCAPS_CTRLPAN, 4096, &mono, &result);
    CHECK_EQ(result, DS_OK, "spatial-buffer");
    if (spatial) {
        CHECK_EQ(spatial->v->SetPan(spatial, 0), DSERR_CONTROLUNAVAIL, "pan-on-3d-buffer");
        DS3DBuffer *place = NULL;
        CHECK_EQ(spatial->v->QueryInterface(spatial, &kIID_IDirectSound3DBuffer, (void **)&place), DS_OK,
                 "3d-interface");
        if (place) {
            float nan = not_a_number();
            CHECK_EQ(place->v->SetPosition(place, nan, 0, 1, DS3D_IMMEDIATE), DS_E_INVALIDARG, "3d-nan-position");
            CHECK_EQ(place->v->SetVelocity(place, 0, nan, 0, DS3D_IMMEDIATE), DS_E_INVALIDARG, "3d-nan-velocity");
            CHECK_EQ(place->v->SetMinDistance(place, nan, DS3D_IMMEDIATE), DS_E_INVALIDARG, "3d-nan-distance");
            /* 7 is neither DS3D_IMMEDIATE nor DS3D_DEFERRED, so even a finite position must be
               refused. */
            CHECK_EQ(place->v->SetPosition(place, 1, 2, 3, 7), DS_E_INVALIDARG, "3d-bad-apply");
            /* The position is pre-filled with 9s, so reading back all zeros proves that
               GetPosition wrote the value and that none of the refused calls stored one. */
            DSVECTOR position = {9, 9, 9};
            place->v->GetPosition(place, &position);
            CHECK(position.x == 0 && position.y == 0 && position.z == 0, "3d-refused-values-not-stored");
            /* Both distances 0 would make the attenuation not a number; it still plays. */
            CHECK_EQ(place->v->SetMinDistance(place, 0, DS3D_IMMEDIATE), DS_OK, "3d-min-distance-zero");
            CHECK_EQ(place->v->SetMaxDistance(place, 0, DS3D_IMMEDIATE), DS_OK, "3d-max-distance-zero");
            CHECK_EQ(spatial->v->Play(spatial, 0, 0, DSBPLAY_LOOPING), DS_OK, "3d-zero-distances-play");
            spatial->v->Stop(spatial);
            place->v->Release(place);
        }
        DS3DListener *listener = NULL;
        /* The listener interface must be refused on a secondary buffer. */
        CHECK_EQ(spatial->v->QueryInterface(spatial, &kIID_IDirectSound3DListener, (void **)&listener),
                 DS_E_NOINTERFACE, "listener-not-on-secondary");
        spatial->v->Release(spatial);
    }

    /* The primary buffer: never written beyond what the game has room for. */
    DSBuffer *primary = make_buffer(DSBCAPS_PRIMARYBUFFER, 0, NULL, &result);
    CHECK_EQ(result, DS_OK, "primary");
    if (primary) {
        /* 0xCC fills the room as a guard pattern. Any byte that GetFormat writes shows up as a
           change. */
        BYTE room[64];
        for (int i = 0; i < 64; ++i)
            room[i] = 0xCC;
        DWORD written = 0;
        /* 16 bytes is smaller than the 18-byte WAVEFORMATEX, so the call must fail and write
           nothing. */
        CHECK_EQ(primary->v->GetFormat(primary, (WAVEFORMATEX *)room, 16, &written), DS_E_INVALIDARG,
                 "primary-format-16-bytes");
        int untouched = 1;
        for (int i = 0; i < 64; ++i)
            untouched &= room[i] == 0xCC;
        CHECK(untouched, "primary-format-16-bytes-untouched");
        /* 30 bytes holds the 18-byte plain format but not the 40-byte extensible one. Plain PCM
           must come back with 18 bytes written and room[18] untouched. */
        CHECK_EQ(primary->v->GetFormat(primary, (WAVEFORMATEX *)room, 30, &written), DS_OK, "primary-format-30");
        CHECK(written == 18 && ((WAVEFORMATEX *)room)->wFormatTag == WAVE_FORMAT_PCM && room[18] == 0xCC,
              "primary-format-30-plain");
        /* With 40 bytes the extensible form (tag 0xFFFE) fits exactly. All 40 bytes must be
           written and room[40] left alone. */
        CHECK_EQ(primary->v->GetFormat(primary, (WAVEFORMATEX *)room, 40, &written), DS_OK, "primary-format-40");
        CHECK(written == 40 && ((WAVEFORMATEX *)room)->wFormatTag == 0xFFFE && room[40] == 0xCC,
              "primary-format-40-extensible");
        WAVEFORMATEX bad = ds_format(WAVE_FORMAT_PCM, 2, 44100, 12);
        CHECK_EQ(primary->v->SetFormat(primary, &bad), DSERR_BADFORMAT, "primary-set-format-12-bits");
        /* `copy` starts non-null, so the refusal must be seen to write NULL. */
        DSBuffer *copy = (DSBuffer *)1;
        CHECK_EQ(gSound->v->DuplicateSoundBuffer(gSound, primary, &copy), DSERR_INVALIDCALL, "duplicate-primary");
        CHECK(copy == NULL, "duplicate-primary-no-object");
        primary->v->Release(primary);
    }
    buffer->v->Release(buffer);
}

static void cursors_and_duplicates(void)
{
    HRESULT result;
    WAVEFORMATEX stereo = ds_format(WAVE_FORMAT_PCM, 2, 44100, 16);
    /* 88200 bytes is one second at 44100 frames of 4 bytes each. */
    DSBuffer *buffer = make_buffer(DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY, 88200, &stereo,
                                   &result);
    if (!buffer)
        return;
    DWORD play = 1, write = 1;
    buffer->v->GetCurrentPosition(buffer, &play, &write);
    /* 10 ms of one channel is 882 bytes; whole frames make 880. */
    CHECK(play == 0 && write == 880, "write-cursor-whole-frames");
    /* 880 / 4 = 220 frames, so the write cursor falls on a frame boundary. */
    CHECK_EQ(write % 4, 0, "write-cursor-frame-aligned");

    WAVEFORMATEX mono8 = ds_format(WAVE_FORMAT_PCM, 1, 22050, 8);
    /* For 8-bit mono at 22050 Hz, 10 ms is 220.5 bytes. Whole one-byte frames make that 220. */
    DSBuffer *small = make_buffer(0, 4000, &mono8, &result);
    if (small) {
        small->v->GetCurrentPosition(small, &play, &write);
        CHECK_EQ(write, 220, "write-cursor-8-bit-mono");
        small->v->Release(small);
    }

    /* Volume, pan and frequency are changed before duplicating, so the copy's values can be told
       apart from the defaults. */
    buffer->v->SetVolume(buffer, -2000);
    buffer->v->SetPan(buffer, 1500);
    buffer->v->SetFrequency(buffer, 22050);
    DSBuffer *copy = NULL;
    CHECK_EQ(gSound->v->DuplicateSoundBuffer(gSound, buffer, &copy), DS_OK, "duplicate");
    if (copy) {
        LONG volume = 0, pan = 0;
        DWORD frequency = 0;
        copy->v->GetVolume(copy, &volume);
        copy->v->GetPan(copy, &pan);
        copy->v->GetFrequency(copy, &frequency);
        CHECK(volume == -2000 && pan == 1500 && frequency == 22050, "duplicate-keeps-volume-pan-frequency");
        /* A frequency of 0 restores the rate of the buffer's format. That gives 44100, not the
           22050 set on the original before the copy was made. */
        CHECK_EQ(copy->v->SetFrequency(copy, 0), DS_OK, "frequency-original");
        copy->v->GetFrequency(copy, &frequency);
        CHECK_EQ(frequency, 44100, "frequency-original-is-format-rate");
        copy->v->Release(copy);
    }
    /* 220500 is ten times 22050, and it is expected to lie outside the accepted range. */
    CHECK_EQ(buffer->v->SetFrequency(buffer, 220500), DS_E_INVALIDARG, "frequency-too-high");
    buffer->v->Release(buffer);
}

/* BUSES is the number of buffers these checks expect to play at once. */
#define BUSES 128

static void lost_buffers(void)
{
    /* There is one slot beyond BUSES, and playing[BUSES] is the 129th buffer. */
    static DSBuffer *playing[BUSES + 1];
    WAVEFORMATEX stereo = ds_format(WAVE_FORMAT_PCM, 2, 44100, 16);
    HRESULT result = DS_OK;
    int made = 0;
    for (int i = 0; i <= BUSES; ++i)
        if ((playing[i] = make_buffer(0, 4096, &stereo, &result)))
            ++made;
    CHECK_EQ(made, BUSES + 1, "lost-made-129");
    /* The loops below index every slot without a null check, so the test returns unless all 129
       buffers exist. */
    if (made != BUSES + 1)
        return;
    int started = 0;
    for (int i = 0; i < BUSES; ++i)
        started += playing[i]->v->Play(playing[i], 0, 0, DSBPLAY_LOOPING) == DS_OK;
    CHECK_EQ(started, BUSES, "lost-128-play");
    CHECK_EQ(playing[BUSES]->v->Play(playing[BUSES], 0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST, "lost-129th");
    int still = 0;
    /* The refused 129th buffer must not have taken a bus from any of the 128 that were already
       playing. */
    for (int i = 0; i < BUSES; ++i) {
        DWORD status = 0;
        playing[i]->v->GetStatus(playing[i], &status);
        still += (status & DSBSTATUS_PLAYING) != 0;
    }
    CHECK_EQ(still, BUSES, "lost-others-play-on");

    /* At the limit, a sound stopped and another started before the next
       mix: the new one takes the stopped one's bus. */
    CHECK_EQ(playing[0]->v->Stop(playing[0]), DS_OK, "limit-stop");
    CHECK_EQ(playing[BUSES]->v->Play(playing[BUSES], 0, 0, DSBPLAY_LOOPING), DS_OK, "limit-stop-then-play");
    DWORD status = DSBSTATUS_PLAYING;
    playing[BUSES]->v->GetStatus(playing[BUSES], &status);
    CHECK(status & DSBSTATUS_PLAYING, "limit-new-sound-plays");
    playing[0]->v->GetStatus(playing[0], &status);
    /* The loop polls every 10 ms until the stopped buffer reports status 0 or
       qintest_within(start, 10000) returns false. */
    for (DWORD start = GetTickCount(); status && qintest_within(start, 10000);) {
        Sleep(10);
        playing[0]->v->GetStatus(playing[0], &status);
    }
    CHECK_EQ(status, 0, "limit-stopped-sound-stopped");
    /* Its bus went to the new sound: with 128 playing again it is lost. */
    CHECK_EQ(playing[0]->v->Play(playing[0], 0, 0, DSBPLAY_LOOPING), DSERR_BUFFERLOST, "limit-full-again");
    /* All 129 buffers are released, the playing and the refused alike. */
    for (int i = 0; i <= BUSES; ++i)
        playing[i]->v->Release(playing[i]);
}

/* device_table runs first because it creates gSound. The other tests run only if that succeeded,
   and qintest_finish runs either way. */
void entry(void)
{
    device_table();
    if (gSound) {
        bad_input();
        cursors_and_duplicates();
        lost_buffers();
    }
    qintest_finish();
}
