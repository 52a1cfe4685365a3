/*
 * Loading a PE file only reports that the loader is not yet available and returns null; the other
 * hooks succeed, return null or do nothing.
 */
#include "kernel32/peformat.h"

#include "common/pending.h"

DLLInfo* LoadWindowsPEFile(const char*, const char*, bool)
{
    Qin_Int_NotAvailableYet("the PE image loader");
    return nullptr;
}

bool FinishExecutableInitialization()
{
    return true;
}

void* DLLInfo_EntryPoint(const DLLInfo*)
{
    return nullptr;
}

void Loader_ProcessDetach()
{
}
