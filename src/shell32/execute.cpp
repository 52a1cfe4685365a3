// Splitting command lines, and opening web links and the bundled manual
// with the desktop's opener. Nothing else is ever executed: a game's
// request to run a program or a document is logged and refused.
#include "shell32/shell32.h"

#include "build_config.h"
#include "common/fail.h"
#include "common/logging.h"
#include "common/winerror.h"
#include "host/desktop.h"
#include "host/paths.h"
#include "kernel32/memory/memoryHeap.h"
#include "user32/applicationServices.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// ShellExecute's answers: above 32 when opened, else an error number.
const HINSTANCE kOpened = reinterpret_cast<HINSTANCE>(uintptr_t(64));
// ERROR_FILE_NOT_FOUND as a handle value is 2, which is at most 32 and so counts as an error.
const HINSTANCE kNotOpened = reinterpret_cast<HINSTANCE>(uintptr_t(ERROR_FILE_NOT_FOUND));

const char* ShowName(int show)
{
    static const char* const kNames[] = {
        "SW_HIDE", "SW_SHOWNORMAL", "SW_SHOWMINIMIZED", "SW_MAXIMIZE (or SW_SHOWMAXIMIZED)", "SW_SHOWNOACTIVATE",
        "SW_SHOW", "SW_MINIMIZE", "SW_SHOWMINNOACTIVE", "SW_SHOWNA", "SW_RESTORE", "SW_SHOWDEFAULT",
    };
    // Values 0 to 10 index the table; SW_MAXIMIZE and SW_SHOWMAXIMIZED share the value 3, so they
    // share one entry. Any other value, negative ones included, gets the unknown marker.
    return show >= 0 && show <= 10 ? kNames[show] : "!!!unknown!!!";
}

// The desktop's viewer would open behind a full-screen game: the game is
// hidden first.
HINSTANCE Open(const std::string& target)
{
    WindowLayerApplication& application = WindowLayerApp();
    // Only a game that is truly full screen is hidden; a windowed game stays as it is.
    if (application.ReallyIsFullscreen())
        application.HideApplication();
    // A missing display is logged at info level. Failed leaves the switch and reaches the error
    // log below, and so would any result the switch does not list.
    switch (host::OpenWithDesktop(target.c_str())) {
    case host::OpenResult::Opened: return kOpened;
    case host::OpenResult::NoDisplay:
        Qin_Log(QIN_LOG_INFO, "ShellExecuteA: no display to open '%s' on", target.c_str());
        return kNotOpened;
    case host::OpenResult::Failed: break;
    }
    Qin_Log(QIN_LOG_ERROR, "ShellExecuteA: the desktop's opener could not be started for '%s'", target.c_str());
    return kNotOpened;
}

bool IsBlank(WCHAR c)
{
    // These four characters separate arguments, but only outside quotes.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

LPWSTR* WINAPI Qin_CommandLineToArgvW(LPCWSTR line, int* count)
{
    if (!count)
        return Qin_Fail<LPWSTR*>(nullptr, ERROR_INVALID_PARAMETER, QIN_LOG_WARNING, "CommandLineToArgvW without a count");
    size_t length = 0;
    // A null line counts as length 0, giving no arguments, a lone null pointer and a count of 0.
    while (line && line[length])
        ++length;
    // Room for every pointer and every unit with its terminator: one block
    // the game frees with LocalFree.
    size_t pointers = (length / 2 + 2) * sizeof(LPWSTR);
    // Each argument needs at least one unit plus a separator, so at most (length + 1) / 2
    // arguments fit. With the closing null, length / 2 + 2 pointers always suffice. For "a b"
    // (length 3) that is 3 pointers for two arguments and the null. The text area of 8 units
    // easily holds "a", "b" and their terminators.
    auto* block = static_cast<BYTE*>(Qin_LocalAlloc(0, pointers + (length + 1) * 2 * sizeof(WCHAR)));
    if (!block)
        return Qin_Fail<LPWSTR*>(nullptr, ERROR_NOT_ENOUGH_MEMORY, QIN_LOG_ERROR, "CommandLineToArgvW: out of memory");
    auto* arguments = reinterpret_cast<LPWSTR*>(block);
    auto* text = reinterpret_cast<WCHAR*>(block + pointers);
    int n = 0;
    bool inArgument = false, quoted = false;
    for (size_t i = 0; i < length; ++i) {
        WCHAR c = line[i];
        // Blanks inside quotes are kept as part of the argument.
        if (!quoted && IsBlank(c)) {
            if (inArgument)
                *text++ = 0;
            inArgument = false;
            continue;
        }
        // A quote also starts an argument, so a lone "" gives an empty argument.
        if (!inArgument) {
            arguments[n++] = text;
            inArgument = true;
        }
        // Quotes toggle and are dropped, and backslashes have no special meaning. For example, a"b
        // c"d becomes the single argument ab cd.
        if (c == '"')
            quoted = !quoted;
        else
            *text++ = c;
    }
    // An unclosed quote just ends with the line; the last argument is terminated here.
    if (inArgument)
        *text = 0;
    // The array ends with a null pointer, which the count does not include.
    arguments[n] = nullptr;
    *count = n;
    return arguments;
}

std::string Shell_ManualPath()
{
    // The manual is looked for in the Data folder under the host's resources folder.
    return host::Paths::ResourcesFolder() + "/Data/Manual.pdf";
}

bool Shell_OpenManual()
{
    // True only when the desktop's opener reported success.
    return Open(Shell_ManualPath()) == kOpened;
}

HINSTANCE WINAPI Qin_ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                                   int show)
{
    std::string target = file ? file : "";
    // Each pair is checked in order against the current target, so a later pair can match an
    // earlier pair's replacement. Pairs with an empty key are skipped, which keeps an empty file
    // name from matching.
    for (const auto& pair : kQinWebLinkSubstitutions)
        if (file && *pair[0] && target == pair[0])
            target = pair[1];
    // The exact, case-sensitive name manual.pdf, checked after substitution, opens the bundled
    // manual whatever the operation.
    if (file && target == "manual.pdf")
        return Open(Shell_ManualPath());
    if (file && target.compare(0, 7, "http://") == 0 && (!operation || std::strcmp(operation, "open") == 0))
        return Open(target);
    // Every other request is logged field by field and answered with null, which is 0 and so reads
    // as failure.
    Qin_Log(QIN_LOG_DEBUG, "Qin_ShellExecuteA called with window handle: %p", static_cast<void*>(window));
    Qin_Log(QIN_LOG_DEBUG, "                                  operation: %s", operation ? operation : "(null)");
    Qin_Log(QIN_LOG_DEBUG, "                                       file: %s", file ? file : "(null)");
    Qin_Log(QIN_LOG_DEBUG, "                                 parameters: %s", parameters ? parameters : "(null)");
    Qin_Log(QIN_LOG_DEBUG, "                                  directory: %s", directory ? directory : "(null)");
    Qin_Log(QIN_LOG_DEBUG, "                               show command: %s", ShowName(show));
    return nullptr;
}

// The wide, Ex, folder-browsing, drag and icon calls do nothing and answer with null, zero or
// FALSE.
HINSTANCE WINAPI Qin_ShellExecuteW(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, int) { return nullptr; }
BOOL WINAPI Qin_ShellExecuteExA(LPVOID) { return FALSE_; }
BOOL WINAPI Qin_ShellExecuteExW(LPVOID) { return FALSE_; }
LPITEMIDLIST WINAPI Qin_SHBrowseForFolderA(LPVOID) { return nullptr; }
LPITEMIDLIST WINAPI Qin_SHBrowseForFolderW(LPVOID) { return nullptr; }
UINT WINAPI Qin_DragQueryFileA(HANDLE, UINT, LPSTR, UINT) { return 0; }
UINT WINAPI Qin_DragQueryFileW(HANDLE, UINT, LPWSTR, UINT) { return 0; }
BOOL WINAPI Qin_DragQueryPoint(HANDLE, LPVOID) { return FALSE_; }
void WINAPI Qin_DragFinish(HANDLE) {}
void WINAPI Qin_DragAcceptFiles(HWND, BOOL) {}
void WINAPI Qin_SHChangeNotify(LONG, UINT, LPCVOID, LPCVOID) {}
HANDLE WINAPI Qin_ExtractIconA(HINSTANCE, LPCSTR, UINT) { return nullptr; }
HANDLE WINAPI Qin_ExtractIconW(HINSTANCE, LPCWSTR, UINT) { return nullptr; }
UINT WINAPI Qin_ExtractIconExA(LPCSTR, int, HANDLE*, HANDLE*, UINT) { return 0; }
UINT WINAPI Qin_ExtractIconExW(LPCWSTR, int, HANDLE*, HANDLE*, UINT) { return 0; }
