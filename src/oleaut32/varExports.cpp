/*
 * Defines every Var<to>From<from> function listed in QIN_VAR_CONVERSIONS by expanding that list
 * with one body macro per signature kind. Each body packs its input into a zeroed VARIANT tagged
 * with the source type, using Hold or HoldDecimal. Export then passes it to Conversion_Convert
 * with the target type and the Export caller tag. On S_OK, Take copies only the target's value
 * bytes into the caller's output, so any other answer leaves the output untouched. Locale
 * arguments are accepted and ignored. Flags reach the conversion only in the Str and Bstr forms;
 * the other forms pass 0.
 */
#include "oleaut32/varExports.h"

#include "oleaut32/conversions.h"

#include <cstring>

namespace {

// Gives each type token of the list its VARTYPE. Str and Bstr both mean VT_BSTR, Dec means
// VT_DECIMAL and Disp means VT_DISPATCH.
#define QIN_VAR_VT_I1 VT_I1
#define QIN_VAR_VT_UI1 VT_UI1
#define QIN_VAR_VT_I2 VT_I2
#define QIN_VAR_VT_UI2 VT_UI2
#define QIN_VAR_VT_I4 VT_I4
#define QIN_VAR_VT_UI4 VT_UI4
#define QIN_VAR_VT_I8 VT_I8
#define QIN_VAR_VT_UI8 VT_UI8
#define QIN_VAR_VT_R4 VT_R4
#define QIN_VAR_VT_R8 VT_R8
#define QIN_VAR_VT_Date VT_DATE
#define QIN_VAR_VT_Cy VT_CY
#define QIN_VAR_VT_Dec VT_DECIMAL
#define QIN_VAR_VT_Bool VT_BOOL
#define QIN_VAR_VT_Bstr VT_BSTR
#define QIN_VAR_VT_Str VT_BSTR
#define QIN_VAR_VT_Disp VT_DISPATCH

// The variant is zeroed first, so a short value fills only the low bytes of the 8-byte slot at
// llVal. A CHAR, for example, leaves the other 7 bytes zero. Every type the list passes is at most
// 8 bytes, including CY and pointers.
template <class T>
VARIANT Hold(VARTYPE vt, T value)
{
    VARIANT held{};
    std::memcpy(&held.llVal, &value, sizeof value);
    held.vt = vt;
    return held;
}

// decVal overlays the whole variant, including the vt word, so vt must be set after the assignment
// or the decimal's first word would overwrite it.
VARIANT HoldDecimal(const DECIMAL* value)
{
    VARIANT held{};
    held.decVal = *value;
    held.vt = VT_DECIMAL;
    return held;
}

// Copies exactly sizeof *out bytes from the value slot. A VT_I1 result gives 1 byte and a DOUBLE
// gives 8.
template <class T>
void Take(const VARIANT& result, T* out)
{
    std::memcpy(out, &result.llVal, sizeof *out);
}

// A decimal's first word is not its own (it may be a variant's type).
void Take(const VARIANT& result, DECIMAL* out)
{
    // Copies the 14 bytes after the first word, so out's own first two bytes stay as the caller
    // left them.
    std::memcpy(reinterpret_cast<BYTE*>(out) + 2, reinterpret_cast<const BYTE*>(&result) + 2, sizeof(DECIMAL) - 2);
}

// A null output is refused before any conversion runs. The source's own vt is passed as the source
// type.
template <class T>
HRESULT Export(const VARIANT& source, VARTYPE to, ULONG flags, T* out)
{
    if (!out)
        return E_INVALIDARG;
    VARIANT result{};
    HRESULT answer = Conversion_Convert(source, source.vt, to, flags, ConversionCaller::Export, &result);
    if (answer == S_OK)
        Take(result, out);
    return answer;
}

} // namespace

// Example: X(I1, I2, Value) defines Qin_VarI1FromI2(SHORT in, CHAR* out), which holds in as VT_I2
// and converts it to VT_I1 with flags 0.
#define QIN_VAR_DEFINE_Value(to, from)                                                        \
    HRESULT WINAPI Qin_Var##to##From##from(QIN_VAR_CTYPE_##from in, QIN_VAR_CTYPE_##to* out) \
    {                                                                                         \
        return Export(Hold(QIN_VAR_VT_##from, in), QIN_VAR_VT_##to, 0, out);                 \
    }
// The locale parameter is unnamed and unused; the flags go to the conversion, and the target is
// always VT_BSTR.
#define QIN_VAR_DEFINE_ValueToBstr(to, from)                                               \
    HRESULT WINAPI Qin_Var##to##From##from(QIN_VAR_CTYPE_##from in, LCID, ULONG flags, BSTR* out) \
    {                                                                                      \
        return Export(Hold(QIN_VAR_VT_##from, in), VT_BSTR, flags, out);                  \
    }
// A null DECIMAL address answers E_INVALIDARG before the output pointer is checked.
#define QIN_VAR_DEFINE_Dec(to, from)                                                    \
    HRESULT WINAPI Qin_Var##to##From##from(const DECIMAL* in, QIN_VAR_CTYPE_##to* out) \
    {                                                                                   \
        if (!in)                                                                        \
            return E_INVALIDARG;                                                        \
        return Export(HoldDecimal(in), QIN_VAR_VT_##to, 0, out);                        \
    }
#define QIN_VAR_DEFINE_DecToBstr(to, from)                                                \
    HRESULT WINAPI Qin_Var##to##From##from(const DECIMAL* in, LCID, ULONG flags, BSTR* out) \
    {                                                                                     \
        if (!in)                                                                          \
            return E_INVALIDARG;                                                          \
        return Export(HoldDecimal(in), VT_BSTR, flags, out);                              \
    }
// The text pointer is held as it is in a VT_BSTR variant; the const_cast only satisfies the BSTR
// type, and nothing is allocated or freed here.
#define QIN_VAR_DEFINE_Str(to, from)                                                                    \
    HRESULT WINAPI Qin_Var##to##From##from(LPCOLESTR in, LCID, ULONG flags, QIN_VAR_CTYPE_##to* out)   \
    {                                                                                                   \
        return Export(Hold(VT_BSTR, const_cast<BSTR>(in)), QIN_VAR_VT_##to, flags, out);               \
    }
// The object pointer is held as VT_DISPATCH with no reference taken or released here; these forms
// pass flags 0.
#define QIN_VAR_DEFINE_Disp(to, from)                                                 \
    HRESULT WINAPI Qin_Var##to##From##from(void* in, LCID, QIN_VAR_CTYPE_##to* out)  \
    {                                                                                 \
        return Export(Hold(VT_DISPATCH, in), QIN_VAR_VT_##to, 0, out);               \
    }
#define QIN_VAR_DEFINE_DispToBstr(to, from)                                         \
    HRESULT WINAPI Qin_Var##to##From##from(void* in, LCID, ULONG flags, BSTR* out) \
    {                                                                               \
        return Export(Hold(VT_DISPATCH, in), VT_BSTR, flags, out);                 \
    }
// Pastes the kind token to pick the body macro, then defines every function of the list. It is
// undefined afterwards because the header uses the same pattern under its own name.
#define QIN_VAR_DEFINE(to, from, kind) QIN_VAR_DEFINE_##kind(to, from)
QIN_VAR_CONVERSIONS(QIN_VAR_DEFINE)
#undef QIN_VAR_DEFINE
