// The event hook the Direct3D 9 device calls at its draws, clears and
// Present, the stop modes it acts on, and the frame dump: one numbered
// folder per event of the frame after OGLC_DumpNextFrame, each holding
// everything relevant to the event.
#include "d3d9/console/consoleInternal.h"

#include "host/process.h"

#include <algorithm>
#include <vector>

// Holds a DebuggerMode value and is set by the OGLC_Stop*, OGLC_Continue and OGLC_DumpNextFrame
// commands. OpenGLDebugEvent reads it at each event.
int gOpenGLDebugMode = 0;

namespace {

enum DebuggerMode {
    kModeOff = 0,
    kModeDrawPresent = 1,
    kModeDrawClearPresent = 2,
    kModePresent = 3,
    kModeProgramUpdatePresent = 4,
    // Armed waits for the Present that ends the current frame. Running then dumps every event up
    // to and including the next Present.
    kModeFrameDumpArmed = 5,
    kModeFrameDumpRunning = 6,
};

// Numbers the frame-dump folders. It is reset to 0 when a dump starts, so the third event of the
// frame goes to "frameDump/00000002/".
int sCountOfDrawsLogged = 0;
// The program seen at the last stop, or when the program-update mode was set. Only a draw with a
// different program stops.
GLint sLastProgramDrawnWith = 0;
void (*sStopHandler)() = nullptr;

bool IsDraw(unsigned eventType)
{
    return eventType == kOpenGLDebugEventDraw || eventType == kOpenGLDebugEventDrawIndexed;
}

// Stops through the handler when one is installed; otherwise it breaks into the debugger through
// the host.
void Stop(const char* eventText)
{
    if (eventText)
        Console_Say("Event: %s\n", eventText);
    if (sStopHandler)
        sStopHandler();
    else
        host::DebuggerBreak();
}

} // namespace

void OpenGLDebug_SetStopHandler(void (*handler)())
{
    sStopHandler = handler;
}

void OGLC_Continue()
{
    gOpenGLDebugMode = kModeOff;
}

void OGLC_StopOnPresent()
{
    gOpenGLDebugMode = kModePresent;
}

void OGLC_StopOnDrawPresent(int)
{
    gOpenGLDebugMode = kModeDrawPresent;
}

void OGLC_StopOnDrawClearPresent(int)
{
    gOpenGLDebugMode = kModeDrawClearPresent;
}

void OGLC_DumpNextFrame()
{
    gOpenGLDebugMode = kModeFrameDumpArmed;
}

// The current program is recorded so the first stop comes at the first draw that uses a different
// program, not at the next draw.
void OGLC_StopOnProgramUpdatePresent(int)
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    Console_LogTarget();
    gOpenGLDebugMode = kModeProgramUpdatePresent;
    sLastProgramDrawnWith = gl->Integer(GL_CURRENT_PROGRAM);
}

void OpenGLDebugEvent(unsigned eventType, const char* eventText)
{
    // Called for its side effect: it makes sure the root save path is set before a frame dump
    // builds folders under it.
    Console_LogTarget();
    switch (gOpenGLDebugMode) {
    case kModeFrameDumpRunning: {
        std::string folder = Console_Format("%sframeDump/%08d/", Console_RootSavePath().c_str(), sCountOfDrawsLogged);
        ++sCountOfDrawsLogged;
        // OGLC_DumpDraw switches the root to this folder, creating it, and restores the previous
        // root afterwards.
        OGLC_DumpDraw(folder.c_str(), eventType, eventText);
        if (eventType == kOpenGLDebugEventPresent) {
            Console_Say("Frame dump finished\n");
            gOpenGLDebugMode = kModeOff;
            // Interactive mode was switched on for the dump to silence per-item messages, and is
            // switched off here when the dump ends.
            Console_SetInteractive(false);
        }
        return;
    }
    case kModeFrameDumpArmed:
        // Events before this Present are ignored. Counting restarts at 0, so the first event of
        // the next frame is dumped to folder 00000000.
        if (eventType == kOpenGLDebugEventPresent) {
            gOpenGLDebugMode = kModeFrameDumpRunning;
            sCountOfDrawsLogged = 0;
            Console_SetInteractive(true);
            Console_Say("Frame dump started... please wait, this might take a minute for complicated frames.\n");
        }
        return;
    case kModeProgramUpdatePresent:
        if (eventType == kOpenGLDebugEventPresent) {
            Stop(eventText);
        } else if (IsDraw(eventType)) {
            const ConsoleGL* gl = Console_RequireContext();
            if (!gl)
                return;
            GLint program = gl->Integer(GL_CURRENT_PROGRAM);
            if (program == sLastProgramDrawnWith)
                return;
            sLastProgramDrawnWith = program;
            Stop(eventText);
        }
        return;
    case kModeDrawPresent:
        if (IsDraw(eventType) || eventType == kOpenGLDebugEventPresent)
            Stop(eventText);
        return;
    case kModeDrawClearPresent:
        // Every event type numbered at or below Present stops in this mode.
        if (eventType <= kOpenGLDebugEventPresent)
            Stop(eventText);
        return;
    case kModePresent:
        if (eventType == kOpenGLDebugEventPresent)
            Stop(eventText);
        return;
    default: return;
    }
}

// Writes the full state into root "state.txt". The file is removed first because the file writer
// appends. The previous target is swapped back afterwards, and deleting the temporary writer
// closes the file.
void OGLC_DumpState(const char* eventText, bool isDraw)
{
    if (!Console_RequireContext())
        return;
    Console_LogTarget();
    std::string path = Console_UnderRoot("state.txt");
    Console_RemoveFile(path);
    auto* writer = new OpenGlDebugWriter_File(path);
    OpenGlDebugWriter* previous = Console_SwapLogTarget(writer);
    OGLC_State(isDraw, eventText);
    delete Console_SwapLogTarget(previous);
}

void OGLC_DumpUniforms()
{
    if (!Console_RequireContext())
        return;
    Console_LogTarget();
    // Uniform binding points 0 through 10, eleven in all, each to "uniformBufferN.txt". Empty
    // bindings only print the none text, which is silent in interactive mode.
    for (int i = 0; i <= 10; ++i)
        OGLC_DumpBuffer(Console_Format("UB%d", i).c_str(), Console_Format("uniformBuffer%d.txt", i).c_str());
}

void OGLC_DumpBuffers()
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    Console_LogTarget();
    // An index buffer offset of -1 means the current draw is not indexed, which is also the value
    // OpenGLDebug_Reset sets.
    if (debugCurrentDrawIndexBufferOffset != -1)
        OGLC_DumpBuffer("E", "elementBuffer.txt");
    if (debugCurrentDrawVertexCount != 0) {
        // Each distinct buffer is dumped once, through the first enabled attribute that reads it.
        // If attributes 0 and 2 both read buffer 7, a single "vertexBuffer7.txt" is written
        // through "VA0". At most 64 buffers are collected.
        std::vector<std::pair<GLint, GLint>> found; // buffer, first attribute reading it
        GLint attributes = gl->Integer(GL_MAX_VERTEX_ATTRIBS);
        for (GLint i = 0; i < attributes && found.size() < 64; ++i) {
            GLint enabled = 0, buffer = 0;
            gl->GetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
            if (!enabled)
                continue;
            gl->GetVertexAttribiv(GLuint(i), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
            if (std::none_of(found.begin(), found.end(), [&](const auto& entry) { return entry.first == buffer; }))
                found.emplace_back(buffer, i);
        }
        for (const auto& [buffer, attribute] : found)
            OGLC_DumpBuffer(Console_Format("VA%d", attribute).c_str(),
                            Console_Format("vertexBuffer%d.txt", buffer).c_str());
    }
    OGLC_DumpUniforms();
}

void OGLC_DumpBoundTexturesInStage(int stage)
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    OpenGlDebugWriter& writer = Console_LogTarget();
    if (stage < 0 || stage >= gl->Integer(GL_MAX_TEXTURE_IMAGE_UNITS)) {
        Console_Say("Invalid stage number!.\n");
        return;
    }
    // The active unit is switched to reach this stage's bindings and is restored at the end. Every
    // return after this point must restore it.
    GLint saved = gl->Integer(GL_ACTIVE_TEXTURE);
    gl->ActiveTexture(GLenum(GL_TEXTURE0 + stage));
    auto levels = [&](GLenum target, GLint* base, GLint* max) {
        gl->GetTexParameteriv(target, GL_TEXTURE_BASE_LEVEL, base);
        gl->GetTexParameteriv(target, GL_TEXTURE_MAX_LEVEL, max);
    };
    if (GLint texture = gl->Integer(GL_TEXTURE_BINDING_1D))
        writer.Write("Stage %d, texture binding 1D = %d, texture dump unhandled!", stage, texture);
    if (GLint texture = gl->Integer(GL_TEXTURE_BINDING_2D)) {
        GLint base = 0, max = 0;
        levels(GL_TEXTURE_2D, &base, &max);
        for (GLint level = base; level <= max; ++level) {
            std::string path = Console_UnderRoot(Console_Format("tex%d_2D_id%d_lvl%d.tiff", stage, texture, level));
            Console_RemoveFile(path);
            // Each level from the base level to the max level goes to its own file, named by
            // stage, texture and level. Existing files are removed first.
            DumpTextureDataTakenByTexImage(writer, path, GL_TEXTURE_2D, level, true);
        }
    }
    if (GLint texture = gl->Integer(GL_TEXTURE_BINDING_3D))
        writer.Write("Stage %d, texture binding 3D = %d, texture dump unhandled!", stage, texture);
    if (GLint texture = gl->Integer(GL_TEXTURE_BINDING_CUBE_MAP)) {
        GLint base = 0, max = 0;
        levels(GL_TEXTURE_CUBE_MAP, &base, &max);
        for (GLint level = base; level <= max; ++level)
            for (int face = 0; face < 6; ++face) {
                std::string path = Console_UnderRoot(
                    Console_Format("tex%d_2D_id%d_lvl%d_face%d.tiff", stage, texture, level, face));
                Console_RemoveFile(path);
                // GL numbers the six cube faces consecutively from POSITIVE_X, so face 0 to 5
                // selects each face in order.
                DumpTextureDataTakenByTexImage(writer, path, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level,
                                               true);
            }
    }
    gl->ActiveTexture(GLenum(saved));
}

void OGLC_DumpBoundTextures()
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    GLint units = gl->Integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    for (GLint stage = 0; stage < units; ++stage)
        OGLC_DumpBoundTexturesInStage(stage);
}

// Every dump command writes under the root save path. Pointing the root at folder, which
// OGLC_SetRootSavePath also creates, puts all files of one event together; the saved root is
// restored at the end.
void OGLC_DumpDraw(const char* folder, unsigned long eventType, const char* eventText)
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    Console_LogTarget();
    std::string savedRoot = Console_RootSavePath();
    OGLC_SetRootSavePath(folder ? folder : "");
    bool draw = eventType < 2;
    OGLC_DumpState(eventText, draw);
    // A Present gets no "fb.txt" framebuffer log. Its attachments are still dumped by OGLC_DumpFB
    // below.
    if (eventType != kOpenGLDebugEventPresent) {
        GLint framebuffer = gl->Integer(GL_DRAW_FRAMEBUFFER_BINDING);
        Console_ReportIntoFile("fb.txt", [&](OpenGlDebugWriter& w) { OpenGL_LogState_Framebuffer(w, framebuffer); });
    }
    if (draw) {
        GLint program = gl->Integer(GL_CURRENT_PROGRAM);
        Console_ReportIntoFile(Console_Format("program%d.txt", program),
                               [&](OpenGlDebugWriter& w) { OpenGL_LogState_Program(w, program); });
        GLint count = 0;
        if (program)
            gl->GetProgramiv(GLuint(program), GL_ATTACHED_SHADERS, &count);
        // A count of zero or a failed query leaves shaders empty, and got stays 0, so no shader
        // files are written.
        std::vector<GLuint> shaders(size_t(std::max(count, 0)));
        GLsizei got = 0;
        if (!shaders.empty())
            gl->GetAttachedShaders(GLuint(program), count, &got, shaders.data());
        for (GLsizei i = 0; i < got; ++i)
            Console_ReportIntoFile(Console_Format("shader%u.txt", shaders[size_t(i)]), [&](OpenGlDebugWriter& w) {
                OpenGL_LogState_Shader(w, int(shaders[size_t(i)]));
            });
        GLint units = gl->Integer(GL_MAX_TEXTURE_IMAGE_UNITS);
        Console_ReportIntoFile("textureStages.txt", [&](OpenGlDebugWriter& w) {
            for (GLint stage = 0; stage < units; ++stage)
                OpenGL_LogState_Texture(w, stage);
        });
        OGLC_DumpBuffers();
        OGLC_DumpBoundTextures();
    }
    OGLC_DumpFB();
    OGLC_SetRootSavePath(savedRoot.c_str());
}

// Returns the console to its start state: no log target or root (rebuilt on next use), no stop
// mode or handler, and per-draw values that show no current draw or index buffer.
void OpenGLDebug_Reset()
{
    OpenGLDebug_ResetCore();
    gOpenGLDebugMode = kModeOff;
    sCountOfDrawsLogged = 0;
    sLastProgramDrawnWith = 0;
    sStopHandler = nullptr;
    std::fill(std::begin(debugCurrentSourceOffset), std::end(debugCurrentSourceOffset), 0);
    debugCurrentDrawStartVertex = 0;
    debugCurrentDrawVertexCount = 0;
    debugCurrentDrawInstanceCount = 0;
    debugCurrentDrawIndexBufferOffset = -1;
}

// Every command, so that the linker keeps them all in the runtime for the
// debugger to call although nothing in the runtime calls them.
__attribute__((used)) void* const kOpenGLConsoleCommands[] = {
    reinterpret_cast<void*>(&OGLC_Help),
    reinterpret_cast<void*>(&OGLC_LogToConsole),
    reinterpret_cast<void*>(&OGLC_LogToFile),
    reinterpret_cast<void*>(&OGLC_SetRootSavePath),
    reinterpret_cast<void*>(&OGLC_Error),
    reinterpret_cast<void*>(&OGLC_State),
    reinterpret_cast<void*>(&OGLC_Binds),
    reinterpret_cast<void*>(&OGLC_Framebuffer),
    reinterpret_cast<void*>(&OGLC_Renderbuffer),
    reinterpret_cast<void*>(&OGLC_Texture),
    reinterpret_cast<void*>(&OGLC_Program),
    reinterpret_cast<void*>(&OGLC_Shader),
    reinterpret_cast<void*>(&OGLC_Buffer),
    reinterpret_cast<void*>(&OGLC_DumpTexture),
    reinterpret_cast<void*>(&OGLC_DumpTex),
    reinterpret_cast<void*>(&OGLC_DumpFramebufferColor),
    reinterpret_cast<void*>(&OGLC_DumpFramebufferDepth),
    reinterpret_cast<void*>(&OGLC_DumpFramebufferStencil),
    reinterpret_cast<void*>(&OGLC_DumpFB),
    reinterpret_cast<void*>(&OGLC_DumpBB),
    reinterpret_cast<void*>(&OGLC_DumpBuffer),
    reinterpret_cast<void*>(&OGLC_DumpUniforms),
    reinterpret_cast<void*>(&OGLC_DumpBuffers),
    reinterpret_cast<void*>(&OGLC_DumpState),
    reinterpret_cast<void*>(&OGLC_DumpBoundTexturesInStage),
    reinterpret_cast<void*>(&OGLC_DumpBoundTextures),
    reinterpret_cast<void*>(&OGLC_DumpDraw),
    reinterpret_cast<void*>(&OGLC_Continue),
    reinterpret_cast<void*>(&OGLC_StopOnPresent),
    reinterpret_cast<void*>(&OGLC_StopOnDrawPresent),
    reinterpret_cast<void*>(&OGLC_StopOnDrawClearPresent),
    reinterpret_cast<void*>(&OGLC_StopOnProgramUpdatePresent),
    reinterpret_cast<void*>(&OGLC_DumpNextFrame),
};
