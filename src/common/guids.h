// GUID text for log lines, and the runtime's own GUIDs. Published Windows
// identifiers are declared by the subsystems that answer them.
#pragma once

#include "common/wintypes.h"

constexpr int kGuidTextLength = 38;

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", lower case; `out` holds 39 bytes.
int Qin_GUID_To_Text(const GUID* guid, char* out);
// "{ <guid>, <pid> }"; `out` holds 64 bytes.
int Qin_PropertyKey_To_Text(const PROPERTYKEY* key, char* out);

extern const GUID Qin_NULL_GUID;
extern const GUID GUID_QinDisplayAdapter;
extern const GUID GUID_DP8SP_QIN_DUMMY_TCPIP;
extern const GUID IID_DDRAW_PRIMARY_DEVICE;
extern const GUID GUID_QinGamepad;
extern const GUID GUID_QinKeyboard;
extern const GUID GUID_QinMouse;
extern const GUID Qin_Sound_Driver_GUID;
extern const GUID Qin_Sound_Capture_Driver_GUID;
