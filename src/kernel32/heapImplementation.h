// Windows heaps.
#pragma once

#include "common/wintypes.h"

struct _Qin_Heap;

constexpr DWORD HEAP_GROWABLE = 0x2;

// The first heap created is the process heap; the loader creates it when it
// places the executable.
_Qin_Heap* Heap_Create(DWORD flags, SIZE_T initialSize, SIZE_T maximumSize);
