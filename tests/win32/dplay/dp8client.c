/* A DirectPlay 8 client in a runtime instance of its own (the host is
   dp8host.c in another): a directed EnumHosts to 127.0.0.1 finds the
   session (its name, GUIDs and the host's 10-byte answer), Connect
   completes before any player is announced, then the self-check messages
   (counters exactly +1, in order), 3,000-byte messages and unreliable ones
   go both ways, and a change of its information reaches the others. Then,
   as its settings say: the host ends it (TERMINATE_SESSION with the host's
   data), it leaves a session of three, it stays in one of three while the
   other client leaves, it outlives a hostile sender, or it keeps sending
   once the relay between it and the host is gone until the host is
   reported lost.

   Settings ([test] of netdata\ports.ini): hostport, clientport, role,
   peers, messages, bigs, looses, hostile, leave, lossy, goport,
   scriptport. */
#include "dp8test.h"

static DWORD gRole;
static DWORD gPeers;
static DWORD gMessages;
static DWORD gBigs;
static DPNID gHost;

static int Found(void *unused)
{
    (void)unused;
    return gState.found != NULL;
}

static int AllPlayers(void *unused)
{
    (void)unused;
    return gState.playerCount == gPeers;
}

/* The host's messages of the phases so far, and the other client's. */
static int AllHeard(void *phase)
{
    DWORD phases = (DWORD)(ULONG_PTR)phase;
    DWORD heard = 0;
    for (DWORD i = 0; i < gState.remoteCount; ++i) {
        Remote *remote = &gState.remotes[i];
        if (!dp_is_other(remote))
            continue;
        int fromHost = remote->id == gHost;
        if (remote->selfChecks >= phases * gMessages && (!fromHost || remote->bigs >= gBigs))
            ++heard;
    }
    return heard >= gPeers - 1;
}

static int AllDone(void *phase)
{
    DWORD done = 0;
    for (DWORD i = 0; i < gState.remoteCount; ++i)
        if (dp_is_other(&gState.remotes[i]) && gState.remotes[i].done >= (DWORD)(ULONG_PTR)phase)
            ++done;
    return done >= gPeers - 1;
}

static int OtherClientLeft(void *unused)
{
    (void)unused;
    return gState.destroyPlayers >= 1 && gState.playerCount == gPeers - 1;
}

static int Terminated(void *unused)
{
    (void)unused;
    return gState.terminated;
}

/* The other players: the host first, then the other client if any. */
static DWORD Others(DPNID *ids)
{
    DWORD count = 0;
    ids[count++] = gHost;
    EnterCriticalSection(&gState.lock);
    for (DWORD i = 0; i < gState.playerCount; ++i)
        if (gState.players[i] != gState.localId && gState.players[i] != gHost)
            ids[count++] = gState.players[i];
    LeaveCriticalSection(&gState.lock);
    return count;
}

static void FindSession(void)
{
    DPN_APPLICATION_DESC desc;
    dp_fill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.guidApplication = TEST_APPLICATION;
    IDirectPlay8Address *host = dp_address((DWORD)dp_setting("hostport", 0), 1);
    IDirectPlay8Address *device = dp_address(0, 0);
    DWORD start = GetTickCount();
    while (!gState.found && GetTickCount() - start < HANG_GUARD_MS)
        IDirectPlay8Peer_EnumHosts(gState.peer, &desc, host, device, NULL, 0, 2, 250, 500, NULL, NULL, DPNOP_SYNC);
    IDirectPlay8Address_Release(host);
    IDirectPlay8Address_Release(device);
    CHECK(dp_wait(Found, NULL), "enum-hosts-found-the-session");
    CHECK(gState.responseChecks >= 1, "enum-hosts-name-guids-and-data");
}

void entry(void)
{
    gRole = (DWORD)dp_setting("role", 1);
    gPeers = (DWORD)dp_setting("peers", 2);
    gMessages = (DWORD)dp_setting("messages", 1000);
    gBigs = (DWORD)dp_setting("bigs", 200);
    DWORD looses = (DWORD)dp_setting("looses", 50);
    dp_control_open();
    CHECK(dp_start(), "peer-created");
    CHECK_EQ(dp_name(kClientNames[gRole]), S_OK, "name-before-connect");

    FindSession();
    if (!gState.found) {
        qintest_finish();
        return;
    }
    DPN_APPLICATION_DESC desc;
    dp_fill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.guidApplication = TEST_APPLICATION;
    desc.guidInstance = gState.instance;
    IDirectPlay8Address *device = dp_address((DWORD)dp_setting("clientport", 0), 0);
    CHECK_EQ(IDirectPlay8Peer_Connect(gState.peer, &desc, gState.found, device, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                                      DPNOP_SYNC),
             S_OK, "connect");
    IDirectPlay8Address_Release(device);
    CHECK_EQ(gState.connectResult, S_OK, "connect-complete-result");
    CHECK(gState.localId != 0, "connect-complete-local-id");
    CHECK(gState.connectCompleteAt && gState.connectCompleteAt < gState.firstCreateAt,
          "connect-complete-before-any-player");
    /* In a session of three the second client joins after this one. */
    dp_signal(gRole == 2 ? "client2-joined" : "client1-joined");
    CHECK(dp_wait(AllPlayers, NULL), "every-player-announced");
    gHost = dp_player_named(kHostName);
    CHECK(gHost != 0, "host-player-known");

    /* A change of information reaches the others as DPN_MSGID_PEER_INFO. */
    DPN_PLAYER_INFO info;
    dp_fill(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_DATA;
    BYTE data[4] = {1, 2, 3, 4};
    info.pvData = data;
    info.dwDataSize = sizeof data;
    CHECK_EQ(IDirectPlay8Peer_SetPeerInfo(gState.peer, &info, NULL, NULL, DPNOP_SYNC), S_OK, "set-peer-info");

    DPNID others[MAX_PLAYERS];
    DWORD count = Others(others);
    CHECK_EQ(count, gPeers - 1, "other-players");
    for (DWORD o = 0; o < count; ++o) {
        for (DWORD i = 0; i < gMessages; ++i)
            dp_send_self_check(others[o], 1 | 2);
    }
    for (DWORD i = 0; i < gBigs; ++i)
        dp_send_big(gHost, i);
    for (DWORD i = 0; i < looses; ++i) {
        DWORD loose[4] = {LOOSE_TAG, i, 0, 0};
        dp_send(gHost, loose, sizeof loose, DPNSEND_NOLOOPBACK | DPNSEND_NONSEQUENTIAL);
    }
    CHECK(dp_wait(AllHeard, (void *)1), "others-heard");
    for (DWORD o = 0; o < count; ++o)
        dp_send_done(others[o], 1);
    CHECK(dp_wait(AllDone, (void *)1), "others-done");

    dp_check_received(0);
    if (gPeers == 3) {
        CHECK_EQ(dp_connections(), 2, "two-connections");
        CHECK(dp_player_named(kHostName) && dp_player_named(kClientNames[1]) && dp_player_named(kClientNames[2]),
              "same-player-list");
        /* The session of three is checked on both sides before one leaves. */
        if (gRole == 1)
            dp_signal("client1-checked-three");
    }
    PVOID context = NULL;
    CHECK_EQ(IDirectPlay8Peer_GetPlayerContext(gState.peer, gHost, &context, 0), S_OK, "player-context");
    CHECK_EQ((DWORD)(ULONG_PTR)context, 0x10000 + gHost, "player-context-kept");

    if (dp_setting("hostile", 0)) {
        CHECK(dp_wait_token("hostile-done"), "hostile-done");
        for (DWORD i = 0; i < gMessages; ++i)
            dp_send_self_check(gHost, 1 | 2);
        CHECK(dp_wait(AllHeard, (void *)2), "second-batch-heard");
        dp_send_done(gHost, 2);
        CHECK(dp_wait(AllDone, (void *)2), "second-batch-done");
        EnterCriticalSection(&gState.lock);
        CHECK_EQ(dp_remote(gHost)->orderErrors, 0, "second-batch-in-order");
        LeaveCriticalSection(&gState.lock);
    }

    if (!dp_setting("lossy", 0)) {
        CHECK(dp_wait(dp_all_sent, NULL), "everything-sent-arrived");
        CHECK_EQ(gState.sendFailures, 0, "no-send-failed");
    }
    if (dp_setting("leave", 0)) {
        CHECK(dp_wait_token("may-leave"), "may-leave");
        CHECK_EQ(IDirectPlay8Peer_Close(gState.peer, 0), S_OK, "leave");
    } else if (dp_setting("lossy", 0)) {
        /* The relay goes; a peer that keeps sending learns its host is lost
           once the retries run out. */
        dp_signal("stop-relay");
        CHECK(dp_wait_token("relay-stopped"), "relay-stopped");
        DWORD start = GetTickCount();
        while (!gState.terminated && GetTickCount() - start < HANG_GUARD_MS) {
            dp_send_self_check(gHost, 1 | 2);
            Sleep(20);
        }
        CHECK(gState.terminated, "host-lost");
        CHECK_EQ(gState.terminateResult, DPNERR_CONNECTIONLOST, "host-lost-result");
    } else {
        if (gPeers == 3) {
            CHECK(dp_wait(OtherClientLeft, NULL), "other-client-left");
            CHECK_EQ(dp_player_count(), 2, "two-players-left");
            CHECK_EQ(dp_connections(), 1, "one-connection-left");
        }
        /* Checked: the host may end this player now. */
        dp_send_done(gHost, 3);
        /* The host ends this player. */
        CHECK(dp_wait(Terminated, NULL), "terminated");
        CHECK_EQ(gState.terminateResult, DPNERR_HOSTTERMINATEDSESSION, "terminate-result");
        CHECK(gState.terminateSize == 4 && dp_same_bytes(gState.terminateData, "bye", 4), "terminate-data");
    }
    if (!dp_setting("leave", 0))
        CHECK_EQ(IDirectPlay8Peer_Close(gState.peer, 0), S_OK, "close");
    if (gState.found)
        IDirectPlay8Address_Release(gState.found);
    IDirectPlay8Peer_Release(gState.peer);
    qintest_write("client summary: role ");
    dp_write_number(gRole);
    qintest_write(", ");
    dp_write_number(gMessages);
    qintest_write(" self-check messages each way, ");
    dp_write_number(gHost ? dp_remote(gHost)->looses : 0);
    qintest_write(" unreliable messages heard\n");
    qintest_finish();
}
