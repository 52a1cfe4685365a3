// userenv.dll's exports.
#include "kernel32/loader/libtable.h"
#include "userenv/userenv.h"

// Each entry binds an exported userenv name to its implementation; the end marker closes the list.
const Qin_ExportedSyms userenv_syms[] = {
    QIN_EXPORT(GetUserProfileDirectoryA),
    QIN_EXPORT(GetUserProfileDirectoryW),
    QIN_END_OF_EXPORTS,
};
