// The framebuffer objects of one context cache, one per combination of
// attached GL objects. Framebuffer objects are not shared between
// contexts, so each thread's cache keeps its own; completeness is checked
// once per combination, and switching targets costs a map lookup and a
// bind.
//
// When an attached object dies, its entries leave every thread's cache at
// once, under that cache's lock, before GL can hand the name out again.
// Names of framebuffer objects of other threads are queued and deleted by
// their own thread in their own context.
#pragma once

#include "d3d9/gl/glTable.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

class OpenGLContextCache;

// What the cache needs of a surface it attaches.
struct FramebufferAttachment {
    GLuint name = 0;       // the texture's, or the renderbuffer's
    GLuint descriptor = 0; // 0 for a renderbuffer, 0xF0000000 | level (cube: level * 6 + face) for a texture level
    GLenum textureTarget = 0; // GL_TEXTURE_2D or a cube face; 0 for a renderbuffer
    GLint level = 0;
    bool takesNoColour = false; // FOURCC "NULL"
    bool screen = false;        // the window's own framebuffer
    bool* attachedFlag = nullptr; // set when attached, so the surface announces its death
};

constexpr GLuint kTextureDescriptor = 0xF0000000;
GLuint Framebuffer_TextureDescriptor(GLenum target, GLint level);

class FramebufferCache {
public:
    struct HashKey {
        uint32_t values[12];
        bool operator<(const HashKey& other) const { return std::memcmp(values, other.values, sizeof(values)) < 0; }
    };
    static_assert(sizeof(HashKey) == 48);
    struct HashValue {
        GLuint framebuffer;
        GLenum status;
    };

    explicit FramebufferCache(OpenGLContextCache& owner) : mOwner(owner) {}
    FramebufferCache(const FramebufferCache&) = delete;
    FramebufferCache& operator=(const FramebufferCache&) = delete;

    // The framebuffer object drawing into `colors` (four, any null) with
    // `depth` and `stencil` (may be null), bound, with its draw and read
    // buffers set. 0, binding nothing, when colour target 0 is the screen.
    GLuint GetFramebuffer(const FramebufferAttachment* const colors[4], const FramebufferAttachment* depth,
                          const FramebufferAttachment* stencil, bool* complete);

    // Entries attaching a dead object leave the cache. `ownThread`: the
    // caller is the cache's thread, its context current, and the objects go
    // at once; otherwise their names wait for the owning thread.
    void RenderSurfaceDeleted(GLuint name, GLuint descriptor, bool ownThread);
    void RenderTextureDeleted(GLuint name, bool ownThread);
    // On the owning thread with its context current.
    void DeleteQueuedFramebuffers();

    size_t EntryCount();

private:
    template <typename Matches>
    void Purge(Matches matches, bool ownThread);

    OpenGLContextCache& mOwner;
    std::mutex mLock;
    std::map<HashKey, HashValue> mEntries;
    std::vector<GLuint> mQueued;
};
