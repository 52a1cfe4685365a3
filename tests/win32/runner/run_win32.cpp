// Runs a Windows program under the runtime: the runtime comes up as start-up
// brings it up, the program is loaded as the executable from a host file
// (not from the archive) and entered on an emulated thread, the way the
// game thread enters the game. The process ends as the program ends it.
// Usage: qin-run-win32 PROGRAM.exe [ARGUMENTS...]
// The program's command line is "c:\game\PROGRAM.exe ARGUMENTS...".
#include "kernel32/loader/dll.h"
#include "kernel32/loader/libtable.h"
#include "kernel32/loader/peformat.h"
#include "kernel32/memory/memoryVirtual.h"
#include "kernel32/process/exceptions_handling.h"
#include "kernel32/process/kernel32.h"
#include "kernel32/threads/synchronisationPrimitives.h"
#include "kernel32/threads/threads.h"
#include "main/startup.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* kGameFolder = "c:\\game";
constexpr int kUsageStatus = 2;
constexpr DWORD kLoadFailedStatus = 3;

struct Program {
    std::string name;
    std::vector<BYTE> bytes;
};

DWORD WINAPI RunProgram(void* argument)
{
    const auto* program = static_cast<const Program*>(argument);
    HMODULE module = LoadWindowsPEFileFromMemory(kGameFolder, program->name.c_str(), program->bytes.data(),
                                                 static_cast<DWORD>(program->bytes.size()), true);
    if (!module || !FinishExecutableInitialization() || !PE_EntryPoint(module)) {
        std::fprintf(stderr, "qin-run-win32: %s could not be loaded\n", program->name.c_str());
        return kLoadFailedStatus;
    }
    PE_EnterExecutable(PE_EntryPoint(module));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qin-run-win32 PROGRAM.exe [ARGUMENTS...]\n");
        return kUsageStatus;
    }
    std::ifstream file(argv[1], std::ios::binary);
    Program program;
    program.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (!file || program.bytes.empty()) {
        std::fprintf(stderr, "qin-run-win32: cannot read %s\n", argv[1]);
        return kUsageStatus;
    }
    const char* slash = std::strrchr(argv[1], '/');
    program.name = slash ? slash + 1 : argv[1];

    std::string commandLine = std::string(kGameFolder) + "\\" + program.name;
    std::snprintf(gWin32ExePath, sizeof gWin32ExePath, "%s", commandLine.c_str());
    for (int i = 2; i < argc; ++i)
        commandLine += std::string(" ") + argv[i];
    std::snprintf(gCmdLine, sizeof gCmdLine, "%s", commandLine.c_str());
    for (size_t i = 0; i <= std::strlen(gCmdLine); ++i)
        gCmdLineW[i] = static_cast<unsigned char>(gCmdLine[i]);

    VirtualMemoryManager_Initialize();
    Synchronisation_Initialize();
    InitKernel32();
    SetupArithmeticExceptionSignalHandler();
    HANDLE thread = Qin_CreateThread(nullptr, 0, RunProgram, &program, 0, nullptr);
    if (!thread) {
        std::fprintf(stderr, "qin-run-win32: the program's thread could not be started\n");
        return kUsageStatus;
    }
    Qin_WaitForSingleObject(thread, INFINITE);
    DWORD status = 0;
    Qin_GetExitCodeThread(thread, &status);
    return static_cast<int>(status);
}
