// The receiving half of a connection: a frame's acknowledgements end the
// parts they name; its records are taken once (duplicates are only
// acknowledged again), sequential ones wait for the reliable message sent
// before them, parts are joined by their message's first reliable number,
// and whole messages go to the session code or to the game. All state a
// sender can make grow is bounded; a record that does not fit is not
// acknowledged, so a peer of this protocol sends it again later.
#include "common/logging.h"
#include "dpnet/networkThread.h"
#include "dpnet/transport.h"
#include "kernel32/threads/time.h"

#include <algorithm>

namespace dpnet {

void Connection::FrameArrived(std::uint8_t, const dpwire::AckReport& report, dpwire::Reader& records,
                              const dpwire::Endpoint& from)
{
    if (mDisconnected)
        return;
    mHeard = true;
    AcknowledgementsArrived(report, Qin_GetTickCount());
    while (!mDisconnected) {
        dpwire::Record record;
        dpwire::RecordRead read = dpwire::ReadRecord(records, &record);
        if (read == dpwire::RecordRead::End)
            return;
        if (read == dpwire::RecordRead::Malformed) {
            mThread.Refuse(from, "a malformed record");
            return;
        }
        RecordArrived(record, from);
    }
}

void Connection::RecordArrived(const dpwire::Record& record, const dpwire::Endpoint& from)
{
    bool reliable = record.flags & dpwire::kRecordReliable;
    bool sequential = record.flags & dpwire::kRecordSequential;
    bool system = record.flags & dpwire::kRecordSystem;
    bool multiPart = record.flags & dpwire::kRecordMultiPart;
    if (reliable) {
        if (!mReceived.Accepts(record.reliable)) {
            if (mReceived.Received(record.reliable)) {
                // A repeat: the other side missed the acknowledgement.
                mReceived.Add(record.reliable);
            } else {
                mThread.Refuse(from, "a reliable number beyond the receive window");
            }
            return;
        }
        if (sequential && mSequentialQueue.size() >= kSequentialQueueLimit) {
            mThread.Refuse(from, "a message beyond the sequential queue's limit");
            return;
        }
        if (multiPart && !sequential && record.reliable >= record.partIndex &&
            !mReassemblies.count(record.reliable - record.partIndex) &&
            mReassemblies.size() >= kReassembliesInProgress) {
            mThread.Refuse(from, "a message part beyond the joins in progress");
            return;
        }
        mReceived.Add(record.reliable);
    }
    ReceivedMessage message;
    message.system = system;
    message.reliable = reliable;
    message.coalesced = record.flags & dpwire::kRecordCoalesced;
    if (multiPart) {
        if (record.reliable < record.partIndex) {
            mThread.Refuse(from, "a message part numbered before its message");
            return;
        }
        message.partIndex = record.partIndex;
        message.totalParts = record.totalParts;
        message.firstReliable = record.reliable - record.partIndex;
    }
    message.data.assign(record.data.data, record.data.data + record.data.size);
    if (sequential) {
        message.sequential = record.sequential;
        message.base = record.sequential - record.distance;
        AddToSequentialQueue(std::move(message));
        ProcessSequentialQueue();
    } else {
        ProcessMessage(std::move(message));
    }
}

void Connection::AddToSequentialQueue(ReceivedMessage&& message)
{
    // Numbers start at 1: one at or below the last delivered is late (or an
    // unreliable repeat).
    if (message.sequential <= mLastDelivered)
        return;
    if (mSequentialQueue.size() >= kSequentialQueueLimit || !Hold(message.data.size()))
        return;
    auto place = std::upper_bound(mSequentialQueue.begin(), mSequentialQueue.end(), message.sequential,
                                  [](std::uint32_t number, const ReceivedMessage& queued) {
                                      return number < queued.sequential;
                                  });
    mSequentialQueue.insert(place, std::move(message));
}

void Connection::ProcessSequentialQueue()
{
    while (!mDisconnected && !mSequentialQueue.empty() && mSequentialQueue.front().base <= mLastDelivered) {
        ReceivedMessage message = std::move(mSequentialQueue.front());
        mSequentialQueue.pop_front();
        Unhold(message.data.size());
        mLastDelivered = std::max(mLastDelivered, message.sequential);
        ProcessMessage(std::move(message));
    }
}

void Connection::ProcessMessage(ReceivedMessage&& message)
{
    if (message.system) {
        mThread.HandleSystemMessage(*this, message.data.data(), message.data.size());
        return;
    }
    if (message.totalParts > 1) {
        JoinPart(std::move(message));
        return;
    }
    // The game hears from a player only after it heard of the player, and
    // in the order the messages came.
    if (mPlayerId && mPending.empty() && !mThread.mPlayers.HasDelayedMessages()) {
        mThread.DeliverGameMessage(mPlayerId, message.data.data(), static_cast<std::uint32_t>(message.data.size()),
                                   message.reliable, message.coalesced);
        return;
    }
    if (mPending.size() >= kPendingLimit) {
        mThread.Refuse(mAddress, "a message beyond the limit of those waiting for their player");
        return;
    }
    if (!Hold(message.data.size()))
        return;
    mPending.push_back(std::move(message));
}

void Connection::JoinPart(ReceivedMessage&& part)
{
    auto found = mReassemblies.find(part.firstReliable);
    if (found == mReassemblies.end()) {
        if (mReassemblies.size() >= kReassembliesInProgress) {
            mThread.Refuse(mAddress, "a message part beyond the joins in progress");
            return;
        }
        found = mReassemblies.emplace(part.firstReliable, Reassembly{}).first;
        found->second.totalParts = part.totalParts;
    }
    Reassembly& join = found->second;
    bool last = part.partIndex + 1 == part.totalParts;
    // Every part but the last is a whole part; all name the same total.
    if (part.totalParts != join.totalParts || join.parts.count(part.partIndex) ||
        (!last && part.data.size() != dpwire::kPartSize) ||
        join.bytes + part.data.size() > dpwire::kMaxMessageSize) {
        mThread.Refuse(mAddress, "a message part that does not fit its message");
        Unhold(static_cast<std::size_t>(join.bytes));
        mReassemblies.erase(found);
        return;
    }
    // Dropping the connection takes its joins with it.
    if (!Hold(part.data.size()))
        return;
    if (part.partIndex == 0)
        join.coalesced = part.coalesced;
    join.bytes += part.data.size();
    ++join.received;
    join.parts.emplace(part.partIndex, std::move(part.data));
    if (join.received < join.totalParts)
        return;

    ReceivedMessage whole;
    whole.reliable = true;
    whole.coalesced = join.coalesced;
    whole.data.reserve(static_cast<std::size_t>(join.bytes));
    for (auto& [index, bytes] : join.parts)
        whole.data.insert(whole.data.end(), bytes.begin(), bytes.end());
    Unhold(static_cast<std::size_t>(join.bytes));
    mReassemblies.erase(found);
    ProcessMessage(std::move(whole));
}

bool Connection::Hold(std::size_t bytes)
{
    bool known = mPlayerId || mAnnouncedId;
    std::uint64_t limit = known ? kConnectionHoldLimit : kUnadmittedHoldLimit;
    if (mHeldBytes + bytes <= limit) {
        mHeldBytes += bytes;
        return true;
    }
    Qin_Log(QIN_LOG_WARNING,
            "DirectPlay: %s sent more than the %llu bytes a %s connection may hold undelivered; connection dropped",
            EndpointText(mAddress).c_str(), static_cast<unsigned long long>(limit),
            known ? "session member's" : "not yet admitted");
    mThread.ConnectionLost(this);
    Disconnect();
    return false;
}

void Connection::SetPlayer(DPNID id)
{
    mPlayerId = id;
    while (mPlayerId && !mDisconnected && !mPending.empty() && !mThread.mPlayers.HasDelayedMessages()) {
        ReceivedMessage message = std::move(mPending.front());
        mPending.erase(mPending.begin());
        Unhold(message.data.size());
        mThread.DeliverGameMessage(mPlayerId, message.data.data(), static_cast<std::uint32_t>(message.data.size()),
                                   message.reliable, message.coalesced);
    }
}

} // namespace dpnet
