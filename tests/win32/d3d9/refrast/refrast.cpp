// The documented Direct3D 9 pipeline, as the scenes use it: vertices in
// the FVF's layout (from a base vertex, and once per instance for an
// instanced scene), identity world, view and projection, lighting in
// world space (Gouraud), clipping against the near and far planes and the
// user clip plane in clip space, the viewport mapping with pixel centres
// on integer coordinates, the top-left fill rule, perspective-correct
// attributes, stage 0's colour and alpha operations over a 2D, cube or
// volume texture sampled with each sampler's states: wrap, mirror, clamp
// or border addressing and point or linear filters (between slices too)
// with point mipmapping, pixel (table) fog, alpha test,
// the scissor test, the depth test and alpha blending. Shader scenes run
// their byte code through the CPU oracle, per vertex and per pixel, with
// the outputs matched to the inputs by register (model 2) or by usage
// (model 3) and interpolated perspective-correct.
#include "refrast.h"

#include "shader_oracle.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

using Vec4 = std::array<double, 4>;

struct State {
    uint32_t render[256] = {};
    uint32_t stage[32] = {};
    uint32_t sampler[4][16] = {};  // per sampler
    float clipPlane[4] = {};
};

float FloatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

State StateOf(const Scene& scene)
{
    State s;
    // A new device's values for the states the scenes read, on the
    // scenes' baseline: no lighting, no depth test, no culling.
    s.render[SCENE_RS_ZENABLE] = 0;
    s.render[SCENE_RS_ZFUNC] = SCENE_CMP_LESSEQUAL;
    s.render[SCENE_RS_SRCBLEND] = 2;   // ONE
    s.render[SCENE_RS_DESTBLEND] = 1;  // ZERO
    s.render[SCENE_RS_CULLMODE] = SCENE_CULL_NONE;
    s.render[SCENE_RS_ALPHAFUNC] = 8;  // ALWAYS
    s.render[SCENE_RS_FOGEND] = 0x3F800000;
    s.render[SCENE_RS_FOGDENSITY] = 0x3F800000;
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

Declarations DeclarationsOf(const ShaderFixture* code)
{
    Declarations d;
    const uint32_t* t = code->tokens;
    for (unsigned i = 1; i < code->count && t[i] != 0x0000FFFF;) {
        uint32_t token = t[i];
        unsigned opcode = token & 0xFFFF, length = (token >> 24) & 0xF;
        if (opcode == 0xFFFE) {
            i += 1 + ((token >> 16) & 0x7FFF);
            continue;
        }
        if (opcode == 0x1F && i + 2 < code->count) {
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

// Per-vertex lighting: the material's ambient times the global ambient,
// and the material's diffuse times the light's times N.L, attenuation and
// spot factor; saturated.
Vec4 Light(const Scene& scene, const State& state, const double* position, const double* normalIn)
{
    Vec4 ambient = ColourOf(state.render[SCENE_RS_AMBIENT]);
    Vec4 result;
    for (int i = 0; i < 3; ++i)
        result[i] = scene.materialAmbient[i] * ambient[i];
    result[3] = scene.materialDiffuse[3];
    const SceneLight& light = scene.light;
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
            result[i] += scene.materialDiffuse[i] * light.diffuse[i] * lambert;
    }
    for (double& c : result)
        c = std::clamp(c, 0.0, 1.0);
    return result;
}

// `instance`: the instance data an instanced scene's vertex program
// reads beside the vertex, as TEXCOORD1 and COLOR0.
std::vector<Vertex> Fetch(const Scene& scene, const State& state, const SceneInstance* instance = nullptr)
{
    std::vector<Vertex> out;
    const int floats = scene_vertex_floats(scene.fvf);
    const auto* words = static_cast<const uint32_t*>(scene.vertices);
    for (int n = 0; n < scene.vertexCount; ++n) {
        const uint32_t* w = words + n * floats;
        Vertex v;
        int at = 0;
        double position[3] = {FloatOf(w[0]), FloatOf(w[1]), FloatOf(w[2])};
        at = 3;
        if (scene.fvf & SCENE_FVF_XYZRHW)
            v.position = {position[0], position[1], position[2], FloatOf(w[at++])};
        else
            v.position = {position[0], position[1], position[2], 1.0};
        double normal[3] = {0, 0, 0};
        if (scene.fvf & SCENE_FVF_NORMAL) {
            normal[0] = FloatOf(w[at]);
            normal[1] = FloatOf(w[at + 1]);
            normal[2] = FloatOf(w[at + 2]);
            at += 3;
        }
        v.colour = {1, 1, 1, 1};
        if (scene.fvf & SCENE_FVF_DIFFUSE)
            v.colour = ColourOf(w[at++]);
        if (scene.fvf & SCENE_FVF_TEX1) {
            v.u = FloatOf(w[at]);
            v.v = FloatOf(w[at + 1]);
            if (scene.fvf & SCENE_FVF_TEXCOORDSIZE3_0)
                v.w = FloatOf(w[at + 2]);
        }
        if (const ShaderFixture* code = scene_shader(scene.vertexShader)) {
            // The declared inputs from the vertex's elements, as the
            // FVF's types widen them: (x, y, z, 1), (u, v, 0, 1), colours whole.
            const Declarations d = DeclarationsOf(code);
            OracleInputs in;
            for (int k = 0; k < scene.vertexConstantCount && k < 256; ++k)
                for (int i = 0; i < 4; ++i)
                    in.constants[k][i] = scene.vertexConstants[4 * k + i];
            for (int r = 0; r < 16; ++r) {
                switch (d.inputs.usage[r]) {
                case 0: in.inputs[r] = {(float)position[0], (float)position[1], (float)position[2], 1}; break;
                case 3: in.inputs[r] = {(float)normal[0], (float)normal[1], (float)normal[2], 1}; break;
                case 5: in.inputs[r] = {(float)v.u, (float)v.v, (float)v.w, 1}; break;
                case 10:
                    in.inputs[r] = {(float)v.colour[0], (float)v.colour[1], (float)v.colour[2], (float)v.colour[3]};
                    break;
                }
                if (instance && d.inputs.usage[r] == 5 && d.inputs.usageIndex[r] == 1)
                    in.inputs[r] = {instance->x, instance->y, 0, 1};
                if (instance && d.inputs.usage[r] == 10) {
                    Vec4 c = ColourOf(instance->colour);
                    in.inputs[r] = {(float)c[0], (float)c[1], (float)c[2], (float)c[3]};
                }
            }
            OracleOutputs result = ShaderOracle_Run(code->tokens, code->count, in);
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
        } else {
            if (!(scene.fvf & SCENE_FVF_XYZRHW) && state.render[SCENE_RS_LIGHTING])
                v.colour = Light(scene, state, position, normal);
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
    r.w = a.w + (b.w - a.w) * t;
    r.v = a.v + (b.v - a.v) * t;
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

struct Texture {
    int width = 0, height = 0, levels = 0;
    int depth = 0;  // a volume's slices (one level, texels[z] the slice); 0 for 2D and cube textures
    std::vector<std::vector<uint32_t>> texels;
};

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

struct Target {
    RefFrame frame;
    std::vector<double> depth;
};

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

void Triangle(Target& target, const Scene& scene, const State& s, const Texture& texture, ScreenVertex p[3],
              int primitive)
{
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
    int left = 0, top = 0, right = target.frame.width - 1, bottom = target.frame.height - 1;
    if (s.render[SCENE_RS_SCISSORTESTENABLE]) {
        left = std::max(left, scene_scissor_rect[0]);
        top = std::max(top, scene_scissor_rect[1]);
        right = std::min(right, scene_scissor_rect[2] - 1);
        bottom = std::min(bottom, scene_scissor_rect[3] - 1);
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
    const ShaderFixture* pixelCode = scene_shader(scene.pixelShader);
    const ShaderFixture* vertexCode = scene_shader(scene.vertexShader);
    const Declarations pixelDeclarations = pixelCode ? DeclarationsOf(pixelCode) : Declarations();
    const Declarations vertexDeclarations = vertexCode ? DeclarationsOf(vertexCode) : Declarations();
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
            double w[3];
            weights(x, y, w);
            Vec4 diffuse = {0, 0, 0, 0};
            for (int k = 0; k < 3; ++k)
                for (int i = 0; i < 4; ++i)
                    diffuse[i] += w[k] * p[k].source->colour[i];
            double u, v, depth;
            texcoord(w, u, v, &depth);
            Vec4 texel = {1, 1, 1, 1};
            if (texture.levels > 0) {
                double wx[3], wy[3], ux, vx, uy, vy;
                weights(x + 1, y, wx);
                weights(x, y + 1, wy);
                texcoord(wx, ux, vx);
                texcoord(wy, uy, vy);
                double dx = std::hypot((ux - u) * texture.width, (vx - v) * texture.height);
                double dy = std::hypot((uy - u) * texture.width, (vy - v) * texture.height);
                double rho = std::max(dx, dy);
                texel = Sample(texture, s.sampler[0], u, v, depth, rho > 0 ? std::log2(rho) : -100);
            }
            Vec4 colour;
            if (pixelCode) {
                OracleInputs in;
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
                if (((pixelCode->tokens[0] >> 8) & 0xFF) >= 3) {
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
                in.sample = [&](unsigned unit, const OracleVector& c) {
                    Vec4 t;
                    const uint32_t* sampler = s.sampler[unit & 3];
                    if (scene.cube) {
                        double u, v;
                        Texture face = FaceOf(texture, c, u, v);
                        t = Sample(face, sampler, u, v, 0, -100);
                    } else {
                        t = Sample(texture, sampler, c[0], c[1], c[2], -100);
                    }
                    return OracleVector{(float)t[0], (float)t[1], (float)t[2], (float)t[3]};
                };
                OracleOutputs result = ShaderOracle_Run(pixelCode->tokens, pixelCode->count, in);
                for (int i = 0; i < 4; ++i)
                    colour[i] = result.color[i];
            } else {
            for (int i = 0; i < 3; ++i)
                colour[i] = Operate(s.stage[SCENE_TSS_COLOROP], Argument(s.stage[SCENE_TSS_COLORARG1], texel, diffuse, i),
                                    Argument(s.stage[SCENE_TSS_COLORARG2], texel, diffuse, i));
            colour[3] = Operate(s.stage[SCENE_TSS_ALPHAOP], Argument(s.stage[SCENE_TSS_ALPHAARG1], texel, diffuse, 3),
                                Argument(s.stage[SCENE_TSS_ALPHAARG2], texel, diffuse, 3));
            }
            if (s.render[SCENE_RS_FOGENABLE] && s.render[SCENE_RS_FOGTABLEMODE]) {
                double f = 1;
                double start = FloatOf(s.render[SCENE_RS_FOGSTART]), end = FloatOf(s.render[SCENE_RS_FOGEND]);
                double density = FloatOf(s.render[SCENE_RS_FOGDENSITY]);
                switch (s.render[SCENE_RS_FOGTABLEMODE]) {
                case SCENE_FOG_EXP: f = std::exp(-z * density); break;
                case 2: f = std::exp(-(z * density) * (z * density)); break;
                case SCENE_FOG_LINEAR: f = end != start ? (end - z) / (end - start) : 1; break;
                }
                f = std::clamp(f, 0.0, 1.0);
                Vec4 fog = ColourOf(s.render[SCENE_RS_FOGCOLOR]);
                for (int i = 0; i < 3; ++i)
                    colour[i] = f * colour[i] + (1 - f) * fog[i];
            }
            if (s.render[SCENE_RS_ALPHATESTENABLE] &&
                !Compare(s.render[SCENE_RS_ALPHAFUNC], Channel(colour[3]), s.render[SCENE_RS_ALPHAREF] & 0xFF))
                continue;
            size_t at = (size_t)y * target.frame.width + x;
            if (s.render[SCENE_RS_ZENABLE]) {
                if (!Compare(s.render[SCENE_RS_ZFUNC], z, target.depth[at]))
                    continue;
                target.depth[at] = z;
            }
            if (s.render[SCENE_RS_ALPHABLENDENABLE]) {
                Vec4 destination = ColourOf(target.frame.pixels[at]);
                double a = std::clamp(colour[3], 0.0, 1.0);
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
                    colour[i] = std::clamp(colour[i], 0.0, 1.0) * fs + destination[i] * fd;
            }
            target.frame.pixels[at] = ArgbOf(colour);
            target.frame.coverage[at] = primitive;
        }
}

}  // namespace

RefFrame RefRast_Draw(const Scene& scene)
{
    Target target;
    target.frame.pixels.assign((size_t)SCENE_SIZE * SCENE_SIZE, scene.clear);
    target.frame.coverage.assign((size_t)SCENE_SIZE * SCENE_SIZE, 0);
    target.depth.assign((size_t)SCENE_SIZE * SCENE_SIZE, 1.0);
    const State state = StateOf(scene);
    const Texture texture = TextureOf(scene);
    const bool pretransformed = scene.fvf & SCENE_FVF_XYZRHW;
    // An instanced scene's vertices once per instance, each instance's
    // after the one before.
    std::vector<Vertex> vertices;
    for (int k = 0; k < std::max(1, scene.instances); ++k) {
        std::vector<Vertex> more = Fetch(scene, state, scene.instances ? &scene.instanceData[k] : nullptr);
        vertices.insert(vertices.end(), more.begin(), more.end());
    }

    std::vector<std::array<int, 3>> triangles;
    for (int instance = 0; instance < std::max(1, scene.instances); ++instance)
        for (int n = 0; n < scene.primitives; ++n) {
            // The indices count from the base vertex, and from the
            // instance's first vertex.
            const int first = instance * scene.vertexCount + scene.baseVertex;
            auto index = [&](int i) { return first + (scene.indices ? scene.indices[i] : i); };
            if (scene.primitive == SCENE_TRIANGLESTRIP) {
                // Every other triangle of a strip is taken in reverse so that all wind alike.
                if (n & 1)
                    triangles.push_back({index(n + 1), index(n), index(n + 2)});
                else
                    triangles.push_back({index(n), index(n + 1), index(n + 2)});
            } else {
                triangles.push_back({index(3 * n), index(3 * n + 1), index(3 * n + 2)});
            }
        }
    int primitive = 0;
    for (const auto& t : triangles) {
        ++primitive;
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
                screen.push_back({Snap((v.position[0] / w + 1) * SCENE_SIZE / 2),
                                  Snap((1 - v.position[1] / w) * SCENE_SIZE / 2), v.position[2] / w, 1 / w, &v});
            }
        }
        for (size_t k = 1; k + 1 < screen.size(); ++k) {
            ScreenVertex fan[3] = {screen[0], screen[k], screen[k + 1]};
            Triangle(target, scene, state, texture, fan, primitive);
        }
    }
    return target.frame;
}
