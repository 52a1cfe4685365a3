// Pixel formats as the Direct3D subsystem asks for them: a record of what
// the pixels hold (the identity fields, compared to find a cached record)
// and what probing it has found out. Probes answer whether a format works
// on this machine by making a small OpenGL object in the record's own
// probe context, current on the asking thread for the moment of the probe;
// each answer is kept, so a question is probed once per record.
//
// Records are used from any thread: a record's probes are serialised by its
// own lock, and every probe gives the thread back the context it had.
#pragma once

#include "common/wind3d9.h"
#include "d3d9/formats/openGLFormats.h"
#include "host/pixelformat.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace host {
class GLContext;
}
struct D3DGLProfile;

// Sample counts 2 to 15 a record tests.
constexpr int kMultisampleCounts = 14;
using MultisampleSupport = std::array<bool, kMultisampleCounts>;

struct PixelFormatIdentity {
    DWORD DisplayMask = 0; // no host meaning; kept for the identity
    bool Accelerated = false;
    INT ColorBits = -1;
    INT AlphaBits = -1;
    INT DepthBits = -1;
    INT StencilBits = -1;
    INT BitsPerPixel = -1; // recorded, not compared
    INT SamplesPerPixel = -1;
    bool FloatColor = false;
    bool FloatDepth = false;
    bool LockableDepth = false;

    bool IsSameAs(const PixelFormatIdentity& other) const;
    // Sets the fields of a back-buffer, display or depth-stencil format;
    // false for formats a pixel format cannot describe.
    bool ApplySurfaceFormat(D3DFORMAT format);
    // The host's attributes for this identity in `profile`.
    host::PixelFormat::Attributes HostAttributes(host::GLProfile profile) const;
};

// Keys of the probe answers, compared bytewise.
struct TextureOrSurfaceTest {
    D3DFORMAT Format;
    bool IsRenderTarget;
    bool IsSurface;
    bool IsCubeTexture;
    BYTE Zero = 0;
};
static_assert(sizeof(TextureOrSurfaceTest) == 8);

struct VolumeTextureTest {
    D3DFORMAT Format;
    DWORD IsVolumeTexture;
};
static_assert(sizeof(VolumeTextureTest) == 8);

struct FramebufferCompatibilityTest {
    D3DFORMAT ColorFormat;
    D3DFORMAT DepthStencilFormat;
    bool ColorIsRenderbuffer;
    bool ColorIsCubeTexture;
    BYTE Zero[2] = {};
};
static_assert(sizeof(FramebufferCompatibilityTest) == 12);

template <class Key>
struct BytewiseLess {
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) < 0; }
};

// The multisampling levels of a support table: NONE, the largest count
// with quality 1, then two levels for each supported count from the lowest.
int Multisampling_LevelsNum(const MultisampleSupport& support);
// Level 0: NONE, quality 0; level 1: the largest supported count, quality 1
// (NONE when there is none); level 2 + 2k and 3 + 2k: the k-th supported
// count, quality 0. False past the last supported count.
bool Multisampling_OptionForLevel(const MultisampleSupport& support, int level, D3DMULTISAMPLE_TYPE* type,
                                  DWORD* quality);

class PixelFormatData : public PixelFormatIdentity {
public:
    // A record of `identity` with nothing probed yet.
    explicit PixelFormatData(const PixelFormatIdentity& identity);
    ~PixelFormatData();
    PixelFormatData(const PixelFormatData&) = delete;
    PixelFormatData& operator=(const PixelFormatData&) = delete;

    // A host pixel format of the identity, null when the host has none. The
    // first call chooses the record's OpenGL profile.
    std::unique_ptr<host::PixelFormat> Create();
    // Whether Create gives a format (and, for a float depth on the legacy
    // profile, whether the profile has float textures). Computed once.
    bool CanBeCreated();
    bool UseCoreProfile();

    // Which of 2 to 15 samples per pixel the host offers for the identity.
    void MakeSureMultisamplingTested();
    int GetMultisamplingLevelsNum();
    bool GetMultisamplingOptionForLevel(int level, D3DMULTISAMPLE_TYPE* type, DWORD* quality);

    // The probes; each answer is remembered.
    bool TestSurfaceOrTexture(const TextureOrSurfaceTest& test);
    bool TestVolumeTexture(const VolumeTextureTest& test);
    bool TestFramebufferCompatibility(const FramebufferCompatibilityTest& test);

private:
    class ProbeFrame;
    friend class ProbeFrame;

    // The remembered answer to `test`, or the probe's, run in the probe
    // context and then remembered.
    template <class Answers, class Test, class Probe>
    bool Answer(Answers& answers, const Test& test, Probe probe);
    void DecideProfile();
    bool CanBeCreatedLocked();
    host::GLProfile Profile() const;
    OpenGLFormatContext FormatContext() const;
    // A new texture bound to `target`, minified linearly; false when none was made.
    bool NewTexture(GLenum target, GLuint* name);
    bool PrepareTexture(D3DFORMAT format, GLuint* name, bool isCube, bool forRenderTarget, bool testAttachment);
    bool PrepareRenderbuffer(D3DFORMAT format, GLuint* name, bool forRenderTarget, bool testAttachment,
                             bool* hasStencil);
    bool PrepareVolumeTexture(D3DFORMAT format, GLuint* name);
    bool TestAttachment(GLenum internalFormat, GLuint name, bool renderbuffer, bool isCube);
    bool TestFramebuffer(GLuint color, bool colorIsRenderbuffer, bool colorIsCube, GLuint depth, bool hasStencil);
    void DisposeTexture(GLuint name);
    void DisposeRenderbuffer(GLuint name);
    bool HasExtension(const char* name) const;

    std::mutex mLock;
    bool mCreationTested = false;
    bool mCanBeCreatedResult = false;
    bool mMultisamplingTested = false;
    MultisampleSupport mMultisamplingSupported = {};
    bool mProfileDecided = false;
    bool mUseCoreProfile = false;
    std::map<TextureOrSurfaceTest, bool, BytewiseLess<TextureOrSurfaceTest>> mSurfaceAnswers;
    std::map<VolumeTextureTest, bool, BytewiseLess<VolumeTextureTest>> mVolumeAnswers;
    std::map<FramebufferCompatibilityTest, bool, BytewiseLess<FramebufferCompatibilityTest>> mFramebufferAnswers;

    // Made by the first probe that needs one; probes borrow it.
    std::unique_ptr<host::PixelFormat> mProbeFormat;
    std::unique_ptr<host::GLContext> mProbeContext;
    bool mProbeContextTried = false;
    // The profile's table while a probe runs.
    const D3DGLProfile* mGL = nullptr;
};

// The profile Direct3D's contexts use: the QIN_GL_PROFILE setting ("core"
// or "legacy") when set, else core unless the renderer is Intel's or no
// core context can be made.
host::GLProfile PixelFormats_PreferredProfile();
// Whether the QIN_GL_PROFILE setting chose it.
bool PixelFormats_ProfileForced();
// Whether the OpenGL vendor is Intel (computed once).
bool GetGraphicsCardInfo();
