/*
 * Builds and caches framebuffer objects, one per exact combination of colour, depth and stencil
 * attachments, for the thread whose context cache owns this object. GetFramebuffer packs the
 * attachments into a 12-word key, binds a cached object on a hit, and on a miss creates, attaches
 * and checks one under the lock. The deletion callbacks purge every entry naming a dead object,
 * deleting at once on the owning thread or queueing names for DeleteQueuedFramebuffers. One mutex
 * guards both the map and the queue, so purges from other threads can run alongside lookups.
 */
#include "d3d9/gl/framebufferCache.h"

#include "common/logging.h"
#include "d3d9/gl/openGLContextCache.h"

namespace {

// Gives the name to log for an incomplete status, or null so the caller prints the raw number. The
// multisample status gets a name only for a cached buffer, so a new buffer with that status is
// reported as an unknown value.
const char* StatusName(GLenum status, bool cached)
{
    switch (status) {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
    // These two statuses are matched as raw numbers rather than through constants.
    case 0x8CD9: return "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT";
    case 0x8CDA: return "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "GL_FRAMEBUFFER_UNSUPPORTED_EXT";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return cached ? "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE_EXT" : nullptr;
    default: return nullptr;
    }
}

void LogIncomplete(GLuint framebuffer, GLenum status, bool cached)
{
    const char* which = cached ? "buffer" : "new buffer";
    if (const char* name = StatusName(status, cached))
        Qin_Log(QIN_LOG_ERROR, "glCheckFramebufferStatusEXT() for %s %u returned %s!", which, framebuffer, name);
    else
        Qin_Log(QIN_LOG_ERROR, "glCheckFramebufferStatusEXT() for %s %u returned unknown value %u!", which,
                framebuffer, status);
}

} // namespace

// Nonzero for every texture level, even level 0, so that 0 can keep meaning "renderbuffer".
// Example: the cube face one past GL_TEXTURE_CUBE_MAP_POSITIVE_X at level 2 gives 2 * 6 + 1 = 13,
// so kTextureDescriptor | 13; a 2D texture at level 2 gives kTextureDescriptor | 2.
GLuint Framebuffer_TextureDescriptor(GLenum target, GLint level)
{
    if (target == GL_TEXTURE_2D)
        return kTextureDescriptor | GLuint(level);
    return kTextureDescriptor | GLuint(level * 6 + int(target - GL_TEXTURE_CUBE_MAP_POSITIVE_X));
}

GLuint FramebufferCache::GetFramebuffer(const FramebufferAttachment* const colors[4],
                                        const FramebufferAttachment* depth, const FramebufferAttachment* stencil,
                                        bool* complete)
{
    // When colour 0 is the window's own framebuffer, the function returns before any lookup or
    // binding, and the other attachments are ignored.
    if (colors[0] && !colors[0]->takesNoColour && colors[0]->screen)
        return 0;
    // The key is zeroed because operator< compares its raw bytes, so absent slots must always hold
    // the same value.
    HashKey key = {};
    GLenum drawBuffers[4] = {GL_NONE, GL_NONE, GL_NONE, GL_NONE};
    const FramebufferAttachment* attached[6] = {};
    // Key layout: words 0-3 hold the colour names and 4-7 their descriptors; 8-9 hold the depth
    // attachment and 10-11 the stencil attachment. A "NULL" colour surface is skipped, so its draw
    // buffer stays GL_NONE and its key slots stay zero.
    for (int i = 0; i < 4; ++i) {
        if (!colors[i] || colors[i]->takesNoColour)
            continue;
        key.values[i] = colors[i]->name;
        key.values[4 + i] = colors[i]->descriptor;
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        attached[i] = colors[i];
    }
    if (depth) {
        key.values[8] = depth->name;
        key.values[9] = depth->descriptor;
        attached[4] = depth;
    }
    if (stencil) {
        key.values[10] = stencil->name;
        key.values[11] = stencil->descriptor;
        attached[5] = stencil;
    }

    // The lock also covers creation, so a purge from another thread cannot run between the lookup
    // and the emplace.
    std::lock_guard<std::mutex> lock(mLock);
    auto found = mEntries.find(key);
    if (found != mEntries.end()) {
        mOwner.glBindFramebufferEXT(GL_FRAMEBUFFER, found->second.framebuffer);
        mOwner.SetDrawBuffers(drawBuffers);
        // The read buffer follows colour 0 and is GL_NONE when colour 0 is absent.
        mOwner.SetReadBuffer(drawBuffers[0]);
        // With `complete` the caller gets the result and nothing is logged. Without it, every hit
        // on an incomplete entry logs again.
        if (complete)
            *complete = found->second.status == GL_FRAMEBUFFER_COMPLETE;
        else if (found->second.status != GL_FRAMEBUFFER_COMPLETE)
            LogIncomplete(found->second.framebuffer, found->second.status, true);
        return found->second.framebuffer;
    }

    const D3DGLFunctions& gl = mOwner.GL();
    GLuint framebuffer = mOwner.CreateAndBindFramebuffer();
    static constexpr GLenum kAttachmentPoints[6] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
                                                    GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
                                                    GL_DEPTH_ATTACHMENT,  GL_STENCIL_ATTACHMENT};
    for (int i = 0; i < 6; ++i) {
        const FramebufferAttachment* surface = attached[i];
        if (!surface)
            continue;
        // A nonzero descriptor marks a texture level, and a zero descriptor marks a renderbuffer.
        if (surface->descriptor)
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, kAttachmentPoints[i], surface->textureTarget, surface->name,
                                    surface->level);
        else
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, kAttachmentPoints[i], GL_RENDERBUFFER, surface->name);
        if (surface->attachedFlag)
            *surface->attachedFlag = true;
    }
    mOwner.SetDrawBuffers(drawBuffers);
    mOwner.SetReadBuffer(drawBuffers[0]);
    // The status is checked after the draw and read buffers are set, so it reflects the final
    // configuration.
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (complete)
        *complete = status == GL_FRAMEBUFFER_COMPLETE;
    else if (status != GL_FRAMEBUFFER_COMPLETE)
        LogIncomplete(framebuffer, status, false);
    // Incomplete framebuffers are cached too, so their status is checked only once.
    mEntries.emplace(key, HashValue{framebuffer, status});
    return framebuffer;
}

// Walks the whole map; erase returns the next iterator, which keeps the loop valid. Off the owning
// thread the framebuffer object cannot be deleted in that thread's context, so its name is queued
// instead.
template <typename Matches>
void FramebufferCache::Purge(Matches matches, bool ownThread)
{
    std::lock_guard<std::mutex> lock(mLock);
    for (auto entry = mEntries.begin(); entry != mEntries.end();) {
        if (!matches(entry->first)) {
            ++entry;
            continue;
        }
        GLuint framebuffer = entry->second.framebuffer;
        entry = mEntries.erase(entry);
        if (ownThread)
            mOwner.DeleteFramebuffer(framebuffer);
        else
            mQueued.push_back(framebuffer);
    }
}

// Matches only the exact name and descriptor pair. A renderbuffer and a texture level sharing a GL
// name therefore purge separately.
void FramebufferCache::RenderSurfaceDeleted(GLuint name, GLuint descriptor, bool ownThread)
{
    if (!name)
        return; // zeros stand for absent attachments
    Purge(
        [&](const HashKey& key) {
            for (int i = 0; i < 4; ++i)
                if (key.values[i] == name && key.values[4 + i] == descriptor)
                    return true;
            return (key.values[8] == name && key.values[9] == descriptor) ||
                   (key.values[10] == name && key.values[11] == descriptor);
        },
        ownThread);
}

// Drops entries that use any level or face of the texture, which is any slot with this name and a
// nonzero descriptor. Renderbuffer entries with the same name stay.
void FramebufferCache::RenderTextureDeleted(GLuint name, bool ownThread)
{
    if (!name)
        return;
    Purge(
        [&](const HashKey& key) {
            for (int i = 0; i < 4; ++i)
                if (key.values[i] == name && key.values[4 + i] != 0)
                    return true;
            return (key.values[8] == name && key.values[9] != 0) || (key.values[10] == name && key.values[11] != 0);
        },
        ownThread);
}

void FramebufferCache::DeleteQueuedFramebuffers()
{
    // The queue is swapped out under the lock, and the deletes run outside it. Names queued
    // meanwhile wait for the next call.
    std::vector<GLuint> queued;
    {
        std::lock_guard<std::mutex> lock(mLock);
        queued.swap(mQueued);
    }
    for (GLuint framebuffer : queued)
        mOwner.DeleteFramebuffer(framebuffer);
}

size_t FramebufferCache::EntryCount()
{
    std::lock_guard<std::mutex> lock(mLock);
    return mEntries.size();
}
