/* What the DirectPlay 8 programs share: addresses, the self-check
   messages, and one message handler that records what each peer hears.

   Messages between the programs (the first word says which):
     0x1234  the self-check message: 0x1234, flags (1 reliable, 2 sequential,
             4 coalesced), the sender's reliable counter towards the
             receiver, its sequential counter, 0x5678 (20 bytes);
     BIG     3,000 bytes: BIG, its number, then bytes of a pattern of it;
     LOOSE   an unreliable message of 16 bytes;
     DONE    the sender has heard all it waits for in a phase (DONE and the
             phase's number): once a peer has everybody's DONE of a phase,
             everybody has heard it too. */
#ifndef DP8TEST_H
#define DP8TEST_H

#include "dptest.h"

#include <dplay8.h>
#include <dpaddr.h>

#define SELF_CHECK 0x1234
#define SELF_CHECK_END 0x5678
#define BIG_TAG 0xB16B16
#define LOOSE_TAG 0x0DDBA11
#define DONE_TAG 0xD0E
#define BIG_SIZE 3000
#define MAX_PLAYERS 8

DEFINE_GUID(TEST_APPLICATION, 0x7c1d5e2a, 0x44b1, 0x4e07, 0x9d, 0x2c, 0x61, 0x83, 0x0f, 0x5a, 0x3e, 0x91);

static const WCHAR kSessionName[] = {'T', 'E', 'S', 'T', ' ', 'S', 'E', 'S', 'S', 'I', 'O', 'N', 0};
static const char kResponse[10] = "Test data";

/* --- Addresses ---------------------------------------------------------------- */

/* An address of the TCP/IP provider: 127.0.0.1 (when `loopback`) and port. */
static IDirectPlay8Address *dp_address(DWORD port, int loopback)
{
    IDirectPlay8Address *address = NULL;
    if (CoCreateInstance(&CLSID_DirectPlay8Address, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlay8Address,
                         (void **)&address) != S_OK)
        return NULL;
    IDirectPlay8Address_SetSP(address, &CLSID_DP8SP_TCPIP);
    if (loopback) {
        static const WCHAR host[] = {'1', '2', '7', '.', '0', '.', '0', '.', '1', 0};
        IDirectPlay8Address_AddComponent(address, DPNA_KEY_HOSTNAME, host, sizeof host, DPNA_DATATYPE_STRING);
    }
    IDirectPlay8Address_AddComponent(address, DPNA_KEY_PORT, &port, sizeof port, DPNA_DATATYPE_DWORD);
    return address;
}

/* --- What a peer hears ------------------------------------------------------ */

typedef struct {
    DPNID id;
    DWORD selfChecks;     /* self-check messages received from it */
    DWORD reliableSeen;   /* its reliable self-checks so far: the next counter */
    DWORD sequentialSeen; /* its sequential self-checks so far */
    DWORD lastSequential; /* its sequential counter, last seen */
    DWORD orderErrors;    /* counters that were not exactly +1 (reliable) or higher (sequential) */
    DWORD formatErrors;
    DWORD bigs;           /* whole BIG messages */
    DWORD bigErrors;
    DWORD looses;
    DWORD done;           /* the highest phase of its DONE messages */
    DWORD peerInfos;
    DWORD sentReliable;   /* this peer's reliable counter towards it */
    DWORD sentSequential;
} Remote;

typedef struct {
    CRITICAL_SECTION lock;
    IDirectPlay8Peer *peer;
    int hosting;
    Remote remotes[MAX_PLAYERS];
    DWORD remoteCount;
    DWORD playerCount;
    DPNID players[MAX_PLAYERS];
    DWORD createPlayers;
    DWORD destroyPlayers;
    DWORD lastDestroyReason;
    DPNID localId;
    /* Order of events: the number of the CONNECT_COMPLETE message among
       all messages, and of the first CREATE_PLAYER. */
    DWORD events;
    DWORD connectCompleteAt;
    DWORD firstCreateAt;
    HRESULT connectResult;
    DWORD terminated;
    HRESULT terminateResult;
    BYTE terminateData[16];
    DWORD terminateSize;
    DWORD highBuffers;    /* received blocks the handler saw above 2 GB */
    volatile LONG sends;  /* sends that will complete */
    DWORD sendCompletes;
    DWORD sendFailures;
    /* The enumeration: the session found, and how it looked. */
    IDirectPlay8Address *found;
    DWORD responses;
    DWORD responseChecks; /* answers whose name, GUID and data were all right */
    GUID instance;
} PeerState;

static PeerState gState;

static Remote *dp_remote(DPNID id)
{
    for (DWORD i = 0; i < gState.remoteCount; ++i)
        if (gState.remotes[i].id == id)
            return &gState.remotes[i];
    if (gState.remoteCount == MAX_PLAYERS)
        return NULL;
    Remote *remote = &gState.remotes[gState.remoteCount++];
    dp_fill(remote, 0, sizeof *remote);
    remote->id = id;
    return remote;
}

static int dp_low(const void *pointer)
{
    return (DWORD)(ULONG_PTR)pointer < 0x80000000u;
}

static void dp_received(DPNMSG_RECEIVE *receive)
{
    Remote *remote = dp_remote(receive->dpnidSender);
    const DWORD *words = (const DWORD *)receive->pReceiveData;
    DWORD size = receive->dwReceiveDataSize;
    if (!dp_low(receive) || !dp_low(receive->pReceiveData))
        ++gState.highBuffers;
    if (!remote || size < 4)
        return;
    if (words[0] == SELF_CHECK) {
        if (size != 20 || words[4] != SELF_CHECK_END || (words[1] & ~7u)) {
            ++remote->formatErrors;
            return;
        }
        ++remote->selfChecks;
        /* A reliable counter is exactly one more than the last; a
           sequential one higher than the last. */
        if (words[1] & 1) {
            if (words[2] != remote->reliableSeen)
                ++remote->orderErrors;
            ++remote->reliableSeen;
        }
        if (words[1] & 2) {
            if (remote->sequentialSeen && words[3] <= remote->lastSequential)
                ++remote->orderErrors;
            remote->lastSequential = words[3];
            ++remote->sequentialSeen;
        }
    } else if (words[0] == BIG_TAG) {
        const BYTE *bytes = receive->pReceiveData;
        int whole = size == BIG_SIZE;
        for (DWORD i = 8; whole && i < size; ++i)
            whole = bytes[i] == (BYTE)(words[1] * 7 + i);
        if (whole)
            ++remote->bigs;
        else
            ++remote->bigErrors;
    } else if (words[0] == LOOSE_TAG) {
        ++remote->looses;
    } else if (words[0] == DONE_TAG && size >= 8) {
        if (words[1] > remote->done)
            remote->done = words[1];
    }
}

static HRESULT WINAPI dp_handler(PVOID context, DWORD id, PVOID message)
{
    (void)context;
    HRESULT result = S_OK;
    EnterCriticalSection(&gState.lock);
    ++gState.events;
    switch (id) {
    case DPN_MSGID_CONNECT_COMPLETE: {
        DPNMSG_CONNECT_COMPLETE *complete = message;
        gState.connectCompleteAt = gState.events;
        gState.connectResult = complete->hResultCode;
        gState.localId = complete->dpnidLocal;
        break;
    }
    case DPN_MSGID_CREATE_PLAYER: {
        DPNMSG_CREATE_PLAYER *create = message;
        if (!gState.firstCreateAt)
            gState.firstCreateAt = gState.events;
        ++gState.createPlayers;
        if (gState.playerCount < MAX_PLAYERS)
            gState.players[gState.playerCount++] = create->dpnidPlayer;
        /* The context the game gives each player, asked back later. */
        create->pvPlayerContext = (PVOID)(ULONG_PTR)(0x10000 + create->dpnidPlayer);
        break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
        DPNMSG_DESTROY_PLAYER *destroy = message;
        ++gState.destroyPlayers;
        gState.lastDestroyReason = destroy->dwReason;
        for (DWORD i = 0; i < gState.playerCount; ++i) {
            if (gState.players[i] == destroy->dpnidPlayer) {
                gState.players[i] = gState.players[--gState.playerCount];
                break;
            }
        }
        break;
    }
    case DPN_MSGID_RECEIVE:
        dp_received(message);
        break;
    case DPN_MSGID_PEER_INFO: {
        DPNMSG_PEER_INFO *info = message;
        Remote *remote = dp_remote(info->dpnidPeer);
        if (remote)
            ++remote->peerInfos;
        break;
    }
    case DPN_MSGID_SEND_COMPLETE: {
        DPNMSG_SEND_COMPLETE *complete = message;
        ++gState.sendCompletes;
        if (complete->hResultCode != S_OK)
            ++gState.sendFailures;
        break;
    }
    case DPN_MSGID_ENUM_HOSTS_QUERY: {
        DPNMSG_ENUM_HOSTS_QUERY *query = message;
        query->pvResponseData = (PVOID)kResponse;
        query->dwResponseDataSize = sizeof kResponse;
        break;
    }
    case DPN_MSGID_ENUM_HOSTS_RESPONSE: {
        DPNMSG_ENUM_HOSTS_RESPONSE *response = message;
        const DPN_APPLICATION_DESC *desc = response->pApplicationDescription;
        ++gState.responses;
        static const GUID none;
        int right = dp_same_wide(desc->pwszSessionName, kSessionName) &&
                    dp_same_bytes(&desc->guidApplication, &TEST_APPLICATION, sizeof(GUID)) &&
                    !dp_same_bytes(&desc->guidInstance, &none, sizeof(GUID)) && response->dwResponseDataSize == 10 &&
                    dp_same_bytes(response->pvResponseData, kResponse, 10);
        if (right) {
            ++gState.responseChecks;
            gState.instance = desc->guidInstance;
            if (!gState.found)
                IDirectPlay8Address_Duplicate(response->pAddressSender, &gState.found);
        }
        break;
    }
    case DPN_MSGID_TERMINATE_SESSION: {
        DPNMSG_TERMINATE_SESSION *terminate = message;
        gState.terminated = 1;
        gState.terminateResult = terminate->hResultCode;
        gState.terminateSize = terminate->dwTerminateDataSize;
        for (DWORD i = 0; i < terminate->dwTerminateDataSize && i < sizeof gState.terminateData; ++i)
            gState.terminateData[i] = ((BYTE *)terminate->pvTerminateData)[i];
        break;
    }
    default:
        break;
    }
    LeaveCriticalSection(&gState.lock);
    return result;
}

/* The other players this peer heard from (itself left out). */
static int dp_is_other(const Remote *remote)
{
    return remote->id != gState.localId;
}

/* What arrived from the others: self-checks in order and whole, big
   messages whole, every buffer below 2 GB (and, on the host, each other's
   change of information seen). */
static void dp_check_received(int peerInfoExpected)
{
    EnterCriticalSection(&gState.lock);
    for (DWORD i = 0; i < gState.remoteCount; ++i) {
        Remote *remote = &gState.remotes[i];
        if (!dp_is_other(remote))
            continue;
        CHECK_EQ(remote->orderErrors, 0, "self-checks-in-order");
        CHECK_EQ(remote->formatErrors, 0, "self-checks-whole");
        CHECK_EQ(remote->bigErrors, 0, "big-messages-whole");
        if (peerInfoExpected)
            CHECK(remote->peerInfos >= 1, "peer-info-seen");
    }
    CHECK_EQ(gState.highBuffers, 0, "received-buffers-below-2gb");
    LeaveCriticalSection(&gState.lock);
}

/* Polls the condition until it holds (a hang guard only); true if it did. */
typedef int (*Condition)(void *argument);
static int dp_wait(Condition condition, void *argument)
{
    DWORD start = GetTickCount();
    for (;;) {
        EnterCriticalSection(&gState.lock);
        int holds = condition(argument);
        LeaveCriticalSection(&gState.lock);
        if (holds)
            return 1;
        if (GetTickCount() - start > HANG_GUARD_MS)
            return 0;
        Sleep(5);
    }
}

static int dp_start(void)
{
    InitializeCriticalSection(&gState.lock);
    if (CoInitializeEx(NULL, COINIT_MULTITHREADED) < 0)
        return 0;
    if (CoCreateInstance(&CLSID_DirectPlay8Peer, NULL, CLSCTX_INPROC_SERVER, &IID_IDirectPlay8Peer,
                         (void **)&gState.peer) != S_OK)
        return 0;
    return IDirectPlay8Peer_Initialize(gState.peer, NULL, dp_handler, 0) == S_OK;
}

/* Sets the local player's name, synchronously. */
__attribute__((unused)) static HRESULT dp_name(const WCHAR *name)
{
    DPN_PLAYER_INFO info;
    dp_fill(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME;
    info.pwszName = (WCHAR *)name;
    return IDirectPlay8Peer_SetPeerInfo(gState.peer, &info, NULL, NULL, DPNOP_SYNC);
}

static HRESULT dp_send(DPNID to, void *data, DWORD size, DWORD flags)
{
    DPN_BUFFER_DESC buffer = {size, data};
    DPNHANDLE handle = 0;
    /* Counted before the call: its completion may come before it returns.
       No lock of this program is held across a call into the peer, whose
       handler takes that lock with the peer's own held. */
    InterlockedIncrement(&gState.sends);
    HRESULT result = IDirectPlay8Peer_SendTo(gState.peer, to, &buffer, 1, 0, NULL, &handle, flags);
    if (result != DPNSUCCESS_PENDING)
        InterlockedDecrement(&gState.sends);
    return result;
}

/* Every send this peer made has completed: its reliable messages have
   arrived. (A message of higher priority, such as the host ending a
   player, may overtake one still waiting to go.) */
static int dp_all_sent(void *unused)
{
    (void)unused;
    return gState.sendCompletes == (DWORD)gState.sends;
}

/* One self-check message to `to`, reliable and sequential unless the
   flags say otherwise (the counters the receiver checks go with them). */
__attribute__((unused)) static HRESULT dp_send_self_check(DPNID to, DWORD flags)
{
    EnterCriticalSection(&gState.lock);
    Remote *remote = dp_remote(to);
    DWORD message[5] = {SELF_CHECK, flags, 0, 0, SELF_CHECK_END};
    if (remote && (flags & 1))
        message[2] = remote->sentReliable++;
    if (remote && (flags & 2))
        message[3] = remote->sentSequential++;
    LeaveCriticalSection(&gState.lock);
    DWORD sendFlags = DPNSEND_NOLOOPBACK | ((flags & 1) ? DPNSEND_GUARANTEED : 0) |
                      ((flags & 2) ? 0 : DPNSEND_NONSEQUENTIAL) | ((flags & 4) ? DPNSEND_COALESCE : 0);
    return dp_send(to, message, sizeof message, sendFlags);
}

__attribute__((unused)) static HRESULT dp_send_big(DPNID to, DWORD number)
{
    static BYTE big[BIG_SIZE];
    DWORD *words = (DWORD *)big;
    words[0] = BIG_TAG;
    words[1] = number;
    for (DWORD i = 8; i < BIG_SIZE; ++i)
        big[i] = (BYTE)(number * 7 + i);
    /* Not sequential: its parts are joined whatever order they come in. */
    return dp_send(to, big, BIG_SIZE, DPNSEND_GUARANTEED | DPNSEND_NONSEQUENTIAL | DPNSEND_NOLOOPBACK);
}

__attribute__((unused)) static HRESULT dp_send_done(DPNID to, DWORD phase)
{
    DWORD message[2] = {DONE_TAG, phase};
    return dp_send(to, message, sizeof message, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK);
}

/* The player named `name`, or 0. */
__attribute__((unused)) static DPNID dp_player_named(const WCHAR *name)
{
    DPNID ids[MAX_PLAYERS];
    DWORD count = MAX_PLAYERS;
    if (IDirectPlay8Peer_EnumPlayersAndGroups(gState.peer, ids, &count, DPNENUM_PLAYERS) != S_OK)
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        BYTE buffer[sizeof(DPN_PLAYER_INFO)];
        DPN_PLAYER_INFO *info = (DPN_PLAYER_INFO *)buffer;
        DWORD size = sizeof buffer;
        info->dwSize = sizeof *info;
        if (IDirectPlay8Peer_GetPeerInfo(gState.peer, ids[i], info, &size, 0) == S_OK &&
            dp_same_wide(info->pwszName, name))
            return ids[i];
    }
    return 0;
}

__attribute__((unused)) static DWORD dp_player_count(void)
{
    DPNID ids[MAX_PLAYERS];
    DWORD count = MAX_PLAYERS;
    return IDirectPlay8Peer_EnumPlayersAndGroups(gState.peer, ids, &count, DPNENUM_PLAYERS) == S_OK ? count : 0;
}

/* Players this peer has a connection to (GetConnectionInfo answers). */
__attribute__((unused)) static DWORD dp_connections(void)
{
    DPNID ids[MAX_PLAYERS];
    DWORD count = MAX_PLAYERS, connected = 0;
    if (IDirectPlay8Peer_EnumPlayersAndGroups(gState.peer, ids, &count, DPNENUM_PLAYERS) != S_OK)
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        DPN_CONNECTION_INFO info;
        dp_fill(&info, 0, sizeof info);
        info.dwSize = sizeof info;
        if (IDirectPlay8Peer_GetConnectionInfo(gState.peer, ids[i], &info, 0) == S_OK)
            ++connected;
    }
    return connected;
}

static const WCHAR kHostName[] = {'H', 'O', 'S', 'T', '_', 'P', 'L', 'A', 'Y', 'E', 'R', 0};
static const WCHAR kClientNames[3][10] = {
    {'C', 'L', 'I', 'E', 'N', 'T', '_', '0', 0},
    {'C', 'L', 'I', 'E', 'N', 'T', '_', '1', 0},
    {'C', 'L', 'I', 'E', 'N', 'T', '_', '2', 0},
};
static const WCHAR kRenamed[] = {'R', 'E', 'N', 'A', 'M', 'E', 'D', 0};

#endif
