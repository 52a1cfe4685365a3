// WSAEventSelect and WSAAsyncSelect: two tables of observed sockets, each
// watched by one poll thread that records events and signals the event or
// posts the message. An event once reported is blocked until the call that
// re-enables it (a receive for FD_READ and FD_OOB, a send for FD_WRITE,
// accept for FD_ACCEPT); FD_CONNECT and FD_CLOSE are reported once. The
// thread sleeps in the host's poll until a socket is ready or the table
// changes, so an idle observation costs nothing.
#include "common/fail.h"
#include "common/logging.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "user32/messages/messageQueue.h"
#include "user32/windows/windowState.h"
#include "ws2_32/winsockInternal.h"
#include "ws2_32/ws2_32.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Cap on entries per table; Observe answers WSAENOBUFS past it, but re-observing a socket already
// in the table reuses its entry and is never refused for size.
constexpr std::size_t kMaximumObservedSockets = 16;

// One observed socket; the events it can report now are asked & ~blocked, recomputed wherever the
// poll thread looks at it.
struct Observation {
    SOCKET socket = 0;
    SocketRef record;
    // Tells a registration from a later one of a reused socket number.
    unsigned long long id = 0;
    long asked = 0;
    // Events reported and waiting for the call that re-enables them through Rearm; reporting sets
    // a bit, Rearm clears it.
    long blocked = 0;
    // The host reports something nothing asked for (a hang-up of a socket
    // that never connected): left out of the poll until its state changes.
    bool dormant = false;
    // Event select: the event, and what happened since the game last
    // enumerated.
    HANDLE event = nullptr;
    // Bits gathered since the last TakeRecorded; errors is indexed by BitOf of each event, and a
    // repeat of an event overwrites its slot.
    long recorded = 0;
    int errors[FD_MAX_EVENTS] = {};
    // Async select: where the messages go.
    HWND window = nullptr;
    UINT message = 0;
};

// Delivery data copied while the lock is held, so Deliver can signal or post after the lock is
// released.
struct Report {
    HANDLE event;
    HWND window;
    UINT message;
    SOCKET socket;
    long networkEvent;
    int error;
};

// Position of the highest set bit, which for a single FD_ flag is its index: 8 shifts three times
// and gives 3, while 0 and 1 both give 0.
int BitOf(long networkEvent)
{
    int bit = 0;
    while (networkEvent > 1) {
        networkEvent >>= 1;
        ++bit;
    }
    return bit;
}

// Each public call edits the table under mLock and wakes the poll thread through mWaker, so the
// thread rebuilds its poll set from the new table.
class NotificationSystem {
public:
    explicit NotificationSystem(const char* name) : mName(name) {}

    // 0, or the Winsock code of why the socket cannot be observed.
    DWORD Observe(SOCKET socket, const SocketRef& record, long events, HANDLE event, HWND window, UINT message)
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Without a waker the thread could never learn of table changes, so no observation is
        // taken.
        if (!mWaker.IsValid())
            return WSAENOBUFS;
        Observation* entry = Find(socket);
        if (!entry) {
            if (mEntries.size() >= kMaximumObservedSockets)
                return WSAENOBUFS;
            mEntries.emplace_back();
            entry = &mEntries.back();
        }
        *entry = Observation{};
        entry->socket = socket;
        entry->record = record;
        // A fresh id lets Loop tell this registration from an earlier one of the same socket
        // number, because it applies poll results by id.
        entry->id = ++mLastId;
        entry->asked = events;
        entry->event = event;
        entry->window = window;
        entry->message = message;
        // mCount mirrors the table size so Forget and Rearm can skip the lock when nothing is
        // observed; this release store pairs with their acquire loads.
        mCount.store(static_cast<int>(mEntries.size()), std::memory_order_release);
        // The thread is started by the first observation only and is never stopped.
        if (!mThread) {
            mThread = Threads_CreateInternal(Run, this, kInternalThreadStack);
            if (!mThread) {
                Qin_Log(QIN_LOG_ERROR, "SOCKETS: the %s poll thread could not start", mName);
                mEntries.pop_back();
                mCount.store(static_cast<int>(mEntries.size()), std::memory_order_release);
                return WSAENOBUFS;
            }
        }
        mWaker.Wake();
        return 0;
    }

    void Forget(SOCKET socket)
    {
        // Unlocked early exit: most sockets are never observed, so the common close path costs one
        // atomic load.
        if (mCount.load(std::memory_order_acquire) == 0)
            return;
        std::lock_guard<std::mutex> guard(mLock);
        for (std::size_t i = 0; i < mEntries.size(); ++i) {
            if (mEntries[i].socket == socket) {
                // Erasing shifts later entries; Loop keeps ids rather than indices or pointers
                // across its unlocked poll, so this is harmless to it.
                mEntries.erase(mEntries.begin() + static_cast<std::ptrdiff_t>(i));
                mCount.store(static_cast<int>(mEntries.size()), std::memory_order_release);
                mWaker.Wake();
                return;
            }
        }
    }

    // Unblocks `events` (0: only wakes a dormant observation).
    void Rearm(SOCKET socket, long events)
    {
        if (mCount.load(std::memory_order_acquire) == 0)
            return;
        std::lock_guard<std::mutex> guard(mLock);
        Observation* entry = Find(socket);
        // Nothing changes unless one of `events` is blocked or the entry is dormant: with blocked
        // FD_READ, events FD_WRITE and no dormancy the call returns; with events 0 only a dormant
        // entry goes on.
        if (!entry || (!(entry->blocked & events) && !entry->dormant && events))
            return;
        entry->blocked &= ~events;
        // Any rearm gives a dormant entry another turn in the poll, since the socket's state may
        // have changed.
        entry->dormant = false;
        mWaker.Wake();
    }

    // The observation of `from`, copied for `to`; false when `from` has none.
    bool Copy(SOCKET from, SOCKET to, const SocketRef& record)
    {
        Observation copy;
        {
            std::lock_guard<std::mutex> guard(mLock);
            Observation* entry = Find(from);
            if (!entry)
                return false;
            copy = *entry;
        }
        // The copy is taken under the lock, but Observe is called after the guard is gone because
        // it locks mLock itself. FD_ACCEPT is dropped since the accepted socket does not listen.
        // The result is true even if Observe fails, so the caller still makes the socket
        // non-blocking.
        if (DWORD code = Observe(to, record, copy.asked & ~FD_ACCEPT, copy.event, copy.window, copy.message))
            Qin_Log(QIN_LOG_WARNING, "SOCKETS: accepted socket %u is not observed like its listener (%u)",
                    static_cast<unsigned>(to), static_cast<unsigned>(code));
        return true;
    }

    // Hands out and clears what was recorded; false when the socket is
    // not observed.
    bool TakeRecorded(SOCKET socket, WSANETWORKEVENTS* out)
    {
        std::lock_guard<std::mutex> guard(mLock);
        Observation* entry = Find(socket);
        if (!entry)
            return false;
        // Blocked bits are left alone: handing out events does not re-enable them, only the
        // matching socket call does.
        out->lNetworkEvents = entry->recorded;
        std::memcpy(out->iErrorCode, entry->errors, sizeof out->iErrorCode);
        entry->recorded = 0;
        std::memset(entry->errors, 0, sizeof entry->errors);
        return true;
    }

private:
    static DWORD WINAPI Run(LPVOID self)
    {
        // Loop never returns, so this thread never exits.
        static_cast<NotificationSystem*>(self)->Loop();
        return 0;
    }

    Observation* Find(SOCKET socket)
    {
        for (Observation& entry : mEntries)
            if (entry.socket == socket)
                return &entry;
        return nullptr;
    }

    Observation* FindId(unsigned long long id)
    {
        for (Observation& entry : mEntries)
            if (entry.id == id)
                return &entry;
        return nullptr;
    }

    // Records one event of the entry and queues its delivery.
    static void Add(Observation& entry, long networkEvent, int error, std::vector<Report>& reports)
    {
        entry.recorded |= networkEvent;
        entry.errors[BitOf(networkEvent)] = error;
        reports.push_back({entry.event, entry.window, entry.message, entry.socket, networkEvent, error});
    }

    // What the host is asked to watch for the entry; events that need no
    // waiting (a connect that finished before the observation) are
    // reported at once.
    static unsigned Wanted(Observation& entry, std::vector<Report>& reports)
    {
        // Dormant entries stay out of the poll until Rearm clears the flag.
        if (entry.dormant)
            return 0;
        SocketRecord& record = *entry.record;
        long live = entry.asked & ~entry.blocked;
        unsigned wanted = 0;
        if (live & FD_CONNECT) {
            // A pending connect is watched through writability; Found then finishes it.
            if (record.connectPending) {
                wanted |= host::kPollWritable;
            } else if (record.connectResult >= 0) {
                long code = record.connectResult;
                entry.blocked |= FD_CONNECT;
                Add(entry, FD_CONNECT, static_cast<int>(code), reports);
                // A failed connect also blocks FD_CLOSE and FD_WRITE, so neither is ever reported
                // for that socket.
                if (code != 0)
                    entry.blocked |= FD_CLOSE | FD_WRITE;
                // Recomputed so the bits just blocked add no poll flags below.
                live = entry.asked & ~entry.blocked;
            }
        }
        if (live & (FD_READ | FD_ACCEPT))
            wanted |= host::kPollReadable;
        if (live & FD_OOB)
            wanted |= host::kPollPriority;
        // Datagram sockets count as connected; a stream is watched for FD_WRITE and FD_CLOSE only
        // once it has ever connected.
        bool connected = !record.stream || record.everConnected;
        if ((live & FD_WRITE) && connected && !record.connectPending)
            wanted |= host::kPollWritable;
        if ((live & FD_CLOSE) && record.stream && record.everConnected)
            wanted |= host::kPollPeerClosed;
        return wanted;
    }

    // Turns what the host found ready into events of the entry.
    static void Found(Observation& entry, unsigned ready, std::vector<Report>& reports)
    {
        SocketRecord& record = *entry.record;
        long live = entry.asked & ~entry.blocked;
        std::size_t before = reports.size();
        // Whatever woke a pending connect is taken as its end; Sockets_FinishConnect supplies the
        // result code.
        if ((live & FD_CONNECT) && record.connectPending) {
            long code = Sockets_FinishConnect(record);
            entry.blocked |= FD_CONNECT;
            Add(entry, FD_CONNECT, static_cast<int>(code), reports);
            // A failed connect is all there is to say about the socket.
            if (code != 0) {
                entry.dormant = true;
                entry.blocked |= FD_CLOSE | FD_WRITE;
                return;
            }
            live = entry.asked & ~entry.blocked;
        }
        if (ready & host::kPollReadable) {
            if (record.listening) {
                if (live & FD_ACCEPT) {
                    entry.blocked |= FD_ACCEPT;
                    Add(entry, FD_ACCEPT, 0, reports);
                }
            } else if (live & FD_READ) {
                // The end of a stream is FD_CLOSE's to say, not a read.
                std::uint32_t waiting = 1;
                // waiting starts at 1, so FD_READ is reported unless a stream whose peer closed
                // has no bytes left, in which case only FD_CLOSE follows.
                if (record.stream && (ready & host::kPollPeerClosed))
                    host::Socket::BytesAvailable(record.descriptor, &waiting);
                // Blocked even when not reported, so the next receive has to rearm it.
                entry.blocked |= FD_READ;
                if (waiting)
                    Add(entry, FD_READ, 0, reports);
            }
        }
        if ((ready & host::kPollPriority) && (live & FD_OOB)) {
            entry.blocked |= FD_OOB;
            Add(entry, FD_OOB, 0, reports);
        }
        // An error flag next to writability suppresses FD_WRITE.
        if ((ready & host::kPollWritable) && !(ready & host::kPollError) && (live & FD_WRITE) &&
            (!record.stream || record.everConnected)) {
            entry.blocked |= FD_WRITE;
            Add(entry, FD_WRITE, 0, reports);
        }
        if ((ready & (host::kPollPeerClosed | host::kPollHangUp)) && (live & FD_CLOSE) && record.stream &&
            record.everConnected) {
            entry.blocked |= FD_CLOSE;
            // A hang-up that comes with an error flag is reported as WSAECONNRESET, otherwise as
            // 0.
            Add(entry, FD_CLOSE, (ready & host::kPollError) ? static_cast<int>(WSAECONNRESET) : 0, reports);
        }
        // Readiness that produced no report and was neither readable nor writable (an error or
        // hang-up nothing asked for) would make every poll return at once, so the entry sleeps
        // instead.
        if (reports.size() == before && !(ready & (host::kPollReadable | host::kPollWritable)))
            entry.dormant = true;
    }

    // Runs without the lock; an entry with an event is signalled, any other gets a posted message.
    static void Deliver(const std::vector<Report>& reports)
    {
        for (const Report& report : reports) {
            if (report.event) {
                Qin_SetEvent(report.event);
            } else {
                // Low 16 bits carry the event and high 16 the error: FD_CLOSE (0x20) with
                // WSAECONNRESET (10054) gives (10054 << 16) | 0x20. The socket goes in wParam.
                LPARAM lParam = static_cast<LPARAM>((static_cast<DWORD>(report.error) << 16) |
                                                    (static_cast<DWORD>(report.networkEvent) & 0xFFFF));
                Qin_PostMessageA(report.window, report.message, static_cast<WPARAM>(report.socket), lParam);
            }
        }
    }

    void Loop()
    {
        // Reused across turns so the vectors keep their capacity.
        std::vector<host::PollEntry> polls;
        std::vector<unsigned long long> ids;
        std::vector<Report> reports;
        for (;;) {
            polls.clear();
            ids.clear();
            reports.clear();
            {
                std::lock_guard<std::mutex> guard(mLock);
                for (Observation& entry : mEntries) {
                    // Wanted can itself report a finished connect and change blocked, so reports
                    // are gathered here and delivered once the lock is released.
                    unsigned wanted = Wanted(entry, reports);
                    if (!wanted)
                        continue;
                    polls.push_back({entry.record->descriptor, wanted});
                    ids.push_back(entry.id);
                }
            }
            Deliver(reports);
            reports.clear();
            // The waker is always last: polls.back() is tested below and the index loop stops
            // before it.
            polls.push_back(mWaker.Entry());
            host::NetError error;
            int hostCode = 0;
            // A timeout of -1 waits until a socket or the waker is ready.
            int found = host::Socket::Poll(polls.data(), polls.size(), -1, &error, &hostCode);
            if (found < 0) {
                if (error != host::NetError::Interrupted)
                    Qin_Log(QIN_LOG_ERROR, "Socket error from poll: %d", hostCode);
                // After a failed poll the set is rebuilt from the table and polled again.
                continue;
            }
            // Drained so the waker does not make the next poll return at once.
            if (polls.back().ready)
                mWaker.Drain();
            {
                std::lock_guard<std::mutex> guard(mLock);
                // ids[i] belongs to polls[i] for every index below the waker's.
                for (std::size_t i = 0; i + 1 < polls.size(); ++i) {
                    if (!polls[i].ready)
                        continue;
                    // A socket closed meanwhile, even one whose number is
                    // in use again, is no longer in the table.
                    Observation* entry = FindId(ids[i]);
                    if (entry)
                        Found(*entry, polls[i].ready, reports);
                }
            }
            Deliver(reports);
        }
    }

    const char* mName;
    std::mutex mLock;
    std::vector<Observation> mEntries;
    std::atomic<int> mCount{0};
    unsigned long long mLastId = 0;
    host::Waker mWaker;
    HANDLE mThread = nullptr;
};

// Neither table goes away: their threads may still be polling at exit.
NotificationSystem& EventSelects()
{
    // Function-local static initialisation runs once even when two threads race to it.
    static NotificationSystem* system = new NotificationSystem("event-select");
    return *system;
}

NotificationSystem& AsyncSelects()
{
    static NotificationSystem* system = new NotificationSystem("async-select");
    return *system;
}

// Windows makes an observed socket non-blocking, and games rely on it.
DWORD MakeNonBlocking(SocketRecord& record)
{
    int hostCode = 0;
    host::NetError error = host::Socket::SetNonBlocking(record.descriptor, true, &hostCode);
    if (error != host::NetError::None)
        return Winsock_ErrorCode(error, hostCode, "select notification");
    // Recorded only when the host call succeeded.
    record.nonBlocking = true;
    return 0;
}

} // namespace

void Notification_Rearm(SOCKET socket, long events)
{
    // Both tables are asked; the one without the socket returns at its empty-table or Find check.
    EventSelects().Rearm(socket, events);
    AsyncSelects().Rearm(socket, events);
}

void Notification_StateChanged(SOCKET socket)
{
    // Events 0 unblocks nothing and only wakes a dormant observation.
    Notification_Rearm(socket, 0);
}

void Notification_Forget(SOCKET socket)
{
    EventSelects().Forget(socket);
    AsyncSelects().Forget(socket);
}

void Notification_Inherit(SOCKET listener, SOCKET accepted, const SocketRef& record)
{
    // The event-select table is tried first; the async table only when the listener has no
    // event-select entry.
    if (!EventSelects().Copy(listener, accepted, record) && !AsyncSelects().Copy(listener, accepted, record))
        return;
    // Only an accepted socket that inherited an observation is made non-blocking.
    MakeNonBlocking(*record);
}

HANDLE WINAPI Qin_WSACreateEvent()
{
    // A manual-reset event that starts unsignalled.
    return Qin_CreateEventA(nullptr, TRUE_, FALSE_, nullptr);
}

BOOL WINAPI Qin_WSASetEvent(HANDLE event)
{
    return Qin_SetEvent(event);
}

BOOL WINAPI Qin_WSAResetEvent(HANDLE event)
{
    return Qin_ResetEvent(event);
}

BOOL WINAPI Qin_WSACloseEvent(HANDLE event)
{
    return Qin_CloseHandle(event);
}

DWORD WINAPI Qin_WSAWaitForMultipleEvents(DWORD count, const HANDLE* events, BOOL waitAll, DWORD timeout,
                                          BOOL alertable)
{
    // Zero events, more than WSA_MAXIMUM_WAIT_EVENTS, or a null array fail with
    // WSA_INVALID_PARAMETER before any wait.
    if (count == 0 || count > WSA_MAXIMUM_WAIT_EVENTS || !events)
        return Qin_Fail(WSA_WAIT_FAILED, WSA_INVALID_PARAMETER, QIN_LOG_WARNING,
                        "SOCKETS: WSAWaitForMultipleEvents with %u events", count);
    WaitOptions options;
    options.terminable = true;
    return Synchronisation_WaitForMultipleObjects(count, events, timeout, waitAll, alertable, 0, options);
}

int WINAPI Qin_WSAEventSelect(SOCKET s, HANDLE event, LONG events)
{
    SocketRef record = Sockets_Find(s, "WSAEventSelect");
    if (!record)
        return SOCKET_ERROR;
    // An event is needed only when events are asked for; events 0 with no event just cancels.
    if (events && !event)
        return Winsock_FailWith(WSAEINVAL, "WSAEventSelect", "no event to signal");
    // Made non-blocking even when events is 0, before any table is touched.
    if (DWORD code = MakeNonBlocking(*record))
        return Winsock_FailWith(code, "WSAEventSelect", "the socket could not be made non-blocking");
    // One kind of notification per socket: this one replaces the other.
    AsyncSelects().Forget(s);
    if (!events) {
        EventSelects().Forget(s);
        return 0;
    }
    // Bits outside FD_ALL_EVENTS are dropped; the null window makes Deliver signal the event.
    if (DWORD code = EventSelects().Observe(s, record, events & FD_ALL_EVENTS, event, nullptr, 0))
        return Winsock_FailWith(code, "WSAEventSelect", "no room to observe one more socket");
    return 0;
}

int WINAPI Qin_WSAEnumNetworkEvents(SOCKET s, HANDLE event, WSANETWORKEVENTS* networkEvents)
{
    SocketRef record = Sockets_Find(s, "WSAEnumNetworkEvents");
    if (!record)
        return SOCKET_ERROR;
    if (!networkEvents)
        return Winsock_FailWith(WSAEFAULT, "WSAEnumNetworkEvents", "no WSANETWORKEVENTS");
    // A socket with no event selection reads as success with all events and errors zero.
    if (!EventSelects().TakeRecorded(s, networkEvents))
        std::memset(networkEvents, 0, sizeof *networkEvents);
    // The event is reset after the events are taken; a null event is skipped.
    if (event && !Qin_ResetEvent(event))
        return Winsock_FailWith(WSA_INVALID_HANDLE, "WSAEnumNetworkEvents", "the event is no event");
    return 0;
}

int WINAPI Qin_WSAAsyncSelect(SOCKET s, HWND window, UINT message, LONG events)
{
    SocketRef record = Sockets_Find(s, "WSAAsyncSelect");
    if (!record)
        return SOCKET_ERROR;
    // A window is checked only when events are asked for.
    if (events && !Qin_IsWindow(window))
        return Winsock_FailWith(WSAEINVAL, "WSAAsyncSelect", "no window to post to");
    if (DWORD code = MakeNonBlocking(*record))
        return Winsock_FailWith(code, "WSAAsyncSelect", "the socket could not be made non-blocking");
    // One kind of notification per socket, as in WSAEventSelect.
    EventSelects().Forget(s);
    if (!events) {
        AsyncSelects().Forget(s);
        return 0;
    }
    // The null event makes Deliver post the message instead of signalling.
    if (DWORD code = AsyncSelects().Observe(s, record, events & FD_ALL_EVENTS, nullptr, window, message))
        return Winsock_FailWith(code, "WSAAsyncSelect", "no room to observe one more socket");
    return 0;
}
