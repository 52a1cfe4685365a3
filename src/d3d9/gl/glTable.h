// The OpenGL the Direct3D subsystem speaks: one table of entry points per
// profile, filled once through the host's loader, and what the profile's
// contexts offer (version, the extensions the subsystem asks about, limits,
// renderer strings).
//
// The host's loader hands out a stub for any name, so a non-null pointer
// proves nothing: each entry says which OpenGL version or extension brings
// it, and entries the profile's contexts do not offer stay null.
#pragma once

#include "d3d9/gl/glCacheFunctions.h"
#include "host/pixelformat.h"

#include <GL/glcorearb.h>

#include <string>

// OpenGL names the legacy profile uses that the core headers lack.
constexpr GLenum kGLAlpha8 = 0x803C;
// Legacy-profile format enums for luminance, alpha and the three S3TC block formats, defined here
// because the included core header does not define them.
constexpr GLenum kGLLuminance = 0x1909;
constexpr GLenum kGLLuminanceAlpha = 0x190A;
constexpr GLenum kGLLuminance8 = 0x8040;
constexpr GLenum kGLLuminance16 = 0x8042;
constexpr GLenum kGLLuminance4Alpha4 = 0x8043;
constexpr GLenum kGLLuminance8Alpha8 = 0x8045;
constexpr GLenum kGLCompressedRGBAS3TCDXT1 = 0x83F1;
constexpr GLenum kGLCompressedRGBAS3TCDXT3 = 0x83F2;
constexpr GLenum kGLCompressedRGBAS3TCDXT5 = 0x83F3;

// Every entry: its type, its name without "gl", the OpenGL version that
// made it core (major * 10 + minor) and an extension that brings it to an
// older context (null: none).
#define QIN_D3D_GL_FUNCTIONS(F)                                                                          \
    F(PFNGLGETSTRINGPROC, GetString, 10, nullptr)                                                        \
    F(PFNGLGETERRORPROC, GetError, 10, nullptr)                                                          \
    F(PFNGLGETINTEGERVPROC, GetIntegerv, 10, nullptr)                                                    \
    F(PFNGLDRAWBUFFERPROC, DrawBuffer, 10, nullptr)                                                      \
    F(PFNGLREADBUFFERPROC, ReadBuffer, 10, nullptr)                                                      \
    F(PFNGLTEXPARAMETERIPROC, TexParameteri, 10, nullptr)                                                \
    F(PFNGLTEXIMAGE2DPROC, TexImage2D, 10, nullptr)                                                      \
    F(PFNGLGENTEXTURESPROC, GenTextures, 11, nullptr)                                                    \
    F(PFNGLDELETETEXTURESPROC, DeleteTextures, 11, nullptr)                                              \
    F(PFNGLBINDTEXTUREPROC, BindTexture, 11, nullptr)                                                    \
    F(PFNGLISTEXTUREPROC, IsTexture, 11, nullptr)                                                        \
    F(PFNGLTEXIMAGE3DPROC, TexImage3D, 12, nullptr)                                                      \
    F(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D, 13, nullptr)                                  \
    F(PFNGLCOMPRESSEDTEXIMAGE3DPROC, CompressedTexImage3D, 13, nullptr)                                  \
    F(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, 30, "GL_ARB_framebuffer_object")                        \
    F(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, 30, "GL_ARB_framebuffer_object")                  \
    F(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, 30, "GL_ARB_framebuffer_object")                        \
    F(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, 30, "GL_ARB_framebuffer_object")              \
    F(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, 30, "GL_ARB_framebuffer_object")        \
    F(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, 30, "GL_ARB_framebuffer_object")          \
    F(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, 30, "GL_ARB_framebuffer_object")                      \
    F(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, 30, "GL_ARB_framebuffer_object")                \
    F(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, 30, "GL_ARB_framebuffer_object")                      \
    F(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage, 30, "GL_ARB_framebuffer_object")                \
    F(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample, 30,                       \
      "GL_ARB_framebuffer_object")                                                                       \
    F(PFNGLGETSTRINGIPROC, GetStringi, 30, nullptr)                                                      \
    F(PFNGLMAPBUFFERRANGEPROC, MapBufferRange, 30, "GL_ARB_map_buffer_range")                            \
    F(PFNGLUNMAPBUFFERPROC, UnmapBuffer, 15, nullptr)                                                    \
    F(PFNGLBUFFERSUBDATAPROC, BufferSubData, 15, nullptr)                                                \
    F(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData, 15, nullptr)                                          \
    F(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, FlushMappedBufferRange, 30, "GL_ARB_map_buffer_range")            \
    F(PFNGLBUFFERSTORAGEPROC, BufferStorage, 44, "GL_ARB_buffer_storage")                                \
    F(PFNGLFENCESYNCPROC, FenceSync, 32, "GL_ARB_sync")                                                  \
    F(PFNGLISSYNCPROC, IsSync, 32, "GL_ARB_sync")                                                        \
    F(PFNGLDELETESYNCPROC, DeleteSync, 32, "GL_ARB_sync")                                                \
    F(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync, 32, "GL_ARB_sync")                                        \
    F(PFNGLWAITSYNCPROC, WaitSync, 32, "GL_ARB_sync")                                                    \
    F(PFNGLGETINTEGER64VPROC, GetInteger64v, 32, "GL_ARB_sync")                                          \
    F(PFNGLGETSYNCIVPROC, GetSynciv, 32, "GL_ARB_sync")                                                  \
    F(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex, 31, "GL_ARB_uniform_buffer_object")           \
    F(PFNGLGETACTIVEUNIFORMNAMEPROC, GetActiveUniformName, 31, "GL_ARB_uniform_buffer_object")           \
    F(PFNGLGETACTIVEUNIFORMSIVPROC, GetActiveUniformsiv, 31, "GL_ARB_uniform_buffer_object")             \
    F(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding, 31, "GL_ARB_uniform_buffer_object")             \
    F(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv, 31, "GL_ARB_uniform_buffer_object")     \
    F(PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, GetActiveUniformBlockName, 31, "GL_ARB_uniform_buffer_object") \
    F(PFNGLBINDBUFFERBASEPROC, BindBufferBase, 30, "GL_ARB_uniform_buffer_object")                       \
    F(PFNGLBINDBUFFERRANGEPROC, BindBufferRange, 30, "GL_ARB_uniform_buffer_object")                     \
    F(PFNGLGETINTEGERI_VPROC, GetIntegeri_v, 30, "GL_ARB_uniform_buffer_object")                         \
    F(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, 30, "GL_ARB_vertex_array_object")                       \
    F(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, 30, "GL_ARB_vertex_array_object")                 \
    F(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, 30, "GL_ARB_vertex_array_object")                       \
    F(PFNGLCOLORMASKIPROC, ColorMaski, 30, nullptr)                                                      \
    F(PFNGLGETBOOLEANI_VPROC, GetBooleani_v, 30, nullptr)                                                \
    F(PFNGLGETBUFFERPARAMETERI64VPROC, GetBufferParameteri64v, 32, nullptr)                              \
    F(PFNGLCOPYBUFFERSUBDATAPROC, CopyBufferSubData, 31, "GL_ARB_copy_buffer")                           \
    F(PFNGLGETVERTEXATTRIBIUIVPROC, GetVertexAttribIuiv, 30, nullptr)                                   \
    F(PFNGLFLUSHPROC, Flush, 10, nullptr)                                                               \
    F(PFNGLDRAWARRAYSPROC, DrawArrays, 11, nullptr)                                                     \
    F(PFNGLCREATESHADERPROC, CreateShader, 20, nullptr)                                                 \
    F(PFNGLSHADERSOURCEPROC, ShaderSource, 20, nullptr)                                                 \
    F(PFNGLCOMPILESHADERPROC, CompileShader, 20, nullptr)                                               \
    F(PFNGLGETSHADERIVPROC, GetShaderiv, 20, nullptr)                                                   \
    F(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, 20, nullptr)                                         \
    F(PFNGLDELETESHADERPROC, DeleteShader, 20, nullptr)                                                 \
    F(PFNGLCREATEPROGRAMPROC, CreateProgram, 20, nullptr)                                               \
    F(PFNGLATTACHSHADERPROC, AttachShader, 20, nullptr)                                                 \
    F(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, 20, nullptr)                                     \
    F(PFNGLBINDFRAGDATALOCATIONPROC, BindFragDataLocation, 30, nullptr)                                 \
    F(PFNGLLINKPROGRAMPROC, LinkProgram, 20, nullptr)                                                   \
    F(PFNGLGETPROGRAMIVPROC, GetProgramiv, 20, nullptr)                                                 \
    F(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, 20, nullptr)                                       \
    F(PFNGLDELETEPROGRAMPROC, DeleteProgram, 20, nullptr)                                               \
    F(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, 20, nullptr)                                     \
    F(PFNGLUNIFORM1IPROC, Uniform1i, 20, nullptr)                                                       \
    F(PFNGLUNIFORM1IVPROC, Uniform1iv, 20, nullptr)                                                     \
    F(PFNGLUNIFORM4FVPROC, Uniform4fv, 20, nullptr)                                                     \
    F(PFNGLUNIFORM4IVPROC, Uniform4iv, 20, nullptr)                                                     \
    F(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, 20, nullptr)                                         \
    F(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib, 20, nullptr)                                           \
    F(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation, 20, nullptr)                                       \
    F(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform, 20, nullptr)                                         \
    F(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, 20, nullptr)                                   \
    F(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, 20, nullptr)                           \
    F(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray, 20, nullptr)                         \
    F(PFNGLVERTEXATTRIBDIVISORPROC, VertexAttribDivisor, 33, "GL_ARB_instanced_arrays")                 \
    F(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f, 20, nullptr)                                             \
    F(PFNGLDRAWELEMENTSPROC, DrawElements, 11, nullptr)                                                 \
    F(PFNGLDRAWRANGEELEMENTSPROC, DrawRangeElements, 12, nullptr)                                       \
    F(PFNGLDRAWARRAYSINSTANCEDPROC, DrawArraysInstanced, 31, "GL_ARB_draw_instanced")                   \
    F(PFNGLDRAWELEMENTSINSTANCEDPROC, DrawElementsInstanced, 31, "GL_ARB_draw_instanced")               \
    F(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D, 12, nullptr)                                               \
    F(PFNGLTEXPARAMETERFPROC, TexParameterf, 10, nullptr)                                               \
    F(PFNGLTEXPARAMETERFVPROC, TexParameterfv, 10, nullptr)                                             \
    F(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv, 10, nullptr)                                       \
    F(PFNGLBLENDCOLORPROC, BlendColor, 14, nullptr)                                                     \
    F(PFNGLPOLYGONOFFSETPROC, PolygonOffset, 11, nullptr)                                               \
    F(PFNGLPOLYGONMODEPROC, PolygonMode, 10, nullptr)                                                   \
    F(PFNGLUNIFORM1FPROC, Uniform1f, 20, nullptr)                                                       \
    F(PFNQINGLDEPTHBOUNDSEXTPROC, DepthBoundsEXT, 99, "GL_EXT_depth_bounds_test")                      \
    F(PFNGLGENQUERIESPROC, GenQueries, 15, nullptr)                                                     \
    F(PFNGLDELETEQUERIESPROC, DeleteQueries, 15, nullptr)                                               \
    F(PFNGLISQUERYPROC, IsQuery, 15, nullptr)                                                           \
    F(PFNGLBEGINQUERYPROC, BeginQuery, 15, nullptr)                                                     \
    F(PFNGLENDQUERYPROC, EndQuery, 15, nullptr)                                                         \
    F(PFNGLGETQUERYOBJECTUIVPROC, GetQueryObjectuiv, 15, nullptr)                                       \
    F(PFNGLGETQUERYOBJECTIVPROC, GetQueryObjectiv, 15, nullptr)                                         \
    QIN_D3D_GL_LEGACY_FUNCTIONS(F)                                                                      \
    QIN_D3D_GL_CACHE_FUNCTIONS(F)

// Holds one pointer for each entry of QIN_D3D_GL_FUNCTIONS, including the legacy and cache lists
// it pulls in. The version and extension columns are dropped here, so the table alone cannot tell
// which entries a profile offers. Callers test a pointer for null before using an entry a profile
// may lack, as CheckCacheIntegrity does with BindBufferBase and GetIntegeri_v.
struct D3DGLFunctions {
// Expands each entry to a member of the entry's own function-pointer type, named without the gl
// prefix and initialised to null, so a D3DGLFunctions that is built but never filled has every
// entry null rather than indeterminate.
#define QIN_DECLARE_D3D_GL(type, name, version, extension) type name = nullptr;
    QIN_D3D_GL_FUNCTIONS(QIN_DECLARE_D3D_GL)
#undef QIN_DECLARE_D3D_GL
};

// What the profile's contexts offer, read from the first one.
struct D3DGLCapabilities {
    // Defaults to the core profile, so Core() reads true until the record is filled for another
    // profile.
    host::GLProfile profile = host::GLProfile::Core32;
    // Uses the same encoding as the version column of QIN_D3D_GL_FUNCTIONS, so 3.2 reads as 32 and
    // 4.6 as 46, and the two compare directly; 0 until filled.
    int version = 0; // major * 10 + minor
    // The context's own renderer, vendor and version strings, held as std::string so the record
    // owns its copies.
    std::string renderer;
    std::string vendor;
    std::string versionText;
    // The largest texture dimension the context reports; 0 until filled.
    GLint maxTextureSize = 0;
    // Extensions the subsystem decides by (or the version that made them core).
    bool framebufferObjects = false;
    bool textureFloat = false;
    bool textureRG = false;
    bool textureSnorm = false;
    bool depthBufferFloat = false;
    bool depthBoundsTest = false;
    bool mirrorOnce = false;
    bool s3tc = false;
    bool rgb565 = false; // the GL_RGB565 internal format
    bool anisotropicFiltering = false;
    bool instancedArrays = false; // attribute divisors and instanced draws
    bool robustAccess = false;    // the host granted robust buffer access

    // Only Core32 counts as core; any other profile value, Legacy included, reads as not core.
    bool Core() const { return profile == host::GLProfile::Core32; }
    // Whether the version or an extension of the profile brings an entry.
    bool Offers(int coreVersion, const char* extension) const;
    // Answers from the extension list of the profile's first context, for names that no flag above
    // covers; the cache asks it about GL_NV_multisample_filter_hint.
    bool HasExtension(const char* name) const;

    // The leading and trailing space let a search for " name " match a whole entry only, so a name
    // that is the start of a longer name cannot match inside it.
    std::string extensions; // space-separated, with a space at each end
};

// Pairs what the profile offers with its entry points. D3DGL_Profile hands the record out as
// const, so only D3DGL_MutableProfile gives write access.
struct D3DGLProfile {
    D3DGLCapabilities capabilities;
    D3DGLFunctions functions;
};

// The profile's record, made on first use by a context of the profile
// (current on the calling thread for a moment, then the thread's own
// binding is back); null when the host makes no context of the profile.
// Thread-safe.
const D3DGLProfile* D3DGL_Profile(host::GLProfile profile);
// The same record, for tests that count calls by replacing entries.
D3DGLProfile* D3DGL_MutableProfile(host::GLProfile profile);
// The table of the profile of the thread's current context; null when
// none is current.
const D3DGLFunctions* D3DGL_Current();

// Takes OpenGL's pending errors, so that the next glGetError reads only
// what follows; `each(error, index)` sees every error taken. A lost
// context reports errors for ever, so at most kGLErrorsDrained are taken.
constexpr int kGLErrorsDrained = 16;
// Calls GetError until it reports GL_NO_ERROR or kGLErrorsDrained errors have been taken. With two
// errors pending, each sees (first, 0) and (second, 1), and the third call reads GL_NO_ERROR and
// returns. A context that never stops reporting makes exactly 16 calls, and each is called 16
// times.
template <typename Each>
void D3DGL_DrainErrors(const D3DGLFunctions& gl, Each each)
{
    // The cap bounds the loop even when GetError never returns GL_NO_ERROR; an error still pending
    // after the last pass stays for the next reader.
    for (int index = 0; index < kGLErrorsDrained; ++index) {
        GLenum error = gl.GetError();
        // GL_NO_ERROR is never passed to each; it only ends the drain.
        if (error == GL_NO_ERROR)
            return;
        each(error, index);
    }
}
// For callers that only want the errors gone: the callback ignores every error it is given.
inline void D3DGL_DrainErrors(const D3DGLFunctions& gl)
{
    D3DGL_DrainErrors(gl, [](GLenum, int) {});
}
