// The OpenGL debugging console on a real context under the offscreen
// driver, its commands called as a debugger calls them.
#include "d3d9/console/openGlDebugFunctions.h"
#include "d3d9/shaders/crc.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "test_support.h"

#include <GL/glcorearb.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// X-macro listing each GL entry point the tests call, as a pointer type and a name without the gl
// prefix. TestGL declares a pointer for each one and SetUp loads it, so adding a line here covers
// both places.
#define QIN_TEST_GL_FUNCTIONS(F)                                   \
    F(PFNGLGENTEXTURESPROC, GenTextures)                           \
    F(PFNGLBINDTEXTUREPROC, BindTexture)                           \
    F(PFNGLACTIVETEXTUREPROC, ActiveTexture)                       \
    F(PFNGLTEXIMAGE2DPROC, TexImage2D)                             \
    F(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)         \
    F(PFNGLTEXPARAMETERIPROC, TexParameteri)                       \
    F(PFNGLGETINTEGERVPROC, GetIntegerv)                           \
    F(PFNGLGETSTRINGIPROC, GetStringi)                             \
    F(PFNGLENABLEPROC, Enable)                                     \
    F(PFNGLDEPTHFUNCPROC, DepthFunc)                               \
    F(PFNGLCLEARDEPTHPROC, ClearDepth)                             \
    F(PFNGLSTENCILOPPROC, StencilOp)                               \
    F(PFNGLSTENCILFUNCPROC, StencilFunc)                           \
    F(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)               \
    F(PFNGLSCISSORPROC, Scissor)                                   \
    F(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                   \
    F(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                   \
    F(PFNGLGENBUFFERSPROC, GenBuffers)                             \
    F(PFNGLBINDBUFFERPROC, BindBuffer)                             \
    F(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                     \
    F(PFNGLBUFFERDATAPROC, BufferData)                             \
    F(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                   \
    F(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                   \
    F(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)         \
    F(PFNGLCREATESHADERPROC, CreateShader)                         \
    F(PFNGLSHADERSOURCEPROC, ShaderSource)                         \
    F(PFNGLCOMPILESHADERPROC, CompileShader)                       \
    F(PFNGLCREATEPROGRAMPROC, CreateProgram)                       \
    F(PFNGLATTACHSHADERPROC, AttachShader)                         \
    F(PFNGLLINKPROGRAMPROC, LinkProgram)                           \
    F(PFNGLGETPROGRAMIVPROC, GetProgramiv)                         \
    F(PFNGLUSEPROGRAMPROC, UseProgram)                             \
    F(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)         \
    F(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)           \
    F(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)           \
    F(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)   \
    F(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                     \
    F(PFNGLUNMAPBUFFERPROC, UnmapBuffer)

// Holds one null-initialised pointer per listed function; SetUp fills them from the current
// context.
struct TestGL {
#define QIN_DECLARE(type, name) type name = nullptr;
    QIN_TEST_GL_FUNCTIONS(QIN_DECLARE)
#undef QIN_DECLARE
};

// A function-local static, so the observer, which is a plain function pointer, can reach it
// without captures. SetUp clears it before each test.
std::vector<std::string>& Messages()
{
    static std::vector<std::string> messages;
    return messages;
}

// The message observer handed to the console; it records every message it receives, in order.
void Observe(const char* message)
{
    Messages().push_back(message);
}

// Counts calls to the stop handler. SetUp zeroes it, and the stop-mode test resets it again for
// each case.
int& Stops()
{
    static int stops = 0;
    return stops;
}

void CountStop()
{
    ++Stops();
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits on newline and drops the newline itself. A trailing newline adds no empty last line, but
// empty lines inside the text are kept: "a\n\nb" gives "a", "" and "b".
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Unlike the device test's version, this helper does not check the folder first; a missing folder
// makes directory_iterator throw, which fails the test.
std::set<std::string> TextFilesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".txt")
            names.insert(entry.path().filename().string());
    return names;
}

class OpenGLConsole : public ::testing::Test {
protected:
    // Builds a core 3.2 pixel format and a context with no surface. If either cannot be made, or
    // made current, the test is skipped before anything else runs, and gl's pointers stay null.
    void SetUp() override
    {
        host::PixelFormat::Attributes attributes;
        attributes.profile = host::GLProfile::Core32;
        mFormat = host::PixelFormat::Create(attributes);
        if (mFormat)
            mContext = host::GLContext::Create(*mFormat, nullptr);
        if (!mContext || !mContext->MakeCurrentWithoutSurface())
            GTEST_SKIP() << "no core OpenGL context under this driver";
// Each pointer is looked up as "gl" followed by its name, through the context's own proc-address
// lookup.
#define QIN_LOAD(type, name) gl.name = reinterpret_cast<type>(mContext->ProcAddress("gl" #name));
        QIN_TEST_GL_FUNCTIONS(QIN_LOAD)
#undef QIN_LOAD
        GLuint vertexArray = 0;
        // A core profile context needs a bound vertex array object before attributes can be set
        // up, so one is created and bound for every test.
        gl.GenVertexArrays(1, &vertexArray);
        gl.BindVertexArray(vertexArray);
        // Clears console state left by an earlier test, then routes the console's messages and
        // stops to the local recorders.
        OpenGLDebug_Reset();
        Messages().clear();
        Stops() = 0;
        OpenGLDebug_SetMessageObserver(Observe);
        OpenGLDebug_SetStopHandler(CountStop);
        // Dumps for this test go under dumps/ in the scoped data folder. The trailing slash
        // matters, because file paths are built by appending straight to mRoot.
        mRoot = mFolder.Root() + "/dumps/";
        OGLC_SetRootSavePath(mRoot.c_str());
    }
    // Runs after skipped tests too; detaching the observer means console messages after this test
    // are no longer recorded.
    void TearDown() override
    {
        OpenGLDebug_Reset();
        OpenGLDebug_SetMessageObserver(nullptr);
        host::GLContext::ClearCurrent();
    }

    // Reads extensions one by one by index, which a core profile requires, and compares each name
    // exactly.
    bool HasExtension(const char* name)
    {
        GLint count = 0;
        gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i)
            if (std::strcmp(reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, GLuint(i))), name) == 0)
                return true;
        return false;
    }
    // Uploads a single level and caps GL_TEXTURE_MAX_LEVEL at 0, so the texture is complete
    // without mipmaps. The texture is left bound on the active unit.
    GLuint Texture2D(GLenum internalFormat, int width, int height, GLenum format, GLenum type, const void* pixels)
    {
        GLuint texture = 0;
        gl.GenTextures(1, &texture);
        gl.BindTexture(GL_TEXTURE_2D, texture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, type, pixels);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        return texture;
    }
    // With compile set to false the shader has its source but is never compiled, so its report has
    // no info log to show.
    GLuint Shader(GLenum kind, const std::string& source, bool compile = true)
    {
        GLuint shader = gl.CreateShader(kind);
        const char* text = source.c_str();
        gl.ShaderSource(shader, 1, &text, nullptr);
        if (compile)
            gl.CompileShader(shader);
        return shader;
    }
    // ImageMagick's reading of a TIFF file as 8-bit RGBA, top row first.
    std::vector<std::uint8_t> ReadTiff(const std::string& path)
    {
        // convert writes raw 8-bit RGBA beside the TIFF. Any non-zero exit, such as a missing tool
        // or an unreadable file, gives an empty vector, which the callers' size checks then
        // report.
        std::string raw = path + ".rgba";
        std::string command = "convert '" + path + "' -depth 8 'rgba:" + raw + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return {};
        std::string bytes = Slurp(raw);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }

    ScopedDataFolder mFolder;
    std::unique_ptr<host::PixelFormat> mFormat;
    std::unique_ptr<host::GLContext> mContext;
    TestGL gl;
    std::string mRoot;
};

TEST_F(OpenGLConsole, StateReportShowsWhatWasSet)
{
    // Each setting below has a matching expected line in the report. A texture is bound on unit 3
    // and then unit 1 is made active, so the test can check that the report's walk over the units
    // puts the active unit back.
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_GEQUAL);
    gl.ClearDepth(0.25);
    gl.Enable(GL_STENCIL_TEST);
    gl.StencilFunc(GL_NOTEQUAL, 0x5A, 0x0F);
    gl.StencilOp(GL_INCR_WRAP, GL_REPLACE, GL_INVERT);
    gl.Enable(GL_BLEND);
    gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_CONSTANT_COLOR, GL_ONE, GL_ZERO);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(1, 2, 30, 40);
    gl.ActiveTexture(GL_TEXTURE3);
    std::uint8_t pixel[4] = {};
    GLuint texture = Texture2D(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    gl.ActiveTexture(GL_TEXTURE1);

    std::string file = mFolder.Root() + "/state.txt";
    // Reports made after OGLC_LogToFile are written to this file.
    OGLC_LogToFile(file.c_str());
    // true asks for the full report; its first lines give the GL error state and the event text
    // passed in.
    OGLC_State(true, "draw 7");
    std::vector<std::string> lines = LinesOf(Slurp(file));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "OpenGL Error: GL_NO_ERROR");
    EXPECT_EQ(lines[1], "Event: draw 7");
    EXPECT_EQ(lines[2], "Render Targets");
    // The lines are searched for anywhere in the report, not in order. GL_INCR_WRAP is expected to
    // print as unknown, GL_CONSTANT_COLOR under its _EXT name and the active texture as the number
    // for GL_TEXTURE1. The GL_BLEND line has no leading tab.
    for (const char* expected : {
             "\tGL_DEPTH_TEST: Enabled",
             "\tGL_DEPTH_CLEAR_VALUE: 0.250000",
             "\tGL_DEPTH_FUNC: GL_GEQUAL",
             "\tGL_STENCIL_TEST: Enabled",
             "\tGL_STENCIL_FAIL: !!!unknown!!!",
             "\tGL_STENCIL_PASS_DEPTH_FAIL: GL_REPLACE",
             "\tGL_STENCIL_PASS_DEPTH_PASS: GL_INVERT",
             "\tGL_STENCIL_FUNC: GL_NOTEQUAL",
             "\tGL_STENCIL_VALUE_MASK: 0xf",
             "\tGL_SCISSOR_TEST: Enabled",
             "\tGL_SCISSOR_BOX: { 1, 2, 30, 40 }",
             "GL_BLEND: Enabled",
             "\tGL_BLEND_SRC_RGB: GL_SRC_ALPHA",
             "\tGL_BLEND_DST_RGB: GL_CONSTANT_COLOR_EXT",
             "\tGL_BLEND_SRC_ALPHA: GL_ONE",
             "\tGL_BLEND_DST_ALPHA: GL_ZERO",
             "\tGL_ACTIVE_TEXTURE: 33985",
         })
        EXPECT_TRUE(HasLine(lines, expected)) << expected;
    // The per-unit line pads the unit number to a width of two.
    EXPECT_TRUE(HasLine(lines, "\t\tUnit  3 : GL_TEXTURE_BINDING_2D: " + std::to_string(texture)));
    // The full report ends with the current program, 0 here since no program is in use.
    EXPECT_EQ(lines.back(), "\tGL_CURRENT_PROGRAM: 0");
    // The walk over the units put the active one back.
    GLint active = 0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);

    // The short report ends with the clip distances; a report is appended
    // to what the file holds.
    OGLC_State(false);
    // The whole file is read again, so lines[0] is still the first report's header and the last
    // line is the end of the appended short report.
    lines = LinesOf(Slurp(file));
    EXPECT_EQ(lines[0], "OpenGL Error: GL_NO_ERROR");
    EXPECT_EQ(lines.back(), "\tGL_CLIP_DISTANCE5: Disabled");
}

TEST_F(OpenGLConsole, CommandsWithoutAContextOnlySaySo)
{
    // Drops the current context so every console command finds none.
    host::GLContext::ClearCurrent();
    std::string file = mFolder.Root() + "/log.txt";
    OGLC_LogToFile(file.c_str());
    OGLC_State(true, nullptr);
    OGLC_DumpTex(1);
    OGLC_DumpBuffer("E", "index.txt");
    // One notice is expected per console call, OGLC_LogToFile included, and nothing creates the
    // log file.
    ASSERT_EQ(Messages().size(), 4u);
    for (const std::string& message : Messages())
        EXPECT_EQ(message, "No valid OpenGL context in calling thread!.\n");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(OpenGLConsole, RootSavePathIsMadeAndReported)
{
    // All three missing folders, a, b and c, are created by the one call.
    std::string root = mFolder.Root() + "/a/b/c";
    OGLC_SetRootSavePath(root.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_TRUE(Messages().empty());

    // A file in the way is named; the root is changed all the same.
    WriteFile(mFolder.Root() + "/file", "x");
    // file/d cannot be a folder, because file is a regular file.
    std::string blocked = mFolder.Root() + "/file/d";
    OGLC_SetRootSavePath(blocked.c_str());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], "Path '" + blocked + "' is not a folder!");

    // A root of 5,000 characters keeps its whole text.
    std::string deep = mFolder.Root();
    // 200-character segments are appended until the path has at least 5,000 characters, so the
    // help line must carry the whole path.
    while (deep.size() < 5000)
        deep += "/" + std::string(200, 'n');
    OGLC_SetRootSavePath(deep.c_str());
    Messages().clear();
    OGLC_Help();
    // The reported root ends with a slash the console adds.
    EXPECT_TRUE(HasLine(Messages(), "Current root save path: '" + deep + "/'"));
    EXPECT_TRUE(HasLine(Messages(), "GDB console.\n\n"));
}

TEST_F(OpenGLConsole, LongReportsKeepTheirTail)
{
    // Comment lines are appended until the source passes 200,000 characters. The shader is left
    // uncompiled, so its report ends with the empty-log line.
    std::string source = "#version 150\n";
    while (source.size() < 200000)
        source += "// a line of the comment that makes this shader's text long enough\n";
    source += "void main() { gl_Position = vec4(0.0); }\n";
    GLuint shader = Shader(GL_VERTEX_SHADER, source, false);
    std::string file = mFolder.Root() + "/shader.txt";
    OGLC_LogToFile(file.c_str());
    OGLC_Shader(int(shader));
    std::string report = Slurp(file);
    std::string rule = "==============================================\n";
    // The header repeats the source length and its CRC from the shaders' CRC helper, printed in
    // hex.
    unsigned crc = CRC::Instance()->GetCRC(source.data(), source.size());
    char header[128];
    std::snprintf(header, sizeof header, "\tShader source code (length %u characters, CRC: 0x%x):\n",
                  unsigned(source.size()), crc);
    // The header, the source between rules and the closing rule must appear as one unbroken run,
    // which shows that no part of the long source was dropped.
    EXPECT_NE(report.find(header + rule + source + rule), std::string::npos);
    // The last 20 characters must be exactly the info-log line, showing that the tail of the
    // report survives.
    EXPECT_EQ(report.substr(report.size() - 20), "\tNo shader info log\n");
}

TEST_F(OpenGLConsole, CompressedTextureIsDumpedAsDds)
{
    // Without the S3TC extension the test is skipped rather than failed.
    if (!HasExtension("GL_EXT_texture_compression_s3tc"))
        GTEST_SKIP() << "no S3TC on this context";
    // Two DXT5 blocks of an 8x4 image, each byte telling its place.
    std::uint8_t blocks[32];
    // Byte i holds i * 7 + 3, giving 3, 10, 17 and so on up to 220, so any shifted or reordered
    // byte shows in the comparison.
    for (int i = 0; i < 32; ++i)
        blocks[i] = std::uint8_t(i * 7 + 3);
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    // The 32 bytes are the two 16-byte blocks of the 8x4 image.
    gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, 0x83F3, 8, 4, 0, sizeof blocks, blocks);
    OGLC_DumpTex(int(texture));

    // A compressed texture is written as a .dds file, and no .tiff is made.
    std::string dds = mRoot + "tex" + std::to_string(texture) + ".dds";
    ASSERT_TRUE(std::filesystem::exists(dds));
    EXPECT_FALSE(std::filesystem::exists(mRoot + "tex" + std::to_string(texture) + ".tiff"));
    // The header as python's struct reads it: "<4s31I".
    std::string command = "python3 -c \"import struct,sys; d=open(sys.argv[1],'rb').read(); "
                          "f=struct.unpack_from('<4s31I', d); "
                          "sys.exit(0 if f[0]==b'DDS ' and f[1:8]==(124,0x81007,4,8,32,1,1) and "
                          "f[19:22]==(32,4,0x35545844) and f[27]==0x1000 and len(d)==128+32 else 1)\" '" +
                          dds + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string bytes = Slurp(dds);
    ASSERT_EQ(bytes.size(), 128u + sizeof blocks);
    // The blocks follow the 128-byte header byte for byte, unchanged.
    EXPECT_EQ(std::memcmp(bytes.data() + 128, blocks, sizeof blocks), 0);
}

TEST_F(OpenGLConsole, TexturesAreDumpedAsFlippedTiffs)
{
    struct Case {
        const char* name;
        GLenum internalFormat;
        GLenum type;
        const char* suffix;
    };
    // A 3x2 image: every texel different, the float one reaching 4.
    std::uint8_t bytes[24];
    float floats[24];
    for (int i = 0; i < 24; ++i) {
        bytes[i] = std::uint8_t(i * 10 + 5);
        floats[i] = (i % 4 == 3) ? 1.0f : float(i % 9) * 0.5f; // colour 0 to 4, alpha 1
    }
    for (const Case& c : {Case{"rgba8", GL_RGBA8, GL_UNSIGNED_BYTE, ""},
                          Case{"float", GL_RGBA32F, GL_FLOAT, "_min0.000000_max4.000000"}}) {
        SCOPED_TRACE(c.name);
        const void* data = c.type == GL_FLOAT ? static_cast<const void*>(floats) : bytes;
        GLuint texture = Texture2D(c.internalFormat, 3, 2, GL_RGBA, c.type, data);
        OGLC_DumpTex(int(texture));
        std::string path = mRoot + "tex" + std::to_string(texture) + c.suffix + ".tiff";
        std::vector<std::uint8_t> read = ReadTiff(path);
        // 24 bytes are 3x2 texels of 4 channels each; an empty read means the conversion failed.
        ASSERT_EQ(read.size(), 24u) << path;
        for (int row = 0; row < 2; ++row)
            for (int i = 0; i < 12; ++i) {
                int source = (1 - row) * 12 + i; // the bottom row comes first in OpenGL
                // Float colour channels are divided by the maximum of 4, scaled to 255 and
                // truncated, so 2.5 becomes int(0.625 * 255) = 159. Alpha stays 1, which gives
                // 255.
                std::uint8_t expected =
                    c.type == GL_FLOAT ? std::uint8_t(int((i % 4 == 3 ? 1.0f : floats[source] / 4.0f) * 255.0f))
                                       : bytes[source];
                EXPECT_EQ(read[size_t(row * 12 + i)], expected) << "row " << row << " byte " << i;
            }
    }
}

TEST_F(OpenGLConsole, IndexBufferIsDumpedTwentyToALine)
{
    // 21 indices fill one line of 20 and leave a second line holding only 120.
    std::uint16_t indices[21];
    for (int i = 0; i < 21; ++i)
        indices[i] = std::uint16_t(100 + i);
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    OGLC_DumpBuffer("E", "indices.txt");
    std::string first = "\t100";
    for (int i = 101; i < 120; ++i)
        first += ", " + std::to_string(i);
    std::string rule(73, '=');
    // The expected dump is a header giving 42 = 21 * 2 bytes, a blank line, the values between
    // 73-character rules, then the lowest and highest value. The first value line keeps a trailing
    // comma before its break.
    std::vector<std::string> expected = {
        "Index buffer " + std::to_string(buffer) + ", size 42, element count 21, 16-bit",
        "",
        rule,
        first + ",",
        "\t120",
        rule,
        "Lowest value in buffer: 100, highest: 120",
    };
    EXPECT_EQ(LinesOf(Slurp(mRoot + "indices.txt")), expected);

    // An unknown binding letter only produces a message; no file is written.
    OGLC_DumpBuffer("U", "nothing.txt");
    EXPECT_TRUE(HasLine(Messages(), "Unrecognized OpenGL buffer binding point 'U'.\n"));
    EXPECT_FALSE(std::filesystem::exists(mRoot + "nothing.txt"));
}

TEST_F(OpenGLConsole, BufferReportFollowsTheBindPlace)
{
    GLuint buffers[2] = {};
    gl.GenBuffers(2, buffers);
    // Buffer 1 feeds attribute 3 with 64 bytes. Buffer 0 stays bound to GL_ARRAY_BUFFER with 32
    // bytes, of which bytes 8 to 23 are mapped.
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ARRAY_BUFFER, 64, nullptr, GL_STATIC_DRAW);
    gl.VertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl.EnableVertexAttribArray(3);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, 32, nullptr, GL_DYNAMIC_DRAW);
    ASSERT_NE(gl.MapBufferRange(GL_ARRAY_BUFFER, 8, 16, GL_MAP_READ_BIT | GL_MAP_WRITE_BIT), nullptr);

    std::string file = mFolder.Root() + "/buffers.txt";
    OGLC_LogToFile(file.c_str());
    // VA3 reports the buffer behind attribute 3, and V reports the buffer bound to
    // GL_ARRAY_BUFFER.
    OGLC_Buffer("VA3");
    OGLC_Buffer("V");
    std::vector<std::string> lines = LinesOf(Slurp(file));
    std::vector<std::string> expected = {
        "Buffer ID: " + std::to_string(buffers[1]),
        "\tGL_BUFFER_SIZE: 64",
        "\tGL_BUFFER_USAGE: GL_STATIC_DRAW",
        "\tGL_BUFFER_ACCESS: GL_READ_WRITE",
        "\tGL_BUFFER_ACCESS_FLAGS: 0",
        "\tBuffer is not mapped",
        "Buffer ID: " + std::to_string(buffers[0]),
        "\tGL_BUFFER_SIZE: 32",
        "\tGL_BUFFER_USAGE: GL_DYNAMIC_DRAW",
        "\tGL_BUFFER_ACCESS: GL_READ_WRITE",
        "\tGL_BUFFER_ACCESS_FLAGS: GL_MAP_READ_BIT|GL_MAP_WRITE_BIT",
    };
    // The last line holds the mapping's address, which changes from run to run, so only its prefix
    // is compared.
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
    EXPECT_EQ(lines.back().rfind("\tBuffer range at offset 8, length 16 is mapped at 0x", 0), 0u) << lines.back();
    GLint bound = 0;
    // Reporting on buffer 1 must leave the array buffer binding on buffer 0, as it was.
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), buffers[0]);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);

    // A vertex dump of the buffer the game has mapped is refused.
    ASSERT_NE(gl.MapBufferRange(GL_ARRAY_BUFFER, 0, 32, GL_MAP_READ_BIT), nullptr);
    OGLC_DumpBuffer("V", "vertices.txt");
    // Buffer 0 is already mapped for reading, so the dump gives only this message and writes no
    // file.
    EXPECT_TRUE(HasLine(Messages(), "Can't map vertex array buffer " + std::to_string(buffers[0]) +
                                        ", as it's currently mapped!.\n"));
    EXPECT_FALSE(std::filesystem::exists(mRoot + "vertices.txt"));
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
}

TEST_F(OpenGLConsole, VertexBufferIsReadThroughItsAttributes)
{
    // Three 16-byte vertices: a float pair, a gap, four normalized bytes.
    struct Vertex {
        float position[2];
        std::uint8_t gap[4];
        std::uint8_t colour[4];
    } vertices[3];
    for (int i = 0; i < 3; ++i)
        vertices[i] = {{float(i), float(i) + 0.5f}, {}, {std::uint8_t(10 * i), std::uint8_t(10 * i + 1),
                                                         std::uint8_t(10 * i + 2), std::uint8_t(10 * i + 3)}};
    GLuint buffer = 0;
    gl.GenBuffers(1, &buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
    gl.BufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    // Attributes are set up in reverse index order, yet the expected report lists offset 0 before
    // offset 12.
    gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<void*>(12));
    gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(1);
    // GL_ARRAY_BUFFER is unbound, so the dump must reach the buffer through attribute 1; the check
    // below shows the binding is still 0 afterwards.
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    debugCurrentDrawStartVertex = 1;
    debugCurrentDrawVertexCount = 2;
    OGLC_DumpBuffer("VA1", "vertices.txt");
    std::vector<std::string> expected = {
        "Vertex buffer " + std::to_string(buffer) +
            ", size 48, start vertex for the draw within buffer 1, vertex count for the draw 2:",
        "============================ VERTEX BUFFER INFO SET UP IN VERTEX ATTRIBS "
        "=======================================",
        "\tOffset: 0 (in buffer: 0 ), Size: 2, type: GL_FLOAT, stride: 16, normalized: No",
        "\tOffset: 12 - 4 unidentified bytes",
        "\tOffset: 12 (in buffer: 12 ), Size: 4, type: GL_UNSIGNED_BYTE, stride: 16, normalized: Yes",
        "================================= INTERPRETED VERTEX BUFFER CONTENTS "
        "===========================================",
        "00000000: { 1.000000, 1.500000 }, { 10, 11, 12, 13 }",
        "00000001: { 2.000000, 2.500000 }, { 20, 21, 22, 23 }",
        std::string(112, '='),
    };
    EXPECT_EQ(LinesOf(Slurp(mRoot + "vertices.txt")), expected);
    GLint bound = -1;
    gl.GetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    // A draw reaching past the buffer's end leaves the attributes out.
    debugCurrentDrawVertexCount = 3;
    OGLC_DumpBuffer("VA0", "past.txt");
    std::vector<std::string> lines = LinesOf(Slurp(mRoot + "past.txt"));
    EXPECT_TRUE(HasLine(lines, "\t\tVALUES FROM THIS ATTRIBUTE SUBMITTED FOR OPENGL TO DRAW EXTEND BEYOND BUFFER END! "
                               "IT WILL BE SKIPPED."));
    // The report also holds an empty line, which LinesOf keeps.
    EXPECT_TRUE(HasLine(lines, ""));
}

TEST_F(OpenGLConsole, FrameDumpMakesAFolderPerEvent)
{
    // An 8x8 texture attached to a framebuffer gives every dump a colour attachment, saved as
    // fb0.tiff.
    std::vector<std::uint8_t> pixels(8 * 8 * 4, 0x80);
    GLuint colour = Texture2D(GL_RGBA8, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour, 0);
    // Stage 0 samples a texture of its own, dumped with the draw.
    std::uint8_t texel[4] = {1, 2, 3, 4};
    // Creating the texture leaves it bound on the active unit, stage 0, where the draw dumps pick
    // it up.
    GLuint sampled = Texture2D(GL_RGBA8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);

    // The block is bound to binding point 0 and backed by 16 ints, 0, 3 and so on up to 45, so
    // uniformBuffer0.txt gets one line per value.
    GLuint vertex = Shader(GL_VERTEX_SHADER, "#version 150\nlayout(std140) uniform Block { ivec4 v[4]; };\n"
                                             "void main() { gl_Position = vec4(v[1]); }\n");
    GLuint fragment = Shader(GL_FRAGMENT_SHADER, "#version 150\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n");
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_TRUE(linked);
    gl.UniformBlockBinding(program, gl.GetUniformBlockIndex(program, "Block"), 0);
    gl.UseProgram(program);
    std::int32_t values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = i * 3;
    GLuint uniforms = 0;
    gl.GenBuffers(1, &uniforms);
    gl.BindBuffer(GL_UNIFORM_BUFFER, uniforms);
    gl.BufferData(GL_UNIFORM_BUFFER, sizeof values, values, GL_STATIC_DRAW);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, uniforms);

    OGLC_DumpNextFrame();
    // The first Present starts the dump. The two draws, the clear and the last Present then get
    // folders 00000000 to 00000003.
    for (unsigned event : {kOpenGLDebugEventPresent, kOpenGLDebugEventDraw, kOpenGLDebugEventDrawIndexed,
                           kOpenGLDebugEventClear, kOpenGLDebugEventPresent})
        OpenGLDebugEvent(event, "event");
    EXPECT_EQ(gOpenGLDebugMode, 0);
    EXPECT_TRUE(HasLine(Messages(), "Frame dump finished\n"));

    std::string dump = mRoot + "frameDump/";
    // Both draw events dump the state, the framebuffer, the program, each shader, the texture
    // stages and the bound uniform buffer.
    std::set<std::string> draw = {"state.txt",
                                  "fb.txt",
                                  "program" + std::to_string(program) + ".txt",
                                  "shader" + std::to_string(vertex) + ".txt",
                                  "shader" + std::to_string(fragment) + ".txt",
                                  "textureStages.txt",
                                  "uniformBuffer0.txt"};
    EXPECT_EQ(TextFilesIn(dump + "00000000"), draw);
    EXPECT_EQ(TextFilesIn(dump + "00000001"), draw);
    EXPECT_EQ(TextFilesIn(dump + "00000002"), (std::set<std::string>{"state.txt", "fb.txt"}));
    EXPECT_EQ(TextFilesIn(dump + "00000003"), (std::set<std::string>{"state.txt"}));
    EXPECT_FALSE(std::filesystem::exists(dump + "00000004"));
    // The draw's state is the full one, the clear's the short one; the
    // colour attachment is in every folder.
    EXPECT_EQ(LinesOf(Slurp(dump + "00000000/state.txt")).back(),
              "\tGL_CURRENT_PROGRAM: " + std::to_string(program));
    EXPECT_EQ(LinesOf(Slurp(dump + "00000002/state.txt")).back(), "\tGL_CLIP_DISTANCE5: Disabled");
    for (const char* folder : {"00000000", "00000002", "00000003"})
        EXPECT_TRUE(std::filesystem::exists(dump + folder + "/fb0.tiff")) << folder;
    // Only the draw folders hold the sampled texture's image, which is named by unit, target, id
    // and level.
    EXPECT_TRUE(std::filesystem::exists(dump + "00000001/tex0_2D_id" + std::to_string(sampled) + "_lvl0.tiff"));
    EXPECT_FALSE(std::filesystem::exists(dump + "00000002/tex0_2D_id" + std::to_string(sampled) + "_lvl0.tiff"));
    // Each int is printed with its index, followed by FALSE for 0 and TRUE otherwise, so 3 reads
    // as TRUE.
    std::vector<std::string> block = LinesOf(Slurp(dump + "00000000/uniformBuffer0.txt"));
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(block[1], "0001: 3 (TRUE)");
    EXPECT_EQ(block[0], "0000: 0 (FALSE)");
    // The frame dump's informational messages stay quiet; the root is back.
    for (const std::string& message : Messages())
        EXPECT_EQ(message.find("Receiving"), std::string::npos) << message;
    Messages().clear();
    OGLC_Help();
    EXPECT_TRUE(HasLine(Messages(), "Current root save path: '" + mRoot + "'"));
}

TEST_F(OpenGLConsole, StopModesStopAtTheirEvents)
{
    struct Case {
        const char* name;
        void (*arm)();
        int stops;
    };
    // Event 7 belongs to none of the modes; the expected counts add up from the four named events
    // alone.
    const unsigned kEvents[] = {kOpenGLDebugEventDraw, kOpenGLDebugEventDrawIndexed, kOpenGLDebugEventClear,
                                kOpenGLDebugEventPresent, 7};
    for (const Case& c : {
             // Each mode is armed fresh before the same five events are sent. The program-update
             // mode stops only once, at Present, because no program changes during this loop.
             Case{"continue", [] { OGLC_Continue(); }, 0},
             Case{"draws and Present", [] { OGLC_StopOnDrawPresent(5); }, 3},
             Case{"draws, clears and Present", [] { OGLC_StopOnDrawClearPresent(0); }, 4},
             Case{"Present", [] { OGLC_StopOnPresent(); }, 1},
             Case{"program changes and Present", [] { OGLC_StopOnProgramUpdatePresent(0); }, 1},
         }) {
        SCOPED_TRACE(c.name);
        Stops() = 0;
        c.arm();
        for (unsigned event : kEvents)
            OpenGLDebugEvent(event, nullptr);
        EXPECT_EQ(Stops(), c.stops);
    }

    // A draw after the program changed stops once; a clear never does.
    GLuint vertex = Shader(GL_VERTEX_SHADER, "#version 150\nvoid main() { gl_Position = vec4(0.0); }\n");
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.LinkProgram(program);
    Stops() = 0;
    OGLC_StopOnProgramUpdatePresent(0);
    // The program changes after the mode is armed, so the first draw stops; the second draw, with
    // the same program, does not.
    gl.UseProgram(program);
    for (unsigned event : {kOpenGLDebugEventClear, kOpenGLDebugEventDraw, kOpenGLDebugEventDraw})
        OpenGLDebugEvent(event, "draw");
    EXPECT_EQ(Stops(), 1);
    // The stop message carries the event text passed to OpenGLDebugEvent.
    EXPECT_TRUE(HasLine(Messages(), "Event: draw\n"));
}

} // namespace
