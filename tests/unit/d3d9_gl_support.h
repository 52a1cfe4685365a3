// What the Direct3D OpenGL tests share: the lane's profile, a device's
// contexts made without a window, and a counting layer over the lane's
// function table.
#pragma once

#include "d3d9/device/deviceContexts.h"
#include "d3d9/formats/pixelFormats.h"
#include "d3d9/gl/glTable.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace d3dtest {

inline host::GLProfile Lane()
{
    return PixelFormats_PreferredProfile();
}

// The device's side of OpenGL: its pixel format, shared context and the
// per-thread caches; the calling thread presents (without a view).
struct TestDevice {
    TestDevice()
    {
        host::PixelFormat::Attributes attributes;
        attributes.profile = Lane();
        format = host::PixelFormat::Create(attributes);
        if (!format)
            throw std::runtime_error("no pixel format of the lane's profile");
        shared = host::GLContext::Create(*format, nullptr);
        if (!shared)
            throw std::runtime_error("no shared context of the lane's profile");
        contexts = std::make_unique<DeviceContexts>(*format, *shared, nullptr, std::this_thread::get_id());
    }
    ~TestDevice()
    {
        contexts.reset();
        host::GLContext::ClearCurrent();
    }
    std::unique_ptr<host::PixelFormat> format;
    std::unique_ptr<host::GLContext> shared;
    std::unique_ptr<DeviceContexts> contexts;
};

// Calls per entry name, counted while a CountingGL lives.
inline std::map<std::string, int>& Calls()
{
    static std::map<std::string, int> calls;
    return calls;
}

template <typename Tag, typename Function>
struct CountingEntry;

template <typename Tag, typename Result, typename... Arguments>
struct CountingEntry<Tag, Result (*)(Arguments...)> {
    static inline Result (*sReal)(Arguments...) = nullptr;
    static Result Call(Arguments... arguments)
    {
        ++Calls()[Tag::kName];
        return sReal(arguments...);
    }
};

#define QIN_COUNTING_TAG(type, name, version, extension) \
    struct CountTag##name {                              \
        static constexpr const char* kName = #name;      \
    };
QIN_D3D_GL_FUNCTIONS(QIN_COUNTING_TAG)
#undef QIN_COUNTING_TAG

// Replaces every entry of the lane's table by one that counts, for the
// object's life. Single-threaded use only.
class CountingGL {
public:
    CountingGL() : mTable(D3DGL_MutableProfile(Lane())->functions), mSaved(mTable)
    {
        Calls().clear();
#define QIN_COUNTING_INSTALL(type, name, version, extension)          \
    if (mTable.name) {                                               \
        CountingEntry<CountTag##name, type>::sReal = mTable.name;    \
        mTable.name = &CountingEntry<CountTag##name, type>::Call;    \
    }
        QIN_D3D_GL_FUNCTIONS(QIN_COUNTING_INSTALL)
#undef QIN_COUNTING_INSTALL
    }
    ~CountingGL() { mTable = mSaved; }
    CountingGL(const CountingGL&) = delete;
    CountingGL& operator=(const CountingGL&) = delete;

    int operator[](const char* name) const { return Calls()[name]; }
    void Reset() const { Calls().clear(); }
    const D3DGLFunctions& Real() const { return mSaved; }

private:
    D3DGLFunctions& mTable;
    D3DGLFunctions mSaved;
};

} // namespace d3dtest
