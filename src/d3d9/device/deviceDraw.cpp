// The draw calls: one Direct3D draw becomes one OpenGL draw on the calling
// thread's context, after everything it depends on is brought up to date
// (program, textures, render targets, uniforms, attribute arrays, the
// fixed-function state). The ranges a draw reads are checked in 64 bits
// before OpenGL sees them: a draw past a buffer is refused, never sent.
//
// The UP draws copy the game's vertices and indices into three rings the
// device owns and draw from those in place of stream 0 and the indices.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/console/openGlDebugFunctions.h"
#include "d3d9/device/deviceGLState.h"
#include "d3d9/device/uniformBufferManager.h"
#include "d3d9/direct3dvertexdeclaration9.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/buffer9.h"
#include "d3d9/resources/surfaceWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Only the bits below the two flags above: the instance count on stream 0 for an indexed draw, or
// the per-instance step for an instance-data stream.
constexpr DWORD kInstanceData = 0x80000000u; // D3DSTREAMSOURCE_INSTANCEDATA
constexpr DWORD kIndexedData = 0x40000000u;  // D3DSTREAMSOURCE_INDEXEDDATA
constexpr DWORD kFrequencyMask = 0x3FFFFFFFu;

// Size in bytes of the ring that takes the vertices of both UP draws; a UP draw whose vertex bytes
// exceed it is refused rather than split.
constexpr unsigned kUserVertexBytes = 279360;
// Length of each UP index ring counted in indices, so the 16-bit ring holds twice this in bytes
// and the 32-bit ring four times.
constexpr unsigned kUserIndices = 65536;
constexpr DWORD kUsageDynamicWriteOnly = 0x208;

// Null stays null; any other pointer is taken to be the device's own Direct3DVertexDeclaration9
// wrapper, and its implementation is returned.
Direct3DVertexDeclaration9Imp* DeclarationOf(IDirect3DVertexDeclaration9* declaration)
{
    return declaration ? &reinterpret_cast<Direct3DVertexDeclaration9*>(declaration)->GetImplementation() : nullptr;
}

Direct3DVertexBuffer9Imp* VertexBufferOf(IDirect3DVertexBuffer9* buffer)
{
    return buffer ? &Direct3DVertexBuffer9_Imp(buffer) : nullptr;
}

// The buffer must be non-null. Only D3DFMT_INDEX32 counts as wide, so every other format is read
// as 16-bit indices.
bool IndexBufferIsWide(IDirect3DIndexBuffer9* buffer)
{
    return Direct3DIndexBuffer9_Imp(buffer).Desc().Format == D3DFMT_INDEX32;
}

// Decodes an IEEE half by hand. For example, 0x3C00 has exponent 15 and mantissa 0, giving
// ldexp(0x400, 15 - 25) = 1024 / 1024 = 1.0. Exponent 0 is a subnormal, mantissa times 2^-24, and
// exponent 31 is infinity or NaN.
float HalfToFloat(std::uint16_t half)
{
    unsigned sign = half >> 15, exponent = (half >> 10) & 0x1F, mantissa = half & 0x3FF;
    float value;
    if (exponent == 0)
        value = std::ldexp(float(mantissa), -24);
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(float(mantissa | 0x400), int(exponent) - 25);
    return sign ? -value : value;
}

// One attribute's value as OpenGL would read it from `bytes`, with the
// components it lacks as (0, 0, 0, 1).
void DecodeAttribute(const Qin_VertexAttribute& attribute, const unsigned char* bytes, float out[4])
{
    // Components are filled in order, so an attribute of count 2 keeps z = 0 and w = 1 from these
    // defaults.
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    for (DWORD i = 0; i < attribute.count && i < 4; ++i) {
        float value = 0.0f;
        switch (attribute.glType) {
        case GL_FLOAT: std::memcpy(&value, bytes + 4 * i, 4); break;
        case GL_UNSIGNED_BYTE:
            value = float(bytes[i]);
            if (attribute.normalized)
                value /= 255.0f;
            break;
        case GL_SHORT: {
            std::int16_t v;
            std::memcpy(&v, bytes + 2 * i, 2);
            // -32768 / 32767 falls just below -1, so the normalized result is clamped to -1 the
            // way OpenGL maps signed normalized values.
            value = attribute.normalized ? std::max(float(v) / 32767.0f, -1.0f) : float(v);
            break;
        }
        case GL_UNSIGNED_SHORT: {
            std::uint16_t v;
            std::memcpy(&v, bytes + 2 * i, 2);
            value = attribute.normalized ? float(v) / 65535.0f : float(v);
            break;
        }
        case GL_HALF_FLOAT: {
            std::uint16_t v;
            std::memcpy(&v, bytes + 2 * i, 2);
            value = HalfToFloat(v);
            break;
        }
        // A type not listed leaves the component at 0 instead of reading bytes it cannot
        // interpret.
        default: break;
        }
        out[i] = value;
    }
}

} // namespace

// Turns a Direct3D primitive type and count into an OpenGL mode, a vertex or index count, and
// whether the primitive is a line. The count is 64-bit so 3 * n cannot wrap. For example, a
// triangle strip of 10 primitives needs 10 + 2 = 12 vertices, and a line list of 10 needs 20. Any
// other type is logged and refused.
bool Direct3DDevice9Imp::DeterminePrimitiveType(D3DPRIMITIVETYPE type, UINT primitiveCount, PrimitiveShape* shape)
{
    std::uint64_t n = primitiveCount;
    switch (type) {
    case 1: *shape = {GL_POINTS, n, false}; return true;
    case 2: *shape = {GL_LINES, 2 * n, true}; return true;
    case 3: *shape = {GL_LINE_STRIP, n + 1, true}; return true;
    case 4: *shape = {GL_TRIANGLES, 3 * n, false}; return true;
    case 5: *shape = {GL_TRIANGLE_STRIP, n + 2, false}; return true;
    case 6: *shape = {GL_TRIANGLE_FAN, n + 2, false}; return true;
    default:
        Qin_Log(QIN_LOG_ERROR, "Unhandled primitive type %u in DeterminePrimitiveType(): the draw is refused", type);
        return false;
    }
}

// An instanced draw needs at least two streams. The first stream in the declaration's list
// decides: if it is stream 0, its divider must carry the indexed-data flag; otherwise that stream
// must carry the instance-data flag.
bool Direct3DDevice9Imp::UsingInstancing() const
{
    const Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    if (!declaration || declaration->Streams().size() < 2)
        return false;
    int first = declaration->Streams().front();
    DWORD divider = mDeviceState.StreamSources[first].Divider;
    return first == 0 ? (divider & kIndexedData) != 0 : (divider & kInstanceData) != 0;
}

// Checks that each stream the declaration reads has a buffer that has been unlocked, and that
// vertices first to first + count - 1 end inside it. With no declaration it passes, because its
// callers refuse that case first. A count of 0 checks only the buffers themselves, which is how
// the indexed draw uses it.
bool Direct3DDevice9Imp::VertexRangeInsideStreams(std::uint64_t first, std::uint64_t count, const char* method) const
{
    const Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    if (!declaration)
        return true;
    for (int stream : declaration->Streams()) {
        const Qin_StreamSource& source = mDeviceState.StreamSources[stream];
        Direct3DVertexBuffer9Imp* buffer = VertexBufferOf(source.Buffer);
        if (!buffer || buffer->NotYetUnlocked()) {
            Qin_Log(QIN_LOG_WARNING, "Game trying to render with invalid vertex buffer ( 0x%x ), returning INVALIDCALL.",
                    unsigned(uintptr_t(source.Buffer)));
            return false;
        }
        std::uint64_t last = count ? first + count - 1 : first;
        // The end is the offset, plus the last vertex's start, plus the bytes one vertex reads
        // from this stream. Offset 0, stride 32, vertices 0 to 2 and 24 bytes per vertex end at 64
        // + 24 = 88, so an 80-byte buffer is refused.
        std::uint64_t end = std::uint64_t(source.Offset) + last * source.Stride + declaration->StreamVertexBytes(stream);
        if (count && end > buffer->Desc().Size) {
            Qin_Log(QIN_LOG_WARNING,
                    "%s: vertices %llu to %llu of stream %d end at byte %llu, past its buffer of %u bytes; refused",
                    method, static_cast<unsigned long long>(first), static_cast<unsigned long long>(last), stream,
                    static_cast<unsigned long long>(end), buffer->Desc().Size);
            return false;
        }
    }
    return true;
}

// The largest index, after the base vertex is added, that every per-vertex stream can still supply
// a whole vertex for. Buffer size 1000, offset 40 and 24 vertex bytes leave room 936; at stride 32
// that is vertex 29, and with base 5 the answer is 24. It returns -1 when there is no declaration,
// a buffer is missing or a stream cannot hold even one vertex. It returns INT64_MAX when every
// stream is constant or per-instance.
std::int64_t Direct3DDevice9Imp::LargestDrawableIndex(std::int64_t baseVertexIndex) const
{
    const Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    std::int64_t largest = INT64_MAX;
    if (!declaration)
        return -1;
    for (int stream : declaration->Streams()) {
        const Qin_StreamSource& source = mDeviceState.StreamSources[stream];
        Direct3DVertexBuffer9Imp* buffer = VertexBufferOf(source.Buffer);
        if (!buffer)
            return -1;
        // Constant streams repeat one value and instance streams advance per instance, so neither
        // limits which vertex index is reachable.
        if (source.Stride == 0 || (source.Divider & kInstanceData))
            continue;
        std::int64_t room = std::int64_t(buffer->Desc().Size) - std::int64_t(source.Offset) -
                            std::int64_t(declaration->StreamVertexBytes(stream));
        if (room < 0)
            return -1;
        largest = std::min(largest, room / std::int64_t(source.Stride) - baseVertexIndex);
    }
    return largest;
}

// Rebuilds the attribute pointers only when something they depend on has changed since the last
// draw on this context. That includes the declaration's attribute list, the base vertex, any
// instanced draw, any stride-0 stream, the streams' first 16 bytes of state, and the linked
// program. It returns false if a stream lacks a usable buffer, and the draw is then refused.
bool Direct3DDevice9Imp::SetupVertexAttributeArrays(OpenGLContextCache* cache, int baseVertexIndex, int instanceCount)
{
    Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    if (!declaration) {
        Qin_Log(QIN_LOG_ERROR, "Can't setup Vertex Attribute Arrays! No vertex declaration!");
        return false;
    }
    const void* list = &declaration->Attributes();
    // An instanced draw always rebuilds because divisors and base-vertex handling differ per draw;
    // the cached list pointer identifies which declaration was last set up.
    bool changed = cache->mLastAttributeList != list || instanceCount != 0 ||
                   cache->mLastBaseVertex != GLint(baseVertexIndex);
    const std::vector<int>& streams = declaration->Streams();
    for (int stream : streams) {
        const Qin_StreamSource& source = mDeviceState.StreamSources[stream];
        Direct3DVertexBuffer9Imp* buffer = VertexBufferOf(source.Buffer);
        if (!buffer || buffer->NotYetUnlocked()) {
            Qin_Log(QIN_LOG_WARNING, "Game trying to render with invalid vertex buffer ( 0x%x ), returning INVALIDCALL.",
                    unsigned(uintptr_t(source.Buffer)));
            return false;
        }
        // A constant attribute is read from the buffer at every draw.
        if (source.Stride == 0)
            changed = true;
    }
    if (!changed) {
        if (cache->VertexArrays_NumUsedStreams != int(streams.size()))
            changed = true;
        for (size_t i = 0; !changed && i < streams.size(); ++i)
            changed = std::memcmp(&cache->mUsedStreams[i], &mDeviceState.StreamSources[streams[i]], 16) != 0;
        // Another program may read other inputs at the same locations.
        if (!changed && cache->VertexArrays_Program != mLinkedProgram->program)
            changed = true;
    }
    // Recorded even when nothing changed, so that the next draw compares against the program that
    // is bound now.
    cache->VertexArrays_Program = mLinkedProgram->program;
    if (!changed)
        return true;
    // Clearing every assignment lets VertexArrays_EnableArrays hand each declaration element to at
    // most one program input.
    for (GLint& assignment : cache->mAttributeAssignments)
        assignment = -1;
    cache->mLastAttributeList = list;
    cache->mLastBaseVertex = GLint(baseVertexIndex);
    // The stream cache holds kVertexStreams entries, so any streams past that are not remembered
    // and do not take part in later comparisons.
    cache->VertexArrays_NumUsedStreams = int(std::min<size_t>(streams.size(), OpenGLContextCache::kVertexStreams));
    for (int i = 0; i < cache->VertexArrays_NumUsedStreams; ++i)
        std::memcpy(&cache->mUsedStreams[i], &mDeviceState.StreamSources[streams[size_t(i)]], 16);
    VertexArrays_EnableArrays(cache, instanceCount);
    return true;
}

// Walks the program's input locations in order. For each one it picks the first unused declaration
// element with the same usage and usage index, and points the location at that element's stream.
// Location 0 also accepts POSITIONT or POSITION index 0. Inputs the declaration does not feed get
// a zero constant, and stride-0 streams get a constant read from the buffer's CPU copy. The
// enabled mask goes to DeviceGL::SetEnabledArrays at the end.
void Direct3DDevice9Imp::VertexArrays_EnableArrays(OpenGLContextCache* cache, int instanceCount)
{
    const D3DGLFunctions& gl = cache->GL();
    const Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    const std::vector<Qin_VertexAttribute>& attributes = declaration->Attributes();
    const Qin_LinkedProgramData& program = *mLinkedProgram;
    std::uint16_t enabled = 0;
    int boundStream = -1;
    for (int location = 0; location < Qin_LinkedProgramData::kAttributes; ++location) {
        const Qin_LinkedProgramData::Attribute& input = program.attributes[location];
        // A usage of 0xFF marks a location the program does not read.
        if (input.usage == 0xFF)
            continue;
        int found = -1;
        // Only the first kVertexStreams elements can be matched, because the assignment table is
        // that long.
        for (size_t i = 0; i < attributes.size() && i < size_t(OpenGLContextCache::kVertexStreams); ++i) {
            const Qin_VertexAttribute& attribute = attributes[i];
            bool match = location == 0 ? (attribute.usage == D3DDECLUSAGE_POSITIONT && attribute.usageIndex == 0) ||
                                             (attribute.usage == D3DDECLUSAGE_POSITION && attribute.usageIndex == 0)
                                       : attribute.usage == input.usage && attribute.usageIndex == input.usageIndex;
            if (match && cache->mAttributeAssignments[i] == -1) {
                found = int(i);
                break;
            }
        }
        if (found < 0) {
            // An input the declaration does not feed reads zeros.
            gl.VertexAttrib4f(GLuint(location), 0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const Qin_VertexAttribute& attribute = attributes[size_t(found)];
        cache->mAttributeAssignments[found] = location;
        const Qin_StreamSource& source = mDeviceState.StreamSources[attribute.stream];
        Direct3DVertexBuffer9Imp& buffer = *VertexBufferOf(source.Buffer);
        if (source.Stride == 0) {
            // OpenGL takes stride 0 as tightly packed: the one value is a
            // constant attribute instead, read from the buffer's copy.
            float value[4] = {0, 0, 0, 0};
            std::uint64_t at = std::uint64_t(source.Offset) + attribute.offset;
            // The constant is read only when the buffer keeps a CPU shadow and the whole attribute
            // fits inside it; otherwise the input gets zeros.
            if (buffer.Strategy() && buffer.Strategy()->Shadow() &&
                at + Direct3DVertexDeclaration9Imp::AttributeBytes(attribute) <= buffer.Desc().Size)
                DecodeAttribute(attribute, buffer.Strategy()->Shadow() + at, value);
            gl.VertexAttrib4f(GLuint(location), value[0], value[1], value[2], value[3]);
            continue;
        }
        // The mask has 16 bits, one per input location, and the arrays are switched on together
        // after the loop.
        enabled = std::uint16_t(enabled | 1u << location);
        // boundStream starts at -1, so the first enabled attribute binds its buffer. Later
        // attributes rebind only when their stream differs from the one bound just before.
        if (int(attribute.stream) != boundStream) {
            cache->glBindBuffer(GL_ARRAY_BUFFER, buffer.Strategy()->Name());
            boundStream = int(attribute.stream);
        }
        bool instanced = instanceCount != 0 && (source.Divider & kInstanceData);
        // A frequency of 0 on an instance stream is raised to 1, since divisor 0 would make OpenGL
        // step the attribute per vertex.
        GLuint divisor = instanced ? std::max<GLuint>(source.Divider & kFrequencyMask, 1) : 0;
        // The divisor is set only when the cached value differs and the driver provides
        // VertexAttribDivisor; otherwise the cache keeps its old value.
        if (cache->mDivisors[location] != divisor && gl.VertexAttribDivisor) {
            gl.VertexAttribDivisor(GLuint(location), divisor);
            cache->mDivisors[location] = divisor;
        }
        std::int64_t offset = std::int64_t(source.Offset) + attribute.offset;
        // The base vertex is applied by moving the pointer: base 5 at stride 32 adds 160 bytes.
        // Per-instance streams do not step with vertices, so they are left where they are.
        if (!instanced)
            offset += std::int64_t(cache->mLastBaseVertex) * source.Stride;
        if (offset < 0)
            offset = 0; // refused before the draw; never below the buffer
        // Records where the stream starts for this draw, base vertex included, for the debug
        // console. The mask keeps the index within the table's 16 entries.
        debugCurrentSourceOffset[location & 15] = int(offset - std::int64_t(attribute.offset));
        gl.VertexAttribPointer(GLuint(location), GLint(attribute.count), attribute.glType,
                               attribute.normalized ? GL_TRUE : GL_FALSE, GLsizei(source.Stride),
                               reinterpret_cast<const void*>(uintptr_t(offset)));
    }
    DeviceGL::SetEnabledArrays(cache, enabled);
}

// Fences the byte range each stream's vertices occupy with the current frame number. Buffers whose
// last lock was no-overwrite are skipped. Start 0, 3 vertices, stride 32 and 24 vertex bytes fence
// 96 + 24 = 120 bytes, clamped to the buffer's size. A range that starts past the end is not
// fenced.
void Direct3DDevice9Imp::SetFencesOnUsedBuffers(UINT firstVertex, UINT vertexCount)
{
    const Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    if (!declaration)
        return;
    for (int stream : declaration->Streams()) {
        const Qin_StreamSource& source = mDeviceState.StreamSources[stream];
        Direct3DVertexBuffer9Imp* buffer = VertexBufferOf(source.Buffer);
        if (!buffer || !buffer->Strategy() || buffer->Strategy()->LastLockWasNoOverwrite())
            continue;
        std::uint64_t start = std::uint64_t(source.Offset) + std::uint64_t(firstVertex) * source.Stride;
        std::uint64_t size = std::uint64_t(vertexCount) * source.Stride + declaration->StreamVertexBytes(stream);
        if (start >= buffer->Desc().Size)
            continue;
        size = std::min<std::uint64_t>(size, buffer->Desc().Size - start);
        buffer->Strategy()->SetFence(static_cast<unsigned long>(start), static_cast<unsigned long>(size), mFrameCounter);
    }
}

// Tells each render target and the depth-stencil surface that this draw may have written it. The
// area is the viewport clipped to the surface. A target is marked only when its write state is
// non-zero, and an empty clipped area marks nothing.
void Direct3DDevice9Imp::MarkTargetSurfacesAsUpdated()
{
    const D3DVIEWPORT9& viewport = mDeviceState.Viewport;
    const DWORD* rs = mDeviceState.RenderStates;
    auto mark = [&](IDirect3DSurface9* target) {
        Direct3DSurface9Imp& surface = Direct3DSurface9_Imp(target);
        const D3DSURFACE_DESC& desc = surface.Desc();
        RECT rect = {LONG(viewport.X), LONG(viewport.Y), LONG(std::min(viewport.X + viewport.Width, desc.Width)),
                     LONG(std::min(viewport.Y + viewport.Height, desc.Height))};
        if (rect.right <= rect.left || rect.bottom <= rect.top)
            return;
        // When the viewport covers the whole surface, a null rect is passed together with the
        // whole flag, instead of a rectangle.
        bool whole = rect.left == 0 && rect.top == 0 && UINT(rect.right) == desc.Width &&
                     UINT(rect.bottom) == desc.Height;
        surface.OpenGLObjectDataUpdated(whole, whole ? nullptr : &rect, 0);
    };
    static const D3DRENDERSTATETYPE kWrites[4] = {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1,
                                                  D3DRS_COLORWRITEENABLE2, D3DRS_COLORWRITEENABLE3};
    for (int i = 0; i < 4; ++i)
        if (mRenderTargets[i] && rs[kWrites[i]])
            mark(mRenderTargets[i]);
    if (mCurrentDepthStencil) {
        Direct3DSurface9Imp& depth = Direct3DSurface9_Imp(mCurrentDepthStencil);
        // A depth surface counts as written when z-writes are on, and a stencil surface when its
        // write mask is non-zero. Either condition marks the same surface.
        if ((depth.IsDepth() && rs[D3DRS_ZWRITEENABLE]) || (depth.IsStencil() && rs[D3DRS_STENCILWRITEMASK]))
            mark(mCurrentDepthStencil);
    }
}

// The state shared by every draw, in order: the pipeline, which also reports whether shader
// constants changed, then texture residency, render targets and texture bindings. Volatile
// uniforms follow outside core profiles, and the shader constants are uploaded last. It returns
// false only when the pipeline cannot be set up.
bool Direct3DDevice9Imp::PrepareDraw(OpenGLContextCache* cache, const char* method)
{
    bool constantsChanged = false;
    if (!SetupRenderPipeline(cache, &constantsChanged)) {
        Qin_Log(QIN_LOG_ERROR, "Couldn't set up render pipeline in %s!", method);
        return false;
    }
    OpenGLTexture* textures[16];
    MakeSureTexturesForDrawAreCurrent(textures);
    SetupRenderBuffers(cache, false, true);
    UpdateTexturesForDraw(cache, textures);
    if (!mCaps.core)
        SetVolatileUniforms(cache, mLinkedProgram);
    // Constants are uploaded only after SetupRenderPipeline reports a change; the vertex float
    // change record is handed over so that only changed registers are sent.
    if (constantsChanged) {
        ShaderConstantRegisters registers;
        registers.vertexFloat = mDeviceState.VertexShaderConstantF;
        registers.vertexInt = mDeviceState.VertexShaderConstantI;
        registers.vertexBool = mDeviceState.VertexShaderConstantB;
        registers.pixelFloat = mDeviceState.PixelShaderConstantF;
        registers.pixelInt = mDeviceState.PixelShaderConstantI;
        registers.pixelBool = mDeviceState.PixelShaderConstantB;
        registers.changes = &mVertexFloatChanges;
        mLinkedProgram->SetupASMConstants(cache->GL(), registers);
    }
    return true;
}

namespace {

// The draw at hand for the OpenGL console's event hook, which a developer
// arms from a debugger; called after the draw, while its state is bound.
void TellConsoleOfDraw(unsigned eventType, const char* method, std::int64_t start, std::uint64_t count,
                       int instances, std::int64_t indexOffset)
{
    debugCurrentDrawStartVertex = int(start);
    debugCurrentDrawVertexCount = int(count);
    debugCurrentDrawInstanceCount = instances;
    debugCurrentDrawIndexBufferOffset = int(indexOffset);
    // Text that would overflow 160 bytes is cut short by snprintf, which still ends it with a
    // null.
    char text[160];
    std::snprintf(text, sizeof text, "%s( start %lld, count %llu, instances %d )", method,
                  static_cast<long long>(start), static_cast<unsigned long long>(count), instances);
    OpenGLDebugEvent(eventType, text);
}

// Non-instanced draws need every divisor back at 0, or attributes left instanced by an earlier
// draw would step per instance. The OR over the cache skips all OpenGL calls when none is set.
void ResetDivisors(OpenGLContextCache* cache)
{
    std::uint32_t any = 0;
    for (std::uint32_t divisor : cache->mDivisors)
        any |= divisor;
    if (!any)
        return;
    const D3DGLFunctions& gl = cache->GL();
    for (GLuint location = 0; location < GLuint(OpenGLContextCache::kVertexStreams); ++location)
        if (cache->mDivisors[location] != 0 && gl.VertexAttribDivisor) {
            gl.VertexAttribDivisor(location, 0);
            cache->mDivisors[location] = 0;
        }
}

} // namespace

// A zero count draws nothing and succeeds. Checks run before any OpenGL work, so a refused draw
// leaves the context untouched.
HRESULT Direct3DDevice9Imp::DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount)
{
    if (PrimitiveCount == 0)
        return S_OK;
    PrimitiveShape shape;
    if (!DeterminePrimitiveType(PrimitiveType, PrimitiveCount, &shape))
        return D3DERR_INVALIDCALL;
    if (!mDeviceState.VertexDeclaration)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Can't setup rendering pipeline! No vertex declaration!");
    // Start plus count must fit in a GLint and a GLsizei, since both are passed to DrawArrays.
    if (std::uint64_t(StartVertex) + shape.count > 0x7FFFFFFFu)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "DrawPrimitive of %llu vertices from %u refused",
                           static_cast<unsigned long long>(shape.count), StartVertex);
    if (!VertexRangeInsideStreams(StartVertex, shape.count, "DrawPrimitive"))
        return D3DERR_INVALIDCALL;
    const Qin_StreamSource& first = mDeviceState.StreamSources[0];
    // A non-indexed draw cannot be instanced, so it is drawn once per vertex. The warning is given
    // once per device.
    if (((first.Divider & (kInstanceData | kIndexedData)) || UsingInstancing()) && !mInstancingWarned) {
        Qin_Log(QIN_LOG_WARNING, "DrawPrimitive with instancing stream frequencies: drawn without instancing");
        mInstancingWarned = true;
    }
    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    if (!cache)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "DrawPrimitive: this thread has no OpenGL context");
    if (!PrepareDraw(cache, "DrawPrimitive"))
        return D3DERR_INVALIDCALL;
    if (!SetupVertexAttributeArrays(cache, 0, 0))
        return D3DERR_INVALIDCALL;
    // Unbinding the element buffer keeps an index buffer left bound by an indexed draw out of this
    // one.
    cache->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    ResetDivisors(cache);
    UpdateOpenGLContextStateForDraw(cache, shape.line);
    cache->GL().DrawArrays(shape.mode, GLint(StartVertex), GLsizei(shape.count));
    if (OpenGLDebug_EventsWanted())
        TellConsoleOfDraw(kOpenGLDebugEventDraw, "DrawPrimitive", StartVertex, shape.count, 0, -1);
    // UINT(shape.count) cannot lose bits here because the earlier check kept start plus count
    // below 2^31.
    SetFencesOnUsedBuffers(StartVertex, UINT(shape.count));
    MarkTargetSurfacesAsUpdated();
    return S_OK;
}

// Checks run first: the index buffer, the primitive type, the declaration, the index range, the
// stream buffers and the base vertex. Then it decides whether the draw can be instanced, prepares
// shared state, sets up attributes with the base vertex folded into their pointers, and draws.
// Fences are then set on the vertices and indices used, and the targets are marked.
HRESULT Direct3DDevice9Imp::DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, INT BaseVertexIndex,
                                                 UINT MinVertexIndex, UINT NumVertices, UINT startIndex,
                                                 UINT primCount)
{
    if (NumVertices == 0 || primCount == 0)
        return S_OK;
    IDirect3DIndexBuffer9* indices = mDeviceState.IndexBuffer;
    if (!indices)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "DrawIndexedPrimitive without an index buffer");
    PrimitiveShape shape;
    if (!DeterminePrimitiveType(PrimitiveType, primCount, &shape))
        return D3DERR_INVALIDCALL;
    if (!mDeviceState.VertexDeclaration)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Can't setup rendering pipeline! No vertex declaration!");
    Direct3DIndexBuffer9Imp& indexBuffer = Direct3DIndexBuffer9_Imp(indices);
    bool wide = IndexBufferIsWide(indices);
    unsigned indexSize = wide ? 4 : 2;
    // A 600-byte 16-bit buffer holds 300 indices; start 290 with 12 indices reaches 302 and is
    // refused.
    std::uint64_t held = indexBuffer.Desc().Size / indexSize;
    if (std::uint64_t(startIndex) + shape.count > held || !indexBuffer.Strategy())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "DrawIndexedPrimitive: indices %u to %llu pass the %llu the buffer holds; refused",
                           startIndex, static_cast<unsigned long long>(std::uint64_t(startIndex) + shape.count),
                           static_cast<unsigned long long>(held));
    if (!VertexRangeInsideStreams(0, 0, "DrawIndexedPrimitive"))
        return D3DERR_INVALIDCALL;
    // A stream whose first vertex moves before its buffer's start cannot be
    // pointed at.
    const Direct3DVertexDeclaration9Imp* declaration = DeclarationOf(mDeviceState.VertexDeclaration);
    for (int stream : declaration->Streams()) {
        const Qin_StreamSource& source = mDeviceState.StreamSources[stream];
        // Offset 0 with base -1 at stride 32 would point 32 bytes before the buffer, which a
        // pointer offset cannot express, so the draw is refused.
        if (std::int64_t(source.Offset) + std::int64_t(BaseVertexIndex) * source.Stride < 0)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "DrawIndexedPrimitive: base vertex %d moves stream %d before its buffer; refused",
                               BaseVertexIndex, stream);
    }

    bool instanced = UsingInstancing();
    DWORD instances = mDeviceState.StreamSources[0].Divider & kFrequencyMask;
    // Instancing needs stream 0 flagged as indexed data, not instance data, with a non-zero count,
    // plus the instanced arrays capability. Failing any of these, the draw is made once with a
    // warning.
    if (instanced && ((mDeviceState.StreamSources[0].Divider & kInstanceData) || instances == 0 ||
                      !mContexts->Capabilities() || !mContexts->Capabilities()->instancedArrays)) {
        if (!mInstancingWarned)
            Qin_Log(QIN_LOG_WARNING, "An instanced draw this device cannot make (stream 0's frequency 0x%x): drawn "
                                     "without instancing",
                    mDeviceState.StreamSources[0].Divider);
        mInstancingWarned = true;
        instanced = false;
    }

    OpenGLContextCache* cache = mContexts ? mContexts->GetContextCacheForThisThread() : nullptr;
    if (!cache)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "DrawIndexedPrimitive: this thread has no OpenGL context");
    if (!PrepareDraw(cache, "DrawIndexedPrimitive"))
        return D3DERR_INVALIDCALL;
    GLenum type = wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // With an element buffer bound, OpenGL reads this pointer as a byte offset into it: start 100
    // of 16-bit indices is byte 200.
    const void* offset = reinterpret_cast<const void*>(uintptr_t(startIndex) * indexSize);
    UpdateOpenGLContextStateForDraw(cache, shape.line);
    const D3DGLFunctions& gl = cache->GL();
    if (instanced) {
        if (BaseVertexIndex != 0)
            Qin_Log(QIN_LOG_WARNING, "Non-zero BaseVertexIndex with instancing untested.");
        if (!SetupVertexAttributeArrays(cache, BaseVertexIndex, int(instances)))
            return D3DERR_INVALIDCALL;
        cache->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.Strategy()->Name());
        gl.DrawElementsInstanced(shape.mode, GLsizei(shape.count), type, offset, GLsizei(instances));
    } else {
        if (!SetupVertexAttributeArrays(cache, BaseVertexIndex, 0))
            return D3DERR_INVALIDCALL;
        cache->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.Strategy()->Name());
        ResetDivisors(cache);
        // The range hint, clamped to what the streams hold, as OpenGL's
        // inclusive end.
        std::int64_t end = std::min<std::int64_t>(std::int64_t(MinVertexIndex) + NumVertices - 1,
                                                  LargestDrawableIndex(BaseVertexIndex));
        // DrawRangeElements is used only when the range is non-empty, fits in a GLuint and stays
        // within the driver's vertex and index limits; any other case uses plain DrawElements.
        if (end >= std::int64_t(MinVertexIndex) && end <= 0xFFFFFFFFll &&
            std::int64_t(NumVertices) <= std::int64_t(mCaps.maxElementsVertices) &&
            shape.count <= std::uint64_t(std::max(mCaps.maxElementsIndices, 0)))
            gl.DrawRangeElements(shape.mode, MinVertexIndex, GLuint(end), GLsizei(shape.count), type, offset);
        else
            gl.DrawElements(shape.mode, GLsizei(shape.count), type, offset);
    }
    if (OpenGLDebug_EventsWanted())
        TellConsoleOfDraw(kOpenGLDebugEventDrawIndexed, "DrawIndexedPrimitive", MinVertexIndex, NumVertices,
                          instanced ? int(instances) : 0, std::int64_t(startIndex) * indexSize);
    // A negative sum is raised to 0 and a sum over 32 bits is capped, so the fence start always
    // fits the UINT parameter.
    std::int64_t firstVertex = std::max<std::int64_t>(std::int64_t(BaseVertexIndex) + MinVertexIndex, 0);
    SetFencesOnUsedBuffers(UINT(std::min<std::int64_t>(firstVertex, 0xFFFFFFFFll)), NumVertices);
    // The index range read by this draw is fenced as well, unless the buffer's last lock was
    // no-overwrite.
    if (!indexBuffer.Strategy()->LastLockWasNoOverwrite())
        indexBuffer.Strategy()->SetFence(static_cast<unsigned long>(startIndex) * indexSize,
                                         static_cast<unsigned long>(shape.count) * indexSize, mFrameCounter);
    MarkTargetSurfacesAsUpdated();
    return S_OK;
}

// Creates the shared UP vertex ring on first use and keeps it until ReleaseDrawPath; position and
// size start at 0.
bool Direct3DDevice9Imp::MakeSureUserDataVertexBufferExists()
{
    if (mUserVertices.buffer)
        return true;
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (CreateVertexBuffer(kUserVertexBytes, kUsageDynamicWriteOnly, 0, D3DPOOL_DEFAULT, &buffer, nullptr) != S_OK)
        return false;
    mUserVertices = {buffer, 0, 0};
    return true;
}

bool Direct3DDevice9Imp::MakeSureUserDataIndexBufferExists(bool wide)
{
    // There is one ring per index width, so a 16-bit and a 32-bit UP draw never share index
    // storage. Position and size are counted in indices.
    UserDataBuffer& ring = wide ? mUserIndices32 : mUserIndices16;
    if (ring.buffer)
        return true;
    IDirect3DIndexBuffer9* buffer = nullptr;
    if (CreateIndexBuffer(kUserIndices * (wide ? 4 : 2), kUsageDynamicWriteOnly, wide ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                          D3DPOOL_DEFAULT, &buffer, nullptr) != S_OK)
        return false;
    ring = {buffer, 0, 0};
    return true;
}

namespace {

// Stream 0 as a UP draw sets it, without recording into a block the game
// may be recording: the draw is not a state change.
void SetStreamZero(Qin_StreamSource& stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride)
{
    // The new buffer is referenced before the old one is released, so setting the buffer stream 0
    // already holds cannot drop its last reference.
    if (buffer)
        Com_AddRef(buffer);
    if (stream.Buffer)
        Com_Release(stream.Buffer);
    stream.Buffer = buffer;
    stream.Offset = offset;
    stream.Stride = stride;
}

} // namespace

// Copies the game's vertices into the ring after the previous UP draw's data and points stream 0
// at them. It then draws through DrawPrimitive from vertex 0, and stream 0 is left empty
// afterwards.
HRESULT Direct3DDevice9Imp::DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount,
                                            const void* pVertexStreamZeroData, UINT VertexStreamZeroStride)
{
    if (PrimitiveCount == 0)
        return S_OK;
    PrimitiveShape shape;
    if (!DeterminePrimitiveType(PrimitiveType, PrimitiveCount, &shape))
        return D3DERR_INVALIDCALL;
    // shape.count is 64-bit, so the product cannot wrap before it is compared with the ring size.
    std::uint64_t bytes = shape.count * VertexStreamZeroStride;
    if (!pVertexStreamZeroData || VertexStreamZeroStride == 0 || bytes > kUserVertexBytes)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "DrawPrimitiveUP of %llu vertices of %u bytes from %p refused (at most %u bytes)",
                           static_cast<unsigned long long>(shape.count), VertexStreamZeroStride, pVertexStreamZeroData,
                           kUserVertexBytes);
    if (!MakeSureUserDataVertexBufferExists())
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "DrawPrimitiveUP: no buffer for the game's vertices");
    UserDataBuffer& ring = mUserVertices;
    unsigned position = ring.position + ring.size;
    bool discard = false;
    // Data that does not fit after the last write starts again at 0 with discard set. With the
    // ring at 270000 plus 8000 in use, 2000 more bytes would end at 280000, past 279360, so they
    // go to offset 0.
    if (std::uint64_t(position) + bytes > kUserVertexBytes) {
        position = 0;
        discard = true;
    }
    ring.position = position;
    ring.size = unsigned(bytes);
    auto* buffer = static_cast<IDirect3DVertexBuffer9*>(ring.buffer);
    Direct3DVertexBuffer9Imp& imp = Direct3DVertexBuffer9_Imp(buffer);
    imp.MarkWritten();
    imp.Strategy()->LockUnlockDirectToOpenGL(pVertexStreamZeroData, position, unsigned(bytes), discard);
    SetStreamZero(mDeviceState.StreamSources[0], buffer, position, VertexStreamZeroStride);
    HRESULT result = DrawPrimitive(PrimitiveType, 0, PrimitiveCount);
    SetStreamZero(mDeviceState.StreamSources[0], nullptr, 0, 0);
    return result;
}

// Copies only vertices MinVertexIndex to MinVertexIndex + NumVertices - 1 and all the indices into
// the rings. It then makes the index ring the current index buffer, draws through
// DrawIndexedPrimitive starting at the ring's index position, and puts the game's index buffer
// back. Stream 0 is left empty afterwards.
HRESULT Direct3DDevice9Imp::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex,
                                                   UINT NumVertices, UINT PrimitiveCount, const void* pIndexData,
                                                   D3DFORMAT IndexDataFormat, const void* pVertexStreamZeroData,
                                                   UINT VertexStreamZeroStride)
{
    if (PrimitiveCount == 0)
        return S_OK;
    PrimitiveShape shape;
    if (!DeterminePrimitiveType(PrimitiveType, PrimitiveCount, &shape))
        return D3DERR_INVALIDCALL;
    std::uint64_t stride = VertexStreamZeroStride;
    std::uint64_t vertexBytes = std::uint64_t(NumVertices) * stride;
    std::uint64_t minOffset = std::uint64_t(MinVertexIndex) * stride;
    bool wide = IndexDataFormat == D3DFMT_INDEX32;
    // Each refusal condition is checked before any ring is touched. The byte products are 64-bit,
    // and the index count must fit in one index ring so that a wrap to 0 always leaves room.
    if (!pIndexData || !pVertexStreamZeroData || stride == 0 || NumVertices == 0 ||
        (IndexDataFormat != D3DFMT_INDEX16 && !wide) || vertexBytes > kUserVertexBytes ||
        minOffset + vertexBytes > kUserVertexBytes || shape.count > kUserIndices)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "DrawIndexedPrimitiveUP of vertices %u to %llu of %u bytes and %llu indices refused",
                           MinVertexIndex, static_cast<unsigned long long>(std::uint64_t(MinVertexIndex) + NumVertices),
                           VertexStreamZeroStride, static_cast<unsigned long long>(shape.count));
    if (!MakeSureUserDataVertexBufferExists() || !MakeSureUserDataIndexBufferExists(wide))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "DrawIndexedPrimitiveUP: no buffers for the game's data");

    UserDataBuffer& vertices = mUserVertices;
    // The copy is placed no lower than minOffset, so that the stream offset candidate - minOffset
    // lets the game's unchanged index values reach it. With Min 10 at stride 20, minOffset is 200;
    // at ring end 1000 the offset is 800, and index 10 reads byte 800 + 200 = 1000.
    std::uint64_t candidate = std::max<std::uint64_t>(vertices.position + vertices.size, minOffset);
    bool discard = false;
    if (candidate + vertexBytes > kUserVertexBytes) {
        candidate = minOffset;
        discard = true;
    }
    vertices.position = unsigned(candidate);
    vertices.size = unsigned(vertexBytes);
    auto* vertexBuffer = static_cast<IDirect3DVertexBuffer9*>(vertices.buffer);
    Direct3DVertexBuffer9Imp& vertexImp = Direct3DVertexBuffer9_Imp(vertexBuffer);
    vertexImp.MarkWritten();
    vertexImp.Strategy()->LockUnlockDirectToOpenGL(static_cast<const unsigned char*>(pVertexStreamZeroData) + minOffset,
                                                   vertices.position, unsigned(vertexBytes), discard);

    UserDataBuffer& indexRing = wide ? mUserIndices32 : mUserIndices16;
    unsigned indexSize = wide ? 4 : 2;
    unsigned position = indexRing.position + indexRing.size;
    discard = false;
    // Compared in indices, not bytes; wrapping restarts at index 0 and discards the ring's earlier
    // contents.
    if (std::uint64_t(position) + shape.count > kUserIndices) {
        position = 0;
        discard = true;
    }
    indexRing.position = position;
    indexRing.size = unsigned(shape.count);
    auto* indexBuffer = static_cast<IDirect3DIndexBuffer9*>(indexRing.buffer);
    Direct3DIndexBuffer9_Imp(indexBuffer).Strategy()->LockUnlockDirectToOpenGL(
        pIndexData, static_cast<unsigned long>(position) * indexSize, static_cast<unsigned long>(shape.count) * indexSize,
        discard);

    SetStreamZero(mDeviceState.StreamSources[0], vertexBuffer, unsigned(candidate - minOffset),
                  VertexStreamZeroStride);
    // The game's index buffer stays held; the ring stands in for the draw.
    IDirect3DIndexBuffer9* games = mDeviceState.IndexBuffer;
    mDeviceState.IndexBuffer = indexBuffer;
    // A base vertex of 0 is passed because the stream offset already accounts for where the
    // vertices were placed.
    HRESULT result = DrawIndexedPrimitive(PrimitiveType, 0, MinVertexIndex, NumVertices, position, PrimitiveCount);
    mDeviceState.IndexBuffer = games;
    SetStreamZero(mDeviceState.StreamSources[0], nullptr, 0, 0);
    return result;
}

// Vertex processing into buffers and patches are not offered: they answer
// S_OK and do nothing, as the capabilities claim neither.
HRESULT Direct3DDevice9Imp::ProcessVertices(UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*,
                                            DWORD)
{
    return S_OK;
}

HRESULT Direct3DDevice9Imp::DrawRectPatch(UINT, const float*, const D3DRECTPATCH_INFO*)
{
    return S_OK;
}

HRESULT Direct3DDevice9Imp::DrawTriPatch(UINT, const float*, const D3DTRIPATCH_INFO*)
{
    return S_OK;
}

HRESULT Direct3DDevice9Imp::DeletePatch(UINT)
{
    return S_OK;
}

// Releases what the draw path owns on this device: the three UP rings, the FVF declarations, and
// the uniform buffer manager, which frees its OpenGL objects through the given cache. The linked
// and last-used programs are cleared so that no cached program outlives them.
void Direct3DDevice9Imp::ReleaseDrawPath(OpenGLContextCache* cache)
{
    for (UserDataBuffer* ring : {&mUserVertices, &mUserIndices16, &mUserIndices32}) {
        if (ring->buffer)
            Com_Release(ring->buffer);
        *ring = {};
    }
    for (auto& [fvf, declaration] : mFVFDeclarations) {
        auto* wrapper = reinterpret_cast<Direct3DVertexDeclaration9*>(declaration);
        // The kept flag is cleared before the device's reference is dropped.
        wrapper->GetImplementation().SetKeptByDevice(false);
        wrapper->Release();
    }
    mFVFDeclarations.clear();
    if (mUniformBufferManager)
        mUniformBufferManager->Release(cache);
    mUniformBufferManager.reset();
    mLinkedProgram = nullptr;
    mLastVertexProgram = mLastFragmentProgram = 0;
}
