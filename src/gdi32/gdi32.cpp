/*
 * Initialisation entry that only reports the device-context table as not available yet.
 */
#include "gdi32/gdi32.h"

#include "common/pending.h"

void HDC_DCInitialize()
{
    Qin_Int_NotAvailableYet("the device-context table");
}
