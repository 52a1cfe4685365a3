// The objects behind IDirect3DVertexShader9 and IDirect3DPixelShader9: one
// shader's byte code (a copy in low memory the object owns) and, once per
// variant key, the compiled OpenGL shader of its translation, which the
// device's shader cache shares between objects of identical text.
#pragma once

#include "common/comobject.h"
#include "common/wind3d9.h"
#include "d3d9/shaders/shaderCache.h"

#include <cstring>
#include <unordered_map>
#include <vector>

class OpenGLContextCache;

// The variant maps hash their keys byte by byte: h = 5h + byte.
template <class Key>
struct ShaderVariantHash {
    std::size_t operator()(const Key& key) const
    {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&key);
        std::uint32_t hash = 0;
        for (std::size_t i = 0; i < sizeof key; ++i)
            hash = hash * 5 + bytes[i];
        return hash;
    }
};
template <class Key>
struct ShaderVariantEqual {
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// What both shader kinds share: the byte code, the device, the cache and
// the dialect it translates for, and the local constants of the first
// translation.
class Direct3DShader9Imp : public IUnknownImp, public ShaderConstantSource {
public:
    Direct3DShader9Imp(const char* className, void* wrapper) : IUnknownImp(className, wrapper) {}
    ~Direct3DShader9Imp() override;

    // Copies `length` bytes of `code`; false when no memory is left.
    bool Initialize(IDirect3DDevice9* device, ShaderCache* cache, bool core, bool ownVaryings, const void* code,
                    std::size_t length);
    HRESULT GetDevice(IDirect3DDevice9** device);
    // A null buffer gives the length; a buffer shorter than the code gives
    // D3DERR_INVALIDCALL with the size untouched.
    HRESULT GetFunction(void* data, UINT* size);

    const void* Bytecode() const { return mBytecode; }
    std::size_t BytecodeLength() const { return mLength; }
    const std::vector<Qin_ShaderConstant>& LocalConstants() const override { return mConstants; }

protected:
    IDirect3DDevice9* mDevice = nullptr;
    ShaderCache* mCache = nullptr;
    bool mCore = false;
    bool mOwnVaryings = false;
    void* mBytecode = nullptr;
    std::size_t mLength = 0;
    bool mTranslated = false;
    std::vector<Qin_ShaderConstant> mConstants;
};

class Direct3DVertexShader9Imp final : public Direct3DShader9Imp {
public:
    explicit Direct3DVertexShader9Imp(void* wrapper) : Direct3DShader9Imp("Direct3DVertexShader9Imp", wrapper)
    {
        mVariants.reserve(100);
    }
    HRESULT QueryInterface(const IID* riid, void** object);
    // The GL shader of the variant; 0 when the byte code could not be
    // translated (logged once, remembered).
    GLuint GetGLSLVertexProgram(OpenGLContextCache* cache, const Qin_AsmVertexShaderParameters& params);
    bool ShaderSetsPointSize() const { return mPointSize == 1; }

private:
    int mPointSize = -1;
    std::unordered_map<Qin_AsmVertexShaderParameters, GLuint, ShaderVariantHash<Qin_AsmVertexShaderParameters>,
                       ShaderVariantEqual<Qin_AsmVertexShaderParameters>>
        mVariants;
};

class Direct3DPixelShader9Imp final : public Direct3DShader9Imp {
public:
    explicit Direct3DPixelShader9Imp(void* wrapper) : Direct3DShader9Imp("Direct3DPixelShader9Imp", wrapper)
    {
        mVariants.reserve(100);
    }
    HRESULT QueryInterface(const IID* riid, void** object);
    GLuint GetGLSLFragmentProgram(OpenGLContextCache* cache, const FragmentShaderCompileArgs& args);

private:
    std::unordered_map<FragmentShaderCompileArgs, GLuint, ShaderVariantHash<FragmentShaderCompileArgs>,
                       ShaderVariantEqual<FragmentShaderCompileArgs>>
        mVariants;
};

// IDirect3DVertexShader9 and IDirect3DPixelShader9 share one table shape.
class IDirect3DShader9QIN : public IUnknownQIN {
public:
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT WINAPI GetFunction(void* pData, UINT* pSizeOfData) = 0;

protected:
    ~IDirect3DShader9QIN() = default;
};

template <class Imp>
class Direct3DShader9Wrapper final : public ComWrapper<IDirect3DShader9QIN, Imp> {
public:
    HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override { return this->mImp.GetDevice(ppDevice); }
    HRESULT WINAPI GetFunction(void* pData, UINT* pSizeOfData) override
    {
        return this->mImp.GetFunction(pData, pSizeOfData);
    }
};

using Direct3DVertexShader9 = Direct3DShader9Wrapper<Direct3DVertexShader9Imp>;
using Direct3DPixelShader9 = Direct3DShader9Wrapper<Direct3DPixelShader9Imp>;
