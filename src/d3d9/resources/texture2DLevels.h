// What texture-level surfaces need of their 2D container: one OpenGL
// texture holding the levels, made on first use, and the dirty rectangles
// the levels report. Sampler variants, mipmaps and eviction come with the
// full texture.
#pragma once

#include "common/wind3d9resources.h"
#include "d3d9/gl/glTable.h"

class DeviceContexts;

class Texture2DLevels {
public:
    Texture2DLevels(DeviceContexts& contexts, UINT levels) : mContexts(contexts), mLevels(levels) {}
    ~Texture2DLevels();
    Texture2DLevels(const Texture2DLevels&) = delete;
    Texture2DLevels& operator=(const Texture2DLevels&) = delete;

    // OpenGL copy `index` of the texture, made when missing, bound on unit
    // 0 of the calling thread's cache; 0 when it cannot be had (only copy
    // 0 is kept here).
    GLuint MakeSureOpenGLTextureExists(int index);
    GLuint OpenGLTexture(int index) const { return index == 0 ? mTexture : 0; }
    DeviceContexts& Contexts() const { return mContexts; }

    void AddDirtyRect(const RECT* rect);
    int DirtyRectCount() const { return mDirtyRects; }

private:
    DeviceContexts& mContexts;
    UINT mLevels;
    GLuint mTexture = 0;
    int mDirtyRects = 0;
};
