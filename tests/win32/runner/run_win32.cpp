// Runs a Windows program under the runtime: the runtime comes up as start-up
// brings it up, the program is loaded as the executable from a host file
// (not from the archive) and entered on an emulated thread, the way the
// game thread enters the game. The process ends as the program ends it.
// Usage: qin-run-win32 PROGRAM.exe [ARGUMENTS...]
// The program's command line is "c:\game\PROGRAM.exe ARGUMENTS...".
#include "kernel32/exceptions_handling.h"
#include "kernel32/kernel32.h"
#include "kernel32/dll.h"
#include "kernel32/libtable.h"
#include "kernel32/memoryVirtual.h"
#include "kernel32/peformat.h"
#include "kernel32/synchronisationPrimitives.h"
#include "kernel32/threads.h"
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

// Standard output for the programs while kernel32 has no file functions
// (GetStdHandle and WriteFile come with the file layer): imports of them
// that the runtime could not bind are bound here instead.
constexpr DWORD kStdOutput = static_cast<DWORD>(-11);
constexpr DWORD kStdError = static_cast<DWORD>(-12);
HANDLE const kOutputHandle = reinterpret_cast<HANDLE>(0x5700);
HANDLE const kErrorHandle = reinterpret_cast<HANDLE>(0x5701);

HANDLE WINAPI StandInGetStdHandle(DWORD which)
{
    return which == kStdOutput ? kOutputHandle : which == kStdError ? kErrorHandle : INVALID_HANDLE_VALUE;
}

BOOL WINAPI StandInWriteFile(HANDLE file, const void* data, DWORD size, DWORD* written, OVERLAPPED*)
{
    FILE* stream = file == kOutputHandle ? stdout : file == kErrorHandle ? stderr : nullptr;
    if (!stream)
        return FALSE_;
    std::fwrite(data, 1, size, stream);
    std::fflush(stream);
    if (written)
        *written = size;
    return TRUE_;
}

struct StandIn {
    const char* name;
    void* function;
};
const StandIn kStandIns[] = {
    {"GetStdHandle", reinterpret_cast<void*>(&StandInGetStdHandle)},
    {"WriteFile", reinterpret_cast<void*>(&StandInWriteFile)},
};

// Binds the executable's imports again, as the loader did, except that
// what the runtime lacks among the stand-ins' names gets the stand-in.
class StandInResolver : public PEImportResolver {
public:
    HMODULE LoadModule(const char* dllName) override { return Qin_GetModuleHandleA(dllName); }
    void* Resolve(HMODULE module, const char* name, WORD ordinal) override
    {
        void* function =
            Qin_GetProcAddress(module, name ? name : reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(ordinal)));
        if (function != reinterpret_cast<void*>(&EmptyFunction) || !name)
            return function;
        for (const StandIn& standIn : kStandIns) {
            if (std::strcmp(name, standIn.name) == 0)
                return standIn.function;
        }
        return function;
    }
    void* Unresolved() override { return reinterpret_cast<void*>(&UnsupportedFunction); }
};

void BindStandIns(HMODULE module, const Program& program)
{
    PEHeaders headers;
    if (PE_ParseHeaders(program.bytes.data(), program.bytes.size(), &headers))
        return;
    StandInResolver resolver;
    std::string report;
    PE_BindImports(PEImage{static_cast<BYTE*>(module), headers.imageSize}, headers.imports, &resolver, &report);
}

DWORD WINAPI RunProgram(void* argument)
{
    const auto* program = static_cast<const Program*>(argument);
    HMODULE module = LoadWindowsPEFileFromMemory(kGameFolder, program->name.c_str(), program->bytes.data(),
                                                 static_cast<DWORD>(program->bytes.size()), true);
    if (!module || !FinishExecutableInitialization() || !PE_EntryPoint(module)) {
        std::fprintf(stderr, "qin-run-win32: %s could not be loaded\n", program->name.c_str());
        return kLoadFailedStatus;
    }
    BindStandIns(module, *program);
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
    Synchronisation_StartInternalThreads();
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
