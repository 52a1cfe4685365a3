// The low 2 GB of the address space, managed for Windows code.
#pragma once

bool VirtualMemoryManager_Initialize();
