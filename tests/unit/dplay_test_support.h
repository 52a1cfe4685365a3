// DirectPlay 8 peers inside the test process: each with a handler that
// records what it was told, on ports the system picks, talking over
// 127.0.0.1.
#pragma once

#include "dpnet/address.h"
#include "dpnet/peer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TestPeer {
public:
    TestPeer();
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    DirectPlay8Peer* peer = nullptr;
    DirectPlay8PeerImp& Imp() { return peer->GetImplementation(); }

    // Hosts on a free port of its own choosing; S_OK or the failure.
    HRESULT Host(DWORD maxPlayers = 8, const char16_t* name = u"TEST SESSION");
    std::uint16_t Port() const { return mPort; }
    // Connects (synchronously unless a handle is wanted) to 127.0.0.1:port.
    HRESULT Connect(std::uint16_t port, bool synchronous = true);
    // Closes the peer and initialises it again, out of any session.
    void Restart();

    // Every message id the handler saw, in order.
    std::vector<DWORD> Seen();
    std::size_t Count(DWORD id);
    // Waits (a hang guard of a minute) until the condition on the seen
    // messages holds.
    bool WaitFor(const std::function<bool()>& condition);
    // The bytes of every DPN_MSGID_RECEIVE, in order of arrival.
    std::vector<std::vector<std::uint8_t>> Received();
    // Sets when the handler sees a received buffer above 2 GB.
    bool sawHighBuffer = false;
    // The handler's result for DPN_MSGID_RECEIVE, and what the game does
    // in its handler (on the network thread) after the message is noted.
    HRESULT receiveResult = S_OK;
    std::function<void(DWORD id, void* message)> onMessage;
    HRESULT connectResult = S_FALSE;
    // The thread id Windows code read in the handler, last time a message
    // came from the network.
    DWORD receiveThreadId = 0;
    DPNID localId = 0;
    std::vector<DPNID> players;

private:
    static HRESULT WINAPI Handler(void* context, DWORD id, void* message);
    HRESULT Handle(DWORD id, void* message);

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<DWORD> mSeen;
    std::vector<std::vector<std::uint8_t>> mReceived;
    std::uint16_t mPort = 0;
};

// An address of the TCP/IP provider for 127.0.0.1 (or no host) and a port.
IDirectPlay8AddressQIN* TestAddress(std::uint16_t port, bool loopback = true);
// The same for a host named by its address (none: no host).
IDirectPlay8AddressQIN* TestAddressOf(const char16_t* host, std::uint16_t port);
// A UDP port free at the moment of asking.
std::uint16_t FreeUdpPort();
// The application GUID the tests' sessions use.
extern const GUID kTestApplication;
