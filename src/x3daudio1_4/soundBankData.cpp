/*
 * Parses an SDBK sound-bank buffer into XactSoundBankData and picks variation entries at play
 * time. BankReader reads the header, the wave bank names, every sound and then every cue, seeking
 * to absolute offsets from the header. Sounds come before cues because cues name sounds by file
 * offset through mSoundAt. Curve offsets are resolved against the global settings passed in. All
 * reads share one Qin_DataReader, so several reads can be checked at once with Ok, and any failure
 * rejects the bank. Xact_ChooseNext is independent of parsing: it keeps per-choice state and
 * returns the next entry for a variation type.
 */
#include "x3daudio1_4/soundBankData.h"

#include "common/logging.h"
#include "x3daudio1_4/dataReader.h"

#include <cstring>
#include <unordered_map>

namespace {

// Offset value meaning absent; some header slots must hold it, and a cue uses it to mean no
// variation table.
constexpr std::uint32_t kNoOffset = 0xFFFFFFFF;
// Strides of fixed entries: a wave bank name, a listed wave (two words and a weight byte), a
// variation entry (offset, weight, order key) and a cue name entry (offset plus an unused word).
constexpr std::uint32_t kWaveBankNameBytes = 64;
constexpr std::uint32_t kListedWaveBytes = 5;
constexpr std::uint32_t kVariationEntryBytes = 6;
constexpr std::uint32_t kCueNameEntryBytes = 6;
// Highest marker value a Marker event may carry.
constexpr std::uint32_t kMostMarker = 256;

struct Header {
    std::uint16_t simpleCues = 0;
    std::uint16_t complexCues = 0;
    std::uint8_t waveBanks = 0;
    std::uint16_t sounds = 0;
    std::uint32_t simpleCueRecords = 0;
    std::uint32_t complexCueRecords = 0;
    std::uint32_t waveBankNames = 0;
    std::uint32_t cueNames = 0;
    std::uint32_t soundRecords = 0;
};

// What a descriptor implies for the bytes that follow it: the event kind, whether it lists several
// waves, whether a variation block precedes the wave list, and whether four extra bytes come
// before the body.
struct EventShape {
    XactEventKind kind;
    bool multipleSounds;
    bool hasVariation;
    bool extraWords;
};

// Only the listed values are accepted; 2, 5 and anything above 12 are refused.
bool EventShapeOf(std::uint32_t descriptor, EventShape* shape)
{
    switch (descriptor) {
    case 0: *shape = {XactEventKind::Stop, false, false, false}; return true;
    case 1: *shape = {XactEventKind::PlayWave, false, false, false}; return true;
    case 3: *shape = {XactEventKind::PlayWave, true, false, false}; return true;
    case 4: *shape = {XactEventKind::PlayWave, false, true, false}; return true;
    case 6: *shape = {XactEventKind::PlayWave, true, true, false}; return true;
    case 7:
    case 8: *shape = {XactEventKind::PitchVolume, false, false, false}; return true;
    case 9: *shape = {XactEventKind::Marker, false, false, false}; return true;
    case 10:
    case 11: *shape = {XactEventKind::PitchVolume, false, false, true}; return true;
    case 12: *shape = {XactEventKind::Marker, false, false, true}; return true;
    default: return false;
    }
}

bool Bit(std::uint8_t value, int bit)
{
    return (value >> bit) & 1;
}

// Holds the reader, the sound-offset map and the output for one parse. Read runs the four stages
// in order and stops at the first one that fails.
class BankReader {
public:
    BankReader(const void* buffer, std::uint32_t size, const XactGlobalSettings& settings, XactSoundBankData* out)
        : mReader(buffer, size), mSettings(settings), mOut(out)
    {
    }

    bool Read()
    {
        Header header;
        return ReadHeader(&header) && ReadWaveBankNames(header) && ReadSounds(header) && ReadCues(header);
    }

private:
    // Versions 44 and 45 pass without warning, since the lowest bit is masked. Several fields must
    // hold exact values or kNoOffset, otherwise the bank is refused. The bank name is a fixed
    // 64-byte field at the end.
    bool ReadHeader(Header* header)
    {
        Qin_DataReader& r = mReader;
        r.Skip(4);
        if (std::uint16_t version = r.U16(); r.Ok() && (version & ~1u) != 44)
            Qin_Log(QIN_LOG_WARNING, "Unexpected value at some point in file (1)");
        if (std::uint16_t format = r.U16(); r.Ok() && format != 43)
            Qin_Log(QIN_LOG_WARNING, "Unexpected value at some point in file (2)");
        r.Skip(9);
        if (r.U8() != 1)
            return r.Fail();
        r.U8();
        header->simpleCues = r.U16();
        header->complexCues = r.U16();
        if (r.U16() != 0)
            return r.Fail();
        r.U16();
        header->waveBanks = r.U8();
        header->sounds = r.U16();
        r.Skip(4);
        header->simpleCueRecords = r.U32();
        header->complexCueRecords = r.U32();
        r.Skip(4);
        if (r.U32() != kNoOffset)
            return r.Fail();
        r.Skip(4);
        if (r.U32() != kNoOffset)
            return r.Fail();
        header->waveBankNames = r.U32();
        r.Skip(4);
        header->cueNames = r.U32();
        header->soundRecords = r.U32();
        return r.FixedString(&mOut->name, 64);
    }

    // Names are fixed 64-byte fields read one after another; the loop stops as soon as the reader
    // fails.
    bool ReadWaveBankNames(const Header& header)
    {
        if (!header.waveBanks)
            return true;
        mReader.SetPosition(header.waveBankNames);
        for (std::uint32_t i = 0; i < header.waveBanks && mReader.Ok(); ++i) {
            std::string name;
            mReader.FixedString(&name, kWaveBankNameBytes);
            mOut->waveBankNames.push_back(std::move(name));
        }
        return mReader.Ok();
    }

    // Reads a count byte, then that many 4-byte curve offsets, each mapped to its index in the
    // global settings. An offset that names no curve refuses the bank; a read failure ends the
    // loop and shows in the final Ok.
    bool ReadCurveList(std::vector<std::uint16_t>* curves)
    {
        std::uint8_t count = mReader.U8();
        for (std::uint32_t i = 0; i < count && mReader.Ok(); ++i) {
            std::uint32_t offset = mReader.U32();
            int curve = mSettings.CurveAt(offset);
            if (mReader.Ok() && curve < 0) {
                Qin_Log(QIN_LOG_WARNING, "XACT sound bank: curve offset 0x%x names no curve of the global settings",
                        offset);
                return mReader.Fail();
            }
            curves->push_back(static_cast<std::uint16_t>(curve));
        }
        return mReader.Ok();
    }

    // A single-wave event holds a wave index and a bank byte here. A multi-wave event holds a
    // playlist after the optional variation block, and its count is checked against the bytes left
    // before reserving: 100 entries need 500 bytes. Flags the player cannot honour are only
    // logged.
    bool ReadPlayWave(XactEvent* event, const EventShape& shape)
    {
        Qin_DataReader& r = mReader;
        event->flags = r.U8();
        if (r.Ok() && Bit(event->flags, 1))
            Qin_Log(QIN_LOG_WARNING, "360 Pan functionality for Play Wave event isn't currently supported by Qin XACT "
                                     "implementation, but the game wants it. Add support for it!");
        if (!shape.multipleSounds) {
            XactWaveChoice wave;
            wave.wave = r.U16();
            wave.bank = r.U8();
            event->waves.push_back(wave);
        }
        event->loopCount = r.U8();
        r.U16();
        r.U16();
        if (shape.hasVariation) {
            // Skips 2+2+1+1+16 = 22 bytes of variation values to reach two flag bytes. In a, bits
            // 1, 3, 5 and 7 must be clear and bit 6 must equal bit 4. In b, bit 3 must equal bit
            // 2, and bit 7 must equal bit 6.
            r.Skip(2 + 2 + 1 + 1 + 4 * 4);
            std::uint8_t a = r.U8();
            std::uint8_t b = r.U8();
            if (!r.Ok() || (a & 0xAA) || Bit(a, 6) != Bit(a, 4) || Bit(b, 3) != Bit(b, 2) || Bit(b, 7) != Bit(b, 6))
                return r.Fail();
        }
        if (shape.multipleSounds) {
            std::uint16_t count = r.U16();
            std::uint8_t playlist = r.U8();
            if (r.Ok() && (playlist & 0x80))
                Qin_Log(QIN_LOG_WARNING, "Selecting new wave on sound loop isn't currently supported by Qin XACT "
                                         "implementation, but the game wants it. Add support for it!");
            // The type is the low seven bits, and a type above 4 is refused. The next byte must be
            // zero and the following word kNoOffset.
            event->playlistType = playlist & 0x7F;
            if (event->playlistType > 4 || r.U8() != 0 || r.U32() != kNoOffset ||
                std::uint64_t{count} * kListedWaveBytes > r.Left())
                return r.Fail();
            event->waves.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                XactWaveChoice wave;
                wave.wave = r.U16();
                wave.bank = r.U16();
                wave.weight = r.U8();
                event->waves.push_back(wave);
            }
        }
        return r.Ok();
    }

    // Validates and skips the body without storing it. A ramp byte of 1 is followed by 14 bytes.
    // Otherwise a flags byte may use only bits 0 and 3, and 13 bytes follow.
    bool ReadPitchVolume()
    {
        Qin_DataReader& r = mReader;
        Qin_Log(QIN_LOG_WARNING, "Pitch and Volume events aren't currently supported by Qin XACT implementation, but "
                                 "the game wants them. Add support for them!");
        std::uint8_t ramp = r.U8();
        if (ramp > 1)
            return r.Fail();
        if (ramp)
            return r.Skip(3 * 4 + 2);
        std::uint8_t flags = r.U8();
        if (flags & ~0x09u)
            return r.Fail();
        return r.Skip(13);
    }

    // Reads the 3-byte descriptor, then a fixed 0x20 byte, the random offset, a fixed 0xFF byte,
    // any extra words, and finally the kind-specific body. Only an event that passes every check
    // is appended to the track.
    bool ReadEvent(XactTrack* track)
    {
        Qin_DataReader& r = mReader;
        std::uint32_t descriptor = r.U16();
        descriptor |= std::uint32_t{r.U8()} << 16;
        EventShape shape{};
        if (!r.Ok())
            return false;
        if (!EventShapeOf(descriptor, &shape)) {
            Qin_Log(QIN_LOG_ERROR, "Unknown sound event type!");
            return r.Fail();
        }
        XactEvent event;
        event.kind = shape.kind;
        event.timeStamp = static_cast<std::uint16_t>(descriptor >> 5);
        if (r.U8() != 0x20)
            return r.Fail();
        event.randomOffset = r.U16();
        if (r.U8() != 0xFF)
            return r.Fail();
        if (shape.extraWords)
            r.Skip(4);
        bool accepted = r.Ok();
        if (accepted) {
            switch (shape.kind) {
            case XactEventKind::PlayWave: accepted = ReadPlayWave(&event, shape); break;
            case XactEventKind::PitchVolume: accepted = ReadPitchVolume(); break;
            case XactEventKind::Marker:
                Qin_Log(QIN_LOG_WARNING, "Marker events aren't currently supported by Qin XACT implementation, but "
                                         "the game wants them. Add support for them!");
                event.marker = r.U32();
                accepted = r.Ok() && event.marker <= kMostMarker;
                break;
            case XactEventKind::Stop:
                Qin_Log(QIN_LOG_WARNING, "Stop events aren't currently supported by Qin XACT implementation, but the "
                                         "game wants them. Add support for them!");
                event.flags = r.U8();
                accepted = r.Ok() && event.flags < 4;
                break;
            }
        }
        if (!accepted) {
            Qin_Log(QIN_LOG_ERROR, "Failed to read-in sound event specific data");
            return r.Fail();
        }
        track->events.push_back(std::move(event));
        return true;
    }

    // The events lie elsewhere in the buffer. The reader jumps there, reads count events, then
    // returns to the byte after the track header so the next track follows. A failed event leaves
    // the reader failed, which stops this loop and the caller's loop.
    bool ReadTrack(XactTrack* track)
    {
        Qin_DataReader& r = mReader;
        track->volumeByte = r.U8();
        track->volumeDb = Xact_VolumeByteToDb(track->volumeByte);
        std::uint32_t events = r.U32();
        r.U16();
        r.U16();
        std::uint32_t after = r.Position();
        r.SetPosition(events);
        std::uint8_t count = r.U8();
        for (std::uint32_t i = 0; i < count && r.Ok(); ++i)
            ReadEvent(track);
        return r.SetPosition(after);
    }

    // Flag bit 0 means tracks follow the record; without it, one implicit track holding a single
    // PlayWave event is built from the inline wave. Bits 1 and 2 mark a curve block. That block is
    // skipped, the tracks are read, and then the reader returns to attach sound curves (bit 1) and
    // per-track curves (bit 2). The block must be used up exactly. The length field moves the
    // reader to the next record: a sound at 0x100 with length 20 ends at 0x114.
    bool ReadSound()
    {
        Qin_DataReader& r = mReader;
        XactSound sound;
        const std::uint32_t start = r.Position();
        sound.fileOffset = start;
        std::uint8_t flags = r.U8();
        sound.category = r.U16();
        sound.volumeByte = r.U8();
        sound.pitch = r.I16();
        sound.priority = r.U8();
        std::uint16_t length = r.U16();
        if (!r.Ok() || (flags & 0x10))
            return r.Fail();
        // The category must exist in the global settings, unless it is kXactNone.
        if (sound.category != kXactNone && sound.category >= mSettings.categories.size()) {
            Qin_Log(QIN_LOG_WARNING, "XACT sound bank: a sound's category %u is not one of the engine's %zu",
                    sound.category, mSettings.categories.size());
            return r.Fail();
        }
        std::uint32_t trackCount = 0;
        if (flags & 1) {
            trackCount = r.U8();
        } else {
            XactTrack track;
            XactEvent play;
            play.kind = XactEventKind::PlayWave;
            XactWaveChoice wave;
            wave.wave = r.U16();
            wave.bank = r.U8();
            play.waves.push_back(wave);
            track.events.push_back(std::move(play));
            sound.tracks.push_back(std::move(track));
        }
        // Per-track curve lists can only be attached after the tracks exist, which is why the
        // block is revisited after the track loop.
        const bool curveBlock = (flags & 6) != 0;
        std::uint32_t blockStart = 0;
        std::uint16_t blockLength = 0;
        if (curveBlock) {
            blockStart = r.Position();
            blockLength = r.U16();
            if (blockLength < 2)
                return r.Fail();
            r.Skip(blockLength - 2u);
        }
        for (std::uint32_t t = 0; t < trackCount && r.Ok(); ++t) {
            XactTrack track;
            if (ReadTrack(&track))
                sound.tracks.push_back(std::move(track));
        }
        if (curveBlock && r.Ok()) {
            r.SetPosition(std::uint64_t{blockStart} + 2);
            if (flags & 2)
                ReadCurveList(&sound.curves);
            if (flags & 4)
                for (XactTrack& track : sound.tracks)
                    ReadCurveList(&track.curves);
            if (r.Ok() && r.Position() != std::uint64_t{blockStart} + blockLength)
                return r.Fail();
        }
        if (!r.Ok())
            return false;
        // Keyed by the record's start offset, the form in which cue records and variation tables
        // name sounds.
        mSoundAt.emplace(start, static_cast<std::uint16_t>(mOut->sounds.size()));
        mOut->sounds.push_back(std::move(sound));
        return r.SetPosition(std::uint64_t{start} + length);
    }

    // Each ReadSound leaves the reader at the next record, so the sounds are read back to back.
    bool ReadSounds(const Header& header)
    {
        if (!header.sounds)
            return true;
        mOut->sounds.reserve(header.sounds);
        mReader.SetPosition(header.soundRecords);
        for (std::uint32_t i = 0; i < header.sounds && mReader.Ok(); ++i)
            ReadSound();
        return mReader.Ok();
    }

    // Fails the reader when no parsed sound starts at the offset.
    bool SoundAt(std::uint32_t offset, std::uint16_t* sound)
    {
        auto found = mSoundAt.find(offset);
        if (found == mSoundAt.end()) {
            Qin_Log(QIN_LOG_WARNING, "XACT sound bank: a cue names no sound at offset 0x%x", offset);
            return mReader.Fail();
        }
        *sound = found->second;
        return true;
    }

    // The header holds a count, flags, a fixed 0xFFFF word and the variation variable; then come
    // count entries of sound offset, weight and order key. Flags need bit 3 set, bit 4 clear and a
    // type of 4 or less in the low three bits. Ten entries need 60 bytes left.
    bool ReadVariationTable(std::uint32_t offset, XactCueTemplate* cue)
    {
        Qin_DataReader& r = mReader;
        r.SetPosition(offset);
        std::uint16_t count = r.U16();
        std::uint16_t flags = r.U16();
        cue->variationType = flags & 7;
        if (cue->variationType > 4 || !(flags & 8) || (flags & 0x10) || r.U16() != 0xFFFF)
            return r.Fail();
        cue->variationVariable = r.U16();
        if (!r.Ok() || std::uint64_t{count} * kVariationEntryBytes > r.Left())
            return r.Fail();
        cue->sounds.reserve(count);
        for (std::uint32_t i = 0; i < count && r.Ok(); ++i) {
            XactSoundChoice choice;
            std::uint32_t soundOffset = r.U32();
            choice.weight = r.U8();
            choice.orderKey = r.U8();
            if (r.Ok() && SoundAt(soundOffset, &choice.sound))
                cue->sounds.push_back(choice);
        }
        return r.Ok();
    }

    // Flag bit 0 must match whether the cue is complex, and bit 1 must be clear. With bit 2 set,
    // the word is one sound's offset; otherwise it is a variation table offset. The table and the
    // name are reached by seeking away, and the reader then returns to after.
    bool ReadCue(const Header& header, std::uint32_t index)
    {
        Qin_DataReader& r = mReader;
        // With 3 simple cues, index 3 is the first complex cue.
        const bool complex = index >= header.simpleCues;
        XactCueTemplate cue;
        std::uint8_t flags = r.U8();
        std::uint32_t value = r.U32();
        if (!r.Ok() || Bit(flags, 0) != complex || Bit(flags, 1))
            return r.Fail();
        std::uint32_t variations = kNoOffset;
        if (flags & 4) {
            XactSoundChoice only;
            only.weight = 0;
            if (!SoundAt(value, &only.sound))
                return false;
            cue.sounds.push_back(only);
        } else {
            variations = value;
        }
        if (complex) {
            r.Skip(4);
            cue.instanceLimit = r.U8();
            r.U16();
            r.U16();
            std::uint8_t instance = r.U8();
            cue.instanceFlags = instance & 3;
            cue.instanceBehaviour = (instance >> 2) & 7;
        }
        const std::uint32_t after = r.Position();
        if (!r.Ok() || (variations != kNoOffset && !ReadVariationTable(variations, &cue)))
            return r.Fail();
        // Name entries are indexed by overall cue number, covering simple and complex cues
        // together.
        r.SetPosition(std::uint64_t{header.cueNames} + std::uint64_t{kCueNameEntryBytes} * index);
        std::uint32_t nameOffset = r.U32();
        r.U16();
        if (!r.Ok() || nameOffset == kNoOffset)
            return r.Fail();
        r.SetPosition(nameOffset);
        r.String(&cue.name);
        r.SetPosition(after);
        if (!r.Ok())
            return false;
        mOut->cues.push_back(std::move(cue));
        return true;
    }

    // Simple records come first; at index simpleCues the reader jumps to the complex records. The
    // total is summed in 32 bits so two 16-bit counts cannot wrap.
    bool ReadCues(const Header& header)
    {
        const std::uint32_t total = std::uint32_t{header.simpleCues} + header.complexCues;
        if (!total)
            return true;
        mOut->cues.reserve(total);
        mReader.SetPosition(header.simpleCueRecords);
        for (std::uint32_t i = 0; i < total && mReader.Ok(); ++i) {
            if (i == header.simpleCues)
                mReader.SetPosition(header.complexCueRecords);
            ReadCue(header, i);
        }
        return mReader.Ok();
    }

    Qin_DataReader mReader;
    const XactGlobalSettings& mSettings;
    XactSoundBankData* mOut;
    std::unordered_map<std::uint32_t, std::uint16_t> mSoundAt;
};

} // namespace

// The signature is checked here, so BankReader only skips it. The bank is built in a local and
// moved into out only on success.
bool XactSoundBank_Load(const void* buffer, std::uint32_t size, const XactGlobalSettings& settings,
                        XactSoundBankData* out)
{
    *out = XactSoundBankData();
    if (!buffer || size < 4 || std::memcmp(buffer, "SDBK", 4) != 0)
        return false;
    XactSoundBankData bank;
    if (!BankReader(buffer, size, settings, &bank).Read())
        return false;
    *out = std::move(bank);
    return true;
}

// With one entry or none, returns 0 without touching state. Types 2 and 3 draw at random on each
// call. Other types build an order on the first call: type 4 shuffles with random, and the rest
// sort by key, largest first. Type 1 starts at a random position.
std::uint32_t Xact_ChooseNext(XactChoice& state, std::uint32_t type, const std::vector<std::uint8_t>& orderKeys,
                              const std::vector<std::uint32_t>& sameAs, const std::function<int()>& random)
{
    const auto n = static_cast<std::uint32_t>(orderKeys.size());
    if (n <= 1)
        return 0;
    const bool ordered = type != 2 && type != 3;
    // The order is fixed by the keys passed on the first call; later calls reuse it.
    if (!state.initialised) {
        state.initialised = true;
        state.last = -1;
        state.order.clear();
        if (ordered) {
            std::vector<std::uint16_t> left(n);
            for (std::uint32_t i = 0; i < n; ++i)
                left[i] = static_cast<std::uint16_t>(i);
            while (!left.empty()) {
                std::size_t pick = 0;
                if (type == 4) {
                    pick = static_cast<std::uint32_t>(random()) % left.size();
                } else {
                    // The greatest key; among equals, the one furthest along.
                    for (std::size_t p = 1; p < left.size(); ++p)
                        if (orderKeys[left[p]] >= orderKeys[left[pick]])
                            pick = p;
                }
                state.order.push_back(left[pick]);
                left[pick] = left.back();
                left.pop_back();
            }
            // The order is taken from its end: the smallest keys come first.
            state.next = type == 1 ? static_cast<std::uint32_t>(random()) % n : n - 1;
        }
    }
    // Each draw is independent, so the same entry may repeat.
    if (type == 2)
        return static_cast<std::uint32_t>(random()) % n;
    if (type == 3) {
        // Among the entries that are not the last one chosen (all of them
        // when every entry is the same).
        std::vector<std::uint32_t> candidates;
        // An entry is excluded when its sameAs value matches that of the last choice. With sameAs
        // {0,0,1} and last 0, only entry 2 remains.
        for (std::uint32_t i = 0; i < n; ++i)
            if (state.last < 0 || sameAs[i] != sameAs[static_cast<std::uint32_t>(state.last)])
                candidates.push_back(i);
        if (candidates.empty())
            for (std::uint32_t i = 0; i < n; ++i)
                candidates.push_back(i);
        std::uint32_t chosen = candidates[static_cast<std::uint32_t>(random()) % candidates.size()];
        state.last = static_cast<int>(chosen);
        return chosen;
    }
    // Steps backwards and wraps from 0 to the end. With 3 entries and next 2, the picks run
    // order[2], order[1], order[0], then order[2] again.
    std::uint32_t chosen = state.order[state.next % state.order.size()];
    state.next = state.next == 0 ? static_cast<std::uint32_t>(state.order.size()) - 1 : state.next - 1;
    return chosen;
}
