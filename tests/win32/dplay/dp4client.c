/* A DirectPlay 4 client in a runtime instance of its own (the host is
   dp4host.c): EnumConnections and InitializeConnection, a synchronous
   EnumSessions that finds the session, Open(DPOPEN_JOIN), CreatePlayer,
   then guaranteed messages both ways, the creation messages of both
   players, GetMessageCount and GetSessionDesc; when the host closes, the
   players' destruction messages and the session-lost message arrive. */
#include "dp4test.h"

/* Instance GUID of the matching session; Open uses it to join. */
static GUID gInstance;
static DWORD gSessions;

/* Returning FALSE on DPESC_TIMEDOUT ends the enumeration; TRUE keeps it listing. Only a session
   with the host's name, 4 players and dwUser1 is counted. */
static BOOL WINAPI Session(LPCDPSESSIONDESC2 session, LPDWORD timeout, DWORD flags, LPVOID context)
{
    (void)timeout, (void)context;
    if (flags & DPESC_TIMEDOUT)
        return FALSE;
    if (session->lpszSessionNameA && qintest_same(session->lpszSessionNameA, kDp4Session) &&
        session->dwMaxPlayers == 4 && session->dwUser1 == 0x11223344) {
        gInstance = session->guidInstance;
        ++gSessions;
    }
    return TRUE;
}

void entry(void)
{
    dp_control_open();
    IDirectPlay4A *play = dp4_start();
    CHECK(play != NULL, "created");
    if (!play)
        qintest_finish();

    DPSESSIONDESC2 desc;
    dp_fill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.guidApplication = dp4_application();
    DWORD start = GetTickCount();
    /* Each EnumSessions waits 1000 ms and is repeated until a match is found or HANG_GUARD_MS
       passes. */
    while (!gSessions && GetTickCount() - start < HANG_GUARD_MS)
        IDirectPlayX_EnumSessions(play, &desc, 1000, Session, NULL, 0);
    CHECK(gSessions >= 1, "enum-sessions-found-it");

    desc.guidInstance = gInstance;
    CHECK_EQ(IDirectPlayX_Open(play, &desc, DPOPEN_JOIN), DP_OK, "open-join");
    DPID self = 0;
    DPNAME name;
    dp_fill(&name, 0, sizeof name);
    name.dwSize = sizeof name;
    name.lpszShortNameA = "DP4CLIENT";
    /* An auto-reset event handed to CreatePlayer; the test expects it to be signalled when the
       host's message arrives. */
    HANDLE event = CreateEventA(NULL, FALSE, FALSE, NULL);
    CHECK_EQ(IDirectPlayX_CreatePlayer(play, &self, &name, event, NULL, 0, 0), DP_OK, "create-player");

    /* The host's player, then this one's. */
    static BYTE buffer[512];
    DPID from = 99, host = 0;
    /* A sender of 0 marks a system message. The first one announces the host's player, named
       DP4HOST. */
    DWORD size = dp4_receive(play, &from, buffer, sizeof buffer);
    DPMSG_CREATEPLAYERORGROUP *created = (DPMSG_CREATEPLAYERORGROUP *)buffer;
    CHECK(size == sizeof *created && from == 0 && created->dwType == DPSYS_CREATEPLAYERORGROUP &&
              created->dpnName.lpszShortNameA && qintest_same(created->dpnName.lpszShortNameA, "DP4HOST"),
          "host-creation-message");
    host = created->dpId;
    size = dp4_receive(play, &from, buffer, sizeof buffer);
    /* The own player's creation message reports dwCurrentPlayers as 1. */
    CHECK(size == sizeof *created && created->dwType == DPSYS_CREATEPLAYERORGROUP && created->dpId == self &&
              created->dwCurrentPlayers == 1,
          "own-creation-message");

    static char hello[] = "hello from client";
    /* Sends 17 bytes without the terminator, which is the size the host checks. The host's reply
       includes its terminator, so "hello from host" arrives as 16. */
    CHECK_EQ(IDirectPlayX_Send(play, self, host, DPSEND_GUARANTEED, hello, sizeof hello - 1), DP_OK, "send");
    CHECK_EQ(WaitForSingleObject(event, HANG_GUARD_MS), WAIT_OBJECT_0, "event-signalled");
    size = dp4_receive(play, &from, buffer, sizeof buffer);
    CHECK(size == 16 && from == host && qintest_same((char *)buffer, "hello from host"), "host-message");

    DWORD count = 99;
    CHECK_EQ(IDirectPlayX_GetMessageCount(play, self, &count), DP_OK, "message-count");
    /* Every message has been received, so the queue is empty. */
    CHECK_EQ(count, 0, "message-count-empty");
    static BYTE session[256];
    /* Ten bytes is too small. The failing call writes the needed size back into sessionSize, and
       the next call relies on that. */
    DWORD sessionSize = 10;
    CHECK_EQ(IDirectPlayX_GetSessionDesc(play, session, &sessionSize), DPERR_BUFFERTOOSMALL, "session-desc-size");
    CHECK_EQ(IDirectPlayX_GetSessionDesc(play, session, &sessionSize), DP_OK, "session-desc");
    DPSESSIONDESC2 *described = (DPSESSIONDESC2 *)session;
    CHECK(dp_same_bytes(&described->guidInstance, &gInstance, sizeof(GUID)) && described->dwMaxPlayers == 4 &&
              qintest_same(described->lpszSessionNameA, kDp4Session),
          "session-desc-fields");

    /* Goodbye: the host closes, and the session goes. */
    static char bye[] = "bye";
    /* "bye" with its terminator is 4 bytes, the size the host expects. */
    CHECK_EQ(IDirectPlayX_Send(play, self, host, DPSEND_GUARANTEED, bye, sizeof bye), DP_OK, "send-goodbye");
    DWORD destroyed = 0, lost = 0;
    start = GetTickCount();
    while ((!lost || !destroyed) && GetTickCount() - start < HANG_GUARD_MS) {
        size = dp4_receive(play, &from, buffer, sizeof buffer);
        /* At least 4 bytes are needed to read the message type. */
        if (size >= 4 && dp4_type(buffer) == DPSYS_DESTROYPLAYERORGROUP)
            ++destroyed;
        /* The session-lost message is just its 4-byte type. */
        if (size == 4 && dp4_type(buffer) == DPSYS_SESSIONLOST)
            lost = 1;
    }
    CHECK(lost, "session-lost");
    CHECK(destroyed >= 1, "destruction-messages");
    /* The session's end, told on the network thread, is what this thread
       reads once the message has arrived. */
    sessionSize = sizeof session;
    CHECK_EQ(IDirectPlayX_GetSessionDesc(play, session, &sessionSize), DPERR_NOCONNECTION, "session-desc-after-lost");
    CHECK_EQ(IDirectPlayX_Close(play), DP_OK, "close");
    /* Unlike at creation, where it returned DPERR_ALREADYINITIALIZED, Initialize succeeds after
       Close. */
    CHECK_EQ(IDirectPlayX_Initialize(play, NULL), DP_OK, "initialize-after-close");
    IDirectPlayX_Release(play);
    qintest_write("dp4 client summary: joined, exchanged guaranteed messages, saw the session lost\n");
    qintest_finish();
}
