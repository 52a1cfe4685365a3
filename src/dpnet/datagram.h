// The bytes of DirectPlay's own UDP protocol: one writer and one reader for
// every datagram (the enumeration query and response, the frame with its
// acknowledgement block and records, the disconnect notice) and for the
// system messages a frame's records carry.
//
// Network input is hostile: the reader checks every field against what is
// left of the datagram before it takes it, and against the protocol's
// limits before anything is allocated from it. Nothing here allocates for
// what it reads; texts and blocks are handed out as spans of the datagram.
// Pure code over bytes: it is also built for the build machine, where its
// tests run under AddressSanitizer and UBSan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dpwire {

constexpr std::uint16_t kProtocolIdentifier = 0x4539;
enum PacketType : std::uint8_t {
    kPacketEnumQuery = 0,
    kPacketEnumResponse = 1,
    kPacketFrame = 2,
    kPacketDisconnect = 3,
};

constexpr std::size_t kHeaderSize = 3;
constexpr std::size_t kDatagramCapacity = 8192;
// A frame is filled to at most this many bytes.
constexpr std::size_t kSafeFrameSize = 1250;
// Messages travel in parts of at most this many bytes.
constexpr std::uint32_t kPartSize = 1000;
// A reassembled message is at most 16 MiB.
constexpr std::uint32_t kMaxMessageSize = 16u << 20;
constexpr std::uint32_t kMaxParts = (kMaxMessageSize + kPartSize - 1) / kPartSize;
constexpr std::uint32_t kMaxEnumQueryData = 983;
constexpr std::uint32_t kMaxEnumResponseData = 1200;
// Reliable numbers are taken only below first + this; an acknowledgement
// block's window is never longer.
constexpr std::uint32_t kReceiveWindow = 4096;
// The acknowledgement block never takes more, so a frame keeps room for its
// first record.
constexpr std::size_t kAckBlockBudget = 200;

// Record flags.
constexpr std::uint8_t kRecordSystem = 0x01;
constexpr std::uint8_t kRecordReliable = 0x02;
constexpr std::uint8_t kRecordSequential = 0x04;
constexpr std::uint8_t kRecordCoalesced = 0x08;
constexpr std::uint8_t kRecordMultiPart = 0x10;
constexpr std::uint8_t kRecordEnd = 0xFF;

// An IPv4 endpoint: the address's bytes in network order and the port in
// host order.
struct Endpoint {
    std::uint8_t ip[4] = {};
    std::uint16_t port = 0;

    bool operator==(const Endpoint& other) const
    {
        return port == other.port && ip[0] == other.ip[0] && ip[1] == other.ip[1] && ip[2] == other.ip[2] &&
               ip[3] == other.ip[3];
    }
    bool operator!=(const Endpoint& other) const { return !(*this == other); }
    bool IsAny() const { return !ip[0] && !ip[1] && !ip[2] && !ip[3]; }
    std::uint32_t Key() const
    {
        return std::uint32_t(ip[0]) << 24 | std::uint32_t(ip[1]) << 16 | std::uint32_t(ip[2]) << 8 | ip[3];
    }
};

// Bytes of the datagram: a place and a size.
struct Span {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
};

// A UTF-16 text of the datagram: its units, unaligned, little-endian.
struct WireText {
    const std::uint8_t* units = nullptr;
    std::uint32_t count = 0;
};

class Writer {
public:
    Writer(std::uint8_t* data, std::size_t capacity) : mData(data), mCapacity(capacity) {}

    void U8(std::uint8_t value);
    void U16(std::uint16_t value);
    void U32(std::uint32_t value);
    // Shortest LEB128 form.
    void Varint(std::uint32_t value);
    void Bytes(const void* data, std::size_t size);
    void Guid(const std::uint8_t (&guid)[16]) { Bytes(guid, 16); }
    // The unit count as a u32, then the units.
    void Text(const std::uint16_t* units, std::uint32_t count);
    void Text(const WireText& text);
    // Length 16, family 2, the port and the address in network order,
    // eight zero bytes.
    void Address(const Endpoint& endpoint);
    void Header(PacketType type);

    std::size_t Position() const { return mPosition; }
    // A write that did not fit was dropped, and so is the datagram.
    bool Overflowed() const { return mOverflowed; }
    const std::uint8_t* Data() const { return mData; }

private:
    bool Room(std::size_t size);

    std::uint8_t* mData;
    std::size_t mCapacity;
    std::size_t mPosition = 0;
    bool mOverflowed = false;
};

// Every read checks what is left; a failed read leaves the reader failed,
// and every later read fails too.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

    bool U8(std::uint8_t* value);
    bool U16(std::uint16_t* value);
    bool U32(std::uint32_t* value);
    // At most five bytes and 32 bits.
    bool Varint(std::uint32_t* value);
    bool Bytes(std::uint32_t size, Span* span);
    bool Guid(std::uint8_t (&guid)[16]);
    // A u32 size and that many bytes.
    bool SizedBytes(Span* span);
    bool Text(WireText* text);
    // Length 16 and family 2; the padding is not looked at.
    bool Address(Endpoint* endpoint);
    // The protocol identifier, and the type.
    bool Header(std::uint8_t* type);

    std::size_t Remaining() const { return mFailed ? 0 : mSize - mPosition; }
    std::size_t Position() const { return mPosition; }
    bool Failed() const { return mFailed; }

private:
    bool Fail()
    {
        mFailed = true;
        return false;
    }

    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPosition = 0;
    bool mFailed = false;
};

// --- Host enumeration ----------------------------------------------------------------

struct EnumQuery {
    bool hasApplication = false;
    std::uint8_t application[16] = {};
    std::uint32_t tick = 0;
    Span data;
};
void WriteEnumQuery(Writer& writer, const EnumQuery& query);
// The whole datagram, header included; false for anything else or broken.
bool ReadEnumQuery(const std::uint8_t* datagram, std::size_t size, EnumQuery* query);

struct EnumResponse {
    std::uint32_t tick = 0;
    std::uint32_t sessionFlags = 0;
    std::uint8_t instance[16] = {};
    std::uint8_t application[16] = {};
    std::uint32_t maxPlayers = 0;
    std::uint32_t currentPlayers = 0;
    WireText sessionName;
    Span applicationReserved;
    Span response;
};
void WriteEnumResponse(Writer& writer, const EnumResponse& response);
bool ReadEnumResponse(const std::uint8_t* datagram, std::size_t size, EnumResponse* response);

// --- Frames -------------------------------------------------------------------------

struct FrameHeader {
    std::uint8_t sender = 0;   // the sender's connection id
    std::uint8_t receiver = 0; // the receiver's id as the sender learned it, or 0
};
void WriteFrameHeader(Writer& writer, const FrameHeader& header);
// After the 3-byte header: the two ids.
bool ReadFrameHeader(Reader& reader, FrameHeader* header);

// What the other side reports of the reliable numbers it received.
struct AckReport {
    std::uint32_t first = 0;             // every number below has arrived
    std::vector<std::uint8_t> received;  // entry i: number first + i arrived
    bool Has(std::uint32_t number) const
    {
        if (number < first)
            return true;
        std::uint64_t index = std::uint64_t(number) - first;
        return index < received.size() && received[index];
    }
};
// Runs must add up to the count, the window must end with a received run,
// and no window is longer than kReceiveWindow.
bool ReadAckBlock(Reader& reader, AckReport* report);

// The receive state of the other side's reliable numbers: what a frame's
// acknowledgement block reports.
class ReceiveWindow {
public:
    enum class Mark { New, Duplicate, OutOfWindow };
    // Records one number; OutOfWindow (nothing recorded) at or past first +
    // kReceiveWindow.
    Mark Add(std::uint32_t number);
    // Whether a number may be recorded (it is new and inside the window).
    bool Accepts(std::uint32_t number) const;
    bool Received(std::uint32_t number) const;
    std::uint32_t First() const { return mFirst; }
    std::size_t WindowLength() const { return mWindow.size(); }
    // Set by every Add, cleared when a frame carried the state.
    bool Changed() const { return mChanged; }
    void ClearChanged() { mChanged = false; }
    // The block; within kAckBlockBudget bytes, later runs left for a later
    // frame.
    void Write(Writer& writer) const;

private:
    std::uint32_t mFirst = 0;
    // Entry i: number mFirst + i arrived. Empty, or false first and true last.
    std::vector<std::uint8_t> mWindow;
    bool mChanged = false;
};

struct Record {
    std::uint8_t flags = 0;
    std::uint32_t partIndex = 0;  // multi-part
    std::uint32_t totalParts = 1; // multi-part: 2 or more
    std::uint32_t reliable = 0;   // reliable
    std::uint32_t sequential = 0; // sequential
    std::uint32_t distance = 0;   // sequential: sequential number minus base
    Span data;
};
enum class RecordRead { Record, End, Malformed };
// One record, or the end of the list. A record of size 0 or above a part,
// unknown flags, a multi-part record that is not reliable or is a system
// message, total parts below 2 or past the largest message, an index at or
// past the total, and a distance past the sequential number are malformed.
RecordRead ReadRecord(Reader& reader, Record* record);
void WriteRecord(Writer& writer, const Record& record);
// What a record of that kind and data size takes at most.
std::size_t RecordSizeBound(std::uint8_t flags, std::uint32_t size);

// --- System messages ------------------------------------------------------------------

enum SystemType : std::uint8_t {
    kSystemKeepAlive = 0,
    kSystemConnect = 1,
    kSystemContactNewPeer = 2,
    kSystemHello = 3,
    kSystemReachable = 4,
    kSystemConnectReply = 5,
    kSystemCreatePlayer = 6,
    kSystemCreateGroup = 7,
    kSystemDestroyPlayer = 8,
    kSystemTerminateSession = 10,
    kSystemPeerInfo = 11,
};

// Every field any system message carries; each type uses its own.
struct SystemMessage {
    std::uint8_t type = kSystemKeepAlive;
    std::uint32_t sessionFlags = 0; // connect
    WireText password;              // connect
    Span connectData;               // connect
    WireText name;                  // connect, create player and group, peer info
    Span data;                      // connect (player data), reply, create player and group, terminate, peer info
    Endpoint address;               // contact, reachable, create player
    bool hasAddress = false;        // create player
    bool reachable = false;         // reachable
    std::uint32_t result = 0;       // reply
    std::uint32_t hostId = 0;       // reply
    std::uint32_t playerId = 0;     // hello, reply, create player, create group (the group), destroy, peer info
    bool isHost = false;            // create player
    std::uint32_t reason = 0;       // destroy player
    std::uint32_t infoFlags = 0;    // peer info
    Span members;                   // create group: the member ids, u32 each
};
void WriteSystemMessage(Writer& writer, const SystemMessage& message);
// The bytes of a player's announcement with its address (a create player
// message): the largest system message a player's name and data travel
// in. A player whose announcement exceeds a part cannot be made known.
std::uint64_t PlayerAnnouncementSize(std::uint64_t nameUnits, std::uint64_t dataSize);
// The whole record's data; false for an unknown type, a field past the end
// or bytes left over.
bool ReadSystemMessage(const std::uint8_t* data, std::size_t size, SystemMessage* message);

// Little-endian u32 at a place.
inline std::uint32_t LoadU32(const std::uint8_t* at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

} // namespace dpwire
