// d3dxof.dll's exports.
#include "d3dxof/directXFile.h"
#include "kernel32/loader/libtable.h"

// Export table for the loader: DirectXFileCreate at ordinal 1, then the end marker.
const Qin_ExportedSyms d3dxof_syms[] = {
    QIN_EXPORT_ORDINAL(DirectXFileCreate, 1),
    QIN_END_OF_EXPORTS,
};
