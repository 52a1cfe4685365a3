// Reports of single objects of the current context: framebuffers,
// renderbuffers, the textures of a stage, programs, shaders and buffers.
// OpenGL cannot say what kind of object an unbound name is, so a report
// binds what it describes where it must and puts the old binding back.
#include "d3d9/console/consoleInternal.h"

#include "d3d9/shaders/crc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Names for the value types that GetActiveAttrib and GL_UNIFORM_TYPE report, looked up by
// Console_NameOrUnknown when attributes and uniforms are listed in the program report.
inline constexpr ConsoleGLName kShaderTypes[] = {
    QIN_CONSOLE_NAME(GL_FLOAT),
    QIN_CONSOLE_NAME(GL_FLOAT_VEC2),
    QIN_CONSOLE_NAME(GL_FLOAT_VEC3),
    QIN_CONSOLE_NAME(GL_FLOAT_VEC4),
    QIN_CONSOLE_NAME(GL_INT),
    QIN_CONSOLE_NAME(GL_INT_VEC2),
    QIN_CONSOLE_NAME(GL_INT_VEC3),
    QIN_CONSOLE_NAME(GL_INT_VEC4),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_VEC2),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_VEC3),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_VEC4),
    QIN_CONSOLE_NAME(GL_BOOL),
    QIN_CONSOLE_NAME(GL_BOOL_VEC2),
    QIN_CONSOLE_NAME(GL_BOOL_VEC3),
    QIN_CONSOLE_NAME(GL_BOOL_VEC4),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT2),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT3),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT4),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT2x3),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT2x4),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT3x2),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT3x4),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT4x2),
    QIN_CONSOLE_NAME(GL_FLOAT_MAT4x3),
    QIN_CONSOLE_NAME(GL_SAMPLER_1D),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D),
    QIN_CONSOLE_NAME(GL_SAMPLER_3D),
    QIN_CONSOLE_NAME(GL_SAMPLER_CUBE),
    QIN_CONSOLE_NAME(GL_SAMPLER_1D_SHADOW),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D_SHADOW),
    QIN_CONSOLE_NAME(GL_SAMPLER_1D_ARRAY),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D_ARRAY),
    QIN_CONSOLE_NAME(GL_SAMPLER_1D_ARRAY_SHADOW),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D_ARRAY_SHADOW),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D_MULTISAMPLE),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D_MULTISAMPLE_ARRAY),
    QIN_CONSOLE_NAME(GL_SAMPLER_CUBE_SHADOW),
    QIN_CONSOLE_NAME(GL_SAMPLER_BUFFER),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D_RECT),
    QIN_CONSOLE_NAME(GL_SAMPLER_2D_RECT_SHADOW),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_1D),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_2D),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_3D),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_CUBE),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_1D_ARRAY),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_2D_ARRAY),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_2D_MULTISAMPLE),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_2D_MULTISAMPLE_ARRAY),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_BUFFER),
    QIN_CONSOLE_NAME(GL_INT_SAMPLER_2D_RECT),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_1D),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_2D),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_3D),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_CUBE),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_1D_ARRAY),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_2D_ARRAY),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE_ARRAY),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_BUFFER),
    QIN_CONSOLE_NAME(GL_UNSIGNED_INT_SAMPLER_2D_RECT),
};
// Shader stage names; the shader report looks these up with Console_Name, which yields null for a
// value outside the table, so that case is printed as hex.
inline constexpr ConsoleGLName kShaderKinds[] = {
    QIN_CONSOLE_NAME(GL_VERTEX_SHADER), QIN_CONSOLE_NAME(GL_GEOMETRY_SHADER), QIN_CONSOLE_NAME(GL_FRAGMENT_SHADER),
};
// Names for GL_BUFFER_USAGE, the usage hint a buffer's data store was created with.
inline constexpr ConsoleGLName kBufferUsages[] = {
    QIN_CONSOLE_NAME(GL_STREAM_DRAW),  QIN_CONSOLE_NAME(GL_STREAM_READ),  QIN_CONSOLE_NAME(GL_STREAM_COPY),
    QIN_CONSOLE_NAME(GL_STATIC_DRAW),  QIN_CONSOLE_NAME(GL_STATIC_READ),  QIN_CONSOLE_NAME(GL_STATIC_COPY),
    QIN_CONSOLE_NAME(GL_DYNAMIC_DRAW), QIN_CONSOLE_NAME(GL_DYNAMIC_READ), QIN_CONSOLE_NAME(GL_DYNAMIC_COPY),
};
// Names for GL_BUFFER_ACCESS, the access mode of a buffer mapped without a range.
inline constexpr ConsoleGLName kBufferAccesses[] = {
    QIN_CONSOLE_NAME(GL_READ_ONLY), QIN_CONSOLE_NAME(GL_WRITE_ONLY), QIN_CONSOLE_NAME(GL_READ_WRITE),
};
// Entry i names the map bit of value 1 << i, so the order must follow the bit values GL gives
// these flags, from read (0x1) up to unsynchronized (0x20); flags 0x3 print as
// GL_MAP_READ_BIT|GL_MAP_WRITE_BIT.
inline constexpr const char* kMapAccessBits[] = {
    "GL_MAP_READ_BIT",          "GL_MAP_WRITE_BIT",          "GL_MAP_INVALIDATE_RANGE_BIT",
    "GL_MAP_INVALIDATE_BUFFER_BIT", "GL_MAP_FLUSH_EXPLICIT_BIT", "GL_MAP_UNSYNCHRONIZED_BIT",
};
inline constexpr ConsoleGLName kTextureFilters[] = {
    QIN_CONSOLE_NAME(GL_NEAREST),
    QIN_CONSOLE_NAME(GL_LINEAR),
    QIN_CONSOLE_NAME(GL_NEAREST_MIPMAP_NEAREST),
    QIN_CONSOLE_NAME(GL_LINEAR_MIPMAP_NEAREST),
    QIN_CONSOLE_NAME(GL_NEAREST_MIPMAP_LINEAR),
    QIN_CONSOLE_NAME(GL_LINEAR_MIPMAP_LINEAR),
};
// The extension wrap mode is named through the kConsoleGLMirrorClampExt constant rather than
// QIN_CONSOLE_NAME.
inline constexpr ConsoleGLName kTextureWraps[] = {
    QIN_CONSOLE_NAME(GL_REPEAT),          QIN_CONSOLE_NAME(GL_MIRRORED_REPEAT),
    QIN_CONSOLE_NAME(GL_CLAMP_TO_EDGE),   QIN_CONSOLE_NAME(GL_CLAMP_TO_BORDER),
    {kConsoleGLMirrorClampExt, "GL_MIRROR_CLAMP_EXT"},
};
// Serves two ends: the texture report walks these values as the per-face targets for level
// queries, and the attachment report turns a queried face value back into its name.
inline constexpr ConsoleGLName kCubeFaces[] = {
    QIN_CONSOLE_NAME(GL_TEXTURE_CUBE_MAP_POSITIVE_X), QIN_CONSOLE_NAME(GL_TEXTURE_CUBE_MAP_NEGATIVE_X),
    QIN_CONSOLE_NAME(GL_TEXTURE_CUBE_MAP_POSITIVE_Y), QIN_CONSOLE_NAME(GL_TEXTURE_CUBE_MAP_NEGATIVE_Y),
    QIN_CONSOLE_NAME(GL_TEXTURE_CUBE_MAP_POSITIVE_Z), QIN_CONSOLE_NAME(GL_TEXTURE_CUBE_MAP_NEGATIVE_Z),
};
// Shared by the per-channel types of texture levels and the component type of framebuffer
// attachments, since both queries return these same enums.
inline constexpr ConsoleGLName kComponentTypes[] = {
    QIN_CONSOLE_NAME(GL_INT), QIN_CONSOLE_NAME(GL_UNSIGNED_INT), QIN_CONSOLE_NAME(GL_FLOAT),
    QIN_CONSOLE_NAME(GL_UNSIGNED_NORMALIZED), QIN_CONSOLE_NAME(GL_SIGNED_NORMALIZED),
};
// Values that GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING can return.
inline constexpr ConsoleGLName kColourEncodings[] = {QIN_CONSOLE_NAME(GL_LINEAR), QIN_CONSOLE_NAME(GL_SRGB)};

// Written before and after each multi-line block, such as shader source or an info log, so that
// block stands apart from the indented fields around it.
const char* const kRule = "==============================================\n";

// A snapshot of one mip level of one texture target or cube face; a zero field means the value was
// reported as zero or was not queried.
struct TexLevelInfo {
    GLint width = 0, height = 0, depth = 0, samples = 0;
    bool fixedSampleLocations = false;
    GLint internalFormat = 0;
    // Indexed in the same order as kSizes in ReadTexLevel; entries 0 to 4 also line up with types
    // and kChannelLetters.
    GLint sizes[6] = {}; // red, green, blue, alpha, depth, stencil
    GLint sharedSize = 0;
    // Stencil has no type entry, so this holds one fewer value than sizes.
    GLint types[5] = {}; // red, green, blue, alpha, depth
    bool compressed = false;
    GLint compressedSize = 0;
    GLint dataStoreBinding = 0;
};

// Fills info from GetTexLevelParameteriv on whatever texture is bound to target on the active
// unit; target may also be a single cube face.
void ReadTexLevel(const ConsoleGL& gl, GLenum target, int level, TexLevelInfo* info)
{
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetTexLevelParameteriv(target, level, name, &value);
        return value;
    };
    static const GLenum kSizes[6] = {GL_TEXTURE_RED_SIZE,   GL_TEXTURE_GREEN_SIZE, GL_TEXTURE_BLUE_SIZE,
                                     GL_TEXTURE_ALPHA_SIZE, GL_TEXTURE_DEPTH_SIZE, GL_TEXTURE_STENCIL_SIZE};
    static const GLenum kTypes[5] = {GL_TEXTURE_RED_TYPE, GL_TEXTURE_GREEN_TYPE, GL_TEXTURE_BLUE_TYPE,
                                     GL_TEXTURE_ALPHA_TYPE, GL_TEXTURE_DEPTH_TYPE};
    info->width = parameter(GL_TEXTURE_WIDTH);
    info->height = parameter(GL_TEXTURE_HEIGHT);
    info->depth = parameter(GL_TEXTURE_DEPTH);
    info->samples = parameter(GL_TEXTURE_SAMPLES);
    info->fixedSampleLocations = parameter(GL_TEXTURE_FIXED_SAMPLE_LOCATIONS) != 0;
    info->internalFormat = parameter(GL_TEXTURE_INTERNAL_FORMAT);
    for (int i = 0; i < 6; ++i)
        info->sizes[i] = parameter(kSizes[i]);
    info->sharedSize = parameter(GL_TEXTURE_SHARED_SIZE);
    for (int i = 0; i < 5; ++i)
        info->types[i] = info->sizes[i] ? parameter(kTypes[i]) : 0;
    info->compressed = parameter(GL_TEXTURE_COMPRESSED) != 0;
    // The compressed image size is fetched only for compressed levels; otherwise it stays 0.
    info->compressedSize = info->compressed ? parameter(GL_TEXTURE_COMPRESSED_IMAGE_SIZE) : 0;
    info->dataStoreBinding = parameter(GL_TEXTURE_BUFFER_DATA_STORE_BINDING);
}

// Labels for channels 0 to 4; stencil is written separately because it has no type.
const char* const kChannelLetters[5] = {"R", "G", "B", "A", "Depth"};

// Writes one channel's bit count and component type; callers only pass a channel with nonzero
// bits.
void WriteChannel(OpenGlDebugWriter& w, int channel, const TexLevelInfo& info)
{
    w.Write("\t\t%s bits: %d, component type: %s\n", kChannelLetters[channel], info.sizes[channel],
            Console_NameOrUnknown(kComponentTypes, GLenum(info.types[channel])));
}

// Writes the base level in full, then each following level up to max as a size line plus only the
// fields that changed from the level just before it; data store binding is instead written for
// every level where it is nonzero.
void LogBoundTextureFaceLevels(OpenGlDebugWriter& w, const ConsoleGL& gl, GLenum target, int base, int max)
{
    TexLevelInfo previous;
    ReadTexLevel(gl, target, base, &previous);
    w.Write("\tBase level ( %d ) info\n", base);
    w.Write("\t\t%d x %d x %d ( %d samples, shared size %d )\n", previous.width, previous.height, previous.depth,
            previous.samples, previous.sharedSize);
    if (previous.fixedSampleLocations)
        w.Write("\t\tfixed sample locations\n");
    w.Write("\t\tInternal format: %s\n", Console_FormatName(GLenum(previous.internalFormat)));
    for (int channel = 0; channel < 5; ++channel)
        if (previous.sizes[channel])
            WriteChannel(w, channel, previous);
    if (previous.sizes[5])
        w.Write("\t\tStencil bits: %d\n", previous.sizes[5]);
    if (previous.compressed)
        w.Write("\t\tTexture compressed, size: %d\n", previous.compressedSize);
    if (previous.dataStoreBinding)
        w.Write("\t\tData store binding: %d\n", previous.dataStoreBinding);
    // When max equals base only the base level is written; for base 0 and max 2, levels 1 and 2
    // are each compared with the level before them.
    if (max > base) {
        w.Write("\t\n");
        for (int level = base + 1; level <= max; ++level) {
            TexLevelInfo info;
            ReadTexLevel(gl, target, level, &info);
            w.Write("\tLevel %d: %d x %d x %d ( %d samples, shared size: %d )\n", level, info.width, info.height,
                    info.depth, info.samples, info.sharedSize);
            if (info.fixedSampleLocations != previous.fixedSampleLocations)
                w.Write("\t\tfixed sample locations: %s\n", info.fixedSampleLocations ? "true" : "false");
            if (info.internalFormat != previous.internalFormat)
                w.Write("\t\tInternal format: %s\n", Console_FormatName(GLenum(info.internalFormat)));
            for (int channel = 0; channel < 5; ++channel) {
                // A channel that keeps its bit count is skipped, and one whose count drops to zero
                // is reported as gone.
                if (info.sizes[channel] == previous.sizes[channel])
                    continue;
                if (info.sizes[channel])
                    WriteChannel(w, channel, info);
                else
                    w.Write("\t\t%s bits gone!", kChannelLetters[channel]);
            }
            if (info.sizes[5] != previous.sizes[5]) {
                if (info.sizes[5])
                    w.Write("\t\tStencil bits: %d\n", info.sizes[5]);
                else
                    w.Write("\t\tStencil bits gone!");
            }
            if (info.compressed != previous.compressed) {
                if (info.compressed)
                    w.Write("\t\tTexture compressed, size: %d\n", info.compressedSize);
                else
                    w.Write("\t\tTexture not compressed now!\n");
            }
            if (info.dataStoreBinding)
                w.Write("\t\tData store binding: %d\n", info.dataStoreBinding);
            // Moving previous forward makes each level's changes relative to its neighbour rather
            // than to the base level.
            previous = info;
        }
    }
    // The trailing tab-only line separates this face from the next one in a cube map report.
    w.Write("\t\n");
}

// Reports the sampling state and then the levels of the texture bound to target on the active
// texture unit; the caller chooses the unit and the target.
void LogBoundTexture(OpenGlDebugWriter& w, const ConsoleGL& gl, GLenum target)
{
    auto integer = [&](GLenum name) {
        GLint value = 0;
        gl.GetTexParameteriv(target, name, &value);
        return value;
    };
    auto real = [&](GLenum name) {
        GLfloat value = 0;
        gl.GetTexParameterfv(target, name, &value);
        return double(value);
    };
    // The border colour has four components, so it is read straight into an array instead of
    // through the one-float real helper.
    GLfloat border[4] = {};
    gl.GetTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, border);
    w.Write("\tGL_TEXTURE_BORDER_COLOR: ( %f, %f, %f, %f )\n", double(border[0]), double(border[1]),
            double(border[2]), double(border[3]));
    w.Write("\tGL_TEXTURE_MIN_FILTER: %s\n", Console_NameOrUnknown(kTextureFilters, GLenum(integer(GL_TEXTURE_MIN_FILTER))));
    w.Write("\tGL_TEXTURE_MAG_FILTER: %s\n", Console_NameOrUnknown(kTextureFilters, GLenum(integer(GL_TEXTURE_MAG_FILTER))));
    w.Write("\tGL_TEXTURE_WRAP_S: %s\n", Console_NameOrUnknown(kTextureWraps, GLenum(integer(GL_TEXTURE_WRAP_S))));
    w.Write("\tGL_TEXTURE_WRAP_T: %s\n", Console_NameOrUnknown(kTextureWraps, GLenum(integer(GL_TEXTURE_WRAP_T))));
    w.Write("\tGL_TEXTURE_WRAP_R: %s\n", Console_NameOrUnknown(kTextureWraps, GLenum(integer(GL_TEXTURE_WRAP_R))));
    w.Write("\tGL_TEXTURE_MIN_LOD: %f\n", real(GL_TEXTURE_MIN_LOD));
    w.Write("\tGL_TEXTURE_MAX_LOD: %f\n", real(GL_TEXTURE_MAX_LOD));
    GLint base = integer(GL_TEXTURE_BASE_LEVEL);
    GLint max = integer(GL_TEXTURE_MAX_LEVEL);
    w.Write("\tGL_TEXTURE_BASE_LEVEL: %d\n", base);
    w.Write("\tGL_TEXTURE_MAX_LEVEL: %d\n", max);
    w.Write("\tGL_TEXTURE_LOD_BIAS: %f\n", real(GL_TEXTURE_LOD_BIAS));
    GLint compare = integer(GL_TEXTURE_COMPARE_MODE);
    // A compare mode equal to kConsoleGLCompareRToTexture also brings the compare function; mode 0
    // prints nothing, and any other value is written as hex.
    if (compare == GLint(kConsoleGLCompareRToTexture)) {
        w.Write("\tGL_TEXTURE_COMPARE_MODE: GL_COMPARE_R_TO_TEXTURE\n");
        w.Write("\tGL_TEXTURE_COMPARE_FUNC: %s\n",
                Console_NameOrUnknown(kConsoleCompareFunctions, GLenum(integer(GL_TEXTURE_COMPARE_FUNC))));
    } else if (compare != 0) {
        w.Write("\tGL_TEXTURE_COMPARE_MODE: unknown value ( 0x%x )\n", unsigned(compare));
    }
    w.Write("\t\n");
    // With base above max there is no level range to walk, so the level dump is skipped and a
    // warning is written instead.
    if (base > max) {
        w.Write("\tBase texture level > max level, data makes no sense!\n\t\n");
        return;
    }
    // Level queries on a cube map must name a face, so each of the six faces gets its own run over
    // the levels.
    if (target == GL_TEXTURE_CUBE_MAP) {
        for (const ConsoleGLName& face : kCubeFaces) {
            w.Write("\tTexture face: %s\n\t\n", face.name);
            LogBoundTextureFaceLevels(w, gl, face.value, base, max);
        }
    } else {
        LogBoundTextureFaceLevels(w, gl, target, base, max);
    }
}

// The component line of an attachment of the bound draw framebuffer.
void LogAttachmentComponents(OpenGlDebugWriter& w, const ConsoleGL& gl, GLenum attachment)
{
    // Queries go to GL_DRAW_FRAMEBUFFER, so the caller must already have bound the framebuffer it
    // is describing there.
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, name, &value);
        return value;
    };
    static const ConsoleGLName kSizes[] = {
        {GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, "red"},     {GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE, "green"},
        {GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, "blue"},   {GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, "alpha"},
        {GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, "depth"}, {GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, "stencil"},
    };
    // Component type and colour encoding always appear; each size is added only when nonzero, so a
    // depth attachment might read as component type, encoding and depth: 24.
    std::string text = Console_Format(
        "Component type: %s, color encoding: %s",
        Console_NameOrUnknown(kComponentTypes, GLenum(parameter(GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE))),
        Console_NameOrUnknown(kColourEncodings, GLenum(parameter(GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING))));
    for (const ConsoleGLName& size : kSizes)
        if (GLint bits = parameter(size.value))
            text += Console_Format(", %s: %d", size.name, bits);
    w.Write("\t\t%s\n", text.c_str());
}

// Describes one attachment of the framebuffer bound to GL_DRAW_FRAMEBUFFER; framebuffer is used
// only to pick the printed attachment name.
void LogFramebufferAttachment(OpenGlDebugWriter& w, const ConsoleGL& gl, GLint framebuffer, GLenum attachment)
{
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, attachment, name, &value);
        return value;
    };
    GLint type = parameter(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
    // An empty attachment point writes nothing, not even the component line.
    if (type == GL_NONE)
        return;
    GLint name = parameter(GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
    const char* attachmentName = Console_AttachmentName(framebuffer, attachment);
    if (type == GL_TEXTURE) {
        GLint level = parameter(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL);
        GLint face = parameter(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE);
        GLint layer = parameter(GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER);
        bool layered = parameter(GL_FRAMEBUFFER_ATTACHMENT_LAYERED) != 0;
        // A nonzero cube-map face is taken to mean a cube map texture; any other attached texture
        // is read through the 2D target.
        GLenum target = face ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        // GL has no level query by texture name, so the attachment's texture is briefly bound to
        // the active unit; the bind and the later restore are both skipped when it is already
        // bound.
        GLint saved = gl.Integer(face ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D);
        if (saved != name)
            gl.BindTexture(target, GLuint(name));
        // For a cube map the level query needs the face enum itself as its target, not
        // GL_TEXTURE_CUBE_MAP.
        GLenum levelTarget = face ? GLenum(face) : GL_TEXTURE_2D;
        GLint width = 0, height = 0, format = 0;
        gl.GetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_WIDTH, &width);
        gl.GetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_HEIGHT, &height);
        gl.GetTexLevelParameteriv(levelTarget, level, GL_TEXTURE_INTERNAL_FORMAT, &format);
        if (saved != name)
            gl.BindTexture(target, GLuint(saved));
        w.Write("\tattachment %s is a texture ( ID %d, level %d, %d x %d, %s%s )\n", attachmentName, name, level, width,
                height, Console_FormatName(GLenum(format)), layered ? ", layered" : "");
        if (face)
            w.Write("\t\tcube map face: %s\n", Console_NameOrUnknown(kCubeFaces, GLenum(face)));
        if (layered)
            w.Write("\t\tlayer: %d\n", layer);
    } else if (type == GL_RENDERBUFFER) {
        w.Write("\tattachment %s is a renderbuffer ( ID %d )\n", attachmentName, name);
        // The nested flag indents the renderbuffer report below this attachment line; that report
        // binds and restores the renderbuffer binding itself.
        OpenGL_LogState_Renderbuffer(w, name, true);
    } else {
        // The remaining case is an attachment of the default framebuffer, whose object name is
        // written as reported.
        w.Write("\tattachment %s is default framebuffer attachment ( name is %d )\n", attachmentName, name);
    }
    // Component details are written for every attachment that is not empty, whatever its object
    // type.
    LogAttachmentComponents(w, gl, attachment);
}

} // namespace

// Reports framebuffer id by binding it as the draw framebuffer for the duration of the report and
// then restoring the previous draw binding.
void OpenGL_LogState_Framebuffer(OpenGlDebugWriter& w, int id)
{
    const ConsoleGL& gl = Console_Functions();
    // The old binding is read before validation, but an invalid id returns before anything is
    // bound, so no restore is needed on that path.
    GLint saved = gl.Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    // Id 0 is the default framebuffer, which is not a framebuffer object, so it bypasses the
    // IsFramebuffer check.
    if (id != 0 && !gl.IsFramebuffer(GLuint(id))) {
        w.Write("Framebuffer ID %d is not a valid framebuffer ID!", id);
        return;
    }
    if (saved != id)
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(id));
    if (id != 0) {
        w.Write("Framebuffer object %d info\n", id);
        GLint colours = gl.Integer(GL_MAX_COLOR_ATTACHMENTS);
        // Every colour attachment point the implementation supports is checked; with a limit of 8
        // that is GL_COLOR_ATTACHMENT0 to GL_COLOR_ATTACHMENT7, and empty points write nothing.
        for (GLint i = 0; i < colours; ++i)
            LogFramebufferAttachment(w, gl, id, GLenum(GL_COLOR_ATTACHMENT0 + i));
        LogFramebufferAttachment(w, gl, id, GL_DEPTH_ATTACHMENT);
        LogFramebufferAttachment(w, gl, id, GL_STENCIL_ATTACHMENT);
    } else {
        w.Write("Framebuffer object 0 (screen buffer)\n");
        // The default framebuffer names its attachments by buffer, as front and back left and
        // right plus GL_DEPTH and GL_STENCIL, rather than by attachment enum.
        for (GLenum attachment : {GL_FRONT_LEFT, GL_FRONT_RIGHT, GL_BACK_LEFT, GL_BACK_RIGHT, GL_DEPTH, GL_STENCIL})
            LogFramebufferAttachment(w, gl, 0, attachment);
    }
    if (saved != id)
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(saved));
}

// Reports renderbuffer id by binding it to GL_RENDERBUFFER while its parameters are read, then
// restoring the old binding; nested adds two tabs so the report sits under an attachment line.
void OpenGL_LogState_Renderbuffer(OpenGlDebugWriter& w, int id, bool nested)
{
    const ConsoleGL& gl = Console_Functions();
    const char* prefix = nested ? "\t\t" : "";
    GLint saved = gl.Integer(GL_RENDERBUFFER_BINDING);
    // An invalid id returns before any bind, so the saved binding needs no restore on that path.
    if (!gl.IsRenderbuffer(GLuint(id))) {
        w.Write("Renderbuffer ID %d is not a valid renderbuffer ID!", id);
        return;
    }
    if (saved != id)
        gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(id));
    w.Write("%sRenderbuffer object %d info\n", prefix, id);
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
        return value;
    };
    // Output is one line such as 640 x 480, format and samples, followed by only the channel sizes
    // that are nonzero.
    std::string text = Console_Format("%d x %d, format: %s, samples: %d", parameter(GL_RENDERBUFFER_WIDTH),
                                      parameter(GL_RENDERBUFFER_HEIGHT),
                                      Console_FormatName(GLenum(parameter(GL_RENDERBUFFER_INTERNAL_FORMAT))),
                                      parameter(GL_RENDERBUFFER_SAMPLES));
    static const ConsoleGLName kSizes[] = {
        {GL_RENDERBUFFER_RED_SIZE, "red"},     {GL_RENDERBUFFER_GREEN_SIZE, "green"},
        {GL_RENDERBUFFER_BLUE_SIZE, "blue"},   {GL_RENDERBUFFER_ALPHA_SIZE, "alpha"},
        {GL_RENDERBUFFER_DEPTH_SIZE, "depth"}, {GL_RENDERBUFFER_STENCIL_SIZE, "stencil"},
    };
    for (const ConsoleGLName& size : kSizes)
        if (GLint bits = parameter(size.value))
            text += Console_Format(", %s: %d", size.name, bits);
    w.Write("%s\t%s\n", prefix, text.c_str());
    if (saved != id)
        gl.BindRenderbuffer(GL_RENDERBUFFER, GLuint(saved));
}

// Reports every texture bound to one texture unit, switching the active unit to stage for the
// queries and switching it back afterwards.
void OpenGL_LogState_Texture(OpenGlDebugWriter& w, int stage)
{
    const ConsoleGL& gl = Console_Functions();
    // Stage must lie in 0 up to GL_MAX_TEXTURE_IMAGE_UNITS minus one; stage 3 selects GL_TEXTURE3.
    if (stage < 0 || stage >= gl.Integer(GL_MAX_TEXTURE_IMAGE_UNITS)) {
        w.Write("Texture stage %d is not a valid texture stage index!\n", stage);
        return;
    }
    GLint saved = gl.Integer(GL_ACTIVE_TEXTURE);
    GLenum unit = GLenum(GL_TEXTURE0 + stage);
    // Binding queries and texture parameter queries both act on the active unit, so the switch
    // must happen before the loop.
    if (GLenum(saved) != unit)
        gl.ActiveTexture(unit);
    static const struct {
        GLenum binding;
        GLenum target;
        const char* name;
    } kTargets[] = {
        {GL_TEXTURE_BINDING_1D, GL_TEXTURE_1D, "1D"},
        {GL_TEXTURE_BINDING_2D, GL_TEXTURE_2D, "2D"},
        {GL_TEXTURE_BINDING_3D, GL_TEXTURE_3D, "3D"},
        {GL_TEXTURE_BINDING_CUBE_MAP, GL_TEXTURE_CUBE_MAP, "CUBE_MAP"},
    };
    // Only these four targets are checked, and a target with nothing bound is skipped.
    for (const auto& target : kTargets) {
        GLint texture = gl.Integer(target.binding);
        if (!texture)
            continue;
        w.Write("Unit %2d : GL_TEXTURE_BINDING_%s: %d\n", stage, target.name, texture);
        LogBoundTexture(w, gl, target.target);
    }
    if (GLenum(saved) != unit)
        gl.ActiveTexture(GLenum(saved));
}

// Reports status, attached shaders, active attributes, uniforms and uniform blocks, then validates
// the program and writes its info log.
void OpenGL_LogState_Program(OpenGlDebugWriter& w, int id)
{
    const ConsoleGL& gl = Console_Functions();
    if (!gl.IsProgram(GLuint(id))) {
        w.Write("Program ID %d is not a valid program ID!", id);
        return;
    }
    GLuint program = GLuint(id);
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetProgramiv(program, name, &value);
        return value;
    };
    w.Write("Program %d info\n", id);
    w.Write("\tGL_DELETE_STATUS: %s\n", Console_Truth(parameter(GL_DELETE_STATUS)));
    w.Write("\tGL_LINK_STATUS: %s\n", Console_Truth(parameter(GL_LINK_STATUS)));
    // This is the status from before this report, because the program is validated again further
    // down.
    w.Write("\tGL_VALIDATE_STATUS: %s\n", Console_Truth(parameter(GL_VALIDATE_STATUS)));

    GLint shaderCount = parameter(GL_ATTACHED_SHADERS);
    if (shaderCount > 0) {
        // The array is sized from the attached-shader count, but only the got entries the call
        // filled in are listed.
        std::vector<GLuint> shaders(static_cast<size_t>(shaderCount));
        GLsizei got = 0;
        gl.GetAttachedShaders(program, shaderCount, &got, shaders.data());
        std::string list;
        for (GLsizei i = 0; i < got; ++i)
            list += Console_Format(i ? ", %u" : "%u", shaders[size_t(i)]);
        w.Write("\tAttached shaders: %d ( %s )\n", shaderCount, list.c_str());
    }

    GLint attributes = parameter(GL_ACTIVE_ATTRIBUTES);
    w.Write("\tActive attributes: %d\n", attributes);
    // Name buffers are sized from the longest active name plus one; clamping at zero keeps a
    // negative reply from producing a huge size, and zero attributes still leaves one byte.
    std::vector<GLchar> name(size_t(std::max(parameter(GL_ACTIVE_ATTRIBUTE_MAX_LENGTH), 0)) + 1);
    for (GLint i = 0; i < attributes; ++i) {
        GLint size = 0;
        GLenum type = 0;
        // Clearing the first byte means an empty name is printed if the call fills in nothing.
        name[0] = '\0';
        gl.GetActiveAttrib(program, GLuint(i), GLsizei(name.size()), nullptr, &size, &type, name.data());
        // The location is looked up again by name because GetActiveAttrib does not return it.
        w.Write("\t%04d: %s ( type %s, location %d, size %d )\n", i, name.data(),
                Console_NameOrUnknown(kShaderTypes, type), gl.GetAttribLocation(program, name.data()), size);
    }

    GLint uniforms = parameter(GL_ACTIVE_UNIFORMS);
    w.Write("\tActive uniforms: %d\n", uniforms);
    name.assign(size_t(std::max(parameter(GL_ACTIVE_UNIFORM_MAX_LENGTH), 0)) + 1, '\0');
    for (GLint i = 0; i < uniforms; ++i) {
        GLuint index = GLuint(i);
        // Each uniform field comes from GetActiveUniformsiv called with a one-element index array
        // holding this uniform.
        auto uniform = [&](GLenum what) {
            GLint value = 0;
            gl.GetActiveUniformsiv(program, 1, &index, what, &value);
            return value;
        };
        name[0] = '\0';
        gl.GetActiveUniformName(program, index, GLsizei(name.size()), nullptr, name.data());
        GLint size = uniform(GL_UNIFORM_SIZE);
        GLint rowMajor = uniform(GL_UNIFORM_IS_ROW_MAJOR);
        GLint block = uniform(GL_UNIFORM_BLOCK_INDEX);
        w.Write("\t%04d: %s ( type %s )\n", i, name.data(),
                Console_NameOrUnknown(kShaderTypes, GLenum(uniform(GL_UNIFORM_TYPE))));
        // Block index -1 marks the default block, where a uniform has a location; a uniform inside
        // a block has an offset and strides within that block instead.
        if (block == -1)
            w.Write("\t      ( size %d, DEFAULT uniform block  : location %d, is row major %d )\n", size,
                    gl.GetUniformLocation(program, name.data()), rowMajor);
        else
            w.Write("\t      ( size %d, uniform block %d : offset %d array stride %d, matrix stride %d, is row major "
                    "%d )\n",
                    size, block, uniform(GL_UNIFORM_OFFSET), uniform(GL_UNIFORM_ARRAY_STRIDE),
                    uniform(GL_UNIFORM_MATRIX_STRIDE), rowMajor);
    }

    GLint blocks = parameter(GL_ACTIVE_UNIFORM_BLOCKS);
    w.Write("\tActive uniform blocks: %d\n", blocks);
    name.assign(size_t(std::max(parameter(GL_ACTIVE_UNIFORM_BLOCK_MAX_NAME_LENGTH), 0)) + 1, '\0');
    for (GLint i = 0; i < blocks; ++i) {
        auto block = [&](GLenum what) {
            GLint value = 0;
            gl.GetActiveUniformBlockiv(program, GLuint(i), what, &value);
            return value;
        };
        name[0] = '\0';
        gl.GetActiveUniformBlockName(program, GLuint(i), GLsizei(name.size()), nullptr, name.data());
        // The last three characters mark the stages that use the block, so V_F means vertex and
        // fragment but not geometry.
        w.Write("\t%02d: %s ( binding %d, size %d, active uniforms %d, referenced by: %c%c%c )\n", i, name.data(),
                block(GL_UNIFORM_BLOCK_BINDING), block(GL_UNIFORM_BLOCK_DATA_SIZE),
                block(GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS),
                block(GL_UNIFORM_BLOCK_REFERENCED_BY_VERTEX_SHADER) ? 'V' : '_',
                block(GL_UNIFORM_BLOCK_REFERENCED_BY_GEOMETRY_SHADER) ? 'G' : '_',
                block(GL_UNIFORM_BLOCK_REFERENCED_BY_FRAGMENT_SHADER) ? 'F' : '_');
    }

    // Validating sets a new validate status and can rewrite the info log, so this report changes
    // that program state.
    gl.ValidateProgram(program);
    w.Write("\tProgram validation status: %s\n", parameter(GL_VALIDATE_STATUS) ? "GL_TRUE" : "GL_FALSE");
    GLint logLength = parameter(GL_INFO_LOG_LENGTH);
    if (logLength > 0) {
        std::vector<GLchar> log(size_t(logLength) + 1, '\0');
        gl.GetProgramInfoLog(program, logLength, nullptr, log.data());
        w.Write("\tProgram info log:\n%s%s%s", kRule, log.data(), kRule);
    } else {
        w.Write("\tNo program info log\n");
    }
}

// Reports a shader's stage, status flags, full source with a CRC of it, and its info log.
void OpenGL_LogState_Shader(OpenGlDebugWriter& w, int id)
{
    const ConsoleGL& gl = Console_Functions();
    if (!gl.IsShader(GLuint(id))) {
        w.Write("Shader ID %d is not a valid shader ID!", id);
        return;
    }
    GLuint shader = GLuint(id);
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetShaderiv(shader, name, &value);
        return value;
    };
    w.Write("Shader %d info\n", id);
    GLint type = parameter(GL_SHADER_TYPE);
    // Console_Name yields null for a value outside kShaderKinds, which sends it to the hex branch.
    if (const char* name = Console_Name(kShaderKinds, GLenum(type)))
        w.Write("\tGL_SHADER_TYPE: %s\n", name);
    else
        w.Write("\tGL_SHADER_TYPE: unknown ( 0x%x )\n", unsigned(type));
    w.Write("\tGL_DELETE_STATUS: %s\n", Console_Truth(parameter(GL_DELETE_STATUS)));
    w.Write("\tGL_COMPILE_STATUS: %s\n", Console_Truth(parameter(GL_COMPILE_STATUS)));
    // The reported source length counts the terminating null, so 120 means 119 characters; this is
    // why the printed length subtracts one.
    GLint sourceLength = parameter(GL_SHADER_SOURCE_LENGTH);
    if (sourceLength > 0) {
        std::vector<GLchar> source(size_t(sourceLength) + 1, '\0');
        GLsizei got = 0;
        gl.GetShaderSource(shader, sourceLength, &got, source.data());
        // The CRC covers the returned text up to its first null, so it matches the printed source.
        unsigned crc = CRC::Instance()->GetCRC(source.data(), std::strlen(source.data()));
        w.Write("\tShader source code (length %u characters, CRC: 0x%x):\n%s%s%s", unsigned(sourceLength - 1), crc,
                kRule, source.data(), kRule);
    } else {
        w.Write("\tNo shader source code\n");
    }
    GLint logLength = parameter(GL_INFO_LOG_LENGTH);
    if (logLength > 0) {
        std::vector<GLchar> log(size_t(logLength) + 1, '\0');
        gl.GetShaderInfoLog(shader, logLength + 1, nullptr, log.data());
        w.Write("\tShader info log:\n%s%s%s", kRule, log.data(), kRule);
    } else {
        w.Write("\tNo shader info log\n");
    }
}

// Reads the buffer bound to target, not buffer id; id serves only as the printed label, so the
// caller must have that buffer bound to target.
void OpenGL_LogState_Buffer(OpenGlDebugWriter& w, GLenum target, int id)
{
    const ConsoleGL& gl = Console_Functions();
    auto parameter = [&](GLenum name) {
        GLint value = 0;
        gl.GetBufferParameteriv(target, name, &value);
        return value;
    };
    // The size is read as a 64-bit value so large buffers are not truncated to a GLint.
    GLint64 size = 0;
    gl.GetBufferParameteri64v(target, GL_BUFFER_SIZE, &size);
    w.Write("Buffer ID: %d\n", id);
    w.Write("\tGL_BUFFER_SIZE: %lld\n", static_cast<long long>(size));
    w.Write("\tGL_BUFFER_USAGE: %s\n", Console_NameOrUnknown(kBufferUsages, GLenum(parameter(GL_BUFFER_USAGE))));
    w.Write("\tGL_BUFFER_ACCESS: %s\n", Console_NameOrUnknown(kBufferAccesses, GLenum(parameter(GL_BUFFER_ACCESS))));
    // These are the flags given when a range was mapped; each set bit of the first six is named,
    // and no set bits prints 0.
    GLint flags = parameter(GL_BUFFER_ACCESS_FLAGS);
    std::string bits;
    for (int bit = 0; bit < 6; ++bit)
        if (flags & (1 << bit))
            bits += (bits.empty() ? "" : "|") + std::string(kMapAccessBits[bit]);
    w.Write("\tGL_BUFFER_ACCESS_FLAGS: %s\n", bits.empty() ? "0" : bits.c_str());
    // Offset, length and pointer are read only while the buffer is mapped.
    if (parameter(GL_BUFFER_MAPPED)) {
        GLint64 offset = 0, length = 0;
        void* pointer = nullptr;
        gl.GetBufferParameteri64v(target, GL_BUFFER_MAP_OFFSET, &offset);
        gl.GetBufferParameteri64v(target, GL_BUFFER_MAP_LENGTH, &length);
        gl.GetBufferPointerv(target, GL_BUFFER_MAP_POINTER, &pointer);
        w.Write("\tBuffer range at offset %lld, length %lld is mapped at 0x%x\n", static_cast<long long>(offset),
                static_cast<long long>(length), unsigned(uintptr_t(pointer)));
    } else {
        w.Write("\tBuffer is not mapped\n");
    }
}

// Each console command here runs its report only when Console_RequireContext returns a context,
// and writes to Console_LogTarget.
void OGLC_Framebuffer(int framebufferID)
{
    if (Console_RequireContext())
        OpenGL_LogState_Framebuffer(Console_LogTarget(), framebufferID);
}

void OGLC_Renderbuffer(int renderbufferID)
{
    if (Console_RequireContext())
        OpenGL_LogState_Renderbuffer(Console_LogTarget(), renderbufferID, false);
}

void OGLC_Texture(int stage)
{
    if (Console_RequireContext())
        OpenGL_LogState_Texture(Console_LogTarget(), stage);
}

void OGLC_Program(int programID)
{
    if (Console_RequireContext())
        OpenGL_LogState_Program(Console_LogTarget(), programID);
}

void OGLC_Shader(int shaderID)
{
    if (Console_RequireContext())
        OpenGL_LogState_Shader(Console_LogTarget(), shaderID);
}

// Parses a binding place name, gets the buffer at that place from Console_BufferAt, and reports
// it; a zero result means no buffer and nothing is reported.
void OGLC_Buffer(const char* bindPlace)
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    OpenGlDebugWriter& w = Console_LogTarget();
    ConsoleBindPlace place = Console_ParseBindPlace(bindPlace);
    // For vertex, element and uniform places the report reads the target's current binding
    // directly.
    switch (place.kind) {
    case ConsoleBindPlace::Vertex:
        if (GLint buffer = Console_BufferAt(*gl, place, "No valid OpenGL buffer bound to vertex buffer binding point!.\n"))
            OpenGL_LogState_Buffer(w, GL_ARRAY_BUFFER, buffer);
        break;
    case ConsoleBindPlace::Element:
        if (GLint buffer =
                Console_BufferAt(*gl, place, "No valid OpenGL buffer bound to element buffer binding point!.\n"))
            OpenGL_LogState_Buffer(w, GL_ELEMENT_ARRAY_BUFFER, buffer);
        break;
    case ConsoleBindPlace::Uniform:
        if (GLint buffer =
                Console_BufferAt(*gl, place, "No valid OpenGL buffer bound to uniform buffer binding point!.\n"))
            OpenGL_LogState_Buffer(w, GL_UNIFORM_BUFFER, buffer);
        break;
    // A buffer found through an attribute place is passed to Console_WithBufferBound with
    // GL_ARRAY_BUFFER and its binding query, because OpenGL_LogState_Buffer only reads what is
    // bound to that target.
    case ConsoleBindPlace::Attribute:
        if (GLint buffer = Console_BufferAt(
                *gl, place, "No valid OpenGL buffer bound to this vertex attribute binding point!.\n"))
            Console_WithBufferBound(*gl, GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, buffer,
                                    [&] { OpenGL_LogState_Buffer(w, GL_ARRAY_BUFFER, buffer); });
        break;
    // The indexed uniform case goes through Console_WithBufferBound in the same way, using
    // GL_UNIFORM_BUFFER and its binding query.
    case ConsoleBindPlace::UniformIndex:
        if (GLint buffer =
                Console_BufferAt(*gl, place, "No valid OpenGL buffer bound to this uniform binding point!.\n"))
            Console_WithBufferBound(*gl, GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING, buffer,
                                    [&] { OpenGL_LogState_Buffer(w, GL_UNIFORM_BUFFER, buffer); });
        break;
    case ConsoleBindPlace::Unknown:
        // A null place string is echoed as empty text rather than being passed to the formatter.
        Console_Say("Unrecognized OpenGL buffer binding point '%s'.\n", bindPlace ? bindPlace : "");
        break;
    }
}
