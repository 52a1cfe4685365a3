// The demo's frames on the reference rasteriser: the passes of
// demo_scene.h in the demo's order, with the states each pass sets left
// in place for the next as a device keeps them.
#include "refrast.h"

#include "../demo_scene.h"

#include <algorithm>

namespace {

// Writes each entry into the state table its kind selects; any kind other than render or stage
// state goes to sampler 0's table, and later entries overwrite earlier ones for the same state.
void Apply(RefState& state, const DemoState* states, int count)
{
    for (int i = 0; i < count; ++i) {
        const DemoState& one = states[i];
        switch (one.kind) {
        case DEMO_RENDER_STATE: state.render[one.state] = one.value; break;
        case DEMO_STAGE_STATE: state.stage[one.state] = one.value; break;
        default: state.sampler[0][one.state] = one.value; break;
        }
    }
}

// Each of these three wrappers applies one pass's table from demo_scene.h; calling them in cube,
// pyramid, overlay order reproduces what the device holds after each pass.
void ApplyCube(RefState& state)
{
    Apply(state, kDemoCubeStates, DEMO_STATE_COUNT(kDemoCubeStates));
}

void ApplyPyramid(RefState& state)
{
    Apply(state, kDemoPyramidStates, DEMO_STATE_COUNT(kDemoPyramidStates));
}

void ApplyOverlay(RefState& state)
{
    Apply(state, kDemoOverlayStates, DEMO_STATE_COUNT(kDemoOverlayStates));
}

// A draw of the pass's geometry with the states the passes so far left.
RefDraw Pass(const RefDraw& base, const RefState& state, uint32_t fvf, int primitive, int primitives,
             const void* vertices, int vertexCount, int stride)
{
    // Starts from the shared camera, light and material in base and sets only the state and
    // geometry; indices, texture, world and shaders keep base's values unless the caller sets
    // them.
    RefDraw draw = base;
    draw.state = state;
    draw.fvf = fvf;
    draw.primitive = primitive;
    draw.primitives = primitives;
    draw.vertices = vertices;
    draw.vertexCount = vertexCount;
    draw.stride = stride;
    return draw;
}

// Converts element by element into the double matrix that RefDraw uses.
void Copy(const DemoMatrix& from, double (&to)[4][4])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            to[r][c] = from.m[r][c];
}

const RefTexture& DemoTexture()
{
    // Built once on the first call and shared by every later frame; level n is DEMO_TEXTURE_SIZE
    // >> n texels a side, so each level holds a quarter of the texels of the one before, filled
    // texel by texel from DemoScene_Texel.
    static const RefTexture texture = [] {
        RefTexture t;
        t.width = t.height = DEMO_TEXTURE_SIZE;
        t.levels = DEMO_TEXTURE_LEVELS;
        for (int level = 0; level < t.levels; ++level) {
            int size = DEMO_TEXTURE_SIZE >> level;
            std::vector<uint32_t> texels((size_t)size * size);
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    texels[(size_t)y * size + x] = DemoScene_Texel(level, x, y);
            t.texels.push_back(std::move(texels));
        }
        return t;
    }();
    return texture;
}

}  // namespace

RefFrame RefRast_DrawDemo(unsigned number)
{
    DemoFrame frame;
    DemoScene_Frame(number, &frame);
    DemoLitVertex cube[DEMO_CUBE_VERTICES];
    unsigned short cubeIndices[DEMO_CUBE_INDICES];
    DemoColourVertex pyramid[DEMO_PYRAMID_VERTICES];
    DemoScene_Cube(cube, cubeIndices);
    DemoScene_Pyramid(pyramid);

    RefFrame target = RefRast_Clear(DEMO_WIDTH, DEMO_HEIGHT, DEMO_FOG_COLOUR);
    // The device has a depth buffer; a frame after the first starts from
    // the states the previous frame's passes left.
    RefState state = RefRast_DeviceDefaults();
    // Frame 0 starts from the device defaults; any later frame first replays all three passes, so
    // its cube pass starts from the overlay's leftover states, as on the device.
    if (number > 0) {
        ApplyCube(state);
        ApplyPyramid(state);
        ApplyOverlay(state);
    }

    // What stays for the whole run: camera, light, material.
    RefDraw base;
    Copy(frame.view, base.view);
    Copy(frame.projection, base.projection);
    base.light.type = DEMO_LIGHT_DIRECTIONAL;
    std::copy(kDemoLightDiffuse, kDemoLightDiffuse + 4, base.light.diffuse);
    std::copy(kDemoLightDirection, kDemoLightDirection + 3, base.light.direction);
    std::copy(kDemoMaterialDiffuse, kDemoMaterialDiffuse + 4, base.materialDiffuse);
    std::copy(kDemoMaterialAmbient, kDemoMaterialAmbient + 4, base.materialAmbient);

    ApplyCube(state);
    RefDraw cubeDraw = Pass(base, state, DEMO_FVF_XYZ | DEMO_FVF_NORMAL | DEMO_FVF_TEX1, DEMO_PT_TRIANGLELIST,
                            DEMO_CUBE_INDICES / 3, cube, DEMO_CUBE_VERTICES, sizeof(DemoLitVertex));
    // The primitive count passed above is the index count over 3, since each triangle takes three
    // indices.
    cubeDraw.indices = cubeIndices;
    cubeDraw.texture = &DemoTexture();
    Copy(frame.cubeWorld, cubeDraw.world);
    RefRast_Draw(target, cubeDraw);

    ApplyPyramid(state);
    RefDraw pyramidDraw = Pass(base, state, DEMO_FVF_XYZ | DEMO_FVF_DIFFUSE | DEMO_FVF_TEX1, DEMO_PT_TRIANGLELIST,
                               DEMO_PYRAMID_VERTICES / 3, pyramid, DEMO_PYRAMID_VERTICES, sizeof(DemoColourVertex));
    pyramidDraw.texture = &DemoTexture();
    pyramidDraw.vertexShader = kvs20_demo;
    // Shader lengths are counted in 32-bit tokens, hence the byte size over 4.
    pyramidDraw.vertexShaderLength = sizeof kvs20_demo / 4;
    pyramidDraw.pixelShader = kps20_demo;
    pyramidDraw.pixelShaderLength = sizeof kps20_demo / 4;
    pyramidDraw.vertexConstants = &frame.vertexConstants[0][0];
    // Five vertex constant registers and one pixel constant register are read from the frame's
    // arrays.
    pyramidDraw.vertexConstantCount = 5;
    pyramidDraw.pixelConstants = &frame.pixelConstants[0][0];
    pyramidDraw.pixelConstantCount = 1;
    RefRast_Draw(target, pyramidDraw);

    ApplyOverlay(state);
    // A strip of N vertices makes N - 2 triangles, so 4 vertices would make 2.
    RefDraw overlayDraw = Pass(base, state, DEMO_FVF_XYZRHW | DEMO_FVF_DIFFUSE, DEMO_PT_TRIANGLESTRIP,
                               DEMO_OVERLAY_VERTICES - 2, frame.overlay, DEMO_OVERLAY_VERTICES,
                               sizeof(DemoScreenVertex));
    RefRast_Draw(target, overlayDraw);
    return target;
}
