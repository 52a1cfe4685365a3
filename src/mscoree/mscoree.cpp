#include "mscoree/mscoree.h"

#include "common/logging.h"
#include "common/MemoryAllocationDatabase.h"
#include "kernel32/process/process.h"

void WINAPI Qin_CorExitProcess(int exitCode)
{
    MADReport(QIN_LOG_DEBUG);
    // The runtime's own exit: DLLs detach and the log is complete.
    Qin_ExitProcess(static_cast<UINT>(exitCode));
}

INT WINAPI Qin__CorExeMain()
{
    return 0;
}

BOOL WINAPI Qin__CorDllMain(HINSTANCE, DWORD, void*)
{
    return TRUE_;
}
