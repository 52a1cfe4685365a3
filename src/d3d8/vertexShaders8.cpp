// Direct3D 8 vertex shaders: a declaration (streams, vertex registers,
// constants) with optional byte code, made into a Direct3D 9 vertex
// declaration, vertex shader and constant blocks; SetVertexShader takes
// either such a handle or an FVF code. Handles count up from 0xF0000000
// for the life of the process, so every value below is an FVF code.
#include "common/logging.h"
#include "d3d8/d3d8Classes.h"

#include <atomic>
#include <cstring>

namespace {

// Every handle is at least this value, which is how IsFvf tells handles from FVF codes.
constexpr DWORD kFirstVertexShaderHandle = 0xF0000000;
// One counter for the process, shared by all devices, so two devices never hand out the same
// handle.
std::atomic<DWORD> sNextVertexShaderHandle{kFirstVertexShaderHandle};

bool IsFvf(DWORD handle)
{
    return handle < kFirstVertexShaderHandle;
}

// Returns D3DERR_INVALIDCALL so callers can return the result directly.
HRESULT Refuse(const char* why)
{
    Qin_Log(QIN_LOG_WARNING, "Direct3DDevice8: %s", why);
    return D3DERR_INVALIDCALL;
}

// A copy of `bytes` into the game's buffer of *size bytes, or the size
// when there is no buffer.
HRESULT CopyOut(const void* source, DWORD bytes, void* data, DWORD* size, const char* what)
{
    // With data given, *size is left as the game passed it.
    if (!size)
        return Refuse(what);
    if (!data) {
        *size = bytes;
        return S_OK;
    }
    if (*size < bytes)
        return Refuse(what);
    if (bytes)
        std::memcpy(data, source, bytes);
    return S_OK;
}

} // namespace

// A linear search of the map; 0 means none, which no handle can be since handles start at
// 0xF0000000.
DWORD Direct3DDevice8::VertexShaderOf(IDirect3DVertexDeclaration9* declaration) const
{
    for (const auto& [handle, shader] : mVertexShaders)
        if (shader->declaration9 == declaration)
            return handle;
    return 0;
}

// Pointers are nulled, so a second call releases nothing.
void Direct3DDevice8::FreeVertexShader(VertexShader8& shader)
{
    if (shader.shader9)
        D3D9_Unknown_Release(shader.shader9);
    if (shader.declaration9)
        D3D9_Unknown_Release(shader.declaration9);
    shader.shader9 = nullptr;
    shader.declaration9 = nullptr;
}

// The declaration is read and the byte code checked before any Direct3D 9 object is made, and a
// handle is taken only after every step succeeds, so a failure uses up no handle.
HRESULT WINAPI Direct3DDevice8::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle,
                                                   DWORD)
{
    if (!declaration || !handle)
        return Refuse("CreateVertexShader without a declaration or an out handle");
    auto shader = std::make_unique<VertexShader8>();
    // A shader function makes the declaration programmable, which lifts the FLOAT3-only rule for
    // the normal.
    D3D8DeclarationError error = D3D8_ReadDeclaration(declaration, function != nullptr, &shader->declaration);
    if (error != D3D8DeclarationError::None) {
        Qin_Log(QIN_LOG_WARNING, "Direct3DDevice8::CreateVertexShader: declaration refused, %s",
                D3D8_DeclarationErrorText(error));
        return D3DERR_INVALIDCALL;
    }
    std::vector<DWORD> code;
    if (function) {
        std::size_t bytes = D3D9_ShaderBytecodeLength(function);
        // Both a zero length and a version token without the vertex shader prefix 0xFFFE are
        // refused.
        if (!bytes || (function[0] & 0xFFFF0000) != 0xFFFE0000)
            return Refuse("CreateVertexShader with malformed vertex shader byte code");
        // The game's own code is kept for GetVertexShaderFunction, while Direct3D 9 gets the code
        // with input declarations added.
        shader->function.assign(function, function + bytes / 4);
        code = D3D8_DeclareShaderInputs(function, bytes, shader->declaration);
    }
    HRESULT result =
        D3D9_Direct3DDevice9_CreateVertexDeclaration(mObject9, shader->declaration.elements.data(), &shader->declaration9);
    // Nothing to release yet; the unique_ptr frees the rest.
    if (Failed(result))
        return result;
    if (function) {
        result = D3D9_Direct3DDevice9_CreateVertexShader(mObject9, code.data(), &shader->shader9);
        if (Failed(result)) {
            // Releases the declaration made above before the shader object is dropped.
            FreeVertexShader(*shader);
            return result;
        }
    }
    // The atomic post-increment gives each successful call its own handle, even across threads.
    DWORD made = sNextVertexShaderHandle++;
    mVertexShaders[made] = std::move(shader);
    *handle = made;
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::SetVertexShader(DWORD handle)
{
    // An FVF code sets the FVF and clears any shader, so fixed-function processing reads the FVF.
    if (IsFvf(handle)) {
        D3D9_Direct3DDevice9_SetFVF(mObject9, handle);
        return D3D9_Direct3DDevice9_SetVertexShader(mObject9, nullptr);
    }
    auto found = mVertexShaders.find(handle);
    if (found == mVertexShaders.end())
        return Refuse("SetVertexShader of an unknown handle");
    VertexShader8& shader = *found->second;
    HRESULT result = D3D9_Direct3DDevice9_SetVertexDeclaration(mObject9, shader.declaration9);
    if (Failed(result))
        return result;
    result = D3D9_Direct3DDevice9_SetVertexShader(mObject9, shader.shader9);
    // A declaration-only shader sets a null shader and loads no constants.
    if (Failed(result) || !shader.shader9)
        return result;
    // Later blocks win where blocks overlap, as the declaration reads.
    for (const D3D8ConstantBlock& block : shader.declaration.constants) {
        result =
            D3D9_Direct3DDevice9_SetVertexShaderConstantF(mObject9, block.firstRegister, block.values.data(), block.count);
        if (Failed(result))
            return result;
    }
    return result;
}

// Maps the current Direct3D 9 declaration back to its handle. The Get call adds a reference,
// released at once, and a declaration matching no stored shader falls through to the FVF code.
HRESULT WINAPI Direct3DDevice8::GetVertexShader(DWORD* handle)
{
    if (!handle)
        return Refuse("GetVertexShader without an out handle");
    IDirect3DVertexDeclaration9* declaration = nullptr;
    HRESULT result = D3D9_Direct3DDevice9_GetVertexDeclaration(mObject9, &declaration);
    if (Failed(result))
        return result;
    DWORD shader = 0;
    if (declaration) {
        shader = VertexShaderOf(declaration);
        D3D9_Unknown_Release(declaration);
    }
    if (shader) {
        *handle = shader;
        return S_OK;
    }
    // No shader of ours: the FVF code in force.
    DWORD fvf = 0;
    result = D3D9_Direct3DDevice9_GetFVF(mObject9, &fvf);
    if (Failed(result))
        return result;
    *handle = fvf;
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::DeleteVertexShader(DWORD handle)
{
    auto found = mVertexShaders.find(handle);
    if (found == mVertexShaders.end())
        return Refuse("DeleteVertexShader of an unknown handle");
    DWORD current = 0;
    // A shader in use is first swapped for FVF 0, so the device never keeps objects released
    // below.
    if (GetVertexShader(&current) == S_OK && current == handle)
        SetVertexShader(0);
    FreeVertexShader(*found->second);
    mVertexShaders.erase(found);
    return S_OK;
}

HRESULT WINAPI Direct3DDevice8::SetVertexShaderConstant(DWORD first, const void* data, DWORD count)
{
    // Summed in 64 bits so a huge first can't wrap; first 250 with count 8 reaches 258 and is
    // refused.
    if (std::uint64_t(first) + count > 256)
        return Refuse("SetVertexShaderConstant past register 255");
    return D3D9_Direct3DDevice9_SetVertexShaderConstantF(mObject9, first, static_cast<const float*>(data), count);
}

HRESULT WINAPI Direct3DDevice8::GetVertexShaderConstant(DWORD first, void* data, DWORD count)
{
    if (std::uint64_t(first) + count > 256)
        return Refuse("GetVertexShaderConstant past register 255");
    return D3D9_Direct3DDevice9_GetVertexShaderConstantF(mObject9, first, static_cast<float*>(data), count);
}

// The size given is every stored token times 4 bytes, the end token included.
HRESULT WINAPI Direct3DDevice8::GetVertexShaderDeclaration(DWORD handle, void* data, DWORD* size)
{
    auto found = mVertexShaders.find(handle);
    if (found == mVertexShaders.end())
        return Refuse("GetVertexShaderDeclaration of an unknown handle");
    const std::vector<DWORD>& tokens = found->second->declaration.tokens;
    return CopyOut(tokens.data(), DWORD(tokens.size() * 4), data, size,
                   "GetVertexShaderDeclaration without a size or into a buffer too small");
}

HRESULT WINAPI Direct3DDevice8::GetVertexShaderFunction(DWORD handle, void* data, DWORD* size)
{
    auto found = mVertexShaders.find(handle);
    if (found == mVertexShaders.end())
        return Refuse("GetVertexShaderFunction of an unknown handle");
    const std::vector<DWORD>& function = found->second->function;
    // A declaration-only shader has an empty function, so this reports 0 bytes and copies nothing.
    return CopyOut(function.data(), DWORD(function.size() * 4), data, size,
                   "GetVertexShaderFunction without a size or into a buffer too small");
}
