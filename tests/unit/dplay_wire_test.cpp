// DirectPlay's datagrams against the golden bytes generated from the
// protocol's tables: the writer makes them, the reader reads them back
// field for field; and every hostile variant of them is read within its
// bytes (built for the build machine too, under AddressSanitizer and UBSan).
#include "dplay_golden.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The golden cases are loaded once through a static local; each call returns a copy.
std::vector<GoldenCase> Cases()
{
    static const std::vector<GoldenCase> cases = LoadGoldenCases();
    return cases;
}

// The writer gets a full datagram's capacity, and the test expects no overflow. The buffer is then
// cut to the writer's position, so the comparison sees only the written bytes.
Bytes Written(const std::function<void(dpwire::Writer&)>& write)
{
    Bytes bytes(dpwire::kDatagramCapacity);
    dpwire::Writer writer(bytes.data(), bytes.size());
    write(writer);
    EXPECT_FALSE(writer.Overflowed());
    bytes.resize(writer.Position());
    return bytes;
}

Bytes SpanBytes(const dpwire::Span& span)
{
    return Bytes(span.data, span.data + span.size);
}

Bytes TextBytes(const dpwire::WireText& text)
{
    // Each text unit is two bytes: a count of 5 yields 10 bytes.
    return Bytes(text.units, text.units + std::size_t(text.count) * 2);
}

dpwire::Span SpanOf(const Bytes& bytes)
{
    return {bytes.data(), static_cast<std::uint32_t>(bytes.size())};
}

dpwire::WireText TextOf(const Bytes& bytes)
{
    // The unit count is the byte count halved. An odd byte drops out: 7 bytes give 3 units.
    return {bytes.data(), static_cast<std::uint32_t>(bytes.size() / 2)};
}

// A receive window holding every number below `first` and the window's
// received entries.
dpwire::ReceiveWindow WindowOf(std::uint32_t first, const Bytes& bits)
{
    // Example: first 3 with bits {0, 1} adds 0, 1 and 2, then 4. Number 3 stays missing, as bit 0
    // says.
    dpwire::ReceiveWindow window;
    for (std::uint32_t number = 0; number < first; ++number)
        window.Add(number);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i])
            window.Add(first + static_cast<std::uint32_t>(i));
    }
    return window;
}

void ExpectReport(const dpwire::AckReport& report, std::uint32_t first, const Bytes& bits)
{
    // The report must match both the window's first number and the received flags, entry for
    // entry.
    EXPECT_EQ(report.first, first);
    EXPECT_EQ(report.received, bits);
}

void ExpectRecord(const dpwire::Record& read, const GoldenRecord& golden)
{
    EXPECT_EQ(read.flags, golden.record.flags);
    // Part index and total are compared only when the golden record has the multi-part flag.
    if (golden.record.flags & dpwire::kRecordMultiPart) {
        EXPECT_EQ(read.partIndex, golden.record.partIndex);
        EXPECT_EQ(read.totalParts, golden.record.totalParts);
    }
    // The delivery fields and the payload bytes are compared for every record, whatever its flags.
    EXPECT_EQ(read.reliable, golden.record.reliable);
    EXPECT_EQ(read.sequential, golden.record.sequential);
    EXPECT_EQ(read.distance, golden.record.distance);
    EXPECT_EQ(SpanBytes(read.data), golden.data);
}

// The system message a golden case describes; the blocks it points into
// live in `keep`.
dpwire::SystemMessage SystemOf(const GoldenCase& golden, std::vector<Bytes>& keep)
{
    // Each field's bytes are appended to keep, and spans point into those vectors. The reserve
    // below runs before the first call, and this function makes only five such calls, so keep
    // never reallocates and no span is left dangling. A missing key gives an empty block.
    auto bytes = [&](const char* key) -> const Bytes& {
        keep.push_back(golden.Has(key) ? golden.Bytes(key) : Bytes{});
        return keep.back();
    };
    keep.reserve(16);
    dpwire::SystemMessage message;
    message.type = static_cast<std::uint8_t>(golden.Number("type"));
    // A key absent from the case reads as 0.
    auto number = [&](const char* key) { return golden.Has(key) ? static_cast<std::uint32_t>(golden.Number(key)) : 0u; };
    message.sessionFlags = number("flags");
    message.password = TextOf(bytes("password"));
    message.connectData = SpanOf(bytes("connectdata"));
    message.name = TextOf(bytes("name"));
    message.data = SpanOf(bytes("data"));
    message.members = SpanOf(bytes("members"));
    message.hasAddress = golden.Has("address");
    if (message.hasAddress)
        message.address = golden.Endpoint("address");
    message.reachable = number("reachable") != 0;
    message.result = number("result");
    message.hostId = number("host");
    // The host marker is set only for a create-player message whose host value is nonzero. The
    // same key fills hostId above for every type.
    message.isHost = message.type == dpwire::kSystemCreatePlayer && number("host") != 0;
    message.playerId = number("player");
    message.reason = number("reason");
    message.infoFlags = number("infoflags");
    return message;
}

// The address is compared only when one is expected. isHost and hasAddress are compared only for
// create-player, and hostId only for a connect reply, matching the fields each type carries.
void ExpectSameSystem(const dpwire::SystemMessage& read, const dpwire::SystemMessage& expected)
{
    EXPECT_EQ(read.type, expected.type);
    EXPECT_EQ(read.sessionFlags, expected.sessionFlags);
    EXPECT_EQ(TextBytes(read.password), TextBytes(expected.password));
    EXPECT_EQ(SpanBytes(read.connectData), SpanBytes(expected.connectData));
    EXPECT_EQ(TextBytes(read.name), TextBytes(expected.name));
    EXPECT_EQ(SpanBytes(read.data), SpanBytes(expected.data));
    EXPECT_EQ(SpanBytes(read.members), SpanBytes(expected.members));
    if (expected.hasAddress) {
        EXPECT_TRUE(read.address == expected.address);
    }
    EXPECT_EQ(read.reachable, expected.reachable);
    EXPECT_EQ(read.result, expected.result);
    EXPECT_EQ(read.playerId, expected.playerId);
    EXPECT_EQ(read.reason, expected.reason);
    EXPECT_EQ(read.infoFlags, expected.infoFlags);
    if (expected.type == dpwire::kSystemCreatePlayer) {
        EXPECT_EQ(read.isHost, expected.isHost);
        EXPECT_EQ(read.hasAddress, expected.hasAddress);
    }
    if (expected.type == dpwire::kSystemConnectReply) {
        EXPECT_EQ(read.hostId, expected.hostId);
    }
}

// Each case is dispatched on its kind. The writer must reproduce the golden bytes exactly, and the
// reader must parse those same bytes back into the fields used to write them.
TEST(DPlayWire, GoldenDatagramsAreWrittenAndReadBackFieldForField)
{
    std::vector<GoldenCase> cases = Cases();
    // Requiring more than 40 cases makes an empty or cut-short golden set fail, rather than pass
    // with nothing checked.
    ASSERT_GT(cases.size(), 40u);
    for (const GoldenCase& golden : cases) {
        SCOPED_TRACE(golden.name);
        const Bytes& expected = golden.bytes;
        if (golden.kind == "varint") {
            auto value = static_cast<std::uint32_t>(golden.Number("value"));
            EXPECT_EQ(Written([&](dpwire::Writer& w) { w.Varint(value); }), expected);
            dpwire::Reader reader(expected.data(), expected.size());
            std::uint32_t read = 0;
            EXPECT_TRUE(reader.Varint(&read));
            EXPECT_EQ(read, value);
        } else if (golden.kind == "enum_query") {
            Bytes data = golden.Bytes("data");
            // Without an "app" key, the application is 16 zero bytes and hasApplication is false.
            // The read-back must agree on both.
            Bytes application = golden.Has("app") ? golden.Bytes("app") : Bytes(16, 0);
            dpwire::EnumQuery query;
            query.hasApplication = golden.Has("app");
            std::memcpy(query.application, application.data(), 16);
            query.tick = static_cast<std::uint32_t>(golden.Number("tick"));
            query.data = SpanOf(data);
            EXPECT_EQ(Written([&](dpwire::Writer& w) { dpwire::WriteEnumQuery(w, query); }), expected);
            dpwire::EnumQuery read;
            ASSERT_TRUE(dpwire::ReadEnumQuery(expected.data(), expected.size(), &read));
            EXPECT_EQ(read.hasApplication, query.hasApplication);
            EXPECT_EQ(Bytes(read.application, read.application + 16), application);
            EXPECT_EQ(read.tick, query.tick);
            EXPECT_EQ(SpanBytes(read.data), data);
        } else if (golden.kind == "enum_response") {
            Bytes instance = golden.Bytes("instance"), application = golden.Bytes("application"),
                  name = golden.Bytes("name"), reserved = golden.Bytes("reserved"), answer = golden.Bytes("response");
            dpwire::EnumResponse response;
            response.tick = static_cast<std::uint32_t>(golden.Number("tick"));
            response.sessionFlags = static_cast<std::uint32_t>(golden.Number("flags"));
            std::memcpy(response.instance, instance.data(), 16);
            std::memcpy(response.application, application.data(), 16);
            response.maxPlayers = static_cast<std::uint32_t>(golden.Number("max"));
            response.currentPlayers = static_cast<std::uint32_t>(golden.Number("current"));
            response.sessionName = TextOf(name);
            response.applicationReserved = SpanOf(reserved);
            response.response = SpanOf(answer);
            EXPECT_EQ(Written([&](dpwire::Writer& w) { dpwire::WriteEnumResponse(w, response); }), expected);
            dpwire::EnumResponse read;
            ASSERT_TRUE(dpwire::ReadEnumResponse(expected.data(), expected.size(), &read));
            EXPECT_EQ(read.tick, response.tick);
            EXPECT_EQ(read.sessionFlags, response.sessionFlags);
            EXPECT_EQ(Bytes(read.instance, read.instance + 16), instance);
            EXPECT_EQ(Bytes(read.application, read.application + 16), application);
            EXPECT_EQ(read.maxPlayers, response.maxPlayers);
            EXPECT_EQ(read.currentPlayers, response.currentPlayers);
            EXPECT_EQ(TextBytes(read.sessionName), name);
            EXPECT_EQ(SpanBytes(read.applicationReserved), reserved);
            EXPECT_EQ(SpanBytes(read.response), answer);
        } else if (golden.kind == "disconnect") {
            // A disconnect is a bare header; only the writing side is checked here.
            EXPECT_EQ(Written([](dpwire::Writer& w) { w.Header(dpwire::kPacketDisconnect); }), expected);
        } else if (golden.kind == "ack" || golden.kind == "ack_cut") {
            auto first = static_cast<std::uint32_t>(golden.Number("first"));
            Bytes bits = golden.Bytes("bits");
            dpwire::ReceiveWindow window = WindowOf(first, bits);
            EXPECT_EQ(Written([&](dpwire::Writer& w) { window.Write(w); }), expected);
            // The written block must fit the ack budget. For "ack_cut", the read-back holds only
            // the "kept" flags, fewer than were added, while plain "ack" must return every bit.
            EXPECT_LE(expected.size(), dpwire::kAckBlockBudget);
            dpwire::Reader reader(expected.data(), expected.size());
            dpwire::AckReport report;
            ASSERT_TRUE(dpwire::ReadAckBlock(reader, &report));
            ExpectReport(report, first, golden.kind == "ack" ? bits : golden.Bytes("kept"));
        } else if (golden.kind == "record") {
            EXPECT_EQ(Written([&](dpwire::Writer& w) { dpwire::WriteRecord(w, golden.records[0].record); }), expected);
            dpwire::Reader reader(expected.data(), expected.size());
            dpwire::Record read;
            ASSERT_EQ(dpwire::ReadRecord(reader, &read), dpwire::RecordRead::Record);
            ExpectRecord(read, golden.records[0]);
            // A lone record must use up all of its bytes, leaving nothing after it.
            EXPECT_EQ(reader.Remaining(), 0u);
        } else if (golden.kind == "frame") {
            auto first = static_cast<std::uint32_t>(golden.Number("first"));
            Bytes bits = golden.Bytes("bits");
            dpwire::FrameHeader header{static_cast<std::uint8_t>(golden.Number("sender")),
                                       static_cast<std::uint8_t>(golden.Number("receiver"))};
            dpwire::ReceiveWindow window = WindowOf(first, bits);
            EXPECT_EQ(Written([&](dpwire::Writer& w) {
                          dpwire::WriteFrameHeader(w, header);
                          window.Write(w);
                          for (const GoldenRecord& record : golden.records)
                              dpwire::WriteRecord(w, record.record);
                          // The end marker closes the record list. After the last golden record,
                          // ReadRecord must report End rather than another record.
                          w.U8(dpwire::kRecordEnd);
                      }),
                      expected);
            dpwire::Reader reader(expected.data(), expected.size());
            std::uint8_t type;
            dpwire::FrameHeader readHeader;
            dpwire::AckReport report;
            // The frame is read in the order it was written: packet header and type, frame header,
            // ack block, records, then end.
            ASSERT_TRUE(reader.Header(&type));
            EXPECT_EQ(type, dpwire::kPacketFrame);
            ASSERT_TRUE(dpwire::ReadFrameHeader(reader, &readHeader));
            EXPECT_EQ(readHeader.sender, header.sender);
            EXPECT_EQ(readHeader.receiver, header.receiver);
            ASSERT_TRUE(dpwire::ReadAckBlock(reader, &report));
            ExpectReport(report, first, bits);
            for (const GoldenRecord& record : golden.records) {
                dpwire::Record read;
                ASSERT_EQ(dpwire::ReadRecord(reader, &read), dpwire::RecordRead::Record);
                ExpectRecord(read, record);
            }
            dpwire::Record end;
            EXPECT_EQ(dpwire::ReadRecord(reader, &end), dpwire::RecordRead::End);
        } else if (golden.kind == "system") {
            std::vector<Bytes> keep;
            dpwire::SystemMessage message = SystemOf(golden, keep);
            EXPECT_EQ(Written([&](dpwire::Writer& w) { dpwire::WriteSystemMessage(w, message); }), expected);
            dpwire::SystemMessage read;
            // The read-back message is checked against the message built from the case, not
            // against the case's raw fields.
            ASSERT_TRUE(dpwire::ReadSystemMessage(expected.data(), expected.size(), &read));
            ExpectSameSystem(read, message);
        }
    }
}

TEST(DPlayWire, ReceiveWindowTakesNumbersOnceAndOnlyInsideTheWindow)
{
    dpwire::ReceiveWindow window;
    // After 0, 2 and 3, the first missing number is 1, so First is 1. The window spans 1 through
    // 3, which is length 3.
    EXPECT_EQ(window.Add(0), dpwire::ReceiveWindow::Mark::New);
    EXPECT_EQ(window.Add(2), dpwire::ReceiveWindow::Mark::New);
    EXPECT_EQ(window.Add(3), dpwire::ReceiveWindow::Mark::New);
    EXPECT_EQ(window.First(), 1u);
    EXPECT_EQ(window.WindowLength(), 3u);
    EXPECT_EQ(window.Add(3), dpwire::ReceiveWindow::Mark::Duplicate);
    // Filling the gap at 1 lets the window pass 1, 2 and 3 at once, so First becomes 4 and the
    // length 0.
    EXPECT_EQ(window.Add(1), dpwire::ReceiveWindow::Mark::New);
    EXPECT_EQ(window.First(), 4u);
    EXPECT_EQ(window.WindowLength(), 0u);
    // A repeat of a number the window has passed asks for the
    // acknowledgement to go out again: the sender missed it.
    for (std::uint32_t repeat : {0u, 3u}) {
        // The changed flag is cleared before each repeat, so Changed reflects only that one Add.
        window.ClearChanged();
        EXPECT_EQ(window.Add(repeat), dpwire::ReceiveWindow::Mark::Duplicate);
        EXPECT_TRUE(window.Changed()) << repeat;
    }

    struct Row {
        std::uint32_t offset;
        dpwire::ReceiveWindow::Mark mark;
    };
    // From a fresh window, offset 4095 is still accepted and 4096 is refused. A number just below
    // the 32-bit limit is refused as well. No Add may leave the window longer than kReceiveWindow.
    for (Row row : {Row{4095, dpwire::ReceiveWindow::Mark::New}, Row{4096, dpwire::ReceiveWindow::Mark::OutOfWindow},
                    Row{0xFFFFFFFF - 4, dpwire::ReceiveWindow::Mark::OutOfWindow}}) {
        dpwire::ReceiveWindow fresh;
        EXPECT_EQ(fresh.Add(row.offset), row.mark) << row.offset;
        EXPECT_LE(fresh.WindowLength(), dpwire::kReceiveWindow);
    }
    // A block always reads back as no more than what arrived.
    dpwire::ReceiveWindow scattered;
    // Odd numbers from 1 to 4095 leave a gap before each one, the most scattered pattern possible.
    // The block may then be cut to its budget, so the test checks only that every reported number
    // truly arrived, and that 1 is still reported.
    for (std::uint32_t number = 1; number < 4096; number += 2)
        scattered.Add(number);
    Bytes block = Written([&](dpwire::Writer& w) { scattered.Write(w); });
    EXPECT_LE(block.size(), dpwire::kAckBlockBudget);
    dpwire::Reader reader(block.data(), block.size());
    dpwire::AckReport report;
    ASSERT_TRUE(dpwire::ReadAckBlock(reader, &report));
    for (std::uint32_t number = 0; number < 4200; ++number) {
        if (report.Has(number)) {
            EXPECT_TRUE(scattered.Received(number)) << number;
        }
    }
    EXPECT_TRUE(report.Has(1));
}

TEST(DPlayWire, BrokenFieldsAreRefused)
{
    struct Row {
        const char* name;
        Bytes bytes;
    };
    // Each row is one datagram broken in the single way its name gives.
    const std::vector<Row> rows = {
        {"six-byte varint", {0x39, 0x45, 0x02, 0x33, 0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00, 0xFF}},
        {"varint past 32 bits", {0x39, 0x45, 0x02, 0x33, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0xFF}},
        {"runs short of the count", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x05, 0x02, 0x05, 0x00, 0xFF}},
        {"runs past the count", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x03, 0x01, 0x01, 0x01, 0x00, 0xFF}},
        {"window past 4,096", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x81, 0x20, 0x01, 0x00, 0xFF}},
        {"record of size 0", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}},
        {"total parts 1", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x01, 0x41, 0xFF}},
        {"index at total", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x00, 0x12, 0x02, 0x02, 0x00, 0x01, 0x41, 0xFF}},
        {"no end", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x41}},
        {"record past the end", {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0x41, 0xFF}},
        {"text of 0xFFFFFFFF units",
         {0x39, 0x45, 0x02, 0x33, 0x00, 0x00, 0x00, 0x0F, 0x00, 0x01, 0x01, 0x09, 0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF}},
        {"enumeration query of 984 bytes", [] {
             // The 12 leading bytes are followed by 984 zero bytes added by resize.
             Bytes bytes = {0x39, 0x45, 0x00, 0x00, 0, 0, 0, 0, 0xD8, 0x03, 0, 0};
             bytes.resize(bytes.size() + 984);
             return bytes;
         }()},
        {"disconnect with a tail", {0x39, 0x45, 0x03, 0x00}},
        {"another protocol", {0x45, 0x39, 0x02, 0x33, 0x00, 0x00, 0x00, 0xFF}},
    };
    // WalkDatagram must refuse every row.
    for (const Row& row : rows)
        EXPECT_FALSE(WalkDatagram(row.bytes.data(), row.bytes.size())) << row.name;
}

TEST(DPlayWire, EveryHostileVariantIsReadWithinItsBytes)
{
    // Every intact golden datagram must walk successfully first, so that the refusals below are
    // caused by the damage, not by the walker.
    std::vector<std::vector<std::uint8_t>> datagrams = GoldenDatagrams(Cases());
    ASSERT_FALSE(datagrams.empty());
    for (const auto& datagram : datagrams)
        EXPECT_TRUE(WalkDatagram(datagram.data(), datagram.size()));
    std::size_t seen = 0;
    ForEachHostileDatagram(datagrams, 200000, 0x5EED, [&](const std::vector<std::uint8_t>& variant) {
        // An allocation of exactly its size: a read past it is caught.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[variant.size() + (variant.empty() ? 1 : 0)]);
        if (!variant.empty())
            std::memcpy(exact.get(), variant.data(), variant.size());
        // The walker's verdict is ignored here; this test only checks that reading stays within
        // the bytes.
        WalkDatagram(exact.get(), variant.size());
        ++seen;
    });
    // The count of variants walked must exceed the 200,000 passed to the generator.
    EXPECT_GT(seen, 200000u);
}

} // namespace
