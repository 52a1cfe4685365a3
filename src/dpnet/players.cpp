/*
 * Keeps the session's player and group records as heap objects in pointer vectors, found by linear
 * search on id. Their names and data live in blocks from GameCopy and GameTextFromWire and are
 * released through GameFree. Creating a player or group, or adding a member, makes a game message
 * that goes to the handler at once unless earlier messages wait in mDelayed; in that case it
 * queues behind them. This lets a connect completion queued by DelayConnectComplete reach the game
 * before any creation that followed it. DeliverDelayedMessages drains that queue in order.
 * Destruction announces group removals and the destroy message before freeing a record, while
 * ForgetUndelivered and the destructor free everything without any message.
 */
#include "dpnet/players.h"

#include "common/logging.h"

#include <algorithm>
#include <cstring>

namespace dpnet {

namespace {

// Removes one pointer in constant time by moving the last entry into its slot, so list order is
// not kept: removing A from [A, B, C] leaves [C, B]. A pointer not in the list is ignored.
// Removing the last entry assigns it to itself and then pops it.
template <class Record>
void RemoveSwapping(std::vector<Record*>& list, Record* record)
{
    auto found = std::find(list.begin(), list.end(), record);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
}

} // namespace

// Only the parts named in flags change. The name is built from exactly nameUnits units, so it need
// not end in a terminator. A null name, a null data pointer or a zero size clears that part.
void PlayerData::SetInfo(DWORD flags, const WCHAR* newName, std::size_t nameUnits, const void* newData,
                         DWORD newSize)
{
    if (flags & DPNINFO_NAME) {
        GameFree(name);
        name = nullptr;
        if (newName) {
            std::u16string text(newName, nameUnits);
            name = GameTextCopy(&text);
        }
    }
    if (flags & DPNINFO_DATA) {
        GameFree(data);
        data = nullptr;
        dataSize = 0;
        if (newData && newSize) {
            data = GameCopy(newData, newSize);
            // When the copy fails the size stays 0, so dataSize is nonzero only while data holds a
            // block of that size.
            dataSize = data ? newSize : 0;
        }
    }
}

// Frees the name and data but not the record itself. The pointers are reset so the record no
// longer refers to freed blocks.
void PlayerData::Release()
{
    GameFree(name);
    GameFree(data);
    name = nullptr;
    data = nullptr;
}

// Frees queued reply copies, groups and players without sending the game any message; Clear is the
// path that announces their end.
PlayerStore::~PlayerStore()
{
    for (Delayed& message : mDelayed)
        GameFree(message.reply);
    for (GroupData* group : mGroups) {
        GameFree(group->name);
        GameFree(group->data);
        delete group;
    }
    for (PlayerData* player : mPlayers) {
        player->Release();
        delete player;
    }
}

void PlayerStore::SetLocalInfo(DWORD flags, const WCHAR* name, const void* data, DWORD size)
{
    if (flags & DPNINFO_NAME) {
        // mHasLocalName tells a null name apart from an empty one, which mLocalName alone cannot
        // do.
        mHasLocalName = name != nullptr;
        mLocalName = name ? std::u16string(name, TextLength(name)) : std::u16string();
    }
    if (flags & DPNINFO_DATA) {
        mLocalData.clear();
        // The data is copied into the store's own vector, so the caller's buffer may go away once
        // this returns.
        if (data && size)
            mLocalData.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
    }
}

// Linear search; returns null when no record has the id.
PlayerData* PlayerStore::Player(DPNID id) const
{
    for (PlayerData* player : mPlayers) {
        if (player->id == id)
            return player;
    }
    return nullptr;
}

GroupData* PlayerStore::Group(DPNID id) const
{
    for (GroupData* group : mGroups) {
        if (group->id == id)
            return group;
    }
    return nullptr;
}

// Returns the first record flagged as host, or null if none is.
PlayerData* PlayerStore::HostPlayer() const
{
    for (PlayerData* player : mPlayers) {
        if (player->host)
            return player;
    }
    return nullptr;
}

PlayerData* PlayerStore::CreatePlayer(DPNID id, bool host, const std::uint8_t* nameUnits, std::uint32_t nameCount,
                                      const void* data, DWORD size, void* context)
{
    // Players are refused until the local id is known, because that id decides below which context
    // a record gets.
    if (!mLocalPlayerId) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: player 0x%x announced before the own player's id; dropped", id);
        return nullptr;
    }
    // Id 0, an id carrying the group bit, and an id already in use are all dropped. This keeps
    // player ids unique and apart from group ids.
    if (!id || (id & kGroupIdBit) || Player(id)) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: player 0x%x is no new player id; dropped", id);
        return nullptr;
    }
    mHighestPlayerId = std::max(mHighestPlayerId, id);
    auto* player = new PlayerData;
    player->id = id;
    player->host = host;
    // The local player's record takes the context stored for it, not the one passed in.
    player->context = id == mLocalPlayerId ? mLocalContext : context;
    // With no name units the name stays null.
    if (nameCount)
        player->name = GameTextFromWire(nameUnits, nameCount);
    if (data && size) {
        player->data = GameCopy(data, size);
        player->dataSize = player->data ? size : 0;
    }
    mPlayers.push_back(player);

    Delayed message{};
    message.id = DPN_MSGID_CREATE_PLAYER;
    message.target = id;
    // Delivered now only when nothing waits; otherwise it queues so the game sees messages in the
    // order they arose.
    if (mDelayed.empty())
        Deliver(message);
    else
        mDelayed.push_back(message);
    return player;
}

GroupData* PlayerStore::CreateGroup(DPNID id, const std::uint8_t* nameUnits, std::uint32_t nameCount,
                                    const void* data, DWORD size)
{
    if (!(id & kGroupIdBit) || Group(id)) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: group 0x%x is no new group id; dropped", id);
        return nullptr;
    }
    // Tracks the highest group number with the group bit masked off.
    mHighestGroupNumber = std::max(mHighestGroupNumber, id & ~kGroupIdBit);
    auto* group = new GroupData;
    group->id = id;
    // Converted even when nameCount is 0, unlike in CreatePlayer.
    group->name = GameTextFromWire(nameUnits, nameCount);
    if (data && size) {
        group->data = GameCopy(data, size);
        group->dataSize = group->data ? size : 0;
    }
    mGroups.push_back(group);
    Delayed message{};
    message.id = DPN_MSGID_CREATE_GROUP;
    message.target = id;
    if (mDelayed.empty())
        Deliver(message);
    else
        mDelayed.push_back(message);
    return group;
}

// Unknown player or group ids are ignored. A player already in the group is not added twice, yet
// the message still goes out or queues.
void PlayerStore::AddPlayerToGroup(DPNID playerId, DPNID groupId)
{
    PlayerData* player = Player(playerId);
    GroupData* group = Group(groupId);
    if (!player || !group)
        return;
    if (std::find(group->members.begin(), group->members.end(), player) == group->members.end())
        group->members.push_back(player);
    Delayed message{};
    message.id = DPN_MSGID_ADD_PLAYER_TO_GROUP;
    message.target = groupId;
    message.member = playerId;
    if (mDelayed.empty())
        Deliver(message);
    else
        mDelayed.push_back(message);
}

// Always queued, never delivered here. The store owns replyCopy until Deliver frees it after the
// handler returns, or until ForgetUndelivered or the destructor frees it undelivered.
void PlayerStore::DelayConnectComplete(const DPNMSG_CONNECT_COMPLETE& connect, void* replyCopy)
{
    Delayed message{};
    message.id = DPN_MSGID_CONNECT_COMPLETE;
    message.connect = connect;
    message.reply = replyCopy;
    mDelayed.push_back(message);
}

void PlayerStore::Deliver(const Delayed& message)
{
    switch (message.id) {
    case DPN_MSGID_CONNECT_COMPLETE: {
        // Copied so the handler gets a writable struct while the queued record stays const.
        DPNMSG_CONNECT_COMPLETE connect = message.connect;
        mHandler.Deliver(DPN_MSGID_CONNECT_COMPLETE, &connect);
        // Freed only after the handler has returned.
        GameFree(message.reply);
        break;
    }
    case DPN_MSGID_CREATE_PLAYER: {
        // The record may have gone while the message waited.
        PlayerData* player = Player(message.target);
        if (!player)
            break;
        // The handler may replace the context in the struct. It is written back to the record, so
        // later messages for this player carry it.
        DPNMSG_CREATE_PLAYER create{sizeof create, player->id, player->context};
        mHandler.Deliver(DPN_MSGID_CREATE_PLAYER, &create);
        player->context = create.pvPlayerContext;
        break;
    }
    case DPN_MSGID_CREATE_GROUP: {
        GroupData* group = Group(message.target);
        if (!group)
            break;
        DPNMSG_CREATE_GROUP create{sizeof create, group->id, 0, nullptr, nullptr};
        mHandler.Deliver(DPN_MSGID_CREATE_GROUP, &create);
        // As with players, the group context the handler sets is kept for later group messages.
        group->context = create.pvGroupContext;
        break;
    }
    case DPN_MSGID_ADD_PLAYER_TO_GROUP: {
        GroupData* group = Group(message.target);
        PlayerData* player = Player(message.member);
        if (!group || !player)
            break;
        DPNMSG_GROUP_MEMBER add{sizeof add, group->id, group->context, player->id, player->context};
        mHandler.Deliver(DPN_MSGID_ADD_PLAYER_TO_GROUP, &add);
        break;
    }
    default:
        break;
    }
}

void PlayerStore::DeliverDelayedMessages()
{
    // Delivery may call back into the peer; each message is taken off the
    // list before it goes out.
    while (!mDelayed.empty()) {
        Delayed message = mDelayed.front();
        mDelayed.erase(mDelayed.begin());
        Deliver(message);
    }
}

// Drops queued messages and all records without telling the game. It zeroes the local id, so
// CreatePlayer refuses players until a new one is set. The local name, data and context are kept,
// unlike in Clear.
void PlayerStore::ForgetUndelivered()
{
    for (Delayed& message : mDelayed)
        GameFree(message.reply);
    mDelayed.clear();
    for (GroupData* group : mGroups) {
        GameFree(group->name);
        GameFree(group->data);
        delete group;
    }
    mGroups.clear();
    for (PlayerData* player : mPlayers) {
        player->Release();
        delete player;
    }
    mPlayers.clear();
    mLocalPlayerId = 0;
}

// Unknown ids are ignored. For each group holding the player, the game first gets
// REMOVE_PLAYER_FROM_GROUP, then DESTROY_PLAYER with the player's context. Only then is the record
// freed, so no handler call sees a freed record.
void PlayerStore::DestroyPlayer(DPNID id, DWORD reason)
{
    PlayerData* player = Player(id);
    if (!player)
        return;
    for (GroupData* group : mGroups) {
        if (std::find(group->members.begin(), group->members.end(), player) == group->members.end())
            continue;
        DPNMSG_GROUP_MEMBER remove{sizeof remove, group->id, group->context, player->id, player->context};
        mHandler.Deliver(DPN_MSGID_REMOVE_PLAYER_FROM_GROUP, &remove);
        RemoveSwapping(group->members, player);
    }
    DPNMSG_DESTROY_PLAYER destroy{sizeof destroy, player->id, player->context, reason};
    mHandler.Deliver(DPN_MSGID_DESTROY_PLAYER, &destroy);
    RemoveSwapping(mPlayers, player);
    player->Release();
    delete player;
}

// group must be a record from mGroups. Members are announced and popped from the back one by one,
// then DESTROY_GROUP goes out before the record is freed.
void PlayerStore::DestroyGroup(GroupData* group, DWORD reason)
{
    while (!group->members.empty()) {
        PlayerData* player = group->members.back();
        DPNMSG_GROUP_MEMBER remove{sizeof remove, group->id, group->context, player->id, player->context};
        mHandler.Deliver(DPN_MSGID_REMOVE_PLAYER_FROM_GROUP, &remove);
        group->members.pop_back();
    }
    DPNMSG_DESTROY_GROUP destroy{sizeof destroy, group->id, group->context, reason};
    mHandler.Deliver(DPN_MSGID_DESTROY_GROUP, &destroy);
    RemoveSwapping(mGroups, group);
    GameFree(group->name);
    GameFree(group->data);
    delete group;
}

// A group id yields that group's members, 0 yields every player, and any other id yields that one
// player; it returns false for an unknown group or player. The local player is never put in
// targets; it only sets includesLocal, and only when noLoopback is false. For example, with local
// id 5 and players 5, 7 and 9, id 0 and noLoopback false give targets [7, 9] and includesLocal
// true.
bool PlayerStore::TargetsOf(DPNID id, bool noLoopback, std::vector<DPNID>* targets, bool* includesLocal) const
{
    *includesLocal = false;
    targets->clear();
    auto take = [&](const PlayerData* player) {
        if (player->id == mLocalPlayerId)
            *includesLocal = !noLoopback;
        else
            targets->push_back(player->id);
    };
    if (id & kGroupIdBit) {
        GroupData* group = Group(id);
        if (!group)
            return false;
        for (const PlayerData* player : group->members)
            take(player);
        return true;
    }
    if (id == 0) {
        for (const PlayerData* player : mPlayers)
            take(player);
        return true;
    }
    PlayerData* player = Player(id);
    if (!player)
        return false;
    take(player);
    return true;
}

void PlayerStore::Clear()
{
    // Queued creations go out first, so the game never gets a destroy for a player or group it was
    // not told of.
    DeliverDelayedMessages();
    // Groups go before players, so each member's removal is announced while the player still
    // exists and DestroyPlayer then finds no groups left.
    while (!mGroups.empty())
        DestroyGroup(mGroups.front(), DPNDESTROYPLAYERREASON_SESSIONTERMINATED);
    // Each call removes the front player's record, so the loop ends; RemoveSwapping moves the last
    // player to the front.
    while (!mPlayers.empty())
        DestroyPlayer(mPlayers.front()->id, DPNDESTROYPLAYERREASON_SESSIONTERMINATED);
    // The local name, data, id and context are reset as well, unlike in ForgetUndelivered.
    mLocalName.clear();
    mHasLocalName = false;
    mLocalData.clear();
    mLocalPlayerId = 0;
    mLocalContext = nullptr;
}

} // namespace dpnet
