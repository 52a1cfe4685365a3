// msacm32.dll's exports: stream conversion only.
#include "kernel32/loader/libtable.h"
#include "msacm32/msacm32.h"

// Seven entries, one for each stream or format function this DLL offers, with QIN_END_OF_EXPORTS
// closing the table.
const Qin_ExportedSyms msacm32_syms[] = {
    QIN_EXPORT(acmStreamSize),
    QIN_EXPORT(acmFormatSuggest),
    QIN_EXPORT(acmStreamClose),
    QIN_EXPORT(acmStreamUnprepareHeader),
    QIN_EXPORT(acmStreamConvert),
    QIN_EXPORT(acmStreamPrepareHeader),
    QIN_EXPORT(acmStreamOpen),
    QIN_END_OF_EXPORTS,
};
