/*
 * Tracks one OpenGL fence for a fence id. SetFence records the id and places a sync object in the
 * command stream, replacing the earlier one, and TestFence and FinishFence poll or wait on it.
 * With no sync recorded, or no sync objects, fences count as passed.
 */
#include "d3d9/gl/fenceManager.h"

#include "common/logging.h"
#include "d3d9/gl/gl3.h"
#include "d3d9/gl/glTable.h"

namespace {

// Whether the current context offers sync objects; logged once per
// process when a fence is wanted without them.
bool SyncObjectsCurrent()
{
    const D3DGLFunctions* gl = D3DGL_Current();
    if (gl && gl->FenceSync && gl->ClientWaitSync && gl->DeleteSync)
        return true;
    static bool logged = false;
    if (!logged) {
        logged = true;
        Qin_Log(QIN_LOG_WARNING, "No OpenGL sync objects on this context: fences count as passed");
    }
    return false;
}

bool Signalled(GLenum answer)
{
    return answer == GL_ALREADY_SIGNALED || answer == GL_CONDITION_SATISFIED;
}

} // namespace

FenceManager::~FenceManager()
{
    ForgetFences();
}

void FenceManager::SetFence(unsigned long id)
{
    mId = id;
    // The id is recorded even without sync objects; the old sync is deleted before its
    // replacement.
    if (!SyncObjectsCurrent())
        return;
    if (mSync)
        gl3DeleteSync(mSync);
    mSync = gl3FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

bool FenceManager::TestFence(unsigned long id, bool flush)
{
    if (!mSync || CountsAsPassed(id))
        return true;
    if (!SyncObjectsCurrent())
        return true;
    // A zero-timeout wait only polls; when a flush is asked for, the wait is repeated with the
    // flush bit so that an unsent fence can signal.
    if (Signalled(gl3ClientWaitSync(mSync, 0, 0)))
        return true;
    if (!flush)
        return false;
    // A failed wait counts as passed: nothing would ever signal it.
    return gl3ClientWaitSync(mSync, GL_SYNC_FLUSH_COMMANDS_BIT, 0) != GL_TIMEOUT_EXPIRED;
}

void FenceManager::FinishFence(unsigned long id)
{
    if (!mSync || CountsAsPassed(id) || !SyncObjectsCurrent())
        return;
    if (Signalled(gl3ClientWaitSync(mSync, 0, 0)))
        return;
    // Blocks without limit; the flush bit sends the fence to the GPU so the wait can end.
    gl3ClientWaitSync(mSync, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
}

void FenceManager::ForgetFences()
{
    if (!mSync)
        return;
    if (D3DGL_Current())
        gl3DeleteSync(mSync);
    else
        Qin_Log(QIN_LOG_WARNING, "A fence forgotten without a current OpenGL context: its sync object is left");
    mSync = nullptr;
}
