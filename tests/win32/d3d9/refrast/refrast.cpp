// The documented Direct3D 9 pipeline, as the scenes and the demo use it:
// vertices in the FVF's layout (from a base vertex, and once per instance
// for an instanced draw), the world, view and projection
// transforms, lighting in camera space (Gouraud) with the material or
// the vertex colour as its diffuse source, clipping against the near and
// far planes and the user clip plane in clip space, the viewport mapping
// with pixel centres on integer coordinates, the top-left fill rule,
// perspective-correct attributes, stage 0's colour and alpha operations
// over a 2D, cube or volume texture sampled with each sampler's states:
// wrap, mirror, clamp or border addressing and point or linear filters
// (between slices too) with point mipmapping, vertex fog on the
// camera-space depth and pixel (table) fog, alpha test, the scissor test,
// the depth test and alpha blending. Shader draws run their byte code
// through the CPU oracle, per vertex and per pixel, with the outputs
// matched to the inputs by register (model 2) or by usage (model 3) and
// interpolated perspective-correct.
#include "../scenes.h"
#include "refrast.h"

#include "shader_oracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using Vec4 = std::array<double, 4>;

using State = RefState;
using Texture = RefTexture;

// The states beyond the scenes' own names, as Direct3D 9 numbers them.
enum {
    kRsZWriteEnable = 14,
    kRsFogVertexMode = 140,
    kRsColorVertex = 141,
    kFogExp2 = 2,
};

float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

RefState RefRast_DeviceDefaults()
{
    RefState s;
    s.render[SCENE_RS_ZENABLE] = 1;
    s.render[kRsZWriteEnable] = 1;
    s.render[SCENE_RS_ZFUNC] = SCENE_CMP_LESSEQUAL;
    s.render[SCENE_RS_SRCBLEND] = 2;   // ONE
    s.render[SCENE_RS_DESTBLEND] = 1;  // ZERO
    s.render[SCENE_RS_CULLMODE] = SCENE_CULL_CCW;
    s.render[SCENE_RS_ALPHAFUNC] = 8;  // ALWAYS
    s.render[SCENE_RS_FOGEND] = 0x3F800000;
    s.render[SCENE_RS_FOGDENSITY] = 0x3F800000;
    s.render[SCENE_RS_LIGHTING] = 1;
    s.render[kRsColorVertex] = 1;
    s.stage[SCENE_TSS_COLOROP] = SCENE_TOP_MODULATE;
    s.stage[SCENE_TSS_COLORARG1] = 2;  // TEXTURE
    s.stage[SCENE_TSS_COLORARG2] = 1;  // CURRENT
    s.stage[SCENE_TSS_ALPHAOP] = SCENE_TOP_SELECTARG1;
    s.stage[SCENE_TSS_ALPHAARG1] = 2;
    s.stage[SCENE_TSS_ALPHAARG2] = 1;
    for (uint32_t* sampler : s.sampler) {
        sampler[SCENE_SAMP_ADDRESSU] = sampler[SCENE_SAMP_ADDRESSV] = sampler[SCENE_SAMP_ADDRESSW] =
            SCENE_TADDRESS_WRAP;
        sampler[SCENE_SAMP_MAGFILTER] = sampler[SCENE_SAMP_MINFILTER] = SCENE_TEXF_POINT;
        sampler[SCENE_SAMP_MIPFILTER] = SCENE_TEXF_NONE;
    }
    return s;
}

namespace {

State StateOf(const Scene& scene)
{
    // The scenes' baseline over a new device's: no lighting, no depth
    // test, no culling.
    State s = RefRast_DeviceDefaults();
    s.render[SCENE_RS_ZENABLE] = 0;
    s.render[SCENE_RS_CULLMODE] = SCENE_CULL_NONE;
    s.render[SCENE_RS_LIGHTING] = 0;
    for (int i = 0; i < 4; ++i)
        s.scissor[i] = scene_scissor_rect[i];
    for (int i = 0; i < scene.stateCount; ++i) {
        const SceneState& state = scene.states[i];
        switch (state.kind) {
        case SCENE_RENDER_STATE: s.render[state.type] = state.value; break;
        case SCENE_STAGE_STATE: s.stage[state.type] = state.value; break;
        case SCENE_SAMPLER_STATE: s.sampler[state.stage & 3][state.type] = state.value; break;
        case SCENE_CLIP_PLANE_0: s.clipPlane[state.stage] = FloatOf(state.value); break;
        }
    }
    return s;
}

Vec4 ColourOf(uint32_t argb)
{
    return {((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
            ((argb >> 24) & 0xFF) / 255.0};
}

int Channel(double value)
{
    return (int)std::lround(std::clamp(value, 0.0, 1.0) * 255.0);
}

uint32_t ArgbOf(const Vec4& c)
{
    return (uint32_t)Channel(c[3]) << 24 | (uint32_t)Channel(c[0]) << 16 | (uint32_t)Channel(c[1]) << 8 |
           (uint32_t)Channel(c[2]);
}

// What a vertex carries through clipping and rasterisation.
// A vertex program's outputs: 0-11 oT# (o# in model 3), 12 and 13 oD#.
constexpr int kVaryings = 14;

struct Vertex {
    Vec4 position;  // clip space, or screen space with 1/w for pre-transformed vertices
    Vec4 colour;
    double u = 0, v = 0, w = 0;
    double fog = 1;  // vertex fog's factor: 1 keeps the colour, 0 is the fog's
    Vec4 varying[kVaryings] = {};
};

// What a program's declarations say: for each input or output register,
// its usage and usage index (-1 where undeclared).
struct Usages {
    int usage[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int usageIndex[16] = {};
};
struct Declarations {
    Usages inputs, outputs;   // v#, and model 3's o#
    int positionOutput = -1;  // model 3: the o# declared as the position
};

Declarations DeclarationsOf(const uint32_t* t, unsigned count)
{
    Declarations d;
    for (unsigned i = 1; i < count && t[i] != 0x0000FFFF;) {
        uint32_t token = t[i];
        unsigned opcode = token & 0xFFFF, length = (token >> 24) & 0xF;
        if (opcode == 0xFFFE) {
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        if (opcode == 0x1F && i + 2 < count) {
            uint32_t usage = t[i + 1], reg = t[i + 2];
            unsigned type = ((reg >> 28) & 7) | ((reg >> 8) & 0x18), number = reg & 0x7FF;
            if ((type == 1 || type == 6) && number < 16) {  // input v#, or model 3's output o#
                Usages& usages = type == 1 ? d.inputs : d.outputs;
                usages.usage[number] = (int)(usage & 0x1F);
                usages.usageIndex[number] = (int)((usage >> 16) & 0xF);
                if (type == 6 && (usage & 0x1F) == 0)
                    d.positionOutput = (int)number;
            }
        }
        i += 1 + length;
    }
    return d;
}

double Dot3(const double* a, const double* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Normalise(double* v)
{
    double length = std::sqrt(Dot3(v, v));
    if (length > 0)
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
}

using Matrix = double[4][4];

void Multiply(const Matrix& a, const Matrix& b, Matrix& out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c] + a[r][3] * b[3][c];
}

// A row vector (x, y, z, w) through a matrix. A zero element's product is
// 0 whatever the component, infinite or NaN: a component left unset under
// a matrix that ignores it changes nothing.
Vec4 Transform(const Vec4& p, const Matrix& m)
{
    Vec4 out;
    for (int c = 0; c < 4; ++c) {
        out[c] = 0;
        for (int r = 0; r < 4; ++r)
            out[c] += m[r][c] == 0 ? 0 : p[r] * m[r][c];
    }
    return out;
}

// What takes normals as `m` takes points: the inverse transpose of its
// upper 3 x 3, as cofactors over the determinant; the identity when that
// is singular.
void NormalMatrix(const Matrix& m, double out[3][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            out[r][c] = m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1];
        }
    double determinant = m[0][0] * out[0][0] + m[0][1] * out[0][1] + m[0][2] * out[0][2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = determinant != 0 ? out[r][c] / determinant : (r == c ? 1.0 : 0.0);
}

// Per-vertex lighting in camera space: the material's ambient times the
// global ambient, and the diffuse source (the material's, or the vertex
// colour under COLORVERTEX) times the light's times N.L, attenuation and
// spot factor; saturated. `light` is already in camera space.
Vec4 Light(const RefDraw& draw, const RefLight& light, const double* position, const double* normalIn,
           const Vec4& diffuseSource)
{
    Vec4 ambient = ColourOf(draw.state.render[SCENE_RS_AMBIENT]);
    Vec4 result;
    for (int i = 0; i < 3; ++i)
        result[i] = draw.materialAmbient[i] * ambient[i];
    result[3] = diffuseSource[3];
    if (light.type != 0) {
        double normal[3] = {normalIn[0], normalIn[1], normalIn[2]};
        Normalise(normal);
        double toLight[3], attenuation = 1, spot = 1;
        if (light.type == SCENE_LIGHT_DIRECTIONAL) {
            for (int i = 0; i < 3; ++i)
                toLight[i] = -light.direction[i];
            Normalise(toLight);
        } else {
            for (int i = 0; i < 3; ++i)
                toLight[i] = light.position[i] - position[i];
            double distance = std::sqrt(Dot3(toLight, toLight));
            Normalise(toLight);
            if (distance > light.range) {
                attenuation = 0;
            } else {
                double denominator =
                    light.attenuation0 + light.attenuation1 * distance + light.attenuation2 * distance * distance;
                attenuation = denominator > 0 ? 1.0 / denominator : 1.0;
            }
            if (light.type == SCENE_LIGHT_SPOT) {
                double axis[3] = {light.direction[0], light.direction[1], light.direction[2]};
                Normalise(axis);
                double rho = -Dot3(toLight, axis);
                double inner = std::cos(light.theta / 2), outer = std::cos(light.phi / 2);
                if (rho > inner)
                    spot = 1;
                else if (rho <= outer)
                    spot = 0;
                else
                    spot = std::pow((rho - outer) / (inner - outer), light.falloff);
            }
        }
        double lambert = std::max(0.0, Dot3(normal, toLight)) * attenuation * spot;
        for (int i = 0; i < 3; ++i)
            result[i] += diffuseSource[i] * light.diffuse[i] * lambert;
    }
    for (double& c : result)
        c = std::clamp(c, 0.0, 1.0);
    return result;
}

// Vertex fog's factor for a camera-space depth, saturated.
double VertexFog(const State& s, double depth)
{
    double start = FloatOf(s.render[SCENE_RS_FOGSTART]), end = FloatOf(s.render[SCENE_RS_FOGEND]);
    double density = FloatOf(s.render[SCENE_RS_FOGDENSITY]), f = 1;
    switch (s.render[kRsFogVertexMode]) {
    case SCENE_FOG_EXP: f = std::exp(-depth * density); break;
    case kFogExp2: f = std::exp(-(depth * density) * (depth * density)); break;
    case SCENE_FOG_LINEAR: f = end != start ? (end - depth) / (end - start) : 1; break;
    }
    return std::clamp(f, 0.0, 1.0);
}

std::vector<Vertex> Fetch(const RefDraw& draw)
{
    std::vector<Vertex> out;
    const State& state = draw.state;
    const int stride = draw.stride ? draw.stride : 4 * scene_vertex_floats(draw.fvf);
    const auto* bytes = static_cast<const unsigned char*>(draw.vertices);
    // Camera space: the vertices through world and view, the light
    // through view.
    Matrix worldView;
    Multiply(draw.world, draw.view, worldView);
    double normalMatrix[3][3];
    NormalMatrix(worldView, normalMatrix);
    RefLight light = draw.light;
    {
        Vec4 p = Transform({light.position[0], light.position[1], light.position[2], 1}, draw.view);
        Vec4 d = Transform({light.direction[0], light.direction[1], light.direction[2], 0}, draw.view);
        for (int i = 0; i < 3; ++i) {
            light.position[i] = (float)p[i];
            light.direction[i] = (float)d[i];
        }
    }
    const bool vertexFog = state.render[SCENE_RS_FOGENABLE] && !state.render[SCENE_RS_FOGTABLEMODE] &&
                           state.render[kRsFogVertexMode] && !draw.vertexShader;
    for (int n = 0; n < draw.vertexCount; ++n) {
        uint32_t w[16];
        std::memcpy(w, bytes + (size_t)n * stride, 4 * scene_vertex_floats(draw.fvf));
        Vertex v;
        int at = 0;
        double position[3] = {FloatOf(w[0]), FloatOf(w[1]), FloatOf(w[2])};
        at = 3;
        if (draw.fvf & SCENE_FVF_XYZRHW)
            v.position = {position[0], position[1], position[2], FloatOf(w[at++])};
        else
            v.position = {position[0], position[1], position[2], 1.0};
        double normal[3] = {0, 0, 0};
        if (draw.fvf & SCENE_FVF_NORMAL) {
            normal[0] = FloatOf(w[at]);
            normal[1] = FloatOf(w[at + 1]);
            normal[2] = FloatOf(w[at + 2]);
            at += 3;
        }
        v.colour = {1, 1, 1, 1};
        if (draw.fvf & SCENE_FVF_DIFFUSE)
            v.colour = ColourOf(w[at++]);
        if (draw.fvf & SCENE_FVF_TEX1) {
            v.u = FloatOf(w[at]);
            v.v = FloatOf(w[at + 1]);
            if (draw.fvf & SCENE_FVF_TEXCOORDSIZE3_0)
                v.w = FloatOf(w[at + 2]);
        }
        if (draw.vertexShader) {
            // The declared inputs from the vertex's elements, as the
            // FVF's types widen them: (x, y, z, 1), (u, v, 0, 1), colours whole.
            const Declarations d = DeclarationsOf(draw.vertexShader, draw.vertexShaderLength);
            OracleInputs in;
            for (int k = 0; k < draw.vertexConstantCount && k < 256; ++k)
                for (int i = 0; i < 4; ++i)
                    in.constants[k][i] = draw.vertexConstants[4 * k + i];
            for (int r = 0; r < 16; ++r) {
                switch (d.inputs.usage[r]) {
                case 0: in.inputs[r] = {(float)position[0], (float)position[1], (float)position[2], 1}; break;
                case 3: in.inputs[r] = {(float)normal[0], (float)normal[1], (float)normal[2], 1}; break;
                case 5: in.inputs[r] = {(float)v.u, (float)v.v, (float)v.w, 1}; break;
                case 10:
                    in.inputs[r] = {(float)v.colour[0], (float)v.colour[1], (float)v.colour[2], (float)v.colour[3]};
                    break;
                }
                if (draw.instanced && d.inputs.usage[r] == 5 && d.inputs.usageIndex[r] == 1)
                    in.inputs[r] = {draw.instanceOffset[0], draw.instanceOffset[1], 0, 1};
                if (draw.instanced && d.inputs.usage[r] == 10) {
                    Vec4 c = ColourOf(draw.instanceColour);
                    in.inputs[r] = {(float)c[0], (float)c[1], (float)c[2], (float)c[3]};
                }
            }
            OracleOutputs result = ShaderOracle_Run(draw.vertexShader, draw.vertexShaderLength, in);
            const OracleVector& p = d.positionOutput >= 0 ? result.outputs[d.positionOutput] : result.position;
            v.position = {p[0], p[1], p[2], p[3]};
            for (int k = 0; k < 12; ++k)
                for (int i = 0; i < 4; ++i)
                    v.varying[k][i] = result.outputs[k][i];
            for (int k = 0; k < 2; ++k)
                for (int i = 0; i < 4; ++i)
                    v.varying[12 + k][i] = std::clamp(result.colours[k][i], 0.0f, 1.0f);
            // What the fixed-function stages read after a vertex program:
            // oD0 and oT0.
            v.colour = v.varying[12];
            v.u = v.varying[0][0];
            v.v = v.varying[0][1];
            v.w = v.varying[0][2];
        } else if (!(draw.fvf & SCENE_FVF_XYZRHW)) {
            const Vec4 camera = Transform(v.position, worldView);
            if (state.render[SCENE_RS_LIGHTING]) {
                double seen[3] = {camera[0], camera[1], camera[2]}, turned[3];
                for (int c = 0; c < 3; ++c)
                    turned[c] = normal[0] * normalMatrix[0][c] + normal[1] * normalMatrix[1][c] +
                                normal[2] * normalMatrix[2][c];
                Vec4 diffuse = {draw.materialDiffuse[0], draw.materialDiffuse[1], draw.materialDiffuse[2],
                                draw.materialDiffuse[3]};
                if (state.render[kRsColorVertex] && (draw.fvf & SCENE_FVF_DIFFUSE))
                    diffuse = v.colour;
                v.colour = Light(draw, light, seen, turned, diffuse);
            }
            if (vertexFog)
                v.fog = VertexFog(state, std::fabs(camera[2]));
            v.position = Transform(camera, draw.projection);
        }
        if (!draw.vertexShader) {
            // What a pixel program reads of the fixed-function vertex: the
            // texture coordinate as t0, the colour as v0.
            v.varying[0] = {v.u, v.v, v.w, 1};
            v.varying[12] = v.colour;
        }
        out.push_back(v);
    }
    return out;
}

Vertex Lerp(const Vertex& a, const Vertex& b, double t)
{
    Vertex r;
    for (int i = 0; i < 4; ++i) {
        r.position[i] = a.position[i] + (b.position[i] - a.position[i]) * t;
        r.colour[i] = a.colour[i] + (b.colour[i] - a.colour[i]) * t;
    }
    r.u = a.u + (b.u - a.u) * t;
    r.v = a.v + (b.v - a.v) * t;
    r.w = a.w + (b.w - a.w) * t;
    r.fog = a.fog + (b.fog - a.fog) * t;
    for (int k = 0; k < kVaryings; ++k)
        for (int i = 0; i < 4; ++i)
            r.varying[k][i] = a.varying[k][i] + (b.varying[k][i] - a.varying[k][i]) * t;
    return r;
}

// Keeps the part of the polygon where distance(vertex) >= 0.
std::vector<Vertex> ClipAgainst(const std::vector<Vertex>& polygon, const Vec4& plane)
{
    std::vector<Vertex> out;
    auto distance = [&](const Vertex& v) {
        return plane[0] * v.position[0] + plane[1] * v.position[1] + plane[2] * v.position[2] +
               plane[3] * v.position[3];
    };
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Vertex& a = polygon[i];
        const Vertex& b = polygon[(i + 1) % polygon.size()];
        double da = distance(a), db = distance(b);
        if (da >= 0)
            out.push_back(a);
        if ((da >= 0) != (db >= 0))
            out.push_back(Lerp(a, b, da / (da - db)));
    }
    return out;
}

Texture TextureOf(const Scene& scene)
{
    Texture t;
    if (scene.cube || scene.textureDepth) {
        // Cube faces or volume slices in place of levels: each is level 0
        // of its own.
        t.width = scene.textureWidth;
        t.height = scene.textureHeight;
        t.levels = 1;
        t.depth = scene.textureDepth;
        for (int face = 0; face < (scene.cube ? 6 : t.depth); ++face) {
            std::vector<uint32_t> texels((size_t)t.width * t.height);
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    texels[(size_t)y * t.width + x] = scene.texel(face, x, y);
            t.texels.push_back(std::move(texels));
        }
        return t;
    }
    t.width = scene.textureWidth;
    t.height = scene.textureHeight;
    t.levels = scene.textureLevels;
    for (int level = 0; level < t.levels; ++level) {
        int w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
        std::vector<uint32_t> texels((size_t)w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                texels[(size_t)y * w + x] = scene.texel(level, x, y);
        t.texels.push_back(std::move(texels));
    }
    return t;
}

// The texel index for integer coordinate i along an axis of `size`, or -1
// for the border colour.
int Address(int i, int size, uint32_t mode)
{
    switch (mode) {
    case SCENE_TADDRESS_MIRROR: {
        int period = ((i % (2 * size)) + 2 * size) % (2 * size);
        return period < size ? period : 2 * size - 1 - period;
    }
    case SCENE_TADDRESS_CLAMP: return std::clamp(i, 0, size - 1);
    case SCENE_TADDRESS_BORDER: return i < 0 || i >= size ? -1 : i;
    default: return ((i % size) + size) % size;
    }
}

// `sampler`: the sampler's states. A volume's slice z stands in the
// level's place.
Vec4 Texel(const Texture& t, const uint32_t* sampler, int level, int x, int y, int z = 0)
{
    int w = std::max(1, t.width >> level), h = std::max(1, t.height >> level);
    int ax = Address(x, w, sampler[SCENE_SAMP_ADDRESSU]), ay = Address(y, h, sampler[SCENE_SAMP_ADDRESSV]);
    int az = t.depth ? Address(z, t.depth, sampler[SCENE_SAMP_ADDRESSW]) : level;
    if (ax < 0 || ay < 0 || az < 0)
        return ColourOf(sampler[SCENE_SAMP_BORDERCOLOR]);
    return ColourOf(t.texels[az][(size_t)ay * w + ax]);
}

// The face a direction leaves the cube by, and where on it: the major
// axis picks the face, the other two give s and t over it, as the cube
// map's face layout has them.
Texture FaceOf(const Texture& cube, const OracleVector& d, double& u, double& v)
{
    double x = d[0], y = d[1], z = d[2], ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    int face;
    double sc, tc, ma;
    if (ax >= ay && ax >= az) {
        face = x >= 0 ? 0 : 1;
        sc = x >= 0 ? -z : z;
        tc = -y;
        ma = ax;
    } else if (ay >= az) {
        face = y >= 0 ? 2 : 3;
        sc = x;
        tc = y >= 0 ? z : -z;
        ma = ay;
    } else {
        face = z >= 0 ? 4 : 5;
        sc = z >= 0 ? x : -x;
        tc = -y;
        ma = az;
    }
    u = (sc / ma + 1) / 2;
    v = (tc / ma + 1) / 2;
    Texture one;
    one.width = cube.width;
    one.height = cube.height;
    one.levels = 1;
    one.texels.push_back(cube.texels[face]);
    return one;
}

// Samples at (u, v), and w through a volume, with the level of detail
// `lod` (log2 of texels per pixel); linear filtering weighs the eight
// texels around the point of a volume.
Vec4 Sample(const Texture& t, const uint32_t* sampler, double u, double v, double w, double lod)
{
    if (t.levels == 0)
        return {1, 1, 1, 1};
    int level = 0;
    bool minified = lod > 0;
    if (minified && sampler[SCENE_SAMP_MIPFILTER] != SCENE_TEXF_NONE && !t.depth)
        level = std::clamp((int)std::floor(lod + 0.5), 0, t.levels - 1);
    uint32_t filter = minified ? sampler[SCENE_SAMP_MINFILTER] : sampler[SCENE_SAMP_MAGFILTER];
    int width = std::max(1, t.width >> level), height = std::max(1, t.height >> level);
    double x = u * width, y = v * height, z = t.depth ? w * t.depth : 0;
    if (filter != SCENE_TEXF_LINEAR)
        return Texel(t, sampler, level, (int)std::floor(x), (int)std::floor(y), (int)std::floor(z));
    x -= 0.5;
    y -= 0.5;
    int x0 = (int)std::floor(x), y0 = (int)std::floor(y);
    double fx = x - x0, fy = y - y0;
    auto bilinear = [&](int slice) {
        Vec4 a = Texel(t, sampler, level, x0, y0, slice), b = Texel(t, sampler, level, x0 + 1, y0, slice),
             c = Texel(t, sampler, level, x0, y0 + 1, slice), d = Texel(t, sampler, level, x0 + 1, y0 + 1, slice);
        Vec4 r;
        for (int i = 0; i < 4; ++i)
            r[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
        return r;
    };
    if (!t.depth)
        return bilinear(0);
    z -= 0.5;
    int z0 = (int)std::floor(z);
    double fz = z - z0;
    Vec4 front = bilinear(z0), back = bilinear(z0 + 1), r;
    for (int i = 0; i < 4; ++i)
        r[i] = front[i] * (1 - fz) + back[i] * fz;
    return r;
}

double Operate(uint32_t op, double arg1, double arg2)
{
    switch (op) {
    case SCENE_TOP_SELECTARG1: return arg1;
    case SCENE_TOP_SELECTARG2: return arg2;
    case SCENE_TOP_MODULATE: return arg1 * arg2;
    default: return arg2;
    }
}

double Argument(uint32_t which, const Vec4& texture, const Vec4& diffuse, int channel)
{
    return (which & 0xF) == 2 ? texture[channel] : diffuse[channel];  // TEXTURE, else CURRENT / DIFFUSE
}

bool Compare(uint32_t func, double a, double b)
{
    switch (func) {
    case 1: return false;
    case 2: return a < b;
    case 3: return a == b;
    case SCENE_CMP_LESSEQUAL: return a <= b;
    case SCENE_CMP_GREATER: return a > b;
    case 6: return a != b;
    case 7: return a >= b;
    default: return true;
    }
}

// Vertices in screen space: x, y, z and 1/w.
struct ScreenVertex {
    double x, y, z, rhw;
    const Vertex* source;
};

// Snapped as the hardware snaps vertices, to 1/256 of a pixel.
double Snap(double value)
{
    return std::round(value * 256.0) / 256.0;
}

// The level of detail from the texture coordinates (in texels) at the
// 3 x 3 pixels around a pixel, [row][column]: the documented one, log2 of
// the longer of the forward differences along x and along y, and the
// bounds of what an implementation may take: derivatives from any pair of
// neighbours in the 2 x 2 quads the pixel may sit in (fine or coarse,
// forward or backward), and for each vector's length anything from its
// largest component to the sum of its components, as the APIs allow.
struct Detail {
    double exact, low, high;
};
// Beyond that, for rounding in the implementation's arithmetic.
constexpr double kDetailMargin = 0.02;

Detail DetailOf(const double u[3][3], const double v[3][3])
{
    auto log2Of = [](double rho) { return rho > 0 ? std::log2(rho) : -100.0; };
    double exact = std::max(std::hypot(u[1][2] - u[1][1], v[1][2] - v[1][1]),
                            std::hypot(u[2][1] - u[1][1], v[2][1] - v[1][1]));
    // Along x (axis 0) and along y (axis 1): the least and the most any
    // difference's length may be taken as.
    double least[2] = {1e300, 1e300}, most[2] = {0, 0};
    for (int axis = 0; axis < 2; ++axis)
        for (int across = 0; across < 3; ++across)
            for (int along = 0; along < 2; ++along) {
                int r0 = axis ? along : across, c0 = axis ? across : along;
                int r1 = axis ? along + 1 : across, c1 = axis ? across : along + 1;
                double du = std::fabs(u[r1][c1] - u[r0][c0]), dv = std::fabs(v[r1][c1] - v[r0][c0]);
                least[axis] = std::min(least[axis], std::max(du, dv));
                most[axis] = std::max(most[axis], du + dv);
            }
    return {log2Of(exact), log2Of(std::max(least[0], least[1])) - kDetailMargin,
            log2Of(std::max(most[0], most[1])) + kDetailMargin};
}

// The levels of detail a pixel is shaded with: the documented one first,
// then the range's ends and the whole levels inside it, so that every
// mip level an implementation may pick is tried.
constexpr int kCandidates = 6;

// How far from the pixel centre an implementation's sample position may
// lie: its snapping of vertices and its interpolation's arithmetic move
// texture coordinates by a little; the centre comes first.
constexpr double kJitter = 1.0 / 32;
constexpr int kPositions = 5;
constexpr double kJitters[kPositions][2] = {
    {0, 0}, {-kJitter, -kJitter}, {kJitter, -kJitter}, {-kJitter, kJitter}, {kJitter, kJitter}};

double Candidate(const Detail& d, int choice)
{
    switch (choice) {
    case 0: return d.exact;
    case 1: return d.low;
    case 2: return d.high;
    default: {
        double level = std::ceil(d.low) + (choice - 3);
        return level < d.high ? level : d.exact;
    }
    }
}

void Triangle(RefFrame& target, const RefDraw& draw, ScreenVertex p[3], int primitive)
{
    const State& s = draw.state;
    static const Texture kNoTexture;
    const Texture& texture = draw.texture ? *draw.texture : kNoTexture;
    double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
    if (area == 0)
        return;
    // Rows grow downwards: a positive area winds clockwise on the screen.
    uint32_t cull = s.render[SCENE_RS_CULLMODE];
    if ((cull == SCENE_CULL_CW && area > 0) || (cull == SCENE_CULL_CCW && area < 0))
        return;
    if (area < 0) {
        std::swap(p[1], p[2]);
        area = -area;
    }
    int left = 0, top = 0, right = target.width - 1, bottom = target.height - 1;
    if (s.render[SCENE_RS_SCISSORTESTENABLE]) {
        left = std::max(left, s.scissor[0]);
        top = std::max(top, s.scissor[1]);
        right = std::min(right, s.scissor[2] - 1);
        bottom = std::min(bottom, s.scissor[3] - 1);
    }
    left = std::max(left, (int)std::floor(std::min({p[0].x, p[1].x, p[2].x})));
    right = std::min(right, (int)std::ceil(std::max({p[0].x, p[1].x, p[2].x})));
    top = std::max(top, (int)std::floor(std::min({p[0].y, p[1].y, p[2].y})));
    bottom = std::min(bottom, (int)std::ceil(std::max({p[0].y, p[1].y, p[2].y})));

    // Edge k runs from vertex k+1 to k+2 and weighs vertex k.
    auto edge = [&](int k, double x, double y) {
        const ScreenVertex& a = p[(k + 1) % 3];
        const ScreenVertex& b = p[(k + 2) % 3];
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    auto topLeft = [&](int k) {
        const ScreenVertex& a = p[(k + 1) % 3];
        const ScreenVertex& b = p[(k + 2) % 3];
        return (b.y == a.y && b.x > a.x) || b.y < a.y;
    };
    // Perspective-correct weights at a point; false outside.
    auto weights = [&](double x, double y, double w[3]) {
        double sum = 0;
        for (int k = 0; k < 3; ++k) {
            w[k] = edge(k, x, y) / area * p[k].rhw;
            sum += w[k];
        }
        for (int k = 0; k < 3; ++k)
            w[k] /= sum;
    };
    auto texcoord = [&](const double w[3], double& u, double& v, double* depth = nullptr) {
        u = v = 0;
        for (int k = 0; k < 3; ++k) {
            u += w[k] * p[k].source->u;
            v += w[k] * p[k].source->v;
        }
        if (depth) {
            *depth = 0;
            for (int k = 0; k < 3; ++k)
                *depth += w[k] * p[k].source->w;
        }
    };
    const Declarations pixelDeclarations =
        draw.pixelShader ? DeclarationsOf(draw.pixelShader, draw.pixelShaderLength) : Declarations();
    const Declarations vertexDeclarations =
        draw.vertexShader ? DeclarationsOf(draw.vertexShader, draw.vertexShaderLength) : Declarations();
    // The pixel program's inputs at a point of the triangle.
    auto pixelInputs = [&](const double w[3]) {
        OracleInputs in;
        for (int k = 0; k < draw.pixelConstantCount && k < 256; ++k)
            for (int i = 0; i < 4; ++i)
                in.constants[k][i] = draw.pixelConstants[4 * k + i];
        for (int k = 0; k < kVaryings; ++k)
            for (int i = 0; i < 4; ++i) {
                double value = 0;
                for (int j = 0; j < 3; ++j)
                    value += w[j] * p[j].source->varying[k][i];
                if (k < 8)
                    in.texcoords[k][i] = (float)value;
                if (k >= 12)
                    in.inputs[k - 12][i] = (float)value;
            }
        if (((draw.pixelShader[0] >> 8) & 0xFF) >= 3) {
            // Model 3 reads its v# by usage from the vertex program's o#.
            OracleVector byRegister[16] = {};
            for (int r = 0; r < 16; ++r)
                for (int o = 0; o < 12; ++o)
                    if (pixelDeclarations.inputs.usage[r] >= 0 &&
                        vertexDeclarations.outputs.usage[o] == pixelDeclarations.inputs.usage[r] &&
                        vertexDeclarations.outputs.usageIndex[o] == pixelDeclarations.inputs.usageIndex[r])
                        for (int i = 0; i < 4; ++i) {
                            double value = 0;
                            for (int j = 0; j < 3; ++j)
                                value += w[j] * p[j].source->varying[o][i];
                            byRegister[r][i] = (float)value;
                        }
            std::copy(std::begin(byRegister), std::end(byRegister), in.inputs);
        }
        return in;
    };
    // The coordinates of every texture load the pixel program makes at a
    // point, in order: at the neighbours they give the derivatives.
    auto loadsAt = [&](double x, double y) {
        double w[3];
        weights(x, y, w);
        OracleInputs in = pixelInputs(w);
        std::vector<OracleVector> loads;
        in.sample = [&](unsigned, const OracleVector& c) {
            loads.push_back(c);
            return OracleVector{};
        };
        ShaderOracle_Run(draw.pixelShader, draw.pixelShaderLength, in);
        return loads;
    };
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k) {
                double e = edge(k, x, y);
                inside = e > 0 || (e == 0 && topLeft(k));
            }
            if (!inside)
                continue;
            // Depth is interpolated linearly on the screen.
            double z = 0;
            for (int k = 0; k < 3; ++k)
                z += edge(k, x, y) / area * p[k].z;
            // The level of detail of each texture load, from where the
            // same load reads at the pixels around.
            std::vector<Detail> details;
            if (draw.pixelShader) {
                // Straight-line code: as many loads at every point.
                std::vector<OracleVector> around[3][3];
                size_t loads = SIZE_MAX;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) {
                        around[j][i] = loadsAt(x + i - 1, y + j - 1);
                        loads = std::min(loads, around[j][i].size());
                    }
                for (size_t load = 0; load < loads; ++load) {
                    double u[3][3], v[3][3];
                    for (int j = 0; j < 3; ++j)
                        for (int i = 0; i < 3; ++i) {
                            u[j][i] = around[j][i][load][0] * texture.width;
                            v[j][i] = around[j][i][load][1] * texture.height;
                        }
                    details.push_back(DetailOf(u, v));
                }
            } else if (texture.levels > 0) {
                double us[3][3], vs[3][3];
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i) {
                        double around[3];
                        weights(x + i - 1, y + j - 1, around);
                        texcoord(around, us[j][i], vs[j][i]);
                        us[j][i] *= texture.width;
                        vs[j][i] *= texture.height;
                    }
                details.push_back(DetailOf(us, vs));
            }
            // The pixel's colour at its centre and at each candidate level
            // of detail (the first), and where it samples a texture, at the
            // corners of a small square around the centre too: where the
            // texture changes steeply (a texel edge under magnification) a
            // sample position within kJitter of the reference's is as right
            // as the reference's own.
            std::vector<Vec4> colours;
            const int positions = details.empty() ? 1 : kPositions;
            for (int position = 0; position < positions; ++position) {
                double w[3];
                weights(x + kJitters[position][0], y + kJitters[position][1], w);
                Vec4 diffuse = {0, 0, 0, 0};
                double vertexFog = 0;
                for (int k = 0; k < 3; ++k) {
                    for (int i = 0; i < 4; ++i)
                        diffuse[i] += w[k] * p[k].source->colour[i];
                    vertexFog += w[k] * p[k].source->fog;
                }
                for (int choice = 0; choice < kCandidates; ++choice) {
                    Vec4 colour;
                    if (draw.pixelShader) {
                        OracleInputs in = pixelInputs(w);
                        size_t load = 0;
                        in.sample = [&](unsigned unit, const OracleVector& c) {
                            Vec4 t;
                            const uint32_t* sampler = s.sampler[unit & 3];
                            if (texture.cube) {
                                double u, v;
                                Texture face = FaceOf(texture, c, u, v);
                                t = Sample(face, sampler, u, v, 0, -100);
                            } else {
                                double lod = load < details.size() ? Candidate(details[load], choice) : -100;
                                t = Sample(texture, sampler, c[0], c[1], c[2], lod);
                            }
                            ++load;
                            return OracleVector{(float)t[0], (float)t[1], (float)t[2], (float)t[3]};
                        };
                        OracleOutputs result = ShaderOracle_Run(draw.pixelShader, draw.pixelShaderLength, in);
                        for (int i = 0; i < 4; ++i)
                            colour[i] = result.color[i];
                    } else {
                        double u, v, depth;
                        texcoord(w, u, v, &depth);
                        double lod = details.empty() ? -100 : Candidate(details[0], choice);
                        Vec4 texel = Sample(texture, s.sampler[0], u, v, depth, lod);
                        for (int i = 0; i < 3; ++i)
                            colour[i] = Operate(s.stage[SCENE_TSS_COLOROP],
                                                Argument(s.stage[SCENE_TSS_COLORARG1], texel, diffuse, i),
                                                Argument(s.stage[SCENE_TSS_COLORARG2], texel, diffuse, i));
                        colour[3] = Operate(s.stage[SCENE_TSS_ALPHAOP],
                                            Argument(s.stage[SCENE_TSS_ALPHAARG1], texel, diffuse, 3),
                                            Argument(s.stage[SCENE_TSS_ALPHAARG2], texel, diffuse, 3));
                    }
                    if (s.render[SCENE_RS_FOGENABLE]) {
                        double f = 1;
                        if (s.render[SCENE_RS_FOGTABLEMODE]) {
                            double start = FloatOf(s.render[SCENE_RS_FOGSTART]);
                            double end = FloatOf(s.render[SCENE_RS_FOGEND]);
                            double density = FloatOf(s.render[SCENE_RS_FOGDENSITY]);
                            switch (s.render[SCENE_RS_FOGTABLEMODE]) {
                            case SCENE_FOG_EXP: f = std::exp(-z * density); break;
                            case kFogExp2: f = std::exp(-(z * density) * (z * density)); break;
                            case SCENE_FOG_LINEAR: f = end != start ? (end - z) / (end - start) : 1; break;
                            }
                            f = std::clamp(f, 0.0, 1.0);
                        } else if (s.render[kRsFogVertexMode] && !draw.vertexShader) {
                            f = vertexFog;
                        }
                        Vec4 fog = ColourOf(s.render[SCENE_RS_FOGCOLOR]);
                        for (int i = 0; i < 3; ++i)
                            colour[i] = f * colour[i] + (1 - f) * fog[i];
                    }
                    colours.push_back(colour);
                }
            }
            const Vec4& colour = colours[0];
            if (s.render[SCENE_RS_ALPHATESTENABLE] &&
                !Compare(s.render[SCENE_RS_ALPHAFUNC], Channel(colour[3]), s.render[SCENE_RS_ALPHAREF] & 0xFF))
                continue;
            size_t at = (size_t)y * target.width + x;
            if (s.render[SCENE_RS_ZENABLE]) {
                if (!Compare(s.render[SCENE_RS_ZFUNC], z, target.depth[at]))
                    continue;
                if (s.render[kRsZWriteEnable])
                    target.depth[at] = z;
            }
            // Blending is monotonic in the destination: the bounds blend
            // over the bounds.
            auto blend = [&](const Vec4& source, uint32_t destinationWord) {
                Vec4 out;
                for (int i = 0; i < 4; ++i)
                    out[i] = std::clamp(source[i], 0.0, 1.0);
                if (!s.render[SCENE_RS_ALPHABLENDENABLE])
                    return out;
                Vec4 destination = ColourOf(destinationWord);
                double a = out[3];
                auto factor = [&](uint32_t blend) {
                    switch (blend) {
                    case 1: return 0.0;
                    case SCENE_BLEND_SRCALPHA: return a;
                    case SCENE_BLEND_INVSRCALPHA: return 1 - a;
                    default: return 1.0;
                    }
                };
                double fs = factor(s.render[SCENE_RS_SRCBLEND]), fd = factor(s.render[SCENE_RS_DESTBLEND]);
                for (int i = 0; i < 4; ++i)
                    out[i] = out[i] * fs + destination[i] * fd;
                return out;
            };
            uint32_t written = ArgbOf(blend(colour, target.pixels[at])), lowest = written, highest = written;
            for (const Vec4& candidate : colours) {
                uint32_t low = ArgbOf(blend(candidate, target.lowest[at]));
                uint32_t high = ArgbOf(blend(candidate, target.highest[at]));
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t mask = 0xFFu << shift;
                    lowest = (lowest & ~mask) | std::min(lowest & mask, low & mask);
                    highest = (highest & ~mask) | std::max(highest & mask, high & mask);
                }
            }
            target.pixels[at] = written;
            target.lowest[at] = lowest;
            target.highest[at] = highest;
            target.coverage[at] = primitive;
        }
}

Texture SceneTexture(const Scene& scene)
{
    Texture t = TextureOf(scene);
    t.cube = scene.cube != 0;
    return t;
}

}  // namespace

RefFrame RefRast_Clear(int width, int height, uint32_t colour)
{
    RefFrame frame;
    frame.width = width;
    frame.height = height;
    frame.clear = colour;
    const size_t size = (size_t)width * height;
    frame.pixels.assign(size, colour);
    frame.lowest.assign(size, colour);
    frame.highest.assign(size, colour);
    frame.coverage.assign(size, 0);
    frame.depth.assign(size, 1.0);
    return frame;
}

void RefRast_Draw(RefFrame& target, const RefDraw& draw)
{
    const std::vector<Vertex> vertices = Fetch(draw);
    const bool pretransformed = draw.fvf & SCENE_FVF_XYZRHW;
    const State& state = draw.state;

    std::vector<std::array<int, 3>> triangles;
    for (int n = 0; n < draw.primitives; ++n) {
        auto index = [&](int i) { return draw.baseVertex + (draw.indices ? draw.indices[i] : i); };
        if (draw.primitive == SCENE_TRIANGLESTRIP) {
            // Every other triangle of a strip is taken in reverse so that all wind alike.
            if (n & 1)
                triangles.push_back({index(n + 1), index(n), index(n + 2)});
            else
                triangles.push_back({index(n), index(n + 1), index(n + 2)});
        } else {
            triangles.push_back({index(3 * n), index(3 * n + 1), index(3 * n + 2)});
        }
    }
    for (const auto& t : triangles) {
        int primitive = ++target.primitives;
        std::vector<Vertex> polygon = {vertices[t[0]], vertices[t[1]], vertices[t[2]]};
        if (!pretransformed) {
            polygon = ClipAgainst(polygon, {0, 0, 1, 0});    // z >= 0
            polygon = ClipAgainst(polygon, {0, 0, -1, 1});   // z <= w
            if (state.render[SCENE_RS_CLIPPLANEENABLE] & 1)
                polygon = ClipAgainst(polygon, {state.clipPlane[0], state.clipPlane[1], state.clipPlane[2],
                                                state.clipPlane[3]});
        }
        if (polygon.size() < 3)
            continue;
        std::vector<ScreenVertex> screen;
        for (const Vertex& v : polygon) {
            if (pretransformed) {
                screen.push_back({Snap(v.position[0]), Snap(v.position[1]), v.position[2], v.position[3], &v});
            } else {
                double w = v.position[3];
                screen.push_back({Snap((v.position[0] / w + 1) * target.width / 2),
                                  Snap((1 - v.position[1] / w) * target.height / 2), v.position[2] / w, 1 / w, &v});
            }
        }
        for (size_t k = 1; k + 1 < screen.size(); ++k) {
            ScreenVertex fan[3] = {screen[0], screen[k], screen[k + 1]};
            Triangle(target, draw, fan, primitive);
        }
    }
}

RefFrame RefRast_DrawScene(const Scene& scene)
{
    RefFrame target = RefRast_Clear(SCENE_SIZE, SCENE_SIZE, scene.clear);
    const Texture texture = SceneTexture(scene);
    RefDraw draw;
    draw.state = StateOf(scene);
    draw.fvf = scene.fvf;
    draw.primitive = scene.primitive;
    draw.primitives = scene.primitives;
    draw.vertices = scene.vertices;
    draw.vertexCount = scene.vertexCount;
    draw.indices = scene.indices;
    draw.texture = &texture;
    const SceneLight& light = scene.light;
    draw.light.type = light.type;
    std::copy(std::begin(light.diffuse), std::end(light.diffuse), draw.light.diffuse);
    std::copy(std::begin(light.position), std::end(light.position), draw.light.position);
    std::copy(std::begin(light.direction), std::end(light.direction), draw.light.direction);
    draw.light.range = light.range;
    draw.light.attenuation0 = light.attenuation0;
    draw.light.attenuation1 = light.attenuation1;
    draw.light.attenuation2 = light.attenuation2;
    draw.light.falloff = light.falloff;
    draw.light.theta = light.theta;
    draw.light.phi = light.phi;
    std::copy(std::begin(scene.materialDiffuse), std::end(scene.materialDiffuse), draw.materialDiffuse);
    std::copy(std::begin(scene.materialAmbient), std::end(scene.materialAmbient), draw.materialAmbient);
    if (const ShaderFixture* code = scene_shader(scene.vertexShader)) {
        draw.vertexShader = code->tokens;
        draw.vertexShaderLength = code->count;
    }
    if (const ShaderFixture* code = scene_shader(scene.pixelShader)) {
        draw.pixelShader = code->tokens;
        draw.pixelShaderLength = code->count;
    }
    draw.vertexConstants = scene.vertexConstants;
    draw.vertexConstantCount = scene.vertexConstantCount;
    draw.baseVertex = scene.baseVertex;
    if (scene.projection)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                draw.projection[r][c] = scene.projection[4 * r + c];
    if (!scene.instances) {
        RefRast_Draw(target, draw);
        return target;
    }
    // Instances are drawn one after the other, each with its own data.
    draw.instanced = true;
    for (int k = 0; k < scene.instances; ++k) {
        draw.instanceOffset[0] = scene.instanceData[k].x;
        draw.instanceOffset[1] = scene.instanceData[k].y;
        draw.instanceColour = scene.instanceData[k].colour;
        RefRast_Draw(target, draw);
    }
    return target;
}
