/*
 * Handles a VARIANT's life: emptying it, releasing what it owns, copying it, dereferencing it and
 * changing its type. VariantClear frees an owned array, object reference or string, and only
 * empties a by-reference variant. VariantCopy duplicates what the source owns, while
 * VariantCopyInd reads through a reference via CopyReferenced. VariantChangeTypeEx first makes a
 * dereferenced copy, then ChangeType handles arrays, same-type, empty and null targets itself and
 * passes other scalar pairs to Conversion_Convert. The destination is cleared only after the
 * conversion succeeds, so a failed change leaves it as it was.
 */
#include "oleaut32/variant.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "oleaut32/bstr.h"
#include "oleaut32/conversions.h"
#include "oleaut32/safearray.h"

#include <cstring>

namespace {

// Rejected wherever it appears, whether as a change's source or target or as a by-reference base.
constexpr VARTYPE kMissingType = 15; // no type has this number

// Both the VT_ARRAY flag and a plain VT_SAFEARRAY mean parray holds an array that clearing must
// destroy.
bool IsArray(VARTYPE vt)
{
    return (vt & VT_ARRAY) || vt == VT_SAFEARRAY;
}

// Bytes a by-reference value of this base type occupies.
size_t ReferencedSize(VARTYPE base)
{
    switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_UNKNOWN:
    case VT_INT: case VT_UINT: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    // Every base that can reach the default copy through VariantCopyInd is listed here. Its range
    // check admits only VT_I2 to VT_UINT, and the string, object, variant and decimal bases are
    // handled apart.
    default: return 0;
    }
}

// Maps VT_INT to VT_I4 and VT_UINT to VT_UI4, so that, for example, a change from VT_INT to VT_I4
// counts as the same type and becomes a plain copy.
VARTYPE AsSized(VARTYPE vt)
{
    if (vt == VT_INT)
        return VT_I4;
    if (vt == VT_UINT)
        return VT_UI4;
    return vt;
}

// Copies the value a by-reference source points at into `dest`, which is
// empty; sets dest's type unless an inner variant's copy does.
HRESULT CopyReferenced(VARIANT* dest, const VARIANT& source)
{
    VARTYPE vt = source.vt;
    VARTYPE base = vt & VT_TYPEMASK;
    VARTYPE plain = static_cast<VARTYPE>(vt & ~VT_BYREF);
    // A referenced array is duplicated. Example: VT_ARRAY|VT_I4|VT_BYREF gives a VT_ARRAY|VT_I4
    // copy. On failure the type becomes VT_EMPTY, so the caller never holds a half-made array.
    if (vt & VT_ARRAY) {
        HRESULT result = Qin_SafeArrayCopy(*source.pparray, &dest->parray);
        dest->vt = result == S_OK ? plain : static_cast<VARTYPE>(VT_EMPTY);
        return result;
    }
    switch (base) {
    case VT_BSTR: {
        BSTR text = *source.pbstrVal;
        // The copy uses the byte length, so odd lengths and embedded NULs survive; on failure dest
        // keeps the empty type its caller gave it.
        BSTR copy = Qin_SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), Qin_SysStringByteLen(text));
        if (!copy)
            return E_OUTOFMEMORY;
        dest->bstrVal = copy;
        break;
    }
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // The object is shared, so it takes one AddRef.
        dest->punkVal = *source.ppunkVal;
        if (dest->punkVal)
            Com_AddRef(dest->punkVal);
        break;
    case VT_VARIANT: {
        const VARIANT* inner = source.pvarVal;
        // A reference to a variant that is itself VT_VARIANT|VT_BYREF is refused. Any other inner
        // variant is copied by VariantCopyInd, which dereferences it again if it is by reference.
        if (inner->vt == (VT_VARIANT | VT_BYREF))
            return E_INVALIDARG;
        return Qin_VariantCopyInd(dest, inner);
    }
    case VT_DECIMAL:
        // Copies the 14 bytes after the first word, so dest's vt is not overwritten here; it is
        // set below.
        std::memcpy(reinterpret_cast<BYTE*>(dest) + 2, reinterpret_cast<const BYTE*>(source.pdecVal) + 2,
                    sizeof(DECIMAL) - 2);
        break;
    default:
        // The whole 8-byte slot is zeroed first, so a short referent leaves no stale bytes.
        // VT_UI1|VT_BYREF, for example, copies 1 byte.
        dest->ullVal = 0;
        std::memcpy(&dest->llVal, source.byref, ReferencedSize(base));
        break;
    }
    // The type minus VT_BYREF, so VT_I4|VT_BYREF becomes VT_I4.
    dest->vt = plain;
    return S_OK;
}

// VariantChangeTypeEx once the source is a plain copy: fills `result`
// (empty and zero) with the value as `vt`.
HRESULT ChangeType(const VARIANT& copy, USHORT flags, VARTYPE vt, VARIANT* result)
{
    VARTYPE from = copy.vt;
    // With an array on either side, only three changes succeed: a byte array to VT_BSTR, a VT_BSTR
    // to a byte array, and an array to the identical array type.
    if ((vt & VT_ARRAY) || (from & VT_ARRAY)) {
        if (vt == VT_BSTR && from == (VT_ARRAY | VT_UI1)) {
            const SAFEARRAY* bytes = copy.parray;
            // Only a one-dimensional array of 1-byte elements is accepted. Its first bound's
            // cElements gives the string's byte length, and the lower bound plays no part.
            if (!bytes || bytes->cbElements != 1 || bytes->cDims != 1)
                return E_INVALIDARG;
            BSTR text = Qin_SysAllocStringByteLen(static_cast<LPCSTR>(bytes->pvData), bytes->rgsabound[0].cElements);
            if (!text)
                return E_OUTOFMEMORY;
            result->bstrVal = text;
            return S_OK;
        }
        if (vt == (VT_ARRAY | VT_UI1) && from == VT_BSTR)
            return Qin_VectorFromBstr(copy.bstrVal, &result->parray) == S_OK ? S_OK : E_OUTOFMEMORY;
        if (vt == from)
            return Qin_SafeArrayCopy(copy.parray, &result->parray);
        return DISP_E_TYPEMISMATCH;
    }

    VARTYPE target = AsSized(vt);
    VARTYPE source = AsSized(from);
    // result is empty, so VariantCopy's clear of it succeeds and the copy is a plain duplicate.
    if (target == source)
        return Qin_VariantCopy(result, &copy);
    // With VARIANT_NOVALUEPROP an object source may change only to VT_UNKNOWN; a VT_DISPATCH
    // target was already handled as a same-type copy.
    if (source == VT_DISPATCH && (flags & VARIANT_NOVALUEPROP) && target != VT_UNKNOWN)
        return DISP_E_TYPEMISMATCH;
    // VT_INT and VT_UINT targets pass this test only because AsSized has already mapped them to
    // VT_I4 and VT_UI4.
    if (target > VT_UI8)
        return DISP_E_TYPEMISMATCH;
    if (target == VT_EMPTY || target == VT_NULL) {
        // Example: VT_I4 to VT_NULL succeeds with result left zero, while VT_NULL to VT_EMPTY is
        // refused. VT_NULL to VT_NULL never gets here because it was a same-type copy.
        bool emptiable = source <= VT_UINT && source != VT_ERROR && source != kMissingType &&
                         !(target == VT_EMPTY && source == VT_NULL);
        return emptiable ? S_OK : DISP_E_TYPEMISMATCH;
    }
    if (target == VT_DISPATCH || target == VT_UNKNOWN || target == VT_ERROR || target == VT_VARIANT ||
        target == kMissingType)
        return DISP_E_TYPEMISMATCH;
    if (source == VT_NULL || source == VT_ERROR || source == VT_VARIANT || source == VT_UNKNOWN ||
        source == kMissingType || source > VT_UI8)
        return DISP_E_TYPEMISMATCH;
    // Every other target keeps result's zero; VT_EMPTY to VT_R8, for example, gives 0.0.
    if (source == VT_EMPTY) {
        // The target's zero; text is the empty string, not a null one.
        if (target == VT_BSTR) {
            result->bstrVal = Qin_SysAllocStringLen(nullptr, 0);
            if (!result->bstrVal)
                return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    // Both types are passed in their sized form, along with the caller's flags.
    return Conversion_Convert(copy, source, target, flags, ConversionCaller::ChangeType, result);
}

} // namespace

// Only vt is written; the value bytes stay as they were, and a null pointer is ignored.
void WINAPI Qin_VariantInit(VARIANT* pvar)
{
    if (pvar)
        pvar->vt = VT_EMPTY;
}

HRESULT WINAPI Qin_VariantClear(VARIANT* pvar)
{
    if (!pvar)
        return E_INVALIDARG;
    VARTYPE vt = pvar->vt;
    // A reference owns nothing, so only the type is reset.
    if (vt & VT_BYREF) {
        pvar->vt = VT_EMPTY;
        return S_OK;
    }
    if (IsArray(vt)) {
        if (SAFEARRAY* array = pvar->parray) {
            // A locked array is not destroyed, but the variant is still emptied before the error
            // is returned.
            if (array->cLocks != 0) {
                pvar->vt = VT_EMPTY;
                return DISP_E_ARRAYISLOCKED;
            }
            // The data is destroyed before the descriptor that points to it.
            Qin_SafeArrayDestroyData(array);
            Qin_SafeArrayDestroyDescriptor(array);
        }
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN) {
        if (pvar->punkVal)
            Com_Release(pvar->punkVal);
    } else if (vt == VT_BSTR) {
        Qin_SysFreeString(pvar->bstrVal);
    }
    // Only vt is reset; the value bytes are left in place.
    pvar->vt = VT_EMPTY;
    return S_OK;
}

HRESULT WINAPI Qin_VariantCopy(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    // A VT_CLSID base is refused even when it is by reference or an array.
    if ((src->vt & VT_TYPEMASK) == VT_CLSID)
        return DISP_E_BADVARTYPE;
    // Returning here matters: the clear below would otherwise free the source's own contents.
    if (dest == src)
        return S_OK;
    // If clearing dest fails, for example because of a locked array, that result is returned and
    // nothing is copied.
    HRESULT result = Qin_VariantClear(dest);
    if (result != S_OK)
        return result;
    // A bitwise copy comes first; the branches below then duplicate what the source owns.
    std::memcpy(dest, src, sizeof(VARIANT));
    VARTYPE vt = src->vt;
    if (vt & VT_BYREF)
        return S_OK; // the reference is shared
    if (vt & VT_ARRAY) {
        // A null array pointer is copied as null, keeps its type and answers S_OK.
        if (src->parray) {
            result = Qin_SafeArrayCopy(src->parray, &dest->parray);
            if (result != S_OK)
                dest->vt = VT_EMPTY;
        }
        return result;
    }
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        if (dest->punkVal)
            Com_AddRef(dest->punkVal);
    } else if (vt == VT_BSTR) {
        // A null source string becomes an empty, non-null one.
        dest->bstrVal =
            Qin_SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal), Qin_SysStringByteLen(src->bstrVal));
        // If allocation fails, dest is left empty rather than pointing at the source's string.
        if (!dest->bstrVal) {
            dest->vt = VT_EMPTY;
            return E_OUTOFMEMORY;
        }
    }
    return S_OK;
}

HRESULT WINAPI Qin_VariantCopyInd(VARIANT* dest, const VARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (!(src->vt & VT_BYREF))
        return Qin_VariantCopy(dest, src);
    VARTYPE vt = src->vt;
    VARTYPE base = vt & VT_TYPEMASK;
    // A non-array reference must have a base from VT_I2 to VT_UINT, other than the missing type,
    // with neither VT_VECTOR nor VT_RESERVED set. VT_EMPTY|VT_BYREF and VT_NULL|VT_BYREF are
    // therefore refused.
    if (!(vt & VT_ARRAY) &&
        (base < VT_I2 || base > VT_UINT || base == kMissingType || (vt & (VT_VECTOR | VT_RESERVED))))
        return E_INVALIDARG;
    if (!src->byref)
        return E_INVALIDARG;
    // The source may be the destination: its reference is kept aside.
    VARIANT source;
    std::memcpy(&source, src, sizeof source);
    // Clearing a by-reference variant only resets its type, so doing that directly has the same
    // effect, and the saved copy still holds the reference.
    if (dest == src) {
        dest->vt = VT_EMPTY;
    } else {
        HRESULT cleared = Qin_VariantClear(dest);
        if (cleared != S_OK) {
            Qin_Log(QIN_LOG_WARNING, "VariantClear() of destination failed!");
            return cleared;
        }
    }
    return CopyReferenced(dest, source);
}

HRESULT WINAPI Qin_VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT wFlags, VARTYPE vt)
{
    // The locale value makes no difference, because VariantChangeTypeEx leaves that parameter
    // unnamed and unused.
    return Qin_VariantChangeTypeEx(dest, src, 0x400, wFlags, vt);
}

HRESULT WINAPI Qin_VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID, USHORT wFlags, VARTYPE vt)
{
    if (!dest || !src)
        return E_INVALIDARG;
    if (vt == VT_CLSID)
        return DISP_E_BADVARTYPE;
    // A null reference answers DISP_E_TYPEMISMATCH here; VariantCopyInd would otherwise answer
    // E_INVALIDARG.
    if ((src->vt & VT_BYREF) && !src->byref)
        return DISP_E_TYPEMISMATCH;
    VARIANT copy{};
    // The dereferenced copy leaves src untouched, so dest may be the same variant as src.
    HRESULT result = Qin_VariantCopyInd(&copy, src);
    if (result != S_OK)
        return result;
    VARIANT converted{};
    result = ChangeType(copy, wFlags, vt, &converted);
    Qin_VariantClear(&copy);
    if (result != S_OK) {
        Qin_VariantClear(&converted);
        return result;
    }
    // The result moves into the destination as it is: a copy would turn
    // the null string of an unprovided text conversion into an empty one.
    converted.vt = vt;
    // dest is cleared only after the conversion has succeeded, so a failed change leaves dest as
    // it was.
    result = Qin_VariantClear(dest);
    if (result != S_OK) {
        Qin_VariantClear(&converted);
        return result;
    }
    std::memcpy(dest, &converted, sizeof converted);
    return S_OK;
}
