// The DirectInput 7 object with its keyboard and mouse, over the
// DirectInput 8 devices: dinput.dll's DirectInputCreateA hands it out, and
// DirectInput8Create does for version 0x700.
#pragma once

#include "common/comobject.h"
#include "common/windinput.h"
#include "dinput8/deviceInterfaces.h"

class IDirectInput7AQIN : public IDirectInputCommonAQIN {
public:
    virtual HRESULT WINAPI CreateDeviceEx(const GUID* guid, const IID* riid, void** device, void* outer) = 0;

protected:
    ~IDirectInput7AQIN() = default;
};

class DirectInput7Imp : public ComImp {
public:
    explicit DirectInput7Imp(void* wrapper) : ComImp("DirectInput7Imp", wrapper) {}

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT CreateDevice(const GUID* guid, void** device, void* outer);
    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags);
    HRESULT GetDeviceStatus(const GUID*) { return DI_OK; }
};

class DirectInput7 final : public DirectInputWrapper<IDirectInput7AQIN, DirectInput7Imp> {
public:
    HRESULT WINAPI CreateDeviceEx(const GUID*, const IID*, void**, void*) override { return DI_OK; }
};

// A new DirectInput 7 object with one reference, null without memory.
DirectInput7* DirectInput7_Create();
