// Whole programs: the vertex and pixel entry points with the framing around
// the body (input and output copies of model 3, the vertex epilogue, the
// pixel alpha test and fog).
#include "d3d9/shaders/shaderConverters.h"

#include "common/logging.h"

using namespace shader;

namespace {

// Builds the swizzle for a declaration's write mask. It takes one letter per set bit, in x, y, z,
// w order, from letters. A full or empty mask gives no suffix, so the whole register is copied.
// With the x and z bits set it returns ".xz" for "xyzw" and ".rb" for "rgba".
std::string DeclarationSuffix(std::uint32_t token, const char* letters)
{
    std::uint32_t mask = token & kWriteMaskMask;
    if (mask == kMaskXYZW || mask == 0)
        return std::string();
    std::string suffix = ".";
    for (int c = 0; c < 4; ++c)
        if (mask & (kMaskX << c))
            suffix += letters[c];
    return suffix;
}

} // namespace

void Qin_ShaderData::GenerateOutputRegistersAssignments(TextBuffer& buffer)
{
    // Walks the twelve output registers of model 3 and copies each declared one into the GL output
    // that its usage names. The same suffix sits on both sides, so only the declared components
    // are written.
    for (std::uint32_t i = 0; i < 12; ++i) {
        const ShaderRegisterDecl& decl = mOutputDecl[i];
        if (!decl.declared)
            continue;
        std::string suffix = DeclarationSuffix(decl.token, "xyzw");
        const char* s = suffix.c_str();
        switch (decl.usage) {
        case kUsagePosition:
        case kUsagePositionT:
            // A position with a nonzero usage index is logged but is still written to gl_Position.
            if (decl.usageIndex != 0)
                Qin_Log(QIN_LOG_ERROR, "Trying to use vertex shader 3.0 output position register > 0.");
            buffer.AddText("gl_Position%s = OUT[%u]%s;\n", s, i, s);
            break;
        case kUsageTexcoord:
            buffer.AddText("%s%s = OUT[%u]%s;\n", TexVaryingName(decl.usageIndex).c_str(), s, i, s);
            break;
        case kUsageColor:
            // Colours beyond index 1 have no varying to carry them, so they are logged and left
            // unwritten.
            if (decl.usageIndex > 1) {
                Qin_Log(QIN_LOG_ERROR, "Can't assign OUT to output parameter: dcl_colorX declared, where X > 1!");
                break;
            }
            buffer.AddText("%s%s = OUT[%u]%s;\n", VColorVaryingName(decl.usageIndex == 1).c_str(), s, i, s);
            // Unless only varyings are used, the back-face built-ins get the same value, with
            // index 1 going to the secondary one.
            if (!mContext->UseOnlyVaryings())
                buffer.AddText("%s%s = OUT[%u]%s;\n", decl.usageIndex ? "gl_BackSecondaryColor" : "gl_BackColor", s, i, s);
            break;
        case kUsagePSize:
            // The device enables program point size for such a shader.
            buffer.AddText("gl_PointSize = OUT[%u].x;\n", i);
            break;
        default:
            // Travels whole, matched by (usage, index) on the pixel side.
            buffer.AddText("%s = OUT[%u];\n", Shader_OwnVaryingName(decl.usage, decl.usageIndex).c_str(), i);
            // Fog index 0 also feeds the scalar fog varying from its x component, which the pixel
            // side's fog blend reads.
            if (decl.usage == kUsageFog && decl.usageIndex == 0)
                buffer.AddText("%s = OUT[%u].x;\n", FogVaryingName().c_str(), i);
            break;
        }
    }
}

void Qin_ShaderData::GenerateInputRegistersAssignments(TextBuffer& buffer)
{
    // Shaders below model 3 read their inputs directly, so there is nothing to copy.
    if (mMajorVersion < 3)
        return;
    for (std::uint32_t i = 0; i < 12; ++i) {
        const ShaderRegisterDecl& decl = mInputDecl[i];
        if (!decl.declared)
            continue;
        std::string suffix = DeclarationSuffix(decl.token, "rgba");
        const char* s = suffix.c_str();
        switch (decl.usage) {
        case kUsageTexcoord:
            buffer.AddText("IN[%u]%s = %s%s;\n", i, s, TexVaryingName(decl.usageIndex).c_str(), s);
            break;
        case kUsageColor:
            if (decl.usageIndex > 1) {
                Qin_Log(QIN_LOG_WARNING, "dcl_colorX declared, where X > 1! Assigning zero vector to this.");
                // The zero vector keeps IN[i] defined for the shader body.
                buffer.AddText("IN[%u]%s = vec4( 0.0, 0.0, 0.0, 0.0 )%s;\n", i, s, s);
                break;
            }
            // The varying is wrapped in vec4 before the suffix is applied, and index 1 reads the
            // secondary colour varying.
            buffer.AddText("IN[%u]%s = vec4(%s)%s;\n", i, s, PColorVaryingName(decl.usageIndex == 1).c_str(), s);
            break;
        case kUsagePosition:
        case kUsagePSize:
        case kUsagePositionT:
            // These usages get no varying from the vertex side, so IN[i] is not written.
            Qin_Log(QIN_LOG_ERROR, "Trying to use pixel shader 3.0 input register, which has been declared with usage "
                                   "that is never passed to pixel shader.");
            break;
        default:
            buffer.AddText("IN[%u]%s = %s%s;\n", i, s, Shader_OwnVaryingName(decl.usage, decl.usageIndex).c_str(), s);
            break;
        }
    }
}

bool BytecodeVSToGLSLText(ShaderTranslation& context, const void* code, std::size_t readableBytes, std::string* out,
                          Qin_ShaderConstant** outConstants, unsigned* outCount,
                          const Qin_AsmVertexShaderParameters& params, bool* outSetsPointSize)
{
    Qin_ShaderData data;
    data.mContext = &context;
    data.mAsmParams = &params;
    // A null pointer or bytecode that Init rejects ends the translation before any text is
    // produced, and the outputs are left untouched.
    if (!code || !data.Init(code, readableBytes))
        return false;
    if (data.mIsPixelShader) {
        Qin_Log(QIN_LOG_WARNING, "Shader byte code refused: a pixel shader given as a vertex shader");
        return false;
    }
    // No compile args are passed for a vertex shader; the constants the bytecode defines come back
    // through outConstants and outCount.
    data.DetermineUsedRegisters(nullptr, outConstants, outCount);

    // The context's shared text buffer is cleared and reused, so the previous translation's text
    // is gone; the result is copied out at the end.
    TextBuffer& text = context.Text();
    text.Clear();
    data.GenerateGLSLDeclarations(text);
    data.GenerateShaderBody(text);
    if (data.mMajorVersion >= 3)
        data.GenerateOutputRegistersAssignments(text);
    // Zero is written to the fog varying when the shader never sets fog, so the pixel fog blend
    // always reads a defined value.
    if (!data.mWritesFog)
        text.AddText("%s = 0.0;\n", data.FogVaryingName().c_str());
    if (context.Core()) {
        // At most six clip planes are written: a count of 8 produces distances 0 to 5 only.
        unsigned planes = params.clipPlaneCount > 6 ? 6 : params.clipPlaneCount;
        for (unsigned i = 0; i < planes; ++i)
            text.AddText("gl_ClipDistance[%u] = dot( ClipPlanes[%u], gl_Position );\n", i, i);
    }
    // Maps Direct3D clip space to GL's. The y value is scaled by PositionFix.y, and xy is offset
    // by w times PositionFix.zw so the offset survives the divide by w. Then z moves from [0, w]
    // to [-w, w]: z = 0 becomes -w and z = w stays w.
    text.AddText("gl_Position.y *= PositionFix.y;\n");
    text.AddText("gl_Position.xy += gl_Position.ww * PositionFix.zw;\n");
    text.AddText("gl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n");
    text.AddText("}\n");
    out->assign(text.Text(), std::size_t(text.Length()));
    // outSetsPointSize may be null.
    if (outSetsPointSize)
        *outSetsPointSize = data.mWritesPointSize;
    return true;
}

bool BytecodePSToGLSLText(ShaderTranslation& context, const void* code, std::size_t readableBytes, std::string* out,
                          Qin_ShaderConstant** outConstants, unsigned* outCount, const FragmentShaderCompileArgs& args)
{
    // Only fog modes 0 to 3 and kFogOff are accepted; any other mode fails before the bytecode is
    // parsed.
    if (args.fogMode > 3 && args.fogMode != kFogOff) {
        Qin_Log(QIN_LOG_ERROR, "Unknown fog type while compiling pixel shader!");
        return false;
    }
    Qin_ShaderData data;
    data.mContext = &context;
    if (!code || !data.Init(code, readableBytes))
        return false;
    if (!data.mIsPixelShader) {
        Qin_Log(QIN_LOG_WARNING, "Shader byte code refused: a vertex shader given as a pixel shader");
        return false;
    }
    // Unlike the vertex case, the compile args take part in choosing the used registers.
    data.DetermineUsedRegisters(&args, outConstants, outCount);
    // r0 is the result of a 1.x shader, written or not.
    if (data.mMajorVersion == 1)
        data.mTemporaryUsed[0] = true;

    TextBuffer& text = context.Text();
    text.Clear();
    data.GenerateGLSLDeclarations(text);
    data.GenerateInputRegistersAssignments(text);
    data.GenerateShaderBody(text);

    const char* target = context.Core() ? "FragData[0]" : "gl_FragData[0]";
    // A 1.x shader's result is still in Temporary0 at this point, so the alpha test reads it
    // there, and the copy into the render target comes after the test.
    const char* tested = data.mMajorVersion >= 2 ? target : "Temporary0";
    // 0x0200 discards every fragment. Each other case discards when its comparison with AlphaRef
    // holds, so 0x0201 keeps only fragments whose alpha is below AlphaRef. Any other value emits
    // no test.
    switch (args.alphaFunction) {
    case 0x0200: text.AddText("discard;\n"); break;
    case 0x0201: text.AddText("if( %s.a >= AlphaRef ) discard;\n", tested); break;
    case 0x0202: text.AddText("if( %s.a != AlphaRef ) discard;\n", tested); break;
    case 0x0203: text.AddText("if( %s.a > AlphaRef ) discard;\n", tested); break;
    case 0x0204: text.AddText("if( %s.a <= AlphaRef ) discard;\n", tested); break;
    case 0x0205: text.AddText("if( %s.a == AlphaRef ) discard;\n", tested); break;
    case 0x0206: text.AddText("if( %s.a < AlphaRef ) discard;\n", tested); break;
    default: break;
    }
    if (data.mMajorVersion == 1)
        text.AddText("%s = Temporary0;\n", target);

    // Model 3 shaders get no fog here. For the others, the fog factor blends the fog colour into
    // the target's rgb.
    if (data.mMajorVersion < 3 && args.fogMode != kFogOff) {
        // The prefix is joined straight onto the field names, giving GlFogcolor and GlFogdensity
        // in core and gl_Fog.color in legacy.
        const char* f = context.Core() ? "GlFog" : "gl_Fog.";
        std::string varying = data.FogVaryingName();
        const char* v = varying.c_str();
        switch (args.fogMode) {
        // Mode 0 uses the fog varying itself as the factor, clamped to [0, 1]; mix gives the fog
        // colour at 0 and the shaded colour at 1.
        case 0:
            text.AddText("%s.rgb = mix( %scolor.rgb, %s.rgb, clamp( %s, 0.0, 1.0 ) );\n", target, f, target, v);
            break;
        case 1:
            // Direct3D's exponential fog: f = e^-(d * density).
            text.AddText("float fogFactor = exp( - %s * %sdensity );\n", v, f);
            break;
        case 2:
            // f = e^-((d * density)^2).
            text.AddText("float fogFactor = exp( - %s * %s * %sdensity * %sdensity );\n", v, v, f, f);
            break;
        default:
            // Linear fog: with end 100 and scale 0.01, a fog value of 25 gives 0.75, which keeps
            // three quarters of the shaded colour.
            text.AddText("float fogFactor = ( %send - %s ) * %sscale;\n", f, v, f);
            break;
        }
        if (args.fogMode != 0)
            text.AddText("%s.rgb = mix( %scolor.rgb, %s.rgb, clamp( fogFactor, 0.0, 1.0 ) );\n", target, f, target);
    }
    text.AddText("}\n");
    out->assign(text.Text(), std::size_t(text.Length()));
    return true;
}
