// ddraw.dll's exports.
#include "ddraw/directDraw.h"
#include "kernel32/loader/libtable.h"

// Entry points this dll offers. DirectDrawCreate and DirectDrawCreateEx also carry the numbers 9
// and 11. QIN_END_OF_EXPORTS closes the list.
const Qin_ExportedSyms ddraw_syms[] = {
    QIN_EXPORT_ORDINAL(DirectDrawCreate, 9),
    QIN_EXPORT_ORDINAL(DirectDrawCreateEx, 11),
    QIN_EXPORT(DirectDrawCreateClipper),
    QIN_EXPORT(DirectDrawEnumerateW),
    QIN_EXPORT(DirectDrawEnumerateA),
    QIN_EXPORT(DirectDrawEnumerateExW),
    QIN_EXPORT(DirectDrawEnumerateExA),
    QIN_END_OF_EXPORTS,
};
