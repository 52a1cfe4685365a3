// What the device's setters derive from the Direct3D states at set time,
// so that a draw reads ready OpenGL values: the render states as OpenGL
// enumerants and floats, each sampler's texture parameters, the CPU copies
// of the uniform blocks the translated programs read, the lights the game
// has set, and the change counts draw-time code compares with the values
// it saw last. The translation tables are here too, one place for the
// setters and their tests.
#pragma once

#include "common/wind3d9.h"
#include "d3d9/gl/glCacheFunctions.h"

#include <cstdint>

struct Qin_OpenGLRenderState {
    GLenum AlphaFunc;
    float AlphaRef;
    GLenum SrcBlend;
    GLenum DestBlend;
    GLenum SrcBlendAlpha;
    GLenum DestBlendAlpha;
    GLenum BlendEquation;
    GLenum BlendEquationAlpha;
    GLenum StencilFail;
    GLenum StencilZFail;
    GLenum StencilPass;
    GLenum StencilFunc;
    GLenum DepthFunc;
    float AmbientColor[4];
    GLenum PolygonMode;
    GLenum ShadeModel;
    float FogColor[4];
    float FogStart;
    float FogEnd;
    float FogDensity;
};

// One sampler slot's texture parameters. MipFilter 0 means no mipmapping.
struct D3DSamplerState {
    GLenum WrapS;
    GLenum WrapT;
    GLenum WrapR;
    GLenum MinFilter;
    GLenum MagFilter;
    GLenum MipFilter;
    GLint MaxAnisotropy;
    float MinLod;
    float BorderColor[4];
    float LodBias;
};

// The CPU copies of the programs' uniform blocks that states feed, named
// as in the programs' text.
struct FixedPipelinePixelOnlyValues {
    float TextureStageConstant[8][4];
    float TextureFactor[4];
    // x the luminance scale, y the luminance offset.
    float LuminanceScaleOffset[8][4];
};

struct CommonVariablesValues {
    float GlFogcolor[4];
    float GlFogdensity;
    float GlFogend;
    float GlFogscale;
    float AlphaRef;
};

struct FixedPipelineVertexValues {
    D3DMATRIX ProjectionMatrix;
    D3DMATRIX TextureMatrix[8];
};

// A light the game has set or enabled; Slot is its ActiveLights slot while
// enabled, -1 otherwise.
struct Qin_InitializedLightData {
    int32_t Slot;
    D3DLIGHT9 Light;
};

// Counts that only ever grow; draw-time code re-sends what they cover when
// one moved since it last looked.
struct DeviceChangeCounts {
    unsigned pixelOnlyUniforms = 1;
    unsigned commonVariables = 1;
    unsigned ambient = 1;
    unsigned clipPlanes = 0;
    unsigned clipPlaneUniforms = 0;
    unsigned lights = 0;
    unsigned material = 1;
    unsigned view = 1;
    unsigned world = 1;
    unsigned projection = 1;
    unsigned textureMatrices = 1;
    unsigned blendMatrices = 1;
};

// The light LightEnable gives an index no SetLight has met: white,
// directional, along +z.
D3DLIGHT9 D3D9_DefaultLight();

// The translation tables. Each answers false for a value outside its
// table (GL_ZERO is 0, so no value can stand for none), which the setters
// turn into their logged fall-backs.
bool D3D9_ComparisonToGL(DWORD d3dCompare, GLenum* gl);
// BOTHSRCALPHA and BOTHINVSRCALPHA answer false too: draw-time code reads
// those two source factors from the record itself.
bool D3D9_BlendFactorToGL(DWORD d3dBlend, GLenum* gl);
bool D3D9_BlendOpToGL(DWORD d3dBlendOp, GLenum* gl);
bool D3D9_StencilOpToGL(DWORD d3dStencilOp, GLenum* gl);
// `mirrorOnce`: the context can clamp mirrored coordinates once.
GLenum D3D9_TextureAddressToGL(DWORD d3dAddress, bool mirrorOnce);
// Linear fog's scale 1 / (end - start), kept finite: a start equal to the
// end makes the fog a step at the end instead of an infinity that turns
// into NaN in the programs.
float D3D9_FogScale(float start, float end);
// A colour's red, green, blue and alpha bytes in 0 to 1.
void D3D9_ColorToFloats(DWORD color, float out[4]);
