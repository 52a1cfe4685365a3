/* DirectSound capture from the 440 Hz sine that stands in for a microphone
   (QIN_AUDIO_INPUT=sine:440, 48,000 Hz): a 22,050 Hz mono 16-bit looping
   ring of one second, read through Lock. The last half second holds
   440 Hz whose phase runs on across the ring's wrap; the capture position
   moves while the program holds a Lock, whose ring lies below 2 GB; a
   buffer that does not loop stops at the ring's end; a second buffer in
   another format is refused, and one whose ring no memory holds is
   refused for that. */
#include "dstest.h"

#define RATE 22050
#define RING (RATE * 2)

static DSCapture *gCapture;

static DSCaptureBuffer *make_buffer(WAVEFORMATEX *format, DWORD bytes, HRESULT *result)
{
    DSCBUFFERDESC_ description;
    BYTE *p = (BYTE *)&description;
    for (DWORD i = 0; i < sizeof description; ++i)
        p[i] = 0;
    description.dwSize = sizeof description;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = format;
    DSCaptureBuffer *buffer = NULL;
    *result = gCapture->v->CreateCaptureBuffer(gCapture, &description, &buffer, NULL);
    return buffer;
}

static DWORD position_of(DSCaptureBuffer *buffer)
{
    DWORD capture = 0, read = 0;
    buffer->v->GetCurrentPosition(buffer, &capture, &read);
    return capture;
}

/* Waits until the position has moved `bytes` further around the ring. */
static int wait_for(DSCaptureBuffer *buffer, DWORD bytes)
{
    DWORD last = position_of(buffer), moved = 0;
    for (DWORD start = GetTickCount(); moved < bytes && qintest_within(start, 30000);) {
        Sleep(10);
        DWORD now = position_of(buffer);
        moved += (now + RING - last) % RING;
        last = now;
    }
    return moved >= bytes;
}

static short gHalf[RATE / 2];

static void the_tone_runs_across_the_wrap(DSCaptureBuffer *buffer)
{
    CHECK(wait_for(buffer, RING + RING / 2), "capture-runs");
    /* Just after a wrap, so the last half second spans it. */
    DWORD now = position_of(buffer);
    for (DWORD start = GetTickCount(); !(now > 2000 && now < RING / 4) && qintest_within(start, 15000);) {
        Sleep(5);
        now = position_of(buffer);
    }
    CHECK(now > 2000 && now < RING / 4, "capture-just-after-wrap");
    void *first, *second;
    DWORD firstBytes, secondBytes;
    DWORD start = (now + RING - RING / 2) % RING;
    CHECK_EQ(buffer->v->Lock(buffer, start, RING / 2, &first, &firstBytes, &second, &secondBytes, 0), DS_OK,
             "capture-lock-last-half-second");
    CHECK(second != NULL && firstBytes + secondBytes == RING / 2, "capture-lock-spans-wrap");
    /* Games treat pointers as signed or keep flags in their top bit. */
    CHECK((DWORD)first + firstBytes <= 0x80000000u && (DWORD)second + secondBytes <= 0x80000000u,
          "capture-ring-below-2gb");
    BYTE *out = (BYTE *)gHalf;
    for (DWORD i = 0; i < firstBytes; ++i)
        out[i] = ((BYTE *)first)[i];
    for (DWORD i = 0; i < secondBytes; ++i)
        out[firstBytes + i] = ((BYTE *)second)[i];
    buffer->v->Unlock(buffer, first, firstBytes, second, secondBytes);

    /* Upward zero crossings, placed between samples (in 1/1000 sample). */
    static LONG ups[400];
    int count = 0, loud = 0;
    for (int i = 1; i < RATE / 2 && count < 400; ++i) {
        if (gHalf[i] > 8000)
            loud = 1;
        if (gHalf[i - 1] < 0 && gHalf[i] >= 0)
            ups[count++] = (i - 1) * 1000 + (LONG)(-gHalf[i - 1] * 1000LL / (gHalf[i] - gHalf[i - 1]));
    }
    CHECK(loud, "capture-has-the-tone");
    if (count < 10) {
        qintest_check(0, "capture-440hz", "crossings", count);
        return;
    }
    /* 440 +- 3 Hz: the mean period in samples x 1000. */
    LONG mean = (ups[count - 1] - ups[0]) / (count - 1);
    LONG lowest = RATE * 1000 / 443, highest = RATE * 1000 / 437;
    qintest_check(mean >= lowest && mean <= highest, "capture-440hz", "period x 1000", mean);
    /* Every period like the mean: a break in the phase at the wrap would
       make one period short or long. */
    LONG worst = 0;
    for (int i = 1; i < count; ++i) {
        LONG off = ups[i] - ups[i - 1] - mean;
        if (off < 0)
            off = -off;
        if (off > worst)
            worst = off;
    }
    qintest_check(worst < 500, "capture-phase-runs-on", "worst period error x 1000", worst);
}

static void lock_does_not_hold_capture(DSCaptureBuffer *buffer)
{
    void *first, *second;
    DWORD firstBytes, secondBytes;
    DWORD before = position_of(buffer);
    CHECK_EQ(buffer->v->Lock(buffer, 0, 100, &first, &firstBytes, &second, &secondBytes, 0), DS_OK, "held-lock");
    Sleep(300);
    DWORD during = position_of(buffer);
    CHECK(during != before, "capture-moves-while-locked");
    buffer->v->Unlock(buffer, first, firstBytes, second, secondBytes);
}

static void no_looping_stops_at_end(DSCaptureBuffer *buffer)
{
    CHECK_EQ(buffer->v->Stop(buffer), DS_OK, "stop");
    DWORD status = 1;
    buffer->v->GetStatus(buffer, &status);
    CHECK_EQ(status, 0, "stopped-status");
    CHECK_EQ(buffer->v->Start(buffer, 0), DS_OK, "start-once");
    buffer->v->GetStatus(buffer, &status);
    CHECK_EQ(status, DSCBSTATUS_CAPTURING, "capturing-once");
    for (DWORD start = GetTickCount(); status && qintest_within(start, 10000);) {
        Sleep(10);
        buffer->v->GetStatus(buffer, &status);
    }
    CHECK_EQ(status, 0, "once-stops-at-end");
    DWORD at = position_of(buffer);
    Sleep(200);
    CHECK_EQ(position_of(buffer), at, "once-stays-stopped");
}

/* At the device's own rate the slices go into the ring as they are; a
   buffer that does not loop stops at its end all the same. */
static void no_looping_without_converter(void)
{
    DSCapture *device = NULL;
    CHECK_EQ(DirectSoundCaptureCreate8(NULL, &device, NULL), DS_OK, "direct-create");
    if (!device)
        return;
    DSCapture *saved = gCapture;
    gCapture = device;
    WAVEFORMATEX format = ds_format(WAVE_FORMAT_PCM, 1, 48000, 16);
    HRESULT result;
    DSCaptureBuffer *buffer = make_buffer(&format, 48000, &result);
    CHECK_EQ(result, DS_OK, "direct-buffer");
    if (buffer) {
        CHECK_EQ(buffer->v->Start(buffer, 0), DS_OK, "direct-start-once");
        DWORD status = 1;
        for (DWORD start = GetTickCount(); status && qintest_within(start, 10000);) {
            Sleep(10);
            buffer->v->GetStatus(buffer, &status);
        }
        CHECK_EQ(status, 0, "direct-once-stops-at-end");
        void *first, *second;
        DWORD firstBytes, secondBytes;
        buffer->v->Lock(buffer, 0, 0, &first, &firstBytes, &second, &secondBytes, 1);
        int loud = 0;
        for (DWORD i = 0; i + 1 < firstBytes; i += 2)
            loud |= ((short *)first)[i / 2] > 8000;
        buffer->v->Unlock(buffer, first, firstBytes, second, secondBytes);
        CHECK(loud, "direct-ring-holds-the-tone");
        buffer->v->Release(buffer);
    }
    device->v->Release(device);
    gCapture = saved;
}

void entry(void)
{
    CHECK_EQ(DirectSoundCaptureCreate8(NULL, &gCapture, NULL), DS_OK, "capture-create");
    if (!gCapture)
        qintest_finish();
    WAVEFORMATEX format = ds_format(WAVE_FORMAT_PCM, 1, RATE, 16);
    HRESULT result;
    WAVEFORMATEX three = ds_format(WAVE_FORMAT_PCM, 3, RATE, 16);
    make_buffer(&three, RING, &result);
    CHECK_EQ(result, DSERR_BADFORMAT, "capture-three-channels");
    make_buffer(&format, 0, &result);
    CHECK_EQ(result, DS_E_INVALIDARG, "capture-no-bytes");
    make_buffer(&format, RING + 1, &result);
    CHECK_EQ(result, DS_E_INVALIDARG, "capture-part-frame");
    /* A ring larger than any memory: the device is there, the memory is
       not, and the device keeps no buffer (one in another format follows). */
    WAVEFORMATEX stereo = ds_format(WAVE_FORMAT_PCM, 2, 44100, 16);
    DSCaptureBuffer *huge = make_buffer(&stereo, 0x7FFFFFFC, &result);
    CHECK(result == DSERR_OUTOFMEMORY && huge == NULL, "capture-ring-beyond-memory");

    DSCaptureBuffer *buffer = make_buffer(&format, RING, &result);
    CHECK_EQ(result, DS_OK, "capture-buffer");
    if (!buffer)
        qintest_finish();
    DSCaptureBuffer *same = make_buffer(&format, RING, &result);
    CHECK(result == DS_OK && same == buffer, "capture-same-format-same-buffer");
    if (same)
        same->v->Release(same);
    WAVEFORMATEX other = ds_format(WAVE_FORMAT_PCM, 2, 44100, 16);
    DSCaptureBuffer *refused = make_buffer(&other, 44100 * 4, &result);
    CHECK(result == DSERR_ALLOCATED && refused == NULL, "capture-other-format-allocated");

    CHECK_EQ(buffer->v->Start(buffer, DSCBSTART_LOOPING), DS_OK, "capture-start");
    the_tone_runs_across_the_wrap(buffer);
    lock_does_not_hold_capture(buffer);
    no_looping_stops_at_end(buffer);
    buffer->v->Release(buffer);
    gCapture->v->Release(gCapture);
    no_looping_without_converter();
    qintest_finish();
}
