// The OpenGL 3 functions the Direct3D subsystem calls by their own names,
// each forwarding to the entry of the calling thread's current context's
// table with its arguments and result unchanged. Valid while a context
// whose profile offers the function is current (the capabilities say so).
#pragma once

#include <GL/glcorearb.h>

extern "C" {
const GLubyte* gl3GetStringi(GLenum name, GLuint index);
void* gl3MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access);
void gl3FlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length);
GLsync gl3FenceSync(GLenum condition, GLbitfield flags);
int gl3IsSync(GLsync sync);
void gl3DeleteSync(GLsync sync);
GLenum gl3ClientWaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void gl3WaitSync(GLsync sync, GLbitfield flags, GLuint64 timeout);
void gl3GetInteger64v(GLenum name, GLint64* data);
void gl3GetSynciv(GLsync sync, GLenum name, GLsizei bufSize, GLsizei* length, GLint* values);
GLuint gl3GetUniformBlockIndex(GLuint program, const GLchar* name);
void gl3GetActiveUniformName(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLchar* name);
void gl3GetActiveUniformsiv(GLuint program, GLsizei count, const GLuint* indices, GLenum name, GLint* params);
void gl3UniformBlockBinding(GLuint program, GLuint blockIndex, GLuint binding);
void gl3GetActiveUniformBlockiv(GLuint program, GLuint blockIndex, GLenum name, GLint* params);
void gl3GetActiveUniformBlockName(GLuint program, GLuint blockIndex, GLsizei bufSize, GLsizei* length,
                                  GLchar* name);
void gl3BindBufferBase(GLenum target, GLuint index, GLuint buffer);
void gl3BindBufferRange(GLenum target, GLuint index, GLuint buffer, GLintptr offset, GLsizeiptr size);
void gl3GetIntegeri_v(GLenum name, GLuint index, GLint* data);
void gl3BindVertexArray(GLuint array);
void gl3DeleteVertexArrays(GLsizei count, const GLuint* arrays);
void gl3GenVertexArrays(GLsizei count, GLuint* arrays);
void gl3ColorMaski(GLuint buffer, GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
void gl3GetBooleani_v(GLenum name, GLuint index, GLboolean* data);
void gl3GetBufferParameteri64v(GLenum target, GLenum name, GLint64* params);
void gl3CopyBufferSubData(GLenum readTarget, GLenum writeTarget, GLintptr readOffset, GLintptr writeOffset,
                          GLsizeiptr size);
void gl3GetVertexAttribIuiv(GLuint index, GLenum name, GLuint* params);
}
