/* A DirectPlay 8 session host, one runtime instance, the others in their
   own (dp8client.c), all on 127.0.0.1. It hosts on the port the script
   packed beside it, answers enumerations with "Test data", admits the
   clients, exchanges with each the self-check messages (counters exactly
   +1, in order), 3,000-byte messages (joined whole) and unreliable ones,
   sees their information changes, and ends the session as its settings
   say: by DestroyPeer of a client (whose game hears TERMINATE_SESSION), by
   a client leaving (three peers), or when the script says (a relay that
   loses and reorders datagrams, a hostile sender).

   Settings ([test] of netdata\ports.ini): hostport, clients, messages,
   bigs, looses, destroy, hostile, waitfinish, goport, scriptport. */
#include "dp8test.h"

static DWORD gClients;
static DWORD gMessages;
static DWORD gBigs;

static int AllJoined(void *unused)
{
    (void)unused;
    return gState.playerCount == 1 + gClients;
}

/* Every client's self-checks of the phases so far and its 3,000-byte
   messages arrived. */
static int AllHeard(void *phase)
{
    DWORD phases = (DWORD)(ULONG_PTR)phase;
    DWORD heard = 0;
    for (DWORD i = 0; i < gState.remoteCount; ++i) {
        Remote *remote = &gState.remotes[i];
        if (dp_is_other(remote) && remote->selfChecks >= phases * gMessages && remote->bigs >= gBigs)
            ++heard;
    }
    return heard >= gClients;
}

/* Every client's DONE of the phase arrived. */
static int AllDone(void *phase)
{
    DWORD done = 0;
    for (DWORD i = 0; i < gState.remoteCount; ++i)
        if (dp_is_other(&gState.remotes[i]) && gState.remotes[i].done >= (DWORD)(ULONG_PTR)phase)
            ++done;
    return done >= gClients;
}

static int SomeoneLeft(void *unused)
{
    (void)unused;
    return gState.destroyPlayers >= 1 && gState.playerCount == gClients;
}

static int Destroyed(void *reason)
{
    return gState.destroyPlayers >= 1 && gState.lastDestroyReason == (DWORD)(ULONG_PTR)reason;
}

static int SomeoneDone(void *phase)
{
    for (DWORD i = 0; i < gState.remoteCount; ++i)
        if (dp_is_other(&gState.remotes[i]) && gState.remotes[i].done >= (DWORD)(ULONG_PTR)phase)
            return 1;
    return 0;
}

/* The clients: every player but the host's own. */
static DWORD Clients(DPNID *ids)
{
    DWORD count = 0;
    EnterCriticalSection(&gState.lock);
    for (DWORD i = 0; i < gState.playerCount; ++i)
        if (gState.players[i] != gState.localId)
            ids[count++] = gState.players[i];
    LeaveCriticalSection(&gState.lock);
    return count;
}

static void Exchange(const DPNID *clients, DWORD count, DWORD messages)
{
    for (DWORD c = 0; c < count; ++c) {
        for (DWORD i = 0; i < messages; ++i)
            dp_send_self_check(clients[c], 1 | 2);
    }
}

void entry(void)
{
    gClients = (DWORD)dp_setting("clients", 1);
    gMessages = (DWORD)dp_setting("messages", 1000);
    gBigs = (DWORD)dp_setting("bigs", 200);
    DWORD looses = (DWORD)dp_setting("looses", 50);
    dp_control_open();
    CHECK(dp_start(), "peer-created");
    gState.hosting = 1;
    CHECK_EQ(dp_name(kHostName), S_OK, "name-before-host");

    DPN_APPLICATION_DESC desc;
    dp_fill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.guidApplication = TEST_APPLICATION;
    desc.dwMaxPlayers = 8;
    desc.pwszSessionName = (WCHAR *)kSessionName;
    IDirectPlay8Address *device = dp_address((DWORD)dp_setting("hostport", 0), 0);
    CHECK_EQ(IDirectPlay8Peer_Host(gState.peer, &desc, &device, 1, NULL, NULL, NULL, 0), S_OK, "host");
    IDirectPlay8Address_Release(device);
    EnterCriticalSection(&gState.lock);
    gState.localId = gState.playerCount ? gState.players[0] : 0;
    LeaveCriticalSection(&gState.lock);
    CHECK_EQ(gState.createPlayers, 1, "own-player-at-once");
    dp_signal("host-ready");

    CHECK(dp_wait(AllJoined, NULL), "clients-joined");
    DPNID clients[MAX_PLAYERS];
    DWORD count = Clients(clients);
    CHECK_EQ(count, gClients, "client-count");
    CHECK_EQ(dp_connections(), gClients, "a-connection-to-each-client");

    Exchange(clients, count, gMessages);
    for (DWORD c = 0; c < count; ++c) {
        for (DWORD i = 0; i < gBigs; ++i)
            dp_send_big(clients[c], i);
        for (DWORD i = 0; i < looses; ++i) {
            DWORD loose[4] = {LOOSE_TAG, i, 0, 0};
            dp_send(clients[c], loose, sizeof loose, DPNSEND_NOLOOPBACK | DPNSEND_NONSEQUENTIAL);
        }
    }
    CHECK(dp_wait(AllHeard, (void *)1), "clients-heard");
    for (DWORD c = 0; c < count; ++c)
        dp_send_done(clients[c], 1);
    CHECK(dp_wait(AllDone, (void *)1), "clients-done");

    dp_check_received(1);
    for (DWORD c = 0; c < count; ++c) {
        PVOID context = NULL;
        CHECK_EQ(IDirectPlay8Peer_GetPlayerContext(gState.peer, clients[c], &context, 0), S_OK, "player-context");
        CHECK_EQ((DWORD)(ULONG_PTR)context, 0x10000 + clients[c], "player-context-kept");
    }
    /* Checked with every client still here: one may leave now. */
    dp_signal("host-checked-clients");

    if (dp_setting("hostile", 0)) {
        /* The session carries on after the hostile sender: a second batch
           each way. */
        dp_signal("session-ready");
        CHECK(dp_wait_token("hostile-done"), "hostile-done");
        Exchange(clients, count, gMessages);
        CHECK(dp_wait(AllHeard, (void *)2), "second-batch-heard");
        for (DWORD c = 0; c < count; ++c)
            dp_send_done(clients[c], 2);
        CHECK(dp_wait(AllDone, (void *)2), "second-batch-done");
        EnterCriticalSection(&gState.lock);
        for (DWORD i = 0; i < gState.remoteCount; ++i)
            if (dp_is_other(&gState.remotes[i]))
                CHECK_EQ(gState.remotes[i].orderErrors, 0, "second-batch-in-order");
        LeaveCriticalSection(&gState.lock);
    }

    if (gClients == 2) {
        /* One client leaves; the session keeps the other. */
        CHECK(dp_wait(SomeoneLeft, NULL), "client-left");
        CHECK_EQ(dp_player_count(), 2, "two-players-left");
        CHECK_EQ(dp_connections(), 1, "one-connection-left");
    }
    /* The client has checked the session before it is ended. */
    if (dp_setting("destroy", 1))
        CHECK(dp_wait(SomeoneDone, (void *)3), "remaining-client-checked");

    CHECK(dp_wait(dp_all_sent, NULL), "everything-sent-arrived");
    CHECK_EQ(gState.sendFailures, 0, "no-send-failed");
    if (dp_setting("waitfinish", 0))
        dp_signal("host-sent-all");
    count = Clients(clients);
    if (dp_setting("destroy", 1) && count) {
        static const char bye[4] = "bye";
        CHECK_EQ(IDirectPlay8Peer_DestroyPeer(gState.peer, clients[0], bye, sizeof bye, 0), S_OK, "destroy-peer");
        CHECK(dp_wait(Destroyed, (void *)DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER), "destroyed-player-gone");
        /* The ended client's game has its termination before the host goes. */
        CHECK(dp_wait_token("finish"), "client-finished");
    }
    if (dp_setting("waitfinish", 0))
        CHECK(dp_wait_token("finish"), "finish");

    CHECK_EQ(IDirectPlay8Peer_Close(gState.peer, 0), S_OK, "close");
    CHECK_EQ(IDirectPlay8Peer_Close(gState.peer, 0), DPNERR_UNINITIALIZED, "close-twice");
    IDirectPlay8Peer_Release(gState.peer);
    qintest_write("host summary: ");
    dp_write_number(gClients);
    qintest_write(" clients, ");
    dp_write_number(gMessages);
    qintest_write(" self-check and ");
    dp_write_number(gBigs);
    qintest_write(" 3,000-byte messages each way\n");
    qintest_finish();
}
