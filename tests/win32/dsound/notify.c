/* Position notifications as streaming games use them: a looping one-second
   buffer with events at 0, half way, the last byte and the stop; each
   offset fires once per pass and the stop event once, after Stop. A
   one-shot buffer's stop event fires at its end; new positions replace the
   old ones; offsets beyond the buffer are refused; a notification object
   outlives the game's reference to its buffer. */
#include "dstest.h"

#define RATE 44100
#define ONE_SECOND (RATE * 4)

static DSound *gSound;

static DSBuffer *make_buffer(DWORD bytes)
{
    WAVEFORMATEX format = ds_format(WAVE_FORMAT_PCM, 2, RATE, 16);
    DSBUFFERDESC_ description = ds_description(DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS, bytes, &format);
    DSBuffer *buffer = NULL;
    gSound->v->CreateSoundBuffer(gSound, &description, &buffer, NULL);
    return buffer;
}

static DSNotify *notify_of(DSBuffer *buffer)
{
    DSNotify *notify = NULL;
    buffer->v->QueryInterface(buffer, &kIID_IDirectSoundNotify, (void **)&notify);
    return notify;
}

static void streaming(void)
{
    DSBuffer *buffer = make_buffer(ONE_SECOND);
    DSNotify *notify = buffer ? notify_of(buffer) : NULL;
    CHECK(notify != NULL, "stream-notify");
    if (!notify)
        return;
    HANDLE events[4];
    for (int i = 0; i < 4; ++i)
        events[i] = CreateEventA(NULL, FALSE, FALSE, NULL);
    DSBPOSITIONNOTIFY_ positions[4] = {
        {0, events[0]}, {ONE_SECOND / 2, events[1]}, {ONE_SECOND - 1, events[2]}, {DSBPN_OFFSETSTOP, events[3]}};
    CHECK_EQ(notify->v->SetNotificationPositions(notify, 4, positions), DS_OK, "stream-positions");
    CHECK_EQ(buffer->v->Play(buffer, 0, 0, DSBPLAY_LOOPING), DS_OK, "stream-play");
    /* Counted against the passes the last byte's event reports, not against
       the clock: a loaded machine takes more than a second to play one. The
       bound only guards against a hang. */
    enum { kPasses = 5 };
    int fired[4] = {0, 0, 0, 0};
    for (DWORD start = GetTickCount(); fired[2] < kPasses && qintest_within(start, 120000);) {
        DWORD which = WaitForMultipleObjects(4, events, FALSE, 50);
        if (which < WAIT_OBJECT_0 + 4)
            ++fired[which - WAIT_OBJECT_0];
    }
    CHECK_EQ(fired[2], kPasses, "stream-offset-last-byte-each-pass");
    static const char *const kNames[2] = {"stream-offset-0-each-pass", "stream-offset-half-each-pass"};
    for (int i = 0; i < 2; ++i)
        qintest_check(fired[i] >= kPasses - 1 && fired[i] <= kPasses + 1, kNames[i], "times fired in 5 passes",
                      fired[i]);
    CHECK_EQ(fired[3], 0, "stream-no-stop-while-playing");
    CHECK_EQ(buffer->v->Stop(buffer), DS_OK, "stream-stop");
    CHECK_EQ(WaitForSingleObject(events[3], 10000), WAIT_OBJECT_0, "stream-stop-event");
    Sleep(200);
    CHECK_EQ(WaitForSingleObject(events[3], 0), WAIT_TIMEOUT, "stream-stop-event-once");
    notify->v->Release(notify);
    buffer->v->Release(buffer);
    for (int i = 0; i < 4; ++i)
        CloseHandle(events[i]);
}

static void one_shot(void)
{
    DSBuffer *buffer = make_buffer(ONE_SECOND / 4);
    DSNotify *notify = buffer ? notify_of(buffer) : NULL;
    if (!notify)
        return;
    HANDLE replaced = CreateEventA(NULL, TRUE, FALSE, NULL);
    HANDLE stopped = CreateEventA(NULL, TRUE, FALSE, NULL);
    DSBPOSITIONNOTIFY_ first = {0, replaced};
    DSBPOSITIONNOTIFY_ second = {DSBPN_OFFSETSTOP, stopped};
    DSBPOSITIONNOTIFY_ beyond = {ONE_SECOND / 4, stopped};
    CHECK_EQ(notify->v->SetNotificationPositions(notify, 1, &first), DS_OK, "positions-first");
    CHECK_EQ(notify->v->SetNotificationPositions(notify, 1, &second), DS_OK, "positions-second");
    CHECK_EQ(notify->v->SetNotificationPositions(notify, 1, &beyond), DS_E_INVALIDARG, "positions-beyond-buffer");
    CHECK_EQ(buffer->v->Play(buffer, 0, 0, 0), DS_OK, "one-shot-play");
    CHECK_EQ(WaitForSingleObject(stopped, 10000), WAIT_OBJECT_0, "one-shot-stop-event-at-end");
    CHECK_EQ(WaitForSingleObject(replaced, 0), WAIT_TIMEOUT, "positions-replaced");
    DWORD status = 1, play = 1;
    buffer->v->GetStatus(buffer, &status);
    buffer->v->GetCurrentPosition(buffer, &play, NULL);
    CHECK(status == 0 && play == 0, "one-shot-ended-rewound");

    /* The notification object holds its buffer: it works after the game let go. */
    CHECK_EQ(buffer->v->Release(buffer), 1, "release-buffer-notify-holds-it");
    ResetEvent(stopped);
    CHECK_EQ(notify->v->SetNotificationPositions(notify, 1, &second), DS_OK, "notify-after-buffer-released");
    CHECK_EQ(notify->v->Release(notify), 0, "notify-release-last");
    CloseHandle(replaced);
    CloseHandle(stopped);
}

void entry(void)
{
    CHECK_EQ(DirectSoundCreate8(NULL, &gSound, NULL), DS_OK, "create");
    if (gSound) {
        streaming();
        one_shot();
    }
    qintest_finish();
}
