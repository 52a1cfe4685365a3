// steam_api.dll's exports.
#include "kernel32/libtable.h"

const Qin_ExportedSyms steam_api_syms[] = {
    QIN_END_OF_EXPORTS,
};
