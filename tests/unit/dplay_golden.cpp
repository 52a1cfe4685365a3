/*
 * Turns a generated text file of DirectPlay wire cases into test data, builds whole datagrams from
 * it, and derives hostile variants to feed a parser. LoadGoldenCases parses each line into a
 * GoldenCase whose records carry spans into that case's own byte vectors. GoldenDatagrams passes
 * datagram-kind cases through as they are and wraps record and system cases in frames with
 * FrameOf. ForEachHostileDatagram takes those datagrams, adds the hand-made Breakages and seeded
 * mutations, and hands every variant to a callback, for which WalkDatagram reads every field the
 * network side would. Record spans point into their case's vectors, so a case must outlive any
 * framing of its records.
 */
#include "dplay_golden.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Reads pairs of hex digits into bytes; "-" stands for no bytes, and an odd last digit is dropped,
// so "0A1" gives {0x0A}. A non-hex pair makes std::stoul throw.
std::vector<std::uint8_t> FromHex(const std::string& text)
{
    std::vector<std::uint8_t> bytes;
    if (text == "-")
        return bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

// Consecutive separators give empty parts, but a trailing separator adds none, so "a,,b," gives
// {"a", "", "b"}.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// Stores value little-endian over four bytes starting at `at`, so 0x11223344 becomes 44 33 22 11;
// the caller keeps at + 4 within the vector.
void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A frame around records: header, an empty acknowledgement block, the
// records, the end.
std::vector<std::uint8_t> FrameOf(const std::vector<dpwire::Record>& records, std::uint8_t sender = 0x33,
                                  std::uint8_t receiver = 0)
{
    // Starts at full datagram capacity so the writer has room, then is cut down to what was
    // written.
    std::vector<std::uint8_t> bytes(dpwire::kDatagramCapacity);
    dpwire::Writer writer(bytes.data(), bytes.size());
    dpwire::WriteFrameHeader(writer, {sender, receiver});
    writer.Varint(0);
    writer.Varint(0);
    for (const dpwire::Record& record : records)
        dpwire::WriteRecord(writer, record);
    writer.U8(dpwire::kRecordEnd);
    bytes.resize(writer.Position());
    return bytes;
}

// Builds a reliable, coalesced system record; a nonzero sequential number also sets the sequential
// flag and a distance equal to that number. The record only points at `data`, which must outlive
// the writing of the record.
dpwire::Record SystemRecord(const std::vector<std::uint8_t>& data, std::uint32_t reliable, std::uint32_t sequential)
{
    dpwire::Record record;
    record.flags = dpwire::kRecordSystem | dpwire::kRecordReliable | dpwire::kRecordCoalesced |
                   (sequential ? dpwire::kRecordSequential : 0);
    record.reliable = reliable;
    record.sequential = sequential;
    record.distance = sequential;
    record.data = {data.data(), static_cast<std::uint32_t>(data.size())};
    return record;
}

// Frames the hand-made breakages: what no peer of the protocol sends.
std::vector<std::vector<std::uint8_t>> Breakages()
{
    std::vector<std::vector<std::uint8_t>> out;
    const std::uint8_t header[] = {0x39, 0x45, 0x02, 0x33, 0x00};
    auto frame = [&](std::initializer_list<std::uint8_t> rest) {
        std::vector<std::uint8_t> bytes(header, header + sizeof header);
        bytes.insert(bytes.end(), rest);
        out.push_back(bytes);
    };
    // A varint of six bytes, and one of five with bits past 32.
    frame({0x80, 0x80, 0x80, 0x80, 0x80, 0x01, 0x00, 0xFF});
    frame({0xFF, 0xFF, 0xFF, 0xFF, 0x1F, 0x00, 0xFF});
    // Runs that do not add up to the count, too long, or never end.
    frame({0x00, 0x05, 0x02, 0x05, 0x00, 0xFF});
    frame({0x00, 0x03, 0x01, 0x01, 0x01, 0x00, 0xFF});
    frame({0x00, 0x05, 0x00, 0xFF});
    frame({0x00, 0x04, 0x01});
    frame({0x00, 0x81, 0x20, 0x01, 0x00, 0xFF}); // a window of 4,097
    frame({0x00, 0x00, 0x02, 0x00, 0x00, 0xFF}); // a record of size 0
    frame({0x00, 0x00, 0x12, 0x00, 0x01, 0x00, 0x01, 0x41, 0xFF}); // total parts 1
    frame({0x00, 0x00, 0x12, 0x02, 0x02, 0x00, 0x01, 0x41, 0xFF}); // index at the total
    frame({0x00, 0x00, 0x10, 0x00, 0x02, 0x01, 0x41, 0xFF});       // multi-part, not reliable
    frame({0x00, 0x00, 0x06, 0x00, 0x01, 0x02, 0x01, 0x41, 0xFF}); // distance past the number
    frame({0x00, 0x00, 0x40, 0x01, 0x41, 0xFF});                   // unknown flags
    // Reliable numbers at the window's edge and far beyond it.
    for (std::uint32_t number : {4095u, 4096u, 0xFFFFFFFFu}) {
        std::vector<std::uint8_t> keepAlive = {0x00};
        // Each frame holds one single-byte system record with number as its reliable number and no
        // sequential number.
        out.push_back(FrameOf({SystemRecord(keepAlive, number, 0)}));
    }
    // Texts and sizes of 0xFFFFFFFF inside system messages.
    std::vector<std::uint8_t> connect = {0x01, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    out.push_back(FrameOf({SystemRecord(connect, 0, 1)}));
    std::vector<std::uint8_t> info = {0x0B, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00};
    out.push_back(FrameOf({SystemRecord(info, 0, 1)}));
    std::vector<std::uint8_t> group = {0x07, 1, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x3F};
    out.push_back(FrameOf({SystemRecord(group, 0, 1)}));
    // An enumeration answer whose name claims 0xFFFFFFFF units.
    std::vector<std::uint8_t> response(55, 0);
    response[0] = 0x39;
    response[1] = 0x45;
    response[2] = 0x01;
    Put32(response, 51, 0xFFFFFFFF);
    out.push_back(response);
    // Multi-part messages: a part far past any sensible total, the last
    // part missing, parts of a message that never completes.
    for (std::uint32_t index : {0u, 5u, dpwire::kMaxParts - 1}) {
        // Each part is a full kPartSize of 0x5A, sent alone in its own frame, with its reliable
        // number equal to its index and kMaxParts claimed as the total.
        std::vector<std::uint8_t> part(dpwire::kPartSize, 0x5A);
        dpwire::Record record;
        record.flags = dpwire::kRecordReliable | dpwire::kRecordMultiPart;
        record.partIndex = index;
        record.totalParts = dpwire::kMaxParts;
        record.reliable = index;
        record.data = {part.data(), static_cast<std::uint32_t>(part.size())};
        out.push_back(FrameOf({record}));
    }
    return out;
}

} // namespace

// Base 0 lets a field be written in decimal, 0x hex or leading-zero octal; a missing key makes
// fields.at throw std::out_of_range.
std::uint64_t GoldenCase::Number(const std::string& key) const
{
    return std::stoull(fields.at(key), nullptr, 0);
}

std::vector<std::uint8_t> GoldenCase::Bytes(const std::string& key) const
{
    const std::string& value = fields.at(key);
    // Drops the two-character prefix, so the value needs at least two characters or substr throws.
    std::string body = value.substr(2);
    if (value.rfind("h:", 0) == 0)
        return FromHex(body);
    if (value.rfind("u:", 0) == 0) {
        std::vector<std::uint8_t> bytes;
        // Each four hex digits are one 16-bit unit stored low byte first, so "u:0041" gives {0x41,
        // 0x00}; "-" gives nothing and a trailing group shorter than four digits is ignored.
        for (std::size_t i = 0; body != "-" && i + 3 < body.size(); i += 4) {
            auto unit = static_cast<std::uint16_t>(std::stoul(body.substr(i, 4), nullptr, 16));
            bytes.push_back(static_cast<std::uint8_t>(unit));
            bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return bytes;
    }
    // Any other prefix is read as bits: each '0' or '1' becomes one byte of 0 or 1 and other
    // characters are skipped, so "b:1-01" gives {1, 0, 1}.
    std::vector<std::uint8_t> bits;
    for (char c : body) {
        if (c == '0' || c == '1')
            bits.push_back(c == '1');
    }
    return bits;
}

dpwire::Endpoint GoldenCase::Endpoint(const std::string& key) const
{
    std::vector<std::string> parts = Split(fields.at(key).substr(2), ':');
    std::vector<std::string> octets = Split(parts[0], '.');
    dpwire::Endpoint endpoint;
    for (int i = 0; i < 4; ++i)
        endpoint.ip[i] = static_cast<std::uint8_t>(std::stoul(octets[i]));
    endpoint.port = static_cast<std::uint16_t>(std::stoul(parts[1]));
    return endpoint;
}

std::vector<GoldenCase> LoadGoldenCases()
{
    std::vector<GoldenCase> cases;
    // An unreadable file ends getline at once, so no cases come back.
    std::ifstream input(QIN_DPLAY_GOLDEN_FILE);
    std::string line;
    while (std::getline(input, line)) {
        std::vector<std::string> words = Split(line, ' ');
        // Lines with fewer than three words, blank lines included, are skipped.
        if (words.size() < 3)
            continue;
        GoldenCase golden;
        golden.name = words[0];
        golden.kind = words[1];
        golden.bytes = FromHex(words[2]);
        for (std::size_t i = 3; i < words.size(); ++i) {
            std::size_t equals = words[i].find('=');
            std::string key = words[i].substr(0, equals);
            std::string value = words[i].substr(equals + 1);
            // Every word after the third is key=value; a repeated key keeps its last value, while
            // each rec entry appends one more record.
            if (key != "rec") {
                golden.fields[key] = value;
                continue;
            }
            // A rec value holds seven comma-separated fields: flags, part index, total parts,
            // reliable, sequential and distance in decimal, then the data in hex.
            std::vector<std::string> parts = Split(value, ',');
            GoldenRecord record;
            record.record.flags = static_cast<std::uint8_t>(std::stoul(parts[0]));
            record.record.partIndex = static_cast<std::uint32_t>(std::stoul(parts[1]));
            record.record.totalParts = static_cast<std::uint32_t>(std::stoul(parts[2]));
            record.record.reliable = static_cast<std::uint32_t>(std::stoul(parts[3]));
            record.record.sequential = static_cast<std::uint32_t>(std::stoul(parts[4]));
            record.record.distance = static_cast<std::uint32_t>(std::stoul(parts[5]));
            record.data = FromHex(parts[6]);
            golden.records.push_back(std::move(record));
        }
        // Spans are pointed only once all records are in place; they rest on each record's heap
        // buffer, which moving the case keeps, while a copied GoldenCase would still point into
        // the original's buffers.
        for (GoldenRecord& record : golden.records)
            record.record.data = {record.data.data(), static_cast<std::uint32_t>(record.data.size())};
        cases.push_back(std::move(golden));
    }
    return cases;
}

std::vector<std::vector<std::uint8_t>> GoldenDatagrams(const std::vector<GoldenCase>& cases)
{
    std::vector<std::vector<std::uint8_t>> datagrams;
    // Counts across every system case: the first is framed as reliable 0, sequential 1, the next
    // as reliable 1, sequential 2, so the system messages read as one in-order series.
    std::uint32_t sequential = 1;
    for (const GoldenCase& golden : cases) {
        // Kinds not named here add no datagram.
        if (golden.kind == "frame" || golden.kind == "enum_query" || golden.kind == "enum_response" ||
            golden.kind == "disconnect") {
            datagrams.push_back(golden.bytes);
        } else if (golden.kind == "record" || golden.kind == "split") {
            std::vector<dpwire::Record> records;
            for (const GoldenRecord& record : golden.records)
                records.push_back(record.record);
            // The copied records keep their spans into the case's data vectors, which live as long
            // as cases does.
            datagrams.push_back(FrameOf(records));
        } else if (golden.kind == "system") {
            datagrams.push_back(FrameOf({SystemRecord(golden.bytes, sequential - 1, sequential)}));
            ++sequential;
        }
    }
    return datagrams;
}

void ForEachHostileDatagram(const std::vector<std::vector<std::uint8_t>>& datagrams, std::uint32_t mutations,
                            std::uint32_t seed, const std::function<void(const std::vector<std::uint8_t>&)>& use)
{
    // For a 10-byte datagram this yields 10 prefixes (lengths 0 to 9, never the whole), 40 byte
    // variants and 28 word variants, the words taken at every offset, aligned or not.
    for (const auto& datagram : datagrams) {
        for (std::size_t length = 0; length < datagram.size(); ++length)
            use(std::vector<std::uint8_t>(datagram.begin(), datagram.begin() + static_cast<std::ptrdiff_t>(length)));
        for (std::size_t at = 0; at < datagram.size(); ++at) {
            for (std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
                std::vector<std::uint8_t> copy = datagram;
                copy[at] = value;
                use(copy);
            }
        }
        for (std::size_t at = 0; at + 4 <= datagram.size(); ++at) {
            for (std::uint32_t value : {0u, 1u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
                std::vector<std::uint8_t> copy = datagram;
                Put32(copy, at, value);
                use(copy);
            }
        }
    }
    // The breakages go in once, however many datagrams there are.
    for (const auto& broken : Breakages())
        use(broken);

    // A fixed seed replays the same mutations; each pick divides by the datagram count, so any
    // mutations need at least one datagram.
    std::mt19937 random(seed);
    for (std::uint32_t i = 0; i < mutations; ++i) {
        std::vector<std::uint8_t> copy = datagrams[random() % datagrams.size()];
        // One to four edits land on the same copy, each chosen among five kinds.
        int edits = 1 + static_cast<int>(random() % 4);
        for (int edit = 0; edit < edits; ++edit) {
            switch (random() % 5) {
            case 0: // flip bits
                if (!copy.empty())
                    copy[random() % copy.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1: // a random byte
                if (!copy.empty())
                    copy[random() % copy.size()] = static_cast<std::uint8_t>(random());
                break;
            case 2: // insert bytes
                // Inserts 1 to 8 copies of one random byte at any position, the end included.
                copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(random() % (copy.size() + 1)),
                            1 + random() % 8, static_cast<std::uint8_t>(random()));
                break;
            case 3: // cut the end
                if (!copy.empty())
                    copy.resize(random() % copy.size());
                break;
            default: { // splice in a piece of another datagram
                const auto& other = datagrams[random() % datagrams.size()];
                if (other.empty() || copy.empty())
                    break;
                std::size_t from = random() % other.size();
                // Takes 1 to 32 bytes, fewer when the other datagram ends first, and inserts them
                // before some byte of the copy, never after its last.
                std::size_t length = std::min<std::size_t>(1 + random() % 32, other.size() - from);
                std::size_t to = random() % copy.size();
                copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(to), other.begin() + static_cast<std::ptrdiff_t>(from),
                            other.begin() + static_cast<std::ptrdiff_t>(from + length));
                break;
            }
            }
        }
        // Insertions and splices can grow a copy past what a datagram holds, so it is cut back to
        // kDatagramCapacity.
        if (copy.size() > dpwire::kDatagramCapacity)
            copy.resize(dpwire::kDatagramCapacity);
        use(copy);
    }
}

bool WalkDatagram(const std::uint8_t* bytes, std::size_t size)
{
    dpwire::Reader reader(bytes, size);
    std::uint8_t type;
    if (!reader.Header(&type))
        return false;
    // Enumeration datagrams are parsed from the whole buffer, not through the reader positioned
    // past the header.
    if (type == dpwire::kPacketEnumQuery) {
        dpwire::EnumQuery query;
        return dpwire::ReadEnumQuery(bytes, size, &query);
    }
    if (type == dpwire::kPacketEnumResponse) {
        dpwire::EnumResponse response;
        return dpwire::ReadEnumResponse(bytes, size, &response);
    }
    // A disconnect notice is accepted only as a bare header with nothing after it.
    if (type == dpwire::kPacketDisconnect)
        return size == dpwire::kHeaderSize;
    if (type != dpwire::kPacketFrame)
        return false;
    dpwire::FrameHeader header;
    dpwire::AckReport report;
    if (!dpwire::ReadFrameHeader(reader, &header) || !dpwire::ReadAckBlock(reader, &report))
        return false;
    // Reads records until the end marker and refuses the datagram at the first malformed one;
    // non-system records are only framed, their payload left unparsed.
    for (;;) {
        dpwire::Record record;
        dpwire::RecordRead read = dpwire::ReadRecord(reader, &record);
        if (read == dpwire::RecordRead::End)
            return true;
        if (read == dpwire::RecordRead::Malformed)
            return false;
        if (record.flags & dpwire::kRecordSystem) {
            dpwire::SystemMessage message;
            if (!dpwire::ReadSystemMessage(record.data.data, record.data.size, &message))
                return false;
            // Touch every span the message hands out.
            volatile std::uint8_t sink = 0;
            // Summing into a volatile keeps these reads from being dropped, so a span reaching
            // past its datagram shows up under a sanitizer.
            for (const dpwire::Span* span : {&message.connectData, &message.data, &message.members}) {
                for (std::uint32_t i = 0; i < span->size; ++i)
                    sink = sink + span->data[i];
            }
            for (const dpwire::WireText* text : {&message.password, &message.name}) {
                for (std::uint32_t i = 0; i < text->count * 2; ++i)
                    sink = sink + text->units[i];
            }
        }
    }
}
