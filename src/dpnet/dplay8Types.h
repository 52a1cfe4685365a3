// DirectPlay 8 as 32-bit Windows code sees it: result codes, flags, the
// structures a game passes and receives, the DPN_MSGID messages its handler
// gets, and the interfaces our objects present (methods in the published
// table order, stdcall).
#pragma once

#include "common/comobject.h"

#include <cstddef>
#include <cstdint>

using DPNID = DWORD;
using DPNHANDLE = DWORD;
// The game's message handler: (its context, a DPN_MSGID value, the message).
using PFNDPNMESSAGEHANDLER = HRESULT(WINAPI*)(void* context, DWORD messageId, void* message);

// --- Results -------------------------------------------------------------------

constexpr HRESULT DPN_OK = S_OK;
// A success code, not a failure: its high bit is clear, so SUCCEEDED holds while the operation is
// still under way. Every DPNERR value below has the high bit set instead.
constexpr HRESULT DPNSUCCESS_PENDING = 0x0015800E;
// Each failure constant is written as an unsigned literal above HRESULT's signed range. The cast
// turns it into the same 32-bit pattern as a negative value, so comparisons with returned results
// and the FAILED test both work.
constexpr HRESULT DPNERR_ALREADYCONNECTED = static_cast<HRESULT>(0x80158060);
constexpr HRESULT DPNERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x80158080);
constexpr HRESULT DPNERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x80158100);
constexpr HRESULT DPNERR_CANNOTCANCEL = static_cast<HRESULT>(0x80158110);
constexpr HRESULT DPNERR_CONNECTING = static_cast<HRESULT>(0x80158150);
constexpr HRESULT DPNERR_CONNECTIONLOST = static_cast<HRESULT>(0x80158160);
constexpr HRESULT DPNERR_DATATOOLARGE = static_cast<HRESULT>(0x80158175);
constexpr HRESULT DPNERR_DOESNOTEXIST = static_cast<HRESULT>(0x80158180);
constexpr HRESULT DPNERR_ENUMQUERYTOOLARGE = static_cast<HRESULT>(0x80158210);
constexpr HRESULT DPNERR_ENUMRESPONSETOOLARGE = static_cast<HRESULT>(0x80158220);
constexpr HRESULT DPNERR_HOSTREJECTEDCONNECTION = static_cast<HRESULT>(0x80158260);
constexpr HRESULT DPNERR_HOSTTERMINATEDSESSION = static_cast<HRESULT>(0x80158270);
constexpr HRESULT DPNERR_INVALIDADDRESSFORMAT = static_cast<HRESULT>(0x80158290);
constexpr HRESULT DPNERR_INVALIDAPPLICATION = static_cast<HRESULT>(0x80158300);
constexpr HRESULT DPNERR_INVALIDDEVICEADDRESS = static_cast<HRESULT>(0x80158320);
constexpr HRESULT DPNERR_INVALIDFLAGS = static_cast<HRESULT>(0x80158340);
constexpr HRESULT DPNERR_INVALIDGROUP = static_cast<HRESULT>(0x80158350);
constexpr HRESULT DPNERR_INVALIDHANDLE = static_cast<HRESULT>(0x80158360);
constexpr HRESULT DPNERR_INVALIDHOSTADDRESS = static_cast<HRESULT>(0x80158370);
// This and DPNERR_OUTOFMEMORY reuse the generic COM codes rather than a DirectPlay facility value.
// A caller testing E_INVALIDARG or DPNERR_INVALIDPARAM sees the same result.
constexpr HRESULT DPNERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DPNERR_INVALIDINTERFACE = static_cast<HRESULT>(0x80158390);
constexpr HRESULT DPNERR_INVALIDPASSWORD = static_cast<HRESULT>(0x80158410);
constexpr HRESULT DPNERR_INVALIDPLAYER = static_cast<HRESULT>(0x80158420);
constexpr HRESULT DPNERR_INVALIDURL = static_cast<HRESULT>(0x80158450);
constexpr HRESULT DPNERR_NOCONNECTION = static_cast<HRESULT>(0x80158480);
constexpr HRESULT DPNERR_NOTHOST = static_cast<HRESULT>(0x80158530);
constexpr HRESULT DPNERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DPNERR_PLAYERNOTREACHABLE = static_cast<HRESULT>(0x80158590);
constexpr HRESULT DPNERR_SESSIONFULL = static_cast<HRESULT>(0x80158610);
constexpr HRESULT DPNERR_TIMEDOUT = static_cast<HRESULT>(0x80158630);
constexpr HRESULT DPNERR_UNINITIALIZED = static_cast<HRESULT>(0x80158640);
constexpr HRESULT DPNERR_USERCANCEL = static_cast<HRESULT>(0x80158650);

// --- Flags -----------------------------------------------------------------------

constexpr DWORD DPNOP_SYNC = 0x80000000;
// A connect flag, a single bit that is ORed with others into Connect's flags.
constexpr DWORD DPNCONNECT_OKTOQUERYFORADDRESSING = 0x0001;

// Send flags are distinct single bits ORed into SendTo's flags. For example, a guaranteed,
// high-priority send passes 0x0008 | 0x0080 = 0x0088.
constexpr DWORD DPNSEND_NOCOPY = 0x0001;
constexpr DWORD DPNSEND_NOCOMPLETE = 0x0002;
constexpr DWORD DPNSEND_COMPLETEONPROCESS = 0x0004;
constexpr DWORD DPNSEND_GUARANTEED = 0x0008;
constexpr DWORD DPNSEND_NONSEQUENTIAL = 0x0010;
constexpr DWORD DPNSEND_NOLOOPBACK = 0x0020;
constexpr DWORD DPNSEND_PRIORITY_LOW = 0x0040;
constexpr DWORD DPNSEND_PRIORITY_HIGH = 0x0080;
constexpr DWORD DPNSEND_COALESCE = 0x0100;

// Session flags are single bits of the dwFlags field of DPN_APPLICATION_DESC. For example, a
// password-protected session with host migration has 0x0080 | 0x0004 = 0x0084.
constexpr DWORD DPNSESSION_CLIENT_SERVER = 0x0001;
constexpr DWORD DPNSESSION_MIGRATE_HOST = 0x0004;
constexpr DWORD DPNSESSION_NODPNSVR = 0x0040;
constexpr DWORD DPNSESSION_REQUIREPASSWORD = 0x0080;
constexpr DWORD DPNSESSION_NOENUMS = 0x0100;
constexpr DWORD DPNSESSION_FAST_SIGNED = 0x0200;
constexpr DWORD DPNSESSION_FULL_SIGNED = 0x0400;

// The DPNINFO bits go in dwInfoFlags and say which of a player's or group's name and data are
// meant. The DPNPLAYER bits go in dwPlayerFlags; a local player who is also host has 0x0002 |
// 0x0004 = 0x0006.
constexpr DWORD DPNINFO_NAME = 0x0001;
constexpr DWORD DPNINFO_DATA = 0x0002;
constexpr DWORD DPNPLAYER_LOCAL = 0x0002;
constexpr DWORD DPNPLAYER_HOST = 0x0004;

// Bits for EnumPlayersAndGroups' flags. Both together, 0x0011, ask for players and groups in one
// list.
constexpr DWORD DPNENUM_PLAYERS = 0x0001;
constexpr DWORD DPNENUM_GROUPS = 0x0010;

// Bits of the dwReceiveFlags field of DPNMSG_RECEIVE.
constexpr DWORD DPNRECEIVE_GUARANTEED = 0x0001;
constexpr DWORD DPNRECEIVE_COALESCED = 0x0002;

// Single-bit priority selectors for the flags argument of GetSendQueueInfo.
constexpr DWORD DPNGETSENDQUEUEINFO_PRIORITY_NORMAL = 0x0001;
constexpr DWORD DPNGETSENDQUEUEINFO_PRIORITY_HIGH = 0x0002;
constexpr DWORD DPNGETSENDQUEUEINFO_PRIORITY_LOW = 0x0004;

// These are values, not bits: exactly one of them goes into the dwReason field of
// DPNMSG_DESTROY_PLAYER.
constexpr DWORD DPNDESTROYPLAYERREASON_NORMAL = 1;
constexpr DWORD DPNDESTROYPLAYERREASON_CONNECTIONLOST = 2;
constexpr DWORD DPNDESTROYPLAYERREASON_SESSIONTERMINATED = 3;
constexpr DWORD DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER = 4;

// Group ids carry the high bit; player ids never do.
constexpr DPNID kGroupIdBit = 0x80000000;

// The operation handle of a connect: it is not a job, so it cannot be
// cancelled.
constexpr DPNHANDLE kConnectHandle = 0xDEADBABE;

// --- Messages to the handler -------------------------------------------------------

enum : DWORD {
    // The handler gets one of these as its messageId, together with a pointer to the DPNMSG_
    // structure of the matching name. All share the high half 0xFFFF, so only the low half tells
    // them apart.
    DPN_MSGID_ADD_PLAYER_TO_GROUP = 0xFFFF0001,
    DPN_MSGID_ASYNC_OP_COMPLETE = 0xFFFF0003,
    DPN_MSGID_CONNECT_COMPLETE = 0xFFFF0005,
    DPN_MSGID_CREATE_GROUP = 0xFFFF0006,
    DPN_MSGID_CREATE_PLAYER = 0xFFFF0007,
    DPN_MSGID_DESTROY_GROUP = 0xFFFF0008,
    DPN_MSGID_DESTROY_PLAYER = 0xFFFF0009,
    DPN_MSGID_ENUM_HOSTS_QUERY = 0xFFFF000A,
    DPN_MSGID_ENUM_HOSTS_RESPONSE = 0xFFFF000B,
    DPN_MSGID_GROUP_INFO = 0xFFFF000C,
    DPN_MSGID_INDICATE_CONNECT = 0xFFFF000E,
    DPN_MSGID_INDICATED_CONNECT_ABORTED = 0xFFFF000F,
    DPN_MSGID_PEER_INFO = 0xFFFF0010,
    DPN_MSGID_RECEIVE = 0xFFFF0011,
    DPN_MSGID_REMOVE_PLAYER_FROM_GROUP = 0xFFFF0012,
    DPN_MSGID_RETURN_BUFFER = 0xFFFF0013,
    DPN_MSGID_SEND_COMPLETE = 0xFFFF0014,
    DPN_MSGID_TERMINATE_SESSION = 0xFFFF0016,
};

// Declared ahead because the message structures and the peer interface point to these interfaces
// before their definitions further down.
class IDirectPlay8AddressQIN;
class IDirectPlay8LobbiedApplicationQIN;

// The session description: Host, Connect, EnumHosts and SetApplicationDesc take it,
// GetApplicationDesc fills it, and an enumeration response points to it.
struct DPN_APPLICATION_DESC {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInstance;
    GUID guidApplication;
    DWORD dwMaxPlayers;
    DWORD dwCurrentPlayers;
    WCHAR* pwszSessionName;
    WCHAR* pwszPassword;
    void* pvReservedData;
    DWORD dwReservedDataSize;
    void* pvApplicationReservedData;
    DWORD dwApplicationReservedDataSize;
};
// With 4-byte pointers, the fields before pwszSessionName add up to 4+4+16+16+4+4 = 48 bytes, and
// six 4-byte fields after it give 72. A build with 8-byte pointers fails these checks, which keeps
// the header to 32-bit targets.
static_assert(sizeof(DPN_APPLICATION_DESC) == 72);
// Offset 24 is dwSize and dwFlags (8 bytes) plus the 16-byte guidInstance.
static_assert(offsetof(DPN_APPLICATION_DESC, guidApplication) == 24);
static_assert(offsetof(DPN_APPLICATION_DESC, pwszSessionName) == 48);
static_assert(offsetof(DPN_APPLICATION_DESC, dwApplicationReservedDataSize) == 68);

// A player's name and data, with dwInfoFlags saying which of them are meant. Six 4-byte fields
// give the 24 bytes checked below.
struct DPN_PLAYER_INFO {
    DWORD dwSize;
    DWORD dwInfoFlags;
    WCHAR* pwszName;
    void* pvData;
    DWORD dwDataSize;
    DWORD dwPlayerFlags;
};
static_assert(sizeof(DPN_PLAYER_INFO) == 24);

using DPN_GROUP_INFO = DPN_PLAYER_INFO;

// One block of data: the size comes first, then the pointer, 8 bytes in all. SendTo takes an array
// of count such blocks.
struct DPN_BUFFER_DESC {
    DWORD dwBufferSize;
    BYTE* pBufferData;
};
static_assert(sizeof(DPN_BUFFER_DESC) == 8);

// One entry of the EnumServiceProviders output buffer: 4 + 16 + 4 + 4 + 4 = 32 bytes.
struct DPN_SERVICE_PROVIDER_INFO {
    DWORD dwFlags;
    GUID guid;
    WCHAR* pwszName;
    void* pvReserved;
    DWORD dwReserved;
};
static_assert(sizeof(DPN_SERVICE_PROVIDER_INFO) == 32);

// DPN_CAPS (the first 20 bytes) with the DPN_CAPS_EX fields behind it.
struct DPN_CAPS_EX {
    // A plain DPN_CAPS buffer is only kDpnCapsSize bytes and ends after dwTimeoutUntilKeepAlive.
    // The fields from dwMaxRecvMsgSize on exist only in the full 48-byte form, so they may be
    // touched only when the buffer is that large.
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwConnectTimeout;
    DWORD dwConnectRetries;
    DWORD dwTimeoutUntilKeepAlive;
    DWORD dwMaxRecvMsgSize;
    DWORD dwNumSendRetries;
    DWORD dwMaxSendRetryInterval;
    DWORD dwDropThresholdRate;
    DWORD dwThrottleRate;
    DWORD dwNumHardDisconnectSends;
    DWORD dwMaxHardDisconnectPeriod;
};
static_assert(sizeof(DPN_CAPS_EX) == 48);
// Five DWORDs, dwSize through dwTimeoutUntilKeepAlive: 5 × 4 = 20.
constexpr DWORD kDpnCapsSize = 20;

// Service provider capabilities for GetSPCaps and SetSPCaps: nine DWORDs, 36 bytes.
struct DPN_SP_CAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwNumThreads;
    DWORD dwDefaultEnumCount;
    DWORD dwDefaultEnumRetryInterval;
    DWORD dwDefaultEnumTimeout;
    DWORD dwMaxEnumPayloadSize;
    DWORD dwBuffersPerThread;
    DWORD dwSystemBufferSize;
};
static_assert(sizeof(DPN_SP_CAPS) == 36);

// Only the round-trip latency is named. dwOther covers 21 further DWORDs, so the size is 4 + 4 +
// 21 × 4 = 92.
struct DPN_CONNECTION_INFO {
    DWORD dwSize;
    DWORD dwRoundTripLatencyMS;
    DWORD dwOther[21];
};
static_assert(sizeof(DPN_CONNECTION_INFO) == 92);

// pvPlayerContext is the game's own pointer for the player. The message structures below consist
// only of 4-byte fields on this target, so each size check is four times the field count, here 3 ×
// 4 = 12.
struct DPNMSG_CREATE_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    void* pvPlayerContext;
};
static_assert(sizeof(DPNMSG_CREATE_PLAYER) == 12);

struct DPNMSG_DESTROY_PLAYER {
    DWORD dwSize;
    DPNID dpnidPlayer;
    void* pvPlayerContext;
    // Holds one of the DPNDESTROYPLAYERREASON values.
    DWORD dwReason;
};
static_assert(sizeof(DPNMSG_DESTROY_PLAYER) == 16);

struct DPNMSG_CREATE_GROUP {
    DWORD dwSize;
    // A group id, so kGroupIdBit is set in it; dpnidOwner is a player id and has that bit clear.
    DPNID dpnidGroup;
    DPNID dpnidOwner;
    void* pvGroupContext;
    void* pvOwnerContext;
};
static_assert(sizeof(DPNMSG_CREATE_GROUP) == 20);

struct DPNMSG_DESTROY_GROUP {
    DWORD dwSize;
    DPNID dpnidGroup;
    void* pvGroupContext;
    DWORD dwReason;
};
static_assert(sizeof(DPNMSG_DESTROY_GROUP) == 16);

// DPN_MSGID_ADD_PLAYER_TO_GROUP and DPN_MSGID_REMOVE_PLAYER_FROM_GROUP.
struct DPNMSG_GROUP_MEMBER {
    DWORD dwSize;
    DPNID dpnidGroup;
    void* pvGroupContext;
    DPNID dpnidPlayer;
    void* pvPlayerContext;
};
static_assert(sizeof(DPNMSG_GROUP_MEMBER) == 20);

// Reports the end of an operation started with a DPNHANDLE. hAsyncOp is that handle, pvUserContext
// is the async context that call took, and hResultCode is the outcome.
struct DPNMSG_ASYNC_OP_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    void* pvUserContext;
    HRESULT hResultCode;
};
static_assert(sizeof(DPNMSG_ASYNC_OP_COMPLETE) == 16);

// dpnidLocal is the id the local player received. The reply data pointer and its size are 0-sized
// when the host sent no reply data. Seven 4-byte fields make 28 bytes.
struct DPNMSG_CONNECT_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    void* pvUserContext;
    HRESULT hResultCode;
    void* pvApplicationReplyData;
    DWORD dwApplicationReplyDataSize;
    DPNID dpnidLocal;
};
static_assert(sizeof(DPNMSG_CONNECT_COMPLETE) == 28);

// The three fields after dwMaxResponseDataSize carry the handler's reply to the query, which may
// not exceed dwMaxResponseDataSize bytes.
struct DPNMSG_ENUM_HOSTS_QUERY {
    DWORD dwSize;
    IDirectPlay8AddressQIN* pAddressSender;
    IDirectPlay8AddressQIN* pAddressDevice;
    void* pvReceivedData;
    DWORD dwReceivedDataSize;
    DWORD dwMaxResponseDataSize;
    void* pvResponseData;
    DWORD dwResponseDataSize;
    void* pvResponseContext;
};
static_assert(sizeof(DPNMSG_ENUM_HOSTS_QUERY) == 36);

// pApplicationDescription points to a const description: the handler reads the session's details
// but must not write them.
struct DPNMSG_ENUM_HOSTS_RESPONSE {
    DWORD dwSize;
    IDirectPlay8AddressQIN* pAddressSender;
    IDirectPlay8AddressQIN* pAddressDevice;
    const DPN_APPLICATION_DESC* pApplicationDescription;
    void* pvResponseData;
    DWORD dwResponseDataSize;
    void* pvUserContext;
    DWORD dwRoundTripLatencyMS;
};
static_assert(sizeof(DPNMSG_ENUM_HOSTS_RESPONSE) == 32);

// The user connect data comes from the joining side. The reply fields and pvPlayerContext are what
// the host's handler sets in answer, nine 4-byte fields in all.
struct DPNMSG_INDICATE_CONNECT {
    DWORD dwSize;
    void* pvUserConnectData;
    DWORD dwUserConnectDataSize;
    void* pvReplyData;
    DWORD dwReplyDataSize;
    void* pvReplyContext;
    void* pvPlayerContext;
    IDirectPlay8AddressQIN* pAddressPlayer;
    IDirectPlay8AddressQIN* pAddressDevice;
};
static_assert(sizeof(DPNMSG_INDICATE_CONNECT) == 36);

struct DPNMSG_INDICATED_CONNECT_ABORTED {
    DWORD dwSize;
    void* pvPlayerContext;
};
static_assert(sizeof(DPNMSG_INDICATED_CONNECT_ABORTED) == 8);

struct DPNMSG_PEER_INFO {
    DWORD dwSize;
    DPNID dpnidPeer;
    void* pvPlayerContext;
};
static_assert(sizeof(DPNMSG_PEER_INFO) == 12);

// hBufferHandle identifies the received buffer. ReturnBuffer takes a DPNHANDLE of this kind when
// the game keeps the data past the handler call.
struct DPNMSG_RECEIVE {
    DWORD dwSize;
    DPNID dpnidSender;
    void* pvPlayerContext;
    BYTE* pReceiveData;
    DWORD dwReceiveDataSize;
    DPNHANDLE hBufferHandle;
    DWORD dwReceiveFlags;
};
static_assert(sizeof(DPNMSG_RECEIVE) == 28);

struct DPNMSG_RETURN_BUFFER {
    DWORD dwSize;
    HRESULT hResultCode;
    void* pvBuffer;
    void* pvUserContext;
};
static_assert(sizeof(DPNMSG_RETURN_BUFFER) == 16);

// Ten 4-byte fields, 40 bytes. pBuffers and dwNumBuffers describe the blocks the completed send
// carried.
struct DPNMSG_SEND_COMPLETE {
    DWORD dwSize;
    DPNHANDLE hAsyncOp;
    void* pvUserContext;
    HRESULT hResultCode;
    DWORD dwSendTime;
    DWORD dwFirstFrameRTT;
    DWORD dwFirstFrameRetryCount;
    DWORD dwSendCompleteFlags;
    DPN_BUFFER_DESC* pBuffers;
    DWORD dwNumBuffers;
};
static_assert(sizeof(DPNMSG_SEND_COMPLETE) == 40);

// hResultCode gives the cause of the ending, and the terminate data pointer and size carry any
// bytes sent with it.
struct DPNMSG_TERMINATE_SESSION {
    DWORD dwSize;
    HRESULT hResultCode;
    void* pvTerminateData;
    DWORD dwTerminateDataSize;
};
static_assert(sizeof(DPNMSG_TERMINATE_SESSION) == 16);

// --- Interfaces -------------------------------------------------------------------

class IDirectPlay8AddressQIN : public IUnknownQIN {
public:
    // Each pure virtual method is one slot of the table, in declaration order after the
    // IUnknownQIN slots. 32-bit callers reach a method by slot index, so moving, inserting or
    // removing one shifts every later slot.
    virtual HRESULT WINAPI BuildFromURLW(WCHAR* url) = 0;
    virtual HRESULT WINAPI BuildFromURLA(char* url) = 0;
    virtual HRESULT WINAPI Duplicate(IDirectPlay8AddressQIN** out) = 0;
    virtual HRESULT WINAPI SetEqual(IDirectPlay8AddressQIN* other) = 0;
    virtual HRESULT WINAPI IsEqual(IDirectPlay8AddressQIN* other) = 0;
    virtual HRESULT WINAPI Clear() = 0;
    virtual HRESULT WINAPI GetURLW(WCHAR* url, DWORD* units) = 0;
    virtual HRESULT WINAPI GetURLA(char* url, DWORD* characters) = 0;
    virtual HRESULT WINAPI GetSP(GUID* provider) = 0;
    virtual HRESULT WINAPI GetUserData(void* buffer, DWORD* size) = 0;
    virtual HRESULT WINAPI SetSP(const GUID* provider) = 0;
    virtual HRESULT WINAPI SetUserData(const void* data, DWORD size) = 0;
    virtual HRESULT WINAPI GetNumComponents(DWORD* count) = 0;
    virtual HRESULT WINAPI GetComponentByName(const WCHAR* name, void* buffer, DWORD* size, DWORD* type) = 0;
    virtual HRESULT WINAPI GetComponentByIndex(DWORD index, WCHAR* name, DWORD* nameUnits, void* buffer,
                                               DWORD* size, DWORD* type) = 0;
    virtual HRESULT WINAPI AddComponent(const WCHAR* name, const void* data, DWORD size, DWORD type) = 0;
    virtual HRESULT WINAPI GetDevice(GUID* device) = 0;
    virtual HRESULT WINAPI SetDevice(const GUID* device) = 0;
    virtual HRESULT WINAPI BuildFromDPADDRESS(void* address, DWORD size) = 0;

protected:
    // Protected and non-virtual: the object cannot be deleted through an interface pointer, and a
    // virtual destructor would add slots to the table.
    ~IDirectPlay8AddressQIN() = default;
};

class IDirectPlay8PeerQIN : public IUnknownQIN {
public:
    // The context given here is the first argument of every call to the handler.
    virtual HRESULT WINAPI Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DWORD flags) = 0;
    virtual HRESULT WINAPI EnumServiceProviders(const GUID* provider, const GUID* application,
                                                DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* size, DWORD* count,
                                                DWORD flags) = 0;
    virtual HRESULT WINAPI CancelAsyncOperation(DPNHANDLE handle, DWORD flags) = 0;
    virtual HRESULT WINAPI Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host,
                                   IDirectPlay8AddressQIN* device, const void* security, const void* credentials,
                                   const void* userData, DWORD userSize, void* playerContext, void* asyncContext,
                                   DPNHANDLE* handle, DWORD flags) = 0;
    // Sends count DPN_BUFFER_DESC blocks to one id, with the DPNSEND bits in flags.
    virtual HRESULT WINAPI SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD timeout,
                                  void* asyncContext, DPNHANDLE* handle, DWORD flags) = 0;
    virtual HRESULT WINAPI GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags) = 0;
    virtual HRESULT WINAPI Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN** devices,
                                DWORD deviceCount, const void* security, const void* credentials,
                                void* playerContext, DWORD flags) = 0;
    virtual HRESULT WINAPI GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD flags) = 0;
    virtual HRESULT WINAPI SetApplicationDesc(const DPN_APPLICATION_DESC* desc, DWORD flags) = 0;
    virtual HRESULT WINAPI CreateGroup(const DPN_GROUP_INFO* info, void* groupContext, void* asyncContext,
                                       DPNHANDLE* handle, DWORD flags) = 0;
    virtual HRESULT WINAPI DestroyGroup(DPNID group, void* asyncContext, DPNHANDLE* handle, DWORD flags) = 0;
    virtual HRESULT WINAPI AddPlayerToGroup(DPNID group, DPNID player, void* asyncContext, DPNHANDLE* handle,
                                            DWORD flags) = 0;
    virtual HRESULT WINAPI RemovePlayerFromGroup(DPNID group, DPNID player, void* asyncContext, DPNHANDLE* handle,
                                                 DWORD flags) = 0;
    virtual HRESULT WINAPI SetGroupInfo(DPNID group, DPN_GROUP_INFO* info, void* asyncContext, DPNHANDLE* handle,
                                        DWORD flags) = 0;
    virtual HRESULT WINAPI GetGroupInfo(DPNID group, DPN_GROUP_INFO* info, DWORD* size, DWORD flags) = 0;
    virtual HRESULT WINAPI EnumPlayersAndGroups(DPNID* ids, DWORD* count, DWORD flags) = 0;
    virtual HRESULT WINAPI EnumGroupMembers(DPNID group, DPNID* ids, DWORD* count, DWORD flags) = 0;
    virtual HRESULT WINAPI SetPeerInfo(const DPN_PLAYER_INFO* info, void* asyncContext, DPNHANDLE* handle,
                                       DWORD flags) = 0;
    virtual HRESULT WINAPI GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) = 0;
    virtual HRESULT WINAPI GetPeerAddress(DPNID player, IDirectPlay8AddressQIN** address, DWORD flags) = 0;
    virtual HRESULT WINAPI GetLocalHostAddresses(IDirectPlay8AddressQIN** addresses, DWORD* count, DWORD flags) = 0;
    virtual HRESULT WINAPI Close(DWORD flags) = 0;
    virtual HRESULT WINAPI EnumHosts(DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host,
                                     IDirectPlay8AddressQIN* device, void* userData, DWORD userSize, DWORD count,
                                     DWORD retryInterval, DWORD timeout, void* userContext, DPNHANDLE* handle,
                                     DWORD flags) = 0;
    virtual HRESULT WINAPI DestroyPeer(DPNID player, const void* data, DWORD size, DWORD flags) = 0;
    // Takes the hBufferHandle that a DPNMSG_RECEIVE handed out.
    virtual HRESULT WINAPI ReturnBuffer(DPNHANDLE buffer, DWORD flags) = 0;
    virtual HRESULT WINAPI GetPlayerContext(DPNID player, void** context, DWORD flags) = 0;
    virtual HRESULT WINAPI GetGroupContext(DPNID group, void** context, DWORD flags) = 0;
    // GetCaps and SetCaps take DPN_CAPS_EX, but the buffer may be only the 20-byte DPN_CAPS part.
    virtual HRESULT WINAPI GetCaps(DPN_CAPS_EX* caps, DWORD flags) = 0;
    virtual HRESULT WINAPI SetCaps(const DPN_CAPS_EX* caps, DWORD flags) = 0;
    virtual HRESULT WINAPI SetSPCaps(const GUID* provider, const DPN_SP_CAPS* caps, DWORD flags) = 0;
    virtual HRESULT WINAPI GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps, DWORD flags) = 0;
    virtual HRESULT WINAPI GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, DWORD flags) = 0;
    virtual HRESULT WINAPI RegisterLobby(DPNHANDLE handle, IDirectPlay8LobbiedApplicationQIN* lobbied,
                                         DWORD flags) = 0;
    virtual HRESULT WINAPI TerminateSession(void* data, DWORD size, DWORD flags) = 0;

protected:
    // Protected and non-virtual, as for the address interface, so the table keeps exactly the
    // slots declared.
    ~IDirectPlay8PeerQIN() = default;
};

// The lobbied application interface, whose pointer RegisterLobby takes. Its slots follow the same
// ordering rule.
class IDirectPlay8LobbiedApplicationQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DPNHANDLE* connection,
                                      DWORD flags) = 0;
    virtual HRESULT WINAPI RegisterProgram(void* description, DWORD flags) = 0;
    virtual HRESULT WINAPI UnRegisterProgram(GUID* application, DWORD flags) = 0;
    virtual HRESULT WINAPI Send(DPNHANDLE target, BYTE* data, DWORD size, DWORD flags) = 0;
    virtual HRESULT WINAPI SetAppAvailable(BOOL available, DWORD flags) = 0;
    virtual HRESULT WINAPI UpdateStatus(DPNHANDLE lobby, DWORD status, DWORD flags) = 0;
    virtual HRESULT WINAPI Close(DWORD flags) = 0;
    virtual HRESULT WINAPI GetConnectionSettings(DPNHANDLE lobby, void* settings, DWORD* size, DWORD flags) = 0;
    virtual HRESULT WINAPI SetConnectionSettings(DPNHANDLE lobby, const void* settings, DWORD flags) = 0;

protected:
    // Protected and non-virtual like the other interfaces, so no destructor slot is added to the
    // table.
    ~IDirectPlay8LobbiedApplicationQIN() = default;
};
