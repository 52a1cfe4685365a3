// IDirectPlay8Peer: the object a game uses for peer-to-peer sessions. It
// checks the game's arguments, keeps the session's description, the
// player records and the capability records, and hands the network work to
// its network thread, which speaks the runtime's own UDP protocol with
// peers of the same runtime. Everything the session reports reaches the
// game as DPN_MSGID messages through the handler given to Initialize.
#pragma once

#include "dpnet/dplay8Types.h"
#include "dpnet/networkThread.h"

// DirectPlay8PeerImp does the peer's work, and DirectPlay8Peer is the COM-facing wrapper. Most of
// the wrapper's inline methods pass their arguments unchanged to its mImp. The group calls go to
// NoGroups instead, and SetCaps, SetSPCaps, RegisterLobby and TerminateSession return S_OK without
// reaching mImp. The Imp owns the game's handler, the session description and the player store,
// and lends all three by reference to mThread, so the game's calls and the network thread act on
// the same state. Members are built in declaration order and destroyed in reverse: the handler
// exists before the store and thread that bind to it, and the thread is gone before anything it
// refers to.
class DirectPlay8PeerImp : public ComImp {
public:
    explicit DirectPlay8PeerImp(void* wrapper);
    ~DirectPlay8PeerImp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DWORD flags);
    HRESULT EnumServiceProviders(const GUID* provider, const GUID* application, DPN_SERVICE_PROVIDER_INFO* buffer,
                                 DWORD* size, DWORD* count, DWORD flags);
    HRESULT CancelAsyncOperation(DPNHANDLE handle, DWORD flags);
    HRESULT Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host, IDirectPlay8AddressQIN* device,
                    const void* security, const void* credentials, const void* userData, DWORD userSize,
                    void* playerContext, void* asyncContext, DPNHANDLE* handle, DWORD flags);
    HRESULT SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD timeout, void* asyncContext,
                   DPNHANDLE* handle, DWORD flags);
    HRESULT GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags);
    HRESULT Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN** devices, DWORD deviceCount,
                 const void* security, const void* credentials, void* playerContext, DWORD flags);
    HRESULT GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD flags);
    HRESULT SetApplicationDesc(const DPN_APPLICATION_DESC* desc, DWORD flags);
    HRESULT EnumPlayersAndGroups(DPNID* ids, DWORD* count, DWORD flags);
    HRESULT SetPeerInfo(const DPN_PLAYER_INFO* info, void* asyncContext, DPNHANDLE* handle, DWORD flags);
    HRESULT GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags);
    HRESULT Close(DWORD flags);
    HRESULT EnumHosts(DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host, IDirectPlay8AddressQIN* device,
                      void* userData, DWORD userSize, DWORD count, DWORD retryInterval, DWORD timeout,
                      void* userContext, DPNHANDLE* handle, DWORD flags);
    HRESULT DestroyPeer(DPNID player, const void* data, DWORD size, DWORD flags);
    HRESULT ReturnBuffer(DPNHANDLE buffer, DWORD flags);
    HRESULT GetPlayerContext(DPNID player, void** context, DWORD flags);
    HRESULT GetGroupContext(DPNID group, void** context, DWORD flags);
    HRESULT GetCaps(DPN_CAPS_EX* caps, DWORD flags);
    HRESULT GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps, DWORD flags);
    HRESULT GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, DWORD flags);

    // The network side, for the runtime's own tests.
    dpnet::NetworkThread& Thread() { return mThread; }

private:
    // E_FAIL, logged, when a synchronous call comes from the network thread
    // (from the game's handler): it would wait for itself.
    bool RefusedOnNetworkThread(const char* method) const;
    // Close's work, also for the destructor on the network thread.
    void Shutdown();

    bool mInitialized = false;
    DWORD mFlags = 0;
    // mPlayers and mThread are built from this handler by reference, so it must stay declared
    // above both of them. Moving it below them would hand them a reference to an object that is
    // not yet constructed.
    dpnet::GameHandler mHandler;
    dpnet::SessionDescription mDescription;
    // Bound to mHandler through its constructor and also passed to mThread. This way the game's
    // calls and the network thread read and change the same player records.
    dpnet::PlayerStore mPlayers{mHandler};
    // Both caps records start zero-filled through value initialisation. The wrapper's SetCaps and
    // SetSPCaps never reach them.
    DPN_SP_CAPS mSpCaps{};
    DPN_CAPS_EX mCaps{};
    // Last: it goes first, while what it points at is still there.
    dpnet::NetworkThread mThread{mHandler, mPlayers, mDescription};
};

// Each inline override is a one-line forward to mImp with the same arguments in the same order. A
// new interface method that needs real work therefore needs both a forward here and a
// DirectPlay8PeerImp method.
class DirectPlay8Peer final : public ComWrapper<IDirectPlay8PeerQIN, DirectPlay8PeerImp> {
public:
    // Overridden here and defined out of line. Unlike the methods below it, it has no
    // DirectPlay8PeerImp counterpart to forward to.
    ULONG WINAPI Release() override;
    HRESULT WINAPI Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DWORD flags) override
    {
        return mImp.Initialize(context, handler, flags);
    }
    HRESULT WINAPI EnumServiceProviders(const GUID* provider, const GUID* application,
                                        DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* size, DWORD* count,
                                        DWORD flags) override
    {
        return mImp.EnumServiceProviders(provider, application, buffer, size, count, flags);
    }
    HRESULT WINAPI CancelAsyncOperation(DPNHANDLE handle, DWORD flags) override
    {
        return mImp.CancelAsyncOperation(handle, flags);
    }
    HRESULT WINAPI Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host,
                           IDirectPlay8AddressQIN* device, const void* security, const void* credentials,
                           const void* userData, DWORD userSize, void* playerContext, void* asyncContext,
                           DPNHANDLE* handle, DWORD flags) override
    {
        return mImp.Connect(desc, host, device, security, credentials, userData, userSize, playerContext,
                            asyncContext, handle, flags);
    }
    HRESULT WINAPI SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD timeout, void* asyncContext,
                          DPNHANDLE* handle, DWORD flags) override
    {
        return mImp.SendTo(to, buffers, count, timeout, asyncContext, handle, flags);
    }
    HRESULT WINAPI GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags) override
    {
        return mImp.GetSendQueueInfo(player, messages, bytes, flags);
    }
    HRESULT WINAPI Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN** devices, DWORD deviceCount,
                        const void* security, const void* credentials, void* playerContext, DWORD flags) override
    {
        return mImp.Host(desc, devices, deviceCount, security, credentials, playerContext, flags);
    }
    HRESULT WINAPI GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD flags) override
    {
        return mImp.GetApplicationDesc(buffer, size, flags);
    }
    HRESULT WINAPI SetApplicationDesc(const DPN_APPLICATION_DESC* desc, DWORD flags) override
    {
        return mImp.SetApplicationDesc(desc, flags);
    }
    // Groups are not offered: a game told S_OK would wait for a
    // DPN_MSGID_CREATE_GROUP that never comes.
    HRESULT WINAPI CreateGroup(const DPN_GROUP_INFO*, void*, void*, DPNHANDLE* handle, DWORD) override
    {
        return NoGroups("CreateGroup", handle);
    }
    HRESULT WINAPI DestroyGroup(DPNID, void*, DPNHANDLE* handle, DWORD) override
    {
        return NoGroups("DestroyGroup", handle);
    }
    HRESULT WINAPI AddPlayerToGroup(DPNID, DPNID, void*, DPNHANDLE* handle, DWORD) override
    {
        return NoGroups("AddPlayerToGroup", handle);
    }
    HRESULT WINAPI RemovePlayerFromGroup(DPNID, DPNID, void*, DPNHANDLE* handle, DWORD) override
    {
        return NoGroups("RemovePlayerFromGroup", handle);
    }
    HRESULT WINAPI SetGroupInfo(DPNID, DPN_GROUP_INFO*, void*, DPNHANDLE* handle, DWORD) override
    {
        return NoGroups("SetGroupInfo", handle);
    }
    HRESULT WINAPI GetGroupInfo(DPNID, DPN_GROUP_INFO*, DWORD* size, DWORD) override
    {
        // Here NoGroups gets the size pointer, because GetGroupInfo has no handle;
        // EnumGroupMembers likewise passes its count pointer.
        return NoGroups("GetGroupInfo", size);
    }
    HRESULT WINAPI EnumPlayersAndGroups(DPNID* ids, DWORD* count, DWORD flags) override
    {
        return mImp.EnumPlayersAndGroups(ids, count, flags);
    }
    HRESULT WINAPI EnumGroupMembers(DPNID, DPNID*, DWORD* count, DWORD) override
    {
        return NoGroups("EnumGroupMembers", count);
    }
    HRESULT WINAPI SetPeerInfo(const DPN_PLAYER_INFO* info, void* asyncContext, DPNHANDLE* handle,
                               DWORD flags) override
    {
        return mImp.SetPeerInfo(info, asyncContext, handle, flags);
    }
    HRESULT WINAPI GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags) override
    {
        return mImp.GetPeerInfo(player, info, size, flags);
    }
    // GetPeerAddress and GetLocalHostAddresses have no DirectPlay8PeerImp counterpart and are
    // defined out of line, not forwarded.
    HRESULT WINAPI GetPeerAddress(DPNID, IDirectPlay8AddressQIN** address, DWORD) override;
    HRESULT WINAPI GetLocalHostAddresses(IDirectPlay8AddressQIN** addresses, DWORD* count, DWORD) override;
    HRESULT WINAPI Close(DWORD flags) override { return mImp.Close(flags); }
    HRESULT WINAPI EnumHosts(DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host, IDirectPlay8AddressQIN* device,
                             void* userData, DWORD userSize, DWORD count, DWORD retryInterval, DWORD timeout,
                             void* userContext, DPNHANDLE* handle, DWORD flags) override
    {
        return mImp.EnumHosts(desc, host, device, userData, userSize, count, retryInterval, timeout, userContext,
                              handle, flags);
    }
    HRESULT WINAPI DestroyPeer(DPNID player, const void* data, DWORD size, DWORD flags) override
    {
        return mImp.DestroyPeer(player, data, size, flags);
    }
    HRESULT WINAPI ReturnBuffer(DPNHANDLE buffer, DWORD flags) override { return mImp.ReturnBuffer(buffer, flags); }
    HRESULT WINAPI GetPlayerContext(DPNID player, void** context, DWORD flags) override
    {
        return mImp.GetPlayerContext(player, context, flags);
    }
    HRESULT WINAPI GetGroupContext(DPNID group, void** context, DWORD flags) override
    {
        return mImp.GetGroupContext(group, context, flags);
    }
    HRESULT WINAPI GetCaps(DPN_CAPS_EX* caps, DWORD flags) override { return mImp.GetCaps(caps, flags); }
    // Accepts and drops the caps. Nothing reaches mImp, so what is passed here has no effect on
    // what GetCaps reports.
    HRESULT WINAPI SetCaps(const DPN_CAPS_EX*, DWORD) override { return S_OK; }
    // The same holds for the provider caps: GetSPCaps is unaffected by this call.
    HRESULT WINAPI SetSPCaps(const GUID*, const DPN_SP_CAPS*, DWORD) override { return S_OK; }
    HRESULT WINAPI GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps, DWORD flags) override
    {
        return mImp.GetSPCaps(provider, caps, flags);
    }
    HRESULT WINAPI GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, DWORD flags) override
    {
        return mImp.GetConnectionInfo(player, info, flags);
    }
    // Lobby registration reports success but nothing is kept; neither the handle nor the interface
    // pointer is used.
    HRESULT WINAPI RegisterLobby(DPNHANDLE, IDirectPlay8LobbiedApplicationQIN*, DWORD) override { return S_OK; }
    // Reports success without ending anything. mImp is not called, so players stay and the game
    // gets no message from this call.
    HRESULT WINAPI TerminateSession(void*, DWORD, DWORD) override { return S_OK; }

private:
    // Receives whichever out pointer the group method has (a handle, a size or a count), along
    // with the calling method's name.
    static HRESULT NoGroups(const char* method, DWORD* out);
};

// A new peer (count 1); null when memory ran out.
DirectPlay8Peer* DirectPlay8Peer_Create();
