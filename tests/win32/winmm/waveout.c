/* Wave output as a game streams: four headers of a 1 kHz tone come back
   done, in order, with WOM_DONE; reset returns pending headers; close with
   queued headers is refused; bad formats are refused. The host check then
   finds the tone in Logs/mixed.wav (QIN_AUDIO_KEEP). */
#include "qintest.h"
#include "qintone.h"

#include <mmsystem.h>

/* At 44,100 Hz a header of RATE / 4 = 11,025 stereo frames lasts a quarter second and holds 44,100
   bytes, so four headers make one second of tone. */
#define RATE 44100
#define HEADERS 4
#define HEADER_FRAMES (RATE / 4)

/* One contiguous run that MakeTone fills as a flat array, so the phase carries from each header
   into the next. */
static short gTone[HEADERS][HEADER_FRAMES * 2];
/* Two one-second stereo buffers that start as zeros because they are static. */
static short gSilence[2][RATE * 2];
static WAVEHDR gHeaders[HEADERS];
static HANDLE gAllDone;

/* Counters for WaveOutProc; order records the header each WOM_DONE named, for the first 16 only. */
static struct {
    LONG opens, closes, dones;
    WAVEHDR *order[16];
    DWORD badThread;
} gSeen;

static DWORD ReadFs(DWORD offset)
{
    DWORD value;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset));
    return value;
}

/* instance carries the number of WOM_DONE to wait for, HEADERS from Play's open; the event fires
   when the count reaches it, and later ones from reset are only counted. */
static void CALLBACK WaveOutProc(HWAVEOUT device, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
{
    (void)device, (void)p2;
    if (message == WOM_OPEN)
        ++gSeen.opens;
    else if (message == WOM_CLOSE)
        ++gSeen.closes;
    else if (message == WOM_DONE) {
        /* A WOM_DONE fails if the thread id is below 2 or differs from the DWORD at fs:0x24. */
        if (GetCurrentThreadId() < 2 || ReadFs(0x24) != GetCurrentThreadId())
            ++gSeen.badThread;
        /* Past 16 the header is not recorded, but dones still counts it. */
        if (gSeen.dones < 16)
            gSeen.order[gSeen.dones] = (WAVEHDR *)p1;
        if (++gSeen.dones == (LONG)instance)
            SetEvent(gAllDone);
    }
}

/* A 1 kHz sine at half scale, from a recurrence (no C runtime). */
static void MakeTone(void)
{
    const double k = 2 * 0.9898674727799416; /* 2 cos(2 pi 1000 / 44100) */
    double previous = 0, current = 0.14199431795762676; /* sin(2 pi 1000 / 44100) */
    short *out = &gTone[0][0];
    /* Frame 0 is sin 0; the loop starts at frame 1 with current at one step, so its first value is
       (short)(16384 × 0.14199…) = 2326. */
    out[0] = out[1] = 0;
    /* i runs over all 44,100 frames of the four headers as one array, writing the same value to
       left and right; 16384 is half of full scale. */
    for (int i = 1; i < HEADERS * HEADER_FRAMES; ++i) {
        short v = (short)(16384 * current);
        out[2 * i] = out[2 * i + 1] = v;
        /* sin((n+1)w) = k sin(nw) - sin((n-1)w), so each step needs only the two previous values. */
        double next = k * current - previous;
        previous = current;
        current = next;
    }
}

#define Format qintone_format

static void Play(void)
{
    /* Exactly one output device with two channels; WAVE_MAPPER is not a valid id for caps. */
    CHECK_EQ(waveOutGetNumDevs(), 1, "one-output-device");
    WAVEOUTCAPSA caps;
    CHECK_EQ(waveOutGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR, "caps");
    CHECK(qintest_same(caps.szPname, "Qin Sound System") && caps.wChannels == 2, "caps-fields");
    CHECK_EQ(waveOutGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_BADDEVICEID, "caps-mapper");

    MakeTone();
    gAllDone = CreateEventA(NULL, TRUE, FALSE, NULL);
    WAVEFORMATEX format = Format(WAVE_FORMAT_PCM, 2, RATE, 16);
    HWAVEOUT device = NULL;
    /* HEADERS as the instance tells the callback how many WOM_DONE to wait for; WOM_OPEN must
       arrive before waveOutOpen returns. */
    CHECK_EQ(waveOutOpen(&device, 0, &format, (DWORD_PTR)WaveOutProc, HEADERS, CALLBACK_FUNCTION),
             MMSYSERR_NOERROR, "open");
    CHECK(device != NULL, "open-writes-the-handle");
    CHECK_EQ(gSeen.opens, 1, "wom-open");
    /* All four are prepared before any is written, so the writes queue back to back. */
    for (int i = 0; i < HEADERS; ++i) {
        gHeaders[i].lpData = (LPSTR)gTone[i];
        gHeaders[i].dwBufferLength = sizeof gTone[i];
        CHECK_EQ(waveOutPrepareHeader(device, &gHeaders[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "prepare");
    }
    for (int i = 0; i < HEADERS; ++i)
        CHECK_EQ(waveOutWrite(device, &gHeaders[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "write");
    CHECK_EQ(WaitForSingleObject(gAllDone, 60000), WAIT_OBJECT_0, "all-headers-done");
    for (int i = 0; i < HEADERS; ++i) {
        /* Headers come back in the order written, each with WHDR_DONE set and WHDR_INQUEUE clear. */
        CHECK_EQ(gSeen.order[i], &gHeaders[i], "done-in-order");
        CHECK((gHeaders[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE)) == WHDR_DONE, "header-done");
    }
    CHECK_EQ(gSeen.badThread, 0, "wom-done-on-an-emulated-thread");
    /* The last pass of the tone reaches the host before the program ends. */
    Sleep(300);

    /* Reset hands back what is still queued: two seconds of silence. */
    WAVEHDR silence[2] = {{0}};
    for (int i = 0; i < 2; ++i) {
        silence[i].lpData = (LPSTR)gSilence[i];
        silence[i].dwBufferLength = sizeof gSilence[i];
        /* The prepare result goes unchecked; the write checks just below show whether it took. */
        waveOutPrepareHeader(device, &silence[i], sizeof(WAVEHDR));
        CHECK_EQ(waveOutWrite(device, &silence[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "write-silence");
    }
    /* Writing a header already queued is refused, and so is closing while any header is queued. */
    CHECK_EQ(waveOutWrite(device, &silence[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING, "write-queued");
    CHECK_EQ(waveOutClose(device), WAVERR_STILLPLAYING, "close-with-queued-headers");
    /* Reset must send WOM_DONE for both silent headers before it returns, since the count is read
       right after. */
    LONG dones = gSeen.dones;
    CHECK_EQ(waveOutReset(device), MMSYSERR_NOERROR, "reset");
    CHECK_EQ(gSeen.dones - dones, 2, "reset-sends-wom-done");
    for (int i = 0; i < 2; ++i)
        CHECK((silence[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE)) == WHDR_DONE, "reset-returns-pending");
    /* Only the tone headers are unprepared before close. */
    for (int i = 0; i < HEADERS; ++i)
        CHECK_EQ(waveOutUnprepareHeader(device, &gHeaders[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "unprepare");
    CHECK_EQ(waveOutClose(device), MMSYSERR_NOERROR, "close");
    CHECK_EQ(gSeen.closes, 1, "wom-close");
    /* The handle is dead after close, so a write answers MMSYSERR_INVALHANDLE. */
    CHECK_EQ(waveOutWrite(device, &silence[0], sizeof(WAVEHDR)), MMSYSERR_INVALHANDLE, "write-closed");
}

static void BadInput(void)
{
    /* Formats refused both on open and on query; the list includes 500 Hz 8-bit mono, a rate the
       device turns down. */
    struct {
        const char *name;
        WAVEFORMATEX format;
    } formats[] = {
        {"no-channels", Format(WAVE_FORMAT_PCM, 0, RATE, 16)}, {"12-bits", Format(WAVE_FORMAT_PCM, 1, RATE, 12)},
        {"rate-0", Format(WAVE_FORMAT_PCM, 1, 0, 16)},         {"adpcm", Format(2 /* ADPCM */, 1, RATE, 4)},
        {"rate-500", Format(WAVE_FORMAT_PCM, 1, 500, 8)},
    };
    HWAVEOUT device;
    for (int i = 0; i < (int)(sizeof formats / sizeof formats[0]); ++i) {
        CHECK_EQ(waveOutOpen(&device, 0, &formats[i].format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT, formats[i].name);
        CHECK_EQ(waveOutOpen(NULL, 0, &formats[i].format, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT, formats[i].name);
    }
    /* 22,050 Hz mono 8-bit is accepted; device 3 does not exist. */
    WAVEFORMATEX good = Format(WAVE_FORMAT_PCM, 1, 22050, 8);
    CHECK_EQ(waveOutOpen(NULL, 0, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR, "query-good");
    CHECK_EQ(waveOutOpen(&device, 3, &good, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID, "device-3");

    /* An event callback, and a header played to the end with no callback
       function: the game polls WHDR_DONE. */
    HANDLE event = CreateEventA(NULL, FALSE, FALSE, NULL);
    CHECK_EQ(waveOutOpen(&device, WAVE_MAPPER, &good, (DWORD_PTR)event, 0, CALLBACK_EVENT), MMSYSERR_NOERROR,
             "open-event");
    /* The auto-reset event is signalled for the open and this wait consumes it, so the later wait
       sees only the done. */
    CHECK_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0, "event-on-open");
    /* 2,205 bytes are a tenth of a second at 22,050 Hz mono 8-bit; 128 is the midpoint of unsigned
       8-bit samples, i.e. silence. */
    static char bytes[2205];
    for (int i = 0; i < (int)sizeof bytes; ++i)
        bytes[i] = (char)128;
    WAVEHDR header = {0};
    header.lpData = bytes;
    header.dwBufferLength = sizeof bytes;
    /* Writing before preparing is refused; the prepare that follows is unchecked. */
    CHECK_EQ(waveOutWrite(device, &header, sizeof header), WAVERR_UNPREPARED, "write-unprepared");
    waveOutPrepareHeader(device, &header, sizeof header);
    CHECK_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR, "write-event");
    /* With no callback function the header plays to the end, and WHDR_DONE is read after the
       event. */
    CHECK_EQ(WaitForSingleObject(event, 30000), WAIT_OBJECT_0, "event-on-done");
    CHECK(header.dwFlags & WHDR_DONE, "event-header-done");
    CHECK_EQ(waveOutClose(device), MMSYSERR_NOERROR, "close-event");
    CloseHandle(event);
}

void entry(void)
{
    Play();
    BadInput();
    qintest_finish();
}
