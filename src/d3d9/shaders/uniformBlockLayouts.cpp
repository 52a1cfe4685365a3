/*
 * Fills kUniformBlockLayouts with one entry per UniformBlockKind, in the enum's order, each
 * pointing at a constant table of member offsets and strides. Each of the six register blocks has
 * one array member whose 16-byte stride equals its per-element size, so perElement is true and the
 * block's size depends on how many registers a program declares. The other blocks give their full
 * size. Count reads each table's length from its type, so memberCount follows the table when
 * members are added or removed.
 */
#include "d3d9/shaders/uniformBlockLayouts.h"

namespace {

constexpr UniformMemberLayout kVertexFloat[] = {{"VConstFloat[0]", 0, 16, 0}};
constexpr UniformMemberLayout kVertexInt[] = {{"VConstInt[0]", 0, 16, 0}};
constexpr UniformMemberLayout kVertexBool[] = {{"VConstBool[0]", 0, 16, 0}};
constexpr UniformMemberLayout kPixelFloat[] = {{"PConstFloat[0]", 0, 16, 0}};
constexpr UniformMemberLayout kPixelInt[] = {{"PConstInt[0]", 0, 16, 0}};
constexpr UniformMemberLayout kPixelBool[] = {{"PConstBool[0]", 0, 16, 0}};
constexpr UniformMemberLayout kAsmPixelOnly[] = {
    {"BumpEnvMatrix", 0, 0, 0}, {"LuminanceScale", 16, 0, 0}, {"LuminanceOffset", 20, 0, 0}};
// The eight texture stage constants fill bytes 0-127. After them, (272 - 144) / 16 gives eight
// luminance entries and (400 - 272) / 16 gives eight bump entries.
constexpr UniformMemberLayout kFixedPixel[] = {{"TextureStageConstant[0]", 0, 16, 0},
                                               {"TextureFactor", 128, 0, 0},
                                               {"LuminanceScaleOffset[0]", 144, 16, 0},
                                               {"BumpEnvMap[0]", 272, 16, 0}};
// Scalars share 16-byte rows: fog density, end, scale and the alpha reference sit at 32, 36, 40
// and 44. From 48 up to the block size of 144 there is room for six 16-byte clip planes.
constexpr UniformMemberLayout kCommon[] = {{"PositionFix", 0, 0, 0},   {"GlFogcolor", 16, 0, 0},
                                           {"GlFogdensity", 32, 0, 0}, {"GlFogend", 36, 0, 0},
                                           {"GlFogscale", 40, 0, 0},   {"AlphaRef", 44, 0, 0},
                                           {"ClipPlanes[0]", 48, 16, 0}};
// NormalMatrix runs from 272 to the block size of 320, which is 48 bytes: three columns of 16
// bytes each.
constexpr UniformMemberLayout kFixedVertex[] = {{"ModelViewMatrix", 0, 0, 16},
                                                {"ProjectionMatrix", 64, 0, 16},
                                                {"ModelViewProjectionMatrix", 128, 0, 16},
                                                {"ViewTransform", 192, 0, 16},
                                                {"ViewportSizes", 256, 0, 0},
                                                {"NormalMatrix", 272, 0, 16}};
// Eight 64-byte texture matrices fill bytes 0-511, and four world transforms fill 512-767. Lights
// repeat every kLightSourceStride bytes, so light 1 starts at 864, and (1536 - 768) / 96 leaves
// room for eight lights before LightModelAmbient. Shininess ends at 1620, which rounds up to the
// block size of 1632.
constexpr UniformMemberLayout kFixedVertexRare[] = {
    {"TextureMatrix[0]", 0, 64, 16},
    {"WorldTransforms[0]", 512, 64, 16},
    {"LightSources[0].ambient", 768, 0, 0},
    {"LightSources[0].diffuse", 784, 0, 0},
    {"LightSources[0].specular", 800, 0, 0},
    {"LightSources[0].position", 816, 0, 0},
    {"LightSources[0].spotDirection", 832, 0, 0},
    {"LightSources[0].spotExponent", 844, 0, 0},
    {"LightSources[0].spotCosCutoff", 848, 0, 0},
    {"LightSources[0].constantAttenuation", 852, 0, 0},
    {"LightSources[0].linearAttenuation", 856, 0, 0},
    {"LightSources[0].quadraticAttenuation", 860, 0, 0},
    {"LightSources[1].ambient", 768 + kLightSourceStride, 0, 0},
    {"LightModelAmbient", 1536, 0, 0},
    {"Material.emission", 1552, 0, 0},
    {"Material.ambient", 1568, 0, 0},
    {"Material.diffuse", 1584, 0, 0},
    {"Material.specular", 1600, 0, 0},
    {"Material.shininess", 1616, 0, 0},
};

// The length comes from the array's type at compile time.
template <std::size_t N>
constexpr int Count(const UniformMemberLayout (&)[N])
{
    return int(N);
}

} // namespace

const UniformBlockLayout kUniformBlockLayouts[kUniformBlockKinds] = {
    {"AsmVertexFloat", 16, true, kVertexFloat, Count(kVertexFloat)},
    {"AsmVertexInt", 16, true, kVertexInt, Count(kVertexInt)},
    {"AsmVertexBool", 16, true, kVertexBool, Count(kVertexBool)},
    {"AsmPixelFloat", 16, true, kPixelFloat, Count(kPixelFloat)},
    {"AsmPixelInt", 16, true, kPixelInt, Count(kPixelInt)},
    {"AsmPixelBool", 16, true, kPixelBool, Count(kPixelBool)},
    {"AsmPixelOnly", 32, false, kAsmPixelOnly, Count(kAsmPixelOnly)},
    {"FixedPipelinePixelOnly", 400, false, kFixedPixel, Count(kFixedPixel)},
    {"CommonVariables", 144, false, kCommon, Count(kCommon)},
    {"FixedPipelineVertexOnly", 320, false, kFixedVertex, Count(kFixedVertex)},
    {"FixedPipelineVertexOnlyRare", 1632, false, kFixedVertexRare, Count(kFixedVertexRare)},
};
