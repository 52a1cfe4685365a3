// The interfaces as Windows code calls them: IDirectInput7A and
// IDirectInput8A, which share their first slots, IDirectInputDevice7A and
// IDirectInputDevice8A (the same slots and three more), and the wrappers
// that forward the slots to the implementations.
#pragma once

#include "common/comobject.h"
#include "common/windinput.h"

// The slots IDirectInput7A and IDirectInput8A share.
class IDirectInputCommonAQIN : public IUnknownQIN {
public:
    // Declaration order fixes each slot's position in the table Windows code calls through, so
    // these six must stay in this order for both interfaces.
    virtual HRESULT WINAPI CreateDevice(const GUID* guid, void** device, void* outer) = 0;
    virtual HRESULT WINAPI EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) = 0;
    virtual HRESULT WINAPI GetDeviceStatus(const GUID* guid) = 0;
    virtual HRESULT WINAPI RunControlPanel(HWND owner, DWORD flags) = 0;
    virtual HRESULT WINAPI Initialize(HINSTANCE instance, DWORD version) = 0;
    virtual HRESULT WINAPI FindDevice(const GUID* guidClass, const char* name, GUID* guidInstance) = 0;

protected:
    // Protected and non-virtual, so no object is ever deleted through a pointer to this interface.
    ~IDirectInputCommonAQIN() = default;
};

// The shared slots forwarded to the object's implementation; the rest
// answer DI_OK and write nothing.
template <class Interface, class Imp>
class DirectInputWrapper : public ComWrapper<Interface, Imp> {
protected:
    using ComWrapper<Interface, Imp>::mImp;

public:
    // Only these three slots reach the implementation, so Imp must provide CreateDevice,
    // EnumDevices and GetDeviceStatus with matching arguments.
    HRESULT WINAPI CreateDevice(const GUID* guid, void** device, void* outer) override
    {
        return mImp.CreateDevice(guid, device, outer);
    }
    HRESULT WINAPI EnumDevices(DWORD devType, LPDIENUMDEVICESCALLBACKA callback, void* ref, DWORD flags) override
    {
        return mImp.EnumDevices(devType, callback, ref, flags);
    }
    HRESULT WINAPI GetDeviceStatus(const GUID* guid) override { return mImp.GetDeviceStatus(guid); }
    // Succeed without using their arguments. FindDevice in particular leaves guidInstance as the
    // caller had it.
    HRESULT WINAPI RunControlPanel(HWND, DWORD) override { return DI_OK; }
    HRESULT WINAPI Initialize(HINSTANCE, DWORD) override { return DI_OK; }
    HRESULT WINAPI FindDevice(const GUID*, const char*, GUID*) override { return DI_OK; }
};

// Device slots in calling order after IUnknown's. DirectInputDeviceWrapper overrides every one, so
// a slot added here also needs a forwarder there.
class IDirectInputDevice7AQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetCapabilities(DIDEVCAPS* caps) = 0;
    virtual HRESULT WINAPI EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) = 0;
    virtual HRESULT WINAPI GetProperty(const GUID* property, DIPROPHEADER* header) = 0;
    virtual HRESULT WINAPI SetProperty(const GUID* property, const DIPROPHEADER* header) = 0;
    virtual HRESULT WINAPI Acquire() = 0;
    virtual HRESULT WINAPI Unacquire() = 0;
    virtual HRESULT WINAPI GetDeviceState(DWORD size, void* data) = 0;
    virtual HRESULT WINAPI GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                         DWORD flags) = 0;
    virtual HRESULT WINAPI SetDataFormat(const DIDATAFORMAT* format) = 0;
    virtual HRESULT WINAPI SetEventNotification(HANDLE event) = 0;
    virtual HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT WINAPI GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD objectId, DWORD how) = 0;
    virtual HRESULT WINAPI GetDeviceInfo(DIDEVICEINSTANCEA* instance) = 0;
    virtual HRESULT WINAPI RunControlPanel(HWND owner, DWORD flags) = 0;
    virtual HRESULT WINAPI Initialize(HINSTANCE instance, DWORD version, const GUID* guid) = 0;
    virtual HRESULT WINAPI CreateEffect(const GUID* effect, const void* parameters, void** out, void* outer) = 0;
    virtual HRESULT WINAPI EnumEffects(void* callback, void* ref, DWORD type) = 0;
    virtual HRESULT WINAPI GetEffectInfo(void* info, const GUID* effect) = 0;
    // Among the device slots, only this one's base implementation answers E_NOTIMPL rather than
    // DI_OK.
    virtual HRESULT WINAPI GetForceFeedbackState(DWORD* state) = 0;
    virtual HRESULT WINAPI SendForceFeedbackCommand(DWORD command) = 0;
    virtual HRESULT WINAPI EnumCreatedEffectObjects(void* callback, void* ref, DWORD flags) = 0;
    virtual HRESULT WINAPI Escape(void* escape) = 0;
    virtual HRESULT WINAPI Poll() = 0;
    virtual HRESULT WINAPI SendDeviceData(DWORD itemSize, const DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                          DWORD flags) = 0;
    virtual HRESULT WINAPI EnumEffectsInFile(const char* file, void* callback, void* ref, DWORD flags) = 0;
    virtual HRESULT WINAPI WriteEffectToFile(const char* file, DWORD count, void* effects, DWORD flags) = 0;

protected:
    ~IDirectInputDevice7AQIN() = default;
};

// Deriving keeps all the DirectInput 7 slots first, so the three new slots land after
// WriteEffectToFile. An IDirectInputDevice8A pointer therefore works wherever the 7 interface is
// expected.
class IDirectInputDevice8AQIN : public IDirectInputDevice7AQIN {
public:
    virtual HRESULT WINAPI BuildActionMap(void* actionFormat, const char* userName, DWORD flags) = 0;
    virtual HRESULT WINAPI SetActionMap(void* actionFormat, const char* userName, DWORD flags) = 0;
    virtual HRESULT WINAPI GetImageInfo(void* imageInfo) = 0;

protected:
    // Protected and non-virtual like its base, so neither interface can be used to delete the
    // object.
    ~IDirectInputDevice8AQIN() = default;
};

// Every slot of the DirectInput 7 interface forwarded, arguments unchanged,
// to the implementation's operation of the same name.
template <class Interface, class Imp>
class DirectInputDeviceWrapper : public ComWrapper<Interface, Imp> {
protected:
    using ComWrapper<Interface, Imp>::mImp;

public:
    using ComWrapper<Interface, Imp>::ComWrapper;

    // Results come back unchanged, so whatever checks, logging or writes happen are the
    // implementation's own.
    HRESULT WINAPI GetCapabilities(DIDEVCAPS* caps) override { return mImp.GetCapabilities(caps); }
    HRESULT WINAPI EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override
    {
        return mImp.EnumObjects(callback, ref, flags);
    }
    HRESULT WINAPI GetProperty(const GUID* property, DIPROPHEADER* header) override
    {
        return mImp.GetProperty(property, header);
    }
    HRESULT WINAPI SetProperty(const GUID* property, const DIPROPHEADER* header) override
    {
        return mImp.SetProperty(property, header);
    }
    HRESULT WINAPI Acquire() override { return mImp.Acquire(); }
    HRESULT WINAPI Unacquire() override { return mImp.Unacquire(); }
    HRESULT WINAPI GetDeviceState(DWORD size, void* data) override { return mImp.GetDeviceState(size, data); }
    // Count handling, including a null inOutCount, is left entirely to the implementation's
    // GetDeviceData.
    HRESULT WINAPI GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags) override
    {
        return mImp.GetDeviceData(itemSize, items, inOutCount, flags);
    }
    HRESULT WINAPI SetDataFormat(const DIDATAFORMAT* format) override { return mImp.SetDataFormat(format); }
    // The implementation stores the handle, and later NotifyChange calls signal it.
    HRESULT WINAPI SetEventNotification(HANDLE event) override { return mImp.SetEventNotification(event); }
    HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) override
    {
        return mImp.SetCooperativeLevel(window, flags);
    }
    HRESULT WINAPI GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD objectId, DWORD how) override
    {
        return mImp.GetObjectInfo(object, objectId, how);
    }
    HRESULT WINAPI GetDeviceInfo(DIDEVICEINSTANCEA* instance) override { return mImp.GetDeviceInfo(instance); }
    // Unlike the DirectInput object's RunControlPanel and Initialize, which answer DI_OK in the
    // wrapper, the device versions reach the implementation.
    HRESULT WINAPI RunControlPanel(HWND owner, DWORD flags) override { return mImp.RunControlPanel(owner, flags); }
    HRESULT WINAPI Initialize(HINSTANCE instance, DWORD version, const GUID* guid) override
    {
        return mImp.Initialize(instance, version, guid);
    }
    HRESULT WINAPI CreateEffect(const GUID* effect, const void* parameters, void** out, void* outer) override
    {
        return mImp.CreateEffect(effect, parameters, out, outer);
    }
    HRESULT WINAPI EnumEffects(void* callback, void* ref, DWORD type) override
    {
        return mImp.EnumEffects(callback, ref, type);
    }
    HRESULT WINAPI GetEffectInfo(void* info, const GUID* effect) override { return mImp.GetEffectInfo(info, effect); }
    HRESULT WINAPI GetForceFeedbackState(DWORD* state) override { return mImp.GetForceFeedbackState(state); }
    HRESULT WINAPI SendForceFeedbackCommand(DWORD command) override { return mImp.SendForceFeedbackCommand(command); }
    HRESULT WINAPI EnumCreatedEffectObjects(void* callback, void* ref, DWORD flags) override
    {
        return mImp.EnumCreatedEffectObjects(callback, ref, flags);
    }
    HRESULT WINAPI Escape(void* escape) override { return mImp.Escape(escape); }
    HRESULT WINAPI Poll() override { return mImp.Poll(); }
    HRESULT WINAPI SendDeviceData(DWORD itemSize, const DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                  DWORD flags) override
    {
        return mImp.SendDeviceData(itemSize, items, inOutCount, flags);
    }
    HRESULT WINAPI EnumEffectsInFile(const char* file, void* callback, void* ref, DWORD flags) override
    {
        return mImp.EnumEffectsInFile(file, callback, ref, flags);
    }
    HRESULT WINAPI WriteEffectToFile(const char* file, DWORD count, void* effects, DWORD flags) override
    {
        return mImp.WriteEffectToFile(file, count, effects, flags);
    }
};

// Adds nothing: the DirectInput 7 device interface is exactly the slots DirectInputDeviceWrapper
// already forwards.
template <class Imp>
class DirectInputDevice7Wrapper final : public DirectInputDeviceWrapper<IDirectInputDevice7AQIN, Imp> {};

// Forwards the three slots only the DirectInput 8 device interface has. Each implementation must
// therefore provide BuildActionMap, SetActionMap and GetImageInfo, which DirectInputDevice8Imp
// does by default.
template <class Imp>
class DirectInputDevice8Wrapper final : public DirectInputDeviceWrapper<IDirectInputDevice8AQIN, Imp> {
    using DirectInputDeviceWrapper<IDirectInputDevice8AQIN, Imp>::mImp;

public:
    using DirectInputDeviceWrapper<IDirectInputDevice8AQIN, Imp>::DirectInputDeviceWrapper;

    // Both action-map slots pass the action format through untyped; the implementation decides how
    // to read it.
    HRESULT WINAPI BuildActionMap(void* actionFormat, const char* userName, DWORD flags) override
    {
        return mImp.BuildActionMap(actionFormat, userName, flags);
    }
    HRESULT WINAPI SetActionMap(void* actionFormat, const char* userName, DWORD flags) override
    {
        return mImp.SetActionMap(actionFormat, userName, flags);
    }
    // The last slot of the interface; the table Windows code sees ends here.
    HRESULT WINAPI GetImageInfo(void* imageInfo) override { return mImp.GetImageInfo(imageInfo); }
};
