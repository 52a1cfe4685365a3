// dinput8.dll: DirectInput8Create and the DirectInput 8 object, which
// enumerates the keyboard and the mouse and creates their devices.
#pragma once

#include "common/comobject.h"
#include "common/windinput.h"
#include "dinput8/deviceInterfaces.h"

class IDirectInput8AQIN : public IDirectInputCommonAQIN {
public:
    virtual HRESULT WINAPI EnumDevicesBySemantics(const char* userName, void* actionFormat, void* callback, void* ref,
                                                  DWORD flags) = 0;
    virtual HRESULT WINAPI ConfigureDevices(void* callback, void* parameters, DWORD flags, void* ref) = 0;

protected:
    ~IDirectInput8AQIN() = default;
};

class DirectInput8Imp : public ComImp {
public:
    explicit DirectInput8Imp(void* wrapper) : ComImp("DirectInput8Imp", wrapper) {}

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT CreateDevice(const GUID* guid, void** device, void* outer);
    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags);
    HRESULT GetDeviceStatus(const GUID* guid);
};

class DirectInput8 final : public DirectInputWrapper<IDirectInput8AQIN, DirectInput8Imp> {
public:
    HRESULT WINAPI EnumDevicesBySemantics(const char*, void*, void*, void*, DWORD) override { return DI_OK; }
    HRESULT WINAPI ConfigureDevices(void*, void*, DWORD, void*) override { return DI_OK; }
};

HRESULT WINAPI Qin_DirectInput8Create(HINSTANCE instance, DWORD version, const IID* riid, void** out, void* outer);

// The device records EnumDevices reports, shared with DirectInput 7:
// zeroed, then the instance GUID and the device type.
void DirectInput_StartDeviceRecord(DIDEVICEINSTANCEA* record, const GUID& instance, DWORD devType);
// An object for a COM out-pointer: a reference to the wrapper, or null
// and E_OUTOFMEMORY when it could not be made.
template <class Wrapper>
HRESULT DirectInput_Hand(Wrapper* made, void** out)
{
    *out = made;
    return made ? DI_OK : E_OUTOFMEMORY;
}
