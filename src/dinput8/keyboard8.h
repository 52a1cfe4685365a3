// The DirectInput 8 keyboard: 256 DIK codes as a state table and as
// buffered key items, in the standard format or a game's own that places
// single keys at offsets of its choosing.
#pragma once

#include "common/inputReceivers.h"
#include "dinput8/deviceBase.h"
#include "dinput8/deviceInterfaces.h"

#include <mutex>
#include <vector>

class DirectInputKeyboardDevice8Imp;

class KeyboardEventReceiver8 final : public DirectKeyboardEventReceiver {
public:
    explicit KeyboardEventReceiver8(DirectInputKeyboardDevice8Imp* device) : mDevice(device) {}
    void ProcessKeyDown(unsigned long sequence, unsigned short keyCode) override;
    void ProcessKeyUp(unsigned long sequence, unsigned short keyCode) override;
    void ReleaseFunctionKeys(unsigned long* sequenceCounter) override;

private:
    void Process(unsigned long sequence, unsigned short keyCode, bool down);

    DirectInputKeyboardDevice8Imp* mDevice;
};

class DirectInputKeyboardDevice8Imp : public DirectInputBufferedDevice8Imp {
public:
    explicit DirectInputKeyboardDevice8Imp(void* wrapper);
    ~DirectInputKeyboardDevice8Imp() override;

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
    HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD objectId, DWORD how) override;

protected:
    // The DirectInput 7 keyboard is this one in the standard format, with
    // fewer checks; `version` names it in log lines.
    DirectInputKeyboardDevice8Imp(const char* className, void* wrapper, const IID& ownInterface, int version);
    // Stores the exclusive flag and logs the level.
    HRESULT SetKeyboardCooperativeLevel(HWND window, DWORD flags);
    void ClearKeyState();

    const int mVersion;
    KeyboardEventReceiver8 mReceiver{this};
    // Guarded by mMutex: the state and the format in force.
    BYTE mKeyState[256] = {};
    bool mStandardFormat = false;

    bool mAcquired = false;
    bool mExclusive = false;

private:
    friend class KeyboardEventReceiver8;
    struct KeyMapping {
        BYTE key;
        DWORD offset;
    };

    // A key went down or up: its state byte, and an item where the format
    // places the key. Main thread.
    void ReceiveKey(BYTE dik, bool down, unsigned long sequence);
    // The device mutex is held.
    bool ItemOffset(BYTE dik, DWORD* offset) const;

    DirectInputDataFormat mFormat;
    std::vector<KeyMapping> mKeyMapping;
};

using DirectInputKeyboardDevice8 = DirectInputDevice8Wrapper<DirectInputKeyboardDevice8Imp>;

// Fills the 316-byte object record of a key as EnumObjects and
// GetObjectInfo give it.
void DirectInput_FillKeyObject(DIDEVICEOBJECTINSTANCEA* record, DWORD dik, DWORD type, const char* name);
