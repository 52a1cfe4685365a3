// The C runtime's start-up hooks and a few C library functions. The table
// exists for completeness but is not offered to games: a game that imports
// msvcrt.dll is treated like any DLL the runtime does not emulate.
#pragma once

#include "kernel32/loader/libtable.h"

extern const Qin_ExportedSyms msvcrt_syms[];
