// Error objects and type libraries: the runtime keeps no error object and
// loads no type library; each answer says so with a null object.
#pragma once

#include "common/comtypes.h"

HRESULT WINAPI Qin_CreateErrorInfo(void** pperrinfo);
HRESULT WINAPI Qin_SetErrorInfo(ULONG dwReserved, void* perrinfo);
HRESULT WINAPI Qin_GetErrorInfo(ULONG dwReserved, void** pperrinfo);
HRESULT WINAPI Qin_LoadTypeLib(LPCOLESTR szFile, void** pptlib);
HRESULT WINAPI Qin_LoadRegTypeLib(const GUID* rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, void** pptlib);
