// wtsapi32.dll's exports.
#include "kernel32/loader/libtable.h"
#include "wtsapi32/wtsapi32.h"

// Table of the names wtsapi32.dll exports, closed by the end-of-exports marker.
const Qin_ExportedSyms wtsapi32_syms[] = {
    QIN_EXPORT(WTSRegisterSessionNotification),
    QIN_EXPORT(WTSUnRegisterSessionNotification),
    QIN_END_OF_EXPORTS,
};
