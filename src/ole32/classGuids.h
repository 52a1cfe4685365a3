// The identifiers the COM class table compares against: the runtime's
// GUID table, and COM's own IMalloc.
#pragma once

#include "common/guids.h"
#include "common/wintypes.h"

extern const GUID IID_IMalloc;
