// dxgi.dll's exports.
#include "dxgi/dxgi.h"
#include "kernel32/loader/libtable.h"

// The loader's export table for dxgi.dll holds CreateDXGIFactory and is closed by
// QIN_END_OF_EXPORTS.
const Qin_ExportedSyms dxgi_syms[] = {
    QIN_EXPORT(CreateDXGIFactory),
    QIN_END_OF_EXPORTS,
};
