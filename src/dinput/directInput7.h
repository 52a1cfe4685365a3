// dinput.dll: DirectInputCreateA and the DirectInput 7 object with its
// keyboard and mouse. DirectInput8Create hands out the same object for
// version 0x700.
#pragma once

#include "common/comobject.h"
#include "common/windinput.h"

// The DirectInput 7 slots, in the order Windows code calls them after IUnknown's. Adding, removing
// or reordering a method here shifts every later slot under the caller.
class IDirectInput7AQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI CreateDevice(const GUID* guid, void** device, void* outer) = 0;
    virtual HRESULT WINAPI EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) = 0;
    virtual HRESULT WINAPI GetDeviceStatus(const GUID* guid) = 0;
    virtual HRESULT WINAPI RunControlPanel(HWND owner, DWORD flags) = 0;
    virtual HRESULT WINAPI Initialize(HINSTANCE instance, DWORD version) = 0;
    virtual HRESULT WINAPI FindDevice(const GUID* guidClass, const char* name, GUID* guidInstance) = 0;
    virtual HRESULT WINAPI CreateDeviceEx(const GUID* guid, const IID* riid, void** device, void* outer) = 0;

protected:
    // Protected and non-virtual, so nothing can delete the object through a pointer to this
    // interface.
    ~IDirectInput7AQIN() = default;
};

// Holds the object's behaviour. Only QueryInterface, CreateDevice and EnumDevices are its own; the
// wrapper answers the other slots itself.
class DirectInput7Imp : public ComImp {
public:
    explicit DirectInput7Imp(void* wrapper) : ComImp("DirectInput7Imp", wrapper) {}

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT CreateDevice(const GUID* guid, void** device, void* outer);
    HRESULT EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags);
};

// Forwards CreateDevice and EnumDevices to mImp unchanged. The other five slots return DI_OK and
// write nothing, so FindDevice leaves guidInstance and CreateDeviceEx leaves device as the caller
// had them.
class DirectInput7 final : public ComWrapper<IDirectInput7AQIN, DirectInput7Imp> {
public:
    HRESULT WINAPI CreateDevice(const GUID* guid, void** device, void* outer) override
    {
        return mImp.CreateDevice(guid, device, outer);
    }
    HRESULT WINAPI EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) override
    {
        return mImp.EnumDevices(devType, callback, ref, flags);
    }
    HRESULT WINAPI GetDeviceStatus(const GUID*) override { return DI_OK; }
    HRESULT WINAPI RunControlPanel(HWND, DWORD) override { return DI_OK; }
    HRESULT WINAPI Initialize(HINSTANCE, DWORD) override { return DI_OK; }
    HRESULT WINAPI FindDevice(const GUID*, const char*, GUID*) override { return DI_OK; }
    HRESULT WINAPI CreateDeviceEx(const GUID*, const IID*, void**, void*) override { return DI_OK; }
};

// A new DirectInput 7 object with one reference, null without memory.
DirectInput7* DirectInput7_Create();

HRESULT WINAPI Qin_DirectInputCreateA(HINSTANCE instance, DWORD version, void** out, void* outer);
