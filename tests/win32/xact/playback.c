/* What XACT plays, heard in the kept mix (QIN_AUDIO_KEEP): one segment per
   cue, with silence between them, which playback_check.py finds and
   judges by frequency, level and length (see SEGMENTS there):
     simple             a simple cue: 1 kHz, the reference level
     quiet              a sound in a category at -6 dB
     effects-half       its category's volume set to 0.5 (-6 dB)
     effects-silent     the same at 0.0, beside a 500 Hz cue
     level-50           the global Level at 50 on its volume curve (-6 dB)
     bend               the cue's Bend at 1,200 cents: 2 kHz for half as long
     loop2              loop count 2 over a loop region starting at 2,205:
                        2 kHz intro once, 1 kHz three times, 500 Hz tail
     random             500 Hz at once and 1 kHz after a random 0-100 ms
     ordered-1..6       an ordered cue of 600, 800 and 1,000 Hz, twice round
     music              music at 300 Hz, stopped by the next music (700 Hz)
     adpcm-mono, adpcm-stereo   MS-ADPCM entries
     bank-extra, bank-tones     a cue of each wave bank (the sound bank
                        names them in the opposite order of their creation)
     extra-alone        the Extra bank's cue after Tones was destroyed
     twotrack           1 kHz and 500 Hz from two tracks of one sound */
#include "xact.h"

static XactEngine *gEngine;
static XactSoundBank *gBank;
static volatile LONG gWaveStarts;
static XactCue *volatile gWatched;

static void WINAPI hear(const XACT_NOTIFICATION *notification)
{
    if (notification->type == XACTNOTIFICATIONTYPE_WAVEPLAY && notification->wave.pCue == gWatched)
        InterlockedIncrement(&gWaveStarts);
}

static XactCue *prepare(const char *name)
{
    XactCue *cue = NULL;
    WORD index = gBank->v->GetCueIndex(gBank, name);
    qintest_check(index != XACTINDEX_INVALID, name, "no such cue", index);
    qintest_check_eq(gBank->v->Prepare(gBank, index, 0, 0, &cue), S_OK, name, "Prepare");
    return cue;
}

/* Plays the cue to its end, lets it go and leaves a gap of silence. */
static void play(XactCue *cue, const char *name)
{
    if (!cue)
        return;
    qintest_check_eq(cue->v->Play(cue), S_OK, name, "Play");
    qintest_check(xact_wait_stopped(gEngine, cue, 20000), name, "the cue did not stop", 0);
    cue->v->Destroy(cue);
    Sleep(300);
}

static void play_named(const char *name)
{
    play(prepare(name), name);
}

/* Two cues started together, played until both have stopped. */
static void play_pair(XactCue *a, XactCue *b, const char *name)
{
    if (!a || !b)
        return;
    qintest_check_eq(a->v->Play(a), S_OK, name, "Play");
    qintest_check_eq(b->v->Play(b), S_OK, name, "Play (second)");
    qintest_check(xact_wait_stopped(gEngine, a, 20000) && xact_wait_stopped(gEngine, b, 20000), name,
                  "the cues did not stop", 0);
    a->v->Destroy(a);
    b->v->Destroy(b);
    Sleep(300);
}

void entry(void)
{
    CoInitializeEx(NULL, 0);
    DWORD settingsSize = 0, soundsSize = 0, tonesSize = 0, extraSize = 0;
    BYTE *settings = xact_read("settings.xgs", &settingsSize);
    BYTE *sounds = xact_read("sounds.xsb", &soundsSize);
    BYTE *tones = xact_read("tones.xwb", &tonesSize);
    BYTE *extra = xact_read("extra.xwb", &extraSize);
    CHECK(settings && sounds && tones && extra, "banks-read");
    if (!settings || !sounds || !tones || !extra)
        qintest_finish();
    gEngine = xact_engine(settings, settingsSize, hear);
    if (!gEngine)
        qintest_finish();
    XactWaveBank *tonesBank = NULL, *extraBank = NULL;
    CHECK_EQ(gEngine->v->CreateInMemoryWaveBank(gEngine, tones, tonesSize, 0, 0, &tonesBank), S_OK, "tones-bank");
    CHECK_EQ(gEngine->v->CreateInMemoryWaveBank(gEngine, extra, extraSize, 0, 0, &extraBank), S_OK, "extra-bank");
    CHECK_EQ(gEngine->v->CreateSoundBank(gEngine, sounds, soundsSize, 0, 0, &gBank), S_OK, "sound-bank");
    if (!tonesBank || !extraBank || !gBank)
        qintest_finish();
    XACT_NOTIFICATION_DESCRIPTION starts;
    memset(&starts, 0, sizeof starts);
    starts.type = XACTNOTIFICATIONTYPE_WAVEPLAY;
    starts.flags = XACT_FLAG_NOTIFICATION_PERSIST;
    starts.cueIndex = XACTINDEX_INVALID;
    CHECK_EQ(gEngine->v->RegisterNotification(gEngine, &starts), S_OK, "wave-starts-registered");

    play_named("simple");
    play_named("quiet");
    WORD effects = gEngine->v->GetCategory(gEngine, "Effects");
    CHECK_EQ(gEngine->v->SetVolume(gEngine, effects, 0.5f), S_OK, "effects-half-set");
    play_named("effects");
    CHECK_EQ(gEngine->v->SetVolume(gEngine, effects, 0.0f), S_OK, "effects-silent-set");
    play_pair(prepare("effects"), prepare("stereo8"), "effects-silent");
    CHECK_EQ(gEngine->v->SetVolume(gEngine, effects, 1.0f), S_OK, "effects-unity-set");

    WORD level = gEngine->v->GetGlobalVariableIndex(gEngine, "Level");
    CHECK_EQ(gEngine->v->SetGlobalVariable(gEngine, level, 50.0f), S_OK, "level-50-set");
    play_named("level");
    gEngine->v->SetGlobalVariable(gEngine, level, 0.0f);

    XactCue *bend = prepare("bend");
    if (bend)
        CHECK_EQ(bend->v->SetVariable(bend, bend->v->GetVariableIndex(bend, "Bend"), 1200.0f), S_OK, "bend-set");
    play(bend, "bend");

    play_named("loop2");

    XactCue *random = prepare("random");
    gWaveStarts = 0;
    gWatched = random;
    play(random, "random");
    CHECK_EQ(gWaveStarts, 2, "random-both-waves-started");

    for (int i = 0; i < 6; ++i)
        play_named("ordered");

    XactCue *first = prepare("music1");
    XactCue *second = prepare("music2");
    if (first && second) {
        CHECK_EQ(first->v->Play(first), S_OK, "music-first");
        Sleep(1000);
        DWORD state = 0;
        first->v->GetState(first, &state);
        CHECK_EQ(state, XACT_STATE_PLAYING, "music-first-still-looping");
        CHECK_EQ(second->v->Play(second), S_OK, "music-second");
        first->v->GetState(first, &state);
        CHECK_EQ(state, XACT_STATE_STOPPED, "music-first-stopped-by-the-second");
        CHECK(xact_wait_stopped(gEngine, second, 20000), "music-second-ended");
        first->v->Destroy(first);
        second->v->Destroy(second);
        Sleep(300);
    }

    play_named("adpcm_mono");
    play_named("adpcm_stereo");

    play_named("extra");
    play_named("simple");
    CHECK_EQ(tonesBank->v->Destroy(tonesBank), S_OK, "tones-bank-destroyed");
    XactCue *gone = NULL;
    CHECK_EQ(gBank->v->Prepare(gBank, gBank->v->GetCueIndex(gBank, "simple"), 0, 0, &gone), XACT_E_REFUSED,
             "no-tones-no-cue");
    CHECK(gone == NULL, "no-tones-cue-untouched");
    play_named("extra");

    CHECK_EQ(gEngine->v->CreateInMemoryWaveBank(gEngine, tones, tonesSize, 0, 0, &tonesBank), S_OK, "tones-again");
    play_named("twotrack");

    gEngine->v->Release(gEngine);
    qintest_finish();
}
