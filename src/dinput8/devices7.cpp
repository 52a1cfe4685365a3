/*
 * Adapts the DirectInput 8 keyboard and mouse to the DirectInput 7 interface by overriding the
 * methods whose answers differ. Key state, mouse state, buffering and acquisition stay in the base
 * classes. GetDeviceState reads mKeyState under mMutex or calls FillState, and GetDeviceData
 * passes straight to DrainItems. Both devices route SetProperty through SetProperty7, and several
 * other overrides report success without acting. Each device fixes its data format in its
 * constructor, because its SetDataFormat never changes it.
 */
#include "dinput8/devices7.h"

#include "common/guids.h"
#include "common/logging.h"
#include "user32/input/cursorDisplay.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kKeyboardCapsFlags7 = 8;
constexpr DWORD kMouseCapsFlags7 = 1;
// Size in bytes of the keyboard state packet, and the number of key objects EnumObjects reports,
// codes 0 to 255.
constexpr DWORD kKeyCount = 256;
constexpr DWORD kMouseAxes = 3;
constexpr DWORD kMouseButtons = 3;

// The older devices answer every property with DI_OK; the buffer size is
// still honoured, so that their buffers stay bounded as the game asks.
HRESULT SetProperty7(DirectInputBufferedDevice8Imp* device, const GUID* property, const DIPROPHEADER* header)
{
    // Only a buffer-size request reaches SetBufferSize, and only with a non-null header that
    // DirectInput_PropertyRecordFits accepts as a DIPROPDWORD. The size check comes first so the
    // cast below reads a whole record; any other request is ignored.
    if (header && DirectInput_PropertyNumber(property) == DIPROP_BUFFERSIZE &&
        DirectInput_PropertyRecordFits(header, sizeof(DIPROPDWORD), device->ClassName(), property))
        device->SetBufferSize(reinterpret_cast<const DIPROPDWORD*>(header)->dwData);
    return DI_OK;
}


} // namespace

// --- Keyboard ------------------------------------------------------------------

DirectInputKeyboardDevice7Imp::DirectInputKeyboardDevice7Imp(void* wrapper)
    : DirectInputKeyboardDevice8Imp("DirectInputKeyboardDevice7Imp", wrapper, IID_IDirectInputDevice7A, 7)
{
    // Set here because this class's SetDataFormat does nothing, so a game's call can never change
    // the format.
    mStandardFormat = true;
}

DirectInputKeyboardDevice7Imp::~DirectInputKeyboardDevice7Imp()
{
    // Calls this class's Unacquire, so mReceiver leaves the keyboard receivers before the object
    // is destroyed.
    Unacquire();
}

HRESULT DirectInputKeyboardDevice7Imp::GetCapabilities(DIDEVCAPS* caps)
{
    return DirectInput_Capabilities(caps, {kKeyboardCapsFlags7, 0, 0, 0}, mVersion, ClassName());
}

HRESULT DirectInputKeyboardDevice7Imp::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD)
{
    if (!callback) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice7Imp::EnumObjects() without a callback");
        return E_INVALIDARG;
    }
    for (DWORD key = 0; key < kKeyCount; ++key) {
        char name[16];
        // Each key is named from its code: code 42 gives "Key 42", and the longest name, "Key
        // 255", fits the 16 bytes.
        std::snprintf(name, sizeof name, "Key %u", unsigned(key));
        DIDEVICEOBJECTINSTANCEA record;
        DirectInput_FillKeyObject(&record, key, DIDFT_BUTTON, name);
        // A stop from the callback ends the walk early, but the method still answers DI_OK; the
        // flags argument filters nothing.
        if (callback(&record, ref) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice7Imp::GetProperty(const GUID*, DIPROPHEADER*)
{
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice7Imp::SetProperty(const GUID* property, const DIPROPHEADER* header)
{
    return SetProperty7(this, property, header);
}

HRESULT DirectInputKeyboardDevice7Imp::SetDataFormat(const DIDATAFORMAT*)
{
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice7Imp::GetObjectInfo(DIDEVICEOBJECTINSTANCEA*, DWORD, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice7Imp::SetEventNotification(HANDLE)
{
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice7Imp::GetForceFeedbackState(DWORD*)
{
    return DI_OK;
}

// Answers DI_OK whether acquired or not.
HRESULT DirectInputKeyboardDevice7Imp::Unacquire()
{
    InputReceivers_UnregisterKeyboard(&mReceiver);
    mAcquired = false;
    Qin_Log(QIN_LOG_DEBUG, "DirectInput 7 keyboard unacquired.");
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice7Imp::GetDeviceState(DWORD size, void* data)
{
    // A null pointer or a packet under 256 bytes is refused; a larger one is accepted, but only
    // its first 256 bytes are written.
    if (!data || size < kKeyCount) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice7Imp::GetDeviceState(%u, %p): the packet is 256 bytes",
                size, data);
        return DIERR_INVALIDPARAM;
    }
    std::lock_guard<host::LightMutex> guard(mMutex);
    std::memcpy(data, mKeyState, kKeyCount);
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice7Imp::GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                                     DWORD flags)
{
    return DrainItems(itemSize, items, inOutCount, flags);
}

// --- Mouse ---------------------------------------------------------------------

DirectInputMouseDevice7Imp::DirectInputMouseDevice7Imp(void* wrapper)
    : DirectInputMouseDevice8Imp("DirectInputMouseDevice7Imp", wrapper, IID_IDirectInputDevice7A, 7)
{
    mSequencedButtons = false;
    // The mouse format is fixed here, because SetDataFormat below only logs the axis mode it is
    // given.
    ApplyDataFormat(c_dfDIMouse);
    Qin_ShowCursor(FALSE_);
}

DirectInputMouseDevice7Imp::~DirectInputMouseDevice7Imp()
{
    // Unlike the keyboard, Unacquire runs only for an acquired mouse.
    if (mAcquired)
        Unacquire();
    // The hide made at creation is undone: the cursor count ends where it
    // began.
    Qin_ShowCursor(TRUE_);
}

HRESULT DirectInputMouseDevice7Imp::QueryInterface(const IID* riid, void** object)
{
    if (object && riid && *riid == IID_IDirectInputDevice2A) {
        Qin_Log(QIN_LOG_DEBUG, "DirectInputMouseDevice7(0x%x) getting DirectInputDevice2A from DirectInputMouseDevice7Imp",
                unsigned(reinterpret_cast<std::uintptr_t>(Wrapper())));
        // AddRef comes before the wrapper is stored, since the caller receives a counted
        // reference; a null object or riid falls through to the base class.
        AddRef();
        *object = Wrapper();
        return S_OK;
    }
    return DirectInputMouseDevice8Imp::QueryInterface(riid, object);
}

HRESULT DirectInputMouseDevice7Imp::GetCapabilities(DIDEVCAPS* caps)
{
    return DirectInput_Capabilities(caps, {kMouseCapsFlags7, 0, kMouseAxes, kMouseButtons}, mVersion, ClassName());
}

HRESULT DirectInputMouseDevice7Imp::GetProperty(const GUID*, DIPROPHEADER*)
{
    return DI_OK;
}

HRESULT DirectInputMouseDevice7Imp::SetProperty(const GUID* property, const DIPROPHEADER* header)
{
    return SetProperty7(this, property, header);
}

HRESULT DirectInputMouseDevice7Imp::SetDataFormat(const DIDATAFORMAT* format)
{
    DWORD flags = format ? format->dwFlags : 0;
    // Flags are compared whole: a null format, or flags that are not exactly one of the two axis
    // modes, logs "unknown".
    Qin_Log(QIN_LOG_DEBUG, "Axis %s", flags == DIDF_ABSAXIS ? "absolute" : flags == DIDF_RELAXIS ? "relative" : "unknown");
    return DI_OK;
}

HRESULT DirectInputMouseDevice7Imp::SetEventNotification(HANDLE)
{
    return DI_OK;
}

HRESULT DirectInputMouseDevice7Imp::GetForceFeedbackState(DWORD*)
{
    return DI_OK;
}

HRESULT DirectInputMouseDevice7Imp::SetCooperativeLevel(HWND window, DWORD flags)
{
    if (!window) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice7Imp::SetCooperativeLevel() without a window");
        return E_HANDLE;
    }
    // Only DISCL_EXCLUSIVE is read: DISCL_EXCLUSIVE | DISCL_FOREGROUND gives SetExclusive(window,
    // true), and any other bits are ignored.
    SetExclusive(window, (flags & DISCL_EXCLUSIVE) != 0);
    return DI_OK;
}

HRESULT DirectInputMouseDevice7Imp::GetDeviceState(DWORD size, void* data)
{
    if (!data || size < sizeof(DIMOUSESTATE)) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice7Imp::GetDeviceState(%u, %p): the packet is 16 bytes", size,
                data);
        return DIERR_INVALIDPARAM;
    }
    // FillState is given the DIMOUSESTATE size, not the caller's possibly larger size.
    FillState(sizeof(DIMOUSESTATE), static_cast<BYTE*>(data));
    return DI_OK;
}

HRESULT DirectInputMouseDevice7Imp::GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                                  DWORD flags)
{
    return DrainItems(itemSize, items, inOutCount, flags);
}
