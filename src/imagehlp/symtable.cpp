// imagehlp.dll's exports.
#include "imagehlp/imagehlp.h"
#include "kernel32/loader/libtable.h"

// Binds a short name to an export string and a prefixed function; for example, SymCleanup becomes
// the export "SymCleanup" bound to Qin_ImageHlp_SymCleanup.
#define QIN_EXPORT_IMAGEHLP(name) QIN_EXPORT_AS(#name, Qin_ImageHlp_##name)

// Entries follow the declaration order of imagehlp.h, not alphabetical order, and the list is
// closed by QIN_END_OF_EXPORTS.
const Qin_ExportedSyms imagehlp_syms[] = {
    QIN_EXPORT_IMAGEHLP(SymGetModuleBase),
    QIN_EXPORT_IMAGEHLP(SymGetSymFromAddr),
    QIN_EXPORT_IMAGEHLP(StackWalk),
    QIN_EXPORT_IMAGEHLP(SymFunctionTableAccess),
    QIN_EXPORT_IMAGEHLP(SymLoadModule),
    QIN_EXPORT_IMAGEHLP(SymInitialize),
    QIN_EXPORT_IMAGEHLP(SymSetOptions),
    QIN_EXPORT_IMAGEHLP(SymGetOptions),
    QIN_EXPORT_IMAGEHLP(SymCleanup),
    QIN_EXPORT_IMAGEHLP(SymGetLineFromAddr),
    QIN_EXPORT_IMAGEHLP(SymGetLineFromName),
    QIN_EXPORT_IMAGEHLP(SymGetLineNext),
    QIN_EXPORT_IMAGEHLP(SymGetLinePrev),
    QIN_EXPORT_IMAGEHLP(SymMatchFileName),
    QIN_END_OF_EXPORTS,
};
