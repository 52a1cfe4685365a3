#include "d3dxof/xfileMemory.h"

#include "common/comobject.h"

void* XFileMemory_Allocate(std::size_t bytes)
{
    // The emulated heap measures blocks in 32 bits; nothing a game reads
    // comes near 2 GB.
    if (bytes == 0 || bytes >= 0x80000000u)
        return nullptr;
    return Com_Allocate(static_cast<SIZE_T>(bytes), true);
}

void XFileMemory_Free(void* block)
{
    Com_Free(block);
}
