// The exported scalar conversions Var<to>From<from>, by signature kind:
// Value (the source by value), Dec (a DECIMAL by address), Str (text with
// locale and flags), Disp (an object with a locale), and the Bstr forms,
// which also take a locale and flags. A conversion that is not provided
// answers E_NOTIMPL and writes nothing.
#pragma once

#include "common/comtypes.h"

// The C type of each token. Value forms take QIN_VAR_CTYPE_<from> by value and write through
// QIN_VAR_CTYPE_<to>*; Str, Disp and the Bstr forms spell their other parameter types directly.
#define QIN_VAR_CTYPE_I1 CHAR
#define QIN_VAR_CTYPE_UI1 BYTE
#define QIN_VAR_CTYPE_I2 SHORT
#define QIN_VAR_CTYPE_UI2 USHORT
#define QIN_VAR_CTYPE_I4 LONG
#define QIN_VAR_CTYPE_UI4 ULONG
#define QIN_VAR_CTYPE_I8 LONGLONG
#define QIN_VAR_CTYPE_UI8 ULONGLONG
#define QIN_VAR_CTYPE_R4 FLOAT
#define QIN_VAR_CTYPE_R8 DOUBLE
// DATE is passed by value as its 8-byte floating value.
#define QIN_VAR_CTYPE_Date DATE
// CY is an 8-byte structure passed by value and held whole in the variant's 8-byte slot.
#define QIN_VAR_CTYPE_Cy CY
// DECIMAL appears here only as an output type (for example VarDecFromI4 writes DECIMAL*). Decimal
// sources use the Dec kinds, which take it by address.
#define QIN_VAR_CTYPE_Dec DECIMAL
// VARIANT_BOOL is 2 bytes, so Take copies only those 2 bytes of a VT_BOOL result.
#define QIN_VAR_CTYPE_Bool VARIANT_BOOL
#define QIN_VAR_CTYPE_Bstr BSTR

// X(to, from, kind): every exported conversion.
#define QIN_VAR_CONVERSIONS(X) \
    X(I1, I2, Value) X(I1, UI2, Value) X(I1, I4, Value) X(I1, UI4, Value) X(I1, I8, Value) X(I1, UI8, Value) \
    X(I1, R4, Value) X(I1, R8, Value) X(I1, Date, Value) X(I1, Cy, Value) X(I1, Dec, Dec) X(I1, Bool, Value) \
    X(I1, Str, Str) X(I1, Disp, Disp) \
    X(UI1, I2, Value) X(UI1, UI2, Value) X(UI1, I4, Value) X(UI1, UI4, Value) X(UI1, I8, Value) \
    X(UI1, UI8, Value) X(UI1, R4, Value) X(UI1, R8, Value) X(UI1, Date, Value) X(UI1, Cy, Value) \
    X(UI1, Dec, Dec) X(UI1, Bool, Value) X(UI1, Str, Str) X(UI1, Disp, Disp) \
    X(I2, I1, Value) X(I2, UI1, Value) X(I2, I4, Value) X(I2, UI4, Value) X(I2, I8, Value) X(I2, UI8, Value) \
    X(I2, R4, Value) X(I2, R8, Value) X(I2, Date, Value) X(I2, Cy, Value) X(I2, Dec, Dec) X(I2, Bool, Value) \
    X(I2, Str, Str) X(I2, Disp, Disp) \
    X(UI2, I1, Value) X(UI2, UI1, Value) X(UI2, I4, Value) X(UI2, UI4, Value) X(UI2, R4, Value) \
    X(UI2, R8, Value) X(UI2, Date, Value) X(UI2, Cy, Value) X(UI2, Dec, Dec) X(UI2, Bool, Value) \
    X(UI2, Str, Str) X(UI2, Disp, Disp) \
    X(I4, I1, Value) X(I4, UI1, Value) X(I4, I2, Value) X(I4, UI2, Value) X(I4, I8, Value) X(I4, UI8, Value) \
    X(I4, R4, Value) X(I4, R8, Value) X(I4, Date, Value) X(I4, Cy, Value) X(I4, Dec, Dec) X(I4, Bool, Value) \
    X(I4, Str, Str) X(I4, Disp, Disp) \
    X(UI4, I1, Value) X(UI4, UI1, Value) X(UI4, I2, Value) X(UI4, UI2, Value) X(UI4, I8, Value) \
    X(UI4, UI8, Value) X(UI4, R4, Value) X(UI4, R8, Value) X(UI4, Date, Value) X(UI4, Cy, Value) \
    X(UI4, Dec, Dec) X(UI4, Bool, Value) X(UI4, Str, Str) X(UI4, Disp, Disp) \
    X(I8, I1, Value) X(I8, UI1, Value) X(I8, I2, Value) X(I8, UI2, Value) X(I8, UI4, Value) X(I8, R4, Value) \
    X(I8, R8, Value) X(I8, Date, Value) X(I8, Cy, Value) X(I8, Dec, Dec) X(I8, Bool, Value) X(I8, Str, Str) \
    X(I8, Disp, Disp) \
    X(UI8, I1, Value) X(UI8, UI1, Value) X(UI8, I2, Value) X(UI8, UI2, Value) X(UI8, UI4, Value) \
    X(UI8, R4, Value) X(UI8, R8, Value) X(UI8, Date, Value) X(UI8, Cy, Value) X(UI8, Dec, Dec) \
    X(UI8, Bool, Value) X(UI8, Str, Str) X(UI8, Disp, Disp) \
    X(R4, I1, Value) X(R4, UI1, Value) X(R4, I2, Value) X(R4, UI2, Value) X(R4, I4, Value) X(R4, UI4, Value) \
    X(R4, I8, Value) X(R4, UI8, Value) X(R4, R8, Value) X(R4, Date, Value) X(R4, Cy, Value) X(R4, Dec, Dec) \
    X(R4, Bool, Value) X(R4, Str, Str) X(R4, Disp, Disp) \
    X(R8, I1, Value) X(R8, UI1, Value) X(R8, I2, Value) X(R8, UI2, Value) X(R8, I4, Value) X(R8, UI4, Value) \
    X(R8, I8, Value) X(R8, UI8, Value) X(R8, R4, Value) X(R8, Date, Value) X(R8, Cy, Value) X(R8, Dec, Dec) \
    X(R8, Bool, Value) X(R8, Str, Str) X(R8, Disp, Disp) \
    X(Date, I1, Value) X(Date, UI1, Value) X(Date, I2, Value) X(Date, UI2, Value) X(Date, I4, Value) \
    X(Date, UI4, Value) X(Date, I8, Value) X(Date, UI8, Value) X(Date, R4, Value) X(Date, R8, Value) \
    X(Date, Cy, Value) X(Date, Dec, Dec) X(Date, Bool, Value) X(Date, Str, Str) X(Date, Disp, Disp) \
    X(Cy, I1, Value) X(Cy, UI1, Value) X(Cy, I2, Value) X(Cy, UI2, Value) X(Cy, I4, Value) X(Cy, UI4, Value) \
    X(Cy, I8, Value) X(Cy, UI8, Value) X(Cy, R4, Value) X(Cy, R8, Value) X(Cy, Date, Value) X(Cy, Dec, Dec) \
    X(Cy, Bool, Value) X(Cy, Str, Str) X(Cy, Disp, Disp) \
    X(Dec, I1, Value) X(Dec, UI1, Value) X(Dec, I2, Value) X(Dec, UI2, Value) X(Dec, I4, Value) \
    X(Dec, UI4, Value) X(Dec, I8, Value) X(Dec, UI8, Value) X(Dec, R4, Value) X(Dec, R8, Value) \
    X(Dec, Date, Value) X(Dec, Cy, Value) X(Dec, Str, Str) X(Dec, Disp, Disp) \
    X(Bool, I1, Value) X(Bool, UI1, Value) X(Bool, I2, Value) X(Bool, UI2, Value) X(Bool, I4, Value) \
    X(Bool, UI4, Value) X(Bool, I8, Value) X(Bool, UI8, Value) X(Bool, R4, Value) X(Bool, R8, Value) \
    X(Bool, Date, Value) X(Bool, Cy, Value) X(Bool, Dec, Dec) X(Bool, Str, Str) X(Bool, Disp, Disp) \
    X(Bstr, I1, ValueToBstr) X(Bstr, UI1, ValueToBstr) X(Bstr, I2, ValueToBstr) X(Bstr, UI2, ValueToBstr) \
    X(Bstr, I4, ValueToBstr) X(Bstr, UI4, ValueToBstr) X(Bstr, I8, ValueToBstr) X(Bstr, UI8, ValueToBstr) \
    X(Bstr, R4, ValueToBstr) X(Bstr, R8, ValueToBstr) X(Bstr, Date, ValueToBstr) X(Bstr, Cy, ValueToBstr) \
    X(Bstr, Dec, DecToBstr) X(Bstr, Bool, ValueToBstr) X(Bstr, Disp, DispToBstr)

// X(to, from): pairs of the table without a function of their own (the
// same type, or conversions that only a whole-variant change makes), which
// GetProcAddress must not find.
#define QIN_VAR_NOT_EXPORTED(X) \
    X(I1, I1) X(I1, UI1) X(UI1, I1) X(UI1, UI1) X(I2, I2) X(I2, UI2) X(UI2, I2) X(UI2, UI2) X(UI2, I8) \
    X(UI2, UI8) X(I4, I4) X(I4, UI4) X(UI4, I4) X(UI4, UI4) X(I8, I4) X(I8, I8) X(I8, UI8) X(UI8, I4) X(UI8, I8) \
    X(UI8, UI8) X(R4, R4) X(R8, R8) X(Date, Date) X(Cy, Cy) X(Dec, Dec) X(Dec, Bool) X(Bool, Bool) X(Bstr, Str)

// Example: X(R8, I4, Value) declares Qin_VarR8FromI4(LONG in, DOUBLE* out).
#define QIN_VAR_DECLARE_Value(to, from) \
    HRESULT WINAPI Qin_Var##to##From##from(QIN_VAR_CTYPE_##from in, QIN_VAR_CTYPE_##to* out);
// The output is fixed as BSTR* whatever the to token. For example, X(Bstr, I4, ValueToBstr)
// declares Qin_VarBstrFromI4(LONG, LCID, ULONG, BSTR*).
#define QIN_VAR_DECLARE_ValueToBstr(to, from) \
    HRESULT WINAPI Qin_Var##to##From##from(QIN_VAR_CTYPE_##from in, LCID lcid, ULONG flags, BSTR* out);
// The decimal comes by address, and a null one is refused by the definition.
#define QIN_VAR_DECLARE_Dec(to, from) \
    HRESULT WINAPI Qin_Var##to##From##from(const DECIMAL* in, QIN_VAR_CTYPE_##to* out);
#define QIN_VAR_DECLARE_DecToBstr(to, from) \
    HRESULT WINAPI Qin_Var##to##From##from(const DECIMAL* in, LCID lcid, ULONG flags, BSTR* out);
// Example: X(UI4, Str, Str) declares Qin_VarUI4FromStr(LPCOLESTR, LCID, ULONG, ULONG*), the one
// conversion given an ordinal (277) in the export table.
#define QIN_VAR_DECLARE_Str(to, from) \
    HRESULT WINAPI Qin_Var##to##From##from(LPCOLESTR in, LCID lcid, ULONG flags, QIN_VAR_CTYPE_##to* out);
// Object sources take a locale but no flags.
#define QIN_VAR_DECLARE_Disp(to, from) \
    HRESULT WINAPI Qin_Var##to##From##from(void* in, LCID lcid, QIN_VAR_CTYPE_##to* out);
// The only DispToBstr row is X(Bstr, Disp, DispToBstr), giving Qin_VarBstrFromDisp(void*, LCID,
// ULONG, BSTR*).
#define QIN_VAR_DECLARE_DispToBstr(to, from) \
    HRESULT WINAPI Qin_Var##to##From##from(void* in, LCID lcid, ULONG flags, BSTR* out);
// Every kind named in the list needs both a QIN_VAR_DECLARE_<kind> here and a
// QIN_VAR_DEFINE_<kind> in varExports.cpp with matching parameter types, or the expansion does not
// compile.
#define QIN_VAR_DECLARE(to, from, kind) QIN_VAR_DECLARE_##kind(to, from)
QIN_VAR_CONVERSIONS(QIN_VAR_DECLARE)
#undef QIN_VAR_DECLARE
