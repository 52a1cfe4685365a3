/* DirectPlay's objects against tables of calls, in one program: the
   peer's argument checks (GetCaps, GetSPCaps, SendTo flags, Host's
   reserved data and device, GetPeerInfo sizes, EnumHosts payloads,
   Connect), the application description, the address object (URL text,
   component sizes, compound addresses read back, damaged compound
   addresses that end at a page nobody may read), the lobby and the
   lobbied application, and the methods that do no work: their outputs,
   preset to markers, come back cleared, never left as they were under a
   success. Every object the game gets lies below 2 GB. */
#include "dptest.h"

#include <dplay8.h>
#include <dpaddr.h>
#include <dplay.h>
#include <dplobby.h>
#include <dplobby8.h>

/* A fill value put into outputs before a call, so a later check can tell whether the call wrote
   them: a word that still equals it was left untouched. */
#define MARKER 0xA5A5A5A5u

/* Counts of handler messages, indexed by the low five bits of the message id; the send-to-itself
   check reads the RECEIVE slot before and after the call. */
static DWORD gMessages[32];
/* Result of the last ASYNC_OP_COMPLETE. It starts as all ones, so the cancel check fails unless a
   completion actually arrived. */
static DWORD gAsyncResult = 0xFFFFFFFF;

/* The callback given to every DirectPlay 8 object here. It counts each message in gMessages and
   keeps an async completion's result, and it accepts every message with S_OK. */
static HRESULT WINAPI Handler(PVOID context, DWORD id, PVOID message)
{
    (void)context;
    ++gMessages[id & 31];
    if (id == DPN_MSGID_ASYNC_OP_COMPLETE)
        gAsyncResult = ((DPNMSG_ASYNC_OP_COMPLETE *)message)->hResultCode;
    return S_OK;
}

/* True only for a non-null pointer below 0x80000000 (2 GB). A failed creation leaves the pointer
   NULL, so it also fails the below-2gb checks. */
static int Low(const void *pointer)
{
    return pointer && (DWORD)(ULONG_PTR)pointer < 0x80000000u;
}

/* Creates a peer and initializes it with Handler, or returns NULL if COM gives no object.
   Initialize's result is not checked here; the tables below find out through their own expected
   results. */
static IDirectPlay8Peer *NewPeer(void)
{
    IDirectPlay8Peer *peer = NULL;
    CoCreateInstance(&CLSID_DirectPlay8Peer, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlay8Peer, (void **)&peer);
    if (peer)
        IDirectPlay8Peer_Initialize(peer, NULL, Handler, 0);
    return peer;
}

/* Builds a TCP/IP address. With host NULL it is a device address that may carry only a port;
   withPort 0 leaves the port out entirely. The tables use both forms: NewAddress(kLoopback, 0, 0)
   has no port, and NewAddress(kLoopback, 0, 1) has port 0. */
static IDirectPlay8Address *NewAddress(const WCHAR *host, DWORD port, int withPort)
{
    IDirectPlay8Address *address = NULL;
    CoCreateInstance(&CLSID_DirectPlay8Address, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlay8Address,
                     (void **)&address);
    if (!address)
        return NULL;
    IDirectPlay8Address_SetSP(address, &CLSID_DP8SP_TCPIP);
    if (host) {
        DWORD units = 0;
        while (host[units])
            ++units;
        IDirectPlay8Address_AddComponent(address, DPNA_KEY_HOSTNAME, host, (units + 1) * sizeof(WCHAR),
                                         DPNA_DATATYPE_STRING);
    }
    if (withPort)
        IDirectPlay8Address_AddComponent(address, DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
    return address;
}

static const WCHAR kLoopback[] = {'1', '2', '7', '.', '0', '.', '0', '.', '1', 0};
DEFINE_GUID(TABLES_APPLICATION, 0x0e4a7d31, 0x8c52, 0x4f19, 0xb6, 0x03, 0x2d, 0x7e, 0x51, 0x9a, 0xc8, 0x40);

/* Runs the peer's argument checks, in this order: checks that need no session, then Host, then
   checks that need the session. GetPeerInfo's DPNERR_CONNECTING holds only before Host, and
   connect-while-hosting only after it. */
static void Peer(void)
{
    IDirectPlay8Peer *peer = NewPeer();
    CHECK(Low(peer), "peer-below-2gb");
    if (!peer)
        return;

    /* GetCaps: the whole record, its DPN_CAPS part alone, or neither. */
    struct {
        const char *name;
        DWORD size;
        HRESULT expected;
        DWORD copied; /* bytes written; the rest keep the marker */
    } caps[] = {
        {"caps-48", 48, S_OK, 48},
        {"caps-20", 20, S_OK, 20},
        {"caps-24", 24, E_INVALIDARG, 0},
        {"caps-0", 0, E_INVALIDARG, 0},
    };
    /* Each case fills 12 words with MARKER and stores the size under test in word 0, where GetCaps
       reads dwSize. */
    for (DWORD i = 0; i < sizeof caps / sizeof caps[0]; ++i) {
        DWORD record[12];
        for (DWORD w = 0; w < 12; ++w)
            record[w] = MARKER;
        record[0] = caps[i].size;
        CHECK_EQ(IDirectPlay8Peer_GetCaps(peer, (DPN_CAPS *)record, 0), caps[i].expected, caps[i].name);
        DWORD kept = 0;
        /* Checking starts after the bytes that may be written. For 20 bytes that is word 5, so
           words 5 to 11 (7 words) must keep the marker. For 48 bytes it starts at word 12, so
           nothing is counted. For a failure it starts at word 1, since word 0 holds the size, so
           all 11 words must survive. */
        for (DWORD w = caps[i].copied ? caps[i].copied / 4 : 1; w < 12; ++w)
            kept += record[w] == MARKER;
        CHECK_EQ(kept, 12 - (caps[i].copied ? caps[i].copied / 4 : 1), caps[i].name);
        /* Only successful cases check words 2 to 4. Both the 20-byte and the 48-byte cases write
           at least through word 4. */
        if (caps[i].copied)
            CHECK(record[2] == 200 && record[3] == 14 && record[4] == 25000, caps[i].name);
    }
    CHECK_EQ(IDirectPlay8Peer_GetCaps(peer, NULL, 0), E_POINTER, "caps-null");

    /* GetSPCaps: only the TCP/IP provider's, only into a 36-byte record. */
    struct {
        const char *name;
        const GUID *provider;
        DWORD size;
        HRESULT expected;
    } spCaps[] = {
        {"sp-caps", &CLSID_DP8SP_TCPIP, 36, S_OK},
        {"sp-caps-24", &CLSID_DP8SP_TCPIP, 24, E_INVALIDARG},
        {"sp-caps-other-provider", &TABLES_APPLICATION, 36, E_INVALIDARG},
        {"sp-caps-no-provider", NULL, 36, E_INVALIDARG},
    };
    /* The record is filled with 0xA5 bytes before dwSize is set, so a refused call must leave
       dwDefaultEnumCount reading MARKER. */
    for (DWORD i = 0; i < sizeof spCaps / sizeof spCaps[0]; ++i) {
        DPN_SP_CAPS record;
        dp_fill(&record, 0xA5, sizeof record);
        record.dwSize = spCaps[i].size;
        CHECK_EQ(IDirectPlay8Peer_GetSPCaps(peer, spCaps[i].provider, &record, 0), spCaps[i].expected,
                 spCaps[i].name);
        if (spCaps[i].expected == S_OK)
            CHECK(record.dwDefaultEnumCount == 5 && record.dwMaxEnumPayloadSize == 983, spCaps[i].name);
        else
            CHECK_EQ(record.dwDefaultEnumCount, MARKER, spCaps[i].name);
    }

    /* SendTo's checks, in the order they are made. */
    static BYTE data[16];
    /* Nine descriptors, all pointing at the one 16-byte buffer. The 9-buffer case exceeds what
       SendTo takes, and the 2-buffer case is valid in form. */
    DPN_BUFFER_DESC buffers[9];
    for (int i = 0; i < 9; ++i) {
        buffers[i].dwBufferSize = sizeof data;
        buffers[i].pBufferData = data;
    }
    /* A descriptor of zero bytes, used to test an empty message. */
    DPN_BUFFER_DESC empty = {0, data};
    /* Each row's expected code is the first check that rejects it; later rows pass the earlier
       checks. Every row sends to player 5, which only the last row depends on, since no session
       exists yet. */
    struct {
        const char *name;
        DPN_BUFFER_DESC *buffers;
        DWORD count;
        DWORD flags;
        int withHandle;
        void *context;
        HRESULT expected;
    } sends[] = {
        {"send-9-buffers", buffers, 9, 0, 1, NULL, DPNERR_INVALIDFLAGS},
        {"send-no-buffers", NULL, 1, 0, 1, NULL, DPNERR_INVALIDFLAGS},
        {"send-2-buffers", buffers, 2, 0, 1, NULL, E_FAIL},
        {"send-sync-with-handle", buffers, 1, DPNOP_SYNC, 1, NULL, E_INVALIDARG},
        {"send-nocomplete-with-context", buffers, 1, DPNSEND_NOCOMPLETE, 1, data, E_INVALIDARG},
        {"send-reserved-flag", buffers, 1, 0x200, 1, NULL, DPNERR_INVALIDFLAGS},
        {"send-both-priorities", buffers, 1, DPNSEND_PRIORITY_LOW | DPNSEND_PRIORITY_HIGH, 1, NULL,
         DPNERR_INVALIDFLAGS},
        {"send-nocopy-nocomplete", buffers, 1, DPNSEND_NOCOPY | DPNSEND_NOCOMPLETE, 1, NULL, DPNERR_INVALIDFLAGS},
        {"send-nocomplete-guaranteed", buffers, 1, DPNSEND_NOCOMPLETE | DPNSEND_GUARANTEED, 1, NULL,
         DPNERR_INVALIDFLAGS},
        {"send-onprocess-unguaranteed", buffers, 1, DPNSEND_COMPLETEONPROCESS, 1, NULL, DPNERR_INVALIDFLAGS},
        {"send-onprocess", buffers, 1, DPNSEND_COMPLETEONPROCESS | DPNSEND_GUARANTEED, 1, NULL, E_FAIL},
        {"send-empty", &empty, 1, 0, 1, NULL, E_INVALIDARG},
        {"send-unknown-player", buffers, 1, 0, 1, NULL, DPNERR_INVALIDPLAYER},
    };
    for (DWORD i = 0; i < sizeof sends / sizeof sends[0]; ++i) {
        /* The handle is preset per row; the table does not check it afterwards. */
        DPNHANDLE handle = MARKER;
        CHECK_EQ(IDirectPlay8Peer_SendTo(peer, 5, sends[i].buffers, sends[i].count, 0, sends[i].context,
                                         sends[i].withHandle ? &handle : NULL, sends[i].flags),
                 sends[i].expected, sends[i].name);
    }

    /* Before the session: no player, no information. */
    BYTE infoBuffer[sizeof(DPN_PLAYER_INFO)];
    /* The record sits in a byte buffer exactly sizeof(DPN_PLAYER_INFO) long, so the size cases
       below are measured against that one record. */
    DPN_PLAYER_INFO *info = (DPN_PLAYER_INFO *)infoBuffer;
    DWORD size = sizeof infoBuffer;
    info->dwSize = sizeof *info;
    CHECK_EQ(IDirectPlay8Peer_GetPeerInfo(peer, 1, info, &size, 0), DPNERR_CONNECTING, "peer-info-before-host");
    /* size goes in *pdwSize and infoSize in the record's dwSize. Every row expects the needed
       size, 24, written back, whether the call fails on the buffer size, on dwSize or on the
       flags. */
    struct {
        const char *name;
        DWORD size;
        DWORD infoSize;
        DWORD flags;
        HRESULT expected;
        DWORD sizeAfter;
    } infos[] = {
        {"peer-info-23", 23, 24, 0, DPNERR_BUFFERTOOSMALL, 24},
        {"peer-info-0", 0, 24, 0, DPNERR_BUFFERTOOSMALL, 24},
        {"peer-info-wrong-dwsize", 24, 20, 0, E_INVALIDARG, 24},
        {"peer-info-flags", 24, 24, 1, DPNERR_INVALIDFLAGS, 24},
    };
    for (DWORD i = 0; i < sizeof infos / sizeof infos[0]; ++i) {
        size = infos[i].size;
        info->dwSize = infos[i].infoSize;
        CHECK_EQ(IDirectPlay8Peer_GetPeerInfo(peer, 1, info, &size, infos[i].flags), infos[i].expected,
                 infos[i].name);
        CHECK_EQ(size, infos[i].sizeAfter, infos[i].name);
    }
    /* Without a size pointer the call is rejected before any player lookup. */
    CHECK_EQ(IDirectPlay8Peer_GetPeerInfo(peer, 1, info, NULL, 0), E_INVALIDARG, "peer-info-no-size");

    /* Host: reserved data up to 1,000 bytes, a device with a port. */
    static BYTE reserved[1001];
    DPN_APPLICATION_DESC desc;
    /* Every row is 72 bytes (the accepted description size) unless it tests the size itself, and
       uses device port 9 unless it tests port 0. withDevice 0 passes a NULL device array with a
       count of 1. */
    struct {
        const char *name;
        DWORD descSize;
        DWORD flags;
        DWORD reservedSize;
        void *reservedData;
        DWORD port;
        int withDevice;
        HRESULT expected;
    } hosts[] = {
        {"host-desc-size", 71, 0, 0, NULL, 9, 1, E_INVALIDARG},
        {"host-two-signings", 72, DPNSESSION_FAST_SIGNED | DPNSESSION_FULL_SIGNED, 0, NULL, 9, 1, E_INVALIDARG},
        {"host-reserved-1001", 72, 0, 1001, reserved, 9, 1, DPNERR_DATATOOLARGE},
        {"host-reserved-without-block", 72, 0, 10, NULL, 9, 1, E_INVALIDARG},
        {"host-password-flag-alone", 72, DPNSESSION_REQUIREPASSWORD, 0, NULL, 9, 1, E_INVALIDARG},
        {"host-no-device", 72, 0, 0, NULL, 9, 0, DPNERR_INVALIDDEVICEADDRESS},
        {"host-port-0", 72, 0, 0, NULL, 0, 1, DPNERR_INVALIDDEVICEADDRESS},
    };
    /* Each row builds a fresh description and device. The device is released whatever Host
       answered. */
    for (DWORD i = 0; i < sizeof hosts / sizeof hosts[0]; ++i) {
        dp_fill(&desc, 0, sizeof desc);
        desc.dwSize = hosts[i].descSize;
        desc.dwFlags = hosts[i].flags;
        desc.guidApplication = TABLES_APPLICATION;
        desc.dwApplicationReservedDataSize = hosts[i].reservedSize;
        desc.pvApplicationReservedData = hosts[i].reservedData;
        IDirectPlay8Address *device = NewAddress(NULL, hosts[i].port, 1);
        CHECK_EQ(IDirectPlay8Peer_Host(peer, &desc, hosts[i].withDevice ? &device : NULL, 1, NULL, NULL, NULL, 0),
                 hosts[i].expected, hosts[i].name);
        IDirectPlay8Address_Release(device);
    }
    /* Hosting with 1,000 bytes of reserved data, on a port nobody holds. */
    dp_fill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.guidApplication = TABLES_APPLICATION;
    desc.dwApplicationReservedDataSize = 1000;
    desc.pvApplicationReservedData = reserved;
    static const WCHAR name[] = {'T', 'A', 'B', 'L', 'E', 'S', 0};
    desc.pwszSessionName = (WCHAR *)name;
    /* Tries up to 20 times while Host rejects the device address. Each attempt binds a UDP socket
       with port 0 so the system picks a free port, reads that port back, closes the socket and
       hosts there. The port can be taken between the close and Host, which is why it retries. Any
       other result ends the loop and is judged at the check below. */
    HRESULT hosted = DPNERR_INVALIDDEVICEADDRESS;
    for (int attempt = 0; attempt < 20 && hosted == DPNERR_INVALIDDEVICEADDRESS; ++attempt) {
        SOCKET probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        struct sockaddr_in address = dp_loopback(0);
        int length = sizeof address;
        bind(probe, (struct sockaddr *)&address, sizeof address);
        getsockname(probe, (struct sockaddr *)&address, &length);
        closesocket(probe);
        IDirectPlay8Address *device = NewAddress(NULL, ntohs(address.sin_port), 1);
        hosted = IDirectPlay8Peer_Host(peer, &desc, &device, 1, NULL, NULL, NULL, 0);
        IDirectPlay8Address_Release(device);
    }
    CHECK_EQ(hosted, S_OK, "host-reserved-1000");

    /* The session's description: its size, then with a byte too few. */
    DWORD needed = 0;
    /* With a NULL buffer the call reports the needed size and still returns S_OK. */
    CHECK_EQ(IDirectPlay8Peer_GetApplicationDesc(peer, NULL, &needed, 0), S_OK, "app-desc-size");
    /* 72 for the record, 14 for the seven WCHARs of "TABLES", and 1000 of reserved data: 1086
       bytes. */
    CHECK_EQ(needed, 72 + sizeof name + 1000, "app-desc-size-value");
    static BYTE descBuffer[2048];
    /* 1085 bytes, one short, must be refused even though dwSize is right. */
    size = needed - 1;
    ((DPN_APPLICATION_DESC *)descBuffer)->dwSize = 72;
    CHECK_EQ(IDirectPlay8Peer_GetApplicationDesc(peer, (DPN_APPLICATION_DESC *)descBuffer, &size, 0),
             DPNERR_BUFFERTOOSMALL, "app-desc-one-short");
    size = needed;
    CHECK_EQ(IDirectPlay8Peer_GetApplicationDesc(peer, (DPN_APPLICATION_DESC *)descBuffer, &size, 0), S_OK,
             "app-desc");
    DPN_APPLICATION_DESC *described = (DPN_APPLICATION_DESC *)descBuffer;
    /* The session name and reserved data are read back from what the call wrote into descBuffer. */
    CHECK(dp_same_wide(described->pwszSessionName, name) && described->dwApplicationReservedDataSize == 1000 &&
              described->dwCurrentPlayers == 1,
          "app-desc-fields");
    /* A description of 1,400 bytes is taken, one of 1,401 not. */
    dp_fill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.guidApplication = TABLES_APPLICATION;
    desc.pvApplicationReservedData = reserved;
    /* With no session name the description's size is 72 plus the reserved data: 1328 gives 1400
       and is taken; 1329 gives 1401 and is refused. */
    desc.dwApplicationReservedDataSize = 1400 - 72;
    CHECK_EQ(IDirectPlay8Peer_SetApplicationDesc(peer, &desc, 0), S_OK, "set-app-desc-1400");
    desc.dwApplicationReservedDataSize = 1401 - 72;
    CHECK_EQ(IDirectPlay8Peer_SetApplicationDesc(peer, &desc, 0), DPNERR_DATATOOLARGE, "set-app-desc-1401");
    desc.dwApplicationReservedDataSize = 0;
    /* A reserved-data pointer with a size of 0 is rejected. */
    CHECK_EQ(IDirectPlay8Peer_SetApplicationDesc(peer, &desc, 0), E_INVALIDARG, "set-app-desc-empty-block");

    /* The host's own player. */
    DPNID ids[4];
    DWORD count = 4;
    CHECK_EQ(IDirectPlay8Peer_EnumPlayersAndGroups(peer, ids, &count, DPNENUM_PLAYERS), S_OK, "players");
    CHECK_EQ(count, 1, "one-player");
    DPNID self = ids[0];
    /* MARKER as the count gives the call room for anything; it must come back 0 with no groups. */
    count = MARKER;
    CHECK_EQ(IDirectPlay8Peer_EnumPlayersAndGroups(peer, ids, &count, DPNENUM_GROUPS), S_OK, "groups");
    CHECK_EQ(count, 0, "no-groups");
    size = sizeof infoBuffer;
    info->dwSize = sizeof *info;
    CHECK_EQ(IDirectPlay8Peer_GetPeerInfo(peer, self, info, &size, 0), S_OK, "own-info");
    CHECK_EQ(info->dwPlayerFlags, DPNPLAYER_LOCAL | DPNPLAYER_HOST, "own-info-flags");
    /* self + 7 is used as an id that no player holds; it is used again for GetPlayerContext below. */
    CHECK_EQ(IDirectPlay8Peer_GetPeerInfo(peer, self + 7, info, &size, 0), DPNERR_INVALIDPLAYER, "unknown-info");
    /* DestroyPeer refuses both the host's own player and id 0. */
    CHECK_EQ(IDirectPlay8Peer_DestroyPeer(peer, self, NULL, 0, 0), DPNERR_INVALIDPLAYER, "destroy-own-player");
    CHECK_EQ(IDirectPlay8Peer_DestroyPeer(peer, 0, NULL, 0, 0), DPNERR_INVALIDPLAYER, "destroy-player-0");

    /* Sending to itself: the message arrives during the call, no completion. */
    DPNHANDLE handle = MARKER;
    /* The RECEIVE count is sampled first so the check can see the message delivered before SendTo
       returns. */
    DWORD received = gMessages[DPN_MSGID_RECEIVE & 31];
    CHECK_EQ(IDirectPlay8Peer_SendTo(peer, self, buffers, 1, 0, NULL, &handle, DPNSEND_GUARANTEED), S_OK,
             "send-to-itself");
    /* The send to itself writes a zero handle, and no completion will come for it. */
    CHECK_EQ(handle, 0, "send-to-itself-no-handle");
    CHECK_EQ(gMessages[DPN_MSGID_RECEIVE & 31], received + 1, "send-to-itself-received");

    /* EnumHosts' checks; 983 bytes of query data are taken, 984 not. */
    static BYTE query[984];
    /* closed is loopback port 9; noPort has a host but no port; port0 has port 0; device is a
       device address of port 0. All four are released at the end of Peer. */
    IDirectPlay8Address *closed = NewAddress(kLoopback, 9, 1);
    IDirectPlay8Address *noPort = NewAddress(kLoopback, 0, 0);
    IDirectPlay8Address *port0 = NewAddress(kLoopback, 0, 1);
    IDirectPlay8Address *device = NewAddress(NULL, 0, 1);
    DPN_APPLICATION_DESC enumDesc;
    dp_fill(&enumDesc, 0, sizeof enumDesc);
    enumDesc.dwSize = sizeof enumDesc;
    struct {
        const char *name;
        IDirectPlay8Address *host;
        IDirectPlay8Address *device;
        DWORD size;
        DWORD flags;
        int withHandle;
        HRESULT expected;
    } enums[] = {
        {"enum-984-bytes", closed, device, 984, 0, 1, DPNERR_ENUMQUERYTOOLARGE},
        {"enum-no-port", noPort, device, 0, 0, 1, DPNERR_INVALIDHOSTADDRESS},
        {"enum-port-0", port0, device, 0, 0, 1, DPNERR_INVALIDHOSTADDRESS},
        {"enum-no-host", NULL, device, 0, 0, 1, DPNERR_INVALIDHOSTADDRESS},
        {"enum-no-device", closed, NULL, 0, 0, 1, DPNERR_INVALIDDEVICEADDRESS},
        {"enum-sync-with-handle", closed, device, 0, DPNOP_SYNC, 1, E_INVALIDARG},
        {"enum-async-without-handle", closed, device, 0, 0, 0, E_INVALIDARG},
        {"enum-983-bytes", closed, device, 983, 0, 1, DPNSUCCESS_PENDING},
    };
    /* Keeps the handle of the one row expected to stay pending (983 bytes) for the cancel below. */
    DPNHANDLE enumHandle = 0;
    /* The handle is reset per row. Arguments are an enum count of 1, a retry interval of 100 ms
       and a timeout of 60,000 ms, so the pending enumeration is still running when it is
       cancelled. */
    for (DWORD i = 0; i < sizeof enums / sizeof enums[0]; ++i) {
        handle = 0;
        CHECK_EQ(IDirectPlay8Peer_EnumHosts(peer, &enumDesc, enums[i].host, enums[i].device, query, enums[i].size,
                                            1, 100, 60000, NULL, enums[i].withHandle ? &handle : NULL,
                                            enums[i].flags),
                 enums[i].expected, enums[i].name);
        if (enums[i].expected == DPNSUCCESS_PENDING)
            enumHandle = handle;
    }
    /* A NULL description gives E_INVALIDARG here, while Connect below answers E_POINTER for the
       same case. */
    CHECK_EQ(IDirectPlay8Peer_EnumHosts(peer, NULL, closed, device, NULL, 0, 1, 100, 100, NULL, &handle, 0),
             E_INVALIDARG, "enum-no-desc");
    /* A cancelled enumeration ends with DPNERR_USERCANCEL. */
    CHECK(enumHandle != 0, "enum-handle");
    /* gAsyncResult is read right after the cancel returns. The check passes only if the completion
       with DPNERR_USERCANCEL reached Handler during the call. */
    CHECK_EQ(IDirectPlay8Peer_CancelAsyncOperation(peer, enumHandle, 0), S_OK, "enum-cancel");
    CHECK_EQ(gAsyncResult, DPNERR_USERCANCEL, "enum-cancelled");

    /* Connect's checks. */
    static BYTE connectData[1200];
    CHECK_EQ(IDirectPlay8Peer_Connect(peer, NULL, closed, device, NULL, NULL, NULL, 0, NULL, NULL, NULL, DPNOP_SYNC),
             E_POINTER, "connect-no-desc");
    /* Sets the application GUID so the rows after it get past the description check and reach the
       data-size, address and state checks. */
    enumDesc.guidApplication = TABLES_APPLICATION;
    CHECK_EQ(IDirectPlay8Peer_Connect(peer, &enumDesc, closed, device, NULL, NULL, connectData, 1200, NULL, NULL, NULL,
                                      DPNOP_SYNC),
             DPNERR_DATATOOLARGE, "connect-1200-bytes");
    CHECK_EQ(IDirectPlay8Peer_Connect(peer, &enumDesc, noPort, device, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                                      DPNOP_SYNC),
             DPNERR_INVALIDHOSTADDRESS, "connect-no-port");
    /* Every argument is valid here, so only the hosting session can reject the call. */
    CHECK_EQ(IDirectPlay8Peer_Connect(peer, &enumDesc, closed, device, NULL, NULL, NULL, 0, NULL, NULL, NULL,
                                      DPNOP_SYNC),
             DPNERR_ALREADYCONNECTED, "connect-while-hosting");

    /* Methods that do no work clear their outputs. */
    handle = MARKER;
    /* Each call below gets a MARKER-filled output and must return it cleared (0 or NULL), not left
       as it was. */
    CHECK_EQ(IDirectPlay8Peer_CreateGroup(peer, NULL, NULL, NULL, &handle, 0), E_NOTIMPL, "create-group");
    CHECK_EQ(handle, 0, "create-group-handle");
    count = MARKER;
    CHECK_EQ(IDirectPlay8Peer_EnumGroupMembers(peer, 0x80000001, ids, &count, 0), E_NOTIMPL, "group-members");
    CHECK_EQ(count, 0, "group-members-count");
    size = MARKER;
    CHECK_EQ(IDirectPlay8Peer_GetGroupInfo(peer, 0x80000001, NULL, &size, 0), E_NOTIMPL, "group-info");
    CHECK_EQ(size, 0, "group-info-size");
    IDirectPlay8Address *peerAddress = (IDirectPlay8Address *)(ULONG_PTR)MARKER;
    CHECK_EQ(IDirectPlay8Peer_GetPeerAddress(peer, self, &peerAddress, 0), E_NOTIMPL, "peer-address");
    CHECK(peerAddress == NULL, "peer-address-null");
    count = MARKER;
    CHECK_EQ(IDirectPlay8Peer_GetLocalHostAddresses(peer, NULL, &count, 0), E_NOTIMPL, "local-addresses");
    CHECK_EQ(count, 0, "local-addresses-count");
    PVOID context = (PVOID)(ULONG_PTR)MARKER;
    CHECK_EQ(IDirectPlay8Peer_GetPlayerContext(peer, self + 7, &context, 0), DPNERR_INVALIDPLAYER, "context-unknown");
    CHECK(context == NULL, "context-unknown-null");
    context = (PVOID)(ULONG_PTR)MARKER;
    CHECK_EQ(IDirectPlay8Peer_GetGroupContext(peer, 0x80000001, &context, 0), DPNERR_INVALIDGROUP, "group-context");
    CHECK(context == NULL, "group-context-null");
    DWORD messages = MARKER, bytes = MARKER;
    /* Player 0 gets S_OK, with both counts written as 0. */
    CHECK_EQ(IDirectPlay8Peer_GetSendQueueInfo(peer, 0, &messages, &bytes, 0), S_OK, "send-queue");
    CHECK(messages == 0 && bytes == 0, "send-queue-empty");
    /* The address of this program's own data, used as a handle, is refused as unknown. */
    CHECK_EQ(IDirectPlay8Peer_ReturnBuffer(peer, (DPNHANDLE)(ULONG_PTR)data, 0), DPNERR_INVALIDHANDLE,
             "return-foreign-buffer");

    IDirectPlay8Address_Release(closed);
    IDirectPlay8Address_Release(noPort);
    IDirectPlay8Address_Release(port0);
    IDirectPlay8Address_Release(device);
    /* The second Close must report the peer uninitialized, and Release must drop the last
       reference, returning 0. */
    CHECK_EQ(IDirectPlay8Peer_Close(peer, 0), S_OK, "close");
    CHECK_EQ(IDirectPlay8Peer_Close(peer, 0), DPNERR_UNINITIALIZED, "close-twice");
    CHECK_EQ(IDirectPlay8Peer_Release(peer), 0, "released");
}

/* A buffer whose last byte is the last of a committed page, a page nobody
   may read after it. */
static BYTE *AtPageEnd(DWORD size)
{
    /* One 8 KB block, made on the first call and shared by every later call. Its second page is
       made unreadable, so each buffer returned overlaps the same memory and ends exactly at that
       page. */
    static BYTE *pages;
    if (!pages) {
        pages = VirtualAlloc(NULL, 8192, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        DWORD old;
        VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old);
    }
    /* The buffer ends at the protected page, so a read one byte past size faults. For example,
       AtPageEnd(89) returns pages + 4007. size must be at most 4096. */
    return pages + 4096 - size;
}

/* Writes one compound-address chunk: a 16-byte GUID, a 4-byte little-endian size, then the data.
   It advances *at by 20 + size; the 9-byte host chunk, for example, takes 29 bytes. */
static void PutChunk(BYTE **at, const GUID *type, DWORD size, const void *data)
{
    for (int i = 0; i < 16; ++i)
        (*at)[i] = ((const BYTE *)type)[i];
    for (int i = 0; i < 4; ++i)
        (*at)[16 + i] = (BYTE)(size >> (8 * i));
    for (DWORD i = 0; i < size; ++i)
        (*at)[20 + i] = ((const BYTE *)data)[i];
    *at += 20 + size;
}

static void Address(void)
{
    /* Starts with the provider only; the hostname and port are added step by step below. */
    IDirectPlay8Address *address = NewAddress(NULL, 0, 0);
    CHECK(Low(address), "address-below-2gb");
    if (!address)
        return;
    static const WCHAR host[] = {'1', '0', '.', '0', '.', '0', '.', '7', 0};
    DWORD port = 80;
    IDirectPlay8Address_AddComponent(address, DPNA_KEY_HOSTNAME, host, sizeof host, DPNA_DATATYPE_STRING);
    /* port doubles as the character count here. With a hostname but no port the URL is refused.
       port is reset to 80 afterwards in case the call changed it. */
    CHECK_EQ(IDirectPlay8Address_GetURLW(address, NULL, &port), DPNERR_INVALIDURL, "url-without-port");
    port = 80;
    IDirectPlay8Address_AddComponent(address, DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);

    /* The URL text, and a buffer of exactly its length (no room for the
       terminator). */
    static const char expected[] = "x-directplay:/provider=%7Bebfe7ba0-628d-11d2-ae0f-006097b01411%7D;"
                                   "hostname=10.0.0.7;port=80";
    /* The URL's length without the terminator; offering exactly that many units must fail. */
    DWORD length = sizeof expected - 1;
    static WCHAR url[128];
    DWORD units = length;
    CHECK_EQ(IDirectPlay8Address_GetURLW(address, url, &units), DPNERR_BUFFERTOOSMALL, "url-exact-length");
    /* The needed count includes the terminator. The next call reuses that updated count. */
    CHECK_EQ(units, length + 1, "url-needed");
    CHECK_EQ(IDirectPlay8Address_GetURLW(address, url, &units), S_OK, "url");
    int same = 1;
    /* Compares through the terminator (i <= length), widening each ASCII byte to a WCHAR. */
    for (DWORD i = 0; i <= length; ++i)
        same = same && url[i] == (WCHAR)(BYTE)expected[i];
    CHECK(same, "url-text");
    CHECK_EQ(IDirectPlay8Address_GetURLW(address, url, NULL), E_FAIL, "url-no-count");

    /* Components: the needed size when the buffer is short, nothing copied. */
    BYTE buffer[32];
    dp_fill(buffer, 0xA5, sizeof buffer);
    /* host is 9 WCHARs (18 bytes), so 17 bytes is one short. type starts at MARKER. */
    DWORD size = sizeof host - 1, type = MARKER;
    CHECK_EQ(IDirectPlay8Address_GetComponentByName(address, DPNA_KEY_HOSTNAME, buffer, &size, &type),
             DPNERR_BUFFERTOOSMALL, "component-one-short");
    CHECK_EQ(size, sizeof host, "component-needed");
    CHECK_EQ(buffer[0], 0xA5, "component-nothing-copied");
    /* size now holds 18 from the refused call, so the retry fits. */
    CHECK_EQ(IDirectPlay8Address_GetComponentByName(address, DPNA_KEY_HOSTNAME, buffer, &size, &type), S_OK,
             "component");
    CHECK(type == DPNA_DATATYPE_STRING && dp_same_bytes(buffer, host, sizeof host), "component-value");
    CHECK_EQ(IDirectPlay8Address_GetComponentByName(address, DPNA_KEY_HOSTNAME, buffer, NULL, &type), E_INVALIDARG,
             "component-no-size");
    static const WCHAR unknown[] = {'n', 'o', 'n', 'e', 0};
    CHECK_EQ(IDirectPlay8Address_GetComponentByName(address, unknown, buffer, &size, &type), DPNERR_DOESNOTEXIST,
             "component-unknown");
    DWORD components = 0;
    /* Adding a port a second time replaces the first one: the count stays at 3 (provider,
       hostname, port). */
    port = 81;
    CHECK_EQ(IDirectPlay8Address_AddComponent(address, DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD), S_OK,
             "port-again");
    IDirectPlay8Address_GetNumComponents(address, &components);
    CHECK_EQ(components, 3, "port-replaced");
    /* A GUID component must be 16 bytes and a DWORD 4, while a string component of 0 bytes is
       accepted. */
    CHECK_EQ(IDirectPlay8Address_AddComponent(address, unknown, buffer, 15, DPNA_DATATYPE_GUID), E_INVALIDARG,
             "guid-of-15");
    CHECK_EQ(IDirectPlay8Address_AddComponent(address, unknown, buffer, 3, DPNA_DATATYPE_DWORD), E_INVALIDARG,
             "dword-of-3");
    CHECK_EQ(IDirectPlay8Address_AddComponent(address, unknown, buffer, 0, DPNA_DATATYPE_STRING), S_OK,
             "empty-string");

    /* Methods that do no work clear their outputs. */
    char text[8] = "XXXXXXX";
    DWORD characters = sizeof text;
    CHECK_EQ(IDirectPlay8Address_GetURLA(address, text, &characters), E_NOTIMPL, "url-a");
    CHECK(text[0] == 0 && characters == 0, "url-a-cleared");
    size = MARKER;
    CHECK_EQ(IDirectPlay8Address_GetUserData(address, buffer, &size), E_NOTIMPL, "user-data");
    CHECK_EQ(size, 0, "user-data-size");
    GUID deviceGuid;
    /* Filled with 0xA5 so Data1 starts as MARKER; the call must zero it. */
    dp_fill(&deviceGuid, 0xA5, sizeof deviceGuid);
    CHECK_EQ(IDirectPlay8Address_GetDevice(address, &deviceGuid), E_NOTIMPL, "device");
    CHECK_EQ(deviceGuid.Data1, 0, "device-cleared");
    WCHAR nameBuffer[8] = {'X'};
    DWORD nameUnits = 8;
    size = MARKER;
    type = MARKER;
    CHECK_EQ(IDirectPlay8Address_GetComponentByIndex(address, 0, nameBuffer, &nameUnits, buffer, &size, &type),
             E_NOTIMPL, "component-by-index");
    CHECK(nameBuffer[0] == 0 && nameUnits == 0 && size == 0 && type == 0, "component-by-index-cleared");
    CHECK_EQ(IDirectPlay8Address_IsEqual(address, address), E_NOTIMPL, "is-equal");
    CHECK_EQ(IDirectPlay8Address_BuildFromURLW(address, url), E_NOTIMPL, "build-from-url");

    /* A compound address of 89 bytes from the lobby, read back. */
    IDirectPlayLobby3A *lobby = NULL;
    CoCreateInstance(&CLSID_DirectPlayLobby, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlayLobby3A, (void **)&lobby);
    CHECK(Low(lobby), "lobby-below-2gb");
    /* The same host text in ANSI, 9 bytes with the terminator, so the read-back can be compared
       with the wide host above. */
    char inet[9] = "10.0.0.7";
    /* A 2-byte port, though its element below claims 4 bytes. */
    WORD inetPort = 47624;
    GUID provider = DPSPGUID_TCPIP;
    DPCOMPOUNDADDRESSELEMENT elements[3] = {{DPAID_ServiceProvider, sizeof provider, &provider},
                                            {DPAID_INet, sizeof inet, inet},
                                            {DPAID_INetPort, 4, &inetPort}};
    DWORD total = 0;
    /* Two elements: 24 for the total-size chunk, 36 for the provider and 29 for the host, giving
       89. */
    CHECK_EQ(IDirectPlayLobby_CreateCompoundAddress(lobby, elements, 2, NULL, &total), DPERR_BUFFERTOOSMALL,
             "compound-size");
    CHECK_EQ(total, 89, "compound-89");
    /* Placed at the page end so the reader faults if it goes past 89 bytes. */
    BYTE *compound = AtPageEnd(89);
    CHECK_EQ(IDirectPlayLobby_CreateCompoundAddress(lobby, elements, 2, compound, &total), DP_OK, "compound");
    /* Reading back the compound address replaces what the address held. The checks expect the
       hostname to come back wide and the earlier port 81 to be gone. */
    CHECK_EQ(IDirectPlay8Address_BuildFromDirectPlay4Address(address, compound, 89), S_OK, "compound-read-back");
    size = sizeof buffer;
    CHECK_EQ(IDirectPlay8Address_GetComponentByName(address, DPNA_KEY_HOSTNAME, buffer, &size, &type), S_OK,
             "compound-host");
    CHECK(size == sizeof host && dp_same_bytes(buffer, host, sizeof host), "compound-host-value");
    size = sizeof buffer;
    CHECK_EQ(IDirectPlay8Address_GetComponentByName(address, DPNA_KEY_PORT, buffer, &size, &type),
             DPNERR_DOESNOTEXIST, "compound-without-port");
    /* A port element that says 4 bytes still makes a 2-byte chunk. */
    total = 0;
    IDirectPlayLobby_CreateCompoundAddress(lobby, elements, 3, NULL, &total);
    /* 89 plus a 20-byte chunk header and 2 bytes of port data. */
    CHECK_EQ(total, 89 + 22, "compound-port-chunk");
    /* A port element with no size or data is refused outright. */
    DPCOMPOUNDADDRESSELEMENT noPort = {DPAID_INetPort, 0, NULL};
    total = 0;
    CHECK_EQ(IDirectPlayLobby_CreateCompoundAddress(lobby, &noPort, 1, NULL, &total), DPERR_INVALIDPARAMS,
             "compound-port-without-data");
    size = 1234;
    /* size is preset to 1234; this check looks only at the result. */
    CHECK_EQ(IDirectPlayLobby_GetConnectionSettings(lobby, 0, NULL, &size), DPERR_NOTLOBBIED, "not-lobbied");
    IDirectPlayLobby_Release(lobby);

    /* Damaged compound addresses at a page's end: refused, read within
       their size. */
    struct {
        const char *name;
        DWORD declaredTotal;  /* the DPAID_TotalSize value */
        DWORD inetSize;       /* the host chunk's stated size */
        DWORD given;          /* the size the call is given */
        HRESULT expected;
    } damaged[] = {
        {"dpaddress-whole", 89, 9, 89, S_OK},
        {"dpaddress-total-past-size", 200, 9, 89, DPNERR_INVALIDADDRESSFORMAT},
        {"dpaddress-chunk-past-end", 89, 1000, 89, DPNERR_INVALIDADDRESSFORMAT},
        {"dpaddress-chunk-past-total", 88, 9, 89, DPNERR_INVALIDADDRESSFORMAT},
        {"dpaddress-short", 89, 9, 23, DPNERR_INVALIDADDRESSFORMAT},
    };
    /* Builds the 89-byte address at the page end, then shifts its first `given` bytes so they also
       end at the page. For "dpaddress-short", start is at + 66, so the call sees only 23 bytes,
       less than the 24-byte total-size chunk. */
    for (DWORD i = 0; i < sizeof damaged / sizeof damaged[0]; ++i) {
        BYTE *at = AtPageEnd(89);
        BYTE *write = at;
        PutChunk(&write, &DPAID_TotalSize, 4, &damaged[i].declaredTotal);
        PutChunk(&write, &DPAID_ServiceProvider, 16, &provider);
        BYTE *hostChunk = write;
        PutChunk(&write, &DPAID_INet, 9, inet);
        /* Overwrites only the host chunk's size field, after its 9 data bytes went in. The layout
           stays 89 bytes and only the stated size lies, for example 1000 bytes running past the
           page. */
        for (int b = 0; b < 4; ++b)
            hostChunk[16 + b] = (BYTE)(damaged[i].inetSize >> (8 * b));
        BYTE *start = AtPageEnd(damaged[i].given);
        /* Copying runs only when given is below 89. For every row here the source and target do
           not overlap. */
        if (start != at)
            for (DWORD b = 0; b < damaged[i].given; ++b)
                start[b] = at[b];
        CHECK_EQ(IDirectPlay8Address_BuildFromDirectPlay4Address(address, start, damaged[i].given), damaged[i].expected,
                 damaged[i].name);
    }
    CHECK_EQ(IDirectPlay8Address_Release(address), 0, "address-released");
}

/* Initializes the lobbied application without a lobby: the connection handle must come back 0. A
   second Initialize is refused, handle 0 has no settings, and Close twice reports the second
   close. Initializing again after Close must work. */
static void Lobbied(void)
{
    IDirectPlay8LobbiedApplication *lobbied = NULL;
    CoCreateInstance(&CLSID_DirectPlay8LobbiedApplication, NULL, CLSCTX_INPROC_SERVER,
                     &IID_IDirectPlay8LobbiedApplication, (void **)&lobbied);
    CHECK(Low(lobbied), "lobbied-below-2gb");
    if (!lobbied)
        return;
    DPNHANDLE connection = MARKER;
    CHECK_EQ(lobbied->lpVtbl->Initialize(lobbied, NULL, Handler, &connection, 0), S_OK, "lobbied-initialize");
    CHECK_EQ(connection, 0, "lobbied-no-connection");
    CHECK_EQ(lobbied->lpVtbl->Initialize(lobbied, NULL, Handler, &connection, 0), DPNERR_ALREADYINITIALIZED,
             "lobbied-initialize-twice");
    DWORD size = MARKER;
    CHECK_EQ(lobbied->lpVtbl->GetConnectionSettings(lobbied, connection, NULL, &size, 0), DPNERR_INVALIDHANDLE,
             "lobbied-no-settings");
    /* The refused settings call must still clear the size preset to MARKER. */
    CHECK_EQ(size, 0, "lobbied-settings-size");
    CHECK_EQ(lobbied->lpVtbl->Close(lobbied, 0), S_OK, "lobbied-close");
    CHECK_EQ(lobbied->lpVtbl->Close(lobbied, 0), DPNERR_UNINITIALIZED, "lobbied-close-twice");
    CHECK_EQ(lobbied->lpVtbl->Initialize(lobbied, NULL, Handler, &connection, 0), S_OK, "lobbied-again");
    lobbied->lpVtbl->Release(lobbied);
}

/* Unlike DirectPlay 8's do-nothing methods, these older methods answer DPERR_UNSUPPORTED and must
   leave their MARKER outputs exactly as they were. */
static void DirectPlay4(void)
{
    IDirectPlay4A *play = NULL;
    CoCreateInstance(&CLSID_DirectPlay, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlay4A, (void **)&play);
    CHECK(Low(play), "directplay4-below-2gb");
    if (!play)
        return;
    CHECK_EQ(IDirectPlayX_Open(play, NULL, DPOPEN_JOIN), DPERR_INVALIDPARAMS, "dp4-open-null");
    DPSESSIONDESC2 desc;
    dp_fill(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    CHECK_EQ(IDirectPlayX_Open(play, &desc, DPOPEN_JOIN), DPERR_UNINITIALIZED, "dp4-open-without-connection");
    DPID from, to;
    DWORD size = MARKER;
    CHECK_EQ(IDirectPlayX_Receive(play, &from, &to, 0, NULL, &size), DPERR_NOMESSAGES, "dp4-no-messages");
    CHECK_EQ(IDirectPlayX_Receive(play, NULL, &to, 0, NULL, &size), DPERR_INVALIDPARAMS, "dp4-receive-null");
    CHECK_EQ(IDirectPlayX_GetSessionDesc(play, NULL, &size), DPERR_NOCONNECTION, "dp4-session-desc-closed");
    /* Methods that do no work answer so, and write nothing. */
    DWORD caps[10];
    for (int i = 0; i < 10; ++i)
        caps[i] = MARKER;
    CHECK_EQ(IDirectPlayX_GetCaps(play, (DPCAPS *)caps, 0), DPERR_UNSUPPORTED, "dp4-caps");
    /* caps[1] is the word after dwSize, written first by a call that fills the record. */
    CHECK_EQ(caps[1], MARKER, "dp4-caps-untouched");
    size = MARKER;
    CHECK_EQ(IDirectPlayX_GetPlayerData(play, 1, NULL, &size, 0), DPERR_UNSUPPORTED, "dp4-player-data");
    CHECK_EQ(size, MARKER, "dp4-player-data-untouched");
    DPID group = MARKER;
    CHECK_EQ(IDirectPlayX_CreateGroup(play, &group, NULL, NULL, 0, 0), DPERR_UNSUPPORTED, "dp4-create-group");
    CHECK_EQ(group, MARKER, "dp4-create-group-untouched");
    CHECK_EQ(IDirectPlayX_EnumConnections(play, NULL, NULL, NULL, 0), DPERR_INVALIDPARAMS, "dp4-enum-no-callback");
    CHECK_EQ(IDirectPlayX_Close(play), DP_OK, "dp4-close");
    /* After one Close, a second one answers DPERR_NOSESSIONS. */
    CHECK_EQ(IDirectPlayX_Close(play), DPERR_NOSESSIONS, "dp4-close-twice");
    IDirectPlayX_Release(play);
}

void entry(void)
{
    WSADATA data;
    /* Winsock must be started for the port probe in Peer, and COM for every object created here.
       The four groups then run in turn. */
    WSAStartup(MAKEWORD(2, 2), &data);
    CHECK(CoInitializeEx(NULL, COINIT_MULTITHREADED) >= 0, "com");
    Peer();
    Address();
    Lobbied();
    DirectPlay4();
    qintest_finish();
}
