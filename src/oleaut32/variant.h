// VARIANT handling: initialising, clearing, copying and whole-variant type
// changes.
#pragma once

#include "common/comtypes.h"

// Only vt is set; the value bytes are left as they were.
void WINAPI Qin_VariantInit(VARIANT* pvar);
HRESULT WINAPI Qin_VariantClear(VARIANT* pvar);
HRESULT WINAPI Qin_VariantCopy(VARIANT* dest, const VARIANT* src);
HRESULT WINAPI Qin_VariantCopyInd(VARIANT* dest, const VARIANT* src);
HRESULT WINAPI Qin_VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT wFlags, VARTYPE vt);
HRESULT WINAPI Qin_VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT wFlags, VARTYPE vt);

// A wFlags bit for the change calls: with it set, an object source may change only to VT_UNKNOWN.
constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
