/* A DirectPlay 4 session host in a runtime instance of its own (the other
   side is dp4client.c): it opens a session on DirectPlay 4's port 26662
   (waiting while another suite's host holds that port), creates its
   player, sees the client's player arrive as a creation message, answers
   its guaranteed message, reports its session description, and closes
   the session when the client says goodbye. */
#include "dp4test.h"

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
    desc.dwMaxPlayers = 4;
    desc.lpszSessionNameA = (char *)kDp4Session;
    desc.dwUser1 = 0x11223344;
    HRESULT opened = DPERR_CANNOTCREATESERVER;
    DWORD start = GetTickCount();
    while (opened == DPERR_CANNOTCREATESERVER && GetTickCount() - start < HANG_GUARD_MS) {
        opened = IDirectPlayX_Open(play, &desc, DPOPEN_CREATE);
        if (opened == DPERR_CANNOTCREATESERVER)
            Sleep(200);
    }
    CHECK_EQ(opened, DP_OK, "open-create");

    DPID self = 0;
    DPNAME name;
    dp_fill(&name, 0, sizeof name);
    name.dwSize = sizeof name;
    name.lpszShortNameA = "DP4HOST";
    CHECK_EQ(IDirectPlayX_CreatePlayer(play, &self, &name, NULL, NULL, 0, 0), DP_OK, "create-player");
    CHECK_EQ(IDirectPlayX_CreatePlayer(play, &self, &name, NULL, NULL, 0, 0), DPERR_CANTCREATEPLAYER,
             "one-local-player");
    static BYTE buffer[512];
    DPID from = 99;
    DWORD size = dp4_receive(play, &from, buffer, sizeof buffer);
    CHECK(size == sizeof(DPMSG_CREATEPLAYERORGROUP) && from == 0 && dp4_type(buffer) == DPSYS_CREATEPLAYERORGROUP &&
              ((DPMSG_CREATEPLAYERORGROUP *)buffer)->dpId == self,
          "own-creation-message");
    dp_signal("host-ready");

    /* The client's player arrives as it joins (its name comes with its
       CreatePlayer, later), then its message. */
    size = dp4_receive(play, &from, buffer, sizeof buffer);
    DPMSG_CREATEPLAYERORGROUP *created = (DPMSG_CREATEPLAYERORGROUP *)buffer;
    CHECK(size == sizeof *created && from == 0 && created->dwType == DPSYS_CREATEPLAYERORGROUP &&
              created->dpId != self && created->dwCurrentPlayers == 1,
          "client-creation-message");
    DPID client = created->dpId;
    size = dp4_receive(play, &from, buffer, sizeof buffer);
    CHECK(size == 17 && from == client && qintest_same((char *)buffer, "hello from client"), "client-message");
    static BYTE named[64];
    DWORD namedSize = sizeof named;
    CHECK_EQ(IDirectPlayX_GetPlayerName(play, client, named, &namedSize), DP_OK, "client-name");
    CHECK(((DPNAME *)named)->lpszShortNameA && qintest_same(((DPNAME *)named)->lpszShortNameA, "DP4CLIENT"),
          "client-name-given-by-its-create-player");
    static char reply[] = "hello from host";
    CHECK_EQ(IDirectPlayX_Send(play, self, client, DPSEND_GUARANTEED, reply, sizeof reply), DP_OK, "send");

    DWORD count = 99;
    CHECK_EQ(IDirectPlayX_GetMessageCount(play, self, &count), DP_OK, "message-count");
    CHECK_EQ(count, 0, "message-count-empty");
    static BYTE session[256];
    DWORD sessionSize = sizeof session;
    CHECK_EQ(IDirectPlayX_GetSessionDesc(play, session, &sessionSize), DP_OK, "session-desc");
    DPSESSIONDESC2 *described = (DPSESSIONDESC2 *)session;
    CHECK(described->dwMaxPlayers == 4 && described->dwCurrentPlayers == 2 && described->dwUser1 == 0x11223344 &&
              qintest_same(described->lpszSessionNameA, kDp4Session),
          "session-desc-fields");

    /* Its goodbye: the host ends the session. */
    size = dp4_receive(play, &from, buffer, sizeof buffer);
    CHECK(size == 4 && from == client && qintest_same((char *)buffer, "bye"), "client-goodbye");
    CHECK_EQ(IDirectPlayX_Close(play), DP_OK, "close");
    IDirectPlayX_Release(play);
    qintest_write("dp4 host summary: session on port 26662 opened, one client, closed\n");
    qintest_finish();
}
