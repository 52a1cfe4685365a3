/* What XAudio2 plays, heard in the kept mix (QIN_AUDIO_KEEP): segments
   with silence between them, which mix_check.py finds and judges by
   length, frequency, left/right ratio and level:
     submix-half     a 1 kHz 16-bit stereo voice through a submix at 0.5
     mono-default    a mono 1 kHz voice with the default matrix
     mono-left       the same with the matrix [1, 0]
     two-tones       a 500 Hz and a 1.5 kHz voice through the one submix
     sixty-slots     sixty voices started together, each silent but for a
                     tone in its own 50 ms slot
     loop-regions    22,050 Hz, loop [11,025, 22,050) twice: 2 s
     ratio-2         a 1 kHz voice at frequency ratio 2
     pcm16, pcm24, float   the same 1 kHz tone in three sample formats
     adpcm-mono, adpcm-stereo   MS-ADPCM clips packed beside the program
     refill          20 buffers of their own tones, two kept queued and
                     refilled from OnBufferEnd */
#include "xa2.h"

#define RATE 44100
#define SLOT_FRAMES (RATE / 20)
#define SLOTS 60
#define REFILLS 20
#define REFILL_FRAMES (RATE * 3 / 10)

static XA2 *gEngine;
static XA2Voice *gMaster;
/* Both events are auto-reset. Every voice shares gCallback, so gEnded is set by any voice's stream
   end and gBufferDone by any buffer end. */
static HANDLE gEnded;
static HANDLE gBufferDone;
/* These counters sit beside the events because an auto-reset event that is set twice before a wait
   wakes that wait only once. */
static volatile LONG gStreamEnds;
static volatile LONG gBufferEnds;

static short gStereo[RATE * 2];
static short gMono[RATE];
static short gMono22[22050];
/* All zero except the last slot, which sixty_slots fills with the tone. */
static short gSlots[SLOT_FRAMES * SLOTS];
static short gLow[RATE], gHigh[RATE];
/* 22,050 frames of three bytes each, which is half a second at RATE. */
static BYTE gPcm24[RATE / 2 * 3];
static float gFloat[RATE / 2];
static short gRefill[REFILLS][REFILL_FRAMES];
/* Holds a whole .wav file for adpcm, which finds its chunks in place. */
static BYTE gClip[200000];

static void WINAPI on_stream_end(XA2Callback *self)
{
    (void)self;
    InterlockedIncrement(&gStreamEnds);
    SetEvent(gEnded);
}
static void WINAPI on_buffer_end(XA2Callback *self, void *context)
{
    (void)self, (void)context;
    InterlockedIncrement(&gBufferEnds);
    SetEvent(gBufferDone);
}
/* Only the stream-end and buffer-end slots count and signal; the other slots ignore their calls. */
static const XA2CallbackTable kCallbackTable = {xa2_ignore_pass_start, xa2_ignore,         on_stream_end,
                                                 xa2_ignore_context,    on_buffer_end,      xa2_ignore_context,
                                                 xa2_ignore_error};
static XA2Callback gCallback = {&kCallbackTable};

/* Every voice made here shares gCallback. Its maximum frequency ratio of 2.0 leaves room for the
   ratio-2 segment. A failed creation is reported under the segment's name, and play returns early
   on a NULL voice. */
static XA2Source *voice(const WAVEFORMATEX *format, const XA2_SENDS *sends, const char *name)
{
    XA2Source *made = NULL;
    HRESULT result = gEngine->v->CreateSourceVoice(gEngine, &made, format, 0, 2.0f, &gCallback, sends, NULL);
    qintest_check_eq(result, S_OK, name, "CreateSourceVoice answered");
    return made;
}

/* Queues the data as one buffer that ends the stream, plays it, waits for
   its end and leaves a gap of silence. */
static void play(XA2Source *source, const void *data, DWORD bytes, const char *name)
{
    if (!source)
        return;
    XA2_BUFFER buffer = xa2_buffer(data, bytes, NULL);
    buffer.Flags = XAUDIO2_END_OF_STREAM;
    /* Reset before submitting, so a stream end left over from an earlier voice cannot satisfy the
       wait. */
    ResetEvent(gEnded);
    qintest_check_eq(source->v->SubmitSourceBuffer(source, &buffer, NULL), S_OK, name, "SubmitSourceBuffer");
    qintest_check_eq(source->v->Start(source, 0, XAUDIO2_COMMIT_NOW), S_OK, name, "Start");
    qintest_check_eq(WaitForSingleObject(gEnded, 20000), WAIT_OBJECT_0, name, "the stream did not end");
    /* Destroyed before the next segment starts, so two segments never overlap in the mix. */
    source->v->DestroyVoice(source);
    /* These 300 ms of silence separate one segment from the next in the kept mix. */
    Sleep(300);
}

/* Returns the payload and length of the RIFF chunk with the given four-byte id. Chunks start after
   the 12-byte RIFF header. Each has an id, a little-endian 32-bit size and a payload padded to an
   even length: an 18-byte chunk at offset 12 moves the search to 12 + 8 + 18 = 38. Returns NULL
   when no chunk header with that id starts inside size. */
static const BYTE *chunk(const BYTE *file, DWORD size, const char *id, DWORD *length)
{
    for (DWORD at = 12; at + 8 <= size;) {
        DWORD n = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | (DWORD)file[at + 7] << 24;
        if (qintest_same_bytes(file + at, id, 4)) {
            *length = n;
            return file + at + 8;
        }
        at += 8 + n + (n & 1);
    }
    return NULL;
}

static void adpcm(const char *file, const char *name)
{
    /* The fmt payload is handed as the voice's WAVEFORMATEX, and the data payload becomes its one
       buffer. */
    DWORD size = qintest_read_bytes(file, gClip, sizeof gClip), formatBytes = 0, dataBytes = 0;
    const BYTE *format = chunk(gClip, size, "fmt ", &formatBytes);
    const BYTE *data = chunk(gClip, size, "data", &dataBytes);
    CHECK(format && data, name);
    if (format && data)
        play(voice((const WAVEFORMATEX *)format, NULL, name), data, dataBytes, name);
}

static void sixty_slots(void)
{
    /* Voice i starts (59 - i) slots before the one tone at the buffer's
       end, so it is heard in slot i. */
    qintone_sine16(gSlots + SLOT_FRAMES * (SLOTS - 1), SLOT_FRAMES, 1, 1000, RATE, 0.3);
    WAVEFORMATEX mono = xa2_format(WAVE_FORMAT_PCM, 1, RATE, 16);
    XA2Source *voices[SLOTS];
    int made = 0;
    /* The counter and the event are reset together. The wait below trusts the counter because
       sixty stream ends can coalesce on the auto-reset event. */
    gStreamEnds = 0;
    ResetEvent(gEnded);
    for (int i = 0; i < SLOTS; ++i) {
        voices[i] = NULL;
        /* A voice that cannot be made is skipped and left out of made, so the wait expects only
           the voices that exist. */
        if (gEngine->v->CreateSourceVoice(gEngine, &voices[i], &mono, 0, 2.0f, &gCallback, NULL, NULL) != S_OK)
            continue;
        ++made;
        /* Every voice plays the same buffer and differs only in where it begins. */
        XA2_BUFFER buffer = xa2_buffer(gSlots, sizeof gSlots, NULL);
        buffer.Flags = XAUDIO2_END_OF_STREAM;
        /* For i = 0 this is 59 * 2,205 = 130,095 frames, so voice 0 plays only the tone. Voice 59
           begins at frame 0 and plays all sixty slots. */
        buffer.PlayBegin = SLOT_FRAMES * (SLOTS - 1 - i);
        voices[i]->v->SubmitSourceBuffer(voices[i], &buffer, NULL);
        /* Operation set 7 holds each start until CommitChanges(7), so all sixty begin on the same
           pass and their slots line up. */
        voices[i]->v->Start(voices[i], 0, 7);
    }
    CHECK_EQ(made, SLOTS, "sixty-voices-made");
    gEngine->v->CommitChanges(gEngine, 7);
    DWORD start = GetTickCount();
    /* The loop stops after 30 s in all, waking at least once a second to recheck the count. */
    while (gStreamEnds < made && GetTickCount() - start < 30000)
        WaitForSingleObject(gEnded, 1000);
    CHECK_EQ(gStreamEnds, made, "sixty-slots-ended");
    for (int i = 0; i < SLOTS; ++i)
        if (voices[i])
            voices[i]->v->DestroyVoice(voices[i]);
    Sleep(300);
}

static void refill(void)
{
    WAVEFORMATEX mono = xa2_format(WAVE_FORMAT_PCM, 1, RATE, 16);
    XA2Source *source = voice(&mono, NULL, "refill-voice");
    if (!source)
        return;
    for (int i = 0; i < REFILLS; ++i)
        qintone_sine16(gRefill[i], REFILL_FRAMES, 1, 400 + 50 * i, RATE, 0.4);
    gBufferEnds = 0;
    int submitted = 0;
    /* Two buffers are queued before Start, so the voice has the second to play while the loop
       below waits for the first one's end. */
    for (; submitted < 2; ++submitted) {
        XA2_BUFFER buffer = xa2_buffer(gRefill[submitted], sizeof gRefill[0], NULL);
        source->v->SubmitSourceBuffer(source, &buffer, NULL);
    }
    /* Operation set 0 applies the start at once. */
    source->v->Start(source, 0, 0);
    DWORD start = GetTickCount();
    while (submitted < REFILLS && GetTickCount() - start < 30000) {
        /* Woken by a buffer end, or after 1 s in case several ends coalesced on the event. The
           queue depth is read fresh either way. */
        WaitForSingleObject(gBufferDone, 1000);
        XA2_STATE state;
        source->v->GetState(source, &state);
        /* Tops the queue back up to two. The local count is raised with each submit instead of
           asking GetState again. */
        while (state.BuffersQueued < 2 && submitted < REFILLS) {
            XA2_BUFFER buffer = xa2_buffer(gRefill[submitted], sizeof gRefill[0], NULL);
            /* Only the twentieth buffer ends the stream, so gEnded marks the end of the whole
               sequence. */
            if (submitted == REFILLS - 1)
                buffer.Flags = XAUDIO2_END_OF_STREAM;
            ResetEvent(gEnded);
            source->v->SubmitSourceBuffer(source, &buffer, NULL);
            ++submitted;
            ++state.BuffersQueued;
        }
    }
    CHECK_EQ(submitted, REFILLS, "refill-all-submitted");
    CHECK_EQ(WaitForSingleObject(gEnded, 20000), WAIT_OBJECT_0, "refill-ended");
    /* Exactly twenty: a missed or repeated OnBufferEnd changes the count. */
    CHECK_EQ(gBufferEnds, REFILLS, "refill-every-buffer-ended-once");
    source->v->DestroyVoice(source);
    Sleep(300);
}

void entry(void)
{
    CoInitializeEx(NULL, 0);
    gEnded = CreateEventA(NULL, FALSE, FALSE, NULL);
    gBufferDone = CreateEventA(NULL, FALSE, FALSE, NULL);
    /* The program finishes here if the engine or its voices cannot be made, since every segment
       needs them. */
    CHECK_EQ(xa2_create(&gEngine), S_OK, "create");
    if (!gEngine)
        qintest_finish();
    CHECK_EQ(gEngine->v->CreateMasteringVoice(gEngine, &gMaster, 2, RATE, 0, 0, NULL), S_OK, "mastering");
    XA2Voice *effects = NULL;
    CHECK_EQ(gEngine->v->CreateSubmixVoice(gEngine, &effects, 2, RATE, 0, 0, NULL, NULL), S_OK, "effects");
    if (!gMaster || !effects)
        qintest_finish();
    /* Halves everything routed through the submix, as the submix-half and two-tones segments
       expect. */
    effects->v->SetVolume(effects, 0.5f, 0);
    /* A single send with flags 0 to the submix. Voices made with viaEffects reach the master only
       through it. */
    XA2_SEND toEffects = {0, effects};
    XA2_SENDS viaEffects = {1, &toEffects};

    /* One second each: 44,100 stereo frames (88,200 shorts) and 44,100 mono frames, both at
       amplitude 0.5. */
    qintone_sine16(gStereo, RATE, 2, 1000, RATE, 0.5);
    qintone_sine16(gMono, RATE, 1, 1000, RATE, 0.5);
    WAVEFORMATEX stereo = xa2_format(WAVE_FORMAT_PCM, 2, RATE, 16);
    WAVEFORMATEX mono = xa2_format(WAVE_FORMAT_PCM, 1, RATE, 16);

    play(voice(&stereo, &viaEffects, "submix-half"), gStereo, sizeof gStereo, "submix-half");
    play(voice(&mono, NULL, "mono-default"), gMono, sizeof gMono, "mono-default");
    XA2Source *left = voice(&mono, NULL, "mono-left");
    /* One row for the mono channel and one column per output, so the tone goes fully left and not
       at all right. */
    float leftOnly[2] = {1, 0};
    if (left)
        CHECK_EQ(left->v->SetOutputMatrix(left, NULL, 1, 2, leftOnly, 0), S_OK, "mono-left-matrix");
    play(left, gMono, sizeof gMono, "mono-left");

    qintone_sine16(gLow, RATE, 1, 500, RATE, 0.5);
    qintone_sine16(gHigh, RATE, 1, 1500, RATE, 0.5);
    XA2Source *low = voice(&mono, &viaEffects, "two-tones-low");
    XA2Source *high = voice(&mono, &viaEffects, "two-tones-high");
    if (low && high) {
        /* Only the high tone's buffer ends the stream. Both last one second, so its end marks the
           end of the pair. */
        XA2_BUFFER a = xa2_buffer(gLow, sizeof gLow, NULL), b = xa2_buffer(gHigh, sizeof gHigh, NULL);
        b.Flags = XAUDIO2_END_OF_STREAM;
        low->v->SubmitSourceBuffer(low, &a, NULL);
        high->v->SubmitSourceBuffer(high, &b, NULL);
        ResetEvent(gEnded);
        /* Both starts share operation set 3 and take effect together at CommitChanges(3), so the
           two tones overlap. */
        low->v->Start(low, 0, 3);
        high->v->Start(high, 0, 3);
        gEngine->v->CommitChanges(gEngine, 3);
        CHECK_EQ(WaitForSingleObject(gEnded, 20000), WAIT_OBJECT_0, "two-tones-ended");
        low->v->DestroyVoice(low);
        high->v->DestroyVoice(high);
        Sleep(300);
    }

    sixty_slots();

    qintone_sine16(gMono22, 22050, 1, 800, 22050, 0.5);
    WAVEFORMATEX mono22 = xa2_format(WAVE_FORMAT_PCM, 1, 22050, 16);
    XA2Source *looped = voice(&mono22, NULL, "loop-regions");
    if (looped) {
        XA2_BUFFER buffer = xa2_buffer(gMono22, sizeof gMono22, NULL);
        buffer.Flags = XAUDIO2_END_OF_STREAM;
        /* Frames 11,025 to 22,049 play twice more after the first pass: 22,050 + 2 * 11,025 =
           44,100 frames, which is 2 s at 22,050 Hz. */
        buffer.LoopBegin = 11025;
        buffer.LoopLength = 11025;
        buffer.LoopCount = 2;
        ResetEvent(gEnded);
        looped->v->SubmitSourceBuffer(looped, &buffer, NULL);
        looped->v->Start(looped, 0, 0);
        CHECK_EQ(WaitForSingleObject(gEnded, 20000), WAIT_OBJECT_0, "loop-regions-ended");
        looped->v->DestroyVoice(looped);
        Sleep(300);
    }

    XA2Source *faster = voice(&mono, NULL, "ratio-2");
    /* The ratio is set before play starts the voice. */
    if (faster)
        CHECK_EQ(faster->v->SetFrequencyRatio(faster, 2.0f, 0), S_OK, "ratio-2-set");
    play(faster, gMono, sizeof gMono, "ratio-2");

    /* Half the buffer, 22,050 frames, so pcm16 lasts the same 0.5 s as the pcm24 and float copies. */
    play(voice(&mono, NULL, "pcm16"), gMono, sizeof gMono / 2, "pcm16");
    for (DWORD i = 0; i < RATE / 2; ++i) {
        /* The 16-bit sample becomes the top two bytes of a 24-bit value with its low byte filled.
           For example, 1,000 gives 256,085, which is stored little-endian as 0x55, 0xE8, 0x03. */
        int v = gMono[i] * 256 + (gMono[i] >= 0 ? 0x55 : -0x55);
        gPcm24[3 * i] = (BYTE)v;
        gPcm24[3 * i + 1] = (BYTE)(v >> 8);
        gPcm24[3 * i + 2] = (BYTE)(v >> 16);
        /* Scaled so that -32,768 maps to -1.0. */
        gFloat[i] = gMono[i] / 32768.0f;
    }
    WAVEFORMATEX mono24 = xa2_format(WAVE_FORMAT_PCM, 1, RATE, 24);
    play(voice(&mono24, NULL, "pcm24"), gPcm24, sizeof gPcm24, "pcm24");
    /* Format tag 3 is IEEE float at 32 bits per sample. */
    WAVEFORMATEX monoFloat = xa2_format(3, 1, RATE, 32);
    play(voice(&monoFloat, NULL, "float"), gFloat, sizeof gFloat, "float");

    adpcm("mono256.wav", "adpcm-mono");
    adpcm("stereo1024.wav", "adpcm-stereo");

    refill();

    /* The submix is destroyed before the engine is released. */
    effects->v->DestroyVoice(effects);
    gEngine->v->Release(gEngine);
    qintest_finish();
}
