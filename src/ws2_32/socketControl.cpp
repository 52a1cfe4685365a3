// Socket options, ioctlsocket and select: Windows option numbers and value
// forms translated one by one; select over the host's poll, so a socket's
// number never indexes a fixed-size set.
#include "common/fail.h"
#include "common/logging.h"
#include "iphlpapi/ipHelper.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "ws2_32/winsockInternal.h"
#include "ws2_32/ws2_32.h"

#include <cstring>
#include <vector>

namespace {

// How an option's value looks to Windows.
enum class ValueForm { Integer, Timeout, Linger, DontLinger, Error, Type, Membership, Ignored };

// Translates the Windows socket option, ioctl and select calls into calls on the host socket for
// each socket record. The kOptions table maps each Windows level and option pair to a host option
// and a ValueForm, and the ValueForm decides how setsockopt and getsockopt pack the value. select
// merges its three sets into one poll list with one entry per distinct socket, then rewrites each
// set in place to hold only the ready sockets. WSAIoctl hands the three plain commands to
// ioctlsocket, answers the interface-list and routing queries itself, and reports every control as
// completed at once.
struct OptionRow {
    int level;
    int option;
    host::SocketOption hostOption;
    ValueForm form;
};

constexpr OptionRow kOptions[] = {
    {SOL_SOCKET_WIN, SO_DEBUG_WIN, host::SocketOption::Debug, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_ACCEPTCONN_WIN, host::SocketOption::AcceptsConnections, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_REUSEADDR_WIN, host::SocketOption::ReuseAddress, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_KEEPALIVE_WIN, host::SocketOption::KeepAlive, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_DONTROUTE_WIN, host::SocketOption::DontRoute, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_BROADCAST_WIN, host::SocketOption::Broadcast, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_LINGER_WIN, host::SocketOption::Linger, ValueForm::Linger},
    {SOL_SOCKET_WIN, SO_DONTLINGER_WIN, host::SocketOption::Linger, ValueForm::DontLinger},
    {SOL_SOCKET_WIN, SO_OOBINLINE_WIN, host::SocketOption::OutOfBandInline, ValueForm::Integer},
    // Addresses of the host are never shared with another process's socket
    // unless both ask, which is what exclusive use asks for.
    {SOL_SOCKET_WIN, SO_EXCLUSIVEADDRUSE_WIN, host::SocketOption::ReuseAddress, ValueForm::Ignored},
    {SOL_SOCKET_WIN, SO_SNDBUF_WIN, host::SocketOption::SendBuffer, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_RCVBUF_WIN, host::SocketOption::ReceiveBuffer, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_SNDLOWAT_WIN, host::SocketOption::SendLowWater, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_RCVLOWAT_WIN, host::SocketOption::ReceiveLowWater, ValueForm::Integer},
    {SOL_SOCKET_WIN, SO_SNDTIMEO_WIN, host::SocketOption::SendTimeout, ValueForm::Timeout},
    {SOL_SOCKET_WIN, SO_RCVTIMEO_WIN, host::SocketOption::ReceiveTimeout, ValueForm::Timeout},
    {SOL_SOCKET_WIN, SO_ERROR_WIN, host::SocketOption::Error, ValueForm::Error},
    {SOL_SOCKET_WIN, SO_TYPE_WIN, host::SocketOption::Type, ValueForm::Type},
    {IPPROTO_TCP_WIN, TCP_NODELAY_WIN, host::SocketOption::TcpNoDelay, ValueForm::Integer},
    {IPPROTO_IP_WIN, IP_TOS_WIN, host::SocketOption::IpTypeOfService, ValueForm::Integer},
    {IPPROTO_IP_WIN, IP_TTL_WIN, host::SocketOption::IpTimeToLive, ValueForm::Integer},
    {IPPROTO_IP_WIN, IP_MULTICAST_TTL_WIN, host::SocketOption::IpMulticastTimeToLive, ValueForm::Integer},
    {IPPROTO_IP_WIN, IP_MULTICAST_LOOP_WIN, host::SocketOption::IpMulticastLoop, ValueForm::Integer},
    {IPPROTO_IP_WIN, IP_ADD_MEMBERSHIP_WIN, host::SocketOption::IpAddMembership, ValueForm::Membership},
    {IPPROTO_IP_WIN, IP_DROP_MEMBERSHIP_WIN, host::SocketOption::IpDropMembership, ValueForm::Membership},
    {IPPROTO_IPV6_WIN, IPV6_V6ONLY_WIN, host::SocketOption::Ipv6Only, ValueForm::Integer},
};

// Scans the whole table, so an unknown option is told apart from an unknown level. If the level
// appears in some row but the option does not, the result is WSAENOPROTOOPT; if no row has the
// level, it is WSAEINVAL. The first matching row wins.
const OptionRow* FindOption(int level, int option, DWORD* error)
{
    bool levelKnown = false;
    for (const OptionRow& row : kOptions) {
        if (row.level != level)
            continue;
        levelKnown = true;
        if (row.option == option)
            return &row;
    }
    *error = levelKnown ? WSAENOPROTOOPT : WSAEINVAL;
    return nullptr;
}

// A host type with no case here comes back as 0.
int WindowsType(host::SocketType type)
{
    switch (type) {
    case host::SocketType::Stream: return SOCK_STREAM_WIN;
    case host::SocketType::Datagram: return SOCK_DGRAM_WIN;
    case host::SocketType::Raw: return SOCK_RAW_WIN;
    case host::SocketType::ReliableDatagram: return SOCK_RDM_WIN;
    case host::SocketType::SequencedPacket: return SOCK_SEQPACKET_WIN;
    }
    return 0;
}

// A value the game gave in `length` bytes; shorter than 4 is widened.
int ReadInteger(const char* value, int length)
{
    // The word starts at zero, so missing high bytes read as zero. For example, a one-byte value
    // of 1 gives 1 on a little-endian host. Bytes past the fourth are ignored.
    DWORD word = 0;
    std::memcpy(&word, value, length < 4 ? length : 4);
    return static_cast<int>(word);
}

// select's sets: every listed socket must be the game's; each descriptor
// is polled once with what any set wants of it.
struct SelectEntry {
    // The number the game listed. select finds a socket's poll entry by matching this value.
    SOCKET socket;
    // Held for the whole select call, so the record's descriptor stays valid while it is polled.
    SocketRef record;
};

} // namespace

int WINAPI Qin_setsockopt(SOCKET s, int level, int option, const char* value, int length)
{
    SocketRef record = Sockets_Find(s, "setsockopt");
    if (!record)
        return SOCKET_ERROR;
    // FindOption fills this only when it finds no row.
    DWORD code = 0;
    const OptionRow* row = FindOption(level, option, &code);
    if (!row)
        return Winsock_FailWith(code, "setsockopt", "unknown option");
    if (!value || length <= 0)
        return Winsock_FailWith(WSAEFAULT, "setsockopt", "no value");
    // The host takes one int for most forms and two for a linger or a membership; count tells it
    // which.
    int values[2] = {0, 0};
    std::size_t count = 1;
    switch (row->form) {
    case ValueForm::Integer:
    case ValueForm::Timeout:
        values[0] = ReadInteger(value, length);
        break;
    case ValueForm::Linger: {
        if (length < int(sizeof(LINGER_WIN)))
            return Winsock_FailWith(WSAEFAULT, "setsockopt", "linger value too short");
        LINGER_WIN linger;
        std::memcpy(&linger, value, sizeof linger);
        // Any nonzero l_onoff is sent as 1.
        values[0] = linger.l_onoff != 0;
        values[1] = linger.l_linger;
        count = 2;
        break;
    }
    case ValueForm::DontLinger:
        // The value is inverted into a linger pair. Setting SO_DONTLINGER to 1 sends {0, 0}
        // (linger off), and 0 sends {1, 0}.
        values[0] = ReadInteger(value, length) == 0;
        values[1] = 0;
        count = 2;
        break;
    case ValueForm::Membership:
        if (length < 8)
            return Winsock_FailWith(WSAEFAULT, "setsockopt", "membership value too short");
        // The first eight bytes are copied raw as two ints, with no field-by-field conversion.
        std::memcpy(values, value, 8);
        count = 2;
        break;
    case ValueForm::Ignored:
        // Succeeds without touching the host socket.
        return 0;
    case ValueForm::Error:
    case ValueForm::Type:
        return Winsock_FailWith(WSAENOPROTOOPT, "setsockopt", "read-only option");
    }
    int hostCode = 0;
    // hostCode is logged and handed to Winsock_Fail together with the mapped error.
    host::NetError error = host::Socket::SetOption(record->descriptor, row->hostOption, values, count, &hostCode);
    if (error == host::NetError::None)
        return 0;
    Qin_Log(QIN_LOG_WARNING, "setsockopt() returns -1, errno is %d", hostCode);
    return Winsock_Fail(error, hostCode, "setsockopt");
}

int WINAPI Qin_getsockopt(SOCKET s, int level, int option, char* value, int* length)
{
    SocketRef record = Sockets_Find(s, "getsockopt");
    if (!record)
        return SOCKET_ERROR;
    DWORD code = 0;
    const OptionRow* row = FindOption(level, option, &code);
    if (!row)
        return Winsock_FailWith(code, "getsockopt", "unknown option");
    // Every answer is exactly 4 bytes, linger included, so 4 is the only size that matters.
    if (!value || !length || *length < 4)
        return Winsock_FailWith(WSAEFAULT, "getsockopt", "value buffer missing or shorter than 4 bytes");
    if (row->form == ValueForm::Membership)
        return Winsock_FailWith(WSAENOPROTOOPT, "getsockopt", "write-only option");
    DWORD answer = 0;
    if (row->form == ValueForm::Error) {
        // A connect's error is the host's to hand out once; the record keeps
        // it for the notification that may report it too.
        if (record->connectPending)
            Sockets_FinishConnect(*record);
        // exchange(-1) hands the stored error out once. A second SO_ERROR read finds -1 and falls
        // through to the host's own value.
        long unread = record->unreadError.exchange(-1);
        if (unread >= 0) {
            answer = static_cast<DWORD>(unread);
            std::memcpy(value, &answer, 4);
            *length = 4;
            return 0;
        }
    }
    // An Ignored option never reaches the host and reads back as 0.
    if (row->form != ValueForm::Ignored) {
        int values[2] = {0, 0};
        int hostCode = 0;
        // Linger and DontLinger both read the host's two-int linger value.
        bool pair = row->form == ValueForm::Linger || row->form == ValueForm::DontLinger;
        host::NetError error =
            host::Socket::GetOption(record->descriptor, row->hostOption, values, pair ? 2 : 1, &hostCode);
        if (error != host::NetError::None) {
            Qin_Log(QIN_LOG_WARNING, "getsockopt() returns -1, errno is %d", hostCode);
            return Winsock_Fail(error, hostCode, "getsockopt");
        }
        switch (row->form) {
        case ValueForm::Linger: {
            // Packs l_onoff as 0 or 1 and l_linger into two WORDs, which together fill the 4
            // answer bytes.
            LINGER_WIN linger{static_cast<WORD>(values[0] != 0), static_cast<WORD>(values[1])};
            std::memcpy(&answer, &linger, 4);
            break;
        }
        // DontLinger reads 1 exactly when the host reports linger off.
        case ValueForm::DontLinger: answer = values[0] == 0; break;
        case ValueForm::Error:
            // The host's pending error arrives as a NetError number and is mapped to its Winsock
            // code; no error gives 0.
            answer = static_cast<host::NetError>(values[0]) == host::NetError::None
                         ? 0
                         : Winsock_ErrorCode(static_cast<host::NetError>(values[0]), hostCode, "getsockopt");
            break;
        // A host type with no Windows equivalent reads as 0.
        case ValueForm::Type: answer = static_cast<DWORD>(WindowsType(static_cast<host::SocketType>(values[0]))); break;
        default: answer = static_cast<DWORD>(values[0]); break;
        }
    }
    // *length is set to 4 whatever size the caller offered.
    std::memcpy(value, &answer, 4);
    *length = 4;
    return 0;
}

int WINAPI Qin_ioctlsocket(SOCKET s, LONG command, ULONG* argument)
{
    SocketRef record = Sockets_Find(s, "ioctlsocket");
    if (!record)
        return SOCKET_ERROR;
    if (!argument)
        return Winsock_FailWith(WSAEFAULT, "ioctlsocket", "no argument");
    int hostCode = 0;
    host::NetError error;
    // The command is compared as a DWORD, so control codes with the top bit set match their
    // unsigned constants.
    switch (static_cast<DWORD>(command)) {
    case FIONBIO_WIN:
        // The record's flag changes only after the host accepts the change. accept copies this
        // flag onto new sockets.
        error = host::Socket::SetNonBlocking(record->descriptor, *argument != 0, &hostCode);
        if (error == host::NetError::None)
            record->nonBlocking = *argument != 0;
        break;
    case FIONREAD_WIN: {
        std::uint32_t bytes = 0;
        error = host::Socket::BytesAvailable(record->descriptor, &bytes, &hostCode);
        if (error == host::NetError::None)
            *argument = bytes;
        break;
    }
    case SIOCATMARK_WIN: {
        // Windows answers TRUE while no urgent byte waits to be read.
        bool atMark = false;
        // The host's answer is inverted on the way out (see the comment above).
        error = host::Socket::AtOutOfBandMark(record->descriptor, &atMark, &hostCode);
        if (error == host::NetError::None)
            *argument = atMark ? 0 : 1;
        break;
    }
    default:
        return Winsock_FailWith(WSAEINVAL, "ioctlsocket", "unknown command");
    }
    return error == host::NetError::None ? 0 : Winsock_Fail(error, hostCode, "ioctlsocket");
}

// The first argument is ignored, because the sets carry their own counts.
int WINAPI Qin_select(int, FD_SET_WIN* readSet, FD_SET_WIN* writeSet, FD_SET_WIN* exceptSet,
                      const TIMEVAL_WIN* timeout)
{
    // The index i stays tied to the set across both passes: 0 is read, 1 is write, 2 is except.
    FD_SET_WIN* sets[3] = {readSet, writeSet, exceptSet};
    const unsigned wanted[3] = {host::kPollReadable, host::kPollWritable, host::kPollPriority};
    // entries and polls are parallel: index at names the same socket in both.
    std::vector<SelectEntry> entries;
    std::vector<host::PollEntry> polls;
    for (int i = 0; i < 3; ++i) {
        if (!sets[i])
            continue;
        // The count is checked before any fd_array entry is read.
        if (sets[i]->fd_count > FD_SETSIZE_WIN)
            return Winsock_FailWith(WSAEINVAL, "select", "a set holds more than 64 sockets");
        for (UINT k = 0; k < sets[i]->fd_count; ++k) {
            SOCKET socket = sets[i]->fd_array[k];
            std::size_t at = 0;
            // Linear search, so a socket listed twice or in several sets gets a single poll entry.
            while (at < entries.size() && entries[at].socket != socket)
                ++at;
            if (at == entries.size()) {
                SocketRef record = Sockets_Find(socket, "select");
                // One socket that is not the game's fails the whole call, and no set is changed.
                if (!record)
                    return SOCKET_ERROR;
                entries.push_back({socket, record});
                polls.push_back({record->descriptor, 0});
            }
            // The entry ORs in what each set wants. A socket in the read and write sets polls with
            // kPollReadable | kPollWritable.
            polls[at].wanted |= wanted[i];
        }
    }
    if (entries.empty())
        return Winsock_FailWith(WSAEINVAL, "select", "no socket in any set");
    // With no timeout, -1 is passed, which poll takes as no limit.
    int milliseconds = -1;
    if (timeout) {
        if (timeout->tv_sec < 0 || timeout->tv_usec < 0)
            return Winsock_FailWith(WSAEINVAL, "select", "negative time-out");
        // Microseconds round up to whole milliseconds. For example, tv_sec 1 and tv_usec 1500 give
        // 1000 + 2499/1000 = 1002.
        long long total = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
        // The sum is computed in 64 bits and then capped, so huge seconds cannot overflow the int.
        milliseconds = total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(total);
    }
    host::NetError error;
    int hostCode = 0;
    // On failure no set is rewritten.
    if (host::Socket::Poll(polls.data(), polls.size(), milliseconds, &error, &hostCode) < 0)
        return Winsock_Fail(error, hostCode, "select");
    // What each set reports: readable (data, a waiting connection, the
    // end or a reset of the connection), writable (a connect that
    // succeeded), exceptional (urgent data or a connect that failed).
    int total = 0;
    for (int i = 0; i < 3; ++i) {
        if (!sets[i])
            continue;
        UINT kept = 0;
        for (UINT k = 0; k < sets[i]->fd_count; ++k) {
            SOCKET socket = sets[i]->fd_array[k];
            std::size_t at = 0;
            // No bound check is needed, because every socket in the sets was added to entries in
            // the first pass.
            while (entries[at].socket != socket)
                ++at;
            unsigned ready = polls[at].ready;
            // An error condition counts as readable and exceptional but never as writable. A
            // failed connect therefore shows up in the read and except sets, not in the write set.
            bool hit = i == 0   ? (ready & (host::kPollReadable | host::kPollError)) != 0
                       : i == 1 ? (ready & host::kPollWritable) && !(ready & host::kPollError)
                                : (ready & (host::kPollPriority | host::kPollError)) != 0;
            // Duplicates within one set are dropped from the result.
            bool already = false;
            for (UINT j = 0; j < kept; ++j)
                already = already || sets[i]->fd_array[j] == socket;
            // kept never passes k, so the in-place compaction never overwrites an entry not yet
            // read.
            if (hit && !already)
                sets[i]->fd_array[kept++] = socket;
        }
        // Every set that was given is rewritten, and the ones with no ready socket come back with
        // a count of 0.
        sets[i]->fd_count = kept;
        // A socket ready in two sets counts twice.
        total += static_cast<int>(kept);
    }
    return total;
}

int WINAPI Qin_WSAFDIsSet(SOCKET s, FD_SET_WIN* set)
{
    if (!set)
        return 0;
    // The count is clamped, so a set whose count exceeds the array is never read past its end.
    UINT count = set->fd_count < FD_SETSIZE_WIN ? set->fd_count : FD_SETSIZE_WIN;
    for (UINT i = 0; i < count; ++i)
        if (set->fd_array[i] == s)
            return 1;
    return 0;
}

namespace {

// An IPv4 address as SOCKADDR_GEN: a SOCKADDR_IN and zeros.
void WriteGenericAddress(SOCKADDR_GEN_WIN* out, DWORD networkOrder)
{
    // Zeroing first leaves every byte past the SOCKADDR_IN, and the port, at zero.
    std::memset(out, 0, sizeof *out);
    SOCKADDR_IN_WIN in{};
    in.sin_family = AF_INET_WIN;
    in.sin_addr = networkOrder;
    std::memcpy(out->bytes, &in, sizeof in);
}

// SIO_GET_INTERFACE_LIST: one INTERFACE_INFO per IPv4 address of the host.
DWORD InterfaceList(void* out, DWORD outLength, DWORD* returned)
{
    std::vector<host::NetInterface> interfaces;
    int hostCode = 0;
    // Interfaces are read fresh on every call.
    if (!host::Net::Interfaces(&interfaces, &hostCode)) {
        Qin_Log(QIN_LOG_ERROR, "Failed to retrieve ethernet interfaces with getifaddrs() call! Error: %u",
                static_cast<unsigned>(hostCode));
        return WSAENETDOWN;
    }
    std::vector<INTERFACE_INFO_WIN> list;
    for (const host::NetInterface& item : interfaces) {
        // The flags belong to the interface, so every address of that interface carries the same
        // flags.
        ULONG flags = (item.up ? IFF_UP_WIN : 0) | (item.broadcast ? IFF_BROADCAST_WIN : 0) |
                      (item.loopback ? IFF_LOOPBACK_WIN : 0) | (item.pointToPoint ? IFF_POINTTOPOINT_WIN : 0) |
                      (item.multicast ? IFF_MULTICAST_WIN : 0);
        for (const host::InterfaceAddress& address : item.addresses) {
            INTERFACE_INFO_WIN info{};
            info.iiFlags = flags;
            WriteGenericAddress(&info.iiAddress, address.address);
            // An address without a broadcast address or netmask gets the all-ones address in that
            // field.
            WriteGenericAddress(&info.iiBroadcastAddress, address.hasBroadcast ? address.broadcast : 0xFFFFFFFF);
            WriteGenericAddress(&info.iiNetmask, address.hasNetmask ? address.netmask : 0xFFFFFFFF);
            list.push_back(info);
        }
    }
    // Finding no IPv4 address gives WSAEINVAL, as do null output pointers.
    if (list.empty() || !out || !returned)
        return WSAEINVAL;
    // For example, three addresses need three INTERFACE_INFO_WIN records in the output buffer.
    DWORD size = static_cast<DWORD>(list.size() * sizeof(INTERFACE_INFO_WIN));
    // A buffer that is too small gets nothing copied and *returned left unset, so the list is
    // never truncated.
    if (outLength < size)
        return WSAEFAULT;
    std::memcpy(out, list.data(), size);
    *returned = size;
    return 0;
}

// SIO_ROUTING_INTERFACE_QUERY: the local address the host would send
// from to reach the given one.
DWORD RoutingInterface(const void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned)
{
    // Both buffers must hold at least a whole SOCKADDR_IN.
    if (!in || !out || !returned || inLength < sizeof(SOCKADDR_IN_WIN) || outLength < sizeof(SOCKADDR_IN_WIN))
        return WSAEFAULT;
    SOCKADDR_IN_WIN destination;
    std::memcpy(&destination, in, sizeof destination);
    // Only IPv4 destinations are answered.
    if (destination.sin_family != AF_INET_WIN)
        return WSAEAFNOSUPPORT;
    NetworkSnapshot snapshot;
    MIB_IPFORWARDROW route;
    // A nonzero result from either helper counts as failure. A failed read also stops BestRoute
    // from running on an empty snapshot.
    if (IpHelper_Read(&snapshot) || IpHelper_BestRoute(snapshot, destination.sin_addr, &route))
        return WSAEFAULT;
    const host::InterfaceAddress* source = nullptr;
    // Keeps the last address of the routed interface. If several interfaces share that index, the
    // last one in the snapshot wins.
    for (const host::NetInterface& item : snapshot.interfaces)
        if (item.index == route.dwForwardIfIndex && !item.addresses.empty())
            source = &item.addresses.back();
    if (!source)
        return WSAEFAULT;
    // The answer's port is left at zero.
    SOCKADDR_IN_WIN answer{};
    answer.sin_family = AF_INET_WIN;
    answer.sin_addr = source->address;
    std::memcpy(out, &answer, sizeof answer);
    *returned = sizeof answer;
    return 0;
}

} // namespace

int WINAPI Qin_WSAIoctl(SOCKET s, DWORD code, void* in, DWORD inLength, void* out, DWORD outLength, DWORD* returned,
                        OVERLAPPED* overlapped, LPWSAOVERLAPPED_COMPLETION_ROUTINE routine)
{
    SocketRef record = Sockets_Find(s, "WSAIoctl");
    if (!record)
        return SOCKET_ERROR;
    // The call is refused before any work, so no control runs half done.
    if (routine)
        return Winsock_FailWith(WSAEOPNOTSUPP, "WSAIoctl", "completion routines are not supported");
    DWORD error = 0;
    DWORD written = 0;
    switch (code) {
    case FIONBIO_WIN:
    case FIONREAD_WIN:
    case SIOCATMARK_WIN: {
        // FIONBIO takes its argument from the input buffer; FIONREAD and SIOCATMARK write theirs
        // to the output buffer.
        bool reads = code == FIONBIO_WIN;
        void* argument = reads ? in : out;
        DWORD length = reads ? inLength : outLength;
        if (!argument || length < sizeof(ULONG)) {
            error = WSAEFAULT;
            break;
        }
        ULONG value;
        std::memcpy(&value, argument, sizeof value);
        // ioctlsocket sets the last error itself, so its failure is passed straight on.
        if (Qin_ioctlsocket(s, static_cast<LONG>(code), &value) != 0)
            return SOCKET_ERROR;
        // Only the reading commands return bytes; FIONBIO reports zero bytes written.
        if (!reads) {
            std::memcpy(argument, &value, sizeof value);
            written = sizeof value;
        }
        break;
    }
    case SIO_GET_INTERFACE_LIST:
        error = InterfaceList(out, outLength, returned);
        // On success the helper has set *returned, and that value becomes the byte count reported
        // here and in the OVERLAPPED.
        written = returned && !error ? *returned : 0;
        break;
    case SIO_ROUTING_INTERFACE_QUERY:
        error = RoutingInterface(in, inLength, out, outLength, returned);
        written = returned && !error ? *returned : 0;
        break;
    default:
        return Winsock_FailWith(WSAEINVAL, "WSAIoctl", "unknown control code");
    }
    if (error)
        return Winsock_FailWith(error, "WSAIoctl", "the control failed");
    if (returned)
        *returned = written;
    // Every control here completes at once.
    if (overlapped) {
        // The completion is filled in before the event is set, so a waiter woken by the event sees
        // the final byte count and a zero status.
        overlapped->InternalHigh = written;
        overlapped->Internal = 0;
        if (overlapped->hEvent)
            Qin_SetEvent(overlapped->hEvent);
    }
    return 0;
}
