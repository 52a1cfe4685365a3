// xaudio2.dll's exports.
// Empty on purpose: the DLL loads so a game may load it, and its objects
// come from COM creation.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms xaudio2_syms[] = {
    QIN_END_OF_EXPORTS,
};
