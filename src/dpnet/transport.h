// The reliable transport over UDP between this peer and each other one: a
// message job per outgoing message, cut into parts and queued by priority
// on each target connection; the connection packs parts into frames,
// retransmits reliable ones until the other side acknowledges them, and on
// the way in acknowledges, drops duplicates, orders sequential messages and
// joins multi-part ones. Everything here runs under the network thread's
// lock.
#pragma once

#include "dpnet/datagram.h"
#include "dpnet/dplay8Types.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace dpnet {

class NetworkThread;

// Priorities of the send queues.
enum Priority { kPriorityLow = 0, kPriorityNormal = 1, kPriorityHigh = 2 };

constexpr DWORD kMaxRetryInterval = 5000;
constexpr DWORD kRetryLimit = 10; // transmissions beyond the first
constexpr DWORD kKeepAliveInterval = 25000;
constexpr std::size_t kInFlightParts = 32;
constexpr std::size_t kRoundTripSamples = 64;
// Receive state stays bounded whatever the other side sends.
constexpr std::size_t kSequentialQueueLimit = 1024;
constexpr std::size_t kPendingLimit = 1024;
constexpr std::size_t kReassembliesInProgress = 4;
// Bytes a connection may hold for later (messages waiting for their turn or
// their player, and messages being joined): a peer nobody has admitted or
// announced gets room for the protocol's own traffic and a little more,
// any other one for a whole message of the largest size and as much again.
// Past it the connection is dropped.
constexpr std::uint64_t kUnadmittedHoldLimit = 1u << 20;
constexpr std::uint64_t kConnectionHoldLimit = 2 * std::uint64_t(dpwire::kMaxMessageSize);

// One outgoing message: its bytes, its flags and how its parts fared on
// every connection it was queued on.
class MessageJob {
public:
    DPNHANDLE handle = 0; // 0: none handed out
    bool system = false;
    bool reliable = false;
    bool sequential = false;
    bool coalesced = false;
    bool completionWanted = true;
    // A system message's completion may tell the game (an asynchronous
    // peer information update does, a synchronous one not).
    bool notifyGame = true;
    bool cancelled = false;
    DWORD timeout = 0; // milliseconds; 0: none
    DWORD started = 0;
    // The bytes: an own copy, or the caller's buffer (no-copy sends, which
    // keep it valid until completion).
    std::vector<std::uint8_t> copy;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    const DPN_BUFFER_DESC* callerBuffers = nullptr;
    DWORD callerBufferCount = 0;
    std::uint32_t totalParts = 1;
    // Parts over every target connection: queued, then each done (sent
    // unreliably or acknowledged) or failed.
    std::uint32_t queued = 0;
    std::uint32_t done = 0;
    std::uint32_t failed = 0;
    bool acknowledged = false;
    DWORD firstFrameRoundTrip = 0;
    DWORD firstFrameRetries = 0;
    void* userContext = nullptr;
    // A system message's completion record (its first byte the message
    // type), or empty.
    std::vector<std::uint8_t> completionRecord;

    void SetData(const void* bytes, std::uint32_t length, bool ownCopy);
    bool Finished() const { return queued == done + failed; }
    std::uint32_t PartSize(std::uint32_t index) const
    {
        std::uint32_t offset = index * dpwire::kPartSize;
        return size - offset < dpwire::kPartSize ? size - offset : dpwire::kPartSize;
    }
};

// One part of one message on one connection.
struct QueuedPart {
    MessageJob* message = nullptr;
    std::uint32_t index = 0;
    int priority = kPriorityNormal;
    bool numbered = false; // in the send queue, with its numbers
    std::uint32_t reliable = 0;
    std::uint32_t sequential = 0;
    std::uint32_t base = 0; // fixed at the first transmission
    std::uint32_t sendCount = 0;
    DWORD firstSent = 0;
    DWORD lastSent = 0;
};

// A message (or one part of a multi-part message) received and waiting for
// its turn.
struct ReceivedMessage {
    std::uint32_t sequential = 0; // 0: not sequential
    std::uint32_t base = 0;
    bool system = false;
    bool reliable = false;
    bool coalesced = false;
    std::uint32_t partIndex = 0;
    std::uint32_t totalParts = 1;
    std::uint32_t firstReliable = 0; // of the message a part belongs to
    std::vector<std::uint8_t> data;
};

// A multi-part message being joined, by its first part's reliable number.
struct Reassembly {
    std::uint32_t totalParts = 0;
    std::uint32_t received = 0;
    std::uint64_t bytes = 0;
    bool coalesced = false;
    std::map<std::uint32_t, std::vector<std::uint8_t>> parts;
};

class Connection {
public:
    Connection(NetworkThread& thread, const dpwire::Endpoint& address);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const dpwire::Endpoint& Address() const { return mAddress; }
    bool Disconnected() const { return mDisconnected; }
    DPNID PlayerId() const { return mPlayerId; }
    DPNID AnnouncedId() const { return mAnnouncedId; }
    void SetAnnouncedId(DPNID id) { mAnnouncedId = id; }
    // Gives it its player; game messages that waited for it are delivered.
    void SetPlayer(DPNID id);
    const DPN_CONNECTION_INFO& Info() const { return mInfo; }

    // Sending. Queues every part of the message or, when memory runs out
    // (std::bad_alloc), none.
    void AddMessage(MessageJob* message, int priority);
    // Takes back the parts the last AddMessage queued, before anything was
    // sent: a send refused after its parts were queued on this connection.
    void WithdrawMessage(MessageJob* message);
    // Takes the message's parts out of the queues that have not given them
    // numbers yet (a cancelled send); they count as failed.
    void RemoveUnsentParts(MessageJob* message);
    // One pass: time-outs, the retry limit, keep-alive, and the frames that
    // are due. Returns the tick by which it wants the next pass (0: none).
    DWORD Tick(DWORD now);
    // Marks it disconnected, tells the other side three times (unless it is
    // gone already) and fails every queued part.
    void Disconnect(bool notifyOtherSide = true);
    // Messages and bytes queued for it, of the priorities asked (bits of
    // DPNGETSENDQUEUEINFO_*, 0: all).
    void CountQueued(DWORD priorities, std::vector<const MessageJob*>* messages, DWORD* bytes) const;

    // Receiving: the frame's ids are checked by the thread; this takes the
    // acknowledgement report and the records that follow it.
    void FrameArrived(std::uint8_t senderId, const dpwire::AckReport& report, dpwire::Reader& records,
                      const dpwire::Endpoint& from);
    std::uint8_t OwnId() const { return mOwnId; }
    std::uint8_t OtherId() const { return mOtherId; }
    void SetOtherId(std::uint8_t id) { mOtherId = id; }
    // Whether a frame of the other side has reached this connection.
    bool Heard() const { return mHeard; }

private:
    DWORD RetransmissionTimeout() const;
    bool NeedsTransmission(const QueuedPart& part, DWORD now, DWORD timeout) const;
    void FillSendQueue();
    void SendFrame(DWORD now, DWORD timeout, bool withRecords);
    void AcknowledgementsArrived(const dpwire::AckReport& report, DWORD now);
    void RecordArrived(const dpwire::Record& record, const dpwire::Endpoint& from);
    void AddToSequentialQueue(ReceivedMessage&& message);
    void ProcessSequentialQueue();
    void ProcessMessage(ReceivedMessage&& message);
    void JoinPart(ReceivedMessage&& part);
    void FailPart(QueuedPart* part);
    void DropQueues();
    // Counts `bytes` more held for later; past the connection's limit it
    // drops the connection instead (its receive state goes) and answers
    // false.
    bool Hold(std::size_t bytes);
    void Unhold(std::size_t bytes) { mHeldBytes -= std::min<std::uint64_t>(mHeldBytes, bytes); }

    NetworkThread& mThread;
    dpwire::Endpoint mAddress;
    std::uint8_t mOwnId = 0;
    std::uint8_t mOtherId = 0;

    std::deque<QueuedPart*> mPriorityQueues[3];
    std::deque<QueuedPart*> mSendQueue;
    std::uint32_t mNextReliable = 0;
    std::uint32_t mNextSequential = 1;
    std::uint32_t mLastReliableSequentialSent = 0;
    std::deque<DWORD> mRoundTrips;
    // Parts in the priority queues whose message has a time-out: only then
    // are the queues walked for it.
    std::size_t mTimedParts = 0;
    bool mEverSent = false;
    DWORD mLastFrameSent = 0;

    dpwire::ReceiveWindow mReceived;
    std::deque<ReceivedMessage> mSequentialQueue; // ascending sequential numbers
    std::uint32_t mLastDelivered = 0;
    std::vector<ReceivedMessage> mPending; // game messages before the player is known
    std::map<std::uint32_t, Reassembly> mReassemblies;
    // The bytes of the sequential queue, the pending list and the joins.
    std::uint64_t mHeldBytes = 0;

    DPNID mPlayerId = 0;
    DPNID mAnnouncedId = 0;
    bool mDisconnected = false;
    bool mHeard = false;
    DPN_CONNECTION_INFO mInfo{};
};

} // namespace dpnet
