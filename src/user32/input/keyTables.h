// The tables between the host's key codes (keyboard positions 0 to 127),
// PC scan codes and Windows virtual keys, and the names of keys.
#pragma once

#include "common/wintypes.h"

// The scan code of a host key code (above 0xFF: an extended key), -1
// outside 0 to 127.
int Qin_KeyCodeToScanCode(unsigned long code);
// The virtual key of a host key code, 0 outside 0 to 127.
int Qin_KeyCodeToVirtualKey(unsigned long code);

// The host key code that gives a virtual key (with a scan code: one of
// that scan code or of any), 127 ("no key") when none does.
constexpr unsigned kNoHostKey = 127;
unsigned Qin_Int_DetermineKeyCode(unsigned virtualKey, unsigned scanCode);
// The same for scan code 0, from a table built once.
unsigned KeyTables_HostKeyOfVirtualKey(unsigned virtualKey);

// MapVirtualKey's two tables; 0 where nothing maps, and for codes above 255.
unsigned KeyTables_VirtualKeyToScanCode(unsigned virtualKey);
unsigned KeyTables_ScanCodeToVirtualKey(unsigned scanCode);

// The name of a scan code, of an extended key when `extended`; null
// where there is none.
const char16_t* KeyTables_KeyName(unsigned scanCode, bool extended);
