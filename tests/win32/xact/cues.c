/* Cues and notifications as a game meets them: persistent and one-shot
   registrations of the cue-stopped, cue-destroyed and wave-start
   notifications, counted and ordered through DoWork on the game's thread;
   a cue the game prepared stays, stopped, however often DoWork runs, and
   raises cue-destroyed once when the game destroys it; the bank's Play
   without a cue pointer plays a cue of the bank's own that DoWork lets go;
   the instance limit; the property blocks; and every object and record
   the game is handed lies below 2 GB. */
#include "xact.h"

#define MAX_HEARD 64

typedef struct {
    BYTE type;
    DWORD context;
    XactCue *cue;
    XactWave *wave;
} Heard;

static XactEngine *gEngine;
static XactSoundBank *gBank;
static Heard gHeard[MAX_HEARD];
static volatile LONG gCount;
static DWORD gGameThread;
static volatile LONG gOtherThread;
static volatile LONG gHighRecord;
static volatile LONG gHighWave;

static int low(const void *pointer)
{
    return pointer && (DWORD)pointer < 0x80000000u;
}

static void WINAPI hear(const XACT_NOTIFICATION *notification)
{
    if (GetCurrentThreadId() != gGameThread)
        InterlockedIncrement(&gOtherThread);
    if (!low(notification))
        InterlockedIncrement(&gHighRecord);
    LONG at = InterlockedIncrement(&gCount) - 1;
    if (at >= MAX_HEARD)
        return;
    Heard *h = &gHeard[at];
    h->type = notification->type;
    h->context = (DWORD)notification->pvContext;
    h->cue = notification->type == XACTNOTIFICATIONTYPE_WAVEPLAY ? notification->wave.pCue : notification->cue.pCue;
    h->wave = notification->type == XACTNOTIFICATIONTYPE_WAVEPLAY ? notification->wave.pWave : NULL;
    if (h->wave && !low(h->wave))
        InterlockedIncrement(&gHighWave);
}

static void register_for(BYTE type, BYTE flags, DWORD context, XactCue *cue, WORD cueIndex, XactWaveBank *waveBank,
                   const char *name)
{
    XACT_NOTIFICATION_DESCRIPTION description;
    memset(&description, 0, sizeof description);
    description.type = type;
    description.flags = flags;
    description.pCue = cue;
    description.pSoundBank = cueIndex != XACTINDEX_INVALID ? gBank : NULL;
    description.cueIndex = cueIndex;
    description.pWaveBank = waveBank;
    description.pvContext = (void *)context;
    qintest_check_eq(gEngine->v->RegisterNotification(gEngine, &description), S_OK, name, "RegisterNotification");
}

static XactCue *prepare(const char *name)
{
    XactCue *cue = NULL;
    qintest_check_eq(gBank->v->Prepare(gBank, gBank->v->GetCueIndex(gBank, name), 0, 0, &cue), S_OK, name,
                     "Prepare");
    qintest_check(low(cue), name, "the cue lies above 2 GB", (DWORD)cue);
    return cue;
}

/* The notifications heard since `from`, as "type:context" pairs, compared
   with what is expected. */
static void expect_heard(LONG from, const BYTE *types, const DWORD *contexts, XactCue *const *cues, int count,
                         const char *name)
{
    int ok = gCount - from == count;
    for (int i = 0; ok && i < count; ++i) {
        const Heard *h = &gHeard[from + i];
        ok = h->type == types[i] && h->context == contexts[i] && (!cues[i] || h->cue == cues[i]);
    }
    qintest_check(ok, name, "other notifications (count)", (DWORD)(gCount - from));
}

static int state_of(XactCue *cue)
{
    DWORD state = 0;
    cue->v->GetState(cue, &state);
    return (int)state;
}

void entry(void)
{
    CoInitializeEx(NULL, 0);
    gGameThread = GetCurrentThreadId();
    DWORD settingsSize = 0, soundsSize = 0, tonesSize = 0;
    BYTE *settings = xact_read("settings.xgs", &settingsSize);
    BYTE *sounds = xact_read("sounds.xsb", &soundsSize);
    BYTE *tones = xact_read("tones.xwb", &tonesSize);
    CHECK(settings && sounds && tones, "banks-read");
    if (!settings || !sounds || !tones)
        qintest_finish();
    gEngine = xact_engine(settings, settingsSize, hear);
    if (!gEngine)
        qintest_finish();
    XactWaveBank *tonesBank = NULL;
    CHECK_EQ(gEngine->v->CreateInMemoryWaveBank(gEngine, tones, tonesSize, 0, 0, &tonesBank), S_OK, "tones-bank");
    CHECK_EQ(gEngine->v->CreateSoundBank(gEngine, sounds, soundsSize, 0, 0, &gBank), S_OK, "sound-bank");
    if (!tonesBank || !gBank)
        qintest_finish();
    CHECK(low(gEngine) && low(gBank) && low(tonesBank), "engine-and-banks-below-2-gb");



    WORD limitIndex = gBank->v->GetCueIndex(gBank, "limit");

    /* A one-shot cue-stopped for any cue; a persistent one for the cues of
       index "limit" of this bank; persistent cue-destroyed; persistent
       wave starts of the Tones bank. */
    register_for(XACTNOTIFICATIONTYPE_CUESTOP, 0, 1, NULL, XACTINDEX_INVALID, NULL, "listen-any-stop-once");
    register_for(XACTNOTIFICATIONTYPE_CUESTOP, XACT_FLAG_NOTIFICATION_PERSIST, 2, NULL, limitIndex, NULL,
           "listen-limit-stops");
    register_for(XACTNOTIFICATIONTYPE_CUEDESTROYED, XACT_FLAG_NOTIFICATION_PERSIST, 3, NULL, XACTINDEX_INVALID, NULL,
           "listen-destroyed");
    register_for(XACTNOTIFICATIONTYPE_WAVEPLAY, XACT_FLAG_NOTIFICATION_PERSIST, 4, NULL, XACTINDEX_INVALID, tonesBank,
           "listen-tones-waves");

    /* Two cues of the limit-1 template in turn; a one-shot wave start for
       the first only. */
    XactCue *first = prepare("limit");
    XactCue *second = prepare("limit");
    if (!first || !second)
        qintest_finish();
    register_for(XACTNOTIFICATIONTYPE_WAVEPLAY, 0, 5, first, XACTINDEX_INVALID, NULL, "listen-first-wave-once");

    LONG from = gCount;
    CHECK_EQ(first->v->Play(first), S_OK, "first-plays");
    XACT_CUE_PROPERTIES properties;
    CHECK_EQ(gBank->v->GetCueProperties(gBank, limitIndex, &properties), S_OK, "limit-properties");
    CHECK(properties.maxInstances == 1 && properties.currentInstances == 1 && properties.numVariations == 1,
          "limit-one-instance-playing");
    CHECK(qintest_same(properties.friendlyName, "limit"), "limit-properties-name");
    CHECK_EQ(second->v->Play(second), XACTENGINE_E_INSTANCELIMITFAILTOPLAY, "second-refused-by-the-limit");
    CHECK_EQ(state_of(second), XACT_STATE_STOPPED, "second-stopped-by-the-limit");
    CHECK(xact_wait_stopped(gEngine, first, 10000), "first-ended");
    {
        static const BYTE types[] = {13, 13, 3};
        static const DWORD contexts[] = {4, 5, 1};
        XactCue *cues[] = {first, first, first};
        expect_heard(from, types, contexts, cues, 3, "first-wave-start-then-stop-once");
    }
    /* Found stopped: the limit lets the next one play. */
    XactCue *third = prepare("limit");
    from = gCount;
    CHECK_EQ(third ? third->v->Play(third) : S_OK, S_OK, "third-plays-once-the-first-stopped");
    CHECK(third && xact_wait_stopped(gEngine, third, 10000), "third-ended");
    {
        static const BYTE types[] = {13, 3};
        static const DWORD contexts[] = {4, 2};
        XactCue *cues[] = {third, third};
        expect_heard(from, types, contexts, cues, 2, "third-wave-start-then-persistent-stop");
    }

    /* Prepared cues the game holds stay, stopped, through any DoWork. */
    for (int i = 0; i < 10; ++i)
        gEngine->v->DoWork(gEngine);
    CHECK_EQ(state_of(first), XACT_STATE_STOPPED, "held-cue-still-answers-after-dowork");
    CHECK_EQ(gCount, from + 2, "held-cues-not-destroyed-by-dowork");
    CHECK_EQ(gBank->v->GetCueProperties(gBank, limitIndex, &properties), S_OK, "limit-properties-after");
    CHECK_EQ(properties.currentInstances, 0, "limit-counted-out-once");

    BYTE *block = NULL;
    CHECK_EQ(first->v->GetProperties(first, &block), S_OK, "instance-properties");
    CHECK(low(block), "instance-properties-below-2-gb");
    if (block) {
        CHECK(qintest_same((const char *)block + CUE_INSTANCE_CUE, "limit"), "instance-properties-name");
        CHECK_EQ(*(WORD *)(block + CUE_INSTANCE_VARIATION_INDEX), 0, "instance-properties-variation");
        CHECK_EQ(*(WORD *)(block + CUE_INSTANCE_SOUND_CATEGORY), 1, "instance-properties-category");
        CHECK_EQ(*(WORD *)(block + CUE_INSTANCE_SOUND_TRACKS), 1, "instance-properties-tracks");
        CoTaskMemFree(block);
    }

    from = gCount;
    CHECK_EQ(first->v->Destroy(first), S_OK, "first-destroyed");
    CHECK_EQ(second->v->Destroy(second), S_OK, "second-destroyed");
    CHECK_EQ(third->v->Destroy(third), S_OK, "third-destroyed");
    gEngine->v->DoWork(gEngine);
    {
        static const BYTE types[] = {4, 4, 4};
        static const DWORD contexts[] = {3, 3, 3};
        XactCue *cues[] = {first, second, third};
        expect_heard(from, types, contexts, cues, 3, "destroyed-once-each");
    }

    /* The bank's own cue: played without a pointer, gone once stopped. */
    from = gCount;
    CHECK_EQ(gBank->v->Play(gBank, limitIndex, 0, 0, NULL), S_OK, "bank-play-without-a-cue");
    DWORD start = GetTickCount();
    int destroyed = 0;
    while (!destroyed && GetTickCount() - start < 10000) {
        gEngine->v->DoWork(gEngine);
        for (LONG i = from; i < gCount && i < MAX_HEARD; ++i)
            destroyed |= gHeard[i].type == XACTNOTIFICATIONTYPE_CUEDESTROYED;
        Sleep(5);
    }
    {
        static const BYTE types[] = {13, 3, 4};
        static const DWORD contexts[] = {4, 2, 3};
        XactCue *cues[] = {NULL, NULL, NULL};
        expect_heard(from, types, contexts, cues, 3, "bank-cue-started-stopped-and-gone");
        CHECK(gHeard[from].cue == gHeard[from + 1].cue && gHeard[from + 1].cue == gHeard[from + 2].cue &&
                  low(gHeard[from].cue),
              "bank-cue-the-same-cue");
    }

    CHECK_EQ(gOtherThread, 0, "notifications-on-the-game-thread");
    CHECK_EQ(gHighRecord, 0, "notification-records-below-2-gb");
    CHECK_EQ(gHighWave, 0, "waves-below-2-gb");

    /* ShutDown destroys what is left and tells of the cues it destroys. */
    XactCue *left = prepare("simple");
    from = gCount;
    CHECK_EQ(gEngine->v->ShutDown(gEngine), S_OK, "shutdown");
    CHECK(gCount == from + 1 && gHeard[from].type == XACTNOTIFICATIONTYPE_CUEDESTROYED && gHeard[from].cue == left,
          "shutdown-destroys-the-cue-left");
    gEngine->v->Release(gEngine);
    qintest_finish();
}
