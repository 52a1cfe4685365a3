// DirectPlay 4 and its lobby as 32-bit Windows code sees them: result
// codes, flags, the structures a game passes and receives, and the
// interfaces our objects present (methods in the published table order,
// stdcall). With the A interfaces every text is ANSI, else UTF-16; a
// pointer to either travels as void*.
#pragma once

#include "common/comobject.h"

#include <cstddef>

using DPID = DWORD;

// --- Results -------------------------------------------------------------------

constexpr HRESULT DP_OK = S_OK;
// Games compare results against these exact values, so none may change. DPERR_INVALIDPARAMS,
// DPERR_OUTOFMEMORY, DPERR_GENERIC and DPERR_UNSUPPORTED are the generic COM results, so a game
// testing for one also matches that code from any other source.
constexpr HRESULT DPERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88770005);
constexpr HRESULT DPERR_ACCESSDENIED = static_cast<HRESULT>(0x8877000A);
// Goes with calls that take a DWORD* size alongside a buffer, such as GetPlayerName and
// GetSessionDesc.
constexpr HRESULT DPERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x8877001E);
constexpr HRESULT DPERR_CANTCREATEPLAYER = static_cast<HRESULT>(0x8877003C);
constexpr HRESULT DPERR_INVALIDFLAGS = static_cast<HRESULT>(0x88770078);
constexpr HRESULT DPERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DPERR_INVALIDPLAYER = static_cast<HRESULT>(0x88770096);
constexpr HRESULT DPERR_NOCONNECTION = static_cast<HRESULT>(0x887700AA);
constexpr HRESULT DPERR_NOMESSAGES = static_cast<HRESULT>(0x887700BE);
constexpr HRESULT DPERR_NOSESSIONS = static_cast<HRESULT>(0x887700DC);
constexpr HRESULT DPERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DPERR_USERCANCEL = static_cast<HRESULT>(0x88770118);
constexpr HRESULT DPERR_CANNOTCREATESERVER = static_cast<HRESULT>(0x88770122);
constexpr HRESULT DPERR_UNINITIALIZED = static_cast<HRESULT>(0x88770140);
constexpr HRESULT DPERR_INVALIDPASSWORD = static_cast<HRESULT>(0x88770154);
constexpr HRESULT DPERR_CONNECTIONLOST = static_cast<HRESULT>(0x88770168);
constexpr HRESULT DPERR_NOTLOBBIED = static_cast<HRESULT>(0x8877042E);
constexpr HRESULT DPERR_GENERIC = E_FAIL;
constexpr HRESULT DPERR_UNSUPPORTED = E_NOTIMPL;

// --- Flags and constants -----------------------------------------------------------

constexpr DWORD DPSESSION_MIGRATEHOST = 0x0004;
constexpr DWORD DPSESSION_PASSWORDREQUIRED = 0x0400;
constexpr DWORD DPSESSION_CLIENTSERVER = 0x1000;
constexpr DWORD DPSESSION_DIRECTPLAYPROTOCOL = 0x2000;
// The session flags carried to the other side through the description.
constexpr DWORD kCarriedSessionFlags = 0x2A61;
// What SetSessionDesc may add to an open session's flags.
constexpr DWORD kChangeableSessionFlags = 0x46A1;

// Flags for Open: JOIN enters a session found by enumeration, and CREATE hosts a new one.
constexpr DWORD DPOPEN_JOIN = 0x0001;
constexpr DWORD DPOPEN_CREATE = 0x0002;
constexpr DWORD DPOPEN_RETURNSTATUS = 0x0080;

// Flags for EnumSessions: ASYNC keeps enumeration running after the call returns, and STOPASYNC
// ends it. The Imp tracks that one running enumeration in mEnumHandle.
constexpr DWORD DPENUMSESSIONS_ASYNC = 0x0010;
constexpr DWORD DPENUMSESSIONS_STOPASYNC = 0x0020;
// Goes in the flags argument of LPDPENUMSESSIONSCALLBACK2, not of EnumSessions. It marks a call
// that reports the timeout rather than a session.
constexpr DWORD DPESC_TIMEDOUT = 0x0001;

// Filters for EnumPlayers. DirectPlay4 does not pass that method's flags on, so none of them
// narrows the list.
constexpr DWORD DPENUMPLAYERS_LOCAL = 0x0008;
constexpr DWORD DPENUMPLAYERS_REMOTE = 0x0010;
constexpr DWORD DPENUMPLAYERS_SERVERPLAYER = 0x0100;

// DPPLAYER_SERVERPLAYER has the same value as DPENUMPLAYERS_SERVERPLAYER; which meaning a bit
// carries depends on the field that holds it.
constexpr DWORD DPPLAYER_SERVERPLAYER = 0x0100;
constexpr DWORD DPPLAYER_SPECTATOR = 0x0200;

constexpr DWORD DPSEND_GUARANTEED = 0x0001;
// Leaves the message in the queue, so the next Receive without this flag returns the same message.
constexpr DWORD DPRECEIVE_PEEK = 0x0008;

// DPPLAYERTYPE_PLAYER goes in dwPlayerType of the create and destroy messages, and the DPSYS_
// values go in their dwType. dwType is the first field of both structures, so a game reads it
// before treating the bytes as either layout.
constexpr DWORD DPPLAYERTYPE_PLAYER = 1;
constexpr DWORD DPSYS_CREATEPLAYERORGROUP = 0x0003;
constexpr DWORD DPSYS_DESTROYPLAYERORGROUP = 0x0005;
constexpr DWORD DPSYS_SESSIONLOST = 0x0031;

// The port DirectPlay 4 sessions are hosted on and looked for at.
constexpr std::uint16_t kDirectPlay4Port = 26662;

// --- Structures --------------------------------------------------------------------

struct DPNAME {
    DWORD dwSize;
    DWORD dwFlags;
    void* lpszShortName; // char* or WCHAR*
    void* lpszLongName;
};
// Two DWORDs and two pointers make 16 bytes only when pointers are 4 bytes. This assert and the
// ones below stop a build whose layout differs from what 32-bit code passes.
static_assert(sizeof(DPNAME) == 16);

// guidInstance names one session and guidApplication the game. The two text pointers follow the
// interface's text form.
struct DPSESSIONDESC2 {
    DWORD dwSize;
    DWORD dwFlags;
    GUID guidInstance;
    GUID guidApplication;
    DWORD dwMaxPlayers;
    DWORD dwCurrentPlayers;
    void* lpszSessionName;
    void* lpszPassword;
    DWORD dwReserved1;
    DWORD dwReserved2;
    DWORD dwUser1;
    DWORD dwUser2;
    DWORD dwUser3;
    DWORD dwUser4;
};
static_assert(sizeof(DPSESSIONDESC2) == 80);
// Worked offsets: dwSize and dwFlags reach 8, two 16-byte GUIDs reach 40, and two counts reach 48,
// where lpszSessionName sits. Two pointers and two reserved DWORDs then reach 64 for dwUser1, and
// four user DWORDs end at 80.
static_assert(offsetof(DPSESSIONDESC2, lpszSessionName) == 48);
static_assert(offsetof(DPSESSIONDESC2, dwUser1) == 64);

// 48 bytes: four DWORDs make 16, lpData reaches 20, dwDataSize 24, the 16-byte DPNAME 40,
// dpIdParent 44 and dwFlags 48. lpData and the name texts are pointers, so the structure alone
// does not hold the player's data or name.
struct DPMSG_CREATEPLAYERORGROUP {
    DWORD dwType;
    DWORD dwPlayerType;
    DPID dpId;
    DWORD dwCurrentPlayers;
    void* lpData;
    DWORD dwDataSize;
    DPNAME dpnName;
    DPID dpIdParent;
    DWORD dwFlags;
};
static_assert(sizeof(DPMSG_CREATEPLAYERORGROUP) == 48);

// 52 bytes: three DWORDs make 12, the local and remote data each add a pointer and a size to reach
// 28, then the DPNAME reaches 44, dpIdParent 48 and dwFlags 52.
struct DPMSG_DESTROYPLAYERORGROUP {
    DWORD dwType;
    DWORD dwPlayerType;
    DPID dpId;
    void* lpLocalData;
    DWORD dwLocalDataSize;
    void* lpRemoteData;
    DWORD dwRemoteDataSize;
    DPNAME dpnName;
    DPID dpIdParent;
    DWORD dwFlags;
};
static_assert(sizeof(DPMSG_DESTROYPLAYERORGROUP) == 52);

// A GUID naming what the data is, then dwDataSize bytes at lpData: 16 + 4 + 4 makes 24.
// CreateCompoundAddress takes count of these in one array.
struct DPCOMPOUNDADDRESSELEMENT {
    GUID guidDataType;
    DWORD dwDataSize;
    void* lpData;
};
static_assert(sizeof(DPCOMPOUNDADDRESSELEMENT) == 24);

using LPDPENUMCONNECTIONSCALLBACK = BOOL(WINAPI*)(const GUID* provider, void* connection, DWORD size,
                                                  const DPNAME* name, DWORD flags, void* context);
using LPDPENUMSESSIONSCALLBACK2 = BOOL(WINAPI*)(const DPSESSIONDESC2* session, DWORD* timeout, DWORD flags,
                                                void* context);
using LPDPENUMPLAYERSCALLBACK2 = BOOL(WINAPI*)(DPID id, DWORD type, const DPNAME* name, DWORD flags,
                                               void* context);

// --- Interfaces --------------------------------------------------------------------

class IDirectPlay4QIN : public IUnknownQIN {
public:
    // Slots follow those of IUnknownQIN. Inserting, removing or moving an entry shifts every later
    // slot, and a game calling by slot would reach the wrong method.
    virtual HRESULT WINAPI AddPlayerToGroup(DPID group, DPID player) = 0;
    virtual HRESULT WINAPI Close() = 0;
    virtual HRESULT WINAPI CreateGroup(DPID* group, DPNAME* name, void* data, DWORD size, DWORD flags) = 0;
    virtual HRESULT WINAPI CreatePlayer(DPID* player, DPNAME* name, HANDLE event, void* data, DWORD size,
                                        DWORD flags) = 0;
    virtual HRESULT WINAPI DeletePlayerFromGroup(DPID group, DPID player) = 0;
    virtual HRESULT WINAPI DestroyGroup(DPID group) = 0;
    virtual HRESULT WINAPI DestroyPlayer(DPID player) = 0;
    virtual HRESULT WINAPI EnumGroupPlayers(DPID group, GUID* instance, LPDPENUMPLAYERSCALLBACK2 callback,
                                            void* context, DWORD flags) = 0;
    virtual HRESULT WINAPI EnumGroups(GUID* instance, LPDPENUMPLAYERSCALLBACK2 callback, void* context,
                                      DWORD flags) = 0;
    virtual HRESULT WINAPI EnumPlayers(GUID* instance, LPDPENUMPLAYERSCALLBACK2 callback, void* context,
                                       DWORD flags) = 0;
    virtual HRESULT WINAPI EnumSessions(DPSESSIONDESC2* desc, DWORD timeout, LPDPENUMSESSIONSCALLBACK2 callback,
                                        void* context, DWORD flags) = 0;
    virtual HRESULT WINAPI GetCaps(void* caps, DWORD flags) = 0;
    virtual HRESULT WINAPI GetGroupData(DPID group, void* data, DWORD* size, DWORD flags) = 0;
    virtual HRESULT WINAPI GetGroupName(DPID group, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI GetMessageCount(DPID player, DWORD* count) = 0;
    virtual HRESULT WINAPI GetPlayerAddress(DPID player, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI GetPlayerCaps(DPID player, void* caps, DWORD flags) = 0;
    virtual HRESULT WINAPI GetPlayerData(DPID player, void* data, DWORD* size, DWORD flags) = 0;
    virtual HRESULT WINAPI GetPlayerName(DPID player, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI GetSessionDesc(void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI Initialize(GUID* guid) = 0;
    virtual HRESULT WINAPI Open(DPSESSIONDESC2* desc, DWORD flags) = 0;
    virtual HRESULT WINAPI Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size) = 0;
    // from is part of the interface, but DirectPlay4 drops it before calling mImp.
    virtual HRESULT WINAPI Send(DPID from, DPID to, DWORD flags, void* data, DWORD size) = 0;
    virtual HRESULT WINAPI SetGroupData(DPID group, void* data, DWORD size, DWORD flags) = 0;
    virtual HRESULT WINAPI SetGroupName(DPID group, DPNAME* name, DWORD flags) = 0;
    virtual HRESULT WINAPI SetPlayerData(DPID player, void* data, DWORD size, DWORD flags) = 0;
    virtual HRESULT WINAPI SetPlayerName(DPID player, DPNAME* name, DWORD flags) = 0;
    virtual HRESULT WINAPI SetSessionDesc(DPSESSIONDESC2* desc, DWORD flags) = 0;
    virtual HRESULT WINAPI AddGroupToGroup(DPID parent, DPID group) = 0;
    virtual HRESULT WINAPI CreateGroupInGroup(DPID parent, DPID* group, DPNAME* name, void* data, DWORD size,
                                              DWORD flags) = 0;
    virtual HRESULT WINAPI DeleteGroupFromGroup(DPID parent, DPID group) = 0;
    virtual HRESULT WINAPI EnumConnections(const GUID* application, LPDPENUMCONNECTIONSCALLBACK callback,
                                           void* context, DWORD flags) = 0;
    virtual HRESULT WINAPI EnumGroupsInGroup(DPID group, GUID* instance, LPDPENUMPLAYERSCALLBACK2 callback,
                                             void* context, DWORD flags) = 0;
    virtual HRESULT WINAPI GetGroupConnectionSettings(DWORD flags, DPID group, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI InitializeConnection(void* connection, DWORD flags) = 0;
    virtual HRESULT WINAPI SecureOpen(const DPSESSIONDESC2* desc, DWORD flags, const void* security,
                                      const void* credentials) = 0;
    virtual HRESULT WINAPI SendChatMessage(DPID from, DPID to, DWORD flags, void* chat) = 0;
    virtual HRESULT WINAPI SetGroupConnectionSettings(DWORD flags, DPID group, void* connection) = 0;
    virtual HRESULT WINAPI StartSession(DWORD flags, DPID group) = 0;
    virtual HRESULT WINAPI GetGroupFlags(DPID group, DWORD* flags) = 0;
    virtual HRESULT WINAPI GetGroupParent(DPID group, DPID* parent) = 0;
    virtual HRESULT WINAPI GetPlayerAccount(DPID player, DWORD flags, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI GetPlayerFlags(DPID player, DWORD* flags) = 0;
    virtual HRESULT WINAPI GetGroupOwner(DPID group, DPID* owner) = 0;
    virtual HRESULT WINAPI SetGroupOwner(DPID group, DPID owner) = 0;
    virtual HRESULT WINAPI SendEx(DPID from, DPID to, DWORD flags, void* data, DWORD size, DWORD priority,
                                  DWORD timeout, void* context, DWORD* messageId) = 0;
    virtual HRESULT WINAPI GetMessageQueue(DPID from, DPID to, DWORD flags, DWORD* messages, DWORD* bytes) = 0;
    virtual HRESULT WINAPI CancelMessage(DWORD messageId, DWORD flags) = 0;
    virtual HRESULT WINAPI CancelPriority(DWORD lowest, DWORD highest, DWORD flags) = 0;

protected:
    // Protected and non-virtual, so deleting an object through an IDirectPlay4QIN pointer does not
    // compile.
    ~IDirectPlay4QIN() = default;
};

// The same slot-order rule holds here. Addresses and connections travel as void* with a separate
// size.
class IDirectPlayLobby3QIN : public IUnknownQIN {
public:
    // outer is the aggregating object, as in COM creation calls; the new interface is written
    // through directPlay.
    virtual HRESULT WINAPI Connect(DWORD flags, void** directPlay, void* outer) = 0;
    virtual HRESULT WINAPI CreateAddress(const GUID* provider, const GUID* dataType, const void* data, DWORD size,
                                         void* address, DWORD* addressSize) = 0;
    virtual HRESULT WINAPI EnumAddress(void* callback, const void* address, DWORD size, void* context) = 0;
    virtual HRESULT WINAPI EnumAddressTypes(void* callback, const GUID* provider, void* context, DWORD flags) = 0;
    virtual HRESULT WINAPI EnumLocalApplications(void* callback, void* context, DWORD flags) = 0;
    virtual HRESULT WINAPI GetConnectionSettings(DWORD application, void* data, DWORD* size) = 0;
    virtual HRESULT WINAPI ReceiveLobbyMessage(DWORD flags, DWORD application, DWORD* messageFlags, void* data,
                                               DWORD* size) = 0;
    virtual HRESULT WINAPI RunApplication(DWORD flags, DWORD* application, void* connection, HANDLE event) = 0;
    virtual HRESULT WINAPI SendLobbyMessage(DWORD flags, DWORD application, void* data, DWORD size) = 0;
    virtual HRESULT WINAPI SetConnectionSettings(DWORD flags, DWORD application, void* connection) = 0;
    virtual HRESULT WINAPI SetLobbyMessageEvent(DWORD flags, DWORD application, HANDLE event) = 0;
    // elements points to count entries. The combined address is written to address, with its size
    // passed through size.
    virtual HRESULT WINAPI CreateCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count,
                                                 void* address, DWORD* size) = 0;
    virtual HRESULT WINAPI ConnectEx(DWORD flags, const IID* riid, void** object, void* outer) = 0;
    virtual HRESULT WINAPI RegisterApplication(DWORD flags, void* description) = 0;
    virtual HRESULT WINAPI UnregisterApplication(DWORD flags, const GUID* application) = 0;
    virtual HRESULT WINAPI WaitForConnectionSettings(DWORD flags) = 0;

protected:
    // As with IDirectPlay4QIN, the protected destructor keeps delete from being used through this
    // interface.
    ~IDirectPlayLobby3QIN() = default;
};
