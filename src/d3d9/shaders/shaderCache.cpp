// Compiling, linking and feeding programs: the shader cache's maps, the
// linker's attribute, block, sampler and uniform discovery, the legacy
// constant uploads and the copy program. The journal is in
// shaderCacheJournal.cpp.
#include "d3d9/shaders/shaderCache.h"

#include "common/logging.h"
#include "d3d9/gl/gl3.h"
#include "d3d9/gl/openGLContextCache.h"
#include "d3d9/shaders/crc.h"
#include "d3d9/shaders/shaderJournal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Pairs an input name's base, without its index digits, with the usage number that UsageOf reports
// for it.
struct AttributeName {
    const char* base;
    std::uint8_t usage;
};

// Longest names first where one begins another.
const AttributeName kAttributeNames[] = {
    {"Qin_AttrPositionT", 9}, {"Qin_AttrPosition", 0}, {"Qin_AttrBlendWeight", 1}, {"Qin_AttrBlendIndices", 2},
    {"Qin_AttrNormal", 3},    {"Qin_AttrPSize", 4},    {"Qin_AttrTexCoord", 5},    {"Qin_AttrTangent", 6},
    {"Qin_AttrBinormal", 7},  {"Qin_AttrTessFactor", 8}, {"Qin_AttrColor", 10},    {"Qin_AttrFog", 11},
    {"Qin_AttrDepth", 12},    {"Qin_AttrSample", 13},
};

// These usage numbers match the table's POSITION and POSITIONT entries, and IsPosition tests
// against them.
constexpr std::uint8_t kUsagePosition = 0;
constexpr std::uint8_t kUsagePositionT = 9;

// Copy program texts come in two forms. The core form is GLSL 150 with in/out and a named fragment
// output; the legacy form uses attribute/varying and gl_FragColor. GetCopyProgram binds
// Qin_Position to location 0 and Qin_TexCoord to location 1, and points CopySampler at unit 0.
const char* const kCopyVertexCore = "#version 150\n"
                                    "// Vertex program for StretchRect() and other direct copying functions\n"
                                    "in vec3 Qin_Position;\n"
                                    "in vec2 Qin_TexCoord;\n"
                                    "out vec2 Qin_TexCoordV;\n"
                                    "void main()\n{\n\tgl_Position = vec4( Qin_Position, 1.0 );\n"
                                    "\tQin_TexCoordV = Qin_TexCoord;\n}\n";
const char* const kCopyFragmentCore = "#version 150\n"
                                      "// Fragment program for StretchRect() and other direct copying functions\n"
                                      "uniform sampler2D CopySampler;\n"
                                      "in vec2 Qin_TexCoordV;\n"
                                      "out vec4 FragColor;\n"
                                      "void main()\n{\n\tFragColor = texture( CopySampler, Qin_TexCoordV );\n}\n";
const char* const kCopyVertexLegacy = "// Vertex program for StretchRect() and other direct copying functions\n"
                                      "attribute vec3 Qin_Position;\n"
                                      "attribute vec2 Qin_TexCoord;\n"
                                      "varying vec2 Qin_TexCoordV;\n"
                                      "void main()\n{\n\tgl_Position = vec4( Qin_Position, 1.0 );\n"
                                      "\tQin_TexCoordV = Qin_TexCoord;\n}\n";
const char* const kCopyFragmentLegacy = "// Fragment program for StretchRect() and other direct copying functions\n"
                                        "uniform sampler2D CopySampler;\n"
                                        "varying vec2 Qin_TexCoordV;\n"
                                        "void main()\n{\n\tgl_FragColor = texture2D( CopySampler, Qin_TexCoordV );\n}\n";

// Logs a failed compile with the failure message, the full source and the driver's info log.
void LogShaderProblem(const D3DGLFunctions& gl, GLuint shader, const char* failure, const std::string& text)
{
    Qin_Log(QIN_LOG_ERROR, "%s", failure);
    Qin_Log(QIN_LOG_ERROR, "Shader code:\n%s", text.c_str());
    GLint length = 0;
    gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The reported length counts the terminating null, so 0 or 1 means there is no log text.
    if (length > 1) {
        std::string log(std::size_t(length), '\0');
        gl.GetShaderInfoLog(shader, length, nullptr, log.data());
        Qin_Log(QIN_LOG_ERROR, "Shader info log:\n%s", log.c_str());
    } else {
        Qin_Log(QIN_LOG_ERROR, "No shader info log.");
    }
}

// Reads the program's link status; both link paths in Link and the copy program check it after
// their last link.
bool Linked(const D3DGLFunctions& gl, GLuint program)
{
    GLint status = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &status);
    return status == GL_TRUE;
}

// Logs a failed link with the program and both shader names, plus the program info log when it has
// text.
void LogLinkProblem(const D3DGLFunctions& gl, GLuint program, GLuint vertex, GLuint fragment)
{
    Qin_Log(QIN_LOG_ERROR, "Program %u failed to link!", program);
    Qin_Log(QIN_LOG_ERROR, "Vertex shader: %u, fragment shader: %u", vertex, fragment);
    GLint length = 0;
    gl.GetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 1) {
        std::string log(std::size_t(length), '\0');
        gl.GetProgramInfoLog(program, length, nullptr, log.data());
        Qin_Log(QIN_LOG_ERROR, "Program info log:\n%s", log.c_str());
    } else {
        Qin_Log(QIN_LOG_ERROR, "No program info log.");
    }
}

// "Name" followed by exactly `digits` (1 or 2: one or two) decimal digits
// below `limit`; -1 otherwise.
int NumberAfter(const char* name, const char* prefix, int maxDigits, int limit)
{
    // For example, "PSampler12" with prefix "PSampler", 2 digits and limit 16 gives 12.
    // "PSampler123" fails once the third digit exceeds maxDigits. "PSampler" fails because it has
    // no digits, "PSampler16" fails the limit, and "PSampler05" gives 5.
    std::size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0)
        return -1;
    const char* digits = name + length;
    int count = 0;
    int value = 0;
    while (digits[count] >= '0' && digits[count] <= '9') {
        value = value * 10 + (digits[count] - '0');
        if (++count > maxDigits)
            return -1;
    }
    // A character after the digits, as in "PSampler1x", also rejects the name.
    if (count == 0 || digits[count] != '\0' || value >= limit)
        return -1;
    return value;
}

// The inputs a vertex text declares ("in" or "attribute", a type, a name),
// in order.
std::vector<std::string> DeclaredInputs(const std::string& text)
{
    std::vector<std::string> names;
    std::size_t line = 0;
    // Scans line by line. The keyword must start the line with no indentation, and a last line
    // without a newline is still read.
    while (line < text.size()) {
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos)
            end = text.size();
        std::string_view view(text.data() + line, end - line);
        for (std::string_view keyword : {std::string_view("in "), std::string_view("attribute ")}) {
            if (view.substr(0, keyword.size()) != keyword)
                continue;
            std::size_t type = keyword.size();
            // The name is whatever lies between the first space after the type and the semicolon:
            // "in vec4 Qin_AttrTexCoord3;" gives "Qin_AttrTexCoord3".
            std::size_t space = view.find(' ', type);
            std::size_t semicolon = view.find(';', type);
            if (space == std::string_view::npos || semicolon == std::string_view::npos || semicolon < space)
                break;
            std::string_view name = view.substr(space + 1, semicolon - space - 1);
            // Names holding a space or a bracket are dropped, so "attribute vec4 a[2];" adds
            // nothing. A line with an extra word before the type, such as "in highp vec4 x;",
            // yields "vec4 x" and is dropped too.
            if (!name.empty() && name.find_first_of(" [") == std::string_view::npos)
                names.emplace_back(name);
            // Only the first keyword that matches is tried on a line.
            break;
        }
        line = end + 1;
    }
    return names;
}

// Usage and index of an input's name: the table's base name followed by
// the decimal index (low 8 bits); unknown names count as POSITION.
void UsageOf(const std::string& full, std::uint8_t* usage, std::uint8_t* usageIndex)
{
    std::size_t digits = full.size();
    // Trailing digits are stripped, but the first character always stays in the base.
    // "Qin_AttrTexCoord12" gives base "Qin_AttrTexCoord", usage 5 and index 12;
    // "Qin_AttrPositionT" has no digits and gives usage 9, index 0.
    while (digits > 1 && full[digits - 1] >= '0' && full[digits - 1] <= '9')
        --digits;
    unsigned index = 0;
    // The index is built in unsigned arithmetic and then cut to its low 8 bits, so a suffix of 300
    // becomes index 44.
    for (std::size_t c = digits; c < full.size(); ++c)
        index = index * 10 + unsigned(full[c] - '0');
    // An unknown base defaults to usage 0, so an unknown name without digits comes out as POSITION
    // index 0 and gets the position slot.
    std::string base = full.substr(0, digits);
    *usage = kUsagePosition;
    for (const AttributeName& known : kAttributeNames)
        if (base == known.base) {
            *usage = known.usage;
            break;
        }
    *usageIndex = std::uint8_t(index & 0xFF);
}

bool IsPosition(std::uint8_t usage, std::uint8_t usageIndex)
{
    // POSITION counts only at index 0, while POSITIONT counts at any index; in both binders either
    // one takes attribute location 0.
    return (usage == kUsagePosition && usageIndex == 0) || usage == kUsagePositionT;
}

// Reports an input whose location reaches kAttributes; the callers then stop treating the program
// as usable.
void LogTooManyInputs(GLuint program, int location, const std::string& name)
{
    Qin_Log(QIN_LOG_ERROR,
            "Program %u needs attribute location %d for %s: more inputs than the %d the device feeds; its draws "
            "are refused",
            program, location, name.c_str(), Qin_LinkedProgramData::kAttributes);
}

} // namespace

// --- Qin_LinkedProgramData

Qin_LinkedProgramData::Qin_LinkedProgramData()
{
    // Every location and block table starts at -1, which the code treats as absent; BindSamplers,
    // for instance, skips samplers below 0.
    std::fill(std::begin(vertexSamplers), std::end(vertexSamplers), -1);
    std::fill(std::begin(pixelSamplers), std::end(pixelSamplers), -1);
    std::fill(std::begin(textureStageConstants), std::end(textureStageConstants), -1);
    std::fill(std::begin(bumpEnvMap), std::end(bumpEnvMap), -1);
    std::fill(std::begin(luminanceScaleOffset), std::end(luminanceScaleOffset), -1);
    std::fill(std::begin(worldTransforms), std::end(worldTransforms), -1);
    std::fill(std::begin(blockKinds), std::end(blockKinds), -1);
}

// Sends only the elements of one constant array whose values differ from the cache, comparing the
// first min(compareCount, count) elements. Each element is 16 bytes (a vec4 of floats or ints), or
// 4 bytes for a bool.
void Qin_LinkedProgramData::UploadRuns(const D3DGLFunctions& gl, ArrayKind kind, const void* values, int compareCount)
{
    ConstantArray& array = arrays[kind];
    bool isFloat = kind == kVertexFloat || kind == kPixelFloat;
    bool isBool = kind == kVertexBool || kind == kPixelBool;
    std::size_t element = isBool ? 4 : 16;
    const auto* source = static_cast<const std::uint8_t*>(values);
    int count = std::min(compareCount, array.count);
    auto changed = [&](int i) {
        const std::uint8_t* cached = array.cache.data() + std::size_t(i) * element;
        const std::uint8_t* wanted = source + std::size_t(i) * element;
        if (!isFloat)
            return std::memcmp(cached, wanted, element) != 0;
        float a[4], b[4];
        std::memcpy(a, cached, 16);
        std::memcpy(b, wanted, 16);
        // NaN counts as changed.
        for (int c = 0; c < 4; ++c)
            if (!(a[c] == b[c]))
                return true;
        return false;
    };
    int i = 0;
    // Consecutive changed elements form one run, which is copied into the cache and sent in one
    // call at array.location + first; element k is addressed as location + k. With elements 2, 3
    // and 7 changed, this makes two calls: two elements at location + 2 and one at location + 7.
    while (i < count) {
        if (!changed(i)) {
            ++i;
            continue;
        }
        int first = i;
        while (i < count && changed(i))
            ++i;
        std::memcpy(array.cache.data() + std::size_t(first) * element, source + std::size_t(first) * element,
                    std::size_t(i - first) * element);
        // The upload reads from the freshly updated cache, so the cache and GL hold the same bytes
        // afterwards.
        const void* run = array.cache.data() + std::size_t(first) * element;
        GLint location = array.location + first;
        if (isFloat)
            gl.Uniform4fv(location, i - first, static_cast<const GLfloat*>(run));
        else if (isBool)
            gl.Uniform1iv(location, i - first, static_cast<const GLint*>(run));
        else
            gl.Uniform4iv(location, i - first, static_cast<const GLint*>(run));
    }
}

// Brings a linked program's constant arrays up to date with the register state. The uniform calls
// act on the current program, so this program must be in use when it is called.
void Qin_LinkedProgramData::SetupASMConstants(const D3DGLFunctions& gl, const ShaderConstantRegisters& registers)
{
    ConstantArray& vertexFloat = arrays[kVertexFloat];
    if (vertexFloat.location >= 0 && vertexFloat.count > 0 && registers.vertexFloat) {
        int compare = vertexFloat.count;
        // With a change ring, the vertex float comparison is narrowed to the highest end recorded
        // since this program last looked. For example, with seen 10, now 12, and ends 8 and 40 for
        // changes 10 and 11, only the first 40 elements are compared, or fewer if the array is
        // shorter.
        if (registers.changes) {
            std::uint32_t now = registers.changes->changeNumber;
            // Unsigned subtraction keeps ahead correct across counter wrap. If more changes have
            // passed than the ring holds, their ends are overwritten and the full array is
            // compared. If none have passed, highest stays 0 and nothing is compared.
            std::uint32_t ahead = now - vertexFloatChangeSeen;
            if (ahead <= VertexFloatChanges::kRing) {
                int highest = 0;
                for (std::uint32_t n = vertexFloatChangeSeen; n != now; ++n)
                    highest = std::max(highest, int(registers.changes->ends[n % VertexFloatChanges::kRing]));
                compare = std::min(highest, vertexFloat.count);
            }
            // Each program keeps its own seen number, so a program not drawn for a while catches
            // up over every change it missed, as long as they still fit in the ring.
            vertexFloatChangeSeen = now;
        }
        UploadRuns(gl, kVertexFloat, registers.vertexFloat, compare);
    }
    // Slot 0 is null because vertex floats are handled above. The loop starts at kVertexInt and
    // compares each other array in full.
    const void* others[kArrayKinds] = {nullptr,           registers.vertexInt, registers.vertexBool,
                                       registers.pixelFloat, registers.pixelInt, registers.pixelBool};
    for (int kind = kVertexInt; kind < kArrayKinds; ++kind)
        if (arrays[kind].location >= 0 && arrays[kind].count > 0 && others[kind])
            UploadRuns(gl, ArrayKind(kind), others[kind], arrays[kind].count);
    // The program's own definitions win over the registers of their number.
    for (const Qin_ShaderConstant& definition : definitions) {
        // defined 1 marks a vertex shader's definition; the others go to the pixel float array.
        // Definitions past the array's element count are skipped.
        ConstantArray& array = arrays[definition.defined == 1 ? kVertexFloat : kPixelFloat];
        if (array.location < 0 || int(definition.reg) >= array.count)
            continue;
        std::uint8_t* cached = array.cache.data() + std::size_t(definition.reg) * 16;
        if (std::memcmp(cached, definition.values, 16) == 0)
            continue;
        // The cache now holds the definition, so the next UploadRuns sees a differing register
        // value as changed and sends it, after which this loop writes the definition back.
        std::memcpy(cached, definition.values, 16);
        gl.Uniform4fv(array.location + definition.reg, 1, reinterpret_cast<const GLfloat*>(cached));
    }
}

// Remembers the bytes last stored for a plain uniform location. The table grows to location + 1
// entries on demand, and negative locations are ignored.
void Qin_LinkedProgramData::SetCachedLocationValue(GLint location, const void* data, std::size_t size)
{
    if (location < 0)
        return;
    if (std::size_t(location) >= mValues.size())
        mValues.resize(std::size_t(location) + 1);
    std::vector<std::uint8_t>& entry = mValues[std::size_t(location)];
    // A location first stored with one size keeps that size: a store of a different size is logged
    // and dropped, and the old bytes stay.
    if (!entry.empty() && entry.size() != size) {
        Qin_Log(QIN_LOG_WARNING,
                "Internal program problem in location value caching in Qin_LinkedProgramData! (1). Caching impaired.");
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    entry.assign(bytes, bytes + size);
}

// Returns true only when bytes of the same size were stored for this location and match exactly.
// An unknown or negative location, an empty entry or a size mismatch gives false.
bool Qin_LinkedProgramData::CachedLocationValueIdentical(GLint location, const void* data, std::size_t size) const
{
    if (location < 0 || std::size_t(location) >= mValues.size() || mValues[std::size_t(location)].empty())
        return false;
    const std::vector<std::uint8_t>& entry = mValues[std::size_t(location)];
    if (entry.size() != size) {
        Qin_Log(QIN_LOG_WARNING,
                "Internal program problem in location value caching in Qin_LinkedProgramData! (2). Caching impaired.");
        return false;
    }
    return std::memcmp(entry.data(), data, size) == 0;
}

// --- ShaderCache

ShaderCache::ShaderCache(bool core) : mCore(core)
{
    mVertexTexts.reserve(100);
    mFragmentTexts.reserve(100);
    mFixedVertex.reserve(100);
    mFixedFragment.reserve(100);
    mLinked.reserve(100);
}

ShaderCache::~ShaderCache() = default;

// Compiles one shader text and returns its name even when compilation fails, after logging the
// source and info log. It returns 0 only when GL cannot create a shader object. Passing the length
// explicitly means GL does not rely on a terminating null.
GLuint ShaderCache::Compile(const D3DGLFunctions& gl, GLenum kind, const std::string& text, const char* failure)
{
    GLuint shader = gl.CreateShader(kind);
    if (!shader)
        return 0;
    const char* source = text.c_str();
    GLint length = GLint(text.size());
    gl.ShaderSource(shader, 1, &source, &length);
    gl.CompileShader(shader);
    ++mCompiles;
    // Each vertex text has its declared inputs recorded under the shader name, so Link can bind
    // attribute locations before a single link.
    if (kind == GL_VERTEX_SHADER)
        mVertexInputs[shader] = DeclaredInputs(text);
    GLint status = 0;
    gl.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status != GL_TRUE)
        LogShaderProblem(gl, shader, failure, text);
    return shader;
}

GLuint ShaderCache::GetCompiled(OpenGLContextCache* cache, TextMap& map, bool vertex, std::uint32_t crc,
                                const std::string& text)
{
    // The key is the text's length and CRC. Texts that share a key are kept side by side and told
    // apart by a full comparison, so a CRC collision still returns the right shader.
    ProgramID id{std::uint32_t(text.size()), crc};
    // operator[] creates an empty list for a new key; when GL cannot create the shader, that list
    // stays empty and the call returns 0.
    std::vector<CompiledText>& entries = map[id];
    for (const CompiledText& entry : entries)
        if (entry.text == text)
            return entry.shader;
    Qin_Log(QIN_LOG_DEBUG, "Compiling GLSL %s program in OpenGL ( program code length %u, CRC 0x%x )",
            vertex ? "vertex" : "fragment", id.length, crc);
    GLuint shader = Compile(cache->GL(), vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, text,
                            vertex ? "Vertex shader failed to compile!" : "Fragment shader failed to compile!");
    if (!shader)
        return 0;
    // A failed compile is kept too: the same text is not tried again.
    entries.push_back({text, shader});
    // Only the first text of a key can be named by the journal's links.
    if (JournalEnabled() && !mLoading && entries.size() == 1) {
        std::vector<std::uint8_t> record;
        journal::AppendText(record, vertex ? journal::kVertexText : journal::kFragmentText, crc, text);
        Append(record, vertex ? "vertex program" : "fragment program");
    }
    return shader;
}

GLuint ShaderCache::GetCompiledVertexProgram(OpenGLContextCache* cache, std::uint32_t crc, const std::string& text)
{
    return GetCompiled(cache, mVertexTexts, true, crc, text);
}

GLuint ShaderCache::GetCompiledFragmentProgram(OpenGLContextCache* cache, std::uint32_t crc, const std::string& text)
{
    return GetCompiled(cache, mFragmentTexts, false, crc, text);
}

GLuint ShaderCache::GetFixedPipelineEmulationVertexProgramFor(OpenGLContextCache* cache, const VertexShaderConfig& key)
{
    // Fixed-function vertex shaders are cached by their configuration key, and the text is
    // generated only on a miss.
    auto found = mFixedVertex.find(key);
    if (found != mFixedVertex.end())
        return found->second;
    Qin_Log(QIN_LOG_DEBUG, "Compiling fixed pipeline emulation GLSL vertex program in OpenGL...");
    std::string text = VertexShaderCompiler::GenerateProgram(key);
    GLuint shader = Compile(cache->GL(), GL_VERTEX_SHADER, text, "Fixed pipeline vertex shader failed to compile!");
    if (!shader)
        return 0;
    mFixedVertex.emplace(key, shader);
    if (JournalEnabled() && !mLoading) {
        std::vector<std::uint8_t> record;
        journal::AppendFixedVertex(record, key, text);
        Append(record, "emulated vertex program");
    }
    return shader;
}

GLuint ShaderCache::GetFixedPipelineEmulationFragmentProgramFor(OpenGLContextCache* cache,
                                                                const FragmentShaderConfig& key)
{
    auto found = mFixedFragment.find(key);
    if (found != mFixedFragment.end())
        return found->second;
    Qin_Log(QIN_LOG_DEBUG, "Compiling fixed pipeline emulation GLSL fragment program in OpenGL...");
    std::string text = FragmentShaderCompiler::GenerateProgram(key);
    // An empty generated text is returned as 0 without caching, so the same key is generated again
    // on the next call.
    if (text.empty())
        return 0;
    GLuint shader =
        Compile(cache->GL(), GL_FRAGMENT_SHADER, text, "Fixed pipeline fragment shader failed to compile!");
    if (!shader)
        return 0;
    mFixedFragment.emplace(key, shader);
    if (JournalEnabled() && !mLoading) {
        std::vector<std::uint8_t> record;
        journal::AppendFixedFragment(record, key, text);
        Append(record, "emulated fragment program");
    }
    return shader;
}

// Serves shaders whose text is unknown, after their first link. It walks GL's active attributes
// and picks a location for each, with position-class inputs taking location 0.
void ShaderCache::BindAttributes(const D3DGLFunctions& gl, Qin_LinkedProgramData& data)
{
    GLint active = 0, longest = 0;
    gl.GetProgramiv(data.program, GL_ACTIVE_ATTRIBUTES, &active);
    gl.GetProgramiv(data.program, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
    // GL's maximum length includes the terminating null; the extra byte and the minimum of one
    // keep the buffer from being empty.
    std::vector<char> name(std::size_t(std::max(longest, 1)) + 1, '\0');
    bool positionMet = false;
    for (GLint i = 0; i < active; ++i) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveAttrib(data.program, GLuint(i), GLsizei(name.size()), &length, &size, &type, name.data());
        std::string full(name.data(), std::size_t(std::max(length, 0)));
        // Built-in inputs named gl_ cannot be bound and are skipped, but they still use up an
        // enumeration index.
        if (full.compare(0, 3, "gl_") == 0)
            continue;
        std::uint8_t usage = 0, usageIndex = 0;
        UsageOf(full, &usage, &usageIndex);
        int location;
        if (IsPosition(usage, usageIndex)) {
            location = 0;
            positionMet = true;
        } else {
            // Other inputs take their enumeration index, shifted up by one until a position has
            // been met so that none takes 0. With active order Normal, Position, TexCoord0, Normal
            // gets 1, Position 0 and TexCoord0 2.
            location = positionMet ? i : i + 1;
        }
        // An input that does not fit marks the program unusable, but the loop goes on binding the
        // rest.
        if (location >= Qin_LinkedProgramData::kAttributes) {
            LogTooManyInputs(data.program, location, full);
            data.usable = false;
            continue;
        }
        data.attributes[location] = {usage, usageIndex};
        gl.BindAttribLocation(data.program, GLuint(location), full.c_str());
    }
}

// Binds inputs in declared order: position-class inputs go to 0 and every other input to the next
// location from 1, so declaring TexCoord0 then Position gives 1 and 0. The first input past the
// limit stops the binding and returns false, and the bindings already made stay.
bool ShaderCache::BindDeclaredAttributes(const D3DGLFunctions& gl, Qin_LinkedProgramData& data,
                                         const std::vector<std::string>& names)
{
    int next = 1;
    for (const std::string& full : names) {
        std::uint8_t usage = 0, usageIndex = 0;
        UsageOf(full, &usage, &usageIndex);
        int location = IsPosition(usage, usageIndex) ? 0 : next++;
        if (location >= Qin_LinkedProgramData::kAttributes) {
            LogTooManyInputs(data.program, location, full);
            return false;
        }
        data.attributes[location] = {usage, usageIndex};
        gl.BindAttribLocation(data.program, GLuint(location), full.c_str());
    }
    return true;
}

// For legacy programs, finds each named uniform's location, the numbered sampler and stage tables,
// and the constant arrays along with how many of their elements have a location.
void ShaderCache::FindLegacyUniforms(const D3DGLFunctions& gl, Qin_LinkedProgramData& data)
{
    GLint active = 0;
    gl.GetProgramiv(data.program, GL_ACTIVE_UNIFORMS, &active);
    GLint largest = -1;
    bool present[Qin_LinkedProgramData::kArrayKinds] = {};
    static const char* const kArrayNames[] = {"VConstFloat", "VConstInt", "VConstBool",
                                              "PConstFloat", "PConstInt", "PConstBool"};
    for (GLint i = 0; i < active; ++i) {
        // Names are read into at most 256 bytes, so a longer name is cut at 255 characters.
        char name[257] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.GetActiveUniform(data.program, GLuint(i), sizeof name - 1, &length, &size, &type, name);
        GLint location = gl.GetUniformLocation(data.program, name);
        largest = std::max(largest, location);
        int n;
        if (!std::strcmp(name, "PositionFix"))
            data.positionFix = location;
        else if (!std::strcmp(name, "ViewportSizes"))
            data.viewportSizes = location;
        else if (!std::strcmp(name, "TextureFactor"))
            data.textureFactor = location;
        else if (!std::strcmp(name, "AlphaRef"))
            data.alphaRef = location;
        else if (!std::strcmp(name, "ViewTransform"))
            data.viewTransform = location;
        else if ((n = NumberAfter(name, "PSampler", 2, 16)) >= 0)
            data.pixelSamplers[n] = location;
        else if ((n = NumberAfter(name, "VSampler", 1, 4)) >= 0)
            data.vertexSamplers[n] = location;
        else if ((n = NumberAfter(name, "TextureStageConstant", 1, 8)) >= 0) {
            data.textureStageConstants[n] = location;
            data.hasTextureStageConstants = true;
        } else if ((n = NumberAfter(name, "BumpEnvMap", 1, 8)) >= 0) {
            data.bumpEnvMap[n] = location;
            data.hasBumpMapping = true;
        } else if ((n = NumberAfter(name, "LuminanceScaleOffset", 1, 8)) >= 0) {
            data.luminanceScaleOffset[n] = location;
        } else if ((n = NumberAfter(name, "WorldTransforms", 1, 4)) >= 0) {
            data.worldTransforms[n] = location;
            data.hasWorldTransforms = true;
        } else {
            // GL reports an array under its first element, as "VConstFloat[0]", so only that form
            // marks a constant array as present.
            for (int kind = 0; kind < Qin_LinkedProgramData::kArrayKinds; ++kind)
                if (std::string(name) == std::string(kArrayNames[kind]) + "[0]")
                    present[kind] = true;
        }
    }
    for (int kind = 0; kind < Qin_LinkedProgramData::kArrayKinds; ++kind) {
        if (!present[kind])
            continue;
        Qin_LinkedProgramData::ConstantArray& array = data.arrays[kind];
        char element[64];
        std::snprintf(element, sizeof element, "%s[0]", kArrayNames[kind]);
        array.location = gl.GetUniformLocation(data.program, element);
        if (array.location < 0)
            continue;
        bool isFloat = kind == Qin_LinkedProgramData::kVertexFloat || kind == Qin_LinkedProgramData::kPixelFloat;
        bool isBool = kind == Qin_LinkedProgramData::kVertexBool || kind == Qin_LinkedProgramData::kPixelBool;
        // Float arrays are probed up to 256 elements and the others up to 16. count is how many
        // elements have a location, and each one found can raise largest.
        int limit = isFloat ? 256 : 16;
        int count = 0;
        for (int k = 0; k < limit; ++k) {
            std::snprintf(element, sizeof element, "%s[%d]", kArrayNames[kind], k);
            GLint location = gl.GetUniformLocation(data.program, element);
            if (location < 0)
                continue;
            ++count;
            largest = std::max(largest, location);
        }
        array.count = count;
        // The cache starts zeroed, which matches GL's zero initial uniform values, so UploadRuns
        // first sends only elements that differ from zero.
        if (count)
            array.cache.assign(std::size_t(count) * (isBool ? 4 : 16), 0);
    }
    // largest is the highest location seen across all uniforms and array elements.
    if (largest >= 256)
        Qin_Log(QIN_LOG_INFO,
                "Linked program found to have ( %d >= 256 ) uniform registers needed. Radeon cards are known to "
                "fallback to software renderer in this case, so game might get very slow. Consider lowering initial "
                "values of MaxConstFloats variable so GLSL code compiler makes smaller tables.",
                largest);
}

// Points each sampler uniform at its texture unit. Pixel sampler n uses unit n, and vertex sampler
// n uses unit 15 - n, so VSampler0 is unit 15 and VSampler3 is unit 12. Uniform1i acts on the
// current program, which Link makes current first.
void ShaderCache::BindSamplers(const D3DGLFunctions& gl, Qin_LinkedProgramData& data)
{
    for (int n = 0; n < Qin_LinkedProgramData::kPixelSamplers; ++n)
        if (data.pixelSamplers[n] >= 0)
            gl.Uniform1i(data.pixelSamplers[n], n);
    for (int n = 0; n < Qin_LinkedProgramData::kVertexSamplers; ++n) {
        if (data.vertexSamplers[n] < 0)
            continue;
        int unit = 15 - n;
        // When a pixel sampler already uses that unit, the clash is logged, and the vertex sampler
        // is still pointed at that unit.
        if (data.pixelSamplers[unit] >= 0)
            Qin_Log(QIN_LOG_ERROR, "Sampler num collision between texture samplers and vertex texture samplers! "
                                   "Avoid it somehow!");
        gl.Uniform1i(data.vertexSamplers[n], unit);
    }
}

// Creates and links a program from the two shaders, then fills data with its attribute bindings,
// its uniform blocks or legacy uniforms, and its sampler units. A failure sets data.usable false
// and returns early, keeping the program object in data.
void ShaderCache::Link(OpenGLContextCache* cache, Qin_LinkedProgramData& data, GLuint vertex, GLuint fragment)
{
    const D3DGLFunctions& gl = cache->GL();
    data.program = gl.CreateProgram();
    gl.AttachShader(data.program, vertex);
    gl.AttachShader(data.program, fragment);
    // Attribute bindings take effect only at the next link, which is why there are two paths.
    auto declared = mVertexInputs.find(vertex);
    if (declared != mVertexInputs.end()) {
        // The inputs are known from the text: bound before the one link.
        if (!BindDeclaredAttributes(gl, data, declared->second)) {
            data.usable = false;
            return;
        }
        gl.LinkProgram(data.program);
        ++mLinks;
    } else {
        // A shader of unknown text: its inputs are what GL enumerates, and
        // the bindings take effect with a second link.
        gl.LinkProgram(data.program);
        ++mLinks;
        if (!Linked(gl, data.program)) {
            LogLinkProblem(gl, data.program, vertex, fragment);
            data.usable = false;
            return;
        }
        BindAttributes(gl, data);
        if (!data.usable)
            return;
        gl.LinkProgram(data.program);
    }
    if (!Linked(gl, data.program)) {
        LogLinkProblem(gl, data.program, vertex, fragment);
        data.usable = false;
        return;
    }
    // The program is made current here because the sampler and uniform calls below act on the
    // current program.
    cache->UseProgram(data.program);
    if (mCore) {
        GLuint binding = 0;
        // Blocks present in the program get binding points 0, 1, 2 and so on, in kind order: if
        // only kinds 0 and 2 exist, binding 0 holds kind 0 and binding 1 holds kind 2. blockKinds
        // maps each binding back to its kind, with -1 for unused bindings, and blockSizes records
        // each block's size, or 0 when GL reports none.
        for (int kind = 0; kind < kUniformBlockKinds; ++kind) {
            GLuint index = gl3GetUniformBlockIndex(data.program, kUniformBlockLayouts[kind].name);
            if (index == GL_INVALID_INDEX)
                continue;
            gl3UniformBlockBinding(data.program, index, binding);
            data.blockKinds[binding] = kind;
            GLint size = 0;
            gl3GetActiveUniformBlockiv(data.program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            data.blockSizes[binding] = size > 0 ? unsigned(size) : 0;
            ++binding;
        }
        char name[32];
        // Core programs look their samplers up by name; a missing sampler is -1 and BindSamplers
        // skips it.
        for (int n = 0; n < Qin_LinkedProgramData::kVertexSamplers; ++n) {
            std::snprintf(name, sizeof name, "VSampler%d", n);
            data.vertexSamplers[n] = gl.GetUniformLocation(data.program, name);
        }
        for (int n = 0; n < Qin_LinkedProgramData::kPixelSamplers; ++n) {
            std::snprintf(name, sizeof name, "PSampler%d", n);
            data.pixelSamplers[n] = gl.GetUniformLocation(data.program, name);
        }
    } else {
        FindLegacyUniforms(gl, data);
    }
    BindSamplers(gl, data);
}

namespace {

bool SameDefinition(const Qin_ShaderConstant& a, const Qin_ShaderConstant& b)
{
    return a.reg == b.reg && a.defined == b.defined && std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

} // namespace

// Returns true when this program's definitions equal, in order and in number, the vertex object's
// local constants (defined 1) followed by the pixel object's (defined 0). A null object
// contributes none. This is the same order GetLinkedProgram builds them in.
bool Qin_LinkedProgramData::DefinesAs(const ShaderConstantSource* vertexObject,
                                      const ShaderConstantSource* pixelObject) const
{
    std::size_t at = 0;
    for (const ShaderConstantSource* object : {vertexObject, pixelObject}) {
        if (!object)
            continue;
        for (const Qin_ShaderConstant& local : object->LocalConstants()) {
            if (at == definitions.size())
                return false;
            const Qin_ShaderConstant& definition = definitions[at++];
            if (definition.reg != local.reg || definition.defined != (object == vertexObject ? 1 : 0) ||
                std::memcmp(definition.values, local.values, sizeof local.values) != 0)
                return false;
        }
    }
    return at == definitions.size();
}

Qin_LinkedProgramData* ShaderCache::GetLinkedProgram(OpenGLContextCache* cache, GLuint vertexShader,
                                                     GLuint fragmentShader, const ShaderConstantSource* vertexObject,
                                                     const ShaderConstantSource* pixelObject)
{
    // One vertex and fragment pair can have several linked programs, one for each set of constant
    // definitions.
    auto found = mLinked.find(VertexFragmentCombo{vertexShader, fragmentShader});
    if (found != mLinked.end())
        for (const auto& data : found->second)
            if (data->DefinesAs(vertexObject, pixelObject))
                return data.get();
    // On a miss, the definitions are built in the order DefinesAs checks, and the work passes to
    // LinkedProgramWith.
    std::vector<Qin_ShaderConstant> definitions;
    for (const ShaderConstantSource* object : {vertexObject, pixelObject}) {
        if (!object)
            continue;
        for (const Qin_ShaderConstant& local : object->LocalConstants()) {
            Qin_ShaderConstant definition = {};
            definition.reg = local.reg;
            definition.defined = object == vertexObject ? 1 : 0;
            std::memcpy(definition.values, local.values, sizeof definition.values);
            definitions.push_back(definition);
        }
    }
    return LinkedProgramWith(cache, vertexShader, fragmentShader, definitions);
}

Qin_LinkedProgramData* ShaderCache::LinkedProgramWith(OpenGLContextCache* cache, GLuint vertexShader,
                                                      GLuint fragmentShader,
                                                      const std::vector<Qin_ShaderConstant>& definitions)
{
    // Searches the pair's programs again, this time comparing definitions element by element;
    // std::equal over two ranges also requires equal lengths.
    std::vector<std::unique_ptr<Qin_LinkedProgramData>>& programs =
        mLinked[VertexFragmentCombo{vertexShader, fragmentShader}];
    for (const auto& data : programs)
        if (std::equal(data->definitions.begin(), data->definitions.end(), definitions.begin(), definitions.end(),
                       SameDefinition))
            return data.get();
    auto data = std::make_unique<Qin_LinkedProgramData>();
    // A program whose link failed is stored as well, with usable false, so the same pair and
    // definitions are not linked again.
    Link(cache, *data, vertexShader, fragmentShader);
    // Definitions are set after Link, and SetupASMConstants reads them on each upload.
    data->definitions = definitions;
    Qin_LinkedProgramData* result = data.get();
    programs.push_back(std::move(data));
    if (JournalEnabled() && !mLoading) {
        journal::ShaderReference vertex, fragment;
        // A text not first under its key cannot be named; its link is not
        // journaled (the replay would link the other text).
        if (FindReference(vertexShader, true, &vertex) && FindReference(fragmentShader, false, &fragment)) {
            std::vector<std::uint8_t> record;
            journal::AppendLink(record, vertex, fragment, result->definitions);
            Append(record, "linked program info");
        }
    }
    return result;
}

GLuint ShaderCache::GetCopyProgram(OpenGLContextCache* cache)
{
    // The copy program is built once and kept until Release; ClearCaches leaves it in place.
    if (mCopyProgram)
        return mCopyProgram;
    Qin_Log(QIN_LOG_DEBUG, "Compiling and linking special GLSL copy program in OpenGL...");
    const D3DGLFunctions& gl = cache->GL();
    GLuint vertex = Compile(gl, GL_VERTEX_SHADER, mCore ? kCopyVertexCore : kCopyVertexLegacy,
                            "Copy vertex shader failed to compile!");
    GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, mCore ? kCopyFragmentCore : kCopyFragmentLegacy,
                              "Copy fragment shader failed to compile!");
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vertex);
    gl.AttachShader(program, fragment);
    gl.BindAttribLocation(program, 0, "Qin_Position");
    gl.BindAttribLocation(program, 1, "Qin_TexCoord");
    if (mCore && gl.BindFragDataLocation)
        gl.BindFragDataLocation(program, 0, "FragColor");
    gl.LinkProgram(program);
    // The shaders are deleted right after linking; GL keeps them alive while they are attached to
    // the program.
    gl.DeleteShader(vertex);
    gl.DeleteShader(fragment);
    // A failed link is logged, but the program is still cached and returned.
    if (!Linked(gl, program))
        LogLinkProblem(gl, program, vertex, fragment);
    // The program is made current so its sampler uniform can be set to unit 0.
    cache->UseProgram(program);
    gl.Uniform1i(gl.GetUniformLocation(program, "CopySampler"), 0);
    mCopyProgram = program;
    return program;
}

// Deletes every cached shader and linked program, then empties the maps. The Qin_LinkedProgramData
// objects are destroyed along with mLinked, so pointers returned before this call no longer refer
// to live data; mGeneration changes with each clear.
void ShaderCache::ClearCaches(OpenGLContextCache* cache)
{
    const D3DGLFunctions& gl = cache->GL();
    for (TextMap* map : {&mVertexTexts, &mFragmentTexts})
        for (auto& [id, entries] : *map)
            for (const CompiledText& entry : entries)
                gl.DeleteShader(entry.shader);
    for (auto& [key, shader] : mFixedVertex)
        gl.DeleteShader(shader);
    for (auto& [key, shader] : mFixedFragment)
        gl.DeleteShader(shader);
    for (auto& [combo, programs] : mLinked)
        for (auto& data : programs)
            if (data->program)
                gl.DeleteProgram(data->program);
    // A program deleted while current lives on until another is used.
    cache->UseProgram(0);
    mVertexTexts.clear();
    mFragmentTexts.clear();
    mFixedVertex.clear();
    mFixedFragment.clear();
    mLinked.clear();
    mVertexInputs.clear();
    ++mGeneration;
}

// Clears the caches and also deletes the copy program, which ClearCaches keeps.
void ShaderCache::Release(OpenGLContextCache* cache)
{
    ClearCaches(cache);
    if (mCopyProgram)
        cache->GL().DeleteProgram(mCopyProgram);
    mCopyProgram = 0;
}
