/*
 * Implements the peer object's methods on top of NetworkThread, the player store and the session
 * description, all shared with the network thread under its one recursive lock. Each method checks
 * its arguments before it takes the lock. It then changes the store or the description and hands
 * sending, connecting and enumerating to the thread. A synchronous call registers a Waiter in the
 * same hold of the lock in which its operation starts, then waits outside that lock. Such a call
 * is refused when it comes from the network thread. Release and Shutdown keep the object alive
 * until the thread's pass has ended.
 */
#include "dpnet/peer.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/runtimeAllocation.h"
#include "dpnet/address.h"
#include "kernel32/threads/time.h"
#include "ole32/guidText.h"

#include <cstring>
#include <mutex>
#include <optional>

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Initialize refuses any flag outside the low three bits with DPNERR_INVALIDFLAGS; flags inside
// them are accepted but logged.
constexpr DWORD kKnownInitializeFlags = 0x7;
// SendTo refuses any flag in this mask with DPNERR_INVALIDFLAGS, before it looks at the
// combinations of the known flags.
constexpr DWORD kSendFlagsReserved = 0x7FFFFE00;
// Connect's bound on connect data is exclusive: 1199 bytes pass, and 1200 give
// DPNERR_DATATOOLARGE.
constexpr DWORD kMaxConnectData = 1200;
// Host's bound on application-reserved data is inclusive: 1000 bytes pass, and 1001 give
// DPNERR_DATATOOLARGE.
constexpr DWORD kMaxApplicationReserved = 1000;
// SetApplicationDesc compares DescriptionSize against this, so the bound covers the struct itself
// as well as its texts and blocks.
constexpr DWORD kMaxApplicationDesc = 1400;
// SendTo refuses a buffer of more than this many bytes; a buffer of exactly this size passes.
constexpr DWORD kMaxSendSize = dpwire::kMaxMessageSize;

// True only when every byte matches a value-initialized GUID. Connect refuses such an application
// GUID, and Connect and EnumHosts treat such a GUID as not given.
bool IsNullGuid(const GUID& guid)
{
    static const GUID kNull{};
    return std::memcmp(&guid, &kNull, sizeof guid) == 0;
}

// Copies TextLength units and leaves out the terminator. Every caller checks the pointer for null
// first.
std::u16string TextOf(const WCHAR* text)
{
    return std::u16string(text, dpnet::TextLength(text));
}

// Counts the terminator as well. For "ab" this gives (2 + 1) * sizeof(WCHAR) bytes, and for null
// it gives 0.
DWORD TextBytes(const WCHAR* text)
{
    return text ? static_cast<DWORD>((dpnet::TextLength(text) + 1) * sizeof(WCHAR)) : 0;
}

// The size GetApplicationDesc needs for a description, blocks included.
std::uint64_t DescriptionSize(const DPN_APPLICATION_DESC& desc)
{
    // The sum is kept in 64 bits, so a reserved size near 0xFFFFFFFF cannot wrap below the 1400
    // limit. A block's size counts only when its pointer is set.
    std::uint64_t size = sizeof(DPN_APPLICATION_DESC) + TextBytes(desc.pwszSessionName) + TextBytes(desc.pwszPassword);
    if (desc.pvReservedData)
        size += desc.dwReservedDataSize;
    if (desc.pvApplicationReservedData)
        size += desc.dwApplicationReservedDataSize;
    return size;
}

// The one service provider's name, in low memory where the game reads it.
const WCHAR* ProviderName()
{
    // Built once, on the first call. When Com_Allocate fails, the null result stays in the static,
    // and every later call returns null too.
    static const WCHAR* name = [] {
        static const char16_t text[] = u"Qin DirectPlay TCP/IP service provider";
        auto* copy = static_cast<WCHAR*>(Com_Allocate(sizeof text, false));
        if (copy)
            std::memcpy(copy, text, sizeof text);
        return copy;
    }();
    return name;
}

} // namespace

DirectPlay8PeerImp::DirectPlay8PeerImp(void* wrapper) : ComImp("DirectPlay8PeerImp", wrapper)
{
    // A random instance: two games on one network never make the same one.
    Qin_CoCreateGuid(&mDescription.instance);
    // EnumHosts takes its payload limit from mSpCaps. It also takes its defaults from here when
    // the game passes a zero count, retry interval or timeout.
    mSpCaps = {sizeof(DPN_SP_CAPS), 6, 12, 5, 1500, 1500, dpwire::kMaxEnumQueryData, 1, 8192};
    // GetCaps copies this struct, either whole or as its first kDpnCapsSize bytes.
    mCaps = {sizeof(DPN_CAPS_EX), 0, 200, 14, dpnet::kKeepAliveInterval, 0xFFFFFFFF, dpnet::kRetryLimit,
             dpnet::kMaxRetryInterval, 7, 25, 3, 500};
}

// Close runs Shutdown, and Shutdown clears mInitialized, so after a Close the destructor does not
// run it a second time.
DirectPlay8PeerImp::~DirectPlay8PeerImp()
{
    // Also on the network thread, when the game released the peer from its
    // handler: the thread is then not waited for.
    if (mInitialized)
        Shutdown();
}

// Answers only IDirectPlay8Peer here; every other interface is left to ComImp.
HRESULT DirectPlay8PeerImp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {&IID_IDirectPlay8Peer}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// True, with a log line, only on the network thread. There a synchronous call would wait on the
// thread that has to end its own operation, so callers return E_FAIL instead.
bool DirectPlay8PeerImp::RefusedOnNetworkThread(const char* method) const
{
    if (!mThread.OnNetworkThread())
        return false;
    Qin_Log(QIN_LOG_ERROR, "DirectPlay8PeerImp::%s() called synchronously from the message handler; returning E_FAIL",
            method);
    return true;
}

HRESULT DirectPlay8PeerImp::Initialize(void* context, PFNDPNMESSAGEHANDLER handler, DWORD flags)
{
    // Unknown flags are checked before the handler. A second Initialize only logs a warning, then
    // replaces the handler and the flags.
    if (flags & ~kKnownInitializeFlags) {
        Qin_Log(QIN_LOG_WARNING,
                "DirectPlay8PeerImp::Initialize() - unknown flags in dwFlags! Returning DPNERR_INVALIDFLAGS.");
        return DPNERR_INVALIDFLAGS;
    }
    if (!handler)
        return E_INVALIDARG;
    if (mInitialized)
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::Initialize() called on already initialized object!");
    if (flags)
        Qin_Log(QIN_LOG_WARNING,
                "DirectPlay8PeerImp::Initialize() called with non-zero dwFlags (0x%x). Check if we handle everything "
                "correctly.",
                flags);
    // The network thread calls the handler with this lock held, so it never sees a handler that is
    // only half set.
    Lock lock(mThread.Lock());
    mHandler.Set(context, handler);
    mFlags = flags;
    mInitialized = true;
    return S_OK;
}

HRESULT DirectPlay8PeerImp::EnumServiceProviders(const GUID* provider, const GUID* application,
                                                 DPN_SERVICE_PROVIDER_INFO* buffer, DWORD* size, DWORD* count,
                                                 DWORD flags)
{
    // A nonzero application or flags value returns S_OK and leaves size and count untouched. A
    // provider other than TCP/IP reports zero entries.
    if (!size || !count)
        return E_INVALIDARG;
    if (application || flags)
        return S_OK;
    if (provider && std::memcmp(provider, &CLSID_DP8SP_TCPIP, sizeof(GUID)) != 0) {
        *size = 0;
        *count = 0;
        return S_OK;
    }
    // Only one entry is ever reported. With too small a buffer, or none, the caller learns the
    // size it needs and gets DPNERR_BUFFERTOOSMALL.
    if (buffer && *size >= sizeof(DPN_SERVICE_PROVIDER_INFO)) {
        std::memset(buffer, 0, sizeof *buffer);
        buffer->guid = GUID_DP8SP_QIN_DUMMY_TCPIP;
        // Points at the shared process-wide copy rather than into the game's buffer, so *size
        // covers the struct alone.
        buffer->pwszName = const_cast<WCHAR*>(ProviderName());
        *size = sizeof(DPN_SERVICE_PROVIDER_INFO);
        *count = 1;
        return S_OK;
    }
    *size = sizeof(DPN_SERVICE_PROVIDER_INFO);
    *count = 0;
    return DPNERR_BUFFERTOOSMALL;
}

HRESULT DirectPlay8PeerImp::CancelAsyncOperation(DPNHANDLE handle, DWORD flags)
{
    if (!mInitialized)
        return DPNERR_CANNOTCANCEL;
    // Flags other than 0 or 2, and a zero handle, return S_OK without cancelling anything.
    if ((flags && flags != 2) || !handle)
        return S_OK;
    Lock lock(mThread.Lock());
    return mThread.CancelAsyncOperation(handle);
}

HRESULT DirectPlay8PeerImp::Connect(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host,
                                    IDirectPlay8AddressQIN* device, const void* security, const void* credentials,
                                    const void* userData, DWORD userSize, void* playerContext, void* asyncContext,
                                    DPNHANDLE* handle, DWORD flags)
{
    if (!desc)
        return E_POINTER;
    if (security || credentials)
        return E_INVALIDARG;
    // Exactly one of DPNOP_SYNC and a handle pointer must be given. A synchronous call with a
    // handle, or an asynchronous one without, gets E_INVALIDARG.
    bool synchronous = flags & DPNOP_SYNC;
    if (synchronous == (handle != nullptr))
        return E_INVALIDARG;
    if (IsNullGuid(desc->guidApplication))
        return DPNERR_INVALIDAPPLICATION;
    if (flags & ~(DPNOP_SYNC | DPNCONNECT_OKTOQUERYFORADDRESSING))
        return DPNERR_INVALIDFLAGS;
    if (!host)
        return DPNERR_INVALIDHOSTADDRESS;
    if (!mInitialized)
        return DPNERR_UNINITIALIZED;
    dpwire::Endpoint hostEndpoint;
    bool readable = false;
    DWORD localPort = 0;
    // RuntimeAllocation_Try returns false when an allocation inside it failed. Both addresses are
    // read before the lock is taken. Without a device, the local port stays 0, meaning any port.
    if (!RuntimeAllocation_Try([&] {
            readable = DirectPlay8Address_ToEndpoint(host, &hostEndpoint);
            if (device)
                DirectPlay8Address_Port(device, &localPort);
        })) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay8PeerImp::Connect() - no memory to read the addresses; returning "
                               "DPNERR_OUTOFMEMORY");
        return DPNERR_OUTOFMEMORY;
    }
    // The host address must be readable, must not be the any-address and must have a port.
    // DPNCONNECT_OKTOQUERYFORADDRESSING only silences the warning; the result stays the same.
    if (!readable || hostEndpoint.IsAny() || !hostEndpoint.port) {
        if (!(flags & DPNCONNECT_OKTOQUERYFORADDRESSING))
            Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::Connect() - returning DPNERR_INVALIDHOSTADDRESS (2).");
        return DPNERR_INVALIDHOSTADDRESS;
    }
    // Too much data is checked first. For example, 1200 bytes with a null pointer give
    // DPNERR_DATATOOLARGE, not E_INVALIDARG.
    if (userSize >= kMaxConnectData || (userSize && !userData))
        return userSize >= kMaxConnectData ? DPNERR_DATATOOLARGE : E_INVALIDARG;
    // Refused only after every argument check has passed, so an invalid call made from the handler
    // still gets its specific error.
    if (synchronous && RefusedOnNetworkThread("Connect"))
        return E_FAIL;

    dpnet::NetworkThread::Waiter waiter;
    {
        Lock lock(mThread.Lock());
        // These state checks happen under the lock, so two Connect calls that race cannot both get
        // past them.
        if (mThread.Connecting())
            return DPNERR_CONNECTING;
        if (mThread.Hosting() || mPlayers.LocalPlayerId()) {
            Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::Connect() while in a session");
            return DPNERR_ALREADYCONNECTED;
        }
        // The password's copy and the waiter come before the request goes
        // out: a connect refused for want of memory has sent nothing, and
        // one that was sent is always waited for.
        std::optional<std::u16string> password;
        bool waiting = true;
        if (!RuntimeAllocation_Try([&] {
                if (desc->pwszPassword)
                    password = TextOf(desc->pwszPassword);
                if (synchronous)
                    waiting = mThread.AddWaiter(&waiter, kConnectHandle);
            })) {
            Qin_Log(QIN_LOG_ERROR, "DirectPlay8PeerImp::Connect() - no memory; returning DPNERR_OUTOFMEMORY");
            return DPNERR_OUTOFMEMORY;
        }
        // AddWaiter returns false when no event could be made; nothing has been sent at this
        // point.
        if (!waiting)
            return E_OUTOFMEMORY;
        // Removes the waiter registered above, so a start that failed leaves no waiter behind in
        // the thread's list.
        auto refuse = [&](HRESULT result) {
            if (synchronous)
                mThread.RemoveWaiter(&waiter);
            return result;
        };
        // The socket is made before the description changes, so a bind failure leaves the
        // description and the local context as they were.
        HRESULT result = mThread.CreateSocket(static_cast<std::uint16_t>(localPort));
        if (result != S_OK)
            return refuse(result);
        mPlayers.SetLocalContext(playerContext);
        mDescription.flags = desc->dwFlags;
        mDescription.application = desc->guidApplication;
        // A connecting peer clears the host-side fields. It keeps its random instance unless the
        // game gave a nonzero one.
        mDescription.maxPlayers = 0;
        mDescription.name.reset();
        mDescription.password = std::move(password);
        mDescription.reserved.reset();
        mDescription.applicationReserved.reset();
        if (!IsNullGuid(desc->guidInstance))
            mDescription.instance = desc->guidInstance;
        mThread.SetHosting(false);
        result = mThread.Connect(hostEndpoint, userData, userSize, asyncContext);
        if (result != S_OK)
            return refuse(result);
        // Every connect shares kConnectHandle; the Connecting check above keeps two of them from
        // overlapping.
        if (!synchronous) {
            *handle = kConnectHandle;
            return DPNSUCCESS_PENDING;
        }
    }
    // Waits after the lock's block has ended, so the network thread can take the lock and end the
    // connect.
    return mThread.Wait(&waiter);
}

HRESULT DirectPlay8PeerImp::SendTo(DPNID to, const DPN_BUFFER_DESC* buffers, DWORD count, DWORD timeout,
                                   void* asyncContext, DPNHANDLE* handle, DWORD flags)
{
    // Missing buffers and a count outside 1 to 8 give DPNERR_INVALIDFLAGS rather than
    // E_INVALIDARG.
    if (!buffers || count < 1 || count > 8)
        return DPNERR_INVALIDFLAGS;
    bool synchronous = flags & DPNOP_SYNC;
    if ((synchronous && handle) || ((flags & DPNSEND_NOCOMPLETE) && asyncContext))
        return E_INVALIDARG;
    if ((flags & kSendFlagsReserved) ||
        ((flags & DPNSEND_PRIORITY_LOW) && (flags & DPNSEND_PRIORITY_HIGH)) ||
        ((flags & DPNSEND_NOCOPY) && (flags & DPNSEND_NOCOMPLETE)) ||
        ((flags & DPNSEND_NOCOMPLETE) && (flags & DPNSEND_GUARANTEED)) ||
        ((flags & DPNSEND_COMPLETEONPROCESS) && !(flags & DPNSEND_GUARANTEED)))
        return DPNERR_INVALIDFLAGS;
    // Valid sends of several buffers, and sends with DPNSEND_COMPLETEONPROCESS, pass the checks
    // above but still get E_FAIL here; only a single buffer goes further.
    if (count > 1 || (flags & DPNSEND_COMPLETEONPROCESS))
        return E_FAIL;
    if (!buffers->pBufferData || !buffers->dwBufferSize) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::SendTo() without data");
        return E_INVALIDARG;
    }
    if (buffers->dwBufferSize > kMaxSendSize) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::SendTo() of %u bytes, more than a peer takes",
                buffers->dwBufferSize);
        return DPNERR_DATATOOLARGE;
    }
    if (!mInitialized)
        return DPNERR_UNINITIALIZED;
    if (synchronous && RefusedOnNetworkThread("SendTo"))
        return E_FAIL;
    dpnet::NetworkThread::Waiter waiter;
    HRESULT result;
    {
        Lock lock(mThread.Lock());
        // Only a synchronous call passes a waiter, which SendGameMessage registers in this same
        // hold of the lock. A synchronous send that completed or failed at once returns its result
        // without waiting.
        result = mThread.SendGameMessage(to, buffers, timeout, asyncContext, flags, synchronous ? &waiter : nullptr,
                                         handle);
        if (!synchronous || result != DPNSUCCESS_PENDING)
            return result;
    }
    return mThread.Wait(&waiter);
}

HRESULT DirectPlay8PeerImp::GetSendQueueInfo(DPNID player, DWORD* messages, DWORD* bytes, DWORD flags)
{
    if (flags & ~(DPNGETSENDQUEUEINFO_PRIORITY_NORMAL | DPNGETSENDQUEUEINFO_PRIORITY_HIGH |
                  DPNGETSENDQUEUEINFO_PRIORITY_LOW))
        return DPNERR_INVALIDFLAGS;
    if (!messages && !bytes)
        return E_POINTER;
    Lock lock(mThread.Lock());
    // Player 0 skips the player check and goes to CountSendQueue as it is.
    if (player && !mPlayers.Player(player))
        return DPNERR_INVALIDPLAYER;
    mThread.CountSendQueue(player, flags, messages, bytes);
    return S_OK;
}

HRESULT DirectPlay8PeerImp::Host(const DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN** devices,
                                 DWORD, const void* security, const void* credentials, void* playerContext, DWORD)
{
    if (security || credentials || !desc || desc->dwSize != sizeof(DPN_APPLICATION_DESC) ||
        ((desc->dwFlags & DPNSESSION_FAST_SIGNED) && (desc->dwFlags & DPNSESSION_FULL_SIGNED)))
        return E_INVALIDARG;
    if (desc->dwApplicationReservedDataSize > kMaxApplicationReserved)
        return DPNERR_DATATOOLARGE;
    if (desc->dwApplicationReservedDataSize && !desc->pvApplicationReservedData)
        return E_INVALIDARG;
    bool wantsPassword = desc->dwFlags & DPNSESSION_REQUIREPASSWORD;
    // DPNSESSION_REQUIREPASSWORD and the presence of a password must agree. The flag without a
    // password, or a password without the flag, gives E_INVALIDARG.
    if (wantsPassword != (desc->pwszPassword != nullptr))
        return E_INVALIDARG;
    if (!devices || !devices[0])
        return DPNERR_INVALIDDEVICEADDRESS;
    DWORD port = 0;
    // The port must lie between 1 and 65535, so the cast to 16 bits below cannot cut it down. For
    // example, 70000 is refused here.
    if (!DirectPlay8Address_Port(devices[0], &port) || !port || port > 0xFFFF)
        return DPNERR_INVALIDDEVICEADDRESS;
    if (!mInitialized)
        return DPNERR_UNINITIALIZED;

    Lock lock(mThread.Lock());
    if (mThread.Hosting() || mThread.Connecting() || mPlayers.LocalPlayerId()) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::Host() while in a session");
        return DPNERR_ALREADYCONNECTED;
    }
    HRESULT result = mThread.CreateSocket(static_cast<std::uint16_t>(port));
    if (result != S_OK)
        return result;
    mPlayers.SetLocalContext(playerContext);
    mDescription.flags = desc->dwFlags;
    mDescription.application = desc->guidApplication;
    mDescription.maxPlayers = desc->dwMaxPlayers;
    mDescription.name.reset();
    if (desc->pwszSessionName)
        mDescription.name = TextOf(desc->pwszSessionName);
    mDescription.password.reset();
    if (desc->pwszPassword)
        mDescription.password = TextOf(desc->pwszPassword);
    mDescription.reserved.reset();
    mDescription.applicationReserved.reset();
    // The block is kept only when both its pointer and its size are set. The reserved data given
    // to Host is never kept.
    if (desc->pvApplicationReservedData && desc->dwApplicationReservedDataSize) {
        const auto* bytes = static_cast<const std::uint8_t*>(desc->pvApplicationReservedData);
        mDescription.applicationReserved.emplace(bytes, bytes + desc->dwApplicationReservedDataSize);
    }
    // The host's own player is made at once with a new id and the host mark set. A peer that
    // connects gets its player only later, through the network thread.
    mThread.SetHosting(true);
    DPNID id = mPlayers.NewPlayerId();
    mPlayers.SetLocalPlayerId(id);
    const std::u16string* name = mPlayers.LocalName();
    // The name goes in UTF-16 units, not bytes, and the local data in bytes.
    mPlayers.CreatePlayer(id, true, name ? reinterpret_cast<const std::uint8_t*>(name->data()) : nullptr,
                          name ? static_cast<std::uint32_t>(name->size()) : 0, mPlayers.LocalData().data(),
                          static_cast<DWORD>(mPlayers.LocalData().size()));
    return S_OK;
}

HRESULT DirectPlay8PeerImp::GetApplicationDesc(DPN_APPLICATION_DESC* buffer, DWORD* size, DWORD flags)
{
    if (!size)
        return E_INVALIDARG;
    if (flags)
        return DPNERR_INVALIDFLAGS;
    Lock lock(mThread.Lock());
    auto bytesOf = [](const std::optional<std::u16string>& text) {
        return text ? static_cast<DWORD>((text->size() + 1) * sizeof(WCHAR)) : 0u;
    };
    auto blockOf = [](const std::optional<std::vector<std::uint8_t>>& block) {
        return block ? static_cast<DWORD>(block->size()) : 0u;
    };
    // The struct comes first, then name, password, reserved and application-reserved data, packed
    // in that order. For a name "ab" alone, needed is sizeof(DPN_APPLICATION_DESC) + 3 *
    // sizeof(WCHAR), and the name starts right after the struct.
    DWORD needed = sizeof(DPN_APPLICATION_DESC) + bytesOf(mDescription.name) + bytesOf(mDescription.password) +
                   blockOf(mDescription.reserved) + blockOf(mDescription.applicationReserved);
    // A null buffer is a size query and returns S_OK, not DPNERR_BUFFERTOOSMALL.
    if (!buffer) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        *size = needed;
        return DPNERR_BUFFERTOOSMALL;
    }
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = mDescription.flags;
    desc.guidInstance = mDescription.instance;
    desc.guidApplication = mDescription.application;
    desc.dwMaxPlayers = mDescription.maxPlayers;
    // The player count is not stored in the description; it is read from the store on each call.
    desc.dwCurrentPlayers = static_cast<DWORD>(mPlayers.Players().size());
    auto* next = reinterpret_cast<std::uint8_t*>(buffer) + sizeof desc;
    auto place = [&next](const void* data, DWORD bytes) {
        void* at = next;
        std::memcpy(next, data, bytes);
        next += bytes;
        return at;
    };
    // The texts are copied with their terminators, because bytesOf counts one more unit than
    // size().
    if (mDescription.name)
        desc.pwszSessionName = static_cast<WCHAR*>(place(mDescription.name->c_str(), bytesOf(mDescription.name)));
    if (mDescription.password)
        desc.pwszPassword =
            static_cast<WCHAR*>(place(mDescription.password->c_str(), bytesOf(mDescription.password)));
    if (mDescription.reserved) {
        desc.dwReservedDataSize = blockOf(mDescription.reserved);
        desc.pvReservedData = place(mDescription.reserved->data(), desc.dwReservedDataSize);
    }
    if (mDescription.applicationReserved) {
        desc.dwApplicationReservedDataSize = blockOf(mDescription.applicationReserved);
        desc.pvApplicationReservedData =
            place(mDescription.applicationReserved->data(), desc.dwApplicationReservedDataSize);
    }
    // The struct is written last, after its pointers into the buffer have been filled in.
    std::memcpy(buffer, &desc, sizeof desc);
    *size = needed;
    return S_OK;
}

HRESULT DirectPlay8PeerImp::SetApplicationDesc(const DPN_APPLICATION_DESC* desc, DWORD flags)
{
    if (!desc)
        return E_INVALIDARG;
    if (flags)
        return DPNERR_INVALIDFLAGS;
    // Both checks run before the lock is taken, so a refused description changes nothing.
    if (DescriptionSize(*desc) > kMaxApplicationDesc)
        return DPNERR_DATATOOLARGE;
    // A pointer with a zero size is refused. A size with a null pointer passes, and that block is
    // cleared below.
    if ((desc->pvReservedData && !desc->dwReservedDataSize) ||
        (desc->pvApplicationReservedData && !desc->dwApplicationReservedDataSize)) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::SetApplicationDesc() with an empty block");
        return E_INVALIDARG;
    }
    Lock lock(mThread.Lock());
    mDescription.flags = desc->dwFlags;
    mDescription.application = desc->guidApplication;
    mDescription.maxPlayers = desc->dwMaxPlayers;
    mDescription.name.reset();
    if (desc->pwszSessionName)
        mDescription.name = TextOf(desc->pwszSessionName);
    mDescription.password.reset();
    if (desc->pwszPassword)
        mDescription.password = TextOf(desc->pwszPassword);
    auto blockOf = [](const void* data, DWORD size) {
        std::optional<std::vector<std::uint8_t>> block;
        if (data)
            block.emplace(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size);
        return block;
    };
    // Replaces both blocks every time: a null pointer removes a block that an earlier call had
    // set.
    mDescription.reserved = blockOf(desc->pvReservedData, desc->dwReservedDataSize);
    mDescription.applicationReserved = blockOf(desc->pvApplicationReservedData, desc->dwApplicationReservedDataSize);
    return S_OK;
}

HRESULT DirectPlay8PeerImp::EnumPlayersAndGroups(DPNID* ids, DWORD* count, DWORD flags)
{
    // A nonzero count needs an array; a zero count with a null array asks only for the size.
    if (!count || (*count && !ids))
        return E_INVALIDARG;
    // Without DPNENUM_PLAYERS the answer is always zero entries with S_OK, whatever the buffer.
    if (!(flags & DPNENUM_PLAYERS)) {
        // There are no groups to list.
        *count = 0;
        return S_OK;
    }
    Lock lock(mThread.Lock());
    const auto& players = mPlayers.Players();
    DWORD needed = static_cast<DWORD>(players.size());
    if (*count < needed) {
        *count = needed;
        return DPNERR_BUFFERTOOSMALL;
    }
    for (DWORD i = 0; i < needed; ++i)
        ids[i] = players[i]->id;
    *count = needed;
    return S_OK;
}

HRESULT DirectPlay8PeerImp::SetPeerInfo(const DPN_PLAYER_INFO* info, void* asyncContext, DPNHANDLE* handle,
                                        DWORD flags)
{
    if (flags & ~DPNOP_SYNC)
        return DPNERR_INVALIDFLAGS;
    if (!info || info->dwSize != sizeof(DPN_PLAYER_INFO))
        return E_INVALIDARG;
    bool synchronous = flags & DPNOP_SYNC;
    if (synchronous && RefusedOnNetworkThread("SetPeerInfo"))
        return E_FAIL;
    dpnet::NetworkThread::Waiter waiter;
    {
        Lock lock(mThread.Lock());
        // Every peer, and every later one, must be able to hear of the
        // player: its announcement travels in one part.
        const std::u16string* oldName = mPlayers.LocalName();
        // The size check uses the values the update would leave. These are the new name or data
        // when their flag is set, with null counting as empty, and the current ones otherwise.
        std::uint64_t nameUnits = (info->dwInfoFlags & DPNINFO_NAME)
                                      ? (info->pwszName ? dpnet::TextLength(info->pwszName) : 0)
                                      : (oldName ? oldName->size() : 0);
        std::uint64_t dataSize = (info->dwInfoFlags & DPNINFO_DATA) ? (info->pvData ? info->dwDataSize : 0)
                                                                    : mPlayers.LocalData().size();
        // Checked before anything changes, so a refused update leaves the local information as it
        // was.
        if (dpwire::PlayerAnnouncementSize(nameUnits, dataSize) > dpwire::kPartSize) {
            Qin_Log(QIN_LOG_WARNING,
                    "DirectPlay8PeerImp::SetPeerInfo() - a name of %llu characters and %llu bytes of data do not "
                    "fit one message part; returning DPNERR_INVALIDPARAM",
                    static_cast<unsigned long long>(nameUnits), static_cast<unsigned long long>(dataSize));
            return DPNERR_INVALIDPARAM;
        }
        // Stored even before any session exists. Without a local player the call ends here with
        // S_OK and sends nothing.
        mPlayers.SetLocalInfo(info->dwInfoFlags, info->pwszName, info->pvData, info->dwDataSize);
        DPNID local = mPlayers.LocalPlayerId();
        if (!local)
            return S_OK;
        dpnet::PlayerData* player = mPlayers.Player(local);
        if (!player) {
            // Admitted, but the own player is not made yet.
            Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::SetPeerInfo() while the connect completes");
            return DPNERR_CONNECTING;
        }
        player->SetInfo(info->dwInfoFlags, info->pwszName,
                        info->pwszName ? dpnet::TextLength(info->pwszName) : 0, info->pvData, info->dwDataSize);
        // Asynchronous calls ask for a completion. A zero handle means nothing was sent, though
        // the local player's record has already changed.
        DPNHANDLE update = mThread.SendPeerInfoUpdate(info->dwInfoFlags, info->pwszName, info->pvData,
                                                      info->dwDataSize, asyncContext, !synchronous);
        if (!update) {
            Qin_Log(QIN_LOG_ERROR, "DirectPlay8PeerImp::SetPeerInfo() - the update was not sent; returning E_FAIL");
            return E_FAIL;
        }
        if (!synchronous) {
            if (handle)
                *handle = update;
            return DPNSUCCESS_PENDING;
        }
        // The waiter is added in the same hold of the lock as the send, so the thread cannot end
        // the update before the waiter exists.
        if (!mThread.AddWaiter(&waiter, update))
            return E_OUTOFMEMORY;
    }
    return mThread.Wait(&waiter);
}

HRESULT DirectPlay8PeerImp::GetPeerInfo(DPNID player, DPN_PLAYER_INFO* info, DWORD* size, DWORD flags)
{
    if (flags)
        return DPNERR_INVALIDFLAGS;
    if (!size)
        return E_INVALIDARG;
    // The size is checked before the buffer pointer, so a null buffer with a small size still
    // learns the size it needs.
    if (*size < sizeof(DPN_PLAYER_INFO)) {
        *size = sizeof(DPN_PLAYER_INFO);
        return DPNERR_BUFFERTOOSMALL;
    }
    if (!info)
        return E_POINTER;
    if (info->dwSize != sizeof(DPN_PLAYER_INFO))
        return E_INVALIDARG;
    Lock lock(mThread.Lock());
    // Until the local player has an id, every player, the host included, answers
    // DPNERR_CONNECTING.
    if (!mPlayers.LocalPlayerId())
        return DPNERR_CONNECTING;
    dpnet::PlayerData* record = mPlayers.Player(player);
    if (!record)
        return DPNERR_INVALIDPLAYER;
    // The name and data pointers refer to the record's own storage, not to the game's buffer, and
    // *size is left as it was given.
    info->dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
    info->pwszName = record->name;
    info->pvData = record->data;
    info->dwDataSize = record->dataSize;
    info->dwPlayerFlags = (record->id == mPlayers.LocalPlayerId() ? DPNPLAYER_LOCAL : 0u) |
                          (record->host ? DPNPLAYER_HOST : 0u);
    return S_OK;
}

HRESULT DirectPlay8PeerImp::Close(DWORD)
{
    if (!mInitialized)
        return DPNERR_UNINITIALIZED;
    // Refused from the handler; releasing the last reference there goes through Release's deferred
    // delete instead.
    if (RefusedOnNetworkThread("Close"))
        return E_FAIL;
    Shutdown();
    return S_OK;
}

void DirectPlay8PeerImp::Shutdown()
{
    // Cleared first, so the destructor does not run Shutdown again after a Close.
    mInitialized = false;
    // Called before this method takes the lock, because Clear waits for the network thread, which
    // takes the same lock for its work.
    mThread.Clear();
    Lock lock(mThread.Lock());
    mPlayers.Clear();
    mHandler.Set(nullptr, nullptr);
    mFlags = 0;
    // Only the texts are dropped; the flags, GUIDs and blocks stay until the next Host, Connect or
    // SetApplicationDesc.
    mDescription.name.reset();
    mDescription.password.reset();
}

HRESULT DirectPlay8PeerImp::EnumHosts(DPN_APPLICATION_DESC* desc, IDirectPlay8AddressQIN* host,
                                      IDirectPlay8AddressQIN* device, void* userData, DWORD userSize, DWORD count,
                                      DWORD retryInterval, DWORD timeout, void* userContext, DPNHANDLE* handle,
                                      DWORD flags)
{
    if (!desc)
        return E_INVALIDARG;
    bool synchronous = flags & DPNOP_SYNC;
    if (synchronous == (handle != nullptr))
        return E_INVALIDARG;
    DWORD port = 0;
    if (!host || !DirectPlay8Address_Port(host, &port) || !port)
        return DPNERR_INVALIDHOSTADDRESS;
    if (!device)
        return DPNERR_INVALIDDEVICEADDRESS;
    if (userSize > mSpCaps.dwMaxEnumPayloadSize)
        return DPNERR_ENUMQUERYTOOLARGE;
    if (userSize && !userData)
        return E_INVALIDARG;
    if (!mInitialized)
        return DPNERR_UNINITIALIZED;
    if (synchronous && RefusedOnNetworkThread("EnumHosts"))
        return E_FAIL;

    // The job is built and its socket opened outside the lock, so a slow bind does not hold up the
    // network thread.
    auto job = std::make_unique<dpnet::EnumerationJob>();
    if (!IsNullGuid(desc->guidApplication)) {
        job->hasApplication = true;
        job->application = desc->guidApplication;
    }
    if (!DirectPlay8Address_ToEndpoint(device, &job->local))
        return DPNERR_INVALIDDEVICEADDRESS;
    if (!DirectPlay8Address_ToEndpoint(host, &job->target))
        return DPNERR_INVALIDHOSTADDRESS;
    if (userSize)
        job->data.assign(static_cast<const std::uint8_t*>(userData),
                         static_cast<const std::uint8_t*>(userData) + userSize);
    // Zero means the default from mSpCaps; a count of 0, for example, becomes dwDefaultEnumCount.
    job->count = count ? count : mSpCaps.dwDefaultEnumCount;
    job->retryInterval = retryInterval ? retryInterval : mSpCaps.dwDefaultEnumRetryInterval;
    job->timeout = timeout ? timeout : mSpCaps.dwDefaultEnumTimeout;
    job->userContext = userContext;
    // A synchronous job sends no completion message; the caller gets the result from Wait instead.
    job->notifyCompletion = !synchronous;
    // An enumeration without its socket ends at once, with the reason.
    HRESULT started = job->Start(Qin_GetTickCount());
    if (started != S_OK)
        return started;

    dpnet::NetworkThread::Waiter waiter;
    {
        Lock lock(mThread.Lock());
        job->handle = mThread.NewHandle();
        DPNHANDLE jobHandle = job->handle;
        // The job cannot end before the waiter is in place: ending it takes
        // this lock.
        HRESULT added = mThread.AddEnumeration(std::move(job));
        if (added != S_OK)
            return added;
        // When no waiter can be made, the job that was just added is cancelled, so it does not run
        // on without anyone to collect it.
        if (synchronous && !mThread.AddWaiter(&waiter, jobHandle)) {
            mThread.CancelAsyncOperation(jobHandle);
            return E_OUTOFMEMORY;
        }
        if (!synchronous) {
            *handle = jobHandle;
            return DPNSUCCESS_PENDING;
        }
    }
    return mThread.Wait(&waiter);
}

HRESULT DirectPlay8PeerImp::DestroyPeer(DPNID player, const void* data, DWORD size, DWORD flags)
{
    if (!player)
        return DPNERR_INVALIDPLAYER;
    if (flags || (size && !data))
        return E_INVALIDARG;
    // The data is checked against kPartSize - 8; a size equal to that bound passes.
    if (size > dpwire::kPartSize - 8)
        return DPNERR_DATATOOLARGE;
    Lock lock(mThread.Lock());
    if (!mThread.Hosting())
        return DPNERR_NOTHOST;
    // The host cannot end its own player, and it cannot end an id the store does not know.
    if (!mPlayers.Player(player) || player == mPlayers.LocalPlayerId())
        return DPNERR_INVALIDPLAYER;
    return mThread.DestroyPeer(player, data, size);
}

HRESULT DirectPlay8PeerImp::ReturnBuffer(DPNHANDLE buffer, DWORD flags)
{
    if (!buffer)
        return DPNERR_INVALIDHANDLE;
    if (flags)
        return E_INVALIDARG;
    Lock lock(mThread.Lock());
    // Only a buffer the peer handed out and the game kept comes back.
    if (!mThread.TakeBackBuffer(reinterpret_cast<void*>(static_cast<std::uintptr_t>(buffer)))) {
        Qin_Log(QIN_LOG_WARNING, "DirectPlay8PeerImp::ReturnBuffer(0x%x): no buffer the game kept", buffer);
        return DPNERR_INVALIDHANDLE;
    }
    return S_OK;
}

namespace {

// A player's or group's context as the game gave it: `find` looks the record
// up (under the peer's lock) and writes its context.
template <typename Find>
HRESULT AnswerContext(void** context, DWORD flags, HRESULT missing, Find find)
{
    if (!context)
        return E_POINTER;
    *context = nullptr;
    if (flags)
        return DPNERR_INVALIDFLAGS;
    return find() ? S_OK : missing;
}

} // namespace

HRESULT DirectPlay8PeerImp::GetPlayerContext(DPNID player, void** context, DWORD flags)
{
    return AnswerContext(context, flags, DPNERR_INVALIDPLAYER, [&] {
        // The lock is taken inside the lookup, so it is held only while the record is read.
        Lock lock(mThread.Lock());
        dpnet::PlayerData* record = mPlayers.Player(player);
        if (record)
            *context = record->context;
        return record != nullptr;
    });
}

HRESULT DirectPlay8PeerImp::GetGroupContext(DPNID group, void** context, DWORD flags)
{
    return AnswerContext(context, flags, DPNERR_INVALIDGROUP, [&] {
        Lock lock(mThread.Lock());
        dpnet::GroupData* record = mPlayers.Group(group);
        if (record)
            *context = record->context;
        return record != nullptr;
    });
}

HRESULT DirectPlay8PeerImp::GetCaps(DPN_CAPS_EX* caps, DWORD)
{
    if (!caps)
        return E_POINTER;
    // The struct's size decides the copy: a full DPN_CAPS_EX, or only its first kDpnCapsSize bytes
    // for the shorter struct. Any other size gives E_INVALIDARG.
    if (caps->dwSize == sizeof(DPN_CAPS_EX)) {
        std::memcpy(caps, &mCaps, sizeof mCaps);
        return S_OK;
    }
    if (caps->dwSize == kDpnCapsSize) {
        std::memcpy(caps, &mCaps, kDpnCapsSize);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT DirectPlay8PeerImp::GetSPCaps(const GUID* provider, DPN_SP_CAPS* caps, DWORD)
{
    // Only IDS_DIRECTPLAY8_TCPSP is answered, and only into a struct of exactly the full size.
    if (!caps || !provider || std::memcmp(provider, &IDS_DIRECTPLAY8_TCPSP, sizeof(GUID)) != 0)
        return E_INVALIDARG;
    if (caps->dwSize != sizeof(DPN_SP_CAPS))
        return E_INVALIDARG;
    std::memcpy(caps, &mSpCaps, sizeof mSpCaps);
    return S_OK;
}

HRESULT DirectPlay8PeerImp::GetConnectionInfo(DPNID player, DPN_CONNECTION_INFO* info, DWORD flags)
{
    // Player 0 is refused before the info pointer is checked.
    if (!player || flags)
        return E_INVALIDARG;
    if (!info)
        return E_POINTER;
    Lock lock(mThread.Lock());
    return mThread.GetConnectionInfo(player, info);
}

// --- The wrapper --------------------------------------------------------------------------

HRESULT DirectPlay8Peer::NoGroups(const char* method, DWORD* out)
{
    // Zeroes the output when there is one and always returns E_NOTIMPL.
    if (out)
        *out = 0;
    Qin_Log(QIN_LOG_WARNING, "DirectPlay8Peer::%s(): groups are not provided", method);
    return E_NOTIMPL;
}

HRESULT WINAPI DirectPlay8Peer::GetPeerAddress(DPNID, IDirectPlay8AddressQIN** address, DWORD)
{
    if (address)
        *address = nullptr;
    Qin_Log(QIN_LOG_WARNING, "DirectPlay8Peer::GetPeerAddress() is not provided");
    return E_NOTIMPL;
}

HRESULT WINAPI DirectPlay8Peer::GetLocalHostAddresses(IDirectPlay8AddressQIN**, DWORD* count, DWORD)
{
    if (count)
        *count = 0;
    Qin_Log(QIN_LOG_WARNING, "DirectPlay8Peer::GetLocalHostAddresses() is not provided");
    return E_NOTIMPL;
}

ULONG WINAPI DirectPlay8Peer::Release()
{
    // Deletion happens only when the count reaches zero; until then the object stays as it is.
    ULONG left = mImp.Release();
    if (left)
        return left;
    // From the game's handler on the network thread, the peer's own work
    // is still on the stack: it goes once that pass is over.
    if (mImp.Thread().OnNetworkThread())
        mImp.Thread().ReleaseAfterPass([this] { delete this; });
    else
        delete this;
    return 0;
}

DirectPlay8Peer* DirectPlay8Peer_Create()
{
    // The caller owns the new wrapper; Release deletes it when the last reference goes.
    return new DirectPlay8Peer();
}
