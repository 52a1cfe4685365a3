// Variant arithmetic: string concatenation is provided; the other
// operations answer E_NOTIMPL with an empty result.
#pragma once

#include "common/comtypes.h"

// *result is written only on success, with a new BSTR that the caller frees with SysFreeString.
HRESULT WINAPI Qin_VarBstrCat(BSTR left, BSTR right, BSTR* result);
// For this and the operations below, result gets only vt = VT_EMPTY and the return is E_NOTIMPL.
HRESULT WINAPI Qin_VarNeg(VARIANT* in, VARIANT* result);
HRESULT WINAPI Qin_VarNot(VARIANT* in, VARIANT* result);
HRESULT WINAPI Qin_VarAdd(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarSub(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarMul(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarDiv(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarIdiv(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarMod(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarAnd(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarOr(VARIANT* left, VARIANT* right, VARIANT* result);
HRESULT WINAPI Qin_VarXor(VARIANT* left, VARIANT* right, VARIANT* result);
// Always returns E_NOTIMPL, never a comparison outcome.
HRESULT WINAPI Qin_VarCmp(VARIANT* left, VARIANT* right, LCID lcid, ULONG flags);
