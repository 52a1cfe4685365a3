// The OpenGL entries the per-thread context caches send and read back, and
// those the surfaces move pixels with, part of the Direct3D table
// (glTable.h). Legacy-profile functions the core
// headers lack get their types here; they are never called on the core
// profile.
#pragma once

#include <GL/glcorearb.h>

using PFNQINGLFOGFPROC = void(APIENTRYP)(GLenum pname, GLfloat param);
using PFNQINGLFOGFVPROC = void(APIENTRYP)(GLenum pname, const GLfloat* params);
using PFNQINGLALPHAFUNCPROC = void(APIENTRYP)(GLenum func, GLfloat ref);
using PFNQINGLSHADEMODELPROC = void(APIENTRYP)(GLenum mode);
using PFNQINGLMATRIXMODEPROC = void(APIENTRYP)(GLenum mode);
using PFNQINGLDRAWPIXELSPROC = void(APIENTRYP)(GLsizei width, GLsizei height, GLenum format, GLenum type,
                                               const void* pixels);
using PFNQINGLRASTERPOS2FPROC = void(APIENTRYP)(GLfloat x, GLfloat y);
using PFNQINGLWINDOWPOS2IPROC = void(APIENTRYP)(GLint x, GLint y);
using PFNQINGLPIXELZOOMPROC = void(APIENTRYP)(GLfloat xfactor, GLfloat yfactor);
using PFNQINGLGETLIGHTFVPROC = void(APIENTRYP)(GLenum light, GLenum pname, GLfloat* params);
using PFNQINGLGETMATERIALFVPROC = void(APIENTRYP)(GLenum face, GLenum pname, GLfloat* params);
using PFNQINGLGETTEXENVFVPROC = void(APIENTRYP)(GLenum target, GLenum pname, GLfloat* params);

// Legacy-profile names the core headers lack.
constexpr GLenum kGLAlphaTest = 0x0BC0;
// Being constexpr at namespace scope, these constants have internal linkage, so every file that
// includes this header gets its own copy without a link clash. They can also serve as case labels.
constexpr GLenum kGLAlphaTestFunc = 0x0BC1;
constexpr GLenum kGLAlphaTestRef = 0x0BC2;
// Under the GL standard this is a switch for Enable, Disable and IsEnabled.
constexpr GLenum kGLLighting = 0x0B50;
// Under the GL standard these are the pname arguments of Fogf and Fogfv. kGLFogColor takes four
// floats through Fogfv, and the others take one float.
constexpr GLenum kGLFogDensity = 0x0B62;
constexpr GLenum kGLFogStart = 0x0B63;
constexpr GLenum kGLFogEnd = 0x0B64;
constexpr GLenum kGLFogColor = 0x0B66;
// ShadeModel takes kGLFlat or kGLSmooth, and kGLShadeModel reads the current mode back.
constexpr GLenum kGLShadeModel = 0x0B54;
constexpr GLenum kGLFlat = 0x1D00;
constexpr GLenum kGLSmooth = 0x1D01;
// kGLMatrixMode reads the current matrix mode, which MatrixMode sets to kGLModelview among others.
constexpr GLenum kGLMatrixMode = 0x0BA0;
constexpr GLenum kGLModelview = 0x1700;
// Under the GL standard, user clip plane i is kGLClipPlane0 + i.
constexpr GLenum kGLClipPlane0 = 0x3000;
// kGLVertexProgramPointSize lets a vertex program write the point size; kGLPointSprite switches
// point sprites on.
constexpr GLenum kGLPointSprite = 0x8861;
constexpr GLenum kGLVertexProgramPointSize = 0x8642;
// Under the GL standard, light i is kGLLight0 + i. The pnames that follow are read back per light
// through GetLightfv.
constexpr GLenum kGLLight0 = 0x4000;
constexpr GLenum kGLAmbient = 0x1200;
constexpr GLenum kGLDiffuse = 0x1201;
constexpr GLenum kGLSpecular = 0x1202;
constexpr GLenum kGLSpotExponent = 0x1205;
constexpr GLenum kGLSpotCutoff = 0x1206;
constexpr GLenum kGLConstantAttenuation = 0x1207;
constexpr GLenum kGLLinearAttenuation = 0x1208;
constexpr GLenum kGLQuadraticAttenuation = 0x1209;
// Emission and shininess are material pnames for GetMaterialfv, which also takes the ambient,
// diffuse and specular values above.
constexpr GLenum kGLEmission = 0x1600;
constexpr GLenum kGLShininess = 0x1601;
// Read through GetFloatv; under the GL standard it yields four floats.
constexpr GLenum kGLLightModelAmbient = 0x0B53;
constexpr GLenum kGLTextureMatrix = 0x0BA8;
// Under the GL standard this is the target that GetTexEnvfv takes for the level-of-detail bias.
constexpr GLenum kGLTextureFilterControl = 0x8500;
// Under the GL standard these are pnames of PointParameterfv, which the table offers from version
// 1.4. Distance attenuation takes three coefficients.
constexpr GLenum kGLPointSizeMin = 0x8126;
constexpr GLenum kGLPointSizeMax = 0x8127;
constexpr GLenum kGLPointDistanceAttenuation = 0x8129;
constexpr GLenum kGLAliasedPointSizeRange = 0x846D;
// A Hint target from an NV extension. A context without that extension raises GL_INVALID_ENUM when
// the target is passed.
constexpr GLenum kGLMultisampleFilterHintNV = 0x8534;

// Each F entry gives the pointer type, the entry's name without its gl prefix, the core version
// that carries it as major times ten plus minor (the form ParseVersion returns, so 14 is 1.4 and
// 30 is 3.0), and an extension that also offers it, or nullptr. With a loader like QIN_LOAD_D3D_GL
// in glTable.cpp, BlitFramebuffer is loaded on a 2.1 context that lists GL_ARB_framebuffer_object
// and stays null otherwise. Every line but the last must end in a backslash.
#define QIN_D3D_GL_CACHE_FUNCTIONS(F)                                                \
    F(PFNGLENABLEPROC, Enable, 10, nullptr)                                          \
    F(PFNGLFINISHPROC, Finish, 10, nullptr)                                          \
    F(PFNGLDISABLEPROC, Disable, 10, nullptr)                                        \
    F(PFNGLISENABLEDPROC, IsEnabled, 10, nullptr)                                    \
    F(PFNGLGETBOOLEANVPROC, GetBooleanv, 10, nullptr)                                \
    F(PFNGLGETFLOATVPROC, GetFloatv, 10, nullptr)                                    \
    F(PFNGLGETDOUBLEVPROC, GetDoublev, 10, nullptr)                                  \
    F(PFNGLHINTPROC, Hint, 10, nullptr)                                              \
    F(PFNGLVIEWPORTPROC, Viewport, 10, nullptr)                                      \
    F(PFNGLSCISSORPROC, Scissor, 10, nullptr)                                        \
    F(PFNGLPOINTSIZEPROC, PointSize, 10, nullptr)                                    \
    F(PFNGLPOINTPARAMETERFVPROC, PointParameterfv, 14, nullptr)                      \
    F(PFNGLDEPTHFUNCPROC, DepthFunc, 10, nullptr)                                    \
    F(PFNGLDEPTHMASKPROC, DepthMask, 10, nullptr)                                    \
    F(PFNGLDEPTHRANGEPROC, DepthRange, 10, nullptr)                                  \
    F(PFNGLSTENCILMASKPROC, StencilMask, 10, nullptr)                                \
    F(PFNGLSTENCILFUNCPROC, StencilFunc, 10, nullptr)                                \
    F(PFNGLSTENCILOPPROC, StencilOp, 10, nullptr)                                    \
    F(PFNGLCOLORMASKPROC, ColorMask, 10, nullptr)                                    \
    F(PFNGLFRONTFACEPROC, FrontFace, 10, nullptr)                                    \
    F(PFNGLCULLFACEPROC, CullFace, 10, nullptr)                                      \
    F(PFNGLCLEARPROC, Clear, 10, nullptr)                                            \
    F(PFNGLCLEARCOLORPROC, ClearColor, 10, nullptr)                                  \
    F(PFNGLCLEARDEPTHPROC, ClearDepth, 10, nullptr)                                  \
    F(PFNGLCLEARSTENCILPROC, ClearStencil, 10, nullptr)                              \
    F(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, 14, nullptr)                    \
    F(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate, 20, nullptr)            \
    F(PFNGLPIXELSTOREIPROC, PixelStorei, 10, nullptr)                                \
    F(PFNGLREADPIXELSPROC, ReadPixels, 10, nullptr)                                  \
    F(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, 11, nullptr)                            \
    F(PFNGLGETTEXIMAGEPROC, GetTexImage, 10, nullptr)                                \
    F(PFNGLGETCOMPRESSEDTEXIMAGEPROC, GetCompressedTexImage, 13, nullptr)            \
    F(PFNGLCOPYTEXSUBIMAGE2DPROC, CopyTexSubImage2D, 11, nullptr)                    \
    F(PFNGLACTIVETEXTUREPROC, ActiveTexture, 13, nullptr)                            \
    F(PFNGLBINDBUFFERPROC, BindBuffer, 15, nullptr)                                  \
    F(PFNGLGENBUFFERSPROC, GenBuffers, 15, nullptr)                                  \
    F(PFNGLDELETEBUFFERSPROC, DeleteBuffers, 15, nullptr)                            \
    F(PFNGLBUFFERDATAPROC, BufferData, 15, nullptr)                                  \
    F(PFNGLDRAWBUFFERSPROC, DrawBuffers, 20, nullptr)                                \
    F(PFNGLUSEPROGRAMPROC, UseProgram, 20, nullptr)                                  \
    F(PFNGLISFRAMEBUFFERPROC, IsFramebuffer, 30, "GL_ARB_framebuffer_object")        \
    F(PFNQINGLFOGFPROC, Fogf, 10, nullptr)                                           \
    F(PFNQINGLFOGFVPROC, Fogfv, 10, nullptr)                                         \
    F(PFNQINGLALPHAFUNCPROC, AlphaFunc, 10, nullptr)                                 \
    F(PFNQINGLSHADEMODELPROC, ShadeModel, 10, nullptr)                               \
    F(PFNQINGLMATRIXMODEPROC, MatrixMode, 10, nullptr)                               \
    F(PFNQINGLDRAWPIXELSPROC, DrawPixels, 10, nullptr)                               \
    F(PFNQINGLRASTERPOS2FPROC, RasterPos2f, 10, nullptr)                             \
    F(PFNQINGLWINDOWPOS2IPROC, WindowPos2i, 14, nullptr)                             \
    F(PFNQINGLPIXELZOOMPROC, PixelZoom, 10, nullptr)                                 \
    F(PFNQINGLGETLIGHTFVPROC, GetLightfv, 10, nullptr)                               \
    F(PFNQINGLGETMATERIALFVPROC, GetMaterialfv, 10, nullptr)                         \
    F(PFNQINGLGETTEXENVFVPROC, GetTexEnvfv, 10, nullptr)                             \
    F(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D, 13, nullptr)        \
    F(PFNGLCOPYTEXIMAGE2DPROC, CopyTexImage2D, 11, nullptr)                          \
    F(PFNGLGETTEXLEVELPARAMETERIVPROC, GetTexLevelParameteriv, 10, nullptr)          \
    F(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, 30, "GL_ARB_framebuffer_object")    \
    F(PFNGLISRENDERBUFFERPROC, IsRenderbuffer, 30, "GL_ARB_framebuffer_object")      \
    F(PFNGLGENERATEMIPMAPPROC, GenerateMipmap, 30, "GL_ARB_framebuffer_object")
