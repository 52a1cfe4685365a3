// The console's log writers, its process-wide state, the root save path
// and the commands that manage the console itself.
#include "d3d9/console/consoleInternal.h"

#include "common/logging.h"
#include "host/environment.h"
#include "host/files.h"
#include "host/glcontext.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Not locked: commands run on one thread at a time, the one the debugger
// has stopped.
OpenGlDebugWriter* sCurrentLogTarget = nullptr;
std::string sRootSavePath;
bool sInteractiveMode = false;
void (*sMessageObserver)(const char*) = nullptr;

// Returns the printf-style expansion of format. vsnprintf uses up the va_list it reads, so the
// length is measured on a copy and args stays fresh for the second pass. A length of zero (empty
// output) or below zero (encoding error) returns an empty string.
std::string FormatV(const char* format, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length <= 0)
        return std::string();
    // One extra byte leaves room for the terminator vsnprintf always writes. The resize then drops
    // it, so "%d" with 42 measures 2, fills "42\0" and returns "42".
    std::string text(size_t(length) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(length));
    return text;
}

// Console_Say output goes to stderr, the info log and the observer directly, never through the
// current log target. This is why OpenGlDebugWriter_File can report its own failures without
// writing into itself.
void SayText(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    // The log adds its own line break, so trailing newlines are stripped only from this copy.
    // Stderr and the observer still get text exactly as formatted.
    std::string line = text;
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    Qin_Log(QIN_LOG_INFO, "OpenGL console: %s", line.c_str());
    if (sMessageObserver)
        sMessageObserver(text.c_str());
}

// When HOME is unset the root becomes "/", so dump paths such as "state.txt" resolve to
// "/state.txt".
void SetDefaultRootSavePath()
{
    const char* home = host::EnvironmentValue("HOME");
    sRootSavePath = home ? home : "";
    sRootSavePath += "/";
}

// The host's entry points do not depend on the context they were asked
// through.
ConsoleGL sFunctions;

// Loading runs once per process, through whichever context first reaches here. Later calls return
// the same table whatever context they pass.
const ConsoleGL& LoadedFunctions(const host::GLContext& context)
{
    static std::once_flag loaded;
    std::call_once(loaded, [&context] {
// Each entry named by QIN_CONSOLE_GL_FUNCTIONS is looked up as "gl" plus its name, so an entry
// GetError resolves "glGetError", and is cast to its declared pointer type.
#define QIN_LOAD_CONSOLE_GL(type, name) sFunctions.name = reinterpret_cast<type>(context.ProcAddress("gl" #name));
        QIN_CONSOLE_GL_FUNCTIONS(QIN_LOAD_CONSOLE_GL)
#undef QIN_LOAD_CONSOLE_GL
    });
    return sFunctions;
}

} // namespace

// Output that expands to nothing is dropped before it reaches WriteText, so writers never see
// empty writes.
void OpenGlDebugWriter::Write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    if (!text.empty())
        WriteText(text);
}

// A trailing fragment with no final newline is still logged when the writer is destroyed, for
// example when it is swapped out and deleted.
OpenGlDebugWriter_Console::~OpenGlDebugWriter_Console()
{
    if (!mPendingLine.empty())
        Qin_Log(QIN_LOG_INFO, "%s", mPendingLine.c_str());
}

// Every write is echoed raw to stderr at once. The info log gets only complete lines: writing
// "ab\ncd" logs "ab" and keeps "cd" until a later write supplies its newline.
void OpenGlDebugWriter_Console::WriteText(const std::string& text)
{
    std::fputs(text.c_str(), stderr);
    // The log takes whole lines.
    mPendingLine += text;
    size_t start = 0;
    for (size_t end; (end = mPendingLine.find('\n', start)) != std::string::npos; start = end + 1)
        Qin_Log(QIN_LOG_INFO, "%s", mPendingLine.substr(start, end - start).c_str());
    // Erasing only through the last newline keeps any partial line for the next call. If no
    // newline was found, start is 0 and nothing is erased.
    mPendingLine.erase(0, start);
}

OpenGlDebugWriter_File::~OpenGlDebugWriter_File()
{
    if (mFile)
        std::fclose(static_cast<std::FILE*>(mFile));
}

// The file is opened lazily on the first non-empty write, in append mode, so earlier contents are
// kept; callers that want a fresh file remove it first. If opening fails, mFile stays null and the
// next write tries again.
void OpenGlDebugWriter_File::WriteText(const std::string& text)
{
    if (!mFile) {
        mFile = std::fopen(mPath.c_str(), "a");
        if (!mFile) {
            Console_Say("Couldn't create OpenGLDebugWriter_File log file '%s'!!", mPath.c_str());
            return;
        }
    }
    auto* file = static_cast<std::FILE*>(mFile);
    size_t written = std::fwrite(text.data(), 1, text.size(), file);
    if (written != text.size())
        Console_Say("Problem writing to OpenGLDebugWriter_File log file '%s'! Written %ld out of %d bytes",
                    mPath.c_str(), long(written), int(text.size()));
    // Flushing after every write keeps the file complete even while the process sits stopped in
    // the debugger.
    std::fflush(file);
}

// Integer, Boolean and Float each query a single value. If GL reports an error for the name and
// leaves the output untouched, the result is 0, false or 0.0.
GLint ConsoleGL::Integer(GLenum name) const
{
    GLint value = 0;
    GetIntegerv(name, &value);
    return value;
}

bool ConsoleGL::Boolean(GLenum name) const
{
    GLboolean value = GL_FALSE;
    GetBooleanv(name, &value);
    return value != GL_FALSE;
}

float ConsoleGL::Float(GLenum name) const
{
    GLfloat value = 0.0f;
    GetFloatv(name, &value);
    return value;
}

// Each command starts here. It loads the entry points on first use and returns null, after saying
// why, when the calling thread has no current context.
const ConsoleGL* Console_RequireContext()
{
    host::GLContext* context = host::GLContext::Current();
    if (!context) {
        Console_Say("No valid OpenGL context in calling thread!.\n");
        return nullptr;
    }
    return &LoadedFunctions(*context);
}

// Returns the table that LoadedFunctions fills, so it is only usable after Console_RequireContext
// has succeeded at least once.
const ConsoleGL& Console_Functions()
{
    return sFunctions;
}

// The first use creates a console writer and fills an empty root save path from HOME, so commands
// that touch the log target also get a usable root.
OpenGlDebugWriter& Console_LogTarget()
{
    if (!sCurrentLogTarget) {
        sCurrentLogTarget = new OpenGlDebugWriter_Console;
        if (sRootSavePath.empty())
            SetDefaultRootSavePath();
    }
    return *sCurrentLogTarget;
}

// Ownership of the previous target passes to the caller, who must delete it or swap it back in.
// The new writer is owned here until it is swapped out in turn.
OpenGlDebugWriter* Console_SwapLogTarget(OpenGlDebugWriter* writer)
{
    OpenGlDebugWriter* previous = sCurrentLogTarget;
    sCurrentLogTarget = writer;
    return previous;
}

void Console_Say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    SayText(text);
}

// While interactive mode is on, for example during a frame dump, these messages are suppressed;
// Console_Say output is not.
void Console_SayUnlessInteractive(const char* format, ...)
{
    if (sInteractiveMode)
        return;
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    SayText(text);
}

bool Console_Interactive()
{
    return sInteractiveMode;
}

void Console_SetInteractive(bool interactive)
{
    sInteractiveMode = interactive;
}

std::string Console_Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return text;
}

const std::string& Console_RootSavePath()
{
    return sRootSavePath;
}

// The root always ends in '/' once set, so the relative part is appended without a separator: root
// "/tmp/x/" and "a.tiff" give "/tmp/x/a.tiff".
std::string Console_UnderRoot(const std::string& relative)
{
    return sRootSavePath + relative;
}

void Console_RemoveFile(const std::string& path)
{
    host::RemoveFile(path.c_str());
}

// Only a dot in the last path component counts as an extension. "a/b.tiff" with ".txt" gives
// "a/b.txt"; "dir.v2/file" has its dot before the last slash and becomes "dir.v2/file.txt".
std::string Console_ReplaceExtension(const std::string& path, const std::string& suffix)
{
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + suffix;
    return path.substr(0, dot) + suffix;
}

// Framebuffer 0 is the default framebuffer, whose attachments are named from the screen-buffer
// table instead of the attachment table.
const char* Console_AttachmentName(GLint framebuffer, GLenum attachment)
{
    const char* name = framebuffer ? Console_Name(kConsoleFramebufferAttachments, attachment)
                                   : Console_Name(kConsoleScreenBuffers, attachment);
    return name ? name : "!!!unknown!!!";
}

// "V", "E" and "U" must match exactly. "VA" or "UB" must be followed by a digit, and the number is
// read with atoi from there on: "VA12" gives attribute 12 and "UB3x" gives uniform index 3, while
// "VAx" matches nothing and keeps the default kind.
ConsoleBindPlace Console_ParseBindPlace(const char* text)
{
    std::string place = text ? text : "";
    ConsoleBindPlace parsed;
    if (place == "V")
        parsed.kind = ConsoleBindPlace::Vertex;
    else if (place == "E")
        parsed.kind = ConsoleBindPlace::Element;
    else if (place == "U")
        parsed.kind = ConsoleBindPlace::Uniform;
    else if (place.size() >= 3 && place[2] >= '0' && place[2] <= '9' && place.compare(0, 2, "VA") == 0)
        parsed.kind = ConsoleBindPlace::Attribute;
    else if (place.size() >= 3 && place[2] >= '0' && place[2] <= '9' && place.compare(0, 2, "UB") == 0)
        parsed.kind = ConsoleBindPlace::UniformIndex;
    if (parsed.kind == ConsoleBindPlace::Attribute || parsed.kind == ConsoleBindPlace::UniformIndex)
        parsed.index = std::atoi(place.c_str() + 2);
    return parsed;
}

// Returns the buffer name bound at place, or 0. Indexed places are checked against the GL limit
// first, and when nothing is bound, none is printed unless in interactive mode.
GLint Console_BufferAt(const ConsoleGL& gl, const ConsoleBindPlace& place, const char* none)
{
    GLint buffer = 0;
    switch (place.kind) {
    case ConsoleBindPlace::Vertex: buffer = gl.Integer(GL_ARRAY_BUFFER_BINDING); break;
    case ConsoleBindPlace::Element: buffer = gl.Integer(GL_ELEMENT_ARRAY_BUFFER_BINDING); break;
    case ConsoleBindPlace::Uniform: buffer = gl.Integer(GL_UNIFORM_BUFFER_BINDING); break;
    case ConsoleBindPlace::Attribute: {
        GLint maximum = gl.Integer(GL_MAX_VERTEX_ATTRIBS);
        if (place.index >= maximum) {
            Console_Say("Vertex attribute index (%d) higher than maximum available (%d)!\n", place.index, maximum - 1);
            return 0;
        }
        gl.GetVertexAttribiv(GLuint(place.index), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &buffer);
        break;
    }
    case ConsoleBindPlace::UniformIndex: {
        GLint maximum = gl.Integer(GL_MAX_UNIFORM_BUFFER_BINDINGS);
        if (place.index >= maximum) {
            Console_Say("Uniform buffer index (%d) higher than maximum available (%d)!\n", place.index, maximum - 1);
            return 0;
        }
        gl.GetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, GLuint(place.index), &buffer);
        break;
    }
    case ConsoleBindPlace::Unknown: return 0;
    }
    if (!buffer)
        Console_SayUnlessInteractive("%s", none);
    return buffer;
}

void OpenGLDebug_SetMessageObserver(void (*observer)(const char* message))
{
    sMessageObserver = observer;
}

// Prints the current log target, the root path and the command list. The list goes through
// Console_Say, so it always reaches stderr and the log whatever the current target is.
void OGLC_Help()
{
    Console_Say("OpenGL debugging commands for Qin:\n\n");
    Console_Say("Current log target: ");
    const char* file = Console_LogTarget().GetFileTarget();
    if (file)
        Console_Say("%s\n\n", file);
    else
        Console_Say("GDB console.\n\n");
    Console_Say("Current root save path: '%s'", sRootSavePath.c_str());
    static const char* const kLines[] = {
        " - OGLC_LogToConsole() - log all logs from now on to console (default setting).\n",
        " - OGLC_LogToFile( \"/full/path/to/file\" ) - log all logs from now on to named file. For some reason files "
        "aren't created by relative paths.\n\n",
        " - OGLC_SetRootSavePath( path ) - path added by default to all saved image paths. You'll probably edit "
        "openGlDebugFunctions file to set your own chosen path as default anyway.\n\n",
        " - OGLC_State( fullStateForDraw, eventText = 0 ) - log all OpenGL state for current context.\n",
        " - OGLC_Binds() - log shared OpenGL objects bound to current context.\n",
        " - OGLC_Error() - log current OpenGL error.\n",
        " - OGLC_Framebuffer( ID ) - log current state of framebuffer identified by ID ( 0 means the screen one )\n",
        " - OGLC_Renderbuffer( ID ) - log current state of renderbuffer identified by ID\n",
        " - OGLC_Texture( tex stage number ) - log current state of textures bound to given stage\n",
        " - OGLC_Program( ID ) - log current state of program identified by ID\n",
        " - OGLC_Shader( ID ) - log current state of shader identified by ID\n",
        " - OGLC_Buffer( bind place ) - log current state of buffer bound to given bind place\n",
        "        posssible bind points: V(vertex), VAx(vertex array x), E(element), U(uniform), UBx(uniform bind x)\n",
        "\n",
        " - OGLC_DumpTexture( textureID, level (0-based), face(0-5 for Cube tex), \"path to file, relative to root "
        "save path\", flipVert (0/non0) )\n",
        "         - dump content of given face/level of texture into given file. If texture isn't bound to some stage, "
        "this will fail. Most textures need flipping.\n",
        " - OGLC_DumpTex( textureID ) - shortcut. Dumps texture with name \"tex<textureID>.tiff\" with lvl 0, face 0, "
        "flip.\n",
        "\n",
        " - OGLC_DumpFramebufferColor( framebufferID, attachmentIndex ( 0-3 ), \"path to file, relative to root save "
        "path\", flipVert (0/non0) )\n",
        "         - dump content of selected color attachment of given framebuffer into given file.\n",
        " - OGLC_DumpFramebufferDepth( framebufferID, \"path to file, relative to root save path\", flipVert (0/non0) "
        ")\n",
        "         - dump content of depth attachment of given framebuffer into given file.\n",
        " - OGLC_DumpFramebufferStencil( framebufferID, \"path to file, relative to root save path\", flipVert "
        "(0/non0) )\n",
        "         - dump content of stencil attachment of given framebuffer into given file.\n",
        " - OGLC_DumpFB() - shortcut. Dumps all attachments of currently bound draw framebuffer with names "
        "\"fb<attachmentCounterOrTypeName>.tiff\", with flip.\n",
        " - OGLC_DumpBB() - shortcut. Dumps all attachments of backbuffer with names "
        "\"bb<attachmentCounterOrTypeName>.tiff\", with flip.\n",
        "\n",
        " - OGLC_DumpBuffer( bind place, \"path to file, relative to root ave path\" ) - log current contents of "
        "buffer bound to given bind place, into given text file\n",
        "        posssible bind points: V(vertex), VAx(vertex array x), E(element), UBx(uniform bind x)\n",
        " - OGLC_DumpUniforms() - shortcut. Dumps all uniform buffers with names starting with \"uniformBuffer\".\n",
        " - OGLC_DumpBuffers() - shortcut. Dumps all attached vertex, element, uniform buffers. Vertex and element "
        "buffers only make sense in addition to draw information, so they're dumped only before/after draws.\n",
        "\n",
        " - OGLC_DumpState( eventText, isDraw ) - shortcut. Dumps all OpenGL state to file \"state.txt\".\n",
        " - OGLC_DumpBoundTexturesInStage( i ) - shortcut. Dumps all textures bound in the given stage to "
        "appropriately named files.\n",
        " - OGLC_DumpBoundTextures() - shortcut. Dumps all textures bound in all stages to appropriately named "
        "files.\n",
        " - OGLC_DumpDraw( \"folder\", eventType = 0, eventText = 0 ) - shortcut. Dumps entire relevant OpenGL state "
        "into appropriately named files in given folder.\n",
        "\n",
        " - OGLC_Continue() - don't stop on anything from now on\n",
        " - OGLC_StopOnPresent() - stop in d3ddevice9's Present() call\n",
        " - OGLC_StopOnDrawPresent( int eventsToSkip = 0 ) - stop in d3ddevice9's draws and Present() calls\n",
        " - OGLC_StopOnDrawClearPresent( int eventsToSkip = 0 ) - stop in d3ddevice9's draws, clears and Present() "
        "calls\n",
        " - OGLC_StopOnProgramUpdatePresent( int eventsToSkip = 0 ) - stop in d3ddevice9's first draw after program "
        "update and Present() calls\n",
        " - OGLC_DumpNextFrame() - run until Present(), log all draws until next Present() to subfolder "
        "\"frameDump\", then continue\n",
        "\n",
        "Textures and buffers can't be examined freely by ID because they need to be bound to something to be "
        "examined,\n",
        "OpenGL offers no way to determine their type, and binding may irrevocably set a type to generated, untyped "
        "ID, causing OpenGL errors later.\n",
    };
    for (const char* line : kLines)
        Console_Say("%s", line);
}

void OGLC_LogToConsole()
{
    // The new writer is installed before the old one is deleted, so a target is always set.
    // Deleting a console writer flushes its pending partial line.
    delete Console_SwapLogTarget(new OpenGlDebugWriter_Console);
    if (sRootSavePath.empty())
        SetDefaultRootSavePath();
}

void OGLC_LogToFile(const char* path)
{
    if (!path) {
        Console_Say("OGLC_LogToFile needs a file path.\n");
        return;
    }
    delete Console_SwapLogTarget(new OpenGlDebugWriter_File(path));
    if (sRootSavePath.empty())
        SetDefaultRootSavePath();
}

void OGLC_SetRootSavePath(const char* path)
{
    // A null or empty path becomes "/". A trailing '/' is added, so "/tmp/dumps" is stored as
    // "/tmp/dumps/".
    sRootSavePath = path ? path : "";
    if (sRootSavePath.empty() || sRootSavePath.back() != '/')
        sRootSavePath += '/';
    // Only an absolute root is made; "~/" names a folder "~" in the
    // current folder, as the shell would not expand it here.
    std::string working = sRootSavePath;
    // For an absolute root, first is 0. Each later slash ends a prefix that is created in turn, so
    // "/tmp/dumps/" creates "/tmp" and then "/tmp/dumps". For "~/x/", first is 1 and only "~/x" is
    // created.
    size_t first = working.find('/');
    if (!(working[0] == '/' || (working[0] == '~' && working.size() > 1 && working[1] == '/')))
        return;
    for (size_t slash = working.find('/', first + 1); slash != std::string::npos;
         slash = working.find('/', slash + 1)) {
        std::string prefix = working.substr(0, slash);
        // Creation stops at the first prefix that cannot be made. The root stays set to the new
        // path even so, and errors other than the three handled here are passed over.
        host::FileError error = host::CreateFolderLevel(prefix.c_str());
        switch (error) {
        case host::FileError::NotFound:
            Console_Say("Parent path to '%s' not found!", prefix.c_str());
            return;
        case host::FileError::AccessDenied:
            Console_Say("Couldn't create '%s' (permission denied). Hardcode your own default root folder in "
                        "SetDefaultRootSavePath() in file openGlDebugFunctions? It won't try to create it then.",
                        prefix.c_str());
            return;
        case host::FileError::NotAFolder:
            Console_Say("Path '%s' is not a folder!", prefix.c_str());
            return;
        default:
            break;
        }
    }
}

void OGLC_Error()
{
    const ConsoleGL* gl = Console_RequireContext();
    if (!gl)
        return;
    // glGetError returns and clears a single error flag, so calling this again can show further
    // errors that were queued.
    GLenum error = gl->GetError();
    static const ConsoleGLName kErrors[] = {
        QIN_CONSOLE_NAME(GL_NO_ERROR),       QIN_CONSOLE_NAME(GL_INVALID_ENUM),
        QIN_CONSOLE_NAME(GL_INVALID_VALUE),  QIN_CONSOLE_NAME(GL_INVALID_OPERATION),
        QIN_CONSOLE_NAME(GL_STACK_OVERFLOW), QIN_CONSOLE_NAME(GL_STACK_UNDERFLOW),
        QIN_CONSOLE_NAME(GL_OUT_OF_MEMORY),  {kConsoleGLTableTooLarge, "GL_TABLE_TOO_LARGE"},
    };
    OpenGlDebugWriter& writer = Console_LogTarget();
    // Codes missing from the table are printed in hex.
    if (const char* name = Console_Name(kErrors, error))
        writer.Write("OpenGL Error: %s\n", name);
    else
        writer.Write("OpenGL Error: unknown ( 0x%x )\n", error);
}

// Deletes the current target and clears the root, so the next Console_LogTarget call rebuilds both
// from defaults.
void OpenGLDebug_ResetCore()
{
    delete Console_SwapLogTarget(nullptr);
    sRootSavePath.clear();
    sInteractiveMode = false;
}
