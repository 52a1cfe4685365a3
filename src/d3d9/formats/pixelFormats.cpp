/*
 * Answers whether Direct3D formats work on this machine by probing OpenGL, and chooses the OpenGL
 * profile Direct3D's contexts use. A PixelFormatData record settles its profile once. Each Test
 * method then goes through Answer, which takes the record's lock and either returns a remembered
 * answer or opens a ProbeFrame that borrows the record's probe context and runs a probe lambda.
 * The probes build tiny textures or renderbuffers from GetOpenGLInfo, check OpenGL errors and
 * framebuffer completeness, and dispose of each object they made. Multisampling support is found
 * apart from the probes, by asking the host for pixel formats with 2 to 15 samples.
 */
#include "d3d9/formats/pixelFormats.h"

#include "common/logging.h"
#include "d3d9/gl/glTable.h"
#include "host/environment.h"
#include "host/glcontext.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

// The probes' objects: small, with no data.
constexpr GLsizei kProbeSize = 128;
constexpr GLsizei kProbeVolumeSize = 64;
// Compressed probe sizes are the exact data sizes of a 128 by 128 image in 4 by 4 blocks: DXT1 has
// 8-byte blocks, so 32 × 32 × 8 = 8192; the other compressed formats use 16-byte blocks, so 16384.
constexpr GLsizei kProbeDXT1Size = 8192;
constexpr GLsizei kProbeDXTSize = 16384;
// A 64-cube volume is compressed slice by slice: 16 × 16 blocks × 64 slices × 8 bytes = 131072 for
// DXT1, and × 16 bytes = 262144 otherwise.
constexpr GLsizei kProbeVolumeDXT1Size = 131072;
constexpr GLsizei kProbeVolumeDXTSize = 262144;

// Internal formats that TestAttachment attaches at the depth point rather than as color; of these,
// only DEPTH24_STENCIL8 also fills the stencil point.
bool IsDepthInternalFormat(GLenum internalFormat)
{
    switch (internalFormat) {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
    case GL_DEPTH_COMPONENT32F:
    case GL_DEPTH24_STENCIL8: return true;
    default: return false;
    }
}

// Upper-cases a copy of `text`, so `word` must already be upper case to match, as "INTEL" is.
bool ContainsIgnoringCase(const std::string& text, const char* word)
{
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper.find(word) != std::string::npos;
}


} // namespace

// Borrowing the record's probe context for one probe: current on the
// calling thread while the frame lives, the thread's own binding back
// afterwards, no OpenGL error left behind.
class PixelFormatData::ProbeFrame {
public:
    // The previous binding is captured in the initialiser, before anything here makes another
    // context current. Only the first frame of a record builds the profile table, host format and
    // probe context. A failure is logged once and never retried, so each later frame is simply not
    // ready.
    explicit ProbeFrame(PixelFormatData& record) : mRecord(record), mPrevious(host::GLContext::CurrentBinding())
    {
        if (!record.mProbeContextTried) {
            record.mProbeContextTried = true;
            record.mGL = D3DGL_Profile(record.Profile());
            record.mProbeFormat = record.Create();
            std::string error;
            if (record.mGL && record.mProbeFormat)
                record.mProbeContext = host::GLContext::Create(*record.mProbeFormat, nullptr, &error);
            if (!record.mProbeContext)
                Qin_Log(QIN_LOG_WARNING, "No probe context for a pixel format: %s",
                        error.empty() ? "no pixel format" : error.c_str());
        }
        // Pending errors are drained on entry, so a probe's GetError sees only the errors from its
        // own calls.
        mReady = record.mProbeContext && record.mProbeContext->MakeCurrentWithoutSurface();
        if (mReady)
            D3DGL_DrainErrors(record.mGL->functions);
    }
    ~ProbeFrame()
    {
        // Draining again leaves the probe context clean for the next frame. The caller's binding
        // is restored even when the frame was never ready.
        if (mReady)
            D3DGL_DrainErrors(mRecord.mGL->functions);
        host::GLContext::Restore(mPrevious);
    }
    ProbeFrame(const ProbeFrame&) = delete;
    ProbeFrame& operator=(const ProbeFrame&) = delete;

    bool Ready() const { return mReady; }

private:
    PixelFormatData& mRecord;
    host::GLContext::Binding mPrevious;
    bool mReady = false;
};

// BitsPerPixel is not compared, so identities that differ only in it match.
bool PixelFormatIdentity::IsSameAs(const PixelFormatIdentity& other) const
{
    return DisplayMask == other.DisplayMask && Accelerated == other.Accelerated && ColorBits == other.ColorBits &&
           AlphaBits == other.AlphaBits && DepthBits == other.DepthBits && StencilBits == other.StencilBits &&
           SamplesPerPixel == other.SamplesPerPixel && FloatColor == other.FloatColor &&
           FloatDepth == other.FloatDepth && LockableDepth == other.LockableDepth;
}

// Only sets fields and never clears them: a float or lockable flag set by an earlier call stays
// set, and formats that return false leave the fields as they were. Example: D3DFMT_D24X8 sets
// DepthBits 24 and StencilBits 8, the same as D24S8.
bool PixelFormatIdentity::ApplySurfaceFormat(D3DFORMAT format)
{
    auto color = [this](INT colorBits, INT alphaBits, INT bitsPerPixel) {
        ColorBits = colorBits;
        AlphaBits = alphaBits;
        BitsPerPixel = bitsPerPixel;
        return true;
    };
    auto depth = [this](INT depthBits, INT stencilBits) {
        DepthBits = depthBits;
        StencilBits = stencilBits;
        return true;
    };
    switch (format) {
    case D3DFMT_A8R8G8B8: return color(24, 8, 32);
    case D3DFMT_X8R8G8B8: return color(24, 0, 32);
    case D3DFMT_R5G6B5: return color(16, 0, 16);
    case D3DFMT_X1R5G5B5: return color(15, 0, 16);
    case D3DFMT_A1R5G5B5: return color(15, 1, 16);
    case D3DFMT_A2R10G10B10: return color(30, 2, 32);
    case D3DFMT_A16B16G16R16F:
        FloatColor = true;
        return color(48, 16, 64);
    case D3DFMT_D16_LOCKABLE:
        LockableDepth = true;
        return depth(16, 0);
    case D3DFMT_D32: return depth(32, 0);
    case D3DFMT_D15S1: return depth(15, 1);
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_INTZ:
    case D3DFMT_DF24: return depth(24, 8);
    case D3DFMT_D24X4S4: return depth(24, 4);
    case D3DFMT_D16:
    case D3DFMT_DF16: return depth(16, 0);
    case D3DFMT_D32F_LOCKABLE:
        FloatDepth = true;
        LockableDepth = true;
        return depth(32, 0);
    case D3DFMT_R16F:
    case D3DFMT_G16R16F:
    case D3DFMT_D24FS8: return false;
    default: Qin_Log(QIN_LOG_WARNING, "Unhandled device format: %u", unsigned(format)); return false;
    }
}

// Unset fields hold -1 and are clamped to 0 for the host, so an identity with only depth bits asks
// for zero color bits.
host::PixelFormat::Attributes PixelFormatIdentity::HostAttributes(host::GLProfile profile) const
{
    host::PixelFormat::Attributes attributes;
    attributes.colorBits = std::max(ColorBits, 0);
    attributes.alphaBits = std::max(AlphaBits, 0);
    attributes.depthBits = std::max(DepthBits, 0);
    attributes.stencilBits = std::max(StencilBits, 0);
    attributes.samples = std::max(SamplesPerPixel, 0);
    attributes.floatColor = FloatColor;
    attributes.profile = profile;
    return attributes;
}

// One NONE level, one largest-count level, and two levels for each supported count. With 2 and 4
// samples supported, 2 + 2 × 2 = 6 levels, numbered 0 to 5.
int Multisampling_LevelsNum(const MultisampleSupport& support)
{
    return 2 + 2 * int(std::count(support.begin(), support.end(), true));
}

bool Multisampling_OptionForLevel(const MultisampleSupport& support, int level, D3DMULTISAMPLE_TYPE* type,
                                  DWORD* quality)
{
    if (level == 0) {
        *type = D3DMULTISAMPLE_NONE;
        *quality = 0;
        return true;
    }
    if (level == 1) {
        *type = D3DMULTISAMPLE_NONE;
        *quality = 0;
        // Scans down from 15 samples, so the first supported entry is the largest; index i stands
        // for 2 + i samples.
        for (int i = kMultisampleCounts - 1; i >= 0; --i)
            if (support[i]) {
                *type = D3DMULTISAMPLE_TYPE(2 + i);
                *quality = 1;
                break;
            }
        return true;
    }
    // Levels 2 and 3 both map to wanted 0, levels 4 and 5 to wanted 1, and so on; each supported
    // entry counts wanted down until it reaches zero. With 2 and 4 samples supported, level 4
    // skips 2 and gives 4, while level 6 wants index 2, runs out and fails. Negative levels give
    // wanted -1, skip the loop and fail.
    int wanted = level >= 2 ? (level - 2) / 2 : -1;
    for (int i = 0; i < kMultisampleCounts && wanted >= 0; ++i) {
        if (!support[i])
            continue;
        if (wanted-- == 0) {
            *type = D3DMULTISAMPLE_TYPE(2 + i);
            *quality = 0;
            return true;
        }
    }
    Qin_Log(QIN_LOG_WARNING, "GetMultisamplingOptionForLevel() - given index beyond supported range!");
    return false;
}

PixelFormatData::PixelFormatData(const PixelFormatIdentity& identity) : PixelFormatIdentity(identity) {}

PixelFormatData::~PixelFormatData() = default;

// Meaningful only after DecideProfile; before that, mUseCoreProfile is false and the legacy
// profile is reported.
host::GLProfile PixelFormatData::Profile() const
{
    return mUseCoreProfile ? host::GLProfile::Core32 : host::GLProfile::Legacy;
}

void PixelFormatData::DecideProfile()
{
    if (mProfileDecided)
        return;
    host::GLProfile profile = PixelFormats_PreferredProfile();
    // A core request this identity has no core format for falls back.
    if (profile == host::GLProfile::Core32 && !PixelFormats_ProfileForced() &&
        !host::PixelFormat::Create(HostAttributes(profile)))
        profile = host::GLProfile::Legacy;
    // A forced profile is kept even when the host has no format for it; Create then returns null.
    mUseCoreProfile = profile == host::GLProfile::Core32;
    mProfileDecided = true;
}

// The profile is decided first, so the attributes match the profile that the probes and
// CanBeCreated use.
std::unique_ptr<host::PixelFormat> PixelFormatData::Create()
{
    DecideProfile();
    return host::PixelFormat::Create(HostAttributes(Profile()));
}

bool PixelFormatData::UseCoreProfile()
{
    std::lock_guard<std::mutex> guard(mLock);
    DecideProfile();
    return mUseCoreProfile;
}

bool PixelFormatData::CanBeCreated()
{
    std::lock_guard<std::mutex> guard(mLock);
    return CanBeCreatedLocked();
}

// Expects mLock to be held. The result is cached after the first call, whether it succeeded or
// not.
bool PixelFormatData::CanBeCreatedLocked()
{
    if (mCreationTested)
        return mCanBeCreatedResult;
    mCreationTested = true;
    bool made = Create() != nullptr;
    const D3DGLProfile* gl = D3DGL_Profile(Profile());
    // A float-depth identity needs the core profile, or float textures on the legacy one. A
    // missing profile table fails creation even when the host format exists.
    mCanBeCreatedResult = made && gl && (!FloatDepth || mUseCoreProfile || gl->capabilities.textureFloat);
    return mCanBeCreatedResult;
}

// SamplesPerPixel is rewritten for each count to build the attributes, then restored, all under
// the lock. A count counts as supported only when the host gives a format and can make a context
// from it.
void PixelFormatData::MakeSureMultisamplingTested()
{
    std::lock_guard<std::mutex> guard(mLock);
    if (mMultisamplingTested)
        return;
    DecideProfile();
    INT samples = SamplesPerPixel;
    for (int i = 0; i < kMultisampleCounts; ++i) {
        SamplesPerPixel = 2 + i;
        std::unique_ptr<host::PixelFormat> format = host::PixelFormat::Create(HostAttributes(Profile()));
        mMultisamplingSupported[i] = format && format->CanMakeContext();
    }
    SamplesPerPixel = samples;
    mMultisamplingTested = true;
}

int PixelFormatData::GetMultisamplingLevelsNum()
{
    // The test takes and releases the lock itself, so the lock is taken again here to read the
    // finished table.
    MakeSureMultisamplingTested();
    std::lock_guard<std::mutex> guard(mLock);
    return Multisampling_LevelsNum(mMultisamplingSupported);
}

bool PixelFormatData::GetMultisamplingOptionForLevel(int level, D3DMULTISAMPLE_TYPE* type, DWORD* quality)
{
    MakeSureMultisamplingTested();
    std::lock_guard<std::mutex> guard(mLock);
    return Multisampling_OptionForLevel(mMultisamplingSupported, level, type, quality);
}

// Before the first probe, mGL is null and every capability flag stays false. The probes call this
// inside a ProbeFrame, after mGL is set.
OpenGLFormatContext PixelFormatData::FormatContext() const
{
    OpenGLFormatContext context;
    context.core = mUseCoreProfile;
    if (mGL) {
        context.signedNormalized = mGL->capabilities.textureSnorm;
        context.depthFloat = mGL->capabilities.depthBufferFloat;
        context.rgb565 = mGL->capabilities.rgb565;
    }
    return context;
}

bool PixelFormatData::HasExtension(const char* name) const
{
    return mGL && mGL->capabilities.HasExtension(name);
}

// Zero names, left by failed or skipped preparation, are ignored. mGL must already be set, so
// these run only inside a probe.
void PixelFormatData::DisposeTexture(GLuint name)
{
    if (name)
        mGL->functions.DeleteTextures(1, &name);
}

void PixelFormatData::DisposeRenderbuffer(GLuint name)
{
    if (name)
        mGL->functions.DeleteRenderbuffers(1, &name);
}

// Attaches one texture or renderbuffer to a throwaway framebuffer and reports whether OpenGL calls
// it complete.
bool PixelFormatData::TestAttachment(GLenum internalFormat, GLuint name, bool renderbuffer, bool isCube)
{
    const D3DGLFunctions& gl = mGL->functions;
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    if (!framebuffer)
        return false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    auto attach = [&](GLenum attachment) {
        if (renderbuffer)
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, name);
        else
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, isCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D,
                                    name, 0);
    };
    if (IsDepthInternalFormat(internalFormat)) {
        attach(GL_DEPTH_ATTACHMENT);
        if (internalFormat == GL_DEPTH24_STENCIL8)
            attach(GL_STENCIL_ATTACHMENT);
        // With no color attachment, the draw and read buffers are set to none so that an absent
        // color buffer cannot make the framebuffer incomplete.
        gl.DrawBuffer(GL_NONE);
        gl.ReadBuffer(GL_NONE);
    } else {
        attach(GL_COLOR_ATTACHMENT0);
        gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    }
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    // The framebuffer is unbound and deleted before returning, whatever the status.
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

bool PixelFormatData::NewTexture(GLenum target, GLuint* name)
{
    const D3DGLFunctions& gl = mGL->functions;
    gl.GenTextures(1, name);
    if (!*name)
        return false;
    gl.BindTexture(target, *name);
    // The default minification filter samples mipmaps, which probe textures never get; linear
    // filtering keeps the single level complete.
    gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return true;
}

// D3DFMT_NULL counts as supported with no object made. *name may be nonzero on failure, so callers
// dispose of it either way.
bool PixelFormatData::PrepareTexture(D3DFORMAT format, GLuint* name, bool isCube, bool forRenderTarget,
                                     bool testAttachment)
{
    *name = 0;
    if (format == D3DFMT_NULL)
        return true;
    OpenGLFormatInfo info;
    if (!GetOpenGLInfo(format, forRenderTarget, FormatContext(), &info))
        return false;
    GLenum target = isCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (!NewTexture(target, name))
        return false;
    const D3DGLFunctions& gl = mGL->functions;
    GLsizei compressedSize = format == D3DFMT_DXT1 ? kProbeDXT1Size : kProbeDXTSize;
    for (int face = 0; face < (isCube ? 6 : 1); ++face) {
        GLenum image = isCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
        if (info.compressed)
            gl.CompressedTexImage2D(image, 0, info.format, kProbeSize, kProbeSize, 0, compressedSize, nullptr);
        else
            gl.TexImage2D(image, 0, GLint(info.internalFormat), kProbeSize, kProbeSize, 0, info.format, info.type,
                          nullptr);
    }
    gl.BindTexture(target, 0);
    // One GetError covers every face's upload and the unbind, relying on the errors drained when
    // the frame opened.
    if (gl.GetError() != GL_NO_ERROR)
        return false;
    // The attachment check runs only when both flags are set. TestFramebufferCompatibility passes
    // false to build a color buffer without checking it alone.
    if (!(forRenderTarget && testAttachment))
        return true;
    return TestAttachment(info.internalFormat, *name, false, isCube);
}

bool PixelFormatData::PrepareRenderbuffer(D3DFORMAT format, GLuint* name, bool forRenderTarget, bool testAttachment,
                                          bool* hasStencil)
{
    *name = 0;
    if (format == D3DFMT_NULL)
        return true;
    OpenGLFormatInfo info;
    // Compressed formats are refused because a renderbuffer has no compressed storage.
    if (!GetOpenGLInfo(format, forRenderTarget, FormatContext(), &info) || info.compressed)
        return false;
    const D3DGLFunctions& gl = mGL->functions;
    gl.GenRenderbuffers(1, name);
    if (!*name)
        return false;
    gl.BindRenderbuffer(GL_RENDERBUFFER, *name);
    gl.RenderbufferStorage(GL_RENDERBUFFER, info.internalFormat, kProbeSize, kProbeSize);
    gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
    if (gl.GetError() != GL_NO_ERROR)
        return false;
    // hasStencil is written only on success; a packed depth-stencil format is the only one treated
    // as having stencil.
    if (hasStencil)
        *hasStencil = info.internalFormat == GL_DEPTH24_STENCIL8;
    if (!(forRenderTarget && testAttachment))
        return true;
    return TestAttachment(info.internalFormat, *name, true, false);
}

bool PixelFormatData::PrepareVolumeTexture(D3DFORMAT format, GLuint* name)
{
    *name = 0;
    // Unlike the 2D preparers, this fails for D3DFMT_NULL.
    if (format == D3DFMT_NULL)
        return false;
    OpenGLFormatInfo info;
    if (!GetOpenGLInfo(format, false, FormatContext(), &info))
        return false;
    if (!NewTexture(GL_TEXTURE_3D, name))
        return false;
    const D3DGLFunctions& gl = mGL->functions;
    if (info.compressed)
        gl.CompressedTexImage3D(GL_TEXTURE_3D, 0, info.format, kProbeVolumeSize, kProbeVolumeSize, kProbeVolumeSize,
                                0, format == D3DFMT_DXT1 ? kProbeVolumeDXT1Size : kProbeVolumeDXTSize, nullptr);
    else
        gl.TexImage3D(GL_TEXTURE_3D, 0, GLint(info.internalFormat), kProbeVolumeSize, kProbeVolumeSize,
                      kProbeVolumeSize, 0, info.format, info.type, nullptr);
    gl.BindTexture(GL_TEXTURE_3D, 0);
    return gl.GetError() == GL_NO_ERROR;
}

// Checks a color and depth pair together. A zero depth fails at once. A zero color is allowed and
// gives a depth-only framebuffer with no draw or read buffer. The depth renderbuffer also fills
// the stencil point when it has stencil.
bool PixelFormatData::TestFramebuffer(GLuint color, bool colorIsRenderbuffer, bool colorIsCube, GLuint depth,
                                      bool hasStencil)
{
    if (!depth)
        return false;
    const D3DGLFunctions& gl = mGL->functions;
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    if (!framebuffer)
        return false;
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (color) {
        if (colorIsRenderbuffer)
            gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        else
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                    colorIsCube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X : GL_TEXTURE_2D, color, 0);
        gl.DrawBuffer(GL_COLOR_ATTACHMENT0);
        gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    } else {
        gl.DrawBuffer(GL_NONE);
        gl.ReadBuffer(GL_NONE);
    }
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (hasStencil)
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &framebuffer);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// The lock is held across the whole probe, so concurrent questions to one record wait for each
// other and no two threads use the probe context at once. Keys are compared bytewise, which is why
// the test structs carry zeroed padding fields.
template <class Answers, class Test, class Probe>
bool PixelFormatData::Answer(Answers& answers, const Test& test, Probe probe)
{
    std::lock_guard<std::mutex> guard(mLock);
    auto known = answers.find(test);
    if (known != answers.end())
        return known->second;
    DecideProfile();
    bool answer = false;
    {
        ProbeFrame frame(*this);
        if (frame.Ready())
            answer = probe();
    }
    // When the frame was not ready, the answer is stored as false, so a record without a probe
    // context answers false for good.
    answers[test] = answer;
    return answer;
}

bool PixelFormatData::TestSurfaceOrTexture(const TextureOrSurfaceTest& test)
{
    return Answer(mSurfaceAnswers, test, [&] {
        GLuint name = 0;
        bool answer = false;
        // Texture tests check attachment only for render-target textures. For surfaces, NVDB is
        // answered from the depth-bounds extension, render targets by a renderbuffer with its
        // attachment check, and any other surface is answered false.
        if (!test.IsSurface) {
            answer = PrepareTexture(test.Format, &name, test.IsCubeTexture, test.IsRenderTarget, test.IsRenderTarget);
            DisposeTexture(name);
        } else if (test.Format == D3DFMT_NVDB) {
            answer = HasExtension("GL_EXT_depth_bounds_test");
        } else if (test.IsRenderTarget) {
            answer = PrepareRenderbuffer(test.Format, &name, true, true, nullptr);
            DisposeRenderbuffer(name);
        }
        return answer;
    });
}

bool PixelFormatData::TestVolumeTexture(const VolumeTextureTest& test)
{
    // Non-volume tests are refused before Answer, so they are neither probed nor remembered.
    if (!test.IsVolumeTexture) {
        Qin_Log(QIN_LOG_ERROR, "Testing of non-texture volumes unimplemented, fail");
        return false;
    }
    return Answer(mVolumeAnswers, test, [&] {
        GLuint name = 0;
        bool answer = PrepareVolumeTexture(test.Format, &name);
        DisposeTexture(name);
        return answer;
    });
}

bool PixelFormatData::TestFramebufferCompatibility(const FramebufferCompatibilityTest& test)
{
    return Answer(mFramebufferAnswers, test, [&] {
        GLuint color = 0;
        GLuint depth = 0;
        bool hasStencil = false;
        bool answer = false;
        // The color buffer is made without its own attachment check; only the combined framebuffer
        // is checked. When color fails, depth is never made and stays zero, so its disposal below
        // is skipped.
        bool colorMade = test.ColorIsRenderbuffer
                             ? PrepareRenderbuffer(test.ColorFormat, &color, true, false, nullptr)
                             : PrepareTexture(test.ColorFormat, &color, test.ColorIsCubeTexture, true, false);
        if (colorMade && PrepareRenderbuffer(test.DepthStencilFormat, &depth, true, false, &hasStencil))
            answer = TestFramebuffer(color, test.ColorIsRenderbuffer, test.ColorIsCubeTexture, depth, hasStencil);
        // Both objects are disposed of whatever happened; zero names are ignored.
        if (test.ColorIsRenderbuffer)
            DisposeRenderbuffer(color);
        else
            DisposeTexture(color);
        DisposeRenderbuffer(depth);
        return answer;
    });
}

// Computed on the first call and kept for the process. The legacy profile's vendor string is tried
// first, the core one only when no legacy table exists, and the result is false when neither
// exists.
bool GetGraphicsCardInfo()
{
    static const bool intel = [] {
        const D3DGLProfile* gl = D3DGL_Profile(host::GLProfile::Legacy);
        if (!gl)
            gl = D3DGL_Profile(host::GLProfile::Core32);
        return gl && ContainsIgnoringCase(gl->capabilities.vendor, "INTEL");
    }();
    return intel;
}

namespace {

struct ProfileChoice {
    host::GLProfile profile;
    bool forced; // by the QIN_GL_PROFILE setting
};

const ProfileChoice& Choice()
{
    // Read once per process. Only the exact lowercase values "core" and "legacy" force a profile;
    // any other value is logged and falls through to the automatic choice.
    static const ProfileChoice choice = []() -> ProfileChoice {
        const char* setting = host::EnvironmentValue("QIN_GL_PROFILE");
        if (setting && std::strcmp(setting, "core") == 0)
            return {host::GLProfile::Core32, true};
        if (setting && std::strcmp(setting, "legacy") == 0)
            return {host::GLProfile::Legacy, true};
        if (setting)
            Qin_Log(QIN_LOG_WARNING, "QIN_GL_PROFILE is '%s', neither core nor legacy: ignored", setting);
        // An Intel vendor gets the legacy profile, unforced. Otherwise the choice is core when a
        // core profile table exists.
        if (GetGraphicsCardInfo())
            return {host::GLProfile::Legacy, false};
        bool core = D3DGL_Profile(host::GLProfile::Core32) != nullptr;
        return {core ? host::GLProfile::Core32 : host::GLProfile::Legacy, false};
    }();
    return choice;
}

} // namespace

host::GLProfile PixelFormats_PreferredProfile()
{
    return Choice().profile;
}

bool PixelFormats_ProfileForced()
{
    return Choice().forced;
}
