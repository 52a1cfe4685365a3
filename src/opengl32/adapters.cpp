// opengl32's OpenGL functions: the generated adapters, and the few written
// here because what the host hands back lies above 2 GB (the strings, a
// mapped buffer) or because they answer without a host call (glGetError
// with no current context).
#include "common/comobject.h"
#include "common/logging.h"
#include "opengl32/glContexts.h"

#include <algorithm>
#include <cstring>

#include "opengl32/glAdapters.inc"

namespace {

constexpr std::uint32_t GL_VENDOR = 0x1F00;
constexpr std::uint32_t GL_RENDERER = 0x1F01;
constexpr std::uint32_t GL_VERSION = 0x1F02;
constexpr std::uint32_t GL_EXTENSIONS = 0x1F03;
constexpr std::uint32_t GL_SHADING_LANGUAGE_VERSION = 0x8B8C;
constexpr std::uint32_t GL_READ_ONLY = 0x88B8;
constexpr std::uint32_t GL_BUFFER_SIZE = 0x8764;
constexpr std::uint32_t GL_BUFFER_MAPPED = 0x88BC;
constexpr std::uint32_t GL_BUFFER_MAP_POINTER = 0x88BD;

// The binding query of each buffer target a game of OpenGL 2.1 and its
// extensions can map.
constexpr std::pair<std::uint32_t, std::uint32_t> kBufferBindings[] = {
    {0x8892, 0x8894}, // GL_ARRAY_BUFFER
    {0x8893, 0x8895}, // GL_ELEMENT_ARRAY_BUFFER
    {0x88EB, 0x88ED}, // GL_PIXEL_PACK_BUFFER
    {0x88EC, 0x88EF}, // GL_PIXEL_UNPACK_BUFFER
    {0x8C8E, 0x8C8F}, // GL_TRANSFORM_FEEDBACK_BUFFER
    {0x8DEE, 0x8DEF}, // GL_UNIFORM_BUFFER_EXT
};

using GetIntegerv = void (*)(std::uint32_t, std::int32_t*);
using GetBufferParameteriv = void (*)(std::uint32_t, std::uint32_t, std::int32_t*);
using GetBufferPointerv = void (*)(std::uint32_t, std::uint32_t, void**);
using MapBuffer = void* (*)(std::uint32_t, std::uint32_t);
using UnmapBuffer = std::uint8_t (*)(std::uint32_t);

// The core function where the host serves it, else its ARB twin.
template <typename Function>
Function Either(const OpenGLContext& context, OpenGLFunction core, OpenGLFunction arb)
{
    return context.Host<Function>(context.functions.served[core] ? core : arb);
}

std::uint32_t BoundBuffer(const OpenGLContext& context, std::uint32_t target)
{
    for (auto [bufferTarget, binding] : kBufferBindings) {
        if (bufferTarget != target)
            continue;
        std::int32_t name = 0;
        context.Host<GetIntegerv>(kGL_glGetIntegerv)(binding, &name);
        return std::uint32_t(name);
    }
    return 0;
}

std::int32_t BufferParameter(const OpenGLContext& context, std::uint32_t target, std::uint32_t name)
{
    std::int32_t value = 0;
    Either<GetBufferParameteriv>(context, kGL_glGetBufferParameteriv, kGL_glGetBufferParameterivARB)(target, name,
                                                                                                     &value);
    return value;
}

void* HostMapPointer(const OpenGLContext& context, std::uint32_t target)
{
    void* pointer = nullptr;
    Either<GetBufferPointerv>(context, kGL_glGetBufferPointerv, kGL_glGetBufferPointervARB)(
        target, GL_BUFFER_MAP_POINTER, &pointer);
    return pointer;
}

// Maps through the host and hands the game a copy below 2 GB, which the
// unmap writes back.
std::uint32_t MapShadow(OpenGLFunction map, std::uint32_t target, std::uint32_t access)
{
    OpenGLContext* context = tCurrentOpenGLContext;
    if (!context)
        return 0;
    void* mapping = context->Host<MapBuffer>(map)(target, access);
    if (!mapping)
        return 0;
    std::int32_t size = BufferParameter(*context, target, GL_BUFFER_SIZE);
    auto key = std::make_pair(target, BoundBuffer(*context, target));
    auto old = context->mapped.find(key);
    if (old != context->mapped.end()) {
        Com_Free(old->second.shadow);
        context->mapped.erase(old);
    }
    void* shadow = size >= 0 ? Com_Allocate(std::max<std::int32_t>(size, 1), false) : nullptr;
    if (!shadow) {
        Qin_Log(QIN_LOG_ERROR, "glMapBuffer: no memory for a copy of %d bytes", size);
        Either<UnmapBuffer>(*context, kGL_glUnmapBuffer, kGL_glUnmapBufferARB)(target);
        return 0;
    }
    std::memcpy(shadow, mapping, size_t(size));
    context->mapped[key] = {mapping, shadow, std::uint32_t(size), access != GL_READ_ONLY};
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(shadow));
}

std::uint32_t UnmapShadow(OpenGLFunction unmap, std::uint32_t target)
{
    OpenGLContext* context = tCurrentOpenGLContext;
    if (!context)
        return 0;
    auto found = context->mapped.find(std::make_pair(target, BoundBuffer(*context, target)));
    if (found != context->mapped.end()) {
        // The host may have let the mapping go (the buffer's storage made
        // anew): only a mapping still in place is written.
        OpenGLMappedBuffer& buffer = found->second;
        if (buffer.writeBack && BufferParameter(*context, target, GL_BUFFER_MAPPED) &&
            HostMapPointer(*context, target) == buffer.host)
            std::memcpy(buffer.host, buffer.shadow, buffer.size);
        Com_Free(buffer.shadow);
        context->mapped.erase(found);
    }
    return context->Host<UnmapBuffer>(unmap)(target);
}

void ShadowPointer(OpenGLFunction query, std::uint32_t target, std::uint32_t name, std::uint32_t params)
{
    OpenGLContext* context = tCurrentOpenGLContext;
    if (!context)
        return;
    auto* out = reinterpret_cast<void**>(std::uintptr_t(params));
    if (name != GL_BUFFER_MAP_POINTER) {
        context->Host<GetBufferPointerv>(query)(target, name, out);
        return;
    }
    void* pointer = nullptr;
    context->Host<GetBufferPointerv>(query)(target, name, &pointer);
    auto found = context->mapped.find(std::make_pair(target, BoundBuffer(*context, target)));
    if (pointer && found != context->mapped.end() && found->second.host == pointer)
        pointer = found->second.shadow;
    else if (pointer)
        pointer = nullptr; // a mapping made behind the adapters' back
    if (out)
        *out = pointer;
}

} // namespace

std::uint32_t WINAPI Qin_glGetError()
{
    if (!tCurrentOpenGLContext)
        return 0;
    std::uint32_t code = tOpenGLEntries[kGL_glGetError]();
    if (code)
        Qin_Log(QIN_LOG_WARNING, "WARNING!!! glerror %x", code);
    return code;
}

std::uint32_t WINAPI Qin_glGetString(std::uint32_t name)
{
    OpenGLContext* context = tCurrentOpenGLContext;
    if (!context)
        return 0;
    const std::uint32_t names[] = {GL_VENDOR, GL_RENDERER, GL_VERSION, GL_SHADING_LANGUAGE_VERSION, GL_EXTENSIONS};
    for (int i = 0; i < 5; ++i)
        if (names[i] == name)
            return std::uint32_t(reinterpret_cast<std::uintptr_t>(context->strings[i]));
    // The host records the invalid name as the error to come; its answer
    // (none) is not handed on.
    context->Host<const char* (*)(std::uint32_t)>(kGL_glGetString)(name);
    return 0;
}

std::uint32_t WINAPI Qin_glMapBuffer(std::uint32_t target, std::uint32_t access)
{
    return MapShadow(kGL_glMapBuffer, target, access);
}

std::uint32_t WINAPI Qin_glMapBufferARB(std::uint32_t target, std::uint32_t access)
{
    return MapShadow(kGL_glMapBufferARB, target, access);
}

std::uint32_t WINAPI Qin_glUnmapBuffer(std::uint32_t target)
{
    return UnmapShadow(kGL_glUnmapBuffer, target);
}

std::uint32_t WINAPI Qin_glUnmapBufferARB(std::uint32_t target)
{
    return UnmapShadow(kGL_glUnmapBufferARB, target);
}

void WINAPI Qin_glGetBufferPointerv(std::uint32_t target, std::uint32_t name, std::uint32_t params)
{
    ShadowPointer(kGL_glGetBufferPointerv, target, name, params);
}

void WINAPI Qin_glGetBufferPointervARB(std::uint32_t target, std::uint32_t name, std::uint32_t params)
{
    ShadowPointer(kGL_glGetBufferPointervARB, target, name, params);
}
