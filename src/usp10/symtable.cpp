// usp10.dll's exports.
#include "kernel32/loader/libtable.h"
#include "usp10/scriptItems.h"
#include "usp10/scriptShaping.h"
#include "usp10/scriptString.h"

// Lists every name usp10.dll exports, one QIN_EXPORT entry each, closed by QIN_END_OF_EXPORTS. The
// list includes the five whole-string functions declared in scriptString.h.
const Qin_ExportedSyms usp10_syms[] = {
    QIN_EXPORT(ScriptItemize),
    QIN_EXPORT(ScriptShape),
    QIN_EXPORT(ScriptPlace),
    QIN_EXPORT(ScriptBreak),
    QIN_EXPORT(ScriptTextOut),
    QIN_EXPORT(ScriptGetProperties),
    QIN_EXPORT(ScriptGetFontProperties),
    QIN_EXPORT(ScriptFreeCache),
    QIN_EXPORT(ScriptRecordDigitSubstitution),
    QIN_EXPORT(ScriptApplyDigitSubstitution),
    QIN_EXPORT(ScriptJustify),
    QIN_EXPORT(ScriptStringAnalyse),
    QIN_EXPORT(ScriptStringOut),
    QIN_EXPORT(ScriptStringCPtoX),
    QIN_EXPORT(ScriptString_pSize),
    QIN_EXPORT(ScriptStringFree),
    QIN_END_OF_EXPORTS,
};
