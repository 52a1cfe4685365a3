/* Fire-and-forget sounds as games play them: 10,000 times a duplicate of a
   short sound is played and released at once. Each is stopped at the next
   mix and destroyed after it; the process heap ends where it began, and
   the runtime's COM object accounting, logged at exit (lifetime_log.sh
   reads it), lists no buffer. */
#include "dstest.h"

#define PLAYS 10000
#define WARM_UP 200
/* Leaked duplicates would be hundreds of bytes each, 10,000 of them: the
   heap would commit megabytes more. */
#define HEAP_SLACK (256 * 1024)

static DSound *gSound;
static DSBuffer *gSource;

/* The memory committed in the game's address space, where the process
   heap grows when it runs out of room. */
static DWORD CommittedBytes(void)
{
    DWORD total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (BYTE *at = (BYTE *)0x10000; at < (BYTE *)0x7FFF0000; at = (BYTE *)region.BaseAddress + region.RegionSize) {
        if (!VirtualQuery(at, &region, sizeof region) || !region.RegionSize)
            break;
        if (region.State == MEM_COMMIT)
            total += region.RegionSize;
    }
    return total;
}

/* One fire-and-forget play; a full mixer is waited out. */
static int FireAndForget(int *lost)
{
    DSBuffer *copy = NULL;
    if (gSound->v->DuplicateSoundBuffer(gSound, gSource, &copy) != DS_OK || !copy)
        return 0;
    HRESULT result;
    DWORD start = GetTickCount();
    while ((result = copy->v->Play(copy, 0, 0, 0)) == DSERR_BUFFERLOST && qintest_within(start, 5000)) {
        ++*lost;
        Sleep(1);
    }
    /* 1 while it plays (the playing reference); 0 when its 10 ms ran out
       and its stop was carried out before this thread got here, as a busy
       machine may let happen. */
    ULONG left = copy->v->Release(copy);
    return result == DS_OK && left <= 1;
}

/* Every stop queued before it has been carried out once a later sound has
   played to its end: the render notification takes them in one pass. */
static int WaitForQuiet(void)
{
    WAVEFORMATEX format = ds_format(WAVE_FORMAT_PCM, 2, 44100, 16);
    DSBUFFERDESC_ description = ds_description(DSBCAPS_CTRLPOSITIONNOTIFY, 4410 * 4, &format);
    DSBuffer *last = NULL;
    if (gSound->v->CreateSoundBuffer(gSound, &description, &last, NULL) != DS_OK)
        return 0;
    DSNotify *notify = NULL;
    last->v->QueryInterface(last, &kIID_IDirectSoundNotify, (void **)&notify);
    HANDLE stopped = CreateEventA(NULL, FALSE, FALSE, NULL);
    DSBPOSITIONNOTIFY_ position = {DSBPN_OFFSETSTOP, stopped};
    int ok = notify && notify->v->SetNotificationPositions(notify, 1, &position) == DS_OK;
    ok = ok && last->v->Play(last, 0, 0, 0) == DS_OK;
    ok = ok && WaitForSingleObject(stopped, 20000) == WAIT_OBJECT_0;
    /* One more mix after it, so the pass that stopped it has ended too. */
    Sleep(100);
    if (notify)
        notify->v->Release(notify);
    last->v->Release(last);
    CloseHandle(stopped);
    return ok;
}

typedef void(WINAPI *CorExitProcessFunction)(int);

void entry(void)
{
    CHECK_EQ(DirectSoundCreate8(NULL, &gSound, NULL), DS_OK, "create");
    if (!gSound)
        qintest_finish();
    WAVEFORMATEX format = ds_format(WAVE_FORMAT_PCM, 2, 44100, 16);
    DSBUFFERDESC_ description = ds_description(DSBCAPS_CTRLVOLUME, 441 * 4, &format);
    CHECK_EQ(gSound->v->CreateSoundBuffer(gSound, &description, &gSource, NULL), DS_OK, "source");
    if (!gSource)
        qintest_finish();
    static short tone[441 * 2];
    ds_sine16(tone, 441, 2, 1000, 44100, 0.1);
    CHECK_EQ(ds_fill(gSource, tone, sizeof tone), DS_OK, "source-filled");

    int lost = 0, played = 0;
    for (int i = 0; i < WARM_UP; ++i)
        played += FireAndForget(&lost);
    CHECK(WaitForQuiet(), "warm-up-quiet");
    DWORD before = CommittedBytes();
    for (int i = 0; i < PLAYS; ++i)
        played += FireAndForget(&lost);
    CHECK_EQ(played, WARM_UP + PLAYS, "every-sound-played");
    CHECK(WaitForQuiet(), "quiet");
    DWORD after = CommittedBytes();
    qintest_check(after <= before + HEAP_SLACK && before <= after + HEAP_SLACK, "process-heap-flat",
                  "bytes committed since the start", after - before);

    gSource->v->Release(gSource);
    CorExitProcessFunction corExit =
        (CorExitProcessFunction)(void *)GetProcAddress(LoadLibraryA("mscoree.dll"), "CorExitProcess");
    CHECK(corExit != NULL, "corexitprocess-found");
    if (corExit)
        corExit(qintest_failures ? 1 : 77);
    qintest_finish();
}
