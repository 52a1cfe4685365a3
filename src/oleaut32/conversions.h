// The scalar conversions between automation types, shared by the exported
// Var<to>From<from> functions and by VariantChangeTypeEx.
#pragma once

#include "common/comtypes.h"

// The exported functions answer a conversion they do not provide with
// E_NOTIMPL; a whole-variant change gives the target's zero value instead.
enum class ConversionCaller { Export, ChangeType };

// Whether a Var<to>From<from> function exists for the pair.
bool Conversion_Exported(VARTYPE to, VARTYPE from);

// Converts the value of `source` (held as type `from`; a decimal fills the
// whole variant) to `to`. On success the value is in `*result` (its type
// word set to `to`); on failure `*result` is untouched. A BSTR result is
// owned by the caller. `flags` are the caller's conversion flags.
HRESULT Conversion_Convert(const VARIANT& source, VARTYPE from, VARTYPE to, ULONG flags, ConversionCaller caller,
                           VARIANT* result);

// Round half to even, independent of the floating-point rounding mode.
double Conversion_RoundHalfEven(double value);
