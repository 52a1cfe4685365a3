// The vertex input and programmable state: stream sources and their
// frequencies, the index buffer, vertex declarations and FVF codes, the
// vertex and pixel shaders and the six constant register files. Setters
// record into the block being recorded, or store (taking a reference on a
// new object before giving up the old one); nothing reaches OpenGL here.
#include "d3d9/device/direct3ddevice9.h"

#include "common/logging.h"
#include "d3d9/device/stateBlock9.h"
#include "d3d9/device/uniformBufferManager.h"
#include "d3d9/direct3dvertexdeclaration9.h"
#include "d3d9/refusal.h"
#include "d3d9/resources/buffer9.h"

#include <algorithm>
#include <cstring>

namespace {

// Holds `object` in `slot`: a reference on the new one first, then the
// old one given up, so that setting the same object again keeps it alive.
template <typename T>
void Hold(T*& slot, T* object)
{
    if (slot == object)
        return;
    if (object)
        Com_AddRef(object);
    T* old = slot;
    slot = object;
    // A null object clears the slot and releases what it held. A null slot gains the object with
    // nothing to release.
    if (old)
        Com_Release(old);
}

// Each non-null object handed out gets a reference the caller must release. A null object gives
// null and S_OK.
template <typename T>
HRESULT HandOut(T* object, T** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    if (object)
        Com_AddRef(object);
    *out = object;
    return S_OK;
}

// start + count within `registers`, counted in 64 bits.
bool RangeInside(UINT start, UINT count, UINT registers)
{
    // Adding in 64 bits stops wraparound. For example, start 0xFFFFFFFF with count 2 would wrap to
    // 1 in 32 bits and pass; here it is 0x100000001 and fails.
    return std::uint64_t(start) + count <= registers;
}

// Maps a constant record kind to its slot in mConstantHighWaterMarks. Vertex int constants, and
// any unlisted kind, take slot 5.
int HighWaterIndex(DWORD kind)
{
    switch (kind) {
    case kRecordPixelShaderConstantB: return 0;
    case kRecordPixelShaderConstantF: return 1;
    case kRecordPixelShaderConstantI: return 2;
    case kRecordVertexShaderConstantB: return 3;
    case kRecordVertexShaderConstantF: return 4;
    default: return 5;
    }
}

} // namespace

// --- Streams and indices

HRESULT Direct3DDevice9Imp::SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9* pStreamData,
                                            UINT OffsetInBytes, UINT Stride)
{
    // The stream number is checked before recording, so a block only holds streams that exist.
    if (StreamNumber >= UINT(kDeviceStreams))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "ERROR!! game wants to use stream %u", StreamNumber);
    if (mRecordingStateBlock)
        return Record(kRecordStreamSource, StreamNumber, OffsetInBytes, Stride, pStreamData);
    Qin_StreamSource& stream = mDeviceState.StreamSources[StreamNumber];
    // Hold takes the buffer's reference first. The offset and stride are stored even when the
    // buffer is null.
    Hold(stream.Buffer, pStreamData);
    stream.Offset = OffsetInBytes;
    stream.Stride = Stride;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer9** ppStreamData,
                                            UINT* pOffsetInBytes, UINT* pStride)
{
    // The out buffer is cleared first, so even a bad stream number or a missing out pointer leaves
    // it null.
    if (ppStreamData)
        *ppStreamData = nullptr;
    if (StreamNumber >= UINT(kDeviceStreams))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "ERROR!! game wants to read info from stream %u",
                           StreamNumber);
    if (!ppStreamData || !pOffsetInBytes || !pStride)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "GetStreamSource(%u) without its out pointers",
                           StreamNumber);
    const Qin_StreamSource& stream = mDeviceState.StreamSources[StreamNumber];
    *pOffsetInBytes = stream.Offset;
    *pStride = stream.Stride;
    // Offset and stride are written before HandOut adds the buffer's reference.
    return HandOut(stream.Buffer, ppStreamData);
}

HRESULT Direct3DDevice9Imp::SetStreamSourceFreq(UINT StreamNumber, UINT Setting)
{
    if (StreamNumber >= UINT(kDeviceStreams))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "ERROR!! game wants to set freq in stream %u",
                           StreamNumber);
    if (mRecordingStateBlock)
        return Record(kRecordStreamSourceFreq, StreamNumber, Setting, 0, nullptr);
    // The setting is stored as given; none of its bits are checked here.
    mDeviceState.StreamSources[StreamNumber].Divider = Setting;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetStreamSourceFreq(UINT StreamNumber, UINT* pSetting)
{
    if (StreamNumber >= UINT(kDeviceStreams))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "ERROR!! game wants to read freq from stream %u",
                           StreamNumber);
    if (!pSetting)
        return D3DERR_INVALIDCALL;
    *pSetting = mDeviceState.StreamSources[StreamNumber].Divider;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetIndices(IDirect3DIndexBuffer9* pIndexData)
{
    // A null index buffer is accepted and simply clears the binding.
    if (mRecordingStateBlock)
        return Record(kRecordIndices, 0, 0, 0, pIndexData);
    Hold(mDeviceState.IndexBuffer, pIndexData);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetIndices(IDirect3DIndexBuffer9** ppIndexData)
{
    return HandOut(mDeviceState.IndexBuffer, ppIndexData);
}

// --- Declarations and FVF codes

HRESULT Direct3DDevice9Imp::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl)
{
    if (mRecordingStateBlock)
        return Record(kRecordVertexDeclaration, 0, 0, 0, pDecl);
    Hold(mDeviceState.VertexDeclaration, pDecl);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl)
{
    return HandOut(mDeviceState.VertexDeclaration, ppDecl);
}

HRESULT Direct3DDevice9Imp::SetFVF(DWORD FVF)
{
    // Bits 0x1 and 0x2000 are reserved.
    FVF &= ~DWORD(0x2001);
    if (mRecordingStateBlock)
        return Record(kRecordFVF, FVF, 0, 0, nullptr);
    // A zero code leaves the current declaration bound.
    if (FVF == 0)
        return S_OK;
    // One declaration is made per masked code and reused after that. Setting the same code again
    // passes Hold the same pointer, which takes no new reference.
    auto found = mFVFDeclarations.find(FVF);
    if (found == mFVFDeclarations.end()) {
        auto* wrapper = new Direct3DVertexDeclaration9(ResourceDeviceOf(), FVF);
        if (!wrapper)
            return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "SetFVF: no memory for the declaration");
        // A code that cannot be laid out releases the new wrapper, and nothing is cached, so the
        // next call with that code builds a new one.
        if (!wrapper->GetImplementation().Valid()) {
            wrapper->Release();
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetFVF(0x%x): no declaration lays it out", FVF);
        }
        wrapper->GetImplementation().SetKeptByDevice(true);
        // The map keeps the reference the wrapper was created with.
        found = mFVFDeclarations.emplace(FVF, reinterpret_cast<IDirect3DVertexDeclaration9*>(wrapper)).first;
    }
    // SetVertexDeclaration takes its own reference, and records instead if a block is recording.
    return SetVertexDeclaration(found->second);
}

HRESULT Direct3DDevice9Imp::GetFVF(DWORD* pFVF)
{
    if (!pFVF)
        return D3DERR_INVALIDCALL;
    *pFVF = 0;
    // The answer is 0 when nothing is bound or the bound declaration was not built from a code.
    if (mDeviceState.VertexDeclaration) {
        const auto* declaration = reinterpret_cast<Direct3DVertexDeclaration9*>(mDeviceState.VertexDeclaration);
        *pFVF = declaration->GetImplementation().FromFVF() ? declaration->GetImplementation().FVF() : 0;
    }
    return S_OK;
}

// --- Shaders

HRESULT Direct3DDevice9Imp::SetVertexShader(IDirect3DVertexShader9* pShader)
{
    if (mRecordingStateBlock)
        return Record(kRecordVertexShader, 0, 0, 0, pShader);
    // Shaders are bound without any check; null unbinds.
    Hold(mDeviceState.VertexShader, pShader);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetVertexShader(IDirect3DVertexShader9** ppShader)
{
    return HandOut(mDeviceState.VertexShader, ppShader);
}

HRESULT Direct3DDevice9Imp::SetPixelShader(IDirect3DPixelShader9* pShader)
{
    if (mRecordingStateBlock)
        return Record(kRecordPixelShader, 0, 0, 0, pShader);
    Hold(mDeviceState.PixelShader, pShader);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::GetPixelShader(IDirect3DPixelShader9** ppShader)
{
    return HandOut(mDeviceState.PixelShader, ppShader);
}

// --- Constant registers

// The float and int files' setter: the range checked in 64 bits before
// anything is read, written or recorded; the high-water mark raised; the
// registers stored.
template <typename Value>
HRESULT Direct3DDevice9Imp::SetConstants(DWORD kind, Value (*registers)[4], UINT registerCount, UINT start,
                                         const void* data, UINT count, const char* method)
{
    // The range is checked before the zero-count shortcut, so an out-of-range start is refused
    // even with count 0. For example, start 250 with count 10 against 256 registers fails.
    if (!RangeInside(start, count, registerCount))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s(%u, %u) passes its %u registers", method, start,
                           count, registerCount);
    // An empty range inside the file succeeds without needing data.
    if (count == 0)
        return S_OK;
    if (!data)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s(%u, %u) without data", method, start, count);
    if (mRecordingStateBlock)
        return Record(kind, start, count, 0, data);
    UINT& mark = mConstantHighWaterMarks[HighWaterIndex(kind)];
    // The mark becomes one past the highest register written: start 4 with count 3 raises it to at
    // least 7. The sum cannot overflow, because RangeInside already bounded it by registerCount.
    mark = std::max(mark, start + count);
    // registers[start] is the row of four values; sizeof registers[0] is the byte size of one
    // register.
    std::memcpy(registers[start], data, size_t(count) * sizeof registers[0]);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetVertexShaderConstantF(UINT StartRegister, const float* pConstantData,
                                                     UINT Vector4fCount)
{
    // Fast path: an in-range, non-empty, unchanged write while not recording only raises the mark
    // and skips change tracking. The conditions match SetConstants' checks, so memcmp reads only
    // inside the file.
    if (RangeInside(StartRegister, Vector4fCount, kDeviceFloatConstants) && Vector4fCount && pConstantData &&
        !mRecordingStateBlock &&
        std::memcmp(mDeviceState.VertexShaderConstantF[StartRegister], pConstantData, size_t(Vector4fCount) * 16) == 0) {
        UINT& mark = mConstantHighWaterMarks[HighWaterIndex(kRecordVertexShaderConstantF)];
        mark = std::max(mark, StartRegister + Vector4fCount);
        return S_OK;
    }
    // Everything else, including bad ranges, null data and recording, takes the common path for
    // its checks, logs and recording.
    HRESULT result = SetConstants(kRecordVertexShaderConstantF, mDeviceState.VertexShaderConstantF,
                                  kDeviceFloatConstants, StartRegister, pConstantData, Vector4fCount,
                                  "SetVertexShaderConstantF");
    // The written range is noted for the draw path only after a live store that changed something.
    // A refusal or a recorded call notes nothing.
    if (result == S_OK && Vector4fCount && !mRecordingStateBlock)
        mVertexFloatChanges.Record(StartRegister, Vector4fCount);
    return result;
}

HRESULT Direct3DDevice9Imp::SetPixelShaderConstantF(UINT StartRegister, const float* pConstantData, UINT Vector4fCount)
{
    if (RangeInside(StartRegister, Vector4fCount, kDeviceFloatConstants) && Vector4fCount && pConstantData &&
        !mRecordingStateBlock &&
        std::memcmp(mDeviceState.PixelShaderConstantF[StartRegister], pConstantData, size_t(Vector4fCount) * 16) == 0) {
        UINT& mark = mConstantHighWaterMarks[HighWaterIndex(kRecordPixelShaderConstantF)];
        mark = std::max(mark, StartRegister + Vector4fCount);
        return S_OK;
    }
    HRESULT result = SetConstants(kRecordPixelShaderConstantF, mDeviceState.PixelShaderConstantF,
                                  kDeviceFloatConstants, StartRegister, pConstantData, Vector4fCount,
                                  "SetPixelShaderConstantF");
    // Pixel float changes are tracked as one counter, not as a range.
    if (result == S_OK && Vector4fCount && !mRecordingStateBlock)
        ++mPixelFloatChangeCount;
    return result;
}

HRESULT Direct3DDevice9Imp::SetVertexShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount)
{
    HRESULT result = SetConstants(kRecordVertexShaderConstantI, mDeviceState.VertexShaderConstantI,
                                  kDeviceIntConstants, StartRegister, pConstantData, Vector4iCount,
                                  "SetVertexShaderConstantI");
    // Live integer writes also reach the uniform buffer manager when there is one.
    if (result == S_OK && Vector4iCount && !mRecordingStateBlock && mUniformBufferManager)
        mUniformBufferManager->SetConstantsI(false, StartRegister, pConstantData, Vector4iCount);
    return result;
}

HRESULT Direct3DDevice9Imp::SetPixelShaderConstantI(UINT StartRegister, const int* pConstantData, UINT Vector4iCount)
{
    HRESULT result = SetConstants(kRecordPixelShaderConstantI, mDeviceState.PixelShaderConstantI, kDeviceIntConstants,
                                  StartRegister, pConstantData, Vector4iCount, "SetPixelShaderConstantI");
    if (result == S_OK && Vector4iCount && !mRecordingStateBlock && mUniformBufferManager)
        mUniformBufferManager->SetConstantsI(true, StartRegister, pConstantData, Vector4iCount);
    return result;
}

HRESULT Direct3DDevice9Imp::SetVertexShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount)
{
    // BOOL registers are single 4-byte values, not four-value rows, so these setters repeat
    // SetConstants' steps by hand.
    if (!RangeInside(StartRegister, BoolCount, kDeviceBoolConstants))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetVertexShaderConstantB(%u, %u) passes its %u registers",
                           StartRegister, BoolCount, kDeviceBoolConstants);
    if (BoolCount == 0)
        return S_OK;
    if (!pConstantData)
        return D3DERR_INVALIDCALL;
    if (mRecordingStateBlock)
        return Record(kRecordVertexShaderConstantB, StartRegister, BoolCount, 0, pConstantData);
    UINT& mark = mConstantHighWaterMarks[HighWaterIndex(kRecordVertexShaderConstantB)];
    mark = std::max(mark, StartRegister + BoolCount);
    // Each BOOL occupies 4 bytes in the file.
    std::memcpy(&mDeviceState.VertexShaderConstantB[StartRegister], pConstantData, size_t(BoolCount) * 4);
    // The manager gets the bool registers after the record, when it exists.
    if (mUniformBufferManager)
        mUniformBufferManager->SetConstantsB(false, StartRegister, pConstantData, BoolCount);
    return S_OK;
}

HRESULT Direct3DDevice9Imp::SetPixelShaderConstantB(UINT StartRegister, const BOOL* pConstantData, UINT BoolCount)
{
    if (!RangeInside(StartRegister, BoolCount, kDeviceBoolConstants))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "SetPixelShaderConstantB(%u, %u) passes its %u registers",
                           StartRegister, BoolCount, kDeviceBoolConstants);
    if (BoolCount == 0)
        return S_OK;
    if (!pConstantData)
        return D3DERR_INVALIDCALL;
    if (mRecordingStateBlock)
        return Record(kRecordPixelShaderConstantB, StartRegister, BoolCount, 0, pConstantData);
    UINT& mark = mConstantHighWaterMarks[HighWaterIndex(kRecordPixelShaderConstantB)];
    mark = std::max(mark, StartRegister + BoolCount);
    std::memcpy(&mDeviceState.PixelShaderConstantB[StartRegister], pConstantData, size_t(BoolCount) * 4);
    if (mUniformBufferManager)
        mUniformBufferManager->SetConstantsB(true, StartRegister, pConstantData, BoolCount);
    return S_OK;
}

namespace {

// Copies `count` registers of `bytes` each out of a file of `registers`,
// after the 64-bit range check.
HRESULT GetRegisters(const void* file, UINT registers, UINT bytes, UINT start, void* out, UINT count,
                     const char* method)
{
    // The order matches the setters: range first, then empty count, then null output.
    if (!RangeInside(start, count, registers))
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "%s(%u, %u) passes its %u registers", method, start,
                           count, registers);
    if (count == 0)
        return S_OK;
    if (!out)
        return D3DERR_INVALIDCALL;
    // A register's bytes start at start * bytes. For example, float register 2 begins 32 bytes
    // into the file.
    std::memcpy(out, static_cast<const unsigned char*>(file) + size_t(start) * bytes, size_t(count) * bytes);
    return S_OK;
}

} // namespace

HRESULT Direct3DDevice9Imp::GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount)
{
    // Float and int registers are 16 bytes each (four 4-byte values); bool registers are 4.
    return GetRegisters(mDeviceState.VertexShaderConstantF, kDeviceFloatConstants, 16, StartRegister, pConstantData,
                        Vector4fCount, "GetVertexShaderConstantF");
}

HRESULT Direct3DDevice9Imp::GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount)
{
    return GetRegisters(mDeviceState.PixelShaderConstantF, kDeviceFloatConstants, 16, StartRegister, pConstantData,
                        Vector4fCount, "GetPixelShaderConstantF");
}

HRESULT Direct3DDevice9Imp::GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount)
{
    return GetRegisters(mDeviceState.VertexShaderConstantI, kDeviceIntConstants, 16, StartRegister, pConstantData,
                        Vector4iCount, "GetVertexShaderConstantI");
}

HRESULT Direct3DDevice9Imp::GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount)
{
    return GetRegisters(mDeviceState.PixelShaderConstantI, kDeviceIntConstants, 16, StartRegister, pConstantData,
                        Vector4iCount, "GetPixelShaderConstantI");
}

HRESULT Direct3DDevice9Imp::GetVertexShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount)
{
    return GetRegisters(mDeviceState.VertexShaderConstantB, kDeviceBoolConstants, 4, StartRegister, pConstantData,
                        BoolCount, "GetVertexShaderConstantB");
}

HRESULT Direct3DDevice9Imp::GetPixelShaderConstantB(UINT StartRegister, BOOL* pConstantData, UINT BoolCount)
{
    return GetRegisters(mDeviceState.PixelShaderConstantB, kDeviceBoolConstants, 4, StartRegister, pConstantData,
                        BoolCount, "GetPixelShaderConstantB");
}

// --- Invalidation of the contexts' vertex-array records

void Direct3DDevice9Imp::VertexArrays_DeclarationDeleted(const void* attributeList)
{
    // Another declaration may come at the address the fixed-function inputs hold.
    mFixedInputs.valid = false;
    // With no contexts there is nothing to forget. Otherwise each context's cache drops records
    // keyed by the list's address.
    if (mContexts)
        mContexts->ForgetInEveryCache(OpenGLContextCache::Forget::AttributeList, uintptr_t(attributeList));
}

void Direct3DDevice9Imp::VertexArrays_VertexBufferInvalidated(const void* vertexBuffer)
{
    // Each context's cache drops the arrays that refer to the buffer's address, so a new buffer at
    // the same address is not mistaken for it.
    if (mContexts)
        mContexts->ForgetInEveryCache(OpenGLContextCache::Forget::StreamBuffer, uintptr_t(vertexBuffer));
}
