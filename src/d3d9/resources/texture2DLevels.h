// What texture-level surfaces need of their 2D container: its OpenGL copies
// (the same levels in up to four textures), made on first use, and the
// dirty rectangles the levels report. Sampler variants, eviction, cube and
// volume textures come with the full textures.
#pragma once

#include "d3d9/resources/surfaceContainer.h"

#include <vector>

class DeviceContexts;

class Texture2DLevels final : public SurfaceContainer {
public:
    // `wrapper`: the texture's COM object, when it has one.
    Texture2DLevels(DeviceContexts& contexts, UINT levels, void* wrapper = nullptr)
        : mContexts(contexts), mLevels(levels), mWrapper(wrapper)
    {
    }
    // The framebuffer objects attaching the texture leave every cache
    // before its names go.
    ~Texture2DLevels();
    Texture2DLevels(const Texture2DLevels&) = delete;
    Texture2DLevels& operator=(const Texture2DLevels&) = delete;

    GLuint MakeSureOpenGLTextureExists(int index) override;
    GLuint OpenGLTexture(int index) const override;
    void SetMipmapUploaded(int, UINT) override {}
    void WasNeeded(int) override {}
    void GenerateMipmaps(int index) override;
    void AddDirtyRect(int face, const RECT* rect) override;
    void* Wrapper() const override { return mWrapper; }
    D3DRESOURCETYPE Type() const override { return D3DRTYPE_TEXTURE; }

    DeviceContexts& Contexts() const { return mContexts; }
    // The device died first: its names died with its contexts, and the
    // destructor touches nothing of them.
    void ForgetContexts() { mContextsGone = true; }
    // The rectangles reported since the last call (null entries: whole).
    struct Dirty {
        bool whole;
        RECT rect;
    };
    const std::vector<Dirty>& DirtyRects() const { return mDirtyRects; }

private:
    DeviceContexts& mContexts;
    bool mContextsGone = false;
    UINT mLevels;
    void* mWrapper;
    GLuint mTextures[kMaxOpenGLCopies] = {};
    std::vector<Dirty> mDirtyRects;
};
