// ksproxy.dll: a game that probes for capture or tuner hardware finds none.
// Every output is written before the refusal, so a game that reads it
// without testing the result sees nothing rather than its own garbage.
#include "ksproxy/ksproxy.h"

#include "common/comStubs.h"

#include <cstring>

namespace {

// AM_MEDIA_TYPE as 32-bit code lays it out.
constexpr size_t kMediaTypeBytes = 72;

} // namespace

HRESULT WINAPI Qin_KsGetMediaType(int, void* mediaType, HANDLE, ULONG)
{
    if (mediaType)
        std::memset(mediaType, 0, kMediaTypeBytes);
    return Com_Unoffered("KsGetMediaType (no kernel-streaming devices)");
}

HRESULT WINAPI Qin_KsGetMediaTypeCount(HANDLE, ULONG, ULONG* count)
{
    if (!count)
        return E_POINTER;
    // A pin of no device offers no media types: a true answer.
    *count = 0;
    return S_OK;
}

HRESULT WINAPI Qin_KsGetMultiplePinFactoryItems(HANDLE, ULONG, ULONG, void** items)
{
    return Com_Unoffered("KsGetMultiplePinFactoryItems (no kernel-streaming devices)", items);
}

HRESULT WINAPI Qin_KsOpenDefaultDevice(const GUID*, DWORD, HANDLE* device)
{
    return Com_Unoffered("KsOpenDefaultDevice (no kernel-streaming devices)", device);
}

HRESULT WINAPI Qin_KsResolveRequiredAttributes(void*, void*)
{
    return S_OK;
}

HRESULT WINAPI Qin_KsSynchronousDeviceControl(HANDLE, ULONG, void*, ULONG, void*, ULONG, ULONG* bytesReturned)
{
    return Com_Unoffered("KsSynchronousDeviceControl (no kernel-streaming devices)", bytesReturned);
}
