// One translation of Direct3D 9 shader byte code to GLSL: the reader
// (version, opcode tables, per-model limits, bounded decoding and the usage
// analysis), the declaration writer, the instruction converters and the
// program framing. Everything a translation needs lives in its
// ShaderTranslation context and its Qin_ShaderData record, so translations
// on several threads, for devices of different profiles, never meet.
#pragma once

#include "common/TextBuffer_HelperClass.h"
#include "d3d9/shaders/shaderTokens.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One literal constant of a program. The translator fills the register and
// the values (floats for def, ints for defi, the first value for defb); the
// rest belongs to the program linker.
struct Qin_ShaderConstant {
    std::uint16_t reg;
    std::uint16_t defined;
    std::uint32_t values[4];
    std::uint8_t linkerData[16];
};
static_assert(sizeof(Qin_ShaderConstant) == 36);

// The vertex shader's variant key: the D3DCOLOR elements of the vertex
// declaration (their x and z travel exchanged), the clip planes of the core
// profile and the texture-coordinate sets of the fixed-function stages.
struct Qin_AsmVertexShaderParameters {
    std::uint8_t colorCount;
    std::uint8_t colors[16][2]; // {usage, usage index}
    std::uint8_t zero;
    std::uint16_t clipPlaneCount;
    std::uint16_t texcoordMask;
};
static_assert(sizeof(Qin_AsmVertexShaderParameters) == 38);
static_assert(offsetof(Qin_AsmVertexShaderParameters, clipPlaneCount) == 34);
static_assert(offsetof(Qin_AsmVertexShaderParameters, texcoordMask) == 36);

// The pixel shader's variant key, one byte per sampler (bits 0-2 kind,
// bits 3-4 channel class), specular, fog table mode (0xFF off) and the GL
// alpha comparison when the program runs the alpha test.
struct FragmentShaderCompileArgs {
    std::uint8_t samplers[16];
    std::uint8_t specularEnable;
    std::uint8_t fogMode;
    std::uint16_t alphaFunction;
};
static_assert(sizeof(FragmentShaderCompileArgs) == 20);

enum SamplerKind : std::uint8_t {
    kSamplerKind2D = 1,
    kSamplerKindCube = 2,
    kSamplerKindVolume = 3,
    kSamplerKindDepth1D = 4,
    kSamplerKindDepth2D = 5,
    kSamplerKindDepthCube = 6,
};

constexpr std::uint8_t kFogOff = 0xFF;

// The limits of a byte-code block the reader accepts.
constexpr std::size_t kShaderMaxBytecodeBytes = 1u << 20;
constexpr int kShaderMaxLoopNesting = 4;
constexpr int kShaderMaxIfNesting = 24;
constexpr int kShaderMaxCallNesting = 4;
constexpr std::size_t kShaderMaxInlinedInstructions = 65536;
// vs_3_0 outputs and ps_3_0 inputs of the usages that travel whole in a
// varying of their own, by usage index 0 to this count - 1.
constexpr std::uint32_t kShaderVaryingIndexCount = 4;

// What one translation writes with: the dialect, where colours, texture
// coordinates and fog travel, and the text. One per translation (or per
// thread that translates), never shared while in use.
class ShaderTranslation {
public:
    // `core`: the OpenGL 3.2 core profile's dialect ("#version 150", std140
    // blocks); else the legacy dialect. `useOnlyVaryings`: the runtime's own
    // varyings in place of the built-in ones (the device sets it with core).
    ShaderTranslation(bool core, bool useOnlyVaryings);

    bool Core() const { return mCore; }
    bool UseOnlyVaryings() const { return mUseOnlyVaryings; }
    TextBuffer& Text() { return mText; }
    // 0 oPos, 1 oFog, 2 oPts.
    const char* RastoutRegisterName(std::uint32_t number) const;

private:
    bool mCore;
    bool mUseOnlyVaryings;
    const char* mRastoutNames[3];
    TextBuffer mText;
};

struct ConversionState;
using ShaderConverter = void (*)(ConversionState&);

struct ShaderInstructionInfo {
    std::uint32_t opcode;
    const char* name;
    bool hasDestination;
    int sourceCount;
    ShaderConverter converter;
    std::uint32_t minVersion;
    std::uint32_t maxVersion;
};

// One instruction as decoded from the byte code, its tokens copied out.
struct ShaderInstruction {
    std::uint32_t token = 0;
    const ShaderInstructionInfo* info = nullptr;
    std::uint32_t dest = 0;
    std::uint32_t destRelative = 0;
    std::uint32_t predicate = 0;
    std::uint32_t sources[4] = {};
    std::uint32_t sourceRelative[4] = {};
    // dcl: usage token, register token; def/defi: register token and four
    // values; defb: register token and value.
    std::uint32_t declaration[5] = {};
    std::uint32_t Opcode() const { return token & shader::kOpcodeMask; }
};

struct ShaderRegisterDecl {
    std::uint32_t usage = 0;
    std::uint32_t usageIndex = 0;
    std::uint32_t token = 0;
    bool declared = false;
};

class Qin_ShaderData {
public:
    Qin_ShaderData() = default;
    Qin_ShaderData(const Qin_ShaderData&) = delete;
    Qin_ShaderData& operator=(const Qin_ShaderData&) = delete;

    // Reads the byte code, never past `readableBytes` nor the hard maximum:
    // decodes every instruction, applies the model's limits and checks that
    // register numbers, declarations and flow control are sound. False,
    // with the reason logged and in Refusal(), when the code is malformed.
    // A null `code` leaves an empty record and succeeds.
    bool Init(const void* code, std::size_t readableBytes);
    void InitLimits();
    // The usage analysis. `args` is the pixel variant key, null for vertex
    // shaders. With relative constant addressing the def values must live
    // in the uniform array: they are handed out (new[]; the caller frees).
    void DetermineUsedRegisters(const FragmentShaderCompileArgs* args, Qin_ShaderConstant** outConstants,
                                unsigned* outCount);
    const ShaderInstructionInfo* IdentifyInstruction(std::uint32_t opcode) const;
    // The parameter token at `cursor` (advanced past it and past its
    // relative token from model 2 on, which goes to `relative`). False when
    // the tokens run past `end`.
    bool ReadParam(const std::uint32_t*& cursor, const std::uint32_t* end, std::uint32_t* token,
                   std::uint32_t* relative) const;
    bool FloatConstantIsLocal(std::uint32_t number) const;
    bool IntConstantIsLocal(std::uint32_t number) const;
    bool BoolConstantIsLocal(std::uint32_t number) const;
    const Qin_ShaderConstant* IntLocal(std::uint32_t number) const;

    void GenerateGLSLDeclarations(TextBuffer& buffer);
    void GenerateShaderBody(TextBuffer& buffer);
    void GenerateInputRegistersAssignments(TextBuffer& buffer);
    void GenerateOutputRegistersAssignments(TextBuffer& buffer);

    std::string GetAttributeRegName(std::uint32_t number) const;
    std::string TexVaryingName(std::uint32_t index) const;
    std::string VColorVaryingName(bool secondary) const;
    std::string PColorVaryingName(bool secondary) const;
    std::string FogVaryingName() const;
    bool InputRegisterIsColor(std::uint32_t number) const;

    const char* Refusal() const { return mRefusal.c_str(); }
    // The refusal came from reaching the readable bound: more readable
    // bytes might have held the rest.
    bool RanOutOfCode() const { return mRanOutOfCode; }
    const std::vector<ShaderInstruction>& Instructions() const { return mDecoded; }

    ShaderTranslation* mContext = nullptr;
    std::uint32_t mVersion = 0;
    int mMajorVersion = 0;
    int mMinorVersion = 0;
    bool mIsPixelShader = false;
    std::size_t mBytecodeLength = 0;
    std::vector<std::uint32_t> mBytecode;

    int mMaxTemporaries = 0;
    int mMaxTextureRegisters = 0;
    int mMaxSamplers = 0;
    int mMaxIntConstants = 0;
    int mMaxFloatConstants = 0;
    int mMaxBoolConstants = 0;
    int mMaxAddressRegisters = 0;
    int mMaxOutputRegisters = 0;
    int mMaxInputRegisters = 0;
    int mMaxAttributes = 0;

    bool mTextureUsed[8] = {};
    bool mTemporaryUsed[32] = {};
    bool mAddressUsed = false;
    bool mInputUsed[12] = {};
    bool mOutputUsed[12] = {};
    bool mAttributeUsed[16] = {};
    bool mTexcoord8Used = false;
    bool mTexcoord9Used = false;
    bool mPredicateUsed = false;
    std::uint32_t mSamplerType[16] = {};
    std::uint32_t mSamplerMapping[16] = {};
    std::uint8_t mBumpSampler = 0xFF;
    std::uint8_t mBumpLuminanceSampler = 0xFF;
    std::uint32_t mMaxLoopDepth = 0;
    bool mUsesVPos = false;
    bool mUsesPositionFix = false;
    bool mWritesFog = false;
    bool mRelativeConstants = false;
    // One past the highest float register the code reads by number (the
    // rows of a matrix macro included); the core dialect's block declares
    // only these, unless the code indexes its constants.
    int mFloatConstantsRead = 0;
    // The same for the int and bool registers, which are only ever read by
    // number: a shader that reads none has no block of them.
    int mIntConstantsRead = 0;
    int mBoolConstantsRead = 0;
    bool mAlphaTestInShader = false;
    bool mWritesPointSize = false;

    ShaderRegisterDecl mInputDecl[16];
    ShaderRegisterDecl mOutputDecl[12];

    std::vector<Qin_ShaderConstant> mFloatLocals;
    std::vector<Qin_ShaderConstant> mIntLocals;
    std::vector<Qin_ShaderConstant> mBoolLocals;

    int mLoopDepth = 0;
    int mLoopRegisterDepth = 0;
    const ShaderInstructionInfo* mInstructions = nullptr;
    const Qin_AsmVertexShaderParameters* mAsmParams = nullptr;

private:
    struct Subroutine {
        std::uint32_t label = 0;
        std::size_t first = 0; // after the label instruction
        std::size_t end = 0;   // the ret that closes it
        // Filled by the call analysis.
        int state = 0; // 0 not visited, 1 visiting, 2 done
        int loopDepth = 0;
        int callDepth = 0;
        std::size_t inlinedSize = 0;
    };

    bool Refuse(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Decode(const std::uint32_t* code, std::size_t tokenLimit);
    bool CheckVersion();
    bool CheckRegister(std::uint32_t token, std::uint32_t relative, bool destination, const ShaderInstruction& instr);
    bool CheckInstruction(const ShaderInstruction& instr);
    bool CheckDeclaration(const ShaderInstruction& instr);
    bool CheckStructure();
    bool CheckRange(std::size_t first, std::size_t end, bool inSubroutine);
    bool AnalyseSubroutine(Subroutine& subroutine, int nesting);
    bool AnalyseRange(std::size_t first, std::size_t end, int nesting, int* loopDepth, int* callDepth,
                      std::size_t* size);
    Subroutine* FindSubroutine(std::uint32_t label);
    void EmitRange(TextBuffer& buffer, std::size_t first, std::size_t end);
    void EmitInstruction(TextBuffer& buffer, const ShaderInstruction& instr);
    void NoteParameter(std::uint32_t token, std::uint32_t relative);

    std::vector<ShaderInstruction> mDecoded;
    std::size_t mMainEnd = 0;
    std::vector<Subroutine> mSubroutines;
    std::string mRefusal;
    bool mLimitsSet = false;
    bool mRanOutOfCode = false;
    std::uint32_t mDeclaredSamplers = 0;
};

// The length in bytes (end token included) of the byte code at `code`,
// read within `readableBytes`; 0 when the code is malformed (the reason is
// logged) or null. `outIsPixel` receives 1 for a pixel shader, else 0.
std::size_t Shader_MeasureBytecode(const void* code, std::size_t readableBytes, int* outIsPixel);

// The varyings of the usages that travel whole from a vs_3_0 output to a
// ps_3_0 input, declared and zeroed by every vertex program so that it
// links with any pixel program.
void Shader_DeclareOwnVaryingOutputs(TextBuffer& buffer, const char* qualifier);
void Shader_ZeroOwnVaryingOutputs(TextBuffer& buffer);

// 256: the vertex-shader float constants the device advertises.
int GetSafeVertexShaderConstLimit();

// The translation entry points. They write the whole program into the
// context's text and copy it to `out`. `readableBytes` bounds the reading.
// False, with `out` untouched, when the byte code is refused or (pixel) the
// fog mode is none of 0-3 and 0xFF.
bool BytecodeVSToGLSLText(ShaderTranslation& context, const void* code, std::size_t readableBytes, std::string* out,
                          Qin_ShaderConstant** outConstants, unsigned* outCount,
                          const Qin_AsmVertexShaderParameters& params, bool* outSetsPointSize);
bool BytecodePSToGLSLText(ShaderTranslation& context, const void* code, std::size_t readableBytes, std::string* out,
                          Qin_ShaderConstant** outConstants, unsigned* outCount,
                          const FragmentShaderCompileArgs& args);
