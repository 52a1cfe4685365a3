// tapi32.dll: there is no telephony; every line function answers that the
// operation is unavailable.
#pragma once

#include "common/wintypes.h"

// This is the one status every function in tapi32.cpp returns. As a LONG it is negative, so a
// caller that tests for a result below zero sees a failure.
constexpr LONG kTapiOperationUnavailable = static_cast<LONG>(0x80000042);

LONG WINAPI Qin_lineGetID(DWORD line, DWORD addressId, DWORD call, DWORD select, LPVOID deviceId,
                          LPCSTR deviceClass);
LONG WINAPI Qin_lineMakeCall(DWORD line, DWORD* call, LPCSTR destination, DWORD countryCode, LPVOID parameters);
LONG WINAPI Qin_lineClose(DWORD line);
// lineApp and deviceCount are outputs that the implementation never writes, so they keep what the
// caller put in them.
LONG WINAPI Qin_lineInitialize(DWORD* lineApp, HINSTANCE instance, LPVOID callback, LPCSTR appName,
                               DWORD* deviceCount);
LONG WINAPI Qin_lineShutdown(DWORD lineApp);
LONG WINAPI Qin_lineGetDevCaps(DWORD lineApp, DWORD deviceId, DWORD apiVersion, DWORD extensionVersion,
                               LPVOID caps);
LONG WINAPI Qin_lineNegotiateAPIVersion(DWORD lineApp, DWORD deviceId, DWORD lowVersion, DWORD highVersion,
                                        DWORD* apiVersion, LPVOID extensionId);
LONG WINAPI Qin_lineAnswer(DWORD call, LPCSTR userInfo, DWORD size);
LONG WINAPI Qin_lineOpen(DWORD lineApp, DWORD deviceId, DWORD* line, DWORD apiVersion, DWORD extensionVersion,
                         DWORD_PTR callbackInstance, DWORD privileges, DWORD mediaModes, LPVOID parameters);
