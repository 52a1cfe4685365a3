#include "kernel32/synchronisationPrimitives.h"

#include "common/pending.h"

void Synchronisation_Initialize()
{
    Qin_Int_NotAvailableYet("the kernel-object handle table");
}

void Synchronisation_StartInternalThreads()
{
    Qin_Int_NotAvailableYet("the timer and overlapped-I/O threads");
}
