// winspool.drv's exports.
#include "kernel32/loader/libtable.h"
#include "winspool/winspool.h"

// The table must end with QIN_END_OF_EXPORTS, so new entries go before it.
const Qin_ExportedSyms winspool_syms[] = {
    QIN_EXPORT(DocumentPropertiesA),
    QIN_EXPORT(OpenPrinterA),
    QIN_EXPORT(ClosePrinter),
    QIN_EXPORT(AbortPrinter),
    QIN_EXPORT(GetPrinterA),
    QIN_END_OF_EXPORTS,
};
