// Host enumeration: the enumerating side's queries from a socket of their
// own, each answer handed to its game; and the host's answers, which only
// the session host gives, at most ten a second to one source address, so a
// forged source cannot turn the host into a flood at someone else.
#include "common/logging.h"
#include "dpnet/address.h"
#include "dpnet/networkThread.h"
#include "kernel32/threads/time.h"

#include <cstring>

namespace dpnet {

// Closes the job's own socket only if Start made one and EndEnumeration has not already closed it,
// since both of those paths set `socket` to -1 after closing.
EnumerationJob::~EnumerationJob()
{
    if (socket >= 0)
        host::Socket::Close(socket);
}

// Opens a non-blocking IPv4 datagram socket of the job's own, binds it to the local device
// endpoint and sends the first query. Every failure closes the socket and resets it to -1, so the
// destructor does not close it a second time. Only a failed bind gives
// DPNERR_INVALIDDEVICEADDRESS; a failure at any other step gives E_FAIL.
HRESULT EnumerationJob::Start(DWORD now)
{
    host::NetError error;
    int hostCode = 0;
    socket = host::Socket::Create(host::AddressFamily::IPv4, host::SocketType::Datagram, 0, &error, &hostCode);
    if (socket < 0) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: no socket for a host enumeration (host error %d)", hostCode);
        return E_FAIL;
    }
    error = host::Socket::SetNonBlocking(socket, true, &hostCode);
    // Broadcast is switched on only for an "any" target, because SendQuery turns that target into
    // the limited broadcast address.
    if (error == host::NetError::None && target.IsAny()) {
        int on = 1;
        error = host::Socket::SetOption(socket, host::SocketOption::Broadcast, &on, 1, &hostCode);
    }
    // Stays E_FAIL unless the bind itself is the step that fails.
    HRESULT failure = E_FAIL;
    if (error == host::NetError::None) {
        error = host::Socket::Bind(socket, HostAddressOf(local), &hostCode);
        if (error != host::NetError::None)
            failure = DPNERR_INVALIDDEVICEADDRESS;
    }
    // Reads back the address the system actually bound, port included. It becomes `bound`, which
    // each answer hands to the game as the device address.
    host::Address boundAddress;
    if (error == host::NetError::None)
        error = host::Socket::LocalAddress(socket, &boundAddress, &hostCode);
    if (error != host::NetError::None) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: the host enumeration's socket could not be set up (host error %d)",
                hostCode);
        host::Socket::Close(socket);
        socket = -1;
        return failure;
    }
    std::memcpy(bound.ip, boundAddress.bytes, 4);
    bound.port = boundAddress.port;
    // The first query goes out at once. This sets queriesSent to 1 and lastQuery to `now`, which
    // are the base for TickEnumeration's retry and timeout timing.
    SendQuery(now);
    return S_OK;
}

// Builds the query with the optional application filter, the game's data and `now` as its tick.
// The host echoes the tick back, so the answer's round trip can be measured. The send's outcome is
// not checked: a query counts towards `count` whether or not it left.
void EnumerationJob::SendQuery(DWORD now)
{
    std::uint8_t datagram[dpwire::kDatagramCapacity];
    dpwire::Writer writer(datagram, sizeof datagram);
    dpwire::EnumQuery query;
    query.hasApplication = hasApplication;
    std::memcpy(query.application, &application, 16);
    query.tick = now;
    query.data = {data.data(), static_cast<std::uint32_t>(data.size())};
    dpwire::WriteEnumQuery(writer, query);
    dpwire::Endpoint to = target;
    if (to.IsAny())
        std::memset(to.ip, 0xFF, 4);
    host::Address address = HostAddressOf(to);
    host::IoBuffer io{datagram, writer.Position()};
    std::size_t sent = 0;
    host::Socket::Send(socket, &io, 1, 0, &address, &sent);
    ++queriesSent;
    lastQuery = now;
}

// The thread is started before the job is taken. If the start fails, the job is destroyed with the
// unique_ptr on return, and its destructor closes its socket. Wake makes the thread rebuild its
// poll list with the new socket and take the job's deadline into account.
HRESULT NetworkThread::AddEnumeration(std::unique_ptr<EnumerationJob> job)
{
    // Nothing would ever tick the job, and a waiting caller would wait for
    // ever.
    if (HRESULT started = StartThread(); started != S_OK) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay: a host enumeration without its network thread; returning 0x%x",
                static_cast<unsigned>(started));
        return started;
    }
    mEnumerations.push_back(std::move(job));
    Wake();
    return S_OK;
}

// Returns true while the job goes on. When it returns false, TickJobs ends the job through
// EndEnumeration. A pass first drains answers, then sends due retries or ends the job on timeout,
// and narrows `*deadline` to the job's next due time.
bool NetworkThread::TickEnumeration(EnumerationJob& job, DWORD now, DWORD* deadline)
{
    if (job.socket < 0)
        return false;
    std::uint8_t buffer[dpwire::kDatagramCapacity];
    // At most 64 datagrams per pass, so that one busy enumeration cannot hold up the other jobs. A
    // don't-wait receive that finds nothing, or fails, ends the loop.
    for (int i = 0; i < 64; ++i) {
        host::IoBuffer io{buffer, sizeof buffer};
        host::Address from;
        std::size_t received = 0;
        bool truncated = false;
        if (host::Socket::Receive(job.socket, &io, 1, host::kMessageDontWait, &from, &received, &truncated) !=
            host::NetError::None)
            break;
        dpwire::EnumResponse response;
        // Truncated datagrams, non-IPv4 senders and answers that do not parse are skipped without
        // a word, but they still count towards the 64.
        if (truncated || from.family != host::AddressFamily::IPv4 ||
            !dpwire::ReadEnumResponse(buffer, received, &response))
            continue;
        dpwire::Endpoint sender;
        std::memcpy(sender.ip, from.bytes, 4);
        sender.port = from.port;

        // Everything the game sees is allocated in game memory and freed as soon as Deliver
        // returns, so the game must copy what it wants to keep. Without a description nothing is
        // delivered, but the other blocks are still released. The verdict then stays S_OK and the
        // loop goes on.
        auto* description = static_cast<DPN_APPLICATION_DESC*>(Com_Allocate(sizeof(DPN_APPLICATION_DESC), true));
        WCHAR* name = GameTextFromWire(response.sessionName.units, response.sessionName.count);
        void* reserved = GameCopy(response.applicationReserved.data, response.applicationReserved.size);
        void* data = GameCopy(response.response.data, response.response.size);
        IDirectPlay8AddressQIN* senderAddress = DirectPlay8Address_FromEndpoint(sender);
        IDirectPlay8AddressQIN* deviceAddress = DirectPlay8Address_FromEndpoint(job.bound);
        HRESULT verdict = S_OK;
        if (description) {
            description->dwSize = sizeof *description;
            description->dwFlags = response.sessionFlags;
            std::memcpy(&description->guidInstance, response.instance, 16);
            std::memcpy(&description->guidApplication, response.application, 16);
            description->dwMaxPlayers = response.maxPlayers;
            description->dwCurrentPlayers = response.currentPlayers;
            description->pwszSessionName = name;
            description->pvApplicationReservedData = reserved;
            // A null copy, whether from an empty block or from no memory, is reported with size 0,
            // so the game never sees a size without data.
            description->dwApplicationReservedDataSize = reserved ? response.applicationReserved.size : 0;
            DPNMSG_ENUM_HOSTS_RESPONSE message{};
            message.dwSize = sizeof message;
            message.pAddressSender = senderAddress;
            message.pAddressDevice = deviceAddress;
            message.pApplicationDescription = description;
            message.pvResponseData = data;
            message.dwResponseDataSize = data ? response.response.size : 0;
            message.pvUserContext = job.userContext;
            // Wrapping DWORD subtraction of the echoed tick. For example, a query sent at
            // 0xFFFFFF00 and answered at 0x00000040 gives 0x140, which is 320 ms.
            message.dwRoundTripLatencyMS = now - response.tick;
            verdict = mHandler.Deliver(DPN_MSGID_ENUM_HOSTS_RESPONSE, &message);
        }
        if (senderAddress)
            senderAddress->Release();
        if (deviceAddress)
            deviceAddress->Release();
        GameFree(description);
        GameFree(name);
        GameFree(reserved);
        GameFree(data);
        // Any result other than S_OK from the game's handler ends the enumeration with
        // DPNERR_USERCANCEL.
        if (verdict != S_OK) {
            job.result = DPNERR_USERCANCEL;
            return false;
        }
        // Set by CancelAsyncOperation when the game cancels from inside its handler. That path
        // leaves ending the job to this point.
        if (job.cancelled)
            return false;
    }
    DWORD elapsed = now - job.lastQuery;
    // While queries remain, a retry goes out every retryInterval; after the last query the job
    // waits `timeout` and then ends with S_OK. For example, with count 3, retryInterval 1000 and
    // timeout 2000, starting at tick 0: queries go out at 0, 1000 and 2000, and the job ends at
    // 4000, if passes come on time.
    if (job.queriesSent < job.count) {
        if (elapsed >= job.retryInterval) {
            job.SendQuery(now);
            elapsed = 0;
        }
        DWORD next = job.lastQuery + job.retryInterval;
        // Keeps the earlier of the two deadlines by their wrapped distance from `now`; a zero
        // deadline means none has been set yet.
        if (!*deadline || static_cast<std::int32_t>(next - now) < static_cast<std::int32_t>(*deadline - now))
            *deadline = next;
        return true;
    }
    if (elapsed >= job.timeout) {
        job.result = S_OK;
        return false;
    }
    DWORD end = job.lastQuery + job.timeout;
    if (!*deadline || static_cast<std::int32_t>(end - now) < static_cast<std::int32_t>(*deadline - now))
        *deadline = end;
    return true;
}

// Takes the job out of the list and owns it until the function returns, so its fields stay valid
// while the game's handler runs. A pointer not in the list does nothing, which makes a second call
// harmless. The order is: close the socket, send the optional ASYNC_OP_COMPLETE, then release any
// waiters on the handle with the same result.
void NetworkThread::EndEnumeration(EnumerationJob* job)
{
    std::unique_ptr<EnumerationJob> owned;
    for (auto it = mEnumerations.begin(); it != mEnumerations.end(); ++it) {
        if (it->get() == job) {
            owned = std::move(*it);
            mEnumerations.erase(it);
            break;
        }
    }
    if (!owned)
        return;
    if (owned->socket >= 0) {
        host::Socket::Close(owned->socket);
        owned->socket = -1;
    }
    if (owned->notifyCompletion) {
        DPNMSG_ASYNC_OP_COMPLETE complete{sizeof complete, owned->handle, owned->userContext, owned->result};
        mHandler.Deliver(DPN_MSGID_ASYNC_OP_COMPLETE, &complete);
    }
    FinishWaiters(owned->handle, owned->result);
}

// Runs for enumeration queries arriving on the session socket. The answer goes out from that same
// socket, to the query's source.
void NetworkThread::HandleEnumerationQuery(const std::uint8_t* datagram, std::size_t size,
                                           const dpwire::Endpoint& from)
{
    // Only the host speaks for the session.
    if (!mHosting || mSocket < 0)
        return;
    dpwire::EnumQuery query;
    if (!dpwire::ReadEnumQuery(datagram, size, &query)) {
        Refuse(from, "a malformed enumeration query");
        return;
    }
    // A query that names another application is dropped without a refusal or any cost to its
    // source. A query that names no application is answered.
    if (query.hasApplication && std::memcmp(query.application, &mDescription.application, 16) != 0)
        return;
    // The limit is checked only after parsing and the application filter. Malformed or foreign
    // queries therefore never use up a source's quota; malformed ones are still refused.
    if (!mEnumerationAnswers.Allow(from.Key(), Qin_GetTickCount())) {
        Refuse(from, "an enumeration query beyond ten a second");
        return;
    }
    void* data = GameCopy(query.data.data, query.data.size);
    dpwire::Endpoint device;
    // The device endpoint given to the game carries only the session socket's port.
    device.port = mLocalPort;
    IDirectPlay8AddressQIN* senderAddress = DirectPlay8Address_FromEndpoint(from);
    IDirectPlay8AddressQIN* deviceAddress = DirectPlay8Address_FromEndpoint(device);
    DPNMSG_ENUM_HOSTS_QUERY message{};
    message.dwSize = sizeof message;
    message.pAddressSender = senderAddress;
    message.pAddressDevice = deviceAddress;
    message.pvReceivedData = data;
    message.dwReceivedDataSize = data ? query.data.size : 0;
    // The game is told the largest response that fits. A larger one is refused below and not sent.
    message.dwMaxResponseDataSize = dpwire::kMaxEnumResponseData;
    HRESULT verdict = mHandler.Deliver(DPN_MSGID_ENUM_HOSTS_QUERY, &message);
    if (senderAddress)
        senderAddress->Release();
    if (deviceAddress)
        deviceAddress->Release();
    GameFree(data);
    // When the handler does not return S_OK, no answer is sent and no RETURN_BUFFER follows.
    if (verdict != S_OK)
        return;

    // A size without a pointer counts as no response data.
    DWORD responseSize = message.pvResponseData ? message.dwResponseDataSize : 0;
    bool fits = responseSize <= dpwire::kMaxEnumResponseData;
    if (fits) {
        std::uint8_t datagramOut[dpwire::kDatagramCapacity];
        dpwire::Writer writer(datagramOut, sizeof datagramOut);
        dpwire::EnumResponse response;
        response.tick = query.tick;
        response.sessionFlags = mDescription.flags;
        std::memcpy(response.instance, &mDescription.instance, 16);
        std::memcpy(response.application, &mDescription.application, 16);
        response.maxPlayers = mDescription.maxPlayers;
        // The current player count comes from the player store at the moment of answering.
        response.currentPlayers = static_cast<std::uint32_t>(mPlayers.Players().size());
        if (mDescription.name)
            response.sessionName = {reinterpret_cast<const std::uint8_t*>(mDescription.name->data()),
                                    static_cast<std::uint32_t>(mDescription.name->size())};
        if (mDescription.applicationReserved)
            response.applicationReserved = {mDescription.applicationReserved->data(),
                                            static_cast<std::uint32_t>(mDescription.applicationReserved->size())};
        response.response = {static_cast<const std::uint8_t*>(message.pvResponseData), responseSize};
        dpwire::WriteEnumResponse(writer, response);
        // If name, reserved data and response together overflow the datagram, nothing is sent. The
        // game still gets its buffer back below, with S_OK.
        if (!writer.Overflowed())
            SendDatagram(datagramOut, writer.Position(), from);
    }
    // Hands the game's response buffer and its context back, with DPNERR_ENUMRESPONSETOOLARGE when
    // the response was over the limit, so the game can release it.
    DPNMSG_RETURN_BUFFER giveBack{sizeof giveBack, fits ? S_OK : DPNERR_ENUMRESPONSETOOLARGE, message.pvResponseData,
                                  message.pvResponseContext};
    mHandler.Deliver(DPN_MSGID_RETURN_BUFFER, &giveBack);
}

} // namespace dpnet
