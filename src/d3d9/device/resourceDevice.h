// What a resource keeps of its device: the COM wrapper GetDevice hands
// out, the pools and zero-fill block (deviceResources.h) and the OpenGL
// contexts (deviceContexts.h). The device makes one of these for every
// resource it creates; tests make them without a device object.
#pragma once

#include "common/wind3d9.h"
#include "d3d9/gl/qinBuffer.h"

class DeviceContexts;
class DeviceResources;

struct ResourceDevice {
    ResourceDevice() = default;
    explicit ResourceDevice(IDirect3DDevice9* wrapper, DeviceResources* resources = nullptr,
                            DeviceContexts* contexts = nullptr)
        : wrapper(wrapper), resources(resources), contexts(contexts)
    {
    }

    IDirect3DDevice9* wrapper = nullptr;
    DeviceResources* resources = nullptr;
    // Null for resources that never touch OpenGL (plain surfaces made
    // without a device, in tests).
    DeviceContexts* contexts = nullptr;
    // The device's frame count (Present moves it), for the buffers' fences.
    const unsigned* frameCounter = nullptr;
    // Which buffer strategy, and what it may use.
    bool coreBuffers = true;
    BufferFlags bufferFlags;
};
