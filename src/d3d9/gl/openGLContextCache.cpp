/*
 * Keeps a shadow copy of one thread's OpenGL context state, so that setters can skip calls that
 * would change nothing. The constructor creates the thread's context from the device's format and
 * shared context, makes it current without a surface, sets the starting state and then reads the
 * shadow back from OpenGL. Each setter compares its argument with the shadow, calls OpenGL only
 * when they differ, and records the new value. kUnknown marks entries not known to match OpenGL,
 * and the integrity check skips them. Deletions are queued through QueueForget and take effect in
 * ApplyQueuedForgets. CheckCacheIntegrity reads state back and counts where the shadow and OpenGL
 * disagree.
 */
#include "d3d9/gl/openGLContextCache.h"

#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "host/glcontext.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Indexed by the slot TargetSlot returns: 1D is 0, 2D is 1, 3D is 2 and cube map is 3. The target,
// its binding query and its log name stay in step across these three arrays.
constexpr GLenum kTargets[OpenGLContextCache::kTextureTargets] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D,
                                                                   GL_TEXTURE_CUBE_MAP};
constexpr GLenum kTargetBindings[OpenGLContextCache::kTextureTargets] = {
    GL_TEXTURE_BINDING_1D, GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D, GL_TEXTURE_BINDING_CUBE_MAP};
constexpr const char* kTargetNames[OpenGLContextCache::kTextureTargets] = {"1D", "2D", "3D", "cube map"};
// Indexed by BufferSlot's result. Slot 1 is the generic uniform-buffer binding, which
// BindUniformBuffer and BindUniformBufferRange also update, and slot 4 is pixel pack.
constexpr GLenum kBufferTargets[5] = {GL_ARRAY_BUFFER, GL_UNIFORM_BUFFER, GL_ELEMENT_ARRAY_BUFFER,
                                      GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_PACK_BUFFER};
constexpr GLenum kBufferBindings[5] = {GL_ARRAY_BUFFER_BINDING, GL_UNIFORM_BUFFER_BINDING,
                                       GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_PIXEL_UNPACK_BUFFER_BINDING,
                                       GL_PIXEL_PACK_BUFFER_BINDING};
constexpr const char* kBufferNames[5] = {"array", "uniform", "element array", "pixel unpack", "pixel pack"};

// Gives the wording for log lines that compare an enable in OpenGL with the cached one.
const char* EnabledText(bool on)
{
    return on ? "enabled" : "disabled";
}

} // namespace

// Read only when a cache is constructed: a cache built after a change picks up the new value,
// while existing contexts keep the hint they were given.
bool OpenGLContextCache::sNicestMultisampling = false;

// On any failure the constructor logs and returns early with no context, which the destructor
// treats as nothing to clean up. The steps after the context is made current must stay in order,
// because ReadShadowFromGL at the end records whatever they set.
OpenGLContextCache::OpenGLContextCache(DeviceContexts& device, std::thread::id threadId)
    : mDevice(device), mThreadId(threadId), mCore(device.Core())
{
    // The device's Core() picks the profile; the profile's record also supplies the capabilities
    // consulted below.
    const D3DGLProfile* profile = D3DGL_Profile(mCore ? host::GLProfile::Core32 : host::GLProfile::Legacy);
    // Without a table, mGL is never set and no context is made.
    if (!profile) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: no OpenGL table for the device's profile");
        return;
    }
    mGL = &profile->functions;
    // The text that is logged if Create leaves it unchanged.
    std::string error = "unknown";
    mContext = host::GLContext::Create(device.Format(), &device.Shared(), &error);
    if (!mContext) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: no context for a thread: %s", error.c_str());
        return;
    }
    // Every thread works in framebuffer objects; Present binds the view
    // only for the frame it shows (DeviceContexts).
    if (!mContext->MakeCurrentWithoutSurface()) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: the thread's context cannot be made current without a surface: %s",
                host::GLContext::LastRefusal().c_str());
        // Dropping the context here means the destructor finds none and returns at once.
        mContext.reset();
        return;
    }
    // Recorded together with the change count below, so MakeSureContextUpdated does nothing until
    // the device's count moves on.
    mSwapInterval = device.SwapInterval();
    const D3DGLFunctions& gl = *mGL;
    if (mCore) {
        // One vertex array object, bound for the context's life.
        gl.GenVertexArrays(1, &mVertexArray);
        gl.BindVertexArray(mVertexArray);
    }
    mSwapIntervalChangeCount = device.SwapIntervalChangeCount();
    gl.Enable(GL_MULTISAMPLE);
    const D3DGLCapabilities& caps = profile->capabilities;
    // Stored per cache; the hint is set only when the profile's first context listed the
    // extension, to NICEST or FASTEST according to sNicestMultisampling.
    mMultisampleFilterHint = caps.HasExtension("GL_NV_multisample_filter_hint");
    if (mMultisampleFilterHint)
        gl.Hint(kGLMultisampleFilterHintNV, sNicestMultisampling ? GL_NICEST : GL_FASTEST);
    if (mCore) {
        // Programs set every point's size, and points are always sprites.
        gl.Enable(GL_PROGRAM_POINT_SIZE);
    }
    // Legacy fixed-function start: lighting off, and fog black over 0 to 1 with density 1.
    // ReadShadowFromGL does not read fog, but CheckCacheIntegrity compares these values against
    // mFogColor, mFogStart, mFogEnd and mFogDensity.
    if (!mCore) {
        gl.Disable(kGLLighting);
        const GLfloat black[4] = {0, 0, 0, 0};
        gl.Fogfv(kGLFogColor, black);
        gl.Fogf(kGLFogStart, 0.0f);
        gl.Fogf(kGLFogEnd, 1.0f);
        gl.Fogf(kGLFogDensity, 1.0f);
    }
    // Read last, after every setting above, so the shadow starts out equal to the context.
    ReadShadowFromGL();
}

// The cache's context must be current to delete its objects. Afterwards the thread's earlier
// binding is put back, or no context is left current if this one already was.
OpenGLContextCache::~OpenGLContextCache()
{
    if (!mContext)
        return;
    host::GLContext::Binding previous = host::GLContext::CurrentBinding();
    bool wasCurrent = previous.context == mContext.get();
    // If the context cannot be made current, nothing is deleted and the earlier binding is
    // restored.
    if (!wasCurrent && !mContext->MakeCurrentWithoutSurface()) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: the context of a dying cache cannot be made current");
        host::GLContext::Restore(previous);
        return;
    }
    // Queued framebuffers are deleted first, then the vertex array, while this context is current.
    mFramebuffers.DeleteQueuedFramebuffers();
    if (mCore && mVertexArray) {
        mGL->BindVertexArray(0);
        mGL->DeleteVertexArrays(1, &mVertexArray);
    }
    // A thread whose current context was this one is left with no current context, since this
    // context is about to go.
    if (wasCurrent)
        host::GLContext::ClearCurrent();
    else
        host::GLContext::Restore(previous);
}

// Fills the shadow from the context as it stands. Values OpenGL can report are queried; attribute
// assignments and lights cannot be, so they are set to fixed starting values instead.
void OpenGLContextCache::ReadShadowFromGL()
{
    const D3DGLFunctions& gl = *mGL;
    for (int i = 0; i < kDrawBuffers; ++i)
        gl.GetIntegerv(GL_DRAW_BUFFER0 + i, &mDrawBuffers[i]);
    gl.GetIntegerv(GL_READ_BUFFER, &mReadBuffer);
    // Indexes up to 3, so kDrawBuffers must be at least 4. A true value lets SetDrawBuffers use
    // the single-buffer call.
    mSingleDrawBuffer = mDrawBuffers[1] == GL_NONE && mDrawBuffers[2] == GL_NONE && mDrawBuffers[3] == GL_NONE;
    gl.GetIntegerv(GL_VIEWPORT, mViewport);
    gl.GetIntegerv(GL_SCISSOR_BOX, mScissorBox);
    mEnables.cullFace = gl.IsEnabled(GL_CULL_FACE);
    mEnables.blend = gl.IsEnabled(GL_BLEND);
    // The core profile has no alpha test, so the shadow records it as off without a query.
    mEnables.alphaTest = !mCore && gl.IsEnabled(kGLAlphaTest);
    mEnables.scissorTest = gl.IsEnabled(GL_SCISSOR_TEST);
    mEnables.depthTest = gl.IsEnabled(GL_DEPTH_TEST);
    mEnables.stencilTest = gl.IsEnabled(GL_STENCIL_TEST);
    mEnables.dither = gl.IsEnabled(GL_DITHER);
    mEnables.lineSmooth = gl.IsEnabled(GL_LINE_SMOOTH);
    // "All ones" as GL reports it: cut to the stencil buffer's bits.
    gl.GetIntegerv(GL_STENCIL_WRITEMASK, &mStencilWriteMask);
    // Both stencil masks come back through the signed query; the mask lambda in
    // CheckCacheIntegrity allows for how an all-ones mask may read.
    gl.GetIntegerv(GL_STENCIL_VALUE_MASK, &mStencilValueMask);
    // In the core profile points are always sprites with a program-set size, so both read as on
    // without a query.
    mPointSprite = mCore || gl.IsEnabled(kGLPointSprite);
    mVertexProgramPointSize = mCore || gl.IsEnabled(kGLVertexProgramPointSize);
    // Attribute assignments cannot be read back from OpenGL, so each one starts as kUnknown.
    for (GLint& assignment : mAttributeAssignments)
        assignment = kUnknown;
    // Lights are not queried: light 0 gets 1 in its first two colours and every other light gets
    // 0. CheckFixedFunction compares against these values.
    for (int light = 0; light < kLights; ++light) {
        float bright = light == 0 ? 1.0f : 0.0f;
        mLights[light] = Light{{bright, bright, bright, 1}, {bright, bright, bright, 1}, {0, 0, 0, 1},
                               {0, 0, 1, 0},                {0, 0, -1},                  0.0f,
                               180.0f,                       {1, 0, 0}};
    }
    if (!mCore) {
        // Every unit's texture matrix; the active unit ends where it began.
        for (int unit = 0; unit < kTextureMatrices; ++unit) {
            gl.ActiveTexture(GL_TEXTURE0 + unit);
            gl.GetFloatv(kGLTextureMatrix, mTextureMatrices[unit]);
        }
        gl.ActiveTexture(GL_TEXTURE0);
    }
    // Point sizes are read last; they depend on the profile in the same way as the block above.
    ReadPointSizes();
}

// Core profile: the minimum is 1 and the maximum is the context's largest size capped at 65535.
// For example, a range of 1 to 2047 gives 1 and 2047, and a range of 1 to 100000 gives 1 and
// 65535. Legacy profile: the smooth and aliased ranges are both read, and where they differ the
// narrower bound is kept, so smooth 1 to 63 with aliased 1 to 8192 leaves 63 as the largest. Then
// the fixed-function minimum, maximum and attenuation are read.
void OpenGLContextCache::ReadPointSizes()
{
    const D3DGLFunctions& gl = *mGL;
    gl.GetFloatv(GL_POINT_SIZE, &mPointSize);
    // The default of 1 to 1 stands if the query writes nothing.
    GLfloat range[2] = {1.0f, 1.0f};
    gl.GetFloatv(GL_POINT_SIZE_RANGE, range);
    mPointSizeSmallest = range[0];
    mPointSizeLargest = range[1];
    if (mCore) {
        mPointSizeMin = 1.0f;
        mPointSizeMax = std::min(65535.0f, range[1]);
        return;
    }
    // Preset to the smooth range, so an aliased query that writes nothing compares equal and
    // changes nothing.
    GLfloat aliased[2] = {range[0], range[1]};
    gl.GetFloatv(kGLAliasedPointSizeRange, aliased);
    if (aliased[0] != range[0]) {
        Qin_Log(QIN_LOG_WARNING, "OPENGL CACHE: point size - aliased min limit is %f, antialiased is %f",
                double(aliased[0]), double(range[0]));
        mPointSizeSmallest = std::max(aliased[0], range[0]);
    }
    if (aliased[1] != range[1]) {
        Qin_Log(QIN_LOG_WARNING, "OPENGL CACHE: point size - aliased max limit is %f, antialiased is %f",
                double(aliased[1]), double(range[1]));
        mPointSizeLargest = std::min(aliased[1], range[1]);
    }
    gl.GetFloatv(kGLPointSizeMin, &mPointSizeMin);
    gl.GetFloatv(kGLPointSizeMax, &mPointSizeMax);
    gl.GetFloatv(kGLPointDistanceAttenuation, mPointAttenuation);
}

// Runs only when the device's swap-interval change count differs from the one recorded. The
// interval goes to the context only while a view is attached, and any nonzero interval becomes 1.
// Viewport and scissor are re-sent from the shadow whether or not the interval itself changed.
void OpenGLContextCache::MakeSureContextUpdated()
{
    if (mDevice.SwapIntervalChangeCount() == mSwapIntervalChangeCount)
        return;
    if (mDevice.SwapInterval() != mSwapInterval) {
        mSwapInterval = mDevice.SwapInterval();
        if (mContext->AttachedView())
            mContext->SetSwapInterval(mSwapInterval ? 1 : 0);
    }
    // A display change may have reset them.
    mGL->Viewport(mViewport[0], mViewport[1], mViewport[2], mViewport[3]);
    mGL->Scissor(mScissorBox[0], mScissorBox[1], mScissorBox[2], mScissorBox[3]);
    // Recorded last, so a later call with the same count returns at once.
    mSwapIntervalChangeCount = mDevice.SwapIntervalChangeCount();
}

// Binding to GL_FRAMEBUFFER sets read and draw together. The new framebuffer's draw and read
// buffers are not known, so they become kUnknown, and clearing mSingleDrawBuffer makes the next
// SetDrawBuffers call OpenGL.
GLuint OpenGLContextCache::CreateAndBindFramebuffer()
{
    GLuint name = 0;
    mGL->GenFramebuffers(1, &name);
    mGL->BindFramebuffer(GL_FRAMEBUFFER, name);
    mReadFramebuffer = mDrawFramebuffer = GLint(name);
    for (GLint& buffer : mDrawBuffers)
        buffer = kUnknown;
    mReadBuffer = kUnknown;
    mSingleDrawBuffer = false;
    return name;
}

// Deleting a bound framebuffer binds the window's in its place, whose draw
// and read buffers are not the deleted one's.
void OpenGLContextCache::DeleteFramebuffer(GLuint name)
{
    // Only shadow entries that name this framebuffer are forgotten; the shadow for a different
    // bound framebuffer stays valid.
    if (mReadFramebuffer == GLint(name)) {
        mReadFramebuffer = kUnknown;
        mReadBuffer = kUnknown;
    }
    if (mDrawFramebuffer == GLint(name)) {
        mDrawFramebuffer = kUnknown;
        for (GLint& buffer : mDrawBuffers)
            buffer = kUnknown;
        mSingleDrawBuffer = false;
    }
    mGL->DeleteFramebuffers(1, &name);
}

// Slots follow the order of kTargets. Any other target returns -1, and both texture binders drop
// the call on -1.
int OpenGLContextCache::TargetSlot(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_2D: return 1;
    case GL_TEXTURE_CUBE_MAP: return 3;
    case GL_TEXTURE_3D: return 2;
    case GL_TEXTURE_1D: return 0;
    default: break;
    }
    Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: texture target 0x%x is none of the four", target);
    return -1;
}

// Searches the first four targets in order; any target that is none of them gets slot 4, the pixel
// pack entry.
int OpenGLContextCache::BufferSlot(GLenum target)
{
    for (int slot = 0; slot < 4; ++slot)
        if (kBufferTargets[slot] == target)
            return slot;
    return 4;
}

// Takes the full GL_TEXTUREi enum, not an index, and switches units only when the shadow says
// another unit is active.
void OpenGLContextCache::MakeUnitActive(GLenum unit)
{
    if (mActiveTexture != GLint(unit)) {
        mGL->ActiveTexture(unit);
        mActiveTexture = GLint(unit);
    }
}

// Binds name to target on unit and unbinds the unit's other targets that are not shadowed as 0, so
// a unit holds at most one texture. For example, unit GL_TEXTURE0 + 2, target 3D, name 7: the
// unit's bit is 4, slot 2 becomes 7, each other slot not already 0 is bound to 0, and bit 4 is
// set. Binding 0 there later clears bit 4.
void OpenGLContextCache::glBindTextureStage(GLenum unit, GLenum target, GLuint name)
{
    int slot = TargetSlot(target);
    // Unsigned, so a unit below GL_TEXTURE0 wraps to a large index and fails the same bound check
    // as a unit that is too high.
    unsigned index = unit - GL_TEXTURE0;
    if (slot < 0 || index >= unsigned(kTextureUnits)) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: texture unit 0x%x is beyond the shadow", unit);
        return;
    }
    // One bit per unit in a 32-bit mask, so kTextureUnits must not exceed 32.
    const std::uint32_t bit = 1u << index;
    // A clear bit means the unit holds nothing, so unbinding there needs no call. ForgetTexture
    // and ApplyQueuedForgets set the bit so that a unit whose bindings are no longer known is not
    // skipped.
    if (name == 0 && !(mUnitsHoldingTextures & bit))
        return;
    GLint* bindings = mTextureBindings[index];
    if (bindings[slot] != GLint(name)) {
        MakeUnitActive(unit);
        mGL->BindTexture(target, name);
        bindings[slot] = GLint(name);
    }
    // The active unit is switched only when something actually has to be unbound.
    for (int other = 0; other < kTextureTargets; ++other) {
        if (other != slot && bindings[other] != 0) {
            MakeUnitActive(unit);
            mGL->BindTexture(kTargets[other], 0);
            bindings[other] = 0;
        }
    }
    if (name)
        mUnitsHoldingTextures |= bit;
    else
        mUnitsHoldingTextures &= ~bit;
}

// Works on the unit the shadow records as active and leaves the unit's other targets alone. The
// unit's bit is set here but never cleared, since another target of the unit may still hold a
// texture.
void OpenGLContextCache::glBindTexture(GLenum target, GLuint name)
{
    int slot = TargetSlot(target);
    unsigned index = unsigned(mActiveTexture) - GL_TEXTURE0;
    // An unknown target or an active unit outside the shadow drops the call without a log.
    if (slot < 0 || index >= unsigned(kTextureUnits))
        return;
    if (mTextureBindings[index][slot] != GLint(name)) {
        mGL->BindTexture(target, name);
        mTextureBindings[index][slot] = GLint(name);
    }
    if (name)
        mUnitsHoldingTextures |= 1u << index;
}

// Tracks read and draw bindings separately. A change forgets the draw buffers, the read buffer or
// both, since those belong to the framebuffer just bound. Any other target is logged and ignored.
void OpenGLContextCache::glBindFramebufferEXT(GLenum target, GLuint name)
{
    switch (target) {
    case GL_FRAMEBUFFER:
        // GL_FRAMEBUFFER binds both, so OpenGL is called unless both bindings already hold name.
        if (mReadFramebuffer != GLint(name) || mDrawFramebuffer != GLint(name)) {
            mGL->BindFramebuffer(target, name);
            mReadFramebuffer = mDrawFramebuffer = GLint(name);
            for (GLint& buffer : mDrawBuffers)
                buffer = kUnknown;
            mReadBuffer = kUnknown;
        }
        return;
    case GL_DRAW_FRAMEBUFFER:
        if (mDrawFramebuffer != GLint(name)) {
            mGL->BindFramebuffer(target, name);
            mDrawFramebuffer = GLint(name);
            for (GLint& buffer : mDrawBuffers)
                buffer = kUnknown;
        }
        return;
    case GL_READ_FRAMEBUFFER:
        if (mReadFramebuffer != GLint(name)) {
            mGL->BindFramebuffer(target, name);
            mReadFramebuffer = GLint(name);
            mReadBuffer = kUnknown;
        }
        return;
    default:
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: framebuffer target 0x%x", target);
    }
}

// BufferSlot maps target to a shadow slot, and the binding is made on kBufferTargets[slot], which
// equals target for the first four slots.
void OpenGLContextCache::glBindBuffer(GLenum target, GLuint name)
{
    int slot = BufferSlot(target);
    if (mBufferBindings[slot] != GLint(name)) {
        mGL->BindBuffer(kBufferTargets[slot], name);
        mBufferBindings[slot] = GLint(name);
    }
}

// A whole-buffer binding is recorded with offset and size 0, the values OpenGL reports for a
// BindBufferBase binding, so CheckCacheIntegrity can compare them directly. A range binding of the
// same buffer is never taken for it. An index at or past kUniformBufferBindings is dropped.
void OpenGLContextCache::BindUniformBuffer(GLuint index, GLuint buffer)
{
    if (index >= unsigned(kUniformBufferBindings))
        return;
    IndexedBinding& binding = mUniformBindings[index];
    if (binding.buffer == GLint(buffer) && binding.offset == 0 && binding.size == 0)
        return;
    mGL->BindBufferBase(GL_UNIFORM_BUFFER, index, buffer);
    binding = IndexedBinding{GLint(buffer), 0, 0};
    // BindBufferBase also sets the generic GL_UNIFORM_BUFFER binding, which is shadowed in slot 1.
    mBufferBindings[1] = GLint(buffer);
}

// Follows the same rules as BindUniformBuffer, with offset and size part of the comparison.
void OpenGLContextCache::BindUniformBufferRange(GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size)
{
    if (index >= unsigned(kUniformBufferBindings))
        return;
    IndexedBinding& binding = mUniformBindings[index];
    if (binding.buffer == GLint(buffer) && binding.offset == offset && binding.size == size)
        return;
    mGL->BindBufferRange(GL_UNIFORM_BUFFER, index, buffer, offset, size);
    binding = IndexedBinding{GLint(buffer), offset, size};
    mBufferBindings[1] = GLint(buffer);
}

// Bit 0 is red, 1 green, 2 blue and 3 alpha; higher bits are ignored. For example, mask 0x15 keeps
// 0x5, so red and blue are written and green and alpha are not.
void OpenGLContextCache::SetIndexedColorMask_OpenGL32(int drawBuffer, unsigned long mask)
{
    if (drawBuffer < 0 || drawBuffer >= kDrawBuffers)
        return;
    unsigned bits = unsigned(mask & 0xF);
    if (mColorMasks[drawBuffer] == bits)
        return;
    mGL->ColorMaski(GLuint(drawBuffer), bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1);
    mColorMasks[drawBuffer] = bits;
}

// Core-profile clip distances. An index outside the planes, or a state that already matches, makes
// no call.
void OpenGLContextCache::EnableClipDistance(int index, bool enable)
{
    if (index < 0 || index >= kClipPlanes || mClipDistances[index] == enable)
        return;
    if (enable)
        mGL->Enable(GL_CLIP_DISTANCE0 + index);
    else
        mGL->Disable(GL_CLIP_DISTANCE0 + index);
    mClipDistances[index] = enable;
}

// Legacy clip planes come from the low six bits of mask, and only planes whose bit changed are
// touched. For example, cached 0b000011 and wanted 0b000110 give changed 0b000101: plane 0 is
// disabled, plane 2 is enabled and plane 1 is left as it is.
void OpenGLContextCache::UpdateClipPlaneEnable(unsigned long mask)
{
    unsigned wanted = unsigned(mask & 0x3F);
    unsigned changed = wanted ^ mClipPlaneMask;
    for (int plane = 0; plane < kClipPlanes; ++plane) {
        if (!(changed & (1u << plane)))
            continue;
        if (wanted & (1u << plane))
            mGL->Enable(kGLClipPlane0 + plane);
        else
            mGL->Disable(kGLClipPlane0 + plane);
    }
    mClipPlaneMask = wanted;
}

// Only capabilities with a shadow field go through here. Alpha test in the core profile, and any
// capability not listed, is logged and not sent.
void OpenGLContextCache::SetCapability(GLenum capability, bool on)
{
    bool* field = nullptr;
    switch (capability) {
    case GL_BLEND: field = &mEnables.blend; break;
    case kGLAlphaTest: field = mCore ? nullptr : &mEnables.alphaTest; break;
    case GL_SCISSOR_TEST: field = &mEnables.scissorTest; break;
    case GL_DEPTH_TEST: field = &mEnables.depthTest; break;
    case GL_STENCIL_TEST: field = &mEnables.stencilTest; break;
    case GL_DITHER: field = &mEnables.dither; break;
    case GL_CULL_FACE: field = &mEnables.cullFace; break;
    case GL_LINE_SMOOTH: field = &mEnables.lineSmooth; break;
    default: break;
    }
    if (!field) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE: capability 0x%x is not in the shadow", capability);
        return;
    }
    if (*field == on)
        return;
    if (on)
        mGL->Enable(capability);
    else
        mGL->Disable(capability);
    *field = on;
}

// Core profile: each draw buffer's mask goes through the indexed call, and each is skipped on its
// own when unchanged. Legacy profile: one mask covers all buffers, so OpenGL is called unless
// every entry already equals bits, and then bits is recorded in every entry.
void OpenGLContextCache::SetColorMask(unsigned mask)
{
    unsigned bits = mask & 0xF;
    if (mCore) {
        for (int i = 0; i < kDrawBuffers; ++i)
            SetIndexedColorMask_OpenGL32(i, bits);
        return;
    }
    bool same = true;
    for (unsigned cached : mColorMasks)
        same = same && cached == bits;
    if (same)
        return;
    mGL->ColorMask(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1);
    for (unsigned& cached : mColorMasks)
        cached = bits;
}

// When buffers 1 to 3 are GL_NONE, the single-buffer call is used, and it is skipped only if the
// shadow is already single with the same first buffer. Otherwise all kDrawBuffers entries must
// match to skip. For example, {GL_COLOR_ATTACHMENT0, GL_NONE, GL_NONE, GL_NONE} right after
// CreateAndBindFramebuffer always reaches DrawBuffer, because mSingleDrawBuffer is false.
void OpenGLContextCache::SetDrawBuffers(const GLenum buffers[kDrawBuffers])
{
    bool single = buffers[1] == GL_NONE && buffers[2] == GL_NONE && buffers[3] == GL_NONE;
    if (single) {
        if (mSingleDrawBuffer && mDrawBuffers[0] == GLint(buffers[0]))
            return;
        mGL->DrawBuffer(buffers[0]);
    } else {
        bool same = true;
        for (int i = 0; i < kDrawBuffers; ++i)
            same = same && mDrawBuffers[i] == GLint(buffers[i]);
        if (same)
            return;
        mGL->DrawBuffers(kDrawBuffers, buffers);
    }
    for (int i = 0; i < kDrawBuffers; ++i)
        mDrawBuffers[i] = GLint(buffers[i]);
    mSingleDrawBuffer = single;
}

void OpenGLContextCache::SetReadBuffer(GLenum buffer)
{
    if (mReadBuffer == GLint(buffer))
        return;
    mGL->ReadBuffer(buffer);
    mReadBuffer = GLint(buffer);
}

// Skipped when the shadow already holds program as current.
void OpenGLContextCache::UseProgram(GLuint program)
{
    if (mCurrentProgram == GLint(program))
        return;
    mGL->UseProgram(program);
    mCurrentProgram = GLint(program);
}

// Every unit slot holding name becomes kUnknown and that unit's bit is set, so a later unbind of
// the unit is sent rather than skipped.
void OpenGLContextCache::ForgetTexture(GLuint name)
{
    for (int unit = 0; unit < kTextureUnits; ++unit)
        for (GLint& binding : mTextureBindings[unit])
            if (binding == GLint(name)) {
                binding = kUnknown;
                mUnitsHoldingTextures |= 1u << unit;
            }
}

// Forgets name in every generic and indexed binding. An indexed binding keeps its offset and size,
// but with the buffer forgotten, the next bind at that index no longer matches the shadow and is
// sent.
void OpenGLContextCache::ForgetBuffer(GLuint name)
{
    for (GLint& binding : mBufferBindings)
        if (binding == GLint(name))
            binding = kUnknown;
    for (IndexedBinding& binding : mUniformBindings)
        if (binding.buffer == GLint(name))
            binding.buffer = kUnknown;
}

// Resets every attribute assignment to -1 and clears the last list, but only when attributeList is
// the last list recorded.
void OpenGLContextCache::ForgetAttributeList(const void* attributeList)
{
    if (mLastAttributeList != attributeList)
        return;
    for (GLint& assignment : mAttributeAssignments)
        assignment = -1;
    mLastAttributeList = nullptr;
}

// Resets attribute assignments when any used stream's first word equals the buffer's address taken
// as a DWORD. Only streams below both VertexArrays_NumUsedStreams and kVertexStreams are examined.
void OpenGLContextCache::ForgetStreamBuffer(const void* vertexBuffer)
{
    bool used = false;
    for (int i = 0; i < VertexArrays_NumUsedStreams && i < kVertexStreams; ++i)
        used = used || mUsedStreams[i].words[0] == DWORD(uintptr_t(vertexBuffer));
    if (!used)
        return;
    for (GLint& assignment : mAttributeAssignments)
        assignment = -1;
    mLastAttributeList = nullptr;
}

// At most 4096 forgets are held. The one that would go past that empties the queue, frees its
// storage and sets mForgetEverything; later forgets are ignored until ApplyQueuedForgets, since
// forgetting everything covers them.
void OpenGLContextCache::QueueForget(Forget kind, std::uintptr_t what)
{
    constexpr size_t kMostQueued = 4096;
    if (mForgetEverything)
        return;
    if (mForgets.size() >= kMostQueued) {
        mForgets.clear();
        mForgets.shrink_to_fit();
        mForgetEverything = true;
        return;
    }
    mForgets.push_back({kind, what});
}

// Forget-everything comes first: every known texture slot becomes kUnknown with its unit's bit
// set, every buffer and uniform binding is forgotten, and assignments become -1. Then each queued
// forget runs in order. After an overflow the queue is already empty, so only the first part does
// anything.
void OpenGLContextCache::ApplyQueuedForgets()
{
    if (mForgetEverything) {
        mForgetEverything = false;
        for (int unit = 0; unit < kTextureUnits; ++unit)
            for (GLint& binding : mTextureBindings[unit])
                if (binding != kUnknown) {
                    binding = kUnknown;
                    mUnitsHoldingTextures |= 1u << unit;
                }
        for (GLint& binding : mBufferBindings)
            binding = kUnknown;
        for (IndexedBinding& binding : mUniformBindings)
            binding.buffer = kUnknown;
        for (GLint& assignment : mAttributeAssignments)
            assignment = -1;
        mLastAttributeList = nullptr;
    }
    for (const QueuedForget& forget : mForgets) {
        switch (forget.kind) {
        case Forget::Texture: ForgetTexture(GLuint(forget.what)); break;
        case Forget::Buffer: ForgetBuffer(GLuint(forget.what)); break;
        case Forget::AttributeList: ForgetAttributeList(reinterpret_cast<const void*>(forget.what)); break;
        case Forget::StreamBuffer: ForgetStreamBuffer(reinterpret_cast<const void*>(forget.what)); break;
        }
    }
    mForgets.clear();
}

// Reads back each shadowed value that is not kUnknown, logs every difference and returns how many
// there were. State that belongs to one profile is checked only on that profile. Reading other
// units' bindings changes the active unit, which is put back afterwards.
int OpenGLContextCache::CheckCacheIntegrity()
{
    const D3DGLFunctions& gl = *mGL;
    int failures = 0;
    auto integer = [&](const char* item, GLenum pname, GLint cached) {
        GLint value = 0;
        gl.GetIntegerv(pname, &value);
        if (value != cached) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: %s in OpenGL is %d, cached is %d", item, value, cached);
            ++failures;
        }
    };
    // Stencil masks are unsigned: a mask above the largest signed integer
    // reads back through the signed query as that integer on Mesa, which
    // clamps, and as its own bits on drivers that do not.
    auto mask = [&](const char* item, GLenum pname, GLint cached) {
        GLint value = 0;
        gl.GetIntegerv(pname, &value);
        // For example, a mask cached as 0xFFFFFFFF is -1 as a GLint. Mesa reads it back as
        // 0x7FFFFFFF, which passes this test, and a driver that does not clamp reads -1, which is
        // equal anyway.
        if (value != cached && !(cached < 0 && value == std::numeric_limits<GLint>::max())) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: %s in OpenGL is 0x%x, cached is 0x%x", item, unsigned(value),
                    unsigned(cached));
            ++failures;
        }
    };
    auto real = [&](const char* item, GLenum pname, float cached) {
        GLfloat value = 0;
        gl.GetFloatv(pname, &value);
        if (value != cached) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: %s in OpenGL is %f, cached is %f", item, value, cached);
            ++failures;
        }
    };
    auto enabled = [&](const char* item, GLenum cap, bool cached) {
        bool value = gl.IsEnabled(cap);
        if (value != cached) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: %s in OpenGL is %s, cached is %s", item, EnabledText(value),
                    EnabledText(cached));
            ++failures;
        }
    };
    // Always reads four values but compares only count of them, so a three-float value such as
    // point attenuation is not judged on a fourth.
    auto floats = [&](const char* item, GLenum pname, const float* cached, int count) {
        GLfloat value[4] = {};
        gl.GetFloatv(pname, value);
        if (std::memcmp(value, cached, sizeof(float) * count) != 0) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: %s in OpenGL is %f %f %f %f, cached is %f %f %f %f", item,
                    value[0], value[1], value[2], value[3], cached[0], count > 1 ? cached[1] : 0.0,
                    count > 2 ? cached[2] : 0.0, count > 3 ? cached[3] : 0.0);
            ++failures;
        }
    };
    // Compares all four integers, as the viewport and scissor box need.
    auto integers = [&](const char* item, GLenum pname, const GLint* cached) {
        GLint value[4] = {};
        gl.GetIntegerv(pname, value);
        if (std::memcmp(value, cached, sizeof(value)) != 0) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: %s in OpenGL is %d %d %d %d, cached is %d %d %d %d", item,
                    value[0], value[1], value[2], value[3], cached[0], cached[1], cached[2], cached[3]);
            ++failures;
        }
    };

    if (!mCore) {
        floats("fog colour", kGLFogColor, mFogColor, 4);
        real("fog start", kGLFogStart, mFogStart);
        real("fog end", kGLFogEnd, mFogEnd);
        real("fog density", kGLFogDensity, mFogDensity);
        enabled("alpha test", kGLAlphaTest, mEnables.alphaTest);
        integer("alpha function", kGLAlphaTestFunc, mAlphaFunc);
        real("alpha reference", kGLAlphaTestRef, mAlphaRef);
        integer("matrix mode", kGLMatrixMode, mMatrixMode);
        integer("shade model", kGLShadeModel, mShadeModel);
        for (int plane = 0; plane < kClipPlanes; ++plane)
            enabled("clip plane", kGLClipPlane0 + plane, (mClipPlaneMask >> plane) & 1);
    } else {
        for (int index = 0; index < kClipPlanes; ++index)
            enabled("clip distance", GL_CLIP_DISTANCE0 + index, mClipDistances[index]);
    }
    enabled("blending", GL_BLEND, mEnables.blend);
    enabled("scissor test", GL_SCISSOR_TEST, mEnables.scissorTest);
    enabled("depth test", GL_DEPTH_TEST, mEnables.depthTest);
    enabled("stencil test", GL_STENCIL_TEST, mEnables.stencilTest);
    enabled("dither", GL_DITHER, mEnables.dither);
    enabled("line smoothing", GL_LINE_SMOOTH, mEnables.lineSmooth);
    enabled("cull face", GL_CULL_FACE, mEnables.cullFace);
    for (int i = 0; i < kDrawBuffers; ++i)
        if (mDrawBuffers[i] != kUnknown)
            integer("draw buffer", GL_DRAW_BUFFER0 + i, mDrawBuffers[i]);
    if (mReadBuffer != kUnknown)
        integer("read buffer", GL_READ_BUFFER, mReadBuffer);
    integer("blend equation", GL_BLEND_EQUATION_RGB, mBlendEquation);
    integer("blend equation alpha", GL_BLEND_EQUATION_ALPHA, mBlendEquationAlpha);
    integer("blend source", GL_BLEND_SRC_RGB, mBlendSource);
    integer("blend destination", GL_BLEND_DST_RGB, mBlendDestination);
    integer("blend source alpha", GL_BLEND_SRC_ALPHA, mBlendSourceAlpha);
    integer("blend destination alpha", GL_BLEND_DST_ALPHA, mBlendDestinationAlpha);
    floats("clear colour", GL_COLOR_CLEAR_VALUE, mClearColor, 4);
    if (mCore) {
        // Per-draw-buffer masks are packed into the same four bits that
        // SetIndexedColorMask_OpenGL32 stores.
        for (int i = 0; i < kDrawBuffers; ++i) {
            GLboolean mask[4] = {};
            gl.GetBooleani_v(GL_COLOR_WRITEMASK, GLuint(i), mask);
            unsigned bits = (mask[0] ? 1u : 0) | (mask[1] ? 2u : 0) | (mask[2] ? 4u : 0) | (mask[3] ? 8u : 0);
            if (bits != mColorMasks[i]) {
                Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: colour mask %d in OpenGL is %x, cached is %x", i, bits,
                        mColorMasks[i]);
                ++failures;
            }
        }
    }
    integer("cull face mode", GL_CULL_FACE_MODE, mCullFaceMode);
    // The clear depth and depth range are compared at double precision; depth holds two values for
    // the range read further down.
    GLdouble depth[2] = {};
    gl.GetDoublev(GL_DEPTH_CLEAR_VALUE, depth);
    if (depth[0] != mClearDepth) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: depth clear value in OpenGL is %f, cached is %f", depth[0],
                mClearDepth);
        ++failures;
    }
    integer("depth function", GL_DEPTH_FUNC, mDepthFunc);
    gl.GetDoublev(GL_DEPTH_RANGE, depth);
    if (depth[0] != mDepthNear || depth[1] != mDepthFar) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: depth range in OpenGL is %f %f, cached is %f %f", depth[0],
                depth[1], mDepthNear, mDepthFar);
        ++failures;
    }
    GLboolean depthMask = GL_FALSE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    if (bool(depthMask) != mDepthWriteMask) {
        Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: depth write mask in OpenGL is %s, cached is %s",
                EnabledText(depthMask), EnabledText(mDepthWriteMask));
        ++failures;
    }
    integer("front face", GL_FRONT_FACE, mFrontFace);
    integers("scissor box", GL_SCISSOR_BOX, mScissorBox);
    integers("viewport", GL_VIEWPORT, mViewport);
    integer("stencil clear value", GL_STENCIL_CLEAR_VALUE, mClearStencil);
    integer("stencil fail operation", GL_STENCIL_FAIL, mStencilFail);
    integer("stencil depth fail operation", GL_STENCIL_PASS_DEPTH_FAIL, mStencilDepthFail);
    integer("stencil pass operation", GL_STENCIL_PASS_DEPTH_PASS, mStencilPass);
    integer("stencil function", GL_STENCIL_FUNC, mStencilFunc);
    integer("stencil reference", GL_STENCIL_REF, mStencilRef);
    mask("stencil value mask", GL_STENCIL_VALUE_MASK, mStencilValueMask);
    mask("stencil write mask", GL_STENCIL_WRITEMASK, mStencilWriteMask);
    integer("active texture unit", GL_ACTIVE_TEXTURE, mActiveTexture);
    // Reading another unit's bindings switches units; the active one is put back.
    GLint active = 0;
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        gl.ActiveTexture(GL_TEXTURE0 + unit);
        for (int slot = 0; slot < kTextureTargets; ++slot) {
            GLint bound = 0;
            gl.GetIntegerv(kTargetBindings[slot], &bound);
            GLint cached = mTextureBindings[unit][slot];
            if (cached != kUnknown && bound != cached) {
                Qin_Log(QIN_LOG_ERROR,
                        "OPENGL CACHE FAIL: texture bind %s for texture stage %d in OpenGL is %d, cached is %d",
                        kTargetNames[slot], unit, bound, cached);
                ++failures;
            }
        }
    }
    // The unit that was active before the loop is restored, not mActiveTexture, so a mismatch
    // reported above is not hidden.
    gl.ActiveTexture(GLenum(active));
    if (mDrawFramebuffer != kUnknown)
        integer("draw framebuffer binding", GL_DRAW_FRAMEBUFFER_BINDING, mDrawFramebuffer);
    if (mReadFramebuffer != kUnknown)
        integer("read framebuffer binding", GL_READ_FRAMEBUFFER_BINDING, mReadFramebuffer);
    integer("current program", GL_CURRENT_PROGRAM, mCurrentProgram);
    enabled("vertex program point size", kGLVertexProgramPointSize, mVertexProgramPointSize);
    enabled("polygon offset fill", GL_POLYGON_OFFSET_FILL, mPolygonOffset);
    enabled("polygon offset line", GL_POLYGON_OFFSET_LINE, mPolygonOffset);
    enabled("polygon offset point", GL_POLYGON_OFFSET_POINT, mPolygonOffset);
    real("polygon offset factor", GL_POLYGON_OFFSET_FACTOR, mPolygonOffsetFactor);
    real("polygon offset units", GL_POLYGON_OFFSET_UNITS, mPolygonOffsetUnits);
    real("point size", GL_POINT_SIZE, mPointSize);
    {
        // Preset to the cached mode so a query that writes nothing passes; only the first of the
        // two values is compared.
        GLint modes[2] = {mPolygonMode, mPolygonMode};
        gl.GetIntegerv(GL_POLYGON_MODE, modes);
        if (modes[0] != mPolygonMode) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: polygon mode in OpenGL is %d, cached is %d", modes[0],
                    mPolygonMode);
            ++failures;
        }
    }
    if (!mCore) {
        enabled("point sprite", kGLPointSprite, mPointSprite);
        real("point size minimum", kGLPointSizeMin, mPointSizeMin);
        real("point size maximum", kGLPointSizeMax, mPointSizeMax);
        floats("point distance attenuation", kGLPointDistanceAttenuation, mPointAttenuation, 3);
        floats("light model ambient colour", kGLLightModelAmbient, mLightModelAmbient, 4);
        GLboolean mask[4] = {};
        gl.GetBooleanv(GL_COLOR_WRITEMASK, mask);
        unsigned bits = (mask[0] ? 1u : 0) | (mask[1] ? 2u : 0) | (mask[2] ? 4u : 0) | (mask[3] ? 8u : 0);
        if (bits != mColorMasks[0]) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: colour mask in OpenGL is %x, cached is %x", bits,
                    mColorMasks[0]);
            ++failures;
        }
        failures += CheckFixedFunction();
    }
    for (int slot = 0; slot < 5; ++slot) {
        // Unknown entries are skipped, and so is the uniform slot when BindBufferBase is null,
        // since that profile then offers no uniform buffers to query.
        if (mBufferBindings[slot] == kUnknown || (slot == 1 && !gl.BindBufferBase))
            continue;
        GLint bound = 0;
        gl.GetIntegerv(kBufferBindings[slot], &bound);
        if (bound != mBufferBindings[slot]) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: %s buffer binding in OpenGL is %d, cached is %d",
                    kBufferNames[slot], bound, mBufferBindings[slot]);
            ++failures;
        }
    }
    // Indexed uniform bindings are read only when the indexed query exists, and each one is
    // compared on buffer, start and size together.
    if (gl.GetIntegeri_v) {
        for (int index = 0; index < kUniformBufferBindings; ++index) {
            const IndexedBinding& cached = mUniformBindings[index];
            if (cached.buffer == kUnknown)
                continue;
            GLint buffer = 0, start = 0, size = 0;
            gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(index), &buffer);
            gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, GLuint(index), &start);
            gl.GetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, GLuint(index), &size);
            if (buffer != cached.buffer || start != GLint(cached.offset) || size != GLint(cached.size)) {
                Qin_Log(QIN_LOG_ERROR,
                        "OPENGL CACHE FAIL: uniform buffer binding %d in OpenGL is %d (%d, %d), cached is %d (%d, %d)",
                        index, buffer, start, size, cached.buffer, int(cached.offset), int(cached.size));
                ++failures;
            }
        }
    }
    // Takes any errors the queries above raised, so they do not reach the next glGetError.
    D3DGL_DrainErrors(gl);
    return failures;
}

// Legacy-only check of lights, front material, per-unit LOD bias and texture matrices. Values are
// compared bytewise, so the shadow floats must hold exactly what OpenGL returns.
int OpenGLContextCache::CheckFixedFunction()
{
    const D3DGLFunctions& gl = *mGL;
    int failures = 0;
    auto differs = [&](const float* value, const float* cached, int count) {
        return std::memcmp(value, cached, sizeof(float) * size_t(count)) != 0;
    };
    for (int light = 0; light < kLights; ++light) {
        const Light& cached = mLights[light];
        GLenum name = kGLLight0 + GLenum(light);
        // One row per light value; count says how many floats of the four-float read are compared.
        const struct {
            const char* item;
            GLenum pname;
            const float* cached;
            int count;
        } items[] = {
            {"ambient", kGLAmbient, cached.ambient, 4},
            {"diffuse", kGLDiffuse, cached.diffuse, 4},
            {"specular", kGLSpecular, cached.specular, 4},
            {"constant attenuation", kGLConstantAttenuation, &cached.attenuation[0], 1},
            {"linear attenuation", kGLLinearAttenuation, &cached.attenuation[1], 1},
            {"quadratic attenuation", kGLQuadraticAttenuation, &cached.attenuation[2], 1},
            {"spot exponent", kGLSpotExponent, &cached.exponent, 1},
            {"spot cutoff", kGLSpotCutoff, &cached.cutoff, 1},
        };
        for (const auto& item : items) {
            GLfloat value[4] = {};
            gl.GetLightfv(name, item.pname, value);
            if (differs(value, item.cached, item.count)) {
                Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: light %d %s differs", light, item.item);
                ++failures;
            }
        }
    }
    const struct {
        const char* item;
        GLenum pname;
        const float* cached;
        int count;
    } material[] = {
        {"ambient", kGLAmbient, mMaterial.ambient, 4},    {"diffuse", kGLDiffuse, mMaterial.diffuse, 4},
        {"specular", kGLSpecular, mMaterial.specular, 4}, {"emission", kGLEmission, mMaterial.emission, 4},
        {"shininess", kGLShininess, &mMaterial.shininess, 1},
    };
    for (const auto& item : material) {
        GLfloat value[4] = {};
        // Only the front face's material is read.
        gl.GetMaterialfv(GL_FRONT, item.pname, value);
        if (differs(value, item.cached, item.count)) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: material %s differs", item.item);
            ++failures;
        }
    }
    // Other units' values switch units; the active one is put back.
    GLint active = 0;
    // Saved so the unit switching below ends on the unit that was active on entry.
    gl.GetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < kTextureUnits; ++unit) {
        gl.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
        GLfloat bias = 0.0f;
        gl.GetTexEnvfv(kGLTextureFilterControl, GL_TEXTURE_LOD_BIAS, &bias);
        if (bias != mLODBias[unit]) {
            Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: LOD bias for texture stage %d in OpenGL is %f, cached is %f",
                    unit, double(bias), double(mLODBias[unit]));
            ++failures;
        }
        // LOD bias is checked for every unit, but texture matrices only for the first
        // kTextureMatrices units.
        if (unit < kTextureMatrices) {
            GLfloat matrix[16] = {};
            gl.GetFloatv(kGLTextureMatrix, matrix);
            if (differs(matrix, mTextureMatrices[unit], 16)) {
                Qin_Log(QIN_LOG_ERROR, "OPENGL CACHE FAIL: texture matrix for texture stage %d differs", unit);
                ++failures;
            }
        }
    }
    gl.ActiveTexture(GLenum(active));
    return failures;
}
