// The device's shader objects and its shader cache: CreateVertexShader and
// CreatePixelShader, and the cache's start with the precompiled-shader
// file of the device's dialect.
#include "d3d9/device/direct3ddevice9.h"

#include "common/commonWindowsFunctions.h"
#include "common/logging.h"
#include "d3d9/refusal.h"
#include "d3d9/shaders/bytecodeLength.h"
#include "d3d9/shaders/shaderObjects.h"

#include <memory>
#include <string>

// Makes the cache for the core dialect, then converts the precompiled file's Windows path to a
// host path and splits it at the last slash. For example, "/a/b/s.bin" gives folder "/a/b" and
// name "s.bin". A failed conversion, a path with no slash, or a slash only at the start leaves
// both strings empty; this is logged, and the cache is seeded with them anyway.
void Direct3DDevice9Imp::StartShaderCache(OpenGLContextCache* cache)
{
    mShaderCache = std::make_unique<ShaderCache>(mCaps.core);
    std::unique_ptr<char[]> windowsPath(GetPrecompiledShaderFilePath(mCaps.core));
    char hostPath[kQinMaxPath];
    std::string folder, name;
    if (WinToMacPath(windowsPath.get(), hostPath, sizeof hostPath) >= 0) {
        std::string path = hostPath;
        std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            folder = path.substr(0, slash);
            name = path.substr(slash + 1);
        }
    }
    if (folder.empty())
        Qin_Log(QIN_LOG_WARNING, "No precompiled shader file for %s: the path does not convert", windowsPath.get());
    mShaderCache->SeedCacheAndOpenGLWithPrecompiledDataFromFile(cache, folder, name);
}

namespace {

// Measures and copies the game's byte code into a new shader object.
template <class Wrapper>
HRESULT CreateShaderObject(IDirect3DDevice9* device, ShaderCache* cache, const DeviceCapabilities& caps,
                           const DWORD* function, bool pixel, Wrapper** out, const char* method)
{
    // Checks run in this order: out pointer, byte code, measured length, shader kind, cache. Any
    // refusal after the first leaves *out null.
    if (!out)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s without an out pointer", method);
    *out = nullptr;
    if (!function)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s without byte code", method);
    int isPixel = 0;
    // A length of 0 marks byte code that cannot be used. isPixel reports the kind that was found,
    // so a vertex shader given to CreatePixelShader is refused at the kind check.
    std::size_t length = DetermineBytecodeLength(function, &isPixel);
    if (!length)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s: the byte code is refused", method);
    if (bool(isPixel) != pixel)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s: given a %s shader", method,
                           isPixel ? "pixel" : "vertex");
    if (!cache)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "%s: the device has no shader cache", method);
    Wrapper* wrapper = new Wrapper();
    if (!wrapper)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "%s: no memory for the shader object", method);
    // A failed Initialize is reported as out of memory for the measured length. The wrapper is
    // released and *out stays null.
    if (!wrapper->GetImplementation().Initialize(device, cache, caps.core, caps.onlyVaryings, function, length)) {
        wrapper->Release();
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "%s: no memory for %zu bytes of byte code", method, length);
    }
    *out = wrapper;
    return D3D_OK;
}

} // namespace

HRESULT Direct3DDevice9Imp::CreateVertexShader(const DWORD* pFunction, IDirect3DVertexShader9** ppShader)
{
    Direct3DVertexShader9* wrapper = nullptr;
    // The local is passed only when ppShader is given, so a null ppShader reaches the out-pointer
    // check and is refused. The result, null after any refusal, is then written back as the
    // interface.
    HRESULT result = CreateShaderObject(Wrapper(), mShaderCache.get(), mCaps, pFunction, false,
                                        ppShader ? &wrapper : nullptr, "CreateVertexShader");
    if (ppShader)
        *ppShader = reinterpret_cast<IDirect3DVertexShader9*>(wrapper);
    return result;
}

HRESULT Direct3DDevice9Imp::CreatePixelShader(const DWORD* pFunction, IDirect3DPixelShader9** ppShader)
{
    Direct3DPixelShader9* wrapper = nullptr;
    // Same path as CreateVertexShader, with the kind check expecting pixel byte code.
    HRESULT result = CreateShaderObject(Wrapper(), mShaderCache.get(), mCaps, pFunction, true,
                                        ppShader ? &wrapper : nullptr, "CreatePixelShader");
    if (ppShader)
        *ppShader = reinterpret_cast<IDirect3DPixelShader9*>(wrapper);
    return result;
}
