// Translated shaders on the real compiler: every fixture under a few
// variant keys compiled and linked with its partner on Mesa, on a core
// context and a compatibility context (a second run repeats the legacy
// tests under Mesa's 2.1 override), and straight-line fixtures drawn into
// one full-screen pixel whose colour must equal the CPU oracle's.
#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/shaderData.h"
#include "fixedFunctionSweep.h"
#include "host/glcontext.h"
#include "host_test_support.h"
#include "shaderFixtures.h"
#include "sdl2_d3d_shaders.h"
#include "shaderVariants.h"
#include "shader_oracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The target texture and the viewport are 16 by 16, and the pixel read back is at (8, 8).
constexpr int kSize = 16;

const ShaderFixture& Fixture(const std::string& name)
{
    // A linear search by name. On a miss it records a failure and returns the first fixture, so
    // the caller still gets a valid reference.
    for (const ShaderFixture& fixture : kShaderFixtures)
        if (name == fixture.name)
            return fixture;
    ADD_FAILURE() << "no fixture " << name;
    return kShaderFixtures[0];
}

std::string Translate(const ShaderFixture& fixture, bool core, const ShaderVariant& variant)
{
    // Both arguments take the profile flag, so a core run translates for the core dialect.
    ShaderTranslation context(core, core);
    std::string text;
    bool pixel = ShaderVariants_IsPixel(fixture.tokens);
    // Token counts are multiplied by 4 to get bytes. EXPECT instead of ASSERT: a failed
    // translation returns empty text, which then fails to compile with its own message.
    bool ok = pixel ? BytecodePSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr,
                                           variant.pixel)
                    : BytecodeVSToGLSLText(context, fixture.tokens, fixture.count * 4, &text, nullptr, nullptr,
                                           variant.vertex, nullptr);
    EXPECT_TRUE(ok) << fixture.name;
    return text;
}

ShaderVariant Plain(const std::string& fixture, bool core)
{
    // The first variant that ShaderVariants_For lists serves as the plain key, both for partners
    // and for the oracle drawings.
    return ShaderVariants_For(fixture, ShaderVariants_IsPixel(Fixture(fixture).tokens), core).front();
}

// A program of 0 means failure; `problem` then holds the compiler or linker log, prefixed with its
// stage.
struct Linked {
    GLuint program = 0;
    std::string problem;
};

class ShaderGL : public ::testing::Test {
protected:
    void SetUp() override { mWindow = &mApp.MakeWindow(kSize, kSize); }

    // A context of the profile current on this thread; skips when the host
    // has none.
    bool MakeContext(bool core)
    {
        std::string error;
        mContext = host::GLContext::Create(mWindow->ContentView(),
                                           core ? host::GLContext::Profile::Core32 : host::GLContext::Profile::Legacy,
                                           &error);
        // A missing context records a failure and answers false, so callers that test the result
        // run nothing.
        if (!mContext) {
            ADD_FAILURE() << "no GL context: " << error;
            return false;
        }
        EXPECT_TRUE(mContext->Functions().complete);
        // Set before anything is drawn: Translate, Draw and DrawFixed all choose their dialect and
        // upload path from it.
        mCore = core;
        if (!mContext->Functions().complete)
            return false;
        // Whatever making the context left behind is not ours to judge.
        while (GL().GetError() != GL_NO_ERROR) {
        }
        // Drawings land in an RGBA texture, so alpha is read back too (the
        // view's own buffer may have none).
        GL().GenTextures(1, &mTarget);
        // Drawings go to this texture through mFramebuffer, which stays bound for the whole test.
        GL().BindTexture(GL_TEXTURE_2D, mTarget);
        GL().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        GL().GenFramebuffers(1, &mFramebuffer);
        GL().BindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
        GL().FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTarget, 0);
        EXPECT_EQ(GL().CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        EXPECT_EQ(GL().GetError(), GLenum(GL_NO_ERROR));
        return true;
    }

    // Valid only after MakeContext has made mContext; every GL call in this fixture goes through
    // this function table.
    const host::GLFunctions& GL() const { return mContext->Functions(); }

    // Answers 0 on failure, after storing the log (cut to 2048 chars) in `problem` with "vertex: "
    // or "fragment: " in front and deleting the shader.
    GLuint Compile(GLenum kind, const std::string& text, std::string* problem)
    {
        GLuint shader = GL().CreateShader(kind);
        const char* source = text.c_str();
        GL().ShaderSource(shader, 1, &source, nullptr);
        GL().CompileShader(shader);
        GLint ok = 0;
        GL().GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            GL().GetShaderInfoLog(shader, sizeof log, nullptr, log);
            *problem = std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + log;
            GL().DeleteShader(shader);
            return 0;
        }
        return shader;
    }

    // The attributes go where the draw puts them: position at 0, then the
    // other inputs the vertex fixtures read (or those `attributes` names).
    Linked Link(const std::string& vertexText, const std::string& fragmentText,
                const std::vector<const char*>& attributes = {"Qin_AttrPosition0", "Qin_AttrTexCoord0",
                                                              "Qin_AttrColor0"})
    {
        Linked linked;
        GLuint vertex = Compile(GL_VERTEX_SHADER, vertexText, &linked.problem);
        // The fragment shader is compiled only when the vertex shader compiled, so `problem` holds
        // the first failure.
        GLuint fragment = vertex ? Compile(GL_FRAGMENT_SHADER, fragmentText, &linked.problem) : 0;
        if (!vertex || !fragment) {
            if (vertex)
                GL().DeleteShader(vertex);
            return linked;
        }
        GLuint program = GL().CreateProgram();
        GL().AttachShader(program, vertex);
        GL().AttachShader(program, fragment);
        // Attribute i is bound to location i before linking, since GL applies these bindings only
        // at link time. With the defaults, position is at 0, texture coordinate at 1 and colour at
        // 2, the locations the vertex drawings feed.
        for (std::size_t i = 0; i < attributes.size(); ++i)
            GL().BindAttribLocation(program, GLuint(i), attributes[i]);
        GL().LinkProgram(program);
        // Safe right after linking: the attached shaders are only flagged for deletion and live as
        // long as the program does.
        GL().DeleteShader(vertex);
        GL().DeleteShader(fragment);
        GLint ok = 0;
        GL().GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[2048] = {};
            GL().GetProgramInfoLog(program, sizeof log, nullptr, log);
            linked.problem = std::string("link: ") + log;
            GL().DeleteProgram(program);
            return linked;
        }
        linked.program = program;
        return linked;
    }

    // Each fixture is linked with a partner of the other stage: names containing "30" pair with
    // the *_semantics partner, the others with vs11_alu or ps20_alu. Each partner is translated
    // once with its plain key and cached. Every variant of every fixture is linked, and failures
    // are gathered and reported at the end, so one failure does not hide the rest.
    void CompileEveryFixture()
    {
        std::map<std::string, std::string> partners;
        std::vector<std::string> failures;
        int linkedCount = 0;
        for (const ShaderFixture& fixture : kShaderFixtures) {
            std::string name = fixture.name;
            bool pixel = ShaderVariants_IsPixel(fixture.tokens);
            // A substring test: for example "ps30_semantics" has "30" and pairs with
            // "vs30_semantics".
            bool model3 = name.find("30") != std::string::npos;
            std::string partner = pixel ? (model3 ? "vs30_semantics" : "vs11_alu") : (model3 ? "ps30_semantics" : "ps20_alu");
            if (!partners.count(partner))
                partners[partner] = Translate(Fixture(partner), mCore, Plain(partner, mCore));
            for (const ShaderVariant& variant : ShaderVariants_For(name, pixel, mCore)) {
                std::string text = Translate(fixture, mCore, variant);
                Linked linked = pixel ? Link(partners[partner], text) : Link(text, partners[partner]);
                if (linked.program) {
                    ++linkedCount;
                    GL().DeleteProgram(linked.program);
                } else {
                    failures.push_back(name + " (" + variant.name + "): " + linked.problem);
                }
            }
        }
        // fxc's output as well: SDL2's three YUV shaders.
        const std::pair<const unsigned*, std::size_t> built[] = {{kSdlYUV_JPEG, sizeof kSdlYUV_JPEG / 4},
                                                                 {kSdlYUV_BT601, sizeof kSdlYUV_BT601 / 4},
                                                                 {kSdlYUV_BT709, sizeof kSdlYUV_BT709 / 4}};
        for (const auto& shader : built) {
            ShaderTranslation context(mCore, mCore);
            std::string text;
            // An ASSERT here ends only this helper, skipping the remaining SDL2 shaders and the
            // failure report.
            ASSERT_TRUE(BytecodePSToGLSLText(context, shader.first, shader.second * 4, &text, nullptr, nullptr,
                                             ShaderVariants_PixelKey()));
            Linked linked = Link(partners["vs11_alu"], text);
            if (linked.program)
                GL().DeleteProgram(linked.program);
            else
                failures.push_back("SDL2 shader: " + linked.problem);
        }
        // More than 40 linked programs guards against a fixture list or variant set that has
        // shrunk while every remaining entry still links.
        EXPECT_GT(linkedCount, 40);
        for (const std::string& failure : failures)
            ADD_FAILURE() << failure;
    }

    // --- drawing one full-screen pixel

    GLuint Texture(int sampler, std::uint8_t kind, const OracleVector& texel)
    {
        // Each channel is scaled to a byte and rounded, for example 200 / 255 back to 200, so the
        // kTexels values survive the upload exactly.
        GLubyte bytes[4];
        for (int i = 0; i < 4; ++i)
            bytes[i] = GLubyte(std::lround(texel[i] * 255.0f));
        GLuint texture = 0;
        GL().GenTextures(1, &texture);
        GL().ActiveTexture(GL_TEXTURE0 + sampler);
        // Kind 2 makes a cube map and 3 a volume; any other value makes a 2D texture.
        GLenum target = kind == 2 ? GL_TEXTURE_CUBE_MAP : (kind == 3 ? GL_TEXTURE_3D : GL_TEXTURE_2D);
        GL().BindTexture(target, texture);
        if (kind == 2) {
            // All six faces get the same texel, so a lookup in any direction reads it.
            for (int face = 0; face < 6; ++face)
                GL().TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        } else if (kind == 3) {
            GL().TexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        } else {
            GL().TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes);
        }
        // Nearest filtering without mipmaps keeps the texture complete, since GL's default
        // minifying filter would need mipmaps.
        GL().TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        GL().TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return texture;
    }

    // Uploads a block's data when the program has the block.
    void Block(GLuint program, const char* name, const void* data, std::size_t size, GLuint binding)
    {
        // A block the program lacks, for example one dropped by the compiler, is skipped. Created
        // buffers are kept in mBuffers and deleted in TearDown.
        GLuint index = GL().GetUniformBlockIndex(program, name);
        if (index == GL_INVALID_INDEX)
            return;
        GLuint buffer = 0;
        GL().GenBuffers(1, &buffer);
        GL().BindBuffer(GL_UNIFORM_BUFFER, buffer);
        GL().BufferData(GL_UNIFORM_BUFFER, GLsizeiptr(size), data, GL_STATIC_DRAW);
        GL().BindBufferBase(GL_UNIFORM_BUFFER, binding, buffer);
        GL().UniformBlockBinding(program, index, binding);
        mBuffers.push_back(buffer);
    }

    struct Drawing {
        std::vector<OracleVector> vertexConstants;
        std::vector<OracleVector> pixelConstants;
        std::vector<std::pair<GLuint, OracleVector>> attributes; // location, value (position is added)
        float fogDensity = 0;
        OracleVector fogColor = {};
    };

    // Draws a triangle over the whole view; answers the centre pixel.
    OracleVector Draw(GLuint program, const Drawing& drawing)
    {
        GL().UseProgram(program);
        GL().Viewport(0, 0, kSize, kSize);
        if (mCore) {
            // 256 vec4 constants per stage, 4096 bytes each; slots the drawing leaves out stay
            // zero.
            std::vector<OracleVector> vertexFloats(256), pixelFloats(256);
            std::copy(drawing.vertexConstants.begin(), drawing.vertexConstants.end(), vertexFloats.begin());
            std::copy(drawing.pixelConstants.begin(), drawing.pixelConstants.end(), pixelFloats.begin());
            // In the common block, PositionFix sits at 0..3, the fog colour at 4..7 and the
            // density at 8.
            float common[36] = {};
            common[1] = 1.0f; // PositionFix.y
            std::copy(drawing.fogColor.begin(), drawing.fogColor.end(), common + 4);
            common[8] = drawing.fogDensity;
            std::vector<std::uint8_t> zeros(4096, 0);
            Block(program, "CommonVariables", common, sizeof common, 0);
            Block(program, "AsmVertexFloat", vertexFloats.data(), 256 * 16, 1);
            Block(program, "AsmPixelFloat", pixelFloats.data(), 256 * 16, 2);
            Block(program, "AsmVertexInt", zeros.data(), zeros.size(), 3);
            Block(program, "AsmVertexBool", zeros.data(), zeros.size(), 4);
            Block(program, "AsmPixelInt", zeros.data(), zeros.size(), 5);
            Block(program, "AsmPixelBool", zeros.data(), zeros.size(), 6);
            Block(program, "AsmPixelOnly", zeros.data(), 32, 7);
            // A core context draws only with a vertex array bound; its id is kept for TearDown.
            GLuint array = 0;
            GL().GenVertexArrays(1, &array);
            GL().BindVertexArray(array);
            mArrays.push_back(array);
        } else {
            // The legacy dialect takes plain uniform arrays: a missing uniform has location -1,
            // and an empty list is skipped.
            auto upload = [&](const char* name, const std::vector<OracleVector>& values) {
                GLint location = GL().GetUniformLocation(program, name);
                if (location >= 0 && !values.empty())
                    GL().Uniform4fv(location, GLsizei(values.size()), values[0].data());
            };
            upload("VConstFloat", drawing.vertexConstants);
            upload("PConstFloat", drawing.pixelConstants);
            upload("PositionFix", {OracleVector{0, 1, 0, 0}});
        }
        // Samplers 0 to 3 are set to units 0 to 3, the units Texture selects through
        // ActiveTexture.
        for (int sampler = 0; sampler < 4; ++sampler) {
            GLint location = GL().GetUniformLocation(program, ("PSampler" + std::to_string(sampler)).c_str());
            if (location >= 0)
                GL().Uniform1i(location, sampler);
        }
        return DrawTriangle(drawing.attributes);
    }

    // A triangle over the whole view, position at location 0 and z 0.5
    // (or `z`), then the other attributes; answers the centre pixel.
    OracleVector DrawTriangle(const std::vector<std::pair<GLuint, OracleVector>>& attributes, float z = 0.5f)
    {
        // These three corners cover the whole square from -1 to 1, centre included.
        const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}};
        std::vector<float> data;
        // The data is interleaved: the position (x, y, z, 1), then each attribute's four floats.
        // With two attributes the stride is 48 bytes, and the attributes sit at offsets 16 and 32.
        for (const auto& corner : corners) {
            data.insert(data.end(), {corner[0], corner[1], z, 1.0f});
            for (const auto& attribute : attributes)
                data.insert(data.end(), attribute.second.begin(), attribute.second.end());
        }
        GLuint buffer = 0;
        GL().GenBuffers(1, &buffer);
        GL().BindBuffer(GL_ARRAY_BUFFER, buffer);
        GL().BufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * 4), data.data(), GL_STATIC_DRAW);
        GLsizei stride = GLsizei((1 + attributes.size()) * 16);
        GL().VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
        GL().EnableVertexAttribArray(0);
        for (std::size_t i = 0; i < attributes.size(); ++i) {
            GL().VertexAttribPointer(attributes[i].first, 4, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>((i + 1) * 16));
            GL().EnableVertexAttribArray(attributes[i].first);
        }
        // Clearing to transparent black means a discarded or clipped fragment reads back as (0, 0,
        // 0, 0).
        GL().ClearColor(0, 0, 0, 0);
        GL().Clear(GL_COLOR_BUFFER_BIT);
        GL().DrawArrays(GL_TRIANGLES, 0, 3);
        GLubyte pixel[4] = {};
        GL().PixelStorei(GL_PACK_ALIGNMENT, 1);
        GL().ReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Disabled again, so a later draw does not fetch from the buffer deleted next.
        for (std::size_t i = 0; i < attributes.size(); ++i)
            GL().DisableVertexAttribArray(attributes[i].first);
        GL().DeleteBuffers(1, &buffer);
        EXPECT_EQ(GL().GetError(), GLenum(GL_NO_ERROR));
        // Bytes back to 0..1, so values compare with a tolerance of a few steps.
        return {pixel[0] / 255.0f, pixel[1] / 255.0f, pixel[2] / 255.0f, pixel[3] / 255.0f};
    }


    // --- the fixed-function programs

    // The attribute locations the fixed-function drawings feed.
    static constexpr GLuint kFixedColor0 = 1, kFixedNormal = 2, kFixedBlendWeight = 3, kFixedTexCoord0 = 4;

    // The binding order puts Color0 at 1, Normal0 at 2, BlendWeight0 at 3 and TexCoord0 at 4,
    // matching the constants above, and Color1 at 5.
    GLuint LinkFixed(const std::string& vertexText, const std::string& fragmentText, std::string* problem)
    {
        Linked linked = Link(vertexText, fragmentText,
                             {"Qin_AttrPosition0", "Qin_AttrColor0", "Qin_AttrNormal0", "Qin_AttrBlendWeight0",
                              "Qin_AttrTexCoord0", "Qin_AttrColor1"});
        *problem = linked.problem;
        return linked.program;
    }

    // Fetches by name the entry points the function table lacks, such as glEnable, glUniform1f and
    // the legacy matrix and fog calls.
    template <class Function>
    Function Proc(const char* name)
    {
        return reinterpret_cast<Function>(mContext->ProcAddress(name));
    }

    // The core blocks as the device lays them out (the layout table), and
    // what a drawing feeds besides.
    struct FixedInputs {
        // The drawings use these common floats: PositionFix.y at 1, the fog colour at 4..7,
        // density 8, end 9, scale 10, alpha reference 11, the clip plane at 12..15. In `rare`,
        // world matrices are at 128 and 144, a light at 192 and the material at 384.
        float common[36] = {0, 1, 0, 0};
        float vertex[80] = {};
        float rare[408] = {};
        float pixel[100] = {};
        std::vector<std::pair<GLuint, OracleVector>> attributes;
        float positionZ = 0.5f;
        // Opaque black, unless a drawing sets its own texel.
        OracleVector texel = {0, 0, 0, 1};
        std::vector<int> clipDistances;
        // The legacy dialect's built-in state, set by the test.
        std::function<void()> legacyState;
    };

    // i % 5 == 0 picks elements 0, 5, 10 and 15, the diagonal of a 4x4 matrix in either order.
    static void Identity(float* matrix)
    {
        for (int i = 0; i < 16; ++i)
            matrix[i] = i % 5 == 0 ? 1.0f : 0.0f;
    }
    static void Translation(float* matrix, float x, float y, float z)
    {
        Identity(matrix);
        // Elements 12 to 14 are the last column of a column-major matrix, the one that moves a
        // point with w = 1.
        matrix[12] = x;
        matrix[13] = y;
        matrix[14] = z;
    }
    static FixedInputs DefaultInputs()
    {
        FixedInputs inputs;
        // Four identity matrices in the vertex block and twelve in the rare block, so a drawing
        // that changes nothing keeps positions where they are.
        for (int m = 0; m < 4; ++m)
            Identity(inputs.vertex + 16 * m);
        inputs.vertex[68] = inputs.vertex[73] = inputs.vertex[78] = 1.0f; // NormalMatrix
        for (int m = 0; m < 12; ++m)
            Identity(inputs.rare + 16 * m);
        return inputs;
    }

    // Draws a full-view triangle at depth 0.5 through the key pair's
    // programs; answers the centre pixel.
    OracleVector DrawFixed(const VertexShaderConfig& vertexKey, const FragmentShaderConfig& fragmentKey,
                           const FixedInputs& inputs)
    {
        std::string problem;
        // An empty text means the key is not supported and counts as a failure.
        std::string fragmentText = FragmentShaderCompiler::GenerateProgram(fragmentKey);
        EXPECT_FALSE(fragmentText.empty());
        GLuint program = LinkFixed(VertexShaderCompiler::GenerateProgram(vertexKey), fragmentText, &problem);
        EXPECT_NE(program, 0u) << problem;
        // A failed link answers a zero colour after the failure is recorded.
        if (!program)
            return {};
        GL().UseProgram(program);
        GL().Viewport(0, 0, kSize, kSize);
        GLuint texture = Texture(0, 1, inputs.texel);
        if (mCore) {
            Block(program, "CommonVariables", inputs.common, sizeof inputs.common, 0);
            Block(program, "FixedPipelineVertexOnly", inputs.vertex, sizeof inputs.vertex, 1);
            Block(program, "FixedPipelineVertexOnlyRare", inputs.rare, sizeof inputs.rare, 2);
            Block(program, "FixedPipelinePixelOnly", inputs.pixel, sizeof inputs.pixel, 3);
            GLuint array = 0;
            GL().GenVertexArrays(1, &array);
            GL().BindVertexArray(array);
            mArrays.push_back(array);
        } else {
            // The legacy path uploads only PositionFix, TextureFactor (pixel floats 32..35) and
            // AlphaRef (common[11]).
            auto uniform = [&](const char* name, const float* value) {
                GLint location = GL().GetUniformLocation(program, name);
                if (location >= 0)
                    GL().Uniform4fv(location, 1, value);
            };
            uniform("PositionFix", inputs.common);
            uniform("TextureFactor", inputs.pixel + 32);
            GLint alphaRef = GL().GetUniformLocation(program, "AlphaRef");
            if (alphaRef >= 0)
                Proc<PFNGLUNIFORM1FPROC>("glUniform1f")(alphaRef, inputs.common[11]);
            // Runs after UseProgram, so the test's matrix and fog calls act on the current context
            // just before drawing.
            if (inputs.legacyState)
                inputs.legacyState();
        }
        GLint sampler = GL().GetUniformLocation(program, "PSampler0");
        if (sampler >= 0)
            GL().Uniform1i(sampler, 0);
        auto enable = Proc<PFNGLENABLEPROC>("glEnable");
        // Clip distances are enabled only for this draw and disabled after it, so later drawings
        // are not clipped.
        for (int plane : inputs.clipDistances)
            enable(GL_CLIP_DISTANCE0 + GLenum(plane));
        OracleVector drawn = DrawTriangle(inputs.attributes, inputs.positionZ);
        for (int plane : inputs.clipDistances)
            GL().Disable(GL_CLIP_DISTANCE0 + GLenum(plane));
        GL().DeleteTextures(1, &texture);
        GL().DeleteProgram(program);
        EXPECT_EQ(GL().GetError(), GLenum(GL_NO_ERROR));
        return drawn;
    }

    void FixedFunctionSweep();
    void FixedFunctionDrawings();

    void TearDown() override
    {
        // Deletes GL objects only while the context exists, and drops the context last.
        if (mContext) {
            if (!mBuffers.empty())
                GL().DeleteBuffers(GLsizei(mBuffers.size()), mBuffers.data());
            if (!mArrays.empty())
                GL().DeleteVertexArrays(GLsizei(mArrays.size()), mArrays.data());
            if (mFramebuffer)
                GL().DeleteFramebuffers(1, &mFramebuffer);
            if (mTarget)
                GL().DeleteTextures(1, &mTarget);
        }
        mContext.reset();
    }

    void RenderAgainstOracle();

    HostAppFixture mApp;
    host::Window* mWindow = nullptr;
    std::unique_ptr<host::GLContext> mContext;
    bool mCore = false;
    std::vector<GLuint> mBuffers;
    std::vector<GLuint> mArrays;
    GLuint mFramebuffer = 0;
    GLuint mTarget = 0;
};

// The target stores 8-bit channels, so a drawn value is already clamped to 0..1; the oracle's
// value is clamped the same way before comparing.
OracleVector Clamped(OracleVector value)
{
    for (float& x : value)
        x = std::fmin(std::fmax(x, 0.0f), 1.0f);
    return value;
}

void ExpectNear(const OracleVector& drawn, const OracleVector& wanted, const std::string& what)
{
    // 2 / 255 allows two steps of an 8-bit channel, for rounding in the shader and in the
    // readback.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(drawn[i], wanted[i], 2.0f / 255.0f)
            << what << " channel " << i << ": drawn (" << drawn[0] << ", " << drawn[1] << ", " << drawn[2] << ", "
            << drawn[3] << "), oracle (" << wanted[0] << ", " << wanted[1] << ", " << wanted[2] << ", " << wanted[3] << ")";
}

// Constants chosen so that model 1 values stay within -1 to 1.
const std::vector<OracleVector> kPixelConstants = {
    {0.2f, 0.4f, 0.6f, 0.8f},   {0.5f, 0.25f, 0.125f, 1.0f}, {-0.3f, 0.7f, 0.1f, 0.5f}, {0.9f, -0.2f, 0.4f, 0.3f},
    {0.6f, 0.6f, 0.3f, 0.9f},   {0.1f, 0.2f, 0.3f, 0.4f},    {0.35f, 0.15f, 0.55f, 0.25f}, {0.7f, 0.3f, 0.9f, 0.1f},
};
// Every value is a whole number over 255, so each one comes back exactly after the byte upload.
const OracleVector kTexels[4] = {
    {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f},
    {30 / 255.0f, 220 / 255.0f, 120 / 255.0f, 180 / 255.0f},
    {90 / 255.0f, 60 / 255.0f, 240 / 255.0f, 128 / 255.0f},
    {10 / 255.0f, 140 / 255.0f, 70 / 255.0f, 200 / 255.0f},
};
// The passthrough vertex shader's constants: colours, coordinates, fog.
const std::vector<OracleVector> kPassthroughConstants = {
    {0.8f, 0.6f, 0.4f, 0.9f}, {0.3f, 0.5f, 0.7f, 0.2f},  {0.25f, 0.5f, 0.75f, 1.0f}, {0.5f, 0.125f, 0.5f, 1.0f},
    {0.75f, 0.25f, 0.5f, 1.0f}, {0.1f, 0.9f, 0.4f, 1.0f}, {0.8f, 0.0f, 0.0f, 0.0f},
};

void ShaderGL::RenderAgainstOracle()
{
    const char* const pixelFixtures[] = {"ps11_alu", "ps11_tex",    "ps14_modifiers", "ps14_cndcmp",   "ps20_alu",
                                         "ps20_cmp", "ps20_def",    "ps20_tex2d",     "ps20_texcube",  "ps20_texvolume",
                                         "ps20_passcolor"};
    // A pixel fixture's inputs come from this vertex shader: it hands constants 0 and 1 on as the
    // colour inputs and constants 2 to 5 as the texture coordinates, which the oracle gets below.
    std::string passthrough = Translate(Fixture("vs11_passthrough"), mCore, Plain("vs11_passthrough", mCore));
    for (const char* name : pixelFixtures) {
        SCOPED_TRACE(name);
        const ShaderFixture& fixture = Fixture(name);
        ShaderVariant variant = Plain(name, mCore);
        // The fixture's texture kind decides whether the four samplers get 2D, cube or volume
        // textures.
        std::uint8_t kind = ShaderVariants_KindFor(name);
        Linked linked = Link(passthrough, Translate(fixture, mCore, variant));
        ASSERT_NE(linked.program, 0u) << linked.problem;
        std::vector<GLuint> textures;
        for (int sampler = 0; sampler < 4; ++sampler)
            textures.push_back(Texture(sampler, kind, kTexels[sampler]));
        Drawing drawing;
        drawing.vertexConstants = kPassthroughConstants;
        drawing.pixelConstants = kPixelConstants;
        OracleVector drawn = Draw(linked.program, drawing);
        OracleInputs inputs;
        std::copy(kPixelConstants.begin(), kPixelConstants.end(), inputs.constants);
        inputs.inputs[0] = kPassthroughConstants[0];
        inputs.inputs[1] = kPassthroughConstants[1];
        for (int i = 0; i < 4; ++i) {
            inputs.texcoords[i] = kPassthroughConstants[2 + std::size_t(i)];
            inputs.texels[i] = kTexels[i];
        }
        OracleOutputs wanted = ShaderOracle_Run(fixture.tokens, fixture.count, inputs);
        ASSERT_TRUE(wanted.ok) << wanted.problem;
        // The oracle gets the same constants, colours, coordinates and texels as the drawing, and
        // its colour is clamped like the drawn pixel.
        ExpectNear(drawn, Clamped(wanted.color), name);
        GL().DeleteTextures(GLsizei(textures.size()), textures.data());
        GL().DeleteProgram(linked.program);
    }

    // Vertex fixtures draw their first colour through ps20_passcolor.
    struct VertexCase {
        const char* name;
        bool colours; // v1 and v2 are D3DCOLOR: stored blue first
    };
    const VertexCase vertexFixtures[] = {{"vs11_alu", false}, {"vs11_color", true}};
    std::string passColour = Translate(Fixture("ps20_passcolor"), mCore, Plain("ps20_passcolor", mCore));
    const std::vector<OracleVector> vertexConstants = {
        {0.5f, 0.25f, 0.75f, 1.0f}, {0.3f, 0.6f, 0.9f, 0.4f}, {0.2f, 0.1f, 0.4f, 0.3f}, {0.6f, 0.5f, 0.4f, 0.8f},
        {1.5f, 0.5f, 0.25f, 2.0f},  {0.5f, 0.5f, 0.25f, 0.5f}, {0.1f, 0.2f, 0.3f, 0.4f}, {0.25f, 0.5f, 0.25f, 0.5f},
        {4.0f, 16.0f, 1.0f, 1.0f},  {0.5f, 0.25f, 0.125f, 0.5f},
    };
    const OracleVector attribute = {0.4f, 0.8f, 0.2f, 0.6f};
    for (const VertexCase& c : vertexFixtures) {
        SCOPED_TRACE(c.name);
        const ShaderFixture& fixture = Fixture(c.name);
        ShaderVariant variant = Plain(c.name, mCore);
        // The variant declares two colour inputs, so the translated shader reads v1 and v2 as
        // D3DCOLOR.
        if (c.colours) {
            variant.vertex.colorCount = 2;
            variant.vertex.colors[0][0] = 10;
            variant.vertex.colors[1][0] = 10;
            variant.vertex.colors[1][1] = 1;
        }
        Linked linked = Link(Translate(fixture, mCore, variant), passColour);
        ASSERT_NE(linked.program, 0u) << linked.problem;
        Drawing drawing;
        drawing.vertexConstants = vertexConstants;
        // What Direct3D reads from a D3DCOLOR is (r, g, b, a); GL fetches its
        // bytes in memory order (b, g, r, a).
        OracleVector stored = c.colours ? OracleVector{attribute[2], attribute[1], attribute[0], attribute[3]} : attribute;
        // Colour inputs go to location 2 (Qin_AttrColor0 in Link's default list), plain ones to
        // location 1.
        drawing.attributes = {{c.colours ? 2u : 1u, stored}};
        OracleVector drawn = Draw(linked.program, drawing);
        OracleInputs inputs;
        std::copy(vertexConstants.begin(), vertexConstants.end(), inputs.constants);
        // The oracle's position is the centre pixel's: the triangle lies at depth 0.5.
        inputs.inputs[0] = {0, 0, 0.5f, 1};
        inputs.inputs[1] = attribute;
        OracleOutputs wanted = ShaderOracle_Run(fixture.tokens, fixture.count, inputs);
        ASSERT_TRUE(wanted.ok) << wanted.problem;
        // ps20_passcolor draws the vertex shader's first colour, so the oracle's diffuse output is
        // the value compared.
        ExpectNear(drawn, Clamped(wanted.diffuse), c.name);
        GL().DeleteProgram(linked.program);
    }
}

TEST_F(ShaderGL, FixturesCompileAndLinkOnCore)
{
    // When MakeContext fails it has already recorded the failure, so nothing runs.
    if (MakeContext(true))
        CompileEveryFixture();
}

TEST_F(ShaderGL, FixturesCompileAndLinkOnLegacy)
{
    if (MakeContext(false))
        CompileEveryFixture();
}

TEST_F(ShaderGL, DrawingsMatchTheOracleOnCore)
{
    if (MakeContext(true))
        RenderAgainstOracle();
}

TEST_F(ShaderGL, DrawingsMatchTheOracleOnLegacy)
{
    if (MakeContext(false))
        RenderAgainstOracle();
}

TEST_F(ShaderGL, ExponentialFogsArePowersOfE)
{
    // Only the core path is tested: fog density and colour reach the shader only through the
    // common block.
    if (!MakeContext(true))
        return;
    std::string passthrough = Translate(Fixture("vs11_passthrough"), true, Plain("vs11_passthrough", true));
    const OracleVector colour = kPassthroughConstants[0];
    const float distance = kPassthroughConstants[6][0];
    const OracleVector fogColour = {0.1f, 0.9f, 0.3f, 0.5f};
    const float density = 0.7f;
    struct FogCase {
        std::uint8_t mode;
        float factor;
    };
    // Distance 0.8 at density 0.7 gives 0.56: mode 1 uses exp(-0.56) ≈ 0.571 and mode 2 uses
    // exp(-0.3136) ≈ 0.731. For red in mode 1 that is 0.1 + (0.8 - 0.1) × 0.571 ≈ 0.50, and alpha
    // keeps the colour's 0.9.
    const FogCase cases[] = {
        {1, std::exp(-distance * density)},
        {2, std::exp(-(distance * density) * (distance * density))},
    };
    for (const FogCase& c : cases) {
        SCOPED_TRACE(int(c.mode));
        ShaderVariant variant = Plain("ps20_passcolor", true);
        variant.pixel.fogMode = c.mode;
        Linked linked = Link(passthrough, Translate(Fixture("ps20_passcolor"), true, variant));
        ASSERT_NE(linked.program, 0u) << linked.problem;
        Drawing drawing;
        drawing.vertexConstants = kPassthroughConstants;
        drawing.fogColor = fogColour;
        drawing.fogDensity = density;
        OracleVector drawn = Draw(linked.program, drawing);
        OracleVector wanted = colour;
        for (int i = 0; i < 3; ++i)
            wanted[i] = fogColour[i] + (colour[i] - fogColour[i]) * c.factor;
        ExpectNear(drawn, wanted, "fog");
        GL().DeleteProgram(linked.program);
    }
}

// Every text of the fixed-function sweep compiles on Mesa, and each vertex
// program links with a fragment program of its dialect and (core, own
// varyings) with a model 3 pixel shader.
void ShaderGL::FixedFunctionSweep()
{
    // Each supported fragment text must compile. Texts that compile and texts that fail are both
    // kept as partners, and empty texts are left out.
    std::vector<std::string> failures;
    std::vector<std::string> fragments;
    for (const ffsweep::FragmentCase& c : ffsweep::FragmentCases(mCore)) {
        std::string text = FragmentShaderCompiler::GenerateProgram(c.key);
        // Only unsupported keys may yield an empty text, and every supported key must yield a
        // non-empty one.
        EXPECT_EQ(!text.empty(), c.supported) << c.name;
        if (text.empty())
            continue;
        std::string problem;
        GLuint shader = Compile(GL_FRAGMENT_SHADER, text, &problem);
        if (!shader)
            failures.push_back(c.name + ": " + problem);
        else
            GL().DeleteShader(shader);
        fragments.push_back(text);
    }
    std::string model3 = mCore ? Translate(Fixture("ps30_semantics"), true, Plain("ps30_semantics", true)) : "";
    std::vector<ffsweep::VertexCase> vertexCases = ffsweep::VertexCases(mCore);
    for (std::size_t i = 0; i < vertexCases.size(); ++i) {
        std::string text = VertexShaderCompiler::GenerateProgram(vertexCases[i].key);
        std::string problem;
        // Vertex case i is paired with fragment i modulo the fragment count, so the vertex cases
        // cycle through the fragment texts.
        GLuint program = LinkFixed(text, fragments[i % fragments.size()], &problem);
        if (!program)
            failures.push_back(vertexCases[i].name + ": " + problem);
        else
            GL().DeleteProgram(program);
        if (mCore) {
            // On core, each vertex program must also link with a model 3 pixel shader reading its
            // own varyings.
            program = LinkFixed(text, model3, &problem);
            if (!program)
                failures.push_back(vertexCases[i].name + " with ps30_semantics: " + problem);
            else
                GL().DeleteProgram(program);
        }
    }
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

// A few keys drawn through their programs, against Direct3D's published
// formulas.
void ShaderGL::FixedFunctionDrawings()
{
    using namespace ffsweep;
    // The texel's alpha of 64 / 255 (about 0.251) is what BLENDTEXTUREALPHA blends by.
    const OracleVector diffuse = {0.5f, 0.75f, 1.0f, 0.5f};
    const OracleVector texel = {200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 64 / 255.0f};
    // The same swap as in RenderAgainstOracle: a D3DCOLOR is stored blue first.
    auto bgra = [](const OracleVector& c) { return OracleVector{c[2], c[1], c[0], c[3]}; };
    // Lighting off, so the vertex colour reaches the first stage unchanged.
    auto unlit = [] {
        FixedFunctionState state = BaseState();
        state.lighting = 0;
        return state;
    };
    auto inputsWith = [&](const OracleVector& colour) {
        FixedInputs inputs = DefaultInputs();
        // The texture coordinate (0.5, 0.5) is the centre of the 1x1 texture.
        inputs.attributes = {{kFixedColor0, bgra(colour)}, {kFixedTexCoord0, {0.5f, 0.5f, 0, 1}}};
        inputs.texel = texel;
        return inputs;
    };
    auto draw = [&](const FixedFunctionState& state, const FixedInputs& inputs, std::uint32_t alphaTest = 0,
                    int directional = 0) {
        VertexShaderConfig vertex;
        FragmentShaderConfig fragment;
        // Both keys are rebuilt from the state on each call, with the alpha test and the number of
        // directional lights passed through.
        vertex.AnalyzeDeviceState(state, 0, directional, 0, mCore, mCore);
        fragment.AnalyzeDeviceState(state, alphaTest, mCore, mCore);
        return DrawFixed(vertex, fragment, inputs);
    };
    auto clampAll = [](OracleVector v) { return Clamped(v); };

    {
        SCOPED_TRACE("MODULATE");
        FixedFunctionState state = unlit();
        state.stages[0] = {kModulate, kCurrent, kTexture, kDiffuse, kModulate, kCurrent, kTexture, kDiffuse, kCurrent,
                           0, 0};
        OracleVector wanted;
        // For example red: 200 / 255 × 0.5 ≈ 0.392, and alpha: 64 / 255 × 0.5 ≈ 0.125.
        for (int i = 0; i < 4; ++i)
            wanted[i] = texel[i] * diffuse[i];
        ExpectNear(draw(state, inputsWith(diffuse)), wanted, "modulate");
    }
    {
        SCOPED_TRACE("ADDSIGNED");
        FixedFunctionState state = unlit();
        state.stages[0] = {kAddSigned, kCurrent, kTexture, kDiffuse, kSelectArg2, kCurrent, kTexture, kDiffuse,
                           kCurrent, 0, 0};
        OracleVector wanted;
        // texel + diffuse - 0.5 per channel: red ≈ 0.784 + 0.5 - 0.5 = 0.784, blue ≈ 0.196 + 1.0 -
        // 0.5 = 0.696. The alpha op selects its second argument, the diffuse 0.5.
        for (int i = 0; i < 3; ++i)
            wanted[i] = texel[i] + diffuse[i] - 0.5f;
        wanted[3] = diffuse[3];
        ExpectNear(draw(state, inputsWith(diffuse)), clampAll(wanted), "addsigned");
    }
    {
        SCOPED_TRACE("BLENDTEXTUREALPHA");
        FixedFunctionState state = unlit();
        state.stages[0] = {kBlendTextureAlpha, kCurrent, kTFactor, kDiffuse, kSelectArg1, kCurrent, kDiffuse,
                           kDiffuse, kCurrent, 0, 0};
        FixedInputs inputs = inputsWith(diffuse);
        const OracleVector factor = {1.0f, 0.0f, 0.25f, 1.0f};
        // TFACTOR lives in pixel floats 32..35, the same slot the legacy path uploads as
        // TextureFactor.
        std::copy(factor.begin(), factor.end(), inputs.pixel + 32);
        OracleVector wanted;
        for (int i = 0; i < 3; ++i)
            wanted[i] = factor[i] * texel[3] + diffuse[i] * (1.0f - texel[3]);
        wanted[3] = diffuse[3];
        ExpectNear(draw(state, inputs), wanted, "blendtexturealpha");
    }
    {
        SCOPED_TRACE("alpha test");
        FixedFunctionState state = unlit();
        state.stages[0] = {kSelectArg1, kCurrent, kDiffuse, kDiffuse, kSelectArg1, kCurrent, kDiffuse, kDiffuse,
                           kCurrent, 0, 0};
        FixedInputs inputs = inputsWith({0.2f, 0.4f, 0.6f, 0.4f});
        inputs.common[11] = 0.5f; // AlphaRef
        // The reference is 0.5: alpha 0.4 is discarded, leaving the cleared pixel, and alpha 0.6
        // is kept as drawn.
        ExpectNear(draw(state, inputs, 0x0204), {0, 0, 0, 0}, "greater than the reference: discarded");
        inputs = inputsWith({0.2f, 0.4f, 0.6f, 0.6f});
        inputs.common[11] = 0.5f;
        ExpectNear(draw(state, inputs, 0x0204), {0.2f, 0.4f, 0.6f, 0.6f}, "greater than the reference: kept");
    }
    {
        SCOPED_TRACE("vertex fog");
        const OracleVector fogColour = {0.0f, 0.0f, 1.0f, 1.0f};
        const OracleVector colour = {1.0f, 0.5f, 0.0f, 1.0f};
        struct FogCase {
            std::uint32_t mode;
            float factor;
        };
        // Core: the eye is 2 away, linear gives (4 - 2) × 0.25 = 0.5, exp gives exp(-2 × 0.5).
        // Legacy: the eye is 0.5 away, linear gives (1 - 0.5) / (1 - 0) = 0.5, exp gives exp(-0.5
        // × 2). Either way red is 0 + (1 - 0) × 0.5 = 0.5 under linear fog.
        for (const FogCase& c : {FogCase{3, 0.5f}, FogCase{1, std::exp(-1.0f)}}) {
            FixedFunctionState state = unlit();
            state.fogEnable = 1;
            state.fogVertexMode = c.mode;
            state.stages[0] = {kSelectArg1, kCurrent, kDiffuse, kDiffuse, kSelectArg1, kCurrent, kDiffuse, kDiffuse,
                               kCurrent, 0, 0};
            FixedInputs inputs = inputsWith(colour);
            if (mCore) {
                // The eye sits 2 units away: the model-view matrix moves
                // the triangle while the combined matrix keeps it in view.
                Translation(inputs.vertex, 0, 0, 1.5f);
                std::copy(fogColour.begin(), fogColour.end(), inputs.common + 4);
                inputs.common[8] = 0.5f;  // density
                inputs.common[9] = 4.0f;  // end
                inputs.common[10] = 0.25f; // scale: 1 / (end - start)
            } else {
                // The built-in fog, the eye 0.5 away.
                inputs.legacyState = [this, fogColour] {
                    auto fogf = Proc<void(APIENTRYP)(GLenum, GLfloat)>("glFogf");
                    auto fogfv = Proc<void(APIENTRYP)(GLenum, const GLfloat*)>("glFogfv");
                    fogf(0x0B62, 2.0f); // GL_FOG_DENSITY
                    fogf(0x0B63, 0.0f); // GL_FOG_START
                    fogf(0x0B64, 1.0f); // GL_FOG_END
                    fogfv(0x0B66, fogColour.data());
                };
            }
            OracleVector wanted = colour;
            for (int i = 0; i < 3; ++i)
                wanted[i] = fogColour[i] + (colour[i] - fogColour[i]) * c.factor;
            ExpectNear(draw(state, inputs), wanted, c.mode == 3 ? "linear fog" : "exp fog");
        }
    }
    // A z the game never wrote, under a projection that ignores z (a 2D
    // interface's): Direct3D's zero elements take nothing from it, so the
    // triangle is drawn, plainly and (the world matrices are core blocks)
    // blended.
    for (bool blended : {false, true}) {
        // Blending needs the core blocks, and blended is the loop's last value, so break skips
        // only the blended pass.
        if (blended && !mCore)
            break;
        // A NaN and both infinities, none of which may reach the drawn position once z's column is
        // zero.
        for (float z : {std::nanf(""), INFINITY, -INFINITY}) {
            SCOPED_TRACE(std::string(blended ? "blended" : "plain") + ", z " + std::to_string(z));
            FixedFunctionState state = unlit();
            state.vertexBlend = blended ? 1 : 0;
            state.stages[0] = {kSelectArg1, kCurrent, kDiffuse, kDiffuse, kSelectArg1, kCurrent, kDiffuse, kDiffuse,
                               kCurrent, 0, 0};
            FixedInputs inputs = inputsWith(diffuse);
            inputs.positionZ = z;
            if (blended)
                inputs.attributes.push_back({kFixedBlendWeight, {0.3f, 0, 0, 0}});
            // Column-major: z's column made 0, the depth 0.5 from w's.
            float projection[16];
            Identity(projection);
            // Element 10 zeroes z's own factor, and element 14 gives a depth of 0.5 from w = 1.
            projection[10] = 0;
            projection[14] = 0.5f;
            if (mCore) {
                // The projection's slot in the vertex block differs between the plain and the
                // blended key.
                std::copy(projection, projection + 16, inputs.vertex + (blended ? 16 : 32));
            } else {
                inputs.legacyState = [this, projection] {
                    Proc<void(APIENTRYP)(GLenum)>("glMatrixMode")(0x1701); // GL_PROJECTION
                    Proc<void(APIENTRYP)(const GLfloat*)>("glLoadMatrixf")(projection);
                };
            }
            ExpectNear(draw(state, inputs), diffuse, "drawn in its colour");
        }
    }
    // The rest reads the core blocks, so the legacy run ends here.
    if (!mCore)
        return;

    // Lighting, blending and clipping read the core blocks.
    const OracleVector materialDiffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    // The light is the 24 floats from rare[192]: diffuse 1 at 196..199 and direction (0, 0, -1) at
    // 208..210. The material block from 384 is zeroed except its diffuse at 396.
    auto lit = [&](const OracleVector& normal) {
        FixedInputs inputs = inputsWith(diffuse);
        inputs.attributes.push_back({kFixedNormal, normal});
        float* light = inputs.rare + 192;
        std::fill(light, light + 24, 0.0f);
        light[4] = light[5] = light[6] = light[7] = 1.0f; // diffuse
        light[16] = 0.0f, light[17] = 0.0f, light[18] = -1.0f; // the light travels towards -z
        std::fill(inputs.rare + 384, inputs.rare + 408, 0.0f);
        std::copy(materialDiffuse.begin(), materialDiffuse.end(), inputs.rare + 396);
        return inputs;
    };
    auto litState = [&] {
        FixedFunctionState state = BaseState();
        state.diffuseMaterialSource = 0;
        state.specularMaterialSource = 0;
        state.stages[0] = {kSelectArg1, kCurrent, kDiffuse, kDiffuse, kSelectArg1, kCurrent, kDiffuse, kDiffuse,
                           kCurrent, 0, 0};
        return state;
    };
    {
        SCOPED_TRACE("directional light");
        // The normal (0.866, 0, 0.5) against a light travelling towards -z gives N·L = 0.5, and
        // the material's diffuse (0.8, 0.6, 0.4) × 0.5 is (0.4, 0.3, 0.2).
        OracleVector wanted = {0.4f, 0.3f, 0.2f, 1.0f}; // N.L = 0.5
        ExpectNear(draw(litState(), lit({0.8660254f, 0.0f, 0.5f, 0.0f}), 0, 1), wanted, "directional");
    }
    {
        SCOPED_TRACE("COLORVERTEX");
        FixedFunctionState state = litState();
        state.diffuseMaterialSource = 1;
        // With the normal facing the light N·L = 1, so a diffuse source of 1 with colour vertex on
        // gives the vertex colour unchanged.
        ExpectNear(draw(state, lit({0, 0, 1, 0}), 0, 1), diffuse,
                   "colour vertex on: the vertex colour");
        state.colorVertex = 0;
        ExpectNear(draw(state, lit({0, 0, 1, 0}), 0, 1), materialDiffuse, "colour vertex off: the material");
    }
    {
        SCOPED_TRACE("blended normals");
        FixedFunctionState state = litState();
        state.vertexBlend = 1;
        FixedInputs inputs = lit({0, 0, 1, 0});
        inputs.attributes.push_back({kFixedBlendWeight, {0.3f, 0, 0, 0}});
        // Both world matrices move along z with blend weight 0.3. With the normal unaffected, N·L
        // stays 1 and the material colour comes out whole.
        Translation(inputs.rare + 128, 0, 0, 0.3f);
        Translation(inputs.rare + 144, 0, 0, 0.3f);
        ExpectNear(draw(state, inputs, 0, 1), materialDiffuse, "the translation stays out of the normal");
    }
    {
        SCOPED_TRACE("clip plane");
        FixedFunctionState state = unlit();
        state.clipPlaneEnable = 1;
        state.stages[0] = {kSelectArg1, kCurrent, kDiffuse, kDiffuse, kSelectArg1, kCurrent, kDiffuse, kDiffuse,
                           kCurrent, 0, 0};
        FixedInputs inputs = inputsWith(diffuse);
        inputs.clipDistances = {0};
        // World matrix 0 moves the triangle 2 units along x in world space.
        Translation(inputs.rare + 128, 2.0f, 0, 0);
        // After the move the centre is at world x = 2: 1 × 2 - 1.5 = 0.5 keeps it, and the
        // reversed plane gives -2 + 1.5 = -0.5, which clips it away to the cleared pixel.
        const float keep[4] = {1, 0, 0, -1.5f};
        std::copy(keep, keep + 4, inputs.common + 12);
        ExpectNear(draw(state, inputs), diffuse, "in front of the plane in world space");
        const float cut[4] = {-1, 0, 0, 1.5f};
        std::copy(cut, cut + 4, inputs.common + 12);
        ExpectNear(draw(state, inputs), {0, 0, 0, 0}, "behind the plane in world space");
    }
}

TEST_F(ShaderGL, FixedFunctionTextsCompileAndLinkOnCore)
{
    // An ASSERT, so a missing context ends the test before the sweep.
    ASSERT_TRUE(MakeContext(true));
    FixedFunctionSweep();
}

TEST_F(ShaderGL, FixedFunctionTextsCompileAndLinkOnLegacy)
{
    ASSERT_TRUE(MakeContext(false));
    FixedFunctionSweep();
}

TEST_F(ShaderGL, FixedFunctionDrawingsFollowDirect3DOnCore)
{
    ASSERT_TRUE(MakeContext(true));
    FixedFunctionDrawings();
}

TEST_F(ShaderGL, FixedFunctionDrawingsFollowDirect3DOnLegacy)
{
    ASSERT_TRUE(MakeContext(false));
    FixedFunctionDrawings();
}

} // namespace
