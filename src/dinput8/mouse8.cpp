/*
 * Implements the DirectInput 8 mouse device on the buffered device base. The receiver passes host
 * motion, button and wheel events to ReceiveMotion, ReceiveButton and ReceiveWheel. Under the
 * device mutex these keep running axis totals and button states and append buffered items at the
 * offsets ApplyDataFormat took from the game's format. FillState walks the format again to build a
 * state packet, reporting each axis as a total or as the change since the previous snapshot.
 * Acquire needs a data format; it registers the receiver with the exclusive flag from
 * SetCooperativeLevel and hides the cursor, and Unacquire undoes this.
 */
#include "dinput8/mouse8.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/TextBuffer_HelperClass.h"
#include "dinput8/mousePointer.h"
#include "user32/applicationServices.h"
#include "user32/input/cursorDisplay.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kMouseCapsFlags = 5;
constexpr DWORD kMouseDevType = 0x112;
constexpr DWORD kObjectTypeAxis = 3;
constexpr DWORD kObjectTypeButton = 0x0C;
constexpr BYTE kButtonDown = 0x80;
constexpr LONG kWheelItemLimit = 120;
// Axes are written as 4-byte LONG values and buttons as single bytes, matching DIMOUSESTATE.
constexpr DWORD kAxisWidth = 4;
constexpr DWORD kButtonWidth = 1;

struct MouseObject {
    const GUID* type;
    DWORD offset;
    DWORD objectType;
    const char* name;
};

// These are the six objects EnumObjects offers, at their DIMOUSESTATE offsets: three axes, then
// three buttons.
constexpr MouseObject kMouseObjects[] = {
    {&GUID_XAxis, 0, kObjectTypeAxis, "X-Axis"},     {&GUID_YAxis, 4, kObjectTypeAxis, "Y-Axis"},
    {&GUID_ZAxis, 8, kObjectTypeAxis, "Z-Axis"},     {&GUID_Button, 12, kObjectTypeButton, "Button0"},
    {&GUID_Button, 13, kObjectTypeButton, "Button1"}, {&GUID_Button, 14, kObjectTypeButton, "Button2"},
};

DWORD LowType(const DIOBJECTDATAFORMAT& object)
{
    // Keeps only the type bits of dwType; the instance bits above them, such as those of
    // DIDFT_ANYINSTANCE, drop out.
    return object.dwType & 0xFF;
}

bool IsAnyGuid(const GUID* guid)
{
    // A null GUID pointer and the null GUID both mean the format accepts any object in that place.
    return !guid || *guid == Qin_NULL_GUID;
}

// The axis a GUID names, -1 for another GUID, -2 for none (any axis).
int AxisOfGuid(const GUID* guid)
{
    if (IsAnyGuid(guid))
        return -2;
    if (*guid == GUID_XAxis)
        return 0;
    if (*guid == GUID_YAxis)
        return 1;
    if (*guid == GUID_ZAxis)
        return 2;
    return -1;
}

bool IsButtonGuid(const GUID* guid)
{
    return !guid || *guid == GUID_Button;
}

// An axis object reports totals unless it is relative, or an axis of
// either kind in a relative format.
bool IsAbsoluteAxis(DWORD lowType, DWORD formatFlags)
{
    // The format flag must equal DIDF_RELAXIS exactly. For example, c_dfDIMouse axes have the
    // either-kind type DIDFT_AXIS, and the format's DIDF_RELAXIS makes them relative.
    if (lowType == DIDFT_RELAXIS)
        return false;
    if (lowType == DIDFT_ABSAXIS)
        return true;
    return formatFlags != DIDF_RELAXIS;
}

template <class Value>
void WriteInside(BYTE* packet, DWORD size, DWORD offset, DWORD width, Value value)
{
    // An object placed past the packet would write past the game's buffer.
    if (offset > size || width > size - offset)
        return;
    // Testing offset > size first keeps size - offset from wrapping. With size 16, offset 14 and
    // width 4, the width is more than the 2 bytes left, so nothing is written.
    std::memcpy(packet + offset, &value, width);
}

constexpr DWORD kAnyAxis = DIDFT_AXIS | DIDFT_ANYINSTANCE;
constexpr DWORD kAnyButton = DIDFT_BUTTON | DIDFT_ANYINSTANCE;

// The standard mouse format: X, Y and an optional Z named by GUID, then four buttons with no GUID,
// the last two optional, all at DIMOUSESTATE offsets.
DIOBJECTDATAFORMAT c_dfDIMouseObjects[] = {
    {&GUID_XAxis, offsetof(DIMOUSESTATE, lX), kAnyAxis, 0},
    {&GUID_YAxis, offsetof(DIMOUSESTATE, lY), kAnyAxis, 0},
    {&GUID_ZAxis, offsetof(DIMOUSESTATE, lZ), kAnyAxis | DIDFT_OPTIONAL, 0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 0, kAnyButton, 0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 1, kAnyButton, 0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 2, kAnyButton | DIDFT_OPTIONAL, 0},
    {nullptr, offsetof(DIMOUSESTATE, rgbButtons) + 3, kAnyButton | DIDFT_OPTIONAL, 0},
};

} // namespace

// Relative axes, with a packet the size of DIMOUSESTATE.
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS,
                                  sizeof(DIMOUSESTATE), DWORD(std::size(c_dfDIMouseObjects)), c_dfDIMouseObjects};

void DirectInput_EnumMouseObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref)
{
    // Each object gets a zeroed record with its GUID, offset, type and name; DIENUM_STOP ends the
    // walk early.
    for (const MouseObject& object : kMouseObjects) {
        DIDEVICEOBJECTINSTANCEA record{};
        record.dwSize = sizeof record;
        record.guidType = *object.type;
        record.dwOfs = object.offset;
        record.dwType = object.objectType;
        std::snprintf(record.tszName, sizeof record.tszName, "%s", object.name);
        if (callback(&record, ref) == DIENUM_STOP)
            return;
    }
}

void DirectInput_FillMouseInfo(DIDEVICEINSTANCEA* info)
{
    // Only the size, device type and the two names are set; everything else stays zero.
    std::memset(info, 0, sizeof *info);
    info->dwSize = sizeof *info;
    info->dwDevType = DIDEVTYPE_MOUSE;
    std::snprintf(info->tszInstanceName, sizeof info->tszInstanceName, "Mouse 1");
    std::snprintf(info->tszProductName, sizeof info->tszProductName, "Mouse");
}

// --- Receiver ------------------------------------------------------------------

MouseEventReceiver8::MouseEventReceiver8(DirectInputMouseDevice8Imp* device)
    : mDevice(device), mDeltaSlot(WindowLayerApp().RegisterForMouseDelta())
{
    // A negative slot is kept as it is; the destructor unregisters only a slot of 0 or more.
    if (mDeltaSlot < 0)
        Qin_Log(QIN_LOG_WARNING, "DirectInput 8 mouse found no free mouse-motion slot: it reports no motion");
}

MouseEventReceiver8::~MouseEventReceiver8()
{
    if (mDeltaSlot >= 0)
        WindowLayerApp().UnregisterForMouseDelta(mDeltaSlot);
}

void MouseEventReceiver8::ProcessMouseMoved(unsigned long sequence)
{
    int dx = 0, dy = 0;
    // The move is read from this receiver's slot when the event arrives; dx and dy stay 0 if the
    // call leaves them unset.
    WindowLayerApp().GetLastMouseDelta(mDeltaSlot, &dx, &dy);
    mDevice->ReceiveMotion(dx, dy, sequence);
}

void MouseEventReceiver8::ProcessLeftMouseDown(unsigned long sequence)
{
    // Buttons are numbered left 0, right 1 and other 2, the same indexes that mButtons and
    // mButtonOffsets use.
    mDevice->ReceiveButton(0, true, sequence);
}

void MouseEventReceiver8::ProcessLeftMouseUp(unsigned long sequence)
{
    mDevice->ReceiveButton(0, false, sequence);
}

void MouseEventReceiver8::ProcessRightMouseDown(unsigned long sequence)
{
    mDevice->ReceiveButton(1, true, sequence);
}

void MouseEventReceiver8::ProcessRightMouseUp(unsigned long sequence)
{
    mDevice->ReceiveButton(1, false, sequence);
}

void MouseEventReceiver8::ProcessOtherMouseDown(unsigned long sequence)
{
    mDevice->ReceiveButton(2, true, sequence);
}

void MouseEventReceiver8::ProcessOtherMouseUp(unsigned long sequence)
{
    mDevice->ReceiveButton(2, false, sequence);
}

void MouseEventReceiver8::ProcessScrollWheel(unsigned long sequence, int delta)
{
    mDevice->ReceiveWheel(delta, sequence);
}

// --- Device --------------------------------------------------------------------

DirectInputMouseDevice8Imp::DirectInputMouseDevice8Imp(void* wrapper)
    : DirectInputMouseDevice8Imp("DirectInputMouseDevice8Imp", wrapper, IID_IDirectInputDevice8A, 8)
{
}

DirectInputMouseDevice8Imp::DirectInputMouseDevice8Imp(const char* className, void* wrapper, const IID& ownInterface,
                                                       int version)
    : DirectInputBufferedDevice8Imp(className, wrapper, ownInterface), mVersion(version)
{
}

DirectInputMouseDevice8Imp::~DirectInputMouseDevice8Imp()
{
    if (mAcquired)
        Unacquire();
    InputReceivers_UnregisterMouse(&mReceiver);
}

void DirectInputMouseDevice8Imp::ReceiveMotion(int dx, int dy, unsigned long sequence)
{
    DWORD time = DWORD(gDirectInputEventTime);
    bool appended = false;
    {
        std::lock_guard<host::LightMutex> guard(mMutex);
        // Totals grow with every move, mapped or not, because FillState reads them for the state
        // packet.
        mTotals[kX] += dx;
        mTotals[kY] += dy;
        const int motion[] = {dx, dy};
        for (int axis : {kX, kY}) {
            if (mAxisOffsets[axis] < 0)
                continue;
            // Absolute axes send the running total and relative ones send the move: with the X
            // total at 100 before a move of dx 5, the item is 105 or 5.
            LONG value = mAbsolute[axis] ? mTotals[axis] : motion[axis];
            // The X and Y items share the event's sequence, and one stored item is enough to
            // notify.
            appended |= mBuffer.Append(DWORD(mAxisOffsets[axis]), DWORD(value), time, DWORD(sequence));
        }
    }
    if (appended)
        NotifyChange();
}

void DirectInputMouseDevice8Imp::ReceiveButton(int button, bool down, unsigned long sequence)
{
    DWORD time = DWORD(gDirectInputEventTime);
    bool appended;
    {
        std::lock_guard<host::LightMutex> guard(mMutex);
        // An unmapped button returns before mButtons or the buffer is touched.
        if (mButtonOffsets[button] < 0)
            return;
        mButtons[button] = down ? 1 : 0;
        // The item carries the event's sequence only when mSequencedButtons is set, and 0
        // otherwise.
        appended = mBuffer.Append(DWORD(mButtonOffsets[button]), down ? kButtonDown : 0, time,
                                  mSequencedButtons ? DWORD(sequence) : 0);
    }
    if (appended)
        NotifyChange();
}

void DirectInputMouseDevice8Imp::ReceiveWheel(int delta, unsigned long sequence)
{
    DWORD time = DWORD(gDirectInputEventTime);
    bool appended;
    {
        std::lock_guard<host::LightMutex> guard(mMutex);
        if (mAxisOffsets[kZ] < 0)
            return;
        mTotals[kZ] += delta;
        // A relative wheel item is clamped to ±120 while the total keeps the full delta: a delta
        // of 360 buffers 120 and adds 360 to the Z total.
        LONG value = mAbsolute[kZ] ? mTotals[kZ] : std::clamp<LONG>(delta, -kWheelItemLimit, kWheelItemLimit);
        appended = mBuffer.Append(DWORD(mAxisOffsets[kZ]), DWORD(value), time, mSequencedButtons ? DWORD(sequence) : 0);
    }
    if (appended)
        NotifyChange();
}

HRESULT DirectInputMouseDevice8Imp::GetCapabilities(DIDEVCAPS* caps)
{
    // The axis and button counts come from kAxes and kButtons, the same limits that format parsing
    // and FillState use.
    return DirectInput_Capabilities(caps, {kMouseCapsFlags, kMouseDevType, kAxes, kButtons}, mVersion, ClassName());
}

HRESULT DirectInputMouseDevice8Imp::GetDeviceInfo(DIDEVICEINSTANCEA* info)
{
    if (!info)
        return E_POINTER;
    DirectInput_FillMouseInfo(info);
    return DI_OK;
}

HRESULT DirectInputMouseDevice8Imp::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD)
{
    if (!callback) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::EnumObjects() without a callback");
        return E_INVALIDARG;
    }
    DirectInput_EnumMouseObjects(callback, ref);
    return DI_OK;
}

HRESULT DirectInputMouseDevice8Imp::GetProperty(const GUID* property, DIPROPHEADER* header)
{
    if (!header) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::GetProperty( %s ) without a property record",
                Qin_Int_PropertyName(property));
        return E_INVALIDARG;
    }
    // Only DIPROP_GRANULARITY is answered, always as 1; other properties are logged and return
    // DI_OK with the record untouched.
    if (DirectInput_PropertyNumber(property) == DIPROP_GRANULARITY) {
        if (!DirectInput_PropertyRecordFits(header, sizeof(DIPROPDWORD), ClassName(), property))
            return DIERR_INVALIDPARAM;
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = 1;
        return DI_OK;
    }
    Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::GetProperty( %s ) unhandled!",
            Qin_Int_PropertyName(property));
    return DI_OK;
}

HRESULT DirectInputMouseDevice8Imp::SetProperty(const GUID* property, const DIPROPHEADER* header)
{
    if (!header) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::SetProperty( %s ) without a property record",
                Qin_Int_PropertyName(property));
        return E_INVALIDARG;
    }
    DWORD number = DirectInput_PropertyNumber(property);
    if (number != DIPROP_BUFFERSIZE && number != DIPROP_RANGE) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::SetProperty( %s ) unhandled!",
                Qin_Int_PropertyName(property));
        return DI_OK;
    }
    // Both are read as far as their first value.
    if (!DirectInput_PropertyRecordFits(header, sizeof(DIPROPDWORD), ClassName(), property))
        return DIERR_INVALIDPARAM;
    DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    if (number == DIPROP_BUFFERSIZE) {
        SetBufferSize(value);
        return DI_OK;
    }
    // DIPROP_RANGE passes the size check and is logged, then refused with E_NOTIMPL.
    Qin_Log(QIN_LOG_DEBUG, "DirectInputMouseDevice8Imp::SetProperty( DIPROP_RANGE ) to %d. Returning E_NOTIMPL.",
            int(value));
    return E_NOTIMPL;
}

HRESULT DirectInputMouseDevice8Imp::SetDataFormat(const DIDATAFORMAT* format)
{
    if (HRESULT refused = DirectInput_CheckDataFormat(format, ClassName()))
        return refused;
    ApplyDataFormat(*format);
    return DI_OK;
}

void DirectInputMouseDevice8Imp::ApplyDataFormat(const DIDATAFORMAT& format)
{
    // The whole rebuild happens under mMutex, so the Receive methods never see half-set offsets.
    std::lock_guard<host::LightMutex> guard(mMutex);
    mFormat.CopyFrom(format);
    // Every offset starts at -1, meaning unmapped, so nothing from an earlier format survives.
    std::fill(std::begin(mAxisOffsets), std::end(mAxisOffsets), -1);
    std::fill(std::begin(mButtonOffsets), std::end(mButtonOffsets), -1);
    int buttons = 0;
    for (const DIOBJECTDATAFORMAT& object : mFormat.objects) {
        DWORD type = LowType(object);
        // Low types from DIDFT_RELAXIS to DIDFT_AXIS cover relative, absolute and either-kind
        // axes.
        if (type >= DIDFT_RELAXIS && type <= DIDFT_AXIS) {
            int axis = AxisOfGuid(object.pguid);
            // Only axes named by the X, Y or Z GUID get buffered items. An unnamed axis or one
            // with another GUID is skipped here, although FillState still places unnamed ones.
            if (axis < 0)
                continue;
            mAxisOffsets[axis] = LONG(object.dwOfs);
            mAbsolute[axis] = IsAbsoluteAxis(type, format.dwFlags);
        } else if (type == DIDFT_BUTTON && IsButtonGuid(object.pguid)) {
            // Button objects take button indexes in the order they appear, so the c_dfDIMouse
            // buttons at offsets 12 onward take 0, 1, 2 and so on. Those at index kButtons or
            // above are counted but left unmapped.
            if (buttons < kButtons)
                mButtonOffsets[buttons] = LONG(object.dwOfs);
            ++buttons;
        }
    }
}

HRESULT DirectInputMouseDevice8Imp::SetCooperativeLevel(HWND window, DWORD flags)
{
    if (!window) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::SetCooperativeLevel() without a window");
        return E_HANDLE;
    }
    TextBuffer names;
    Qin_Int_CoopLevelFlagsName(flags, &names);
    Qin_Log(QIN_LOG_DEBUG, "Cooperative level on mouse device for game window set to: %s", names.Text());
    // Without DISCL_EXCLUSIVE the device is shared; the flag is stored for the next Acquire.
    if (!(flags & DISCL_EXCLUSIVE)) {
        SetExclusive(window, false);
        return DI_OK;
    }
    Qin_Log(QIN_LOG_WARNING, "Game wants mouse to be EXCLUSIVE! So the system mouse cusor can't show up and can't "
                             "click on other windows when the mouse isn't in the window! Implement it (best by making "
                             "sure mouse cursor is relocated to window center if it's far from it) when you need it.");
    SetExclusive(window, true);
    return DI_OK;
}

void DirectInputMouseDevice8Imp::SetExclusive(HWND window, bool exclusive)
{
    mExclusive = exclusive;
    // Exclusive mode parks the pointer at the window's centre at once, before any Acquire.
    if (exclusive)
        DirectInputPointer_ParkAtCentreOf(window);
}

HRESULT DirectInputMouseDevice8Imp::Acquire()
{
    if (mAcquired)
        return S_FALSE;
    // Acquiring before SetDataFormat is refused with E_INVALIDARG.
    if (!mFormat.IsSet()) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::Acquire() before SetDataFormat");
        return E_INVALIDARG;
    }
    if (mVersion == 8)
        Qin_Log(QIN_LOG_DEBUG, "DirectInput 8 mouse acquired.");
    // The receiver registers with the stored exclusive flag, and the pointer is then detached to
    // match it.
    InputReceivers_RegisterMouse(&mReceiver, mExclusive);
    // The pointer follows the mouse that receives: a shared one gives it
    // back to the user.
    DirectInputPointer_Detach(mExclusive);
    // The system cursor stays hidden while the device is acquired; Unacquire shows it again.
    Qin_ShowCursor(FALSE_);
    mAcquired = true;
    return DI_OK;
}

HRESULT DirectInputMouseDevice8Imp::Unacquire()
{
    if (!mAcquired)
        return S_FALSE;
    // The pointer is handed back only when the receiver was still registered.
    bool wasReceiving = InputReceivers_UnregisterMouse(&mReceiver);
    Qin_Log(QIN_LOG_DEBUG, "DirectInput %d mouse unacquired.", mVersion);
    if (wasReceiving)
        DirectInputPointer_Detach(false);
    Qin_ShowCursor(TRUE_);
    mAcquired = false;
    return DI_OK;
}

HRESULT DirectInputMouseDevice8Imp::GetDeviceState(DWORD size, void* data)
{
    if (!mFormat.IsSet()) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::GetDeviceState() returning DIERR_NOTINITIALIZED.");
        return DIERR_NOTINITIALIZED;
    }
    if (!mAcquired) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::GetDeviceState() returning DIERR_NOTACQUIRED.");
        return DIERR_NOTACQUIRED;
    }
    // The packet must hold the format's full dwDataSize; a null or smaller buffer is refused.
    if (!data || size < mFormat.header.dwDataSize) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::GetDeviceState() returning DIERR_INVALIDPARAM.");
        return E_INVALIDARG;
    }
    FillState(size, static_cast<BYTE*>(data));
    return DI_OK;
}

void DirectInputMouseDevice8Imp::FillState(DWORD size, BYTE* packet)
{
    // The whole packet is zeroed first, so objects skipped below read as 0.
    std::memset(packet, 0, size);
    std::lock_guard<host::LightMutex> guard(mMutex);
    int buttons = 0;
    // Axes without a GUID take X, Y and Z in turn; a named axis moves the
    // turn to itself.
    int axisCursor = 0;
    for (const DIOBJECTDATAFORMAT& object : mFormat.objects) {
        DWORD type = LowType(object);
        if (type >= DIDFT_RELAXIS && type <= DIDFT_AXIS) {
            int axis = AxisOfGuid(object.pguid);
            // An axis named by some other GUID is left at 0.
            if (axis == -1)
                continue;
            if (axis >= 0) {
                axisCursor = axis;
            } else {
                // Trace for a format that lists a named Y and then an unnamed axis: Y sets the
                // cursor to 1, the unnamed axis also takes Y, and the cursor moves to 2. A fourth
                // unnamed axis in a row gets -1 and writes 0.
                axis = axisCursor < kAxes ? axisCursor : -1;
                ++axisCursor;
            }
            LONG value = 0;
            // Relative axes report motion since the previous snapshot: a total of 130 after 100 at
            // the last call gives 30.
            if (axis >= 0)
                value = IsAbsoluteAxis(type, mFormat.header.dwFlags) ? mTotals[axis]
                                                                     : mTotals[axis] - mPreviousTotals[axis];
            WriteInside(packet, size, object.dwOfs, kAxisWidth, value);
        } else if (type == DIDFT_BUTTON && IsButtonGuid(object.pguid)) {
            BYTE value = 0;
            // For buttons past kButtons, optional ones are skipped without being counted, and the
            // rest are written as up.
            if (buttons < kButtons)
                value = mButtons[buttons] ? kButtonDown : 0;
            else if (object.dwType & DIDFT_OPTIONAL)
                continue;
            ++buttons;
            WriteInside(packet, size, object.dwOfs, kButtonWidth, value);
        }
    }
    // Saving the totals makes the next relative snapshot start from this one. Only GetDeviceState
    // moves this baseline; buffered items leave it alone.
    std::copy(std::begin(mTotals), std::end(mTotals), std::begin(mPreviousTotals));
}

HRESULT DirectInputMouseDevice8Imp::GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                                  DWORD flags)
{
    if (!mFormat.IsSet()) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::GetDeviceData() returning DIERR_NOTINITIALIZED.");
        return DIERR_NOTINITIALIZED;
    }
    if (!mAcquired) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputMouseDevice8Imp::GetDeviceData() returning DIERR_NOTACQUIRED.");
        return DIERR_NOTACQUIRED;
    }
    // Items come from the buffer the Receive methods fill, after the format and acquisition
    // checks, in that order.
    return DrainItems(itemSize, items, inOutCount, flags);
}
