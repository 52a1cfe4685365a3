// The host OpenGL functions behind opengl32's adapters. Each rendering
// context resolves them once into a table of its own; an adapter calls
// through the table of the calling thread's current context with no
// lookup, lock or check. A function the host does not offer in that context
// is a stand-in that logs once and does nothing, and the context's strings
// announce only what its table serves.
#pragma once

#include "opengl32/glAdapters.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <string>

namespace host {
class GLContext;
}

// A host function, cast to its own type (in slots) where it is called.
using OpenGLEntry = std::uint32_t (*)();

template <typename Function>
inline Function OpenGL_As(OpenGLEntry entry)
{
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(entry));
}

// Arguments narrower than their 32-bit slot: the slot's low bits, widened
// by their own signedness.
#define QIN_GL_S8(slot) std::uint32_t(std::int32_t(std::int8_t(slot)))
#define QIN_GL_S16(slot) std::uint32_t(std::int32_t(std::int16_t(slot)))
#define QIN_GL_U8(slot) std::uint32_t(std::uint8_t(slot))
#define QIN_GL_U16(slot) std::uint32_t(std::uint16_t(slot))

// What each export needs of the host: its host name, the oldest core
// version (major * 10 + minor, 0 for none) or one of the extensions
// (space-separated) that bring that function.
struct OpenGLFunctionInfo {
    const char* name;
    const char* hostName;
    int version;
    const char* extensions;
};
extern const OpenGLFunctionInfo kOpenGLFunctions[kOpenGLFunctionCount];

// The calling thread's table: its current context's, or one whose every
// function does nothing and answers 0 while no context is current.
extern __thread const OpenGLEntry* tOpenGLEntries;
extern const OpenGLEntry* const kOpenGLWithoutContext;

struct OpenGLFunctionTable {
    std::array<OpenGLEntry, kOpenGLFunctionCount> entries{};
    // The host serves the function (the entry is no stand-in).
    std::bitset<kOpenGLFunctionCount> served;
};

// What a host context offers: its version (major * 10 + minor) and its
// extension string.
struct OpenGLHostOffer {
    int version = 0;
    std::string extensions;
};

// Resolves every function for a context offering `offer`, through the
// context's own lookup.
void OpenGL_Resolve(const host::GLContext& context, const OpenGLHostOffer& offer, OpenGLFunctionTable* table);

// "M.m..." as major * 10 + minor; 0 when the text starts otherwise.
int OpenGL_ParseVersion(const std::string& text);
// The version strings a context announces: at most 2.1 (the newest version
// whose functions are all exported) and the shading language that goes
// with it, the host's text after the number kept.
std::string OpenGL_ServedVersion(const std::string& host);
std::string OpenGL_ServedShadingLanguageVersion(const std::string& host);
// The host's extensions that add no function or whose functions `table`
// all serves, in the host's order.
std::string OpenGL_ServedExtensions(const std::string& host, const OpenGLFunctionTable& table);

// The index of an exported OpenGL function, -1 for any other name.
int OpenGL_FunctionIndex(const char* name);
