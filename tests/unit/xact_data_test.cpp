// The XACT data readers: global settings, sound banks and in-memory wave
// banks as tests/win32/xact/make_banks.py writes them from the format's
// tables (QIN_XACT_BANKS names its folder; the xact_banks test makes it),
// the control curves and the variation choice, and the generator's corpus
// of damaged banks, every case of which each reader must accept or refuse
// without reading outside its buffer. Built here and on the build machine
// under AddressSanitizer and UBSan, where each case is a heap copy of its
// exact size.
#include "x3daudio1_4/globalSettings.h"
#include "x3daudio1_4/soundBankData.h"
#include "x3daudio1_4/waveBankData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Reads the folder from QIN_XACT_BANKS; when the variable is unset the result is an empty string,
// which NEED_BANKS takes as the signal to skip.
std::string BanksFolder()
{
    const char* folder = std::getenv("QIN_XACT_BANKS");
    return folder ? folder : "";
}

// Reads the whole named file as bytes. A file that cannot be opened gives an empty vector rather
// than an error, so the loads or size checks that follow are what fail.
std::vector<std::uint8_t> ReadBank(const std::string& name)
{
    std::ifstream in(BanksFolder() + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The do/while(0) makes the macro act as one statement after an if. GTEST_SKIP returns from the
// enclosing function, so the macro only skips a test when used directly in a TEST body.
#define NEED_BANKS()                                                                                                  \
    do {                                                                                                              \
        if (BanksFolder().empty())                                                                                    \
            GTEST_SKIP() << "QIN_XACT_BANKS names no banks (the xact_banks test makes them)";                         \
    } while (0)

// Only the points are set; every other member of the curve keeps its default.
XactCurve Curve(std::vector<XactCurvePoint> points)
{
    XactCurve curve;
    curve.points = std::move(points);
    return curve;
}

// --- Curves and volumes --------------------------------------------------------------------------------------

TEST(XactCurves, SegmentShapes)
{
    // Each case varies only the shape byte of the second point of a curve running from (0, 0) to
    // (100, 1000), then evaluates it at x.
    struct Case {
        std::uint8_t kind;
        float x;
        float expected;
    };
    const Case cases[] = {
        {0, 50, 500},
        {0, -5, 0},                                   // before the first point: its value
        {0, 150, 1000},                               // beyond the last: its value
        {1, 50, 741.371f},                            // fast: the table at 50
        {1, 55.5f, 1000 * (0.781929f + (0.790160f - 0.781929f) * 0.5f)},
        {2, 50, 1000 * (1 - 0.741371f)},              // slow: the mirror
        {3, 50, static_cast<float>(1000 * std::sqrt(0.75))},
        {9, 25, 250},                                 // an unknown kind is a line
    };
    for (const Case& c : cases) {
        // Worked numbers: kind 0 at 50 is halfway along the line, so 500; kind 3 at 50 has t =
        // 0.5, and sqrt(1 - (1 - t)^2) = sqrt(0.75), about 0.866, so 866.
        XactCurve curve = Curve({{0, 0, 0}, {100, 1000, c.kind}});
        EXPECT_NEAR(curve.Evaluate(c.x), c.expected, 0.01) << "kind " << int(c.kind) << " at " << c.x;
    }
    // Falling sine: 1 - sqrt(1 - t^2).
    XactCurve falling = Curve({{0, 1000, 0}, {100, 0, 3}});
    // At t = 0.5 the falling sine has covered 1 - sqrt(0.75), about 0.134 of the drop, so the
    // value is about 1000 - 134 = 866.
    EXPECT_NEAR(falling.Evaluate(50), 1000 - 1000 * (1 - std::sqrt(0.75)), 0.01);
    // Repeated x: the first point at or beyond the input is the one used.
    XactCurve steps = Curve({{0, 0, 0}, {10, 100, 0}, {10, 300, 0}, {20, 400, 0}});
    // At 10 the first point at or beyond the input is (10, 100), so 100. At 15 the value is
    // interpolated between (10, 300) and (20, 400), giving 350.
    EXPECT_NEAR(steps.Evaluate(10), 100, 1e-4);
    EXPECT_NEAR(steps.Evaluate(15), 350, 1e-4);
    // Extreme but finite points neither overflow nor give NaN.
    XactCurve wide = Curve({{-3e38f, -3e38f, 0}, {3e38f, 3e38f, 3}});
    // The span from -3e38 to 3e38 is wider than the largest float, so subtracting the end points
    // directly would overflow; the result must still be finite.
    EXPECT_TRUE(std::isfinite(wide.Evaluate(1e38f)));
    // A curve with no points affects no target.
    EXPECT_FALSE(Curve({}).Affects(XactCurveTarget::Volume));
}

TEST(XactCurves, VolumeBytes)
{
    EXPECT_NEAR(Xact_VolumeByteToDb(180), 0.0, 1e-4);
    EXPECT_NEAR(Xact_VolumeByteToDb(0), -96.0, 0.01);
    EXPECT_NEAR(Xact_VolumeByteToDb(255), 6.0, 0.05);
    EXPECT_NEAR(Xact_VolumeByteToDb(127), -6.0, 0.01);
}

// --- Variation choice ----------------------------------------------------------------------------------------

std::vector<std::uint32_t> Choices(std::uint32_t type, std::vector<std::uint8_t> keys, std::vector<std::uint32_t> same,
                                   int count, unsigned seed = 1)
{
    // The choice state carries over between calls. Seeding rand makes each sequence repeatable for
    // a given seed.
    XactChoice state;
    std::srand(seed);
    std::vector<std::uint32_t> chosen;
    for (int i = 0; i < count; ++i)
        chosen.push_back(Xact_ChooseNext(state, type, keys, same, [] { return std::rand(); }));
    return chosen;
}

// With keys {30, 10, 20} the rising order is index 1 (10), then 2 (20), then 0 (30), then it wraps
// back to 1.
TEST(XactChoice, OrderedTypesFollowTheirKeys)
{
    // Equal keys: file order, then again.
    EXPECT_EQ(Choices(0, {255, 255, 255}, {0, 1, 2}, 6), (std::vector<std::uint32_t>{0, 1, 2, 0, 1, 2}));
    // Rising order of the keys.
    EXPECT_EQ(Choices(0, {30, 10, 20}, {0, 1, 2}, 4), (std::vector<std::uint32_t>{1, 2, 0, 1}));
    // From a random start, still in order.
    std::vector<std::uint32_t> fromAnywhere = Choices(1, {255, 255, 255}, {0, 1, 2}, 4, 7);
    // Type 1 starts at a random index but then steps by one, modulo three, so the fourth choice
    // returns to the first.
    EXPECT_EQ((fromAnywhere[0] + 1) % 3, fromAnywhere[1]);
    EXPECT_EQ(fromAnywhere[0], fromAnywhere[3]);
    // Shuffled: every entry once per round.
    std::vector<std::uint32_t> shuffled = Choices(4, {1, 2, 3, 4}, {0, 1, 2, 3}, 8, 3);
    // The first four choices must be a permutation of all four entries.
    EXPECT_EQ(std::set<std::uint32_t>(shuffled.begin(), shuffled.begin() + 4).size(), 4u);
    // With this seed the test expects the second round to repeat the order of the first.
    EXPECT_EQ(std::vector<std::uint32_t>(shuffled.begin(), shuffled.begin() + 4),
              std::vector<std::uint32_t>(shuffled.begin() + 4, shuffled.end()));
}

TEST(XactChoice, RandomWithoutRepeatNeverRepeatsTheSameSound)
{
    // Entries 0 and 2 share sound 7. So after either of them the next choice must be entry 1, and
    // after entry 1 it must be entry 0 or 2.
    std::vector<std::uint32_t> chosen = Choices(3, {0, 0, 0}, {7, 8, 7}, 200);
    for (std::size_t i = 1; i < chosen.size(); ++i) {
        std::uint32_t sound[] = {7, 8, 7};
        EXPECT_NE(sound[chosen[i]], sound[chosen[i - 1]]) << "choice " << i;
    }
    // Every entry the same sound: the choice is still made.
    EXPECT_EQ(Choices(3, {0, 0}, {5, 5}, 10).size(), 10u);
    // Type 2 choices must stay within the four entries.
    for (std::uint32_t c : Choices(2, {0, 0, 0, 0}, {0, 1, 2, 3}, 100))
        EXPECT_LT(c, 4u);
}

// --- The generated banks --------------------------------------------------------------------------------------

TEST(XactBanks, GlobalSettings)
{
    NEED_BANKS();
    std::vector<std::uint8_t> file = ReadBank("settings.xgs");
    XactGlobalSettings settings;
    ASSERT_TRUE(XactGlobalSettings_Load(file.data(), static_cast<std::uint32_t>(file.size()), &settings));
    ASSERT_EQ(settings.categories.size(), 5u);
    EXPECT_EQ(settings.categories[2].name, "Music");
    EXPECT_EQ(settings.musicCategory, 2);
    EXPECT_TRUE(settings.categories[2].backgroundMusic);
    EXPECT_EQ(settings.categories[3].parent, 1);
    // Category 3, whose parent is category 1, reads as -6 dB in the generated settings.
    EXPECT_NEAR(settings.CategoryVolume(3), -6.0, 0.01);
    // The test expects category 3 to lie within category 0 through its chain of parents, and Music
    // (category 2) not to lie within category 1.
    EXPECT_TRUE(settings.CategoryWithin(3, 0));
    EXPECT_FALSE(settings.CategoryWithin(2, 1));
    ASSERT_EQ(settings.variables.size(), 5u);
    EXPECT_TRUE(settings.variables[0].attackTime);
    EXPECT_TRUE(settings.variables[0].PerInstance() && settings.variables[0].ReadOnly());
    EXPECT_TRUE(settings.variables[1].releaseTime);
    EXPECT_FALSE(settings.variables[2].PerInstance());
    XactVariable level = settings.variables[2];
    // Set clamps to this variable's range: 150 is held as 100 and -1 as 0.
    level.Set(150);
    EXPECT_EQ(level.value.Get(), 100.0f);
    level.Set(-1);
    EXPECT_EQ(level.value.Get(), 0.0f);
    ASSERT_EQ(settings.curves.size(), 3u);
    // CurveAt maps a curve's file offset back to its index in curves.
    const XactCurve& volume = settings.curves[settings.CurveAt(settings.curves[0].fileOffset)];
    EXPECT_TRUE(volume.Affects(XactCurveTarget::Volume));
    EXPECT_NEAR(volume.Evaluate(50), -600, 1e-3);
    EXPECT_TRUE(settings.curves[1].Affects(XactCurveTarget::Pitch));
    // An offset that matches no curve gives -1.
    EXPECT_EQ(settings.CurveAt(1), -1);
}

TEST(XactBanks, SoundBank)
{
    NEED_BANKS();
    std::vector<std::uint8_t> settingsFile = ReadBank("settings.xgs");
    std::vector<std::uint8_t> file = ReadBank("sounds.xsb");
    XactGlobalSettings settings;
    ASSERT_TRUE(XactGlobalSettings_Load(settingsFile.data(), static_cast<std::uint32_t>(settingsFile.size()),
                                        &settings));
    XactSoundBankData bank;
    ASSERT_TRUE(XactSoundBank_Load(file.data(), static_cast<std::uint32_t>(file.size()), settings, &bank));
    EXPECT_EQ(bank.name, "Sounds");
    EXPECT_EQ(bank.waveBankNames, (std::vector<std::string>{"Extra", "Tones"}));
    // Looks a cue up by name. On a miss it records a failure and returns the first cue, so the
    // test can continue.
    auto cue = [&](const char* name) -> const XactCueTemplate& {
        for (const XactCueTemplate& c : bank.cues)
            if (c.name == name)
                return c;
        ADD_FAILURE() << "no cue " << name;
        return bank.cues.front();
    };
    // Follows the cue's first sound entry to its index in bank.sounds; `at` throws if the cue has
    // no sounds.
    auto soundOf = [&](const char* name) -> const XactSound& { return bank.sounds[cue(name).sounds.at(0).sound]; };
    ASSERT_EQ(bank.cues.size(), 27u);
    EXPECT_EQ(bank.cues[0].name, "simple");

    const XactSound& simple = soundOf("simple");
    ASSERT_EQ(simple.tracks.size(), 1u);
    EXPECT_EQ(simple.tracks[0].volumeDb, 0.0f); // a simple sound's track is 0 dB
    // Wave bank index 1 is "Tones" in the waveBankNames order checked above.
    EXPECT_EQ(simple.tracks[0].events.at(0).waves.at(0).bank, 1);

    EXPECT_EQ(soundOf("twotrack").tracks.size(), 2u);
    EXPECT_EQ(soundOf("loop2").tracks[0].events.at(0).loopCount, 2);
    EXPECT_EQ(soundOf("random").tracks[1].events.at(0).randomOffset, 100);
    EXPECT_EQ(soundOf("quiet").category, 3);
    EXPECT_EQ(soundOf("level").curves.size(), 1u);

    // Stop, pitch/volume and play-wave list with its variation record.
    const XactTrack& list = soundOf("list").tracks.at(0);
    ASSERT_EQ(list.events.size(), 3u);
    EXPECT_EQ(list.events[0].kind, XactEventKind::Stop);
    EXPECT_EQ(list.events[1].kind, XactEventKind::PitchVolume);
    EXPECT_EQ(list.events[2].waves.size(), 3u);
    EXPECT_EQ(list.events[2].playlistType, 0u);
    EXPECT_EQ(list.curves.size(), 1u);
    EXPECT_EQ(soundOf("silent").tracks.at(0).events.at(0).kind, XactEventKind::Marker);

    const XactCueTemplate& ordered = cue("ordered");
    EXPECT_EQ(ordered.variationType, 0u);
    EXPECT_EQ(ordered.sounds.size(), 3u);
    EXPECT_EQ(cue("limit").instanceLimit, 1);
    // A cue with no limit set reads as 255.
    EXPECT_EQ(cue("simple").instanceLimit, 255);

    // The same data against settings without its categories is refused.
    XactGlobalSettings fewer = settings;
    // Cuts the settings to two categories, so cues whose sounds use category 3, such as "quiet",
    // point past them.
    fewer.categories.resize(2);
    EXPECT_FALSE(XactSoundBank_Load(file.data(), static_cast<std::uint32_t>(file.size()), fewer, &bank));
    // A refused load leaves the output bank with no cues.
    EXPECT_TRUE(bank.cues.empty());
}

TEST(XactBanks, WaveBank)
{
    NEED_BANKS();
    std::vector<std::uint8_t> file = ReadBank("tones.xwb");
    XactWaveBankData bank;
    ASSERT_TRUE(XactWaveBank_Check(file.data(), static_cast<std::uint32_t>(file.size()), &bank));
    EXPECT_EQ(bank.name, "Tones");
    ASSERT_EQ(bank.entries.size(), 13u);
    EXPECT_EQ(bank.IndexOf("introloop"), 2);
    // Name lookup is case-sensitive; a miss gives 0xFFFF.
    EXPECT_EQ(bank.IndexOf("IntroLoop"), 0xFFFF);
    const XactWaveEntry& tone = bank.entries[0];
    EXPECT_EQ(tone.Tag(), XactWaveTag::Pcm);
    EXPECT_EQ(tone.Channels(), 1u);
    EXPECT_EQ(tone.Rate(), 44100u);
    EXPECT_TRUE(tone.SixteenBit());
    // 44100 frames at 44100 Hz is one second of audio.
    EXPECT_EQ(tone.Frames(), 44100u);
    const XactWaveEntry& stereo8 = bank.entries[1];
    EXPECT_FALSE(stereo8.SixteenBit());
    EXPECT_EQ(stereo8.Frames(), 22050u);
    EXPECT_EQ(bank.entries[2].loopStart, 2205u);
    // MS-ADPCM: block-align fields 234 and 106 are 256-byte blocks of 500
    // and 244 frames.
    EXPECT_EQ(bank.entries[6].BlockAlignField(), 234u);
    EXPECT_EQ(bank.entries[6].AdpcmBlockBytes(), 256u);
    EXPECT_EQ(bank.entries[6].AdpcmBlockFrames(), 500u);
    EXPECT_EQ(bank.entries[7].BlockAlignField(), 106u);
    EXPECT_EQ(bank.entries[7].AdpcmBlockFrames(), 244u);
    EXPECT_EQ(bank.entries[8].Tag(), XactWaveTag::Xma);
    EXPECT_EQ(bank.entries[9].Channels(), 6u);
}

// --- The corpus ------------------------------------------------------------------------------------------------

struct CorpusCase {
    // Kind indexes the three base files: 0 is the settings, 1 the sound bank, 2 the corpus wave
    // bank.
    std::uint8_t kind;
    std::uint8_t expectation; // 0 any, 1 refused, 2 accepted
    // The number of leading bytes of the base that the case keeps.
    std::uint32_t length;
    // Pairs of (offset, byte) written over the kept bytes.
    std::vector<std::pair<std::uint32_t, std::uint8_t>> patches;
};

// Corpus layout: "XCRP" and a little-endian u32 case count. Each case has an 8-byte header (kind,
// expectation, a 16-bit patch count, a u32 length), followed by 5 bytes per patch (a u32 offset
// and the byte to write). A short file or wrong magic yields no cases.
std::vector<CorpusCase> ReadCorpus()
{
    std::vector<std::uint8_t> file = ReadBank("corpus.bin");
    std::vector<CorpusCase> cases;
    if (file.size() < 8 || std::memcmp(file.data(), "XCRP", 4) != 0)
        return cases;
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{file[at]} | std::uint32_t{file[at + 1]} << 8 | std::uint32_t{file[at + 2]} << 16 |
               std::uint32_t{file[at + 3]} << 24;
    };
    std::uint32_t count = u32(4);
    std::size_t at = 8;
    // Both loops stop at the end of the file, so a truncated corpus gives fewer cases or patches
    // rather than reads past the file.
    for (std::uint32_t i = 0; i < count && at + 8 <= file.size(); ++i) {
        CorpusCase c;
        c.kind = file[at];
        c.expectation = file[at + 1];
        std::uint32_t patches = file[at + 2] | file[at + 3] << 8;
        c.length = u32(at + 4);
        at += 8;
        for (std::uint32_t p = 0; p < patches && at + 5 <= file.size(); ++p, at += 5)
            c.patches.emplace_back(u32(at), file[at + 4]);
        cases.push_back(std::move(c));
    }
    return cases;
}

TEST(XactCorpus, EveryCaseIsReadOrRefusedWithinItsBuffer)
{
    NEED_BANKS();
    const std::vector<std::uint8_t> bases[3] = {ReadBank("settings.xgs"), ReadBank("sounds.xsb"),
                                                ReadBank("corpus.xwb")};
    XactGlobalSettings settings;
    ASSERT_TRUE(XactGlobalSettings_Load(bases[0].data(), static_cast<std::uint32_t>(bases[0].size()), &settings));
    std::vector<CorpusCase> cases = ReadCorpus();
    // Requiring more than 20000 cases keeps a missing or truncated corpus from passing with
    // nothing checked.
    ASSERT_GT(cases.size(), 20000u);
    std::size_t accepted = 0, refused = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CorpusCase& c = cases[i];
        ASSERT_LT(c.kind, 3);
        const std::vector<std::uint8_t>& base = bases[c.kind];
        // A case may only shorten its base, never extend it.
        ASSERT_LE(c.length, base.size());
        // Exactly the case's bytes, so that a read past them is caught.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[c.length ? c.length : 1]);
        std::memcpy(buffer.get(), base.data(), c.length);
        // Patches at or beyond the case's length are dropped, so every write stays inside the
        // buffer.
        for (auto [offset, value] : c.patches)
            if (offset < c.length)
                buffer[offset] = value;
        bool ok = false;
        switch (c.kind) {
        case 0: {
            XactGlobalSettings read;
            ok = XactGlobalSettings_Load(buffer.get(), c.length, &read);
            break;
        }
        case 1: {
            XactSoundBankData read;
            // Sound bank cases load against the intact settings loaded above.
            ok = XactSoundBank_Load(buffer.get(), c.length, settings, &read);
            break;
        }
        case 2: {
            XactWaveBankData read;
            ok = XactWaveBank_Check(buffer.get(), c.length, &read);
            // What was accepted lies inside the buffer.
            for (const XactWaveEntry& entry : read.entries)
                ASSERT_LE(std::uint64_t{read.dataOffset} + entry.playOffset + entry.playLength, c.length) << i;
            break;
        }
        }
        (ok ? accepted : refused) += 1;
        // Expectation 0 checks only that the reader returns without reading outside the buffer.
        if (c.expectation == 1) {
            EXPECT_FALSE(ok) << "case " << i << " (kind " << int(c.kind) << ", length " << c.length << ")";
        } else if (c.expectation == 2) {
            EXPECT_TRUE(ok) << "case " << i << " (kind " << int(c.kind) << ", length " << c.length << ")";
        }
    }
    // The corpus exercises both answers.
    EXPECT_GT(accepted, 100u);
    EXPECT_GT(refused, 1000u);
}

} // namespace
