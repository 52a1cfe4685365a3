// COM initialisation is bookkeeping only: no apartment or threading model
// is applied. The first CoInitialize(Ex) logs the caller's choices; later
// ones answer S_FALSE.
#pragma once

#include "common/comtypes.h"

HRESULT WINAPI Qin_CoInitializeEx(void* pvReserved, DWORD dwCoInit);
HRESULT WINAPI Qin_CoInitialize(void* pvReserved);
void WINAPI Qin_CoUninitialize();
HRESULT WINAPI Qin_OleInitialize(void* pvReserved);
void WINAPI Qin_OleUninitialize();
HRESULT WINAPI Qin_CoInitializeSecurity(void* pSecDesc, LONG cAuthSvc, void* asAuthSvc, void* pReserved1,
                                        DWORD dwAuthnLevel, DWORD dwImpLevel, void* pAuthList, DWORD dwCapabilities,
                                        void* pReserved3);
ULONG WINAPI Qin_CoAddRefServerProcess();
ULONG WINAPI Qin_CoReleaseServerProcess();
