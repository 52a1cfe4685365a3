// The overlapped-I/O thread belongs to the file layer, which replaces this
// with its own start (an internal thread on OverlappedIOThreadFunction).
#include "common/pending.h"
#include "kernel32/synchronisationPrimitives.h"

void Synchronisation_StartOverlappedIOThread()
{
    Qin_Int_NotAvailableYet("the overlapped-I/O thread");
}
