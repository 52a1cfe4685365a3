#include "kernel32/zafs.h"

#include "common/pending.h"

bool ZAFS_Setup(const char*, int)
{
    Qin_Int_NotAvailableYet("archive mounting");
    return false;
}

HANDLE ZAFS_OpenExec(char*, unsigned)
{
    return nullptr;
}

void ZAFS_Close(HANDLE)
{
}

void ZAFS_SetCurrentDirectory(const char*)
{
}

void ZAFS_Destroy()
{
}
