// DirectInput's structures, constants and results as 32-bit Windows code
// sees them (DirectInput 7 and 8, the ANSI forms).
#pragma once

#include "common/winerror.h"
#include "common/wintypes.h"

#include <cstddef>

// One object of a data format: which object (by type GUID and type bits)
// lands at which offset of the game's data packet.
struct DIOBJECTDATAFORMAT {
    // Left null, the entry matches by dwType alone, so any object of the wanted type and instance
    // fits.
    const GUID* pguid; // null: any object of the type
    // Byte offset in the game's data packet where this object's value is written; it has to lie
    // inside DIDATAFORMAT::dwDataSize.
    DWORD dwOfs;
    // The low byte is a DIDFT_ type, bits 8 to 23 an instance number, and DIDFT_OPTIONAL may be
    // ORed in at the top.
    DWORD dwType;
    DWORD dwFlags;
};
// A 32-bit pointer and three DWORDs make 16 bytes. With a wider pointer this check fails, so the
// header builds only for 4-byte pointers.
static_assert(sizeof(DIOBJECTDATAFORMAT) == 16);

struct DIDATAFORMAT {
    DWORD dwSize; // 24
    DWORD dwObjSize; // 16
    // DIDF_ABSAXIS or DIDF_RELAXIS: the mode the packet's axes report in.
    DWORD dwFlags;
    DWORD dwDataSize; // bytes of the packet GetDeviceState fills
    // Number of entries rgodf points to, each dwObjSize bytes apart.
    DWORD dwNumObjs;
    DIOBJECTDATAFORMAT* rgodf;
};
static_assert(sizeof(DIDATAFORMAT) == 24);
// The packet size sits at 12 and the object array at 20 because the first four fields are DWORDs.
static_assert(offsetof(DIDATAFORMAT, dwDataSize) == 12 && offsetof(DIDATAFORMAT, rgodf) == 20);

// One buffered item. DirectInput 3 games read only the first 16 bytes.
struct DIDEVICEOBJECTDATA {
    DWORD dwOfs;
    DWORD dwData;
    DWORD dwTimeStamp;
    DWORD dwSequence;
    // Pointer-sized, so 4 bytes here: the 16 bytes a DirectInput 3 game reads, plus this field,
    // make the asserted 20.
    UINT_PTR uAppData;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 20);

struct DIDEVCAPS {
    DWORD dwSize; // 44
    DWORD dwFlags;
    DWORD dwDevType;
    DWORD dwAxes;
    DWORD dwButtons;
    DWORD dwPOVs;
    DWORD dwFFSamplePeriod;
    DWORD dwFFMinTimeResolution;
    DWORD dwFirmwareRevision;
    DWORD dwHardwareRevision;
    DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

// Counts characters, not bytes. It is 260 CHARs in the A structures and 260 WCHARs, 520 bytes, in
// DIPROPSTRING.
constexpr int kDirectInputNameLength = 260;

struct DIDEVICEINSTANCEA {
    DWORD dwSize; // 580
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    CHAR tszInstanceName[kDirectInputNameLength];
    CHAR tszProductName[kDirectInputNameLength];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);
// The offsets follow the packing: 4 + 16 + 16 = 36 for dwDevType, 40 for the first name, 40 + 2 ×
// 260 = 560 for guidFFDriver, then 576 + 2 = 578 for wUsage and 580 in all.
static_assert(offsetof(DIDEVICEINSTANCEA, dwDevType) == 36 && offsetof(DIDEVICEINSTANCEA, tszInstanceName) == 40 &&
              offsetof(DIDEVICEINSTANCEA, guidFFDriver) == 560 && offsetof(DIDEVICEINSTANCEA, wUsage) == 578);

struct DIDEVICEOBJECTINSTANCEA {
    DWORD dwSize; // 316
    GUID guidType;
    DWORD dwOfs;
    DWORD dwType;
    DWORD dwFlags;
    CHAR tszName[kDirectInputNameLength];
    DWORD dwFFMaxForce;
    DWORD dwFFForceResolution;
    WORD wCollectionNumber;
    WORD wDesignatorIndex;
    WORD wUsagePage;
    WORD wUsage;
    DWORD dwDimension;
    WORD wExponent;
    WORD wReportId;
};
static_assert(sizeof(DIDEVICEOBJECTINSTANCEA) == 316);
// tszName comes after 4 + 16 + 3 × 4 = 32 bytes. Since 32 + 260 = 292 is already 4-aligned,
// dwFFMaxForce needs no padding.
static_assert(offsetof(DIDEVICEOBJECTINSTANCEA, tszName) == 32 && offsetof(DIDEVICEOBJECTINSTANCEA, dwFFMaxForce) == 292);

struct DIPROPHEADER {
    // Size of the whole property structure this header starts: 20 for DIPROPDWORD, 24 for
    // DIPROPRANGE, 536 for DIPROPSTRING.
    DWORD dwSize;
    DWORD dwHeaderSize; // 16
    // Read as dwHow says: an offset with DIPH_BYOFFSET, an object ID with DIPH_BYID, and zero with
    // DIPH_DEVICE.
    DWORD dwObj;
    DWORD dwHow;
};
static_assert(sizeof(DIPROPHEADER) == 16);

struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
static_assert(sizeof(DIPROPDWORD) == 20);

struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};
static_assert(sizeof(DIPROPRANGE) == 24);

struct DIPROPSTRING {
    DIPROPHEADER diph;
    // A 16-byte header plus 260 two-byte WCHARs: 16 + 520 = 536.
    WCHAR wsz[kDirectInputNameLength];
};
static_assert(sizeof(DIPROPSTRING) == 536);

struct DIMOUSESTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    // One byte per button; a pressed button has the high bit set.
    BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16);

using LPDIENUMDEVICESCALLBACKA = BOOL(WINAPI*)(const DIDEVICEINSTANCEA* instance, void* ref);
using LPDIENUMDEVICEOBJECTSCALLBACKA = BOOL(WINAPI*)(const DIDEVICEOBJECTINSTANCEA* object, void* ref);

// An enumeration callback returns one of these. DIENUM_STOP ends the walk early; DIENUM_CONTINUE
// asks for the next item.
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

// Object types (the low byte) and bits of DIOBJECTDATAFORMAT::dwType.
constexpr DWORD DIDFT_RELAXIS = 0x01;
constexpr DWORD DIDFT_ABSAXIS = 0x02;
// DIDFT_AXIS is RELAXIS | ABSAXIS, so dwType & DIDFT_AXIS matches either kind. DIDFT_BUTTON is
// likewise PSHBUTTON | TGLBUTTON: 0x04 | 0x08 = 0x0C.
constexpr DWORD DIDFT_AXIS = 0x03;
constexpr DWORD DIDFT_PSHBUTTON = 0x04;
constexpr DWORD DIDFT_TGLBUTTON = 0x08;
constexpr DWORD DIDFT_BUTTON = 0x0C;
constexpr DWORD DIDFT_POV = 0x10;
constexpr DWORD DIDFT_COLLECTION = 0x40;
// All 16 instance bits: DIDFT_INSTANCE_MASK << DIDFT_INSTANCE_SHIFT = 0xFFFF << 8. Instance 1 of a
// push button is (1 << 8) | 0x04 = 0x104.
constexpr DWORD DIDFT_ANYINSTANCE = 0x00FFFF00;
// An object marked with the top bit may be absent from the device without failing the data format.
constexpr DWORD DIDFT_OPTIONAL = 0x80000000;
constexpr DWORD DIDFT_INSTANCE_SHIFT = 8;
constexpr DWORD DIDFT_INSTANCE_MASK = 0xFFFF;

constexpr DWORD DIDF_ABSAXIS = 1;
constexpr DWORD DIDF_RELAXIS = 2;

constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;
constexpr DWORD DISCL_NOWINKEY = 0x10;

// Makes GetDeviceData return buffered items without removing them.
constexpr DWORD DIGDD_PEEK = 1;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;

// How a property names its object.
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;
constexpr DWORD DIPH_BYUSAGE = 3;

// Properties are small numbers passed where a GUID pointer goes.
constexpr DWORD DIPROP_BUFFERSIZE = 1;
constexpr DWORD DIPROP_AXISMODE = 2;
constexpr DWORD DIPROP_GRANULARITY = 3;
constexpr DWORD DIPROP_RANGE = 4;
constexpr DWORD DIPROP_DEADZONE = 5;
constexpr DWORD DIPROP_SATURATION = 6;
constexpr DWORD DIPROP_FFGAIN = 7;
constexpr DWORD DIPROP_AUTOCENTER = 9;
constexpr DWORD DIPROP_CALIBRATIONMODE = 10;
constexpr DWORD DIPROP_CALIBRATION = 11;
constexpr DWORD DIPROP_INSTANCENAME = 13;
constexpr DWORD DIPROP_PRODUCTNAME = 14;
constexpr DWORD DIPROP_CPOINTS = 21;
constexpr DWORD DIPROP_APPDATA = 22;
constexpr DWORD DIPROP_KEYNAME = 20;

// Device classes and types of EnumDevices and dwDevType.
constexpr DWORD DI8DEVCLASS_ALL = 0;
constexpr DWORD DI8DEVCLASS_DEVICE = 1;
constexpr DWORD DI8DEVCLASS_POINTER = 2;
constexpr DWORD DI8DEVCLASS_KEYBOARD = 3;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DI8DEVTYPE_MOUSE = 0x12;
constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;
constexpr DWORD DI8DEVTYPE_GAMEPAD = 0x15;
constexpr DWORD DI8DEVTYPE_KEYBOARD = 0x13;
constexpr DWORD DIDEVTYPE_MOUSE = 2;
constexpr DWORD DIDEVTYPE_KEYBOARD = 3;

// The version a game names at creation, with the major number in the high byte.
constexpr DWORD kDirectInputVersion7 = 0x0700;
constexpr DWORD kDirectInputVersion8 = 0x0800;

constexpr HRESULT DI_OK = S_OK;
// DI_BUFFEROVERFLOW and DI_NOEFFECT share S_FALSE, so the value alone does not tell them apart;
// both count as success.
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001E);
constexpr HRESULT DIERR_NOMOREITEMS = static_cast<HRESULT>(0x80070103);
// An alias, so it compares equal to DIERR_OBJECTNOTFOUND.
constexpr HRESULT DIERR_NOTFOUND = DIERR_OBJECTNOTFOUND;
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000C);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047E);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110);
