// The state report of the current context: fixed-function state and what
// is bound, section by section. It reads state only; the active texture
// unit it walks is put back.
#include "d3d9/console/consoleInternal.h"

#include <algorithm>
#include <vector>

namespace {

// Returns the shared function table for the public section loggers, which receive only a writer.
// Unlike OGLC_State and OGLC_Binds, these paths do not call Console_RequireContext themselves.
const ConsoleGL& GL()
{
    return Console_Functions();
}

// Writes the depth section as one tab-indented line per query under a plain header, which is the
// layout every section here follows.
void LogDepth(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    w.Write("Depth\n");
    w.Write("\tGL_DEPTH_TEST: %s\n", Console_OnOff(gl.Boolean(GL_DEPTH_TEST)));
    w.Write("\tGL_DEPTH_CLEAR_VALUE: %f\n", double(gl.Float(GL_DEPTH_CLEAR_VALUE)));
    // GL hands the enum back as an integer. It is cast to GLenum so it can be looked up in the
    // compare-function name table.
    w.Write("\tGL_DEPTH_FUNC: %s\n", Console_NameOrUnknown(kConsoleCompareFunctions, GLenum(gl.Integer(GL_DEPTH_FUNC))));
    // The zero fill is what prints if the query leaves the array untouched. GL_DEPTH_RANGE yields
    // two values: near, then far.
    GLfloat range[2] = {};
    gl.GetFloatv(GL_DEPTH_RANGE, range);
    w.Write("\tGL_DEPTH_RANGE: { %f, %f }\n", double(range[0]), double(range[1]));
    // The write mask is a yes/no value, so it goes through Console_Truth. Enable flags use
    // Console_OnOff instead.
    w.Write("\tGL_DEPTH_WRITEMASK: %s\n", Console_Truth(gl.Boolean(GL_DEPTH_WRITEMASK)));
}

// Only the front-face stencil state is queried. The GL_STENCIL_BACK_* values are not read, so a
// two-sided stencil setup shows only its front settings.
void LogStencil(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    w.Write("Stencil Test\n");
    w.Write("\tGL_STENCIL_TEST: %s\n", Console_OnOff(gl.Boolean(GL_STENCIL_TEST)));
    // The clear value, reference and masks are bit patterns, so they print in hex.
    w.Write("\tGL_STENCIL_CLEAR_VALUE: 0x%x\n", unsigned(gl.Integer(GL_STENCIL_CLEAR_VALUE)));
    w.Write("\tGL_STENCIL_FAIL: %s\n", Console_NameOrUnknown(kConsoleStencilOperations, GLenum(gl.Integer(GL_STENCIL_FAIL))));
    w.Write("\tGL_STENCIL_PASS_DEPTH_FAIL: %s\n",
            Console_NameOrUnknown(kConsoleStencilOperations, GLenum(gl.Integer(GL_STENCIL_PASS_DEPTH_FAIL))));
    w.Write("\tGL_STENCIL_PASS_DEPTH_PASS: %s\n",
            Console_NameOrUnknown(kConsoleStencilOperations, GLenum(gl.Integer(GL_STENCIL_PASS_DEPTH_PASS))));
    w.Write("\tGL_STENCIL_FUNC: %s\n", Console_NameOrUnknown(kConsoleCompareFunctions, GLenum(gl.Integer(GL_STENCIL_FUNC))));
    w.Write("\tGL_STENCIL_REF: 0x%x\n", unsigned(gl.Integer(GL_STENCIL_REF)));
    w.Write("\tGL_STENCIL_VALUE_MASK: 0x%x\n", unsigned(gl.Integer(GL_STENCIL_VALUE_MASK)));
    w.Write("\tGL_STENCIL_WRITEMASK: 0x%x\n", unsigned(gl.Integer(GL_STENCIL_WRITEMASK)));
}

// Depth and stencil clear values repeat what LogDepth and LogStencil print. Here the stencil value
// is in decimal, while LogStencil prints it in hex.
void LogClearValues(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    GLfloat color[4] = {};
    gl.GetFloatv(GL_COLOR_CLEAR_VALUE, color);
    w.Write("Clear Colors\n");
    w.Write("\tGL_COLOR_CLEAR_VALUE: ( %f, %f, %f, %f )\n", double(color[0]), double(color[1]), double(color[2]),
            double(color[3]));
    w.Write("\tGL_DEPTH_CLEAR_VALUE: %f\n", double(gl.Float(GL_DEPTH_CLEAR_VALUE)));
    w.Write("\tGL_STENCIL_CLEAR_VALUE: %d\n", gl.Integer(GL_STENCIL_CLEAR_VALUE));
}

// Flags print as on/off. GL_SAMPLE_BUFFERS and GL_SAMPLES print as the integer counts GL reports.
void LogMultisample(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    w.Write("Multisample\n");
    w.Write("\tGL_MULTISAMPLE: %s\n", Console_OnOff(gl.Boolean(GL_MULTISAMPLE)));
    w.Write("\tGL_SAMPLE_ALPHA_TO_COVERAGE: %s\n", Console_OnOff(gl.Boolean(GL_SAMPLE_ALPHA_TO_COVERAGE)));
    w.Write("\tGL_SAMPLE_ALPHA_TO_ONE: %s\n", Console_OnOff(gl.Boolean(GL_SAMPLE_ALPHA_TO_ONE)));
    w.Write("\tGL_SAMPLE_COVERAGE: %s\n", Console_OnOff(gl.Boolean(GL_SAMPLE_COVERAGE)));
    w.Write("\tGL_SAMPLE_COVERAGE_INVERT: %s\n", Console_OnOff(gl.Boolean(GL_SAMPLE_COVERAGE_INVERT)));
    w.Write("\tGL_SAMPLE_COVERAGE_VALUE: %f\n", double(gl.Float(GL_SAMPLE_COVERAGE_VALUE)));
    w.Write("\tGL_SAMPLE_BUFFERS: %d\n", gl.Integer(GL_SAMPLE_BUFFERS));
    w.Write("\tGL_SAMPLES: %d\n", gl.Integer(GL_SAMPLES));
}

// Both rectangles are fetched before anything is written. GL orders each as x, y, width, height.
void LogScissorAndViewport(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    GLint box[4] = {};
    GLint viewport[4] = {};
    gl.GetIntegerv(GL_SCISSOR_BOX, box);
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    w.Write("Scissor Test & Viewport\n");
    w.Write("\tGL_SCISSOR_TEST: %s\n", Console_OnOff(gl.Boolean(GL_SCISSOR_TEST)));
    w.Write("\tGL_SCISSOR_BOX: { %d, %d, %d, %d }\n", box[0], box[1], box[2], box[3]);
    w.Write("\tGL_VIEWPORT: { %d, %d, %d, %d }\n", viewport[0], viewport[1], viewport[2], viewport[3]);
    // A fixed six clip planes are checked, whatever limit the context reports. For example, i = 5
    // queries GL_CLIP_DISTANCE0 + 5, which is GL_CLIP_DISTANCE5.
    for (int i = 0; i < 6; ++i)
        w.Write("\tGL_CLIP_DISTANCE%d: %s\n", i, Console_OnOff(gl.IsEnabled(GLenum(GL_CLIP_DISTANCE0 + i))));
}

void LogBlending(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    // The GL_BLEND line doubles as the section header, with the blend factors indented beneath it.
    // The RGB and alpha parts are read separately, so separate blend functions show both.
    w.Write("GL_BLEND: %s\n", Console_OnOff(gl.IsEnabled(GL_BLEND)));
    w.Write("\tGL_BLEND_SRC_RGB: %s\n", Console_NameOrUnknown(kConsoleBlendFactors, GLenum(gl.Integer(GL_BLEND_SRC_RGB))));
    w.Write("\tGL_BLEND_SRC_ALPHA: %s\n",
            Console_NameOrUnknown(kConsoleBlendFactors, GLenum(gl.Integer(GL_BLEND_SRC_ALPHA))));
    w.Write("\tGL_BLEND_DST_RGB: %s\n", Console_NameOrUnknown(kConsoleBlendFactors, GLenum(gl.Integer(GL_BLEND_DST_RGB))));
    w.Write("\tGL_BLEND_DST_ALPHA: %s\n",
            Console_NameOrUnknown(kConsoleBlendFactors, GLenum(gl.Integer(GL_BLEND_DST_ALPHA))));
    GLfloat color[4] = {};
    // The constant blend color is only used by the constant-color blend factors, but it is printed
    // whatever factors are set.
    gl.GetFloatv(GL_BLEND_COLOR, color);
    w.Write("\tGL_BLEND_COLOR: ( %f, %f, %f, %f )\n", double(color[0]), double(color[1]), double(color[2]),
            double(color[3]));
    w.Write("\tGL_BLEND_EQUATION_RGB: %s\n",
            Console_NameOrUnknown(kConsoleBlendEquations, GLenum(gl.Integer(GL_BLEND_EQUATION_RGB))));
    w.Write("\tGL_BLEND_EQUATION_ALPHA: %s\n",
            Console_NameOrUnknown(kConsoleBlendEquations, GLenum(gl.Integer(GL_BLEND_EQUATION_ALPHA))));
}

void LogHints(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    // Each entry pairs a hint target's enum value with the label to print. The loop below reads
    // these through hint.value and hint.name.
    static const ConsoleGLName kHints[] = {
        QIN_CONSOLE_NAME(GL_LINE_SMOOTH_HINT),
        QIN_CONSOLE_NAME(GL_POLYGON_SMOOTH_HINT),
        QIN_CONSOLE_NAME(GL_TEXTURE_COMPRESSION_HINT),
        QIN_CONSOLE_NAME(GL_FRAGMENT_SHADER_DERIVATIVE_HINT),
    };
    w.Write("Hints\n");
    for (const ConsoleGLName& hint : kHints) {
        GLint mode = gl.Integer(hint.value);
        // A mode found in the hint-mode table prints by name. Anything else prints as raw hex
        // instead of being dropped.
        if (const char* name = Console_Name(kConsoleHintModes, GLenum(mode)))
            w.Write("\t%s: %s\n", hint.name, name);
        else
            w.Write("\t%s: 0x%x\n", hint.name, unsigned(mode));
    }
}

void LogLimits(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    // Every entry is read with a single-integer query, so only single-valued limits can go in this
    // table. Entries given as braces supply their own printed label.
    static const ConsoleGLName kLimits[] = {
        {GL_SUBPIXEL_BITS, "GL_SUBPIXEL_BIT"},
        QIN_CONSOLE_NAME(GL_MAX_3D_TEXTURE_SIZE),
        QIN_CONSOLE_NAME(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS),
        QIN_CONSOLE_NAME(GL_MAX_CUBE_MAP_TEXTURE_SIZE),
        QIN_CONSOLE_NAME(GL_MAX_ELEMENTS_INDICES),
        QIN_CONSOLE_NAME(GL_MAX_ELEMENTS_VERTICES),
        QIN_CONSOLE_NAME(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS),
        QIN_CONSOLE_NAME(GL_MAX_TEXTURE_IMAGE_UNITS),
        QIN_CONSOLE_NAME(GL_MAX_TEXTURE_LOD_BIAS),
        {kConsoleGLMaxAnisotropy, "GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT"},
        QIN_CONSOLE_NAME(GL_MAX_TEXTURE_SIZE),
        QIN_CONSOLE_NAME(GL_MAX_VERTEX_ATTRIBS),
        QIN_CONSOLE_NAME(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS),
        QIN_CONSOLE_NAME(GL_MAX_VERTEX_UNIFORM_COMPONENTS),
    };
    w.Write("Limits\n");
    for (const ConsoleGLName& limit : kLimits)
        w.Write("\t%s: %d\n", limit.name, gl.Integer(limit.value));
    // GL_MAX_VIEWPORT_DIMS returns a width and a height, so it cannot go through the one-value
    // table above.
    GLint dims[2] = {};
    gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    w.Write("\tGL_MAX_VIEWPORT_DIMS: { %d, %d }\n", dims[0], dims[1]);
    GLint count = gl.Integer(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
    w.Write("\tGL_NUM_COMPRESSED_TEXTURE_FORMATS: %d\n", count);
    w.Write("\t{\n");
    // A negative count is clamped to zero before it becomes a size_t, so it cannot wrap to a huge
    // allocation. For example, count = -1 gives an empty vector and prints an empty pair of
    // braces.
    std::vector<GLint> formats(size_t(std::max(count, 0)));
    // The format list is only queried when there is room for it, so GL is never handed an empty
    // buffer.
    if (!formats.empty())
        gl.GetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats.data());
    for (GLint format : formats) {
        // Formats the name table does not know print as hex, so every reported format still
        // appears.
        if (const char* name = Console_Name(kConsoleCompressedFormats, GLenum(format)))
            w.Write("\t\t%s\n", name);
        else
            w.Write("\t\t0x%x\n", unsigned(format));
    }
    w.Write("\t}\n");
}

void LogLines(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    // Both ranges are fetched up front. GL reports each as a minimum and a maximum width.
    GLfloat aliased[2] = {};
    GLfloat range[2] = {};
    gl.GetFloatv(GL_ALIASED_LINE_WIDTH_RANGE, aliased);
    gl.GetFloatv(GL_LINE_WIDTH_RANGE, range);
    w.Write("Lines\n");
    w.Write("\tGL_LINE_WIDTH: %f\n", double(gl.Float(GL_LINE_WIDTH)));
    w.Write("\tGL_ALIASED_LINE_WIDTH_RANGE: { %f, %f }\n", double(aliased[0]), double(aliased[1]));
    w.Write("\tGL_LINE_SMOOTH: %s\n", Console_OnOff(gl.Boolean(GL_LINE_SMOOTH)));
    w.Write("\tGL_LINE_WIDTH_GRANULARITY: %f\n", double(gl.Float(GL_LINE_WIDTH_GRANULARITY)));
    w.Write("\tGL_LINE_WIDTH_RANGE: { %f, %f }\n", double(range[0]), double(range[1]));
}

// The mode is printed even when GL_COLOR_LOGIC_OP is off.
void LogLogicOps(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    w.Write("Logic Ops\n");
    w.Write("\tGL_COLOR_LOGIC_OP: %s\n", Console_OnOff(gl.Boolean(GL_COLOR_LOGIC_OP)));
    w.Write("\tGL_LOGIC_OP_MODE: %s\n",
            Console_NameOrUnknown(kConsoleLogicOperations, GLenum(gl.Integer(GL_LOGIC_OP_MODE))));
}

// Pack settings govern reads from GL into client memory, and unpack settings govern uploads. Flags
// print as true/false, the rest as integers.
void LogPixelModes(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    w.Write("Pixel Mode\n");
    w.Write("\tGL_PACK_ALIGNMENT: %d\n", gl.Integer(GL_PACK_ALIGNMENT));
    w.Write("\tGL_PACK_IMAGE_HEIGHT: %d\n", gl.Integer(GL_PACK_IMAGE_HEIGHT));
    w.Write("\tGL_PACK_LSB_FIRST: %s\n", Console_Truth(gl.Boolean(GL_PACK_LSB_FIRST)));
    w.Write("\tGL_PACK_ROW_LENGTH: %d\n", gl.Integer(GL_PACK_ROW_LENGTH));
    w.Write("\tGL_PACK_SKIP_IMAGES: %d\n", gl.Integer(GL_PACK_SKIP_IMAGES));
    w.Write("\tGL_PACK_SKIP_PIXELS: %d\n", gl.Integer(GL_PACK_SKIP_PIXELS));
    w.Write("\tGL_PACK_SKIP_ROWS: %d\n", gl.Integer(GL_PACK_SKIP_ROWS));
    w.Write("\tGL_PACK_SWAP_BYTES: %s\n", Console_Truth(gl.Boolean(GL_PACK_SWAP_BYTES)));
    w.Write("\tGL_UNPACK_ALIGNMENTS: %d\n", gl.Integer(GL_UNPACK_ALIGNMENT));
    // kConsoleGLUnpackClientStorageApple is a named constant rather than a standard GL enum. It is
    // queried like the others.
    w.Write("\tGL_UNPACK_CLIENT_STORAGE_APPLE: %s\n", Console_Truth(gl.Boolean(kConsoleGLUnpackClientStorageApple)));
    w.Write("\tGL_UNPACK_IMAGE_HEIGHT: %d\n", gl.Integer(GL_UNPACK_IMAGE_HEIGHT));
    w.Write("\tGL_UNPACK_LSB_FIRST: %s\n", Console_Truth(gl.Boolean(GL_UNPACK_LSB_FIRST)));
    w.Write("\tGL_UNPACK_ROW_LENGTH: %d\n", gl.Integer(GL_UNPACK_ROW_LENGTH));
    w.Write("\tGL_UNPACK_SKIP_IMAGES: %d\n", gl.Integer(GL_UNPACK_SKIP_IMAGES));
    w.Write("\tGL_UNPACK_SKIP_ROWS: %d\n", gl.Integer(GL_UNPACK_SKIP_ROWS));
    w.Write("\tGL_UNPACK_SWAP_BYTES: %s\n", Console_Truth(gl.Boolean(GL_UNPACK_SWAP_BYTES)));
}

void LogPoints(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    GLfloat range[2] = {};
    // GL_POINT_SIZE_RANGE is reported as a minimum and a maximum size.
    gl.GetFloatv(GL_POINT_SIZE_RANGE, range);
    w.Write("Points\n");
    w.Write("\tGL_POINT_SIZE: %f\n", double(gl.Float(GL_POINT_SIZE)));
    w.Write("\tGL_POINT_SIZE_RANGE: { %f, %f }\n", double(range[0]), double(range[1]));
}

void LogPolygons(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    w.Write("Polygons\n");
    w.Write("\tGL_POLYGON_OFFSET_FACTOR: %f\n", double(gl.Float(GL_POLYGON_OFFSET_FACTOR)));
    w.Write("\tGL_CULL_FACE: %s\n", Console_Truth(gl.Boolean(GL_CULL_FACE)));
    // Cull mode and front face use Console_Name with an explicit hex fallback, so an unrecognised
    // value still shows its number.
    GLint cull = gl.Integer(GL_CULL_FACE_MODE);
    if (const char* name = Console_Name(kConsoleCullFaces, GLenum(cull)))
        w.Write("\tGL_CULL_FACE_MODE: %s\n", name);
    else
        w.Write("\tGL_CULL_FACE_MODE: 0x%x\n", unsigned(cull));
    GLint front = gl.Integer(GL_FRONT_FACE);
    if (const char* name = Console_Name(kConsoleFrontFaces, GLenum(front)))
        w.Write("\tGL_FRONT_FACE: %s\n", name);
    else
        w.Write("\tGL_FRONT_FACE: 0x%x\n", unsigned(front));
    w.Write("\tGL_POLYGON_OFFSET_FILL: %s\n", Console_OnOff(gl.Boolean(GL_POLYGON_OFFSET_FILL)));
    w.Write("\tGL_POLYGON_OFFSET_LINE: %s\n", Console_OnOff(gl.Boolean(GL_POLYGON_OFFSET_LINE)));
    w.Write("\tGL_POLYGON_OFFSET_POINT: %s\n", Console_OnOff(gl.Boolean(GL_POLYGON_OFFSET_POINT)));
    w.Write("\tGL_POLYGON_OFFSET_UNITS: %f\n", double(gl.Float(GL_POLYGON_OFFSET_UNITS)));
    w.Write("\tGL_POLYGON_SMOOTH: %s\n", Console_OnOff(gl.Boolean(GL_POLYGON_SMOOTH)));
}

void LogProgram(OpenGlDebugWriter& w, const ConsoleGL& gl)
{
    w.Write("Program\n");
    // 0 means no program object is in use.
    w.Write("\tGL_CURRENT_PROGRAM: %d\n", gl.Integer(GL_CURRENT_PROGRAM));
}

// The read buffer's or a draw buffer's name in the lookup the bound
// framebuffer chooses; null when it does not know the value.
const char* BufferName(GLint framebuffer, GLenum value, bool read)
{
    // A nonzero binding is a framebuffer object, whose buffers are attachment enums. Zero is the
    // default framebuffer, whose read and draw buffers are looked up in separate screen tables.
    if (framebuffer)
        return Console_Name(kConsoleFramebufferAttachments, value);
    return read ? Console_Name(kConsoleScreenReadBuffers, value) : Console_Name(kConsoleScreenBuffers, value);
}

} // namespace

// Lists the draw buffer slots and the read buffer. Each side names its buffers using its own
// framebuffer binding, since the read and draw framebuffers can differ.
void OpenGL_LogState_RenderTargets(OpenGlDebugWriter& w)
{
    const ConsoleGL& gl = GL();
    w.Write("Render Targets\n");
    // Read once and passed to every draw-buffer lookup below.
    GLint drawFramebuffer = gl.Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    GLint maximum = gl.Integer(GL_MAX_DRAW_BUFFERS);
    w.Write("\tGL_MAX_DRAW_BUFFERS: %d\n", maximum);
    for (GLint i = 0; i < maximum; ++i) {
        GLint buffer = gl.Integer(GLenum(GL_DRAW_BUFFER0 + i));
        // Unused slots are skipped. For example, with GL_MAX_DRAW_BUFFERS at 8 and only slot 0
        // set, a single GL_DRAW_BUFFER0 line prints.
        if (buffer == GL_NONE)
            continue;
        if (const char* name = BufferName(drawFramebuffer, GLenum(buffer), false))
            w.Write("\t\tGL_DRAW_BUFFER%d: %s\n", i, name);
        else
            w.Write("\t\tGL_DRAW_BUFFER%d: 0x%x\n", i, unsigned(buffer));
    }
    // The read buffer is named through the read binding, not the draw binding above.
    GLint readFramebuffer = gl.Integer(GL_READ_FRAMEBUFFER_BINDING);
    GLint readBuffer = gl.Integer(GL_READ_BUFFER);
    if (const char* name = BufferName(readFramebuffer, GLenum(readBuffer), true))
        w.Write("\tGL_READ_BUFFER: %s\n", name);
    else
        w.Write("\tGL_READ_BUFFER: 0x%x\n", unsigned(readBuffer));
}

// Prints the per-buffer color write masks, then the depth and stencil masks that LogDepth and
// LogStencil also show.
void OpenGL_LogState_BufferMask(OpenGlDebugWriter& w)
{
    const ConsoleGL& gl = GL();
    w.Write("Buffer Masks\n");
    GLint maximum = gl.Integer(GL_MAX_DRAW_BUFFERS);
    w.Write("\tGL_MAX_DRAW_BUFFERS: %d\n", maximum);
    for (GLint i = 0; i < maximum; ++i) {
        GLboolean mask[4] = {};
        // The indexed query reads the mask of draw buffer i. The four flags are red, green, blue,
        // alpha.
        gl.GetBooleani_v(GL_COLOR_WRITEMASK, GLuint(i), mask);
        w.Write("\t\tGL_COLOR_WRITEMASK for buffer %d: ( %s, %s, %s, %s )\n", i, Console_Truth(mask[0]),
                Console_Truth(mask[1]), Console_Truth(mask[2]), Console_Truth(mask[3]));
    }
    w.Write("\tGL_DEPTH_WRITEMASK: %s\n", Console_Truth(gl.Boolean(GL_DEPTH_WRITEMASK)));
    w.Write("\tGL_STENCIL_VALUE_MASK: 0x%x\n", unsigned(gl.Integer(GL_STENCIL_VALUE_MASK)));
    w.Write("\tGL_STENCIL_WRITEMASK: 0x%x\n", unsigned(gl.Integer(GL_STENCIL_WRITEMASK)));
}

// Walks every generic vertex attribute up to the reported limit. An enabled array prints its full
// array description. A disabled one prints its current constant value instead, since that is what
// a draw would read for it.
void OpenGL_LogState_VertexArrays(OpenGlDebugWriter& w)
{
    const ConsoleGL& gl = GL();
    GLint maximum = gl.Integer(GL_MAX_VERTEX_ATTRIBS);
    w.Write("GL_MAX_VERTEX_ATTRIBS: %d\n", maximum);
    for (GLint i = 0; i < maximum; ++i) {
        // Captures i by reference, so each call reads the attribute of the current iteration. It
        // returns 0 if the query writes nothing.
        auto attribute = [&](GLenum name) {
            GLint value = 0;
            gl.GetVertexAttribiv(GLuint(i), name, &value);
            return value;
        };
        w.Write("Vertex Attrib Array %d\n", i);
        if (attribute(GL_VERTEX_ATTRIB_ARRAY_ENABLED)) {
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_ENABLED: TRUE\n");
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_SIZE: %d\n", attribute(GL_VERTEX_ATTRIB_ARRAY_SIZE));
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_STRIDE: %d\n", attribute(GL_VERTEX_ATTRIB_ARRAY_STRIDE));
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_TYPE: %s\n",
                    Console_NameOrUnknown(kConsoleAttributeTypes, GLenum(attribute(GL_VERTEX_ATTRIB_ARRAY_TYPE))));
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_NORMALIZED: %s\n",
                    Console_Truth(attribute(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED)));
            void* pointer = nullptr;
            // With a buffer bound, this value is an offset into that buffer rather than a client
            // address. It prints as hex.
            gl.GetVertexAttribPointerv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_POINTER: 0x%x\n", unsigned(uintptr_t(pointer)));
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING: %d\n", attribute(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING));
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_INTEGER: %s\n", Console_Truth(attribute(GL_VERTEX_ATTRIB_ARRAY_INTEGER)));
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_DIVISOR: %d\n", attribute(GL_VERTEX_ATTRIB_ARRAY_DIVISOR));
        } else {
            // The same current value is read two ways, as floats and as unsigned integers, since
            // the code does not know which type was last set. The reader picks the one that makes
            // sense.
            GLfloat values[4] = {};
            GLuint integers[4] = {};
            gl.GetVertexAttribfv(GLuint(i), GL_CURRENT_VERTEX_ATTRIB, values);
            gl.GetVertexAttribIuiv(GLuint(i), GL_CURRENT_VERTEX_ATTRIB, integers);
            w.Write("\tGL_VERTEX_ATTRIB_ARRAY_ENABLED: FALSE\n");
            w.Write("\tGL_CURRENT_VERTEX_ATTRIB (assumming float): { %f, %f, %f, %f }\n", double(values[0]),
                    double(values[1]), double(values[2]), double(values[3]));
            w.Write("\tGL_CURRENT_VERTEX_ATTRIB (assumming uint32): { %u, %u, %u, %u }\n", integers[0], integers[1],
                    integers[2], integers[3]);
        }
    }
}

// Prints the plain binding points, then the indexed uniform-buffer slots that hold a buffer, then
// the pixel, framebuffer and renderbuffer bindings.
void OpenGL_LogState_BufferObjectBindings(OpenGlDebugWriter& w)
{
    const ConsoleGL& gl = GL();
    w.Write("Buffer Object Bindings\n");
    static const ConsoleGLName kFirst[] = {
        QIN_CONSOLE_NAME(GL_ARRAY_BUFFER_BINDING),
        QIN_CONSOLE_NAME(GL_VERTEX_ARRAY_BINDING),
        QIN_CONSOLE_NAME(GL_ELEMENT_ARRAY_BUFFER_BINDING),
        QIN_CONSOLE_NAME(GL_UNIFORM_BUFFER_BINDING),
    };
    for (const ConsoleGLName& binding : kFirst)
        w.Write("\t%s: %d\n", binding.name, gl.Integer(binding.value));
    GLint maximum = gl.Integer(GL_MAX_UNIFORM_BUFFER_BINDINGS);
    w.Write("\tGL_MAX_UNIFORM_BUFFER_BINDINGS: %d\n", maximum);
    // At most 60 slots are walked. For example, with a limit of 84 only indices 0 to 59 are
    // checked, and empty ones (buffer 0) are skipped.
    for (GLint i = 0; i < std::min(maximum, 60); ++i) {
        GLint buffer = 0;
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(i), &buffer);
        if (!buffer)
            continue;
        GLint start = 0;
        GLint size = 0;
        // Start and size are only fetched for slots that hold a buffer. A size of 0 is what GL
        // reports when the whole buffer is bound.
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, GLuint(i), &start);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, GLuint(i), &size);
        w.Write("\t\tIndexed GL_UNIFORM_BUFFER_BINDING for index %d: %d ( start: %d, size: %d )\n", i, buffer, start,
                size);
    }
    static const ConsoleGLName kLast[] = {
        QIN_CONSOLE_NAME(GL_PIXEL_PACK_BUFFER_BINDING),  QIN_CONSOLE_NAME(GL_PIXEL_UNPACK_BUFFER_BINDING),
        QIN_CONSOLE_NAME(GL_DRAW_FRAMEBUFFER_BINDING),   QIN_CONSOLE_NAME(GL_READ_FRAMEBUFFER_BINDING),
        QIN_CONSOLE_NAME(GL_RENDERBUFFER_BINDING),
    };
    for (const ConsoleGLName& binding : kLast)
        w.Write("\t%s: %d\n", binding.name, gl.Integer(binding.value));
}

// Texture bindings are per unit and can only be queried for the active unit. So this selects each
// unit in turn, then puts the original one back.
void OpenGL_LogState_Textures(OpenGlDebugWriter& w)
{
    const ConsoleGL& gl = GL();
    w.Write("Textures\n");
    GLint active = gl.Integer(GL_ACTIVE_TEXTURE);
    GLint units = gl.Integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    // Printed as the raw enum value (GL_TEXTURE0 plus the unit index), not as a unit number.
    w.Write("\tGL_ACTIVE_TEXTURE: %d\n", active);
    w.Write("\tGL_MAX_TEXTURE_IMAGE_UNITS: %d\n", units);
    w.Write("\tGL_MAX_VERTEX_TEXTURE_IMAGE_UNITS: %d\n", gl.Integer(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS));
    static const ConsoleGLName kBindings[] = {
        {GL_TEXTURE_BINDING_1D, "1D"},
        {GL_TEXTURE_BINDING_2D, "2D"},
        {GL_TEXTURE_BINDING_3D, "3D"},
        {GL_TEXTURE_BINDING_CUBE_MAP, "CUBE_MAP"},
    };
    // At most 16 units are visited, even if the context reports more.
    for (GLint unit = 0; unit < std::min(units, 16); ++unit) {
        gl.ActiveTexture(GLenum(GL_TEXTURE0 + unit));
        // Only targets with a nonzero texture bound are printed, so idle units produce no lines.
        for (const ConsoleGLName& binding : kBindings)
            if (GLint texture = gl.Integer(binding.value))
                w.Write("\t\tUnit %2d : GL_TEXTURE_BINDING_%s: %d\n", unit, binding.name, texture);
    }
    // Restoring the saved unit matters: without it, later texture calls in the caller would act on
    // the last unit walked here.
    gl.ActiveTexture(GLenum(active));
}

// Writes the optional event line, then the framebuffer-related sections. A full report then adds
// arrays, blending, bindings, limits, rasterisation modes, textures and the program.
void OGLC_State(bool fullStateForDraw, const char* eventText)
{
    // Runs before the context check, so it is called even when no report follows.
    OGLC_Error();
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    OpenGlDebugWriter& w = Console_LogTarget();
    // A null eventText just omits the event line.
    if (eventText)
        w.Write("Event: %s\n", eventText);
    OpenGL_LogState_RenderTargets(w);
    LogDepth(w, *gl);
    LogStencil(w, *gl);
    OpenGL_LogState_BufferMask(w);
    LogClearValues(w, *gl);
    LogMultisample(w, *gl);
    LogScissorAndViewport(w, *gl);
    // A short report stops here, after render targets, depth, stencil, masks, clear values,
    // multisample and scissor/viewport.
    if (!fullStateForDraw)
        return;
    OpenGL_LogState_VertexArrays(w);
    LogBlending(w, *gl);
    OpenGL_LogState_BufferObjectBindings(w);
    LogHints(w, *gl);
    LogLimits(w, *gl);
    LogLines(w, *gl);
    LogLogicOps(w, *gl);
    LogPixelModes(w, *gl);
    LogPoints(w, *gl);
    LogPolygons(w, *gl);
    OpenGL_LogState_Textures(w);
    LogProgram(w, *gl);
}

// Prints only the binding-related sections: arrays, buffer objects, render targets, masks,
// textures and the program. Unlike OGLC_State it does not call OGLC_Error first.
void OGLC_Binds()
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    OpenGlDebugWriter& w = Console_LogTarget();
    OpenGL_LogState_VertexArrays(w);
    OpenGL_LogState_BufferObjectBindings(w);
    OpenGL_LogState_RenderTargets(w);
    OpenGL_LogState_BufferMask(w);
    OpenGL_LogState_Textures(w);
    LogProgram(w, *gl);
}
