// The memory manager behind every Windows heap: growable rings of
// subheaps carved into areas with 8-byte headers, a bucketed free list,
// and large blocks of their own for big requests in growable heaps. All
// memory comes from the virtual memory manager and lies below 2 GB, even
// for a large-address-aware executable: blocks, heap objects and so heap
// handles.
#pragma once

#include "common/wintypes.h"

#include <string>
#include <vector>

// A heap handle is the address of its heap object. The first heap ever
// created is the process heap: the loader creates it with
// Heap_Create(HEAP_GROWABLE, 0, 0) when it places the executable.
HANDLE Heap_Create(DWORD flags, SIZE_T initialSize, SIZE_T maximumSize);
BOOL Heap_Destroy(HANDLE heap);
// Null until the process heap exists.
HANDLE Heap_GetProcessHeap();

LPVOID Heap_Allocate(HANDLE heap, DWORD flags, SIZE_T bytes);
LPVOID Heap_Reallocate(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);
BOOL Heap_Free(HANDLE heap, DWORD flags, LPVOID block);
// The size asked for (large blocks: rounded up to 8), or 0xFFFFFFFF.
SIZE_T Heap_GetSize(HANDLE heap, DWORD flags, LPCVOID block);

SIZE_T Heap_Compact(HANDLE heap, DWORD flags);
BOOL Heap_Walk(HANDLE heap, void* entry);
BOOL Heap_Validate(HANDLE heap, DWORD flags, LPCVOID block);
BOOL Heap_SetInformation(HANDLE heap, int informationClass, void* information, SIZE_T length);
BOOL Heap_QueryInformation(HANDLE heap, int informationClass, void* buffer, SIZE_T length, SIZE_T* returnedLength);
// The number of heaps; `heaps` receives them when `count` is enough.
DWORD Heap_GetProcessHeaps(DWORD count, HANDLE* heaps);
BOOL Heap_Lock(HANDLE heap);
BOOL Heap_Unlock(HANDLE heap);

// Walks every heap's subheaps, areas, large blocks and free list, writes
// what it sees to the host console and returns the number of
// inconsistencies found.
unsigned ValidateAllHeaps();
// The same walk of one heap, quietly: one line per inconsistency.
std::vector<std::string> Heap_FindInconsistencies(HANDLE heap);
