// msdmo.dll's exports.
#include "kernel32/loader/libtable.h"
#include "msdmo/msdmo.h"

// One entry for each of the eleven functions in msdmo.h, in the header's order, followed by the
// end marker.
const Qin_ExportedSyms msdmo_syms[] = {
    QIN_EXPORT(DMORegister),
    QIN_EXPORT(DMOUnregister),
    QIN_EXPORT(DMOEnum),
    QIN_EXPORT(DMOGetTypes),
    QIN_EXPORT(DMOGetName),
    QIN_EXPORT(MoInitMediaType),
    QIN_EXPORT(MoFreeMediaType),
    QIN_EXPORT(MoCopyMediaType),
    QIN_EXPORT(MoCreateMediaType),
    QIN_EXPORT(MoDeleteMediaType),
    QIN_EXPORT(MoDuplicateMediaType),
    QIN_END_OF_EXPORTS,
};
