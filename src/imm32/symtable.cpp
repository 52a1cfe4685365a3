// imm32.dll's exports.
#include "imm32/inputMethod.h"
#include "kernel32/loader/libtable.h"

// The export table of imm32.dll: the seven functions with their own code, then one entry per
// fixed-result query from the list in inputMethod.h, ended by the terminator.
const Qin_ExportedSyms imm32_syms[] = {
    QIN_EXPORT(ImmGetContext),
    QIN_EXPORT(ImmReleaseContext),
    QIN_EXPORT(ImmSetOpenStatus),
    QIN_EXPORT(ImmSetConversionStatus),
    QIN_EXPORT(ImmGetConversionStatus),
    QIN_EXPORT(ImmNotifyIME),
    QIN_EXPORT(ImmAssociateContextEx),
    QIN_IMM32_FIXED_RESULTS(QIN_USER32_EXPORT_FIXED_RESULT)
    QIN_END_OF_EXPORTS,
};
