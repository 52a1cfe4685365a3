/*
 * Encodes and decodes the connection protocol's datagrams. Writer and Reader move integers least
 * significant byte first, plus variable-length integers, text, GUIDs and addresses. On top of them
 * sit host enumeration packets, frames and system messages. A frame is a header, an
 * acknowledgement block and records ended by kRecordEnd. ReceiveWindow tracks which reliable
 * numbers have arrived and writes the block that ReadAckBlock parses. A Writer drops everything
 * after its first overflow, so callers check Overflowed once at the end. Spans and text produced
 * by a Reader point into the datagram and are not copied.
 */
#include "dpnet/datagram.h"

#include <cstring>

namespace dpwire {

// --- Writer ----------------------------------------------------------------------------

bool Writer::Room(std::size_t size)
{
    // Once overflowed, the writer stays so and every later write is dropped. Testing against
    // mCapacity - mPosition keeps the check free of addition overflow, since the position never
    // passes the capacity.
    if (mOverflowed || size > mCapacity - mPosition) {
        mOverflowed = true;
        return false;
    }
    return true;
}

void Writer::U8(std::uint8_t value)
{
    if (Room(1))
        mData[mPosition++] = value;
}

void Writer::U16(std::uint16_t value)
{
    if (!Room(2))
        return;
    // The low byte goes first. U32 does the same for all four bytes.
    mData[mPosition++] = static_cast<std::uint8_t>(value);
    mData[mPosition++] = static_cast<std::uint8_t>(value >> 8);
}

void Writer::U32(std::uint32_t value)
{
    if (!Room(4))
        return;
    for (int shift = 0; shift < 32; shift += 8)
        mData[mPosition++] = static_cast<std::uint8_t>(value >> shift);
}

void Writer::Varint(std::uint32_t value)
{
    // Seven bits go in each byte, low bits first, and the top bit marks that more bytes follow.
    // Example: 300 becomes 0xAC 0x02, because 300 & 0x7F is 0x2C and 300 >> 7 is 2. Zero is the
    // single byte 0.
    do {
        std::uint8_t byte = value & 0x7F;
        value >>= 7;
        U8(value ? byte | 0x80 : byte);
    } while (value);
}

void Writer::Bytes(const void* data, std::size_t size)
{
    // A zero size returns before memcpy, so empty data given as a null pointer is never copied.
    if (!size || !Room(size))
        return;
    std::memcpy(mData + mPosition, data, size);
    mPosition += size;
}

void Writer::Text(const std::uint16_t* units, std::uint32_t count)
{
    U32(count);
    // Each unit goes out low byte first. The WireText overload copies units already in wire order,
    // as Reader::Text leaves them. Both produce a four-byte count followed by twice that many
    // bytes.
    for (std::uint32_t i = 0; i < count; ++i)
        U16(units[i]);
}

void Writer::Text(const WireText& text)
{
    U32(text.count);
    Bytes(text.units, std::size_t(text.count) * 2);
}

void Writer::Address(const Endpoint& endpoint)
{
    // Sixteen bytes in all: two fixed leading bytes that Reader::Address checks, the port with its
    // high byte first (unlike every other field here), four address bytes, and eight zero bytes
    // that the reader ignores.
    U8(16);
    U8(2);
    U8(static_cast<std::uint8_t>(endpoint.port >> 8));
    U8(static_cast<std::uint8_t>(endpoint.port));
    for (std::uint8_t byte : endpoint.ip)
        U8(byte);
    for (int i = 0; i < 8; ++i)
        U8(0);
}

void Writer::Header(PacketType type)
{
    // ReadEnumQuery, ReadEnumResponse and ReadSystemMessage's callers rely on this two-byte
    // identifier followed by the type byte. Reader::Header rejects any other identifier.
    U16(kProtocolIdentifier);
    U8(type);
}

// --- Reader ----------------------------------------------------------------------------

bool Reader::U8(std::uint8_t* value)
{
    // A set mFailed stops every later read. The size test by subtraction depends on mPosition
    // never passing mSize, which each successful read keeps true.
    if (mFailed || mSize - mPosition < 1)
        return Fail();
    *value = mData[mPosition++];
    return true;
}

bool Reader::U16(std::uint16_t* value)
{
    if (mFailed || mSize - mPosition < 2)
        return Fail();
    *value = static_cast<std::uint16_t>(mData[mPosition] | mData[mPosition + 1] << 8);
    mPosition += 2;
    return true;
}

bool Reader::U32(std::uint32_t* value)
{
    if (mFailed || mSize - mPosition < 4)
        return Fail();
    *value = LoadU32(mData + mPosition);
    mPosition += 4;
    return true;
}

bool Reader::Varint(std::uint32_t* value)
{
    std::uint32_t result = 0;
    // At most five bytes are read. The largest value, 0xFFFFFFFF, takes 0xFF 0xFF 0xFF 0xFF 0x0F.
    // A fifth byte with any of its top four bits set would need more than 32 bits or another byte,
    // so it is rejected.
    for (int index = 0; index < 5; ++index) {
        std::uint8_t byte;
        if (!U8(&byte))
            return false;
        // The fifth byte holds bits 28 to 31 only, and ends the value.
        if (index == 4 && (byte & 0xF0))
            return Fail();
        result |= std::uint32_t(byte & 0x7F) << (7 * index);
        if (!(byte & 0x80)) {
            *value = result;
            return true;
        }
    }
    return Fail();
}

bool Reader::Bytes(std::uint32_t size, Span* span)
{
    if (mFailed || mSize - mPosition < size)
        return Fail();
    // The span points into the datagram, so it stays usable only as long as that buffer does.
    span->data = mData + mPosition;
    span->size = size;
    mPosition += size;
    return true;
}

bool Reader::Guid(std::uint8_t (&guid)[16])
{
    Span span;
    if (!Bytes(16, &span))
        return false;
    std::memcpy(guid, span.data, 16);
    return true;
}

bool Reader::SizedBytes(Span* span)
{
    std::uint32_t size;
    // A four-byte length comes first. Bytes rejects a length larger than what is left.
    return U32(&size) && Bytes(size, span);
}

bool Reader::Text(WireText* text)
{
    std::uint32_t count;
    if (!U32(&count))
        return false;
    // Counted in 64 bits: a count near 2^32 must not wrap into a small size.
    if (std::uint64_t(count) * 2 > mSize - mPosition)
        return Fail();
    text->units = mData + mPosition;
    text->count = count;
    mPosition += std::size_t(count) * 2;
    return true;
}

bool Reader::Address(Endpoint* endpoint)
{
    Span span;
    if (!Bytes(16, &span))
        return false;
    // The two leading bytes must match what Writer::Address writes. The trailing eight bytes are
    // skipped without being checked.
    if (span.data[0] != 16 || span.data[1] != 2)
        return Fail();
    endpoint->port = static_cast<std::uint16_t>(span.data[2] << 8 | span.data[3]);
    std::memcpy(endpoint->ip, span.data + 4, 4);
    return true;
}

bool Reader::Header(std::uint8_t* type)
{
    std::uint16_t identifier;
    if (!U16(&identifier))
        return false;
    if (identifier != kProtocolIdentifier)
        return Fail();
    return U8(type);
}

// --- Host enumeration ----------------------------------------------------------------

void WriteEnumQuery(Writer& writer, const EnumQuery& query)
{
    writer.Header(kPacketEnumQuery);
    writer.U8(query.hasApplication ? 1 : 0);
    if (query.hasApplication)
        writer.Guid(query.application);
    writer.U32(query.tick);
    writer.U32(query.data.size);
    writer.Bytes(query.data.data, query.data.size);
}

bool ReadEnumQuery(const std::uint8_t* datagram, std::size_t size, EnumQuery* query)
{
    Reader reader(datagram, size);
    std::uint8_t type, flag;
    // The flag must be exactly 0 or 1, and the GUID follows only when it is 1. The data may not
    // exceed kMaxEnumQueryData, and any bytes after it are not examined.
    if (!reader.Header(&type) || type != kPacketEnumQuery || !reader.U8(&flag) || flag > 1)
        return false;
    query->hasApplication = flag == 1;
    if (query->hasApplication && !reader.Guid(query->application))
        return false;
    return reader.U32(&query->tick) && reader.SizedBytes(&query->data) && query->data.size <= kMaxEnumQueryData;
}

void WriteEnumResponse(Writer& writer, const EnumResponse& response)
{
    writer.Header(kPacketEnumResponse);
    writer.U32(response.tick);
    writer.U32(response.sessionFlags);
    writer.Guid(response.instance);
    writer.Guid(response.application);
    writer.U32(response.maxPlayers);
    writer.U32(response.currentPlayers);
    writer.Text(response.sessionName);
    writer.U32(response.applicationReserved.size);
    writer.Bytes(response.applicationReserved.data, response.applicationReserved.size);
    writer.U32(response.response.size);
    writer.Bytes(response.response.data, response.response.size);
}

bool ReadEnumResponse(const std::uint8_t* datagram, std::size_t size, EnumResponse* response)
{
    Reader reader(datagram, size);
    std::uint8_t type;
    // name, applicationReserved and response all point into the datagram. Only the response data
    // has a size cap.
    return reader.Header(&type) && type == kPacketEnumResponse && reader.U32(&response->tick) &&
           reader.U32(&response->sessionFlags) && reader.Guid(response->instance) &&
           reader.Guid(response->application) && reader.U32(&response->maxPlayers) &&
           reader.U32(&response->currentPlayers) && reader.Text(&response->sessionName) &&
           reader.SizedBytes(&response->applicationReserved) && reader.SizedBytes(&response->response) &&
           response->response.size <= kMaxEnumResponseData;
}

// --- Frames ------------------------------------------------------------------------------

void WriteFrameHeader(Writer& writer, const FrameHeader& header)
{
    writer.Header(kPacketFrame);
    writer.U8(header.sender);
    writer.U8(header.receiver);
}

bool ReadFrameHeader(Reader& reader, FrameHeader* header)
{
    // The packet header must already have been read, since WriteFrameHeader writes it before the
    // two ids.
    return reader.U8(&header->sender) && reader.U8(&header->receiver);
}

bool ReadAckBlock(Reader& reader, AckReport* report)
{
    std::uint32_t first, count;
    // count is how many numbers from first the block covers, and kReceiveWindow bounds it.
    // Example: first 10 with runs 2, 2, 1, 0 and count 6 gives missing 10 and 11, received 12 and
    // 13, missing 14, and received 15, the rest.
    if (!reader.Varint(&first) || !reader.Varint(&count) || count > kReceiveWindow)
        return false;
    report->first = first;
    report->received.assign(count, 0);
    if (!count)
        return true;
    // Alternating runs, missing first; the last (received) run is written
    // as 0 and takes what is left, at least one entry.
    std::uint32_t filled = 0;
    for (bool missing = true;; missing = !missing) {
        std::uint32_t run;
        if (!reader.Varint(&run))
            return false;
        std::uint32_t left = count - filled;
        if (!missing && run == 0) {
            for (std::uint32_t i = filled; i < count; ++i)
                report->received[i] = 1;
            return true;
        }
        // Every explicit run leaves room for the received run that ends
        // the window.
        if (run == 0 || run >= left)
            return false;
        if (!missing) {
            for (std::uint32_t i = 0; i < run; ++i)
                report->received[filled + i] = 1;
        }
        filled += run;
    }
}

ReceiveWindow::Mark ReceiveWindow::Add(std::uint32_t number)
{
    // A repeat means the other side missed our acknowledgement, so even one
    // from before the window has to be acknowledged again: the sender gives
    // the connection up when its repeats go unanswered.
    if (number < mFirst) {
        mChanged = true;
        return Mark::Duplicate;
    }
    std::uint32_t index = number - mFirst;
    // A number too far ahead is neither stored nor acknowledged.
    if (index >= kReceiveWindow)
        return Mark::OutOfWindow;
    mChanged = true;
    if (index < mWindow.size() && mWindow[index])
        return Mark::Duplicate;
    if (index >= mWindow.size())
        mWindow.resize(index + 1, 0);
    mWindow[index] = 1;
    // The front run of received numbers leaves the window.
    std::size_t advance = 0;
    // Example: with mFirst 5, adding 6 leaves the window as [0, 1]. Adding 5 then makes it [1, 1],
    // the whole run leaves, and mFirst becomes 7 with an empty window.
    while (advance < mWindow.size() && mWindow[advance])
        ++advance;
    if (advance) {
        mWindow.erase(mWindow.begin(), mWindow.begin() + static_cast<std::ptrdiff_t>(advance));
        mFirst += static_cast<std::uint32_t>(advance);
    }
    return Mark::New;
}

bool ReceiveWindow::Accepts(std::uint32_t number) const
{
    // Numbers below the window give false here, though Add answers them as duplicates.
    if (number < mFirst)
        return false;
    std::uint32_t index = number - mFirst;
    return index < kReceiveWindow && !(index < mWindow.size() && mWindow[index]);
}

bool ReceiveWindow::Received(std::uint32_t number) const
{
    // Every number below mFirst has been received, because the window only moves past received
    // numbers.
    if (number < mFirst)
        return true;
    std::uint32_t index = number - mFirst;
    return index < mWindow.size() && mWindow[index];
}

namespace {

std::size_t VarintSize(std::uint32_t value)
{
    // Counts the bytes Writer::Varint uses: 127 takes 1 and 128 takes 2.
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

} // namespace

void ReceiveWindow::Write(Writer& writer) const
{
    // The runs, missing first; the window ends with a received run.
    std::vector<std::uint32_t> runs;
    std::size_t i = 0;
    // The window starts with a missing entry and ends with the last number marked, so the runs
    // alternate missing and received and come in whole pairs.
    while (i < mWindow.size()) {
        std::size_t start = i;
        while (i < mWindow.size() && mWindow[i] == mWindow[start])
            ++i;
        runs.push_back(static_cast<std::uint32_t>(i - start));
    }
    // Whole pairs (missing, received) while the block stays within its
    // budget; the first pair always fits. The last pair's received run is
    // written as 0.
    std::size_t pairs = 0;
    std::uint32_t covered = 0;
    std::size_t runBytes = 0; // the runs of the pairs taken, their last written as 0
    // Each added pair turns the previous pair's received run from a one-byte zero into its real
    // size, and it adds its own missing run plus one zero byte. covered includes the final
    // received run, so the reader gives that run exactly the numbers left. Numbers past the pairs
    // taken are left out of this block.
    for (std::size_t pair = 0; 2 * pair + 1 < runs.size(); ++pair) {
        std::uint32_t length = covered + runs[2 * pair] + runs[2 * pair + 1];
        std::size_t withPair = runBytes + (pairs ? VarintSize(runs[2 * pair - 1]) - 1 : 0) +
                               VarintSize(runs[2 * pair]) + 1;
        if (pairs && VarintSize(mFirst) + VarintSize(length) + withPair > kAckBlockBudget)
            break;
        runBytes = withPair;
        covered = length;
        ++pairs;
    }
    // Example: with mFirst 10 and runs 2, 2, 1, 1, the bytes are 10, 6, 2, 2, 1, 0. An empty
    // window writes mFirst and 0.
    writer.Varint(mFirst);
    writer.Varint(covered);
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        writer.Varint(runs[2 * pair]);
        writer.Varint(pair + 1 == pairs ? 0 : runs[2 * pair + 1]);
    }
}

namespace {

// A flag byte with any other bit set is malformed.
constexpr std::uint8_t kKnownRecordFlags =
    kRecordSystem | kRecordReliable | kRecordSequential | kRecordCoalesced | kRecordMultiPart;

} // namespace

RecordRead ReadRecord(Reader& reader, Record* record)
{
    std::uint8_t flags;
    if (!reader.U8(&flags))
        return RecordRead::Malformed;
    if (flags == kRecordEnd)
        return RecordRead::End;
    if (flags & ~kKnownRecordFlags)
        return RecordRead::Malformed;
    *record = Record{};
    record->flags = flags;
    if (flags & kRecordMultiPart) {
        // Only reliable, non-system messages may be split into parts. The index must lie below a
        // total between 2 and kMaxParts.
        if ((flags & kRecordSystem) || !(flags & kRecordReliable))
            return RecordRead::Malformed;
        if (!reader.Varint(&record->partIndex) || !reader.Varint(&record->totalParts) || record->totalParts < 2 ||
            record->totalParts > kMaxParts || record->partIndex >= record->totalParts)
            return RecordRead::Malformed;
    }
    if ((flags & kRecordReliable) && !reader.Varint(&record->reliable))
        return RecordRead::Malformed;
    if (flags & kRecordSequential) {
        // distance may not exceed sequential, so sequential minus distance cannot wrap.
        if (!reader.Varint(&record->sequential) || !reader.Varint(&record->distance) ||
            record->distance > record->sequential)
            return RecordRead::Malformed;
    }
    std::uint32_t size;
    // A record carries 1 to kPartSize bytes. record->data points into the datagram.
    if (!reader.Varint(&size) || size == 0 || size > kPartSize || !reader.Bytes(size, &record->data))
        return RecordRead::Malformed;
    return RecordRead::Record;
}

void WriteRecord(Writer& writer, const Record& record)
{
    // The fields go out in the order ReadRecord expects them. Nothing here checks them against
    // ReadRecord's rules.
    writer.U8(record.flags);
    if (record.flags & kRecordMultiPart) {
        writer.Varint(record.partIndex);
        writer.Varint(record.totalParts);
    }
    if (record.flags & kRecordReliable)
        writer.Varint(record.reliable);
    if (record.flags & kRecordSequential) {
        writer.Varint(record.sequential);
        writer.Varint(record.distance);
    }
    writer.Varint(record.data.size);
    writer.Bytes(record.data.data, record.data.size);
}

std::size_t RecordSizeBound(std::uint8_t flags, std::uint32_t size)
{
    // Each optional varint is counted at its maximum of five bytes, and multi-part and sequential
    // records carry two each. The result is never less than what WriteRecord writes, so SendFrame
    // can use it to decide whether a record still fits.
    std::size_t bound = 1 + VarintSize(size) + size;
    if (flags & kRecordMultiPart)
        bound += 10;
    if (flags & kRecordReliable)
        bound += 5;
    if (flags & kRecordSequential)
        bound += 10;
    return bound;
}

// --- System messages -------------------------------------------------------------------

std::uint64_t PlayerAnnouncementSize(std::uint64_t nameUnits, std::uint64_t dataSize)
{
    // Type, id, host and address flags, the address, the text's count and
    // units, the data's size and bytes.
    return 1 + 4 + 1 + 1 + 16 + 4 + 2 * nameUnits + 4 + dataSize;
}

void WriteSystemMessage(Writer& writer, const SystemMessage& message)
{
    // Keep-alives and unknown types write only the type byte.
    writer.U8(message.type);
    switch (message.type) {
    case kSystemConnect:
        writer.U32(message.sessionFlags);
        writer.Text(message.password);
        writer.U32(message.connectData.size);
        writer.Bytes(message.connectData.data, message.connectData.size);
        writer.Text(message.name);
        writer.U32(message.data.size);
        writer.Bytes(message.data.data, message.data.size);
        break;
    case kSystemContactNewPeer:
        writer.Address(message.address);
        break;
    case kSystemHello:
        writer.U32(message.playerId);
        break;
    case kSystemReachable:
        writer.Address(message.address);
        writer.U8(message.reachable ? 1 : 0);
        break;
    case kSystemConnectReply:
        writer.U32(message.result);
        writer.U32(message.hostId);
        writer.U32(message.playerId);
        writer.U32(message.data.size);
        writer.Bytes(message.data.data, message.data.size);
        break;
    case kSystemCreatePlayer:
        writer.U32(message.playerId);
        writer.U8(message.isHost ? 1 : 0);
        writer.U8(message.hasAddress ? 1 : 0);
        if (message.hasAddress)
            writer.Address(message.address);
        writer.Text(message.name);
        writer.U32(message.data.size);
        writer.Bytes(message.data.data, message.data.size);
        break;
    case kSystemCreateGroup:
        writer.U32(message.playerId);
        writer.Text(message.name);
        writer.U32(message.data.size);
        writer.Bytes(message.data.data, message.data.size);
        // members is a run of four-byte ids. The count written is whole ids only, and any trailing
        // partial id is not sent.
        writer.U32(message.members.size / 4);
        writer.Bytes(message.members.data, message.members.size / 4 * 4);
        break;
    case kSystemDestroyPlayer:
        writer.U32(message.playerId);
        writer.U32(message.reason);
        break;
    case kSystemTerminateSession:
        writer.U32(message.data.size);
        writer.Bytes(message.data.data, message.data.size);
        break;
    case kSystemPeerInfo:
        writer.U32(message.playerId);
        writer.U32(message.infoFlags);
        // Bit 1 carries the name and bit 2 the data. ReadSystemMessage refuses other bits.
        if (message.infoFlags & 1)
            writer.Text(message.name);
        if (message.infoFlags & 2) {
            writer.U32(message.data.size);
            writer.Bytes(message.data.data, message.data.size);
        }
        break;
    default:
        break;
    }
}

bool ReadSystemMessage(const std::uint8_t* data, std::size_t size, SystemMessage* message)
{
    // Fields that the message type does not use keep their default values. Text and spans point
    // into data.
    Reader reader(data, size);
    *message = SystemMessage{};
    if (!reader.U8(&message->type))
        return false;
    std::uint8_t flag = 0;
    bool ok = true;
    switch (message->type) {
    case kSystemKeepAlive:
        break;
    case kSystemConnect:
        ok = reader.U32(&message->sessionFlags) && reader.Text(&message->password) &&
             reader.SizedBytes(&message->connectData) && reader.Text(&message->name) &&
             reader.SizedBytes(&message->data);
        break;
    case kSystemContactNewPeer:
        ok = reader.Address(&message->address);
        break;
    case kSystemHello:
        ok = reader.U32(&message->playerId);
        break;
    case kSystemReachable:
        ok = reader.Address(&message->address) && reader.U8(&flag) && flag <= 1;
        message->reachable = flag == 1;
        break;
    case kSystemConnectReply:
        ok = reader.U32(&message->result) && reader.U32(&message->hostId) && reader.U32(&message->playerId) &&
             reader.SizedBytes(&message->data);
        break;
    case kSystemCreatePlayer: {
        std::uint8_t host = 0;
        ok = reader.U32(&message->playerId) && reader.U8(&host) && host <= 1 && reader.U8(&flag) && flag <= 1;
        message->isHost = host == 1;
        message->hasAddress = flag == 1;
        if (ok && message->hasAddress)
            ok = reader.Address(&message->address);
        ok = ok && reader.Text(&message->name) && reader.SizedBytes(&message->data);
        break;
    }
    case kSystemCreateGroup: {
        std::uint32_t count = 0;
        ok = reader.U32(&message->playerId) && reader.Text(&message->name) && reader.SizedBytes(&message->data) &&
             reader.U32(&count) && count <= reader.Remaining() / 4 && reader.Bytes(count * 4, &message->members);
        break;
    }
    case kSystemDestroyPlayer:
        ok = reader.U32(&message->playerId) && reader.U32(&message->reason);
        break;
    case kSystemTerminateSession:
        ok = reader.SizedBytes(&message->data);
        break;
    case kSystemPeerInfo:
        ok = reader.U32(&message->playerId) && reader.U32(&message->infoFlags) && message->infoFlags <= 3;
        if (ok && (message->infoFlags & 1))
            ok = reader.Text(&message->name);
        if (ok && (message->infoFlags & 2))
            ok = reader.SizedBytes(&message->data);
        break;
    default:
        return false;
    }
    // The message must use every byte, so trailing data makes it invalid.
    return ok && reader.Remaining() == 0;
}

} // namespace dpwire
