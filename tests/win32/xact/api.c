/* Bad input at the XACT interfaces: null pointers, indexes at the count,
   flags where none are allowed, values that are no number, read-only and
   per-instance variables, cues in the wrong state, and every engine method
   after ShutDown. Each answers its code and leaves what it was handed
   untouched; a later Initialize works again. */
#include "xact.h"

/* Poured into outputs before a refused call; finding it afterwards shows the call wrote nothing. */
#define UNTOUCHED 0xA5A5A5A5u
/* Indexes equal to these counts are the first out of range, for the five categories and five
   global-table variables the settings file is expected to hold. */
#define CATEGORY_COUNT 5
#define VARIABLE_COUNT 5
/* A cue has its own copies of the per-instance variables only. */
#define CUE_VARIABLE_COUNT 3

/* One call's name, its result and the expected code. Calls in an initializer list run in an
   unspecified order in C, so no entry may rely on another's side effects; calls whose order
   matters are made before the list. */
typedef struct {
    const char *name;
    HRESULT got;
    HRESULT want;
} Answer;

static void expect_all(const Answer *answers, int count)
{
    /* Each result is compared as a DWORD under its own name. */
    for (int i = 0; i < count; ++i)
        qintest_check_eq((DWORD)answers[i].got, (DWORD)answers[i].want, answers[i].name, "answer");
}

/* A float from its bits: a NaN or an infinity without a C library. */
static float float_of(DWORD bits)
{
    /* Reinterprets the 32 bits as an IEEE single: 0x7FC00000 is a quiet NaN and 0x7F800000
       positive infinity. */
    union {
        DWORD bits;
        float value;
    } u = {bits};
    return u.value;
}

#define NOT_A_NUMBER float_of(0x7FC00000u)
#define INFINITE_VALUE float_of(0x7F800000u)

static XactEngine *uninitialised_engine(void)
{
    XactEngine *engine = NULL;
    /* The HRESULT is ignored; engine stays NULL on failure and callers check it. A created engine
       comes back uninitialised. */
    CoCreateInstance(&kCLSID_XACTEngine, NULL, CLSCTX_INPROC_SERVER, &kIID_IXACT3Engine, (void **)&engine);
    return engine;
}

static void initialise_refusals(const BYTE *settings, DWORD size)
{
    XactEngine *engine = uninitialised_engine();
    CHECK(engine != NULL, "engine-made");
    if (!engine)
        return;
    /* The same structure is altered a step at a time so that each Initialize below is refused: no
       parameters, no buffer, a buffer with size 0, a game-supplied XAudio2, then a buffer that is
       not settings. */
    XACT_RUNTIME_PARAMETERS parameters;
    memset(&parameters, 0, sizeof parameters);
    HRESULT noParameters = engine->v->Initialize(engine, NULL);
    HRESULT noBuffer = engine->v->Initialize(engine, &parameters);
    parameters.pGlobalSettingsBuffer = settings;
    HRESULT noSize = engine->v->Initialize(engine, &parameters);
    parameters.globalSettingsBufferSize = size;
    /* pXAudio2 is non-null for this one call and cleared straight after, so no other call sees it. */
    parameters.pXAudio2 = (void *)0x1000;
    HRESULT ownXAudio2 = engine->v->Initialize(engine, &parameters);
    parameters.pXAudio2 = NULL;
    /* Four bytes, far too short to be a settings file. */
    BYTE damaged[4] = {'X', 'G', 'S', 'G'};
    parameters.pGlobalSettingsBuffer = damaged;
    parameters.globalSettingsBufferSize = sizeof damaged;
    HRESULT notSettings = engine->v->Initialize(engine, &parameters);
    XactSoundBank *bank = (XactSoundBank *)UNTOUCHED;
    /* A bank request must still find the engine uninitialised, showing no refusal above left it
       half set up; bank must keep its sentinel. */
    HRESULT stillUninitialised = engine->v->CreateSoundBank(engine, settings, size, 0, 0, &bank);
    float value = 7.0f;
    /* Reading global variable 2 before initialising must be refused and leave value at 7. */
    HRESULT uninitialisedGet = engine->v->GetGlobalVariable(engine, 2, &value);
    /* With the real settings restored the first Initialize succeeds and a second is refused as
       already initialised. */
    parameters.pGlobalSettingsBuffer = settings;
    parameters.globalSettingsBufferSize = size;
    HRESULT first = engine->v->Initialize(engine, &parameters);
    HRESULT second = engine->v->Initialize(engine, &parameters);
    Answer answers[] = {
        {"initialize-null-parameters", noParameters, E_INVALIDARG},
        {"initialize-null-buffer", noBuffer, E_FAIL},
        {"initialize-zero-size", noSize, E_FAIL},
        {"initialize-game-xaudio2", ownXAudio2, E_FAIL},
        {"initialize-not-global-settings", notSettings, E_FAIL},
        {"refused-initialize-leaves-it-uninitialised", stillUninitialised, XACTENGINE_E_NOTINITIALIZED},
        {"get-variable-uninitialised", uninitialisedGet, XACTENGINE_E_NOTINITIALIZED},
        {"initialize-after-refusals", first, S_OK},
        {"initialize-twice", second, XACTENGINE_E_ALREADYINITIALIZED},
    };
    expect_all(answers, sizeof answers / sizeof answers[0]);
    CHECK(bank == (XactSoundBank *)UNTOUCHED, "uninitialised-bank-pointer-untouched");
    CHECK(value == 7.0f, "uninitialised-value-untouched");
    /* Released without ShutDown; the later sections use a separate engine from xact_engine. */
    engine->v->Release(engine);
}

static void engine_refusals(XactEngine *engine, const BYTE *sounds, DWORD soundsSize, const BYTE *tones,
                            DWORD tonesSize)
{
    XactSoundBank *bank = (XactSoundBank *)UNTOUCHED;
    XactWaveBank *waves = (XactWaveBank *)UNTOUCHED;
    float value = 7.0f;
    /* Indexes looked up by name in the loaded settings: Effects is a category, Level a writable
       global variable and Fixed a read-only one. */
    WORD effects = engine->v->GetCategory(engine, "Effects");
    WORD level = engine->v->GetGlobalVariableIndex(engine, "Level");
    WORD fixed = engine->v->GetGlobalVariableIndex(engine, "Fixed");
    XACT_NOTIFICATION_DESCRIPTION description;
    memset(&description, 0, sizeof description);
    /* No cue is named; type 1 is refused with E_FAIL, types 0 and 19 are accepted and ignored.
       These run before the list because each needs a different type in the same description. */
    description.cueIndex = XACTINDEX_INVALID;
    description.type = 1;
    HRESULT cuePrepared = engine->v->RegisterNotification(engine, &description);
    description.type = 0;
    HRESULT typeZero = engine->v->RegisterNotification(engine, &description);
    description.type = 19;
    HRESULT typeNineteen = engine->v->RegisterNotification(engine, &description);
    /* Banks refuse a NULL buffer, zero size or NULL result, and each kind refuses the other's
       data. Categories at the count or XACTINDEX_INVALID are refused and volumes must be finite.
       Variables at the count or at per-instance index 3 fail by index; Fixed refuses writes with
       E_FAIL. Unregister uses the description last left at type 19. */
    Answer answers[] = {
        {"sound-bank-null-buffer", engine->v->CreateSoundBank(engine, NULL, soundsSize, 0, 0, &bank), E_INVALIDARG},
        {"sound-bank-zero-size", engine->v->CreateSoundBank(engine, sounds, 0, 0, 0, &bank), E_INVALIDARG},
        {"sound-bank-null-result", engine->v->CreateSoundBank(engine, sounds, soundsSize, 0, 0, NULL), E_INVALIDARG},
        {"wave-bank-null-buffer", engine->v->CreateInMemoryWaveBank(engine, NULL, tonesSize, 0, 0, &waves),
         E_INVALIDARG},
        {"wave-bank-zero-size", engine->v->CreateInMemoryWaveBank(engine, tones, 0, 0, 0, &waves), E_INVALIDARG},
        {"wave-bank-null-result", engine->v->CreateInMemoryWaveBank(engine, tones, tonesSize, 0, 0, NULL),
         E_INVALIDARG},
        {"sound-bank-of-wave-bank-data", engine->v->CreateSoundBank(engine, tones, tonesSize, 0, 0, &bank),
         XACTENGINE_E_INVALIDDATA},
        {"wave-bank-of-sound-bank-data", engine->v->CreateInMemoryWaveBank(engine, sounds, soundsSize, 0, 0, &waves),
         XACTENGINE_E_INVALIDDATA},
        {"final-mix-format-null", engine->v->GetFinalMixFormat(engine, NULL), E_INVALIDARG},
        {"register-null", engine->v->RegisterNotification(engine, NULL), E_INVALIDARG},
        {"register-cue-prepared", cuePrepared, E_FAIL},
        {"register-type-0-ignored", typeZero, S_OK},
        {"register-type-19-ignored", typeNineteen, S_OK},
        {"stop-category-at-count", engine->v->Stop(engine, CATEGORY_COUNT, 0), XACTENGINE_E_INVALIDCATEGORY},
        {"pause-category-at-count", engine->v->Pause(engine, CATEGORY_COUNT, TRUE), XACTENGINE_E_INVALIDCATEGORY},
        {"volume-category-at-count", engine->v->SetVolume(engine, CATEGORY_COUNT, 1.0f),
         XACTENGINE_E_INVALIDCATEGORY},
        {"volume-category-none", engine->v->SetVolume(engine, XACTINDEX_INVALID, 1.0f), XACTENGINE_E_INVALIDCATEGORY},
        {"volume-not-a-number", engine->v->SetVolume(engine, effects, NOT_A_NUMBER), E_INVALIDARG},
        {"volume-infinite", engine->v->SetVolume(engine, effects, INFINITE_VALUE), E_INVALIDARG},
        {"set-variable-at-count", engine->v->SetGlobalVariable(engine, VARIABLE_COUNT, 1.0f),
         XACTENGINE_E_INVALIDVARIABLEINDEX},
        {"set-variable-per-instance", engine->v->SetGlobalVariable(engine, 3, 1.0f),
         XACTENGINE_E_INVALIDVARIABLEINDEX},
        {"set-variable-read-only", engine->v->SetGlobalVariable(engine, fixed, 2.0f), E_FAIL},
        {"set-variable-not-a-number", engine->v->SetGlobalVariable(engine, level, NOT_A_NUMBER), E_INVALIDARG},
        {"get-variable-null", engine->v->GetGlobalVariable(engine, level, NULL), E_INVALIDARG},
        {"get-variable-at-count", engine->v->GetGlobalVariable(engine, VARIABLE_COUNT, &value),
         XACTENGINE_E_INVALIDVARIABLEINDEX},
        {"get-variable-per-instance", engine->v->GetGlobalVariable(engine, 3, &value),
         XACTENGINE_E_INVALIDVARIABLEINDEX},
        {"unregister-not-offered", engine->v->UnRegisterNotification(engine, &description),
         XACTENGINE_E_NOTINITIALIZED},
    };
    expect_all(answers, sizeof answers / sizeof answers[0]);
    CHECK(bank == (XactSoundBank *)UNTOUCHED && waves == (XactWaveBank *)UNTOUCHED, "refused-banks-untouched");
    CHECK(value == 7.0f, "refused-variable-untouched");
    /* Unknown names give XACTINDEX_INVALID, and Bend, a per-instance variable, has no global
       index. */
    CHECK_EQ(engine->v->GetCategory(engine, "NoSuchCategory"), XACTINDEX_INVALID, "category-unknown-name");
    CHECK_EQ(engine->v->GetGlobalVariableIndex(engine, "Bend"), XACTINDEX_INVALID, "per-instance-not-global");
    /* Fixed still holds 1.0 after the refused write of 2.0. */
    CHECK(engine->v->GetGlobalVariable(engine, fixed, &value) == S_OK && value == 1.0f,
          "read-only-variable-unchanged");
    /* 1000 is accepted but held at Level's maximum of 100. */
    CHECK(engine->v->SetGlobalVariable(engine, level, 1000.0f) == S_OK &&
              engine->v->GetGlobalVariable(engine, level, &value) == S_OK && value == 100.0f,
          "variable-limited-to-its-maximum");
    engine->v->SetGlobalVariable(engine, level, 0.0f);
}

static void bank_and_cue_refusals(XactSoundBank *bank, XactWaveBank *waves)
{
    WORD count = 0;
    /* count is the first cue index past the end. */
    bank->v->GetNumCues(bank, &count);
    XACT_CUE_PROPERTIES properties;
    /* 0xA5 in every byte, so an untouched maxInstances reads 0xA5. */
    memset(&properties, 0xA5, sizeof properties);
    XactCue *cue = (XactCue *)UNTOUCHED;
    WORD simple = bank->v->GetCueIndex(bank, "simple");
    DWORD state = UNTOUCHED;
    /* Bank calls answer XACT_E_BADARGUMENT for bad pointers and flags where the engine answered
       E_INVALIDARG; Prepare allows no flags, and the bank's own Stop and GetState are refused
       outright. */
    Answer bankAnswers[] = {
        {"num-cues-null", bank->v->GetNumCues(bank, NULL), XACT_E_BADARGUMENT},
        {"cue-properties-at-count", bank->v->GetCueProperties(bank, count, &properties),
         XACTENGINE_E_INVALIDCUEINDEX},
        {"cue-properties-null", bank->v->GetCueProperties(bank, simple, NULL), XACT_E_BADARGUMENT},
        {"prepare-at-count", bank->v->Prepare(bank, count, 0, 0, &cue), XACTENGINE_E_INVALIDCUEINDEX},
        {"prepare-with-flags", bank->v->Prepare(bank, simple, 1, 0, &cue), XACT_E_BADARGUMENT},
        {"prepare-null-result", bank->v->Prepare(bank, simple, 0, 0, NULL), XACT_E_BADARGUMENT},
        {"bank-play-at-count", bank->v->Play(bank, count, 0, 0, &cue), XACTENGINE_E_INVALIDCUEINDEX},
        {"bank-stop-not-offered", bank->v->Stop(bank, simple, 0), XACT_E_REFUSED},
        {"bank-state-not-offered", bank->v->GetState(bank, &state), XACT_E_REFUSED},
        {"num-waves-null", waves->v->GetNumWaves(waves, NULL), XACT_E_BADARGUMENT},
    };
    expect_all(bankAnswers, sizeof bankAnswers / sizeof bankAnswers[0]);
    CHECK(cue == (XactCue *)UNTOUCHED && state == UNTOUCHED && properties.maxInstances == 0xA5,
          "refused-bank-outputs-untouched");
    CHECK_EQ(bank->v->GetCueIndex(bank, "NoSuchCue"), XACTINDEX_INVALID, "cue-unknown-name");
    CHECK_EQ(waves->v->GetWaveIndex(waves, "NoSuchWave"), XACTINDEX_INVALID, "wave-unknown-name");

    cue = NULL;
    /* A fresh cue from the level cue, on which the cue refusals are tried. */
    CHECK_EQ(bank->v->Prepare(bank, bank->v->GetCueIndex(bank, "level"), 0, 0, &cue), S_OK, "cue-prepared");
    if (!cue)
        return;
    /* AttackTime is read-only on the cue and Bend writable; both indexes come from the cue itself. */
    WORD attack = cue->v->GetVariableIndex(cue, "AttackTime");
    WORD bend = cue->v->GetVariableIndex(cue, "Bend");
    float matrix[2] = {1.0f, 1.0f};
    float value = 7.0f;
    /* The matrix needs a non-null array and at least one source and one destination; index 3 is
       the first past the cue's three variables; AttackTime refuses writes; Bend refuses NaN and
       infinity. */
    Answer cueAnswers[] = {
        {"cue-state-null", cue->v->GetState(cue, NULL), XACT_E_BADARGUMENT},
        {"cue-matrix-null", cue->v->SetMatrixCoefficients(cue, 1, 2, NULL), XACT_E_BADARGUMENT},
        {"cue-matrix-no-sources", cue->v->SetMatrixCoefficients(cue, 0, 2, matrix), XACT_E_BADARGUMENT},
        {"cue-matrix-no-destinations", cue->v->SetMatrixCoefficients(cue, 1, 0, matrix), XACT_E_BADARGUMENT},
        {"cue-variable-index-at-count", cue->v->SetVariable(cue, CUE_VARIABLE_COUNT, 1.0f),
         XACTENGINE_E_INVALIDVARIABLEINDEX},
        {"cue-variable-read-only", cue->v->SetVariable(cue, attack, 5.0f), XACT_E_REFUSED},
        {"cue-variable-not-a-number", cue->v->SetVariable(cue, bend, NOT_A_NUMBER), XACT_E_BADARGUMENT},
        {"cue-variable-infinite", cue->v->SetVariable(cue, bend, INFINITE_VALUE), XACT_E_BADARGUMENT},
        {"cue-get-variable-null", cue->v->GetVariable(cue, bend, NULL), XACT_E_BADARGUMENT},
        {"cue-get-variable-at-count", cue->v->GetVariable(cue, CUE_VARIABLE_COUNT, &value),
         XACTENGINE_E_INVALIDVARIABLEINDEX},
        {"cue-properties-null", cue->v->GetProperties(cue, NULL), XACT_E_BADARGUMENT},
    };
    expect_all(cueAnswers, sizeof cueAnswers / sizeof cueAnswers[0]);
    CHECK(value == 7.0f, "refused-cue-outputs-untouched");
    /* Both variables still read 0 after the refusals. */
    CHECK(cue->v->GetVariable(cue, attack, &value) == S_OK && value == 0.0f, "read-only-cue-variable-unchanged");
    CHECK(cue->v->GetVariable(cue, bend, &value) == S_OK && value == 0.0f, "cue-variable-kept-after-refusals");

    /* A prepared cue plays once and a second Play is refused. Stop with flag 1 leaves it stopped
       by the time GetState runs, and a stopped cue refuses both Pause and Play, staying stopped
       and unpaused. */
    CHECK_EQ(cue->v->Play(cue), S_OK, "cue-plays");
    CHECK_EQ(cue->v->Play(cue), XACT_E_REFUSED, "cue-play-twice");
    CHECK_EQ(cue->v->Stop(cue, 1), S_OK, "cue-stopped");
    DWORD after = 0;
    CHECK(cue->v->GetState(cue, &after) == S_OK && after == XACT_STATE_STOPPED, "cue-state-stopped");
    CHECK_EQ(cue->v->Pause(cue, TRUE), XACT_E_REFUSED, "cue-pause-stopped");
    CHECK_EQ(cue->v->Play(cue), XACT_E_REFUSED, "cue-play-after-stop");
    CHECK(cue->v->GetState(cue, &after) == S_OK && after == XACT_STATE_STOPPED, "cue-still-stopped-unpaused");
    /* Destroyed before the engine shuts down. */
    cue->v->Destroy(cue);
}

static void after_shutdown(XactEngine *engine, const BYTE *settings, DWORD settingsSize, const BYTE *sounds,
                           DWORD soundsSize)
{
    /* After ShutDown every engine method answers XACTENGINE_E_NOTINITIALIZED, a second ShutDown
       and DoWork included, and writes nothing to its outputs. */
    CHECK_EQ(engine->v->ShutDown(engine), S_OK, "shutdown");
    XactSoundBank *bank = (XactSoundBank *)UNTOUCHED;
    XactWaveBank *waves = (XactWaveBank *)UNTOUCHED;
    float value = 7.0f;
    WAVEFORMATEXTENSIBLE format;
    /* The 0xA5 fill lets the check see wFormatTag still at 0xA5A5 after the refused
       GetFinalMixFormat. */
    memset(&format, 0xA5, sizeof format);
    XACT_NOTIFICATION_DESCRIPTION description;
    memset(&description, 0, sizeof description);
    description.type = XACTNOTIFICATIONTYPE_CUESTOP;
    description.cueIndex = XACTINDEX_INVALID;
    Answer answers[] = {
        {"shutdown-twice", engine->v->ShutDown(engine), XACTENGINE_E_NOTINITIALIZED},
        {"dowork-after-shutdown", engine->v->DoWork(engine), XACTENGINE_E_NOTINITIALIZED},
        {"sound-bank-after-shutdown", engine->v->CreateSoundBank(engine, sounds, soundsSize, 0, 0, &bank),
         XACTENGINE_E_NOTINITIALIZED},
        {"wave-bank-after-shutdown", engine->v->CreateInMemoryWaveBank(engine, sounds, soundsSize, 0, 0, &waves),
         XACTENGINE_E_NOTINITIALIZED},
        {"register-after-shutdown", engine->v->RegisterNotification(engine, &description),
         XACTENGINE_E_NOTINITIALIZED},
        {"stop-after-shutdown", engine->v->Stop(engine, 0, 0), XACTENGINE_E_NOTINITIALIZED},
        {"volume-after-shutdown", engine->v->SetVolume(engine, 0, 1.0f), XACTENGINE_E_NOTINITIALIZED},
        {"pause-after-shutdown", engine->v->Pause(engine, 0, TRUE), XACTENGINE_E_NOTINITIALIZED},
        {"set-variable-after-shutdown", engine->v->SetGlobalVariable(engine, 2, 1.0f), XACTENGINE_E_NOTINITIALIZED},
        {"get-variable-after-shutdown", engine->v->GetGlobalVariable(engine, 2, &value), XACTENGINE_E_NOTINITIALIZED},
        {"mix-format-after-shutdown", engine->v->GetFinalMixFormat(engine, &format), XACTENGINE_E_NOTINITIALIZED},
    };
    expect_all(answers, sizeof answers / sizeof answers[0]);
    CHECK(bank == (XactSoundBank *)UNTOUCHED && waves == (XactWaveBank *)UNTOUCHED && value == 7.0f &&
              format.Format.wFormatTag == 0xA5A5,
          "after-shutdown-outputs-untouched");

    /* The same engine object initialises again with the same settings, and banks and the mix
       format work as before. */
    XACT_RUNTIME_PARAMETERS parameters;
    memset(&parameters, 0, sizeof parameters);
    parameters.pGlobalSettingsBuffer = settings;
    parameters.globalSettingsBufferSize = settingsSize;
    CHECK_EQ(engine->v->Initialize(engine, &parameters), S_OK, "initialize-after-shutdown");
    bank = NULL;
    CHECK_EQ(engine->v->CreateSoundBank(engine, sounds, soundsSize, 0, 0, &bank), S_OK, "bank-after-reinitialize");
    CHECK_EQ(engine->v->GetFinalMixFormat(engine, &format), S_OK, "mix-format-after-reinitialize");
    /* 0xFFFE is WAVE_FORMAT_EXTENSIBLE; the mix must be 16-bit stereo at 44,100 Hz. */
    CHECK(format.Format.wFormatTag == 0xFFFE && format.Format.nChannels == 2 &&
              format.Format.nSamplesPerSec == 44100 && format.Format.wBitsPerSample == 16,
          "mix-format-16-bit-stereo-44100");
}

void entry(void)
{
    /* COM is initialised before CoCreateInstance runs in uninitialised_engine. */
    CoInitializeEx(NULL, 0);
    DWORD settingsSize = 0, soundsSize = 0, tonesSize = 0;
    /* Each file is read whole, and its size comes back through the second argument. */
    BYTE *settings = xact_read("settings.xgs", &settingsSize);
    BYTE *sounds = xact_read("sounds.xsb", &soundsSize);
    BYTE *tones = xact_read("tones.xwb", &tonesSize);
    CHECK(settings && sounds && tones, "banks-read");
    /* Without all three files the later sections have nothing to load, so the test finishes here. */
    if (!settings || !sounds || !tones)
        qintest_finish();

    /* Works on an engine of its own, released before the shared one is made. */
    initialise_refusals(settings, settingsSize);

    /* The engine for the remaining sections, already initialised with the settings. */
    XactEngine *engine = xact_engine(settings, settingsSize, NULL);
    if (!engine)
        qintest_finish();
    engine_refusals(engine, sounds, soundsSize, tones, tonesSize);
    XactWaveBank *waves = NULL;
    XactSoundBank *bank = NULL;
    CHECK_EQ(engine->v->CreateInMemoryWaveBank(engine, tones, tonesSize, 0, 0, &waves), S_OK, "tones-bank");
    CHECK_EQ(engine->v->CreateSoundBank(engine, sounds, soundsSize, 0, 0, &bank), S_OK, "sound-bank");
    /* The cue checks need both banks; without them they are skipped and the shutdown checks still
       run. */
    if (bank && waves)
        bank_and_cue_refusals(bank, waves);
    /* ShutDown and re-initialising run last because every earlier section needs the engine
       running. */
    after_shutdown(engine, settings, settingsSize, sounds, soundsSize);
    engine->v->Release(engine);
    qintest_finish();
}
