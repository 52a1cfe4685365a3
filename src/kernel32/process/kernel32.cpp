#include "kernel32/process/kernel32.h"

#include "common/logging.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/threads.h"

void InitKernel32()
{
    // The process-wide locks of the core are constant-initialised statics,
    // usable before this runs; what remains is the main thread's record.
    if (!Threads_InitializeMainThread()) {
        Qin_Log(QIN_LOG_ERROR, "Could not set up the main thread's record");
        Log_Alert("Qin internal error", "Couldn't prepare FS register");
        Exit_Qin(0, nullptr);
    }
}
