// oleaut32.dll's exports. The rows with Windows ordinals are here before
// their functions, so that imports by ordinal are named; games import
// this DLL by ordinal.
#include "kernel32/loader/libtable.h"

const Qin_ExportedSyms oleaut32_syms[] = {
    QIN_EXPORT_PENDING(SysAllocString, 2),
    QIN_EXPORT_PENDING(SysAllocStringLen, 4),
    QIN_EXPORT_PENDING(SysFreeString, 6),
    QIN_EXPORT_PENDING(SysStringLen, 7),
    QIN_EXPORT_PENDING(VariantInit, 8),
    QIN_EXPORT_PENDING(VariantClear, 9),
    QIN_EXPORT_PENDING(VariantCopy, 10),
    QIN_EXPORT_PENDING(VariantChangeType, 12),
    QIN_EXPORT_PENDING(SysStringByteLen, 149),
    QIN_EXPORT_PENDING(SysAllocStringByteLen, 150),
    QIN_EXPORT_PENDING(LoadTypeLib, 161),
    QIN_EXPORT_PENDING(LoadRegTypeLib, 162),
    QIN_EXPORT_PENDING(GetErrorInfo, 200),
    QIN_EXPORT_PENDING(SetErrorInfo, 201),
    QIN_EXPORT_PENDING(CreateErrorInfo, 202),
    QIN_EXPORT_PENDING(VarUI4FromStr, 277),
    QIN_EXPORT_PENDING(VarBstrCat, 313),
    QIN_END_OF_EXPORTS,
};
