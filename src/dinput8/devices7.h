// The DirectInput 7 keyboard and mouse: the DirectInput 8 devices in their
// standard formats (the 256-byte key state, DIMOUSESTATE), with the older
// interface's answers, no notification event and fewer checks.
#pragma once

#include "dinput8/keyboard8.h"
#include "dinput8/mouse8.h"

// Keyboard with the DirectInput 7 answers. SetDataFormat, SetEventNotification, GetObjectInfo,
// GetForceFeedbackState and GetProperty report DI_OK without acting, and EnumObjects reports one
// button object per key code.
class DirectInputKeyboardDevice7Imp : public DirectInputKeyboardDevice8Imp {
public:
    explicit DirectInputKeyboardDevice7Imp(void* wrapper);
    ~DirectInputKeyboardDevice7Imp() override;

    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override;
    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override;
    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override;
    HRESULT Unacquire() override;
    // Needs a packet of at least 256 bytes and copies the key state into its start.
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetEventNotification(HANDLE event) override;
    HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD objectId, DWORD how) override;
    HRESULT GetForceFeedbackState(DWORD* state) override;
};

// Mouse with the DirectInput 7 answers, fixed to the DIMOUSESTATE format at construction, and
// reporting three axes and three buttons in its capabilities.
class DirectInputMouseDevice7Imp : public DirectInputMouseDevice8Imp {
public:
    // Hides the host cursor while the device exists.
    explicit DirectInputMouseDevice7Imp(void* wrapper);
    // Unacquires the device if it is still acquired, then shows the cursor again.
    ~DirectInputMouseDevice7Imp() override;

    // Also answers IID_IDirectInputDevice2A with the device itself.
    HRESULT QueryInterface(const IID* riid, void** object) override;
    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override;
    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override;
    // Needs a buffer of at least sizeof(DIMOUSESTATE) bytes.
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetEventNotification(HANDLE event) override;
    // Refuses a null window with E_HANDLE and passes only the exclusive bit on to SetExclusive.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT GetForceFeedbackState(DWORD* state) override;
};

using DirectInputKeyboardDevice7 = DirectInputDevice7Wrapper<DirectInputKeyboardDevice7Imp>;
using DirectInputMouseDevice7 = DirectInputDevice7Wrapper<DirectInputMouseDevice7Imp>;
