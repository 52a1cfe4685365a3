// ksproxy.dll: the kernel-streaming proxy. The host has no kernel-streaming
// devices, so nothing opens and no media type is known.
#pragma once

#include "common/wintypes.h"

HRESULT WINAPI Qin_KsGetMediaType(int position, void* mediaType, HANDLE filter, ULONG pinFactory);
HRESULT WINAPI Qin_KsGetMediaTypeCount(HANDLE filter, ULONG pinFactory, ULONG* count);
HRESULT WINAPI Qin_KsGetMultiplePinFactoryItems(HANDLE filter, ULONG pinFactory, ULONG property, void** items);
HRESULT WINAPI Qin_KsOpenDefaultDevice(const GUID* category, DWORD access, HANDLE* device);
HRESULT WINAPI Qin_KsResolveRequiredAttributes(void* dataRange, void* attributes);
HRESULT WINAPI Qin_KsSynchronousDeviceControl(HANDLE device, ULONG ioControl, void* in, ULONG inLength, void* out,
                                               ULONG outLength, ULONG* bytesReturned);
