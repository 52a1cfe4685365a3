// The sending half of a connection: parts queued by priority, numbered as
// they enter the send queue (at most 32 in flight), packed into frames,
// retransmitted after the time-out the round trips give, and given up with
// the connection after the retry limit.
#include "common/logging.h"
#include "dpnet/networkThread.h"
#include "dpnet/transport.h"
#include "kernel32/threads/time.h"
#include "ole32/guidText.h"

#include <algorithm>
#include <cstring>

namespace dpnet {

namespace {

// Returns the first nonzero byte of a newly made GUID, or 1 when all sixteen bytes are zero, so
// the id is never 0. SendFrame puts it in every frame header as the sender.
std::uint8_t NewConnectionId()
{
    GUID guid{};
    Qin_CoCreateGuid(&guid);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&guid);
    for (int i = 0; i < 16; ++i) {
        if (bytes[i])
            return bytes[i];
    }
    return 1;
}

// True only when more than interval milliseconds separate since from now. The unsigned subtraction
// stays right across a wrap of the tick count: a since of 0xFFFFFFF0 and a now of 0x10 differ by
// 0x20. An exact match of interval does not count.
bool Later(DWORD now, DWORD since, DWORD interval)
{
    return now - since > interval;
}

} // namespace

// With ownCopy the bytes go into copy and data points there. Otherwise data borrows the caller's
// buffer, which SendFrame reads for every part. The part count rounds up and never falls below
// one: a length of exactly kPartSize gives one part, one byte more gives two, and an empty message
// still has one part.
void MessageJob::SetData(const void* bytes, std::uint32_t length, bool ownCopy)
{
    if (ownCopy) {
        copy.assign(static_cast<const std::uint8_t*>(bytes), static_cast<const std::uint8_t*>(bytes) + length);
        data = copy.data();
    } else {
        copy.clear();
        data = static_cast<const std::uint8_t*>(bytes);
    }
    size = length;
    totalParts = std::max<std::uint32_t>(1, (length + dpwire::kPartSize - 1) / dpwire::kPartSize);
}

Connection::Connection(NetworkThread& thread, const dpwire::Endpoint& address)
    : mThread(thread), mAddress(address), mOwnId(NewConnectionId())
{
    // The round-trip latency in this block is filled in later by AcknowledgementsArrived.
    mInfo.dwSize = sizeof mInfo;
}

Connection::~Connection()
{
    // Teardown goes through Disconnect, so every part still queued is counted as failed before the
    // connection goes away.
    Disconnect();
}

void Connection::AddMessage(MessageJob* message, int priority)
{
    // priority indexes mPriorityQueues, so a value outside kPriorityLow to kPriorityHigh is
    // refused here rather than used as an index.
    if (mDisconnected || priority < kPriorityLow || priority > kPriorityHigh) {
        // The parts it would have had count as failed, so the send does not
        // report a delivery that never happened.
        message->queued += message->totalParts;
        message->failed += message->totalParts;
        return;
    }
    // Every part or none: the queue's place for a part comes before the
    // part, and a failure takes back the places and parts made so far.
    std::deque<QueuedPart*>& queue = mPriorityQueues[priority];
    const std::size_t before = queue.size();
    try {
        for (std::uint32_t index = 0; index < message->totalParts; ++index) {
            // If push_back throws, no part has been made yet. If new throws, the rollback pops the
            // empty slot, and deleting its nullptr does nothing.
            queue.push_back(nullptr);
            queue.back() = new QueuedPart{message, index, priority};
        }
    } catch (...) {
        while (queue.size() > before) {
            delete queue.back();
            queue.pop_back();
        }
        throw;
    }
    // queued grows only after every part is in place, so an exception leaves the message's
    // counters as they were.
    message->queued += message->totalParts;
    // mTimedParts counts the parts of timed messages that are still in the priority queues. Tick
    // scans those queues for expired parts only while the count is nonzero.
    if (message->timeout)
        mTimedParts += message->totalParts;
}

// Parts are taken only from the back of each priority queue while they belong to message. This
// undoes an AddMessage whose parts are still the last ones queued, and parts that have another
// message's parts behind them stay. Withdrawn parts lower queued and are not counted as failed.
void Connection::WithdrawMessage(MessageJob* message)
{
    for (auto& queue : mPriorityQueues) {
        while (!queue.empty() && queue.back()->message == message) {
            delete queue.back();
            queue.pop_back();
            --message->queued;
            if (message->timeout)
                --mTimedParts;
        }
    }
}

void Connection::FailPart(QueuedPart* part)
{
    // The caller must remove the pointer from its container, because the part is deleted here.
    // Only unnumbered parts are in mTimedParts, since FillSendQueue took numbered ones out of that
    // count.
    ++part->message->failed;
    if (part->message->timeout && !part->numbered)
        --mTimedParts;
    delete part;
}

void Connection::RemoveUnsentParts(MessageJob* message)
{
    // Parts still in a priority queue have no number yet, so all of this message's parts there
    // fail.
    for (auto& queue : mPriorityQueues) {
        for (auto it = queue.begin(); it != queue.end();) {
            if ((*it)->message == message) {
                FailPart(*it);
                it = queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Numbered parts not yet sent go too, unless they are reliable: the
    // other side waits for every reliable number.
    for (auto it = mSendQueue.begin(); it != mSendQueue.end();) {
        QueuedPart* part = *it;
        if (part->message == message && !part->message->reliable && part->sendCount == 0) {
            FailPart(part);
            it = mSendQueue.erase(it);
        } else {
            ++it;
        }
    }
}

void Connection::DropQueues()
{
    for (auto& queue : mPriorityQueues) {
        for (QueuedPart* part : queue)
            FailPart(part);
        queue.clear();
    }
    // Numbered parts fail as well, reliable or not. Both containers are cleared after their loops,
    // so none keeps a pointer to a deleted part.
    for (QueuedPart* part : mSendQueue)
        FailPart(part);
    mSendQueue.clear();
    mTimedParts = 0;
}

void Connection::Disconnect(bool notifyOtherSide)
{
    if (mDisconnected)
        return;
    // The flag is set before anything else. A later call, such as the destructor's, then returns
    // at once, and AddMessage refuses every new message.
    mDisconnected = true;
    if (notifyOtherSide) {
        std::uint8_t notice[dpwire::kHeaderSize];
        dpwire::Writer writer(notice, sizeof notice);
        writer.Header(dpwire::kPacketDisconnect);
        // The notice is a bare header that nothing waits for, and it is sent three times.
        for (int i = 0; i < 3; ++i)
            mThread.SendDatagram(notice, sizeof notice, mAddress);
    }
    DropQueues();
    mReassemblies.clear();
    mSequentialQueue.clear();
    mPending.clear();
    mHeldBytes = 0;
}

DWORD Connection::RetransmissionTimeout() const
{
    if (mRoundTrips.empty())
        return kMaxRetryInterval;
    std::uint64_t sum = 0;
    for (DWORD sample : mRoundTrips)
        sum += sample;
    // Missing samples count as the longest interval, so a young connection
    // waits long before it repeats itself.
    sum += std::uint64_t(kRoundTripSamples - mRoundTrips.size()) * kMaxRetryInterval;
    // Example: when every sample is present and their mean is 40 ms, the timeout is 120 ms unless
    // kMaxRetryInterval is lower. A mean of 20 gives 60, which the floor raises to 100.
    std::uint64_t timeout = 3 * (sum / kRoundTripSamples);
    return static_cast<DWORD>(std::clamp<std::uint64_t>(timeout, 100, kMaxRetryInterval));
}

bool Connection::NeedsTransmission(const QueuedPart& part, DWORD now, DWORD timeout) const
{
    // A part that was never sent, or an unreliable one, is always due. A reliable part that was
    // already sent is due again only after timeout has passed since its last send.
    if (!part.message->reliable || part.sendCount == 0)
        return true;
    return Later(now, part.lastSent, timeout);
}

void Connection::FillSendQueue()
{
    // Parts come from the highest non-empty priority, front first, until kInFlightParts are
    // numbered. The numbers are handed out here and not in AddMessage, so reliable and sequential
    // numbers follow the order in which parts enter the send queue. A numbered part leaves
    // mTimedParts and no longer expires with its message's timeout.
    while (mSendQueue.size() < kInFlightParts) {
        std::deque<QueuedPart*>* queue = nullptr;
        for (int priority = kPriorityHigh; priority >= kPriorityLow && !queue; --priority) {
            if (!mPriorityQueues[priority].empty())
                queue = &mPriorityQueues[priority];
        }
        if (!queue)
            return;
        QueuedPart* part = queue->front();
        queue->pop_front();
        if (part->message->timeout)
            --mTimedParts;
        part->numbered = true;
        if (part->message->reliable)
            part->reliable = mNextReliable++;
        if (part->message->sequential)
            part->sequential = mNextSequential++;
        mSendQueue.push_back(part);
    }
}

void Connection::SendFrame(DWORD now, DWORD timeout, bool withRecords)
{
    std::uint8_t frame[dpwire::kDatagramCapacity];
    dpwire::Writer writer(frame, dpwire::kSafeFrameSize);
    dpwire::WriteFrameHeader(writer, {mOwnId, mOtherId});
    // Every frame carries the current acknowledgement block first, so writing it clears the
    // changed flag that Tick checks.
    mReceived.Write(writer);
    mReceived.ClearChanged();

    bool first = true;
    bool coalescing = false;
    // With withRecords false the frame holds only the acknowledgement block and the end byte.
    for (auto it = mSendQueue.begin(); withRecords && it != mSendQueue.end();) {
        QueuedPart* part = *it;
        if (!NeedsTransmission(*part, now, timeout)) {
            ++it;
            continue;
        }
        MessageJob* message = part->message;
        std::uint32_t size = message->PartSize(part->index);
        std::uint8_t flags = (message->system ? dpwire::kRecordSystem : 0) |
                             (message->reliable ? dpwire::kRecordReliable : 0) |
                             (message->sequential ? dpwire::kRecordSequential : 0) |
                             (message->coalesced ? dpwire::kRecordCoalesced : 0) |
                             (message->totalParts > 1 ? dpwire::kRecordMultiPart : 0);
        // The first due part always goes in. A later one joins only when its message is coalesced
        // and its size bound plus the end byte fit within kSafeFrameSize. Otherwise the frame
        // ends.
        if (!first && (!message->coalesced ||
                       writer.Position() + dpwire::RecordSizeBound(flags, size) + 1 > dpwire::kSafeFrameSize))
            break;
        // base is fixed at the first send: it is the sequential number of the last reliable
        // sequential part sent before this one. Example: if that number is 7 and this part is 9,
        // the record carries a distance of 2.
        if (part->sendCount == 0 && message->sequential) {
            part->base = mLastReliableSequentialSent;
            if (message->reliable)
                mLastReliableSequentialSent = part->sequential;
        }
        dpwire::Record record;
        record.flags = flags;
        record.partIndex = part->index;
        record.totalParts = message->totalParts;
        record.reliable = part->reliable;
        record.sequential = part->sequential;
        record.distance = part->sequential - part->base;
        record.data = {message->data + std::size_t(part->index) * dpwire::kPartSize, size};
        dpwire::WriteRecord(writer, record);
        if (first)
            coalescing = message->coalesced;
        first = false;
        // Reliable parts stay queued until acknowledged, and their send times drive retransmission
        // and round-trip samples. Unreliable parts count as done once written, and they leave the
        // queue.
        if (message->reliable) {
            if (part->sendCount == 0)
                part->firstSent = now;
            part->lastSent = now;
            ++part->sendCount;
            ++it;
        } else {
            ++message->done;
            delete part;
            it = mSendQueue.erase(it);
        }
        // A frame started by a part that is not coalesced carries that part alone.
        if (!coalescing)
            break;
    }
    writer.U8(dpwire::kRecordEnd);
    if (writer.Overflowed()) {
        Qin_Log(QIN_LOG_ERROR, "DirectPlay: a frame to %s did not fit; not sent", EndpointText(mAddress).c_str());
        return;
    }
    mThread.SendDatagram(frame, writer.Position(), mAddress);
    mEverSent = true;
    mLastFrameSent = now;
}

DWORD Connection::Tick(DWORD now)
{
    // Returns the next tick at which Tick has work, or 0 when there is none, including after a
    // disconnect.
    if (mDisconnected)
        return 0;
    if (mTimedParts) {
        for (auto& queue : mPriorityQueues) {
            for (auto it = queue.begin(); it != queue.end();) {
                MessageJob* message = (*it)->message;
                // Expiry uses >=, so a part goes at exactly started plus timeout. Only parts that
                // have no number yet can expire this way.
                if (message->timeout && now - message->started >= message->timeout) {
                    FailPart(*it);
                    it = queue.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    DWORD timeout = RetransmissionTimeout();
    for (QueuedPart* part : mSendQueue) {
        // A reliable part already sent more than kRetryLimit times that has timed out once more
        // ends the connection. Disconnect then fails every queued part.
        if (part->message->reliable && part->sendCount > kRetryLimit && Later(now, part->lastSent, timeout)) {
            Qin_Log(QIN_LOG_WARNING, "DirectPlay: %s stopped acknowledging; the connection is lost",
                    EndpointText(mAddress).c_str());
            mThread.ConnectionLost(this);
            Disconnect();
            return 0;
        }
    }

    // Keep-alives start only after the first frame, and only when no frame has gone out for longer
    // than kKeepAliveInterval. They take the ordinary low-priority path, so they are numbered and
    // framed like any other message.
    if (mEverSent && Later(now, mLastFrameSent, kKeepAliveInterval)) {
        dpwire::SystemMessage keepAlive;
        keepAlive.type = dpwire::kSystemKeepAlive;
        mThread.SendSystemMessage(this, keepAlive, false, kPriorityLow, {});
    }

    FillSendQueue();
    bool sent = false;
    // Frames go out while any numbered part is due. SendFrame stamps reliable parts with now and
    // removes unreliable ones, which is what stops them from being due again.
    for (;;) {
        bool due = false;
        for (QueuedPart* part : mSendQueue) {
            if (NeedsTransmission(*part, now, timeout)) {
                due = true;
                break;
            }
        }
        if (!due)
            break;
        SendFrame(now, timeout, true);
        sent = true;
        // Unreliable parts left the queue: room for more.
        FillSendQueue();
    }
    // When no records went out but new numbers arrived, a frame carrying only the acknowledgement
    // block still reports them.
    if (!sent && mReceived.Changed())
        SendFrame(now, timeout, false);

    // A deadline of 0 means none. sooner compares ticks as signed distances from now, so a wrapped
    // tick still orders right. Retransmit and keep-alive deadlines add 1 because Later needs
    // strictly more than the interval.
    DWORD deadline = 0;
    auto sooner = [&](DWORD tick) {
        if (!deadline || static_cast<std::int32_t>(tick - now) < static_cast<std::int32_t>(deadline - now))
            deadline = tick;
    };
    for (const QueuedPart* part : mSendQueue) {
        if (part->message->reliable && part->sendCount)
            sooner(part->lastSent + timeout + 1);
    }
    if (mEverSent)
        sooner(mLastFrameSent + kKeepAliveInterval + 1);
    if (mTimedParts) {
        for (const auto& queue : mPriorityQueues) {
            for (const QueuedPart* part : queue) {
                if (part->message->timeout)
                    sooner(part->message->started + part->message->timeout);
            }
        }
    }
    return deadline;
}

void Connection::CountQueued(DWORD priorities, std::vector<const MessageJob*>* messages, DWORD* bytes) const
{
    // A priorities value of 0 selects every queue. A priority other than high or low counts as
    // normal.
    auto wanted = [priorities](int priority) {
        if (!priorities)
            return true;
        DWORD bit = priority == kPriorityHigh  ? DPNGETSENDQUEUEINFO_PRIORITY_HIGH
                     : priority == kPriorityLow ? DPNGETSENDQUEUEINFO_PRIORITY_LOW
                                                : DPNGETSENDQUEUEINFO_PRIORITY_NORMAL;
        return (priorities & bit) != 0;
    };
    // System messages are never counted. bytes is added to and not reset. Each message appears
    // once in messages however many parts it has. The send queue counts as well, so reliable parts
    // waiting for acknowledgement are included.
    auto count = [&](const QueuedPart* part) {
        if (part->message->system || !wanted(part->priority))
            return;
        *bytes += part->message->PartSize(part->index);
        if (std::find(messages->begin(), messages->end(), part->message) == messages->end())
            messages->push_back(part->message);
    };
    for (const auto& queue : mPriorityQueues) {
        for (const QueuedPart* part : queue)
            count(part);
    }
    for (const QueuedPart* part : mSendQueue)
        count(part);
}

void Connection::AcknowledgementsArrived(const dpwire::AckReport& report, DWORD now)
{
    // A report may only speak of numbers this side has given out.
    if (report.first > mNextReliable || report.received.size() > mNextReliable - report.first) {
        // Example: with mNextReliable at 10, a report starting at 8 may cover two numbers, so a
        // received list of three is refused. The first test guarantees the subtraction cannot
        // wrap.
        mThread.Refuse(mAddress, "an acknowledgement of numbers never sent");
        return;
    }
    bool any = false;
    for (auto it = mSendQueue.begin(); it != mSendQueue.end();) {
        QueuedPart* part = *it;
        // A part that was never sent cannot be acknowledged, even if its number appears in the
        // report.
        if (!part->message->reliable || part->sendCount == 0 || !report.Has(part->reliable)) {
            ++it;
            continue;
        }
        MessageJob* message = part->message;
        ++message->done;
        DWORD roundTrip = now - part->firstSent;
        // The first acknowledged part of a message records the round trip from that part's first
        // send and how many extra sends it needed.
        if (!message->acknowledged) {
            message->acknowledged = true;
            message->firstFrameRoundTrip = roundTrip;
            message->firstFrameRetries = part->sendCount - 1;
        }
        // Only a part sent once tells how long a round trip takes.
        if (part->sendCount == 1) {
            mRoundTrips.push_back(roundTrip);
            // The oldest sample drops out, so at most kRoundTripSamples feed RetransmissionTimeout
            // and the latency below.
            if (mRoundTrips.size() > kRoundTripSamples)
                mRoundTrips.pop_front();
        }
        delete part;
        it = mSendQueue.erase(it);
        any = true;
    }
    if (any && !mRoundTrips.empty()) {
        std::uint64_t sum = 0;
        for (DWORD sample : mRoundTrips)
            sum += sample;
        mInfo.dwRoundTripLatencyMS = static_cast<DWORD>(sum / mRoundTrips.size());
    }
}

} // namespace dpnet
