// quartz.dll's exports.
#include "kernel32/loader/libtable.h"
#include "quartz/quartz.h"

// The one export, AMGetErrorTextA, followed by the end-of-exports marker.
const Qin_ExportedSyms quartz_syms[] = {
    QIN_EXPORT(AMGetErrorTextA),
    QIN_END_OF_EXPORTS,
};
