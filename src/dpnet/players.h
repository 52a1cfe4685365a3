// A peer's record of the session's players and groups. It makes and ends
// the records as the session tells it, tells the game through its handler,
// and holds those messages back while a joining peer waits for its own
// player, so that the game hears of the connection before anybody in it.
// Used under the network thread's lock.
#pragma once

#include "dpnet/gameMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace dpnet {

struct PlayerData {
    DPNID id = 0;
    // Low-memory copies: GetPeerInfo hands the game these pointers.
    WCHAR* name = nullptr;
    void* data = nullptr;
    DWORD dataSize = 0;
    void* context = nullptr;
    bool host = false;

    // Takes the name (flag 1) and the data (flag 2) of the information.
    void SetInfo(DWORD flags, const WCHAR* newName, std::size_t nameUnits, const void* newData, DWORD newSize);
    void Release();
};

struct GroupData {
    DPNID id = 0;
    WCHAR* name = nullptr;
    void* data = nullptr;
    DWORD dataSize = 0;
    void* context = nullptr;
    std::vector<PlayerData*> members;
};

class PlayerStore {
public:
    explicit PlayerStore(const GameHandler& handler) : mHandler(handler) {}
    ~PlayerStore();
    PlayerStore(const PlayerStore&) = delete;
    PlayerStore& operator=(const PlayerStore&) = delete;

    DPNID LocalPlayerId() const { return mLocalPlayerId; }
    void SetLocalPlayerId(DPNID id) { mLocalPlayerId = id; }
    // The local player's name and data as SetPeerInfo left them, for the
    // connect request and the host's own player.
    const std::u16string* LocalName() const { return mHasLocalName ? &mLocalName : nullptr; }
    const std::vector<std::uint8_t>& LocalData() const { return mLocalData; }
    void SetLocalInfo(DWORD flags, const WCHAR* name, const void* data, DWORD size);
    void SetLocalContext(void* context) { mLocalContext = context; }

    DPNID NewPlayerId() { return ++mHighestPlayerId; }

    PlayerData* Player(DPNID id) const;
    GroupData* Group(DPNID id) const;
    // The host's record, or null.
    PlayerData* HostPlayer() const;
    const std::vector<PlayerData*>& Players() const { return mPlayers; }
    const std::vector<GroupData*>& Groups() const { return mGroups; }

    // A new record and DPN_MSGID_CREATE_PLAYER (at once, or held back while
    // messages wait) with the context given (the local player's own for
    // the local player); null, nothing changed, for an id already present
    // or before the local player's id is known. No name for 0 units.
    PlayerData* CreatePlayer(DPNID id, bool host, const std::uint8_t* nameUnits, std::uint32_t nameCount,
                             const void* data, DWORD size, void* context = nullptr);
    GroupData* CreateGroup(DPNID id, const std::uint8_t* nameUnits, std::uint32_t nameCount, const void* data,
                           DWORD size);
    void AddPlayerToGroup(DPNID player, DPNID group);
    void DestroyPlayer(DPNID id, DWORD reason);

    // The connect's completion waits here until the own player exists.
    void DelayConnectComplete(const DPNMSG_CONNECT_COMPLETE& message, void* replyCopy);
    bool HasDelayedMessages() const { return !mDelayed.empty(); }
    void DeliverDelayedMessages();
    // A connect that failed after all: what waited is dropped, and the
    // players the game never heard of go without a message.
    void ForgetUndelivered();

    // The player ids a send to `id` reaches besides the local player, and
    // whether the local player is one of them (unless no loopback is
    // asked); false for an unknown player or group.
    bool TargetsOf(DPNID id, bool noLoopback, std::vector<DPNID>* targets, bool* includesLocal) const;

    // Delivers what waits, ends every group and player (reason 3) and
    // forgets the local player.
    void Clear();

private:
    struct Delayed {
        DWORD id;
        DPNMSG_CONNECT_COMPLETE connect; // DPN_MSGID_CONNECT_COMPLETE
        void* reply = nullptr;           // the connect's reply copy
        DPNID target = 0;                // player or group
        DPNID member = 0;                // ADD_PLAYER_TO_GROUP
    };
    void Deliver(const Delayed& message);
    void DestroyGroup(GroupData* group, DWORD reason);

    const GameHandler& mHandler;
    DPNID mLocalPlayerId = 0;
    std::u16string mLocalName;
    bool mHasLocalName = false;
    std::vector<std::uint8_t> mLocalData;
    void* mLocalContext = nullptr;
    std::vector<Delayed> mDelayed;
    std::vector<PlayerData*> mPlayers;
    std::vector<GroupData*> mGroups;
    DPNID mHighestPlayerId = 0;
    DPNID mHighestGroupNumber = 0;
};

} // namespace dpnet
