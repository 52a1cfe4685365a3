// dinput.dll's exports.
#include "dinput/dinput.h"
#include "kernel32/loader/libtable.h"

// DirectInputCreateA is the one export; QIN_END_OF_EXPORTS closes the list.
const Qin_ExportedSyms dinput_syms[] = {
    QIN_EXPORT(DirectInputCreateA),
    QIN_END_OF_EXPORTS,
};
