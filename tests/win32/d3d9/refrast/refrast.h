// A reference rasteriser for the draw test's scenes and the demo's frames:
// what Direct3D 9's documented pipeline makes of each draw, on the CPU,
// in plain code of its own (nothing of the runtime's).
#pragma once

#include <cstdint>
#include <vector>

// A render target being drawn, and what the comparison needs to know of
// it afterwards.
struct RefFrame {
    int width = 0, height = 0;
    uint32_t clear = 0;            // what the frame was cleared to
    std::vector<uint32_t> pixels;  // A8R8G8B8, rows from the top
    // Per channel, the least and the most an implementation may write
    // where the documented rules leave it a choice (the mip level that an
    // approximated level of detail picks); equal to `pixels` elsewhere.
    std::vector<uint32_t> lowest, highest;
    // Which primitive last wrote each pixel (1-based over every draw into
    // the frame; 0: none), so that a comparison can tell geometry,
    // depth-crossing and alpha-test edges.
    std::vector<int> coverage;
    std::vector<double> depth;
    int primitives = 0;
};

// The states a draw reads, by their Direct3D 9 numbers: render states,
// texture stage 0's, each of the first four samplers', clip plane 0 and the scissor
// rectangle (left, top, right, bottom).
struct RefState {
    uint32_t render[256] = {};
    uint32_t stage[32] = {};
    uint32_t sampler[4][16] = {};
    float clipPlane[4] = {};
    int scissor[4] = {};
};

struct RefLight {
    int type = 0;  // 0: none; otherwise D3DLIGHTTYPE
    float diffuse[4] = {};
    float position[3] = {}, direction[3] = {};
    float range = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, falloff = 0, theta = 0, phi = 0;
};

// Stage 0's texture: 2D levels from the largest, a cube map's six faces
// (in D3DCUBEMAP_FACES order) of one level each, or a volume's slices of
// one level each.
struct RefTexture {
    int width = 0, height = 0, levels = 0;
    bool cube = false;
    int depth = 0;  // a volume's slices (texels[z] the slice); 0 for 2D and cube textures
    std::vector<std::vector<uint32_t>> texels;  // A8R8G8B8, rows from the top
};

// One draw call: the vertices in the FVF's layout (4-byte floats and
// colours), a triangle list or strip, indexed when `indices` is set, and
// everything the pipeline reads for it.
struct RefDraw {
    RefState state;
    uint32_t fvf = 0;
    int primitive = 0, primitives = 0;
    const void* vertices = nullptr;
    int vertexCount = 0;
    int stride = 0;  // bytes; 0: the FVF's size
    const uint16_t* indices = nullptr;
    int baseVertex = 0;  // added to every index (or vertex number)
    const RefTexture* texture = nullptr;
    // One instance's data, which a vertex program reads beside the vertex
    // as TEXCOORD1 (x, y) and COLOR0, for an instanced draw.
    bool instanced = false;
    float instanceOffset[2] = {};
    uint32_t instanceColour = 0;
    // Rows; a point is a row vector on the left.
    double world[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double projection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    RefLight light;
    float materialDiffuse[4] = {1, 1, 1, 1}, materialAmbient[4] = {1, 1, 1, 1};
    // Shader byte code, or none for the fixed function, and the first
    // float constants of each, four floats a register.
    const uint32_t* vertexShader = nullptr;
    unsigned vertexShaderLength = 0;
    const uint32_t* pixelShader = nullptr;
    unsigned pixelShaderLength = 0;
    const float* vertexConstants = nullptr;
    int vertexConstantCount = 0;
    const float* pixelConstants = nullptr;
    int pixelConstantCount = 0;
};

// A new device's states (with a depth buffer: depth test on).
RefState RefRast_DeviceDefaults();
// A target of width x height cleared to `colour`, depth 1.
RefFrame RefRast_Clear(int width, int height, uint32_t colour);
void RefRast_Draw(RefFrame& target, const RefDraw& draw);

// The demo's frame `number` (demo_scene.h), 320 x 240, every pass drawn.
RefFrame RefRast_DrawDemo(unsigned number);

#ifdef QIN_D3D9_SCENES_H
// The frame a scene of scenes.h draws over its clear.
RefFrame RefRast_DrawScene(const Scene& scene);
#endif
