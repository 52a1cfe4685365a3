// GL state the device's clears, copies and presents change, through the
// calling thread's context-cache shadow: a call reaches GL only when the
// shadow holds another value, and the shadow follows every call.
#pragma once

#include "d3d9/gl/openGLContextCache.h"

namespace DeviceGL {

// The caller supplies the shadow flag by reference, so this works for capabilities the cache has
// no dedicated helper for.
inline void Enable(OpenGLContextCache* cache, GLenum capability, bool& shadow, bool on)
{
    if (shadow == on)
        return;
    if (on)
        cache->GL().Enable(capability);
    else
        cache->GL().Disable(capability);
    shadow = on;
}

// All four draw buffers at once; bit 0 red, 1 green, 2 blue, 3 alpha.
inline void SetColorMask(OpenGLContextCache* cache, unsigned bits)
{
    // Bits above bit 3 are dropped before comparing, so only the four channel flags count.
    bits &= 0xF;
    bool same = true;
    // The call is skipped only if every draw buffer's shadow already equals bits; one ColorMask
    // call sets all draw buffers, so every shadow is then updated.
    for (unsigned mask : cache->mColorMasks)
        same = same && mask == bits;
    if (same)
        return;
    cache->GL().ColorMask(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1);
    for (unsigned& mask : cache->mColorMasks)
        mask = bits;
}

inline void SetDepthMask(OpenGLContextCache* cache, bool on)
{
    if (cache->mDepthWriteMask == on)
        return;
    cache->GL().DepthMask(on ? GL_TRUE : GL_FALSE);
    cache->mDepthWriteMask = on;
}

inline void SetStencilWriteMask(OpenGLContextCache* cache, GLuint mask)
{
    if (cache->mStencilWriteMask == GLint(mask))
        return;
    cache->GL().StencilMask(mask);
    cache->mStencilWriteMask = GLint(mask);
}

inline void SetScissorBox(OpenGLContextCache* cache, GLint x, GLint y, GLsizei width, GLsizei height)
{
    // Negative sizes are clamped to 0 before the comparison, because GL rejects a negative scissor
    // size; the shadow therefore holds the clamped box.
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;
    GLint* box = cache->mScissorBox;
    if (box[0] == x && box[1] == y && box[2] == width && box[3] == height)
        return;
    cache->GL().Scissor(x, y, width, height);
    box[0] = x;
    box[1] = y;
    box[2] = width;
    box[3] = height;
}

// Unlike the scissor box, the viewport size is not clamped, so the caller must pass non-negative
// sizes.
inline void SetViewport(OpenGLContextCache* cache, GLint x, GLint y, GLsizei width, GLsizei height)
{
    GLint* viewport = cache->mViewport;
    if (viewport[0] == x && viewport[1] == y && viewport[2] == width && viewport[3] == height)
        return;
    cache->GL().Viewport(x, y, width, height);
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
}

// Near and far are compared exactly as doubles; any difference resends both values.
inline void SetDepthRange(OpenGLContextCache* cache, double nearValue, double farValue)
{
    if (cache->mDepthNear == nearValue && cache->mDepthFar == farValue)
        return;
    cache->GL().DepthRange(nearValue, farValue);
    cache->mDepthNear = nearValue;
    cache->mDepthFar = farValue;
}

inline void SetClearColor(OpenGLContextCache* cache, const float color[4])
{
    float* shadow = cache->mClearColor;
    if (shadow[0] == color[0] && shadow[1] == color[1] && shadow[2] == color[2] && shadow[3] == color[3])
        return;
    cache->GL().ClearColor(color[0], color[1], color[2], color[3]);
    for (int i = 0; i < 4; ++i)
        shadow[i] = color[i];
}

inline void SetClearDepth(OpenGLContextCache* cache, double depth)
{
    // Compared as a double, the same type the shadow holds.
    if (cache->mClearDepth == depth)
        return;
    cache->GL().ClearDepth(depth);
    cache->mClearDepth = depth;
}

inline void SetClearStencil(OpenGLContextCache* cache, GLint stencil)
{
    if (cache->mClearStencil == stencil)
        return;
    cache->GL().ClearStencil(stencil);
    cache->mClearStencil = stencil;
}

// The vertex attribute arrays enabled, one bit per attribute; only those
// whose state differs reach GL.
inline void SetEnabledArrays(OpenGLContextCache* cache, uint16_t wanted)
{
    // XOR leaves the attributes whose state differs, and the loop ends once no higher bit differs:
    // cached 0b0101 and wanted 0b0110 give 0b0011, disabling 0, enabling 1 and leaving 2 alone.
    uint16_t changed = cache->mEnabledArrays ^ wanted;
    for (GLuint attribute = 0; changed; ++attribute, changed >>= 1) {
        if (!(changed & 1))
            continue;
        if ((wanted >> attribute) & 1)
            cache->GL().EnableVertexAttribArray(attribute);
        else
            cache->GL().DisableVertexAttribArray(attribute);
    }
    cache->mEnabledArrays = wanted;
}

// The blend factors and equations, colour and alpha apart.
inline void SetBlend(OpenGLContextCache* cache, GLenum source, GLenum destination, GLenum sourceAlpha,
              GLenum destinationAlpha, GLenum equation, GLenum equationAlpha)
{
    // Factors and equations are compared and sent separately, so a change to only the factors
    // sends no equation call.
    if (cache->mBlendSource != GLint(source) || cache->mBlendDestination != GLint(destination) ||
        cache->mBlendSourceAlpha != GLint(sourceAlpha) || cache->mBlendDestinationAlpha != GLint(destinationAlpha)) {
        cache->GL().BlendFuncSeparate(source, destination, sourceAlpha, destinationAlpha);
        cache->mBlendSource = GLint(source);
        cache->mBlendDestination = GLint(destination);
        cache->mBlendSourceAlpha = GLint(sourceAlpha);
        cache->mBlendDestinationAlpha = GLint(destinationAlpha);
    }
    if (cache->mBlendEquation != GLint(equation) || cache->mBlendEquationAlpha != GLint(equationAlpha)) {
        cache->GL().BlendEquationSeparate(equation, equationAlpha);
        cache->mBlendEquation = GLint(equation);
        cache->mBlendEquationAlpha = GLint(equationAlpha);
    }
}

// The window's own framebuffer, drawing into and reading from its back buffer.
inline void BindWindowFramebuffer(OpenGLContextCache* cache)
{
    // The framebuffer bind is sent on every call with no shadow check; only the draw and read
    // buffers go through the cache.
    cache->glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
    // Only the first draw buffer writes to the back buffer; the other three are set to none.
    const GLenum back[OpenGLContextCache::kDrawBuffers] = {GL_BACK, GL_NONE, GL_NONE, GL_NONE};
    cache->SetDrawBuffers(back);
    cache->SetReadBuffer(GL_BACK);
}

} // namespace DeviceGL
