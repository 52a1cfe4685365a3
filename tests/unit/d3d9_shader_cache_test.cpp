// The shader cache and linker on the lane's real contexts (the core lane,
// and the compatibility lane through d3d9_gl_compat and d3d9_gl_mesa21):
// texts compiled once and told apart by their whole content, attributes
// bound by name, blocks and samplers bound, the legacy constant uploads,
// the value cache, and the precompiled-shader journal in a real data
// folder.
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9/shaders/crc.h"
#include "d3d9/shaders/shaderCache.h"
#include "d3d9/shaders/shaderJournal.h"
#include "d3d9/shaders/shaderObjects.h"
#include "d3d9_gl_support.h"
#include "fixedFunctionSweep.h"
#include "host/files.h"
#include "host/glcontext.h"
#include "shaderFixtures.h"
#include "shaderVariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

namespace {

using d3dtest::CountingGL;
using d3dtest::LogWatch;
using d3dtest::TestDevice;

// The core lane writes GLSL 1.50 and the compatibility lane GLSL 1.20, so every generated text
// below starts with the version its lane compiles.
std::string Header(bool core)
{
    return core ? "#version 150\n" : "#version 120\n";
}

// A vertex text reading every named input.
std::string VertexReading(bool core, const std::vector<std::string>& inputs, const std::string& extra = "")
{
    // The extra text goes right after the version line, so any uniform declarations it carries
    // come before the inputs that may use them.
    std::string text = Header(core) + extra;
    for (const std::string& input : inputs)
        text += std::string(core ? "in" : "attribute") + " vec4 " + input + ";\n";
    // Every input is summed into gl_Position, so each one is read and stays an active attribute
    // that GL can report a location for.
    text += "void main()\n{\n\tgl_Position = vec4( 0.0 )";
    for (const std::string& input : inputs)
        text += " + " + input;
    return text + ";\n}\n";
}

// Here value is the expression the fragment writes. Two texts can then differ only in their colour
// while keeping the same length. The core text declares its own output, and the compatibility text
// writes gl_FragColor.
std::string FragmentWriting(bool core, const std::string& extra = "", const std::string& value = "vec4( 1.0 )")
{
    if (core)
        return "#version 150\n" + extra + "out vec4 FragColor;\nvoid main()\n{\n\tFragColor = " + value + ";\n}\n";
    return "#version 120\n" + extra + "void main()\n{\n\tgl_FragColor = " + value + ";\n}\n";
}

// Builds a device, takes this thread's context cache and a ShaderCache for its lane. The members
// depend on declaration order: cache needs device, core needs cache, and shaders needs core. The
// destructor body releases the shaders through the cache while device is still alive, because
// members are destroyed only after that body has run.
struct CacheTest {
    TestDevice device;
    OpenGLContextCache* cache = device.contexts->GetContextCacheForThisThread();
    bool core = cache->Core();
    ShaderCache shaders{core};
    const D3DGLFunctions& gl = cache->GL();

    ~CacheTest() { shaders.Release(cache); }

    GLuint Vertex(const std::string& text)
    {
        // The cache is keyed by the CRC of the text but also gets the text itself. The collision
        // test below depends on that text, not just the key, being compared.
        return shaders.GetCompiledVertexProgram(cache, CRC::Instance()->GetCRC(text.data(), text.size()), text);
    }
    GLuint Fragment(const std::string& text)
    {
        return shaders.GetCompiledFragmentProgram(cache, CRC::Instance()->GetCRC(text.data(), text.size()), text);
    }
    template <class Function>
    Function Proc(const char* name)
    {
        // Fetches GL entry points that D3DGLFunctions does not expose, such as the uniform and
        // source read-backs, from the context by name.
        return reinterpret_cast<Function>(cache->Context()->ProcAddress(name));
    }
    GLint UniformInt(GLuint program, const char* name)
    {
        // Starts at -1 so that a query that writes nothing stays visible as a wrong value.
        GLint value = -1;
        Proc<PFNGLGETUNIFORMIVPROC>("glGetUniformiv")(program, gl.GetUniformLocation(program, name), &value);
        return value;
    }
};

TEST(D3D9GL, ShaderTextChecksumIsZlibsCrc32)
{
    // Checks the CRC of the nine digits against the expected constant, checks that an empty input
    // gives 0, and checks that Reflect mirrors the low 8 bits (1 becomes 0x80).
    EXPECT_EQ(CRC::Instance()->GetCRC("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC::Instance()->GetCRC("", 0), 0u);
    EXPECT_EQ(CRC::Reflect(0x1, 8), 0x80u);
    // The table is built once, whichever thread asks first.
    std::vector<std::thread> threads;
    std::vector<const CRC*> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] { seen[std::size_t(i)] = CRC::Instance(); });
    for (std::thread& thread : threads)
        thread.join();
    for (const CRC* instance : seen)
        EXPECT_EQ(instance, CRC::Instance());
}

// Sets `count` characters from `first` on, each to 'a' or 'b', so that the
// text's CRC-32 becomes `wanted` (CRC-32 is affine over GF(2)).
bool ForceCrc(std::string& text, std::size_t first, int count, std::uint32_t wanted)
{
    // Works because, for texts of one length, the CRC of a text differs from a base CRC by the XOR
    // of the changes each single character makes. That turns choosing 'a' or 'b' per position into
    // a linear system over GF(2).
    const CRC* crc = CRC::Instance();
    for (int i = 0; i < count; ++i)
        text[first + std::size_t(i)] = 'a';
    // The base is the CRC with every chosen character set to 'a'. That all-'a' state is the zero
    // vector of the system.
    std::uint32_t base = crc->GetCRC(text.data(), text.size());
    std::vector<std::uint32_t> columns(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        text[first + std::size_t(i)] = 'b';
        // Column i is the CRC change caused by turning character i alone from 'a' to 'b'. The
        // character is restored right after, so each column is measured against the same base.
        columns[std::size_t(i)] = crc->GetCRC(text.data(), text.size()) ^ base;
        text[first + std::size_t(i)] = 'a';
    }
    // Gaussian elimination: rows are the 32 result bits.
    std::uint32_t target = wanted ^ base;
    std::vector<int> pivotColumn;
    // There is one row per CRC bit. Each row packs the count coefficient bits, plus the target bit
    // at position count, into a 64-bit word, so count must stay below 64. The 48 used below fits.
    std::vector<std::uint64_t> rows(32);
    for (int bit = 0; bit < 32; ++bit) {
        std::uint64_t row = 0;
        for (int i = 0; i < count; ++i)
            row |= std::uint64_t((columns[std::size_t(i)] >> bit) & 1) << i;
        row |= std::uint64_t((target >> bit) & 1) << count;
        rows[std::size_t(bit)] = row;
    }
    int rank = 0;
    // Gauss-Jordan elimination over at most 32 pivots. With 48 columns, at least 16 characters are
    // left as free variables, and those stay 'a'.
    for (int column = 0; column < count && rank < 32; ++column) {
        int pivot = -1;
        for (int r = rank; r < 32; ++r)
            if ((rows[std::size_t(r)] >> column) & 1)
                pivot = r;
        if (pivot < 0)
            continue;
        std::swap(rows[std::size_t(pivot)], rows[std::size_t(rank)]);
        // Clears the column from every other row, above and below, so each pivot row ends up
        // naming exactly one pivot character and the solution can be read off directly.
        for (int r = 0; r < 32; ++r)
            if (r != rank && ((rows[std::size_t(r)] >> column) & 1))
                rows[std::size_t(r)] ^= rows[std::size_t(rank)];
        pivotColumn.push_back(column);
        ++rank;
    }
    // A row with no coefficients left but a set target bit means 0 = 1. The target CRC cannot be
    // reached by these positions, so the function reports failure.
    for (int r = rank; r < 32; ++r)
        if ((rows[std::size_t(r)] >> count) & 1)
            return false;
    for (int r = 0; r < rank; ++r)
        if ((rows[std::size_t(r)] >> count) & 1)
            text[first + std::size_t(pivotColumn[std::size_t(r)])] = 'b';
    // Recomputes the CRC as a final check, so the function returns true only if the forced text
    // really has the wanted CRC.
    return crc->GetCRC(text.data(), text.size()) == wanted;
}

TEST(D3D9GL, ShaderCacheCompilesEachTextOnce)
{
    CacheTest t;
    LogWatch log;
    // A failed compile is kept and not asked for again.
    std::string broken = Header(t.core) + "void main() { this is not GLSL; }\n";
    // A text that fails to compile still yields a nonzero shader name, which the cache keeps.
    GLuint failed = t.Vertex(broken);
    EXPECT_NE(failed, 0u);
    EXPECT_EQ(log.Count("Vertex shader failed to compile!"), 1);
    unsigned compiles = t.shaders.CompileCount();
    // The second request for the broken text must return the same name, with no new compile and no
    // second log line.
    EXPECT_EQ(t.Vertex(broken), failed);
    EXPECT_EQ(t.shaders.CompileCount(), compiles);
    EXPECT_EQ(log.Count("Vertex shader failed to compile!"), 1);

    // Two texts of one length and one CRC are two shaders, each compiled
    // from its own text.
    std::string red = FragmentWriting(t.core, "// " + std::string(48, 'a') + "\n", "vec4( 1.0, 0.0, 0.0, 1.0 )");
    std::string green = FragmentWriting(t.core, "// " + std::string(48, 'a') + "\n", "vec4( 0.0, 1.0, 0.0, 1.0 )");
    ASSERT_EQ(red.size(), green.size());
    std::size_t comment = green.find("// ") + 3;
    // Rewrites green's comment so its CRC equals red's. The two texts then share a length and a
    // cache key but still differ in their colour.
    ASSERT_TRUE(ForceCrc(green, comment, 48, CRC::Instance()->GetCRC(red.data(), red.size())));
    ASSERT_NE(red, green);
    GLuint redShader = t.Fragment(red);
    GLuint greenShader = t.Fragment(green);
    // Equal keys must not merge the two texts: each gets its own shader, and asking for green
    // again returns green's.
    EXPECT_NE(redShader, greenShader);
    EXPECT_EQ(t.Fragment(green), greenShader);
    GLint length = 0;
    t.gl.GetShaderiv(greenShader, GL_SHADER_SOURCE_LENGTH, &length);
    std::string source(std::size_t(length), '\0');
    // Reads back the source GL holds for green's shader. Finding the green colour there proves the
    // shader was compiled from green's own text and not from red's.
    t.Proc<PFNGLGETSHADERSOURCEPROC>("glGetShaderSource")(greenShader, length, nullptr, source.data());
    EXPECT_NE(source.find("0.0, 1.0, 0.0"), std::string::npos) << "the second text is compiled as itself";
}

TEST(D3D9GL, ShaderObjectsShareCompiledTextsAndKeepTheirByteCode)
{
    CacheTest t;
    const ShaderFixture* fixture = nullptr;
    // Picks the fixture named vs20_alu by scanning the whole table. If the name appeared twice,
    // the last match would win.
    for (const ShaderFixture& f : kShaderFixtures)
        if (std::string(f.name) == "vs20_alu")
            fixture = &f;
    ASSERT_NE(fixture, nullptr);
    PrepareMemoryManagers();
    auto* first = new Direct3DVertexShader9();
    auto* second = new Direct3DVertexShader9();
    // The fixture's count is in 32-bit tokens, so times 4 gives the byte length that Initialize
    // and GetFunction use.
    std::size_t length = fixture->count * 4;
    ASSERT_TRUE(first->GetImplementation().Initialize(nullptr, &t.shaders, t.core, t.core, fixture->tokens, length));
    ASSERT_TRUE(second->GetImplementation().Initialize(nullptr, &t.shaders, t.core, t.core, fixture->tokens, length));
    // What the game sees lives below 2 GB.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(first), 0x80000000u);
    // Both the object and its stored byte code must sit below the 2 GB line, 0x80000000.
    EXPECT_LT(reinterpret_cast<std::uintptr_t>(first->GetImplementation().Bytecode()), 0x80000000u);

    Qin_AsmVertexShaderParameters plain = {};
    Qin_AsmVertexShaderParameters otherMask = plain;
    otherMask.texcoordMask = 0x3; // changes nothing in a shader's text
    unsigned compiles = t.shaders.CompileCount();
    GLuint shader = first->GetImplementation().GetGLSLVertexProgram(t.cache, plain);
    EXPECT_NE(shader, 0u);
    // The other texcoord mask, the same object asked again, and a second object with the same
    // tokens must all resolve to one GL shader. Across the three requests exactly one compile is
    // added.
    EXPECT_EQ(first->GetImplementation().GetGLSLVertexProgram(t.cache, otherMask), shader);
    EXPECT_EQ(second->GetImplementation().GetGLSLVertexProgram(t.cache, plain), shader);
    EXPECT_EQ(t.shaders.CompileCount(), compiles + 1);

    // GetFunction: the length, a buffer one byte short, the copy.
    UINT size = 0;
    // A null buffer asks only for the size, which must equal the token byte length.
    EXPECT_EQ(first->GetFunction(nullptr, &size), D3D_OK);
    EXPECT_EQ(size, UINT(length));
    std::vector<std::uint8_t> copy(length);
    UINT shortSize = UINT(length - 1);
    // A buffer declared one byte short is refused, and the caller's size is left as it was. A null
    // size pointer is refused too.
    EXPECT_EQ(first->GetFunction(copy.data(), &shortSize), D3DERR_INVALIDCALL);
    EXPECT_EQ(shortSize, UINT(length - 1));
    EXPECT_EQ(first->GetFunction(copy.data(), nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(first->GetFunction(copy.data(), &size), D3D_OK);
    // The copy must match the tokens byte for byte.
    EXPECT_EQ(std::memcmp(copy.data(), fixture->tokens, length), 0);
    EXPECT_EQ(first->GetDevice(nullptr), D3DERR_INVALIDCALL);

    // A destroyed object leaves its GL shader to the next one of its text.
    first->Release();
    auto* third = new Direct3DVertexShader9();
    ASSERT_TRUE(third->GetImplementation().Initialize(nullptr, &t.shaders, t.core, t.core, fixture->tokens, length));
    // After the first object is released, the cache still holds the compiled shader. A new object
    // with the same tokens gets the same name, and that shader still reports a successful compile.
    EXPECT_EQ(third->GetImplementation().GetGLSLVertexProgram(t.cache, plain), shader);
    GLint compiled = 0;
    t.gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    EXPECT_EQ(compiled, GL_TRUE);
    second->Release();
    third->Release();
}

TEST(D3D9GL, LinkerBindsAttributesByNameWithoutGaps)
{
    CacheTest t;
    GLuint fragment = t.Fragment(FragmentWriting(t.core));
    struct Case {
        std::vector<std::string> inputs;
    };
    // Each case lists inputs in an order different from their final locations. The sets cover
    // having a position, having only a pre-transformed position (PositionT), and having no
    // position at all.
    const Case cases[] = {
        {{"Qin_AttrNormal0", "Qin_AttrPosition0", "Qin_AttrTexCoord3"}},
        {{"Qin_AttrPosition0", "Qin_AttrColor1", "Qin_AttrBlendWeight0", "Qin_AttrTexCoord0"}},
        {{"Qin_AttrPositionT0", "Qin_AttrColor0"}},
        {{"Qin_AttrTexCoord0", "Qin_AttrTexCoord1"}},
    };
    // A shader of the cache's own is bound from its declarations before its
    // one link; one the cache never compiled, from what GL enumerates, with
    // a second link.
    auto outside = [&](const std::string& text) {
        // Compiles the text directly through GL, bypassing the cache. The linker then has no
        // declarations recorded for this shader.
        GLuint shader = t.gl.CreateShader(GL_VERTEX_SHADER);
        const char* source = text.c_str();
        t.gl.ShaderSource(shader, 1, &source, nullptr);
        t.gl.CompileShader(shader);
        return shader;
    };
    // Pass 0 links shaders compiled outside the cache, and pass 1 links the cache's own. Both must
    // give the same location rules.
    for (int known = 0; known < 2; ++known) {
        for (const Case& c : cases) {
            SCOPED_TRACE(known ? "compiled by the cache" : "compiled outside the cache");
            std::string text = VertexReading(t.core, c.inputs);
            Qin_LinkedProgramData* data =
                t.shaders.GetLinkedProgram(t.cache, known ? t.Vertex(text) : outside(text), fragment, nullptr, nullptr);
            ASSERT_TRUE(data->usable);
            bool hasPosition = false;
            for (const std::string& input : c.inputs)
                hasPosition = hasPosition || input.rfind("Qin_AttrPosition", 0) == 0;
            // Whatever order GL enumerates them in: position at 0, the others
            // at 1, 2, ... without a gap, each recorded by usage and index.
            std::vector<bool> used(16, false);
            for (const std::string& input : c.inputs) {
                GLint location = t.gl.GetAttribLocation(data->program, input.c_str());
                ASSERT_GE(location, 0) << input;
                ASSERT_LT(location, 16);
                used[std::size_t(location)] = true;
                if (input.rfind("Qin_AttrPosition", 0) == 0) {
                    EXPECT_EQ(location, 0);
                }
                // Attribute records are indexed by GL location. The usage values checked are
                // D3DDECLUSAGE numbers: 5 is TEXCOORD and 10 is COLOR.
                const Qin_LinkedProgramData::Attribute& entry = data->attributes[location];
                if (input == "Qin_AttrTexCoord3") {
                    EXPECT_EQ(entry.usage, 5) << "TEXCOORD";
                    EXPECT_EQ(entry.usageIndex, 3);
                }
                if (input == "Qin_AttrColor1") {
                    EXPECT_EQ(entry.usage, 10);
                    EXPECT_EQ(entry.usageIndex, 1);
                }
            }
            // Only the cache's own shader has declarations to follow. The first case was declared
            // as normal, position, texcoord, so the non-position inputs take 1 and 2 in that
            // declared order.
            if (known && &c == &cases[0]) {
                // Declared as (normal, position, texcoord): 1, 0, 2.
                EXPECT_EQ(t.gl.GetAttribLocation(data->program, "Qin_AttrNormal0"), 1);
                EXPECT_EQ(t.gl.GetAttribLocation(data->program, "Qin_AttrTexCoord3"), 2);
            }
            // Without a position, location 0 stays empty and the inputs start at 1. For example,
            // the two-texcoord case must fill locations 1 and 2.
            int first = hasPosition ? 0 : 1;
            for (int i = first; i < first + int(c.inputs.size()); ++i)
                EXPECT_TRUE(used[std::size_t(i)]) << "location " << i;
        }
    }

    // Sixteen inputs, none a position, would need location 16: the link
    // fails cleanly and draws with it are refused.
    LogWatch log;
    // Sixteen inputs with no position would take locations 1 through 16. Location 16 is outside
    // the 16 checked slots 0 to 15, so both the outside shader and the cache's shader must come
    // back unusable.
    std::vector<std::string> sixteen;
    for (int i = 0; i < 8; ++i)
        sixteen.push_back("Qin_AttrTexCoord" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
        sixteen.push_back("Qin_AttrTangent" + std::to_string(i));
    Qin_LinkedProgramData* outsider =
        t.shaders.GetLinkedProgram(t.cache, outside(VertexReading(t.core, sixteen)), fragment, nullptr, nullptr);
    EXPECT_FALSE(outsider->usable);
    Qin_LinkedProgramData* tooMany =
        t.shaders.GetLinkedProgram(t.cache, t.Vertex(VertexReading(t.core, sixteen)), fragment, nullptr, nullptr);
    EXPECT_FALSE(tooMany->usable);
    // One log line per link path, so two in total.
    EXPECT_EQ(log.Count("needs attribute location 16"), 2);
    // Asked again, the cached answer: no second link.
    unsigned links = t.shaders.LinkCount();
    // The same failing pair returns the same record pointer, and the link count does not move.
    EXPECT_EQ(t.shaders.GetLinkedProgram(t.cache, t.Vertex(VertexReading(t.core, sixteen)), fragment, nullptr, nullptr),
              tooMany);
    EXPECT_EQ(t.shaders.LinkCount(), links);
}

TEST(D3D9GL, LinkerBindsBlocksInKindOrderAndSamplerUnits)
{
    CacheTest t;
    LogWatch log;
    if (t.core) {
        const char* blocks = "layout(std140) uniform FixedPipelineVertexOnly {\n\tmat4 ModelViewMatrix;\n};\n"
                             "layout(std140) uniform CommonVariables {\n\tvec4 PositionFix;\n};\n";
        std::string vertex = "#version 150\n" + std::string(blocks) +
                             "in vec4 Qin_AttrPosition0;\nvoid main()\n{\n\tgl_Position = ModelViewMatrix * "
                             "Qin_AttrPosition0 + PositionFix;\n}\n";
        Qin_LinkedProgramData* data =
            t.shaders.GetLinkedProgram(t.cache, t.Vertex(vertex), t.Fragment(FragmentWriting(true)), nullptr, nullptr);
        ASSERT_TRUE(data->usable);
        // The table maps binding point to block kind, and -1 means unused. CommonVariables,
        // declared second, must still take binding 0, so blocks are numbered by kind and not by
        // declaration order.
        const int wanted[kUniformBlockKinds] = {8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1};
        for (int i = 0; i < kUniformBlockKinds; ++i)
            EXPECT_EQ(data->blockKinds[i], wanted[i]) << "binding point " << i;
        GLint binding = -1;
        t.gl.GetActiveUniformBlockiv(data->program, t.gl.GetUniformBlockIndex(data->program, "CommonVariables"),
                                     GL_UNIFORM_BLOCK_BINDING, &binding);
        EXPECT_EQ(binding, 0);
    }
    // Vertex sampler 0 takes unit 15, which pixel sampler 15 has too.
    std::string sampling = t.core ? "textureLod( VSampler0, vec2( 0.5 ), 0.0 )" : "texture2DLod( VSampler0, vec2( 0.5 ), 0.0 )";
    std::string vertex = Header(t.core) + "uniform sampler2D VSampler0;\n" +
                         (t.core ? "in" : "attribute") + " vec4 Qin_AttrPosition0;\nvoid main()\n{\n\tgl_Position = "
                         "Qin_AttrPosition0 + " + sampling + ";\n}\n";
    std::string fragment = FragmentWriting(t.core, "uniform sampler2D PSampler15;\nuniform sampler2D PSampler3;\n",
                                           std::string(t.core ? "texture" : "texture2D") +
                                               "( PSampler15, vec2( 0.5 ) ) + " + (t.core ? "texture" : "texture2D") +
                                               "( PSampler3, vec2( 0.5 ) )");
    Qin_LinkedProgramData* data =
        t.shaders.GetLinkedProgram(t.cache, t.Vertex(vertex), t.Fragment(fragment), nullptr, nullptr);
    ASSERT_TRUE(data->usable);
    // The collision between vertex sampler 0, mapped to unit 15, and PSampler15 is logged once.
    // Neither sampler is moved: both keep unit 15, while PSampler3 keeps unit 3.
    EXPECT_EQ(log.Count("Sampler num collision between texture samplers and vertex texture samplers!"), 1);
    EXPECT_EQ(t.UniformInt(data->program, "VSampler0"), 15);
    EXPECT_EQ(t.UniformInt(data->program, "PSampler15"), 15);
    EXPECT_EQ(t.UniformInt(data->program, "PSampler3"), 3);
}

TEST(D3D9GL, LegacyConstantsGoUpInRunsAndDefinitionsWin)
{
    CacheTest t;
    if (t.core)
        GTEST_SKIP() << "the core dialect keeps its constants in uniform blocks";
    std::string vertex = VertexReading(false, {"Qin_AttrPosition0"},
                                       "uniform vec4 VConstFloat[8];\nuniform ivec4 VConstInt[2];\n");
    // Inserts a read of every element of both arrays before the final semicolon, so the whole
    // arrays stay active. The recorded counts are then the declared sizes, 8 and 2.
    vertex.insert(vertex.rfind(";\n}"), " + VConstFloat[0] + VConstFloat[1] + VConstFloat[2] + VConstFloat[3] + "
                                        "VConstFloat[4] + VConstFloat[5] + VConstFloat[6] + VConstFloat[7] + "
                                        "vec4( VConstInt[0] + VConstInt[1] )");
    Qin_LinkedProgramData* data =
        t.shaders.GetLinkedProgram(t.cache, t.Vertex(vertex), t.Fragment(FragmentWriting(false)), nullptr, nullptr);
    ASSERT_TRUE(data->usable);
    EXPECT_EQ(data->arrays[Qin_LinkedProgramData::kVertexFloat].count, 8);
    EXPECT_EQ(data->arrays[Qin_LinkedProgramData::kVertexInt].count, 2);

    // These register files hold 256 float and 16 integer registers of four components each, and
    // the registers struct points into them.
    static float floats[256][4] = {};
    static std::int32_t ints[16][4] = {};
    VertexFloatChanges changes;
    ShaderConstantRegisters registers;
    registers.vertexFloat = floats;
    registers.vertexInt = ints;
    registers.changes = &changes;
    // glUniform calls apply to the program in use, so the program is bound before any upload.
    t.cache->UseProgram(data->program);
    // A first upload brings the program in line with the registers. The counter is created only
    // after it, so the expectations concern later calls.
    data->SetupASMConstants(t.gl, registers);

    CountingGL counting;
    for (int r = 2; r < 5; ++r)
        for (int c = 0; c < 4; ++c)
            floats[r][c] = float(r * 10 + c);
    // Marks registers 2 to 4 as changed. Their values r*10+c, for example 30, 31, 32, 33 for
    // register 3, go up in a single Uniform4fv call covering three vec4s. No integer upload
    // happens.
    changes.Record(2, 3);
    data->SetupASMConstants(t.gl, registers);
    EXPECT_EQ(counting["Uniform4fv"], 1) << "three consecutive registers, one call";
    EXPECT_EQ(counting["Uniform4iv"], 0);
    auto uniform = [&](const char* name) {
        float value[4] = {};
        t.Proc<PFNGLGETUNIFORMFVPROC>("glGetUniformfv")(data->program, t.gl.GetUniformLocation(data->program, name),
                                                        value);
        return std::vector<float>(value, value + 4);
    };
    EXPECT_EQ(uniform("VConstFloat[3]"), (std::vector<float>{30, 31, 32, 33}));
    counting.Reset();
    // With no changes recorded, a further upload sends nothing.
    data->SetupASMConstants(t.gl, registers);
    EXPECT_EQ(counting["Uniform4fv"], 0) << "nothing changed, nothing sent";

    // A definition of register 3 wins over the register.
    Qin_ShaderConstant definition = {};
    definition.reg = 3;
    definition.defined = 1;
    const float defined[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    std::memcpy(definition.values, defined, 16);
    data->definitions = {definition};
    // The register holds 99 while the definition is present. The uploaded value must be the
    // definition's, so the stored register value is ignored for a defined register.
    floats[3][0] = 99.0f;
    changes.Record(3, 1);
    data->SetupASMConstants(t.gl, registers);
    EXPECT_EQ(uniform("VConstFloat[3]"), (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
    // Without the definition the register's own value goes up again.
    data->definitions.clear();
    // Once the definition is cleared, register 3 is restored and marked changed, and its own
    // values 30 to 33 go up again.
    floats[3][0] = 30.0f;
    changes.Record(3, 1);
    data->SetupASMConstants(t.gl, registers);
    EXPECT_EQ(uniform("VConstFloat[3]"), (std::vector<float>{30, 31, 32, 33}));
    // A NaN counts as changed.
    counting.Reset();
    // The register is set to NaN and marked changed, and the test expects exactly one upload for
    // it.
    floats[6][1] = std::nanf("");
    changes.Record(6, 1);
    data->SetupASMConstants(t.gl, registers);
    EXPECT_EQ(counting["Uniform4fv"], 1);
}

TEST(D3D9GL, LinkedProgramValueCacheComparesBytesOfOneSize)
{
    Qin_LinkedProgramData data;
    LogWatch log;
    const float values[16] = {1, 2, 3, 4};
    // Before anything is stored, location 5 compares unequal. After a 16-byte store, the same 16
    // bytes compare equal.
    EXPECT_FALSE(data.CachedLocationValueIdentical(5, values, 16));
    data.SetCachedLocationValue(5, values, 16);
    EXPECT_TRUE(data.CachedLocationValueIdentical(5, values, 16));
    // Comparing with a different size returns false and logs the "(2)" message. Storing with the
    // new size, 64 bytes of the same array, logs "(1)".
    EXPECT_FALSE(data.CachedLocationValueIdentical(5, values, 64));
    EXPECT_EQ(log.Count("location value caching in Qin_LinkedProgramData! (2)"), 1);
    data.SetCachedLocationValue(5, values, 64);
    EXPECT_EQ(log.Count("location value caching in Qin_LinkedProgramData! (1)"), 1);
    const float other[4] = {1, 2, 3, 5};
    EXPECT_FALSE(data.CachedLocationValueIdentical(5, other, 16));
    // A differing last byte, or a location never stored such as 900, compares unequal.
    EXPECT_FALSE(data.CachedLocationValueIdentical(900, values, 16));
}

// The layout table against what OpenGL reports for every block of the
// generated texts: the fixed-function sweep's and the translated fixtures'.
TEST(D3D9GL, UniformBlockLayoutsAreWhatOpenGLReports)
{
    CacheTest t;
    if (!t.core)
        GTEST_SKIP() << "uniform blocks are the core dialect's";
    auto indices = t.Proc<PFNGLGETUNIFORMINDICESPROC>("glGetUniformIndices");
    std::vector<std::string> vertexTexts, fragmentTexts;
    // Collects every generated vertex text and every supported fragment text from the core
    // fixed-function sweep.
    for (const ffsweep::VertexCase& c : ffsweep::VertexCases(true))
        vertexTexts.push_back(VertexShaderCompiler::GenerateProgram(c.key));
    for (const ffsweep::FragmentCase& c : ffsweep::FragmentCases(true))
        if (c.supported)
            fragmentTexts.push_back(FragmentShaderCompiler::GenerateProgram(c.key));
    for (const ShaderFixture& fixture : kShaderFixtures) {
        bool pixel = ShaderVariants_IsPixel(fixture.tokens);
        ShaderTranslation context(true, true);
        std::string text;
        // Translates each fixture with its first listed variant. The result joins the vertex or
        // fragment texts according to the shader kind its tokens carry.
        ShaderVariant variant = ShaderVariants_For(fixture.name, pixel, true).front();
        bool ok = pixel ? BytecodePSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr,
                                               variant.pixel)
                        : BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr,
                                               variant.vertex, nullptr);
        ASSERT_TRUE(ok) << fixture.name;
        (pixel ? fragmentTexts : vertexTexts).push_back(text);
    }
    int checked[kUniformBlockKinds] = {};
    auto check = [&](GLuint program) {
        for (int kind = 0; kind < kUniformBlockKinds; ++kind) {
            const UniformBlockLayout& layout = kUniformBlockLayouts[kind];
            // A block absent from the program is skipped. Members that are not active are skipped
            // further down.
            GLuint block = t.gl.GetUniformBlockIndex(program, layout.name);
            if (block == GL_INVALID_INDEX)
                continue;
            GLint size = 0;
            t.gl.GetActiveUniformBlockiv(program, block, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            for (int m = 0; m < layout.memberCount; ++m) {
                const UniformMemberLayout& member = layout.members[m];
                const char* name = member.name;
                GLuint index = GL_INVALID_INDEX;
                indices(program, 1, &name, &index);
                if (index == GL_INVALID_INDEX)
                    continue; // not active in this program
                GLint offset = -1, arrayStride = -1, matrixStride = -1;
                t.gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &offset);
                t.gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
                t.gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_MATRIX_STRIDE, &matrixStride);
                EXPECT_EQ(GLuint(offset), member.offset) << layout.name << "." << name;
                EXPECT_EQ(GLuint(arrayStride), member.arrayStride) << layout.name << "." << name;
                EXPECT_EQ(GLuint(matrixStride), member.matrixStride) << layout.name << "." << name;
            }
            // For a per-element layout, GL's block size must equal the table's per-element size
            // times the array size GL reports for the first member. Otherwise the sizes must match
            // directly.
            if (layout.perElement) {
                GLint elements = 0;
                const char* first = layout.members[0].name;
                GLuint index = GL_INVALID_INDEX;
                indices(program, 1, &first, &index);
                t.gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_SIZE, &elements);
                EXPECT_EQ(GLuint(size), layout.dataSize * GLuint(elements)) << layout.name;
            } else {
                EXPECT_EQ(GLuint(size), layout.dataSize) << layout.name;
            }
            ++checked[kind];
        }
    };
    // Each text is linked against a plain partner of the other stage, so the only blocks seen are
    // that text's own.
    GLuint plainFragment = t.Fragment(FragmentWriting(true));
    for (const std::string& text : vertexTexts) {
        Qin_LinkedProgramData* data = t.shaders.GetLinkedProgram(t.cache, t.Vertex(text), plainFragment, nullptr, nullptr);
        ASSERT_TRUE(data->usable) << text;
        check(data->program);
    }
    GLuint plainVertex = t.Vertex(VertexReading(true, {"Qin_AttrPosition0"}));
    for (const std::string& text : fragmentTexts) {
        Qin_LinkedProgramData* data = t.shaders.GetLinkedProgram(t.cache, plainVertex, t.Fragment(text), nullptr, nullptr);
        ASSERT_TRUE(data->usable) << text;
        check(data->program);
    }
    // Every block kind must have been checked in at least one program, so no table entry goes
    // untested.
    for (int kind = 0; kind < kUniformBlockKinds; ++kind)
        EXPECT_GT(checked[kind], 0) << kUniformBlockLayouts[kind].name << " met in no text";
}

// --- the journal

// A journal in a folder of its own (the log's data folder is LogWatch's).
struct JournalTest {
    JournalTest()
    {
        // mkdtemp replaces the X characters and creates a unique folder. The journal file inside
        // it is named the way the seeding calls below expect.
        char pattern[] = "/tmp/qin-journal-XXXXXX";
        folder = mkdtemp(pattern);
        path = folder + "/QinprecompiledShaders.dat";
    }
    ~JournalTest()
    {
        std::error_code ignored;
        // Removes the folder and everything in it. A failure is only stored in the error code, so
        // the destructor never throws.
        std::filesystem::remove_all(folder, ignored);
    }
    std::vector<std::uint8_t> File() const
    {
        std::vector<std::uint8_t> content;
        host::ReadWholeFile(path.c_str(), &content);
        return content;
    }
    void Write(const std::vector<std::uint8_t>& content) const
    {
        host::WriteWholeFile(path.c_str(), content.data(), content.size(), false);
    }
    std::string folder;
    std::string path;
};

// A vertex shader object whose one definition is c4.
struct DefiningObject : ShaderConstantSource {
    // One defined constant at register 4 with zero values. A link made with this object must carry
    // it as a definition.
    DefiningObject()
    {
        Qin_ShaderConstant definition = {};
        definition.reg = 4;
        definition.defined = 1;
        constants.push_back(definition);
    }
    const std::vector<Qin_ShaderConstant>& LocalConstants() const override { return constants; }
    std::vector<Qin_ShaderConstant> constants;
};

// What one device start compiles and links: texts, fixed-function programs
// and the links between them, one with a shader object's definition.
void DrawSomething(CacheTest& t)
{
    std::string vertex = VertexReading(t.core, {"Qin_AttrPosition0", "Qin_AttrColor0"});
    std::string fragment = FragmentWriting(t.core);
    GLuint vs = t.Vertex(vertex);
    GLuint fs = t.Fragment(fragment);
    std::vector<ffsweep::VertexCase> vertexCases = ffsweep::VertexCases(t.core);
    std::vector<ffsweep::FragmentCase> fragmentCases = ffsweep::FragmentCases(t.core);
    // Cases 5 and 3 pick one fixed-function vertex key and one fixed-function fragment key from
    // the lane's sweep.
    GLuint ffv = t.shaders.GetFixedPipelineEmulationVertexProgramFor(t.cache, vertexCases[5].key);
    GLuint fff = t.shaders.GetFixedPipelineEmulationFragmentProgramFor(t.cache, fragmentCases[3].key);
    ASSERT_NE(ffv, 0u);
    ASSERT_NE(fff, 0u);
    const DefiningObject object;
    // Three links: the two texts together with the object's definition, the two fixed programs,
    // and a mixed pair. The vertex text and the fixed fragment share a link without the object.
    t.shaders.GetLinkedProgram(t.cache, vs, fs, &object, nullptr);
    t.shaders.GetLinkedProgram(t.cache, ffv, fff, nullptr, nullptr);
    t.shaders.GetLinkedProgram(t.cache, vs, fff, nullptr, nullptr);
}

TEST(D3D9GL, JournalReplaysEverythingAtTheNextStart)
{
    JournalTest j;
    {
        CacheTest t;
        // With no journal in the folder, seeding creates one that is only its 4-byte header and
        // turns journaling on.
        t.shaders.SeedCacheAndOpenGLWithPrecompiledDataFromFile(t.cache, j.folder, "QinprecompiledShaders.dat");
        EXPECT_EQ(j.File().size(), 4u) << "a new journal is its header";
        EXPECT_TRUE(t.shaders.JournalEnabled());
        DrawSomething(t);
    }
    std::vector<std::uint8_t> written = j.File();
    std::vector<journal::Record> records;
    ASSERT_EQ(journal::Parse(written.data(), written.size(), &records), journal::ParseResult::Ok);
    // Two texts, two fixed-function programs and three links make seven records. The damage cases
    // later assume records 2 and 3 are the fixed programs and record 5 is a link.
    EXPECT_EQ(records.size(), 7u); // two texts, two fixed programs, three links

    CacheTest second;
    second.shaders.SeedCacheAndOpenGLWithPrecompiledDataFromFile(second.cache, j.folder, "QinprecompiledShaders.dat");
    unsigned compiles = second.shaders.CompileCount();
    unsigned links = second.shaders.LinkCount();
    // Seeding from the journal compiles its four texts and makes its three links before any draw.
    EXPECT_EQ(compiles, 4u) << "the journal's two texts and two fixed-function programs";
    EXPECT_EQ(links, 3u);
    // Replaying must not write the replayed records back into the file.
    EXPECT_EQ(j.File(), written) << "a replay appends nothing";
    // The same draws find everything ready.
    DrawSomething(second);
    // Repeating the same draws after the replay adds no compiles, no links and no file bytes.
    EXPECT_EQ(second.shaders.CompileCount(), compiles);
    EXPECT_EQ(second.shaders.LinkCount(), links);
    EXPECT_EQ(j.File(), written);
    // The replayed link kept its definitions.
    GLuint vs = second.Vertex(VertexReading(second.core, {"Qin_AttrPosition0", "Qin_AttrColor0"}));
    GLuint fs = second.Fragment(FragmentWriting(second.core));
    const DefiningObject object;
    // The replayed link for the text pair still holds the object's one definition. Fetching it
    // makes no new link.
    EXPECT_EQ(second.shaders.GetLinkedProgram(second.cache, vs, fs, &object, nullptr)->definitions.size(), 1u);
    EXPECT_EQ(second.shaders.LinkCount(), links);

    // A text first met after the replay is appended once.
    std::string fresh = FragmentWriting(second.core, "", "vec4( 0.25 )");
    // A text first seen after the replay is appended as one record. Asking for it again appends
    // nothing, giving eight records with this text last.
    second.Fragment(fresh);
    second.Fragment(fresh);
    std::vector<std::uint8_t> after = j.File();
    ASSERT_EQ(journal::Parse(after.data(), after.size(), &records), journal::ParseResult::Ok);
    EXPECT_EQ(records.size(), 8u);
    EXPECT_EQ(records.back().text, fresh);
}

TEST(D3D9GL, DamagedJournalsAreDeletedAndTheCachesEmptied)
{
    JournalTest j;
    {
        CacheTest t;
        t.shaders.SeedCacheAndOpenGLWithPrecompiledDataFromFile(t.cache, j.folder, "QinprecompiledShaders.dat");
        DrawSomething(t);
    }
    const std::vector<std::uint8_t> good = j.File();
    std::vector<journal::Record> records;
    ASSERT_EQ(journal::Parse(good.data(), good.size(), &records), journal::ParseResult::Ok);
    // Offsets of the records, to reorder them.
    std::vector<std::uint8_t> reordered;
    {
        std::vector<std::uint8_t> rebuilt;
        journal::AppendHeader(rebuilt);
        // The link records before the texts they name.
        for (int pass = 0; pass < 2; ++pass)
            for (const journal::Record& record : records) {
                if ((record.tag == journal::kLink) != (pass == 0))
                    continue;
                if (record.tag == journal::kLink)
                    journal::AppendLink(rebuilt, record.vertex, record.fragment, record.definitions);
                else if (record.tag == journal::kFixedVertex)
                    journal::AppendFixedVertex(rebuilt, record.vertexKey, record.text);
                else if (record.tag == journal::kFixedFragment)
                    journal::AppendFixedFragment(rebuilt, record.fragmentKey, record.text);
                else
                    journal::AppendText(rebuilt, record.tag, record.crc, record.text);
            }
        reordered = rebuilt;
    }
    // Drops the last five bytes, cutting into the final record.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 5);
    std::vector<std::uint8_t> unknownTag = good;
    // Appends four extra bytes after the last good record.
    unknownTag.insert(unknownTag.end(), {0xA9, 0x56, 0xDE, 0x45});
    std::vector<std::uint8_t> hugeLength = good;
    // Sets four bytes of the first record to 0xFF. They sit 12 bytes after the 4-byte header.
    for (int i = 0; i < 4; ++i)
        hugeLength[4 + 12 + std::size_t(i)] = 0xFF;
    std::vector<std::uint8_t> dangling;
    journal::AppendHeader(dangling);
    // A journal holding only a link, with none of the texts that the link names.
    journal::AppendLink(dangling, records[5].vertex, records[5].fragment, {});
    std::vector<std::uint8_t> badHeader = good;
    // Flips the lowest bit of the header's first byte.
    badHeader[0] ^= 1;
    std::vector<std::uint8_t> wrongText = good;
    // A fixed-function record whose text is not its key's.
    {
        std::vector<std::uint8_t> rebuilt;
        journal::AppendHeader(rebuilt);
        // A fixed-vertex record whose key is real but whose text is a bare main, not the text
        // generated for that key.
        journal::AppendFixedVertex(rebuilt, records[2].tag == journal::kFixedVertex ? records[2].vertexKey
                                                                                   : records[3].vertexKey,
                                   "void main() {}\n");
        wrongText = rebuilt;
    }
    const std::pair<const char*, std::vector<std::uint8_t>*> cases[] = {
        {"truncated", &truncated}, {"reordered", &reordered},   {"unknown tag", &unknownTag},
        {"huge length", &hugeLength}, {"dangling", &dangling}, {"bad header", &badHeader},
        {"text not its key's", &wrongText},
    };
    // Each damaged file is written over the journal and a fresh device is seeded from it.
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        j.Write(*content);
        CacheTest t;
        LogWatch log;
        t.shaders.SeedCacheAndOpenGLWithPrecompiledDataFromFile(t.cache, j.folder, "QinprecompiledShaders.dat");
        // For every kind of damage: the file is deleted, journaling is off, and exactly one log
        // line is written.
        EXPECT_FALSE(host::ObjectExists(j.path.c_str()));
        EXPECT_FALSE(t.shaders.JournalEnabled());
        EXPECT_EQ(log.Count("Precompiled shaders file has incorrect"), 1);
        // Emptied: what a partial replay compiled is compiled again.
        unsigned compiles = t.shaders.CompileCount();
        // The text pair may have been replayed before the damage was found. It must still be
        // compiled again, so whatever the partial replay cached was dropped. Nothing is written
        // back to the deleted file afterward.
        t.Vertex(VertexReading(t.core, {"Qin_AttrPosition0", "Qin_AttrColor0"}));
        EXPECT_EQ(t.shaders.CompileCount(), compiles + 1);
        EXPECT_FALSE(host::ObjectExists(j.path.c_str())) << "a switched-off journal writes nothing";
    }
}

} // namespace
