// oleaut32.dll's exports. Games often import this DLL by ordinal: the
// ordinals below are Windows' own; everything else is by name only.
#include "kernel32/loader/libtable.h"
#include "oleaut32/arithmetic.h"
#include "oleaut32/bstr.h"
#include "oleaut32/errorInfo.h"
#include "oleaut32/safearray.h"
#include "oleaut32/varExports.h"
#include "oleaut32/variant.h"

#include <string_view>

namespace {

// Maps a conversion's export name to its ordinal. Only "VarUI4FromStr" has one (277); every other
// conversion name yields 0. It is constexpr and compares string_views, so the macro below can call
// it on the name it builds.
constexpr DWORD ConversionOrdinal(std::string_view name)
{
    return name == "VarUI4FromStr" ? 277 : 0;
}

} // namespace

// Builds one table entry from each X(to, from, kind) row: the pasted name, the matching Qin_
// function and its ordinal. The kind is ignored because every signature kind is exported the same
// way. Example: X(UI4, Str, Str) becomes {"VarUI4FromStr", &Qin_VarUI4FromStr, 277}.
#define QIN_EXPORT_CONVERSION(to, from, kind) \
    {"Var" #to "From" #from, reinterpret_cast<void*>(&Qin_Var##to##From##from), ConversionOrdinal("Var" #to "From" #from)},
// Each pair in QIN_VAR_NOT_EXPORTED becomes a QIN_EXPORT_ABSENT entry named Var<to>From<from> by
// token pasting. For example, X(I1, I1) gives VarI1FromI1.
#define QIN_EXPORT_NO_CONVERSION(to, from) QIN_EXPORT_ABSENT(Var##to##From##from),

// Entries are grouped by area. The two X-macro expansions add one row per conversion pair.
// QIN_END_OF_EXPORTS closes the table and must stay its last entry.
const Qin_ExportedSyms oleaut32_syms[] = {
    // Strings
    QIN_EXPORT_ORDINAL(SysAllocString, 2),
    QIN_EXPORT_ORDINAL(SysAllocStringLen, 4),
    QIN_EXPORT_ORDINAL(SysFreeString, 6),
    QIN_EXPORT_ORDINAL(SysStringLen, 7),
    QIN_EXPORT_ORDINAL(SysStringByteLen, 149),
    QIN_EXPORT_ORDINAL(SysAllocStringByteLen, 150),
    QIN_EXPORT(SysReAllocStringLen),

    // Variants
    QIN_EXPORT_ORDINAL(VariantInit, 8),
    QIN_EXPORT_ORDINAL(VariantClear, 9),
    QIN_EXPORT_ORDINAL(VariantCopy, 10),
    QIN_EXPORT_ORDINAL(VariantChangeType, 12),
    QIN_EXPORT(VariantCopyInd),
    QIN_EXPORT(VariantChangeTypeEx),

    // Safe arrays
    QIN_EXPORT(SafeArrayAllocDescriptor),
    QIN_EXPORT(SafeArrayAllocDescriptorEx),
    QIN_EXPORT(SafeArrayAllocData),
    QIN_EXPORT(SafeArrayGetVartype),
    QIN_EXPORT(SafeArrayDestroyData),
    QIN_EXPORT(SafeArrayDestroyDescriptor),
    QIN_EXPORT(SafeArrayDestroy),
    QIN_EXPORT(SafeArrayCopy),
    QIN_EXPORT(SafeArrayGetUBound),
    QIN_EXPORT(SafeArrayGetLBound),
    QIN_EXPORT(SafeArrayPtrOfIndex),
    QIN_EXPORT(SafeArrayCreate),
    QIN_EXPORT(BstrFromVector),
    QIN_EXPORT(VectorFromBstr),

    // Error objects and type libraries
    QIN_EXPORT_ORDINAL(LoadTypeLib, 161),
    QIN_EXPORT_ORDINAL(LoadRegTypeLib, 162),
    QIN_EXPORT_ORDINAL(GetErrorInfo, 200),
    QIN_EXPORT_ORDINAL(SetErrorInfo, 201),
    QIN_EXPORT_ORDINAL(CreateErrorInfo, 202),

    // Arithmetic
    QIN_EXPORT_ORDINAL(VarBstrCat, 313),
    QIN_EXPORT(VarNeg),
    QIN_EXPORT(VarNot),
    QIN_EXPORT(VarAdd),
    QIN_EXPORT(VarSub),
    QIN_EXPORT(VarMul),
    QIN_EXPORT(VarDiv),
    QIN_EXPORT(VarIdiv),
    QIN_EXPORT(VarMod),
    QIN_EXPORT(VarAnd),
    QIN_EXPORT(VarOr),
    QIN_EXPORT(VarXor),
    QIN_EXPORT(VarCmp),

    // Scalar conversions, and the pairs that have no function
    QIN_VAR_CONVERSIONS(QIN_EXPORT_CONVERSION)
    QIN_VAR_NOT_EXPORTED(QIN_EXPORT_NO_CONVERSION)

    QIN_END_OF_EXPORTS,
};
