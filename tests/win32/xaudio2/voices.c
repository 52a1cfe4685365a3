/* XAudio2 voices as the game drives them: callbacks in submission order on
   an emulated thread, SamplesPlayed in the source's own frames, frequency
   ratios, stops with tails, loop exits that wait for their operation set,
   bad input refused with nothing changed, format records read no further
   than their tag defines, and the objects below 2 GB. */
#include "guardpages.h"
#include "xa2.h"

#define RATE 44100
/* Twelve 50 ms buffers for the ordering test. */
#define BUFFERS 12

static XA2 *gEngine;
static XA2Voice *gMaster;
static HANDLE gLoopEnded;
static HANDLE gStreamEnded;
/* Contexts of the first 64 buffer ends in arrival order. gEndCount keeps counting past 64. */
static void *gEnds[64];
static volatile LONG gEndCount;
static volatile LONG gStreamEnds;
/* Counts callbacks that ran on the main thread or without a valid TEB self pointer. It must stay
   zero. */
static volatile LONG gOffThread;
static volatile LONG gStarts;
static volatile LONG gLoopEnds;
/* The voice whose SamplesPlayed on_loop_end records. It is NULL whenever no such voice is under
   test. */
static XA2Source *gLooping;
/* All ones means nothing has been recorded yet. Only the first loop end while gLooping is set
   writes this value. */
static volatile UINT64 gPlayedAtFirstLoopEnd = ~(UINT64)0;
static DWORD gMainThread;

static short gTone[RATE];
static short gTone22[22050];

/* The thread environment block's self pointer, as Windows code reads it. */
static void *teb_self(void)
{
    void *self;
    /* Reads through fs, so the value means something only on a thread whose fs selector points at
       a thread environment block. */
    __asm__ volatile("movl %%fs:0x18, %0" : "=r"(self));
    return self;
}

static void note_thread(void)
{
    void *self = teb_self();
    /* A thread passes only with a non-null TEB whose self field points back at it, and with an id
       other than the main thread's. */
    if (!self || *(void **)((BYTE *)self + 0x18) != self || GetCurrentThreadId() == gMainThread)
        InterlockedIncrement(&gOffThread);
}

static void WINAPI on_stream_end(XA2Callback *self)
{
    (void)self;
    note_thread();
    InterlockedIncrement(&gStreamEnds);
    SetEvent(gStreamEnded);
}
static void WINAPI on_buffer_start(XA2Callback *self, void *context)
{
    (void)self, (void)context;
    InterlockedIncrement(&gStarts);
}
static void WINAPI on_buffer_end(XA2Callback *self, void *context)
{
    (void)self;
    note_thread();
    /* The slot is taken atomically, so two ends never share one. Ends past the 64th are counted
       but not recorded. */
    LONG at = InterlockedIncrement(&gEndCount) - 1;
    if (at < 64)
        gEnds[at] = context;
}
static void WINAPI on_loop_end(XA2Callback *self, void *context)
{
    (void)self, (void)context;
    InterlockedIncrement(&gLoopEnds);
    /* The state is read inside the callback, so the figure is taken at the first loop end and not
       when the waiting thread wakes. */
    if (gLooping && gPlayedAtFirstLoopEnd == ~(UINT64)0) {
        XA2_STATE state;
        gLooping->v->GetState(gLooping, &state);
        gPlayedAtFirstLoopEnd = state.SamplesPlayed;
    }
    SetEvent(gLoopEnded);
}
static const XA2CallbackTable kTable = {xa2_ignore_pass_start, xa2_ignore,    on_stream_end, on_buffer_start,
                                        on_buffer_end,         on_loop_end,   xa2_ignore_error};
static XA2Callback gCallback = {&kTable};

/* Makes a 16-bit PCM voice on gEngine with the shared callbacks and a maximum frequency ratio of
   2.0. The result code is not checked; callers test the pointer. */
static XA2Source *make(WORD channels, DWORD rate)
{
    WAVEFORMATEX format = xa2_format(WAVE_FORMAT_PCM, channels, rate, 16);
    XA2Source *voice = NULL;
    gEngine->v->CreateSourceVoice(gEngine, &voice, &format, 0, 2.0f, &gCallback, NULL, NULL);
    return voice;
}

/* Polls GetState every 10 ms, for up to 20 s, until the queue depth equals queued, then reports
   the last depth seen under name. */
static void wait_until_queue_is(XA2Source *voice, UINT32 queued, const char *name)
{
    XA2_STATE state = {0};
    DWORD start = GetTickCount();
    do {
        voice->v->GetState(voice, &state);
        if (state.BuffersQueued == queued)
            break;
        Sleep(10);
    } while (GetTickCount() - start < 20000);
    qintest_check_eq(state.BuffersQueued, queued, name, "buffers still queued");
}

static void callbacks_in_order(void)
{
    XA2Source *voice = make(1, RATE);
    CHECK(voice != NULL, "order-voice");
    if (!voice)
        return;
    gEndCount = 0;
    gStreamEnds = 0;
    /* Static, so each of the twelve contexts is a distinct address that outlives the call. */
    static int contexts[BUFFERS];
    for (int i = 0; i < BUFFERS; ++i) {
        /* RATE / 20 * 2 bytes is 2,205 frames, or 50 ms of the tone. All twelve buffers share the
           same data and differ only in their context. */
        XA2_BUFFER buffer = xa2_buffer(gTone, RATE / 20 * 2, &contexts[i]);
        if (i == BUFFERS - 1)
            buffer.Flags = XAUDIO2_END_OF_STREAM;
        voice->v->SubmitSourceBuffer(voice, &buffer, NULL);
    }
    XA2_STATE state;
    voice->v->GetState(voice, &state);
    /* Before Start nothing has played, yet all twelve buffers are queued and the first is already
       the current buffer. */
    CHECK(state.BuffersQueued == BUFFERS && state.pCurrentBufferContext == &contexts[0] && state.SamplesPlayed == 0,
          "order-state-before-start");
    voice->v->Start(voice, 0, 0);
    CHECK_EQ(WaitForSingleObject(gStreamEnded, 20000), WAIT_OBJECT_0, "order-stream-ended");
    /* Gives any extra or late buffer end time to show up in the count. */
    Sleep(200);
    /* Passes only with exactly twelve ends, each matching the context submitted in that position. */
    int inOrder = gEndCount == BUFFERS;
    for (int i = 0; inOrder && i < BUFFERS; ++i)
        inOrder = gEnds[i] == &contexts[i];
    qintest_check(inOrder, "order-buffer-ends-in-submission-order-once", "buffer ends", gEndCount);
    CHECK_EQ(gStreamEnds, 1, "order-stream-end-once");
    /* gOffThread starts at zero and is never reset, so a stray callback counted earlier also fails
       this check. */
    CHECK_EQ(gOffThread, 0, "order-on-an-emulated-thread-not-the-game-s");
    voice->v->DestroyVoice(voice);
}

/* A one-frame loop region played 254 more times fills a pass with loop
   ends: the buffer and stream ends after them still come. */
static void short_loop_region(void)
{
    XA2Source *voice = make(1, RATE);
    CHECK(voice != NULL, "short-loop-voice");
    if (!voice)
        return;
    gEndCount = 0;
    gStreamEnds = 0;
    gLoopEnds = 0;
    /* Cleared so that the wait below sees only this voice's stream end. */
    ResetEvent(gStreamEnded);
    static int looped, last;
    /* 20 bytes is ten mono frames. A LoopLength of 1 from LoopBegin 0 repeats frame 0, and a
       LoopCount of 254 gives 254 loop ends before the buffer finishes. */
    XA2_BUFFER loop = xa2_buffer(gTone, 20, &looped);
    loop.LoopLength = 1;
    loop.LoopCount = 254;
    XA2_BUFFER end = xa2_buffer(gTone, 20, &last);
    end.Flags = XAUDIO2_END_OF_STREAM;
    voice->v->SubmitSourceBuffer(voice, &loop, NULL);
    voice->v->SubmitSourceBuffer(voice, &end, NULL);
    voice->v->Start(voice, 0, 0);
    CHECK_EQ(WaitForSingleObject(gStreamEnded, 20000), WAIT_OBJECT_0, "short-loop-stream-end-told");
    /* Both buffer ends must arrive in submission order, despite the 254 loop ends before the
       second. */
    CHECK(gEndCount == 2 && gEnds[0] == &looped && gEnds[1] == &last, "short-loop-both-buffer-ends-told");
    CHECK_EQ(gLoopEnds, 254, "short-loop-every-loop-end-told");
    voice->v->DestroyVoice(voice);
    /* Drops the event left set by these loop ends. Otherwise regions_and_rates would return from
       its wait at once with nothing recorded. */
    ResetEvent(gLoopEnded);
}

static void regions_and_rates(void)
{
    /* 22,050 Hz: the first loop end comes after 22,050 of the voice's own
       frames, whatever the mixer's rate. */
    gLooping = make(1, 22050);
    if (!gLooping)
        return;
    /* 22,050 frames of 500 Hz, one second at the voice's rate. The buffer has no end-of-stream
       flag, so an emptied queue is the sign it finished. */
    XA2_BUFFER buffer = xa2_buffer(gTone22, sizeof gTone22, NULL);
    /* The first pass plays all 22,050 frames before the first loop end. Two loops of 11,025 frames
       then bring the total to 44,100. */
    buffer.LoopBegin = 11025;
    buffer.LoopLength = 11025;
    buffer.LoopCount = 2;
    gLooping->v->SubmitSourceBuffer(gLooping, &buffer, NULL);
    gLooping->v->Start(gLooping, 0, 0);
    CHECK_EQ(WaitForSingleObject(gLoopEnded, 20000), WAIT_OBJECT_0, "loop-end-called");
    UINT64 played = gPlayedAtFirstLoopEnd;
    /* Give or take one render pass of the mixer. */
    qintest_check(played >= 22050 && played <= 22050 + 2048, "loop-end-samples-played-in-source-frames",
                  "SamplesPlayed", (DWORD)played);
    wait_until_queue_is(gLooping, 0, "loop-buffer-finished");
    XA2_STATE state;
    gLooping->v->GetState(gLooping, &state);
    qintest_check(state.SamplesPlayed >= 44100 && state.SamplesPlayed <= 44100 + 2048, "loop-total-44100-frames",
                  "SamplesPlayed", (DWORD)state.SamplesPlayed);

    float ratio = 0;
    /* 2.0 equals the maximum ratio that make gives at creation, so it is within range. */
    CHECK_EQ(gLooping->v->SetFrequencyRatio(gLooping, 2.0f, 0), S_OK, "ratio-set");
    gLooping->v->GetFrequencyRatio(gLooping, &ratio);
    CHECK(ratio == 2.0f, "ratio-reads-2");
    gLooping->v->DestroyVoice(gLooping);
    /* Cleared so that on_loop_end no longer queries this voice. */
    gLooping = NULL;

    /* Stopped with tails, the voice keeps its place; Start resumes it. */
    XA2Source *voice = make(1, RATE);
    /* One second of tone. Stopping after about 200 ms leaves most of it unplayed. */
    XA2_BUFFER whole = xa2_buffer(gTone, sizeof gTone, NULL);
    voice->v->SubmitSourceBuffer(voice, &whole, NULL);
    voice->v->Start(voice, 0, 0);
    Sleep(200);
    CHECK_EQ(voice->v->Stop(voice, XAUDIO2_PLAY_TAILS, 0), S_OK, "tails-stop");
    /* The stop is carried out on a later pass: wait for the count to hold. */
    XA2_STATE stopped, later;
    DWORD start = GetTickCount();
    do {
        voice->v->GetState(voice, &stopped);
        Sleep(50);
        voice->v->GetState(voice, &later);
    } while (stopped.SamplesPlayed != later.SamplesPlayed && GetTickCount() - start < 20000);
    /* The count held across 50 ms, stayed below one second of frames, and the buffer is still
       queued. */
    CHECK(stopped.SamplesPlayed == later.SamplesPlayed && later.SamplesPlayed < RATE && later.BuffersQueued == 1,
          "tails-stopped-holds");
    CHECK_EQ(voice->v->Start(voice, 0, 0), S_OK, "tails-start-again");
    wait_until_queue_is(voice, 0, "tails-resumed-to-the-end");
    voice->v->DestroyVoice(voice);

    /* ExitLoop(5) waits for CommitChanges(5). */
    voice = make(1, RATE);
    /* 100 ms of tone repeated without end, so only ExitLoop lets the buffer finish. */
    XA2_BUFFER looped = xa2_buffer(gTone, RATE / 10 * 2, NULL);
    looped.LoopCount = XAUDIO2_LOOP_INFINITE;
    voice->v->SubmitSourceBuffer(voice, &looped, NULL);
    voice->v->Start(voice, 0, 0);
    Sleep(100);
    /* In operation set 5 the exit is deferred, so the buffer keeps looping through the 400 ms
       wait. */
    CHECK_EQ(voice->v->ExitLoop(voice, 5), S_OK, "exit-loop-5");
    Sleep(400);
    voice->v->GetState(voice, &state);
    CHECK_EQ(state.BuffersQueued, 1, "exit-loop-waits-for-its-set");
    gEngine->v->CommitChanges(gEngine, 5);
    /* After the commit, the loop ends, the rest of the buffer plays and the buffer leaves the
       queue. */
    wait_until_queue_is(voice, 0, "exit-loop-after-commit");
    voice->v->DestroyVoice(voice);
}

static void bad_input(void)
{
    XA2Source *voice = make(2, RATE);
    if (!voice)
        return;
    /* On this stereo 16-bit voice, 4,000 bytes is 1,000 frames, the range the table's entries step
       outside of. */
    XA2_BUFFER good = xa2_buffer(gTone, 4000, NULL);
    /* Each entry breaks the buffer in one way. 4,002 bytes leaves half a frame over. PlayBegin
       1,000 sits at the end of the frames, and 10 + 1,000 runs past them. The loop 50 to 110
       leaves the 100-frame play region. 300 loops are too many. A loop begin with no count is
       refused. */
    static const struct {
        const char *name;
        UINT32 bytes, begin, length, loopBegin, loopLength, loops;
        int noData;
    } kBuffers[] = {
        {"buffer-no-bytes", 0, 0, 0, 0, 0, 0, 0},
        {"buffer-no-data", 4000, 0, 0, 0, 0, 0, 1},
        {"buffer-part-frame", 4002, 0, 0, 0, 0, 0, 0},
        {"buffer-play-past-data", 4000, 1000, 0, 0, 0, 0, 0},
        {"buffer-play-length-past", 4000, 10, 1000, 0, 0, 0, 0},
        {"buffer-loop-outside-play", 4000, 0, 100, 50, 60, 1, 0},
        {"buffer-loop-count-300", 4000, 0, 0, 0, 0, 300, 0},
        {"buffer-loop-without-count", 4000, 0, 0, 10, 0, 0, 0},
    };
    for (DWORD i = 0; i < sizeof kBuffers / sizeof kBuffers[0]; ++i) {
        /* Each case starts from the valid buffer, so only its own fields differ. */
        XA2_BUFFER b = good;
        b.AudioBytes = kBuffers[i].bytes;
        b.pAudioData = kBuffers[i].noData ? NULL : good.pAudioData;
        b.PlayBegin = kBuffers[i].begin;
        b.PlayLength = kBuffers[i].length;
        b.LoopBegin = kBuffers[i].loopBegin;
        b.LoopLength = kBuffers[i].loopLength;
        b.LoopCount = kBuffers[i].loops;
        qintest_check_eq(voice->v->SubmitSourceBuffer(voice, &b, NULL), XAUDIO2_E_INVALID_CALL, kBuffers[i].name,
                         "SubmitSourceBuffer answered");
    }
    CHECK_EQ(voice->v->SubmitSourceBuffer(voice, NULL, NULL), XAUDIO2_E_INVALID_CALL, "buffer-null");
    /* Preset to nonzero values so the check shows that GetState really wrote an empty queue and a
       NULL context. */
    XA2_STATE state = {(void *)1, 77, 77};
    voice->v->GetState(voice, &state);
    CHECK(state.BuffersQueued == 0 && state.pCurrentBufferContext == NULL, "buffer-queue-unchanged");
    int queued = 0;
    /* The voice is never started, so the queue keeps every accepted buffer. Sixty-four must be
       accepted and the sixty-fifth refused. */
    for (int i = 0; i < 64; ++i)
        queued += voice->v->SubmitSourceBuffer(voice, &good, NULL) == S_OK;
    CHECK_EQ(queued, 64, "buffer-64-queued");
    CHECK_EQ(voice->v->SubmitSourceBuffer(voice, &good, NULL), XAUDIO2_E_INVALID_CALL, "buffer-65th");

    float matrix[4] = {1, 0, 0, 1};
    /* Preset to 7 so a write by GetOutputMatrix with a wrong shape would show. */
    float guard[4] = {7, 7, 7, 7};
    CHECK_EQ(voice->v->SetOutputMatrix(voice, NULL, 2, 2, NULL, 0), XA2_BAD_ARGUMENT, "matrix-null");
    /* The voice has two channels, so one source channel is the wrong shape even with a valid
       matrix. */
    CHECK_EQ(voice->v->SetOutputMatrix(voice, NULL, 1, 2, matrix, 0), XA2_BAD_ARGUMENT, "matrix-source-channels");
    CHECK_EQ(voice->v->SetOutputMatrix(voice, NULL, 2, 6, matrix, 0), XA2_BAD_ARGUMENT,
             "matrix-destination-channels");
    voice->v->GetOutputMatrix(voice, NULL, 2, 6, guard);
    CHECK(guard[0] == 7 && guard[3] == 7, "matrix-wrong-shape-not-written");

    static const struct {
        const char *name;
        WORD tag, channels, bits;
        DWORD rate;
    } kFormats[] = {
        {"format-no-channels", WAVE_FORMAT_PCM, 0, 16, RATE},  {"format-3-channels", WAVE_FORMAT_PCM, 3, 16, RATE},
        {"format-12-bits", WAVE_FORMAT_PCM, 1, 12, RATE},      {"format-rate-999", WAVE_FORMAT_PCM, 1, 16, 999},
        {"format-rate-200001", WAVE_FORMAT_PCM, 1, 16, 200001}, {"format-xwma", 0x161, 2, 16, RATE},
        {"format-xma", 0x166, 2, 16, RATE},
    };
    for (DWORD i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
        WAVEFORMATEX format = xa2_format(kFormats[i].tag, kFormats[i].channels, kFormats[i].rate, kFormats[i].bits);
        /* Preset to a non-null value so the check shows that a refused creation writes NULL. */
        XA2Source *made = (XA2Source *)0x1234;
        HRESULT result = gEngine->v->CreateSourceVoice(gEngine, &made, &format, 0, 2.0f, NULL, NULL, NULL);
        qintest_check(result == XA2_BAD_ARGUMENT && made == NULL, kFormats[i].name, "CreateSourceVoice answered",
                      result);
    }
    XA2Source *made = (XA2Source *)0x1234;
    CHECK_EQ(gEngine->v->CreateSourceVoice(gEngine, &made, NULL, 0, 2.0f, NULL, NULL, NULL), XA2_BAD_ARGUMENT,
             "format-null");
    XA2Voice *submix = NULL;
    CHECK_EQ(gEngine->v->CreateSubmixVoice(gEngine, &submix, 65, RATE, 0, 0, NULL, NULL), XA2_BAD_ARGUMENT,
             "submix-65-channels");
    CHECK_EQ(gEngine->v->CreateSubmixVoice(gEngine, &submix, 2, 500, 0, 0, NULL, NULL), XA2_BAD_ARGUMENT,
             "submix-rate-500");
    XA2_DEVICE_DETAILS details;
    /* Preset so the check can tell whether GetDeviceDetails wrote anything for index 1. */
    details.Role = 0x5A5A5A5A;
    CHECK_EQ(gEngine->v->GetDeviceDetails(gEngine, 1, &details), XA2_BAD_ARGUMENT, "device-details-1");
    CHECK_EQ(details.Role, 0x5A5A5A5A, "device-details-1-not-written");
    /* Destroyed with its 64 buffers still queued. */
    voice->v->DestroyVoice(voice);
}

/* Little-endian values into a record, byte by byte (there is no C
   runtime to copy with). */
static void put(BYTE *record, DWORD at, DWORD value, DWORD bytes)
{
    /* The volatile pointer keeps each byte a separate store. */
    volatile BYTE *out = record + at;
    /* Byte i is value shifted right by 8 i bits. RATE at offset 4 becomes 0x44, 0xAC, 0x00, 0x00. */
    for (DWORD i = 0; i < bytes; ++i)
        out[i] = (BYTE)(value >> (8 * i));
}

/* Each record ends where an inaccessible page begins and claims, through a
   stray cbSize, 64 KB more than its tag defines: the voice is made from
   what the tag defines and nothing past the record is read. */
static void format_records_end_at_their_tag(void)
{
    static const BYTE kSubformatPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    static const short kAdpcmPairs[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
    /* Every record is mono. bytes is the record's full length, and block is its block align, which
       also scales the average byte rate. */
    static const struct {
        const char *name;
        WORD tag, bits, block;
        DWORD bytes;
    } kRecords[] = {
        {"record-float-18-bytes", 3, 32, 4, 18},
        {"record-pcm-16-byte-form", WAVE_FORMAT_PCM, 16, 2, 16},
        {"record-extensible-40-bytes", 0xFFFE, 16, 2, 40},
        {"record-adpcm-50-bytes", 2, 4, 256, 50},
    };
    for (DWORD i = 0; i < sizeof kRecords / sizeof kRecords[0]; ++i) {
        BYTE *record = guarded(kRecords[i].bytes, 0);
        put(record, 0, kRecords[i].tag, 2);
        put(record, 2, 1, 2);
        /* WAVEFORMATEX layout: tag at 0, channels at 2, rate at 4, average bytes per second at 8,
           block align at 12, bits at 14 and cbSize at 16. */
        put(record, 4, RATE, 4);
        put(record, 8, RATE * kRecords[i].block, 4);
        put(record, 12, kRecords[i].block, 2);
        put(record, 14, kRecords[i].bits, 2);
        /* The 16-byte PCM form stops before cbSize, so only the longer records get the stray
           0xFFFF. */
        if (kRecords[i].bytes > 16)
            put(record, 16, 0xFFFF, 2);
        /* Tag 0xFFFE: valid bits, a channel mask and a 16-byte subformat follow cbSize, filling 18
           + 22 = 40 bytes. */
        if (kRecords[i].tag == 0xFFFE) {
            put(record, 18, 16, 2);
            put(record, 20, 4, 4);
            for (DWORD b = 0; b < sizeof kSubformatPcm; ++b)
                put(record, 24 + b, kSubformatPcm[b], 1);
        } else if (kRecords[i].tag == 2) {
            put(record, 18, 500, 2);
            put(record, 20, 7, 2);
            for (DWORD c = 0; c < 14; ++c)
                put(record, 22 + 2 * c, (WORD)kAdpcmPairs[c], 2);
        }
        XA2Source *voice = NULL;
        HRESULT result =
            gEngine->v->CreateSourceVoice(gEngine, &voice, (const WAVEFORMATEX *)record, 0, 2.0f, NULL, NULL, NULL);
        qintest_check(result == S_OK && voice && guards_intact(record), kRecords[i].name, "CreateSourceVoice answered",
                      result);
        if (voice)
            voice->v->DestroyVoice(voice);
        release(record);
    }
}

/* The game releases an engine from a voice's buffer end, with a second
   voice's end and the engine's pass end still to come in that pass: the
   release completes, and nothing more is heard from that engine. */
static XA2 *gDoomed;
static HANDLE gDoomedReleased;
static volatile LONG gReleasedInCallback;
/* -1 means Release has not run yet. Afterwards it holds the count that Release returned. */
static volatile LONG gDoomedReleaseLeft = -1;
static volatile LONG gHeardAfterRelease;

static void heard(void)
{
    if (gReleasedInCallback)
        InterlockedIncrement(&gHeardAfterRelease);
}
static void WINAPI doomed_pass_start(XA2Callback *self, UINT32 bytes)
{
    (void)self, (void)bytes;
    heard();
}
static void WINAPI doomed_event(XA2Callback *self)
{
    (void)self;
    heard();
}
static void WINAPI doomed_context(XA2Callback *self, void *context)
{
    (void)self, (void)context;
    heard();
}
static void WINAPI doomed_buffer_end(XA2Callback *self, void *context)
{
    (void)self, (void)context;
    /* Only the first buffer end releases the engine. Any later one on this engine counts as heard
       after the release. */
    if (InterlockedExchange(&gReleasedInCallback, 1)) {
        InterlockedIncrement(&gHeardAfterRelease);
        return;
    }
    /* Releases the engine from inside one of its own callbacks. */
    gDoomedReleaseLeft = (LONG)gDoomed->v->Release(gDoomed);
    SetEvent(gDoomedReleased);
}
/* Every slot except the error slot leads to heard or to the releasing buffer end, so any callback
   after the release is counted. */
static const XA2CallbackTable kDoomedTable = {doomed_pass_start, doomed_event,      doomed_event,    doomed_context,
                                              doomed_buffer_end, doomed_context,    xa2_ignore_error};
static XA2Callback gDoomedCallback = {&kDoomedTable};

/* Engine-level callbacks passed to RegisterForCallbacks, in table order: pass start, pass end,
   critical error. */
typedef struct EngineCallback EngineCallback;
typedef struct {
    void(WINAPI *OnProcessingPassStart)(EngineCallback *self);
    void(WINAPI *OnProcessingPassEnd)(EngineCallback *self);
    void(WINAPI *OnCriticalError)(EngineCallback *self, HRESULT error);
} EngineCallbackTable;
struct EngineCallback {
    const EngineCallbackTable *v;
};
static void WINAPI engine_pass(EngineCallback *self)
{
    (void)self;
    heard();
}
static void WINAPI engine_error(EngineCallback *self, HRESULT error)
{
    (void)self, (void)error;
}
static const EngineCallbackTable kEngineTable = {engine_pass, engine_pass, engine_error};
static EngineCallback gEngineCallback = {&kEngineTable};

static void release_from_callback(void)
{
    /* Manual-reset, so the event stays set for the wait no matter when it is set. */
    gDoomedReleased = CreateEventA(NULL, TRUE, FALSE, NULL);
    CHECK_EQ(xa2_create(&gDoomed), S_OK, "release-in-callback-engine");
    if (!gDoomed)
        return;
    XA2Voice *master = NULL;
    /* Default channels and rate for the mastering voice. */
    gDoomed->v->CreateMasteringVoice(gDoomed, &master, 0, 0, 0, 0, NULL);
    gDoomed->v->RegisterForCallbacks(gDoomed, &gEngineCallback);
    WAVEFORMATEX format = xa2_format(WAVE_FORMAT_PCM, 1, RATE, 16);
    for (int i = 0; i < 2; ++i) {
        XA2Source *voice = NULL;
        gDoomed->v->CreateSourceVoice(gDoomed, &voice, &format, 0, 2.0f, &gDoomedCallback, NULL, NULL);
        CHECK(voice != NULL, "release-in-callback-voice");
        if (!voice)
            continue;
        /* 100 frames per voice with no end-of-stream flag, so each voice reports only its buffer
           start and buffer end. */
        XA2_BUFFER buffer = xa2_buffer(gTone, 200, NULL);
        voice->v->SubmitSourceBuffer(voice, &buffer, NULL);
        /* Operation set 7 holds both starts until CommitChanges(7), so both voices begin on the
           same pass. */
        voice->v->Start(voice, 0, 7);
    }
    gDoomed->v->CommitChanges(gDoomed, 7);
    CHECK_EQ(WaitForSingleObject(gDoomedReleased, 20000), WAIT_OBJECT_0, "release-in-callback-done");
    /* 0 means the callback released the engine's last reference. */
    CHECK_EQ(gDoomedReleaseLeft, 0, "release-in-callback-last-reference");
    /* What the rest of that pass would have told comes at once after the
       release, if at all. */
    Sleep(500);
    CHECK_EQ(gHeardAfterRelease, 0, "release-in-callback-nothing-heard-after");
    CloseHandle(gDoomedReleased);
}

static void fresh_engines(void)
{
    /* Before the mastering voice there is nowhere to play. */
    XA2 *engine = NULL;
    CHECK_EQ(xa2_create(&engine), S_OK, "second-engine");
    if (engine) {
        WAVEFORMATEX format = xa2_format(WAVE_FORMAT_PCM, 1, RATE, 16);
        /* Preset to a non-null value so the check shows that the refusal writes NULL. */
        XA2Source *made = (XA2Source *)0x1234;
        CHECK_EQ(engine->v->CreateSourceVoice(engine, &made, &format, 0, 2.0f, NULL, NULL, NULL), XA2_BAD_ARGUMENT,
                 "source-before-mastering");
        CHECK(made == NULL, "source-before-mastering-null");
        /* Release returns the remaining reference count, 0 when this was the only reference. */
        CHECK_EQ(engine->v->Release(engine), 0, "second-engine-released");
    }
    /* An engine that was never started is released without a render pass. */
    engine = NULL;
    /* Made through COM instead of xa2_create, and released with no voice of any kind. */
    CHECK_EQ(CoCreateInstance(&kCLSID_XAudio2, NULL, CLSCTX_INPROC_SERVER, &kIID_IXAudio2, (void **)&engine), S_OK,
             "never-started-engine");
    if (engine)
        CHECK_EQ(engine->v->Release(engine), 0, "never-started-engine-released");
}

void entry(void)
{
    CoInitializeEx(NULL, 0);
    /* Recorded before any voice exists, so note_thread can tell whether a callback runs on this
       thread. */
    gMainThread = GetCurrentThreadId();
    gLoopEnded = CreateEventA(NULL, FALSE, FALSE, NULL);
    gStreamEnded = CreateEventA(NULL, FALSE, FALSE, NULL);
    qintone_sine16(gTone, RATE, 1, 1000, RATE, 0.3);
    qintone_sine16(gTone22, 22050, 1, 500, 22050, 0.3);
    CHECK_EQ(xa2_create(&gEngine), S_OK, "create");
    if (!gEngine)
        qintest_finish();
    CHECK_EQ(gEngine->v->CreateMasteringVoice(gEngine, &gMaster, 0, 0, 0, 0, NULL), S_OK, "mastering");
    XA2Source *probe = make(1, RATE);
    /* Each pointer, taken as a 32-bit value, must lie below 0x80000000. */
    CHECK((DWORD)gEngine < 0x80000000u && (DWORD)gMaster < 0x80000000u && probe && (DWORD)probe < 0x80000000u,
          "objects-below-2gb");
    if (probe)
        probe->v->DestroyVoice(probe);

    /* Order matters. short_loop_region resets gLoopEnded, which regions_and_rates waits on. The
       first two tests share gEnds, gEndCount and gStreamEnds. */
    callbacks_in_order();
    short_loop_region();
    release_from_callback();
    regions_and_rates();
    bad_input();
    format_records_end_at_their_tag();
    fresh_engines();
    gEngine->v->Release(gEngine);
    qintest_finish();
}
