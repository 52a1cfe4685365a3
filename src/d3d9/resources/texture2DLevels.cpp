#include "d3d9/resources/texture2DLevels.h"

#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"

Texture2DLevels::~Texture2DLevels()
{
    if (mTexture) {
        mContexts.RenderTextureDeleted(mTexture);
        mContexts.DeleteTextureInOpenGL(mTexture);
    }
}

GLuint Texture2DLevels::MakeSureOpenGLTextureExists(int index)
{
    if (index != 0) {
        Qin_Log(QIN_LOG_ERROR, "OpenGL copy %d of a texture is not kept", index);
        return 0;
    }
    OpenGLContextCache* cache = mContexts.GetContextCacheForThisThread();
    if (!cache)
        return 0;
    if (!mTexture) {
        mTexture = mContexts.CreateTextureInOpenGL();
        cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, mTexture);
        cache->GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(mLevels) - 1);
    }
    cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, mTexture);
    return mTexture;
}

void Texture2DLevels::AddDirtyRect(const RECT*)
{
    ++mDirtyRects;
}
