// Immediate-mode OpenGL as a game of the OpenGL library makes it: one
// million calls (glColor3ub, glMultiTexCoord2f and glVertex3f per vertex,
// triangles between glBegin and glEnd) through opengl32's stdcall adapters
// from an emulated thread, against the same calls made directly on the
// host functions the adapters call, on one offscreen context drawing into
// a framebuffer object, in turns in one run. Times are the thread's own
// processor time, the best of several turns. Prints both and, last, their
// ratio (ours / direct, lower is better).
#include "benchGame.h"
#include "benchTiming.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "kernel32/threads/handles.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "opengl32/glFunctions.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// 1000000 / 3 truncates to 333,333. With batches of 3,000, the loops below run 112 batches, since
// 111 batches stop at 333,000. Both paths run the same count.
constexpr int kVertices = 1000000 / 3; // three calls a vertex
// This is a multiple of three, so every glBegin/glEnd pair holds 1,000 whole triangles.
constexpr int kVerticesPerBatch = 3 * 1000;
constexpr int kTurns = 5;
constexpr GLenum kTexture1 = 0x84C1;

// Measure fills this in on the emulated thread, and main reads it after joining that thread. The
// times start at 1e30 so the first turn's time always replaces them.
struct Work {
    bool ok = false;
    double ours = 1e30;
    double direct = 1e30;
};

// The adapters take every argument as a 32-bit word, so bytes are widened and floats are passed as
// their bit patterns through std::bit_cast. The low bits of i, i % 64 and i % 61 vary the data
// from vertex to vertex.
void ThroughAdapters()
{
    for (int done = 0; done < kVertices; done += kVerticesPerBatch) {
        Qin_glBegin(GL_TRIANGLES);
        for (int i = 0; i < kVerticesPerBatch; ++i) {
            Qin_glColor3ub(std::uint32_t(i & 255), 128, 64);
            Qin_glMultiTexCoord2f(kTexture1, std::bit_cast<std::uint32_t>(float(i & 7)), 0x3F800000);
            Qin_glVertex3f(std::bit_cast<std::uint32_t>(float(i % 64)), std::bit_cast<std::uint32_t>(float(i % 61)),
                           0);
        }
        Qin_glEnd();
    }
}

// Plain pointers to the host functions from the resolved table, called with native types in the
// same order as ThroughAdapters. Only the adapter layer differs between the two timings.
struct Direct {
    void (*begin)(GLenum);
    void (*end)();
    void (*colour)(GLubyte, GLubyte, GLubyte);
    void (*texCoord)(GLenum, GLfloat, GLfloat);
    void (*vertex)(GLfloat, GLfloat, GLfloat);

    void operator()() const
    {
        for (int done = 0; done < kVertices; done += kVerticesPerBatch) {
            begin(GL_TRIANGLES);
            for (int i = 0; i < kVerticesPerBatch; ++i) {
                colour(GLubyte(i & 255), 128, 64);
                texCoord(kTexture1, float(i & 7), 1.0f);
                vertex(float(i % 64), float(i % 61), 0);
            }
            end();
        }
    }
};

DWORD WINAPI Measure(LPVOID parameter)
{
    Work& work = *static_cast<Work*>(parameter);
    host::PixelFormat::Attributes attributes;
    // Immediate mode needs a legacy profile, because a core profile has no glBegin or glEnd.
    attributes.profile = host::GLProfile::Legacy;
    std::unique_ptr<host::PixelFormat> format = host::PixelFormat::Create(attributes);
    std::unique_ptr<host::GLContext> context = format ? host::GLContext::Create(*format, nullptr) : nullptr;
    // If there is no context, or it cannot be made current, work.ok stays false and main reports
    // that no context could be had.
    if (!context || !context->MakeCurrentWithoutSurface())
        return 0;
    auto version = OpenGL_As<const char* (*)(GLenum)>(OpenGLEntry(context->ProcAddress("glGetString")));
    // GL_EXTENSIONS may come back null; the offer then gets an empty list.
    auto extensions = version(GL_EXTENSIONS);
    OpenGLHostOffer offer{OpenGL_ParseVersion(version(GL_VERSION)), extensions ? extensions : ""};
    auto table = std::make_unique<OpenGLFunctionTable>();
    OpenGL_Resolve(*context, offer, table.get());
    // The Qin_gl calls below find their host functions through tOpenGLEntries, so it must point at
    // the resolved table before the first of them.
    tOpenGLEntries = table->entries.data();

    // A 64 x 64 colour target: the triangles are really drawn.
    const host::GLFunctions& gl = context->Functions();
    GLuint texture = 0, framebuffer = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    gl.Viewport(0, 0, 64, 64);

    const OpenGLFunctionTable& host = *table;
    Direct direct{OpenGL_As<void (*)(GLenum)>(host.entries[kGL_glBegin]),
                  OpenGL_As<void (*)()>(host.entries[kGL_glEnd]),
                  OpenGL_As<void (*)(GLubyte, GLubyte, GLubyte)>(host.entries[kGL_glColor3ub]),
                  OpenGL_As<void (*)(GLenum, GLfloat, GLfloat)>(host.entries[kGL_glMultiTexCoord2f]),
                  OpenGL_As<void (*)(GLfloat, GLfloat, GLfloat)>(host.entries[kGL_glVertex3f])};
    // Both timings need a complete framebuffer and host entries for glBegin and glMultiTexCoord2f.
    // Otherwise no turn runs.
    work.ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
              host.served[kGL_glBegin] && host.served[kGL_glMultiTexCoord2f];
    // Each turn times the adapter path and then the direct path, keeping each side's lowest time.
    for (int turn = 0; turn < kTurns && work.ok; ++turn) {
        work.ours = std::min(work.ours, ThreadSeconds([] {
            ThroughAdapters();
            // Finishing inside the timed region counts the queued drawing itself, not just the
            // cost of submitting it.
            Qin_glFinish();
        }));
        work.direct = std::min(work.direct, ThreadSeconds([&] {
            direct();
            gl.Flush();
            OpenGL_As<void (*)()>(host.entries[kGL_glFinish])();
        }));
    }
    // An error raised during any turn marks the whole measurement as failed.
    work.ok = work.ok && gl.GetError() == GL_NO_ERROR;
    gl.DeleteFramebuffers(1, &framebuffer);
    gl.DeleteTextures(1, &texture);
    // The unique_ptr frees the table when Measure returns, and the entries pointer is switched to
    // kOpenGLWithoutContext before that happens.
    tOpenGLEntries = kOpenGLWithoutContext;
    host::GLContext::ClearCurrent();
    return 0;
}

} // namespace

int main()
{
    // An empty name means the data folder could not be prepared. The folder is removed once the
    // measuring thread has finished.
    std::string root = BenchGame_DataFolder("gl-calls");
    if (root.empty())
        return 1;
    Work work;
    HANDLE thread = Qin_CreateThread(nullptr, 0, Measure, &work, 0, nullptr);
    Qin_WaitForSingleObject(thread, INFINITE);
    Synchronisation_CloseHandle(thread);
    std::filesystem::remove_all(root);
    if (!work.ok) {
        std::printf("no offscreen OpenGL context to draw with\n");
        return 1;
    }
    // The total is divided by 3 * kVertices for the three calls of each vertex, so 0.02 s gives
    // about 20 ns per call.
    std::printf("through the opengl32 adapters: %.1f ns per call\n", work.ours * 1e9 / (3.0 * kVertices));
    std::printf("directly on the host functions: %.1f ns per call\n", work.direct * 1e9 / (3.0 * kVertices));
    // A value above 1 means the adapters cost more per call than the direct calls.
    std::printf("gl_adapter_calls_vs_direct=%.2f\n", work.ours / work.direct);
    return 0;
}
