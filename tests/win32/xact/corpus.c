/* Damaged banks at the API, as a game would hand them over: a sample of
   the generator's corpus (every targeted case and a stride through the
   prefixes and byte mutations) goes through Initialize, CreateSoundBank
   and CreateInMemoryWaveBank, each buffer placed at the very end of a
   committed page with a no-access page after it, so that a read past the
   buffer faults. Refusals are E_FAIL (global settings) or invalid data
   (banks); whatever is accepted has every cue prepared and played for
   50 ms, each answering S_OK or refused. Nothing crashes or hangs. */
#include "guardpages.h"
#include "xact.h"

#define KIND_SETTINGS 0
#define KIND_SOUND_BANK 1
#define KIND_WAVE_BANK 2
#define EXPECT_REFUSED 1
#define EXPECT_ACCEPTED 2
/* The generator writes every prefix first, its targeted cases next and
   this many seeded mutations last. */
#define MUTATIONS 20000
#define STRIDE 200
#define MAX_CUES 64

typedef struct {
    const BYTE *data;
    DWORD size;
} Bank;

static Bank gBases[3];
static Bank gExtra;
static int gRefusalsSeen[3], gAcceptancesSeen[3], gPlayed;

/* A case's buffer: its base, cut to its length, its bytes patched, ending
   where a no-access page begins. */
static BYTE *guarded_copy(const BYTE *record, DWORD *size)
{
    BYTE kind = record[0];
    WORD patches = *(const WORD *)(record + 2);
    DWORD length = *(const DWORD *)(record + 4);
    BYTE *buffer = guarded(length, 0);
    if (!buffer)
        return NULL;
    memcpy(buffer, gBases[kind].data, length);
    const BYTE *patch = record + 8;
    for (WORD i = 0; i < patches; ++i, patch += 5) {
        DWORD offset = *(const DWORD *)patch;
        if (offset < length)
            buffer[offset] = patch[4];
    }
    *size = length;
    return buffer;
}

static int answer_in(HRESULT answer, HRESULT refusal, BYTE expect)
{
    if (answer == S_OK)
        return expect != EXPECT_REFUSED;
    return answer == refusal && expect != EXPECT_ACCEPTED;
}

static void report(int ok, DWORD index, const char *what, HRESULT answer)
{
    if (!ok)
        qintest_check(0, what, "case (index << 16 | answer low word)", (index << 16) | (answer & 0xFFFF));
}

/* Every cue of the bank prepared and played together for 50 ms, then
   destroyed. */
static void play_every_cue(XactEngine *engine, XactSoundBank *bank, DWORD index)
{
    WORD count = 0;
    if (bank->v->GetNumCues(bank, &count) != S_OK)
        report(0, index, "corpus-cue-count", 0);
    XactCue *cues[MAX_CUES];
    int prepared = 0;
    for (WORD cue = 0; cue < count && prepared < MAX_CUES; ++cue) {
        XactCue *made = NULL;
        HRESULT answer = bank->v->Prepare(bank, cue, 0, 0, &made);
        report((answer == S_OK && made) || (answer == XACT_E_REFUSED && !made), index, "corpus-prepare-answers",
               answer);
        if (!made)
            continue;
        cues[prepared++] = made;
        answer = made->v->Play(made);
        report(answer == S_OK || answer == XACT_E_REFUSED || answer == XACTENGINE_E_INSTANCELIMITFAILTOPLAY, index,
               "corpus-play-answers", answer);
    }
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 50) {
        engine->v->DoWork(engine);
        Sleep(5);
    }
    for (int i = 0; i < prepared; ++i) {
        DWORD state = 0;
        report(cues[i]->v->GetState(cues[i], &state) == S_OK && state, index, "corpus-cue-state", state);
        cues[i]->v->Destroy(cues[i]);
    }
    gPlayed += prepared;
}

static XactEngine *new_engine(const BYTE *settings, DWORD size, HRESULT *answer)
{
    XactEngine *engine = NULL;
    *answer = CoCreateInstance(&kCLSID_XACTEngine, NULL, CLSCTX_INPROC_SERVER, &kIID_IXACT3Engine,
                               (void **)&engine);
    if (*answer != S_OK)
        return NULL;
    XACT_RUNTIME_PARAMETERS parameters;
    memset(&parameters, 0, sizeof parameters);
    parameters.pGlobalSettingsBuffer = settings;
    parameters.globalSettingsBufferSize = size;
    *answer = engine->v->Initialize(engine, &parameters);
    return engine;
}

/* One case: the damaged file where its kind goes, the generated ones
   elsewhere. */
static void run_case(XactEngine *shared, const BYTE *record, DWORD index)
{
    BYTE kind = record[0], expect = record[1];
    DWORD size = 0;
    BYTE *copy = guarded_copy(record, &size);
    if (!copy) {
        report(0, index, "corpus-buffer", 0);
        return;
    }
    XactEngine *engine = shared;
    HRESULT answer = S_OK;
    if (kind == KIND_SETTINGS) {
        engine = new_engine(copy, size, &answer);
        report(answer_in(answer, E_FAIL, expect), index, "corpus-settings-answers", answer);
    }
    int settingsAccepted = engine && answer == S_OK;
    XactWaveBank *tones = NULL, *extra = NULL;
    XactSoundBank *sounds = NULL;
    if (settingsAccepted) {
        const BYTE *waves = kind == KIND_WAVE_BANK ? copy : gBases[KIND_WAVE_BANK].data;
        DWORD wavesSize = kind == KIND_WAVE_BANK ? size : gBases[KIND_WAVE_BANK].size;
        answer = engine->v->CreateInMemoryWaveBank(engine, waves, wavesSize, 0, 0, &tones);
        if (kind == KIND_WAVE_BANK)
            report(answer_in(answer, XACTENGINE_E_INVALIDDATA, expect) && (answer == S_OK) == (tones != NULL), index,
                   "corpus-wave-bank-answers", answer);
        else
            report(answer == S_OK, index, "corpus-generated-wave-bank-accepted", answer);
        if (engine->v->CreateInMemoryWaveBank(engine, gExtra.data, gExtra.size, 0, 0, &extra) != S_OK)
            report(0, index, "corpus-extra-bank-accepted", 0);
        const BYTE *bank = kind == KIND_SOUND_BANK ? copy : gBases[KIND_SOUND_BANK].data;
        DWORD bankSize = kind == KIND_SOUND_BANK ? size : gBases[KIND_SOUND_BANK].size;
        answer = engine->v->CreateSoundBank(engine, bank, bankSize, 0, 0, &sounds);
        /* Changed settings may leave the bank's categories behind. */
        if (kind != KIND_WAVE_BANK)
            report(answer_in(answer, XACTENGINE_E_INVALIDDATA, kind == KIND_SOUND_BANK ? expect : 0) &&
                       (answer == S_OK) == (sounds != NULL),
                   index, "corpus-sound-bank-answers", answer);
        else
            report(answer == S_OK, index, "corpus-generated-sound-bank-accepted", answer);
        if (sounds)
            play_every_cue(engine, sounds, index);
        if (sounds)
            sounds->v->Destroy(sounds);
        if (tones)
            tones->v->Destroy(tones);
        if (extra)
            extra->v->Destroy(extra);
    }
    int accepted = kind == KIND_SETTINGS ? settingsAccepted
                   : kind == KIND_WAVE_BANK ? tones != NULL
                                            : sounds != NULL;
    ++(accepted ? gAcceptancesSeen : gRefusalsSeen)[kind];
    if (kind == KIND_SETTINGS && engine)
        engine->v->Release(engine);
    /* (An empty buffer has no pages of its own to lie between.) */
    report(!size || guards_intact(copy), index, "corpus-guard-pages-intact", 0);
    release(copy);
}

void entry(void)
{
    CoInitializeEx(NULL, 0);
    DWORD corpusSize = 0;
    const BYTE *corpus = xact_read("corpus.bin", &corpusSize);
    gBases[KIND_SETTINGS].data = xact_read("settings.xgs", &gBases[KIND_SETTINGS].size);
    gBases[KIND_SOUND_BANK].data = xact_read("sounds.xsb", &gBases[KIND_SOUND_BANK].size);
    gBases[KIND_WAVE_BANK].data = xact_read("corpus.xwb", &gBases[KIND_WAVE_BANK].size);
    gExtra.data = xact_read("extra.xwb", &gExtra.size);
    CHECK(corpus && corpusSize >= 8 && *(const DWORD *)corpus == 0x50524358 && gBases[0].data && gBases[1].data &&
              gBases[2].data && gExtra.data,
          "corpus-read");
    if (!corpus || corpusSize < 8 || !gBases[0].data || !gBases[1].data || !gBases[2].data || !gExtra.data)
        qintest_finish();
    XactEngine *shared = xact_engine(gBases[KIND_SETTINGS].data, gBases[KIND_SETTINGS].size, NULL);
    if (!shared)
        qintest_finish();

    DWORD count = *(const DWORD *)(corpus + 4);
    DWORD prefixes = gBases[0].size + gBases[1].size + gBases[2].size + 3;
    DWORD sampled = 0, at = 8;
    for (DWORD index = 0; index < count; ++index) {
        if (at + 8 > corpusSize)
            break;
        const BYTE *record = corpus + at;
        at += 8 + 5 * *(const WORD *)(record + 2);
        int targeted = index >= prefixes && index < count - MUTATIONS;
        if (!targeted && index % STRIDE != 0)
            continue;
        if (record[0] > KIND_WAVE_BANK || at > corpusSize)
            break;
        run_case(shared, record, index);
        ++sampled;
    }
    CHECK(sampled >= 300, "corpus-sample-of-a-few-hundred");
    CHECK(gRefusalsSeen[0] && gAcceptancesSeen[0] && gRefusalsSeen[1] && gAcceptancesSeen[1] && gRefusalsSeen[2] &&
              gAcceptancesSeen[2],
          "corpus-both-answers-of-each-reader");
    CHECK(gPlayed > 0, "corpus-accepted-cues-played");
    shared->v->Release(shared);
    qintest_finish();
}
