// The Direct3D subsystem's contexts for a benchmark: the lane's pixel
// format, a shared context and the device's per-thread caches, the calling
// thread's made current; released in order with the object.
#pragma once

#include "d3d9/device/deviceContexts.h"
#include "d3d9/formats/pixelFormats.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"

#include <cstdio>
#include <memory>
#include <thread>

struct BenchContexts {
    BenchContexts()
    {
        host::PixelFormat::Attributes attributes;
        attributes.profile = PixelFormats_PreferredProfile();
        format = host::PixelFormat::Create(attributes);
        shared = format ? host::GLContext::Create(*format, nullptr) : nullptr;
        if (!shared) {
            std::fprintf(stderr, "no OpenGL context\n");
            return;
        }
        contexts = std::make_unique<DeviceContexts>(*format, *shared, nullptr);
        cache = contexts->GetContextCacheForThisThread();
        if (!cache)
            std::fprintf(stderr, "no context cache\n");
    }
    ~BenchContexts()
    {
        contexts.reset();
        host::GLContext::ClearCurrent();
    }
    std::unique_ptr<host::PixelFormat> format;
    std::unique_ptr<host::GLContext> shared;
    std::unique_ptr<DeviceContexts> contexts;
    OpenGLContextCache* cache = nullptr;
};
