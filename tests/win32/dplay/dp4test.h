/* What the DirectPlay 4 programs share: the ANSI interface's objects, the
   connection EnumConnections offers, the session's application GUID (its
   first word from the script, so that two suites on one machine never
   find each other's session), and receiving with a hang guard. */
#ifndef DP4TEST_H
#define DP4TEST_H

#include "dptest.h"

#include <dplay.h>
#include <dplobby.h>

static const char kDp4Session[] = "DP4 SESSION";

static GUID dp4_application(void)
{
    GUID guid = {0x51d0a000, 0x2e4c, 0x4d8b, {0xa1, 0x3f, 0x5c, 0x20, 0x77, 0x91, 0xc4, 0x0e}};
    guid.Data1 = (DWORD)dp_setting("application", 1);
    return guid;
}

static BYTE gConnection[256];
static DWORD gConnectionSize;
static DWORD gConnectionOffers;

static BOOL WINAPI dp4_connection(LPCGUID provider, LPVOID connection, DWORD size, LPCDPNAME name, DWORD flags,
                                  LPVOID context)
{
    (void)name, (void)flags, (void)context;
    ++gConnectionOffers;
    if (dp_same_bytes(provider, &DPSPGUID_TCPIP, sizeof(GUID)) && size <= sizeof gConnection) {
        for (DWORD i = 0; i < size; ++i)
            gConnection[i] = ((BYTE *)connection)[i];
        gConnectionSize = size;
    }
    return TRUE;
}

/* The object, its TCP/IP connection from EnumConnections, and the lobby's
   answer that nobody lobbied this game. */
static IDirectPlay4A *dp4_start(void)
{
    IDirectPlay4A *play = NULL;
    if (CoInitializeEx(NULL, COINIT_MULTITHREADED) < 0 ||
        CoCreateInstance(&CLSID_DirectPlay, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlay4A, (void **)&play) != S_OK)
        return NULL;
    CHECK_EQ(IDirectPlayX_Initialize(play, NULL), DPERR_ALREADYINITIALIZED, "initialized-at-creation");
    CHECK_EQ(IDirectPlayX_EnumConnections(play, NULL, dp4_connection, NULL, 0), DP_OK, "enum-connections");
    CHECK(gConnectionOffers == 1 && gConnectionSize == 118, "one-tcpip-connection");
    CHECK_EQ(IDirectPlayX_InitializeConnection(play, gConnection, 0), DP_OK, "initialize-connection");

    IDirectPlayLobby3A *lobby = NULL;
    CHECK_EQ(CoCreateInstance(&CLSID_DirectPlayLobby, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlayLobby3A,
                              (void **)&lobby),
             S_OK, "lobby-created");
    if (lobby) {
        DWORD size = 1234;
        CHECK_EQ(IDirectPlayLobby_GetConnectionSettings(lobby, 0, NULL, &size), DPERR_NOTLOBBIED, "not-lobbied");
        IDirectPlayLobby_Release(lobby);
    }
    return play;
}

/* The next message (a hang guard only): its sender and size; 0 when none
   came. */
static DWORD dp4_receive(IDirectPlay4A *play, DPID *from, void *buffer, DWORD capacity)
{
    DWORD start = GetTickCount();
    while (GetTickCount() - start < HANG_GUARD_MS) {
        DPID to = 0;
        DWORD size = capacity;
        HRESULT result = IDirectPlayX_Receive(play, from, &to, 0, buffer, &size);
        if (result == DP_OK)
            return size;
        Sleep(5);
    }
    return 0;
}

static DWORD dp4_type(const void *message)
{
    return *(const DWORD *)message;
}

#endif
