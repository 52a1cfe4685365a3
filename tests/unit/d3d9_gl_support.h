// What the Direct3D OpenGL tests share: the lane's profile, a device's
// contexts made without a window, a counting layer over the lane's
// function table, the log's lines, and texture levels made the way the
// textures make them.
#pragma once

#include "common/logging.h"
#include "d3d9/device/deviceContexts.h"
#include "d3d9/device/deviceResources.h"
#include "d3d9/formats/pixelFormats.h"
#include "d3d9/gl/glTable.h"
#include "host/glcontext.h"
#include "host/pixelformat.h"
#include "d3d9/resources/surfaceWrapper.h"
#include "d3d9/resources/surfaceContainer.h"
#include "memory_test_support.h"
#include "test_support.h"

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace d3dtest {

inline host::GLProfile Lane()
{
    return PixelFormats_PreferredProfile();
}

// The device's side of OpenGL: its pixel format, shared context and the
// per-thread caches; the calling thread presents (into `view`, when given).
struct TestDevice {
    explicit TestDevice(host::View* view = nullptr)
    {
        host::PixelFormat::Attributes attributes;
        attributes.profile = Lane();
        format = host::PixelFormat::Create(attributes);
        if (!format)
            throw std::runtime_error("no pixel format of the lane's profile");
        shared = host::GLContext::Create(*format, nullptr);
        if (!shared)
            throw std::runtime_error("no shared context of the lane's profile");
        contexts = std::make_unique<DeviceContexts>(*format, *shared, view);
    }
    ~TestDevice()
    {
        contexts.reset();
        host::GLContext::ClearCurrent();
    }
    std::unique_ptr<host::PixelFormat> format;
    std::unique_ptr<host::GLContext> shared;
    std::unique_ptr<DeviceContexts> contexts;
    DeviceResources pools;

    ResourceDevice ForResources() { return ResourceDevice{nullptr, &pools, contexts.get()}; }
    OpenGLContextCache& Cache() { return *contexts->GetContextCacheForThisThread(); }
};

// The log of the test's own data folder, at warning level and up while
// the object lives.
class LogWatch {
public:
    LogWatch() : mPrevious(Qin_SetLogLevel(QIN_LOG_WARNING)) {}
    ~LogWatch() { Qin_SetLogLevel(mPrevious); }
    LogWatch(const LogWatch&) = delete;
    LogWatch& operator=(const LogWatch&) = delete;

    // Lines holding `text`.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : ReadLines(mFolder.LogPath()))
            count += line.find(text) != std::string::npos;
        return count;
    }
    int Lines() const { return int(ReadLines(mFolder.LogPath()).size()); }

private:
    ScopedDataFolder mFolder;
    int mPrevious;
};

// A small 2D container the surfaces are tested with alone: its OpenGL
// copies (made on first use, every level's storage the surfaces give) and
// the dirty rectangles the levels report.
class TestLevels final : public SurfaceContainer {
public:
    TestLevels(DeviceContexts& contexts, UINT levels, void* wrapper = nullptr)
        : mContexts(contexts), mLevels(levels), mWrapper(wrapper)
    {
    }
    ~TestLevels()
    {
        if (mTextures[0])
            mContexts.RenderTextureDeleted(mTextures[0]);
        for (GLuint texture : mTextures)
            if (texture)
                mContexts.DeleteTextureInOpenGL(texture);
    }
    TestLevels(const TestLevels&) = delete;
    TestLevels& operator=(const TestLevels&) = delete;

    GLuint MakeSureOpenGLTextureExists(int index) override
    {
        OpenGLContextCache* cache = mContexts.GetContextCacheForThisThread();
        if (index < 0 || index >= kMaxOpenGLCopies || !cache)
            return 0;
        GLuint& texture = mTextures[index];
        if (!texture) {
            texture = mContexts.CreateTextureInOpenGL();
            cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
            cache->GL().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(mLevels) - 1);
        }
        cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, texture);
        return texture;
    }
    GLuint OpenGLTexture(int index) const override
    {
        return index >= 0 && index < kMaxOpenGLCopies ? mTextures[index] : 0;
    }
    void SetMipmapUploaded(int, UINT, int, unsigned) override {}
    void WasNeeded(int) override {}
    void GenerateMipmaps(int index) override
    {
        OpenGLContextCache* cache = mContexts.GetContextCacheForThisThread();
        if (!cache || !OpenGLTexture(index))
            return;
        cache->glBindTextureStage(GL_TEXTURE0, GL_TEXTURE_2D, OpenGLTexture(index));
        cache->GL().GenerateMipmap(GL_TEXTURE_2D);
    }
    void AddDirtyRect(int, const RECT* rect) override
    {
        mDirtyRects.push_back(rect ? Dirty{false, *rect} : Dirty{true, RECT{}});
    }
    void* Wrapper() const override { return mWrapper; }
    D3DRESOURCETYPE Type() const override { return D3DRTYPE_TEXTURE; }

    struct Dirty {
        bool whole;
        RECT rect;
    };
    const std::vector<Dirty>& DirtyRects() const { return mDirtyRects; }

private:
    DeviceContexts& mContexts;
    UINT mLevels;
    void* mWrapper;
    GLuint mTextures[kMaxOpenGLCopies] = {};
    std::vector<Dirty> mDirtyRects;
};

// A 2D texture of `levels` levels, with the surface of each level, as the
// textures make them (the texture holds one reference on each).
struct TestTexture {
    TestTexture(TestDevice& device, UINT side, UINT levelCount, D3DFORMAT format, D3DPOOL pool, DWORD usage = 0)
        : levels(*device.contexts, levelCount)
    {
        PrepareMemoryManagers();
        for (UINT level = 0; level < levelCount; ++level) {
            auto* surface = new Direct3DSurface9;
            UINT size = side >> level ? side >> level : 1;
            made = surface->GetImplementation().InitializeForTexture(device.ForResources(), &levels, size, size,
                                                                     format, usage, pool, level, GL_TEXTURE_2D);
            surfaces.push_back(surface);
            if (made != S_OK)
                break;
        }
    }
    ~TestTexture()
    {
        for (Direct3DSurface9* surface : surfaces)
            surface->ReleaseFromContainer();
    }
    Direct3DSurface9Imp& operator[](UINT level) { return surfaces[level]->GetImplementation(); }
    TestLevels levels;
    std::vector<Direct3DSurface9*> surfaces;
    HRESULT made = S_OK;
};

// A surface of another kind, released with the object.
struct TestSurface {
    TestSurface() : surface((PrepareMemoryManagers(), new Direct3DSurface9)) {}
    ~TestSurface() { surface->Release(); }
    Direct3DSurface9Imp* operator->() { return &surface->GetImplementation(); }
    Direct3DSurface9Imp& operator*() { return surface->GetImplementation(); }
    Direct3DSurface9* surface;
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
