/*
 * Keeps the OpenGL texture names of one 2D container's copies and the dirty rectangles its levels
 * report. Each copy is created on first use in the calling thread's context and left bound to unit
 * 0. The destructor hands copy 0 to the contexts and deletes every name made, unless
 * ForgetContexts was called first.
 */
#include "d3d9/resources/texture2DLevels.h"

#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"

Texture2DLevels::~Texture2DLevels()
{
    if (mContextsGone)
        return;
    // Only copy 0 is reported, and it is reported before any name is deleted.
    if (mTextures[0])
        mContexts.RenderTextureDeleted(mTextures[0]);
    for (GLuint texture : mTextures)
        if (texture)
            mContexts.DeleteTextureInOpenGL(texture);
}

GLuint Texture2DLevels::OpenGLTexture(int index) const
{
    // An index outside the kept copies answers 0, the same as a copy not yet made.
    return index >= 0 && index < kMaxOpenGLCopies ? mTextures[index] : 0;
}

GLuint Texture2DLevels::MakeSureOpenGLTextureExists(int index)
{
    if (index < 0 || index >= kMaxOpenGLCopies) {
        Qin_Log(QIN_LOG_ERROR, "OpenGL copy %d of a texture is beyond the %d kept", index, kMaxOpenGLCopies);
        return 0;
    }
    OpenGLContextCache* cache = mContexts.GetContextCacheForThisThread();
    // With no context on this thread nothing can be created or bound.
    if (!cache)
        return 0;
    GLuint& texture = mTextures[index];
    if (!texture) {
        texture = mContexts.CreateTextureInOpenGL();
        if (!texture)
            return 0;
        cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
        // The maximum level is the level count less one, so sampling stops at the last level that
        // exists: 5 levels give 4.
        cache->GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(mLevels) - 1);
    }
    // The texture is bound again on every call, so the caller always finds it on unit 0's 2D
    // target.
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    return texture;
}

void Texture2DLevels::GenerateMipmaps(int index)
{
    OpenGLContextCache* cache = mContexts.GetContextCacheForThisThread();
    GLuint texture = OpenGLTexture(index);
    // The call does nothing when there is no context, the copy was never made, or the
    // GenerateMipmap entry point is not loaded.
    if (!cache || !texture || !cache->GL().GenerateMipmap)
        return;
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
    cache->GL().GenerateMipmap(GL_TEXTURE_2D);
}

void Texture2DLevels::AddDirtyRect(int, const RECT* rect)
{
    // The face is ignored, and a null rectangle is stored as a whole-texture entry.
    mDirtyRects.push_back(rect ? Dirty{false, *rect} : Dirty{true, RECT{}});
}
