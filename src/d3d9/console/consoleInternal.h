// What the console's commands share: the OpenGL functions they call, the
// context check, the log target, the console's own messages, the root save
// path and the OpenGL name lookups of the reports.
#pragma once

#include "d3d9/console/openGlDebugFunctions.h"

#include <GL/glcorearb.h>

#include <cstddef>
#include <string>

// OpenGL names of the compatibility profile and extensions the core
// header lacks.
constexpr GLenum kConsoleGLTableTooLarge = 0x8031;
constexpr GLenum kConsoleGLBlendColorExt = 0x8005;
constexpr GLenum kConsoleGLMaxAnisotropy = 0x84FF;
constexpr GLenum kConsoleGLUnpackClientStorageApple = 0x85B2;
constexpr GLenum kConsoleGLCompressedRGBDXT1 = 0x83F0;
constexpr GLenum kConsoleGLCompressedRGBADXT1 = 0x83F1;
constexpr GLenum kConsoleGLCompressedRGBADXT3 = 0x83F2;
constexpr GLenum kConsoleGLCompressedRGBADXT5 = 0x83F3;
constexpr GLenum kConsoleGLMirrorClampExt = 0x8742;
constexpr GLenum kConsoleGLCompareRToTexture = 0x884E;
constexpr GLenum kConsoleGLFramebufferDefault = 0x8218;

// Every function the console calls: its type and its name without "gl".
#define QIN_CONSOLE_GL_FUNCTIONS(F)                                            \
    F(PFNGLGETERRORPROC, GetError)                                             \
    F(PFNGLGETINTEGERVPROC, GetIntegerv)                                       \
    F(PFNGLGETBOOLEANVPROC, GetBooleanv)                                       \
    F(PFNGLGETFLOATVPROC, GetFloatv)                                           \
    F(PFNGLISENABLEDPROC, IsEnabled)                                           \
    F(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                   \
    F(PFNGLBINDTEXTUREPROC, BindTexture)                                       \
    F(PFNGLGETTEXPARAMETERFVPROC, GetTexParameterfv)                           \
    F(PFNGLGETTEXPARAMETERIVPROC, GetTexParameteriv)                           \
    F(PFNGLGETTEXLEVELPARAMETERIVPROC, GetTexLevelParameteriv)                 \
    F(PFNGLGETTEXIMAGEPROC, GetTexImage)                                       \
    F(PFNGLGETCOMPRESSEDTEXIMAGEPROC, GetCompressedTexImage)                   \
    F(PFNGLREADPIXELSPROC, ReadPixels)                                         \
    F(PFNGLREADBUFFERPROC, ReadBuffer)                                         \
    F(PFNGLPIXELSTOREIPROC, PixelStorei)                                       \
    F(PFNGLISFRAMEBUFFERPROC, IsFramebuffer)                                   \
    F(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                               \
    F(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, GetFramebufferAttachmentParameteriv) \
    F(PFNGLISRENDERBUFFERPROC, IsRenderbuffer)                                 \
    F(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                             \
    F(PFNGLGETRENDERBUFFERPARAMETERIVPROC, GetRenderbufferParameteriv)         \
    F(PFNGLISPROGRAMPROC, IsProgram)                                           \
    F(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                     \
    F(PFNGLGETATTACHEDSHADERSPROC, GetAttachedShaders)                         \
    F(PFNGLGETACTIVEATTRIBPROC, GetActiveAttrib)                               \
    F(PFNGLGETATTRIBLOCATIONPROC, GetAttribLocation)                           \
    F(PFNGLGETACTIVEUNIFORMNAMEPROC, GetActiveUniformName)                     \
    F(PFNGLGETACTIVEUNIFORMSIVPROC, GetActiveUniformsiv)                       \
    F(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                         \
    F(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, GetActiveUniformBlockiv)               \
    F(PFNGLGETACTIVEUNIFORMBLOCKNAMEPROC, GetActiveUniformBlockName)           \
    F(PFNGLVALIDATEPROGRAMPROC, ValidateProgram)                               \
    F(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                           \
    F(PFNGLISSHADERPROC, IsShader)                                             \
    F(PFNGLGETSHADERIVPROC, GetShaderiv)                                       \
    F(PFNGLGETSHADERSOURCEPROC, GetShaderSource)                               \
    F(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                             \
    F(PFNGLBINDBUFFERPROC, BindBuffer)                                         \
    F(PFNGLGETBUFFERPARAMETERIVPROC, GetBufferParameteriv)                     \
    F(PFNGLGETBUFFERPARAMETERI64VPROC, GetBufferParameteri64v)                 \
    F(PFNGLGETBUFFERPOINTERVPROC, GetBufferPointerv)                           \
    F(PFNGLMAPBUFFERRANGEPROC, MapBufferRange)                                 \
    F(PFNGLUNMAPBUFFERPROC, UnmapBuffer)                                       \
    F(PFNGLGETINTEGERI_VPROC, GetIntegeri_v)                                   \
    F(PFNGLGETBOOLEANI_VPROC, GetBooleani_v)                                   \
    F(PFNGLGETVERTEXATTRIBIVPROC, GetVertexAttribiv)                           \
    F(PFNGLGETVERTEXATTRIBFVPROC, GetVertexAttribfv)                           \
    F(PFNGLGETVERTEXATTRIBIUIVPROC, GetVertexAttribIuiv)                       \
    F(PFNGLGETVERTEXATTRIBPOINTERVPROC, GetVertexAttribPointerv)

struct ConsoleGL {
#define QIN_DECLARE_CONSOLE_GL(type, name) type name = nullptr;
    QIN_CONSOLE_GL_FUNCTIONS(QIN_DECLARE_CONSOLE_GL)
#undef QIN_DECLARE_CONSOLE_GL

    GLint Integer(GLenum name) const;
    bool Boolean(GLenum name) const;
    float Float(GLenum name) const;
};

// The context check: the functions when the calling thread has a current
// context, else null after saying so.
const ConsoleGL* Console_RequireContext();
// The same functions, for code that runs behind a context check.
const ConsoleGL& Console_Functions();
// The log target, made (the console writer, with the default root save
// path when none is set) when there is none yet.
OpenGlDebugWriter& Console_LogTarget();
// Puts `writer` in as the log target and hands back the one it replaces.
OpenGlDebugWriter* Console_SwapLogTarget(OpenGlDebugWriter* writer);

// The console's own messages (standard error, the runtime log); the quiet
// form is silent while a frame dump runs.
void Console_Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Console_SayUnlessInteractive(const char* format, ...) __attribute__((format(printf, 1, 2)));
bool Console_Interactive();
void Console_SetInteractive(bool interactive);

// printf into a string of whatever length the text needs.
std::string Console_Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

const std::string& Console_RootSavePath();
// The root followed by `relative` (the text alone while the root is empty).
std::string Console_UnderRoot(const std::string& relative);
// Removes an older file of the name, as every dump does first.
void Console_RemoveFile(const std::string& path);
// `path` with its text from the last "." on replaced by `suffix` (the whole
// of `suffix` appended when the path has no "." in its last name).
std::string Console_ReplaceExtension(const std::string& path, const std::string& suffix);

// Name lookups: null for a value the table does not know.
struct ConsoleGLName {
    GLenum value;
    const char* name;
};
template <std::size_t N>
const char* Console_Name(const ConsoleGLName (&table)[N], GLenum value)
{
    for (const ConsoleGLName& entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}
template <std::size_t N>
const char* Console_NameOrUnknown(const ConsoleGLName (&table)[N], GLenum value)
{
    const char* name = Console_Name(table, value);
    return name ? name : "!!!unknown!!!";
}
inline const char* Console_OnOff(bool value)
{
    return value ? "Enabled" : "Disabled";
}
inline const char* Console_Truth(bool value)
{
    return value ? "TRUE" : "FALSE";
}

#define QIN_CONSOLE_NAME(token) {token, #token}

inline constexpr ConsoleGLName kConsoleCompareFunctions[] = {
    QIN_CONSOLE_NAME(GL_NEVER),   QIN_CONSOLE_NAME(GL_LESS),     QIN_CONSOLE_NAME(GL_EQUAL),
    QIN_CONSOLE_NAME(GL_LEQUAL),  QIN_CONSOLE_NAME(GL_GREATER),  QIN_CONSOLE_NAME(GL_NOTEQUAL),
    QIN_CONSOLE_NAME(GL_GEQUAL),  QIN_CONSOLE_NAME(GL_ALWAYS),
};
inline constexpr ConsoleGLName kConsoleStencilOperations[] = {
    QIN_CONSOLE_NAME(GL_ZERO), QIN_CONSOLE_NAME(GL_KEEP), QIN_CONSOLE_NAME(GL_REPLACE),
    QIN_CONSOLE_NAME(GL_INCR), QIN_CONSOLE_NAME(GL_DECR), QIN_CONSOLE_NAME(GL_INVERT),
};
inline constexpr ConsoleGLName kConsoleBlendFactors[] = {
    QIN_CONSOLE_NAME(GL_ZERO),
    QIN_CONSOLE_NAME(GL_ONE),
    QIN_CONSOLE_NAME(GL_SRC_COLOR),
    QIN_CONSOLE_NAME(GL_ONE_MINUS_SRC_COLOR),
    QIN_CONSOLE_NAME(GL_SRC_ALPHA),
    QIN_CONSOLE_NAME(GL_ONE_MINUS_SRC_ALPHA),
    QIN_CONSOLE_NAME(GL_DST_ALPHA),
    QIN_CONSOLE_NAME(GL_ONE_MINUS_DST_ALPHA),
    QIN_CONSOLE_NAME(GL_DST_COLOR),
    QIN_CONSOLE_NAME(GL_ONE_MINUS_DST_COLOR),
    QIN_CONSOLE_NAME(GL_SRC_ALPHA_SATURATE),
    {GL_CONSTANT_COLOR, "GL_CONSTANT_COLOR_EXT"},
    {GL_ONE_MINUS_CONSTANT_COLOR, "GL_ONE_MINUS_CONSTANT_COLOR_EXT"},
    {GL_CONSTANT_ALPHA, "GL_CONSTANT_ALPHA_EXT"},
    {GL_ONE_MINUS_CONSTANT_ALPHA, "GL_ONE_MINUS_CONSTANT_ALPHA_EXT"},
    {kConsoleGLBlendColorExt, "GL_BLEND_COLOR_EXT"},
};
inline constexpr ConsoleGLName kConsoleBlendEquations[] = {
    QIN_CONSOLE_NAME(GL_FUNC_ADD), QIN_CONSOLE_NAME(GL_MIN), QIN_CONSOLE_NAME(GL_MAX),
    QIN_CONSOLE_NAME(GL_FUNC_SUBTRACT), QIN_CONSOLE_NAME(GL_FUNC_REVERSE_SUBTRACT),
};
inline constexpr ConsoleGLName kConsoleHintModes[] = {
    QIN_CONSOLE_NAME(GL_DONT_CARE), QIN_CONSOLE_NAME(GL_FASTEST), QIN_CONSOLE_NAME(GL_NICEST),
};
inline constexpr ConsoleGLName kConsoleLogicOperations[] = {
    QIN_CONSOLE_NAME(GL_CLEAR),         QIN_CONSOLE_NAME(GL_AND),          QIN_CONSOLE_NAME(GL_AND_REVERSE),
    QIN_CONSOLE_NAME(GL_COPY),          QIN_CONSOLE_NAME(GL_AND_INVERTED), QIN_CONSOLE_NAME(GL_NOOP),
    QIN_CONSOLE_NAME(GL_XOR),           QIN_CONSOLE_NAME(GL_OR),           QIN_CONSOLE_NAME(GL_NOR),
    QIN_CONSOLE_NAME(GL_EQUIV),         QIN_CONSOLE_NAME(GL_INVERT),       QIN_CONSOLE_NAME(GL_OR_REVERSE),
    QIN_CONSOLE_NAME(GL_COPY_INVERTED), QIN_CONSOLE_NAME(GL_OR_INVERTED),  QIN_CONSOLE_NAME(GL_NAND),
    QIN_CONSOLE_NAME(GL_SET),
};
inline constexpr ConsoleGLName kConsoleCullFaces[] = {
    QIN_CONSOLE_NAME(GL_FRONT), QIN_CONSOLE_NAME(GL_BACK), QIN_CONSOLE_NAME(GL_FRONT_AND_BACK),
};
inline constexpr ConsoleGLName kConsoleFrontFaces[] = {QIN_CONSOLE_NAME(GL_CW), QIN_CONSOLE_NAME(GL_CCW)};
inline constexpr ConsoleGLName kConsoleCompressedFormats[] = {
    {kConsoleGLCompressedRGBDXT1, "GL_COMPRESSED_RGB_S3TC_DXT1_EXT"},
    {kConsoleGLCompressedRGBADXT1, "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT"},
    {kConsoleGLCompressedRGBADXT3, "GL_COMPRESSED_RGBA_S3TC_DXT3_EXT"},
    {kConsoleGLCompressedRGBADXT5, "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT"},
};
// Draw buffers and attachments of the screen framebuffer; the read buffer
// also knows GL_NONE.
inline constexpr ConsoleGLName kConsoleScreenBuffers[] = {
    QIN_CONSOLE_NAME(GL_FRONT_LEFT), QIN_CONSOLE_NAME(GL_FRONT_RIGHT), QIN_CONSOLE_NAME(GL_BACK_LEFT),
    QIN_CONSOLE_NAME(GL_BACK_RIGHT), QIN_CONSOLE_NAME(GL_FRONT),       QIN_CONSOLE_NAME(GL_BACK),
    QIN_CONSOLE_NAME(GL_LEFT),       QIN_CONSOLE_NAME(GL_RIGHT),       QIN_CONSOLE_NAME(GL_FRONT_AND_BACK),
    QIN_CONSOLE_NAME(GL_DEPTH),      QIN_CONSOLE_NAME(GL_STENCIL),
};
inline constexpr ConsoleGLName kConsoleScreenReadBuffers[] = {
    QIN_CONSOLE_NAME(GL_FRONT_LEFT), QIN_CONSOLE_NAME(GL_FRONT_RIGHT), QIN_CONSOLE_NAME(GL_BACK_LEFT),
    QIN_CONSOLE_NAME(GL_BACK_RIGHT), QIN_CONSOLE_NAME(GL_FRONT),       QIN_CONSOLE_NAME(GL_BACK),
    QIN_CONSOLE_NAME(GL_LEFT),       QIN_CONSOLE_NAME(GL_RIGHT),       QIN_CONSOLE_NAME(GL_FRONT_AND_BACK),
    QIN_CONSOLE_NAME(GL_DEPTH),      QIN_CONSOLE_NAME(GL_STENCIL),     QIN_CONSOLE_NAME(GL_NONE),
};
inline constexpr ConsoleGLName kConsoleFramebufferAttachments[] = {
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT0),  QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT1),
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT2),  QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT3),
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT4),  QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT5),
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT6),  QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT7),
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT8),  QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT9),
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT10), QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT11),
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT12), QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT13),
    QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT14), QIN_CONSOLE_NAME(GL_COLOR_ATTACHMENT15),
    QIN_CONSOLE_NAME(GL_DEPTH_ATTACHMENT),   QIN_CONSOLE_NAME(GL_STENCIL_ATTACHMENT),
};
inline constexpr ConsoleGLName kConsoleAttributeTypes[] = {
    QIN_CONSOLE_NAME(GL_BYTE),  QIN_CONSOLE_NAME(GL_UNSIGNED_BYTE), QIN_CONSOLE_NAME(GL_SHORT),
    QIN_CONSOLE_NAME(GL_UNSIGNED_SHORT), QIN_CONSOLE_NAME(GL_INT),  QIN_CONSOLE_NAME(GL_UNSIGNED_INT),
    QIN_CONSOLE_NAME(GL_FLOAT), QIN_CONSOLE_NAME(GL_DOUBLE),        QIN_CONSOLE_NAME(GL_HALF_FLOAT),
};
inline constexpr ConsoleGLName kConsoleInternalFormats[] = {
    QIN_CONSOLE_NAME(GL_RGBA8),
    QIN_CONSOLE_NAME(GL_RGBA12),
    QIN_CONSOLE_NAME(GL_RGBA16),
    QIN_CONSOLE_NAME(GL_RGBA16F),
    {GL_RGBA32F, "GL_RGBA32"},
    QIN_CONSOLE_NAME(GL_RGBA16I),
    QIN_CONSOLE_NAME(GL_RGBA16UI),
    QIN_CONSOLE_NAME(GL_RGBA32I),
    QIN_CONSOLE_NAME(GL_RGBA32UI),
    QIN_CONSOLE_NAME(GL_RG8),
    QIN_CONSOLE_NAME(GL_RG16),
    QIN_CONSOLE_NAME(GL_RG16F),
    QIN_CONSOLE_NAME(GL_RG32F),
    QIN_CONSOLE_NAME(GL_RG8I),
    QIN_CONSOLE_NAME(GL_RG8UI),
    QIN_CONSOLE_NAME(GL_RG16I),
    QIN_CONSOLE_NAME(GL_RG16UI),
    QIN_CONSOLE_NAME(GL_RG32I),
    QIN_CONSOLE_NAME(GL_RG32UI),
    QIN_CONSOLE_NAME(GL_R8),
    QIN_CONSOLE_NAME(GL_R16),
    QIN_CONSOLE_NAME(GL_R16F),
    QIN_CONSOLE_NAME(GL_R32F),
    QIN_CONSOLE_NAME(GL_R8I),
    QIN_CONSOLE_NAME(GL_R8UI),
    QIN_CONSOLE_NAME(GL_R16I),
    QIN_CONSOLE_NAME(GL_R16UI),
    QIN_CONSOLE_NAME(GL_R32I),
    QIN_CONSOLE_NAME(GL_R32UI),
    QIN_CONSOLE_NAME(GL_RGB10_A2),
    QIN_CONSOLE_NAME(GL_R11F_G11F_B10F),
    QIN_CONSOLE_NAME(GL_SRGB8_ALPHA8),
    QIN_CONSOLE_NAME(GL_DEPTH_COMPONENT16),
    QIN_CONSOLE_NAME(GL_DEPTH_COMPONENT24),
    QIN_CONSOLE_NAME(GL_DEPTH_COMPONENT32F),
    QIN_CONSOLE_NAME(GL_DEPTH24_STENCIL8),
    QIN_CONSOLE_NAME(GL_DEPTH32F_STENCIL8),
    QIN_CONSOLE_NAME(GL_SRGB8),
    QIN_CONSOLE_NAME(GL_RGB9_E5),
    QIN_CONSOLE_NAME(GL_RGB8),
    QIN_CONSOLE_NAME(GL_RGBA4),
    QIN_CONSOLE_NAME(GL_RGB5),
    QIN_CONSOLE_NAME(GL_RGB5_A1),
    QIN_CONSOLE_NAME(GL_R3_G3_B2),
    QIN_CONSOLE_NAME(GL_RGB4),
    {kConsoleGLCompressedRGBDXT1, "GL_COMPRESSED_RGB_S3TC_DXT1_EXT"},
    {kConsoleGLCompressedRGBADXT1, "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT"},
    {kConsoleGLCompressedRGBADXT3, "GL_COMPRESSED_RGBA_S3TC_DXT3_EXT"},
    {kConsoleGLCompressedRGBADXT5, "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT"},
};
inline const char* Console_FormatName(GLenum format)
{
    return Console_NameOrUnknown(kConsoleInternalFormats, format);
}

// The attachment name: the screen's names on framebuffer 0, else the
// framebuffer object's.
const char* Console_AttachmentName(GLint framebuffer, GLenum attachment);

// A bind place the buffer commands take: "V", "E", "U", or "VA" or "UB"
// followed by a number.
struct ConsoleBindPlace {
    enum Kind { Unknown, Vertex, Element, Uniform, Attribute, UniformIndex } kind = Unknown;
    int index = 0;
};
ConsoleBindPlace Console_ParseBindPlace(const char* text);
// The buffer of a place of the Vertex, Element or Uniform kind, or of an
// attribute or uniform binding point under its maximum; 0 after saying why
// not (`none`, silenced while a frame dump runs, when nothing is bound).
GLint Console_BufferAt(const ConsoleGL& gl, const ConsoleBindPlace& place, const char* none);
// Runs `use` with `buffer` bound to `target`, the old binding put back.
template <typename Use>
void Console_WithBufferBound(const ConsoleGL& gl, GLenum target, GLenum binding, GLint buffer, Use use)
{
    GLint saved = gl.Integer(binding);
    if (saved != buffer)
        gl.BindBuffer(target, GLuint(buffer));
    use();
    if (saved != buffer)
        gl.BindBuffer(target, GLuint(saved));
}

// Report writers shared between the commands and the frame dump.
void OpenGL_LogState_RenderTargets(OpenGlDebugWriter& writer);
void OpenGL_LogState_BufferMask(OpenGlDebugWriter& writer);
void OpenGL_LogState_VertexArrays(OpenGlDebugWriter& writer);
void OpenGL_LogState_BufferObjectBindings(OpenGlDebugWriter& writer);
void OpenGL_LogState_Textures(OpenGlDebugWriter& writer);
void OpenGL_LogState_Framebuffer(OpenGlDebugWriter& writer, int id);
void OpenGL_LogState_Renderbuffer(OpenGlDebugWriter& writer, int id, bool nested);
void OpenGL_LogState_Texture(OpenGlDebugWriter& writer, int stage);
void OpenGL_LogState_Program(OpenGlDebugWriter& writer, int id);
void OpenGL_LogState_Shader(OpenGlDebugWriter& writer, int id);
void OpenGL_LogState_Buffer(OpenGlDebugWriter& writer, GLenum target, int id);

// Writes one report into its own file under the root: an older file of
// the name goes first; a report that writes nothing leaves no file.
template <typename Report>
void Console_ReportIntoFile(const std::string& relative, Report report)
{
    std::string path = Console_UnderRoot(relative);
    Console_RemoveFile(path);
    OpenGlDebugWriter_File writer(path);
    report(static_cast<OpenGlDebugWriter&>(writer));
}

// Image dumps shared with the frame dump.
void DumpTextureDataTakenByTexImage(OpenGlDebugWriter& writer, const std::string& path, GLenum target, int level,
                                    bool flip);

// Each file's share of OpenGLDebug_Reset.
void OpenGLDebug_ResetCore();
