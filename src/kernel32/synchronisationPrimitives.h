// Kernel objects, handles, waits and the runtime's internal threads.
#pragma once

void Synchronisation_Initialize();
// The timer thread and the overlapped-I/O thread.
void Synchronisation_StartInternalThreads();
