// dbghelp.dll's exports.
#include "dbghelp/dbghelp.h"
#include "kernel32/loader/libtable.h"

// Lists all 26 functions declared in dbghelp.h, in the header's order and under their names
// without the Qin_ prefix, ending with QIN_END_OF_EXPORTS; a function added to the header needs
// its entry here as well.
const Qin_ExportedSyms dbghelp_syms[] = {
    QIN_EXPORT(UnDecorateSymbolName),
    QIN_EXPORT(MiniDumpWriteDump),
    QIN_EXPORT(MakeSureDirectoryPathExists),
    QIN_EXPORT(SymInitialize),
    QIN_EXPORT(SymCleanup),
    QIN_EXPORT(SymSetOptions),
    QIN_EXPORT(SymGetOptions),
    QIN_EXPORT(SymSetContext),
    QIN_EXPORT(SymSetSearchPath),
    QIN_EXPORT(SymGetSearchPath),
    QIN_EXPORT(SymLoadModule),
    QIN_EXPORT(SymLoadModule64),
    QIN_EXPORT(SymGetModuleBase),
    QIN_EXPORT(SymGetModuleBase64),
    QIN_EXPORT(SymGetModuleInfo64),
    QIN_EXPORT(SymFromAddr),
    QIN_EXPORT(SymGetSymFromAddr),
    QIN_EXPORT(SymGetSymFromAddr64),
    QIN_EXPORT(SymGetLineFromAddr),
    QIN_EXPORT(SymGetLineFromAddr64),
    QIN_EXPORT(SymGetTypeInfo),
    QIN_EXPORT(SymEnumSymbols),
    QIN_EXPORT(SymFunctionTableAccess),
    QIN_EXPORT(SymFunctionTableAccess64),
    QIN_EXPORT(StackWalk),
    QIN_EXPORT(StackWalk64),
    QIN_END_OF_EXPORTS,
};
