// version.dll's exports.
#include "kernel32/loader/libtable.h"
#include "version/version.h"

// The list ends at QIN_END_OF_EXPORTS, and VerLanguageNameW is exported only in its wide form.
const Qin_ExportedSyms version_syms[] = {
    QIN_EXPORT(GetFileVersionInfoA),
    QIN_EXPORT(GetFileVersionInfoW),
    QIN_EXPORT(GetFileVersionInfoSizeA),
    QIN_EXPORT(GetFileVersionInfoSizeW),
    QIN_EXPORT(VerQueryValueA),
    QIN_EXPORT(VerQueryValueW),
    QIN_EXPORT(VerLanguageNameW),
    QIN_END_OF_EXPORTS,
};
