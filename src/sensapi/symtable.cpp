// sensapi.dll's exports.
#include "kernel32/loader/libtable.h"
#include "sensapi/sensapi.h"

// The one export, IsNetworkAlive, followed by the end-of-exports marker.
const Qin_ExportedSyms sensapi_syms[] = {
    QIN_EXPORT(IsNetworkAlive),
    QIN_END_OF_EXPORTS,
};
