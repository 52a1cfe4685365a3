// The base of every DirectInput device implementation: neutral answers to
// every device operation, the notification event, and what the keyboard
// and mouse devices share (the standard keyboard format, format
// comparison, the names of properties and cooperative levels in log
// lines).
#pragma once

#include "common/comobject.h"
#include "common/windinput.h"
#include "dinput8/eventBuffer.h"
#include "host/thread.h"

#include <atomic>
#include <mutex>
#include <cstdint>
#include <vector>

class TextBuffer;

// The DirectInput objects' QueryInterface: IID_IUnknown and the object's
// own interface give its wrapper with a reference; anything else
// E_NOINTERFACE and a null out-pointer.
HRESULT DirectInput_QueryInterface(ComImp& object, const IID& ownInterface, const IID* riid, void** out);

class DirectInputDevice8Imp : public ComImp {
public:
    // `ownInterface` is what QueryInterface answers besides IID_IUnknown.
    DirectInputDevice8Imp(const char* className, void* wrapper, const IID& ownInterface);

    // IID_IUnknown and the device's own interface give the wrapper with a
    // reference; anything else E_NOINTERFACE and a null out-pointer.
    virtual HRESULT QueryInterface(const IID* riid, void** object);

    virtual HRESULT GetCapabilities(DIDEVCAPS* caps);
    virtual HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags);
    virtual HRESULT GetProperty(const GUID* property, DIPROPHEADER* header);
    virtual HRESULT SetProperty(const GUID* property, const DIPROPHEADER* header);
    virtual HRESULT Acquire();
    virtual HRESULT Unacquire();
    virtual HRESULT GetDeviceState(DWORD size, void* data);
    virtual HRESULT GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags);
    virtual HRESULT SetDataFormat(const DIDATAFORMAT* format);
    virtual HRESULT SetEventNotification(HANDLE event);
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    virtual HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* object, DWORD objectId, DWORD how);
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* instance);
    virtual HRESULT RunControlPanel(HWND owner, DWORD flags);
    virtual HRESULT Initialize(HINSTANCE instance, DWORD version, const GUID* guid);
    virtual HRESULT CreateEffect(const GUID* effect, const void* parameters, void** out, void* outer);
    virtual HRESULT EnumEffects(void* callback, void* ref, DWORD type);
    virtual HRESULT GetEffectInfo(void* info, const GUID* effect);
    virtual HRESULT GetForceFeedbackState(DWORD* state);
    virtual HRESULT SendForceFeedbackCommand(DWORD command);
    virtual HRESULT EnumCreatedEffectObjects(void* callback, void* ref, DWORD flags);
    virtual HRESULT Escape(void* escape);
    virtual HRESULT Poll();
    virtual HRESULT SendDeviceData(DWORD itemSize, const DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags);
    virtual HRESULT EnumEffectsInFile(const char* file, void* callback, void* ref, DWORD flags);
    virtual HRESULT WriteEffectToFile(const char* file, DWORD count, void* effects, DWORD flags);
    virtual HRESULT BuildActionMap(void* actionFormat, const char* userName, DWORD flags);
    virtual HRESULT SetActionMap(void* actionFormat, const char* userName, DWORD flags);
    virtual HRESULT GetImageInfo(void* imageInfo);

    // Signals the notification event, when the game set one. Inline: the
    // receivers call it for every host event.
    void NotifyChange()
    {
        if (HANDLE event = mEvent.load())
            Signal(event);
    }

private:
    static void Signal(HANDLE event);

    const IID& mOwnInterface;
    std::atomic<HANDLE> mEvent{nullptr};
};

// The keyboard and the mouse: buffered items, and the device mutex that
// guards them together with the device's state.
class DirectInputBufferedDevice8Imp : public DirectInputDevice8Imp {
public:
    using DirectInputDevice8Imp::DirectInputDevice8Imp;

    // DIPROP_BUFFERSIZE.
    void SetBufferSize(DWORD items);

protected:
    // GetDeviceData once the device's own checks passed.
    HRESULT DrainItems(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount, DWORD flags);

    host::LightMutex mMutex;
    DirectInputEventBuffer mBuffer;
};

// The runtime's own copy of the published keyboard format: 256 optional
// buttons, key i at offset i.
extern const DIDATAFORMAT c_dfDIKeyboard;

// Equal in every field and object, GUIDs by content: a game's own copy of
// a published format equals the runtime's.
bool DIDATAFORMAT_AreEqual(const DIDATAFORMAT* a, const DIDATAFORMAT* b);
bool DIOBJECTDATAFORMAT_AreEqual(const DIOBJECTDATAFORMAT* a, const DIOBJECTDATAFORMAT* b);

// Fills a capabilities record with the device's flags, type, axes and
// buttons. DirectInput 8 checks the record's size and keeps it; DirectInput
// 7 clears the whole record, size included.
struct DirectInputCapabilities {
    DWORD flags;
    DWORD devType;
    DWORD axes;
    DWORD buttons;
};
HRESULT DirectInput_Capabilities(DIDEVCAPS* caps, const DirectInputCapabilities& values, int version,
                                 const char* className);

// For log lines.
const char* Qin_Int_PropertyName(const GUID* property);
// The set flags joined by "|", "0" for none.
void Qin_Int_CoopLevelFlagsName(DWORD flags, TextBuffer* text);
// The property number a game passes where a GUID pointer goes.
inline DWORD DirectInput_PropertyNumber(const GUID* property)
{
    return DWORD(reinterpret_cast<std::uintptr_t>(property));
}

// Whether the property record the game hands over is a whole `recordSize`
// bytes (DIPROPDWORD, DIPROPSTRING...) behind the standard header: a
// shorter one would be read or written past its end. Logs the refusal.
bool DirectInput_PropertyRecordFits(const DIPROPHEADER* header, DWORD recordSize, const char* className,
                                    const GUID* property);

// The checks of SetDataFormat before anything is read beyond the header:
// the header's sizes, an object count no device comes near and an object
// array the game can read. DI_OK, or DIERR_INVALIDPARAM with the reason
// logged.
HRESULT DirectInput_CheckDataFormat(const DIDATAFORMAT* format, const char* className);

// A game's data format, copied: the game may free its own.
struct DirectInputDataFormat {
    DirectInputDataFormat() = default;
    // The objects point into this copy.
    DirectInputDataFormat(const DirectInputDataFormat&) = delete;
    DirectInputDataFormat& operator=(const DirectInputDataFormat&) = delete;

    DIDATAFORMAT header{};
    std::vector<DIOBJECTDATAFORMAT> objects;
    // The GUIDs the objects point at, copied too.
    std::vector<GUID> guids;

    bool IsSet() const { return header.dwSize != 0; }
    void CopyFrom(const DIDATAFORMAT& format);
};
