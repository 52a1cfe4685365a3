// Safe arrays. A descriptor lives in a zeroed block of low memory behind a
// 16-byte header whose last 32-bit word holds the element type; the data
// is a separate zeroed block.
#pragma once

#include "common/comtypes.h"

HRESULT WINAPI Qin_SafeArrayAllocDescriptor(UINT cDims, SAFEARRAY** ppsaOut);
HRESULT WINAPI Qin_SafeArrayAllocDescriptorEx(VARTYPE vt, UINT cDims, SAFEARRAY** ppsaOut);
HRESULT WINAPI Qin_SafeArrayAllocData(SAFEARRAY* psa);
HRESULT WINAPI Qin_SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT WINAPI Qin_SafeArrayDestroyData(SAFEARRAY* psa);
HRESULT WINAPI Qin_SafeArrayDestroyDescriptor(SAFEARRAY* psa);
HRESULT WINAPI Qin_SafeArrayDestroy(SAFEARRAY* psa);
HRESULT WINAPI Qin_SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
HRESULT WINAPI Qin_SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT WINAPI Qin_SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT WINAPI Qin_SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* rgIndices, void** ppvData);
SAFEARRAY* WINAPI Qin_SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
HRESULT WINAPI Qin_BstrFromVector(SAFEARRAY* psa, BSTR* pbstr);
HRESULT WINAPI Qin_VectorFromBstr(BSTR bstr, SAFEARRAY** ppsa);
