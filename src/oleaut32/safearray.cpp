/*
 * Manages safe-array descriptors and their data. Each descriptor sits kHeaderBytes into one
 * allocated block, and the DWORD just before it holds the element type that SetElementType writes
 * and GetVartype reads. Sizes pass through ElementCount and DataBytes, so no walk or allocation
 * covers 2^31 bytes or more. Destroying clears BSTR and VARIANT elements before any memory goes,
 * and it refuses while cLocks is nonzero. Copy builds a fresh descriptor and data block, then
 * duplicates the elements according to KindOf.
 */
#include "oleaut32/safearray.h"

#include "common/comobject.h"
#include "common/logging.h"
#include "oleaut32/bstr.h"
#include "oleaut32/variant.h"

#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 16;
// cDims is a USHORT, so 65535 is the most dimensions a descriptor can record.
constexpr UINT kMostDimensions = 65535;
// The data lives in the descriptor's own block; it is never freed apart.
constexpr USHORT kFeatureDataInBlock = 0x2000;
// Set in place of freeing such data.
constexpr USHORT kFeatureDataDestroyed = 0x1000;
constexpr USHORT kInternalFeatures = kFeatureDataInBlock | kFeatureDataDestroyed;
constexpr USHORT kInterfaceElements = FADF_RECORD | FADF_UNKNOWN | FADF_DISPATCH;
// A descriptor whose data would reach 2^31 bytes describes no data that
// can exist; it is refused rather than walked.
constexpr ULONGLONG kLargestData = 0x80000000ull;
// With the running count capped at 2^32 and each cElements below 2^32, the next product stays
// below 2^64. This holds even across 65535 dimensions.
constexpr ULONGLONG kCountCap = 1ull << 32;

DWORD* StoredVartype(SAFEARRAY* psa)
{
    return reinterpret_cast<DWORD*>(psa) - 1;
}

void* BlockOf(SAFEARRAY* psa)
{
    return reinterpret_cast<BYTE*>(psa) - kHeaderBytes;
}

// The product of all element counts, held below 2^32 + 1 so that the
// byte count cannot wrap.
ULONGLONG ElementCount(const SAFEARRAY* psa)
{
    // With no dimensions the product stays 1. Example: two dimensions of 70000 give 4.9e9, which
    // is capped to 2^32. DataBytes then refuses it at any element size.
    ULONGLONG count = 1;
    for (UINT i = 0; i < psa->cDims; ++i) {
        count *= psa->rgsabound[i].cElements;
        if (count > kCountCap)
            count = kCountCap;
    }
    return count;
}

// The data's size in bytes; false when it would reach 2^31.
bool DataBytes(const SAFEARRAY* psa, ULONGLONG elementBytes, DWORD* bytes)
{
    ULONGLONG total = ElementCount(psa) * elementBytes;
    if (total >= kLargestData)
        return false;
    *bytes = static_cast<DWORD>(total);
    return true;
}

// Unknown types give 0, so their arrays have zero-sized elements: no data bytes, nothing cleared,
// and Copy refuses them.
ULONG ElementSize(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_R4: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_UNKNOWN:
    case VT_INT: case VT_UINT: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: return 8;
    case VT_VARIANT: case VT_DECIMAL: return 16;
    case VT_RECORD: return 32;
    default: return 0;
    }
}

// Strings and variants are walked only when the element size says the
// data holds them; interface and record elements are not released.
enum class ElementKind { Plain, Bstr, Variant };

ElementKind KindOf(const SAFEARRAY* psa)
{
    // Interface flags take precedence, so such an array is never walked as strings or variants
    // even if those flags are also set.
    if (psa->fFeatures & kInterfaceElements)
        return ElementKind::Plain;
    if ((psa->fFeatures & FADF_BSTR) && psa->cbElements == sizeof(BSTR))
        return ElementKind::Bstr;
    if ((psa->fFeatures & FADF_VARIANT) && psa->cbElements == sizeof(VARIANT))
        return ElementKind::Variant;
    return ElementKind::Plain;
}

HRESULT ClearElements(SAFEARRAY* psa)
{
    DWORD bytes;
    if (!DataBytes(psa, psa->cbElements, &bytes)) {
        Qin_Log(QIN_LOG_WARNING, "Safe array %p: its bounds describe more data than can exist", psa);
        // Nothing is cleared here. DestroyData passes this failure up and leaves the data
        // allocated.
        return E_OUTOFMEMORY;
    }
    // A zero element size gives no elements to clear instead of a division by zero.
    DWORD count = psa->cbElements ? bytes / psa->cbElements : 0;
    switch (KindOf(psa)) {
    case ElementKind::Bstr:
        for (DWORD i = 0; i < count; ++i) {
            BSTR* element = static_cast<BSTR*>(psa->pvData) + i;
            Qin_SysFreeString(*element);
            *element = nullptr;
        }
        break;
    case ElementKind::Variant:
        for (DWORD i = 0; i < count; ++i) {
            VARIANT* element = static_cast<VARIANT*>(psa->pvData) + i;
            Qin_VariantClear(element);
            element->vt = VT_EMPTY;
        }
        break;
    case ElementKind::Plain:
        break;
    }
    return S_OK;
}

HRESULT AllocDescriptorBlock(UINT cDims, SAFEARRAY** ppsaOut, const char* caller)
{
    if (cDims == 0 || cDims > kMostDimensions) {
        Qin_Log(QIN_LOG_WARNING, "%s(): %u dimensions", caller, cDims);
        return E_INVALIDARG;
    }
    if (!ppsaOut) {
        Qin_Log(QIN_LOG_WARNING, "%s(): no place for the descriptor", caller);
        return E_POINTER;
    }
    // The 16 header bytes come first, and the vartype DWORD ends just where the descriptor starts.
    // The bounds array grows with cDims.
    SIZE_T bytes = kHeaderBytes + offsetof(SAFEARRAY, rgsabound) + cDims * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<BYTE*>(Com_Allocate(bytes, true));
    if (!block) {
        Qin_Log(QIN_LOG_ERROR, "%s(): no memory for a descriptor of %u dimensions", caller, cDims);
        return E_OUTOFMEMORY;
    }
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHeaderBytes);
    psa->cDims = static_cast<USHORT>(cDims);
    *ppsaOut = psa;
    return S_OK;
}

void SetElementType(SAFEARRAY* psa, VARTYPE vt)
{
    // Size and features come from the type alone. Copy later overwrites the size with the source's
    // own size.
    psa->cbElements = ElementSize(vt);
    switch (vt) {
    case VT_DISPATCH:
    // Interface types get no feature flags, though their vartype is still stored.
    case VT_UNKNOWN:
        break;
    case VT_RECORD:
        psa->fFeatures = FADF_RECORD;
        break;
    case VT_BSTR:
        psa->fFeatures = FADF_HAVEVARTYPE | FADF_BSTR;
        break;
    case VT_VARIANT:
        psa->fFeatures = FADF_HAVEVARTYPE | FADF_VARIANT;
        break;
    default:
        psa->fFeatures = FADF_HAVEVARTYPE;
        break;
    }
    *StoredVartype(psa) = vt;
}

// Frees a copy that could not be completed; its elements so far are cleared.
void Discard(SAFEARRAY* copy)
{
    // Forcing the lock count to zero lets Destroy proceed on a copy that was never handed out.
    copy->cLocks = 0;
    Qin_SafeArrayDestroy(copy);
}

HRESULT CopyElements(SAFEARRAY* source, SAFEARRAY* copy, DWORD bytes)
{
    DWORD count = source->cbElements ? bytes / source->cbElements : 0;
    switch (KindOf(source)) {
    case ElementKind::Bstr:
        for (DWORD i = 0; i < count; ++i) {
            BSTR from = static_cast<BSTR*>(source->pvData)[i];
            // A null source string is skipped, so that slot in the copy is never written.
            if (!from)
                continue;
            // Duplicating by byte length keeps embedded nulls and odd byte counts intact.
            BSTR to = Qin_SysAllocStringByteLen(reinterpret_cast<LPCSTR>(from), Qin_SysStringByteLen(from));
            if (!to)
                return E_OUTOFMEMORY;
            static_cast<BSTR*>(copy->pvData)[i] = to;
        }
        return S_OK;
    case ElementKind::Variant:
        for (DWORD i = 0; i < count; ++i) {
            HRESULT result = Qin_VariantCopy(static_cast<VARIANT*>(copy->pvData) + i,
                                             static_cast<VARIANT*>(source->pvData) + i);
            // The first failing variant stops the copy. The caller then discards the partial copy,
            // clearing what was copied so far.
            if (result != S_OK)
                return result;
        }
        return S_OK;
    case ElementKind::Plain:
        std::memcpy(copy->pvData, source->pvData, bytes);
        return S_OK;
    }
    return S_OK;
}

} // namespace

HRESULT WINAPI Qin_SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut)
{
    return AllocDescriptorBlock(cDims, ppsaOut, "SafeArrayAllocDescriptor");
}

HRESULT WINAPI Qin_SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut)
{
    // The element type is set only once the descriptor exists. On failure *ppsaOut is left as
    // AllocDescriptorBlock set it.
    HRESULT result = AllocDescriptorBlock(cDims, ppsaOut, "SafeArrayAllocDescriptorEx");
    if (result == S_OK)
        SetElementType(*ppsaOut, vt);
    return result;
}

HRESULT WINAPI Qin_SafeArrayAllocData(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    DWORD bytes;
    if (!DataBytes(psa, psa->cbElements, &bytes)) {
        Qin_Log(QIN_LOG_WARNING, "SafeArrayAllocData( %p ): the bounds ask for 2 GB or more", psa);
        return E_OUTOFMEMORY;
    }
    // cbElements and the bounds must already be filled in. Any earlier pvData is replaced without
    // being freed.
    void* data = Com_Allocate(bytes, true);
    if (!data) {
        Qin_Log(QIN_LOG_ERROR, "SafeArrayAllocData( %p ): no memory for %u bytes", psa, bytes);
        return E_OUTOFMEMORY;
    }
    psa->pvData = data;
    return S_OK;
}

HRESULT WINAPI Qin_SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt)
{
    if (!psa || !pvt)
        return E_INVALIDARG;
    // A record flag wins over an IID flag, and either wins over the stored vartype. With none of
    // the three set, no type can be reported.
    if (psa->fFeatures & FADF_RECORD)
        *pvt = VT_RECORD;
    else if (psa->fFeatures & FADF_HAVEIID)
        *pvt = VT_UNKNOWN;
    else if (psa->fFeatures & FADF_HAVEVARTYPE)
        *pvt = static_cast<VARTYPE>(*StoredVartype(psa));
    else
        return E_INVALIDARG;
    return S_OK;
}

HRESULT WINAPI Qin_SafeArrayDestroyData(SAFEARRAY* psa)
{
    if (!psa)
        return E_INVALIDARG;
    if (psa->cLocks != 0) {
        Qin_Log(QIN_LOG_WARNING, "SafeArrayDestroyData( %p ): the array is locked %u times", psa, psa->cLocks);
        return DISP_E_ARRAYISLOCKED;
    }
    if (!psa->pvData)
        return S_OK;
    // The destroyed flag marks in-block data whose elements were already cleared, so they are
    // never released twice.
    if (!(psa->fFeatures & kFeatureDataDestroyed)) {
        HRESULT result = ClearElements(psa);
        if (result != S_OK)
            return result;
    }
    // Static data stays where it is and is only zeroed. In-block data cannot be freed apart from
    // the descriptor, so it is only marked. Any other data is freed and detached.
    if (psa->fFeatures & FADF_STATIC) {
        DWORD bytes = 0;
        DataBytes(psa, psa->cbElements, &bytes); // checked by the clearing above
        std::memset(psa->pvData, 0, bytes);
    } else if (psa->fFeatures & kFeatureDataInBlock) {
        psa->fFeatures |= kFeatureDataDestroyed;
    } else {
        Com_Free(psa->pvData);
        psa->pvData = nullptr;
    }
    return S_OK;
}

HRESULT WINAPI Qin_SafeArrayDestroyDescriptor(SAFEARRAY* psa)
{
    if (!psa)
        return S_OK;
    if (psa->cLocks != 0) {
        Qin_Log(QIN_LOG_WARNING, "SafeArrayDestroyDescriptor( %p ): the array is locked %u times", psa,
                psa->cLocks);
        return DISP_E_ARRAYISLOCKED;
    }
    // Freeing the block also frees in-block data, so its elements are cleared first unless
    // DestroyData already did so.
    if ((psa->fFeatures & kFeatureDataInBlock) && psa->pvData && !(psa->fFeatures & kFeatureDataDestroyed))
        ClearElements(psa);
    // The allocation began kHeaderBytes before the descriptor, so that address is what gets freed.
    Com_Free(BlockOf(psa));
    return S_OK;
}

HRESULT WINAPI Qin_SafeArrayDestroy(SAFEARRAY* psa)
{
    if (!psa)
        return S_OK;
    // The lock check comes first so that a locked array keeps both its data and its descriptor.
    if (psa->cLocks != 0) {
        Qin_Log(QIN_LOG_WARNING, "SafeArrayDestroy( %p ): the array is locked %u times", psa, psa->cLocks);
        return DISP_E_ARRAYISLOCKED;
    }
    HRESULT result = Qin_SafeArrayDestroyData(psa);
    if (result != S_OK)
        return result;
    return Qin_SafeArrayDestroyDescriptor(psa);
}

HRESULT WINAPI Qin_SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut)
{
    if (!ppsaOut)
        return E_INVALIDARG;
    *ppsaOut = nullptr;
    // A null source is not an error: it yields S_OK with a null copy.
    if (!psa)
        return S_OK;
    if (psa->cbElements == 0) {
        Qin_Log(QIN_LOG_WARNING, "SafeArrayCopy( %p ): elements of no size", psa);
        return E_INVALIDARG;
    }
    DWORD bytes;
    if (!DataBytes(psa, psa->cbElements, &bytes)) {
        Qin_Log(QIN_LOG_WARNING, "SafeArrayCopy( %p ): the bounds describe 2 GB or more", psa);
        return E_OUTOFMEMORY;
    }

    SAFEARRAY* copy = nullptr;
    HRESULT result;
    // Without record, IID or vartype flags there is no type to give AllocDescriptorEx, so a plain
    // descriptor is used. Otherwise GetVartype cannot fail, because one of those flags is set.
    if (!(psa->fFeatures & (FADF_RECORD | FADF_HAVEIID | FADF_HAVEVARTYPE))) {
        result = Qin_SafeArrayAllocDescriptor(psa->cDims, &copy);
    } else {
        VARTYPE vt = VT_EMPTY;
        Qin_SafeArrayGetVartype(psa, &vt);
        result = Qin_SafeArrayAllocDescriptorEx(vt, psa->cDims, &copy);
    }
    if (result != S_OK)
        return result;
    // The copy's elements are the size its data block is made for.
    copy->cbElements = psa->cbElements;
    std::memcpy(copy->rgsabound, psa->rgsabound, psa->cDims * sizeof(SAFEARRAYBOUND));
    // The data is always a separate allocation, even when the source's data lives in its own
    // block.
    copy->pvData = Com_Allocate(bytes, true);
    if (!copy->pvData) {
        Qin_Log(QIN_LOG_ERROR, "SafeArrayCopy( %p ): no memory for %u bytes", psa, bytes);
        Qin_SafeArrayDestroyDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    // The copy's data is not in its block, so the in-block and destroyed flags must not carry
    // over.
    copy->fFeatures = psa->fFeatures & ~kInternalFeatures;
    if ((psa->fFeatures & FADF_HAVEVARTYPE) && !(psa->fFeatures & (FADF_RECORD | FADF_HAVEIID)))
        *StoredVartype(copy) = *StoredVartype(psa);
    if (!psa->pvData) {
        *ppsaOut = copy;
        return S_OK;
    }
    // The copy is made before this check, so it has to be discarded when the source data is
    // already gone.
    if (psa->fFeatures & kFeatureDataDestroyed) {
        Qin_Log(QIN_LOG_WARNING, "SafeArrayCopy( %p ): the array's data was destroyed", psa);
        Discard(copy);
        return E_INVALIDARG;
    }
    result = CopyElements(psa, copy, bytes);
    if (result != S_OK) {
        Qin_Log(QIN_LOG_ERROR, "SafeArrayCopy( %p ): an element could not be copied (0x%08x)", psa,
                static_cast<unsigned>(result));
        Discard(copy);
        return result;
    }
    *ppsaOut = copy;
    return S_OK;
}

HRESULT WINAPI Qin_SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound)
{
    if (!psa || !plUbound)
        return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    // Dimension 1 is stored last. Example: with cDims 3, nDim 1 reads rgsabound[2]. The sum uses
    // 64 bits, so lLbound -2 with 5 elements gives 2, and 0 elements gives lLbound - 1.
    const SAFEARRAYBOUND& bound = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<LONG>(static_cast<LONGLONG>(bound.lLbound) + bound.cElements - 1);
    return S_OK;
}

HRESULT WINAPI Qin_SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound)
{
    if (!psa || !plLbound)
        return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims)
        return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT WINAPI Qin_SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData)
{
    if (!psa || !rgIndices || !ppvData)
        return E_INVALIDARG;
    DWORD bytes;
    // Missing data and oversized bounds are checked before the dimension count, so both give
    // E_INVALIDARG rather than a bad-index error.
    if (!psa->pvData || !DataBytes(psa, psa->cbElements, &bytes))
        return E_INVALIDARG;
    if (psa->cDims == 0)
        return DISP_E_BADINDEX;
    // rgIndices[0] is the rightmost dimension, which varies fastest; both
    // it and the bounds are stored the last dimension first.
    ULONGLONG element = 0;
    ULONGLONG stride = 1;
    // Example: bounds {3 elements from 0, 4 from 1} and indices {2, 3}. This gives offset 2 at
    // stride 1, then offset 2 at stride 3, so element 8, which is 8 * cbElements bytes into the
    // data.
    for (UINT i = 0; i < psa->cDims; ++i) {
        const SAFEARRAYBOUND& bound = psa->rgsabound[i];
        LONGLONG offset = static_cast<LONGLONG>(rgIndices[i]) - bound.lLbound;
        // Offsets are computed in 64 bits, so a far negative index or a large lower bound cannot
        // wrap into range.
        if (offset < 0 || static_cast<ULONGLONG>(offset) >= bound.cElements)
            return DISP_E_BADINDEX;
        element += static_cast<ULONGLONG>(offset) * stride;
        stride *= bound.cElements;
    }
    *ppvData = static_cast<BYTE*>(psa->pvData) + element * psa->cbElements;
    return S_OK;
}

SAFEARRAY* WINAPI Qin_SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND*)
{
    // Every call returns null, so arrays must be built with the descriptor and data calls instead.
    Qin_Log(QIN_LOG_WARNING, "SafeArrayCreate( %u, %u ) is not provided; no array made", vt, cDims);
    return nullptr;
}

HRESULT WINAPI Qin_BstrFromVector(SAFEARRAY* psa, BSTR* pbstr)
{
    if (!pbstr)
        return E_INVALIDARG;
    *pbstr = nullptr;
    // Only one-dimensional arrays of single bytes are accepted. The lower bound is ignored, and
    // cElements bytes are taken from the start of the data.
    if (!psa || psa->cbElements != 1 || psa->cDims != 1)
        return E_INVALIDARG;
    BSTR bstr = Qin_SysAllocStringByteLen(static_cast<LPCSTR>(psa->pvData), psa->rgsabound[0].cElements);
    if (!bstr)
        return E_OUTOFMEMORY;
    *pbstr = bstr;
    return S_OK;
}

HRESULT WINAPI Qin_VectorFromBstr(BSTR bstr, SAFEARRAY** ppsa)
{
    if (!ppsa)
        return E_INVALIDARG;
    SAFEARRAY* psa = nullptr;
    // Any failure to make the descriptor is reported as E_OUTOFMEMORY, whatever AllocDescriptorEx
    // returned.
    HRESULT result = Qin_SafeArrayAllocDescriptorEx(VT_UI1, 1, &psa);
    if (result != S_OK) {
        *ppsa = nullptr;
        return E_OUTOFMEMORY;
    }
    UINT bytes = Qin_SysStringByteLen(bstr);
    // The lower bound is not set here, so it keeps whatever value the new descriptor was allocated
    // with.
    psa->rgsabound[0].cElements = bytes;
    psa->pvData = Com_Allocate(bytes, true);
    if (!psa->pvData) {
        Qin_SafeArrayDestroyDescriptor(psa);
        *ppsa = nullptr;
        return E_OUTOFMEMORY;
    }
    // With an empty string the copy is skipped, so the string's memory is not read.
    if (bytes)
        std::memcpy(psa->pvData, bstr, bytes);
    *ppsa = psa;
    return S_OK;
}
