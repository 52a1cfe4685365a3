/*
 * Implements the DirectPlay 4 interface on top of a DirectPlay 8 peer, translating session
 * descriptions, flags, texts and messages between the two. InitializeConnection parses the game's
 * connection address and creates the peer with PeerMessageHandler, which sends every peer event to
 * Handle. EnumSessions starts host enumeration; each answer passes through EnumerationAnswered,
 * which records the host in mKnownHosts by instance GUID and hands a DPSESSIONDESC2 to the game's
 * callback. Open then either hosts or joins a recorded host. Player, receive and termination
 * events become queued messages that Receive hands out. mQueueLock guards the queue and session
 * state that both the game's calls and the message handler touch.
 */
#include "dplayx/directPlay4.h"

#include "common/guids.h"
#include "common/logging.h"
#include "dpnet/address.h"
#include "dpnet/gameMessages.h"
#include "dpnet/peer.h"
#include "dplayx/lobby.h"
#include "kernel32/strings/strings.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/time.h"

#include <cstring>

namespace {

// The "no timeout" value: while mEnumTimeout holds it, EnumerationAnswered skips its elapsed-time
// check and passes this value on as the remaining time.
constexpr DWORD kNoTimeout = 0xFFFFFFFF;
// The context the local player is created with: the handler knows it by it.
void* const kLocalPlayerContext = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEADBEEF));
// Five DWORDs: the four user values, then the carried flags. EnumerationAnswered ignores answers
// whose reserved block has any other size.
constexpr std::size_t kSessionReservedSize = 20;

// Maps the three session flags that DirectPlay 8 also has. Every other bit is dropped here;
// PackReserved carries the bits in kCarriedSessionFlags separately.
DWORD FlagsToPeer(DWORD flags)
{
    return ((flags & DPSESSION_CLIENTSERVER) ? DPNSESSION_CLIENT_SERVER : 0) |
           ((flags & DPSESSION_MIGRATEHOST) ? DPNSESSION_MIGRATE_HOST : 0) |
           ((flags & DPSESSION_PASSWORDREQUIRED) ? DPNSESSION_REQUIREPASSWORD : 0);
}

// The inverse of FlagsToPeer, for descriptions that come back from the peer.
DWORD FlagsFromPeer(DWORD flags)
{
    return ((flags & DPNSESSION_CLIENT_SERVER) ? DPSESSION_CLIENTSERVER : 0) |
           ((flags & DPNSESSION_MIGRATE_HOST) ? DPSESSION_MIGRATEHOST : 0) |
           ((flags & DPNSESSION_REQUIREPASSWORD) ? DPSESSION_PASSWORDREQUIRED : 0);
}

// The DirectPlay 4 session fields that travel in the DirectPlay 8
// description's application-reserved block: the four user values and the
// carried flags.
void PackReserved(const DPSESSIONDESC2& desc, std::uint8_t (&block)[kSessionReservedSize])
{
    // Five 4-byte DWORDs fill the 20 bytes exactly. The order is user values 1 to 4, then flags,
    // and EnumerationAnswered reads them back by that index.
    DWORD values[5] = {desc.dwUser1, desc.dwUser2, desc.dwUser3, desc.dwUser4, desc.dwFlags & kCarriedSessionFlags};
    std::memcpy(block, values, sizeof block);
}

// Returns a new TCP/IP address carrying only a port, or null if the address could not be created.
// The caller owns the reference and must Release it.
IDirectPlay8AddressQIN* NewTcpAddress(DWORD port)
{
    DirectPlay8Address* address = DirectPlay8Address_Create();
    if (!address)
        return nullptr;
    address->SetSP(&CLSID_DP8SP_TCPIP);
    // The port is stored as a DWORD component, so its size here is 4 bytes whatever the port's
    // value.
    address->AddComponent(u"port", &port, sizeof port, DPNA_DATATYPE_DWORD);
    return address;
}

} // namespace

// Orders GUIDs by their raw bytes. This gives the known-hosts map a consistent total order; the
// order has no meaning beyond that.
bool DirectPlay4Imp::GuidLess::operator()(const GUID& a, const GUID& b) const
{
    return std::memcmp(&a, &b, sizeof(GUID)) < 0;
}

// mAnsi decides whether every text crossing this interface is char or WCHAR. Calling Initialize
// here means a new object starts with an empty description and does not need a separate Initialize
// call.
DirectPlay4Imp::DirectPlay4Imp(void* wrapper, bool ansi) : ComImp("DirectPlay4Imp", wrapper), mAnsi(ansi)
{
    Initialize();
}

// Close refuses an uninitialized object, so it is only called when there is state left to release.
DirectPlay4Imp::~DirectPlay4Imp()
{
    if (mInitialized)
        Close();
}

// Answers only the interface ID that matches the object's character set; every other request goes
// to the base class.
HRESULT DirectPlay4Imp::QueryInterface(const IID* riid, void** object)
{
    if (AnswerAmong(riid, object, {mAnsi ? &IID_IDirectPlay4A : &IID_IDirectPlay4}))
        return S_OK;
    return ComImp::QueryInterface(riid, object);
}

// Every unprovided method logs its name and fails with DPERR_UNSUPPORTED.
HRESULT DirectPlay4::Unsupported(const char* method)
{
    Qin_Log(QIN_LOG_WARNING, "IDirectPlay4::%s() is not provided", method);
    return DPERR_UNSUPPORTED;
}

// --- Texts ------------------------------------------------------------------------------

std::optional<std::u16string> DirectPlay4Imp::TextIn(const void* text) const
{
    // A null pointer yields no value. This keeps an absent text distinct from an empty one, which
    // matters where names and passwords are optional.
    if (!text)
        return std::nullopt;
    // Wide input is copied up to its terminator, which is not kept.
    if (!mAnsi)
        return std::u16string(static_cast<const WCHAR*>(text), dpnet::TextLength(static_cast<const WCHAR*>(text)));
    const char* bytes = static_cast<const char*>(text);
    // The first call, with no output buffer, asks how many units are needed. The string is sized
    // for that count, and the last unit, the terminator, is dropped afterwards.
    int units = Qin_MultiByteToWideChar(0, 0, bytes, -1, nullptr, 0);
    // If the conversion fails (a count of 0), the string gets one unit so the resize below leaves
    // it empty rather than underflowing. For example, "Hello" gives 6 units, which are resized to
    // 5.
    std::u16string wide(units > 0 ? static_cast<std::size_t>(units) : 1, u'\0');
    if (units > 0)
        Qin_MultiByteToWideChar(0, 0, bytes, -1, wide.data(), units);
    wide.resize(wide.size() - 1);
    return wide;
}

// Returns the bytes needed to write the text with its terminator. In wide mode, "TCPIP" needs
// (5+1)*2 = 12 bytes. In ANSI mode it is the converter's count, but at least 1, so a failed
// conversion still leaves room for a lone terminator.
DWORD DirectPlay4Imp::TextBytes(const std::u16string& text) const
{
    if (!mAnsi)
        return static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR));
    int bytes = Qin_WideCharToMultiByte(0, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    return bytes > 0 ? static_cast<DWORD>(bytes) : 1;
}

// Writes the text and its terminator at `at`, which must hold TextBytes(text) bytes. If the ANSI
// conversion fails, an empty string is written instead.
void DirectPlay4Imp::TextOut(const std::u16string& text, void* at) const
{
    if (!mAnsi) {
        std::memcpy(at, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
        return;
    }
    DWORD bytes = TextBytes(text);
    if (Qin_WideCharToMultiByte(0, 0, text.c_str(), -1, static_cast<char*>(at), static_cast<int>(bytes), nullptr,
                                nullptr) <= 0)
        static_cast<char*>(at)[0] = 0;
}

// Returns a Com_Allocate block holding the text in the object's character set, or null if
// allocation fails. The caller frees the block.
void* DirectPlay4Imp::LowText(const std::u16string& text) const
{
    void* block = Com_Allocate(TextBytes(text), true);
    if (block)
        TextOut(text, block);
    return block;
}

// --- Life ----------------------------------------------------------------------------------

HRESULT DirectPlay4Imp::Initialize()
{
    // A repeated call is refused. Otherwise the description is reset to zeroes, apart from its
    // size field, and the stored name and password are cleared.
    if (mInitialized)
        return DPERR_ALREADYINITIALIZED;
    mSessionDesc = DPSESSIONDESC2{};
    mSessionDesc.dwSize = sizeof mSessionDesc;
    mSessionName.reset();
    mPassword.reset();
    mInitialized = true;
    return DP_OK;
}

// Fails with DPERR_NOSESSIONS unless the object is initialized. Afterwards it is uninitialized
// again, so the destructor will not close it a second time and Initialize can be called again.
HRESULT DirectPlay4Imp::Close()
{
    if (!mInitialized)
        return DPERR_NOSESSIONS;
    if (mPeer) {
        // This must run while mPeer is still set, because StopEnumeration cancels the pending
        // enumeration through the peer.
        StopEnumeration();
        mPeer->Close(0);
        mPeer->Release();
        mPeer = nullptr;
    }
    // Frees the name and data blocks of messages that were never received.
    EmptyQueue();
    // Drops the reference taken on each recorded host address.
    ClearKnownHosts();
    if (mConnectionAddress) {
        mConnectionAddress->Release();
        mConnectionAddress = nullptr;
    }
    mSessionName.reset();
    mPassword.reset();
    {
        // These fields are read by the message handler and by Receive under the same lock, so they
        // are reset together under it.
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        mSessionOpen = false;
        mIsHost = false;
        mLocalPlayerId = 0;
        mLocalPlayerCreated = false;
        mPlayersCount = 0;
        mPlayerEvent = nullptr;
    }
    mInitialized = false;
    return DP_OK;
}

// Cancels through the peer only when an asynchronous enumeration left a handle. Clearing
// mEnumCallback means any later answer is still recorded in mKnownHosts, but no callback is made
// for it.
void DirectPlay4Imp::StopEnumeration()
{
    if (mEnumHandle && mPeer)
        mPeer->CancelAsyncOperation(mEnumHandle, 2);
    mEnumHandle = 0;
    mEnumStartTick = 0;
    mEnumTimeout = 0;
    mEnumCallback = nullptr;
}

// Each recorded host holds one reference on its sender address, taken in EnumerationAnswered; that
// reference is released here.
void DirectPlay4Imp::ClearKnownHosts()
{
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    for (auto& [instance, host] : mKnownHosts) {
        if (host.address)
            host.address->Release();
    }
    mKnownHosts.clear();
}

// --- The connection ---------------------------------------------------------------------------

HRESULT DirectPlay4Imp::EnumConnections(LPDPENUMCONNECTIONSCALLBACK callback, void* context, DWORD flags)
{
    // Only flag values 0 to 3 are accepted. When the bit of value 2 is set, no connection is
    // offered and the call still succeeds.
    if (!callback)
        return DPERR_INVALIDPARAMS;
    if (flags > 3)
        return DPERR_INVALIDFLAGS;
    if (flags & 2)
        return DP_OK;
    // What the game reads lives in low memory: the provider, the compound
    // address and the name.
    struct Offer {
        // Provider, address and name sit in one block, so everything the callback receives comes
        // from a single allocation.
        GUID provider;
        // The buffer holds the compound address, whose length is reported to the callback through
        // size.
        std::uint8_t address[118];
        DPNAME name;
    };
    auto* offer = static_cast<Offer*>(Com_Allocate(sizeof(Offer), true));
    if (!offer)
        return E_OUTOFMEMORY;
    offer->provider = DPSPGUID_TCPIP;
    // The element sizes use sizeof host, so all 16 bytes are written, including the zero padding
    // after the dotted address.
    char host[16] = "127.0.0.1";
    WORD port = 0;
    GUID provider = DPSPGUID_TCPIP;
    DPCOMPOUNDADDRESSELEMENT elements[3] = {{DPAID_INet, sizeof host, host},
                                            {DPAID_INetPort, sizeof port, &port},
                                            {DPAID_ServiceProvider, sizeof provider, &provider}};
    // size goes in as the buffer's capacity and is then passed to the callback as the address
    // length.
    DWORD size = sizeof offer->address;
    CompoundAddress_Write(elements, 3, offer->address, &size);
    void* shortName = LowText(u"TCPIP");
    void* longName = LowText(u"TCP/IP Connection");
    offer->name = {sizeof(DPNAME), 0, shortName, longName};
    // The provider, address and names live only for this call and are freed right after it, so the
    // callback must copy anything it keeps.
    callback(&offer->provider, offer->address, size, &offer->name, flags, context);
    Com_Free(shortName);
    Com_Free(longName);
    Com_Free(offer);
    return DP_OK;
}

// connection points at an address whose first element must be the total-size chunk. Bytes 0 to 15
// hold DPAID_TotalSize, bytes 16 to 19 hold the chunk size, which must be 4, and bytes 20 to 23
// hold the total length handed to BuildFromDPADDRESS.
HRESULT DirectPlay4Imp::InitializeConnection(void* connection, DWORD flags)
{
    // Once a peer exists, a second connection is refused.
    if (mPeer)
        return DPERR_ALREADYINITIALIZED;
    if (!connection)
        return DPERR_INVALIDPARAMS;
    if (flags)
        return DPERR_INVALIDFLAGS;
    const auto* bytes = static_cast<const std::uint8_t*>(connection);
    DWORD chunkSize;
    DWORD total;
    std::memcpy(&chunkSize, bytes + 16, 4);
    std::memcpy(&total, bytes + 20, 4);
    if (std::memcmp(bytes, &DPAID_TotalSize, 16) != 0 || chunkSize != 4)
        return DPERR_INVALIDPARAMS;
    DirectPlay8Address* address = DirectPlay8Address_Create();
    if (!address)
        return E_OUTOFMEMORY;
    if (address->BuildFromDPADDRESS(connection, total) != S_OK) {
        address->Release();
        return DPERR_INVALIDPARAMS;
    }
    // Kept for later: EnumSessions copies its hostname into the enumeration target, and Open's
    // join passes it to Connect.
    mConnectionAddress = address;
    DirectPlay8Peer* peer = DirectPlay8Peer_Create();
    if (!peer) {
        mConnectionAddress->Release();
        mConnectionAddress = nullptr;
        return E_OUTOFMEMORY;
    }
    mPeer = peer;
    // The wrapper is the handler's context, so PeerMessageHandler can reach this implementation.
    HRESULT result = mPeer->Initialize(Wrapper(), PeerMessageHandler, 0);
    if (result != S_OK) {
        mConnectionAddress->Release();
        mConnectionAddress = nullptr;
        // Only invalid flags are translated to the DirectPlay 4 code; other failures pass through
        // unchanged.
        return result == DPNERR_INVALIDFLAGS ? DPERR_INVALIDFLAGS : result;
    }
    // Pushes the current description, so values set through SetSessionDesc before the connection
    // existed reach the peer. A refusal is logged inside and does not fail this call.
    UpdateSessionInPeer();
    return DP_OK;
}

// Builds a DirectPlay 8 description from mSessionDesc, mSessionName and mPassword. The reserved
// block and the text pointers refer to locals and optionals, so they are valid only during
// SetApplicationDesc. Callers must have a peer. The peer's result is logged if it is not S_OK and
// returned.
HRESULT DirectPlay4Imp::UpdateSessionInPeer()
{
    std::uint8_t reserved[kSessionReservedSize];
    PackReserved(mSessionDesc, reserved);
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = FlagsToPeer(mSessionDesc.dwFlags);
    desc.guidInstance = mSessionDesc.guidInstance;
    desc.guidApplication = mSessionDesc.guidApplication;
    desc.dwMaxPlayers = mSessionDesc.dwMaxPlayers;
    desc.pwszSessionName = mSessionName ? mSessionName->data() : nullptr;
    desc.pwszPassword = mPassword ? mPassword->data() : nullptr;
    desc.pvApplicationReservedData = reserved;
    desc.dwApplicationReservedDataSize = sizeof reserved;
    HRESULT result = mPeer->SetApplicationDesc(&desc, 0);
    if (result != S_OK)
        Qin_Log(QIN_LOG_WARNING, "IDirectPlay4: the peer refused the session description (0x%x)",
                static_cast<unsigned>(result));
    return result;
}

// --- Sessions ------------------------------------------------------------------------------------

HRESULT DirectPlay4Imp::EnumSessions(DPSESSIONDESC2* desc, DWORD timeout, LPDPENUMSESSIONSCALLBACK2 callback,
                                     void* context, DWORD flags)
{
    if (!desc || !callback)
        return DPERR_INVALIDPARAMS;
    // While a session is open, enumeration is refused. After that check, a missing peer and then
    // the stop-async request are tested, in that order.
    if (SessionOpen())
        return DPERR_GENERIC;
    if (!mPeer)
        return DPERR_NOCONNECTION;
    if (flags & DPENUMSESSIONS_STOPASYNC) {
        StopEnumeration();
        return DP_OK;
    }
    // If an asynchronous enumeration is already running, no second one is started and the call
    // still reports success.
    if (mEnumHandle)
        return DP_OK;

    DPN_APPLICATION_DESC application{};
    application.dwSize = sizeof application;
    application.dwFlags = FlagsToPeer(desc->dwFlags);
    application.guidInstance = desc->guidInstance;
    application.guidApplication = desc->guidApplication;
    application.dwMaxPlayers = desc->dwMaxPlayers;
    application.dwCurrentPlayers = desc->dwCurrentPlayers;
    // The target address points at kDirectPlay4Port. The device address gets port 0.
    IDirectPlay8AddressQIN* host = NewTcpAddress(kDirectPlay4Port);
    IDirectPlay8AddressQIN* device = NewTcpAddress(0);
    if (!host || !device) {
        if (host)
            host->Release();
        if (device)
            device->Release();
        return E_OUTOFMEMORY;
    }
    WCHAR hostName[32];
    DWORD size = sizeof hostName;
    DWORD type = 0;
    // If the connection address has a hostname that fits the 32-unit buffer, the target gets it.
    // Otherwise the target carries only the port. size is in bytes and is passed on as returned.
    if (mConnectionAddress->GetComponentByName(u"hostname", hostName, &size, &type) == S_OK)
        host->AddComponent(u"hostname", hostName, size, type);

    // Answers reach EnumerationAnswered through the handler while EnumHosts runs, so the callback
    // must be in place before the call.
    mEnumCallback = callback;
    HRESULT result;
    if (flags & DPENUMSESSIONS_ASYNC) {
        // An asynchronous enumeration has no deadline. Its handle is stored so StopEnumeration can
        // cancel it, and the callback stays set until then.
        mEnumTimeout = kNoTimeout;
        result = mPeer->EnumHosts(&application, host, device, nullptr, 0, kNoTimeout, 0, kNoTimeout, context,
                                  &mEnumHandle, 0);
    } else {
        // In a synchronous enumeration, the start tick and timeout let EnumerationAnswered work
        // out the remaining time. The callback is cleared once EnumHosts returns.
        mEnumStartTick = Qin_GetTickCount();
        mEnumTimeout = timeout;
        result = mPeer->EnumHosts(&application, host, device, nullptr, 0, 0, 0, timeout, context, nullptr,
                                  DPNOP_SYNC);
        mEnumCallback = nullptr;
    }
    host->Release();
    device->Release();
    // Only a user cancel is translated. Every other result, failures included, is reported as
    // DP_OK.
    return result == DPNERR_USERCANCEL ? DPERR_USERCANCEL : DP_OK;
}

// Turns one host's answer into a DPSESSIONDESC2 for the game's callback, and records the host so
// Open can join it later by instance GUID.
void DirectPlay4Imp::EnumerationAnswered(const DPNMSG_ENUM_HOSTS_RESPONSE& response)
{
    const DPN_APPLICATION_DESC* application = response.pApplicationDescription;
    // Sessions hosted through DirectPlay 4 carry their 20-byte block; an
    // answer without it is some other session.
    if (!application || !application->pvApplicationReservedData ||
        application->dwApplicationReservedDataSize != kSessionReservedSize) {
        Qin_Log(QIN_LOG_WARNING, "IDirectPlay4: an enumeration answer without DirectPlay 4's session block; ignored");
        return;
    }
    DWORD reserved[5];
    // The block is laid out as PackReserved wrote it: user values 1 to 4 in slots 0 to 3, carried
    // flags in slot 4.
    std::memcpy(reserved, application->pvApplicationReservedData, sizeof reserved);

    auto* session = static_cast<DPSESSIONDESC2*>(Com_Allocate(sizeof(DPSESSIONDESC2), true));
    if (!session)
        return;
    session->dwSize = sizeof *session;
    // DPSESSION_DIRECTPLAYPROTOCOL is always set. The mapped peer flags and the carried flags are
    // ORed in with it.
    session->dwFlags = DPSESSION_DIRECTPLAYPROTOCOL | FlagsFromPeer(application->dwFlags) | reserved[4];
    session->guidInstance = application->guidInstance;
    session->guidApplication = application->guidApplication;
    session->dwMaxPlayers = application->dwMaxPlayers;
    session->dwCurrentPlayers = application->dwCurrentPlayers;
    session->dwUser1 = reserved[0];
    session->dwUser2 = reserved[1];
    session->dwUser3 = reserved[2];
    session->dwUser4 = reserved[3];
    std::optional<std::u16string> name;
    if (application->pwszSessionName)
        name = std::u16string(application->pwszSessionName, dpnet::TextLength(application->pwszSessionName));
    // The name is copied into a block in the object's character set for the callback; the block is
    // freed at the end.
    session->lpszSessionName = name ? LowText(*name) : nullptr;

    {
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        // A repeated answer for the same instance overwrites the earlier record. The new address
        // is AddRef'd before the old one is released, so an answer from the same address object
        // keeps its reference.
        KnownHost& known = mKnownHosts[session->guidInstance];
        if (response.pAddressSender)
            response.pAddressSender->AddRef();
        if (known.address)
            known.address->Release();
        known.address = response.pAddressSender;
        // The stored copy has no name pointer, because the name block is freed below. The name is
        // kept as text instead, and Open rebuilds the description from both.
        known.session = *session;
        known.session.lpszSessionName = nullptr;
        known.name = name;
    }

    DWORD remaining = kNoTimeout;
    DWORD flags = 0;
    const DPSESSIONDESC2* offered = session;
    // With a timeout of 5000 started at tick 1000, an answer at tick 3000 has elapsed 2000 and
    // leaves 3000. Unsigned subtraction keeps the elapsed time right across a tick wraparound.
    if (mEnumTimeout != kNoTimeout) {
        DWORD elapsed = Qin_GetTickCount() - mEnumStartTick;
        if (elapsed < mEnumTimeout) {
            remaining = mEnumTimeout - elapsed;
        } else {
            // Once time has run out, the callback gets a null session and DPESC_TIMEDOUT instead
            // of this answer.
            offered = nullptr;
            remaining = 0;
            flags = DPESC_TIMEDOUT;
        }
    }
    // The remaining time is given in a writable block. If the callback continues after a timeout
    // and writes a non-zero value, a new window of that length starts now.
    auto* timeout = static_cast<DWORD*>(Com_Allocate(sizeof(DWORD), true));
    // If the block cannot be allocated or no callback is set, nothing is called, but the host is
    // still recorded.
    if (timeout && mEnumCallback) {
        *timeout = remaining;
        BOOL goOn = mEnumCallback(offered, timeout, flags, response.pvUserContext);
        if (goOn && flags == DPESC_TIMEDOUT && *timeout) {
            mEnumStartTick = Qin_GetTickCount();
            mEnumTimeout = *timeout;
        }
    }
    Com_Free(timeout);
    Com_Free(session->lpszSessionName);
    Com_Free(session);
}

HRESULT DirectPlay4Imp::Open(DPSESSIONDESC2* desc, DWORD flags)
{
    if (!desc)
        return DPERR_INVALIDPARAMS;
    if (!mPeer)
        return DPERR_UNINITIALIZED;
    if (SessionOpen())
        return DPERR_ALREADYINITIALIZED;
    // Exactly one of JOIN and CREATE must be set, optionally with RETURNSTATUS. Setting both,
    // setting neither, or setting any other bit is rejected.
    DWORD mode = flags & (DPOPEN_JOIN | DPOPEN_CREATE);
    if ((flags & ~(DPOPEN_JOIN | DPOPEN_CREATE | DPOPEN_RETURNSTATUS)) || (mode != DPOPEN_JOIN && mode != DPOPEN_CREATE))
        return DPERR_INVALIDFLAGS;
    // Stops enumeration and discards queued messages before opening a session.
    StopEnumeration();
    EmptyQueue();

    // The password is taken in both modes: to host with and to join with.
    std::optional<std::u16string> password = TextIn(desc->lpszPassword);
    if (mode == DPOPEN_CREATE) {
        std::optional<std::u16string> name = TextIn(desc->lpszSessionName);
        std::uint8_t reserved[kSessionReservedSize];
        PackReserved(*desc, reserved);
        DPN_APPLICATION_DESC application{};
        application.dwSize = sizeof application;
        application.dwFlags = FlagsToPeer(desc->dwFlags);
        application.guidApplication = desc->guidApplication;
        application.dwMaxPlayers = desc->dwMaxPlayers;
        application.pwszSessionName = name ? name->data() : nullptr;
        application.pwszPassword = password ? password->data() : nullptr;
        application.pvApplicationReservedData = reserved;
        application.dwApplicationReservedDataSize = sizeof reserved;
        IDirectPlay8AddressQIN* device = NewTcpAddress(kDirectPlay4Port);
        if (!device)
            return E_OUTOFMEMORY;
        // During Host, the handler sees the player created with kLocalPlayerContext and stores its
        // ID here. If the ID is still zero afterwards, no own player was made.
        mLocalPlayerId = 0;
        // Hosts with a device address on kDirectPlay4Port, the same port that EnumSessions
        // targets.
        HRESULT result = mPeer->Host(&application, &device, 1, nullptr, nullptr, kLocalPlayerContext, 0);
        device->Release();
        if (result != S_OK) {
            Qin_Log(QIN_LOG_WARNING, "IDirectPlay4::Open() could not host (0x%x)", static_cast<unsigned>(result));
            return DPERR_CANNOTCREATESERVER;
        }
        if (!mLocalPlayerId) {
            Qin_Log(QIN_LOG_ERROR, "IDirectPlay4::Open() - the host's own player was not made");
            return DPERR_GENERIC;
        }
        // What GetSessionDesc answers: the session as created, with the
        // instance the peer gave it.
        mSessionDesc = *desc;
        mSessionDesc.dwSize = sizeof mSessionDesc;
        // Texts are kept in mSessionName and mPassword rather than as the caller's pointers, which
        // may not outlive this call.
        mSessionDesc.lpszSessionName = nullptr;
        mSessionDesc.lpszPassword = nullptr;
        DWORD size = 0;
        // The first call only asks for the size. The buffer is at least one description in size
        // even when none is reported. The instance GUID is replaced only if the second call
        // succeeds; otherwise the caller's value stays.
        mPeer->GetApplicationDesc(nullptr, &size, 0);
        std::vector<std::uint8_t> created(size ? size : sizeof(DPN_APPLICATION_DESC));
        auto* createdDesc = reinterpret_cast<DPN_APPLICATION_DESC*>(created.data());
        createdDesc->dwSize = sizeof(DPN_APPLICATION_DESC);
        if (mPeer->GetApplicationDesc(createdDesc, &size, 0) == S_OK)
            mSessionDesc.guidInstance = createdDesc->guidInstance;
        // The session state is published under the lock that the message handler and
        // GetSessionDesc use.
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        mSessionName = name;
        mPassword = password;
        mSessionOpen = true;
        mIsHost = true;
        return DP_OK;
    }

    IDirectPlay8AddressQIN* host = nullptr;
    KnownHost known;
    {
        // Joining needs a host recorded by an earlier enumeration. An extra reference is taken so
        // the address stays valid after the lock is released.
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        auto found = mKnownHosts.find(desc->guidInstance);
        if (found != mKnownHosts.end() && found->second.address) {
            host = found->second.address;
            host->AddRef();
            known.session = found->second.session;
            known.name = found->second.name;
        }
    }
    // An instance GUID that no enumeration answered cannot be joined.
    if (!host)
        return DPERR_NOSESSIONS;
    DPN_APPLICATION_DESC application{};
    application.dwSize = sizeof application;
    application.guidInstance = desc->guidInstance;
    application.guidApplication = DPSPGUID_TCPIP;
    if (password) {
        application.dwFlags = DPNSESSION_REQUIREPASSWORD;
        application.pwszPassword = password->data();
    }
    mLocalPlayerId = 0;
    // The connect is synchronous. The handler sets mLocalPlayerId from the connect completion or
    // from the player created with kLocalPlayerContext.
    HRESULT result = mPeer->Connect(&application, host, mConnectionAddress, nullptr, nullptr, nullptr, 0,
                                    kLocalPlayerContext, nullptr, nullptr, DPNOP_SYNC);
    host->Release();
    switch (result) {
    case S_OK:
        break;
    case DPNERR_INVALIDPASSWORD:
        return DPERR_INVALIDPASSWORD;
    // A full session is reported as access denied. Every failure other than a wrong password or a
    // full session becomes DPERR_NOCONNECTION.
    case DPNERR_SESSIONFULL:
        return DPERR_ACCESSDENIED;
    default:
        Qin_Log(QIN_LOG_WARNING, "IDirectPlay4::Open() could not join (0x%x)", static_cast<unsigned>(result));
        return DPERR_NOCONNECTION;
    }
    if (!mLocalPlayerId) {
        Qin_Log(QIN_LOG_ERROR, "IDirectPlay4::Open() - the joined session made no own player");
        return DPERR_GENERIC;
    }
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    // The stored description is the one the host advertised during enumeration, not the caller's
    // desc.
    mSessionDesc = known.session;
    mSessionName = known.name;
    mPassword = password;
    mSessionOpen = true;
    mIsHost = false;
    return DP_OK;
}

HRESULT DirectPlay4Imp::SetSessionDesc(DPSESSIONDESC2* desc, DWORD flags)
{
    // Flags must be zero, and the description's size field must match the structure exactly.
    if (flags || !desc || desc->dwSize != sizeof(DPSESSIONDESC2))
        return DPERR_INVALIDPARAMS;
    {
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        // A session joined as a non-host cannot be changed.
        if (mSessionOpen && !mIsHost)
            return DPERR_ACCESSDENIED;
        // While a session is open, the new flags are ORed into the old ones and then masked. A
        // flag that was set cannot be cleared this way, and bits outside kChangeableSessionFlags
        // are dropped. Before a session opens, the flags are taken as given.
        mSessionDesc.dwFlags = mSessionOpen ? (mSessionDesc.dwFlags | desc->dwFlags) & kChangeableSessionFlags
                                            : desc->dwFlags;
        mSessionDesc.guidInstance = desc->guidInstance;
        mSessionDesc.guidApplication = desc->guidApplication;
        mSessionDesc.dwMaxPlayers = desc->dwMaxPlayers;
        mSessionDesc.dwUser1 = desc->dwUser1;
        mSessionDesc.dwUser2 = desc->dwUser2;
        mSessionDesc.dwUser3 = desc->dwUser3;
        mSessionDesc.dwUser4 = desc->dwUser4;
        // A null name or password pointer clears the stored text.
        mSessionName = TextIn(desc->lpszSessionName);
        mPassword = TextIn(desc->lpszPassword);
    }
    // The change is pushed to the peer when one exists; a refusal there does not fail this call.
    if (mPeer)
        UpdateSessionInPeer();
    return DP_OK;
}

// Writes the description followed by the name and then the password, with the text pointers aimed
// into the caller's buffer. In wide mode, with the name "Game" and no password, it needs
// sizeof(DPSESSIONDESC2) + 10 bytes.
HRESULT DirectPlay4Imp::GetSessionDesc(void* data, DWORD* size)
{
    if (!size)
        return DPERR_INVALIDPARAMS;
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    if (!mSessionOpen)
        return DPERR_NOCONNECTION;
    DWORD needed = sizeof(DPSESSIONDESC2) + (mSessionName ? TextBytes(*mSessionName) : 0) +
                   (mPassword ? TextBytes(*mPassword) : 0);
    // A null or short buffer gets the needed size back with DPERR_BUFFERTOOSMALL; this is how
    // callers learn the size.
    if (!data || *size < needed) {
        *size = needed;
        return DPERR_BUFFERTOOSMALL;
    }
    DPSESSIONDESC2 desc = mSessionDesc;
    desc.dwSize = sizeof desc;
    // The player count comes from the count kept by QueuePlayerMessage, not from the stored
    // description.
    desc.dwCurrentPlayers = mPlayersCount;
    auto* next = static_cast<std::uint8_t*>(data) + sizeof desc;
    desc.lpszSessionName = nullptr;
    desc.lpszPassword = nullptr;
    if (mSessionName) {
        desc.lpszSessionName = next;
        TextOut(*mSessionName, next);
        next += TextBytes(*mSessionName);
    }
    if (mPassword) {
        desc.lpszPassword = next;
        TextOut(*mPassword, next);
    }
    // The structure is copied in last, after its text pointers have been set.
    std::memcpy(data, &desc, sizeof desc);
    *size = needed;
    return DP_OK;
}

// --- Players -------------------------------------------------------------------------------------

bool DirectPlay4Imp::PeerName(DPNID id, std::optional<std::u16string>* name, std::vector<std::uint8_t>* data)
{
    DWORD size = 0;
    if (mPeer->GetPeerInfo(id, nullptr, &size, 0) != DPNERR_BUFFERTOOSMALL || size < sizeof(DPN_PLAYER_INFO))
        return false;
    std::vector<std::uint8_t> buffer(size);
    auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    info->dwSize = sizeof(DPN_PLAYER_INFO);
    if (mPeer->GetPeerInfo(id, info, &size, 0) != S_OK)
        return false;
    name->reset();
    if (info->pwszName)
        *name = std::u16string(info->pwszName, dpnet::TextLength(info->pwszName));
    if (data) {
        data->clear();
        if (info->pvData && info->dwDataSize)
            data->assign(static_cast<const std::uint8_t*>(info->pvData),
                         static_cast<const std::uint8_t*>(info->pvData) + info->dwDataSize);
    }
    return true;
}

// The player itself was already made by Host or Connect. This only attaches the name and data to
// it and reports mLocalPlayerId. Only one local player is allowed per open session.
HRESULT DirectPlay4Imp::CreatePlayer(DPID* player, DPNAME* name, HANDLE event, void* data, DWORD size,
                                     DWORD flags)
{
    if (!player)
        return DPERR_INVALIDPARAMS;
    if (flags & ~(DPPLAYER_SERVERPLAYER | DPPLAYER_SPECTATOR))
        return DPERR_INVALIDFLAGS;
    {
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        if (!mSessionOpen || mLocalPlayerCreated)
            return DPERR_CANTCREATEPLAYER;
    }
    // Only the short name is passed to the peer; the long name is not used.
    std::optional<std::u16string> shortName = name ? TextIn(name->lpszShortName) : std::nullopt;
    DPN_PLAYER_INFO info{};
    info.dwSize = sizeof info;
    info.dwInfoFlags = DPNINFO_NAME | DPNINFO_DATA;
    info.pwszName = shortName ? shortName->data() : nullptr;
    if (data && size) {
        info.pvData = data;
        info.dwDataSize = size;
    }
    HRESULT result = mPeer->SetPeerInfo(&info, nullptr, nullptr, DPNOP_SYNC);
    DPNID local = mLocalPlayerId;
    // Both a failed SetPeerInfo and a missing local ID fail the call, and no player is reported.
    if (result != S_OK || !local) {
        Qin_Log(QIN_LOG_WARNING, "IDirectPlay4::CreatePlayer() - the peer took no player information (0x%x)",
                static_cast<unsigned>(result));
        return DPERR_GENERIC;
    }
    *player = local;
    {
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        mLocalPlayerCreated = true;
        // The event is signalled by QueueMessage each time a message is queued, until the player
        // is destroyed or the object closed.
        mPlayerEvent = event;
    }
    // The handler queues no message for the own player, so its creation message is queued here.
    QueuePlayerMessage(local, true);
    return DP_OK;
}

// Queues a create or destroy system message for a player. The message bytes point at the name and
// data blocks that the QueuedMessage owns.
void DirectPlay4Imp::QueuePlayerMessage(DPNID id, bool created)
{
    std::optional<std::u16string> name;
    std::vector<std::uint8_t> playerData;
    // Without the peer's information on the player, nothing is queued and the player count does
    // not change.
    if (!PeerName(id, &name, &playerData)) {
        Qin_Log(QIN_LOG_WARNING, "IDirectPlay4: no information on player 0x%x; its message is not queued", id);
        return;
    }
    QueuedMessage message;
    message.name = name ? LowText(*name) : nullptr;
    DPNAME dpName{sizeof(DPNAME), 0, message.name, nullptr};
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    if (created) {
        if (!playerData.empty())
            message.data = dpnet::GameCopy(playerData.data(), playerData.size());
        DPMSG_CREATEPLAYERORGROUP create{};
        create.dwType = DPSYS_CREATEPLAYERORGROUP;
        create.dwPlayerType = DPPLAYERTYPE_PLAYER;
        create.dpId = id;
        // dwCurrentPlayers carries the count before this player is added. The first player created
        // sees 0, and the count becomes 1.
        create.dwCurrentPlayers = mPlayersCount;
        create.lpData = message.data;
        // A data size is reported only when the copy of the data succeeded.
        create.dwDataSize = message.data ? static_cast<DWORD>(playerData.size()) : 0;
        create.dpnName = dpName;
        ++mPlayersCount;
        message.bytes.resize(sizeof create);
        std::memcpy(message.bytes.data(), &create, sizeof create);
    } else {
        DPMSG_DESTROYPLAYERORGROUP destroy{};
        destroy.dwType = DPSYS_DESTROYPLAYERORGROUP;
        destroy.dwPlayerType = DPPLAYERTYPE_PLAYER;
        destroy.dpId = id;
        destroy.dpnName = dpName;
        // The count never goes below 0, whatever arrives.
        if (mPlayersCount)
            --mPlayersCount;
        message.bytes.resize(sizeof destroy);
        std::memcpy(message.bytes.data(), &destroy, sizeof destroy);
    }
    QueueMessage(std::move(message));
}

// The event is read under the lock but signalled after the lock is released.
void DirectPlay4Imp::QueueMessage(QueuedMessage&& message)
{
    HANDLE event;
    {
        std::lock_guard<std::recursive_mutex> guard(mQueueLock);
        mMessages.push_back(std::move(message));
        event = mPlayerEvent;
    }
    if (event)
        Synchronisation_SetEvent(event);
}

// Frees the blocks that the message bytes point at and clears the pointers, so a later release of
// the same message does not reuse them.
void DirectPlay4Imp::ReleaseMessage(QueuedMessage& message)
{
    dpnet::GameFree(message.data);
    dpnet::GameFree(message.name);
    message.data = nullptr;
    message.name = nullptr;
}

// With the queue empty, no message is held back as delivered, so the flag is reset.
void DirectPlay4Imp::EmptyQueue()
{
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    for (QueuedMessage& message : mMessages)
        ReleaseMessage(message);
    mMessages.clear();
    mFrontMessageDelivered = false;
}

// Without a peer, no players are enumerated and the call still succeeds.
HRESULT DirectPlay4Imp::EnumPlayers(LPDPENUMPLAYERSCALLBACK2 callback, void* context)
{
    if (!callback)
        return DPERR_INVALIDPARAMS;
    if (!mPeer)
        return DP_OK;
    // Starts with room for 16 IDs. When that is too small, the peer reports the needed count and
    // one retry is made; with 20 players, the vector grows to 20.
    std::vector<DPNID> ids(16);
    DWORD count = static_cast<DWORD>(ids.size());
    HRESULT result = mPeer->EnumPlayersAndGroups(ids.data(), &count, DPNENUM_PLAYERS);
    if (result == DPNERR_BUFFERTOOSMALL) {
        ids.resize(count);
        result = mPeer->EnumPlayersAndGroups(ids.data(), &count, DPNENUM_PLAYERS);
    }
    if (result != S_OK) {
        Qin_Log(QIN_LOG_WARNING, "IDirectPlay4::EnumPlayers() - the peer listed no players (0x%x)",
                static_cast<unsigned>(result));
        return DPERR_GENERIC;
    }
    ids.resize(count);
    // One DPNAME block is reused for every callback. The short name is allocated per player and
    // freed right after that player's callback, so the callback must copy it.
    auto* name = static_cast<DPNAME*>(Com_Allocate(sizeof(DPNAME), true));
    if (!name)
        return E_OUTOFMEMORY;
    for (DPNID id : ids) {
        DWORD size = 0;
        // The size query only confirms that the player has information. The second call is given
        // just the structure's own size.
        if (mPeer->GetPeerInfo(id, nullptr, &size, 0) != DPNERR_BUFFERTOOSMALL)
            continue;
        DPN_PLAYER_INFO info{};
        info.dwSize = sizeof info;
        size = sizeof info;
        if (mPeer->GetPeerInfo(id, &info, &size, 0) != S_OK)
            continue;
        void* shortName = info.pwszName ? LowText(std::u16string(info.pwszName, dpnet::TextLength(info.pwszName)))
                                        : nullptr;
        *name = {sizeof(DPNAME), 0, shortName, nullptr};
        // Each player is marked local or remote; the host also gets DPENUMPLAYERS_SERVERPLAYER.
        DWORD flags = (info.dwPlayerFlags & DPNPLAYER_LOCAL) ? DPENUMPLAYERS_LOCAL : DPENUMPLAYERS_REMOTE;
        if (info.dwPlayerFlags & DPNPLAYER_HOST)
            flags |= DPENUMPLAYERS_SERVERPLAYER;
        BOOL goOn = callback(id, DPPLAYERTYPE_PLAYER, name, flags, context);
        Com_Free(shortName);
        if (!goOn)
            break;
    }
    Com_Free(name);
    return DP_OK;
}

// Writes a DPNAME followed by its short name, with the pointer aimed into the caller's buffer. In
// wide mode, the name "Ann" needs sizeof(DPNAME) + 8 bytes. The long name is always null.
HRESULT DirectPlay4Imp::GetPlayerName(DPID player, void* data, DWORD* size)
{
    if (!size)
        return DPERR_INVALIDPARAMS;
    if (!mPeer)
        return DPERR_INVALIDPLAYER;
    std::optional<std::u16string> name;
    if (!PeerName(player, &name, nullptr))
        return DPERR_INVALIDPLAYER;
    DWORD needed = sizeof(DPNAME) + (name ? TextBytes(*name) : 0);
    if (!data || *size < needed) {
        *size = needed;
        return DPERR_BUFFERTOOSMALL;
    }
    auto* at = static_cast<std::uint8_t*>(data);
    DPNAME result{sizeof(DPNAME), 0, nullptr, nullptr};
    if (name) {
        result.lpszShortName = at + sizeof(DPNAME);
        TextOut(*name, at + sizeof(DPNAME));
    }
    std::memcpy(at, &result, sizeof result);
    *size = needed;
    return DP_OK;
}

// --- Messages ------------------------------------------------------------------------------------

HRESULT DirectPlay4Imp::Send(DPID to, DWORD flags, void* data, DWORD size)
{
    if (!mPeer)
        return DPERR_UNINITIALIZED;
    DPN_BUFFER_DESC buffer{size, static_cast<BYTE*>(data)};
    // Guaranteed sends stay guaranteed; other sends ask for no completion. Both ask for no
    // loopback.
    DWORD sendFlags = (flags & DPSEND_GUARANTEED) ? DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK
                                                  : DPNSEND_NOCOMPLETE | DPNSEND_NOLOOPBACK;
    HRESULT result = mPeer->SendTo(to, &buffer, 1, 0, nullptr, nullptr, sendFlags);
    switch (result) {
    case S_OK:
    // E_FAIL and any unlisted result are reported to the game as success; unlisted ones are only
    // logged.
    case E_FAIL:
        return DP_OK;
    case DPNERR_CONNECTIONLOST:
        return DPERR_CONNECTIONLOST;
    case DPNERR_INVALIDPLAYER:
        return DPERR_INVALIDPLAYER;
    case DPNERR_OUTOFMEMORY:
        return DPERR_OUTOFMEMORY;
    default:
        Qin_Log(QIN_LOG_DEBUG, "Send returned 0x%x", static_cast<unsigned>(result));
        return DP_OK;
    }
}

// A message stays at the front after its first delivery, so the name and data blocks its bytes
// point at remain valid until the next non-peek Receive. For example, with a queue [A, B], the
// first Receive returns A and marks it delivered. The next Receive returns B, then frees and
// erases A, and B becomes the delivered front.
HRESULT DirectPlay4Imp::Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size)
{
    if (!from || !to || !size)
        return DPERR_INVALIDPARAMS;
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    std::size_t next = mFrontMessageDelivered ? 1 : 0;
    if (next >= mMessages.size())
        return DPERR_NOMESSAGES;
    QueuedMessage& message = mMessages[next];
    DWORD needed = static_cast<DWORD>(message.bytes.size());
    if (!data || *size < needed) {
        *size = needed;
        return DPERR_BUFFERTOOSMALL;
    }
    *from = message.sender;
    *to = mLocalPlayerId;
    *size = needed;
    std::memcpy(data, message.bytes.data(), needed);
    // A peek copies the message but neither marks nor removes anything.
    if (!(flags & DPRECEIVE_PEEK)) {
        if (mFrontMessageDelivered) {
            ReleaseMessage(mMessages.front());
            mMessages.erase(mMessages.begin());
        }
        mFrontMessageDelivered = true;
    }
    return DP_OK;
}

// Counts only messages not yet delivered. Three queued messages with a delivered front count as 2.
// Only the local player's ID is accepted, and only after CreatePlayer.
HRESULT DirectPlay4Imp::GetMessageCount(DPID player, DWORD* count)
{
    if (!count)
        return DPERR_INVALIDPARAMS;
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    if (!mLocalPlayerCreated || player != mLocalPlayerId)
        return DPERR_INVALIDPLAYER;
    *count = static_cast<DWORD>(mMessages.size() - (mFrontMessageDelivered ? 1 : 0));
    return DP_OK;
}

// Reads mSessionOpen under the lock, because the handler clears it when the session ends.
bool DirectPlay4Imp::SessionOpen()
{
    std::lock_guard<std::recursive_mutex> guard(mQueueLock);
    return mSessionOpen;
}

// context is the wrapper given to the peer's Initialize in InitializeConnection; the call goes to
// that wrapper's implementation.
HRESULT WINAPI DirectPlay4Imp::PeerMessageHandler(void* context, DWORD id, void* message)
{
    return static_cast<DirectPlay4*>(context)->GetImplementation().Handle(id, message);
}

// Translates peer events into local state and queued messages, and returns S_OK for every message
// ID, including the ones it ignores.
HRESULT DirectPlay4Imp::Handle(DWORD id, void* message)
{
    switch (id) {
    case DPN_MSGID_CONNECT_COMPLETE: {
        auto* complete = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
        // Only a successful connect sets the local ID.
        if (complete->hResultCode == S_OK)
            mLocalPlayerId = complete->dpnidLocal;
        break;
    }
    case DPN_MSGID_CREATE_PLAYER: {
        auto* create = static_cast<DPNMSG_CREATE_PLAYER*>(message);
        // The own player is recognised by the context given to Host or Connect. It gets no message
        // here, because CreatePlayer queues one. Every other player gets a create message.
        if (create->pvPlayerContext == kLocalPlayerContext)
            mLocalPlayerId = create->dpnidPlayer;
        else
            QueuePlayerMessage(create->dpnidPlayer, true);
        break;
    }
    case DPN_MSGID_DESTROY_PLAYER: {
        auto* destroy = static_cast<DPNMSG_DESTROY_PLAYER*>(message);
        // Losing the own player clears the local state, but its destroy message is still queued
        // below.
        if (destroy->dpnidPlayer == mLocalPlayerId) {
            std::lock_guard<std::recursive_mutex> guard(mQueueLock);
            mLocalPlayerId = 0;
            mLocalPlayerCreated = false;
            mPlayerEvent = nullptr;
        }
        QueuePlayerMessage(destroy->dpnidPlayer, false);
        break;
    }
    case DPN_MSGID_ENUM_HOSTS_RESPONSE:
        EnumerationAnswered(*static_cast<DPNMSG_ENUM_HOSTS_RESPONSE*>(message));
        break;
    case DPN_MSGID_RECEIVE: {
        auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
        QueuedMessage queued;
        queued.sender = receive->dpnidSender;
        // The payload is copied, so the queued message does not depend on the peer's buffer.
        queued.bytes.assign(receive->pReceiveData, receive->pReceiveData + receive->dwReceiveDataSize);
        QueueMessage(std::move(queued));
        break;
    }
    case DPN_MSGID_TERMINATE_SESSION: {
        QueuedMessage lost;
        // The session-lost message is a single DWORD type. The session is marked closed before the
        // message is queued.
        DWORD type = DPSYS_SESSIONLOST;
        lost.bytes.resize(sizeof type);
        std::memcpy(lost.bytes.data(), &type, sizeof type);
        {
            std::lock_guard<std::recursive_mutex> guard(mQueueLock);
            mSessionOpen = false;
            mIsHost = false;
        }
        QueueMessage(std::move(lost));
        break;
    }
    default:
        break;
    }
    return S_OK;
}

// Returns a new object that the caller owns.
DirectPlay4* DirectPlay4_Create(bool ansi)
{
    return new DirectPlay4(ansi);
}
