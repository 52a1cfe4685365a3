/*
 * Gives every DirectInput device a default answer for each operation, almost all DI_OK with
 * nothing written. The buffered subclass routes buffer size changes and GetDeviceData through
 * mBuffer under mMutex. The notification event is kept in an atomic, so NotifyChange can read it
 * without that lock. Free helpers serve the devices' SetDataFormat, GetCapabilities and property
 * paths. DirectInput_CheckDataFormat must pass before DirectInputDataFormat::CopyFrom reads a
 * game's objects; formats are compared against c_dfDIKeyboard, property records are size-checked,
 * and properties and cooperative levels are named for log lines.
 */
#include "dinput8/deviceBase.h"

#include "common/guids.h"
#include "common/logging.h"
#include "common/TextBuffer_HelperClass.h"
#include "kernel32/process/process.h"
#include "kernel32/threads/synchronisationPrimitives.h"

#include <array>
#include <cstring>

namespace {

// Used for both the object count and the byte size of the keyboard format: one byte per key.
constexpr DWORD kKeyboardKeys = 256;
// The keyboard's 256 keys are the most objects a published format names.
constexpr DWORD kMaximumFormatObjects = 4096;

// Key i gets GUID_Key, offset i and an optional button type carrying i as its instance. Key 30,
// for example, gets offset 30 and DIDFT_OPTIONAL | DIDFT_BUTTON | (30 << DIDFT_INSTANCE_SHIFT),
// with flags 0.
std::array<DIOBJECTDATAFORMAT, kKeyboardKeys> MakeKeyboardObjects()
{
    std::array<DIOBJECTDATAFORMAT, kKeyboardKeys> objects{};
    for (DWORD key = 0; key < kKeyboardKeys; ++key)
        objects[key] = {&GUID_Key, key, DIDFT_OPTIONAL | DIDFT_BUTTON | (key << DIDFT_INSTANCE_SHIFT), 0};
    return objects;
}

// Built once at static initialization; c_dfDIKeyboard points into this array, so the array must
// outlive every use of that format.
std::array<DIOBJECTDATAFORMAT, kKeyboardKeys> c_dfKeyboardDataStructs = MakeKeyboardObjects();

struct PropertyName {
    DWORD number;
    const char* name;
};

// Looked up by number, not GUID, because games pass these properties as small numbers in the GUID
// pointer. Numbers missing here, such as 8 or 12, come out as "unknown".
constexpr PropertyName kPropertyNames[] = {
    {1, "DIPROP_BUFFERSIZE"},    {2, "DIPROP_AXISMODE"},       {3, "DIPROP_GRANULARITY"},
    {4, "DIPROP_RANGE"},         {5, "DIPROP_DEADZONE"},       {6, "DIPROP_SATURATION"},
    {7, "DIPROP_FFGAIN"},        {9, "DIPROP_AUTOCENTER"},     {10, "DIPROP_CALIBRATIONMODE"},
    {11, "DIPROP_CALIBRATION"},  {13, "DIPROP_INSTANCENAME"},  {14, "DIPROP_PRODUCTNAME"},
    {21, "DIPROP_CPOINTS"},      {22, "DIPROP_APPDATA"},
};

struct FlagName {
    DWORD flag;
    const char* name;
};

// Names are joined in this order, whatever order the bits have in the flags.
constexpr FlagName kCoopLevelNames[] = {
    {DISCL_BACKGROUND, "DISCL_BACKGROUND"}, {DISCL_EXCLUSIVE, "DISCL_EXCLUSIVE"},
    {DISCL_FOREGROUND, "DISCL_FOREGROUND"}, {DISCL_NONEXCLUSIVE, "DISCL_NONEXCLUSIVE"},
    {DISCL_NOWINKEY, "DISCL_NOWINKEY"},
};

} // namespace

// 256 bytes of data described by 256 objects, with DIDF_RELAXIS as its flags.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), sizeof(DIOBJECTDATAFORMAT), DIDF_RELAXIS, kKeyboardKeys,
                                     kKeyboardKeys, c_dfKeyboardDataStructs.data()};

// mOwnInterface is a reference, so the IID passed here must live as long as the device.
DirectInputDevice8Imp::DirectInputDevice8Imp(const char* className, void* wrapper, const IID& ownInterface)
    : ComImp(className, wrapper), mOwnInterface(ownInterface)
{
}

// A null out gives E_POINTER with nothing written. A null riid skips the local match and goes to
// ComImp::QueryInterface. On a match the reference is added before the wrapper is handed out, so
// the caller owns one.
HRESULT DirectInput_QueryInterface(ComImp& object, const IID& ownInterface, const IID* riid, void** out)
{
    if (!out)
        return E_POINTER;
    if (riid && (*riid == IID_IUnknown || *riid == ownInterface)) {
        object.AddRef();
        *out = object.Wrapper();
        return S_OK;
    }
    return object.ComImp::QueryInterface(riid, out);
}

// The device's own IID, fixed at construction, is what makes this differ between devices.
HRESULT DirectInputDevice8Imp::QueryInterface(const IID* riid, void** object)
{
    return DirectInput_QueryInterface(*this, mOwnInterface, riid, object);
}

// From here on, each default leaves its arguments untouched and reports success. GetDeviceData and
// GetForceFeedbackState are the exceptions.
HRESULT DirectInputDevice8Imp::GetCapabilities(DIDEVCAPS*)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA, void*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::GetProperty(const GUID*, DIPROPHEADER*)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::SetProperty(const GUID*, const DIPROPHEADER*)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::Acquire()
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::Unacquire()
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::GetDeviceState(DWORD, void*)
{
    return DI_OK;
}

// Reports zero items when a count is given, so a caller that loops on the count sees an empty
// buffer; a null count is ignored.
HRESULT DirectInputDevice8Imp::GetDeviceData(DWORD, DIDEVICEOBJECTDATA*, DWORD* inOutCount, DWORD)
{
    if (inOutCount)
        *inOutCount = 0;
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::SetDataFormat(const DIDATAFORMAT*)
{
    return DI_OK;
}

// Atomic, because NotifyChange reads it from other threads without the device mutex. A null handle
// turns notification off, since NotifyChange skips a null event.
HRESULT DirectInputDevice8Imp::SetEventNotification(HANDLE event)
{
    mEvent.store(event);
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::SetCooperativeLevel(HWND, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::GetObjectInfo(DIDEVICEOBJECTINSTANCEA*, DWORD, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::GetDeviceInfo(DIDEVICEINSTANCEA*)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::RunControlPanel(HWND, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::Initialize(HINSTANCE, DWORD, const GUID*)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::CreateEffect(const GUID*, const void*, void**, void*)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::EnumEffects(void*, void*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::GetEffectInfo(void*, const GUID*)
{
    return DI_OK;
}

// The one default that reports failure rather than DI_OK.
HRESULT DirectInputDevice8Imp::GetForceFeedbackState(DWORD*)
{
    return E_NOTIMPL;
}

HRESULT DirectInputDevice8Imp::SendForceFeedbackCommand(DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::EnumCreatedEffectObjects(void*, void*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::Escape(void*)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::Poll()
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::SendDeviceData(DWORD, const DIDEVICEOBJECTDATA*, DWORD*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::EnumEffectsInFile(const char*, void*, void*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::WriteEffectToFile(const char*, DWORD, void*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::BuildActionMap(void*, const char*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::SetActionMap(void*, const char*, DWORD)
{
    return DI_OK;
}

HRESULT DirectInputDevice8Imp::GetImageInfo(void*)
{
    return DI_OK;
}

// Kept out of line so the header need not include the event functions NotifyChange reaches through
// it.
void DirectInputDevice8Imp::Signal(HANDLE event)
{
    Qin_SetEvent(event);
}

// Takes mMutex because DrainItems reads the same buffer. The capacity change and any drain never
// overlap.
void DirectInputBufferedDevice8Imp::SetBufferSize(DWORD items)
{
    Qin_Log(QIN_LOG_DEBUG, "%s::SetProperty( DIPROP_BUFFERSIZE ) to %d.", ClassName(), int(items));
    std::lock_guard<host::LightMutex> guard(mMutex);
    mBuffer.SetCapacity(items);
}

// A null count is refused before the lock is taken. Drain then writes up to *inOutCount items and
// sets the count it wrote, while the mutex is held.
HRESULT DirectInputBufferedDevice8Imp::DrainItems(DWORD itemSize, DIDEVICEOBJECTDATA* items, DWORD* inOutCount,
                                                  DWORD flags)
{
    if (!inOutCount) {
        Qin_Log(QIN_LOG_WARNING, "%s::GetDeviceData() without an item count", ClassName());
        return E_INVALIDARG;
    }
    std::lock_guard<host::LightMutex> guard(mMutex);
    return mBuffer.Drain(itemSize, items, inOutCount, flags);
}

// Version 8 demands dwSize equal to sizeof(DIDEVCAPS) and refuses anything else before touching
// the record. With dwSize 20, for example, the result is E_INVALIDARG and the record is unchanged.
// Version 7 skips the check and the zeroing leaves dwSize at 0.
HRESULT DirectInput_Capabilities(DIDEVCAPS* caps, const DirectInputCapabilities& values, int version,
                                 const char* className)
{
    if (!caps)
        return E_POINTER;
    bool sized = version >= 8;
    if (sized && caps->dwSize != sizeof(DIDEVCAPS)) {
        Qin_Log(QIN_LOG_WARNING, "%s::GetCapabilities(): dwSize %u, not 44", className, caps->dwSize);
        return E_INVALIDARG;
    }
    std::memset(caps, 0, sizeof *caps);
    if (sized)
        caps->dwSize = sizeof *caps;
    caps->dwFlags = values.flags;
    caps->dwDevType = values.devType;
    caps->dwAxes = values.axes;
    caps->dwButtons = values.buttons;
    return DI_OK;
}

// Scalar fields first, then the GUIDs. Two null GUIDs are equal, exactly one null is unequal, and
// two present GUIDs are compared by content, so copies of GUID_Key at different addresses match.
bool DIOBJECTDATAFORMAT_AreEqual(const DIOBJECTDATAFORMAT* a, const DIOBJECTDATAFORMAT* b)
{
    if (a->dwOfs != b->dwOfs || a->dwType != b->dwType || a->dwFlags != b->dwFlags)
        return false;
    if (!a->pguid || !b->pguid)
        return !a->pguid && !b->pguid;
    return *a->pguid == *b->pguid;
}

// Header fields must match first. With zero objects the arrays are never looked at, so differing
// pointers still compare equal. With objects, a null array is equal only to another null array.
bool DIDATAFORMAT_AreEqual(const DIDATAFORMAT* a, const DIDATAFORMAT* b)
{
    if (a->dwSize != b->dwSize || a->dwObjSize != b->dwObjSize || a->dwFlags != b->dwFlags ||
        a->dwDataSize != b->dwDataSize || a->dwNumObjs != b->dwNumObjs)
        return false;
    if (a->dwNumObjs == 0)
        return true;
    if (!a->rgodf || !b->rgodf)
        return a->rgodf == b->rgodf;
    const auto* first = reinterpret_cast<const unsigned char*>(a->rgodf);
    const auto* second = reinterpret_cast<const unsigned char*>(b->rgodf);
    for (DWORD i = 0; i < a->dwNumObjs; ++i) {
        // The offset is widened before multiplying, so a large index cannot wrap a DWORD. Object 3
        // sits at byte 3 * sizeof(DIOBJECTDATAFORMAT) in both arrays.
        size_t step = size_t(i) * sizeof(DIOBJECTDATAFORMAT);
        if (!DIOBJECTDATAFORMAT_AreEqual(reinterpret_cast<const DIOBJECTDATAFORMAT*>(first + step),
                                         reinterpret_cast<const DIOBJECTDATAFORMAT*>(second + step)))
            return false;
    }
    return true;
}

// The pointer value itself is the number: a property passed as 4 gives "DIPROP_RANGE". A real GUID
// address gives "unknown" unless its low 32 bits equal a listed number.
const char* Qin_Int_PropertyName(const GUID* property)
{
    DWORD number = DirectInput_PropertyNumber(property);
    for (const PropertyName& entry : kPropertyNames)
        if (entry.number == number)
            return entry.name;
    return "unknown";
}

// Appends to text; it does not reset it. DISCL_FOREGROUND | DISCL_EXCLUSIVE appends
// "DISCL_EXCLUSIVE|DISCL_FOREGROUND". Bits with no entry are dropped, and flags with no named bit
// set append "0".
void Qin_Int_CoopLevelFlagsName(DWORD flags, TextBuffer* text)
{
    bool any = false;
    for (const FlagName& entry : kCoopLevelNames) {
        if (!(flags & entry.flag))
            continue;
        text->AddText("%s%s", any ? "|" : "", entry.name);
        any = true;
    }
    if (!any)
        text->AddText("0");
}

// Both conditions must hold. The header size must be exactly the standard one, and dwSize must
// cover the whole record. A dwSize of 16 against a recordSize of 20 is refused and logged.
bool DirectInput_PropertyRecordFits(const DIPROPHEADER* header, DWORD recordSize, const char* className,
                                    const GUID* property)
{
    if (header->dwHeaderSize == sizeof(DIPROPHEADER) && header->dwSize >= recordSize)
        return true;
    Qin_Log(QIN_LOG_WARNING, "%s: %s record of %u bytes with a header of %u refused (%u bytes and a header of %u "
                             "expected)", className, Qin_Int_PropertyName(property), header->dwSize,
            header->dwHeaderSize, recordSize, unsigned(sizeof(DIPROPHEADER)));
    return false;
}

// The order matters. The object size is known good before the count is trusted. The count is
// capped at 4096 before it is multiplied by the object size, so the read-check length cannot
// overflow. A zero count skips the read check, so a null array with no objects passes.
HRESULT DirectInput_CheckDataFormat(const DIDATAFORMAT* format, const char* className)
{
    if (!format || format->dwSize != sizeof(DIDATAFORMAT))
        return DIERR_INVALIDPARAM;
    if (format->dwObjSize != sizeof(DIOBJECTDATAFORMAT)) {
        Qin_Log(QIN_LOG_ERROR, "Unexpected object size in new data format in %s::SetDataFormat()! Can't interpret "
                               "that structure.", className);
        return DIERR_INVALIDPARAM;
    }
    if (format->dwNumObjs > kMaximumFormatObjects) {
        Qin_Log(QIN_LOG_WARNING, "%s::SetDataFormat(): %u objects refused (at most %u)", className,
                format->dwNumObjs, kMaximumFormatObjects);
        return DIERR_INVALIDPARAM;
    }
    if (format->dwNumObjs && Qin_IsBadReadPtr(format->rgodf, format->dwNumObjs * sizeof(DIOBJECTDATAFORMAT))) {
        Qin_Log(QIN_LOG_WARNING, "%s::SetDataFormat(): the %u objects at %p cannot be read", className,
                format->dwNumObjs, static_cast<const void*>(format->rgodf));
        return DIERR_INVALIDPARAM;
    }
    return DI_OK;
}

// Replaces any earlier copy: header, objects and GUIDs are all rebuilt.
void DirectInputDataFormat::CopyFrom(const DIDATAFORMAT& format)
{
    header = format;
    objects.clear();
    guids.clear();
    if (format.rgodf && format.dwNumObjs) {
        objects.assign(format.rgodf, format.rgodf + format.dwNumObjs);
        // Reserving one GUID per object means push_back never reallocates. Without it, earlier
        // pguid pointers into guids would dangle once the vector grew.
        guids.reserve(objects.size());
        for (DIOBJECTDATAFORMAT& object : objects) {
            if (!object.pguid)
                continue;
            guids.push_back(*object.pguid);
            // Repoints the object at this copy's GUID, so the game may free its own afterwards.
            object.pguid = &guids.back();
        }
    }
    // Rewritten to match the copy. A null rgodf with a nonzero count leaves the header at zero
    // objects, and rgodf points at this copy's array rather than the game's.
    header.dwNumObjs = DWORD(objects.size());
    header.rgodf = objects.data();
}
