// The fixed-function vertex pipeline of one key as a GLSL vertex program:
// position (pre-transformed, blended or plain), lighting, fog, clip planes
// and texture coordinates, in the core dialect (std140 blocks the device
// fills) or the legacy one (OpenGL's built-in state).
#include "common/TextBuffer_HelperClass.h"
#include "d3d9/shaders/fixedFunction.h"
#include "d3d9/shaders/fixedFunctionNames.h"
#include "d3d9/shaders/shaderData.h"

#include <string>

using namespace fixedfunction;

namespace {

// This is the number of LightSources the blocks declare, and the cap on the spot, directional and
// point lights together.
constexpr int kMaxLights = 8;

// The member order and types fix the std140 offsets the device writes these blocks at, so a change
// here must match the code that fills them.
const char* const kCommonBlock = "layout(std140) uniform CommonVariables {\n\tvec4 PositionFix;\n\tvec4 GlFogcolor;\n"
                                 "\tfloat GlFogdensity;\n\tfloat GlFogend;\n\tfloat GlFogscale;\n\tfloat AlphaRef;\n"
                                 "\tvec4 ClipPlanes[6];\n};\n\n";
const char* const kVertexBlock =
    "layout(std140) uniform FixedPipelineVertexOnly {\n\tmat4 ModelViewMatrix;\n\tmat4 ProjectionMatrix;\n"
    "\tmat4 ModelViewProjectionMatrix;\n\tmat4 ViewTransform;\n\tvec4 ViewportSizes;\n\tmat3 NormalMatrix;\n};\n\n";
const char* const kRareBlock =
    "struct LightSource {\n\tvec4 ambient;\n\tvec4 diffuse;\n\tvec4 specular;\n\tvec4 position;\n"
    "\tvec3 spotDirection;\n\tfloat spotExponent;\n\tfloat spotCosCutoff;\n\tfloat constantAttenuation;\n"
    "\tfloat linearAttenuation;\n\tfloat quadraticAttenuation;\n};\n\n"
    "struct MaterialInfo {\n\tvec4 emission;\n\tvec4 ambient;\n\tvec4 diffuse;\n\tvec4 specular;\n"
    "\tfloat shininess;\n};\n\n"
    "layout(std140) uniform FixedPipelineVertexOnlyRare {\n\tmat4 TextureMatrix[8];\n\tmat4 WorldTransforms[4];\n"
    "\tLightSource LightSources[8];\n\tvec4 LightModelAmbient;\n\tMaterialInfo Material;\n};\n\n";

// Direct3D's products: a zero matrix element gives 0 whatever it meets,
// a component the game never wrote (NaN or infinity) included, where
// OpenGL's give NaN and the primitive is lost (a 2D interface drawn with z
// left unset under a projection that ignores z). Each term is chosen, not
// multiplied by a mask, which would keep the NaN: GLSL lets the operand a
// choice leaves out have no effect on the result, however the compiler
// arranges the arithmetic. The core dialect chooses four components at a
// time; the legacy one (GLSL 1.20) has only the scalar choice.
void DeclareTransform(TextBuffer& out, bool core)
{
    // Qin_Transform stands in for m * v, one matrix column at a time.
    out.AddText("\nvec4 Qin_Transform( mat4 m, vec4 v )\n{\n\tvec4 r = vec4( 0.0 );\n");
    if (core)
        out.AddText("\tvec4 zero = vec4( 0.0 );\n");
    for (int c = 0; c < 4; ++c) {
        char component = "xyzw"[c];
        if (core) {
            // equal gives a bvec4 per column; mix takes zero wherever the matrix element is zero.
            // For example, column (0, 2, 0, 0) times v.x = NaN adds (0, NaN, 0, 0).
            out.AddText("\tr += mix( m[%d] * v.%c, zero, equal( m[%d], zero ) );\n", c, component, c);
            continue;
        }
        // Only the first column declares term; the later columns reuse it.
        out.AddText("\t%sterm = m[%d] * v.%c;\n\tr += vec4(", c ? "" : "vec4 ", c, component);
        for (int k = 0; k < 4; ++k)
            out.AddText(" m[%d].%c == 0.0 ? 0.0 : term.%c%s", c, "xyzw"[k], "xyzw"[k], k < 3 ? "," : " );\n");
    }
    out.AddText("\treturn r;\n}\n");
}

class VertexWriter {
public:
    explicit VertexWriter(const VertexShaderConfig& key) : mKey(key)
    {
        // The blend count is clamped to 3 and forced to 0 for pre-transformed positions, which are
        // never blended.
        mCore = key.flags & kVertexKeyCore;
        mOwn = key.flags & kVertexKeyOwnVaryings;
        mPositionT = key.flags & kVertexKeyPositionT;
        mBlend = mPositionT ? 0 : (key.vertexBlend > 3 ? 3 : key.vertexBlend);
        int spot = int((key.lights >> 8) & 15);
        int directional = int((key.lights >> 12) & 15);
        int point = int((key.lights >> 16) & 15);
        // More than the device ever sorts in: the first eight, spot first.
        mSpot = spot > kMaxLights ? kMaxLights : spot;
        mDirectional = directional > kMaxLights - mSpot ? kMaxLights - mSpot : directional;
        mPoint = point > kMaxLights - mSpot - mDirectional ? kMaxLights - mSpot - mDirectional : point;
        // Pre-transformed vertices are never lit. Lighting with no lights takes the
        // ambient-and-emissive path alone.
        bool lighting = (key.flags & kVertexKeyLighting) && !mPositionT;
        mLit = lighting && mSpot + mDirectional + mPoint > 0;
        mLightingWithoutLights = lighting && !mLit;
        mFog = key.flags & kVertexKeyFog;
    }

    std::string Generate();

private:
    // Dialect names.
    std::string Matrix(const char* name) const { return mCore ? name : std::string("gl_") + name; }
    std::string Light(int i) const
    {
        return (mCore ? "LightSources[" : "gl_LightSource[") + std::to_string(i) + "]";
    }
    const char* MaterialName() const { return mCore ? "Material" : "gl_FrontMaterial"; }
    const char* LightModelAmbient() const { return mCore ? "LightModelAmbient" : "gl_LightModel.ambient"; }
    std::string Fog(const char* member) const { return (mCore ? "GlFog" : "gl_Fog.") + std::string(member); }
    std::string World(int k) const
    {
        return mCore ? "WorldTransforms[" + std::to_string(k) + "]" : "WorldTransforms" + std::to_string(k);
    }
    std::string TextureMatrix(int i) const
    {
        return (mCore ? "TextureMatrix[" : "gl_TextureMatrix[") + std::to_string(i) + "]";
    }
    const char* DiffuseOut() const { return mOwn ? "Qin_VaryingColor[0]" : "gl_FrontColor"; }
    const char* SpecularOut() const { return mOwn ? "Qin_VaryingColor[1]" : "gl_FrontSecondaryColor"; }
    const char* FogOut() const { return mOwn ? "Qin_VaryingFog" : "gl_FogFragCoord"; }
    std::string TexOut(int i) const
    {
        return (mOwn ? "Qin_VaryingTex[" : "gl_TexCoord[") + std::to_string(i) + "]";
    }
    const char* Position() const { return mPositionT ? "Qin_AttrPositionT0" : "Qin_AttrPosition0"; }

    std::string MaterialSource(int shift, const char* member);
    void EyePosition();
    void Normal();
    void WritePosition();
    void WriteColours();
    void WriteLight(int index, int kind);
    void WriteVertexFog();
    void WriteClipPlanes();
    void WriteTextureCoordinates();
    void Declarations(TextBuffer& out);

    // Only a reference is held, so the key must outlive the writer, as it does inside
    // GenerateProgram.
    const VertexShaderConfig& mKey;
    bool mCore, mOwn, mPositionT, mLit, mLightingWithoutLights, mFog;
    int mBlend, mSpot, mDirectional, mPoint;
    // The body is written first. Declarations are built afterwards because the mRead* flags and
    // mTransforms are only known once the body exists.
    TextBuffer mBody;
    bool mEyeDone = false;
    bool mNormalDone = false;
    bool mFogCoord = false;
    bool mTransforms = false;
    bool mReadNormal = false;
    bool mReadColor[2] = {};
    bool mReadTexCoord[8] = {};
    // The position in world space the core clip distances test.
    std::string mWorldPosition;
};

// Each helper here writes its GLSL declaration at most once, guarded by its flag, so several
// callers can ask for it.
void VertexWriter::EyePosition()
{
    if (mEyeDone)
        return;
    mEyeDone = true;
    // The blended path reads position, which WritePosition declares; Generate's order calls
    // WritePosition before any caller of this.
    if (mBlend) {
        // The blended position in view space, written before the eye is
        // asked for (WritePosition).
        mBody.AddText("\tvec4 eyeCoordPosition = position;\n");
    } else {
        mBody.AddText("\tvec4 eyeCoordPosition = %s * %s;\n", Matrix("ModelViewMatrix").c_str(), Position());
    }
    // eyeCoordPos3 is the eye position divided by w, which lighting and fog measure from.
    mBody.AddText("\tvec3 eyeCoordPos3 = eyeCoordPosition.xyz / eyeCoordPosition.w;\n");
}

void VertexWriter::Normal()
{
    if (mNormalDone)
        return;
    mNormalDone = true;
    mReadNormal = true;
    if (mBlend) {
        // Normals are directions: the world matrices' translations stay out.
        mBody.AddText("\tvec4 normal = vec4( 0.0 );\n");
        // The last weight is 1 minus the others, so mBlend = 2 blends three world matrices with x,
        // y and 1 - x - y.
        const char* weights[4][4] = {{nullptr},
                                     {"blendWeights.x", "( 1.0 - blendWeights.x )"},
                                     {"blendWeights.x", "blendWeights.y", "( 1.0 - blendWeights.x - blendWeights.y )"},
                                     {"blendWeights.x", "blendWeights.y", "blendWeights.z",
                                      "( 1.0 - blendWeights.x - blendWeights.y - blendWeights.z )"}};
        for (int k = 0; k <= mBlend; ++k)
            mBody.AddText("\tnormal += %s * ( %s * vec4( Qin_AttrNormal0, 0.0 ) );\n", World(k).c_str(),
                          weights[mBlend][k]);
        // ViewTransform is applied after the weighted sum because the world matrices carry no view
        // part.
        mBody.AddText("\tnormal = ViewTransform * normal;\n");
        if (mKey.flags & kVertexKeyNormalize)
            mBody.AddText("\tnormal.xyz = normalize( normal.xyz );\n");
        return;
    }
    // The unblended normal goes through NormalMatrix alone.
    mBody.AddText("\tvec4 normal = vec4( Qin_AttrNormal0, 0.0 );\n");
    mBody.AddText("\tnormal.xyz = %s * normal.xyz;\n", Matrix("NormalMatrix").c_str());
    if (mKey.flags & kVertexKeyNormalize)
        mBody.AddText("\tnormal.xyz = normalize( normal.xyz );\n");
}

void VertexWriter::WritePosition()
{
    bool tableFog = mFog && (mKey.flags & kVertexKeyTableFog);
    std::uint32_t fogMode = (mKey.flags >> kVertexKeyFogModeShift) & 3;
    // Vertex fog needs a vertex fog mode; with mode none, Generate takes fog from the specular
    // colour's alpha instead.
    bool vertexFog = mFog && !tableFog && fogMode != kFogNone;
    const char* P = Position();
    // A pre-transformed position is shifted by ViewportSizes.xy and divided by ViewportSizes.zw
    // plus (-1, 1). Then x, y and z are scaled by 1 / w, and w becomes that reciprocal.
    if (mPositionT) {
        mBody.AddText("\tgl_Position = %s;\n", P);
        mBody.AddText("\tgl_Position.xy = gl_Position.xy - ViewportSizes.xy;\n");
        mBody.AddText("\tgl_Position.xy = gl_Position.xy / ViewportSizes.zw + vec2( -1.0, 1.0 );\n");
        mBody.AddText("\tfloat rhw = 1.0 / gl_Position.w;\n");
        mBody.AddText("\tgl_Position.xyz *= rhw;\n");
        mBody.AddText("\tgl_Position.w = rhw;\n");
        if (tableFog)
            mBody.AddText("\t%s = abs( gl_Position.z );\n", FogOut());
        else if (vertexFog) {
            mBody.AddText("\tfloat fogCoord = abs( gl_Position.z );\n");
            mFogCoord = true;
        }
        // With no world matrices involved, the raw position is the one clip planes test.
        mWorldPosition = P;
        return;
    }
    if (mBlend) {
        const char* weights[4][4] = {{nullptr},
                                     {"blendWeights.x", "( 1.0 - blendWeights.x )"},
                                     {"blendWeights.x", "blendWeights.y", "( 1.0 - blendWeights.x - blendWeights.y )"},
                                     {"blendWeights.x", "blendWeights.y", "blendWeights.z",
                                      "( 1.0 - blendWeights.x - blendWeights.y - blendWeights.z )"}};
        mBody.AddText("\tvec4 blendWeights = Qin_AttrBlendWeight0;\n");
        mBody.AddText("\tvec4 position = vec4( 0.0 );\n");
        for (int k = 0; k <= mBlend; ++k)
            mBody.AddText("\tposition += Qin_Transform( %s, %s * %s );\n", World(k).c_str(), weights[mBlend][k], P);
        // The world position is saved before the view transform for core clip distances.
        mBody.AddText("\tvec4 worldPosition = position;\n");
        mBody.AddText("\tposition = Qin_Transform( ViewTransform, position );\n");
        mBody.AddText("\tgl_Position = Qin_Transform( %s, position );\n", Matrix("ProjectionMatrix").c_str());
        mWorldPosition = "worldPosition";
    } else {
        mBody.AddText("\tgl_Position = Qin_Transform( %s, %s );\n", Matrix("ModelViewProjectionMatrix").c_str(), P);
        // The world position needs only the first world matrix; it is read only by core clip
        // distances.
        mWorldPosition = World(0) + " * " + P;
    }
    // This makes Declarations emit Qin_Transform, which both paths above call.
    mTransforms = true;
    // The eye position is declared here when fog or lighting needs it, since lighting reads
    // eyeCoordPos3 later.
    if (mFog || mLit)
        EyePosition();
    if (tableFog) {
        // Pixel fog runs on depth (eye-space w under a perspective
        // projection, z under an affine one: both the eye's z here), never
        // on the distance from the eye, which is vertex range fog's alone.
        mBody.AddText("\t%s = abs( eyeCoordPos3.z );\n", FogOut());
    } else if (vertexFog) {
        if (mKey.flags & kVertexKeyRangeFog)
            mBody.AddText("\tfloat fogCoord = length( eyeCoordPos3 );\n");
        else
            mBody.AddText("\tfloat fogCoord = abs( eyeCoordPos3.z );\n");
        mFogCoord = true;
    }
}

std::string VertexWriter::MaterialSource(int shift, const char* member)
{
    // Source 1 takes the diffuse colour and 2 the specular one, each only when the declaration has
    // it; anything else falls back to the material.
    std::uint32_t source = (mKey.lights >> shift) & 3;
    // Without colour vertex every colour comes from the material.
    if (mKey.flags & kVertexKeyColorVertex) {
        if (source == 1 && (mKey.flags & kVertexKeyDiffuse)) {
            mReadColor[0] = true;
            // The bgra swizzle swaps the red and blue components of the attribute.
            return "Qin_AttrColor0.bgra";
        }
        if (source == 2 && (mKey.flags & kVertexKeySpecular)) {
            mReadColor[1] = true;
            return "Qin_AttrColor1.bgra";
        }
    }
    return std::string(MaterialName()) + "." + member;
}

void VertexWriter::WriteLight(int index, int kind)
{
    std::string L = Light(index);
    const char* l = L.c_str();
    mBody.AddText("\n\t// Light %d\n\t{\n", index);
    // Kind 0 is a spot light, 1 directional and 2 point; only directional lights skip distance
    // attenuation.
    bool attenuated = kind != 1;
    if (attenuated) {
        mBody.AddText("\t\tvec3 surfaceToLight = %s.position.xyz - eyeCoordPos3;\n", l);
        mBody.AddText("\t\tfloat lightDistance = length( surfaceToLight );\n");
        mBody.AddText("\t\tsurfaceToLight = normalize( surfaceToLight );\n");
        // For example, constant 1, linear 0.5 and quadratic 0 at distance 2 give attenuation 1 /
        // (1 + 2 * 0.5) = 0.5.
        mBody.AddText("\t\tfloat attenuation = 1.0 / ( %s.constantAttenuation + lightDistance * ( "
                      "%s.linearAttenuation + lightDistance * %s.quadraticAttenuation ) );\n",
                      l, l, l);
        if (kind == 0) {
            mBody.AddText("\t\tfloat spotDot = dot( -surfaceToLight, normalize( %s.spotDirection ) );\n", l);
            // Outside the cutoff cone the light adds no ambient, diffuse or specular term for this
            // vertex.
            mBody.AddText("\t\tfloat spotlightFactor = spotDot < %s.spotCosCutoff ? 0.0 : pow( spotDot, "
                          "%s.spotExponent );\n",
                          l, l);
            mBody.AddText("\t\tattenuation *= spotlightFactor;\n");
        }
    } else {
        mBody.AddText("\t\tvec3 surfaceToLight = normalize( -%s.spotDirection );\n", l);
    }
    mBody.AddText("\t\tvec3 halfVector = normalize( halfwayVectorComponent + surfaceToLight );\n");
    mBody.AddText("\t\tfloat normDotLightDir = max( 0.0, dot( normal.xyz, surfaceToLight ) );\n");
    mBody.AddText("\t\tfloat normDotHalfway = max( 0.0, dot( normal.xyz, halfVector ) );\n");
    // The zero guard avoids pow(0, y), which GLSL leaves undefined for y <= 0.
    mBody.AddText("\t\tfloat powerFactor = normDotHalfway == 0.0 ? 0.0 : pow( normDotHalfway, %s.shininess );\n",
                  MaterialName());
    const char* times = attenuated ? " * attenuation" : "";
    mBody.AddText("\t\tambientLighting += %s.ambient%s;\n", l, times);
    mBody.AddText("\t\tdiffuseLighting += %s.diffuse * normDotLightDir%s;\n", l, times);
    mBody.AddText("\t\tspecularLighting += %s.specular * powerFactor%s;\n", l, times);
    mBody.AddText("\t}\n");
}

void VertexWriter::WriteColours()
{
    // Without lighting, the colours pass through from the declaration or default to white diffuse
    // and black specular.
    if (!mLit && !mLightingWithoutLights) {
        if (mKey.flags & kVertexKeyDiffuse) {
            mReadColor[0] = true;
            mBody.AddText("\t%s = Qin_AttrColor0.bgra;\n", DiffuseOut());
        } else {
            mBody.AddText("\t%s = vec4( 1.0 );\n", DiffuseOut());
        }
        if (mKey.flags & kVertexKeySpecular) {
            mReadColor[1] = true;
            mBody.AddText("\t%s = Qin_AttrColor1.bgra;\n", SpecularOut());
        } else {
            mBody.AddText("\t%s = vec4( 0.0 );\n", SpecularOut());
        }
        return;
    }
    std::string ambient = MaterialSource(0, "ambient");
    std::string emissive = MaterialSource(4, "emission");
    mBody.AddText("\tvec4 materialAmbient = %s;\n", ambient.c_str());
    mBody.AddText("\tvec4 materialEmissive = %s;\n", emissive.c_str());
    // Lighting with no lights gives the global ambient times the material ambient plus emissive,
    // with no specular.
    if (mLightingWithoutLights) {
        mBody.AddText("\tvec4 summaryNoLightsColor = clamp( %s * materialAmbient + materialEmissive, 0.0, 1.0 );\n",
                      LightModelAmbient());
        mBody.AddText("\t%s = summaryNoLightsColor;\n", DiffuseOut());
        mBody.AddText("\t%s = vec4( 0.0 );\n", SpecularOut());
        return;
    }
    Normal();
    std::string diffuse = MaterialSource(2, "diffuse");
    std::string specular = MaterialSource(6, "specular");
    mBody.AddText("\tvec4 materialDiffuse = %s;\n", diffuse.c_str());
    mBody.AddText("\tvec4 materialSpecular = %s;\n", specular.c_str());
    mBody.AddText("\tvec4 ambientLighting = %s;\n", LightModelAmbient());
    mBody.AddText("\tvec4 diffuseLighting = vec4( 0.0 );\n\tvec4 specularLighting = vec4( 0.0 );\n");
    // With a local viewer the halfway vector uses the direction to the eye; otherwise the eye is
    // treated as at infinity along +z.
    if (mKey.flags & kVertexKeyLocalViewer)
        mBody.AddText("\tvec3 halfwayVectorComponent = -normalize( eyeCoordPos3 );\n");
    else
        mBody.AddText("\tvec3 halfwayVectorComponent = vec3( 0.0, 0.0, 1.0 );\n");
    // Indices run spot lights first, then directional, then point, matching the order the counts
    // were clamped in.
    int light = 0;
    for (int i = 0; i < mSpot; ++i)
        WriteLight(light++, 0);
    for (int i = 0; i < mDirectional; ++i)
        WriteLight(light++, 1);
    for (int i = 0; i < mPoint; ++i)
        WriteLight(light++, 2);
    mBody.AddText("\n\tspecularLighting.rgb = clamp( specularLighting.rgb * materialSpecular.rgb, 0.0, 1.0 );\n");
    mBody.AddText("\tspecularLighting.a = clamp( materialSpecular.a, 0.0, 1.0 );\n");
    mBody.AddText("\tvec4 summaryDiffuseColor;\n");
    mBody.AddText("\tsummaryDiffuseColor.rgb = clamp( ambientLighting.rgb * materialAmbient.rgb + "
                  "materialEmissive.rgb + diffuseLighting.rgb * materialDiffuse.rgb, 0.0, 1.0 );\n");
    // Diffuse alpha is the material's emissive plus diffuse alpha alone; lighting never changes
    // it.
    mBody.AddText("\tsummaryDiffuseColor.a = clamp( materialEmissive.a + materialDiffuse.a, 0.0, 1.0 );\n");
    mBody.AddText("\t%s = summaryDiffuseColor;\n", DiffuseOut());
    mBody.AddText("\t%s = specularLighting;\n", SpecularOut());
}

void VertexWriter::WriteVertexFog()
{
    if (!mFogCoord)
        return;
    // Mode none never reaches this point, because mFogCoord requires a vertex fog mode; the
    // default case is exponential fog.
    std::uint32_t mode = (mKey.flags >> kVertexKeyFogModeShift) & 3;
    std::string density = Fog("density");
    // Direct3D's exponential fogs are powers of e.
    switch (mode) {
    case kFogLinear:
        // Linear fog is (end - distance) * scale, clamped.
        mBody.AddText("\t%s = clamp( ( %s - fogCoord ) * %s, 0.0, 1.0 );\n", FogOut(), Fog("end").c_str(),
                      Fog("scale").c_str());
        break;
    case kFogExp2:
        mBody.AddText("\t%s = clamp( exp( -( fogCoord * %s ) * ( fogCoord * %s ) ), 0.0, 1.0 );\n", FogOut(),
                      density.c_str(), density.c_str());
        break;
    default:
        mBody.AddText("\t%s = clamp( exp( -fogCoord * %s ), 0.0, 1.0 );\n", FogOut(), density.c_str());
        break;
    }
}

void VertexWriter::WriteClipPlanes()
{
    unsigned count = (mKey.flags >> kVertexKeyClipPlaneShift) & 7;
    // The key's 3-bit field can hold 7, but only six planes are enabled.
    if (count > 6)
        count = 6;
    if (!count)
        return;
    if (mCore) {
        // The planes are in world space.
        mBody.AddText("\tvec4 clipPosition = %s;\n", mWorldPosition.c_str());
        for (unsigned j = 0; j < count; ++j)
            mBody.AddText("\tgl_ClipDistance[%u] = dot( ClipPlanes[%u], clipPosition );\n", j, j);
    } else if (mBlend) {
        // The legacy dialect hands gl_ClipVertex the eye-space position instead.
        mBody.AddText("\tgl_ClipVertex = position;\n");
    } else {
        mBody.AddText("\tgl_ClipVertex = gl_ModelViewMatrix * %s;\n", Position());
    }
}

void VertexWriter::WriteTextureCoordinates()
{
    for (int i = 0; i < 8; ++i) {
        std::uint32_t source = mKey.CoordinateSource(i);
        if (source == kCoordinateSourceNone)
            continue;
        bool transformed = mKey.textureTransformMask & (1u << i);
        std::string T = TextureMatrix(i);
        std::string out = TexOut(i);
        // Sources 0 to 7 are declaration sets. A transformed set uses only its x and y, padded
        // with 1, 1, before the texture matrix.
        if (source < 8) {
            mReadTexCoord[source] = true;
            if (transformed)
                mBody.AddText("\t%s = %s * vec4( Qin_AttrTexCoord%u.xy, 1.0, 1.0 );\n", out.c_str(), T.c_str(),
                              source);
            else
                mBody.AddText("\t%s = Qin_AttrTexCoord%u;\n", out.c_str(), source);
            continue;
        }
        switch (source) {
        case kCoordinateSourceCameraNormal:
            Normal();
            if (transformed)
                mBody.AddText("\t%s = %s * vec4( normal.xyz, 1.0 );\n", out.c_str(), T.c_str());
            else
                mBody.AddText("\t%s = vec4( normal.xyz, 1.0 );\n", out.c_str());
            break;
        case kCoordinateSourceCameraPosition:
            EyePosition();
            if (transformed)
                mBody.AddText("\t%s = %s * vec4( eyeCoordPos3, 1.0 );\n", out.c_str(), T.c_str());
            else
                mBody.AddText("\t%s = vec4( eyeCoordPos3, 1.0 );\n", out.c_str());
            break;
        case kCoordinateSourceReflection:
            Normal();
            EyePosition();
            // Reflection reads both the normal and the eye position, so it requests both before
            // writing.
            if (transformed)
                mBody.AddText("\t%s = vec4( ( %s * vec4( reflect( normalize( eyeCoordPos3 ), normal.xyz ), 1.0 ) "
                              ").xyz, 1.0 );\n",
                              out.c_str(), T.c_str());
            else
                mBody.AddText("\t%s = vec4( reflect( normalize( eyeCoordPos3 ), normal.xyz ), 1.0 );\n",
                              out.c_str());
            break;
        default:
            // Sphere maps and unknown modes write nothing.
            break;
        }
    }
}

void VertexWriter::Declarations(TextBuffer& out)
{
    // The core dialect is GLSL 1.50 with in/out and uniform blocks; the legacy one is GLSL 1.20
    // with attribute/varying and separate uniforms.
    const char* attribute = mCore ? "in" : "attribute";
    const char* varying = mCore ? "out" : "varying";
    out.AddText("%s", mCore ? "#version 150\n\n" : "#version 120\n\n");
    out.AddText("\n// Fixed function vertex shader for Qin\n\n");
    out.AddText("%s vec4 %s;\n", attribute, Position());
    if (mCore) {
        out.AddText("%s%s%s", kCommonBlock, kVertexBlock, kRareBlock);
    } else {
        out.AddText("uniform vec4 PositionFix;\n");
        if (mPositionT)
            out.AddText("uniform vec4 ViewportSizes;\t// For scaling D3D transformed vertices to OpenGL way\n");
        if (mBlend) {
            out.AddText("uniform mat4 ViewTransform;\n");
            for (int k = 0; k <= mBlend; ++k)
                out.AddText("uniform mat4 WorldTransforms%d;\n", k);
        }
    }
    // Only the attributes the body read are declared, so the linked program asks the declaration
    // for nothing else.
    if (mBlend)
        out.AddText("%s vec4 Qin_AttrBlendWeight0;\n", attribute);
    if (mReadNormal)
        out.AddText("%s vec3 Qin_AttrNormal0;\n", attribute);
    for (int c = 0; c < 2; ++c)
        if (mReadColor[c])
            out.AddText("%s vec4 Qin_AttrColor%d;\n", attribute, c);
    for (int set = 0; set < 8; ++set)
        if (mReadTexCoord[set])
            out.AddText("%s vec4 Qin_AttrTexCoord%d;\n", attribute, set);
    // Every varying a translated pixel program may read, so that this
    // program links with any of them.
    if (mOwn)
        out.AddText("%s vec4 Qin_VaryingColor[2];\n%s vec4 Qin_VaryingTex[10];\n%s float Qin_VaryingFog;\n", varying,
                    varying, varying);
    else
        out.AddText("varying vec4 Qin_Texcoord8;\nvarying vec4 Qin_Texcoord9;\n");
    Shader_DeclareOwnVaryingOutputs(out, varying);
    // Qin_Transform is emitted only when WritePosition used it.
    if (mTransforms)
        DeclareTransform(out, mCore);
}

std::string VertexWriter::Generate()
{
    // Outputs start at zero: GLSL gives out variables no initialisers.
    if (mOwn)
        mBody.AddText("\tQin_VaryingColor[0] = vec4( 0.0 );\n\tQin_VaryingColor[1] = vec4( 0.0 );\n"
                      "\tfor (int i = 0; i < 10; ++i) Qin_VaryingTex[i] = vec4( 0.0 );\n"
                      "\tQin_VaryingFog = 0.0;\n");
    else
        mBody.AddText("\tgl_FogFragCoord = 0.0;\n\tQin_Texcoord8 = vec4( 0.0 );\n\tQin_Texcoord9 = vec4( 0.0 );\n");
    Shader_ZeroOwnVaryingOutputs(mBody);

    WritePosition();
    // PositionFix.y scales y, and PositionFix.zw adds an offset scaled by w.
    mBody.AddText("\tgl_Position.y *= PositionFix.y;\n");
    mBody.AddText("\tgl_Position.xy += gl_Position.ww * PositionFix.zw;\n");
    // This maps depth from Direct3D's 0..w range to OpenGL's -w..w: z = 0 gives -w and z = w gives
    // w.
    mBody.AddText("\tgl_Position.z = gl_Position.z * 2.0 - gl_Position.w;\n");

    bool tableFog = mKey.flags & kVertexKeyTableFog;
    std::uint32_t fogMode = (mKey.flags >> kVertexKeyFogModeShift) & 3;
    // Fog with neither table nor vertex mode takes the fog factor from the specular colour's
    // alpha.
    if (mFog && !tableFog && fogMode == kFogNone && (mKey.flags & kVertexKeySpecular)) {
        mReadColor[1] = true;
        mBody.AddText("\t%s = clamp( Qin_AttrColor1.a, 0.0, 1.0 );\n", FogOut());
    }
    WriteColours();
    // The legacy dialect copies the front colours to the back ones as well.
    if (!mOwn)
        mBody.AddText("\tgl_BackColor = gl_FrontColor;\n\tgl_BackSecondaryColor = gl_FrontSecondaryColor;\n");
    // Fog runs after WriteColours and before clip planes and texture coordinates; those later
    // steps may still request the normal or eye position they need.
    WriteVertexFog();
    WriteClipPlanes();
    WriteTextureCoordinates();
    mBody.AddText("}\n");

    TextBuffer out;
    // Declarations now reflect every read the body recorded; main's opening is appended before the
    // body text.
    Declarations(out);
    out.AddText("\nvoid main( void )\n{\n");
    std::string text = out.Text();
    text += mBody.Text();
    return text;
}

} // namespace

std::string VertexShaderCompiler::GenerateProgram(const VertexShaderConfig& key)
{
    VertexWriter writer(key);
    return writer.Generate();
}
