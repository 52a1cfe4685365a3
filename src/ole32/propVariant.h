// Property values: deep copies and clearing of PROPVARIANTs, whose strings,
// GUIDs, blobs and vectors live in task memory.
#pragma once

#include "common/comtypes.h"

HRESULT WINAPI Qin_PropVariantCopy(PROPVARIANT* dest, const PROPVARIANT* src);
HRESULT WINAPI Qin_PropVariantClear(PROPVARIANT* pvar);
HRESULT WINAPI Qin_FreePropVariantArray(ULONG count, PROPVARIANT* array);
