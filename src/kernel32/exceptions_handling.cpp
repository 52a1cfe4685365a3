/*
 * Setting up the arithmetic exception handler only reports structured exception handling as not
 * yet available.
 */
#include "kernel32/exceptions_handling.h"

#include "common/pending.h"

void SetupArithmeticExceptionSignalHandler()
{
    Qin_Int_NotAvailableYet("structured exception handling");
}
