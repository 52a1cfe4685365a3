// ksuser.dll: kernel-streaming object creation. There are no devices to
// make pins, clocks, allocators or nodes on.
#pragma once

#include "common/wintypes.h"

DWORD WINAPI Qin_KsCreateAllocator(HANDLE connection, void* framing, HANDLE* allocator);
DWORD WINAPI Qin_KsCreateClock(HANDLE connection, void* clockCreate, HANDLE* clock);
DWORD WINAPI Qin_KsCreatePin(HANDLE filter, void* connect, DWORD access, HANDLE* connection);
DWORD WINAPI Qin_KsCreateTopologyNode(HANDLE parent, void* nodeCreate, DWORD access, HANDLE* node);
