/*
 * Records device state calls into one growing byte buffer and replays or refreshes them through
 * the device. Each record starts with its kind word. Its size follows from the kind alone, or for
 * shader constants from the stored count and full flag, so ForEachRecord can walk the buffer with
 * no index. AddCallToBuffer appends records and takes a reference on every COM object a record
 * names. Capture rewrites each record's values from the device's current state, and Apply feeds
 * them back through the device's setters. CreateStateBlock builds a block straight from the
 * device's state record, setting aside any block the application is recording.
 */
#include "d3d9/device/stateBlock9.h"

#include "common/guids.h"
#include "common/logging.h"
#include "d3d9/device/direct3ddevice9.h"
#include "d3d9/refusal.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// The first allocation is 30000 bytes, and each growth adds 5000 until the new record fits.
constexpr size_t kFirstCapacity = 30000;
constexpr size_t kCapacityStep = 5000;

// Kinds whose record names a COM object; the block holds one reference on each such object.
bool IsObjectKind(DWORD kind)
{
    return kind == kRecordIndices || kind == kRecordPixelShader || kind == kRecordStreamSource ||
           kind == kRecordTexture || kind == kRecordVertexDeclaration || kind == kRecordVertexShader;
}

// Only the six shader constant kinds have a nonzero register count in StateBlock_ConstantFile.
bool IsConstantKind(DWORD kind)
{
    return StateBlock_ConstantFile(kind).registers != 0;
}

// Words are read and written through memcpy, so the byte buffer is never accessed through a DWORD
// pointer.
DWORD Word(const unsigned char* record, int index)
{
    DWORD value;
    std::memcpy(&value, record + 4 * index, sizeof value);
    return value;
}

void SetWord(unsigned char* record, int index, DWORD value)
{
    std::memcpy(record + 4 * index, &value, sizeof value);
}

void* PointerWord(const unsigned char* record, int index)
{
    return reinterpret_cast<void*>(uintptr_t(Word(record, index)));
}

DWORD PointerBits(const void* pointer)
{
    return DWORD(uintptr_t(pointer));
}

// The zeros Apply sets the registers past a full record's count to.
const void* ZeroRegisters()
{
    // Static and never written, so the zero-fill of every full record shares this one block.
    static const unsigned char zeros[16384] = {};
    return zeros;
}

Direct3DDevice9Imp* DeviceOf(IDirect3DDevice9* device)
{
    return Direct3DDevice9_Implementation(device);
}

// A constant file's setter and getter through the device, by record kind.
HRESULT SetConstants(Direct3DDevice9Imp& device, DWORD kind, UINT start, const void* data, UINT count)
{
    // Only the six constant kinds reach these switches, so the vertex int setter and getter serve
    // as the default.
    switch (kind) {
    case kRecordPixelShaderConstantB:
        return device.SetPixelShaderConstantB(start, static_cast<const BOOL*>(data), count);
    case kRecordPixelShaderConstantF:
        return device.SetPixelShaderConstantF(start, static_cast<const float*>(data), count);
    case kRecordPixelShaderConstantI:
        return device.SetPixelShaderConstantI(start, static_cast<const int*>(data), count);
    case kRecordVertexShaderConstantB:
        return device.SetVertexShaderConstantB(start, static_cast<const BOOL*>(data), count);
    case kRecordVertexShaderConstantF:
        return device.SetVertexShaderConstantF(start, static_cast<const float*>(data), count);
    default: return device.SetVertexShaderConstantI(start, static_cast<const int*>(data), count);
    }
}

HRESULT GetConstants(Direct3DDevice9Imp& device, DWORD kind, UINT start, void* data, UINT count)
{
    switch (kind) {
    case kRecordPixelShaderConstantB: return device.GetPixelShaderConstantB(start, static_cast<BOOL*>(data), count);
    case kRecordPixelShaderConstantF: return device.GetPixelShaderConstantF(start, static_cast<float*>(data), count);
    case kRecordPixelShaderConstantI: return device.GetPixelShaderConstantI(start, static_cast<int*>(data), count);
    case kRecordVertexShaderConstantB: return device.GetVertexShaderConstantB(start, static_cast<BOOL*>(data), count);
    case kRecordVertexShaderConstantF:
        return device.GetVertexShaderConstantF(start, static_cast<float*>(data), count);
    default: return device.GetVertexShaderConstantI(start, static_cast<int*>(data), count);
    }
}

} // namespace

// Gives each constant file's register count and bytes per register. Bool registers take 4 bytes,
// and float and int registers take 16 (four values each). Any other kind gets {0, 0}.
ConstantFile StateBlock_ConstantFile(DWORD kind)
{
    switch (kind) {
    case kRecordPixelShaderConstantB:
    case kRecordVertexShaderConstantB: return {kDeviceBoolConstants, 4};
    case kRecordPixelShaderConstantF:
    case kRecordVertexShaderConstantF: return {kDeviceFloatConstants, 16};
    case kRecordPixelShaderConstantI:
    case kRecordVertexShaderConstantI: return {kDeviceIntConstants, 16};
    default: return {0, 0};
    }
}

Direct3DStateBlock9Imp::Direct3DStateBlock9Imp(void* wrapper, IDirect3DDevice9* device, DeviceResources* resources)
    : IUnknownImp("Direct3DStateBlock9Imp", wrapper)
{
    mDevice.Set(device, resources);
}

// Frees the record buffer and drops the one reference held per recorded object.
Direct3DStateBlock9Imp::~Direct3DStateBlock9Imp()
{
    std::free(mRecordedCallsBuffer);
    ReleaseAllReferencedObjects();
}

// The caller receives its own reference on the owning device, as COM expects of an out pointer.
HRESULT Direct3DStateBlock9Imp::GetDevice(IDirect3DDevice9** ppDevice)
{
    IDirect3DDevice9* owner = mDevice.Device();
    if (!ppDevice || !owner)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "IDirect3DStateBlock9::GetDevice refused: %s",
                           ppDevice ? "the block's device is gone" : "no out pointer");
    Com_AddRef(owner);
    *ppDevice = owner;
    return S_OK;
}

// Null pointers are skipped, and an object already held is not referenced again, so each object is
// held once however many records name it.
void Direct3DStateBlock9Imp::AddReferencedObject(void* object)
{
    if (!object || std::find(mReferencedObjects.begin(), mReferencedObjects.end(), object) != mReferencedObjects.end())
        return;
    Com_AddRef(object);
    mReferencedObjects.push_back(object);
}

void Direct3DStateBlock9Imp::ReleaseAllReferencedObjects()
{
    // Swapped out first, so the member list is already empty while the releases run.
    std::vector<void*> objects;
    objects.swap(mReferencedObjects);
    for (void* object : objects)
        Com_Release(object);
}

size_t Direct3DStateBlock9Imp::RecordBytes(DWORD kind, DWORD count, DWORD full)
{
    // Constant records have a 16-byte header of kind, start, count and full flag, then the
    // registers. A full record reserves the whole file whatever its count. Bool constants counted
    // 3 and not full take 16 + 3 * 4 = 28 bytes.
    if (IsConstantKind(kind)) {
        ConstantFile file = StateBlock_ConstantFile(kind);
        return 16 + size_t(full ? file.registers : count) * file.registerBytes;
    }
    // Fixed sizes are 4 bytes of kind plus the payload. A transform is 4 + 4 (its index) + 64 (a
    // 4x4 float matrix) = 72. An unknown kind gives 0, which callers treat as an unknown record.
    switch (kind) {
    case kRecordFVF:
    case kRecordIndices:
    case kRecordNPatchMode:
    case kRecordPixelShader:
    case kRecordVertexDeclaration:
    case kRecordVertexShader: return 8;
    case kRecordLightEnable:
    case kRecordRenderState:
    case kRecordStreamSourceFreq:
    case kRecordTexture: return 12;
    case kRecordSamplerState:
    case kRecordTextureStageState: return 16;
    case kRecordScissorRect:
    case kRecordStreamSource: return 20;
    case kRecordClipPlane: return 24;
    case kRecordViewport: return 28;
    case kRecordMaterial: return 72;
    case kRecordTransform: return 72;
    case kRecordLight: return 112;
    default: return 0;
    }
}

// Grows the buffer to fit `bytes` more. When empty it starts from kFirstCapacity; otherwise it
// adds steps to the current capacity. For example, with 29990 of 30000 bytes used and a 72-byte
// record, one step gives 35000. If realloc fails, the old buffer and capacity stay as they were
// and false is returned.
bool Direct3DStateBlock9Imp::MakeSureCanAdd(size_t bytes)
{
    if (mRecordedCallsCapacity - mRecordedCallsEnd >= bytes && mRecordedCallsBuffer)
        return true;
    size_t capacity = mRecordedCallsBuffer ? mRecordedCallsCapacity : kFirstCapacity;
    while (capacity - mRecordedCallsEnd < bytes)
        capacity += kCapacityStep;
    auto* grown = static_cast<unsigned char*>(std::realloc(mRecordedCallsBuffer, capacity));
    if (!grown)
        return false;
    mRecordedCallsBuffer = grown;
    mRecordedCallsCapacity = capacity;
    return true;
}

// Appends one record. a, b and c carry the kind's numbers: index, value, stage state, offset and
// stride, or start, count and full flag for constants. pointer is the COM object or the bytes to
// copy.
HRESULT Direct3DStateBlock9Imp::AddCallToBuffer(DWORD kind, DWORD a, DWORD b, DWORD c, const void* pointer)
{
    if (kind >= kRecordKinds || kind == kRecordCurrentTexturePalette)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Unknown call type %u in AddCallToBuffer!", kind);
    if (IsConstantKind(kind)) {
        ConstantFile file = StateBlock_ConstantFile(kind);
        // Written as b > registers - a so that a + b cannot wrap. With a file of 16 registers,
        // start 14 with count 3 is refused, while start 16 with count 0 passes.
        if (a > file.registers || b > file.registers - a)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                               "A constant record of registers %u to %u passes its file of %u", a, a + b,
                               file.registers);
        if (b && !pointer)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "A constant record without its data");
    }
    // c goes in as the full flag; RecordBytes looks at count and flag only for constant kinds.
    size_t bytes = RecordBytes(kind, b, c);
    if (!MakeSureCanAdd(bytes))
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "No memory to record %zu more bytes into a state block",
                           bytes);
    unsigned char* record = mRecordedCallsBuffer + mRecordedCallsEnd;
    // Zeroed first, so the unused tail of a full constant record reads as zero registers.
    std::memset(record, 0, bytes);
    SetWord(record, 0, kind);
    switch (kind) {
    case kRecordLightEnable:
    case kRecordRenderState:
    case kRecordStreamSourceFreq:
        SetWord(record, 1, a);
        SetWord(record, 2, b);
        break;
    case kRecordSamplerState:
    case kRecordTextureStageState:
        SetWord(record, 1, a);
        SetWord(record, 2, b);
        SetWord(record, 3, c);
        break;
    case kRecordFVF:
    case kRecordNPatchMode: SetWord(record, 1, a); break;
    case kRecordIndices:
    case kRecordPixelShader:
    case kRecordVertexDeclaration:
    case kRecordVertexShader: SetWord(record, 1, PointerBits(pointer)); break;
    case kRecordTexture:
        SetWord(record, 1, a);
        SetWord(record, 2, PointerBits(pointer));
        break;
    case kRecordStreamSource:
        SetWord(record, 1, a);
        SetWord(record, 2, PointerBits(pointer));
        SetWord(record, 3, b);
        SetWord(record, 4, c);
        break;
    case kRecordClipPlane:
    case kRecordLight:
    case kRecordTransform:
        SetWord(record, 1, a);
        // bytes - 8 is the payload after kind and index: 16 for a clip plane's four floats, 104
        // for a light and 64 for a matrix.
        std::memcpy(record + 8, pointer, bytes - 8);
        break;
    case kRecordMaterial:
    case kRecordScissorRect:
    // These kinds have no index, so their payload starts at byte 4.
    case kRecordViewport: std::memcpy(record + 4, pointer, bytes - 4); break;
    default: // constants
        SetWord(record, 1, a);
        SetWord(record, 2, b);
        SetWord(record, 3, c);
        if (b)
            std::memcpy(record + 16, pointer, size_t(b) * StateBlock_ConstantFile(kind).registerBytes);
        break;
    }
    mRecordedCallsEnd += bytes;
    // The reference is taken only once the record is in place, so a refused record leaves no
    // reference behind.
    if (IsObjectKind(kind))
        AddReferencedObject(const_cast<void*>(pointer));
    return S_OK;
}

// Walks the records in order, calling visit on each and stopping at the first result other than
// S_OK. A record of size 0 or of the palette kind ends the walk with D3DERR_INVALIDCALL, since its
// length cannot be known.
template <typename Visit>
HRESULT Direct3DStateBlock9Imp::ForEachRecord(const char* walker, Visit visit)
{
    size_t at = 0;
    while (at < mRecordedCallsEnd) {
        unsigned char* record = mRecordedCallsBuffer + at;
        DWORD kind = Word(record, 0);
        // Sizes come from the stored count and full flag just as AddCallToBuffer sized them. A
        // full record's size depends only on its file, so Capture may rewrite its count without
        // moving the records after it.
        size_t bytes = IsConstantKind(kind) ? RecordBytes(kind, Word(record, 2), Word(record, 3))
                                            : RecordBytes(kind, 0, 0);
        if (bytes == 0 || kind == kRecordCurrentTexturePalette)
            return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_ERROR, "Unknown call type %u in %s!", kind, walker);
        HRESULT result = visit(kind, record);
        if (result != S_OK)
            return result;
        at += bytes;
    }
    return S_OK;
}

// Counts by walking; a bad record stops the count at the records before it.
size_t Direct3DStateBlock9Imp::RecordCount() const
{
    size_t count = 0;
    const_cast<Direct3DStateBlock9Imp*>(this)->ForEachRecord("RecordCount", [&](DWORD, unsigned char*) {
        ++count;
        return S_OK;
    });
    return count;
}

// Refreshes every record's values from the device, keeping kinds, indices and constant starts as
// recorded. A failed getter stops the walk with D3DERR_INVALIDCALL, except for light and
// light-enable records, which fall back to a default light and FALSE. An empty block succeeds
// without touching the device.
HRESULT Direct3DStateBlock9Imp::Capture()
{
    IDirect3DDevice9* owner = mDevice.Device();
    if (!owner)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "IDirect3DStateBlock9::Capture refused: the block's device is gone");
    if (mRecordedCallsEnd == 0)
        return S_OK;
    Direct3DDevice9Imp* device = DeviceOf(owner);
    // The old objects stay held until the walk is over, so that an object
    // both held and found again never reaches a count of zero.
    std::vector<void*> setAside;
    setAside.swap(mReferencedObjects);
    // Each object found is held once by the block, then one reference is dropped to balance the
    // one the getter's out pointer carried.
    auto takeObject = [this](void* object) {
        if (object) {
            AddReferencedObject(object);
            Com_Release(object);
        }
    };
    HRESULT result = ForEachRecord("Direct3DStateBlock9Imp::Capture", [&](DWORD kind, unsigned char* record) {
        HRESULT answer = S_OK;
        switch (kind) {
        case kRecordLightEnable: {
            BOOL enabled = FALSE_;
            if (device->GetLightEnable(Word(record, 1), &enabled) != S_OK) {
                Qin_Log(QIN_LOG_WARNING, "GetLightEnable() failed in state block Capture()");
                enabled = FALSE_;
            }
            SetWord(record, 2, DWORD(enabled));
            break;
        }
        case kRecordClipPlane:
            // Clip plane, material, scissor, transform and viewport getters write straight into
            // the record's payload.
            answer = device->GetClipPlane(Word(record, 1), reinterpret_cast<float*>(record + 8));
            break;
        case kRecordFVF: {
            DWORD fvf = 0;
            answer = device->GetFVF(&fvf);
            SetWord(record, 1, fvf);
            break;
        }
        case kRecordIndices: {
            IDirect3DIndexBuffer9* buffer = nullptr;
            answer = device->GetIndices(&buffer);
            SetWord(record, 1, PointerBits(buffer));
            takeObject(buffer);
            break;
        }
        case kRecordLight: {
            D3DLIGHT9 light;
            if (device->GetLight(Word(record, 1), &light) != S_OK) {
                Qin_Log(QIN_LOG_WARNING, "GetLight() failed in state block Capture()");
                light = D3D9_DefaultLight();
            }
            std::memcpy(record + 8, &light, sizeof light);
            break;
        }
        case kRecordMaterial: answer = device->GetMaterial(reinterpret_cast<D3DMATERIAL9*>(record + 4)); break;
        // The float is kept as its bit pattern in the word and turned back the same way by Apply.
        case kRecordNPatchMode: SetWord(record, 1, std::bit_cast<DWORD>(device->GetNPatchMode())); break;
        case kRecordPixelShader:
        case kRecordVertexShader:
        case kRecordVertexDeclaration: {
            void* object = nullptr;
            if (kind == kRecordPixelShader)
                answer = device->GetPixelShader(reinterpret_cast<IDirect3DPixelShader9**>(&object));
            else if (kind == kRecordVertexShader)
                answer = device->GetVertexShader(reinterpret_cast<IDirect3DVertexShader9**>(&object));
            else
                answer = device->GetVertexDeclaration(reinterpret_cast<IDirect3DVertexDeclaration9**>(&object));
            SetWord(record, 1, PointerBits(object));
            takeObject(object);
            break;
        }
        case kRecordRenderState: {
            DWORD value = 0;
            answer = device->GetRenderState(D3DRENDERSTATETYPE(Word(record, 1)), &value);
            SetWord(record, 2, value);
            break;
        }
        case kRecordSamplerState: {
            DWORD value = 0;
            answer = device->GetSamplerState(Word(record, 1), D3DSAMPLERSTATETYPE(Word(record, 2)), &value);
            SetWord(record, 3, value);
            break;
        }
        case kRecordScissorRect: answer = device->GetScissorRect(reinterpret_cast<RECT*>(record + 4)); break;
        case kRecordStreamSource: {
            IDirect3DVertexBuffer9* buffer = nullptr;
            UINT offset = 0, stride = 0;
            answer = device->GetStreamSource(Word(record, 1), &buffer, &offset, &stride);
            SetWord(record, 2, PointerBits(buffer));
            SetWord(record, 3, offset);
            SetWord(record, 4, stride);
            takeObject(buffer);
            break;
        }
        case kRecordStreamSourceFreq: {
            UINT divider = 0;
            answer = device->GetStreamSourceFreq(Word(record, 1), &divider);
            SetWord(record, 2, divider);
            break;
        }
        case kRecordTexture: {
            IDirect3DBaseTexture9* texture = nullptr;
            answer = device->GetTexture(Word(record, 1), &texture);
            SetWord(record, 2, PointerBits(texture));
            takeObject(texture);
            break;
        }
        case kRecordTextureStageState: {
            DWORD value = 0;
            answer = device->GetTextureStageState(Word(record, 1), D3DTEXTURESTAGESTATETYPE(Word(record, 2)), &value);
            SetWord(record, 3, value);
            break;
        }
        case kRecordTransform:
            answer = device->GetTransform(Word(record, 1), reinterpret_cast<D3DMATRIX*>(record + 8));
            break;
        case kRecordViewport: answer = device->GetViewport(reinterpret_cast<D3DVIEWPORT9*>(record + 4)); break;
        default: { // constants
            ConstantFile file = StateBlock_ConstantFile(kind);
            UINT start = Word(record, 1);
            UINT count = Word(record, 2);
            // For a full record, the count grows to the device's high-water mark and is capped at
            // the end of the file. A mark at or below start adds nothing. With start 0, count 8
            // and a mark of 20 in a file of at least 20 registers, the count becomes max(8, 20 -
            // 0) = 20 and is written back.
            if (Word(record, 3)) {
                UINT mark = device->ConstantHighWaterMark(kind);
                UINT limit = file.registers - start;
                count = std::min(std::max(count, mark > start ? mark - start : 0u), limit);
                SetWord(record, 2, count);
            }
            // The space is there: a full record reserves its whole file, and other records keep
            // their recorded count.
            if (count)
                answer = GetConstants(*device, kind, start, record + 16, count);
            break;
        }
        }
        // Any failure is reported as D3DERR_INVALIDCALL and stops the walk at this record.
        return answer == S_OK ? S_OK : D3DERR_INVALIDCALL;
    });
    // Only now are the old references dropped; objects found again already carry the block's new
    // reference.
    for (void* object : setAside)
        Com_Release(object);
    return result;
}

// Sends every record back through the device's setters in recorded order, stopping at the first
// failure with D3DERR_INVALIDCALL. An empty block succeeds without calling the device.
HRESULT Direct3DStateBlock9Imp::Apply()
{
    IDirect3DDevice9* owner = mDevice.Device();
    if (!owner)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING,
                           "IDirect3DStateBlock9::Apply refused: the block's device is gone");
    if (mRecordedCallsEnd == 0)
        return S_OK;
    Direct3DDevice9Imp* device = DeviceOf(owner);
    HRESULT result = ForEachRecord("Direct3DStateBlock9Imp::Apply", [&](DWORD kind, unsigned char* record) {
        HRESULT answer;
        switch (kind) {
        case kRecordLightEnable: answer = device->LightEnable(Word(record, 1), BOOL(Word(record, 2))); break;
        case kRecordClipPlane: answer = device->SetClipPlane(Word(record, 1), reinterpret_cast<float*>(record + 8)); break;
        case kRecordFVF: answer = device->SetFVF(Word(record, 1)); break;
        case kRecordIndices:
            answer = device->SetIndices(static_cast<IDirect3DIndexBuffer9*>(PointerWord(record, 1)));
            break;
        case kRecordLight:
            answer = device->SetLight(Word(record, 1), reinterpret_cast<const D3DLIGHT9*>(record + 8));
            break;
        case kRecordMaterial: answer = device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(record + 4)); break;
        case kRecordNPatchMode: answer = device->SetNPatchMode(std::bit_cast<float>(Word(record, 1))); break;
        case kRecordPixelShader:
            answer = device->SetPixelShader(static_cast<IDirect3DPixelShader9*>(PointerWord(record, 1)));
            break;
        case kRecordRenderState: answer = device->SetRenderState(D3DRENDERSTATETYPE(Word(record, 1)), Word(record, 2)); break;
        case kRecordSamplerState:
            answer = device->SetSamplerState(Word(record, 1), D3DSAMPLERSTATETYPE(Word(record, 2)), Word(record, 3));
            break;
        case kRecordScissorRect: answer = device->SetScissorRect(reinterpret_cast<const RECT*>(record + 4)); break;
        case kRecordStreamSource:
            answer = device->SetStreamSource(Word(record, 1), static_cast<IDirect3DVertexBuffer9*>(PointerWord(record, 2)),
                                             Word(record, 3), Word(record, 4));
            break;
        case kRecordStreamSourceFreq: answer = device->SetStreamSourceFreq(Word(record, 1), Word(record, 2)); break;
        case kRecordTexture:
            answer = device->SetTexture(Word(record, 1), static_cast<IDirect3DBaseTexture9*>(PointerWord(record, 2)));
            break;
        case kRecordTextureStageState:
            answer = device->SetTextureStageState(Word(record, 1), D3DTEXTURESTAGESTATETYPE(Word(record, 2)), Word(record, 3));
            break;
        case kRecordTransform:
            answer = device->SetTransform(Word(record, 1), reinterpret_cast<const D3DMATRIX*>(record + 8));
            break;
        case kRecordViewport: answer = device->SetViewport(reinterpret_cast<const D3DVIEWPORT9*>(record + 4)); break;
        case kRecordVertexDeclaration:
            answer = device->SetVertexDeclaration(static_cast<IDirect3DVertexDeclaration9*>(PointerWord(record, 1)));
            break;
        case kRecordVertexShader:
            answer = device->SetVertexShader(static_cast<IDirect3DVertexShader9*>(PointerWord(record, 1)));
            break;
        // Only constant kinds reach here, since every other kind with a nonzero size has its own
        // case.
        default: { // constants
            UINT start = Word(record, 1);
            UINT count = Word(record, 2);
            answer = count ? SetConstants(*device, kind, start, record + 16, count) : S_OK;
            // A full record also zeroes the registers from its end up to the device's current
            // mark. With start 0, count 20 and a mark now at 32, registers 20 to 31 are set to
            // zero.
            UINT mark = device->ConstantHighWaterMark(kind);
            if (answer == S_OK && Word(record, 3) && mark > start + count)
                answer = SetConstants(*device, kind, start + count, ZeroRegisters(), mark - (start + count));
            break;
        }
        }
        return answer == S_OK ? S_OK : D3DERR_INVALIDCALL;
    });
    return result;
}

// The device's recording and creation of blocks.

HRESULT Direct3DDevice9Imp::BeginStateBlock()
{
    // Recording does not nest: a second Begin before End is refused, and the current block is
    // kept.
    if (mRecordingStateBlock)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "BeginStateBlock while a block is being recorded");
    auto* block = new Direct3DStateBlock9(Wrapper(), &mResources);
    if (!block)
        return D3D9_Refuse(E_OUTOFMEMORY, QIN_LOG_ERROR, "BeginStateBlock: no memory for the block");
    mRecordingStateBlock = block;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::EndStateBlock(IDirect3DStateBlock9** ppSB)
{
    if (!ppSB)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "EndStateBlock without an out pointer");
    // Without a recording, the out pointer is cleared before refusing.
    if (!mRecordingStateBlock) {
        *ppSB = nullptr;
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "EndStateBlock without BeginStateBlock");
    }
    *ppSB = mRecordingStateBlock;
    // The caller takes over the block's creation reference, and the device keeps no pointer to it.
    mRecordingStateBlock = nullptr;
    return S_OK;
}

HRESULT Direct3DDevice9Imp::CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB)
{
    // The type must lie between D3DSBT_ALL and D3DSBT_VERTEXSTATE.
    if (!ppSB || Type < D3DSBT_ALL || Type > D3DSBT_VERTEXSTATE)
        return D3D9_Refuse(D3DERR_INVALIDCALL, QIN_LOG_WARNING, "CreateStateBlock(%u) refused", Type);
    // A block the application is recording is detached so BeginStateBlock accepts a new one. It is
    // put back afterwards, so none of these records enter it.
    IDirect3DStateBlock9* recording = mRecordingStateBlock;
    mRecordingStateBlock = nullptr;
    HRESULT result = BeginStateBlock();
    if (result != S_OK) {
        mRecordingStateBlock = recording;
        *ppSB = nullptr;
        return result;
    }
    Direct3DStateBlock9Imp& block = Direct3DStateBlock9_Imp(mRecordingStateBlock);
    const Qin_Direct3DDeviceState& state = mDeviceState;
    HRESULT added = S_OK;
    // The first failed record is kept in added, and every later add is skipped.
    auto add = [&](DWORD kind, DWORD a, DWORD b, DWORD c, const void* pointer) {
        if (added == S_OK)
            added = block.AddCallToBuffer(kind, a, b, c, pointer);
    };
    auto renderStates = [&](std::initializer_list<DWORD> states) {
        for (DWORD renderState : states)
            add(kRecordRenderState, renderState, state.RenderStates[renderState], 0, nullptr);
    };
    // Visits the 16 pixel samplers and then the four vertex texture samplers, 20 in all.
    auto everySampler = [&](auto visit) {
        for (DWORD sampler = 0; sampler < 16; ++sampler)
            visit(sampler);
        for (DWORD sampler = D3DVERTEXTEXTURESAMPLER0; sampler <= D3DVERTEXTEXTURESAMPLER3; ++sampler)
            visit(sampler);
    };
    // Sampler state types start at 1, so type t is read from index t - 1 of the sampler's row.
    auto samplerState = [&](DWORD sampler, DWORD type) {
        add(kRecordSamplerState, sampler, type,
            state.SamplerStates[Qin_Direct3DDeviceState::SamplerSlot(sampler)][type - 1], nullptr);
    };
    auto stageStates = [&](std::initializer_list<DWORD> types) {
        for (DWORD stage = 0; stage < DWORD(kDeviceTextureStages); ++stage)
            for (DWORD type : types)
                add(kRecordTextureStageState, stage, type,
                    state.TextureStageStates[stage][Qin_Direct3DDeviceState::TextureStageSlotOf(type)], nullptr);
    };
    // Records constants up to the device's high-water mark as full records, so Capture and Apply
    // follow the mark as it moves.
    auto fullConstants = [&](DWORD kind, const void* registers) {
        add(kind, 0, ConstantHighWaterMark(kind), 1, registers);
    };
    // D3DSBT_ALL takes both vertex and pixel states, plus the objects, streams, transforms and the
    // rest recorded below.
    bool vertex = Type == D3DSBT_ALL || Type == D3DSBT_VERTEXSTATE;
    bool pixel = Type == D3DSBT_ALL || Type == D3DSBT_PIXELSTATE;

    // These render states and the two stage states are recorded for every type.
    renderStates({9, 29, 36, 37, 38});
    stageStates({D3DTSS_TEXCOORDINDEX, D3DTSS_TEXTURETRANSFORMFLAGS});
    if (vertex) {
        renderStates({143, 22,  34,  35,  48,  139, 141, 140, 136, 137, 151, 152, 154, 155,
                      156, 157, 158, 159, 160, 161, 162, 163, 166, 167, 170, 172, 173, 178,
                      179, 180, 181, 182, 183, 184, 28,  142, 148, 147, 145, 146});
        everySampler([&](DWORD sampler) { samplerState(sampler, D3DSAMP_DMAPOFFSET); });
        // Every disabling before any enabling, so that at Apply the lights
        // that were on take the free slots in index order.
        for (const auto& [index, light] : mLightMap) {
            add(kRecordLight, index, 0, 0, &light.Light);
            // A light with a negative slot is recorded as disabled in this first loop.
            if (light.Slot < 0)
                add(kRecordLightEnable, index, 0, 0, nullptr);
        }
        for (const auto& [index, light] : mLightMap)
            if (light.Slot >= 0)
                add(kRecordLightEnable, index, 1, 0, nullptr);
        add(kRecordVertexShader, 0, 0, 0, state.VertexShader);
        fullConstants(kRecordVertexShaderConstantF, state.VertexShaderConstantF);
        fullConstants(kRecordVertexShaderConstantI, state.VertexShaderConstantI);
        fullConstants(kRecordVertexShaderConstantB, state.VertexShaderConstantB);
        add(kRecordVertexDeclaration, 0, 0, 0, state.VertexDeclaration);
    }
    if (pixel) {
        std::initializer_list<DWORD> pixelStates = {7,   8,   14,  15,  16,  19,  20,  23,  24,  25,  26,  27,
                                                    195, 52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129,
                                                    130, 131, 132, 133, 134, 135, 198, 199, 200, 201, 202, 203,
                                                    204, 205, 168, 171, 174, 175, 176, 185, 186, 187, 188, 189,
                                                    190, 191, 192, 193, 194, 206, 207, 208, 209};
        renderStates(pixelStates);
        everySampler([&](DWORD sampler) {
            for (DWORD type = D3DSAMP_ADDRESSU; type <= D3DSAMP_ELEMENTINDEX; ++type)
                samplerState(sampler, type);
        });
        stageStates({1, 26, 2, 3, 4, 27, 5, 6, 7, 8, 9, 10, 22, 23, 28});
        add(kRecordPixelShader, 0, 0, 0, state.PixelShader);
        fullConstants(kRecordPixelShaderConstantF, state.PixelShaderConstantF);
        // Pixel bool and int constants are recorded whole and not full, so Apply sets every
        // register of those files and zero-fills nothing.
        add(kRecordPixelShaderConstantB, 0, kDeviceBoolConstants, 0, state.PixelShaderConstantB);
        add(kRecordPixelShaderConstantI, 0, kDeviceIntConstants, 0, state.PixelShaderConstantI);
    }
    // Only D3DSBT_ALL records textures, streams, the index buffer, viewport, scissor rect,
    // transforms, clip planes and material.
    if (Type == D3DSBT_ALL) {
        everySampler([&](DWORD sampler) {
            add(kRecordTexture, sampler, 0, 0, state.Textures[Qin_Direct3DDeviceState::SamplerSlot(sampler)]);
        });
        for (DWORD stream = 0; stream < DWORD(kDeviceStreams); ++stream) {
            const Qin_StreamSource& source = state.StreamSources[stream];
            add(kRecordStreamSource, stream, source.Offset, source.Stride, source.Buffer);
            add(kRecordStreamSourceFreq, stream, source.Divider, 0, nullptr);
        }
        add(kRecordIndices, 0, 0, 0, state.IndexBuffer);
        add(kRecordViewport, 0, 0, 0, &state.Viewport);
        add(kRecordScissorRect, 0, 0, 0, &state.ScissorRect);
        add(kRecordTransform, D3DTS_VIEW, 0, 0, &state.ViewTransform);
        // World matrices 0 to 3, then texture transforms 0 to 7.
        for (DWORD world = 0; world < 4; ++world)
            add(kRecordTransform, D3DTS_WORLDMATRIX(world), 0, 0, &state.WorldTransforms[world]);
        add(kRecordTransform, D3DTS_PROJECTION, 0, 0, &state.ProjectionTransform);
        for (DWORD texture = 0; texture < 8; ++texture)
            add(kRecordTransform, D3DTS_TEXTURE0 + texture, 0, 0, &state.TextureTransforms[texture]);
        for (DWORD plane = 0; plane < DWORD(kDeviceMaxClipPlanes); ++plane)
            add(kRecordClipPlane, plane, 0, 0, state.ClipPlanes[plane]);
        add(kRecordMaterial, 0, 0, 0, &state.Material);
    }
    // The block comes out through EndStateBlock even after a failed add, so it can be released
    // rather than lost.
    result = EndStateBlock(ppSB);
    // The application's recording block, if there was one, is put back.
    mRecordingStateBlock = recording;
    if (result == S_OK && added != S_OK) {
        Com_Release(*ppSB);
        *ppSB = nullptr;
        return added;
    }
    return result;
}

// Replaces any earlier initial block with a D3DSBT_ALL block of the current state; if that fails,
// the pointer stays null.
void Direct3DDevice9Imp::MakeInitialStateBlock()
{
    if (mInitialDeviceStateBlock)
        Com_Release(mInitialDeviceStateBlock);
    mInitialDeviceStateBlock = nullptr;
    if (CreateStateBlock(D3DSBT_ALL, &mInitialDeviceStateBlock) != S_OK)
        Qin_Log(QIN_LOG_ERROR, "The device's initial state block could not be made; Reset keeps the states set");
}

HRESULT Direct3DStateBlock9Imp::QueryInterface(const IID* riid, void** object)
{
    // Answers only for IDirect3DStateBlock9 through QueryInterfaceAmong.
    return QueryInterfaceAmong(riid, object, {&IID_IDirect3DStateBlock9});
}
