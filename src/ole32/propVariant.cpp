/*
 * Deep-copies and clears PROPVARIANTs. IsAllowed screens the type against bit masks before either
 * operation. A copy starts as a byte copy of the source; CopyPlain or CopyVector then replaces
 * each owned pointer with a fresh task-memory or BSTR copy, or adds a reference to an interface,
 * and only a complete copy reaches the destination. Clearing frees the same kinds of storage,
 * vector elements before their array, then zeroes the whole value. A failed vector copy is cleared
 * on the side before its error is returned.
 */
#include "ole32/propVariant.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "kernel32/strings/strings.h"
#include "ole32/taskMemory.h"
#include "oleaut32/bstr.h"

#include <cstring>

namespace {

// Types a property value may hold, as bit masks: the plain types below 32,
// the plain types 64 to 72, and the vectors of types 2 to 31 and 64 to 72.
constexpr DWORD kPlainLow = 0x1FF | (1u << 10) | (1u << 11) | (1u << 14) | (0x3Fu << 16) | (1u << 30) | (1u << 31);
// Bit n stands for element type n + 2, so VT_VECTOR|VT_I2 (type 2) tests bit 0.
constexpr DWORD kVectorLow = 0x7F | (0x7u << 8) | (0x3Fu << 14) | (1u << 28) | (1u << 29); // over type - 2
// Bit n stands for element type VT_FILETIME + n: bit 0 is VT_FILETIME (64), and bits 7 and 8 are
// types 71 and 72.
constexpr DWORD kVectorHigh = 0x1 | (1u << 7) | (1u << 8);                                  // over type - 64

bool IsAllowed(VARTYPE vt)
{
    // Example: VT_BSTR is 8, and bit 8 lies in 0x1FF, so it passes; VT_VARIANT (12) has no bit and
    // is refused as a plain value.
    if (vt < 32)
        return (kPlainLow >> vt) & 1;
    if (vt >= VT_FILETIME && vt <= VT_CLSID)
        return true;
    // Example: VT_VECTOR|VT_VARIANT tests bit 12 - 2 = 10, which is set, so vectors of variants
    // are allowed.
    if (vt >= (VT_VECTOR | 2) && vt <= (VT_VECTOR | 31))
        return (kVectorLow >> (vt - (VT_VECTOR | 2))) & 1;
    if (vt >= (VT_VECTOR | VT_FILETIME) && vt <= (VT_VECTOR | VT_CLSID))
        return (kVectorHigh >> (vt - (VT_VECTOR | VT_FILETIME))) & 1;
    return false;
}

// This size is used both for the array allocation and for the flat copy of fixed-size elements, so
// the two must agree.
ULONG ElementSize(VARTYPE element)
{
    switch (element) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_BOOL: case VT_UI2: return 2;
    case VT_I4: case VT_R4: case VT_ERROR: case VT_UI4: case VT_BSTR: case VT_LPSTR: case VT_LPWSTR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: case VT_FILETIME: return 8;
    case VT_CF: return sizeof(CLIPDATA);
    default: return 16; // VT_VARIANT (a PROPVARIANT) and VT_CLSID
    }
}

// For these types the value is an interface pointer: a copy adds one reference and a clear
// releases one.
bool IsInterface(VARTYPE vt)
{
    return vt == VT_STREAM || vt == VT_STORAGE || vt == VT_STREAMED_OBJECT || vt == VT_STORED_OBJECT;
}

// A task-memory copy of `bytes` bytes; null when out of memory.
void* TaskCopy(const void* source, SIZE_T bytes)
{
    void* copy = Qin_CoTaskMemAlloc(bytes);
    // A zero-byte request still gets a block, because the task allocator turns 0 into 1; only the
    // memcpy is skipped.
    if (copy && bytes)
        std::memcpy(copy, source, bytes);
    return copy;
}

char* CopyNarrow(const char* text)
{
    // The length includes the terminator, so it is copied with the text.
    return static_cast<char*>(TaskCopy(text, std::strlen(text) + 1));
}

WCHAR* CopyWide(const WCHAR* text)
{
    return static_cast<WCHAR*>(TaskCopy(text, (static_cast<SIZE_T>(Qin_lstrlenW(text)) + 1) * sizeof(WCHAR)));
}

BSTR CopyBstr(BSTR text)
{
    // Copying by byte length keeps embedded zeros and odd byte lengths.
    return Qin_SysAllocStringByteLen(reinterpret_cast<LPCSTR>(text), Qin_SysStringByteLen(text));
}

// Fills a zeroed element array with copies of the source's elements; on
// failure the array holds what was built so far (for a clear).
HRESULT CopyElements(VARTYPE element, const void* from, void* to, ULONG count, ULONG elementSize)
{
    // The target starts zeroed, so a null source string leaves a null slot, and the first failed
    // allocation stops the walk with the earlier slots filled.
    switch (element) {
    case VT_BSTR:
        for (ULONG i = 0; i < count; ++i) {
            BSTR source = static_cast<const BSTR*>(from)[i];
            if (source && !(static_cast<BSTR*>(to)[i] = CopyBstr(source)))
                return E_OUTOFMEMORY;
        }
        return S_OK;
    case VT_LPSTR:
        for (ULONG i = 0; i < count; ++i) {
            const char* source = static_cast<char* const*>(from)[i];
            if (source && !(static_cast<char**>(to)[i] = CopyNarrow(source)))
                return E_OUTOFMEMORY;
        }
        return S_OK;
    case VT_LPWSTR:
        for (ULONG i = 0; i < count; ++i) {
            const WCHAR* source = static_cast<WCHAR* const*>(from)[i];
            if (source && !(static_cast<WCHAR**>(to)[i] = CopyWide(source)))
                return E_OUTOFMEMORY;
        }
        return S_OK;
    case VT_VARIANT:
        for (ULONG i = 0; i < count; ++i) {
            HRESULT result = Qin_PropVariantCopy(static_cast<PROPVARIANT*>(to) + i,
                                                 static_cast<const PROPVARIANT*>(from) + i);
            if (result != S_OK)
                return result;
        }
        return S_OK;
    default:
        // Fixed-size elements are copied as bytes; for VT_CF this shares each CLIPDATA's data
        // pointer.
        std::memcpy(to, from, static_cast<size_t>(count) * elementSize);
        return S_OK;
    }
}

HRESULT CopyVector(const PROPVARIANT& source, PROPVARIANT* copy)
{
    VARTYPE element = source.vt & VT_TYPEMASK;
    ULONG count = source.ca.cElems;
    ULONG elementSize = ElementSize(element);
    ULONGLONG bytes = static_cast<ULONGLONG>(count) * elementSize;
    // Example: 0x20000000 variant elements of 16 bytes need 2^33 bytes and are refused before any
    // allocation.
    if (bytes > 0xFFFFFFFFull) {
        Qin_Log(QIN_LOG_WARNING, "PropVariantCopy(): a vector of %u elements of %u bytes", count, elementSize);
        return STG_E_INVALIDPARAMETER;
    }
    void* elements = Qin_CoTaskMemAlloc(static_cast<SIZE_T>(bytes));
    if (!elements) {
        Qin_Log(QIN_LOG_ERROR, "PropVariantCopy(): no memory for a vector of %u elements", count);
        return E_OUTOFMEMORY;
    }
    // Zeroing first makes a partial copy clearable: untouched slots hold null pointers or VT_EMPTY
    // variants.
    std::memset(elements, 0, static_cast<size_t>(bytes));
    copy->ca.cElems = count;
    copy->ca.pElems = elements;
    HRESULT result = CopyElements(element, source.ca.pElems, elements, count, elementSize);
    if (result != S_OK) {
        Qin_Log(QIN_LOG_WARNING, "PropVariantCopy(): an element of the vector could not be copied (0x%08x)",
                static_cast<unsigned>(result));
        // This clears the side copy, which owns the partial elements and the array; the caller's
        // destination is not yet written.
        Qin_PropVariantClear(copy);
    }
    return result;
}

HRESULT CopyPlain(const PROPVARIANT& source, PROPVARIANT* copy)
{
    switch (source.vt) {
    case VT_BSTR:
        if (source.bstrVal && !(copy->bstrVal = CopyBstr(source.bstrVal)))
            return E_OUTOFMEMORY;
        return S_OK;
    case VT_LPSTR:
        if (source.pszVal && !(copy->pszVal = CopyNarrow(source.pszVal)))
            return E_OUTOFMEMORY;
        return S_OK;
    case VT_LPWSTR:
        if (source.pwszVal && !(copy->pwszVal = CopyWide(source.pwszVal)))
            return E_OUTOFMEMORY;
        return S_OK;
    case VT_CLSID:
        if (source.puuid && !(copy->puuid = static_cast<CLSID*>(TaskCopy(source.puuid, sizeof(CLSID)))))
            return E_OUTOFMEMORY;
        return S_OK;
    case VT_BLOB:
    case VT_BLOB_OBJECT:
        if (source.blob.pBlobData &&
            !(copy->blob.pBlobData = static_cast<BYTE*>(TaskCopy(source.blob.pBlobData, source.blob.cbSize))))
            return E_OUTOFMEMORY;
        return S_OK;
    default:
        // Interface types share the pointer and take one more reference.
        if (IsInterface(source.vt) && source.punkVal)
            Com_AddRef(source.punkVal);
        return S_OK; // VT_CF shares the clipboard data
    }
}

} // namespace

HRESULT WINAPI Qin_PropVariantCopy(PROPVARIANT* dest, const PROPVARIANT* src)
{
    if (!dest || !src)
        return E_INVALIDARG_OLE;
    if (!IsAllowed(src->vt)) {
        Qin_Log(QIN_LOG_WARNING, "PropVariantCopy(): type 0x%x is not a property type", src->vt);
        return STG_E_INVALIDPARAMETER;
    }
    // Built aside: the destination changes only when the whole copy is made.
    PROPVARIANT copy;
    // The byte copy carries the type and every by-value field; the helpers then overwrite only
    // owned pointers.
    std::memcpy(&copy, src, sizeof copy);
    HRESULT result = (src->vt & VT_VECTOR) ? CopyVector(*src, &copy) : CopyPlain(*src, &copy);
    if (result != S_OK)
        return result;
    std::memcpy(dest, &copy, sizeof copy);
    return S_OK;
}

HRESULT WINAPI Qin_PropVariantClear(PROPVARIANT* pvar)
{
    // A null pointer is accepted and does nothing.
    if (!pvar)
        return S_OK;
    VARTYPE vt = pvar->vt;
    // An unknown type leaves the value as it is and frees nothing.
    if (!IsAllowed(vt)) {
        Qin_Log(QIN_LOG_WARNING, "PropVariantClear(): type 0x%x is not a property type", vt);
        return STG_E_INVALIDPARAMETER;
    }
    if (vt & VT_VECTOR) {
        VARTYPE element = vt & VT_TYPEMASK;
        ULONG count = pvar->ca.cElems;
        void* elements = pvar->ca.pElems;
        if (elements) {
            for (ULONG i = 0; i < count; ++i) {
                if (element == VT_LPSTR || element == VT_LPWSTR)
                    Qin_CoTaskMemFree(static_cast<void**>(elements)[i]);
                else if (element == VT_BSTR)
                    Qin_SysFreeString(static_cast<BSTR*>(elements)[i]);
                else if (element == VT_VARIANT)
                    Qin_PropVariantClear(static_cast<PROPVARIANT*>(elements) + i);
            }
            Qin_CoTaskMemFree(elements);
        }
    } else {
        switch (vt) {
        case VT_BSTR:
            Qin_SysFreeString(pvar->bstrVal);
            break;
        case VT_LPSTR:
        case VT_LPWSTR:
        case VT_CLSID:
            // pszVal, pwszVal and puuid occupy the same union slot, so one free covers all three.
            Qin_CoTaskMemFree(pvar->pszVal);
            break;
        case VT_BLOB:
        case VT_BLOB_OBJECT:
            Qin_CoTaskMemFree(pvar->blob.pBlobData);
            break;
        default:
            if (IsInterface(vt) && pvar->punkVal)
                Com_Release(pvar->punkVal);
            break;
        }
    }
    // Zeroing sets vt to VT_EMPTY (0), so clearing the same value again does nothing.
    std::memset(pvar, 0, sizeof *pvar);
    return S_OK;
}

HRESULT WINAPI Qin_FreePropVariantArray(ULONG count, PROPVARIANT* array)
{
    if (!array)
        return E_INVALIDARG_OLE;
    // Each element is cleared even if an earlier one reported an error, and those errors are not
    // returned.
    for (ULONG i = 0; i < count; ++i)
        Qin_PropVariantClear(array + i);
    return S_OK;
}
