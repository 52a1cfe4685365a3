// A DirectPlay 8 peer's network side: one UDP socket for the session, the
// connections to the other peers, the messages on their way, host
// enumerations, the host's connect attempts, and one runtime thread that
// sleeps in the host's poll until a datagram arrives, a game thread wakes
// it, or the earliest deadline of its work comes. One recursive lock
// guards all of it; the game's handler is called with it held.
#pragma once

#include "dpnet/gameMessages.h"
#include "dpnet/players.h"
#include "dpnet/transport.h"
#include "host/net.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace dpnet {

// The session's description as the peer keeps it (the runtime's own
// copies; GetApplicationDesc lays them out in the game's buffer).
struct SessionDescription {
    DWORD flags = 0;
    GUID instance{};
    GUID application{};
    DWORD maxPlayers = 0;
    std::optional<std::u16string> name;
    std::optional<std::u16string> password;
    std::optional<std::vector<std::uint8_t>> reserved;
    std::optional<std::vector<std::uint8_t>> applicationReserved;
};

// Sources a peer keeps count of, for its answer limit and its refusal log
// lines; past that, one is forgotten to make room for a new one.
constexpr std::size_t kLimitedSources = 64;

// At most ten enumeration answers to one source address within any second,
// so that a forged source cannot turn the host into a flood at someone
// else. A window restarting each second would let twice that through
// across its edge, hence the last answers' times.
class AnswerLimit {
public:
    static constexpr std::size_t kAnswersPerSecond = 10;

    // Whether `source` may have an answer at tick `now`; counted when so.
    bool Allow(std::uint32_t source, DWORD now);

private:
    struct Source {
        std::uint32_t address = 0;
        std::array<DWORD, kAnswersPerSecond> times{};
        std::size_t used = 0;
        // Where the next time goes: the oldest once all are used.
        std::size_t next = 0;
        DWORD Latest() const { return times[(next + kAnswersPerSecond - 1) % kAnswersPerSecond]; }
    };
    std::vector<Source> mSources;
};

// One host enumeration: its own socket, its queries at intervals, and a
// DPN_MSGID_ENUM_HOSTS_RESPONSE for every answer.
class EnumerationJob {
public:
    ~EnumerationJob();

    DPNHANDLE handle = 0;
    bool hasApplication = false;
    GUID application{};
    dpwire::Endpoint target;   // as given; address 0 stands for broadcast
    dpwire::Endpoint local;    // where to bind
    dpwire::Endpoint bound;    // what the bind gave
    std::vector<std::uint8_t> data;
    DWORD count = 5;
    DWORD retryInterval = 1500;
    DWORD timeout = 1500;
    void* userContext = nullptr;
    bool notifyCompletion = true;
    // Cancelled while its answer was with the game: it ends once the
    // game's handler returns.
    bool cancelled = false;

    int socket = -1;
    DWORD queriesSent = 0;
    DWORD lastQuery = 0;
    HRESULT result = S_OK;

    // Opens, binds and sends the first query; DPNERR_INVALIDDEVICEADDRESS
    // when the local address cannot be bound, E_FAIL for other failures.
    HRESULT Start(DWORD now);
    void SendQuery(DWORD now);
};

// The host's record of a peer being admitted.
struct ConnectAttempt {
    DWORD arrival = 0;
    dpwire::Endpoint address;
    std::vector<std::uint8_t> connectData;
    std::optional<std::u16string> name;
    std::vector<std::uint8_t> playerData;
    DPNID playerId = 0;
    void* playerContext = nullptr;
    // Peers of the session that still have to report they reach it.
    std::vector<dpwire::Endpoint> waitingFor;
};

class NetworkThread {
public:
    NetworkThread(GameHandler& handler, PlayerStore& players, SessionDescription& description);
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    std::recursive_mutex& Lock() { return mLock; }
    bool OnNetworkThread() const;

    // Opens the session socket on a port (0: any) and starts the thread;
    // DPNERR_INVALIDDEVICEADDRESS when the port cannot be bound,
    // DPNERR_OUTOFMEMORY when the thread has no memory to start, E_FAIL for
    // other failures.
    HRESULT CreateSocket(std::uint16_t port);
    std::uint16_t LocalPort() const { return mLocalPort; }
    bool Hosting() const { return mHosting; }
    void SetHosting(bool hosting) { mHosting = hosting; }
    bool Connecting() const { return mConnecting; }

    // --- Operations of the peer's methods (the caller holds the lock) ---
    // A synchronous caller registers a waiter in the same hold of the lock
    // in which it starts the operation, then waits without the lock.
    struct Waiter {
        DPNHANDLE handle = 0;
        HRESULT result = S_OK;
        bool done = false;
        HANDLE event = nullptr;
    };
    // False when no event could be made; std::bad_alloc, with nothing
    // made, when there is no memory for the waiter.
    bool AddWaiter(Waiter* waiter, DPNHANDLE handle);
    // A waiter whose operation did not start after all.
    void RemoveWaiter(Waiter* waiter);
    // Waits (without the lock) for the operation's end and its result.
    HRESULT Wait(Waiter* waiter);

    HRESULT SendGameMessage(DPNID to, const DPN_BUFFER_DESC* buffer, DWORD timeout, void* context, DWORD flags,
                            Waiter* waiter, DPNHANDLE* handle);
    // Sends the connect request to the host over a new connection;
    // DPNERR_OUTOFMEMORY, with nothing sent and the connections as they
    // were, when there is no memory for it.
    HRESULT Connect(const dpwire::Endpoint& host, const void* userData, DWORD size, void* context);
    // Takes a started enumeration; StartThread's failure, with the job
    // gone, when the thread that would run it cannot start.
    HRESULT AddEnumeration(std::unique_ptr<EnumerationJob> job);
    DPNHANDLE NewHandle();
    HRESULT CancelAsyncOperation(DPNHANDLE handle);
    HRESULT GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info) const;
    void CountSendQueue(DPNID player, DWORD priorities, DWORD* messages, DWORD* bytes) const;
    // Tells every peer the local player's new information; the handle of
    // the send (0 when none is wanted).
    DPNHANDLE SendPeerInfoUpdate(DWORD flags, const WCHAR* name, const void* data, DWORD size, void* context,
                                 bool notify);
    // The host ends a player: its peer gets the termination, everybody else
    // the player's end. DPNERR_OUTOFMEMORY, with nothing sent and the player
    // still there, when there is no memory for the messages.
    HRESULT DestroyPeer(DPNID player, const void* data, DWORD size);
    void DestroyPlayer(DPNID player, DWORD reason);

    // Buffers of received messages the game kept: only those may come back.
    bool TakeBackBuffer(void* buffer);

    // Stops the thread, deletes the connections (telling the other peers),
    // then the messages (without completions) and the enumerations (with
    // theirs), closes the socket and forgets the attempts. On the thread
    // itself (the owner going from the game's handler) the thread is not
    // waited for: it ends once the release has run.
    void Clear();
    // The game released the owner from its handler, on this thread: the
    // thread finishes its pass, then runs `release` (which deletes the
    // owner and this object) with nothing of them on its stack, and ends.
    void ReleaseAfterPass(std::function<void()> release);

    // One received datagram, as the thread's receive phase hands it on
    // (the lock is taken here). Tests feed datagrams through it.
    void Dispatch(const std::uint8_t* datagram, std::size_t size, const dpwire::Endpoint& from);
    // Counts for the log and for tests.
    std::size_t ConnectionCount() const;
    std::size_t ActiveConnectionCount() const;
    unsigned ConnectionsMade() const { return mConnectionsMade; }
    unsigned DatagramsRefused() const { return mDatagramsRefused; }
    // The ids of the live connection to an address: its own and the other
    // side's as learned; false when there is none.
    bool ConnectionIds(const dpwire::Endpoint& address, std::uint8_t* own, std::uint8_t* other) const;

private:
    friend class Connection;

    static DWORD WINAPI ThreadMain(void* self);
    void Run();
    // S_OK, or E_FAIL or DPNERR_OUTOFMEMORY (logged) when it cannot start.
    HRESULT StartThread();
    void StopThread();
    void ReceiveDatagrams();
    DWORD TickJobs(DWORD now);
    void Wake();

    // Connections.
    Connection* FindConnection(const dpwire::Endpoint& address) const;
    Connection* ConnectionOfPlayer(DPNID player) const;
    Connection* HostConnection() const;
    // A new connection, within the session's limit; null beyond it.
    Connection* NewConnection(const dpwire::Endpoint& address);
    // Whether one more connection, to `address`, stays within the
    // session's limit, `replaced` (which goes) left out; logged when not.
    bool ConnectionFits(const dpwire::Endpoint& address, const Connection* replaced = nullptr) const;
    void DeleteConnection(Connection* connection);
    std::size_t ConnectionLimit() const;
    void ConnectionLost(Connection* connection);
    void ReapDisconnected();
    void DeliverPendingMessages();

    // Datagrams.
    void HandleFrame(const std::uint8_t* datagram, std::size_t size, const dpwire::Endpoint& from);
    bool MayOpenConnectionFor(const std::uint8_t* datagram, std::size_t size) const;
    void HandleDisconnect(const dpwire::Endpoint& from);
    void HandleEnumerationQuery(const std::uint8_t* datagram, std::size_t size, const dpwire::Endpoint& from);
    void SendDatagram(const std::uint8_t* datagram, std::size_t size, const dpwire::Endpoint& to);
    // Counts a datagram or message refused and logs it, at most once a
    // second per source.
    void Refuse(const dpwire::Endpoint& from, const char* why);

    // Messages.
    static bool SystemMessageFits(const dpwire::SystemMessage& message);
    // Queues the message on the target, or on every connection with a
    // player, whole or not at all: null (logged) when it does not fit one
    // part or there is no memory for it, with nothing queued.
    MessageJob* SendSystemMessage(Connection* target, const dpwire::SystemMessage& message, bool sequential,
                                  int priority, std::vector<std::uint8_t> completion);
    MessageJob* BroadcastSystemMessage(const dpwire::SystemMessage& message, bool sequential);
    // Takes back the last message queued, before the thread sent any of it:
    // a call that needs two messages and got only the first.
    void WithdrawSystemMessage(MessageJob* message);
    void CompleteMessage(MessageJob* message);
    void FinishWaiters(DPNHANDLE handle, HRESULT result);
    void DeliverGameMessage(DPNID sender, const std::uint8_t* data, std::uint32_t size, bool reliable,
                            bool coalesced);
    // A delivery whose buffer the game may keep makes the kept list's room
    // for it before anyone has the message (std::bad_alloc, with nothing
    // changed, when there is no memory), so that keeping it cannot fail:
    // the handler may start deliveries of its own, which keep theirs first.
    void MakeRoomToKeep();
    void GiveBackRoomToKeep() { --mKeptRoom; }
    // The same with the game's block (GameReceiveBlock) and the kept list's
    // room made already: the handler is given it (and may keep it).
    void DeliverGameCopy(DPNID sender, void* block, std::uint32_t size, bool reliable, bool coalesced);

    // Session membership (session.cpp).
    void HandleSystemMessage(Connection& connection, const std::uint8_t* data, std::size_t size);
    void HandleConnect(Connection& connection, const dpwire::SystemMessage& message);
    void HandleReachable(Connection& connection, const dpwire::SystemMessage& message);
    void HandleConnectReply(Connection& connection, const dpwire::SystemMessage& message);
    void HandleCreatePlayer(Connection& connection, const dpwire::SystemMessage& message);
    void HandleTerminateSession(const dpwire::SystemMessage& message);
    void HandlePeerInfo(Connection& connection, const dpwire::SystemMessage& message);
    bool AdmitWhenReachable(ConnectAttempt& attempt);
    void CreatePlayerAfterConnection(ConnectAttempt& attempt);
    void SystemMessageCompleted(MessageJob& message, bool success);
    void ReplyToConnect(const dpwire::Endpoint& to, HRESULT result);
    ConnectAttempt* FindAttempt(const dpwire::Endpoint& address);
    void DeleteAttempt(const dpwire::Endpoint& address);
    // The players' end as the host tells it and as it is done here.
    MessageJob* AnnouncePlayerEnd(DPNID player, DWORD reason);
    void EndPlayer(DPNID player, DWORD reason);
    void TimeOutAttempts(DWORD now);
    void ConnectEnded(HRESULT result);
    void ConnectFailed(HRESULT result, const void* replyData, DWORD replySize);

    // Enumeration (enumeration.cpp).
    bool TickEnumeration(EnumerationJob& job, DWORD now, DWORD* deadline);
    void EndEnumeration(EnumerationJob* job);

    GameHandler& mHandler;
    PlayerStore& mPlayers;
    SessionDescription& mDescription;

    mutable std::recursive_mutex mLock;
    host::Waker mWaker;
    HANDLE mThread = nullptr;
    std::atomic<bool> mStop{false};
    std::function<void()> mReleaseAfterPass;
    bool mRunAgain = false;
    std::atomic<unsigned> mThreadIdentity{0};
    int mSocket = -1;
    std::uint16_t mLocalPort = 0;
    bool mHosting = false;

    std::vector<std::unique_ptr<Connection>> mConnections;
    // Connections taken out of the session while one of their own calls
    // may still be on the stack (a game's handler can start a connect from
    // inside one): freed at the end of the pass.
    std::vector<std::unique_ptr<Connection>> mRetired;
    EnumerationJob* mTickingEnumeration = nullptr;
    std::vector<std::unique_ptr<MessageJob>> mMessages;
    std::vector<std::unique_ptr<EnumerationJob>> mEnumerations;
    std::vector<ConnectAttempt> mAttempts;
    std::vector<Waiter*> mWaiters;
    std::vector<void*> mKeptBuffers;
    // Room in mKeptBuffers made for deliveries under way.
    std::size_t mKeptRoom = 0;
    DPNHANDLE mLastHandle = 0;

    bool mConnecting = false;
    std::optional<dpwire::Endpoint> mHostAddress;
    void* mConnectContext = nullptr;

    struct SourceWindow {
        std::uint32_t source = 0;
        DWORD start = 0;
        DWORD count = 0;
    };
    AnswerLimit mEnumerationAnswers;
    std::vector<SourceWindow> mRefusalLogs;
    unsigned mConnectionsMade = 0;
    unsigned mDatagramsRefused = 0;
};

// An endpoint as "a.b.c.d:port", for log lines. Held in place, not in a
// std::string: a log line may follow an allocation that just failed.
struct EndpointName {
    char text[24];
    const char* c_str() const { return text; }
};
EndpointName EndpointText(const dpwire::Endpoint& endpoint);
// An endpoint as the host's sockets take it.
host::Address HostAddressOf(const dpwire::Endpoint& endpoint);

} // namespace dpnet
