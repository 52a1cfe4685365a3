/*
 * Shader COM objects: Initialize copies the application's byte code into memory the object owns,
 * GetDevice and GetFunction answer from that copy, and the two GetGLSL…Program methods translate
 * the byte code once per variant key. Each translation asks the shared shader cache for a compiled
 * GL shader keyed by the CRC of the GLSL text. Every variant's result, 0 included, is stored in
 * mVariants. Only the first successful translation hands back its local constants, which
 * TakeConstants moves into mConstants for LocalConstants.
 */
#include "d3d9/shaders/shaderObjects.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/refusal.h"
#include "d3d9/shaders/crc.h"

#include <string>

Direct3DShader9Imp::~Direct3DShader9Imp()
{
    // The GL shaders stay: they belong to the cache, which may hand them to
    // another object of the same text.
    Com_Free(mBytecode);
}

bool Direct3DShader9Imp::Initialize(IDirect3DDevice9* device, ShaderCache* cache, bool core, bool ownVaryings,
                                    const void* code, std::size_t length)
{
    // The allocation comes before any other field is set, so a false return leaves the device and
    // cache pointers null and mLength 0.
    mBytecode = Com_Allocate(length, false);
    if (!mBytecode)
        return false;
    std::memcpy(mBytecode, code, length);
    mLength = length;
    mDevice = device;
    mCache = cache;
    mCore = core;
    mOwnVaryings = ownVaryings;
    return true;
}

HRESULT Direct3DShader9Imp::GetDevice(IDirect3DDevice9** device)
{
    // With a device the caller gets a new reference to it. With none, the out pointer is set to
    // null and D3D_OK is still returned.
    if (!device)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s::GetDevice without an out pointer", ClassName());
    *device = mDevice;
    if (mDevice)
        Com_AddRef(mDevice);
    return D3D_OK;
}

HRESULT Direct3DShader9Imp::GetFunction(void* data, UINT* size)
{
    if (!size)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s::GetFunction without a size pointer",
                           ClassName());
    // Size query: a null buffer only reports the length, e.g. 1024 bytes of code set *size to 1024
    // and nothing is copied.
    if (!data) {
        *size = UINT(mLength);
        return D3D_OK;
    }
    // Refused before *size is written, so the caller still sees the room it offered.
    if (*size < mLength)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "%s::GetFunction: %u bytes of room for %zu bytes of byte code", ClassName(), *size, mLength);
    *size = UINT(mLength);
    std::memcpy(data, mBytecode, mLength);
    return D3D_OK;
}

HRESULT Direct3DVertexShader9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DVertexShader9});
}

HRESULT Direct3DPixelShader9Imp::QueryInterface(const IID* riid, void** object)
{
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DPixelShader9});
}

namespace {

// The definitions of the first translation: the variants share them.
void TakeConstants(Qin_ShaderConstant* constants, unsigned count, std::vector<Qin_ShaderConstant>* out)
{
    // A null array leaves out untouched. The array is released with delete[] in every case, so the
    // caller must not use it afterwards.
    if (constants)
        out->assign(constants, constants + count);
    delete[] constants;
}

} // namespace

GLuint Direct3DVertexShader9Imp::GetGLSLVertexProgram(OpenGLContextCache* cache,
                                                      const Qin_AsmVertexShaderParameters& params)
{
    // A hit returns the stored result, including 0 for a variant that failed to translate, so a
    // failure is not retried for that key.
    auto found = mVariants.find(params);
    if (found != mVariants.end())
        return found->second;
    ShaderTranslation context(mCore, mOwnVaryings);
    std::string text;
    Qin_ShaderConstant* constants = nullptr;
    unsigned count = 0;
    bool setsPointSize = false;
    // Only the first successful translation asks for the constant array; later variants pass null
    // pointers. A failed first attempt leaves mTranslated false, so the next variant asks again.
    bool first = !mTranslated;
    bool translated = BytecodeVSToGLSLText(context, mBytecode, mLength, &text, first ? &constants : nullptr,
                                           first ? &count : nullptr, params, &setsPointSize);
    if (translated && first) {
        TakeConstants(constants, count, &mConstants);
        mTranslated = true;
    }
    GLuint shader = 0;
    if (!translated) {
        // Remembered: the draws with this variant fail without trying again.
        Qin_Log(QIN_LOG_ERROR, "Vertex shader %p could not be translated; its draws are refused", Wrapper());
    } else {
        // mPointSize starts at -1. The first translated variant fixes it to 0 or 1, and a later
        // variant that disagrees only logs, so ShaderSetsPointSize keeps the first answer.
        int answer = setsPointSize ? 1 : 0;
        if (mPointSize == -1)
            mPointSize = answer;
        else if (mPointSize != answer)
            Qin_Log(QIN_LOG_WARNING, "Internal vertex shader problem - Some point sprites may not display correctly!");
        // The cache is keyed by the CRC and text of the GLSL, so objects or variants yielding
        // identical text share one GL shader.
        shader = mCache->GetCompiledVertexProgram(cache, CRC::Instance()->GetCRC(text.data(), text.size()), text);
    }
    mVariants.emplace(params, shader);
    return shader;
}

GLuint Direct3DPixelShader9Imp::GetGLSLFragmentProgram(OpenGLContextCache* cache,
                                                       const FragmentShaderCompileArgs& args)
{
    auto found = mVariants.find(args);
    if (found != mVariants.end())
        return found->second;
    ShaderTranslation context(mCore, mOwnVaryings);
    std::string text;
    Qin_ShaderConstant* constants = nullptr;
    unsigned count = 0;
    // Same first-translation rule as the vertex path: constants are requested until one
    // translation succeeds.
    bool first = !mTranslated;
    bool translated = BytecodePSToGLSLText(context, mBytecode, mLength, &text, first ? &constants : nullptr,
                                           first ? &count : nullptr, args);
    if (translated && first) {
        TakeConstants(constants, count, &mConstants);
        mTranslated = true;
    }
    GLuint shader = 0;
    if (!translated)
        Qin_Log(QIN_LOG_ERROR, "Pixel shader %p could not be translated for this draw; its draws are refused",
                Wrapper());
    else
        shader = mCache->GetCompiledFragmentProgram(cache, CRC::Instance()->GetCRC(text.data(), text.size()), text);
    // Stored even when shader is 0, so the failure is answered from the map next time.
    mVariants.emplace(args, shader);
    return shader;
}
