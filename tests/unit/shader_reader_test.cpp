// The shader translator without GL: the reader's token walk and tables,
// refusal of malformed byte code, the usage analysis of every fixture and
// the statements the converters write. Built for the runtime (i386) and for
// the build machine under AddressSanitizer and UBSan.
#include "d3d9/shaders/shaderData.h"
#include "malformedShaders.h"
#include "sdl2_d3d_shaders.h"
#include "shaderFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::uint32_t>;

// A linear search by name. A miss records a non-fatal failure and returns the first fixture, so
// the calling test goes on and reports more.
const ShaderFixture& Fixture(const char* name)
{
    for (const ShaderFixture& fixture : kShaderFixtures)
        if (std::strcmp(fixture.name, name) == 0)
            return fixture;
    ADD_FAILURE() << "no fixture " << name;
    return kShaderFixtures[0];
}

// Zeroes the whole key first so any field not set here is zero. kind goes into every sampler slot:
// the expected declarations below show 2 as a cube map, 3 as a volume and 5 as a depth texture.
// Fog values 0 to 3 select the formulas checked below, and 7 is refused.
FragmentShaderCompileArgs PixelKey(std::uint8_t kind = 1, std::uint8_t fog = 0xFF, std::uint16_t alpha = 0)
{
    FragmentShaderCompileArgs args;
    std::memset(&args, 0, sizeof args);
    for (std::uint8_t& sampler : args.samplers)
        sampler = kind;
    args.fogMode = fog;
    args.alphaFunction = alpha;
    return args;
}

// An all-zero vertex key: no clip planes and no colour entries.
Qin_AsmVertexShaderParameters VertexKey()
{
    Qin_AsmVertexShaderParameters params;
    std::memset(&params, 0, sizeof params);
    return params;
}

// Uses a fresh context per call, with the same flag for both of its arguments, and passes four
// bytes per token. A failed translation is recorded by EXPECT, and the text, possibly empty, is
// still returned so the statement checks report as well.
std::string TranslatePixel(const char* name, bool core, const FragmentShaderCompileArgs& args = PixelKey())
{
    ShaderTranslation context(core, core);
    const ShaderFixture& fixture = Fixture(name);
    std::string text;
    EXPECT_TRUE(BytecodePSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr, args)) << name;
    return text;
}

// Works like TranslatePixel. The two nullptr outputs skip the constant table, and the last one
// skips the point-size flag.
std::string TranslateVertex(const char* name, bool core, const Qin_AsmVertexShaderParameters& params = VertexKey())
{
    ShaderTranslation context(core, core);
    const ShaderFixture& fixture = Fixture(name);
    std::string text;
    EXPECT_TRUE(BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr, params, nullptr))
        << name;
    return text;
}

// Returns npos when the statement is absent. The macro below uses it, and so do the order checks
// that compare positions.
std::size_t Where(const std::string& text, const std::string& statement)
{
    return text.find(statement);
}

// On failure, prints the missing statement together with the whole translation.
#define EXPECT_STATEMENT(text, statement) \
    EXPECT_NE(Where(text, statement), std::string::npos) << "missing: " << (statement) << "\nin:\n" << (text)

// length is the accepted byte count, four per token up to and including the end token.
// instructions counts what the reader keeps, so the version token, comments and skipped opcodes do
// not count.
struct ReaderCase {
    const char* name;
    Tokens tokens;
    bool accepted;
    std::size_t length;
    std::size_t instructions;
};

TEST(ShaderReader, WalksTokensByTheModelsRows)
{
    // From model 2, bits 24-27 of an instruction token count the tokens after it: the 4 in
    // 0x04000025 covers a destination and three sources. In model 1 that field is zero, as in
    // 0x00000001, so the reader goes by its per-model rows.
    const ReaderCase cases[] = {
        {"version and end only", {0xFFFE0101, 0x0000FFFF}, true, 8, 0},
        {"comment skipped and counted",
         {0xFFFF0200, 0x0002FFFE, 0x11111111, 0x22222222, 0x02000001, 0x800F0800, 0xA0E40000, 0x0000FFFF}, true, 32, 1},
        {"three-source sincos in ps_2_0",
         {0xFFFF0200, 0x04000025, 0x80030000, 0xA0000000, 0xA0E40001, 0xA0E40002, 0x0000FFFF}, true, 28, 1},
        {"one-source sincos in ps_3_0", {0xFFFF0300, 0x02000025, 0x80030000, 0xA0000000, 0x0000FFFF}, true, 20, 1},
        {"three-source sincos in vs_3_0",
         {0xFFFE0300, 0x04000025, 0x80030000, 0xA0000000, 0xA0E40001, 0xA0E40002, 0x0000FFFF}, false, 0, 0},
        // mov r0, c[a0.x + 5]: the index is implicit in 1.x, a token from 2.0.
        {"relative source in vs_1_1", {0xFFFE0101, 0x00000001, 0x800F0000, 0xA0E42005, 0x0000FFFF}, true, 20, 1},
        {"relative source in vs_2_0",
         {0xFFFE0200, 0x03000001, 0x800F0000, 0xA0E42005, 0xB0000000, 0x0000FFFF}, true, 24, 1},
        // bem has no row in model 2: logged, skipped to the next instruction.
        {"unknown opcode mid-stream",
         {0xFFFF0200, 0x03000059, 0x800F0000, 0xA0E40000, 0xA0E40001, 0x02000001, 0x800F0800, 0xA0E40000,
          0x0000FFFF},
         true, 36, 1},
        {"bytes after the end token are not counted", {0xFFFE0101, 0x0000FFFF, 0x12345678}, true, 8, 0},
    };
    // Each case runs under its own trace, and a refused stream is checked only for its refusal.
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        Qin_ShaderData data;
        EXPECT_EQ(data.Init(c.tokens.data(), c.tokens.size() * 4), c.accepted) << data.Refusal();
        if (!c.accepted)
            continue;
        EXPECT_EQ(data.mBytecodeLength, c.length);
        EXPECT_EQ(data.Instructions().size(), c.instructions);
        // The kept copy holds exactly the measured tokens, so trailing tokens after the end are
        // dropped.
        EXPECT_EQ(data.mBytecode.size() * 4, c.length);
        // -1 is neither possible answer, so the check below fails if the measure does not set it.
        int isPixel = -1;
        EXPECT_EQ(Shader_MeasureBytecode(c.tokens.data(), c.tokens.size() * 4, &isPixel), c.length);
        // 0xFFFF in the version's high half means pixel.
        EXPECT_EQ(isPixel, (c.tokens[0] >> 16) == 0xFFFF ? 1 : 0);
    }
}

TEST(ShaderReader, TextureLoadRowsDependOnTheVersion)
{
    struct Row {
        std::uint32_t version;
        const char* name;
        int sources;
    };
    // Opcode 0x42 is tex with no sources through 1.3, texld with one source in 1.4, and texld with
    // two from 2.0.
    const Row rows[] = {{0xFFFF0101, "tex", 0}, {0xFFFF0103, "tex", 0}, {0xFFFF0104, "texld", 1},
                        {0xFFFF0200, "texld", 2}, {0xFFFF0300, "texld", 2}};
    for (const Row& row : rows) {
        // A version token and an end token are enough to pick the table.
        Tokens tokens = {row.version, 0x0000FFFF};
        Qin_ShaderData data;
        ASSERT_TRUE(data.Init(tokens.data(), tokens.size() * 4));
        const ShaderInstructionInfo* info = data.IdentifyInstruction(0x42);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->name, row.name) << std::hex << row.version;
        EXPECT_EQ(info->sourceCount, row.sources) << std::hex << row.version;
    }
    // Vertex 2.0 has a row for neither opcode.
    Tokens vertex = {0xFFFE0200, 0x0000FFFF};
    Qin_ShaderData data;
    ASSERT_TRUE(data.Init(vertex.data(), 8));
    EXPECT_EQ(data.IdentifyInstruction(0x42), nullptr);
    EXPECT_EQ(data.IdentifyInstruction(0x58), nullptr); // cmp is pixel only
}

TEST(ShaderReader, DefClampsToUnitRangeOnlyInModelOnePixelShaders)
{
    // Builds a version token, a def of c0 and four float literals, then returns the values the
    // analysis keeps for the first float local.
    auto values = [](std::uint32_t version) {
        float defined[4] = {2.0f, -3.0f, 0.5f, 1.0f};
        Tokens tokens = {version, 0x00000051, 0xA00F0000};
        for (float value : defined) {
            std::uint32_t bits;
            std::memcpy(&bits, &value, 4);
            tokens.push_back(bits);
        }
        tokens.push_back(0x0000FFFF);
        // From model 2 the def token must carry its length, five: the register token and four
        // literals.
        if (version >= 0xFFFF0200)
            tokens[1] |= 5u << 24;
        Qin_ShaderData data;
        EXPECT_TRUE(data.Init(tokens.data(), tokens.size() * 4)) << data.Refusal();
        data.DetermineUsedRegisters(nullptr, nullptr, nullptr);
        std::vector<float> out;
        // at(0) throws if no float local was recorded, and gtest reports that as a failure.
        for (std::uint32_t bits : data.mFloatLocals.at(0).values) {
            float value;
            std::memcpy(&value, &bits, 4);
            out.push_back(value);
        }
        return out;
    };
    // 1.4 clamps 2 and -3 into [-1, 1]; 2.0 keeps them as they are.
    EXPECT_EQ(values(0xFFFF0104), (std::vector<float>{1.0f, -1.0f, 0.5f, 1.0f}));
    EXPECT_EQ(values(0xFFFF0200), (std::vector<float>{2.0f, -3.0f, 0.5f, 1.0f}));
}

TEST(ShaderReader, MalformedByteCodeIsRefusedWithItsReason)
{
    // Every entry point must refuse each malformed stream: Init with a reason containing the
    // expected text, the measure by returning 0, and the translator without touching its output.
    for (const MalformedShader& shader : kMalformedShaders) {
        SCOPED_TRACE(shader.name);
        Qin_ShaderData data;
        EXPECT_FALSE(data.Init(shader.tokens, shader.count * 4));
        EXPECT_NE(std::string(data.Refusal()).find(shader.reason), std::string::npos) << data.Refusal();
        EXPECT_EQ(Shader_MeasureBytecode(shader.tokens, shader.count * 4, nullptr), 0u);
        ShaderTranslation context(true, true);
        std::string text = "untouched";
        // The count check keeps an empty stream from reading tokens[0]; such a stream goes down
        // the vertex path.
        bool pixel = shader.count && (shader.tokens[0] >> 16) == 0xFFFF;
        bool translated = pixel ? BytecodePSToGLSLText(context, shader.tokens, shader.count * 4, &text, nullptr, nullptr,
                                                       PixelKey())
                                : BytecodeVSToGLSLText(context, shader.tokens, shader.count * 4, &text, nullptr,
                                                       nullptr, VertexKey(), nullptr);
        EXPECT_FALSE(translated);
        // A refused translation leaves the caller's text as it was.
        EXPECT_EQ(text, "untouched");
    }
}

// What the analysis finds in each fixture, written as a short summary.
std::string UsageSummary(const ShaderFixture& fixture)
{
    // A refused fixture summarises as its refusal, so it fails the comparison with the reason
    // shown.
    Qin_ShaderData data;
    if (!data.Init(fixture.tokens, fixture.count * 4))
        return std::string("refused: ") + data.Refusal();
    FragmentShaderCompileArgs args = PixelKey();
    // Only pixel shaders get a key; vertex shaders pass nullptr.
    data.DetermineUsedRegisters(data.mIsPixelShader ? &args : nullptr, nullptr, nullptr);
    std::string summary;
    // Appends label=indices for the set flags, for example r=0,1. Empty lists are left out.
    auto list = [&](const char* label, const bool* flags, int count) {
        std::string items;
        for (int i = 0; i < count; ++i)
            if (flags[i])
                items += (items.empty() ? "" : ",") + std::to_string(i);
        if (!items.empty())
            summary += std::string(summary.empty() ? "" : " ") + label + "=" + items;
    };
    list("r", data.mTemporaryUsed, 32);
    list("v", data.mAttributeUsed, 16);
    list("in", data.mInputUsed, 12);
    list("out", data.mOutputUsed, 12);
    list("t", data.mTextureUsed, 8);
    std::string samplers;
    // Each used sampler appears as index:kind, with kind taken from bits 27-30 of its type.
    // ps20_texcube, for example, yields s=0:3.
    for (int i = 0; i < 16; ++i)
        if (data.mSamplerType[i])
            samplers += (samplers.empty() ? "" : ",") + std::to_string(i) + ":" +
                        std::to_string((data.mSamplerType[i] >> 27) & 0xF);
    if (!samplers.empty())
        summary += " s=" + samplers;
    if (data.mMaxLoopDepth)
        summary += " loops=" + std::to_string(data.mMaxLoopDepth);
    if (data.mAddressUsed)
        summary += " a0";
    if (data.mRelativeConstants)
        summary += " relative";
    if (data.mWritesFog)
        summary += " fog";
    if (data.mWritesPointSize)
        summary += " psize";
    if (data.mUsesVPos)
        summary += " vpos";
    if (data.mUsesPositionFix)
        summary += " positionfix";
    if (data.mPredicateUsed)
        summary += " predicate";
    // defs always ends the summary as the float/int/bool def counts, so a fixture that uses
    // nothing still reads defs=0/0/0.
    summary += std::string(summary.empty() ? "" : " ") + "defs=" + std::to_string(data.mFloatLocals.size()) + "/" + std::to_string(data.mIntLocals.size()) + "/" +
               std::to_string(data.mBoolLocals.size());
    return summary;
}

TEST(ShaderReader, UsageAnalysisOfEveryFixture)
{
    struct Expected {
        const char* fixture;
        const char* summary;
    };
    const Expected expected[] = {
        {"ps11_alu", "r=0,1 t=0 defs=1/0/0"},
        {"ps11_tex", "r=0 t=0,1 s=0:2,1:2 defs=0/0/0"},
        {"ps14_cndcmp", "r=0,1 defs=1/0/0"},
        {"ps14_modifiers", "r=0,1,2,3,4,5 defs=1/0/0"},
        {"ps14_texld", "r=0,1,2,3 t=0,1,2,3 s=0:2,1:2 defs=0/0/0"},
        {"ps20_alu", "r=0,1,2,3,4,5,6 defs=1/0/0"},
        {"ps20_cmp", "r=0,1 defs=1/0/0"},
        {"ps20_def", "r=0 defs=2/0/0"},
        {"ps20_demo", "r=0 t=0 s=0:2 defs=0/0/0"},
        {"ps20_passcolor", "defs=0/0/0"},
        {"ps20_tex2d", "r=0,1,2 t=0 s=0:2 defs=0/0/0"},
        {"ps20_texcube", "r=0,1 t=0 s=0:3 defs=0/0/0"},
        {"ps20_texdepth", "r=0,1 t=0 s=1:2 defs=0/0/0"},
        {"ps20_texvolume", "r=0,1 t=0 s=0:4 defs=0/0/0"},
        {"ps30_loops", "r=0 loops=2 defs=1/1/1"},
        {"ps30_semantics", "r=0,1 in=0,1,2,3,4 vpos positionfix defs=0/0/0"},
        {"ps30_texldl", "r=0,1,2,3,4 in=0 s=0:2,1:3 positionfix defs=0/0/0"},
        {"vs11_alu", "r=0,1,2,3,4,5,6,7 v=0,1 defs=1/0/0"},
        {"vs11_color", "v=0,1,2 defs=0/0/0"},
        {"vs11_expp", "r=0,1,2,3,4 v=0,1 fog psize defs=0/0/0"},
        {"vs11_passthrough", "v=0 fog defs=0/0/0"},
        {"vs11_relative", "r=0 v=0,1 a0 relative defs=0/0/0"},
        {"vs20_alu", "r=0,1,2,3,4,5,6,7,8,9,10,11 v=0 defs=1/0/0"},
        {"vs20_defrelative", "v=0,1 a0 relative defs=1/0/0"},
        {"vs20_demo", "r=0 v=0,1,2 defs=0/0/0"},
        {"vs20_loops", "r=0 v=0 loops=2 relative defs=0/2/0"},
        {"vs20_relative", "r=0 v=0,1 a0 relative defs=0/0/0"},
        {"vs2x_predicated", "r=0 v=0 loops=1 predicate defs=0/1/1"},
        {"vs30_semantics", "v=0,1,2 out=0,1,2,3,4,5,6 fog psize defs=0/0/0"},
    };
    // Walks the fixtures rather than the expectations, so every fixture must have an entry. The
    // assert prints the computed summary of any fixture that has none.
    for (const ShaderFixture& fixture : kShaderFixtures) {
        const Expected* wanted = nullptr;
        for (const Expected& entry : expected)
            if (std::strcmp(entry.fixture, fixture.name) == 0)
                wanted = &entry;
        ASSERT_NE(wanted, nullptr) << "no expectation for " << fixture.name << ": " << UsageSummary(fixture);
        EXPECT_EQ(UsageSummary(fixture), wanted->summary) << fixture.name;
    }
}

TEST(ShaderReader, CompilerBuiltShadersAreReadAndTranslated)
{
    // fxc's output, with its constant-table comment.
    struct Built {
        const unsigned* tokens;
        std::size_t count;
    };
    // Each count is the array's byte size over four, so the measure must take in the whole array,
    // constant-table comment and final end token included.
    const Built shaders[] = {{kSdlYUV_JPEG, sizeof kSdlYUV_JPEG / 4},
                             {kSdlYUV_BT601, sizeof kSdlYUV_BT601 / 4},
                             {kSdlYUV_BT709, sizeof kSdlYUV_BT709 / 4}};
    for (const Built& shader : shaders) {
        int isPixel = 0;
        EXPECT_EQ(Shader_MeasureBytecode(shader.tokens, shader.count * 4, &isPixel), shader.count * 4);
        EXPECT_EQ(isPixel, 1);
        // Both dialects must accept each shader. The core one loads with texture() and the legacy
        // one with texture2D().
        for (bool core : {true, false}) {
            ShaderTranslation context(core, core);
            std::string text;
            ASSERT_TRUE(BytecodePSToGLSLText(context, shader.tokens, shader.count * 4, &text, nullptr, nullptr, PixelKey()));
            EXPECT_STATEMENT(text, core ? "texture( PSampler2, Texture0.rg )" : "texture2D( PSampler2, Texture0.rg )");
        }
    }
}

TEST(ShaderStatements, ArithmeticShiftsAndSaturation)
{
    // Core pixel 2.0: the write mask carries into the statement, and saturation becomes a clamp
    // statement right after it.
    std::string ps20 = TranslatePixel("ps20_alu", true);
    EXPECT_STATEMENT(ps20, "Temporary0.rg = (Temporary1.rg * PConstFloat[2].rg);\n");
    EXPECT_STATEMENT(ps20, "Temporary2 = ((Temporary1.rgba * PConstFloat[1].rgba) + LocalConst7.rgba);\n"
                           "Temporary2 = clamp(Temporary2, 0.0, 1.0);\n");
    // dp2add's scalar reaches every written component.
    EXPECT_STATEMENT(ps20, "Temporary4 = (vec4( dot( PConstFloat[1].rg, PConstFloat[2].rg ) + LocalConst7.r ) );\n");
    // Legacy 1.4: result shifts wrap the expression as 2.0 * or 0.5 *. A biased source subtracts
    // vec4(0.5), a complemented one becomes 1.0-, and a negated sign-scaled one becomes
    // -(2.0*(x-0.5)).
    std::string ps14 = TranslatePixel("ps14_modifiers", false);
    EXPECT_STATEMENT(ps14, "Temporary1 = 2.0 * (PConstFloat[1].rgba * LocalConst7.rgba);\n");
    EXPECT_STATEMENT(ps14, "Temporary2 = 0.5 * (-PConstFloat[2].rgba + LocalConst7.rgba);\n");
    EXPECT_STATEMENT(ps14, "Temporary0 = ((PConstFloat[0].rgba-vec4(0.5).rgba));\n");
    EXPECT_STATEMENT(ps14, "Temporary4 = 4.0 * ((1.0-PConstFloat[4].rgba) - LocalConst7.rgba);\n");
    EXPECT_STATEMENT(ps14, "Temporary5 = (PConstFloat[0].rgba * -(2.0*(PConstFloat[1].rgba-0.5)));\n");
}

TEST(ShaderStatements, MatricesAddressRegisterAndExpp)
{
    // A 4x4 matrix macro expands to one dot product per destination component, with consecutive
    // constant rows.
    std::string vs11 = TranslateVertex("vs11_expp", false);
    EXPECT_STATEMENT(vs11, "gl_Position.x = (dot(in_AttrPosition0.xyzw,VConstFloat[0].xyzw));\n"
                           "gl_Position.y = (dot(in_AttrPosition0.xyzw,VConstFloat[1].xyzw));\n"
                           "gl_Position.z = (dot(in_AttrPosition0.xyzw,VConstFloat[2].xyzw));\n"
                           "gl_Position.w = (dot(in_AttrPosition0.xyzw,VConstFloat[3].xyzw));\n");
    // A three-column macro takes dot products over .xyz.
    EXPECT_STATEMENT(vs11, "Temporary2.y = (dot(in_AttrNormal0.xyz,VConstFloat[13].xyz));\n");
    // The partial exponent splits into exp2 of the floor and the fractional part, both computed in
    // a helper and copied out through the write mask.
    EXPECT_STATEMENT(vs11, "InstrHelpTemp.x = exp2( floor( Temporary1.w ) );\n"
                           "InstrHelpTemp.y = Temporary1.w - floor( Temporary1.w );\n"
                           "Temporary3.xy = (InstrHelpTemp.xy);\n");
    EXPECT_STATEMENT(vs11, "gl_FogFragCoord = (Temporary4.x);\n");
    EXPECT_STATEMENT(vs11, "gl_PointSize = (VConstFloat[15].x);\n");

    // Address loads floor the value in model 1 and round it in model 2. The legacy dialect builds
    // rounding from floor(abs(x)+0.5)*sign(x), so -2.5 gives -3.
    std::string relative11 = TranslateVertex("vs11_relative", false);
    EXPECT_STATEMENT(relative11, "Address0.x = (int(floor(in_AttrBlendIndices0.x)));\n");
    EXPECT_STATEMENT(relative11, "Temporary0 = (VConstFloat[ Address0.x + 5 ].xyzw);\n");
    std::string relative20 = TranslateVertex("vs20_relative", true);
    EXPECT_STATEMENT(relative20, "Address0.y = (int( round(in_AttrBlendIndices0.x) ) );\n");
    EXPECT_STATEMENT(relative20, "Temporary0 = (VConstFloat[ Address0.y + 5 ].xyzw);\n");
    std::string legacy20 = TranslateVertex("vs20_relative", false);
    EXPECT_STATEMENT(legacy20,
                     "Address0.y = (int( floor(abs(in_AttrBlendIndices0.x)+0.5) * sign(in_AttrBlendIndices0.x)));\n");
}

TEST(ShaderStatements, LocalConstantsGiveWayToRelativeAddressing)
{
    // Literal defs become const vec4 locals printed with nine decimals.
    std::string local = TranslatePixel("ps20_def", true);
    EXPECT_STATEMENT(local, "const vec4 LocalConst0 = vec4(2.000000000, -3.000000000, 0.500000000, 1.000000000);\n");
    EXPECT_STATEMENT(local, "Temporary0 = (LocalConst0.rgba * LocalConst1.rgba);\n");

    ShaderTranslation context(true, true);
    // When the shader addresses constants relatively, its defs cannot become locals. No LocalConst
    // appears, and the def returns to the caller in the constant array.
    const ShaderFixture& fixture = Fixture("vs20_defrelative");
    std::string text;
    Qin_ShaderConstant* constants = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, &constants, &count, VertexKey(),
                                     nullptr));
    EXPECT_EQ(Where(text, "LocalConst"), std::string::npos);
    EXPECT_STATEMENT(text, "Qin_VaryingColor[0] = (VConstFloat[3].xyzw + VConstFloat[ Address0.x + 10 ].xyzw);\n");
    ASSERT_EQ(count, 1u);
    // There is one entry, for c3, and its first value's bits are 0.5. The array belongs to the
    // caller, who frees it with delete[].
    EXPECT_EQ(constants[0].reg, 3);
    float first;
    std::memcpy(&first, &constants[0].values[0], 4);
    EXPECT_EQ(first, 0.5f);
    delete[] constants;
}

TEST(ShaderStatements, TextureLoadsPerSamplerKind)
{
    // Model 1 tex reads from and writes to the same t register.
    std::string tex11 = TranslatePixel("ps11_tex", false);
    EXPECT_STATEMENT(tex11, "Texture0 = (texture2D( PSampler0, Texture0.rg ) );\n");
    // Cube maps take no projection: the direction is the coordinate.
    std::string cube = TranslatePixel("ps20_texcube", false, PixelKey(2));
    EXPECT_STATEMENT(cube, "uniform samplerCube PSampler0;\n");
    EXPECT_STATEMENT(cube, "Temporary1 = (textureCube( PSampler0, Texture0.rgb ).rgba );\n");
    std::string volume = TranslatePixel("ps20_texvolume", false, PixelKey(3));
    // Volume loads keep the projected form. Planar 2.0 loads use textureProj, or texture with .a
    // as the bias argument.
    EXPECT_STATEMENT(volume, "Temporary1 = (texture3DProj( PSampler0, Texture0.rgba ).rgba );\n");
    std::string planar = TranslatePixel("ps20_tex2d", true);
    EXPECT_STATEMENT(planar, "Temporary1 = (textureProj( PSampler0, Texture0.rgba ).rgba );\n");
    EXPECT_STATEMENT(planar, "Temporary2 = (texture( PSampler0, Texture0.rg, Texture0.a ).rgba );\n");
    // A depth sampler: core declares sampler2DShadow and widens the compared scalar to (d, 0, 0,
    // 1), while legacy uses shadow2D.
    std::string depth = TranslatePixel("ps20_texdepth", true, PixelKey(5));
    EXPECT_STATEMENT(depth, "uniform sampler2DShadow PSampler1;\n");
    EXPECT_STATEMENT(depth, "Temporary0 = (vec4( texture( PSampler1, Texture0.rgb ), 0.0, 0.0, 1.0 ).rgba );\n");
    std::string depthLegacy = TranslatePixel("ps20_texdepth", false, PixelKey(5));
    EXPECT_STATEMENT(depthLegacy, "Temporary0 = (shadow2D( PSampler1, Texture0.rgb ).rgba );\n");
    // A second field at bit 3 set to 2 makes the load replicate red into rgb with alpha 1.0.
    FragmentShaderCompileArgs luminance = PixelKey(1 | (2 << 3));
    EXPECT_STATEMENT(TranslatePixel("ps20_tex2d", true, luminance),
                     "Temporary0 = (vec4( texture( PSampler0, Texture0.rg ).rrr, 1.0 ).rgba );\n");

    FragmentShaderCompileArgs mixed = PixelKey();
    // Sampler 1 becomes a cube, so its explicit-lod load takes the cube form while sampler 0 stays
    // 2D. The gradient statement scales dFdy by PositionFix.y.
    mixed.samplers[1] = 2;
    std::string lod = TranslatePixel("ps30_texldl", true, mixed);
    EXPECT_STATEMENT(lod, "Temporary0 = (textureLod( PSampler0, IN[0].rg, IN[0].a ).rgba );\n");
    EXPECT_STATEMENT(lod, "Temporary4 = (textureGrad( PSampler0, IN[0].rg, Temporary2.rg, Temporary3.rg ).rgba );\n");
    EXPECT_STATEMENT(lod, "Temporary3 = (PositionFix.y * dFdy(IN[0].rgba));\n");
    std::string lodLegacy = TranslatePixel("ps30_texldl", false, mixed);
    EXPECT_STATEMENT(lodLegacy, "textureCubeLod( PSampler1, IN[0].rgb, IN[0].a )");
    EXPECT_STATEMENT(lodLegacy, "texture2DGradARB( PSampler0, IN[0].rg, Temporary2.rg, Temporary3.rg )");

    // In 1.4, texld from a t register projects by its third component, and the texcrd statement
    // divides by the coordinate's .a.
    std::string ps14 = TranslatePixel("ps14_texld", false);
    EXPECT_STATEMENT(ps14, "Temporary1 = (texture2DProj( PSampler1, Texture1.rgb ) );\n");
    EXPECT_STATEMENT(ps14, "Temporary2.rgb = (gl_TexCoord[2].rga / vec3( Texture2.a ) );\n");
}

TEST(ShaderStatements, SelectsWriteEveryComponentInBothDialects)
{
    // src0 .xxyy: two groups; the destination is also a source, so the
    // legacy dialect goes through InstrHelpTemp.
    std::string legacy = TranslatePixel("ps20_cmp", false);
    EXPECT_STATEMENT(legacy, "InstrHelpTemp.rg = (( LocalConst7.r >= 0.0 ) ? PConstFloat[1].rg : Temporary0.rg );\n"
                             "InstrHelpTemp.ba = (( LocalConst7.g >= 0.0 ) ? PConstFloat[1].ba : Temporary0.ba );\n"
                             "Temporary0 = (InstrHelpTemp );\n");
    // Core selects with mix over a lessThan mask, so a single statement covers both component
    // groups.
    std::string core = TranslatePixel("ps20_cmp", true);
    EXPECT_STATEMENT(core, "Temporary0 = mix( PConstFloat[1].rgba, Temporary0.rgba, lessThan( LocalConst7.rrgg, vec4(0.0) ) );\n");
    // cnd of ps_1_4 in the legacy dialect writes its destination.
    std::string cnd = TranslatePixel("ps14_cndcmp", false);
    EXPECT_STATEMENT(cnd, "InstrHelpTemp = (( Temporary0.r > 0.5 ) ? PConstFloat[1].rgba : Temporary0.rgba );\n"
                          "Temporary0 = (InstrHelpTemp );\n");
    // Core cnd inverts the test: lessThanEqual 0.5 picks the second source, which matches > 0.5
    // picking the first.
    std::string cndCore = TranslatePixel("ps14_cndcmp", true);
    EXPECT_STATEMENT(cndCore, "Temporary0 = mix( PConstFloat[1].rgba, Temporary0.rgba, lessThanEqual( Temporary0.rrrr, vec4(0.5) ) );\n");
}

TEST(ShaderStatements, LoopsCountClampedAndRunWhateverTheStep)
{
    // A loop nested in a rep: the outer counter runs the integer constant's count, while the inner
    // loop keeps a separate trip counter and steps Loop0 from its start value for the relative
    // index.
    std::string loops = TranslateVertex("vs20_loops", false);
    EXPECT_STATEMENT(loops, "for( LoopTemp0 = 0; LoopTemp0 < 3; LoopTemp0++ )\n{\n"
                            "for( Loop0 = 0, LoopTemp1 = 0; LoopTemp1 < 3; LoopTemp1++, Loop0 += 1 ) {\n"
                            "Temporary0 = (Temporary0.xyzw + VConstFloat[ Loop0 + 4 ].xyzw);\n}\n}\n");
    // Counts read from integer constants are clamped into 0-255; the legacy dialect clamps through
    // float.
    EXPECT_STATEMENT(loops, "LoopTemp0 < int(clamp(float(VConstInt[2].x), 0.0, 255.0));");
    // Each loop level declares its Loop and LoopTemp integer once, at the top.
    EXPECT_STATEMENT(loops, "int Loop0;\nint LoopTemp0;\nint Loop1;\nint LoopTemp1;\n");
    std::string pixel = TranslatePixel("ps30_loops", true);
    // A negative step is written as it is, with the trip count kept apart from the Loop value.
    EXPECT_STATEMENT(pixel, "for( Loop0 = 5, LoopTemp0 = 0; LoopTemp0 < 2; LoopTemp0++, Loop0 += -1 ) {\n");
    EXPECT_STATEMENT(pixel, "LoopTemp1 < clamp(PConstInt[1].r, 0, 255);");
    // A boolean def becomes a local tested by if, and a comparing if compares the two sources
    // directly.
    EXPECT_STATEMENT(pixel, "if( LocalConstB0 )\n{\n");
    EXPECT_STATEMENT(pixel, "if( PConstFloat[1].r > PConstFloat[1].g ) {\n");
}

TEST(ShaderStatements, PredicationAndSubroutinesAreTranslated)
{
    std::string text = TranslateVertex("vs2x_predicated", true);
    // The predicate is set as a bool vector by component-wise comparison.
    EXPECT_STATEMENT(text, "Predicate.xy = greaterThan( VConstFloat[1].xy, VConstFloat[2].xy );\n");
    // A predicated write computes into PredicateHelp, then copies each component under its
    // predicate, negated where the instruction asks.
    EXPECT_STATEMENT(text, "PredicateHelp = (Temporary0.xyzw + VConstFloat[3].xyzw);\n"
                           "if( Predicate.x ) Temporary0.x = PredicateHelp.x;\n");
    EXPECT_STATEMENT(text, "if( Predicate.w ) Temporary0.w = PredicateHelp.w;\n");
    EXPECT_STATEMENT(text, "PredicateHelp.w = (VConstFloat[4].x);\nif( !Predicate.y ) Temporary0.w = PredicateHelp.w;\n");
    // A predicated break becomes a conditional break.
    EXPECT_STATEMENT(text, "if( Predicate.x ) break;\n");
    // l1 calls l0 again: both bodies appear at their call sites.
    EXPECT_STATEMENT(text, "}\nTemporary0 = (Temporary0.xyzw * VConstFloat[7].xyzw);\nif( LocalConstB0 )\n{\n"
                           "Temporary0 = (Temporary0.xyzw * VConstFloat[7].xyzw);\n"
                           "Temporary0 = (Temporary0.xyzw + VConstFloat[8].xyzw);\n}\n");
}

TEST(ShaderPrograms, VertexFramingFogClipPlanesAndEpilogue)
{
    Qin_AsmVertexShaderParameters params = VertexKey();
    // Two clip planes give two gl_ClipDistance lines in core.
    params.clipPlaneCount = 2;
    std::string core = TranslateVertex("vs11_alu", true, params);
    // The core epilogue, in order: the fog default, the clip distances, y flipped by
    // PositionFix.y, xy offset by w times PositionFix.zw, and z remapped by 2z - w so that z/w in
    // [0, 1] lands in [-1, 1].
    std::string tail = "Qin_VaryingFog = 0.0;\n"
                       "gl_ClipDistance[0] = dot( ClipPlanes[0], gl_Position );\n"
                       "gl_ClipDistance[1] = dot( ClipPlanes[1], gl_Position );\n"
                       "gl_Position.y *= PositionFix.y;\n"
                       "gl_Position.xy += gl_Position.ww * PositionFix.zw;\n"
                       "gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n}\n";
    ASSERT_GE(core.size(), tail.size());
    // The whole tail must end the text, main's closing brace included.
    EXPECT_EQ(core.substr(core.size() - tail.size()), tail);
    // rfind at position 0 is a starts-with check on the version line.
    EXPECT_EQ(core.rfind("#version 150\n\n", 0), 0u);
    std::string legacy = TranslateVertex("vs11_alu", false, params);
    // The legacy dialect writes no clip distances, and its fog default goes to gl_FogFragCoord.
    EXPECT_EQ(Where(legacy, "gl_ClipDistance"), std::string::npos);
    EXPECT_EQ(legacy.rfind("#extension GL_ARB_shader_texture_lod : require\n\n", 0), 0u);
    EXPECT_STATEMENT(legacy, "gl_FogFragCoord = 0.0;\ngl_Position.y *= PositionFix.y;\n");
    // Legacy attributes are copied into writable locals with the in_ prefix.
    EXPECT_STATEMENT(legacy, "attribute vec4 Qin_AttrTexCoord0;\nvec4 in_AttrTexCoord0 = Qin_AttrTexCoord0;\n");

    // D3DCOLOR attributes read with x and z exchanged.
    Qin_AsmVertexShaderParameters colours = VertexKey();
    // With these colour entries the first colour is read as zyxw and the second unchanged; the
    // default key keeps xyzw.
    colours.colorCount = 2;
    colours.colors[0][0] = 10;
    colours.colors[1][0] = 10;
    colours.colors[1][1] = 1;
    std::string colour = TranslateVertex("vs11_color", false, colours);
    EXPECT_STATEMENT(colour, "gl_FrontColor = (in_AttrColor0.zyxw);\n");
    EXPECT_STATEMENT(colour, "gl_FrontSecondaryColor = (in_AttrColor1.xyzw * VConstFloat[0].xyzw);\n");
    EXPECT_STATEMENT(TranslateVertex("vs11_color", false), "gl_FrontColor = (in_AttrColor0.xyzw);\n");
}

TEST(ShaderPrograms, ModelThreeValuesTravelWholeByUsage)
{
    ShaderTranslation context(true, true);
    const ShaderFixture& fixture = Fixture("vs30_semantics");
    std::string vertex;
    bool setsPointSize = false;
    // Model 3 writing a point size sets the caller's flag.
    ASSERT_TRUE(BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &vertex, nullptr, nullptr, VertexKey(),
                                     &setsPointSize));
    EXPECT_TRUE(setsPointSize);
    // Each OUT slot goes to the varying its declaration names, masked where the declaration gives
    // a mask, and fog's first component also feeds the scalar fog varying.
    EXPECT_STATEMENT(vertex, "gl_Position = OUT[0];\n");
    EXPECT_STATEMENT(vertex, "Qin_VaryingTex[0].xy = OUT[1].xy;\n");
    EXPECT_STATEMENT(vertex, "Qin_VaryingTex[3] = OUT[2];\n");
    EXPECT_STATEMENT(vertex, "Qin_VaryingColor[0] = OUT[3];\n");
    EXPECT_STATEMENT(vertex, "Qin_VaryingNormal0 = OUT[4];\n");
    EXPECT_STATEMENT(vertex, "Qin_VaryingFog0 = OUT[5];\nQin_VaryingFog = OUT[5].x;\n");
    EXPECT_STATEMENT(vertex, "gl_PointSize = OUT[6].x;\n");
    EXPECT_STATEMENT(vertex, "out vec4 Qin_VaryingTangent3;\n");

    // Fog key 3 on a model 3 shader: the check at the end finds no fixed-function fog.
    std::string pixel = TranslatePixel("ps30_semantics", true, PixelKey(1, 3));
    EXPECT_STATEMENT(pixel, "in vec4 Qin_VaryingNormal0;\n");
    EXPECT_STATEMENT(pixel, "IN[0].rg = Qin_VaryingTex[0].rg;\n");
    EXPECT_STATEMENT(pixel, "IN[2] = vec4(Qin_VaryingColor[0]);\n");
    EXPECT_STATEMENT(pixel, "IN[3] = Qin_VaryingNormal0;\n");
    EXPECT_STATEMENT(pixel, "IN[4] = Qin_VaryingFog0;\n");
    // The face register takes its sign from PositionFix.y.
    EXPECT_STATEMENT(pixel, "(vec4(gl_FrontFacing?PositionFix.y:-PositionFix.y))");
    // VPos flips y with PositionFix from the floored fragment coordinate.
    EXPECT_STATEMENT(pixel, "VPos.rg = vec2( 0, PositionFix.r ) + vec2( 1, -PositionFix.g ) * floor( gl_FragCoord.rg );\n");
    EXPECT_EQ(Where(pixel, "fogFactor"), std::string::npos); // no fixed fog in model 3
}

TEST(ShaderPrograms, PixelAlphaTestResultCopyAndFog)
{
    // With this alpha key, the text discards at or below AlphaRef. The positions show the test
    // comes before the result is copied out, and the copy before the fog blend.
    std::string ps14 = TranslatePixel("ps14_cndcmp", false, PixelKey(1, 3, 0x0204));
    std::size_t test = Where(ps14, "if( Temporary0.a <= AlphaRef ) discard;\n");
    std::size_t copy = Where(ps14, "gl_FragData[0] = Temporary0;\n");
    std::size_t fog = Where(ps14, "float fogFactor = ( gl_Fog.end - gl_FogFragCoord ) * gl_Fog.scale;\n"
                                  "gl_FragData[0].rgb = mix( gl_Fog.color.rgb, gl_FragData[0].rgb, clamp( fogFactor, 0.0, 1.0 ) );\n");
    ASSERT_NE(test, std::string::npos) << ps14;
    ASSERT_NE(copy, std::string::npos);
    ASSERT_NE(fog, std::string::npos);
    EXPECT_LT(test, copy);
    EXPECT_LT(copy, fog);
    EXPECT_STATEMENT(ps14, "uniform float AlphaRef;\n");

    // Direct3D's exponential fogs are powers of e.
    EXPECT_STATEMENT(TranslatePixel("ps20_alu", true, PixelKey(1, 1)),
                     "float fogFactor = exp( - Qin_VaryingFog * GlFogdensity );\n");
    EXPECT_STATEMENT(TranslatePixel("ps20_alu", true, PixelKey(1, 2)),
                     "float fogFactor = exp( - Qin_VaryingFog * Qin_VaryingFog * GlFogdensity * GlFogdensity );\n");
    // Fog key 0 blends with the clamped varying itself.
    EXPECT_STATEMENT(TranslatePixel("ps20_alu", true, PixelKey(1, 0)),
                     "FragData[0].rgb = mix( GlFogcolor.rgb, FragData[0].rgb, clamp( Qin_VaryingFog, 0.0, 1.0 ) );\n");

    ShaderTranslation context(true, true);
    const ShaderFixture& fixture = Fixture("ps20_alu");
    std::string text = "previous";
    // Fog key 7 is refused, and the text keeps its previous value.
    EXPECT_FALSE(BytecodePSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr, PixelKey(1, 7)));
    EXPECT_EQ(text, "previous");
}

TEST(ShaderPrograms, TranslationsOfDifferentProfilesDoNotMeet)
{
    // Two contexts, core and legacy, used in turn and interleaved, give the
    // same texts as each used alone.
    ShaderTranslation core(true, true), legacy(false, false);
    const ShaderFixture& fixture = Fixture("vs30_semantics");
    std::string a1, b1, a2, b2;
    Qin_AsmVertexShaderParameters params = VertexKey();
    ASSERT_TRUE(BytecodeVSToGLSLText(core, fixture.tokens, fixture.count * 4, &a1, nullptr, nullptr, params, nullptr));
    ASSERT_TRUE(BytecodeVSToGLSLText(legacy, fixture.tokens, fixture.count * 4, &b1, nullptr, nullptr, params, nullptr));
    ASSERT_TRUE(BytecodeVSToGLSLText(core, fixture.tokens, fixture.count * 4, &a2, nullptr, nullptr, params, nullptr));
    ASSERT_TRUE(BytecodeVSToGLSLText(legacy, fixture.tokens, fixture.count * 4, &b2, nullptr, nullptr, params, nullptr));
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
    EXPECT_NE(Where(a1, "Qin_VaryingFog = OUT[5].x;"), std::string::npos);
    EXPECT_NE(Where(b1, "gl_FogFragCoord = OUT[5].x;"), std::string::npos);
}

} // namespace
