/*
 * Encodes and decodes the precompiled-shader journal: one header word followed by records, each a
 * tag word and its fields, with every word stored little-endian. The Append functions build bytes
 * into a vector that the cache then writes to the file. Parse walks a whole file through the
 * bounds-checked Reader and returns the records. Program texts sit between two kCode markers
 * together with their length, XOR-scrambled with a key seeded by that length. Parse keeps a Known
 * set of texts and keys already read, so a link record may only refer to records earlier in the
 * file.
 */
#include "d3d9/shaders/shaderJournal.h"

#include <cstring>
#include <set>
#include <utility>

namespace journal {

namespace {

// The scrambling key: its start follows the text's length, and it moves by
// a fixed step after each byte.
constexpr std::uint8_t kScrambleStart = 0xA7;
constexpr std::uint8_t kScrambleStep = 0x3D;

// Every read checks Left() before taking any bytes, so a truncated file fails instead of running
// past mSize.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

    bool AtEnd() const { return mPosition == mSize; }
    std::size_t Left() const { return mSize - mPosition; }
    // Assembles four bytes low byte first, the order Put writes them, whatever the host's byte
    // order.
    bool Word(std::uint32_t* value)
    {
        if (Left() < 4)
            return false;
        const std::uint8_t* p = mData + mPosition;
        *value = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                 std::uint32_t(p[3]) << 24;
        mPosition += 4;
        return true;
    }
    // The word is consumed whether or not it matches, and a mismatch reads as damage.
    bool Expect(std::uint32_t wanted)
    {
        std::uint32_t value = 0;
        return Word(&value) && value == wanted;
    }
    bool Bytes(void* out, std::size_t count)
    {
        if (Left() < count)
            return false;
        std::memcpy(out, mData + mPosition, count);
        mPosition += count;
        return true;
    }
    // A code block is kCode, the length, the scrambled bytes and kCode again, as PutCode writes
    // it. The text is descrambled in place, because Scramble undoes its own work.
    bool Code(std::string* text)
    {
        std::uint32_t length = 0;
        if (!Expect(kCode) || !Word(&length))
            return false;
        // Bounded before anything is allocated: the cap, and what is left.
        if (length > kMaxCodeLength || std::size_t(length) > Left())
            return false;
        text->assign(reinterpret_cast<const char*>(mData + mPosition), length);
        mPosition += length;
        Scramble(text->data(), text->size());
        return Expect(kCode);
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mPosition = 0;
};

// Writes low byte first, so a file reads back the same through Reader::Word on any host.
void Put(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

void PutBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + count);
}

// The scrambling is done on a copy so the caller's text stays as it was. The length written is the
// plain text's size, which also seeds the key on both sides.
void PutCode(std::vector<std::uint8_t>& out, const std::string& text)
{
    Put(out, kCode);
    Put(out, std::uint32_t(text.size()));
    std::string copy = text;
    Scramble(copy.data(), copy.size());
    PutBytes(out, copy.data(), copy.size());
    Put(out, kCode);
}

// A text reference carries the (CRC, length) pair that identifies a text. A fixed reference
// carries the raw bytes of its key.
void PutReference(std::vector<std::uint8_t>& out, const ShaderReference& reference)
{
    Put(out, reference.tag);
    if (reference.tag == kFixedVertex) {
        PutBytes(out, &reference.vertexKey, sizeof reference.vertexKey);
    } else if (reference.tag == kFixedFragment) {
        PutBytes(out, &reference.fragmentKey, sizeof reference.fragmentKey);
    } else {
        Put(out, reference.crc);
        Put(out, reference.length);
    }
}

// Holds what Parse has read so far, so each link can be checked against records that come before
// it. Texts are held as (CRC, length) pairs, and keys sit in vectors compared one by one.
struct Known {
    std::set<std::pair<std::uint32_t, std::uint32_t>> vertexTexts, fragmentTexts;
    std::vector<VertexShaderConfig> vertexKeys;
    std::vector<FragmentShaderConfig> fragmentKeys;
};

// Reads one side of a link. The tag must be this side's text tag or its fixed tag. Any other tag,
// a short read, or a reference to nothing read yet answers false.
bool ReadReference(Reader& reader, bool vertexSide, const Known& known, ShaderReference* reference)
{
    if (!reader.Word(&reference->tag))
        return false;
    std::uint32_t textTag = vertexSide ? kVertexText : kFragmentText;
    std::uint32_t fixedTag = vertexSide ? kFixedVertex : kFixedFragment;
    if (reference->tag == textTag) {
        if (!reader.Word(&reference->crc) || !reader.Word(&reference->length))
            return false;
        const auto& texts = vertexSide ? known.vertexTexts : known.fragmentTexts;
        return texts.count({reference->crc, reference->length}) != 0;
    }
    if (reference->tag != fixedTag)
        return false;
    if (vertexSide) {
        if (!reader.Bytes(&reference->vertexKey, sizeof reference->vertexKey))
            return false;
        for (const VertexShaderConfig& key : known.vertexKeys)
            if (key == reference->vertexKey)
                return true;
        return false;
    }
    if (!reader.Bytes(&reference->fragmentKey, sizeof reference->fragmentKey))
        return false;
    for (const FragmentShaderConfig& key : known.fragmentKeys)
        if (key == reference->fragmentKey)
            return true;
    return false;
}

} // namespace

// XORs byte i with a key that starts at kScrambleStart ^ (length mod 256) and grows by
// kScrambleStep mod 256 per byte. Applying it twice with the same length restores the text, so
// this one function both scrambles and descrambles.
void Scramble(char* text, std::size_t length)
{
    // The step is odd: the key runs through all 256 values and starts over.
    // One lap of it, laid out once, lets the text be scrambled eight bytes
    // at a time (a journal holds every program text the game has made).
    std::uint8_t keys[256];
    // Only min(length, 256) keys are needed, since byte i uses keys[i % 256].
    std::size_t lap = length < sizeof keys ? length : sizeof keys;
    std::uint8_t key = std::uint8_t(kScrambleStart ^ std::uint8_t(length));
    for (std::size_t i = 0; i < lap; ++i) {
        keys[i] = key;
        key = std::uint8_t(key + kScrambleStep);
    }
    std::size_t i = 0;
    // i and 256 are both multiples of 8, so i % 256 is at most 248 and the eight mask bytes stay
    // inside keys. For a text under 256 bytes, i + 8 <= length keeps the mask within the filled
    // part.
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word, mask;
        std::memcpy(&word, text + i, 8);
        std::memcpy(&mask, keys + (i % sizeof keys), 8);
        word ^= mask;
        std::memcpy(text + i, &word, 8);
    }
    // Handles the last length % 8 bytes one at a time.
    for (; i < length; ++i)
        text[i] = char(std::uint8_t(text[i]) ^ keys[i % sizeof keys]);
}

// Records come out in file order. On BadContent, records still holds those read before the damage.
ParseResult Parse(const std::uint8_t* data, std::size_t size, std::vector<Record>* records)
{
    records->clear();
    Reader reader(data, size);
    // An empty file, or one shorter than a word, also ends here as BadHeader.
    if (!reader.Expect(kHeader))
        return ParseResult::BadHeader;
    Known known;
    while (!reader.AtEnd()) {
        Record record;
        if (!reader.Word(&record.tag))
            return ParseResult::BadContent;
        switch (record.tag) {
        case kVertexText:
        case kFragmentText:
            // The CRC is only stored here. The known pair uses the decoded text's size, which
            // equals the length word that was read.
            if (!reader.Word(&record.crc) || !reader.Code(&record.text))
                return ParseResult::BadContent;
            (record.tag == kVertexText ? known.vertexTexts : known.fragmentTexts)
                .insert({record.crc, std::uint32_t(record.text.size())});
            break;
        case kFixedVertex:
            if (!reader.Bytes(&record.vertexKey, sizeof record.vertexKey) || !reader.Code(&record.text))
                return ParseResult::BadContent;
            known.vertexKeys.push_back(record.vertexKey);
            break;
        case kFixedFragment:
            if (!reader.Bytes(&record.fragmentKey, sizeof record.fragmentKey) || !reader.Code(&record.text))
                return ParseResult::BadContent;
            known.fragmentKeys.push_back(record.fragmentKey);
            break;
        case kLink: {
            std::uint32_t count = 0;
            if (!ReadReference(reader, true, known, &record.vertex) ||
                !ReadReference(reader, false, known, &record.fragment) || !reader.Expect(kLink) ||
                !reader.Word(&count))
                return ParseResult::BadContent;
            // Checked before resize so that a large count cannot allocate: it must be within
            // kMaxDefinitions and fit in the bytes left.
            if (count > kMaxDefinitions || std::size_t(count) * sizeof(Qin_ShaderConstant) > reader.Left())
                return ParseResult::BadContent;
            record.definitions.resize(count);
            if (count && !reader.Bytes(record.definitions.data(), count * sizeof(Qin_ShaderConstant)))
                return ParseResult::BadContent;
            if (!reader.Expect(kLink))
                return ParseResult::BadContent;
            break;
        }
        default: return ParseResult::BadContent;
        }
        records->push_back(std::move(record));
    }
    return ParseResult::Ok;
}

// A journal starts with this single word, and Parse turns away anything else as BadHeader.
void AppendHeader(std::vector<std::uint8_t>& out)
{
    Put(out, kHeader);
}

// Writes the tag, the CRC and a code block, the order Parse reads them. The tag is kVertexText or
// kFragmentText.
void AppendText(std::vector<std::uint8_t>& out, std::uint32_t tag, std::uint32_t crc, const std::string& text)
{
    Put(out, tag);
    Put(out, crc);
    PutCode(out, text);
}

void AppendFixedVertex(std::vector<std::uint8_t>& out, const VertexShaderConfig& key, const std::string& text)
{
    Put(out, kFixedVertex);
    PutBytes(out, &key, sizeof key);
    PutCode(out, text);
}

void AppendFixedFragment(std::vector<std::uint8_t>& out, const FragmentShaderConfig& key, const std::string& text)
{
    Put(out, kFixedFragment);
    PutBytes(out, &key, sizeof key);
    PutCode(out, text);
}

// The layout is kLink, the two references, kLink, the definition count, the raw constants and
// kLink, matching Parse step for step. The inner markers let a misread be detected.
void AppendLink(std::vector<std::uint8_t>& out, const ShaderReference& vertex, const ShaderReference& fragment,
                const std::vector<Qin_ShaderConstant>& definitions)
{
    Put(out, kLink);
    PutReference(out, vertex);
    PutReference(out, fragment);
    Put(out, kLink);
    Put(out, std::uint32_t(definitions.size()));
    PutBytes(out, definitions.data(), definitions.size() * sizeof(Qin_ShaderConstant));
    Put(out, kLink);
}

} // namespace journal
