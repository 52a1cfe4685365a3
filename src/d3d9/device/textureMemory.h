// The video memory the runtime reports: Mesa tells none, so the figure
// games see is configured (QIN_TEXTURE_MEMORY_MB, 16 to 3072), 512 MB
// unless set. What GetAvailableTextureMem answers, and what DxDiag and WMI
// report as the adapter's memory.
#pragma once

#include "common/wintypes.h"

// In bytes.
DWORD ConfiguredTextureMemory();
