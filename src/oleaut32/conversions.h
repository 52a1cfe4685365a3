// The scalar conversions between automation types, shared by the exported
// Var<to>From<from> functions and by VariantChangeTypeEx.
#pragma once

#include "common/comtypes.h"

// The exported functions answer a conversion they do not provide with
// E_NOTIMPL; a whole-variant change gives the target's zero value instead.
enum class ConversionCaller { Export, ChangeType };

// Whether the pair is in the table of conversions at all (exported or
// only through VariantChangeTypeEx), and whether a Var<to>From<from>
// function exists for it. Types outside the table give false.
bool Conversion_Known(VARTYPE to, VARTYPE from);
bool Conversion_Exported(VARTYPE to, VARTYPE from);

// Converts the value of `source` (held as type `from`; a decimal fills the
// whole variant) to `to`. On success the value is in `*result` (its type
// word set to `to`); on failure `*result` is untouched. A BSTR result is
// owned by the caller. `flags` are the caller's conversion flags.
HRESULT Conversion_Convert(const VARIANT& source, VARTYPE from, VARTYPE to, ULONG flags, ConversionCaller caller,
                           VARIANT* result);

// Text to numbers as the conversions read it: blanks around, an optional
// sign, decimal digits. DISP_E_TYPEMISMATCH for other text.
HRESULT Conversion_ParseInteger(LPCOLESTR text, bool* negative, ULONGLONG* magnitude, bool* tooLarge);
// "True" or "False" in any case, or a decimal number (non-zero is true).
HRESULT Conversion_ParseBool(LPCOLESTR text, VARIANT_BOOL* value);

// Round half to even, independent of the floating-point rounding mode.
double Conversion_RoundHalfEven(double value);
