// IDirectPlay4 and IDirectPlay4A over a DirectPlay 8 peer of its own, driven
// only through the peer's interface: one TCP/IP connection, sessions
// (enumerated, created, joined) on DirectPlay 4's port, one local player,
// plain sends and a receive queue of player and system messages. Groups,
// chat, security and the other services are not offered.
#pragma once

#include "dpnet/dplay8Types.h"
#include "dplayx/dplayTypes.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Holds all state behind the COM object: DirectPlay4 forwards only the calls it implements, and
// the peer's network thread reaches the same object through PeerMessageHandler. Shared fields
// therefore follow the locking rule stated on mQueueLock.
class DirectPlay4Imp : public ComImp {
public:
    // ansi is kept in mAnsi. For every text going in or out, it decides whether the game's
    // pointers hold ANSI or UTF-16.
    DirectPlay4Imp(void* wrapper, bool ansi);
    ~DirectPlay4Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Close();
    HRESULT CreatePlayer(DPID* player, DPNAME* name, HANDLE event, void* data, DWORD size, DWORD flags);
    HRESULT EnumPlayers(LPDPENUMPLAYERSCALLBACK2 callback, void* context);
    HRESULT EnumSessions(DPSESSIONDESC2* desc, DWORD timeout, LPDPENUMSESSIONSCALLBACK2 callback, void* context,
                         DWORD flags);
    HRESULT GetMessageCount(DPID player, DWORD* count);
    HRESULT GetPlayerName(DPID player, void* data, DWORD* size);
    HRESULT GetSessionDesc(void* data, DWORD* size);
    HRESULT Initialize();
    HRESULT Open(DPSESSIONDESC2* desc, DWORD flags);
    HRESULT Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size);
    // Takes no sender, because the wrapper's Send drops its from argument before calling here.
    HRESULT Send(DPID to, DWORD flags, void* data, DWORD size);
    HRESULT SetSessionDesc(DPSESSIONDESC2* desc, DWORD flags);
    HRESULT EnumConnections(LPDPENUMCONNECTIONSCALLBACK callback, void* context, DWORD flags);
    HRESULT InitializeConnection(void* connection, DWORD flags);

    // The peer's message handler; the context is this object's wrapper.
    static HRESULT WINAPI PeerMessageHandler(void* context, DWORD id, void* message);

private:
    // The description's text pointers are raw void*, so the host's name is held apart in name, as
    // UTF-16 whatever the interface's text form is.
    struct KnownHost {
        IDirectPlay8AddressQIN* address = nullptr;
        DPSESSIONDESC2 session{};
        std::optional<std::u16string> name;
    };
    // Orders GUIDs for mKnownHosts, because std::map needs a strict weak ordering and GUID has no
    // operator<.
    struct GuidLess {
        bool operator()(const GUID& a, const GUID& b) const;
    };
    // One entry of the receive queue: bytes holds the DirectPlay 4 message itself, and data and
    // name are the blocks that message's pointers lead to.
    struct QueuedMessage {
        DPID sender = 0;
        std::vector<std::uint8_t> bytes;
        // Low-memory blocks the message's pointers lead to.
        void* data = nullptr;
        void* name = nullptr;
    };

    HRESULT Handle(DWORD id, void* message);
    void EnumerationAnswered(const DPNMSG_ENUM_HOSTS_RESPONSE& response);
    void QueuePlayerMessage(DPNID id, bool created);
    // Takes the message as an rvalue, so the caller hands over its bytes and block pointers rather
    // than keeping them.
    void QueueMessage(QueuedMessage&& message);
    void ReleaseMessage(QueuedMessage& message);
    void EmptyQueue();
    void StopEnumeration();
    void ClearKnownHosts();
    HRESULT UpdateSessionInPeer();
    bool SessionOpen();
    // The texts the game passes and receives, in the interface's form.
    std::optional<std::u16string> TextIn(const void* text) const;
    // The size depends on mAnsi: the same UTF-16 text takes a different number of bytes in ANSI
    // form than in UTF-16 form.
    DWORD TextBytes(const std::u16string& text) const;
    void TextOut(const std::u16string& text, void* at) const;
    void* LowText(const std::u16string& text) const;
    // The player's name from the peer, when it has one.
    bool PeerName(DPNID id, std::optional<std::u16string>* name, std::vector<std::uint8_t>* data);

    // True for the A interface, where every text the game passes or receives is ANSI; false means
    // UTF-16.
    bool mAnsi;
    bool mInitialized = false;
    // The session's flags and counts below are written by the peer's
    // handler on its network thread and read on the game's threads: only
    // under mQueueLock.
    bool mSessionOpen = false;
    bool mIsHost = false;
    DPSESSIONDESC2 mSessionDesc{};
    // Kept as UTF-16 whatever mAnsi is. TextIn converts the game's text on the way in and TextOut
    // converts it on the way out.
    std::optional<std::u16string> mSessionName;
    std::optional<std::u16string> mPassword;
    IDirectPlay8PeerQIN* mPeer = nullptr;
    IDirectPlay8AddressQIN* mConnectionAddress = nullptr;

    // One set of fields, so only one enumeration is tracked at a time. The start tick and timeout
    // are kept together so the time the enumeration has run can be set against its limit.
    DPNHANDLE mEnumHandle = 0;
    DWORD mEnumStartTick = 0;
    DWORD mEnumTimeout = 0;
    LPDPENUMSESSIONSCALLBACK2 mEnumCallback = nullptr;

    // Atomic, unlike the fields under mQueueLock, so the handler thread and the game's threads can
    // read it without taking the lock.
    std::atomic<DPNID> mLocalPlayerId{0};
    // A single flag and a single id, so only one local player is ever tracked.
    bool mLocalPlayerCreated = false;
    DWORD mPlayersCount = 0;
    HANDLE mPlayerEvent = nullptr;
    // Keyed by GUID, so the map holds at most one host per GUID however many answers carry it.
    std::map<GUID, KnownHost, GuidLess> mKnownHosts;

    // Guards the queue, the known hosts and the session's flags and counts.
    // Never held while calling the peer: the peer's handler takes it with
    // the peer's own lock held.
    std::recursive_mutex mQueueLock;
    std::vector<QueuedMessage> mMessages;
    // The first message is the one last handed to the game: its blocks
    // stay until the next Receive.
    bool mFrontMessageDelivered = false;
};

// Each IDirectPlay4 method does one of three things: forwards to mImp, returns DP_OK with no
// effect, or fails through Unsupported. Forwarding calls drop any argument the Imp method has no
// parameter for.
class DirectPlay4 final : public ComWrapper<IDirectPlay4QIN, DirectPlay4Imp> {
public:
    explicit DirectPlay4(bool ansi) : ComWrapper(ansi) {}

    // Calls with nothing to hand back succeed and change nothing, so a game that manages groups or
    // players this way carries on.
    HRESULT WINAPI AddPlayerToGroup(DPID, DPID) override { return DP_OK; }
    HRESULT WINAPI Close() override { return mImp.Close(); }
    // Calls that must hand something back, such as a new group id, fail through Unsupported rather
    // than succeed with their output unset.
    HRESULT WINAPI CreateGroup(DPID*, DPNAME*, void*, DWORD, DWORD) override { return Unsupported("CreateGroup"); }
    HRESULT WINAPI CreatePlayer(DPID* player, DPNAME* name, HANDLE event, void* data, DWORD size,
                                DWORD flags) override
    {
        return mImp.CreatePlayer(player, name, event, data, size, flags);
    }
    HRESULT WINAPI DeletePlayerFromGroup(DPID, DPID) override { return DP_OK; }
    HRESULT WINAPI DestroyGroup(DPID) override { return DP_OK; }
    HRESULT WINAPI DestroyPlayer(DPID) override { return DP_OK; }
    // Returning DP_OK without ever calling the callback leaves the game with an empty list.
    HRESULT WINAPI EnumGroupPlayers(DPID, GUID*, LPDPENUMPLAYERSCALLBACK2, void*, DWORD) override { return DP_OK; }
    HRESULT WINAPI EnumGroups(GUID*, LPDPENUMPLAYERSCALLBACK2, void*, DWORD) override { return DP_OK; }
    // The instance GUID and flags never reach mImp, so DPENUMPLAYERS_LOCAL, REMOTE and
    // SERVERPLAYER change nothing here.
    HRESULT WINAPI EnumPlayers(GUID*, LPDPENUMPLAYERSCALLBACK2 callback, void* context, DWORD) override
    {
        return mImp.EnumPlayers(callback, context);
    }
    HRESULT WINAPI EnumSessions(DPSESSIONDESC2* desc, DWORD timeout, LPDPENUMSESSIONSCALLBACK2 callback,
                                void* context, DWORD flags) override
    {
        return mImp.EnumSessions(desc, timeout, callback, context, flags);
    }
    HRESULT WINAPI GetCaps(void*, DWORD) override { return Unsupported("GetCaps"); }
    HRESULT WINAPI GetGroupData(DPID, void*, DWORD*, DWORD) override { return Unsupported("GetGroupData"); }
    HRESULT WINAPI GetGroupName(DPID, void*, DWORD*) override { return Unsupported("GetGroupName"); }
    HRESULT WINAPI GetMessageCount(DPID player, DWORD* count) override { return mImp.GetMessageCount(player, count); }
    HRESULT WINAPI GetPlayerAddress(DPID, void*, DWORD*) override { return Unsupported("GetPlayerAddress"); }
    HRESULT WINAPI GetPlayerCaps(DPID, void*, DWORD) override { return Unsupported("GetPlayerCaps"); }
    HRESULT WINAPI GetPlayerData(DPID, void*, DWORD*, DWORD) override { return Unsupported("GetPlayerData"); }
    HRESULT WINAPI GetPlayerName(DPID player, void* data, DWORD* size) override
    {
        return mImp.GetPlayerName(player, data, size);
    }
    HRESULT WINAPI GetSessionDesc(void* data, DWORD* size) override { return mImp.GetSessionDesc(data, size); }
    // The GUID argument is ignored.
    HRESULT WINAPI Initialize(GUID*) override { return mImp.Initialize(); }
    HRESULT WINAPI Open(DPSESSIONDESC2* desc, DWORD flags) override { return mImp.Open(desc, flags); }
    HRESULT WINAPI Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size) override
    {
        return mImp.Receive(from, to, flags, data, size);
    }
    // The from player is dropped here, since mImp.Send has no sender parameter.
    HRESULT WINAPI Send(DPID, DPID to, DWORD flags, void* data, DWORD size) override
    {
        return mImp.Send(to, flags, data, size);
    }
    HRESULT WINAPI SetGroupData(DPID, void*, DWORD, DWORD) override { return DP_OK; }
    HRESULT WINAPI SetGroupName(DPID, DPNAME*, DWORD) override { return DP_OK; }
    HRESULT WINAPI SetPlayerData(DPID, void*, DWORD, DWORD) override { return DP_OK; }
    HRESULT WINAPI SetPlayerName(DPID, DPNAME*, DWORD) override { return DP_OK; }
    HRESULT WINAPI SetSessionDesc(DPSESSIONDESC2* desc, DWORD flags) override
    {
        return mImp.SetSessionDesc(desc, flags);
    }
    HRESULT WINAPI AddGroupToGroup(DPID, DPID) override { return DP_OK; }
    HRESULT WINAPI CreateGroupInGroup(DPID, DPID*, DPNAME*, void*, DWORD, DWORD) override
    {
        return Unsupported("CreateGroupInGroup");
    }
    HRESULT WINAPI DeleteGroupFromGroup(DPID, DPID) override { return DP_OK; }
    // The application GUID is dropped; only the callback, context and flags reach mImp.
    HRESULT WINAPI EnumConnections(const GUID*, LPDPENUMCONNECTIONSCALLBACK callback, void* context,
                                   DWORD flags) override
    {
        return mImp.EnumConnections(callback, context, flags);
    }
    HRESULT WINAPI EnumGroupsInGroup(DPID, GUID*, LPDPENUMPLAYERSCALLBACK2, void*, DWORD) override { return DP_OK; }
    HRESULT WINAPI GetGroupConnectionSettings(DWORD, DPID, void*, DWORD*) override
    {
        return Unsupported("GetGroupConnectionSettings");
    }
    HRESULT WINAPI InitializeConnection(void* connection, DWORD flags) override
    {
        return mImp.InitializeConnection(connection, flags);
    }
    // Opening a secure session is not offered: success would leave the
    // game believing a session is open.
    HRESULT WINAPI SecureOpen(const DPSESSIONDESC2*, DWORD, const void*, const void*) override
    {
        return Unsupported("SecureOpen");
    }
    // Reports success without sending anything.
    HRESULT WINAPI SendChatMessage(DPID, DPID, DWORD, void*) override { return DP_OK; }
    HRESULT WINAPI SetGroupConnectionSettings(DWORD, DPID, void*) override { return DP_OK; }
    HRESULT WINAPI StartSession(DWORD, DPID) override { return DP_OK; }
    HRESULT WINAPI GetGroupFlags(DPID, DWORD*) override { return Unsupported("GetGroupFlags"); }
    HRESULT WINAPI GetGroupParent(DPID, DPID*) override { return Unsupported("GetGroupParent"); }
    HRESULT WINAPI GetPlayerAccount(DPID, DWORD, void*, DWORD*) override { return Unsupported("GetPlayerAccount"); }
    HRESULT WINAPI GetPlayerFlags(DPID, DWORD*) override { return Unsupported("GetPlayerFlags"); }
    HRESULT WINAPI GetGroupOwner(DPID, DPID*) override { return Unsupported("GetGroupOwner"); }
    HRESULT WINAPI SetGroupOwner(DPID, DPID) override { return DP_OK; }
    // Only plain Send is offered, so SendEx's priority, timeout and message id are never acted on.
    HRESULT WINAPI SendEx(DPID, DPID, DWORD, void*, DWORD, DWORD, DWORD, void*, DWORD*) override
    {
        return Unsupported("SendEx");
    }
    HRESULT WINAPI GetMessageQueue(DPID, DPID, DWORD, DWORD*, DWORD*) override
    {
        return Unsupported("GetMessageQueue");
    }
    // With SendEx unsupported, no message id is ever handed out; both cancel calls report success
    // without effect.
    HRESULT WINAPI CancelMessage(DWORD, DWORD) override { return DP_OK; }
    HRESULT WINAPI CancelPriority(DWORD, DWORD, DWORD) override { return DP_OK; }

private:
    // The shared failure path. method is the interface method's name, exactly as each caller
    // passes it.
    static HRESULT Unsupported(const char* method);
};

// ansi chooses the ANSI texts of IDirectPlay4A over the UTF-16 texts of IDirectPlay4.
DirectPlay4* DirectPlay4_Create(bool ansi);
