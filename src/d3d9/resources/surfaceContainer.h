// What a texture-level surface asks of the texture that holds it: its
// OpenGL copies (one per sampler variant, up to four), the record of
// uploaded levels and of use, automatic mipmaps, the dirty rectangles of
// level 0, and the COM object GetContainer hands out. The 2D and cube
// textures implement it (baseTexture9.h).
#pragma once

#include "common/wind3d9resources.h"
#include "d3d9/gl/glTable.h"

class SurfaceContainer {
public:
    static constexpr int kMaxOpenGLCopies = 4;

    // OpenGL copy `index` of the texture, made when missing, and bound on
    // unit 0 of the calling thread's cache; 0 when it cannot be had (logged).
    virtual GLuint MakeSureOpenGLTextureExists(int index) = 0;
    // 0 when the copy does not exist.
    virtual GLuint OpenGLTexture(int index) const = 0;
    // Level `level` of `face` (0 for a 2D texture) of copy `index` got
    // storage or pixels, `bytes` of them.
    virtual void SetMipmapUploaded(int index, UINT level, int face, unsigned bytes) = 0;
    // Copy `index` was used now (eviction goes by this).
    virtual void WasNeeded(int index) = 0;
    // The levels below level 0 of copy `index` from its level 0, bound.
    virtual void GenerateMipmaps(int index) = 0;
    // Level 0 of `face` (0 for a 2D texture) changed in `rect`, or all of it.
    virtual void AddDirtyRect(int face, const RECT* rect) = 0;
    // The texture's COM wrapper (null when there is none) and its type,
    // D3DRTYPE_TEXTURE or D3DRTYPE_CUBETEXTURE.
    virtual void* Wrapper() const = 0;
    virtual D3DRESOURCETYPE Type() const = 0;

protected:
    ~SurfaceContainer() = default;
};
