// The application delegate: brings the runtime up in a fixed order, checks
// the archive, starts the game thread and runs the main loop.
#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "common/xmlParser.h"
#include "gdi32/deviceContexts.h"
#include "host/app.h"
#include "host/files.h"
#include "host/glcontext.h"
#include "host/paths.h"
#include "host/process.h"
#include "kernel32/files/zafs.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/exceptions_handling.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "main/mainThreadServices.h"
#include "main/QinApplication.h"
#include "main/startup.h"
#include "main/windowLayerApplication.h"
#include "user32/clipboard.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>


namespace {

// Joined to the resources folder both for the run and by ArchiveFolder(), so the two name the same
// folder.
constexpr const char* kArchiveInResources = "/Data/gryl.zafs";
// Same count as ZAFS_MAX_OPEN_HANDLES, the archive layer's handle slots.
constexpr unsigned long kOpenFileLimit = 10240;
constexpr unsigned kExecutablePathSize = 260;

// Replaces each "%@" of the template with the next argument, in order.
std::string FillAlertText(const char* pattern, const char* first, const char* second = nullptr)
{
    std::string text(pattern);
    // At most two substitutions; a null argument ends the loop, so any later "%@" stays as
    // written.
    for (const char* argument : {first, second}) {
        // Searched from the start each time: the placeholder before it is already replaced, so
        // this finds the next one.
        size_t at = text.find("%@");
        if (!argument || at == std::string::npos)
            break;
        text.replace(at, 2, argument);
    }
    return text;
}

void ShowAlert(const char* title, const std::string& text)
{
    // Logged as well as shown, so the reason is also in the log after the process ends.
    Qin_Log(QIN_LOG_ERROR, "%s %s", title, text.c_str());
    Log_Alert(title, text.c_str());
}

// "/a/b/gryl.zafs" gives "/a/b", "/gryl.zafs" gives "/", and a name with no slash gives ".".
std::string FolderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// One test of kAccessChecks: `passes` reads the file's PathInfo, or the folder's when onFolder is
// set; title and message make the alert when it fails.
struct AccessCheck {
    bool (*passes)(const host::PathInfo&);
    bool onFolder;
    const char* title;
    const char* message;
};

// Run in order and the first failure ends the process, so a missing file is reported as missing
// rather than as unreadable or as a folder.
const AccessCheck kAccessChecks[] = {
    {[](const host::PathInfo& i) { return i.exists; }, false, "Critical file missing!",
     "File '%@' is missing - game cannot be started. It looks like the game isn't fully installed, as the data files are not in place. Please try to reinstall it."},
    {[](const host::PathInfo& i) { return !i.isFolder; }, false, "Critical file is a folder!",
     "File '%@' expected to be a file, not a folder! Game cannot be started. If you see this message, please open a ticket with game support - this should never happen."},
    {[](const host::PathInfo& i) { return i.readable; }, false, "No read access!",
     "Read access is denied to critical file '%@'! Game cannot be started. Please ensure that the game has full access to folder '%@' and all its contents."},
    {[](const host::PathInfo& i) { return i.exists; }, true, "Critical folder missing!",
     "Folder '%@' is missing - game cannot be started. It looks like the game isn't fully installed, as the data files are not in place. Please try to reinstall it."},
    {[](const host::PathInfo& i) { return i.isFolder; }, true, "Critical folder is a file!",
     "Folder '%@' expected to be a folder, not a file! Game cannot be started. If you see this message, please open a ticket with game support - this should never happen."},
    {[](const host::PathInfo& i) { return i.readable; }, true, "No read access!",
     "Read access is denied to critical folder '%@'! Game cannot be started. Please ensure that the game has full access to this folder and all its contents."},
};

// Returns only when the archive and its folder are present and readable.
void DoFileSystemAccessChecksInFolderOfFile(const char* file)
{
    std::string folder = FolderOf(file);
    host::PathInfo fileInfo = host::QueryPath(file);
    host::PathInfo folderInfo = host::QueryPath(folder.c_str());
    // Both paths are queried once, before any test; each check only picks one of the two results.
    for (const AccessCheck& check : kAccessChecks) {
        if (check.passes(check.onFolder ? folderInfo : fileInfo))
            continue;
        const char* subject = check.onFolder ? folder.c_str() : file;
        // File messages get the file and then its folder (only the read-access one has a second
        // "%@"); folder messages get the folder alone.
        const char* second = check.onFolder ? nullptr : folder.c_str();
        ShowAlert(check.title, FillAlertText(check.message, subject, second));
        Exit_Qin(kExitFailure, nullptr);
    }
}

void RaiseOpenFileLimit()
{
    host::Process::FileLimit limit = host::Process::OpenFileLimit();
    // When the limit cannot be read, it is left as it is and start-up goes on.
    if (!limit.read) {
        Qin_Log(QIN_LOG_ERROR, "getrlimit() failed; the open-file limit stays as it is");
        return;
    }
    Qin_Log(QIN_LOG_INFO, "Default allowed number of simultaneously open files in the system is %u.",
            static_cast<unsigned>(limit.soft));
    Qin_Log(QIN_LOG_INFO, "Setting allowed number of simultaneously open files to OPEN_MAX = %u",
            static_cast<unsigned>(kOpenFileLimit));
    // A nonzero result is the error number of the failed raise; it is only logged, and start-up
    // goes on.
    if (int error = host::Process::RaiseOpenFileLimit(kOpenFileLimit))
        Qin_Log(QIN_LOG_INFO, "    setrlimit() failed with errno %d", error);
}

// The words after the runtime's own name on its command line, passed on
// to the game's (a demo's frame count, a game's switches).
std::string sGameArguments;

void AppendGameArguments()
{
    // With no arguments, both command lines stay exactly as they were prepared.
    if (sGameArguments.empty())
        return;
    std::size_t length = std::strlen(gCmdLine);
    // The arguments follow one space; snprintf cuts them at the end of gCmdLine rather than
    // overrunning it.
    std::snprintf(gCmdLine + length, sizeof gCmdLine - length, " %s", sGameArguments.c_str());
    // The wide line is rebuilt from the whole narrow one, each byte widened as unsigned so that
    // bytes above 127 do not turn negative; stopping one short of kCommandLineSize leaves room for
    // the terminator.
    std::size_t i = 0;
    for (; gCmdLine[i] && i + 1 < kCommandLineSize; ++i)
        gCmdLineW[i] = static_cast<unsigned char>(gCmdLine[i]);
    gCmdLineW[i] = 0;
}

void RunWindowsExecutable(const std::string& archivePath)
{
    std::string folder = FolderOf(archivePath);
    // The relative paths used from here on resolve against the archive's folder.
    host::Process::ChangeDirectory(folder.c_str());
    Qin_Log(QIN_LOG_DEBUG, "Changing current directory to: '%s'", folder.c_str());

    // Static, because the game thread gets this buffer as its argument, lower-cases it in place
    // and splits it while this function goes on to run the main loop.
    static char path[kCommandLineSize];
    std::snprintf(path, sizeof path, "%s", archivePath.c_str());
    // gCmdLine holds the archive path for now, so the alerts below name the archive.
    std::snprintf(gCmdLine, sizeof gCmdLine, "%s", path);
    DoFileSystemAccessChecksInFolderOfFile(path);

    if (!ZAFS_Setup(path, 0)) {
        ShowAlert("Qin cannot run this executable",
                  FillAlertText("The archive '%@' could not be opened: it is damaged or was not packed for this "
                                "game - game cannot be started. Please try to reinstall it.",
                                gCmdLine));
        Exit_Qin(kExitFailure, nullptr);
    }
    // From here on, `path` is read as the executable's Windows path: it is split at its last
    // backslash below and again in MainGameThreadRun.
    HANDLE executable = ZAFS_OpenExec(path, kExecutablePathSize);
    if (!executable) {
        ShowAlert("Qin cannot run this executable",
                  FillAlertText("The archive '%@' holds no executable to run - game cannot be started.",
                                gCmdLine));
        Exit_Qin(kExitFailure, nullptr);
    }
    // Only its presence is checked here; the game thread loads the executable from `path`.
    ZAFS_Close(executable);
    // On a display every picture reaches the game's windows through the
    // display's OpenGL: without it the game would run on, showing nothing.
    std::string missing;
    if (!host::GLContext::WindowsCanDraw(&missing)) {
        ShowAlert("Qin cannot show this game",
                  FillAlertText("The display offers no OpenGL through EGL for the game's windows (%@) - game "
                                "cannot be started. Please install the display's EGL (Mesa's, for one).",
                                missing.c_str()));
        Exit_Qin(kExitFailure, nullptr);
    }

    // gCmdLine now starts with the executable's path instead of the archive's.
    std::snprintf(gCmdLine, sizeof gCmdLine, "%s", path);
    std::string workFolder(path);
    // When the path has no backslash, the archive layer's current directory is left unchanged.
    size_t lastBackslash = workFolder.find_last_of('\\');
    if (lastBackslash != std::string::npos)
        ZAFS_SetCurrentDirectory(workFolder.substr(0, lastBackslash).c_str());

    // AppendGameArguments must come after PrepareCommandLineStrings, because it adds to the line
    // that call prepared.
    PrepareCommandLineStrings();
    AppendGameArguments();
    HDC_DCInitialize();
    SetupArithmeticExceptionSignalHandler();
    ProvideComClasses();
    // The routine is registered before the thread that runs it is created.
    Threads_SetMainGameThreadRoutine(MainGameThreadRun);
    if (!Qin_CreateThread(nullptr, 0, MainGameThreadRun, path, 0, nullptr)) {
        ShowAlert("Qin cannot run this executable", "The game thread could not be started.");
        Exit_Qin(kExitFailure, nullptr);
    }
    // Returns only when the main loop ends; process detach then runs before the archive is torn
    // down.
    MainThread_RunLoop();
    RunProcessDetachOnce();
    ZAFS_Destroy();
}

} // namespace

std::string ArchiveFolder()
{
    // With resources at "/R", this gives "/R/Data".
    return FolderOf(host::Paths::ResourcesFolder() + kArchiveInResources);
}

// A failed load ends the process with a failure status from here: the
// normal end of the main loop would report success.
DWORD WINAPI MainGameThreadRun(void* windowsPath)
{
    char* path = static_cast<char*>(windowsPath);
    // The whole path is lower-cased in place, folder included, before the loader sees it.
    for (char* c = path; *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    // "c:\dir\game.exe" is split into the folder "c:\dir" and the name "game.exe".
    char* lastBackslash = std::strrchr(path, '\\');
    if (!lastBackslash) {
        ShowAlert("Qin cannot run this executable", "This is not a valid Win32 application");
        Exit_Qin(kExitFailure, nullptr);
    }
    *lastBackslash = '\0';
    InitializeClipboard();
    // The backslash is cut to a terminator only while the loader reads the two parts, then put
    // back, so `path` is whole again afterwards.
    HMODULE image = LoadWindowsPEFile(path, lastBackslash + 1, true);
    *lastBackslash = '\\';
    // A refused executable runs none of the code its DLLs brought.
    void* entryPoint = PE_EntryPoint(image);
    if (!image || !entryPoint) {
        ShowAlert("Qin cannot run this executable", "This is not a valid Win32 application");
        Exit_Qin(kExitFailure, nullptr);
    }
    // Runs only once the image and its entry point are known.
    if (!FinishExecutableInitialization()) {
        ShowAlert("Qin cannot run this executable", "One of the requires DLLs failed to initialize properly!");
        Exit_Qin(kExitFailure, nullptr);
    }
    // The game's start code ends the process or its thread itself.
    PE_EnterExecutable(entryPoint);
}

int QinApplicationMain(int argc, char** argv)
{
    // The arguments are joined with single spaces: "run -a b" gives "-a b".
    for (int i = 1; i < argc; ++i) {
        if (!sGameArguments.empty())
            sGameArguments += ' ';
        sGameArguments += argv[i];
    }
    host::Process::ProvideRuntimeFolder(std::string(GetAppDocumentsPath()) + "/Runtime");
    // Nothing else is set up when the host event system fails; the message goes to the console,
    // since no alert can be shown.
    if (!host::App::Start()) {
        host::Process::Console("grylhold: the host event system could not start");
        return kExitFailure;
    }
    // The application object is set before any other subsystem starts, and the kernel32 pieces
    // start before the window layer.
    host::App::SetApplication(&QinApplication::Shared());
    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();
    Xml_KeepWhiteSpace();
    WindowLayerApplication_Install();
    RaiseOpenFileLimit();
    RunWindowsExecutable(host::Paths::ResourcesFolder() + kArchiveInResources);
    // Reached only after the main loop ends normally, so the process reports success.
    Exit_Qin(0, "immediate");
}
