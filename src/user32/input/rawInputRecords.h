// What the raw-input operations share: the two emulated devices and the
// one way a record reaches the game.
#pragma once

#include "common/winrawinput.h"

enum class RawInputDevice { Keyboard, Mouse };

// A record with its header filled for the device.
RAWINPUT RawInput_NewRecord(RawInputDevice device);
// Queues the record and posts WM_INPUT to the device's target window, or
// to the focus window without one; with neither the record is dropped.
void RawInput_Deploy(const RAWINPUT& record, RawInputDevice device);
