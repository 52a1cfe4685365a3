/*
 * Test-side DirectPlay peers for the session tests. The constructor creates a DirectPlay8Peer and
 * registers the static Handler with the TestPeer as context. Handle records each message's id,
 * received bytes, connect result, local id and player list under mLock, then runs onMessage
 * outside the lock and wakes mChanged. WaitFor re-checks a caller's condition on each wake and
 * every 50 ms until a minute has passed. Host and Connect build TCP/IP provider addresses through
 * TestAddressOf, and Host draws ports from FreeUdpPort.
 */
#include "dplay_test_support.h"

#include "common/guids.h"
#include "kernel32/threads/threads.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

const GUID kTestApplication = {0x1c5e9a11, 0x3d2b, 0x4f60, {0x9a, 0x51, 0x70, 0x2e, 0x44, 0x13, 0x8b, 0xd7}};

// The zeroed address has port 0, so bind lets the system choose a port, and getsockname reads it
// back. The socket is then closed, so the port is only free at that moment; Host retries for this
// reason.
std::uint16_t FreeUdpPort()
{
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

IDirectPlay8AddressQIN* TestAddress(std::uint16_t port, bool loopback)
{
    return TestAddressOf(loopback ? u"127.0.0.1" : nullptr, port);
}

IDirectPlay8AddressQIN* TestAddressOf(const char16_t* host, std::uint16_t port)
{
    DirectPlay8Address* address = DirectPlay8Address_Create();
    address->SetSP(&CLSID_DP8SP_TCPIP);
    if (host) {
        DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(host) + 1) * sizeof(char16_t));
        address->AddComponent(u"hostname", host, bytes, DPNA_DATATYPE_STRING);
    }
    // The port is widened into a DWORD because the component is declared DPNA_DATATYPE_DWORD with
    // sizeof value bytes.
    DWORD value = port;
    address->AddComponent(u"port", &value, sizeof value, DPNA_DATATYPE_DWORD);
    return address;
}

TestPeer::TestPeer()
{
    peer = DirectPlay8Peer_Create();
    // Passing this as the context is what lets the static Handler route each message back to this
    // TestPeer.
    peer->Initialize(this, Handler, 0);
}

void TestPeer::Restart()
{
    peer->Close(0);
    peer->Initialize(this, Handler, 0);
}

TestPeer::~TestPeer()
{
    peer->Close(0);
    peer->Release();
}

HRESULT WINAPI TestPeer::Handler(void* context, DWORD id, void* message)
{
    return static_cast<TestPeer*>(context)->Handle(id, message);
}

HRESULT TestPeer::Handle(DWORD id, void* message)
{
    HRESULT result = S_OK;
    {
        // The lock covers only the recording. It is released before onMessage, so that callback
        // can call Seen, Count or Received, which take the same non-recursive std::mutex.
        std::lock_guard<std::mutex> guard(mLock);
        mSeen.push_back(id);
        switch (id) {
        case DPN_MSGID_RECEIVE: {
            auto* receive = static_cast<DPNMSG_RECEIVE*>(message);
            // Either pointer at or above 0x80000000 sets the flag; the session test expects it to
            // stay false.
            if (reinterpret_cast<std::uintptr_t>(receive->pReceiveData) >= 0x80000000u ||
                reinterpret_cast<std::uintptr_t>(receive) >= 0x80000000u)
                sawHighBuffer = true;
            mReceived.emplace_back(receive->pReceiveData, receive->pReceiveData + receive->dwReceiveDataSize);
            receiveThreadId = Qin_GetCurrentThreadId();
            // Whatever the test put in receiveResult becomes the handler's answer to this receive.
            result = receiveResult;
            break;
        }
        case DPN_MSGID_CONNECT_COMPLETE: {
            auto* complete = static_cast<DPNMSG_CONNECT_COMPLETE*>(message);
            connectResult = complete->hResultCode;
            localId = complete->dpnidLocal;
            break;
        }
        case DPN_MSGID_CREATE_PLAYER:
            players.push_back(static_cast<DPNMSG_CREATE_PLAYER*>(message)->dpnidPlayer);
            break;
        case DPN_MSGID_DESTROY_PLAYER: {
            DPNID gone = static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer;
            // std::erase drops every entry equal to the departed id, so a duplicate announcement
            // leaves no stale entry.
            std::erase(players, gone);
            break;
        }
        default:
            break;
        }
    }
    if (onMessage)
        onMessage(id, message);
    // The notification comes after onMessage, so a waiter woken here also sees that callback's
    // effects.
    mChanged.notify_all();
    return result;
}

std::vector<DWORD> TestPeer::Seen()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mSeen;
}

std::size_t TestPeer::Count(DWORD id)
{
    std::lock_guard<std::mutex> guard(mLock);
    return static_cast<std::size_t>(std::count(mSeen.begin(), mSeen.end(), id));
}

std::vector<std::vector<std::uint8_t>> TestPeer::Received()
{
    std::lock_guard<std::mutex> guard(mLock);
    return mReceived;
}

bool TestPeer::WaitFor(const std::function<bool()>& condition)
{
    // The condition runs with mLock released because conditions call Count, Seen or Received,
    // which lock it themselves. The periodic wake covers conditions that nothing here signals,
    // such as a connection count. The function returns false only when a wait times out at or past
    // the deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::unique_lock<std::mutex> guard(mLock);
    while (true) {
        guard.unlock();
        bool holds = condition();
        guard.lock();
        if (holds)
            return true;
        // Each wait is capped at 50 ms or the remaining time, whichever is less. For example, with
        // 30 ms left it waits 30 ms, and then the deadline check ends the loop.
        if (mChanged.wait_until(guard, std::min(deadline, std::chrono::steady_clock::now() +
                                                              std::chrono::milliseconds(50))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

HRESULT TestPeer::Host(DWORD maxPlayers, const char16_t* name)
{
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kTestApplication;
    desc.dwMaxPlayers = maxPlayers;
    desc.pwszSessionName = const_cast<WCHAR*>(name);
    HRESULT result = E_FAIL;
    // A port free a moment ago may be taken meanwhile: another then.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // A new port is drawn on each attempt, up to 20 attempts in all.
        mPort = FreeUdpPort();
        IDirectPlay8AddressQIN* device = TestAddress(mPort, false);
        result = peer->Host(&desc, &device, 1, nullptr, nullptr, nullptr, 0);
        device->Release();
        // Only DPNERR_INVALIDDEVICEADDRESS leads to another port. S_OK or any other failure is
        // returned as it stands.
        if (result != DPNERR_INVALIDDEVICEADDRESS)
            break;
    }
    return result;
}

HRESULT TestPeer::Connect(std::uint16_t port, bool synchronous)
{
    DPN_APPLICATION_DESC desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kTestApplication;
    IDirectPlay8AddressQIN* host = TestAddress(port);
    // The device address names no host and port 0.
    IDirectPlay8AddressQIN* device = TestAddress(0, false);
    DPNHANDLE handle = 0;
    HRESULT result = peer->Connect(&desc, host, device, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                   synchronous ? nullptr : &handle, synchronous ? DPNOP_SYNC : 0);
    host->Release();
    device->Release();
    return result;
}
