// The keyboard as DirectInput names it: host key codes to DIK codes, the
// key objects with their names, and the characters of DIPROP_KEYNAME.
#pragma once

#include "common/wintypes.h"

// The DIK code of a host key code, 0 when the key has none (codes from 128
// up included).
BYTE Qin_KeyCodeToDInput(unsigned hostKeyCode);

// The key object of a DIK code; null for the codes without one.
struct DirectInputKeyObject {
    DWORD type; // DIDFT_PSHBUTTON with the DIK code as instance
    const char* name;
};
const DirectInputKeyObject* DirectInput_KeyObject(unsigned dik);

// The one-character key name: the lower-case letter of a letter key, a
// space for every other code.
WCHAR DirectInput_KeyNameCharacter(unsigned dik);

// The function keys F1 to F10, F11, F12 and F13, in the order the held
// ones are released.
constexpr BYTE kDirectInputFunctionKeys[] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41,
                                             0x42, 0x43, 0x44, 0x57, 0x58, 0x64};
