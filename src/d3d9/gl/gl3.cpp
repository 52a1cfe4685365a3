/*
 * Gives C-linkage functions under gl3 names that each look up the calling thread's current context
 * table and call its entry. These functions hold no state of their own, so they depend entirely on
 * D3DGL_Current.
 */
#include "d3d9/gl/gl3.h"

#include "d3d9/gl/glTable.h"

namespace {

// D3DGL_Current returns null when no context is current or its profile record could not be made,
// so every wrapper needs both.
const D3DGLFunctions& GL()
{
    return *D3DGL_Current();
}

} // namespace

extern "C" {

// For GL_EXTENSIONS the index must be below the count that GL_NUM_EXTENSIONS reports.
const GLubyte* gl3GetStringi(GLenum name, GLuint index)
{
    return GL().GetStringi(name, index);
}

void* gl3MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    return GL().MapBufferRange(target, offset, length, access);
}

void gl3FlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length)
{
    GL().FlushMappedBufferRange(target, offset, length);
}

// The returned sync object belongs to the share group, so a context other than the one that
// created it can test or delete it.
GLsync gl3FenceSync(GLenum condition, GLbitfield flags)
{
    return GL().FenceSync(condition, flags);
}

int gl3IsSync(GLsync sync)
{
    // Converts the GLboolean result to a plain 1 or 0 for C callers.
    return GL().IsSync(sync) ? 1 : 0;
}

void gl3DeleteSync(GLsync sync)
{
    GL().DeleteSync(sync);
}

// The timeout is in nanoseconds. The GL status enum is returned unchanged, including
// GL_TIMEOUT_EXPIRED when a zero timeout only polls.
GLenum gl3ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    return GL().ClientWaitSync(sync, flags, timeout);
}

// Makes the server, not the calling thread, wait. The GL standard requires flags 0 and
// GL_TIMEOUT_IGNORED here.
void gl3WaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout)
{
    GL().WaitSync(sync, flags, timeout);
}

void gl3GetInteger64v(GLenum name, GLint64* data)
{
    GL().GetInteger64v(name, data);
}

void gl3GetSynciv(GLsync sync, GLenum name, GLsizei bufSize, GLsizei* length, GLint* values)
{
    GL().GetSynciv(sync, name, bufSize, length, values);
}

GLuint gl3GetUniformBlockIndex(GLuint program, const GLchar* name)
{
    return GL().GetUniformBlockIndex(program, name);
}

void gl3GetActiveUniformName(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLchar* name)
{
    GL().GetActiveUniformName(program, index, bufSize, length, name);
}

void gl3GetActiveUniformsiv(GLuint program, GLsizei count, const GLuint* indices, GLenum name, GLint* params)
{
    GL().GetActiveUniformsiv(program, count, indices, name, params);
}

void gl3UniformBlockBinding(GLuint program, GLuint blockIndex, GLuint binding)
{
    GL().UniformBlockBinding(program, blockIndex, binding);
}

void gl3GetActiveUniformBlockiv(GLuint program, GLuint blockIndex, GLenum name, GLint* params)
{
    GL().GetActiveUniformBlockiv(program, blockIndex, name, params);
}

void gl3GetActiveUniformBlockName(GLuint program, GLuint blockIndex, GLsizei bufSize, GLsizei* length,
                                  GLchar* name)
{
    GL().GetActiveUniformBlockName(program, blockIndex, bufSize, length, name);
}

void gl3BindBufferBase(GLenum target, GLuint index, GLuint buffer)
{
    GL().BindBufferBase(target, index, buffer);
}

void gl3BindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size)
{
    GL().BindBufferRange(target, index, buffer, offset, size);
}

void gl3GetIntegeri_v(GLenum name, GLuint index, GLint* data)
{
    GL().GetIntegeri_v(name, index, data);
}

// A vertex array object binds only in the context that created it, because these objects are not
// shared.
void gl3BindVertexArray(GLuint array)
{
    GL().BindVertexArray(array);
}

void gl3DeleteVertexArrays(GLsizei count, const GLuint* arrays)
{
    GL().DeleteVertexArrays(count, arrays);
}

void gl3GenVertexArrays(GLsizei count, GLuint* arrays)
{
    GL().GenVertexArrays(count, arrays);
}

void gl3ColorMaski(GLuint buffer, GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha)
{
    GL().ColorMaski(buffer, red, green, blue, alpha);
}

void gl3GetBooleani_v(GLenum name, GLuint index, GLboolean* data)
{
    GL().GetBooleani_v(name, index, data);
}

void gl3GetBufferParameteri64v(GLenum target, GLenum name, GLint64* params)
{
    GL().GetBufferParameteri64v(target, name, params);
}

void gl3CopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
                          GLsizeiptr size)
{
    GL().CopyBufferSubData(readTarget, writeTarget, readOffset, writeOffset, size);
}

void gl3GetVertexAttribIuiv(GLuint index, GLenum name, GLuint* params)
{
    // Reads integer attribute values as unsigned and does not convert them to float.
    GL().GetVertexAttribIuiv(index, name, params);
}

} // extern "C"
