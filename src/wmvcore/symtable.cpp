// wmvcore.dll's exports.
#include "kernel32/loader/libtable.h"
#include "wmvcore/syncReader.h"

// WMCreateWriter is exported but only answers E_NOTIMPL.
const Qin_ExportedSyms wmvcore_syms[] = {
    QIN_EXPORT(WMCreateProfileManager),
    QIN_EXPORT(WMCreateSyncReader),
    QIN_EXPORT(WMCreateWriter),
    QIN_END_OF_EXPORTS,
};
