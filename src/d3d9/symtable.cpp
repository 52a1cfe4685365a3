// d3d9.dll's exports, with Windows' ordinals where games import by them.
#include "d3d9/object/entryPoints.h"
#include "kernel32/loader/libtable.h"

// Four entries carry the ordinal that games may import them by, and the others carry none.
// QIN_END_OF_EXPORTS closes the table.
const Qin_ExportedSyms d3d9_syms[] = {
    QIN_EXPORT_ORDINAL(Direct3DShaderValidatorCreate9, 2),
    QIN_EXPORT_ORDINAL(D3DPERF_SetOptions, 10),
    QIN_EXPORT_ORDINAL(DebugSetMute, 13),
    QIN_EXPORT_ORDINAL(Direct3DCreate9, 14),
    QIN_EXPORT(D3DPERF_BeginEvent),
    QIN_EXPORT(D3DPERF_EndEvent),
    QIN_EXPORT(D3DPERF_SetMarker),
    QIN_EXPORT(D3DPERF_SetRegion),
    QIN_EXPORT(D3DPERF_QueryRepeatFrame),
    QIN_EXPORT(D3DPERF_GetStatus),
    QIN_END_OF_EXPORTS,
};
