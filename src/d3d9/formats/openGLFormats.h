// Direct3D formats in OpenGL terms: the pixel type, pixel format and
// internal format a texture or renderbuffer of the format is made with.
#pragma once

#include "common/wind3d9.h"

#include <GL/glcorearb.h>

struct OpenGLFormatInfo {
    GLenum type = 0;
    GLenum format = 0;
    GLenum internalFormat = 0;
    bool compressed = false;
};

// What the context the format is for offers beyond plain textures.
struct OpenGLFormatContext {
    bool core = false;
    // RG8_SNORM and RG16_SNORM (core, or texture_snorm with texture_rg).
    bool signedNormalized = false;
    // DEPTH_COMPONENT32F (core, or ARB_depth_buffer_float).
    bool depthFloat = false;
    // The GL_RGB565 internal format (OpenGL 4.1, or ES2_compatibility):
    // without it R5G6B5 is held as GL_RGB5, five bits of green.
    bool rgb565 = false;
};

// False for formats OpenGL cannot hold as Direct3D lays them out (the
// outputs are then meaningless); unknown formats are logged.
bool GetOpenGLInfo(D3DFORMAT format, bool forRenderTarget, const OpenGLFormatContext& context,
                   OpenGLFormatInfo* info);

// Depth and depth-stencil formats, the vendor depth formats included.
bool IsDepthStencilFormat(D3DFORMAT format);
