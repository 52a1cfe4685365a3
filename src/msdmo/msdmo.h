// msdmo.dll: DirectX media objects. The runtime offers none: registration
// is accepted and forgotten, enumeration and lookups find nothing, and the
// media-type helpers make no types.
#pragma once

#include "common/wintypes.h"

HRESULT WINAPI Qin_DMORegister(LPCWSTR name, const GUID* clsid, const GUID* category, DWORD flags, DWORD inCount,
                               const void* inTypes, DWORD outCount, const void* outTypes);
HRESULT WINAPI Qin_DMOUnregister(const GUID* clsid, const GUID* category);
HRESULT WINAPI Qin_DMOEnum(const GUID* category, DWORD flags, DWORD inCount, const void* inTypes, DWORD outCount,
                           const void* outTypes, void** enumerator);
HRESULT WINAPI Qin_DMOGetTypes(const GUID* clsid, ULONG inRequested, ULONG* inSupplied, void* inTypes,
                               ULONG outRequested, ULONG* outSupplied, void* outTypes);
HRESULT WINAPI Qin_DMOGetName(const GUID* clsid, WCHAR* name);
HRESULT WINAPI Qin_MoInitMediaType(void* mediaType, DWORD formatBytes);
HRESULT WINAPI Qin_MoFreeMediaType(void* mediaType);
HRESULT WINAPI Qin_MoCopyMediaType(void* destination, const void* source);
HRESULT WINAPI Qin_MoCreateMediaType(void** mediaType, DWORD formatBytes);
HRESULT WINAPI Qin_MoDeleteMediaType(void* mediaType);
HRESULT WINAPI Qin_MoDuplicateMediaType(void** destination, const void* source);
