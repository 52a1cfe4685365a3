#include "ole32/classGuids.h"

// COM's own interfaces share the tail C000-000000000046; the others the
// class table names live in the runtime's GUID table, defined once.
const GUID IID_IMalloc = {0x00000002, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
