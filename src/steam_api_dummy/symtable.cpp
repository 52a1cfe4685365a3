// steam_api.dll's exports.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms steam_api_syms[] = {
    QIN_END_OF_EXPORTS,
};
