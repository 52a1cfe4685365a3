// Process entry: waits for a parent process when asked, then starts the
// host application.
#include "common/logging.h"
#include "host/environment.h"
#include "host/memory.h"
#include "host/paths.h"
#include "host/process.h"
#include "main/startup.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    host::Memory::PrepareRuntimeHeap();
    host::Paths::SetInvocation(argv[0]);
    // A developer or a test asks for the debug lines: QIN_LOG_LEVEL=5.
    if (const char* level = host::EnvironmentValue("QIN_LOG_LEVEL"))
        Qin_SetLogLevel(std::atoi(level));
    if (argc == 3 && std::strcmp(argv[1], "qinParentProcessId") == 0) {
        // A relaunching parent must be gone before we take the data folder
        // over. Ids of 0 and below name process groups, not a process.
        int parent = std::atoi(argv[2]);
        while (parent > 0 && host::Process::Exists(parent))
            host::Process::SleepMilliseconds(100);
        Qin_Log(QIN_LOG_INFO, "Self-launched from process ID %d", parent);
    } else {
        Qin_Log(QIN_LOG_INFO, "Launched from process ID %d", host::Process::ParentId());
    }
    return QinApplicationMain(argc, argv);
}
