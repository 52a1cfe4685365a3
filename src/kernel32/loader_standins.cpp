// TEMPORARY STAND-INS. The loader needs a few services of areas that are
// being built at the same time (code pages, heaps, virtual memory, thread
// TLS and the clipboard). Each function here
// is the least behaviour the loader and its tests need, declared in the
// header its area owns. When an area lands, delete its part of this file;
// when all have, delete the file.
#include "common/logging.h"
#include "host/memory.h"
#include "kernel32/filesystem.h"
#include "kernel32/heapImplementation.h"
#include "kernel32/memoryVirtual.h"
#include "kernel32/strings.h"
#include "kernel32/threads.h"
#include "kernel32/zafs.h"
#include "main/startup.h"
#include "user32/clipboard.h"

#include <cstring>
#include <string>

// --- window layer: the clipboard mirror arrives with user32.
void InitializeClipboard()
{
}
