// dinput8.dll's exports.
#include "dinput8/directInput8.h"
#include "kernel32/loader/libtable.h"

// DirectInput8Create is the only export; QIN_END_OF_EXPORTS closes the table.
const Qin_ExportedSyms dinput8_syms[] = {
    QIN_EXPORT(DirectInput8Create),
    QIN_END_OF_EXPORTS,
};
