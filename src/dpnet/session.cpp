// Session membership: the system messages that build the mesh of
// connections, admit a joining peer once every member reaches it, announce
// and end players, end the session and spread player information.
//
// A message is acted on only where the protocol sends it: what only the
// host sends, only on the host's connection; a connect reply only on the
// connection being connected through; a hello only while connecting. Any
// other is dropped with a log line, as is one that does not fit the state
// this peer is in.
#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "dpnet/address.h"
#include "dpnet/networkThread.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <cstring>

namespace dpnet {

namespace {

// Completion records: the system message type, then the joining peer's
// address block (hello, admitting reply) or the caller's context (peer
// information).
std::vector<std::uint8_t> AddressRecord(std::uint8_t type, const dpwire::Endpoint& address)
{
    std::vector<std::uint8_t> record(17);
    dpwire::Writer writer(record.data(), record.size());
    writer.U8(type);
    writer.Address(address);
    return record;
}

// Reads the address that follows the type byte of a completion record. It returns false when the
// record holds no readable address, for instance a peer-information record whose tail is a context
// pointer.
bool RecordAddress(const MessageJob& message, dpwire::Endpoint* address)
{
    dpwire::Reader reader(message.completionRecord.data() + 1, message.completionRecord.size() - 1);
    return reader.Address(address);
}

// A refused connect's reply closes the connection once it has gone.
constexpr std::uint8_t kCloseAfterDelivery = 0xF0;

// The view borrows the string's storage, so the string must outlive every use of the result. A
// null string gives an empty view.
dpwire::WireText WireTextOf(const std::u16string* text)
{
    dpwire::WireText wire;
    if (text) {
        wire.units = reinterpret_cast<const std::uint8_t*>(text->data());
        wire.count = static_cast<std::uint32_t>(text->size());
    }
    return wire;
}

// Units are assembled low byte first, so bytes 0x41 0x00 compare equal to u'A'. Texts of different
// lengths differ at once, without looking at the units.
bool SameText(const dpwire::WireText& wire, const std::u16string& text)
{
    if (wire.count != text.size())
        return false;
    for (std::uint32_t i = 0; i < wire.count; ++i) {
        if (static_cast<char16_t>(wire.units[2 * i] | wire.units[2 * i + 1] << 8) != text[i])
            return false;
    }
    return true;
}

std::u16string TextOfWire(const dpwire::WireText& wire)
{
    // A count of 0 yields an empty string. Otherwise the units are decoded low byte first, as in
    // SameText.
    std::u16string text(wire.count, u'\0');
    for (std::uint32_t i = 0; i < wire.count; ++i)
        text[i] = static_cast<char16_t>(wire.units[2 * i] | wire.units[2 * i + 1] << 8);
    return text;
}

} // namespace

void NetworkThread::HandleSystemMessage(Connection& connection, const std::uint8_t* data, std::size_t size)
{
    dpwire::SystemMessage message;
    // Undecodable bytes are refused through Refuse rather than just logged like the other drops.
    if (!dpwire::ReadSystemMessage(data, size, &message)) {
        Refuse(connection.Address(), "a malformed system message");
        return;
    }
    // Keep-alives need no state check and produce no log line.
    if (message.type == dpwire::kSystemKeepAlive)
        return;
    // The host connection is matched by identity, not by address.
    bool fromHost = &connection == HostConnection();
    switch (message.type) {
    case dpwire::kSystemConnect:
        // A non-host answers a connect with DPNERR_NOTHOST instead of silently dropping it, so the
        // requester learns why.
        if (!mHosting) {
            ReplyToConnect(connection.Address(), DPNERR_NOTHOST);
            return;
        }
        HandleConnect(connection, message);
        return;
    case dpwire::kSystemReachable:
        if (mHosting) {
            HandleReachable(connection, message);
            return;
        }
        break;
    case dpwire::kSystemPeerInfo:
        HandlePeerInfo(connection, message);
        return;
    case dpwire::kSystemHello:
        if (!mHosting && mConnecting) {
            // Remembering the id the sender announced lets HandleCreatePlayer later tie an
            // address-less CREATE_PLAYER to this connection. A zero id or a group id is ignored.
            if (message.playerId && !(message.playerId & kGroupIdBit))
                connection.SetAnnouncedId(message.playerId);
            return;
        }
        break;
    case dpwire::kSystemConnectReply:
        if (!mHosting && mConnecting && fromHost) {
            HandleConnectReply(connection, message);
            return;
        }
        break;
    case dpwire::kSystemContactNewPeer:
        if (fromHost) {
            // The joining peer hears from this one directly; the host learns
            // whether it could.
            Connection* joining = FindConnection(message.address);
            // A connection that is already disconnected is replaced, because a hello on it could
            // not get through. NewConnection may fail, and then nothing is sent.
            if (!joining || joining->Disconnected()) {
                if (joining)
                    DeleteConnection(joining);
                joining = NewConnection(message.address);
            }
            if (!joining)
                return;
            dpwire::SystemMessage hello;
            hello.type = dpwire::kSystemHello;
            hello.playerId = mPlayers.LocalPlayerId();
            // The record carries the joining peer's address, so that when this hello completes
            // SystemMessageCompleted can report REACHABLE for that address to the host.
            SendSystemMessage(joining, hello, false, kPriorityHigh,
                              AddressRecord(dpwire::kSystemHello, message.address));
            return;
        }
        break;
    case dpwire::kSystemCreatePlayer:
        if (fromHost) {
            HandleCreatePlayer(connection, message);
            return;
        }
        break;
    case dpwire::kSystemCreateGroup:
        // Groups are accepted only once this peer has its own id. Members are added only when the
        // group is new, so a repeated announcement adds nobody twice.
        if (fromHost && mPlayers.LocalPlayerId()) {
            if (mPlayers.CreateGroup(message.playerId, message.name.units, message.name.count, message.data.data,
                                     message.data.size)) {
                // Each member id takes 4 bytes, and trailing bytes short of a full id are ignored.
                for (std::uint32_t i = 0; i < message.members.size / 4; ++i)
                    mPlayers.AddPlayerToGroup(dpwire::LoadU32(message.members.data + 4 * i), message.playerId);
            }
            return;
        }
        break;
    case dpwire::kSystemDestroyPlayer:
        if (fromHost) {
            // The connection is looked up before the record goes, because it is found by the
            // player id that DestroyPlayer removes.
            Connection* of = ConnectionOfPlayer(message.playerId);
            mPlayers.DestroyPlayer(message.playerId, message.reason);
            if (of)
                of->SetPlayer(0);
            return;
        }
        break;
    case dpwire::kSystemTerminateSession:
        if (fromHost) {
            HandleTerminateSession(message);
            return;
        }
        break;
    default:
        break;
    }
    Qin_Log(QIN_LOG_WARNING, "DirectPlay: system message %u from %s dropped: not expected from there in this state",
            message.type, EndpointText(connection.Address()).c_str());
}

// --- The host's side of a join ---------------------------------------------------------------

void NetworkThread::ReplyToConnect(const dpwire::Endpoint& to, HRESULT result)
{
    // Replies go only to a live connection. An unknown or disconnected address gets nothing.
    Connection* connection = FindConnection(to);
    if (!connection || connection->Disconnected())
        return;
    dpwire::SystemMessage reply;
    reply.type = dpwire::kSystemConnectReply;
    reply.result = static_cast<std::uint32_t>(result);
    // A connection without a player gets the close record, so SystemMessageCompleted disconnects
    // it once the refusal has gone. A connection with a player keeps it open.
    SendSystemMessage(connection, reply, true, kPriorityHigh,
                      connection->PlayerId() ? std::vector<std::uint8_t>{} : AddressRecord(kCloseAfterDelivery, to));
}

ConnectAttempt* NetworkThread::FindAttempt(const dpwire::Endpoint& address)
{
    // HandleConnect deletes any earlier attempt before adding one, so each address has at most one
    // attempt.
    for (ConnectAttempt& attempt : mAttempts) {
        if (attempt.address == address)
            return &attempt;
    }
    return nullptr;
}

void NetworkThread::DeleteAttempt(const dpwire::Endpoint& address)
{
    // The match is swapped with the last element and popped, which reorders the list and
    // invalidates pointers to the moved attempt. Callers therefore copy an attempt's address
    // before deleting it.
    for (std::size_t i = 0; i < mAttempts.size(); ++i) {
        if (mAttempts[i].address == address) {
            mAttempts[i] = std::move(mAttempts.back());
            mAttempts.pop_back();
            return;
        }
    }
}

void NetworkThread::HandleConnect(Connection& connection, const dpwire::SystemMessage& message)
{
    const dpwire::Endpoint& from = connection.Address();
    // The checks run in order: already a member, client-server flag, player limit, password, then
    // announcement size. The first one that fails decides the reply.
    if (connection.PlayerId()) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: a connect request from %s, which is in the session already",
                EndpointText(from).c_str());
        return;
    }
    if (message.sessionFlags & DPNSESSION_CLIENT_SERVER) {
        ReplyToConnect(from, DPNERR_INVALIDINTERFACE);
        return;
    }
    // dwMaxPlayers 0 is a session without a limit.
    if (mDescription.maxPlayers && mPlayers.Players().size() >= mDescription.maxPlayers) {
        ReplyToConnect(from, DPNERR_SESSIONFULL);
        return;
    }
    // When a password is required, the request is refused if the host has none set, the request
    // carries none, or the texts differ.
    if ((mDescription.flags & DPNSESSION_REQUIREPASSWORD) &&
        (!mDescription.password || !message.password.count || !SameText(message.password, *mDescription.password))) {
        ReplyToConnect(from, DPNERR_INVALIDPASSWORD);
        return;
    }
    // The player must be announced to everybody in one part.
    if (dpwire::PlayerAnnouncementSize(message.name.count, message.data.size) > dpwire::kPartSize) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: a connect request from %s whose player is too large to announce",
                EndpointText(from).c_str());
        ReplyToConnect(from, DPNERR_DATATOOLARGE);
        return;
    }
    // A new request from the address replaces one still open.
    DeleteAttempt(from);
    ConnectAttempt attempt;
    // TimeOutAttempts measures the attempt's age from this tick.
    attempt.arrival = Qin_GetTickCount();
    attempt.address = from;
    attempt.connectData.assign(message.connectData.data, message.connectData.data + message.connectData.size);
    if (message.name.count)
        attempt.name = TextOfWire(message.name);
    attempt.playerData.assign(message.data.data, message.data.data + message.data.size);
    // Every live member connection must confirm that it reached the joining peer. The joining
    // connection itself has no player yet, so it is never in this list.
    for (const auto& other : mConnections) {
        if (other->PlayerId() && !other->Disconnected())
            attempt.waitingFor.push_back(other->Address());
    }
    mAttempts.push_back(std::move(attempt));
    // Members are asked to contact the newcomer, and their REACHABLE answers empty waitingFor in
    // HandleReachable, which then admits.
    if (!mAttempts.back().waitingFor.empty()) {
        dpwire::SystemMessage contact;
        contact.type = dpwire::kSystemContactNewPeer;
        contact.address = from;
        SendSystemMessage(nullptr, contact, false, kPriorityHigh, {});
        return;
    }
    // With nobody to wait for, the game is asked right away. An attempt that was admitted stays
    // until its reply completes.
    if (!AdmitWhenReachable(mAttempts.back()))
        DeleteAttempt(from);
}

void NetworkThread::HandleReachable(Connection& connection, const dpwire::SystemMessage& message)
{
    ConnectAttempt* attempt = FindAttempt(message.address);
    // An attempt that already has a player id was admitted, so late or repeated answers are
    // ignored. Answers from connections not awaited are ignored too.
    if (!attempt || attempt->playerId)
        return;
    auto& waiting = attempt->waitingFor;
    auto found = std::find(waiting.begin(), waiting.end(), connection.Address());
    if (found == waiting.end())
        return;
    // A single member that could not reach the newcomer refuses the whole join.
    if (!message.reachable) {
        // The address is copied first because DeleteAttempt invalidates attempt.
        dpwire::Endpoint address = attempt->address;
        DeleteAttempt(address);
        ReplyToConnect(address, DPNERR_PLAYERNOTREACHABLE);
        return;
    }
    *found = waiting.back();
    waiting.pop_back();
    // The last confirmation admits. If admission fails, the attempt goes.
    if (waiting.empty() && !AdmitWhenReachable(*attempt))
        DeleteAttempt(message.address);
}

bool NetworkThread::AdmitWhenReachable(ConnectAttempt& attempt)
{
    dpwire::Endpoint device;
    // The device address carries only the local port.
    device.port = mLocalPort;
    IDirectPlay8AddressQIN* player = DirectPlay8Address_FromEndpoint(attempt.address);
    IDirectPlay8AddressQIN* deviceAddress = DirectPlay8Address_FromEndpoint(device);
    void* connectData = GameCopy(attempt.connectData.data(), attempt.connectData.size());
    DPNMSG_INDICATE_CONNECT indicate{};
    indicate.dwSize = sizeof indicate;
    indicate.pvUserConnectData = connectData;
    indicate.dwUserConnectDataSize = connectData ? static_cast<DWORD>(attempt.connectData.size()) : 0;
    indicate.pAddressPlayer = player;
    indicate.pAddressDevice = deviceAddress;
    // The game's copy of the connect data and both address objects live only for this call. They
    // are released or freed right after it.
    HRESULT verdict = mHandler.Deliver(DPN_MSGID_INDICATE_CONNECT, &indicate);
    if (player)
        player->Release();
    if (deviceAddress)
        deviceAddress->Release();
    GameFree(connectData);

    dpwire::Endpoint address = attempt.address;
    // Only S_OK admits. Any other verdict from the handler is a rejection.
    bool admitted = verdict == S_OK;
    dpwire::SystemMessage reply;
    reply.type = dpwire::kSystemConnectReply;
    reply.result = static_cast<std::uint32_t>(admitted ? S_OK : DPNERR_HOSTREJECTEDCONNECTION);
    reply.hostId = mPlayers.LocalPlayerId();
    // The reply data is the game's: at most what one part carries.
    DWORD replySize = indicate.pvReplyData ? indicate.dwReplyDataSize : 0;
    // Reply data over the bound is sent as none, but the verdict still goes out.
    if (replySize > dpwire::kPartSize - 32) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: the host's connect reply data of %u bytes is too large; not sent",
                replySize);
        replySize = 0;
    }
    reply.data = {static_cast<const std::uint8_t*>(indicate.pvReplyData), replySize};
    Connection* connection = FindConnection(address);
    if (admitted) {
        // The id is fixed at admission, but the player record is made only when this reply
        // completes, through the record's address.
        attempt.playerId = mPlayers.NewPlayerId();
        attempt.playerContext = indicate.pvPlayerContext;
        reply.playerId = attempt.playerId;
        if (connection)
            SendSystemMessage(connection, reply, true, kPriorityHigh,
                              AddressRecord(dpwire::kSystemConnectReply, address));
    } else if (connection) {
        SendSystemMessage(connection, reply, true, kPriorityHigh, AddressRecord(kCloseAfterDelivery, address));
    }
    // The game's reply buffer goes back to it after the reply is queued, whatever the verdict.
    if (indicate.pvReplyData) {
        DPNMSG_RETURN_BUFFER giveBack{sizeof giveBack, S_OK, indicate.pvReplyData, indicate.pvReplyContext};
        mHandler.Deliver(DPN_MSGID_RETURN_BUFFER, &giveBack);
    }
    // On false the caller deletes the attempt. That includes an admission whose connection
    // vanished, whose id then stays unused.
    return admitted && connection;
}

void NetworkThread::CreatePlayerAfterConnection(ConnectAttempt& attempt)
{
    // Called when the admitting reply has completed. A connection lost in the meantime gets no
    // player and no announcements.
    Connection* connection = FindConnection(attempt.address);
    if (!connection || connection->Disconnected()) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: the admitted peer at %s has no connection any more",
                EndpointText(attempt.address).c_str());
        return;
    }
    // The joining peer learns everybody there is, then itself.
    for (const PlayerData* player : mPlayers.Players()) {
        dpwire::SystemMessage create;
        create.type = dpwire::kSystemCreatePlayer;
        create.playerId = player->id;
        create.isHost = player->host;
        if (player->name)
            create.name = {reinterpret_cast<const std::uint8_t*>(player->name),
                           static_cast<std::uint32_t>(TextLength(player->name))};
        create.data = {static_cast<const std::uint8_t*>(player->data), player->dataSize};
        SendSystemMessage(connection, create, true, kPriorityHigh, {});
    }
    for (const GroupData* group : mPlayers.Groups()) {
        std::vector<std::uint8_t> members;
        for (const PlayerData* member : group->members) {
            // Each id is written low byte first, so 0x00000102 becomes 02 01 00 00.
            for (int shift = 0; shift < 32; shift += 8)
                members.push_back(static_cast<std::uint8_t>(member->id >> shift));
        }
        dpwire::SystemMessage create;
        create.type = dpwire::kSystemCreateGroup;
        create.playerId = group->id;
        if (group->name)
            create.name = {reinterpret_cast<const std::uint8_t*>(group->name),
                           static_cast<std::uint32_t>(TextLength(group->name))};
        create.data = {static_cast<const std::uint8_t*>(group->data), group->dataSize};
        create.members = {members.data(), static_cast<std::uint32_t>(members.size())};
        SendSystemMessage(connection, create, true, kPriorityHigh, {});
    }
    // The connection gets its player before the broadcast. The joining peer's own CREATE_PLAYER
    // then reaches it after everybody else, which completes its connect.
    connection->SetPlayer(attempt.playerId);
    // An attempt without a name gives 0 units, and CreatePlayer then makes the record without one.
    dpwire::WireText name = WireTextOf(attempt.name ? &*attempt.name : nullptr);
    // The context the host's game gave in DPN_MSGID_INDICATE_CONNECT comes
    // back in the player's DPN_MSGID_CREATE_PLAYER.
    mPlayers.CreatePlayer(attempt.playerId, false, name.units, name.count, attempt.playerData.data(),
                          static_cast<DWORD>(attempt.playerData.size()), attempt.playerContext);

    dpwire::SystemMessage announce;
    announce.type = dpwire::kSystemCreatePlayer;
    announce.playerId = attempt.playerId;
    // The address lets the other members find or open the connection to the new player.
    announce.hasAddress = true;
    announce.address = attempt.address;
    announce.name = name;
    announce.data = {attempt.playerData.data(), static_cast<std::uint32_t>(attempt.playerData.size())};
    BroadcastSystemMessage(announce, true);
}

void NetworkThread::TimeOutAttempts(DWORD now)
{
    for (std::size_t i = 0; i < mAttempts.size();) {
        // Admitted attempts never time out here. Unsigned subtraction keeps ages right across a
        // tick wrap: arrival 0xFFFFFF00 and now 0x100 give 0x200.
        if (mAttempts[i].playerId || now - mAttempts[i].arrival <= kKeepAliveInterval) {
            ++i;
            continue;
        }
        // The address is copied before the erase, because ReplyToConnect needs it afterwards.
        dpwire::Endpoint address = mAttempts[i].address;
        mAttempts.erase(mAttempts.begin() + static_cast<std::ptrdiff_t>(i));
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: the connect attempt of %s took too long",
                EndpointText(address).c_str());
        ReplyToConnect(address, DPNERR_PLAYERNOTREACHABLE);
    }
}

// --- The joining peer's side --------------------------------------------------------------------

HRESULT NetworkThread::Connect(const dpwire::Endpoint& host, const void* userData, DWORD size, void* context)
{
    dpwire::SystemMessage request;
    request.type = dpwire::kSystemConnect;
    request.sessionFlags = mDescription.flags;
    request.password = WireTextOf(mDescription.password ? &*mDescription.password : nullptr);
    request.connectData = {static_cast<const std::uint8_t*>(userData), size};
    request.name = WireTextOf(mPlayers.LocalName());
    request.data = {mPlayers.LocalData().data(), static_cast<std::uint32_t>(mPlayers.LocalData().size())};
    // An oversized request is refused before any state changes.
    if (!SystemMessageFits(request))
        return DPNERR_DATATOOLARGE;

    // A connection left from an earlier attempt starts over. The new one is
    // made with the request queued on it, and the lists' room for both,
    // before anything changes: without the memory the connect is refused
    // with the session as it was.
    Connection* earlier = FindConnection(host);
    if (!ConnectionFits(host, earlier))
        return E_FAIL;
    std::unique_ptr<Connection> connection;
    // Reserving room in both lists now means the push_back below and the later retirement of the
    // earlier connection need no further allocation.
    if (!RuntimeAllocation_Try([&] {
            RuntimeAllocation_ReserveOneMore(mRetired);
            RuntimeAllocation_ReserveOneMore(mConnections);
            connection = std::make_unique<Connection>(*this, host);
        })) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory for a connection to %s; returning DPNERR_OUTOFMEMORY",
                EndpointText(host).c_str());
        return DPNERR_OUTOFMEMORY;
    }
    // A failed send leaves the session untouched: the new connection is dropped and any earlier
    // one stays.
    if (!SendSystemMessage(connection.get(), request, true, kPriorityHigh, {})) {
        // Nothing was said on it: the host need not hear of its end.
        connection->Disconnect(false);
        return DPNERR_OUTOFMEMORY;
    }
    // The earlier connection is replaced only once the new one holds the queued request.
    if (earlier) {
        earlier->Disconnect();
        DeleteConnection(earlier);
    }
    mConnections.push_back(std::move(connection));
    ++mConnectionsMade;
    mHostAddress = host;
    mConnectContext = context;
    mConnecting = true;
    return S_OK;
}

// Anyone waiting on kConnectHandle gets the result.
void NetworkThread::ConnectEnded(HRESULT result)
{
    mConnecting = false;
    FinishWaiters(kConnectHandle, result);
}

void NetworkThread::ConnectFailed(HRESULT result, const void* replyData, DWORD replySize)
{
    // The attempt is over before the game hears of it: its handler may
    // start the next one, which the clean-up must not undo.
    mConnecting = false;
    mHostAddress.reset();
    // The reply copy is made in the game's memory and freed once the handler returns. A failed
    // copy reports a size of 0.
    void* reply = GameCopy(replyData, replySize);
    DPNMSG_CONNECT_COMPLETE complete{};
    complete.dwSize = sizeof complete;
    complete.hAsyncOp = kConnectHandle;
    complete.pvUserContext = mConnectContext;
    complete.hResultCode = result;
    complete.pvApplicationReplyData = reply;
    complete.dwApplicationReplyDataSize = reply ? replySize : 0;
    mHandler.Deliver(DPN_MSGID_CONNECT_COMPLETE, &complete);
    GameFree(reply);
    FinishWaiters(kConnectHandle, result);
}

void NetworkThread::HandleConnectReply(Connection& connection, const dpwire::SystemMessage& message)
{
    HRESULT result = static_cast<HRESULT>(message.result);
    // A success must carry non-zero, non-group ids for both this peer and the host. Otherwise it
    // is treated as DPNERR_NOCONNECTION.
    if (result == S_OK && (!message.playerId || (message.playerId & kGroupIdBit) || !message.hostId ||
                           (message.hostId & kGroupIdBit))) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: a connect reply without player ids; the connect failed");
        result = DPNERR_NOCONNECTION;
    }
    if (result != S_OK) {
        ConnectFailed(result, message.data.data, message.data.size);
        return;
    }
    DPNMSG_CONNECT_COMPLETE complete{};
    complete.dwSize = sizeof complete;
    complete.hAsyncOp = kConnectHandle;
    complete.pvUserContext = mConnectContext;
    complete.hResultCode = result;
    // This copy is not freed here: the player store holds it with the delayed completion until
    // delivery.
    void* reply = GameCopy(message.data.data, message.data.size);
    complete.pvApplicationReplyData = reply;
    complete.dwApplicationReplyDataSize = reply ? message.data.size : 0;
    complete.dpnidLocal = message.playerId;
    // Setting the local id now lets HandleCreatePlayer and CreateGroup accept the host's
    // announcements that follow.
    mPlayers.SetLocalPlayerId(message.playerId);
    connection.SetAnnouncedId(message.hostId);
    mPlayers.DelayConnectComplete(complete, reply);
    // The connect completes when the own player is made.
    mConnecting = false;
}

void NetworkThread::HandleCreatePlayer(Connection& connection, const dpwire::SystemMessage& message)
{
    // Announcements before admission, the own player marked as host, and repeated ids are each
    // dropped with a log line.
    if (!mPlayers.LocalPlayerId()) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: player 0x%x announced before this peer was admitted; dropped",
                message.playerId);
        return;
    }
    bool own = message.playerId == mPlayers.LocalPlayerId();
    if (own && message.isHost) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: the host announced this peer as the host; dropped");
        return;
    }
    if (mPlayers.Player(message.playerId)) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: player 0x%x announced twice; dropped", message.playerId);
        return;
    }
    // Read before CreatePlayer: messages still waiting mean the connect completion is held back,
    // and the own player's arrival is what releases it.
    bool waited = mPlayers.HasDelayedMessages();
    PlayerData* player = mPlayers.CreatePlayer(message.playerId, message.isHost, message.name.units,
                                               message.name.count, message.data.data, message.data.size);
    if (!player)
        return;
    if (!own) {
        Connection* of = nullptr;
        // The host's player belongs to this connection. A player announced with an address gets a
        // found or newly opened connection. Any other player is matched by the id its hello
        // announced.
        if (message.isHost) {
            of = &connection;
        } else if (message.hasAddress) {
            of = FindConnection(message.address);
            if (!of || of->Disconnected()) {
                if (of)
                    DeleteConnection(of);
                of = NewConnection(message.address);
            }
        } else {
            for (const auto& candidate : mConnections) {
                if (candidate->AnnouncedId() == message.playerId && !candidate->PlayerId() &&
                    !candidate->Disconnected())
                    of = candidate.get();
            }
            if (!of)
                Qin_Log(QIN_LOG_WARNING, "Connection to a player not found when connecting new player!");
        }
        if (of)
            of->SetPlayer(message.playerId);
    }
    // The completion held back is delivered first, then the connect's waiters are finished, and
    // the queued messages follow.
    if (own && waited) {
        mPlayers.DeliverDelayedMessages();
        ConnectEnded(S_OK);
        DeliverPendingMessages();
    }
}

void NetworkThread::HandleTerminateSession(const dpwire::SystemMessage& message)
{
    // Every connection is disconnected before the game hears of the end. The players are then
    // ended by Clear.
    for (const auto& connection : mConnections)
        connection->Disconnect();
    void* data = GameCopy(message.data.data, message.data.size);
    DPNMSG_TERMINATE_SESSION terminate{sizeof terminate, DPNERR_HOSTTERMINATEDSESSION, data,
                                       data ? message.data.size : 0};
    mHandler.Deliver(DPN_MSGID_TERMINATE_SESSION, &terminate);
    GameFree(data);
    mPlayers.Clear();
    mHostAddress.reset();
}

// --- Completions -------------------------------------------------------------------------------

void NetworkThread::SystemMessageCompleted(MessageJob& message, bool success)
{
    // Only jobs sent with a completion record need follow-up. The first byte selects what that
    // follow-up is.
    if (message.completionRecord.empty())
        return;
    std::uint8_t type = message.completionRecord[0];
    dpwire::Endpoint address;
    switch (type) {
    case dpwire::kSystemHello: {
        Connection* host = HostConnection();
        if (!host || !RecordAddress(message, &address)) {
            Qin_Log(QIN_LOG_WARNING, "DirectPlay: a hello completed without a host to tell");
            return;
        }
        dpwire::SystemMessage reachable;
        reachable.type = dpwire::kSystemReachable;
        reachable.address = address;
        // The hello's outcome becomes the REACHABLE answer that HandleReachable waits for on the
        // host.
        reachable.reachable = success;
        SendSystemMessage(host, reachable, false, kPriorityHigh, {});
        return;
    }
    case dpwire::kSystemConnectReply: {
        // Success creates and announces the player. Failure tells the game, with its context, that
        // the connect it accepted was aborted. Either way the attempt ends.
        ConnectAttempt* attempt = RecordAddress(message, &address) ? FindAttempt(address) : nullptr;
        if (!attempt) {
            Qin_Log(QIN_LOG_WARNING, "DirectPlay: an admitting reply completed without its attempt");
            return;
        }
        if (success) {
            CreatePlayerAfterConnection(*attempt);
        } else {
            DPNMSG_INDICATED_CONNECT_ABORTED aborted{sizeof aborted, attempt->playerContext};
            mHandler.Deliver(DPN_MSGID_INDICATED_CONNECT_ABORTED, &aborted);
        }
        DeleteAttempt(address);
        return;
    }
    case kCloseAfterDelivery: {
        Connection* connection = RecordAddress(message, &address) ? FindConnection(address) : nullptr;
        // A connection that got a player in the meantime is left open.
        if (connection && !connection->PlayerId())
            connection->Disconnect();
        return;
    }
    case dpwire::kSystemPeerInfo: {
        if (!message.handle)
            return;
        void* context = nullptr;
        // The context is read only when the record has exactly one type byte and one pointer.
        // Otherwise it stays null.
        if (message.completionRecord.size() == 1 + sizeof(void*))
            std::memcpy(&context, message.completionRecord.data() + 1, sizeof context);
        DPNMSG_ASYNC_OP_COMPLETE complete{sizeof complete, message.handle, context,
                                          success ? S_OK : DPNERR_NOCONNECTION};
        // notifyGame false means the update was synchronous, so the game gets no completion
        // message.
        if (message.notifyGame)
            mHandler.Deliver(DPN_MSGID_ASYNC_OP_COMPLETE, &complete);
        return;
    }
    default:
        Qin_Log(QIN_LOG_WARNING, "Unhandled message type ( %u ) in message completion - ignoring", type);
        return;
    }
}

// --- Player information and ends -------------------------------------------------------------------

DPNHANDLE NetworkThread::SendPeerInfoUpdate(DWORD flags, const WCHAR* name, const void* data, DWORD size,
                                            void* context, bool notify)
{
    dpwire::SystemMessage update;
    update.type = dpwire::kSystemPeerInfo;
    update.playerId = mPlayers.LocalPlayerId();
    // Only the name and data flags travel. Null data is sent as size 0.
    update.infoFlags = flags & (DPNINFO_NAME | DPNINFO_DATA);
    if ((flags & DPNINFO_NAME) && name)
        update.name = {reinterpret_cast<const std::uint8_t*>(name), static_cast<std::uint32_t>(TextLength(name))};
    if (flags & DPNINFO_DATA)
        update.data = {static_cast<const std::uint8_t*>(data), data ? size : 0};
    std::vector<std::uint8_t> record(1 + sizeof(void*));
    record[0] = dpwire::kSystemPeerInfo;
    std::memcpy(record.data() + 1, &context, sizeof context);
    MessageJob* job = SendSystemMessage(nullptr, update, true, kPriorityHigh, std::move(record));
    DPNHANDLE handle = 0;
    if (job) {
        // The handle stays 0 when the send could not be queued.
        job->handle = handle = NewHandle();
        // A synchronous update ends without a completion message.
        job->notifyGame = notify;
    }
    // The local game is told of its own player's information at once, whether or not the send was
    // queued.
    if (PlayerData* local = mPlayers.Player(mPlayers.LocalPlayerId())) {
        DPNMSG_PEER_INFO info{sizeof info, local->id, local->context};
        mHandler.Deliver(DPN_MSGID_PEER_INFO, &info);
    }
    return handle;
}

void NetworkThread::HandlePeerInfo(Connection& connection, const dpwire::SystemMessage& message)
{
    // A peer speaks for its own player only.
    if (!message.playerId || message.playerId != connection.PlayerId()) {
        Qin_Log(QIN_LOG_WARNING, "Got peer information for non-existing peer; dropping");
        return;
    }
    PlayerData* player = mPlayers.Player(message.playerId);
    if (!player) {
        Qin_Log(QIN_LOG_WARNING, "Got peer information for non-existing peer; dropping");
        return;
    }
    std::u16string name = TextOfWire(message.name);
    // An empty name is passed as null, together with its unit count.
    player->SetInfo(message.infoFlags, message.name.count ? name.c_str() : nullptr, name.size(), message.data.data,
                    message.data.size);
    DPNMSG_PEER_INFO info{sizeof info, player->id, player->context};
    mHandler.Deliver(DPN_MSGID_PEER_INFO, &info);
}

HRESULT NetworkThread::DestroyPeer(DPNID player, const void* data, DWORD size)
{
    MessageJob* terminate = nullptr;
    if (Connection* connection = ConnectionOfPlayer(player)) {
        dpwire::SystemMessage message;
        message.type = dpwire::kSystemTerminateSession;
        message.data = {static_cast<const std::uint8_t*>(data), data ? size : 0};
        // The target's own connection is told first. If that cannot be queued, nothing else
        // happens.
        terminate = SendSystemMessage(connection, message, true, kPriorityHigh, {});
        if (!terminate)
            return DPNERR_OUTOFMEMORY;
    } else {
        Qin_Log(QIN_LOG_ERROR, "Host wants to DestroyPeer() itself - implement this!");
    }
    // If the broadcast cannot be queued, the terminate is withdrawn, so nothing goes out and the
    // player is kept.
    if (!AnnouncePlayerEnd(player, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER)) {
        if (terminate)
            WithdrawSystemMessage(terminate);
        return DPNERR_OUTOFMEMORY;
    }
    EndPlayer(player, DPNDESTROYPLAYERREASON_HOSTDESTROYEDPLAYER);
    return S_OK;
}

void NetworkThread::DestroyPlayer(DPNID player, DWORD reason)
{
    // A lost player goes here even when the others cannot be told: they
    // lose their own connections to it.
    AnnouncePlayerEnd(player, reason);
    EndPlayer(player, reason);
}

MessageJob* NetworkThread::AnnouncePlayerEnd(DPNID player, DWORD reason)
{
    dpwire::SystemMessage destroy;
    destroy.type = dpwire::kSystemDestroyPlayer;
    destroy.playerId = player;
    destroy.reason = reason;
    // Returns the queued job, or null when the broadcast could not be queued.
    return BroadcastSystemMessage(destroy, true);
}

void NetworkThread::EndPlayer(DPNID player, DWORD reason)
{
    // The connection is found before the record goes, because it is looked up by the player id
    // that DestroyPlayer removes. It is then left without a player.
    Connection* connection = ConnectionOfPlayer(player);
    mPlayers.DestroyPlayer(player, reason);
    if (connection)
        connection->SetPlayer(0);
}

} // namespace dpnet
