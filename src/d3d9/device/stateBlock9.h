// State blocks: a recorded list of device setter calls. BeginStateBlock and
// EndStateBlock record the calls the game makes in between instead of
// running them; CreateStateBlock records one call per state of its type,
// holding the device's current value. Capture refreshes each recorded
// call's values from the device; Apply replays the calls through the
// device's own setters, in recording order.
//
// A record is its kind followed by 32-bit fields (pointers are 32-bit),
// structures and data copied byte for byte, records back to back.
#pragma once

#include "common/comobject.h"
#include "common/wind3d9device.h"
#include "d3d9/device/deviceResources.h"

#include <cstddef>
#include <cstdint>
#include <vector>

enum Qin_Direct3DCallRecordFlag : DWORD {
    kRecordLightEnable = 0,
    kRecordClipPlane = 1,
    kRecordCurrentTexturePalette = 2, // never recorded
    kRecordFVF = 3,
    kRecordIndices = 4,
    kRecordLight = 5,
    kRecordMaterial = 6,
    kRecordNPatchMode = 7,
    kRecordPixelShader = 8,
    kRecordPixelShaderConstantB = 9,
    kRecordPixelShaderConstantF = 10,
    kRecordPixelShaderConstantI = 11,
    kRecordRenderState = 12,
    kRecordSamplerState = 13,
    kRecordScissorRect = 14,
    kRecordStreamSource = 15,
    kRecordStreamSourceFreq = 16,
    kRecordTexture = 17,
    kRecordTextureStageState = 18,
    kRecordTransform = 19,
    kRecordViewport = 20,
    kRecordVertexDeclaration = 21,
    kRecordVertexShader = 22,
    kRecordVertexShaderConstantB = 23,
    kRecordVertexShaderConstantF = 24,
    kRecordVertexShaderConstantI = 25,
};
constexpr DWORD kRecordKinds = 26;

// The registers of a constant record's file and the bytes of one register;
// 0 registers for a kind that is no constant record.
struct ConstantFile {
    UINT registers;
    UINT registerBytes;
};
ConstantFile StateBlock_ConstantFile(DWORD kind);

// IDirect3DStateBlock9 as the game calls it.
struct IDirect3DStateBlock9 : public IUnknownQIN {
    virtual HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) = 0;
    virtual HRESULT WINAPI Capture() = 0;
    virtual HRESULT WINAPI Apply() = 0;

protected:
    ~IDirect3DStateBlock9() = default;
};

// Virtual slots after the two destructors: GetDevice, Capture, Apply.
class Direct3DStateBlock9Imp : public IUnknownImp {
public:
    // `device`: the device's wrapper; the block holds no reference on it,
    // and is listed with `resources` so that it forgets a device that goes
    // first (GetDevice, Capture and Apply are refused from then on).
    Direct3DStateBlock9Imp(void* wrapper, IDirect3DDevice9* device, DeviceResources* resources);
    // Frees the records and releases every object they hold.
    ~Direct3DStateBlock9Imp() override;

    HRESULT QueryInterface(const IID* riid, void** object);
    virtual HRESULT GetDevice(IDirect3DDevice9** ppDevice);
    virtual HRESULT Capture();
    virtual HRESULT Apply();

    // Appends one record: `a`, `b`, `c` are its 32-bit fields in order and
    // `pointer` its structure or data (for the object kinds, the object,
    // on which the block then holds one reference). A constant record's
    // fields are start register, count and full flag, and a full record
    // reserves its whole register file. D3DERR_INVALIDCALL for an unknown
    // kind or a constant range past its register file, E_OUTOFMEMORY when
    // the records cannot grow; nothing is appended then.
    HRESULT AddCallToBuffer(DWORD kind, DWORD a, DWORD b, DWORD c, const void* pointer);

    void AddReferencedObject(void* object);
    void ReleaseAllReferencedObjects();

    // For tests: the recorded bytes and the objects held.
    size_t RecordedBytes() const { return mRecordedCallsEnd; }
    const std::vector<void*>& ReferencedObjects() const { return mReferencedObjects; }
    // The number of records.
    size_t RecordCount() const;

private:
    // The bytes a record of `kind` takes (constant records: with their
    // data), 0 for an unknown kind.
    static size_t RecordBytes(DWORD kind, DWORD count, DWORD full);
    bool MakeSureCanAdd(size_t bytes);
    // Each record in order; `visit(kind, record)` answers S_OK to go on.
    template <typename Visit>
    HRESULT ForEachRecord(const char* walker, Visit visit);

    DeviceLink mDevice;
    std::vector<void*> mReferencedObjects;
    unsigned char* mRecordedCallsBuffer = nullptr;
    size_t mRecordedCallsCapacity = 0;
    size_t mRecordedCallsEnd = 0;
};

class Direct3DStateBlock9 final : public ComWrapper<IDirect3DStateBlock9, Direct3DStateBlock9Imp> {
public:
    Direct3DStateBlock9(IDirect3DDevice9* device, DeviceResources* resources) : ComWrapper(device, resources) {}

    HRESULT WINAPI GetDevice(IDirect3DDevice9** ppDevice) override { return mImp.GetDevice(ppDevice); }
    HRESULT WINAPI Capture() override { return mImp.Capture(); }
    HRESULT WINAPI Apply() override { return mImp.Apply(); }
};

inline Direct3DStateBlock9Imp& Direct3DStateBlock9_Imp(IDirect3DStateBlock9* block)
{
    return static_cast<Direct3DStateBlock9*>(block)->GetImplementation();
}
