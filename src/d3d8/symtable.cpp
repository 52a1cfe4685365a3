// d3d8.dll's exports, with Windows' ordinal for the one games import by it.
#include "d3d8/d3d8Classes.h"
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms d3d8_syms[] = {
    QIN_EXPORT_ORDINAL(Direct3DCreate8, 5),
    QIN_EXPORT_AS("DebugSetMute", Qin_DebugSetMute_D3D8),
    QIN_EXPORT(ValidateVertexShader),
    QIN_EXPORT(ValidatePixelShader),
    QIN_END_OF_EXPORTS,
};
