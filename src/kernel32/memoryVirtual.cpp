#include "kernel32/memoryVirtual.h"

#include "common/pending.h"

bool VirtualMemoryManager_Initialize()
{
    Qin_Int_NotAvailableYet("the virtual-memory manager");
    return true;
}
