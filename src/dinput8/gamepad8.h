// The DirectInput 8 game controller: the first suitable pad of the HID
// device list, read live element by element into the game's data packet,
// with force-feedback effects that are accepted and do nothing, and the
// joystick-configuration object that knows no configurations.
#pragma once

#include "common/hidDeviceList.h"
#include "dinput8/deviceBase.h"
#include "dinput8/deviceInterfaces.h"

#include <cstdint>
#include <vector>

// The controller found last by the controller search; null before any.
// Used under HID_UsersLock().
extern HidDeviceRef gFoundGamepad;

// The first attached device with buttons, axes and a joystick or game-pad
// usage, from a list brought up to date with the host's; also kept in
// gFoundGamepad. Null when there is none (gFoundGamepad keeps its value).
HidDeviceRef GetAttachedGameController();
// The controller's device record, as EnumDevices and GetDeviceInfo give it.
void DirectInput_FillGamepadInfo(DIDEVICEINSTANCEA* record, const recDevice& controller);
// DI8DEVTYPE_GAMEPAD or DI8DEVTYPE_JOYSTICK, standard subtype, a HID device.
DWORD DirectInput_GamepadDevType(const recDevice& controller);

// The packet values of a hat switch (hundredths of degrees, 0xFFFFFFFF
// centred) and of an axis in the game's range with its dead zone (in
// ten-thousandths of the half range, read as eight-thousandths). A hat
// without a logical range reads centred; an axis without a scaled range
// reads the centre of the game's range.
LONG DirectInput_HatValue(const recElement& element, long value);
LONG DirectInput_AxisValue(const recElement& element, long value, LONG rangeMin, LONG rangeMax, DWORD deadZone);

class DirectInputGamepadDevice8Imp : public DirectInputDevice8Imp {
public:
    DirectInputGamepadDevice8Imp(void* wrapper, HidDeviceRef controller);
    ~DirectInputGamepadDevice8Imp() override;

    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override;
    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override;
    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) override;
    HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD objectId, DWORD how) override;
    HRESULT CreateEffect(const GUID* effect, const void* parameters, void** out, void* outer) override;
    HRESULT Poll() override;

private:
    // Where one object of the game's format reads its element. Elements
    // are named by their place in the controller's tree, never by address:
    // a rebuilt list never leaves a record pointing at freed memory.
    struct ElementsOffset {
        size_t element;
        DWORD offset;
        DWORD size;
        DWORD id;
        bool axis;
        LONG rangeMin = 0;
        LONG rangeMax = 0xFFFF;
        DWORD deadZone = 0;
    };

    // The controller, found again when its record went stale; false when
    // none is attached. A different pad than the mapping was built for
    // gets the mapping anew from the kept format, its ranges and dead
    // zones carried over. Under HID_UsersLock().
    bool CheckController();
    void BuildMapping();
    // The objects EnumObjects reports for the flags. Under HID_UsersLock(),
    // with a controller.
    std::vector<DIDEVICEOBJECTINSTANCEA> Objects(DWORD flags) const;
    // The mapping records a property names; logs the unsupported ways.
    std::vector<ElementsOffset*> PropertyTargets(const DIPROPHEADER& header, const char* propertyName);

    HidDeviceRef mController;
    bool mAcquired = false;
    DWORD mAppData = 0;
    DirectInputDataFormat mFormat;
    std::vector<ElementsOffset> mMapping;
    // The host device the mapping was built for.
    std::uint32_t mMappedHostId = 0;
    std::vector<int> mValues;
};

using DirectInputGamepadDevice8 = DirectInputDevice8Wrapper<DirectInputGamepadDevice8Imp>;

// Creates the game-controller device over the attached controller.
HRESULT DirectInput_CreateGamepad(void** device);

// Force feedback: every operation is accepted and changes nothing.
class IDirectInputEffectQIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Initialize(HINSTANCE instance, DWORD version, const GUID* guid) = 0;
    virtual HRESULT WINAPI GetEffectGuid(GUID* guid) = 0;
    virtual HRESULT WINAPI GetParameters(void* effect, DWORD flags) = 0;
    virtual HRESULT WINAPI SetParameters(const void* effect, DWORD flags) = 0;
    virtual HRESULT WINAPI Start(DWORD iterations, DWORD flags) = 0;
    virtual HRESULT WINAPI Stop() = 0;
    virtual HRESULT WINAPI GetEffectStatus(DWORD* status) = 0;
    virtual HRESULT WINAPI Download() = 0;
    virtual HRESULT WINAPI Unload() = 0;
    virtual HRESULT WINAPI Escape(void* escape) = 0;

protected:
    ~IDirectInputEffectQIN() = default;
};

class DirectInputEffectImp : public ComImp {
public:
    DirectInputEffectImp(void* wrapper, const GUID& guid) : ComImp("DirectInputEffectImp", wrapper), mGuid(guid) {}

    HRESULT QueryInterface(const IID* riid, void** object);
    HRESULT GetEffectGuid(GUID* guid);
    HRESULT GetEffectStatus(DWORD* status);

private:
    const GUID mGuid;
};

class DirectInputEffect final : public ComWrapper<IDirectInputEffectQIN, DirectInputEffectImp> {
public:
    using ComWrapper::ComWrapper;
    HRESULT WINAPI Initialize(HINSTANCE, DWORD, const GUID*) override { return DI_OK; }
    HRESULT WINAPI GetEffectGuid(GUID* guid) override { return mImp.GetEffectGuid(guid); }
    HRESULT WINAPI GetParameters(void*, DWORD) override { return DI_OK; }
    HRESULT WINAPI SetParameters(const void*, DWORD) override { return DI_OK; }
    HRESULT WINAPI Start(DWORD, DWORD) override { return DI_OK; }
    HRESULT WINAPI Stop() override { return DI_OK; }
    HRESULT WINAPI GetEffectStatus(DWORD* status) override { return mImp.GetEffectStatus(status); }
    HRESULT WINAPI Download() override { return DI_OK; }
    HRESULT WINAPI Unload() override { return DI_OK; }
    HRESULT WINAPI Escape(void*) override { return DI_OK; }
};

// The joystick configuration: no types and no configurations. What would
// hand something back answers that there is nothing, never DI_OK with the
// output unwritten; the rest is accepted and changes nothing.
class IDirectInputJoyConfig8QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI Acquire() = 0;
    virtual HRESULT WINAPI Unacquire() = 0;
    virtual HRESULT WINAPI SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT WINAPI SendNotify() = 0;
    virtual HRESULT WINAPI EnumTypes(void* callback, void* ref) = 0;
    virtual HRESULT WINAPI GetTypeInfo(const WCHAR* type, void* info, DWORD flags) = 0;
    virtual HRESULT WINAPI SetTypeInfo(const WCHAR* type, const void* info, DWORD flags, WCHAR* newType) = 0;
    virtual HRESULT WINAPI DeleteType(const WCHAR* type) = 0;
    virtual HRESULT WINAPI GetConfig(UINT id, void* config, DWORD flags) = 0;
    virtual HRESULT WINAPI SetConfig(UINT id, const void* config, DWORD flags) = 0;
    virtual HRESULT WINAPI DeleteConfig(UINT id) = 0;
    virtual HRESULT WINAPI GetUserValues(void* values, DWORD flags) = 0;
    virtual HRESULT WINAPI SetUserValues(const void* values, DWORD flags) = 0;
    virtual HRESULT WINAPI AddNewHardware(HWND owner, const GUID* deviceClass) = 0;
    virtual HRESULT WINAPI OpenTypeKey(const WCHAR* type, DWORD access, void* key) = 0;
    virtual HRESULT WINAPI OpenAppStatusKey(void* key) = 0;

protected:
    ~IDirectInputJoyConfig8QIN() = default;
};

class DirectInputJoyConfig8Imp : public ComImp {
public:
    explicit DirectInputJoyConfig8Imp(void* wrapper) : ComImp("DirectInputJoyConfig8Imp", wrapper) {}
    HRESULT QueryInterface(const IID* riid, void** object);
};

class DirectInputJoyConfig8 final : public ComWrapper<IDirectInputJoyConfig8QIN, DirectInputJoyConfig8Imp> {
public:
    HRESULT WINAPI Acquire() override { return DI_OK; }
    HRESULT WINAPI Unacquire() override { return DI_OK; }
    HRESULT WINAPI SetCooperativeLevel(HWND, DWORD) override { return DI_OK; }
    HRESULT WINAPI SendNotify() override { return DI_OK; }
    HRESULT WINAPI EnumTypes(void*, void*) override { return DI_OK; }
    HRESULT WINAPI GetTypeInfo(const WCHAR*, void*, DWORD) override { return DIERR_NOTFOUND; }
    HRESULT WINAPI SetTypeInfo(const WCHAR*, const void*, DWORD, WCHAR*) override { return DI_OK; }
    HRESULT WINAPI DeleteType(const WCHAR*) override { return DI_OK; }
    HRESULT WINAPI GetConfig(UINT, void*, DWORD) override { return DIERR_NOMOREITEMS; }
    HRESULT WINAPI SetConfig(UINT, const void*, DWORD) override { return DI_OK; }
    HRESULT WINAPI DeleteConfig(UINT) override { return DI_OK; }
    HRESULT WINAPI GetUserValues(void*, DWORD) override { return DIERR_NOTFOUND; }
    HRESULT WINAPI SetUserValues(const void*, DWORD) override { return DI_OK; }
    HRESULT WINAPI AddNewHardware(HWND, const GUID*) override { return DI_OK; }
    HRESULT WINAPI OpenTypeKey(const WCHAR*, DWORD, void*) override { return DIERR_NOTFOUND; }
    HRESULT WINAPI OpenAppStatusKey(void*) override { return DIERR_NOTFOUND; }
};
