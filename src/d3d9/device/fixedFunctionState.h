// What the fixed-function key analysis reads, taken from the device's
// state record: the render and stage states it keys on, the textures bound
// to samplers 0 to 7 (their type and format asked through their COM
// interfaces) and the current vertex declaration's attributes.
#pragma once

#include "d3d9/device/deviceState.h"
#include "d3d9/shaders/fixedFunction.h"

FixedFunctionState Device_FixedFunctionState(const Qin_Direct3DDeviceState& state);
