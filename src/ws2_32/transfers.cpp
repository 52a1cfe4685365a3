// Sends and receives: the plain calls' common core, scatter and gather
// (WSASend, WSARecv and their address forms), and overlapped receives. A
// receive that cannot complete at once is handed to the socket's receive
// thread, which sleeps in the host's poll until the socket is readable or
// the socket is closed. OVERLAPPED is completed the Windows way: Internal
// holds STATUS_PENDING until the status is known, InternalHigh the bytes.
#include "common/fail.h"
#include "common/logging.h"
#include "common/winfile.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "ws2_32/winsockInternal.h"
#include "ws2_32/ws2_32.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

// The most buffers one call may gather or scatter.
constexpr DWORD kMaximumBuffers = 64;

// One receive waiting for data: where it goes and what it completes.
struct PendingReceive {
    // The game's OVERLAPPED. Finish writes its result fields and sets its event from the receive
    // thread, so the game must keep it until Internal leaves STATUS_PENDING.
    OVERLAPPED* overlapped = nullptr;
    // Host views of the game's WSABUF array, built by ReadBuffers from the game's pointers and
    // lengths. The receive thread fills that memory after WSARecv has returned.
    std::vector<host::IoBuffer> buffers;
    // The game's flags as the first attempt saw them. Each retry on the receive thread reuses them
    // unchanged.
    int flags = 0;
    // Kept with fromLength for the retry, which writes the sender into them on the receive thread.
    SOCKADDR_WIN* from = nullptr;
    int* fromLength = nullptr;
};

// The receive thread of one socket: at most one receive pending.
class OverlappedReceiver {
public:
    // Copies only the number, descriptor and kind. Loop builds its own SocketRecord from them, so
    // the thread never reads the table's record, whose pointer from Sockets_Use is good only on
    // the thread that got it.
    OverlappedReceiver(SOCKET socket, int descriptor, bool stream)
        : mSocket(socket), mDescriptor(descriptor), mStream(stream)
    {
    }
    // Runs when the last owner lets go. Run holds its own reference until Loop returns, so the
    // handles are closed no earlier than that.
    ~OverlappedReceiver()
    {
        if (mThread)
            Qin_CloseHandle(mThread);
        if (mIdle)
            Qin_CloseHandle(mIdle);
    }

    // Idle is a manual-reset event created signalled, because no receive is pending yet. The
    // thread gets its own shared_ptr on the heap, which Run takes over and frees; when the thread
    // cannot start, that copy is freed here instead. When this answers false, the destructor
    // closes any handle already made.
    bool Start(const std::shared_ptr<OverlappedReceiver>& self)
    {
        mIdle = Qin_CreateEventA(nullptr, TRUE_, TRUE_, nullptr);
        if (!mIdle || !mWaker.IsValid())
            return false;
        auto* held = new std::shared_ptr<OverlappedReceiver>(self);
        mThread = Threads_CreateInternal(Run, held, kInternalThreadStack);
        if (!mThread) {
            delete held;
            return false;
        }
        return true;
    }

    // False when a receive is already pending.
    bool Queue(PendingReceive request)
    {
        // Idle is reset before the lock is released, so it is unsignalled from the moment the
        // request is visible to the thread. The wake breaks a poll that was watching only the
        // waker, and the next turn adds the socket.
        std::lock_guard<std::mutex> guard(mLock);
        if (mPending)
            return false;
        mPending = std::move(request);
        Qin_ResetEvent(mIdle);
        mWaker.Wake();
        return true;
    }

    // Sets the flag under mLock so Loop reads it consistently, then wakes the poll and waits
    // without end for the thread. Loop aborts any pending receive on its next turn. The caller
    // must not hold mLock, because Loop has to take it before it can end.
    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mStop = true;
        }
        mWaker.Wake();
        Qin_WaitForSingleObject(mThread, INFINITE);
    }

    // Signalled while no receive is pending.
    HANDLE Idle() const { return mIdle; }
    // A snapshot only: another thread may queue right after it answers, which is why Queue checks
    // again.
    bool Busy()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mPending.has_value();
    }

private:
    // Copies the reference from the heap into a local before freeing it, so the object stays alive
    // for the whole of Loop even after closesocket has dropped the record's reference.
    static DWORD WINAPI Run(LPVOID held)
    {
        std::shared_ptr<OverlappedReceiver> self = *static_cast<std::shared_ptr<OverlappedReceiver>*>(held);
        delete static_cast<std::shared_ptr<OverlappedReceiver>*>(held);
        self->Loop();
        return 0;
    }

    // Called with mLock held and a request pending. The byte count is stored first, then a release
    // fence, then the status. A thread that sees Internal leave STATUS_PENDING and fences with
    // acquire, as WSAGetOverlappedResult does, therefore also sees the count. mPending is cleared
    // before the events are set, so a caller they wake finds no receive pending when it queues the
    // next one.
    void Finish(DWORD status, std::size_t bytes)
    {
        OVERLAPPED* overlapped = mPending->overlapped;
        overlapped->InternalHigh = bytes;
        std::atomic_thread_fence(std::memory_order_release);
        overlapped->Internal = status;
        HANDLE event = overlapped->hEvent;
        mPending.reset();
        if (event)
            Qin_SetEvent(event);
        Qin_SetEvent(mIdle);
    }

    // Each turn reads the state under mLock, then polls without it so that Queue and Stop can get
    // in. The socket is polled only while a receive is pending; otherwise readable data would end
    // every poll with nothing to do. The waker is always polled, with an infinite time-out.
    void Loop()
    {
        SocketRecord record;
        record.descriptor = mDescriptor;
        record.stream = mStream;
        for (;;) {
            bool pending;
            {
                std::lock_guard<std::mutex> guard(mLock);
                if (mStop) {
                    if (mPending)
                        Finish(WSA_OPERATION_ABORTED, 0);
                    return;
                }
                pending = mPending.has_value();
            }
            // With no pending receive, Poll gets a count of 1 and looks only at the waker. With
            // one pending, the count is 2, and readable or priority data on the descriptor also
            // ends the wait.
            host::PollEntry entries[2] = {mWaker.Entry(),
                                          {mDescriptor, host::kPollReadable | host::kPollPriority}};
            host::NetError error;
            int hostCode = 0;
            // An interrupted poll is simply retried. Any other poll error completes the pending
            // receive with that error instead of leaving the game waiting, and the loop goes on.
            if (host::Socket::Poll(entries, pending ? 2 : 1, -1, &error, &hostCode) < 0) {
                if (error != host::NetError::Interrupted) {
                    Qin_Log(QIN_LOG_ERROR, "SOCKETS: the receive thread of socket %u cannot poll (host error %d)",
                            static_cast<unsigned>(mSocket), hostCode);
                    std::lock_guard<std::mutex> guard(mLock);
                    if (mPending)
                        Finish(Winsock_ErrorCode(error, hostCode, "WSARecvFrom"), 0);
                }
                continue;
            }
            // Drained so that the waker's readiness does not end the next poll at once.
            if (entries[0].ready)
                mWaker.Drain();
            if (!pending || !entries[1].ready)
                continue;
            std::lock_guard<std::mutex> guard(mLock);
            // Stop may have come while the poll ran without the lock, so the request is checked
            // again before the game's buffers are touched.
            if (mStop || !mPending)
                continue;
            // Receives without waiting while mLock is held, so the lock is never held across a
            // blocking receive. WSAEWOULDBLOCK means the readiness was spurious or another reader
            // took the data first; the request stays pending and the loop polls again. Every other
            // answer completes it, including WSAEMSGSIZE for a cut datagram.
            std::size_t received = 0;
            DWORD code = Transfers_Receive(mSocket, record, mPending->buffers.data(), mPending->buffers.size(),
                                           mPending->flags, true, mPending->from, mPending->fromLength, &received);
            if (code != WSAEWOULDBLOCK)
                Finish(code, received);
        }
    }

    SOCKET mSocket;
    int mDescriptor;
    bool mStream;
    // Guards mPending and mStop. The receive attempt and Finish on the thread both run under it.
    std::mutex mLock;
    std::optional<PendingReceive> mPending;
    bool mStop = false;
    // Breaks the thread's poll when Queue or Stop changes what it must watch.
    host::Waker mWaker;
    HANDLE mThread = nullptr;
    // Manual-reset event, signalled whenever no receive is pending. WSAGetOverlappedResult waits
    // on it.
    HANDLE mIdle = nullptr;
};

namespace {

// Guards each record's receiver and closing flag.
std::mutex& sReceiversLock = *new std::mutex;

// The socket's receiver, started on first need; null when the socket is
// closing or the thread cannot start.
std::shared_ptr<OverlappedReceiver> ReceiverOf(SOCKET s, SocketRecord& record)
{
    // The closing flag and the receiver are read and set under the lock that
    // Overlapped_SocketClosing also takes. Once closing has begun, no new thread is started for
    // the socket. The thread itself is created while the lock is held.
    std::lock_guard<std::mutex> guard(sReceiversLock);
    if (record.closing)
        return nullptr;
    // Only the first overlapped receive starts a thread. Sockets that never receive overlapped
    // have none.
    if (!record.receiver) {
        auto receiver = std::make_shared<OverlappedReceiver>(s, record.descriptor, record.stream);
        if (!receiver->Start(receiver)) {
            Qin_Log(QIN_LOG_ERROR, "SOCKETS: Creation of asynchronous Qin thread in WSARecvFrom failed!.");
            return nullptr;
        }
        record.receiver = std::move(receiver);
    }
    return record.receiver;
}

// Completes an OVERLAPPED on the calling thread.
void CompleteNow(OVERLAPPED* overlapped, DWORD status, std::size_t bytes)
{
    // Count before status, as in Finish. The event is set last, so a waiter it wakes reads both.
    overlapped->InternalHigh = bytes;
    overlapped->Internal = status;
    if (overlapped->hEvent)
        Qin_SetEvent(overlapped->hEvent);
}

// The game's WSABUF array as host buffers; 0 or the Winsock code.
DWORD ReadBuffers(const WSABUF* buffers, DWORD count, std::vector<host::IoBuffer>* out)
{
    // The checks run in this order. A count of zero answers WSAEINVAL even with a null array; a
    // null array answers WSAEFAULT; more than 64 buffers answers WSAENOBUFS (65 fails, 64 passes).
    // A null buffer is accepted only with length 0.
    if (count == 0)
        return WSAEINVAL;
    if (!buffers)
        return WSAEFAULT;
    if (count > kMaximumBuffers)
        return WSAENOBUFS;
    out->clear();
    for (DWORD i = 0; i < count; ++i) {
        if (!buffers[i].buf && buffers[i].len)
            return WSAEFAULT;
        out->push_back({buffers[i].buf, buffers[i].len});
    }
    return 0;
}

// Common path of WSASend and WSASendTo. The byte-count pointer may be null only with an
// OVERLAPPED, whose InternalHigh then carries the count. The buffers go out as one message through
// Transfers_Send.
int SendBuffers(SOCKET s, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, const SOCKADDR_WIN* to,
                int toLength, OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine, const char* call)
{
    SocketRecord* record = Sockets_Use(s, call);
    if (!record)
        return SOCKET_ERROR;
    if (routine)
        return Qin_Fail(SOCKET_ERROR, WSAEOPNOTSUPP, QIN_LOG_WARNING,
                        "SOCKETS: %s doesn't support lpCompletionRoutine in Qin yet. Please add it.", call);
    if (!overlapped && !sent)
        return Winsock_FailWith(WSAEFAULT, call, "no byte-count pointer");
    std::vector<host::IoBuffer> pieces;
    if (DWORD code = ReadBuffers(buffers, count, &pieces))
        return Winsock_FailWith(code, call, "unusable buffers");
    std::size_t bytes = 0;
    // The game's flags are handed on as an int. Bits the host has no counterpart for make
    // Transfers_Send answer WSAEOPNOTSUPP.
    DWORD code = Transfers_Send(s, *record, pieces.data(), pieces.size(), static_cast<int>(flags), to, toLength,
                                &bytes);
    // A send is never left pending: the OVERLAPPED completes before the
    // call returns, also when it failed.
    if (overlapped && code != WSAEWOULDBLOCK)
        CompleteNow(overlapped, code, bytes);
    // On failure *sent is left as it was. A would-block answer also leaves the OVERLAPPED
    // untouched, so the game sees the error without a completion.
    if (code)
        return Winsock_FailWith(code, call, "the send failed");
    if (sent)
        *sent = static_cast<DWORD>(bytes);
    return 0;
}

// Common path of WSARecv and WSARecvFrom. *flags is both input (the game's flags) and output
// (MSG_PARTIAL_WIN or 0). Every argument check runs before any data is read, so a bad argument
// consumes nothing. The address length is checked here too so that its failure is logged with the
// length.
int ReceiveBuffers(SOCKET s, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags, SOCKADDR_WIN* from,
                   int* fromLength, OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine,
                   const char* call)
{
    SocketRecord* record = Sockets_Use(s, call);
    if (!record)
        return SOCKET_ERROR;
    if (routine)
        return Qin_Fail(SOCKET_ERROR, WSAEOPNOTSUPP, QIN_LOG_WARNING,
                        "SOCKETS: %s doesn't support lpCompletionRoutine in Qin yet. Please add it.", call);
    if (!flags)
        return Winsock_FailWith(WSAEFAULT, call, "no flags pointer");
    if (!overlapped && !received)
        return Winsock_FailWith(WSAEFAULT, call, "no byte-count pointer");
    if (from && (!fromLength || *fromLength < int(sizeof(SOCKADDR_IN_WIN))))
        return Qin_Fail(SOCKET_ERROR, WSAEFAULT, QIN_LOG_WARNING, "SOCKETS: too small address length given to %s: %d.",
                        call, fromLength ? *fromLength : 0);
    std::vector<host::IoBuffer> pieces;
    if (DWORD code = ReadBuffers(buffers, count, &pieces))
        return Winsock_FailWith(code, call, "unusable buffers");
    int wanted = static_cast<int>(*flags);
    std::shared_ptr<OverlappedReceiver> receiver;
    // The receive thread is obtained before the first attempt. A socket that cannot get one fails
    // before any data is taken from it.
    if (overlapped) {
        receiver = ReceiverOf(s, *record);
        if (!receiver)
            return Winsock_FailWith(WSAENOBUFS, call, "no receive thread for the socket");
        // One receive at a time: a second before the first completes
        // would race it for the data.
        if (receiver->Busy())
            return Winsock_FailWith(WSAEINPROGRESS, call, "a receive is already pending on the socket");
    }
    std::size_t bytes = 0;
    // Overlapped calls never block here. dontWait is set, and a would-block answer becomes a
    // pending receive instead of a wait.
    DWORD code = Transfers_Receive(s, *record, pieces.data(), pieces.size(), wanted, overlapped != nullptr, from,
                                   fromLength, &bytes);
    // The OVERLAPPED is marked pending and its event reset before Queue, because from Queue on,
    // the receive thread may complete it at once. Writing these afterwards could overwrite a
    // finished result.
    if (overlapped && code == WSAEWOULDBLOCK) {
        overlapped->InternalHigh = 0;
        overlapped->Internal = STATUS_PENDING;
        if (overlapped->hEvent)
            Qin_ResetEvent(overlapped->hEvent);
        if (!receiver->Queue({overlapped, std::move(pieces), wanted, from, fromLength})) {
            // Another thread queued between Busy and Queue. The status is taken out of
            // STATUS_PENDING so the game does not treat this OVERLAPPED as a receive in flight.
            overlapped->Internal = WSAEINPROGRESS;
            return Winsock_FailWith(WSAEINPROGRESS, call, "a receive is already pending on the socket");
        }
        // The call answers SOCKET_ERROR with WSA_IO_PENDING as the last error. The result arrives
        // through the OVERLAPPED.
        return Winsock_FailWith(WSA_IO_PENDING, call, "the receive waits for data");
    }
    // Completed at once, with success or with the error, WSAEMSGSIZE included.
    if (overlapped)
        CompleteNow(overlapped, code, bytes);
    // A cut datagram is a partial success: the count and MSG_PARTIAL_WIN are written, yet the call
    // still fails with WSAEMSGSIZE. Any other error leaves *received and *flags as they were.
    if (code && code != WSAEMSGSIZE)
        return Winsock_FailWith(code, call, "the receive failed");
    if (received)
        *received = static_cast<DWORD>(bytes);
    *flags = code == WSAEMSGSIZE ? MSG_PARTIAL_WIN : 0;
    if (code)
        return Winsock_FailWith(code, call, "the datagram was longer than the buffers");
    return 0;
}

} // namespace

// Peek and wait-all have host counterparts but are refused for a send, just like unknown bits.
// toLength is read only when there is a destination. FD_WRITE is re-armed after every attempt,
// whatever it answered. A non-blocking socket's would-block comes back as WSAEWOULDBLOCK through
// the error table.
DWORD Transfers_Send(SOCKET s, const SocketRecord& record, const host::IoBuffer* buffers, std::size_t count,
                     int flags, const SOCKADDR_WIN* to, int toLength, std::size_t* sent)
{
    unsigned hostFlags;
    if (!Winsock_MessageFlags(flags, &hostFlags) || (hostFlags & (host::kMessagePeek | host::kMessageWaitAll)))
        return WSAEOPNOTSUPP;
    host::Address address;
    if (to) {
        if (DWORD code = Winsock_AddressFromWindows(to, toLength, &address))
            return code;
    }
    int hostCode = 0;
    host::NetError error =
        host::Socket::Send(record.descriptor, buffers, count, hostFlags, to ? &address : nullptr, sent, &hostCode);
    Notification_Rearm(s, FD_WRITE);
    // A blocking socket that would block has waited out its time-out.
    if (error == host::NetError::WouldBlock && !record.nonBlocking)
        return WSAETIMEDOUT;
    return Winsock_ErrorCode(error, hostCode, "send");
}

// MSG_PARTIAL_WIN is cleared first because Winsock_MessageFlags has no mapping for it and would
// refuse the whole set. Datagram sockets ask the host to keep message boundaries, so a cut
// datagram comes back truncated and then as WSAEMSGSIZE.
DWORD Transfers_Receive(SOCKET s, const SocketRecord& record, host::IoBuffer* buffers, std::size_t count,
                        int flags, bool dontWait, SOCKADDR_WIN* from, int* fromLength, std::size_t* received)
{
    if (from && (!fromLength || *fromLength < int(sizeof(SOCKADDR_IN_WIN))))
        return WSAEFAULT;
    unsigned hostFlags;
    // A partial message is what a stream gives anyway.
    if (!Winsock_MessageFlags(flags & ~MSG_PARTIAL_WIN, &hostFlags) || (hostFlags & host::kMessageDontRoute))
        return WSAEOPNOTSUPP;
    if (dontWait)
        hostFlags |= host::kMessageDontWait;
    if (!record.stream)
        hostFlags |= host::kMessageBoundaries;
    host::Address sender;
    bool truncated = false;
    int hostCode = 0;
    host::NetError error = host::Socket::Receive(record.descriptor, buffers, count, hostFlags,
                                                 from ? &sender : nullptr, received, &truncated, &hostCode);
    Notification_Rearm(s, FD_READ | FD_OOB);
    // Only a waiting receive on a blocking socket turns would-block into a time-out. With dontWait
    // the caller gets WSAEWOULDBLOCK and can queue the receive instead.
    if (error == host::NetError::WouldBlock && !dontWait && !record.nonBlocking)
        return WSAETIMEDOUT;
    if (error != host::NetError::None)
        return Winsock_ErrorCode(error, hostCode, "receive");
    // A stream's sender is its peer; the host names none for it.
    if (from && sender.family == host::AddressFamily::Unspecified)
        host::Socket::PeerAddress(record.descriptor, &sender);
    // The sender is written only after a successful receive, and *fromLength becomes the size of
    // the address written.
    if (from && Winsock_AddressToWindows(sender, from, fromLength) != 0)
        return WSAEFAULT;
    return truncated ? WSAEMSGSIZE : 0;
}

// The flag is set and the receiver taken under the lock. ReceiverOf then cannot start a new
// thread, and WSAGetOverlappedResult no longer finds this one. Stop waits without end for the
// thread, so it runs after the lock is released; holding the lock would stall every other socket's
// overlapped receives and result queries meanwhile.
void Overlapped_SocketClosing(SocketRecord& record)
{
    std::shared_ptr<OverlappedReceiver> receiver;
    {
        std::lock_guard<std::mutex> guard(sReceiversLock);
        record.closing = true;
        receiver = std::move(record.receiver);
    }
    if (receiver)
        receiver->Stop();
}

// WSASend has no destination: a null address with length 0.
int WINAPI Qin_WSASend(SOCKET s, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, OVERLAPPED* overlapped,
                       LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    return SendBuffers(s, buffers, count, sent, flags, nullptr, 0, overlapped, routine, "WSASend");
}

int WINAPI Qin_WSASendTo(SOCKET s, WSABUF* buffers, DWORD count, DWORD* sent, DWORD flags, const SOCKADDR_WIN* to,
                         int toLength, OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    return SendBuffers(s, buffers, count, sent, flags, to, toLength, overlapped, routine, "WSASendTo");
}

int WINAPI Qin_WSARecv(SOCKET s, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags,
                       OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    // WSARecv passes no address, so no sender is looked up or written.
    return ReceiveBuffers(s, buffers, count, received, flags, nullptr, nullptr, overlapped, routine, "WSARecv");
}

int WINAPI Qin_WSARecvFrom(SOCKET s, WSABUF* buffers, DWORD count, DWORD* received, DWORD* flags,
                           SOCKADDR_WIN* from, int* fromLength, OVERLAPPED* overlapped,
                           LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    return ReceiveBuffers(s, buffers, count, received, flags, from, fromLength, overlapped, routine,
                          "WSARecvFrom");
}

BOOL WINAPI Qin_WSAGetOverlappedResult(SOCKET s, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait,
                                       DWORD* flags)
{
    // Takes a counted reference through Sockets_Find rather than the per-thread cache that the
    // send and receive calls use.
    SocketRef record = Sockets_Find(s, "WSAGetOverlappedResult");
    if (!record)
        return FALSE_;
    if (!overlapped || !transferred || !flags)
        return Qin_Fail(FALSE_, WSAEFAULT, QIN_LOG_WARNING, "SOCKETS: WSAGetOverlappedResult without %s",
                        !overlapped ? "an OVERLAPPED" : !transferred ? "a byte-count pointer" : "a flags pointer");
    if (overlapped->Internal == STATUS_PENDING) {
        if (!wait)
            return Qin_Fail(FALSE_, WSA_IO_INCOMPLETE, QIN_LOG_DEBUG, "SOCKETS: WSAGetOverlappedResult: still pending");
        // With wait, the caller blocks on the receiver's Idle event, which is signalled once no
        // receive is pending on the socket. Without a receiver (none was ever started, or closing
        // took it), nothing is waited on and the check below decides.
        std::shared_ptr<OverlappedReceiver> receiver;
        {
            std::lock_guard<std::mutex> guard(sReceiversLock);
            receiver = record->receiver;
        }
        if (receiver)
            Qin_WaitForSingleObject(receiver->Idle(), INFINITE);
        // Idle is signalled but the status is still pending: this OVERLAPPED was never queued on
        // this socket.
        if (overlapped->Internal == STATUS_PENDING)
            return Qin_Fail(FALSE_, WSA_IO_INCOMPLETE, QIN_LOG_WARNING,
                            "SOCKETS: WSAGetOverlappedResult: the OVERLAPPED is no receive of this socket");
    }
    // Pairs with the release fence in Finish, so the count read below is the one stored with the
    // status.
    std::atomic_thread_fence(std::memory_order_acquire);
    DWORD status = static_cast<DWORD>(overlapped->Internal);
    *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    *flags = status == WSAEMSGSIZE ? MSG_PARTIAL_WIN : 0;
    // The count and flags are written even for a failed transfer. For example, a datagram cut to
    // fill the buffers completes with WSAEMSGSIZE: the game gets the bytes in *transferred,
    // MSG_PARTIAL_WIN in *flags, and FALSE with WSAEMSGSIZE as the last error.
    if (status != 0)
        return Qin_Fail(FALSE_, status, QIN_LOG_DEBUG, "SOCKETS: WSAGetOverlappedResult: the transfer failed with %u",
                        status);
    return TRUE_;
}
