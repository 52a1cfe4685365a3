// The fixed-function keys and generators, and the precompiled-shader
// file's parse, on the build machine under AddressSanitizer and UBSan: the
// sweep's texts hold what their keys ask for, unsupported operations give
// no text, damaged keys and journals never reach past a buffer, and a
// seeded mutation run through the parse finds nothing to report.
#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/shaderJournal.h"
#include "fixedFunctionSweep.h"
#include "logCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

using namespace ffsweep;

bool Has(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

bool LogCapture_Contains(const std::string& piece)
{
    for (const std::string& line : LogCapture_Lines())
        if (Has(line, piece))
            return true;
    return false;
}

TEST(FixedFunctionKeys, AnalysisFollowsTheDeviceState)
{
    FixedFunctionState state = BaseState();
    state.clipPlaneEnable = 0x25; // three planes
    state.fogEnable = 1;
    state.fogVertexMode = 3;
    state.rangeFogEnable = 1;
    state.vertexBlend = 256; // D3DVBF_0WEIGHTS: no blending
    state.stages[0].texCoordIndex = 0x30001; // reflection vector of set 1
    state.stages[1].colorOp = kModulate;
    state.stages[1].texCoordIndex = 6;  // a set the declaration lacks
    state.stages[1].textureTransformFlags = 2;
    VertexShaderConfig legacy, own;
    legacy.AnalyzeDeviceState(state, 1, 2, 3, false, false);
    own.AnalyzeDeviceState(state, 1, 2, 3, true, true);
    EXPECT_EQ((legacy.flags >> kVertexKeyClipPlaneShift) & 7, 3u);
    EXPECT_TRUE(legacy.flags & kVertexKeyRangeFog);
    EXPECT_EQ((legacy.flags >> kVertexKeyFogModeShift) & 3, 3u);
    EXPECT_EQ(legacy.vertexBlend, 0);
    EXPECT_EQ(legacy.CoordinateSource(0), kCoordinateSourceReflection);
    EXPECT_EQ(legacy.CoordinateSource(1), kCoordinateSourceNone) << "legacy: a missing set gives no output";
    EXPECT_EQ(own.CoordinateSource(1), 6u) << "own varyings: the sampled stage reads the set anyway";
    EXPECT_EQ(own.textureTransformMask, 0x02);
    EXPECT_EQ(legacy.lights >> 8, 0x321u);
    EXPECT_TRUE(own.flags & kVertexKeyCore);

    // Table fog takes over from vertex and range fog.
    state.fogTableMode = 1;
    legacy.AnalyzeDeviceState(state, 0, 0, 0, false, false);
    EXPECT_TRUE(legacy.flags & kVertexKeyTableFog);
    EXPECT_FALSE(legacy.flags & kVertexKeyRangeFog);

    FragmentShaderConfig fragment;
    FixedFunctionState stages = BaseState();
    stages.stages[0].colorOp = kSelectArg1;
    stages.stages[0].colorArg2 = kSpecular; // not read: not recorded
    stages.stages[0].textureTransformFlags = 0x103;
    stages.textures[0] = {true, 4, 50};
    fragment.AnalyzeDeviceState(stages, 0x204, true, true);
    EXPECT_EQ(fragment.stages[0].colorArg2, 0);
    EXPECT_EQ(fragment.stages[0].textureSettings, kTextureSampled | kTextureTransformed | kTextureProjected | 2 |
                                                      kTextureVolume | (2 << kTextureFormatShift));
    EXPECT_EQ(fragment.alphaFunction, 0x204u);
    EXPECT_EQ(fragment.stages[1].colorOp, kDisable) << "the first disabled stage ends the record";
    EXPECT_EQ(fragment.stages[1].alphaOp, 0);
}

TEST(FixedFunctionKeys, HashIsFiveTimesOverWords)
{
    VertexShaderConfig key = {};
    key.flags = 1;
    key.textureTransformMask = 2;
    key.coordinateSources = 3;
    key.lights = 4;
    EXPECT_EQ(VertexShaderConfigHash()(key), 125u * 1 + 25 * 2 + 5 * 3 + 4);
}

TEST(FixedFunctionPrograms, EveryTextHoldsWhatItsKeyAsks)
{
    for (bool core : {false, true}) {
        for (const VertexCase& c : VertexCases(core)) {
            SCOPED_TRACE(c.name);
            std::string text = VertexShaderCompiler::GenerateProgram(c.key);
            EXPECT_EQ(text, VertexShaderCompiler::GenerateProgram(c.key)) << "a pure function of the key";
            EXPECT_TRUE(Has(text, core ? "#version 150" : "#version 120"));
            EXPECT_TRUE(Has(text, "gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;"));
            EXPECT_FALSE(Has(text, "exp2(")) << "Direct3D's exponential fogs are powers of e";
            EXPECT_TRUE(Has(text, "Qin_VaryingNormal3")) << "declares what a ps_3_0 program may read";
            // The device uploads the world matrices only for keys that say so.
            EXPECT_EQ(Has(text, core ? "WorldTransforms[0]" : "WorldTransforms0"), c.key.ReadsWorldTransforms());
        }
        for (const FragmentCase& c : FragmentCases(core)) {
            SCOPED_TRACE(c.name);
            std::string text = FragmentShaderCompiler::GenerateProgram(c.key);
            EXPECT_EQ(!text.empty(), c.supported);
            if (text.empty())
                continue;
            EXPECT_FALSE(Has(text, "(unknown)"));
            EXPECT_FALSE(Has(text, "exp2("));
            EXPECT_TRUE(Has(text, core ? "FragColor = currentRegister;" : "gl_FragColor = currentRegister;"));
        }
    }
}

TEST(FixedFunctionPrograms, StagesBecomeTheirStatements)
{
    FixedFunctionState state = BaseState();
    state.stages[0].alphaOp = kModulate;
    state.stages[0].alphaArg1 = kTexture;
    state.stages[0].alphaArg2 = kDiffuse;
    state.stages[0].colorArg2 = kDiffuse;
    FragmentShaderConfig key;
    key.AnalyzeDeviceState(state, 0, true, true);
    std::string whole = FragmentShaderCompiler::GenerateProgram(key);
    EXPECT_TRUE(Has(whole, "\tcurrentRegister = StageArg1 * StageArg2;\n")) << whole;
    EXPECT_TRUE(Has(whole, "vec4 texSample0 = texture( PSampler0, Qin_VaryingTex[0].rg );")) << whole;

    state.stages[0].colorArg1 = kTexture | kComplement;
    key.AnalyzeDeviceState(state, 0, true, true);
    std::string complement = FragmentShaderCompiler::GenerateProgram(key);
    EXPECT_TRUE(Has(complement, "StageArg1.rgb = ( vec3( 1.0 ) - texSample0.rgb );")) << complement;

    // Bump mapping: stage 1 samples at its coordinates moved by the
    // rotated offset of stage 0's bump map.
    FixedFunctionState bump = BaseState();
    bump.stages[0].colorOp = kBumpEnvMap;
    bump.stages[0].colorArg2 = kDiffuse;
    bump.stages[1].colorOp = kModulate;
    bump.stages[1].colorArg1 = kTexture;
    bump.stages[1].colorArg2 = kCurrent;
    key.AnalyzeDeviceState(bump, 0, false, false);
    std::string bumped = FragmentShaderCompiler::GenerateProgram(key);
    EXPECT_TRUE(Has(bumped, "bumpEnvMapPixel.rg = bumpEnvMapPixel.rr * BumpEnvMap0.rg + bumpEnvMapPixel.gg * "
                            "BumpEnvMap0.ba;")) << bumped;
    EXPECT_TRUE(Has(bumped, "texture2D( PSampler1, gl_TexCoord[1].rg + bumpEnvMapPixel.rg )")) << bumped;

    FixedFunctionState premodulate = BaseState();
    premodulate.stages[1].colorOp = kPremodulate;
    key.AnalyzeDeviceState(premodulate, 0, false, false);
    EXPECT_TRUE(FragmentShaderCompiler::GenerateProgram(key).empty());
    EXPECT_TRUE(LogCapture_Contains("This operation ( 17 ) is not implemented"));

    // An argument type outside the model ends the generation.
    FixedFunctionState unknown = BaseState();
    unknown.stages[0].colorArg1 = 9;
    key.AnalyzeDeviceState(unknown, 0, false, false);
    EXPECT_TRUE(FragmentShaderCompiler::GenerateProgram(key).empty());
    EXPECT_TRUE(LogCapture_Contains("Unrecognized texture stage arg type ( 9 ) in texture stage 0!"));

    // No alpha test asked: no discard.
    key.AnalyzeDeviceState(BaseState(), 0x207, false, false);
    EXPECT_FALSE(Has(FragmentShaderCompiler::GenerateProgram(key), "discard"));
}

TEST(FixedFunctionPrograms, ColorVertexOffTakesEveryColourFromTheMaterial)
{
    FixedFunctionState state = BaseState();
    state.diffuseMaterialSource = 1;
    VertexShaderConfig on, off;
    on.AnalyzeDeviceState(state, 0, 1, 0, false, false);
    state.colorVertex = 0;
    off.AnalyzeDeviceState(state, 0, 1, 0, false, false);
    std::string withColours = VertexShaderCompiler::GenerateProgram(on);
    std::string withoutColours = VertexShaderCompiler::GenerateProgram(off);
    EXPECT_TRUE(Has(withColours, "vec4 materialDiffuse = Qin_AttrColor0.bgra;"));
    EXPECT_TRUE(Has(withoutColours, "vec4 materialDiffuse = gl_FrontMaterial.diffuse;"));
    EXPECT_FALSE(Has(withoutColours, "Qin_AttrColor0"));
}

// Keys as a damaged journal can hold them: every byte set, and random.
TEST(FixedFunctionPrograms, DamagedKeysGiveTextsOrNothing)
{
    VertexShaderConfig vertex;
    FragmentShaderConfig fragment;
    std::memset(&vertex, 0xFF, sizeof vertex);
    std::memset(&fragment, 0xFF, sizeof fragment);
    EXPECT_FALSE(VertexShaderCompiler::GenerateProgram(vertex).empty());
    EXPECT_TRUE(FragmentShaderCompiler::GenerateProgram(fragment).empty());
    std::mt19937 random(1234);
    for (int i = 0; i < 20000; ++i) {
        auto* v = reinterpret_cast<std::uint8_t*>(&vertex);
        auto* f = reinterpret_cast<std::uint8_t*>(&fragment);
        for (std::size_t b = 0; b < sizeof vertex; ++b)
            v[b] = std::uint8_t(random());
        for (std::size_t b = 0; b < sizeof fragment; ++b)
            f[b] = std::uint8_t(random() % 40);
        VertexShaderCompiler::GenerateProgram(vertex);
        FragmentShaderCompiler::GenerateProgram(fragment);
    }
}

// A journal of each record kind.
std::vector<std::uint8_t> SampleJournal()
{
    std::vector<std::uint8_t> file;
    journal::AppendHeader(file);
    journal::AppendText(file, journal::kVertexText, 0x1234, "void main() {}\n");
    journal::AppendText(file, journal::kFragmentText, 0x5678, "void main() { gl_FragColor = vec4(1.0); }\n");
    VertexShaderConfig vertex = VertexCases(false)[3].key;
    FragmentShaderConfig fragment = FragmentCases(false)[5].key;
    journal::AppendFixedVertex(file, vertex, VertexShaderCompiler::GenerateProgram(vertex));
    journal::AppendFixedFragment(file, fragment, FragmentShaderCompiler::GenerateProgram(fragment));
    journal::ShaderReference v, f;
    v.tag = journal::kVertexText;
    v.crc = 0x1234;
    v.length = 15;
    f.tag = journal::kFixedFragment;
    f.fragmentKey = fragment;
    Qin_ShaderConstant definition = {};
    definition.reg = 7;
    definition.defined = 1;
    journal::AppendLink(file, v, f, {definition});
    return file;
}

TEST(ShaderJournal, RecordsRoundTripAndDamageIsBadContent)
{
    std::vector<std::uint8_t> file = SampleJournal();
    std::vector<journal::Record> records;
    ASSERT_EQ(journal::Parse(file.data(), file.size(), &records), journal::ParseResult::Ok);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1].text, "void main() { gl_FragColor = vec4(1.0); }\n");
    EXPECT_EQ(records[4].definitions.size(), 1u);
    EXPECT_EQ(records[4].definitions[0].reg, 7);
    // The texts are stored scrambled.
    std::string bytes(file.begin(), file.end());
    EXPECT_EQ(bytes.find("gl_FragColor"), std::string::npos);

    std::vector<std::uint8_t> header(file.begin(), file.begin() + 3);
    EXPECT_EQ(journal::Parse(header.data(), header.size(), &records), journal::ParseResult::BadHeader);
    for (std::size_t cut = 4 + 1; cut < file.size(); cut += 7) {
        std::vector<std::uint8_t> truncated(file.begin(), file.begin() + long(cut));
        journal::ParseResult result = journal::Parse(truncated.data(), truncated.size(), &records);
        // Only a cut between records leaves a sound file.
        if (result == journal::ParseResult::Ok) {
            EXPECT_LT(records.size(), 5u);
        }
    }
    std::vector<std::uint8_t> truncated(file.begin(), file.end() - 1);
    EXPECT_EQ(journal::Parse(truncated.data(), truncated.size(), &records), journal::ParseResult::BadContent);

    // A huge length, a dangling reference, an unknown tag.
    std::vector<std::uint8_t> huge = file;
    huge[4 + 8 + 4] = 0xFF, huge[4 + 8 + 5] = 0xFF, huge[4 + 8 + 6] = 0xFF, huge[4 + 8 + 7] = 0xFF;
    EXPECT_EQ(journal::Parse(huge.data(), huge.size(), &records), journal::ParseResult::BadContent);
    std::vector<std::uint8_t> dangling;
    journal::AppendHeader(dangling);
    journal::ShaderReference v, f;
    v.tag = journal::kVertexText;
    f.tag = journal::kFragmentText;
    journal::AppendLink(dangling, v, f, {});
    EXPECT_EQ(journal::Parse(dangling.data(), dangling.size(), &records), journal::ParseResult::BadContent);
    std::vector<std::uint8_t> unknown = file;
    unknown[4] = 0xA9;
    EXPECT_EQ(journal::Parse(unknown.data(), unknown.size(), &records), journal::ParseResult::BadContent);
}

// The journal's texts on disk: byte i of a text of n bytes XORed with
// 0xA7 ^ n, plus 0x3D for each byte before it, so that journals written
// by earlier builds still read. Lengths across words and laps of the key.
TEST(ShaderJournal, TextsAreScrambledByteByByteWithAKeyThatSteps)
{
    for (std::size_t length = 0; length <= 600; ++length) {
        std::string text(length, '\0');
        for (std::size_t i = 0; i < length; ++i)
            text[i] = char(i * 7 + 3);
        std::string scrambled = text;
        journal::Scramble(scrambled.data(), scrambled.size());
        std::uint8_t key = std::uint8_t(0xA7 ^ length);
        for (std::size_t i = 0; i < length; ++i, key = std::uint8_t(key + 0x3D))
            ASSERT_EQ(std::uint8_t(scrambled[i]), std::uint8_t(text[i]) ^ key) << "byte " << i << " of " << length;
        journal::Scramble(scrambled.data(), scrambled.size());
        ASSERT_EQ(scrambled, text) << length;
    }
}

// At least a million mutations of a valid journal through the parse:
// flipped bytes, words set to the tags and to extreme lengths, cuts and
// repeats, each parse bounded by the bytes it was given.
TEST(ShaderJournal, MutationsNeverReachPastTheFile)
{
    const std::vector<std::uint8_t> valid = SampleJournal();
    std::mt19937 random(20261214);
    const std::uint32_t words[] = {journal::kVertexText, journal::kFragmentText, journal::kFixedVertex,
                                   journal::kFixedFragment, journal::kLink,      journal::kCode,
                                   0xFFFFFFFFu,           0x7FFFFFFFu,           0,
                                   1u << 20,              481,                   480};
    std::vector<journal::Record> records;
    int ok = 0;
    for (int i = 0; i < 1000000; ++i) {
        // Copies and repeats with memcpy: a vector's copy and insert go
        // through memmove, which the sanitizer's runtime moves a byte at a
        // time.
        std::vector<std::uint8_t> file(valid.size());
        std::memcpy(file.data(), valid.data(), valid.size());
        int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            std::size_t at = random() % file.size();
            switch (random() % 4) {
            case 0: file[at] = std::uint8_t(random()); break;
            case 1:
                if (at + 4 <= file.size()) {
                    std::uint32_t w = words[random() % (sizeof words / sizeof words[0])];
                    std::memcpy(file.data() + at, &w, 4);
                }
                break;
            case 2: file.resize(at); break;
            default: {
                std::vector<std::uint8_t> longer(file.size() + at / 2);
                std::memcpy(longer.data(), file.data(), at);
                std::memcpy(longer.data() + at, file.data(), at / 2);
                std::memcpy(longer.data() + at + at / 2, file.data() + at, file.size() - at);
                file.swap(longer);
                break;
            }
            }
            if (file.empty())
                break;
        }
        ok += journal::Parse(file.data(), file.size(), &records) == journal::ParseResult::Ok;
    }
    // The run reached past the header checks: some mutations stay sound.
    EXPECT_GT(ok, 0);
}

} // namespace
