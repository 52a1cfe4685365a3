// The low 2 GB of the address space, managed for Windows code.
#pragma once

#include "common/wintypes.h"

// Takes over the executable's reservation of the low 2 GB; before any other
// memory operation.
bool VirtualMemoryManager_Initialize();

// Committed read-write memory in the low 2 GB for the runtime's own use
// where Windows code looks (thread stacks, thread environment blocks),
// 64 KB-aligned and placed from the top down, so that it stays clear of
// the executable's preferred base. Usable from start-up on; null when the
// low 2 GB is full.
void* VirtualMemory_AllocateInternal(SIZE_T size);
void VirtualMemory_FreeInternal(void* address);
