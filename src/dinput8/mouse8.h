// The DirectInput 8 mouse: three axes (X, Y and the wheel Z) and three
// buttons, read in any data format object by object, as a state packet and
// as buffered items. While acquired the host cursor is hidden; in
// exclusive mode the pointer is also detached and kept in the game window.
#pragma once

#include "common/inputReceivers.h"
#include "dinput8/deviceBase.h"
#include "dinput8/deviceInterfaces.h"

#include <mutex>

class DirectInputMouseDevice8Imp;

class MouseEventReceiver8 final : public DirectMouseEventReceiver {
public:
    explicit MouseEventReceiver8(DirectInputMouseDevice8Imp* device);
    ~MouseEventReceiver8();

    void ProcessMouseMoved(unsigned long sequence) override;
    void ProcessLeftMouseDown(unsigned long sequence) override;
    void ProcessLeftMouseUp(unsigned long sequence) override;
    void ProcessRightMouseDown(unsigned long sequence) override;
    void ProcessRightMouseUp(unsigned long sequence) override;
    void ProcessOtherMouseDown(unsigned long sequence) override;
    void ProcessOtherMouseUp(unsigned long sequence) override;
    void ProcessScrollWheel(unsigned long sequence, int delta) override;

private:
    DirectInputMouseDevice8Imp* mDevice;
    // The device's slot in the relative-mouse accumulator, -1 without one.
    int mDeltaSlot;
};

class DirectInputMouseDevice8Imp : public DirectInputBufferedDevice8Imp {
public:
    explicit DirectInputMouseDevice8Imp(void* wrapper);
    ~DirectInputMouseDevice8Imp() override;

    HRESULT GetCapabilities(DIDEVCAPS* caps) override;
    HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags) override;
    HRESULT GetProperty(const GUID* property, DIPROPHEADER* header) override;
    HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header) override;
    HRESULT Acquire() override;
    HRESULT Unacquire() override;
    HRESULT GetDeviceState(DWORD size, void* data) override;
    HRESULT GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags) override;
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance) override;

protected:
    // The DirectInput 7 mouse is this one in the fixed DIMOUSESTATE format,
    // with fewer checks; `version` names it in log lines.
    DirectInputMouseDevice8Imp(const char* className, void* wrapper, const IID& ownInterface, int version);
    // The format's packet, under the device lock; `data` holds `size` bytes.
    void FillState(DWORD size, BYTE* data);
    // Takes a format the runtime trusts (checked by the caller).
    void ApplyDataFormat(const DIDATAFORMAT& format);
    // Stores the exclusive flag; exclusive parks the pointer.
    void SetExclusive(HWND window, bool exclusive);

    const int mVersion;
    // DirectInput 7 numbers only its motion items; its button and wheel
    // items carry sequence 0.
    bool mSequencedButtons = true;
    bool mAcquired = false;
    bool mExclusive = false;

private:
    friend class MouseEventReceiver8;
    enum Axis { kX, kY, kZ, kAxes };
    static constexpr int kButtons = 3;

    // Main thread: motion, a button, the wheel.
    void ReceiveMotion(int dx, int dy, unsigned long sequence);
    void ReceiveButton(int button, bool down, unsigned long sequence);
    void ReceiveWheel(int delta, unsigned long sequence);

    MouseEventReceiver8 mReceiver{this};
    // Guarded by mMutex.
    LONG mTotals[kAxes] = {};
    LONG mPreviousTotals[kAxes] = {};
    BYTE mButtons[8] = {};
    DirectInputDataFormat mFormat;
    // Where the format puts each axis and button, -1 for nowhere, and
    // whether an axis reports totals (absolute) or motion.
    LONG mAxisOffsets[kAxes] = {-1, -1, -1};
    LONG mButtonOffsets[kButtons] = {-1, -1, -1};
    bool mAbsolute[kAxes] = {};
};

using DirectInputMouseDevice8 = DirectInputDevice8Wrapper<DirectInputMouseDevice8Imp>;

// The runtime's own copy of the published mouse format (DIMOUSESTATE).
extern const DIDATAFORMAT c_dfDIMouse;

// The mouse's six objects, as EnumObjects gives them to the callback.
void DirectInput_EnumMouseObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref);
// The mouse's 580-byte device record.
void DirectInput_FillMouseInfo(DIDEVICEINSTANCEA* info);
