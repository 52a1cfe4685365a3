/*
 * Implements the DirectInput 8 keyboard device on the buffered device base. The receiver turns
 * host key events into DIK codes and hands them to ReceiveKey, which, under the device mutex,
 * updates a 256-byte state table and appends a buffered item at the offset the data format gives
 * that key. SetDataFormat chooses between the standard keyboard format, where a key's offset is
 * its DIK code, and a game's own format, which becomes a list of key-to-offset mappings read by
 * ItemOffset and GetDeviceState. Acquire clears the state and registers the receiver, and the
 * state and data calls answer only while acquired. Object enumeration, object info and key names
 * come from the key table.
 */
#include "dinput8/keyboard8.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/TextBuffer_HelperClass.h"
#include "dinput8/keyTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr DWORD kKeyboardCapsFlags = 0x0D;
constexpr DWORD kKeyboardDevType = 0x413;
constexpr DWORD kKeyboardButtons = 128;
// DIK codes run from 0 to 255; the state table, the enumeration walk and the instance filter in
// SetDataFormat all use this count.
constexpr DWORD kKeyCount = 256;
// The high bit of a state byte or item value marks a key as down; a key that is up is 0.
constexpr BYTE kKeyDown = 0x80;

} // namespace

// Zeroes the record first, so fields not set here read as zero; snprintf cuts a long name to fit
// tszName and always ends it.
void DirectInput_FillKeyObject(DIDEVICEOBJECTINSTANCEA* record, DWORD dik, DWORD type, const char* name)
{
    std::memset(record, 0, sizeof *record);
    record->dwSize = sizeof *record;
    record->guidType = GUID_Key;
    // The object's offset is its DIK code, which is why GetObjectInfo and DIPROP_KEYNAME can treat
    // an offset as a code.
    record->dwOfs = dik;
    record->dwType = type;
    std::snprintf(record->tszName, sizeof record->tszName, "%s", name);
}

// --- Receiver ------------------------------------------------------------------

void KeyboardEventReceiver8::ProcessKeyDown(unsigned long sequence, unsigned short keyCode)
{
    Process(sequence, keyCode, true);
}

void KeyboardEventReceiver8::ProcessKeyUp(unsigned long sequence, unsigned short keyCode)
{
    Process(sequence, keyCode, false);
}

void KeyboardEventReceiver8::Process(unsigned long sequence, unsigned short keyCode, bool down)
{
    // Qin_KeyCodeToDInput returns 0 for a key with no DIK code; such an event is logged and
    // dropped, so it changes neither the state nor the buffer.
    BYTE dik = Qin_KeyCodeToDInput(keyCode);
    if (!dik) {
        Qin_Log(QIN_LOG_ERROR, "Can't translate keyCode %u in DirectInput%d's %s function!! Please add translation to "
                               "the table in Qin_KeyCodeToDInput.", keyCode, mDevice->mVersion,
                down ? "ProcessKeyDown" : "ProcessKeyUp");
        return;
    }
    mDevice->ReceiveKey(dik, down, sequence);
}

void KeyboardEventReceiver8::ReleaseFunctionKeys(unsigned long* sequenceCounter)
{
    // Each released key takes the next sequence number, and the counter is written back so the
    // caller continues after them: with F1 and F12 held and the counter at 40, F1 goes up as 40,
    // F12 as 41, and the counter ends at 42.
    unsigned long sequence = *sequenceCounter;
    for (BYTE dik : kDirectInputFunctionKeys) {
        bool held;
        {
            // Only the read of the state byte is locked; ReceiveKey takes mMutex itself, so this
            // guard is released before it is called.
            std::lock_guard<host::LightMutex> guard(mDevice->mMutex);
            held = mDevice->mKeyState[dik] & kKeyDown;
        }
        if (held)
            mDevice->ReceiveKey(dik, false, sequence++);
    }
    *sequenceCounter = sequence;
}

// --- Device --------------------------------------------------------------------

DirectInputKeyboardDevice8Imp::DirectInputKeyboardDevice8Imp(void* wrapper)
    : DirectInputKeyboardDevice8Imp("DirectInputKeyboardDevice8Imp", wrapper, IID_IDirectInputDevice8A, 8)
{
}

DirectInputKeyboardDevice8Imp::DirectInputKeyboardDevice8Imp(const char* className, void* wrapper,
                                                             const IID& ownInterface, int version)
    : DirectInputBufferedDevice8Imp(className, wrapper, ownInterface), mVersion(version)
{
}

DirectInputKeyboardDevice8Imp::~DirectInputKeyboardDevice8Imp()
{
    if (mAcquired)
        Unacquire();
    // Not acquired, or released above: the dispatcher no longer calls in.
    InputReceivers_UnregisterKeyboard(&mReceiver);
}

bool DirectInputKeyboardDevice8Imp::ItemOffset(BYTE dik, DWORD* offset) const
{
    // In the standard format the item offset is the DIK code itself, so DIK 0x1E is buffered at
    // offset 0x1E.
    if (mStandardFormat) {
        *offset = dik;
        return true;
    }
    // A game's format names keys by their object's instance; a code
    // without an object counts as key 0.
    BYTE key = DirectInput_KeyObject(dik) ? dik : 0;
    // The first mapping wins when a format lists the same key twice. A key the format doesn't list
    // gives false, so no item is buffered for it, though its state byte still changes.
    for (const KeyMapping& mapping : mKeyMapping) {
        if (mapping.key == key) {
            *offset = mapping.offset;
            return true;
        }
    }
    return false;
}

void DirectInputKeyboardDevice8Imp::ReceiveKey(BYTE dik, bool down, unsigned long sequence)
{
    DWORD time = DWORD(gDirectInputEventTime);
    bool appended = false;
    {
        std::lock_guard<host::LightMutex> guard(mMutex);
        // The state byte changes for every key, mapped or not; only the buffered item depends on
        // the format.
        mKeyState[dik] = down ? kKeyDown : 0;
        DWORD offset;
        if (ItemOffset(dik, &offset))
            appended = mBuffer.Append(offset, down ? kKeyDown : 0, time, DWORD(sequence));
    }
    // NotifyChange runs after the lock is released, and only when Append reports that it stored an
    // item.
    if (appended)
        NotifyChange();
}

HRESULT DirectInputKeyboardDevice8Imp::GetCapabilities(DIDEVCAPS* caps)
{
    return DirectInput_Capabilities(caps, {kKeyboardCapsFlags, kKeyboardDevType, 0, kKeyboardButtons}, mVersion,
                                    ClassName());
}

HRESULT DirectInputKeyboardDevice8Imp::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, DWORD flags)
{
    if (!callback) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::EnumObjects() without a callback");
        return E_INVALIDARG;
    }
    // Flags are only logged: every key with an object is offered, whatever they ask for.
    if (flags)
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::EnumObjects() - non-typical flags specified. Make "
                                 "sure it's handled correctly.");
    // Keys reach the callback in DIK order, skipping codes without an object; DIENUM_STOP ends the
    // walk early, and the result is DI_OK either way.
    for (DWORD dik = 0; dik < kKeyCount; ++dik) {
        const DirectInputKeyObject* object = DirectInput_KeyObject(dik);
        if (!object)
            continue;
        DIDEVICEOBJECTINSTANCEA record;
        DirectInput_FillKeyObject(&record, dik, object->type, object->name);
        if (callback(&record, ref) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice8Imp::GetObjectInfo(DIDEVICEOBJECTINSTANCEA* record, DWORD objectId, DWORD how)
{
    if (!record)
        return E_POINTER;
    // Only a record whose dwSize is exactly sizeof(DIDEVICEOBJECTINSTANCEA) is filled; any other
    // size is refused.
    if (record->dwSize != sizeof(DIDEVICEOBJECTINSTANCEA)) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::GetObjectInfo(): dwSize %u, not 316",
                record->dwSize);
        return E_INVALIDARG;
    }
    // Only lookup by offset is answered; with any other dwHow the call returns DI_OK without
    // touching the record.
    if (how != DIPH_BYOFFSET)
        return DI_OK;
    // An object's offset is its DIK code, so objectId is used as the code directly.
    const DirectInputKeyObject* object = DirectInput_KeyObject(objectId);
    if (!object) {
        Qin_Log(QIN_LOG_DEBUG, "DirectInputKeyboardDevice8Imp::GetObjectInfo(): no key at offset %u", objectId);
        return DIERR_OBJECTNOTFOUND;
    }
    DirectInput_FillKeyObject(record, objectId, object->type, object->name);
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice8Imp::GetProperty(const GUID* property, DIPROPHEADER* header)
{
    if (!header) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::GetProperty( %s ) without a property record",
                Qin_Int_PropertyName(property));
        return E_INVALIDARG;
    }
    // Properties other than DIPROP_KEYNAME return DI_OK and leave the record as given.
    if (DirectInput_PropertyNumber(property) != DIPROP_KEYNAME)
        return DI_OK;
    if (!DirectInput_PropertyRecordFits(header, sizeof(DIPROPSTRING), ClassName(), property))
        return DIERR_INVALIDPARAM;
    if (header->dwHow != DIPH_BYOFFSET)
        return DI_OK;
    // dwObj is read as a DIK code, matching the offsets the object records carry. Only wsz[0] and
    // wsz[1] are written; the rest of the string stays as the caller left it.
    auto* text = reinterpret_cast<DIPROPSTRING*>(header);
    text->wsz[0] = DirectInput_KeyNameCharacter(header->dwObj);
    text->wsz[1] = 0;
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice8Imp::SetProperty(const GUID* property, const DIPROPHEADER* header)
{
    if (!header) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::SetProperty( %s ) without a property record",
                Qin_Int_PropertyName(property));
        return E_INVALIDARG;
    }
    // Only DIPROP_BUFFERSIZE is applied; anything else is logged and still returns DI_OK.
    if (DirectInput_PropertyNumber(property) != DIPROP_BUFFERSIZE) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::SetProperty( %s ) unhandled!",
                Qin_Int_PropertyName(property));
        return DI_OK;
    }
    if (!DirectInput_PropertyRecordFits(header, sizeof(DIPROPDWORD), ClassName(), property))
        return DIERR_INVALIDPARAM;
    SetBufferSize(reinterpret_cast<const DIPROPDWORD*>(header)->dwData);
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice8Imp::SetDataFormat(const DIDATAFORMAT* format)
{
    if (HRESULT refused = DirectInput_CheckDataFormat(format, ClassName()))
        return refused;
    // A format equal to c_dfDIKeyboard switches to offsets equal to DIK codes. The old mapping is
    // left in place but is not read while mStandardFormat is set.
    if (DIDATAFORMAT_AreEqual(format, &c_dfDIKeyboard)) {
        Qin_Log(QIN_LOG_DEBUG, "Data format of keyboard device set to default c_dfDIKeyboard format.");
        std::lock_guard<host::LightMutex> guard(mMutex);
        mStandardFormat = true;
        return DI_OK;
    }
    // The receiver reads the mapping on the main thread: it changes under
    // the lock.
    std::lock_guard<host::LightMutex> guard(mMutex);
    mStandardFormat = false;
    mFormat.CopyFrom(*format);
    // Builds a fresh mapping. Entries that are not keys, are not buttons, or have an instance of
    // 256 or more are skipped.
    mKeyMapping.clear();
    DWORD highestOffset = 0;
    for (const DIOBJECTDATAFORMAT& object : mFormat.objects) {
        if (!object.pguid || *object.pguid != GUID_Key) {
            Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::SetDataFormat(): game wants data about "
                                     "something other than key. Ignoring this one.");
            continue;
        }
        if (!(object.dwType & (DIDFT_PSHBUTTON | DIDFT_TGLBUTTON))) {
            Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::SetDataFormat(): game wants data about "
                                     "something other than keyboard button. Ignoring this one.");
            continue;
        }
        // The instance field of dwType is the DIK code. An any-instance entry, whose instance bits
        // are all set, is dropped by the check below.
        DWORD key = (object.dwType >> DIDFT_INSTANCE_SHIFT) & DIDFT_INSTANCE_MASK;
        if (key >= kKeyCount)
            continue;
        highestOffset = std::max(highestOffset, object.dwOfs);
        mKeyMapping.push_back({BYTE(key), object.dwOfs});
    }
    // The packet must reach past the highest mapped offset: with keys at offsets 0 to 9, a
    // dwDataSize of 10 passes and 9 fails. On failure the mapping is emptied and mStandardFormat
    // stays false, so no key gets an item or a state byte. A format with no keys and a dwDataSize
    // of 0 fails the same way.
    if (mFormat.header.dwDataSize > highestOffset)
        return DI_OK;
    mKeyMapping.clear();
    Qin_Log(QIN_LOG_ERROR, "DirectInputKeyboardDevice8Imp::SetDataFormat(): game wants us to set values beyond the "
                           "packet it gives! Disabling keyboard data reporting.");
    return E_INVALIDARG;
}

HRESULT DirectInputKeyboardDevice8Imp::SetCooperativeLevel(HWND window, DWORD flags)
{
    return SetKeyboardCooperativeLevel(window, flags);
}

HRESULT DirectInputKeyboardDevice8Imp::SetKeyboardCooperativeLevel(HWND window, DWORD flags)
{
    if (!window) {
        Qin_Log(QIN_LOG_WARNING, "%s::SetCooperativeLevel() without a window", ClassName());
        return E_HANDLE;
    }
    TextBuffer names;
    Qin_Int_CoopLevelFlagsName(flags, &names);
    Qin_Log(QIN_LOG_DEBUG, "Cooperative level on keyboard device for window 0x%x set to: %s",
            unsigned(reinterpret_cast<std::uintptr_t>(window)), names.Text());
    if (flags & DISCL_EXCLUSIVE)
        Qin_Log(QIN_LOG_WARNING, "Game wants keyboard to be EXCLUSIVE. Currently it doesn't work this way in Qin.");
    if (flags & DISCL_BACKGROUND)
        Qin_Log(QIN_LOG_WARNING, "Game wants keyboard to be BACKGROUND, ie. receive input even when game window "
                                 "isn't in focus. Currently it doesn't work this way in Qin.");
    // The flag takes effect only at the next Acquire, where it goes with the receiver's
    // registration; DISCL_BACKGROUND is logged and otherwise ignored.
    mExclusive = (flags & DISCL_EXCLUSIVE) != 0;
    return DI_OK;
}

void DirectInputKeyboardDevice8Imp::ClearKeyState()
{
    std::lock_guard<host::LightMutex> guard(mMutex);
    std::memset(mKeyState, 0, sizeof mKeyState);
}

HRESULT DirectInputKeyboardDevice8Imp::Acquire()
{
    // A second Acquire changes nothing and answers S_FALSE.
    if (mAcquired)
        return S_FALSE;
    // Keys held before acquisition read as up until they are pressed again. The state is cleared
    // before registering, because registration starts the receiver's calls into ReceiveKey.
    ClearKeyState();
    Qin_Log(QIN_LOG_DEBUG, "DirectInput %d keyboard acquired.", mVersion);
    InputReceivers_RegisterKeyboard(&mReceiver, mExclusive);
    mAcquired = true;
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice8Imp::Unacquire()
{
    if (!mAcquired)
        return S_FALSE;
    InputReceivers_UnregisterKeyboard(&mReceiver);
    Qin_Log(QIN_LOG_DEBUG, "DirectInput %d keyboard unacquired.", mVersion);
    mAcquired = false;
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice8Imp::GetDeviceState(DWORD size, void* data)
{
    if (!mAcquired) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::GetDeviceState() returning DIERR_NOTACQUIRED.");
        return DIERR_NOTACQUIRED;
    }
    if (!data) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::GetDeviceState() returning DIERR_INVALIDPARAM.");
        return E_INVALIDARG;
    }
    auto* packet = static_cast<BYTE*>(data);
    std::lock_guard<host::LightMutex> guard(mMutex);
    if (mStandardFormat) {
        // The standard format copies up to 256 bytes in DIK order, so a 128-byte packet gets codes
        // 0 to 127 only.
        std::memcpy(packet, mKeyState, std::min<DWORD>(size, kKeyCount));
        return DI_OK;
    }
    // A custom format writes one byte for each mapped key whose offset lies below size; other
    // bytes of the packet keep what the caller put there.
    for (const KeyMapping& mapping : mKeyMapping)
        if (mapping.offset < size)
            packet[mapping.offset] = mKeyState[mapping.key];
    return DI_OK;
}

HRESULT DirectInputKeyboardDevice8Imp::GetDeviceData(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                                     DWORD flags)
{
    if (!mAcquired) {
        Qin_Log(QIN_LOG_WARNING, "DirectInputKeyboardDevice8Imp::GetDeviceData() returning DIERR_NOTACQUIRED.");
        return DIERR_NOTACQUIRED;
    }
    // Items come from the buffer that ReceiveKey fills, drained by the base class.
    return DrainItems(itemSize, items, inOutCount, flags);
}
