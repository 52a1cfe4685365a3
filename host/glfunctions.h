// The OpenGL functions the runtime calls, found once per context by the
// host's loader: code above host/ calls OpenGL only through this table.
// A new caller adds the functions it needs to the list.
#pragma once

#include <GL/glcorearb.h>

// An X-macro: QIN_GL_FUNCTIONS(F) expands to one F(type, name) call per entry. The type is the
// function-pointer typedef that GL/glcorearb.h declares, and the name is the function's name
// without its gl prefix. Adding a function is one line here, and every expansion of the list, such
// as the fields of GLFunctions, picks it up. Each line but the last ends in a backslash, so an
// entry added after Viewport needs a backslash added to the Viewport line, or the new line falls
// outside the macro.
#define QIN_GL_FUNCTIONS(F)                                            \
    F(PFNGLACTIVETEXTUREPROC, ActiveTexture)                           \
    F(PFNGLATTACHSHADERPROC, AttachShader)                             \
    F(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                 \
    F(PFNGLBINDBUFFERPROC, BindBuffer)                                 \
    F(PFNGLBINDBUFFERBASEPROC, BindBufferBase)                         \
    F(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                       \
    F(PFNGLBINDTEXTUREPROC, BindTexture)                               \
    F(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                       \
    F(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                       \
    F(PFNGLBUFFERDATAPROC, BufferData)                                 \
    F(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)         \
    F(PFNGLCLEARPROC, Clear)                                           \
    F(PFNGLCLEARCOLORPROC, ClearColor)                                 \
    F(PFNGLCOMPILESHADERPROC, CompileShader)                           \
    F(PFNGLCREATEPROGRAMPROC, CreateProgram)                           \
    F(PFNGLCREATESHADERPROC, CreateShader)                             \
    F(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                           \
    F(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                 \
    F(PFNGLDELETEPROGRAMPROC, DeleteProgram)                           \
    F(PFNGLDELETESHADERPROC, DeleteShader)                             \
    F(PFNGLDELETETEXTURESPROC, DeleteTextures)                         \
    F(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                 \
    F(PFNGLDISABLEPROC, Disable)                                       \
    F(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)     \
    F(PFNGLDRAWARRAYSPROC, DrawArrays)                                 \
    F(PFNGLDRAWBUFFERPROC, DrawBuffer)                                 \
    F(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)       \
    F(PFNGLFLUSHPROC, Flush)                                           \
    F(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)             \
    F(PFNGLGENBUFFERSPROC, GenBuffers)                                 \
    F(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                       \
    F(PFNGLGENTEXTURESPROC, GenTextures)                               \
    F(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                       \
    F(PFNGLGETERRORPROC, GetError)                                     \
    F(PFNGLGETINTEGERVPROC, GetIntegerv)                               \
    F(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                   \
    F(PFNGLGETPROGRAMIVPROC, GetProgramiv)                             \
    F(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                     \
    F(PFNGLGETSHADERIVPROC, GetShaderiv)                               \
    F(PFNGLGETSTRINGPROC, GetString)                                   \
    F(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex)             \
    F(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                 \
    F(PFNGLLINKPROGRAMPROC, LinkProgram)                               \
    F(PFNGLPIXELSTOREIPROC, PixelStorei)                               \
    F(PFNGLREADBUFFERPROC, ReadBuffer)                                 \
    F(PFNGLREADPIXELSPROC, ReadPixels)                                 \
    F(PFNGLSHADERSOURCEPROC, ShaderSource)                             \
    F(PFNGLTEXIMAGE2DPROC, TexImage2D)                                 \
    F(PFNGLTEXIMAGE3DPROC, TexImage3D)                                 \
    F(PFNGLTEXPARAMETERIPROC, TexParameteri)                           \
    F(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                           \
    F(PFNGLUNIFORM1IPROC, Uniform1i)                                   \
    F(PFNGLUNIFORM1IVPROC, Uniform1iv)                                 \
    F(PFNGLUNIFORM4FVPROC, Uniform4fv)                                 \
    F(PFNGLUNIFORM4IVPROC, Uniform4iv)                                 \
    F(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding)               \
    F(PFNGLUSEPROGRAMPROC, UseProgram)                                 \
    F(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)               \
    F(PFNGLVIEWPORTPROC, Viewport)

namespace host {

// Holds one pointer per listed function, so a call reads like table.Viewport(0, 0, width, height).
// A default-made table has every pointer null and complete false. Calling through a pointer that
// is still null is undefined behaviour, so callers need complete, or the pointer itself, checked
// before use.
struct GLFunctions {
// Turns an entry into a field of the entry's type and name, initialised to null:
// F(PFNGLVIEWPORTPROC, Viewport) becomes PFNGLVIEWPORTPROC Viewport = nullptr;. The #undef right
// after keeps the helper name from reaching files that include this header.
#define QIN_DECLARE_GL(type, name) type name = nullptr;
    // Fields come in list order, one per entry, so the struct grows by one pointer with each added
    // entry; the complete flag comes after them all.
    QIN_GL_FUNCTIONS(QIN_DECLARE_GL)
#undef QIN_DECLARE_GL
    // Every function of the list was found.
    bool complete = false;
};

} // namespace host
