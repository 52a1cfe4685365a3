#include "common/mainThreadServices.h"

#include "common/pending.h"
#include "host/process.h"
#include "kernel32/threads.h"

void MainThread_RunLoop()
{
    Qin_Int_NotAvailableYet("the main-thread loop");
    // Until the loop is built, the main thread only waits for the game.
    while (!gMainGameThreadExited.load())
        host::Process::SleepMilliseconds(10);
}
