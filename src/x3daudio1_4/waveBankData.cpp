/*
 * Validates a WBND buffer and copies its header, entries and names into XactWaveBankData, leaving
 * the wave data in place. XactWaveBank_Check first reads the signature, the versions and five
 * segment descriptors, then checks the bank-data segment. It next checks the entry and name
 * segments against the entry count and passes each entry to EntryFault. The first failure is
 * logged by Refuse and ends the check. XactWaveEntry derives channels, rate and frame counts from
 * its packed format word, and the loop-region check rests on those frame counts.
 */
#include "x3daudio1_4/waveBankData.h"

#include "common/logging.h"
#include "x3daudio1_4/dataReader.h"

#include <cstring>

namespace {

// 4 signature bytes + 4 version + 4 header version + 5 segments of 8 bytes = 52.
constexpr std::uint32_t kHeaderBytes = 52;
constexpr std::uint32_t kBankDataBytes = 96;
// Six 32-bit fields, matching what is read per entry below.
constexpr std::uint32_t kEntryBytes = 24;
// A segment offset of this value marks a segment the bank does not have.
constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;

struct Segment {
    std::uint32_t offset;
    std::uint32_t length;
};

// Returns false so that a failing check can end with return Refuse(...).
bool Refuse(const char* why)
{
    Qin_Log(QIN_LOG_WARNING, "XACT wave bank refused: %s", why);
    return false;
}

// Null when the entry passes; otherwise the reason that Refuse logs.
const char* EntryFault(const XactWaveEntry& entry, const Segment& data)
{
    std::uint32_t channels = entry.Channels();
    if (channels < 1 || channels > 7)
        return "an entry with no channels";
    if (!entry.Rate())
        return "an entry with a rate of 0";
    if (!Xact_RegionInside(entry.playOffset, entry.playLength, data.length))
        return "an entry's play region lies outside the wave data";
    if (entry.Tag() == XactWaveTag::Adpcm) {
        std::uint32_t block = entry.AdpcmBlockBytes();
        // Each block needs 7 header bytes per channel. Stereo with a block-align field of 48 gives
        // (48 + 22) x 2 = 140 bytes, which is at least 14, and the play length must then be a
        // multiple of 140.
        if (block < 7 * channels || entry.playLength % block)
            return "an MS-ADPCM entry whose play region is no whole number of blocks";
    }
    // Summed in 64 bits so that a loop start near 2^32 cannot wrap past the check.
    if (std::uint64_t{entry.loopStart} + entry.loopLength > entry.Frames())
        return "an entry's loop region lies outside its frames";
    return nullptr;
}

} // namespace

std::uint32_t XactWaveEntry::AdpcmBlockFrames() const
{
    std::uint32_t channels = Channels(), block = AdpcmBlockBytes();
    // Returns 0 rather than underflowing when a block is smaller than its headers. Mono with field
    // 48 gives 70-byte blocks and (70 - 7) x 2 / 1 + 2 = 128 frames; stereo 140-byte blocks give
    // (140 - 14) x 2 / 2 + 2 = 128.
    if (!channels || block < 7 * channels)
        return 0;
    // Two whole samples per channel in the header, then a nibble each.
    return (block - 7 * channels) * 2 / channels + 2;
}

std::uint64_t XactWaveEntry::Frames() const
{
    switch (Tag()) {
    case XactWaveTag::Pcm: {
        // 16-bit stereo is 4 bytes per frame, so a 4,000-byte play region holds 1,000 frames; a
        // trailing partial frame is dropped.
        std::uint32_t frameBytes = Channels() * (SixteenBit() ? 2 : 1);
        return frameBytes ? playLength / frameBytes : 0;
    }
    case XactWaveTag::Adpcm: {
        std::uint32_t block = AdpcmBlockBytes();
        // Whole blocks times frames per block: 10 blocks of 128 frames give 1,280.
        return block ? std::uint64_t{playLength / block} * AdpcmBlockFrames() : 0;
    }
    // Other tags take the stated duration, the upper 28 bits of flagsAndDuration.
    default: return Duration();
    }
}

// An exact, case-sensitive match. With duplicate names the first index wins, and a bank without
// names answers 0xFFFF for every name.
std::uint16_t XactWaveBankData::IndexOf(const char* name) const
{
    if (!name)
        return 0xFFFF;
    // Stopping below 0xFFFF keeps any found index distinct from the not-found answer.
    for (std::size_t i = 0; i < names.size() && i < 0xFFFF; ++i)
        if (names[i] == name)
            return static_cast<std::uint16_t>(i);
    return 0xFFFF;
}

bool XactWaveBank_Check(const void* buffer, std::uint32_t size, XactWaveBankData* out)
{
    *out = XactWaveBankData();
    // Because out was cleared first, it is left empty on every refusal below.
    if (!buffer || size < kHeaderBytes)
        return Refuse("shorter than its header");
    Qin_DataReader r(buffer, size);
    char signature[4];
    r.Bytes(signature, 4);
    if (std::memcmp(signature, "WBND", 4) != 0)
        return Refuse("no WBND signature");
    std::uint32_t version = r.U32(), headerVersion = r.U32();
    if ((version & ~1u) != 44 || (headerVersion & ~1u) != 42)
        return Refuse("a version other than 44 or 45 with header version 42 or 43");
    Segment segments[5];
    for (Segment& segment : segments) {
        segment.offset = r.U32();
        segment.length = r.U32();
    }
    const Segment& bankData = segments[0];
    const Segment& metadata = segments[1];
    const Segment& nameSegment = segments[3];
    const Segment& data = segments[4];
    // The bank data's 96 bytes must lie inside the buffer before its fields are read.
    if (bankData.length < kBankDataBytes || !Xact_RegionInside(bankData.offset, bankData.length, size))
        return Refuse("bank data outside the buffer");

    XactWaveBankData bank;
    r.SetPosition(bankData.offset);
    r.U32(); // flags
    const std::uint32_t count = r.U32();
    r.FixedString(&bank.name, 64);
    const std::uint32_t elementBytes = r.U32();
    const std::uint32_t nameBytes = r.U32();
    r.U32(); // alignment
    const std::uint32_t compact = r.U32();
    if (!r.Ok() || elementBytes != kEntryBytes || compact != 0)
        return Refuse("compact entries, or entries of another size than 24 bytes");

    // A bank with no entries skips the segment checks and is accepted with no data segment.
    if (count) {
        if (metadata.offset == kNoOffset || data.offset == kNoOffset ||
            !Xact_RegionInside(metadata.offset, metadata.length, size) ||
            !Xact_RegionInside(data.offset, data.length, size))
            return Refuse("entries or wave data outside the buffer");
        // The product is taken in 64 bits; 10 entries need exactly 240 bytes.
        if (metadata.length != std::uint64_t{count} * kEntryBytes)
            return Refuse("an entry segment that is not its count of entries long");
        // An empty name segment is a bank without names.
        if (nameSegment.length) {
            // 10 names of 64 bytes need exactly 640 bytes; a nonzero length with a name size of 0
            // fails.
            if (nameSegment.offset == kNoOffset || !Xact_RegionInside(nameSegment.offset, nameSegment.length, size) ||
                nameSegment.length != std::uint64_t{count} * nameBytes)
                return Refuse("a name segment that is not its count of names long, or outside the buffer");
        }
        // Kept so that PlayRegion can add an entry's offset to the start of the data segment.
        bank.dataOffset = data.offset;
        bank.dataLength = data.length;
        bank.entries.resize(count);
        r.SetPosition(metadata.offset);
        for (XactWaveEntry& entry : bank.entries) {
            entry.flagsAndDuration = r.U32();
            entry.format = r.U32();
            entry.playOffset = r.U32();
            entry.playLength = r.U32();
            entry.loopStart = r.U32();
            entry.loopLength = r.U32();
            if (!r.Ok())
                return Refuse("entries past the buffer");
            // Each entry is checked against the data segment, so one bad entry refuses the whole
            // bank.
            if (const char* fault = EntryFault(entry, data))
                return Refuse(fault);
        }
        if (nameSegment.length) {
            bank.names.resize(count);
            r.SetPosition(nameSegment.offset);
            for (std::string& name : bank.names)
                r.FixedString(&name, nameBytes);
            if (!r.Ok())
                return Refuse("names past the buffer");
        }
    }
    *out = std::move(bank);
    // Reached only after every check, so out never holds a partly read bank.
    return true;
}
