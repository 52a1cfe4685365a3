/*
 * Sets up the main thread's record, exiting with status 1 when that fails.
 */
#include "kernel32/kernel32.h"

#include "common/logging.h"
#include "kernel32/threads.h"
#include "main/startup.h"

void InitKernel32()
{
    if (!Threads_InitializeMainThread()) {
        Qin_Log(QIN_LOG_ERROR, "Could not set up the main thread's record");
        Exit_Qin(1, nullptr);
    }
}
