// Buffer content dumps: an element buffer as indices, a vertex buffer
// through the attributes that read it over the current draw's range, and
// a uniform buffer as the block of its size the device fills. Buffers are
// read by mapping them, and never while the game has them mapped.
#include "d3d9/console/consoleInternal.h"

#include "d3d9/displayServices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Each stream's byte offset in its buffer, subtracted from an attribute's pointer to get its
// offset within the vertex. Attributes 16 and up use 0.
int debugCurrentSourceOffset[16] = {};
// The draw's first vertex and vertex count choose the rows dumped; a nonzero instance count
// replaces them when the lowest-numbered matching attribute is instanced.
int debugCurrentDrawStartVertex = 0;
int debugCurrentDrawVertexCount = 0;
int debugCurrentDrawInstanceCount = 0;
int debugCurrentDrawIndexBufferOffset = -1;

namespace {

const char* const kIndexRule = "=========================================================================\n";

// False with no registered device, which reads the buffer as 16-bit.
bool IndexBufferIs32bit(int buffer)
{
    Direct3DDevice9Display* device = D3D9_RegisteredDevice();
    return device && device->IndexBufferIs32bit(buffer);
}

// Expects the buffer bound to GL_ELEMENT_ARRAY_BUFFER. It maps the whole buffer read-only, prints
// twenty indices per line, and gives the lowest and highest index at the end.
void DumpElementBuffer(const ConsoleGL& gl, GLint buffer, const std::string& path)
{
    GLint mapped = 0;
    gl.GetBufferParameteriv(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_MAPPED, &mapped);
    if (mapped) {
        Console_Say("Can't map element buffer %d, as it's currently mapped!.\n", buffer);
        return;
    }
    bool wide = IndexBufferIs32bit(buffer);
    GLint64 size = 0;
    gl.GetBufferParameteri64v(GL_ELEMENT_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // An empty buffer is not mapped and is reported as a failed map.
    const void* data = size > 0 ? gl.MapBufferRange(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT)
                                : nullptr;
    if (!data) {
        Console_Say("Failed to map element buffer %d through gl3MapBufferRange()!.\n", buffer);
        return;
    }
    // A trailing partial index is dropped: 11 bytes of 16-bit indices give 5.
    int count = int(wide ? size / 4 : size / 2);
    OpenGlDebugWriter_File w(path);
    w.Write("Index buffer %d, size %u, element count %d, %s\n\n", buffer, unsigned(size), count,
            wide ? "32-bit" : "16-bit");
    w.Write("%s", kIndexRule);
    // Starts at the largest 32-bit value so the first index replaces it; with no whole index, as
    // with a one-byte 16-bit buffer, both start values print unchanged.
    unsigned long lowest = 4294967295ul, highest = 0;
    std::string line;
    for (int i = 0; i < count; ++i) {
        unsigned long value;
        if (wide) {
            std::uint32_t index;
            // memcpy reads each index whatever the alignment of the mapped pointer.
            std::memcpy(&index, static_cast<const std::uint8_t*>(data) + size_t(i) * 4, 4);
            value = index;
        } else {
            std::uint16_t index;
            std::memcpy(&index, static_cast<const std::uint8_t*>(data) + size_t(i) * 2, 2);
            value = index;
        }
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        // Index 0 opens a line with a tab and index 19 closes it with a trailing comma, so each
        // full line holds twenty values.
        line += Console_Format(i % 20 == 0 ? "\t%lu" : ", %lu", value);
        if (i % 20 == 19) {
            w.Write("%s,\n", line.c_str());
            line.clear();
        }
    }
    // Writes the last partial line, if any.
    if (!line.empty())
        w.Write("%s\n", line.c_str());
    w.Write("%s", kIndexRule);
    w.Write("Lowest value in buffer: %lu, highest: %lu\n", lowest, highest);
    gl.UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
}

// The uniform blocks the device fills, told apart by their sizes.
class UniformReader {
public:
    // Reads consecutive values from the start of mData with no end check, so each layout in
    // WriteUniformBlock must read no more than its case's size.
    UniformReader(OpenGlDebugWriter& w, const std::uint8_t* data) : mW(w), mData(data) {}
    float F() { return Take<float>(); }
    int I() { return Take<int>(); }
    void Vector(const char* label)
    {
        // Braced initialisation evaluates left to right, so the four floats land in buffer order;
        // as function arguments their order would be unspecified.
        float v[4] = {F(), F(), F(), F()};
        mW.Write("%s{ %f, %f, %f, %f }\n", label, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    }
    void Matrix(const char* label, int rows = 4)
    {
        mW.Write("%s", label);
        for (int r = 0; r < rows; ++r) {
            float v[4] = {F(), F(), F(), F()};
            mW.Write("\t{ %f, %f, %f, %f }\n", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
        }
    }

private:
    template <typename T>
    T Take()
    {
        T value;
        // memcpy allows any alignment; mAt then moves past the value read.
        std::memcpy(&value, mData + mAt, sizeof value);
        mAt += sizeof value;
        return value;
    }
    OpenGlDebugWriter& mW;
    const std::uint8_t* mData;
    size_t mAt = 0;
};

// Exactly the sizes WriteUniformBlock has a layout for; any other size is reported and not
// written.
bool UniformSizeKnown(GLint size)
{
    switch (size) {
    case 24:
    case 64:
    case 144:
    case 256:
    case 320:
    case 400:
    case 1632:
    case 4096: return true;
    default: return false;
    }
}

// The size alone picks the layout, and each case reads exactly that many bytes: 144 is two vectors
// (32), four floats (16) and six clip planes (96); 1632 is twelve matrices (768), eight lights of
// 96 bytes (768), an ambient vector (16) and a material of 80 bytes.
void WriteUniformBlock(OpenGlDebugWriter& w, const std::uint8_t* data, GLint size)
{
    UniformReader r(w, data);
    switch (size) {
    case 24:
        r.Vector("BumpEnvMatrix: ");
        w.Write("LuminanceScale: %f\n", double(r.F()));
        w.Write("LuminanceOffset: %f\n", double(r.F()));
        break;
    case 64:
        for (int i = 0; i < 16; ++i) {
            int value = r.I();
            w.Write("%04d: %d (%s)\n", i, value, value ? "TRUE" : "FALSE");
        }
        break;
    case 144:
        r.Vector("PositionFix: ");
        r.Vector("OpenGL_FogColor: ");
        w.Write("OpenGL_FogDensity: %f\n", double(r.F()));
        w.Write("OpenGL_FogEnd: %f\n", double(r.F()));
        w.Write("OpenGL_FogScale: %f\n", double(r.F()));
        w.Write("AlphaRef: %f\n", double(r.F()));
        for (int i = 0; i < 6; ++i)
            r.Vector(Console_Format("OpenGL_ClipPlanes[%d]: ", i).c_str());
        break;
    case 256:
        for (int i = 0; i < 16; ++i) {
            int v[4] = {r.I(), r.I(), r.I(), r.I()};
            w.Write("%04d: ( %d, %d, %d, %d )\n", i, v[0], v[1], v[2], v[3]);
        }
        break;
    case 320:
        r.Matrix("OpenGL_ModelViewMatrix:\n");
        r.Matrix("OpenGL_ProjectionMatrix:\n");
        r.Matrix("OpenGL_ModelViewProjectionMatrix:\n");
        r.Matrix("ViewTransform:\n");
        r.Vector("ViewportSizes: ");
        r.Matrix("OpenGL_NormalMatrix:\n", 3);
        break;
    case 400:
        for (int i = 0; i < 8; ++i)
            r.Vector(Console_Format("TextureStageConstant[%d]: ", i).c_str());
        r.Vector("TextureFactor: ");
        for (int i = 0; i < 8; ++i)
            r.Vector(Console_Format("LuminanceScaleOffset[%d]: ", i).c_str());
        for (int i = 0; i < 8; ++i)
            r.Vector(Console_Format("BumpEnvMap[%d]: ", i).c_str());
        break;
    case 1632:
        for (int i = 0; i < 8; ++i)
            r.Matrix(Console_Format("OpenGL_TextureMatrix[%d]:\n", i).c_str());
        for (int i = 0; i < 4; ++i)
            r.Matrix(Console_Format("WorldTransforms[%d]:\n", i).c_str());
        for (int i = 0; i < 8; ++i) {
            w.Write("OpenGL_LightSource[%d]:\n", i);
            r.Vector("\tAmbient: ");
            r.Vector("\tDiffuse: ");
            r.Vector("\tSpecular: ");
            r.Vector("\tPosition: ");
            // The spot direction is three floats, not a full vector, so the eight that follow keep
            // each light at 96 bytes.
            float d[3] = {r.F(), r.F(), r.F()};
            w.Write("\tSpotDirection: { %f, %f, %f }\n", double(d[0]), double(d[1]), double(d[2]));
            w.Write("\tSpotExponent: %f\n", double(r.F()));
            w.Write("\tSpotCosCutoff: %f\n", double(r.F()));
            w.Write("\tConstantAttenuation: %f\n", double(r.F()));
            w.Write("\tLinearAttenuation: %f\n", double(r.F()));
            w.Write("\tQuadraticAttenuation: %f\n", double(r.F()));
        }
        r.Vector("OpenGL_LightModelAmbient: ");
        w.Write("OpenGL_Material:\n");
        r.Vector("\tEmission: ");
        r.Vector("\tAmbient: ");
        r.Vector("\tDiffuse: ");
        r.Vector("\tSpecular: ");
        w.Write("\tShininess: %f\n", double(r.F()));
        {
            float p[3] = {r.F(), r.F(), r.F()};
            w.Write("\tpadding (unused): %f, %f, %f\n", double(p[0]), double(p[1]), double(p[2]));
        }
        break;
    case 4096:
        for (int i = 0; i < 256; ++i) {
            float v[4] = {r.F(), r.F(), r.F(), r.F()};
            w.Write("%04d: ( %f, %f, %f, %f )\n", i, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
        }
        break;
    }
}

// The uniform block at binding point `index`, whose buffer is bound to
// GL_UNIFORM_BUFFER.
void DumpUniformBuffer(const ConsoleGL& gl, int index, GLint buffer, const std::string& path)
{
    GLint mapped = 0;
    gl.GetBufferParameteriv(GL_UNIFORM_BUFFER, GL_BUFFER_MAPPED, &mapped);
    if (mapped) {
        Console_Say("Uniform buffer %d already mapped!!.\n", buffer);
    } else {
        GLint start = 0, size = 0;
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_START, GLuint(index), &start);
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_SIZE, GLuint(index), &size);
        if (size == 0) {
            // Bound whole: the range is the buffer.
            GLint64 whole = 0;
            gl.GetBufferParameteri64v(GL_UNIFORM_BUFFER, GL_BUFFER_SIZE, &whole);
            size = GLint(whole);
        }
        // Only the bound range is mapped, so the layout is read from the range's first byte.
        const void* data =
            size > 0 ? gl.MapBufferRange(GL_UNIFORM_BUFFER, start, size, GL_MAP_READ_BIT) : nullptr;
        if (!data) {
            Console_Say("Failed to map uniform buffer %d through gl3MapBufferRange()!.\n", buffer);
        } else {
            // A file is made only for a known size; an unknown size is still unmapped below.
            if (UniformSizeKnown(size)) {
                OpenGlDebugWriter_File w(path);
                WriteUniformBlock(w, static_cast<const std::uint8_t*>(data), size);
            } else {
                Console_Say("Unrecognized size of uniform buffer: %d! Can't interpret it.\n", size);
            }
            gl.UnmapBuffer(GL_UNIFORM_BUFFER);
        }
    }
}

// One enabled attribute reading the dumped buffer, with its GL state and where it sits in the
// vertex.
struct VertexAttribInfo {
    int index;
    int stride;
    GLenum type;
    int count;
    // With a buffer bound, the attribute pointer is a byte position in that buffer.
    std::int64_t pointer;
    std::int64_t offset; // within the vertex
    bool integer;
    bool normalized;
    // Set when the attribute is left out of the value rows.
    bool skip;
    bool instanced;
};

// Bytes per component, or 0 for types not listed, which gives such attributes a size of 0 in the
// range checks.
int ComponentSize(GLenum type)
{
    switch (type) {
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_HALF_FLOAT: return 2;
    case GL_FLOAT: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;
    }
}

// Decodes an IEEE half: exponent 0 gives mantissa × 2^-24, exponent 31 infinity or NaN, and
// otherwise (mantissa + 1024) × 2^(exponent - 25); 0x3C00 has exponent 15 and mantissa 0, so 1024
// × 2^-10 = 1.0.
float HalfToFloat(std::uint16_t half)
{
    int sign = half >> 15;
    int exponent = (half >> 10) & 0x1F;
    int mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), exponent - 25);
    return sign ? -value : value;
}

// One component prints bare, two to four in braces, and any other count prints the type's
// unhandled text. GL_DOUBLE has a size but no case here, so it prints as an unhandled type.
std::string ValueText(const VertexAttribInfo& a, const std::uint8_t* at)
{
    // read returns the c-th component as a type that matches format.
    auto joined = [&](auto read, const char* format, const char* unhandled) {
        if (a.count < 1 || a.count > 4)
            return std::string(unhandled);
        std::string text = a.count > 1 ? "{ " : "";
        for (int c = 0; c < a.count; ++c)
            text += (c ? ", " : "") + Console_Format(format, read(c));
        return a.count > 1 ? text + " }" : text;
    };
    switch (a.type) {
    case GL_UNSIGNED_BYTE:
        return joined([&](int c) { return unsigned(at[c]); }, "%u", "(unhandled unsigned char count)");
    case GL_SHORT:
        return joined(
            [&](int c) {
                std::int16_t v;
                std::memcpy(&v, at + 2 * c, 2);
                return int(v);
            },
            "%d", "(unhandled short count)");
    case GL_UNSIGNED_SHORT:
        return joined(
            [&](int c) {
                std::uint16_t v;
                std::memcpy(&v, at + 2 * c, 2);
                return unsigned(v);
            },
            "%u", "(unhandled unsigned short count)");
    case GL_FLOAT:
        return joined(
            [&](int c) {
                float v;
                std::memcpy(&v, at + 4 * c, 4);
                return double(v);
            },
            "%f", "(unhandled float count)");
    case GL_HALF_FLOAT:
        return joined(
            [&](int c) {
                std::uint16_t v;
                std::memcpy(&v, at + 2 * c, 2);
                return double(HalfToFloat(v));
            },
            "%f", "(unhandled float count)");
    default: return "(unhandled type)";
    }
}

// Names for the type column; other types print through Console_NameOrUnknown.
inline constexpr ConsoleGLName kDumpedTypes[] = {
    QIN_CONSOLE_NAME(GL_UNSIGNED_BYTE), QIN_CONSOLE_NAME(GL_SHORT),  QIN_CONSOLE_NAME(GL_UNSIGNED_SHORT),
    QIN_CONSOLE_NAME(GL_FLOAT),         QIN_CONSOLE_NAME(GL_DOUBLE), QIN_CONSOLE_NAME(GL_HALF_FLOAT),
};

} // namespace

// Expects the buffer bound to GL_ARRAY_BUFFER. It gathers the enabled attributes that read it,
// sorts them by offset in the vertex, prints the layout with gaps, overlaps and skipped
// attributes, then one row of values per drawn vertex or instance.
void OpenGL_InterpretCurrentVertexBufferWithVertexAttribInfo(GLint buffer, const std::string& path)
{
    const ConsoleGL& gl = Console_Functions();
    GLint mapped = 0;
    gl.GetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED, &mapped);
    if (mapped) {
        Console_Say("Can't map vertex array buffer %d, as it's currently mapped!.\n", buffer);
        return;
    }
    GLint64 size = 0;
    gl.GetBufferParameteri64v(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    const auto* data = size > 0 ? static_cast<const std::uint8_t*>(
                                      gl.MapBufferRange(GL_ARRAY_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT))
                                : nullptr;
    if (!data) {
        Console_Say("Failed to map vertex array buffer %d through gl3MapBufferRange()!.\n", buffer);
        return;
    }
    std::vector<VertexAttribInfo> records;
    bool consistent = true;
    GLint attributes = gl.Integer(GL_MAX_VERTEX_ATTRIBS);
    for (GLint i = 0; i < attributes; ++i) {
        auto attribute = [&](GLenum name) {
            GLint value = 0;
            gl.GetVertexAttribiv(GLuint(i), name, &value);
            return value;
        };
        // Only enabled attributes whose binding is this buffer are dumped.
        if (!attribute(GL_VERTEX_ATTRIB_ARRAY_ENABLED) || attribute(GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING) != buffer)
            continue;
        void* pointer = nullptr;
        gl.GetVertexAttribPointerv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        GLint divisor = attribute(GL_VERTEX_ATTRIB_ARRAY_DIVISOR);
        // Divisors of 2 and up are reported but then treated like 1, as instanced.
        if (divisor >= 2)
            Console_Say("Vertex array buffer %d has non-typical divisor: %d\n", buffer, divisor);
        VertexAttribInfo record;
        record.index = i;
        record.stride = attribute(GL_VERTEX_ATTRIB_ARRAY_STRIDE);
        record.type = GLenum(attribute(GL_VERTEX_ATTRIB_ARRAY_TYPE));
        record.count = attribute(GL_VERTEX_ATTRIB_ARRAY_SIZE);
        record.pointer = std::int64_t(uintptr_t(pointer));
        // The stream's offset is removed to leave the place within the vertex: a pointer of 268 in
        // a stream starting at 256 gives offset 12.
        record.offset = record.pointer - (i < 16 ? debugCurrentSourceOffset[i] : 0);
        record.integer = attribute(GL_VERTEX_ATTRIB_ARRAY_INTEGER) != 0;
        record.normalized = attribute(GL_VERTEX_ATTRIB_ARRAY_NORMALIZED) != 0;
        record.skip = false;
        record.instanced = divisor != 0;
        // Each attribute is compared with the first one kept; a different stride, stream offset or
        // instancing turns off the gap and overlap report below.
        if (!records.empty()) {
            const VertexAttribInfo& first = records.front();
            int firstSource = first.index < 16 ? debugCurrentSourceOffset[first.index] : 0;
            int source = i < 16 ? debugCurrentSourceOffset[i] : 0;
            if (record.stride != first.stride || source != firstSource || record.instanced != first.instanced)
                consistent = false;
        }
        records.push_back(record);
    }
    if (records.empty()) {
        gl.UnmapBuffer(GL_ARRAY_BUFFER);
        Console_Say("Vertex array buffer %d isn't bound to any vertex attribs, so can't interpret it!\n", buffer);
        return;
    }
    // Taken before sorting, so it belongs to the lowest-numbered attribute.
    bool firstInstanced = records.front().instanced;
    // A stable sort keeps attribute number order among attributes at the same offset.
    std::stable_sort(records.begin(), records.end(),
                     [](const VertexAttribInfo& a, const VertexAttribInfo& b) { return a.offset < b.offset; });
    std::int64_t start = debugCurrentDrawStartVertex;
    std::int64_t count = debugCurrentDrawVertexCount;
    // For an instanced draw the rows are instances 0 to the instance count minus one, not the
    // draw's vertices.
    if (debugCurrentDrawInstanceCount != 0 && firstInstanced) {
        start = 0;
        count = debugCurrentDrawInstanceCount;
    }

    OpenGlDebugWriter_File w(path);
    w.Write("Vertex buffer %d, size %u, start vertex for the draw within buffer %u, vertex count for the draw %d:\n",
            buffer, unsigned(size), unsigned(start), int(count));
    if (!consistent)
        w.Write("(different attributes of the same buffer are placed under different offset, or with different "
                "stride, so it's impossible to determine unused parts of vertex)\n");
    w.Write("============================ VERTEX BUFFER INFO SET UP IN VERTEX ATTRIBS "
            "=======================================\n");
    // The end of the previous attribute: one at 0 of 12 bytes sets it to 12, so a next one at 16
    // reports 4 unidentified bytes and one at 8 reports 4 shared bytes.
    std::int64_t expected = 0;
    for (VertexAttribInfo& a : records) {
        int attributeSize = ComponentSize(a.type) * a.count;
        if (consistent) {
            if (a.offset > expected)
                w.Write("\tOffset: %d - %d unidentified bytes\n", int(a.offset), int(a.offset - expected));
            else if (a.offset < expected)
                w.Write("\t\t%d BYTES ARE SHARED WITH THE FOLLOWING ATTRIBUTE!\n", int(expected - a.offset));
        }
        w.Write("\tOffset: %d (in buffer: %d ), Size: %d, type: %s, stride: %d, normalized: %s\n", int(a.offset),
                int(a.pointer), a.count, Console_NameOrUnknown(kDumpedTypes, a.type), a.stride,
                a.normalized ? "Yes" : "No");
        // Integer attributes are skipped but still go through the range checks, which may add one
        // more message.
        if (a.integer) {
            w.Write("\t\tThis attribute has integer values, which are currently not handled or listed. Add code if "
                    "you need them.\n");
            a.skip = true;
        }
        // Only the first failing check is reported: start past the stride, end past the stride,
        // first drawn value past the buffer, last drawn value past the buffer. With pointer 0, 12
        // bytes, stride 32, start 10 and count 5, the last value ends at 12 + 32 × 14 = 460, which
        // must not pass the buffer size.
        if (a.offset > a.stride) {
            w.Write("\t\tTHIS ATTRIBUTE STARTS BEYOND THE END OF VERTEX DATA! IT WILL BE SKIPPED.\n");
            Console_Say("Vertex array buffer %d, vertex attrib at offset %d starts beyond end of vertex data!\n",
                        buffer, int(a.offset));
            a.skip = true;
        } else if (a.offset + attributeSize > a.stride) {
            w.Write("\t\tTHIS ATTRIBUTE ENDS BEYOND THE END OF VERTEX DATA! IT WILL BE SKIPPED.\n");
            Console_Say("Vertex array buffer %d, vertex attrib at offset %d ends beyond end of vertex data!\n", buffer,
                        int(a.offset));
            a.skip = true;
        } else if (a.pointer + std::int64_t(a.stride) * start > size) {
            w.Write("\t\tVALUES FROM THIS ATTRIBUTE SUBMITTED FOR OPENGL TO DRAW START BEYOND BUFFER END! IT WILL BE "
                    "SKIPPED.\n");
            Console_Say("Vertex array buffer %d, vertex attrib at offset %d - values from it submitted for OpenGL to "
                        "draw start beyond buffer end!\n",
                        buffer, int(a.offset));
            a.skip = true;
        } else if (a.pointer + attributeSize + std::int64_t(a.stride) * (start + count - 1) > size) {
            w.Write("\t\tVALUES FROM THIS ATTRIBUTE SUBMITTED FOR OPENGL TO DRAW EXTEND BEYOND BUFFER END! IT WILL BE "
                    "SKIPPED.\n");
            Console_Say("Vertex array buffer %d, vertex attrib at offset %d - values from it submitted for OpenGL to "
                        "draw extend beyond buffer end!\n",
                        buffer, int(a.offset));
            a.skip = true;
        }
        expected = a.offset + attributeSize;
    }
    w.Write("================================= INTERPRETED VERTEX BUFFER CONTENTS "
            "===========================================\n");
    // Skipped attributes leave no column, so a row whose attributes are all skipped is an empty
    // line.
    for (std::int64_t i = 0; i < count; ++i) {
        std::string line;
        for (const VertexAttribInfo& a : records) {
            if (a.skip)
                continue;
            line += line.empty() ? Console_Format("%08d: ", int(i)) : std::string(", ");
            std::int64_t at = a.pointer + std::int64_t(a.stride) * (start + i);
            int attributeSize = ComponentSize(a.type) * a.count;
            // Each read is bounds-checked again, which also catches a negative position.
            if (at < 0 || at + attributeSize > size)
                line += "(beyond end of buffer)";
            else
                line += ValueText(a, data + at);
        }
        w.Write("%s\n", line.c_str());
    }
    w.Write("================================================================================================"
            "================\n");
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
}

// Needs a current context, removes any earlier file at the path under the console root, then dumps
// by the kind of binding place parsed. A null path becomes the root itself.
void OGLC_DumpBuffer(const char* bindPlace, const char* path)
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    Console_LogTarget();
    std::string full = Console_UnderRoot(path ? path : "");
    Console_RemoveFile(full);
    ConsoleBindPlace place = Console_ParseBindPlace(bindPlace);
    switch (place.kind) {
    case ConsoleBindPlace::Vertex:
        // The vertex case maps whatever GL_ARRAY_BUFFER holds, with no binding of its own.
        if (GLint buffer = Console_BufferAt(*gl, place, "No valid OpenGL buffer bound to vertex buffer binding point!.\n"))
            OpenGL_InterpretCurrentVertexBufferWithVertexAttribInfo(buffer, full);
        break;
    case ConsoleBindPlace::Attribute:
        // The attribute's buffer goes to Console_WithBufferBound with GL_ARRAY_BUFFER and its
        // binding query, and the dump runs in the callback, since the dump maps whatever
        // GL_ARRAY_BUFFER holds.
        if (GLint buffer = Console_BufferAt(
                *gl, place, "No valid OpenGL buffer bound to this vertex attribute binding point!.\n"))
            Console_WithBufferBound(*gl, GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, buffer,
                                    [&] { OpenGL_InterpretCurrentVertexBufferWithVertexAttribInfo(buffer, full); });
        break;
    case ConsoleBindPlace::Element:
        if (GLint buffer =
                Console_BufferAt(*gl, place, "No valid OpenGL buffer bound to element buffer binding point!.\n"))
            DumpElementBuffer(*gl, buffer, full);
        break;
    case ConsoleBindPlace::UniformIndex: {
        std::string none = Console_Format("No valid OpenGL buffer bound to uniform binding point %d.\n", place.index);
        GLint buffer = Console_BufferAt(*gl, place, none.c_str());
        if (!buffer)
            break;
        // Only binding points 0 to 10 are interpreted; each is then read by its size.
        if (place.index >= 11) {
            Console_Say("Don't know how to interpret uniform binding point %d.\n", place.index);
            break;
        }
        Console_WithBufferBound(*gl, GL_UNIFORM_BUFFER, GL_UNIFORM_BUFFER_BINDING, buffer,
                                [&] { DumpUniformBuffer(*gl, place.index, buffer, full); });
        break;
    }
    // A uniform place without an index is reported like an unknown one.
    case ConsoleBindPlace::Uniform:
    case ConsoleBindPlace::Unknown:
        Console_Say("Unrecognized OpenGL buffer binding point '%s'.\n", bindPlace ? bindPlace : "");
        break;
    }
}
