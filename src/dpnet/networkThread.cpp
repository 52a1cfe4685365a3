/*
 * Runs one background thread that owns the session's UDP socket and the sockets of host
 * enumerations. Each pass, under the recursive lock, it reads datagrams and dispatches disconnect
 * notices, frames and enumeration queries. It then ticks connections, finished message jobs,
 * enumerations and connect attempts, and sleeps in a poll on all sockets plus a wake-up channel
 * until the earliest deadline. Code on other threads queues work and calls Wake to force another
 * pass. A message is one MessageJob queued on several connections. Its completion goes to the
 * game's handler and to Waiter events.
 */
#include "dpnet/networkThread.h"

#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "kernel32/threads/time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dpnet {

namespace {

// Code on the network thread, the game's handler included, reads this as
// its thread id.
constexpr DWORD kNetworkThreadId = 0xFFFFFFF0;
constexpr SIZE_T kNetworkThreadStack = 0x8000;
// Datagrams taken from one socket in one pass, so that ticks stay regular
// under a flood.
constexpr int kDatagramsPerPass = 256;
// A pass at least this often even when nothing is due: a safety net only.
constexpr DWORD kLongestSleep = 1000;

// Zero means "no deadline", for both the candidate and the current deadline. For example, with now
// 0xFFFFFFF0, a deadline of 0x10 is 0x20 ahead and a candidate of 0xFFFFFFF8 is 8 ahead, so the
// candidate wins despite being the larger number.
void Sooner(DWORD* deadline, DWORD candidate, DWORD now)
{
    if (!candidate)
        return;
    // Ticks wrap: compare their distances from now.
    if (!*deadline || static_cast<std::int32_t>(candidate - now) < static_cast<std::int32_t>(*deadline - now))
        *deadline = candidate;
}

// Only IPv4 sources are accepted; for others the endpoint is left untouched.
bool ToEndpoint(const host::Address& address, dpwire::Endpoint* endpoint)
{
    if (address.family != host::AddressFamily::IPv4)
        return false;
    std::memcpy(endpoint->ip, address.bytes, 4);
    endpoint->port = address.port;
    return true;
}

} // namespace

host::Address HostAddressOf(const dpwire::Endpoint& endpoint)
{
    host::Address address;
    address.family = host::AddressFamily::IPv4;
    address.port = endpoint.port;
    std::memcpy(address.bytes, endpoint.ip, 4);
    return address;
}

EndpointName EndpointText(const dpwire::Endpoint& endpoint)
{
    EndpointName name;
    std::snprintf(name.text, sizeof name.text, "%u.%u.%u.%u:%u", endpoint.ip[0], endpoint.ip[1], endpoint.ip[2],
                  endpoint.ip[3], endpoint.port);
    return name;
}

NetworkThread::NetworkThread(GameHandler& handler, PlayerStore& players, SessionDescription& description)
    : mHandler(handler), mPlayers(players), mDescription(description)
{
}

NetworkThread::~NetworkThread()
{
    Clear();
}

// An identity of 0 means no thread is recorded, so no caller can match it.
bool NetworkThread::OnNetworkThread() const
{
    unsigned identity = mThreadIdentity.load(std::memory_order_acquire);
    return identity && identity == Threads_CurrentIdentity();
}

// --- The thread --------------------------------------------------------------------------

HRESULT NetworkThread::StartThread()
{
    // Starting is idempotent. mStop is reset before creation so a thread started after an earlier
    // stop keeps running.
    if (mThread)
        return S_OK;
    if (!mWaker.IsValid()) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: the network thread has no wake-up channel");
        return E_FAIL;
    }
    mStop.store(false);
    // The thread layer tells why it failed only through the last error,
    // which is the game's: it gets its own back.
    DWORD gameError = Qin_GetLastError();
    Qin_SetLastError(ERROR_SUCCESS);
    // A false result from the allocation wrapper is treated as running out of memory, and the
    // game's last error is put back.
    if (!RuntimeAllocation_Try([&] {
            mThread = Threads_CreateInternal(ThreadMain, this, kNetworkThreadStack, kNetworkThreadId);
        })) {
        mThread = nullptr;
        Qin_SetLastError(gameError);
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory to start the network thread");
        return DPNERR_OUTOFMEMORY;
    }
    DWORD error = Qin_GetLastError();
    Qin_SetLastError(gameError);
    if (!mThread) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: the network thread could not start (error %u)", error);
        // Only the two memory error codes map to DPNERR_OUTOFMEMORY; every other cause gives
        // E_FAIL.
        return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? DPNERR_OUTOFMEMORY : E_FAIL;
    }
    return S_OK;
}

// Raises mStop, wakes a sleeping poll and joins the thread. From the thread itself only the handle
// is closed, since waiting for oneself would never return.
void NetworkThread::StopThread()
{
    if (!mThread)
        return;
    mStop.store(true);
    if (OnNetworkThread()) {
        // The owner goes from the game's handler: this thread is the one
        // being stopped, and it ends by itself once the release returns.
        Synchronisation_CloseHandle(mThread);
        mThread = nullptr;
        return;
    }
    mWaker.Wake();
    Qin_WaitForSingleObject(mThread, INFINITE);
    Synchronisation_CloseHandle(mThread);
    mThread = nullptr;
    mThreadIdentity.store(0);
}

// mRunAgain is set even on the network thread, so the current pass polls with a zero timeout. From
// another thread, the waker interrupts a poll that is already sleeping.
void NetworkThread::Wake()
{
    mRunAgain = true;
    if (!OnNetworkThread())
        mWaker.Wake();
}

DWORD WINAPI NetworkThread::ThreadMain(void* self)
{
    auto* thread = static_cast<NetworkThread*>(self);
    thread->Run();
    // Taken out first: the release deletes the object that holds it.
    std::function<void()> release = std::move(thread->mReleaseAfterPass);
    if (release)
        release();
    return 0;
}

void NetworkThread::ReleaseAfterPass(std::function<void()> release)
{
    mReleaseAfterPass = std::move(release);
}

// Records the thread's identity first, so OnNetworkThread works for handlers called during the
// first pass.
void NetworkThread::Run()
{
    mThreadIdentity.store(Threads_CurrentIdentity(), std::memory_order_release);
    std::vector<host::PollEntry> polls;
    // A pending release also ends the loop, because it will delete this object.
    while (!mStop.load() && !mReleaseAfterPass) {
        DWORD deadline;
        DWORD now;
        {
            std::lock_guard<std::recursive_mutex> guard(mLock);
            ReceiveDatagrams();
            // What the handler queued while datagrams came in (a reply)
            // goes out with the jobs' pass below; work the jobs' own
            // handlers queue (a completion's next message) goes out in the
            // next pass, at once.
            mRunAgain = false;
            now = Qin_GetTickCount();
            deadline = TickJobs(now);
            // If work was queued while the jobs ticked, the poll below only checks and does not
            // sleep.
            if (mRunAgain)
                deadline = now;
            // The poll list is rebuilt every pass because enumeration sockets come and go.
            polls.clear();
            polls.push_back(mWaker.Entry());
            if (mSocket >= 0)
                polls.push_back({mSocket, host::kPollReadable});
            for (const auto& job : mEnumerations) {
                if (job->socket >= 0)
                    polls.push_back({job->socket, host::kPollReadable});
            }
        }
        if (mReleaseAfterPass)
            break;
        // Zero when work is due now. Otherwise the distance to the deadline is clamped to 0–1000
        // ms. For example, 250 ms ahead gives 250, 5000 ms ahead gives 1000, a passed deadline
        // gives 0, and no deadline gives 1000.
        int timeout = static_cast<int>(kLongestSleep);
        if (deadline == now) {
            timeout = 0;
        } else if (deadline) {
            std::int32_t until = static_cast<std::int32_t>(deadline - now);
            timeout = std::clamp<std::int32_t>(until, 0, static_cast<std::int32_t>(kLongestSleep));
        }
        host::NetError error;
        // Polling happens outside the lock, so other threads can queue work while this one sleeps.
        host::Socket::Poll(polls.data(), polls.size(), timeout, &error);
        // The waker is drained only when it fired, so the next poll does not return at once.
        if (polls.front().ready)
            mWaker.Drain();
    }
}

void NetworkThread::ReceiveDatagrams()
{
    if (mSocket < 0)
        return;
    std::uint8_t buffer[dpwire::kDatagramCapacity];
    // The loop also stops if a handler closed the session socket in the middle of the pass.
    for (int i = 0; i < kDatagramsPerPass && mSocket >= 0; ++i) {
        host::IoBuffer io{buffer, sizeof buffer};
        host::Address from;
        std::size_t received = 0;
        bool truncated = false;
        host::NetError error = host::Socket::Receive(mSocket, &io, 1, host::kMessageDontWait, &from, &received,
                                                     &truncated);
        if (error != host::NetError::None)
            break;
        dpwire::Endpoint source;
        if (truncated || !ToEndpoint(from, &source))
            continue;
        Dispatch(buffer, received, source);
    }
}

DWORD NetworkThread::TickJobs(DWORD now)
{
    DWORD deadline = 0;
    // By index: a tick may open connections or queue messages (the game's
    // handler is called from here).
    for (std::size_t i = 0; i < mConnections.size(); ++i)
        Sooner(&deadline, mConnections[i]->Tick(now), now);

    // Finished jobs are collected first because CompleteMessage calls the game's handler, which
    // may add or remove messages. Each job is then found again by pointer before it is erased.
    std::vector<MessageJob*> finished;
    for (const auto& message : mMessages) {
        if (message->Finished())
            finished.push_back(message.get());
    }
    for (MessageJob* message : finished) {
        CompleteMessage(message);
        auto found = std::find_if(mMessages.begin(), mMessages.end(),
                                  [message](const std::unique_ptr<MessageJob>& job) { return job.get() == message; });
        if (found != mMessages.end())
            mMessages.erase(found);
    }

    // The index moves on only when the job goes on. EndEnumeration removes the job, so the same
    // index then holds the next one.
    for (std::size_t i = 0; i < mEnumerations.size();) {
        EnumerationJob* job = mEnumerations[i].get();
        // Marks the job so that a cancel from inside its handler does not delete it while
        // TickEnumeration still uses it.
        mTickingEnumeration = job;
        bool goesOn = TickEnumeration(*job, now, &deadline) && !job->cancelled;
        mTickingEnumeration = nullptr;
        if (goesOn) {
            ++i;
            continue;
        }
        EndEnumeration(job);
    }

    TimeOutAttempts(now);
    for (const ConnectAttempt& attempt : mAttempts) {
        // Each attempt with no player yet asks for a pass one tick after its arrival plus
        // kKeepAliveInterval.
        if (!attempt.playerId)
            Sooner(&deadline, attempt.arrival + kKeepAliveInterval + 1, now);
    }
    ReapDisconnected();
    return deadline;
}

// Port 0 means any port. An open socket is kept when the request is port 0 or its own port; any
// other port closes it and binds a new one.
HRESULT NetworkThread::CreateSocket(std::uint16_t port)
{
    if (mSocket >= 0 && (port == 0 || port == mLocalPort))
        return StartThread();
    if (mSocket >= 0) {
        host::Socket::Close(mSocket);
        mSocket = -1;
        mLocalPort = 0;
    }
    host::NetError error;
    int hostCode = 0;
    int socket = host::Socket::Create(host::AddressFamily::IPv4, host::SocketType::Datagram, 0, &error, &hostCode);
    if (socket < 0) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no UDP socket (host error %d)", hostCode);
        return E_FAIL;
    }
    host::Address any;
    any.family = host::AddressFamily::IPv4;
    any.port = port;
    error = host::Socket::SetNonBlocking(socket, true, &hostCode);
    if (error == host::NetError::None)
        error = host::Socket::Bind(socket, any, &hostCode);
    host::Address bound;
    if (error == host::NetError::None)
        error = host::Socket::LocalAddress(socket, &bound, &hostCode);
    // A bind that reports port 0 counts as a failure.
    if (error != host::NetError::None || bound.port == 0) {
        // Only these three errors report DPNERR_INVALIDDEVICEADDRESS; any other failure gives
        // E_FAIL.
        bool portTaken = error == host::NetError::AddressInUse || error == host::NetError::Access ||
                         error == host::NetError::AddressNotAvailable;
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: the session socket could not be bound to port %u (host error %d)", port,
                hostCode);
        host::Socket::Close(socket);
        return portTaken ? DPNERR_INVALIDDEVICEADDRESS : E_FAIL;
    }
    mSocket = socket;
    mLocalPort = bound.port;
    // The socket is not kept without a thread to read it.
    if (HRESULT started = StartThread(); started != S_OK) {
        host::Socket::Close(mSocket);
        mSocket = -1;
        mLocalPort = 0;
        return started;
    }
    Wake();
    return S_OK;
}

// Without a session socket nothing is sent, and the send's outcome is not checked.
void NetworkThread::SendDatagram(const std::uint8_t* datagram, std::size_t size, const dpwire::Endpoint& to)
{
    if (mSocket < 0)
        return;
    host::Address address = HostAddressOf(to);
    host::IoBuffer io{const_cast<std::uint8_t*>(datagram), size};
    std::size_t sent = 0;
    host::Socket::Send(mSocket, &io, 1, 0, &address, &sent);
}

// --- Waits and handles ----------------------------------------------------------------------

DPNHANDLE NetworkThread::NewHandle()
{
    // Skips 0, kConnectHandle and every value with the top bit set. For example, after 0x7FFFFFFF
    // the counter runs through the high half and through 0 before it returns 1.
    do {
        ++mLastHandle;
    } while (!mLastHandle || mLastHandle == kConnectHandle || (mLastHandle & 0x80000000));
    return mLastHandle;
}

// The event is manual-reset and starts unset.
bool NetworkThread::AddWaiter(Waiter* waiter, DPNHANDLE handle)
{
    // The list's room first: an event made is never lost to a failure.
    RuntimeAllocation_ReserveOneMore(mWaiters);
    waiter->handle = handle;
    waiter->done = false;
    waiter->result = S_OK;
    waiter->event = Synchronisation_CreateEvent(true, false, nullptr);
    if (!waiter->event)
        return false;
    mWaiters.push_back(waiter);
    return true;
}

// Waits without the lock, then takes it to unlink the waiter. The result comes from FinishWaiters,
// or is DPNERR_USERCANCEL from Clear.
HRESULT NetworkThread::Wait(Waiter* waiter)
{
    Qin_WaitForSingleObject(waiter->event, INFINITE);
    std::lock_guard<std::recursive_mutex> guard(mLock);
    RemoveWaiter(waiter);
    return waiter->result;
}

void NetworkThread::RemoveWaiter(Waiter* waiter)
{
    Synchronisation_CloseHandle(waiter->event);
    waiter->event = nullptr;
    auto found = std::find(mWaiters.begin(), mWaiters.end(), waiter);
    if (found != mWaiters.end())
        mWaiters.erase(found);
}

// `done` makes sure each waiter is finished only once. Every waiter on the handle is released, not
// just the first.
void NetworkThread::FinishWaiters(DPNHANDLE handle, HRESULT result)
{
    for (Waiter* waiter : mWaiters) {
        if (waiter->handle == handle && !waiter->done) {
            waiter->done = true;
            waiter->result = result;
            Synchronisation_SetEvent(waiter->event);
        }
    }
}

// Returns S_OK even for an unknown handle or one that is already cancelled.
HRESULT NetworkThread::CancelAsyncOperation(DPNHANDLE handle)
{
    for (const auto& job : mEnumerations) {
        if (job->handle != handle || job->cancelled)
            continue;
        job->result = DPNERR_USERCANCEL;
        job->cancelled = true;
        // From the game's handler while the job hands it an answer: the
        // job ends when the handler returns.
        if (job.get() != mTickingEnumeration)
            EndEnumeration(job.get());
        return S_OK;
    }
    for (const auto& message : mMessages) {
        if (message->handle != handle || message->cancelled)
            continue;
        // Parts already numbered stay until they are acknowledged, so the
        // other side's numbering has no gap; the rest leave the queues.
        message->cancelled = true;
        for (const auto& connection : mConnections)
            connection->RemoveUnsentParts(message.get());
        Wake();
        return S_OK;
    }
    return S_OK;
}

// mKeptRoom counts slots promised but not yet used. Capacity grows ahead of them so a later
// push_back of a kept buffer does not allocate. For example, with 3 kept buffers, 1 promised slot
// and capacity 4, `wanted` is 5 and 10 slots are reserved.
void NetworkThread::MakeRoomToKeep()
{
    std::size_t wanted = mKeptBuffers.size() + mKeptRoom + 1;
    if (mKeptBuffers.capacity() < wanted)
        mKeptBuffers.reserve(std::max<std::size_t>(4, 2 * wanted));
    ++mKeptRoom;
}

// The last entry is swapped into the freed slot, so the order is not kept. A buffer that was never
// kept gives false and is not freed.
bool NetworkThread::TakeBackBuffer(void* buffer)
{
    auto found = std::find(mKeptBuffers.begin(), mKeptBuffers.end(), buffer);
    if (found == mKeptBuffers.end())
        return false;
    *found = mKeptBuffers.back();
    mKeptBuffers.pop_back();
    GameFree(buffer);
    return true;
}

// --- Clearing ------------------------------------------------------------------------------------

void NetworkThread::Clear()
{
    // The thread is stopped before the lock is taken, so no pass is running while the lists are
    // emptied.
    StopThread();
    std::lock_guard<std::recursive_mutex> guard(mLock);
    // Connections first: their queues point at the messages.
    while (!mConnections.empty())
        mConnections.pop_back();
    mRetired.clear();
    mMessages.clear();
    // Each enumeration still ends through EndEnumeration, so its completion message and waiters
    // are delivered.
    while (!mEnumerations.empty())
        EndEnumeration(mEnumerations.front().get());
    if (mSocket >= 0) {
        if (mConnectionsMade || mDatagramsRefused)
            Qin_Log(QIN_LOG_INFO, "DirectPlay peer closed: %u connections made, %u datagrams refused",
                    mConnectionsMade, mDatagramsRefused);
        host::Socket::Close(mSocket);
    }
    mSocket = -1;
    mLocalPort = 0;
    mAttempts.clear();
    mConnecting = false;
    mHostAddress.reset();
    mHosting = false;
    // Waiters still blocked are released with DPNERR_USERCANCEL.
    for (Waiter* waiter : mWaiters) {
        if (!waiter->done) {
            waiter->done = true;
            waiter->result = DPNERR_USERCANCEL;
            Synchronisation_SetEvent(waiter->event);
        }
    }
    for (void* buffer : mKeptBuffers)
        GameFree(buffer);
    mKeptBuffers.clear();
    // The answer quota and the refusal log windows start afresh for the next session.
    mEnumerationAnswers = AnswerLimit();
    mRefusalLogs.clear();
    mConnectionsMade = 0;
    mDatagramsRefused = 0;
}

// --- Connections -------------------------------------------------------------------------------

Connection* NetworkThread::FindConnection(const dpwire::Endpoint& address) const
{
    for (const auto& connection : mConnections) {
        if (connection->Address() == address)
            return connection.get();
    }
    return nullptr;
}

// Player id 0 stands for no player and never matches a connection.
Connection* NetworkThread::ConnectionOfPlayer(DPNID player) const
{
    if (!player)
        return nullptr;
    for (const auto& connection : mConnections) {
        if (connection->PlayerId() == player && !connection->Disconnected())
            return connection.get();
    }
    return nullptr;
}

// Only a client that knows the host's address has a host connection, and only while that
// connection is up.
Connection* NetworkThread::HostConnection() const
{
    if (mHosting || !mHostAddress)
        return nullptr;
    Connection* connection = FindConnection(*mHostAddress);
    return connection && !connection->Disconnected() ? connection : nullptr;
}

std::size_t NetworkThread::ConnectionLimit() const
{
    // With no player limit, the cap is 64; otherwise it is maxPlayers plus 8. For example, 4
    // players allow 12 connections.
    return mDescription.maxPlayers ? std::size_t(mDescription.maxPlayers) + 8 : 64;
}

std::size_t NetworkThread::ConnectionCount() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    return mConnections.size();
}

std::size_t NetworkThread::ActiveConnectionCount() const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    std::size_t count = 0;
    for (const auto& connection : mConnections)
        count += !connection->Disconnected();
    return count;
}

bool NetworkThread::ConnectionIds(const dpwire::Endpoint& address, std::uint8_t* own, std::uint8_t* other) const
{
    std::lock_guard<std::recursive_mutex> guard(mLock);
    Connection* connection = FindConnection(address);
    if (!connection || connection->Disconnected())
        return false;
    *own = connection->OwnId();
    *other = connection->OtherId();
    return true;
}

bool NetworkThread::ConnectionFits(const dpwire::Endpoint& address, const Connection* replaced) const
{
    // Pending connect attempts count as live. `replaced` is left out so that a connection being
    // replaced is not counted twice.
    std::size_t live = mAttempts.size();
    for (const auto& connection : mConnections)
        live += !connection->Disconnected() && connection.get() != replaced;
    if (live < ConnectionLimit())
        return true;
    Qin_Log(QIN_LOG_WARNING, "DirectPlay: no connection to %s, the session's limit of %zu is reached",
            EndpointText(address).c_str(), ConnectionLimit());
    return false;
}

Connection* NetworkThread::NewConnection(const dpwire::Endpoint& address)
{
    if (!ConnectionFits(address))
        return nullptr;
    mConnections.push_back(std::make_unique<Connection>(*this, address));
    ++mConnectionsMade;
    Qin_Log(QIN_LOG_DEBUG, "DirectPlay: connection to %s opened (%u made)", EndpointText(address).c_str(),
            mConnectionsMade);
    return mConnections.back().get();
}

// The connection moves to mRetired instead of being destroyed, so a pointer still held during this
// pass stays valid until ReapDisconnected clears mRetired.
void NetworkThread::DeleteConnection(Connection* connection)
{
    auto found = std::find_if(mConnections.begin(), mConnections.end(),
                              [connection](const std::unique_ptr<Connection>& c) { return c.get() == connection; });
    if (found == mConnections.end())
        return;
    mRetired.push_back(std::move(*found));
    mConnections.erase(found);
}

void NetworkThread::ReapDisconnected()
{
    // A connection that ended is gone for good: a later frame from its
    // address counts as one from an unknown address.
    mConnections.erase(std::remove_if(mConnections.begin(), mConnections.end(),
                                      [](const std::unique_ptr<Connection>& c) { return c->Disconnected(); }),
                       mConnections.end());
    mRetired.clear();
}

void NetworkThread::DeliverPendingMessages()
{
    for (std::size_t i = 0; i < mConnections.size(); ++i)
        mConnections[i]->SetPlayer(mConnections[i]->PlayerId());
}

// When the host player is lost, the whole session is torn down and the game hears
// TERMINATE_SESSION. When the host loses another player, that player is destroyed. A connection
// with no player is a pending attempt on the host side; on the client side, losing the host
// connection during a connect makes the connect fail.
void NetworkThread::ConnectionLost(Connection* connection)
{
    DPNID player = connection->PlayerId();
    if (player) {
        PlayerData* record = mPlayers.Player(player);
        if (record && record->host) {
            Qin_Log(QIN_LOG_WARNING, "DirectPlay: the connection to the session host is lost");
            for (const auto& other : mConnections)
                other->Disconnect();
            DPNMSG_TERMINATE_SESSION terminate{sizeof terminate, DPNERR_CONNECTIONLOST, nullptr, 0};
            mHandler.Deliver(DPN_MSGID_TERMINATE_SESSION, &terminate);
            mPlayers.Clear();
            mHostAddress.reset();
        } else if (mHosting) {
            DestroyPlayer(player, DPNDESTROYPLAYERREASON_CONNECTIONLOST);
        }
        return;
    }
    if (mHosting) {
        DeleteAttempt(connection->Address());
        return;
    }
    if (!mHostAddress || connection->Address() != *mHostAddress)
        return;
    if (mConnecting) {
        ConnectFailed(DPNERR_NOCONNECTION, nullptr, 0);
    } else if (mPlayers.HasDelayedMessages()) {
        // Admitted, but the host went before the own player was made: the
        // game has heard nothing yet, and hears that the connect failed.
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: the host was lost while the connect was completing");
        for (const auto& other : mConnections)
            other->Disconnect();
        mPlayers.ForgetUndelivered();
        ConnectFailed(DPNERR_NOCONNECTION, nullptr, 0);
    }
}

HRESULT NetworkThread::GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info) const
{
    Connection* connection = ConnectionOfPlayer(player);
    if (!connection) {
        Qin_Log(QIN_LOG_WARNING, "SocketHandlerThread::GetConnectionInfo() - returning DPNERR_INVALIDPLAYER.");
        return DPNERR_INVALIDPLAYER;
    }
    std::memcpy(info, &connection->Info(), sizeof *info);
    return S_OK;
}

void NetworkThread::CountSendQueue(DPNID player, DWORD priorities, DWORD* messages, DWORD* bytes) const
{
    std::vector<const MessageJob*> counted;
    DWORD total = 0;
    for (const auto& connection : mConnections) {
        if (connection->Disconnected() || !connection->PlayerId())
            continue;
        if (player && connection->PlayerId() != player)
            continue;
        connection->CountQueued(priorities, &counted, &total);
    }
    if (messages)
        *messages = static_cast<DWORD>(counted.size());
    if (bytes)
        *bytes = total;
}

// --- Datagrams ------------------------------------------------------------------------------------

void NetworkThread::Dispatch(const std::uint8_t* datagram, std::size_t size, const dpwire::Endpoint& from)
{
    // The lock is recursive: it is already held when Run calls this, and it is taken again here.
    std::lock_guard<std::recursive_mutex> guard(mLock);
    dpwire::Reader reader(datagram, size);
    std::uint8_t type;
    if (!reader.Header(&type))
        return;
    switch (type) {
    case dpwire::kPacketDisconnect:
        // A disconnect notice must be exactly a bare header.
        if (size == dpwire::kHeaderSize)
            HandleDisconnect(from);
        else
            Refuse(from, "a disconnect notice of the wrong size");
        break;
    case dpwire::kPacketFrame:
        HandleFrame(datagram, size, from);
        break;
    case dpwire::kPacketEnumQuery:
        HandleEnumerationQuery(datagram, size, from);
        break;
    // Unknown packet types are dropped without a refusal.
    default:
        break;
    }
}

void NetworkThread::HandleDisconnect(const dpwire::Endpoint& from)
{
    Connection* connection = FindConnection(from);
    if (!connection || connection->Disconnected())
        return;
    if (!connection->Heard()) {
        // A notice carries no connection ids: before the other side has
        // spoken on this connection, it is the end of an earlier one to
        // that address (a join refused and tried again at once).
        Refuse(from, "a disconnect notice for a connection that has heard nothing yet");
        return;
    }
    ConnectionLost(connection);
    // The other side has gone: nothing to tell it.
    connection->Disconnect(false);
}

// A new connection is opened only for a frame that carries a reliable system record of the right
// kind: Connect while hosting, or Hello while this peer is connecting to a host.
bool NetworkThread::MayOpenConnectionFor(const std::uint8_t* datagram, std::size_t size) const
{
    dpwire::Reader reader(datagram, size);
    std::uint8_t type;
    dpwire::FrameHeader header;
    dpwire::AckReport report;
    if (!reader.Header(&type) || !dpwire::ReadFrameHeader(reader, &header) || !dpwire::ReadAckBlock(reader, &report))
        return false;
    dpwire::Record record;
    while (dpwire::ReadRecord(reader, &record) == dpwire::RecordRead::Record) {
        if (!(record.flags & dpwire::kRecordSystem) || !(record.flags & dpwire::kRecordReliable))
            continue;
        std::uint8_t message = record.data.data[0];
        if (mHosting && message == dpwire::kSystemConnect)
            return true;
        if (!mHosting && mConnecting && message == dpwire::kSystemHello)
            return true;
    }
    return false;
}

void NetworkThread::HandleFrame(const std::uint8_t* datagram, std::size_t size, const dpwire::Endpoint& from)
{
    dpwire::Reader reader(datagram, size);
    std::uint8_t type;
    dpwire::FrameHeader header;
    dpwire::AckReport report;
    if (!reader.Header(&type) || !dpwire::ReadFrameHeader(reader, &header) || header.sender == 0 ||
        !dpwire::ReadAckBlock(reader, &report)) {
        Refuse(from, "a frame with a broken header or acknowledgement block");
        return;
    }
    Connection* connection = FindConnection(from);
    if (connection && !connection->Disconnected()) {
        // A frame addressed to another connection id is stale and is dropped quietly.
        if (header.receiver != 0 && header.receiver != connection->OwnId())
            return; // meant for an earlier connection to that address
        // Receiver 0 with a sender id different from the one already learned means the peer
        // restarted.
        if (header.receiver == 0 && connection->OtherId() && header.sender != connection->OtherId()) {
            // The other side has started anew: its old self is lost, and
            // the new one gets a connection of its own if it may have one.
            Qin_Log(QIN_LOG_WARNING, "DirectPlay: the peer at %s started anew", EndpointText(from).c_str());
            ConnectionLost(connection);
            connection->Disconnect(false);
        } else {
            // The first frame with receiver 0 tells the connection the other side's id.
            if (header.receiver == 0)
                connection->SetOtherId(header.sender);
            connection->FrameArrived(header.sender, report, reader, from);
            return;
        }
    }
    if (header.receiver != 0) {
        Refuse(from, "a frame for a connection that does not exist");
        return;
    }
    if (!MayOpenConnectionFor(datagram, size)) {
        Refuse(from, "a frame from an address the session does not know");
        return;
    }
    // The old connection at this address is retired first, so FindConnection then finds the new
    // one.
    if (connection)
        DeleteConnection(connection);
    connection = NewConnection(from);
    if (!connection) {
        Refuse(from, "a frame beyond the session's connection limit");
        return;
    }
    connection->SetOtherId(header.sender);
    connection->FrameArrived(header.sender, report, reader, from);
}

// Logs at most one line a second for each source, keyed by address and port. The first refusal
// from a source logs at once; later ones within a second only count; the first after a second logs
// the count, itself included, and starts a new window. When the table is full, the oldest entry is
// dropped.
void NetworkThread::Refuse(const dpwire::Endpoint& from, const char* why)
{
    ++mDatagramsRefused;
    DWORD now = Qin_GetTickCount();
    std::uint32_t source = from.Key() ^ (std::uint32_t(from.port) * 0x9E3779B1u);
    for (SourceWindow& window : mRefusalLogs) {
        if (window.source != source)
            continue;
        ++window.count;
        if (now - window.start < 1000)
            return;
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: refused %s from %s (%u refused from there since the last line)", why,
                EndpointText(from).c_str(), window.count);
        window.start = now;
        window.count = 0;
        return;
    }
    if (mRefusalLogs.size() >= kLimitedSources)
        mRefusalLogs.erase(mRefusalLogs.begin());
    mRefusalLogs.push_back({source, now, 0});
    Qin_Log(QIN_LOG_WARNING, "DirectPlay: refused %s from %s", why, EndpointText(from).c_str());
}

// Keeps a ring of the last kAnswersPerSecond answer times for each source. With ten slots, answers
// at ticks 0, 100 … 900 fill the ring: at 1000 the oldest is exactly 1000 ago, so the query is
// refused, and at 1001 it is allowed and overwrites slot 0. A refused query records no time. When
// the table is full, the entry idle longest is evicted for a new source.
bool AnswerLimit::Allow(std::uint32_t source, DWORD now)
{
    auto known = std::find_if(mSources.begin(), mSources.end(),
                              [source](const Source& candidate) { return candidate.address == source; });
    if (known == mSources.end()) {
        if (mSources.size() >= kLimitedSources) {
            auto quietest = std::min_element(mSources.begin(), mSources.end(),
                                             [now](const Source& a, const Source& b) {
                                                 return now - a.Latest() > now - b.Latest();
                                             });
            mSources.erase(quietest);
        }
        known = mSources.emplace(mSources.end());
        known->address = source;
    }
    // Ticks count whole milliseconds: more than 1,000 of them apart is a
    // full second on any clock.
    if (known->used == kAnswersPerSecond && now - known->times[known->next] <= 1000)
        return false;
    known->times[known->next] = now;
    known->next = (known->next + 1) % kAnswersPerSecond;
    known->used = std::min(known->used + 1, kAnswersPerSecond);
    return true;
}

// --- Messages ------------------------------------------------------------------------------------

bool NetworkThread::SystemMessageFits(const dpwire::SystemMessage& message)
{
    // The writer is bounded by kPartSize, not by the datagram capacity, so "fits" means it fits
    // one part.
    std::uint8_t bytes[dpwire::kDatagramCapacity];
    dpwire::Writer writer(bytes, dpwire::kPartSize);
    dpwire::WriteSystemMessage(writer, message);
    return !writer.Overflowed();
}

// A null target sends to every connection that has a player and is still up. `completion` is
// passed to SystemMessageCompleted when the job completes.
MessageJob* NetworkThread::SendSystemMessage(Connection* target, const dpwire::SystemMessage& message,
                                             bool sequential, int priority, std::vector<std::uint8_t> completion)
{
    std::uint8_t bytes[dpwire::kDatagramCapacity];
    dpwire::Writer writer(bytes, dpwire::kPartSize);
    dpwire::WriteSystemMessage(writer, message);
    if (writer.Overflowed()) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: system message %u does not fit one part; not sent", message.type);
        return nullptr;
    }
    // Every connection gets the message or none does: peers that heard of a
    // change and peers that did not would disagree about the session.
    auto reaches = [](const Connection& connection) { return connection.PlayerId() && !connection.Disconnected(); };
    std::unique_ptr<MessageJob> job;
    std::size_t visited = 0;
    // `visited` records how far the broadcast got, so a failed allocation withdraws the message
    // from exactly those connections.
    bool made = RuntimeAllocation_Try([&] {
        job = std::make_unique<MessageJob>();
        job->system = true;
        job->reliable = true;
        job->sequential = sequential;
        job->coalesced = true;
        job->completionWanted = !completion.empty();
        job->completionRecord = std::move(completion);
        job->started = Qin_GetTickCount();
        job->SetData(bytes, static_cast<std::uint32_t>(writer.Position()), true);
        // Room in mMessages is reserved inside the guarded block, so the push_back after it needs
        // no allocation.
        RuntimeAllocation_ReserveOneMore(mMessages);
        if (target) {
            target->AddMessage(job.get(), priority);
            return;
        }
        for (; visited < mConnections.size(); ++visited) {
            if (reaches(*mConnections[visited]))
                mConnections[visited]->AddMessage(job.get(), priority);
        }
    });
    if (!made) {
        for (std::size_t i = 0; i < visited; ++i) {
            if (reaches(*mConnections[i]))
                mConnections[i]->WithdrawMessage(job.get());
        }
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory for system message %u; not sent", message.type);
        return nullptr;
    }
    MessageJob* raw = job.get();
    mMessages.push_back(std::move(job));
    Wake();
    return raw;
}

void NetworkThread::WithdrawSystemMessage(MessageJob* message)
{
    for (const auto& connection : mConnections)
        connection->WithdrawMessage(message);
    auto found = std::find_if(mMessages.begin(), mMessages.end(),
                              [message](const std::unique_ptr<MessageJob>& job) { return job.get() == message; });
    if (found != mMessages.end())
        mMessages.erase(found);
}

MessageJob* NetworkThread::BroadcastSystemMessage(const dpwire::SystemMessage& message, bool sequential)
{
    return SendSystemMessage(nullptr, message, sequential, kPriorityHigh, {});
}

// Works out the targets, builds the local copy and one job queued on every remote connection, and
// only then delivers locally. The result is DPNSUCCESS_PENDING when any connection got the job,
// and S_OK when only the local player did.
HRESULT NetworkThread::SendGameMessage(DPNID to, const DPN_BUFFER_DESC* buffer, DWORD timeout, void* context,
                                       DWORD flags, Waiter* waiter, DPNHANDLE* handle)
{
    const std::uint32_t size = buffer->dwBufferSize;
    auto refuse = [size] {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory to send %u bytes; returning DPNERR_OUTOFMEMORY", size);
        return DPNERR_OUTOFMEMORY;
    };
    std::vector<DPNID> targets;
    std::vector<Connection*> connections;
    bool known = false;
    bool includesLocal = false;
    if (!RuntimeAllocation_Try([&] {
            known = mPlayers.TargetsOf(to, (flags & DPNSEND_NOLOOPBACK) != 0, &targets, &includesLocal);
            for (DPNID target : targets) {
                Connection* connection = ConnectionOfPlayer(target);
                if (connection)
                    connections.push_back(connection);
                else
                    Qin_Log(QIN_LOG_WARNING, "DirectPlay: player 0x%x has no connection; the send skips it", target);
            }
        }))
        return refuse();
    if (!known) {
        Qin_Log(QIN_LOG_WARNING, "SocketHandlerThread::SendGameMessage() - returning DPNERR_INVALIDPLAYER.");
        return DPNERR_INVALIDPLAYER;
    }
    bool reliable = (flags & DPNSEND_GUARANTEED) != 0;
    // An unguaranteed message larger than one part is sent guaranteed instead.
    if (!reliable && size > dpwire::kPartSize) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: a non-guaranteed message of %u bytes is larger than one datagram; it is "
                                 "sent guaranteed",
                size);
        reliable = true;
    }
    int priority = (flags & DPNSEND_PRIORITY_HIGH) ? kPriorityHigh
                   : (flags & DPNSEND_PRIORITY_LOW) ? kPriorityLow
                                                     : kPriorityNormal;

    // Everything the send needs is made before anyone has the message: the
    // local player's copy, the runtime's copy, the parts on every
    // connection, the waiter and the lists' room for them. Without the
    // memory the send is refused and nobody has had it.
    ComBuffer<void> localCopy;
    if (includesLocal) {
        localCopy.reset(GameReceiveBlock(buffer->pBufferData, size));
        if (!localCopy)
            return refuse();
    }
    std::unique_ptr<MessageJob> job;
    std::size_t queuedOn = 0;
    bool roomToKeep = false;
    bool waiting = true;
    bool made = RuntimeAllocation_Try([&] {
        if (includesLocal) {
            MakeRoomToKeep();
            roomToKeep = true;
        }
        // With no remote connections no job is made, and the reported handle is 0.
        if (connections.empty())
            return;
        bool copy = !(flags & DPNSEND_NOCOPY);
        job = std::make_unique<MessageJob>();
        job->SetData(buffer->pBufferData, size, copy);
        job->reliable = reliable;
        job->sequential = !(flags & DPNSEND_NONSEQUENTIAL);
        job->coalesced = (flags & DPNSEND_COALESCE) != 0;
        // A synchronous send wants no SEND_COMPLETE; its waiter is finished through the handle
        // instead.
        job->completionWanted = !(flags & DPNSEND_NOCOMPLETE) && !(flags & DPNOP_SYNC);
        job->userContext = context;
        job->timeout = timeout;
        job->started = Qin_GetTickCount();
        // Without a copy, the caller's buffer descriptor is kept and handed back in SEND_COMPLETE.
        if (!copy) {
            job->callerBuffers = buffer;
            job->callerBufferCount = 1;
        }
        job->handle = NewHandle();
        RuntimeAllocation_ReserveOneMore(mMessages);
        for (Connection* connection : connections) {
            connection->AddMessage(job.get(), priority);
            ++queuedOn;
        }
        if (waiter)
            waiting = AddWaiter(waiter, job->handle);
    });
    // Undoes whatever was set up. A failed waiter after a successful build gives E_FAIL; an
    // allocation failure gives DPNERR_OUTOFMEMORY.
    if (!made || !waiting) {
        if (roomToKeep)
            GiveBackRoomToKeep();
        for (std::size_t i = 0; i < queuedOn; ++i)
            connections[i]->WithdrawMessage(job.get());
        if (made)
            return E_FAIL;
        return refuse();
    }

    DPNHANDLE sent = 0;
    if (job) {
        sent = job->handle;
        mMessages.push_back(std::move(job));
        Wake();
    }
    if (handle)
        *handle = sent;
    // The game's handler comes last: it may call back into the peer, which
    // is then done with this send.
    if (includesLocal)
        DeliverGameCopy(mPlayers.LocalPlayerId(), localCopy.release(), size, (flags & DPNSEND_GUARANTEED) != 0,
                        (flags & DPNSEND_COALESCE) != 0);
    return connections.empty() ? S_OK : DPNSUCCESS_PENDING;
}

void NetworkThread::DeliverGameMessage(DPNID sender, const std::uint8_t* data, std::uint32_t size, bool reliable,
                                       bool coalesced)
{
    ComBuffer<void> block(GameReceiveBlock(data, size));
    if (!block)
        return;
    // Room to keep the block is made before delivery, so the game can keep the buffer without a
    // later allocation.
    if (!RuntimeAllocation_Try([&] { MakeRoomToKeep(); })) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no memory to keep a received message of %u bytes; dropped", size);
        return;
    }
    DeliverGameCopy(sender, block.release(), size, reliable, coalesced);
}

// The buffer handle is the block's own address, which the game gives back to be freed through
// TakeBackBuffer. DPNSUCCESS_PENDING keeps the block; any other result frees it at once.
void NetworkThread::DeliverGameCopy(DPNID sender, void* block, std::uint32_t size, bool reliable, bool coalesced)
{
    PlayerData* player = mPlayers.Player(sender);
    DPNMSG_RECEIVE* receive = GameReceiveRecord(block, size);
    *receive = {sizeof *receive,
                sender,
                player ? player->context : nullptr,
                static_cast<BYTE*>(block),
                size,
                static_cast<DPNHANDLE>(reinterpret_cast<std::uintptr_t>(block)),
                (reliable ? DPNRECEIVE_GUARANTEED : 0u) | (coalesced ? DPNRECEIVE_COALESCED : 0u)};
    HRESULT result = mHandler.DeliverInPlace(DPN_MSGID_RECEIVE, receive);
    GiveBackRoomToKeep();
    if (result == DPNSUCCESS_PENDING) {
        // Within the room made before the delivery: no allocation.
        mKeptBuffers.push_back(block);
        return;
    }
    if (result != S_OK)
        Qin_Log(QIN_LOG_WARNING, "Game returned unhandled value from DPN_MSGID_RECEIVE handler: 0x%x",
                static_cast<unsigned>(result));
    GameFree(block);
}

void NetworkThread::CompleteMessage(MessageJob* message)
{
    // Cancellation takes precedence over a timeout.
    HRESULT result = message->cancelled ? DPNERR_USERCANCEL : message->failed ? DPNERR_TIMEDOUT : S_OK;
    if (message->system) {
        if (message->completionWanted)
            SystemMessageCompleted(*message, message->failed == 0 && !message->cancelled);
    } else if (message->completionWanted) {
        DPNMSG_SEND_COMPLETE complete{};
        complete.dwSize = sizeof complete;
        complete.hAsyncOp = message->handle;
        complete.pvUserContext = message->userContext;
        complete.hResultCode = result;
        complete.dwSendTime = Qin_GetTickCount() - message->started;
        // Unguaranteed messages report 0xFFFFFFFF for the first frame's round trip and retry
        // count.
        complete.dwFirstFrameRTT = message->reliable ? message->firstFrameRoundTrip : 0xFFFFFFFF;
        complete.dwFirstFrameRetryCount = message->reliable ? message->firstFrameRetries : 0xFFFFFFFF;
        // Bit 1 marks a guaranteed message and bit 2 a coalesced one.
        complete.dwSendCompleteFlags = (message->reliable ? 1u : 0u) | (message->coalesced ? 2u : 0u);
        complete.pBuffers = const_cast<DPN_BUFFER_DESC*>(message->callerBuffers);
        complete.dwNumBuffers = message->callerBufferCount;
        mHandler.Deliver(DPN_MSGID_SEND_COMPLETE, &complete);
    }
    if (message->handle)
        FinishWaiters(message->handle, result);
}

} // namespace dpnet
