// mpr.dll's exports.
#include "kernel32/loader/libtable.h"
#include "mpr/mpr.h"

// The loader's table of mpr.dll names: one `QIN_EXPORT` per function declared in mpr.h, with
// `QIN_END_OF_EXPORTS` as the terminator.
const Qin_ExportedSyms mpr_syms[] = {
    QIN_EXPORT(WNetOpenEnumA),
    QIN_EXPORT(WNetOpenEnumW),
    QIN_EXPORT(WNetGetUniversalNameA),
    QIN_EXPORT(WNetGetUniversalNameW),
    QIN_EXPORT(WNetEnumResourceA),
    QIN_EXPORT(WNetEnumResourceW),
    QIN_EXPORT(WNetCloseEnum),
    QIN_END_OF_EXPORTS,
};
