// The OpenGL debugging console: commands a developer types at a
// debugger's prompt while the game's rendering thread is stopped. They
// report the calling thread's current OpenGL context and single objects of
// it, dump images and buffer contents into files under the root save path,
// and arm stops and a frame dump that the Direct3D 9 device's event hook
// acts on. Nothing in the runtime calls a command; their names and argument
// lists are their user interface, so they keep C++ linkage (the debugger
// finds each by name and argument types), except the three a debugger is
// told to call by plain name.
#pragma once

#include <string>

// Where reports go. Write takes printf-style formats; callers put the line
// breaks in.
class OpenGlDebugWriter {
public:
    virtual ~OpenGlDebugWriter() = default;
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The file written to; null for a writer that writes to no file.
    virtual const char* GetFileTarget() const = 0;

protected:
    virtual void WriteText(const std::string& text) = 0;
};

// Standard error, with each finished line also in the runtime's log.
class OpenGlDebugWriter_Console final : public OpenGlDebugWriter {
public:
    ~OpenGlDebugWriter_Console() override;
    const char* GetFileTarget() const override { return nullptr; }

protected:
    void WriteText(const std::string& text) override;

private:
    std::string mPendingLine;
};

// A file, opened for appending at the first write (earlier contents stay)
// and flushed after every write; a file that cannot be opened is tried
// again at the next write.
class OpenGlDebugWriter_File final : public OpenGlDebugWriter {
public:
    explicit OpenGlDebugWriter_File(std::string path) : mPath(std::move(path)) {}
    ~OpenGlDebugWriter_File() override;
    OpenGlDebugWriter_File(const OpenGlDebugWriter_File&) = delete;
    OpenGlDebugWriter_File& operator=(const OpenGlDebugWriter_File&) = delete;
    const char* GetFileTarget() const override { return mPath.c_str(); }

protected:
    void WriteText(const std::string& text) override;

private:
    std::string mPath;
    void* mFile = nullptr; // a C stream
};

// Console management.
void OGLC_Help();
void OGLC_LogToConsole();
void OGLC_LogToFile(const char* path);
void OGLC_SetRootSavePath(const char* path);
void OGLC_Error();

// Reports.
void OGLC_State(bool fullStateForDraw, const char* eventText = nullptr);
void OGLC_Binds();
void OGLC_Framebuffer(int framebufferID);
void OGLC_Renderbuffer(int renderbufferID);
void OGLC_Texture(int stage);
void OGLC_Program(int programID);
void OGLC_Shader(int shaderID);
void OGLC_Buffer(const char* bindPlace);

// Image dumps (paths relative to the root save path).
void OGLC_DumpTexture(int textureID, int level, int face, const char* path, int flip);
void OGLC_DumpTex(int textureID);
void OGLC_DumpFramebufferColor(int framebufferID, unsigned long attachmentIndex, const char* path, int flip);
void OGLC_DumpFramebufferDepth(int framebufferID, const char* path, int flip);
void OGLC_DumpFramebufferStencil(int framebufferID, const char* path, int flip);
void OGLC_DumpFB();
void OGLC_DumpBB();

// Buffer dumps and the shortcuts of a frame dump.
void OGLC_DumpBuffer(const char* bindPlace, const char* path);
void OGLC_DumpUniforms();
void OGLC_DumpBuffers();
void OGLC_DumpState(const char* eventText, bool isDraw);
void OGLC_DumpBoundTexturesInStage(int stage);
void OGLC_DumpBoundTextures();
void OGLC_DumpDraw(const char* folder, unsigned long eventType = 0, const char* eventText = nullptr);

// Stop modes.
void OGLC_Continue();
void OGLC_StopOnDrawPresent(int eventsToSkip = 0);
void OGLC_StopOnDrawClearPresent(int eventsToSkip = 0);
void OGLC_StopOnProgramUpdatePresent(int eventsToSkip = 0);

// The event types the hook is given.
enum OpenGLDebugEventType : unsigned {
    kOpenGLDebugEventDraw = 0,
    kOpenGLDebugEventDrawIndexed = 1,
    kOpenGLDebugEventClear = 2,
    kOpenGLDebugEventPresent = 3,
};

extern "C" {
void OGLC_StopOnPresent();
void OGLC_DumpNextFrame();
// The hook the Direct3D 9 device calls at its draws, clears and Present
// while a mode is set; eventText may be null.
void OpenGLDebugEvent(unsigned eventType, const char* eventText);

// The stop or dump mode, 0 (nothing) to 6 (a frame dump running): the
// device calls the hook only while it is not 0.
extern int gOpenGLDebugMode;

// What the device tells the console about the draw at hand.
extern int debugCurrentSourceOffset[16];
extern int debugCurrentDrawStartVertex;
extern int debugCurrentDrawVertexCount;
extern int debugCurrentDrawInstanceCount;
extern int debugCurrentDrawIndexBufferOffset;
}

inline bool OpenGLDebug_EventsWanted()
{
    return __builtin_expect(gOpenGLDebugMode != 0, 0);
}

// How a stop stops: a breakpoint trap unless a test puts its own handler
// in (null: the trap again).
void OpenGLDebug_SetStopHandler(void (*handler)());
// The console's own messages besides the reports (standard error and the
// runtime log), also handed to a test's observer when one is set (null: none).
void OpenGLDebug_SetMessageObserver(void (*observer)(const char* message));
// The console's process-wide state back to how it starts, for tests.
void OpenGLDebug_Reset();
