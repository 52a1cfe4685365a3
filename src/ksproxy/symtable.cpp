// ksproxy.dll's exports.
#include "kernel32/loader/libtable.h"
#include "ksproxy/ksproxy.h"

// The six ksproxy entry points for the loader; QIN_END_OF_EXPORTS must stay last, as it ends the
// table.
const Qin_ExportedSyms ksproxy_syms[] = {
    QIN_EXPORT(KsGetMediaType),
    QIN_EXPORT(KsGetMediaTypeCount),
    QIN_EXPORT(KsGetMultiplePinFactoryItems),
    QIN_EXPORT(KsOpenDefaultDevice),
    QIN_EXPORT(KsResolveRequiredAttributes),
    QIN_EXPORT(KsSynchronousDeviceControl),
    QIN_END_OF_EXPORTS,
};
