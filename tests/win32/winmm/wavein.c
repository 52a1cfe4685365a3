/* Wave input from the test machine's sine source (QIN_AUDIO_INPUT=sine:440)
   as a game records: 22,050 Hz mono 16-bit into four 4,096-byte headers,
   re-queued from the callback for two seconds; stop, reset and close; bad
   input; and the mixer's line for the same device. */
#include "qintest.h"
#include "qintone.h"

#include <mmsystem.h>

/* Four headers of 4,096 bytes hold 2,048 mono 16-bit samples each, about 93 ms at 22,050 Hz, so
   while the callback handles one buffer up to three others stay queued. */
#define HEADERS 4
#define HEADER_BYTES 4096
#define RATE 22050
/* Two seconds of mono samples, 44,100 in all; with full 2,048-sample buffers that is 21 whole
   buffers plus 1,092 samples taken from the 22nd, whose remainder is dropped. */
#define CAPTURE_SAMPLES (2 * RATE)
/* 2 cos(2 pi 440 / 22050): consecutive samples of a 440 Hz sine satisfy
   x[n+1] + x[n-1] = k x[n]. */
#define RECURRENCE 1.9843007499103802

/* Reads a DWORD at the given offset from the FS segment, which on 32-bit Windows addresses the
   running thread's own block; the callback uses it to see which thread and block it runs on. */
static DWORD ReadFs(DWORD offset)
{
    DWORD value;
    __asm__ volatile("movl %%fs:(%1), %0" : "=r"(value) : "r"(offset));
    return value;
}

/* Static because the device keeps using the headers and buffers after Capture hands them over, and
   the callback compares each returned header with this array by address. */
static WAVEHDR gHeaders[HEADERS];
static char gBuffers[HEADERS][HEADER_BYTES];
/* Written only by the callback, in arrival order; gCaptured counts the samples stored and the copy
   loop never lets it pass CAPTURE_SAMPLES. */
static short gCapture[CAPTURE_SAMPLES];
static volatile LONG gCaptured;
/* Cleared by the callback once two seconds are stored. From then on WIM_DATA is only counted and
   checked for thread and block, so the later stop and reset tests find headers where the device
   left them instead of back in the queue. */
static volatile LONG gRequeue = 1;
/* Manual-reset event that the callback sets once the capture is full; Capture waits on it. */
static HANDLE gCaptureDone;

/* Counters the callback updates and Capture reads after the wait; each bad field counts failures,
   so zero means the condition held on every message it was checked on. */
static struct {
    LONG opens, closes, datas;
    DWORD mainThread;
    DWORD badThread;      /* a WIM_DATA not on an emulated thread of its own */
    DWORD badBlock;       /* a WIM_DATA without a readable environment block */
    DWORD badFrequency;   /* a full buffer whose tone was not 440 +- 3 Hz */
    DWORD order;          /* headers out of order */
    /* Index of the header expected next; headers must come back in the order they were queued,
       cycling 0, 1, 2, 3, 0. */
    int nextHeader;
    DWORD addFailed;
} gSeen;

/* The frequency of one buffer from its upward zero crossings. */
static double BufferFrequency(const short *samples, int count)
{
    /* first and last hold the interpolated positions of the first and last crossing; -1 marks none
       yet, and no real crossing can be negative because each lies after sample i - 1 with i at
       least 1. */
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = 1; i < count; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            /* Linear interpolation between the two samples: with -100 then 300 the fraction is
               -100 / -400 = 0.25, a quarter sample after i - 1. The fraction lies in (0, 1], and
               the shorts promote to int, so the difference cannot overflow. */
            double at = (i - 1) + (double)samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    /* N crossings span N - 1 periods. At 440 Hz a period is 22050 / 440 ≈ 50.11 samples, so 2,048
       samples give about 41 crossings, 40 periods over ≈ 2,004.5 samples, and 40 × 22050 / 2004.5
       ≈ 440. Fewer than two crossings return 0, which fails the per-buffer check. */
    return crossings < 2 ? 0 : (crossings - 1) * (double)RATE / (last - first);
}

/* WIM_OPEN and WIM_CLOSE are only counted; each WIM_DATA is checked for thread and block, then,
   while the capture is still filling, for order and pitch, copied into gCapture and re-queued. */
static void CALLBACK WaveInProc(HWAVEIN device, UINT message, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2)
{
    (void)instance, (void)p2;
    if (message == WIM_OPEN) {
        ++gSeen.opens;
        return;
    }
    if (message == WIM_CLOSE) {
        ++gSeen.closes;
        return;
    }
    if (message != WIM_DATA)
        return;
    ++gSeen.datas;
    WAVEHDR *header = (WAVEHDR *)p1;
    DWORD id = GetCurrentThreadId();
    /* A WIM_DATA fails here if the thread id is below 2, is the main test thread, or differs from
       the DWORD at fs:0x24; the callback must run on a thread of its own whose block agrees with
       GetCurrentThreadId. */
    if (id < 2 || id == gSeen.mainThread || ReadFs(0x24) != id)
        ++gSeen.badThread;
    /* The DWORD at fs:0x18 must be a non-null address whose own offset 0x18 holds that same
       address; this self-reference is what the check takes as a readable environment block. */
    DWORD self = ReadFs(0x18);
    if (!self || *(DWORD *)(self + 0x18) != self)
        ++gSeen.badBlock;
    /* After the capture is full no header is copied or re-added, so the WIM_DATA sent by stop and
       reset later only pass through the checks above. */
    if (!gRequeue)
        return;
    if (header != &gHeaders[gSeen.nextHeader])
        ++gSeen.order;
    gSeen.nextHeader = (gSeen.nextHeader + 1) % HEADERS;
    /* dwBytesRecorded is in bytes, so halving it gives 16-bit samples. Only a full buffer of 2,048
       samples must land within 440 ± 3 Hz; a partial one is copied but not pitch-checked. */
    int samples = (int)header->dwBytesRecorded / 2;
    double frequency = BufferFrequency((short *)header->lpData, samples);
    if (samples == HEADER_BYTES / 2 && (frequency < 437 || frequency > 443))
        ++gSeen.badFrequency;
    /* Copies only what still fits, so the buffer that completes the two seconds is cut short. */
    for (int i = 0; i < samples && gCaptured < CAPTURE_SAMPLES; ++i)
        gCapture[gCaptured++] = ((short *)header->lpData)[i];
    /* The header that fills the capture is not re-added, and after gRequeue drops neither is any
       later one, so the three still queued come back in turn and stay out of the queue. */
    if (gCaptured >= CAPTURE_SAMPLES) {
        gRequeue = 0;
        SetEvent(gCaptureDone);
        return;
    }
    /* Back in the queue from the callback, as games do. */
    if (waveInAddBuffer(device, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
        ++gSeen.addFailed;
}

#define Format qintone_format

/* Caps for device 0, in both ANSI and wide forms, must name the sine source and report one
   channel; device 7 and a NULL caps pointer are refused. */
static void Devices(void)
{
    CHECK(waveInGetNumDevs() >= 1, "one-input-device");
    WAVEINCAPSA caps;
    CHECK_EQ(waveInGetDevCapsA(0, &caps, sizeof caps), MMSYSERR_NOERROR, "caps");
    CHECK_EQ(caps.wChannels, 1, "caps-mono");
    CHECK_EQ(caps.dwFormats, 0x33333, "caps-formats");
    CHECK(qintest_same(caps.szPname, "Test tone (sine 440 Hz)"), "caps-name");
    WAVEINCAPSW wide;
    CHECK_EQ(waveInGetDevCapsW(0, &wide, sizeof wide), MMSYSERR_NOERROR, "caps-wide");
    CHECK(qintest_same_wide(wide.szPname, L"Test tone (sine 440 Hz)"), "caps-wide-name");
    CHECK_EQ(waveInGetDevCapsA(7, &caps, sizeof caps), MMSYSERR_BADDEVICEID, "caps-bad-device");
    CHECK_EQ(waveInGetDevCapsA(0, NULL, sizeof caps), MMSYSERR_INVALPARAM, "caps-null");
}

static void Capture(void)
{
    /* Recorded so that the callback can tell its own thread apart from the one that started the
       device. */
    gSeen.mainThread = GetCurrentThreadId();
    gCaptureDone = CreateEventA(NULL, TRUE, FALSE, NULL);
    WAVEFORMATEX format = Format(WAVE_FORMAT_PCM, 1, RATE, 16);
    HWAVEIN device = NULL;
    /* Opens through WAVE_MAPPER with a function callback; the WIM_OPEN count is read straight
       after, so the open message must be delivered before waveInOpen returns. */
    CHECK_EQ(waveInOpen(&device, WAVE_MAPPER, &format, (DWORD_PTR)WaveInProc, 0, CALLBACK_FUNCTION),
             MMSYSERR_NOERROR, "open-mapper");
    CHECK_EQ(gSeen.opens, 1, "wim-open");
    /* Every header is prepared and queued before start, so the device has all four buffers when
       recording begins. */
    for (int i = 0; i < HEADERS; ++i) {
        gHeaders[i].lpData = gBuffers[i];
        gHeaders[i].dwBufferLength = HEADER_BYTES;
        CHECK_EQ(waveInPrepareHeader(device, &gHeaders[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "prepare");
        CHECK_EQ(waveInAddBuffer(device, &gHeaders[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "add");
    }
    CHECK_EQ(waveInStart(device), MMSYSERR_NOERROR, "start");
    /* Sixty seconds against two seconds of audio; a timeout means WIM_DATA stopped arriving or the
       capture never filled. */
    CHECK_EQ(WaitForSingleObject(gCaptureDone, 60000), WAIT_OBJECT_0, "two-seconds-captured");
    CHECK_EQ(gSeen.badThread, 0, "wim-data-on-an-emulated-thread");
    CHECK_EQ(gSeen.badBlock, 0, "wim-data-with-an-environment-block");
    CHECK_EQ(gSeen.order, 0, "headers-in-order");
    CHECK_EQ(gSeen.addFailed, 0, "requeued-from-callback");
    CHECK_EQ(gSeen.badFrequency, 0, "every-buffer-440-hz");

    /* The phase runs on from buffer to buffer: a dropped or doubled frame
       anywhere breaks the recurrence by far more than rounding does. */
    DWORD breaks = 0;
    /* Checks every interior sample, n from 1 to 44,098, including each seam between buffers; a
       residue beyond ±80 counts as a break. */
    for (int n = 1; n + 1 < CAPTURE_SAMPLES; ++n) {
        double residue = gCapture[n + 1] + gCapture[n - 1] - RECURRENCE * gCapture[n];
        if (residue > 80 || residue < -80)
            ++breaks;
    }
    CHECK_EQ(breaks, 0, "phase-runs-on-across-buffers");
    /* Over the whole two seconds the pitch must be 440 ± 1 Hz, tighter than the ±3 Hz per buffer,
       since about 880 crossings average out interpolation error. */
    CHECK(BufferFrequency(gCapture, CAPTURE_SAMPLES) > 439 && BufferFrequency(gCapture, CAPTURE_SAMPLES) < 441,
          "capture-440-hz");

    /* Stop hands back the first header once it holds sound; the emptier
       ones stay queued until reset returns them. */
    CHECK_EQ(waveInStop(device), MMSYSERR_NOERROR, "stop");
    /* Reset returns every header still queued, so all four are out of the queue before being
       re-added; re-adding a queued header would be refused as still playing. */
    CHECK_EQ(waveInReset(device), MMSYSERR_NOERROR, "reset-before-restart");
    for (int i = 0; i < HEADERS; ++i) {
        /* Clears the done flag left by the first pass; the wait and the counts below also expect
           each re-added header to start with dwBytesRecorded at zero. */
        gHeaders[i].dwFlags &= ~WHDR_DONE;
        CHECK_EQ(waveInAddBuffer(device, &gHeaders[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "re-add");
    }
    /* WIM_DATA count before the restart; both later message checks measure what is sent from here
       on. */
    LONG datas = gSeen.datas;
    CHECK_EQ(waveInStart(device), MMSYSERR_NOERROR, "restart");
    /* Polls every 5 ms until the first header holds sound, bounded by qintest_within over 30
       seconds from start, so that stop lands mid-recording. */
    for (DWORD start = GetTickCount(); gHeaders[0].dwBytesRecorded == 0 && qintest_within(start, 30000);)
        Sleep(5);
    CHECK_EQ(waveInStop(device), MMSYSERR_NOERROR, "stop-partial");
    /* done counts headers returned with sound, queuedEmpty those still queued and empty; a header
       in neither state makes the following check fail. */
    int done = 0, queuedEmpty = 0;
    for (int i = 0; i < HEADERS; ++i) {
        if ((gHeaders[i].dwFlags & WHDR_DONE) && gHeaders[i].dwBytesRecorded > 0)
            ++done;
        else if ((gHeaders[i].dwFlags & WHDR_INQUEUE) && gHeaders[i].dwBytesRecorded == 0)
            ++queuedEmpty;
    }
    CHECK(done >= 1 && done + queuedEmpty == HEADERS, "stop-returns-the-partial-header");
    /* Stop must send one WIM_DATA per returned header before it returns, since the counter is read
       straight after; the callback does not re-add them because gRequeue is already 0. */
    CHECK_EQ(gSeen.datas - datas, done, "stop-sends-wim-data");
    /* Close is refused while headers are still queued, and the device stays open for the reset
       below. */
    CHECK_EQ(waveInClose(device), WAVERR_STILLPLAYING, "close-with-queued-headers");
    CHECK_EQ(waveInReset(device), MMSYSERR_NOERROR, "reset");
    for (int i = 0; i < HEADERS; ++i)
        CHECK((gHeaders[i].dwFlags & (WHDR_DONE | WHDR_INQUEUE)) == WHDR_DONE, "reset-returns-the-rest");
    /* The WIM_DATA from stop plus those from reset come to one per header, four in all. */
    CHECK_EQ(gSeen.datas - datas, HEADERS, "reset-sends-wim-data");
    for (int i = 0; i < HEADERS; ++i)
        CHECK_EQ(waveInUnprepareHeader(device, &gHeaders[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR, "unprepare");
    CHECK_EQ(waveInClose(device), MMSYSERR_NOERROR, "close");
    /* Exactly one WIM_CLOSE, from the close that succeeded and not from the one refused. */
    CHECK_EQ(gSeen.closes, 1, "wim-close");
}

/* A callback that does nothing, for opens where only the return code matters. */
static void CALLBACK Ignore(HWAVEIN d, UINT m, DWORD_PTR i, DWORD_PTR p1, DWORD_PTR p2)
{
    (void)d, (void)m, (void)i, (void)p1, (void)p2;
}

static void BadInput(void)
{
    /* Formats each expected to be refused: zero channels, zero or 12 bits, a zero rate, a non-PCM
       tag and three channels. */
    struct {
        const char *name;
        WAVEFORMATEX format;
    } formats[] = {
        {"no-channels", Format(WAVE_FORMAT_PCM, 0, RATE, 16)}, {"no-bits", Format(WAVE_FORMAT_PCM, 1, RATE, 0)},
        {"12-bits", Format(WAVE_FORMAT_PCM, 1, RATE, 12)},     {"rate-0", Format(WAVE_FORMAT_PCM, 1, 0, 16)},
        {"adpcm", Format(2 /* ADPCM */, 1, RATE, 4)},      {"three-channels", Format(WAVE_FORMAT_PCM, 3, RATE, 16)},
    };
    HWAVEIN device;
    for (int i = 0; i < (int)(sizeof formats / sizeof formats[0]); ++i) {
        /* Each format is refused both by a real open and by a WAVE_FORMAT_QUERY with a NULL
           handle, so both paths apply the same rule. */
        CHECK_EQ(waveInOpen(&device, 0, &formats[i].format, (DWORD_PTR)Ignore, 0, CALLBACK_FUNCTION),
                 WAVERR_BADFORMAT, formats[i].name);
        CHECK_EQ(waveInOpen(NULL, 0, &formats[i].format, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT,
                 formats[i].name);
    }
    /* 44,100 Hz stereo 16-bit is accepted by query although the caps report one channel. */
    WAVEFORMATEX good = Format(WAVE_FORMAT_PCM, 2, 44100, 16);
    CHECK_EQ(waveInOpen(NULL, 0, &good, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR, "query-good-format");
    WAVEFORMATEX misaligned = good;
    /* A block alignment of 3 disagrees with 2 channels × 2 bytes = 4, and the query must catch it
       while every other field is good. */
    misaligned.nBlockAlign = 3;
    CHECK_EQ(waveInOpen(NULL, 0, &misaligned, 0, 0, WAVE_FORMAT_QUERY), WAVERR_BADFORMAT, "query-block-align");

    /* Every callback kind but a function is refused with MMSYSERR_ERROR, even with a value in the
       callback argument. */
    DWORD kinds[] = {CALLBACK_NULL, CALLBACK_WINDOW, CALLBACK_THREAD, CALLBACK_EVENT};
    for (int i = 0; i < 4; ++i)
        CHECK_EQ(waveInOpen(&device, 0, &good, (DWORD_PTR)Ignore, 0, kinds[i]), MMSYSERR_ERROR, "callback-kind");
    /* A function callback of 0 is an invalid parameter rather than a wrong kind. */
    CHECK_EQ(waveInOpen(&device, 0, &good, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM, "null-callback");
    /* Devices 5 and 0x10000 both lie past the single input device. */
    CHECK_EQ(waveInOpen(&device, 5, &good, (DWORD_PTR)Ignore, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID,
             "device-5");
    CHECK_EQ(waveInOpen(&device, 0x10000, &good, (DWORD_PTR)Ignore, 0, CALLBACK_FUNCTION), MMSYSERR_BADDEVICEID,
             "device-0x10000");
    /* Without WAVE_FORMAT_QUERY a NULL handle pointer is refused. */
    CHECK_EQ(waveInOpen(NULL, 0, &good, (DWORD_PTR)Ignore, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM, "null-handle");

    CHECK_EQ(waveInOpen(&device, 0, &good, (DWORD_PTR)Ignore, 0, CALLBACK_FUNCTION), MMSYSERR_NOERROR, "open-0");
    /* Static so the buffer outlives the calls; the device is never started, so nothing is recorded
       into it. */
    static char buffer[64];
    WAVEHDR header = {0};
    header.lpData = buffer;
    header.dwBufferLength = sizeof buffer;
    /* Adding before preparing is refused with WAVERR_UNPREPARED. */
    CHECK_EQ(waveInAddBuffer(device, &header, sizeof header), WAVERR_UNPREPARED, "add-unprepared");
    /* A header size one byte short is refused. */
    CHECK_EQ(waveInPrepareHeader(device, &header, sizeof header - 1), MMSYSERR_INVALPARAM, "prepare-small");
    CHECK_EQ(waveInPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR, "prepare-ok");
    CHECK_EQ(waveInAddBuffer(device, &header, sizeof header), MMSYSERR_NOERROR, "add-ok");
    /* The device is never started, so the header stays queued and a second add, a re-prepare and
       an unprepare all answer WAVERR_STILLPLAYING. */
    CHECK_EQ(waveInAddBuffer(device, &header, sizeof header), WAVERR_STILLPLAYING, "add-queued");
    CHECK_EQ(waveInPrepareHeader(device, &header, sizeof header), WAVERR_STILLPLAYING, "prepare-queued");
    CHECK_EQ(waveInUnprepareHeader(device, &header, sizeof header), WAVERR_STILLPLAYING, "unprepare-queued");
    /* Reset returns the queued header so that close can succeed. */
    CHECK_EQ(waveInReset(device), MMSYSERR_NOERROR, "reset-bad");
    CHECK_EQ(waveInClose(device), MMSYSERR_NOERROR, "close-bad");

    /* Marked prepared by hand so each call below can fail only on the handle, not on the header. */
    WAVEHDR fresh = {0};
    fresh.lpData = buffer;
    fresh.dwBufferLength = sizeof buffer;
    fresh.dwFlags = WHDR_PREPARED;
    /* A value waveInOpen never returned, tried alongside the handle just closed. */
    HWAVEIN invented = (HWAVEIN)0x12345678;
    HWAVEIN handles[] = {device, invented};
    for (int i = 0; i < 2; ++i) {
        CHECK_EQ(waveInStart(handles[i]), MMSYSERR_INVALHANDLE, "start-dead-handle");
        CHECK_EQ(waveInStop(handles[i]), MMSYSERR_INVALHANDLE, "stop-dead-handle");
        CHECK_EQ(waveInReset(handles[i]), MMSYSERR_INVALHANDLE, "reset-dead-handle");
        CHECK_EQ(waveInClose(handles[i]), MMSYSERR_INVALHANDLE, "close-dead-handle");
        CHECK_EQ(waveInAddBuffer(handles[i], &fresh, sizeof fresh), MMSYSERR_INVALHANDLE, "add-dead-handle");
    }
}

static void Mixer(void)
{
    /* No mixer is counted, yet opening by wave-in device id still succeeds. */
    CHECK_EQ(mixerGetNumDevs(), 0, "mixer-count");
    HMIXER mixer = NULL;
    CHECK_EQ(mixerOpen(&mixer, 0, 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_NOERROR, "mixer-open");
    HMIXER other;
    /* waveInGetNumDevs is one past the last input device, so it is a bad id. */
    CHECK_EQ(mixerOpen(&other, waveInGetNumDevs(), 0, 0, MIXER_OBJECTF_WAVEIN), MMSYSERR_BADDEVICEID,
             "mixer-open-past-the-devices");
    /* There is no mixer behind wave output. */
    CHECK_EQ(mixerOpen(&other, 0, 0, 0, MIXER_OBJECTF_WAVEOUT), MMSYSERR_NODRIVER, "mixer-open-wave-out");

    WAVEINCAPSA caps;
    /* These caps are what the line's channel count and target name must match. */
    waveInGetDevCapsA(0, &caps, sizeof caps);
    MIXERLINEA line;
    /* Fills the whole structure with 0xC0 bytes, four at a time, so any field the call leaves
       alone keeps the pattern; fdwLine is checked to still hold it. */
    for (DWORD i = 0; i < sizeof line / 4; ++i)
        ((DWORD *)&line)[i] = 0xC0C0C0C0;
    line.cbStruct = sizeof line;
    /* Looked up by component type on the open mixer handle. */
    line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_WAVEIN;
    CHECK_EQ(mixerGetLineInfoA((HMIXEROBJ)mixer, &line, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER),
             MMSYSERR_NOERROR, "line-info");
    CHECK_EQ(line.dwLineID, 0xFFFF0000, "line-id");
    /* The line carries two controls, read below as mute and volume. */
    CHECK_EQ(line.cControls, 2, "line-controls");
    CHECK_EQ(line.cChannels, caps.wChannels, "line-channels-from-caps");
    CHECK_EQ(line.Target.dwType, MIXERLINE_TARGETTYPE_WAVEIN, "line-target");
    CHECK(qintest_same(line.Target.szPname, caps.szPname), "line-target-name-from-caps");
    CHECK_EQ(line.fdwLine, 0xC0C0C0C0, "line-flags-kept");

    MIXERCONTROLA controls[2];
    MIXERLINECONTROLSA request = {0};
    request.cbStruct = sizeof request;
    request.dwLineID = line.dwLineID;
    /* cControls must match the line's two controls; cbmxctrl is the size of each entry in
       controls. */
    request.cControls = 2;
    request.cbmxctrl = sizeof(MIXERCONTROLA);
    request.pamxctrl = controls;
    CHECK_EQ(mixerGetLineControlsA((HMIXEROBJ)mixer, &request, MIXER_GETLINECONTROLSF_ALL), MMSYSERR_NOERROR,
             "line-controls-read");
    CHECK(controls[0].dwControlType == MIXERCONTROL_CONTROLTYPE_MUTE && qintest_same(controls[0].szName, "Mute"),
          "mute-control");
    /* The volume's maximum is 0xFFFF, reached in 192 steps. */
    CHECK(controls[1].dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME &&
              controls[1].Bounds.dwMaximum == 0xFFFF && controls[1].Metrics.cSteps == 192,
          "volume-control");
    /* An entry size of 100, smaller than MIXERCONTROLA, is an invalid parameter. */
    request.cbmxctrl = 100;
    CHECK_EQ(mixerGetLineControlsA((HMIXEROBJ)mixer, &request, 0), MMSYSERR_INVALPARAM, "controls-too-small");
    request.cbmxctrl = sizeof(MIXERCONTROLA);
    /* Flags 0 is the same all-controls query; asking for one of the line's two controls is refused
       with MMSYSERR_NODRIVER. */
    request.cControls = 1;
    CHECK_EQ(mixerGetLineControlsA((HMIXEROBJ)mixer, &request, 0), MMSYSERR_NODRIVER, "controls-one");

    CHECK_EQ(mixerClose(mixer), MMSYSERR_NOERROR, "mixer-close");
    /* The closed handle, an invented one and NULL are all refused; line and request are still
       well-formed, so only the handle can fail. */
    HMIXER dead[] = {mixer, (HMIXER)0x12345678, NULL};
    for (int i = 0; i < 3; ++i) {
        CHECK_EQ(mixerGetLineInfoA((HMIXEROBJ)dead[i], &line, MIXER_GETLINEINFOF_COMPONENTTYPE), MMSYSERR_INVALHANDLE,
                 "line-info-dead-handle");
        CHECK_EQ(mixerGetLineControlsA((HMIXEROBJ)dead[i], &request, 0), MMSYSERR_INVALHANDLE,
                 "controls-dead-handle");
        CHECK_EQ(mixerClose(dead[i]), MMSYSERR_INVALHANDLE, "close-dead-handle");
    }
}

/* Each section opens and closes its own devices; only Capture's callback touches gSeen, so the
   order matters only to the checks inside each section. */
void entry(void)
{
    Devices();
    Capture();
    BadInput();
    Mixer();
    qintest_finish();
}
