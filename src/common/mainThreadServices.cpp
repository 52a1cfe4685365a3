#include "common/mainThreadServices.h"

#include "common/pending.h"

void MainThread_RunLoop()
{
    Qin_Int_NotAvailableYet("the main-thread loop");
}
