// A device's one place where GLSL text becomes OpenGL objects: each
// distinct text compiled once, each fixed-function key's program compiled
// once, each (vertex, fragment) pair linked once, with what the device
// needs to feed the program (attribute bindings, uniform-block binding
// points, sampler units, uniform locations and the last values sent). It
// owns the copy program, and it replays and appends the precompiled-shader
// file so that a later run compiles everything at device start.
//
// Used on the drawing thread with one of the device's contexts current;
// all of them share objects, so names are valid in each.
#pragma once

#include "d3d9/gl/glTable.h"
#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/shaderData.h"
#include "d3d9/shaders/uniformBlockLayouts.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class OpenGLContextCache;
class ShaderCache;
namespace journal {
struct ShaderReference;
}

// The key of a compiled text.
struct ProgramID {
    std::uint32_t length;
    std::uint32_t crc;
    bool operator==(const ProgramID& other) const { return length == other.length && crc == other.crc; }
};
struct ProgramIDHash {
    std::size_t operator()(const ProgramID& id) const { return (id.length << 16) + id.crc; }
};

struct VertexFragmentCombo {
    GLuint vertex;
    GLuint fragment;
    bool operator==(const VertexFragmentCombo& other) const
    {
        return vertex == other.vertex && fragment == other.fragment;
    }
};
struct VertexFragmentComboHash {
    std::size_t operator()(const VertexFragmentCombo& combo) const { return (combo.vertex << 16) + combo.fragment; }
};

// Which registers SetVertexShaderConstantF touched lately: the device
// records first register + count of each call in a ring of six, so that a
// draw after small changes compares only the registers below the highest
// end written.
struct VertexFloatChanges {
    static constexpr unsigned kRing = 6;
    std::uint32_t changeNumber = 0;
    std::uint16_t ends[kRing] = {};
    void Record(unsigned first, unsigned count)
    {
        ends[changeNumber % kRing] = std::uint16_t(first + count > 0xFFFF ? 0xFFFF : first + count);
        ++changeNumber;
    }
};

// The device's constant registers as the legacy dialect's uploads read
// them.
struct ShaderConstantRegisters {
    const float (*vertexFloat)[4] = nullptr; // 256
    const std::int32_t (*vertexInt)[4] = nullptr; // 16
    const std::int32_t* vertexBool = nullptr; // 16
    const float (*pixelFloat)[4] = nullptr; // 256
    const std::int32_t (*pixelInt)[4] = nullptr;
    const std::int32_t* pixelBool = nullptr;
    const VertexFloatChanges* changes = nullptr;
};

// What a shader object gives the linker: its local float constants.
class ShaderConstantSource {
public:
    virtual const std::vector<Qin_ShaderConstant>& LocalConstants() const = 0;

protected:
    ~ShaderConstantSource() = default;
};

// One linked program and what feeding it needs.
struct Qin_LinkedProgramData {
    static constexpr int kAttributes = 16;
    static constexpr int kPixelSamplers = 16;
    static constexpr int kVertexSamplers = 4;

    struct Attribute {
        std::uint8_t usage = 0xFF;
        std::uint8_t usageIndex = 0;
    };
    // A legacy register array: the values last sent, its length and where
    // element 0 lives.
    struct ConstantArray {
        std::vector<std::uint8_t> cache;
        int count = 0;
        GLint location = -1;
    };
    enum ArrayKind { kVertexFloat, kVertexInt, kVertexBool, kPixelFloat, kPixelInt, kPixelBool, kArrayKinds };

    GLuint program = 0;
    // False when the program failed to link or its inputs do not fit the
    // attribute table: draws with it are refused.
    bool usable = true;
    Attribute attributes[kAttributes];
    GLint vertexSamplers[kVertexSamplers];
    GLint pixelSamplers[kPixelSamplers];
    GLint positionFix = -1, alphaRef = -1, viewportSizes = -1, textureFactor = -1, viewTransform = -1;
    bool hasTextureStageConstants = false;
    GLint textureStageConstants[8];
    bool hasBumpMapping = false;
    GLint bumpEnvMap[8];
    GLint luminanceScaleOffset[8];
    bool hasWorldTransforms = false;
    GLint worldTransforms[4];
    ConstantArray arrays[kArrayKinds];
    std::uint32_t vertexFloatChangeSeen = 0;
    // The vertex shader object's definitions (defined 1), then the pixel
    // shader object's (0). Two objects whose texts are the same but whose
    // definitions differ get programs of their own.
    std::vector<Qin_ShaderConstant> definitions;
    // The kind of the block bound at each binding point, -1 for none, and
    // the bytes OpenGL says the block takes.
    int blockKinds[kUniformBlockKinds];
    unsigned blockSizes[kUniformBlockKinds] = {};

    Qin_LinkedProgramData();

    // True when the program carries exactly these objects' definitions
    // (either may be null).
    bool DefinesAs(const ShaderConstantSource* vertexObject, const ShaderConstantSource* pixelObject) const;

    // Sends the changed constant registers (legacy dialect), then the
    // program's own constant definitions over them.
    void SetupASMConstants(const D3DGLFunctions& gl, const ShaderConstantRegisters& registers);
    // The value cache for the device's own uniforms; locations >= 0 only.
    void SetCachedLocationValue(GLint location, const void* data, std::size_t size);
    bool CachedLocationValueIdentical(GLint location, const void* data, std::size_t size) const;

private:
    void UploadRuns(const D3DGLFunctions& gl, ArrayKind kind, const void* values, int compareCount);
    std::vector<std::vector<std::uint8_t>> mValues;
};

class ShaderCache {
public:
    // `core`: the device runs on the OpenGL 3.2 core profile (uniform
    // blocks, "#version 150" copy program).
    explicit ShaderCache(bool core);
    ~ShaderCache();
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;

    bool Core() const { return mCore; }

    // The GL shader of a translated text (0 only when OpenGL made no
    // object). Texts are told apart by their whole content; (length, CRC)
    // only finds them fast.
    GLuint GetCompiledVertexProgram(OpenGLContextCache* cache, std::uint32_t crc, const std::string& text);
    GLuint GetCompiledFragmentProgram(OpenGLContextCache* cache, std::uint32_t crc, const std::string& text);
    // 0 when no program can be generated for the key.
    GLuint GetFixedPipelineEmulationVertexProgramFor(OpenGLContextCache* cache, const VertexShaderConfig& key);
    GLuint GetFixedPipelineEmulationFragmentProgramFor(OpenGLContextCache* cache, const FragmentShaderConfig& key);
    // The shader objects may be null (fixed function, replay).
    Qin_LinkedProgramData* GetLinkedProgram(OpenGLContextCache* cache, GLuint vertexShader, GLuint fragmentShader,
                                            const ShaderConstantSource* vertexObject,
                                            const ShaderConstantSource* pixelObject);
    GLuint GetCopyProgram(OpenGLContextCache* cache);
    // Deletes every shader and program but the copy program.
    void ClearCaches(OpenGLContextCache* cache);
    // Moves whenever the caches are emptied: names handed out before are gone.
    unsigned Generation() const { return mGeneration; }
    // Deletes the copy program too; the destructor needs a context then.
    void Release(OpenGLContextCache* cache);

    // The precompiled-shader file. The replay compiles and links
    // everything the file holds; any damage empties the caches, deletes the
    // file and switches the journal off.
    // `folder` and `name`: where the file lives.
    void SeedCacheAndOpenGLWithPrecompiledDataFromFile(OpenGLContextCache* cache, const std::string& folder,
                                                       const std::string& name);
    bool JournalEnabled() const { return !mJournalPath.empty(); }
    // For the journal and the tests: how many compiles and links happened.
    unsigned CompileCount() const { return mCompiles; }
    unsigned LinkCount() const { return mLinks; }

private:
    struct CompiledText {
        std::string text;
        GLuint shader;
    };
    using TextMap = std::unordered_map<ProgramID, std::vector<CompiledText>, ProgramIDHash>;

    GLuint GetCompiled(OpenGLContextCache* cache, TextMap& map, bool vertex, std::uint32_t crc,
                       const std::string& text);
    GLuint Compile(const D3DGLFunctions& gl, GLenum kind, const std::string& text, const char* failure);
    void Link(OpenGLContextCache* cache, Qin_LinkedProgramData& data, GLuint vertex, GLuint fragment);
    void BindAttributes(const D3DGLFunctions& gl, Qin_LinkedProgramData& data);
    // Binds the inputs a vertex text declares, in declaration order, before
    // the program's only link; false when they do not fit the table.
    bool BindDeclaredAttributes(const D3DGLFunctions& gl, Qin_LinkedProgramData& data,
                                const std::vector<std::string>& names);
    void FindLegacyUniforms(const D3DGLFunctions& gl, Qin_LinkedProgramData& data);
    void BindSamplers(const D3DGLFunctions& gl, Qin_LinkedProgramData& data);

    // The journal.
    void CreateEmptyPrecompiledFile();
    void Append(const std::vector<std::uint8_t>& record, const char* what);
    void DisableJournal(bool deleteFile);
    bool FindReference(GLuint shader, bool vertex, journal::ShaderReference* out) const;
    // The program of the pair with these definitions, linked on first use.
    Qin_LinkedProgramData* LinkedProgramWith(OpenGLContextCache* cache, GLuint vertexShader, GLuint fragmentShader,
                                             const std::vector<Qin_ShaderConstant>& definitions);
    bool Replay(OpenGLContextCache* cache, const std::vector<std::uint8_t>& content);

    bool mCore;
    TextMap mVertexTexts;
    TextMap mFragmentTexts;
    std::unordered_map<VertexShaderConfig, GLuint, VertexShaderConfigHash> mFixedVertex;
    std::unordered_map<FragmentShaderConfig, GLuint, FragmentShaderConfigHash> mFixedFragment;
    // Each pair's programs, one for each set of definitions it was used with.
    std::unordered_map<VertexFragmentCombo, std::vector<std::unique_ptr<Qin_LinkedProgramData>>,
                       VertexFragmentComboHash>
        mLinked;
    // The inputs each vertex shader the cache compiled declares.
    std::unordered_map<GLuint, std::vector<std::string>> mVertexInputs;
    GLuint mCopyProgram = 0;
    std::string mJournalFolder;
    std::string mJournalPath; // empty: the journal is off
    bool mLoading = false;
    unsigned mCompiles = 0;
    unsigned mLinks = 0;
    unsigned mGeneration = 0;
};
