// What the fixed-function key analysis reads, taken from the device's
// state record: the render and stage states it keys on, the textures bound
// to samplers 0 to 7 (their type and format asked through their COM
// interfaces) and the current vertex declaration's attributes.
#pragma once

#include "d3d9/device/deviceState.h"
#include "d3d9/shaders/fixedFunction.h"

#include <atomic>

FixedFunctionState Device_FixedFunctionState(const Qin_Direct3DDeviceState& state);

// The same inputs as held for comparison: a draw whose inputs match the
// last draw's has the last draw's keys (given the same light counts and
// alpha test), so the analysis and the cache lookups can be skipped. The
// declaration is held by address: its owner forgets the inputs when a
// declaration goes, as another may come at the same address.
struct FixedFunctionInputs {
    // Cleared by whichever thread releases a declaration, read by the
    // drawing thread.
    std::atomic<bool> valid{false};
    DWORD renderStates[15] = {};
    DWORD stages[kDeviceTextureStages][kDeviceTextureStageStates] = {};
    FixedFunctionTexture textures[kDeviceTextureStages] = {};
    const void* declaration = nullptr;
};
// Whether `held` holds the record's inputs now; when not, it is made to.
bool Device_FixedFunctionInputsHeld(const Qin_Direct3DDeviceState& state, FixedFunctionInputs* held);
